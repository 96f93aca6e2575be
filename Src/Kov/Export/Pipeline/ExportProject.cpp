// ExportProject - opening a project for export.
#include "ExportProject.h"
#include "GetProjFiles.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovShowModel.h"
#include "MediaFileCheck.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxKovFileAccessor2.h"
#include "qxProjectIniUtils.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <sys/stat.h>

namespace kov {


TRef<TShowModel> OpenExportProject(const UnicodeString& fileName)
{
    // Tested before existence so that a folder is refused with its own text.
    if (!fileName.empty() && DirectoryExists(fileName))
        throw EExportProject(FolderIsNoShowText(fileName));
    if (fileName.empty() || !FileExists(fileName))
        throw EExportProject(u"The project \"" + fileName + u"\" does not exist");
    TRef<TIniFile> ini;
    // Callers catch one exception type for a project that does not load, so the loader's error is
    // wrapped with the file name and its message kept. A null document without an exception is
    // refused just below.
    try {
        ini = LoadShowDocument(fileName);
    } catch (const TCommonException& e) {
        throw EExportProject(u"The project \"" + fileName + u"\" cannot be opened: " +
                             e.Message());
    }
    if (!ini)
        throw EExportProject(u"The project \"" + fileName + u"\" cannot be opened");
    // The loader the player and the publisher use: a damaged show renders nothing.
    TRef<TShowModel> show;
    try {
        show = CheckShowDocument(ini.Get(), fileName);
    } catch (const EKovProjectError& e) {
        throw EExportProject(e.Message());
    }
    // Done only once the document has passed the check. The accessor is the program's shared one,
    // so the folder set here also serves MissingExportFiles and ShowFileAt; opening another
    // project moves it. An accessor of another class is left as it is.
    RelocateProjectPaths(ini.Get(), fileName);
    if (TRef<TFileAccessorIntf> a = GetFileAccessor())
        if (auto* disk = dynamic_cast<TFileAccessor*>(a.Get()))
            disk->SetProjectFolder(ExtractFilePath(fileName, true));
    return show;
}

std::vector<UnicodeString> MissingExportFiles(const TShowModel* show)
{
    std::vector<UnicodeString> missing;
    TRef<TFileAccessorIntf> accessor = GetFileAccessor();
    // Without a show or an accessor nothing can be tested, and the empty result reads the same as
    // nothing missing.
    if (!show || !accessor)
        return missing;
    auto collector = New<TGetProjFiles>();
    collector->CollectFiles(false, show, nullptr);
    for (const UnicodeString& stored : collector->UniqueFiles) {
        UnicodeString name, suffix;
        SplitFileSuffix(stored, name, suffix);
        // The accessor opens regular files only, as the player's does.
        if (!accessor->OpenStream(name))
            missing.push_back(name);
    }
    return missing;
}

namespace {

// An inode number is unique only within one file system, so the device must match as well.
bool SameFileId(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Compares files by identity, not by name: stat follows links, so an output path that is a
// symbolic or hard link to one of the show's pictures still matches that picture.
UnicodeString ShowFileAt(const TShowModel* show, const UnicodeString& projectFile,
                         const UnicodeString& path)
{
    struct stat target {}, st {};
    // Nothing at path means there is no file that writing could destroy.
    if (stat(UnicodeToUTF8(path).c_str(), &target) != 0)
        return {};
    // The project is compared first, which needs neither the show nor the accessor.
    if (stat(UnicodeToUTF8(projectFile).c_str(), &st) == 0 && SameFileId(st, target))
        return projectFile;
    TRef<TFileAccessorIntf> accessor = GetFileAccessor();
    if (!show || !accessor)
        return {};
    auto collector = New<TGetProjFiles>();
    collector->CollectFiles(false, show, nullptr);
    for (const UnicodeString& stored : collector->UniqueFiles) {
        UnicodeString name, suffix;
        SplitFileSuffix(stored, name, suffix);
        // The stream stays open in s while fstat reads its handle. Asking the opened file, not the
        // name, compares the file the accessor really found for a relative or moved name. Streams
        // that are not disk files cannot match and are skipped.
        TRef<TStream> s = accessor->OpenStream(name);
        auto* file = dynamic_cast<TFileStream*>(s.Get());
        if (file && fstat(int(file->Handle()), &st) == 0 && SameFileId(st, target))
            return name;
    }
    return {};
}

UnicodeString MissingFilesText(const std::vector<UnicodeString>& files)
{
    UnicodeString text;
    for (size_t i = 0; i < files.size() && i < kMissingExportFilesNamed; ++i)
        text += (i ? u", " : u"") + ShownFileName(files[i]);
    // With 8 files the loop names five and this adds "and 3 more"; with exactly 5 nothing is
    // added. The test also keeps the unsigned subtraction from wrapping.
    if (files.size() > kMissingExportFilesNamed)
        text += u" and " + IntToStr(int32_t(files.size() - kMissingExportFilesNamed)) + u" more";
    return text;
}

}  // namespace kov
