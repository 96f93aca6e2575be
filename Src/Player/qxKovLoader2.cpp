// qxKovLoader2 - the player's show sources: a packed show or a plain project opened as one
// show object with its document, its file access and its show source.
#include "qxKovLoader2.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qxKovUnpack.h"
#include "qxStream.h"
#include "qxVirtFileResSys.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <charconv>
#include <string>

namespace kov {

// Opens a packed show or a plain project as a TKovShowLocator that holds the file accessor and the
// parsed document. A packed show gets its accessor first and reads the document through it; a
// plain project is read through the hook first and its document is then handed to the locator.
// Both constructors end in ReadHeader, which fills the source's file map and rotations before the
// opener returns the show. OpenPackedShow may pass the call on to OpenProjectShow when ReplacePair
// names the file.
TOpenProjectFileFunc OpenProjectFileHook = &LoadProjectFileAsIs;

namespace qxKovLoader2 {
// While LastProjectPath is empty, OpenPackedShow never redirects to a project.
TReplacePair ReplacePair;
}

// ---- The show object ----

TKovShowLocator::TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName)
    : Accessor(TRef<TFileAccessor>::Share(accessor)), ProjectName(projectName)
{
    KOV_ASSERT(accessor != nullptr);
    try {
        // The file map is not loaded yet, so a show's own map cannot redirect the name of its
        // document.
        TRef<TStream> stream = accessor->OpenStream(projectName);
        if (stream) {
            auto ini = New<TIniFile>();
            // Ini is set only after a full load, so a document that failed halfway is never seen
            // by others.
            if (ini->LoadFromStream(stream.Get()))
                Ini = ini;
        }
    } catch (const std::exception&) {
        Ini.Reset();
    }
    ReadHeader();
}

TKovShowLocator::TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName,
                                 TIniFile* ini)
    : Accessor(TRef<TFileAccessor>::Share(accessor)), Ini(TRef<TIniFile>::Share(ini)),
      ProjectName(projectName)
{
    KOV_ASSERT(accessor != nullptr);
    ReadHeader();
}

void TKovShowLocator::ReadHeader()
{
    if (!Ini)
        return;
    KovVersion = Ini->ReadString(u"Main", u"KovVersion", u"");
    MinorVersion = Ini->ReadInteger(u"Main", u"minorversion", -1);
    // The cast also matches the packed source, which derives from the mapped one; other sources
    // are left alone. LoadFileMap appends, so a second call on the same source would double the
    // paths.
    if (auto* mapped = dynamic_cast<TMappedFileSource*>(Accessor->Source())) {
        mapped->LoadFileMap(TIniFile::FindSection(Ini.Get(), u"FileMap"));
        mapped->LoadRotationState(TIniFile::FindSection(Ini.Get(), u"RotationState"));
    }
}

void TKovShowLocator::Dispose()
{
    // The show source is built from the accessor and the document, so it is released before them.
    FSource.Reset();
    Ini.Reset();
    Accessor.Reset();
    TRefObject::Dispose();
}

// ---- Openers ----

TRef<TIniFile> LoadProjectFileAsIs(const UnicodeString& fileName)
{
    auto ini = New<TIniFile>();
    try {
        // A false result and an exception both end as an empty reference, so callers have one
        // failure to test.
        if (!ini->LoadFromFile(fileName))
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return ini;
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
        // An exception leaves error empty, so callers must judge by the returned reference and not
        // by the text.
        return {};
    }
    if (!unpack->IsOpen()) {
        error = unpack->Error();
        return {};
    }
    // The source takes its own reference to the unpacker, which therefore outlives this function's
    // local one.
    auto source = New<TPackedFileSource>(unpack.Get());
    return New<TFileAccessor>(source.Get());
}

TRef<TKovShowLocator> OpenPackedShow(const UnicodeString& fileName, UnicodeString& error)
{
    error.clear();
    const TReplacePair& pair = qxKovLoader2::ReplacePair;
    // The redirect comes before the file is opened as a container. If the project then fails to
    // open, the result is empty and so is error.
    if (!pair.LastProjectPath.empty() && SameFileName(fileName, pair.LastExeName))
        return OpenProjectShow(pair.LastProjectPath);
    TRef<TFileAccessor> accessor = CreatePackedAccessor(fileName, error);
    if (!accessor)
        return {};
    accessor->SetProjectFolder(ExtractFilePath(fileName, false));
    auto show = New<TKovShowLocator>(accessor.Get(), UnicodeString(u"Project.kov"));
    // Here the container did open but its document could not be read, so the message is set by
    // hand.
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
    // The hook may be null; the project then counts as unreadable.
    TRef<TIniFile> ini = OpenProjectFileHook ? OpenProjectFileHook(fileName) : TRef<TIniFile>();
    if (!ini)
        return {};
    TRef<TFileAccessor> accessor = CreateMappedAccessor();
    // Relative media live beside the project (and below it); the folder the project would be
    // published to is searched after that.
    accessor->SetProjectFolder(ExtractFilePath(fileName, false));
    auto show = New<TKovShowLocator>(accessor.Get(), fileName, ini.Get());
    const UnicodeString exeName = ini->ReadString(u"Main", u"opt_exefn", u"");
    // The static cast holds because CreateMappedAccessor above always builds its accessor over a
    // TMappedFileSource.
    if (!exeName.empty())
        static_cast<TMappedFileSource*>(accessor->Source())->FallbackFolder =
            ExtractFilePath(exeName, false);
    // The section pointer only tells whether the section exists; the values are read through ini
    // by key.
    if (TIniSection* mods = TIniFile::FindSection(ini.Get(), u"PathModifiers")) {
        TPathModifiersList list;
        const int32_t count = ini->ReadInteger(u"PathModifiers", u"Count", 0);
        // Entry 0 is read from Env0, Path0 and Def0. A Count of 5000 stops after entry 1023, and a
        // negative one reads nothing.
        for (int32_t i = 0; i < count && i < kMaxPathModifiers; ++i) {
            const UnicodeString n = IntToStr(i);
            AddPathModifier(list, ini->ReadString(u"PathModifiers", u"Env" + n, u""),
                            ini->ReadString(u"PathModifiers", u"Path" + n, u""),
                            ini->ReadBool(u"PathModifiers", u"Def" + n, false));
        }
        SetPathModifiers(list);
        (void)mods;
    }
    // Runs for every project, even one without the section, which then passes an empty text.
    SetResourceRoots(ini->ReadString(u"PathModifiers", u"storepaths", u""), 1);
    return show;
}

}  // namespace kov
