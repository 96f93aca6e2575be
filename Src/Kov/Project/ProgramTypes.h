// ProgramTypes - the program object of the authoring program: folders, texts and settings.
//
// One object per process (GetKovProgram), made on first use: it reads the two data folders
// from "Settings.ini" beside the program, computes every folder and file the program uses,
// writes the "Version" marker, holds the settings document "apr.ini" as an option store, picks
// the appearance and the interface language and then calls the start-up callback. Not the main
// window; the language lookup itself is KovLangTexts. Main thread only. The object lives until
// FreeKovProgram (the library's finishing step).
#pragma once
#include "KovLangTexts.h"
#include "KovMainSettings.h"
#include "qxFrameOptionsUtils.h"
#include "qyExceptions.h"
#include <functional>
#include <vector>

namespace kov {

class TIniFile;

// "Settings.ini" is missing, unreadable, or lacks one of its two folders: the program cannot
// start. The message names the file and the key.
class ESettingsMissing : public TCommonException {
public:
    using TCommonException::TCommonException;
};

class TKovProgram : public TIniOptionsStore {
public:
    using TCallback = std::function<void()>;
    // Raises ESettingsMissing before anything is made on disk.
    explicit TKovProgram(TCallback startupCallback = nullptr);
    void Dispose() override;

    // Texts.
    UnicodeString MajorVersion = u"12";
    UnicodeString Version;       // "12.0"
    UnicodeString Release = u"4";
    UnicodeString BetaLabel;     // empty for a release
    UnicodeString VersionWithBeta;
    UnicodeString BuildText = u"Build 1";
    UnicodeString ProductName = u"KOV Vantor Studio";
    UnicodeString CreationTool;  // product name and version, written into project headers
    UnicodeString ProductTitle;  // the title of windows and dialogs
    UnicodeString ShortTitle;    // title and major version
    UnicodeString FullTitle;     // title, version and release
    UnicodeString BitnessSuffix = u" (64-bit)";
    // Version, then Release when asked, then a blank and BetaLabel when there is one.
    UnicodeString GetVersionText(bool withRelease) const;

    // Program folders and files, without a trailing separator unless said.
    UnicodeString ProgramFolder;
    UnicodeString ProgramParentFolder;  // with a trailing separator
    UnicodeString CommonFolder;         // with a trailing separator
    UnicodeString AllFolder;
    UnicodeString ButtonsFolder;        // with a trailing separator
    UnicodeString DialogsFolder;        // with a trailing separator
    UnicodeString BuiltinStylesFolder;  // set when the options are loaded
    UnicodeString SampleProjectFolder;
    UnicodeString PlayerExe;            // the player program copied into published shows
    UnicodeString PlayerForExecutables; // "PCExecutable.dat" beside the program, else PlayerExe
    UnicodeString PlayerApp;            // the player bundle for the Mac kind
    UnicodeString ToolbarDefaultFile;
    UnicodeString EditorToolbarDefaultFile;

    // User data folders and files.
    UnicodeString CommonConfigFolder;   // data shared by the programs of the suite
    UnicodeString UserConfigFolder;     // the user's settings
    UnicodeString OptionsFile;          // "apr.ini"
    UnicodeString ToolbarFile;
    UnicodeString ConvertedImagesFolder;
    UnicodeString MusicTimesFolder;
    UnicodeString DefaultProjectFile;
    UnicodeString CompanionFolder;
    UnicodeString CompanionExe;         // empty while the companion program is not installed
    UnicodeString WaveCacheFolder;      // with a trailing separator
    UnicodeString UpdatedVersionFolder; // removed at every start
    UnicodeString StylePacksFile;
    UnicodeString DocumentsFolder;      // with a trailing separator
    UnicodeString UserStylesFolder;     // with a trailing separator
    UnicodeString TemplatesFolder;
    UnicodeString PreviewProjectFile;
    UnicodeString RecoveredProjectsFolder;  // set by the main window
    UnicodeString ProjectsExtraDataFolder;  // set by the main window
    UnicodeString NavBarFolder;             // the navigation-bar schemes
    // The preview project in the temporary folder (made with it on first use).
    UnicodeString GetPreviewProjectFile() { return GetTempFolder() + u"/PreviewKovProject.kov"; }
    UnicodeString SavedProjectFolder;   // the folder of the last loaded project's own path
    std::vector<UnicodeString> ExtraStyleFolders;

