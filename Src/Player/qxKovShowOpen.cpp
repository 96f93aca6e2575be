// qxKovShowOpen - the player's show sources: a packed show or a plain project opened as one
// show object with its document, its file access and its show source.
#include "qxKovShowOpen.h"
#include "KovDocPathKeys.h"
#include "KovShowDocument.h"
#include "GetProjFiles.h"
#include "KovObjectUtilsLite.h"
#include "KovProjectFile.h"
#include "MediaFileCheck.h"
#include "SysLog.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qyFileStream.h"
#include "qxKovPathMacros.h"
#include "qxKovUnpack.h"
#include "qxLog.h"
#include "qxMonitors.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <charconv>
#include <cstdio>
#include <string>

namespace kov {

namespace {

// Names the show's sounds and videos that do not decode, on a worker of its own: each check
// opens its file with the decoder (a video's probe, a sound's header walk), and the first
// picture need not wait for them. Program exit waits for the worker as for every active
// monitor, so nothing it finds goes unsaid.
class TShowMediaCheck final : public TActiveMonitor {
public:
    TShowMediaCheck(std::vector<TShowMedium> media, TRef<TFileAccessor> accessor)
        : FMedia(std::move(media)), FAccessor(std::move(accessor))
    {
    }
    void Run() { NameUndecodableFiles(FMedia, *FAccessor); }

private:
    std::vector<TShowMedium> FMedia;
    TRef<TFileAccessor> FAccessor;
};

}  // namespace

// ---- The show object ----

void ReadShowFileMap(TKovShowLocator* show)
{
    TFileAccessor* files = show ? show->FileAccessor() : nullptr;
    if (!files || !show->Ini)
        return;
    if (auto* mapped = dynamic_cast<TMappedFileSource*>(files->Source())) {
        mapped->LoadFileMap(TIniFile::FindSection(show->Ini.Get(), u"FileMap"));
        mapped->LoadRotationState(TIniFile::FindSection(show->Ini.Get(), u"RotationState"));
    }
}

// ---- Openers ----

TRef<TIniFile> LoadProjectFileAsIs(const UnicodeString& fileName)
{
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromFile(fileName))
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return ini;
}

UnicodeString PlayerButtonsFolder()
{
    const UnicodeString folder = AppPath + u"All/Buttons/";
    return DirectoryExists(folder) ? folder : UnicodeString();
}

TRef<TIniFile> LoadProjectFileConverted(const UnicodeString& fileName)
{
    try {
        TRef<TIniFile> doc = LoadShowDocument(fileName, PlayerButtonsFolder());
        if (!doc)
            std::fprintf(stderr, "KovViewerX: the project %s cannot be read\n",
                         UnicodeToUTF8(fileName).c_str());
        return doc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovViewerX: %s\n", e.what());
        return {};
    }
}

TRef<TFileAccessor> CreateMappedAccessor()
{
    auto source = New<TMappedFileSource>();
    return New<TFileAccessor>(source.Get());
}

TRef<TFileAccessor> CreatePackedAccessor(const UnicodeString& fileName, UnicodeString& error)
{
    error.clear();
    TRef<TKovUnpack> unpack;
    try {
        unpack = New<TKovUnpack>(fileName);
    } catch (const std::exception&) {
        return {};
    }
    if (!unpack->IsOpen()) {
        error = unpack->Error();
        return {};
    }
    auto source = New<TPackedFileSource>(unpack.Get());
    return New<TFileAccessor>(source.Get());
}

TRef<TKovShowLocator> OpenPackedShow(const UnicodeString& fileName, UnicodeString& error)
{
    error.clear();
    const qxKovLoader2::TReplacePair& pair = qxKovLoader2::ReplacePair;
    if (!pair.ProjectPath.empty() && SameFileName(fileName, pair.ExeName))
        return OpenProjectShow(pair.ProjectPath);
    TRef<TFileAccessor> accessor = CreatePackedAccessor(fileName, error);
    if (!accessor)
        return {};
    accessor->SetProjectFolder(ExtractFilePath(fileName, false));
    auto show = New<TKovShowLocator>(accessor.Get(), UnicodeString(u"Project.kov"));
    ReadShowFileMap(show.Get());
    if (!show->Ini) {
        error = u"Executable SlideShow Open Error";
        return {};
    }
    show->IsPacked = true;
    return show;
}

TRef<TKovShowLocator> OpenProjectShow(const UnicodeString& fileName)
{
    if (fileName.empty())
        return {};
    TRef<TIniFile> ini = LoadProjectFileConverted(fileName);
    if (!ini)
        return {};
    TRef<TFileAccessor> accessor = CreateMappedAccessor();
    // Relative media live beside the project (and below it); the folder the project would be
    // published to is searched after that.
    accessor->SetProjectFolder(ExtractFilePath(fileName, false));
    auto show = New<TKovShowLocator>(accessor.Get(), fileName, ini.Get());
    // The loader checks the show before anything reads it: a damaged one is refused here, with
    // its message, and the report below counts the slides the loader read.
    show->Model = CheckShowDocument(ini.Get(), fileName);
    ReadShowFileMap(show.Get());
    const UnicodeString exeName = ReadDoc(ini.Get(), DocKey::ExeFile);
    if (!exeName.empty())
        static_cast<TMappedFileSource*>(accessor->Source())->FallbackFolder =
            ExtractFilePath(exeName, false);
    if (TIniSection* mods = TIniFile::FindSection(ini.Get(), DocKey::kPathModifiersSection)) {
        TPathModifiersList list;
        const int32_t count = ReadDoc(mods, DocKey::PathModifierCount);
        for (int32_t i = 0; i < count; ++i)
            AddPathModifier(list, ReadDoc(mods, DocKey::PathMacroName, i),
                            ReadDoc(mods, DocKey::PathMacroFolder, i),
                            ReadDoc(mods, DocKey::PathMacroDefault, i));
        SetPathModifiers(list);
    }
    SetResourceRoots(ReadDoc(ini.Get(), DocKey::StorePaths), 1);
    const std::vector<UnicodeString> missing = MissingShowFiles(*show);
    if (!missing.empty()) {
        UnicodeString list;
        for (const UnicodeString& name : missing)
            list += (list.empty() ? u"" : u", ") + ShownFileName(name);
        std::fprintf(stderr, "KovViewerX: files of the show are missing: %s\n",
                     UnicodeToUTF8(list).c_str());
        GetLog()->WriteLine(u"Missing files: " + list);
    }
    // Sounds and videos are said here (without a sound device, sounds are never opened; a
    // video's sound would be said before its pictures). Pictures are said when they are drawn.
    // The list is read here, the files are checked beside the start.
    std::vector<TShowMedium> media = ShowMediaOf(show->Ini.Get(), kMediaSound | kMediaVideo);
    if (!media.empty()) {
        auto check = New<TShowMediaCheck>(std::move(media), accessor);
        if (!check->Start(TThreadMethod(check.Get(), &TShowMediaCheck::Run)))
            check->Run();
    }
    return show;
}

std::vector<UnicodeString> MissingShowFiles(TKovShowLocator& show)
{
    std::vector<UnicodeString> missing;
    if (!show.Model || !show.Accessor)
        return missing;
    auto collector = New<TGetProjFiles>();
    collector->CollectFiles(false, show.Model.Get(), nullptr);
    for (const UnicodeString& stored : collector->UniqueFiles) {
        UnicodeString name, suffix;
        SplitFileSuffix(stored, name, suffix);
        if (!show.Accessor->OpenStream(name))
            missing.push_back(name);
    }
    return missing;
}

}  // namespace kov
