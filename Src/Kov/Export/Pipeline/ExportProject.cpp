// ExportProject - opening a project for export.
#include "ExportProject.h"
#include "GetProjFiles.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxKovFileAccessor2.h"
#include "qxProjectIniUtils.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"

namespace kov {

TOpenExportProjectProc OpenExportProjectProc = &LoadShowDocument;

TRef<TIniFile> OpenExportProject(const UnicodeString& fileName)
{
    if (!fileName.empty() && DirectoryExists(fileName))
        throw EExportProject(FolderIsNoShowText(fileName));
    if (fileName.empty() || !FileExists(fileName))
        throw EExportProject(u"The project \"" + fileName + u"\" does not exist");
    TRef<TIniFile> ini;
    try {
        ini = OpenExportProjectProc(fileName);
    } catch (const TCommonException& e) {
        throw EExportProject(u"The project \"" + fileName + u"\" cannot be opened: " +
                             e.Message());
    }
    if (!ini)
        throw EExportProject(u"The project \"" + fileName + u"\" cannot be opened");
    // The check the player and the publisher make: a damaged show renders nothing.
    try {
        CheckShowDocument(ini.Get(), fileName);
    } catch (const EKovProjectError& e) {
        throw EExportProject(e.Message());
    }
    RelocateProjectPaths(ini.Get(), fileName);
    if (TRef<TFileAccessorIntf> a = GetFileAccessor())
        if (auto* disk = dynamic_cast<TFileAccessor*>(a.Get()))
            disk->SetProjectFolder(ExtractFilePath(fileName, true));
    return ini;
}

std::vector<UnicodeString> MissingExportFiles(TIniFile* ini)
{
    std::vector<UnicodeString> missing;
    TRef<TFileAccessorIntf> accessor = GetFileAccessor();
    if (!ini || !accessor)
        return missing;
    auto collector = New<TGetProjFiles>();
    collector->CollectFiles(false, ini, nullptr);
    for (const UnicodeString& stored : collector->UniqueFiles) {
        UnicodeString name, suffix;
        SplitFileSuffix(stored, name, suffix);
        // The accessor opens regular files only, as the player's does.
        if (!accessor->OpenStream(name))
            missing.push_back(name);
    }
    return missing;
}

UnicodeString MissingFilesText(const std::vector<UnicodeString>& files)
{
    UnicodeString text;
    for (size_t i = 0; i < files.size() && i < kMissingExportFilesNamed; ++i)
        text += (i ? u", " : u"") + files[i];
    if (files.size() > kMissingExportFilesNamed)
        text += u" and " + IntToStr(int32_t(files.size() - kMissingExportFilesNamed)) + u" more";
    return text;
}

}  // namespace kov
