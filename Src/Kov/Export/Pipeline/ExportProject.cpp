// ExportProject - opening a project for export.
#include "ExportProject.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxProjectIniUtils.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

TRef<TIniFile> LoadPlainProject(const UnicodeString& fileName)
{
    auto ini = New<TIniFile>();
    if (!ini->LoadFromFile(fileName))
        return {};
    return ini;
}

}  // namespace

TOpenExportProjectProc OpenExportProjectProc = &LoadPlainProject;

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

}  // namespace kov
