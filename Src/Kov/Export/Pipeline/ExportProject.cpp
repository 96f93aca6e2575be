// ExportProject - opening a project for export.
#include "ExportProject.h"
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
    for (const char16_t* section : {u"Main", u"Times"})
        if (!TIniFile::FindSection(ini.Get(), section))
            throw EExportProject(u"The project \"" + fileName + u"\" has no section \"" +
                                 section + u"\"");
    RelocateProjectPaths(ini.Get(), fileName);
    if (TRef<TFileAccessorIntf> a = GetFileAccessor())
        if (auto* disk = dynamic_cast<TFileAccessor*>(a.Get()))
            disk->SetProjectFolder(ExtractFilePath(fileName, true));
    return ini;
}

}  // namespace kov
