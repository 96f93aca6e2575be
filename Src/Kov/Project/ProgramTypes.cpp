// ProgramTypes - the program object of the authoring program: folders, texts and settings.
#include "ProgramTypes.h"
#include "KovSettingsImport.h"
#include "KovWaveCacheHolder.h"
#include "ProjectHostSeam.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qxPresetStore.h"
#include "qxTempManager.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyStudioCommandLine.h"
#include "winShellFolders.h"
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kov {

UnicodeString ShadowOptionsFile;

namespace {

TKovProgram* GProgram = nullptr;

constexpr std::array<const char16_t*, 14> kLanguageNames = {
    u"English", u"Chinese Simplified", u"French", u"German", u"Hungarian", u"Italian",
    u"Japanese", u"Korean", u"Nederlands", u"Nederlands 2", u"Russian", u"Slovak",
    u"Slovenian", u"Spanish"};

constexpr std::array<const char16_t*, 5> kFileSortKeys = {u"Name", u"Ext", u"Size",
                                                          u"ModifiedDate", u"ExifDate"};

// The language of the system's locale as the program's seam tells it; fallback without one.
UnicodeString DetectedUiLanguage(const UnicodeString& fallback)
{
    const auto& detect = ProjectHostSeam().Get().DetectUiLanguage;
    return detect ? detect() : fallback;
}

UnicodeString Join(const UnicodeString& folder, const UnicodeString& name)
{
    return IncludeTrailingBackslash(folder) + name;
}

// The user's cache folder: $XDG_CACHE_HOME when it is absolute, else ~/.cache.
UnicodeString UserCacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return ExcludeTrailingBackslash(UTF8ToUnicode(xdg));
    const char* home = std::getenv("HOME");
    return Join(UTF8ToUnicode(home && *home ? home : "/tmp"), u".cache");
}

// The marker's bytes: the text in the 8-bit code page, then byte 13.
void WriteVersionMarker(const UnicodeString& file, const UnicodeString& text)
{
    std::ofstream out(UnicodeToUTF8(file), std::ios::binary | std::ios::trunc);
    for (char16_t c : text)
        out.put(c < 0x80 ? char(c) : '?');
    out.put('\r');
}

std::vector<UnicodeString> ReadLines(const UnicodeString& file)
{
    std::vector<UnicodeString> lines;
    std::ifstream in(UnicodeToUTF8(file), std::ios::binary);
    std::string line;
    // A style-pack list is a few lines; a huge file is read no further than this.
    constexpr size_t kMaxLines = 10000;
    while (lines.size() < kMaxLines && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(UTF8ToUnicode(line));
    }
    return lines;
}

// Loads an INI file; a damaged one reads as empty.
void LoadIniSafely(TIniFile* ini, const UnicodeString& file)
{
    try {
        if (!FileExists(file) || !ini->LoadFromFile(file))
            ini->Clear();
    } catch (const std::exception&) {
        ini->Clear();
    }
}

}  // namespace

void ReadConfigFolders(const UnicodeString& settingsFile, UnicodeString& commonFolder,
                     UnicodeString& userFolder)
{
    const std::string name = UnicodeToUTF8(settingsFile);
    if (!FileExists(settingsFile))
        throw ESettingsMissing(name + ": the settings file is missing (it names the data "
                                      "folders in [Params] ConfigCommon and Config)");
    auto ini = New<TIniFile>();
    LoadIniSafely(ini.Get(), settingsFile);
    auto folder = [&](const char16_t* key) {
        UnicodeString value = ini->ReadString(u"Params", key, UnicodeString());
        if (!value.empty())
            value = ExcludeTrailingBackslash(ExpandPath(value));
        if (value.empty())
            throw ESettingsMissing(name + ": [Params] " + UnicodeToUTF8(key) +
                                   " is missing or empty");
        return value;
    };
    commonFolder = folder(u"ConfigCommon");
    userFolder = folder(u"Config");
}

