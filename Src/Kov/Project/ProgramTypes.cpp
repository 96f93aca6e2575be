// ProgramTypes - the program object of the authoring program: folders, texts and settings.
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxTempManager.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"

namespace kov {

std::function<UnicodeString(const UnicodeString&, const UnicodeString&, const UnicodeString&)>
    LangTextHook;

UnicodeString GetLangText(const UnicodeString& section, const UnicodeString& key,
                          const UnicodeString& def)
{
    return LangTextHook ? LangTextHook(section, key, def) : def;
}

namespace {

TKovProgram* GProgram = nullptr;

UnicodeString Join(const UnicodeString& folder, const UnicodeString& name)
{
    return IncludeTrailingBackslash(folder) + name;
}

}  // namespace

TKovProgram::TKovProgram()
{
    Version = MajorVersion.find(u'.') == UnicodeString::npos ? MajorVersion + u".0" : MajorVersion;
    CreationTool = ProductName + u" " + Version;
    ProductTitle = ProductName;
    ShortTitle = ProductTitle + u" " + MajorVersion + (BetaLabel.empty() ? u"" : u" " + BetaLabel);
    FullTitle = ProductTitle + u" " + Version + Release + (BetaLabel.empty() ? u"" : u" " + BetaLabel);
    ProgramFolder = ExcludeTrailingBackslash(ExtractFilePath(ExeName, false));
    CommonFolder = IncludeTrailingBackslash(
        Join(ExcludeTrailingBackslash(ExtractFilePath(ProgramFolder, false)), u"Common"));
    AllFolder = Join(ProgramFolder, u"All");
    ButtonsFolder = IncludeTrailingBackslash(Join(AllFolder, u"Buttons"));
    NavBarFolder = Join(AllFolder, u"NavBar");
    DialogsFolder = IncludeTrailingBackslash(Join(AllFolder, u"Dialogs"));
    SampleProjectFolder = Join(Join(AllFolder, u"Examples"), u"Sample Project");
    PlayerExe = Join(ProgramFolder, u"KovViewerX");
    PlayerForExecutables = FileExists(Join(ProgramFolder, u"PCExecutable.dat"))
                               ? Join(ProgramFolder, u"PCExecutable.dat")
                               : PlayerExe;
    PlayerApp = Join(ProgramFolder, u"KovViewerX.app");
    // Shared by the suite's programs: local application data.
    CommonConfigFolder = Join(GetAppDataFolder(1, false), u"KovVantorStudio");
    ForceDirectories(CommonConfigFolder);
    WaveCacheFolder = IncludeTrailingBackslash(Join(CommonConfigFolder, u"Harbel-WaveCache"));
    // The user's settings and data live under the XDG configuration folder, documents under
    // the user's documents folder.
    UserConfigFolder = Join(GetAppDataFolder(2, false), u"KovVantorStudio");
    ForceDirectories(UserConfigFolder);
    OptionsFile = Join(UserConfigFolder, u"apr.ini");
    DefaultProjectFile = Join(UserConfigFolder, u"DefaultProject.kov");
    ConvertedImagesFolder = Join(UserConfigFolder, u"ConvertedImages");
    ForceDirectories(ConvertedImagesFolder);
    MusicTimesFolder = Join(UserConfigFolder, u"MusicTimes");
    ForceDirectories(MusicTimesFolder);
    DocumentsFolder = IncludeTrailingBackslash(Join(GetDocumentsFolder(false, false), u"Kovalite"));
    Ini = new TIniFile();
    LoadOptions();
}

void TKovProgram::Dispose()
{
    if (!FTempFolder.empty())
        DeleteTempFolder(FTempFolder);
    Free(Ini);
    Ini = nullptr;
    TIniOptionsStore::Dispose();
}

UnicodeString TKovProgram::GetVersionText(bool withRelease) const
{
    UnicodeString s = Version;
    if (withRelease)
        s += Release;
    if (!BetaLabel.empty())
        s += u" " + BetaLabel;
    return s;
}

void TKovProgram::LoadOptions()
{
    if (FileExists(OptionsFile))
        Ini->LoadFromFile(OptionsFile);
    else
        Ini->Clear();
    BuiltinStylesFolder = Join(AllFolder, u"StylesAndTransitions");
    // Read raw: a folder may hold ":", which a key spec's default cannot.
    const UnicodeString styles = ReadRaw(u"Main", u"StylesAndEffectsFolder");
    UserStylesFolder = IncludeTrailingBackslash(
        styles.empty() ? DocumentsFolder + u"Styles and Transitions" : styles);
    const UnicodeString templates = ReadRaw(u"Main", u"TemplatesFolder");
    TemplatesFolder =
        ExcludeTrailingBackslash(templates.empty() ? DocumentsFolder + u"Templates" : templates);
}

bool TKovProgram::SaveOptions() { return Ini->SaveToFile(OptionsFile); }

UnicodeString TKovProgram::GetSampleProjectFile(const UnicodeString& language) const
{
    return Join(SampleProjectFolder,
                language == u"French" ? u"Sample Project FR.kov" : u"Sample Project.kov");
}

UnicodeString TKovProgram::GetUserSlideStylesFolder() const
{
    return UserStylesFolder + u"Slide Styles/";
}

UnicodeString TKovProgram::GetUserTransitionsFolder() const
{
    return UserStylesFolder + u"Transitions/";
}

UnicodeString TKovProgram::GetBuiltinSlideStylesFolder() const
{
    return IncludeTrailingBackslash(BuiltinStylesFolder) + u"Slide Styles/";
}

UnicodeString TKovProgram::GetBuiltinTransitionsFolder() const
{
    return IncludeTrailingBackslash(BuiltinStylesFolder) + u"Transitions/";
}

UnicodeString TKovProgram::GetTempFolder()
{
    if (FTempFolder.empty() || !DirectoryExists(FTempFolder)) {
        if (!FTempFolder.empty())
            DeleteTempFolder(FTempFolder);
        CreateTempFolder(FTempFolder, false, false);
    }
    return FTempFolder;
}

TKovProgram* GetKovProgram()
{
    if (!GProgram)
        GProgram = new TKovProgram();
    return GProgram;
}

void FreeKovProgram()
{
    TKovProgram* p = GProgram;
    GProgram = nullptr;
    Free(p);
}

}  // namespace kov
