// ProgramTypes - the program object of the authoring program: folders, texts and settings.
//
// One object per process (GetKovProgram), made on first use: it computes the folders the
// program uses on the XDG folders of the user, holds the settings document "apr.ini" as an
// option store and the run-time flags that the project model reads. Not the main window and
// not the language files (GetLangText answers through a hook the shell fills). Main thread
// only. The object lives until FreeKovProgram (the library's finishing step).
#pragma once
#include "qxFrameOptionsUtils.h"
#include <functional>
#include <vector>

namespace kov {

class TIniFile;

class TKovProgram : public TIniOptionsStore {
public:
    TKovProgram();
    void Dispose() override;

    // Texts.
    UnicodeString MajorVersion = u"12";
    UnicodeString Version;       // "12.0"
    UnicodeString Release = u"4";
    UnicodeString BetaLabel;     // empty for a release
    UnicodeString BuildText = u"Build 1";
    UnicodeString ProductName = u"KOV Vantor Studio";
    UnicodeString CreationTool;  // product name and version, written into project headers
    UnicodeString ProductTitle;  // the title of windows and dialogs
    UnicodeString ShortTitle;    // title and major version
    UnicodeString FullTitle;     // title, version and release
    // Version, then Release when asked, then a blank and BetaLabel when there is one.
    UnicodeString GetVersionText(bool withRelease) const;

    // Folders, without a trailing separator unless said.
    UnicodeString ProgramFolder;
    UnicodeString CommonFolder;         // with a trailing separator
    UnicodeString AllFolder;
    UnicodeString ButtonsFolder;        // with a trailing separator
    UnicodeString BuiltinStylesFolder;  // the shared data folder (the program's own store)
    UnicodeString UserConfigFolder;     // the user data folder
    UnicodeString OptionsFile;
    UnicodeString DefaultProjectFile;
    UnicodeString DocumentsFolder;      // with a trailing separator
    UnicodeString UserStylesFolder;     // with a trailing separator
    UnicodeString TemplatesFolder;
    UnicodeString NavBarFolder;         // the navigation-bar schemes
    UnicodeString DialogsFolder;        // with a trailing separator
    UnicodeString SampleProjectFolder;  // the sample project shipped with the program
    UnicodeString CommonConfigFolder;   // data shared by the programs of the suite
    UnicodeString ConvertedImagesFolder;
    UnicodeString MusicTimesFolder;
    UnicodeString WaveCacheFolder;      // with a trailing separator
    UnicodeString PlayerExe;            // the player program copied into published shows
    UnicodeString PlayerForExecutables; // "PCExecutable.dat" beside the program, else PlayerExe
    UnicodeString PlayerApp;            // the player bundle for the Mac kind
    // The preview project in the temporary folder (made with it on first use).
    UnicodeString GetPreviewProjectFile() { return GetTempFolder() + u"/PreviewKovProject.kov"; }
    UnicodeString SavedProjectFolder;   // the folder of the last loaded project's own path
    std::vector<UnicodeString> ExtraStyleFolders;

    // The sample project: its French file for the language "French", else the English one.
    UnicodeString GetSampleProjectFile(const UnicodeString& language) const;
    UnicodeString GetStylesAndEffectsFolder() const { return UserStylesFolder; }
    UnicodeString GetUserSlideStylesFolder() const;
    UnicodeString GetUserTransitionsFolder() const;
    UnicodeString GetBuiltinSlideStylesFolder() const;
    UnicodeString GetBuiltinTransitionsFolder() const;
    // The program's own temporary folder, made on the first call (and again when it vanished).
    UnicodeString GetTempFolder();

    // Run-time state the project model reads and writes.
    UnicodeString CurrentProjectFile;  // empty while the project was never saved
    bool ProjectModified = false;
    std::vector<UnicodeString> Templates;
    bool TimelineLayout = false;          // the layout shows the timeline
    bool SuspendDurationFitting = false;  // keep-full-duration fitting is off meanwhile
    std::function<void()> OnProjectChanged;  // the main window's modified notice
    // Progress of publishing and of picture conversion; the main window installs them.
    std::function<void(const UnicodeString& caption, float percent)> OnBuildProgress;
    std::function<void(const UnicodeString& text, int32_t index, int32_t count)>
        OnConvertProgress;

    TIniFile* GetSettingsIni() const { return Ini; }
    // Reads OptionsFile again (a missing file leaves the settings empty) and recomputes the
    // folders that depend on settings.
    void LoadOptions();
    bool SaveOptions();

private:
    UnicodeString FTempFolder;
};

// The program object, made on first use from the environment.
TKovProgram* GetKovProgram();
// Frees it; the next GetKovProgram makes a new one (tests change the environment between).
void FreeKovProgram();

// The user-interface text of the current language, else def. The shell sets the hook.
extern std::function<UnicodeString(const UnicodeString& section, const UnicodeString& key,
                                   const UnicodeString& def)>
    LangTextHook;
UnicodeString GetLangText(const UnicodeString& section, const UnicodeString& key,
                          const UnicodeString& def);

}  // namespace kov