TKovProgram::TKovProgram(TCallback startupCallback)
{
    // Calls made while the object is built find it.
    GProgram = this;
    StartupCallback = std::move(startupCallback);
    Version = MajorVersion.find(u'.') == UnicodeString::npos ? MajorVersion + u".0" : MajorVersion;
    if (Release.empty())
        Release = u"0";
    VersionWithBeta = BetaLabel.empty() ? Version : Version + u" " + BetaLabel;
    CreationTool = ProductName + u" " + Version;
    ProductTitle = ProductName;
    const UnicodeString beta = BetaLabel.empty() ? UnicodeString() : u" " + BetaLabel;
    ShortTitle = ProductTitle + u" " + MajorVersion + beta;
    FullTitle = ProductTitle + u" " + Version + Release + beta;
    for (const char16_t* name : kLanguageNames)
        Languages.emplace_back(name);

    ProgramFolder = ExcludeTrailingBackslash(ExtractFilePath(ExeName, false));
    ProgramParentFolder =
        IncludeTrailingBackslash(ExcludeTrailingBackslash(ExtractFilePath(ProgramFolder, false)));
    CommonFolder = IncludeTrailingBackslash(ProgramParentFolder + u"Common");
    AllFolder = Join(ProgramFolder, u"All");
    ButtonsFolder = IncludeTrailingBackslash(Join(AllFolder, u"Buttons"));
    DialogsFolder = IncludeTrailingBackslash(Join(AllFolder, u"Dialogs"));
    PlayerExe = Join(ProgramFolder, u"KovViewerX");
    PlayerForExecutables = FileExists(Join(ProgramFolder, u"PCExecutable.dat"))
                               ? Join(ProgramFolder, u"PCExecutable.dat")
                               : PlayerExe;
    PlayerApp = Join(ProgramFolder, u"KovViewerX.app");

    // Nothing is made on disk before both data folders are known.
    ReadConfigFolders(Join(ProgramFolder, u"Settings.ini"), CommonConfigFolder, UserConfigFolder);
    FirstRun = !DirectoryExists(UserConfigFolder);
    ForceDirectories(CommonConfigFolder);
    ForceDirectories(UserConfigFolder);
    PreviewProjectFile = GetPreviewProjectFile();
    const UnicodeString marker = Join(UserConfigFolder, u"Version");
    if (!FileExists(marker))
        WriteVersionMarker(marker, VersionWithBeta);

    WaveCacheFolder = IncludeTrailingBackslash(Join(UserCacheFolder(), u"Harbel-WaveCache"));
    ::kov::WaveCacheFolder = WaveCacheFolder;
    DocumentsFolder = IncludeTrailingBackslash(Join(GetDocumentsFolder(false, false), u"Kovalite"));
    OptionsFile = Join(UserConfigFolder, u"apr.ini");
    ShadowOptionsFile = Join(UserConfigFolder, u"apr_shadows.ini");
    UpdatedVersionFolder = Join(CommonConfigFolder, u"UpdatedVersion");
    if (DirectoryExists(UpdatedVersionFolder))
        DeleteFolder(UpdatedVersionFolder);
    StylePacksFile = Join(Join(CommonConfigFolder, u"StylePacks"), u"StylePacks.txt");

    SampleProjectFolder = Join(Join(AllFolder, u"Examples"), u"Sample Project");
    Ini = new TIniFile();
    ToolbarDefaultFile = Join(ProgramFolder, u"toolbar-default.ini");
    EditorToolbarDefaultFile = Join(ProgramFolder, u"toolbar-editor-default.ini");
    ToolbarFile = Join(UserConfigFolder, u"Toolbar.ini");
    ConvertedImagesFolder = Join(UserConfigFolder, u"ConvertedImages");
    ForceDirectories(ConvertedImagesFolder);
    MusicTimesFolder = Join(UserConfigFolder, u"MusicTimes");
    ForceDirectories(MusicTimesFolder);
    DefaultProjectFile = Join(UserConfigFolder, u"DefaultProject.kov");
    NavBarFolder = Join(AllFolder, u"NavBar");
    CompanionFolder = Join(UserConfigFolder, u"Reelwright");
    const UnicodeString companion = Join(Join(CompanionFolder, u"Main"), u"Reelwright");
    // The companion counts as installed only when its signature check passed and left its
    // mark: a file that merely exists may be a half-finished or tampered installation.
    CompanionExe = FileExists(companion) && FileExists(Join(CompanionFolder, u"Verified.mark"))
                       ? companion
                       : UnicodeString();

    if (FirstRun) {
        // The import may ask the user: its dialog speaks the system's language.
        SetLanguage(DetectedUiLanguage(u"English"));
        // An earlier version's settings beside the user's folder may be imported first.
        RunSettingsImport(this, [this] { LoadOptions(); });
    } else {
        LoadOptions();
    }
    Constructed = true;
}