    UnicodeString GetStylesAndEffectsFolder() const { return UserStylesFolder; }
    UnicodeString GetUserSlideStylesFolder() const;
    UnicodeString GetUserThemesFolder() const;
    UnicodeString GetUserTransitionsFolder() const;
    UnicodeString GetBuiltinSlideStylesFolder() const;
    UnicodeString GetBuiltinThemesFolder() const;
    UnicodeString GetBuiltinTransitionsFolder() const;
    UnicodeString GetBuiltinSoundsFolder() const;
    // "Sample Project FR.kov" for exactly "French", else "Sample Project.kov".
    UnicodeString GetSampleProjectFile() const;
    // The program's own temporary folder, made on the first call (and again when it vanished).
    UnicodeString GetTempFolder();

    // Lists.
    std::vector<UnicodeString> Languages;       // offered in the Settings menu, in menu order
    std::vector<UnicodeString> StylePacks;      // lines of StylePacksFile
    std::vector<UnicodeString> RecentProjects;  // most recent first
    std::vector<UnicodeString> Templates;

    // State.
    bool FirstRun = false;          // UserConfigFolder did not exist at start
    bool LanguageDetected = false;  // mirrors "Options"/"Language_Detected"
    bool Constructed = false;
    bool DarkAppearance = true;
    UnicodeString CurrentLanguage;
    UnicodeString PendingInstaller;  // run when the program exits; empty for none
    TCallback StartupCallback;

    // Run-time state the project model reads and writes.
    UnicodeString CurrentProjectFile;  // empty while the project was never saved
    bool ProjectModified = false;
    bool TimelineLayout = false;          // the layout shows the timeline
    bool SuspendDurationFitting = false;  // keep-full-duration fitting is off meanwhile
    std::function<void()> OnProjectChanged;  // the main window's modified notice
    // Progress of publishing and of picture conversion; the main window installs them.
    std::function<void(const UnicodeString& caption, float percent)> OnBuildProgress;
    std::function<void(const UnicodeString& text, int32_t index, int32_t count)>
        OnConvertProgress;

    // The main window's settings record: loaded from the options at start, written at close.
    TMainSettings Settings;
    // Not stored: the preferences dialog's page (the tab position - 1) since the start, and its
    // request that the wave cache folder go when the main window does.
    uint8_t SettingsPage = 0;
    bool ClearWaveCacheAtExit = false;

    TIniFile* GetSettingsIni() const { return Ini; }
    // Reads OptionsFile again (a missing or damaged file leaves the settings empty), sets the
    // folders that depend on settings, the appearance and the language; the first call ends
    // with the start-up callback.
    void LoadOptions();
    bool SaveOptions();
    // Loads the language files for name (English when its file is missing).
    void SetLanguage(const UnicodeString& name);

private:
    UnicodeString FTempFolder;
    bool FOptionsLoaded = false;
};

// The program object, made on first use from the environment with callback as its start-up
// callback; a later call with a callback calls it at once. Raises ESettingsMissing from the
// first call when "Settings.ini" does not name both data folders.
TKovProgram* GetKovProgram(TKovProgram::TCallback callback = nullptr);
// Frees it; the next GetKovProgram makes a new one (tests change the environment between).
void FreeKovProgram();

// The two data folders of a settings file ("Params"/"ConfigCommon" and "Params"/"Config"),
// macros expanded, without trailing separators. Raises ESettingsMissing naming the file and
// the key when the file cannot be read or a key is empty.
void ReadConfigFolders(const UnicodeString& settingsFile, UnicodeString& commonFolder,
                     UnicodeString& userFolder);

// UserConfigFolder + "/apr_shadows.ini" once the program object is made.
extern UnicodeString ShadowOptionsFile;

// The language of the system's locale and the first run's import dialog are the project host
// seam's (ProjectHostSeam.h): DetectUiLanguage, ImportSettingsDialog.

// The file-list sort keys by name and back; ViewModeName 1 is "timeline", others "slides".
UnicodeString ViewModeName(int32_t mode);
bool IsTimelineViewName(const UnicodeString& text);
UnicodeString FileSortKeyName(int32_t key);
int32_t FileSortKeyFromName(const UnicodeString& text);

}  // namespace kov