void TKovProgram::Dispose()
{
    if (!FTempFolder.empty())
        DeleteTempFolder(FTempFolder);
    FreeLanguageFiles();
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
    LoadIniSafely(Ini, OptionsFile);
    BuiltinStylesFolder = Join(AllFolder, u"StylesAndTransitions");
    // Read raw: a folder may hold ":", which a key spec's default cannot.
    const UnicodeString styles = ReadRaw(u"Main", u"StylesAndEffectsFolder");
    // The user's styles, transitions and templates are the program's own data: by default they
    // live in its XDG data folder, never in a folder of the home folder the user did not ask for
    // (the documents folder is only where dialogs start).
    // Styles and templates that an earlier version kept under the documents folder stay where
    // they are while the data folder holds none of its own: they are the user's work.
    auto ownFolder = [this](const char16_t* name) {
        const UnicodeString data = Join(CommonConfigFolder, name);
        const UnicodeString older = DocumentsFolder + name;
        return !DirectoryExists(data) && DirectoryExists(older) ? older : data;
    };
    UserStylesFolder = IncludeTrailingBackslash(
        styles.empty() ? ownFolder(u"Styles and Transitions") : styles);
    // The text animation's presets (glyph styles) live beside the styles.
    UserPresetFolder = UserStylesFolder + kTextAnimationPresets;
    SharedPresetFolder = Join(BuiltinStylesFolder, kTextAnimationPresets);
    const UnicodeString templates = ReadRaw(u"Main", u"TemplatesFolder");
    TemplatesFolder =
        ExcludeTrailingBackslash(templates.empty() ? ownFolder(u"Templates") : templates);
    StylePacks = FileExists(StylePacksFile) ? ReadLines(StylePacksFile)
                                            : std::vector<UnicodeString>();

    if (qyCommandLine::GetCommand(u"dark"))
        DarkAppearance = true;
    else if (qyCommandLine::GetCommand(u"light"))
        DarkAppearance = false;
    else
        DarkAppearance = Ini->ReadInteger(u"Options", u"Appearance", 0) == 0;

    CurrentLanguage = Ini->ReadString(u"Options", u"CurrentLanguage", UnicodeString());
    if (!Ini->ReadBool(u"Options", u"Language_Detected", false))
        CurrentLanguage = DetectedUiLanguage(UnicodeString());
    LanguageDetected = true;
    SetLanguage(CurrentLanguage);

    const bool first = !FOptionsLoaded;
    FOptionsLoaded = true;
    if (first && StartupCallback)
        StartupCallback();
}

bool TKovProgram::SaveOptions() { return Ini->SaveToFile(OptionsFile); }

void TKovProgram::SetLanguage(const UnicodeString& name)
{
    CurrentLanguage = LoadLanguageFiles(ProgramFolder, name);
}

UnicodeString TKovProgram::GetUserSlideStylesFolder() const
{
    return UserStylesFolder + u"Slide Styles/";
}

UnicodeString TKovProgram::GetUserThemesFolder() const { return UserStylesFolder + u"Themes/"; }

UnicodeString TKovProgram::GetUserTransitionsFolder() const
{
    return UserStylesFolder + u"Transitions/";
}

UnicodeString TKovProgram::GetBuiltinSlideStylesFolder() const
{
    return IncludeTrailingBackslash(BuiltinStylesFolder) + u"Slide Styles/";
}

UnicodeString TKovProgram::GetBuiltinThemesFolder() const
{
    return IncludeTrailingBackslash(BuiltinStylesFolder) + u"Themes/";
}

UnicodeString TKovProgram::GetBuiltinTransitionsFolder() const
{
    return IncludeTrailingBackslash(BuiltinStylesFolder) + u"Transitions/";
}

UnicodeString TKovProgram::GetBuiltinSoundsFolder() const
{
    return IncludeTrailingBackslash(BuiltinStylesFolder) + u"Sounds/";
}

UnicodeString TKovProgram::GetSampleProjectFile() const
{
    return Join(SampleProjectFolder, CurrentLanguage == u"French" ? u"Sample Project FR.kov"
                                                                 : u"Sample Project.kov");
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

TKovProgram* GetKovProgram(TKovProgram::TCallback callback)
{
    if (!GProgram) {
        try {
            new TKovProgram(std::move(callback));  // registers itself first
        } catch (...) {
            GProgram = nullptr;
            throw;
        }
        return GProgram;
    }
    if (callback)
        callback();
    return GProgram;
}

void FreeKovProgram()
{
    TKovProgram* p = GProgram;
    GProgram = nullptr;
    Free(p);
}

UnicodeString ViewModeName(int32_t mode) { return mode == 1 ? u"timeline" : u"slides"; }

bool IsTimelineViewName(const UnicodeString& text)
{
    return LowerCase(text) == u"timeline";
}

UnicodeString FileSortKeyName(int32_t key)
{
    return key >= 0 && size_t(key) < kFileSortKeys.size() ? UnicodeString(kFileSortKeys[size_t(key)])
                                                          : UnicodeString();
}

int32_t FileSortKeyFromName(const UnicodeString& text)
{
    for (size_t i = 0; i < kFileSortKeys.size(); ++i)
        if (text == kFileSortKeys[i])
            return int32_t(i);
    return 0;
}

}  // namespace kov
