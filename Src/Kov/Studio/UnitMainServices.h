// UnitMainServices - what the main window's editor, style, soundtrack and objects-editor
// commands ask of the windows of later units: the choose-editor dialog, the style dialogs,
// the time-shift and recording dialogs, the timeline's clip data, the embedded preview and the
// objects editor.
//
// Each service is a function variable of the window's TMainFrameServices record. An empty one
// means its window does not exist yet: the command then says "not available" on screen and
// does nothing more. The windows fill their entries when they come; tests put recording fakes.
// Main thread only.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TEmbeddedEditor;
class TFrameControl;
class TFormServices;
class TIniFile;
class TIniSection;
class TKovProject;
class TMainFrame;

// What the styles dialog gets before it runs.
struct TStylesDialogRequest {
    std::vector<UnicodeString> Files;  // a list of files (the dialog fills a new slide from them)
    std::vector<int32_t> Slides;       // the selected slides, in index order
    std::vector<UnicodeString> SlideNames;
    int32_t ThemeSeed = -1;
    int32_t NextTransitionTime = 0;
    TIniSection* FirstSection = nullptr;  // the first selected slide's section (borrowed)
    double Aspect = 0;                    // the ratio of the project's aspect entry, or 0
    bool KeepDurations = false;
    TIniSection* Settings = nullptr;      // "StyleSelect" of the program options (borrowed)
};

// What the create-style wizard gets; SavedGuid comes back after a confirmed run.
struct TStyleWizardRequest {
    TIniFile* Project = nullptr;  // a copy of the project document (borrowed for the run)
    int32_t Start = 0, Count = 0;
    UnicodeString Guid, Name, Category, Author, Comment;
    bool UseAspect = false;
    int32_t Mode = 0;             // 0 create, 1 edit
    TIniSection* Settings = nullptr;  // "StyleWizard" of the program options
    UnicodeString SavedGuid;
};

// A style's description in the style store.
struct TStyleDescription {
    UnicodeString Name, Category, Author, Comment;
    bool UseAspect = false;
};

// The file list in use (the full-screen view's while it is open, else the file view's).
struct TFileViewPick {
    int32_t Count = 0;                   // items in the list
    std::vector<UnicodeString> Selected;  // selected paths in list order; folders end with "/"
    UnicodeString Focused;               // the focused item's path, empty when none
};

struct TMainFrameServices {
    // The file browser's selection (unset: an empty list).
    std::function<TFileViewPick()> FileViewSelection;
    // The choose-editor dialog for kind 0 pictures, 1 sound, 2 video: path holds the current
    // program on entry, the chosen one on return (empty: the desktop's default); true when
    // the user confirmed.
    std::function<bool(int32_t kind, UnicodeString& path)> ChooseEditor;

    // The styles dialog: result gets the dialog's result code (1, 129, 130, 131; 0 when
    // cancelled) and theme the selected theme's name.
    std::function<void(TStylesDialogRequest& request, int32_t& result, UnicodeString& theme)>
        StylesDialog;
    // The create-style wizard: true when confirmed (request.SavedGuid is then set).
    std::function<bool(TStyleWizardRequest& request)> StyleWizard;
    // The style store's description of a style; false when it does not know the GUID.
    std::function<bool(const UnicodeString& guid, TStyleDescription& info)> GetStyleInfo;
    std::function<void()> SaveStyleIndex;
    // The theme editor on the "Themes" section: true when confirmed (the theme is then
    // written into the section).
    std::function<bool(TIniSection* themes, const UnicodeString& name, TIniSection* settings)>
        ThemeEditor;
    // Captures one slide as a quick style (nil: none made); applies one to the selected slides.
    std::function<TRef<TRefObject>(TKovProject* project, int32_t slide)> CaptureStyle;
    std::function<bool(TKovProject* project, TRefObject* style, bool, bool)> ApplyStyle;

    // The synchronisation actions dialog: the shift in ms (0: nothing to do).
    std::function<int32_t()> AskTimeShift;
    // The media chooser for a slide's sound, starting at startFile; empty when cancelled.
    std::function<UnicodeString(const UnicodeString& startFile)> ChooseSoundFile;
    // The sound recording dialog recording into path; true when something was recorded.
    std::function<bool(UnicodeString& path)> RecordSound;
    // The recorder's current file extension with its dot.
    std::function<UnicodeString()> RecordingExtension;
    // The play length of a sound file in ms (unset: measured by the media library).
    std::function<int32_t(const UnicodeString& file)> SoundLength;
    // The timeline's clip data: the file of a clip and the slide it is linked to (-1: none).
    std::function<UnicodeString(int32_t track, int32_t clip)> ClipFile;
    std::function<int32_t(int32_t track, int32_t clip)> ClipLinkedSlide;
    // Whether the embedded preview exists and is paused.
    std::function<bool()> PreviewPaused;
    // The screen rectangle of a tool bar item by id (false: no such item).
    std::function<bool(const UnicodeString& id, int32_t& left, int32_t& bottom)> ToolbarItemAt;

    // Makes the objects editor on the main form for the window's current slide; nil when it
    // cannot. Unset: a stand-in that says the editor is not available.
    std::function<TEmbeddedEditor*(TMainFrame* frame)> CreateObjectEditor;
};

// The quick styles, the dialogs above the window's library and the About box come from the
// program through the studio seam (StudioSeam.h).

// Fills the create-style wizard, the stored style's description and the style index save,
// where a test did not put its own; they share one set of style stores (makeStores, by default
// the program's).
class TStyleStorageHelper;
void FillStyleWizardServices(TMainFrame* frame, TMainFrameServices& services,
                             std::function<TRef<TStyleStorageHelper>()> makeStores = nullptr);

// Moves an older layout of the user's style folder (root/"Styles"/"Store") into
// root/"Slide Styles", rewrites the index's file names and removes the old folder. True when
// there was something to move.
bool MigrateStyleFolders(const UnicodeString& root);
// The start-up step around it (only in beta builds, as older betas kept the old layout).
void MigrateUserStyleFolders();
// The rewritten "filename" value of the style index: "%styles%\x" and "%store%\Styles\Store\x"
// become "%store%\Slide Styles\x"; other values stay.
UnicodeString MigratedStyleFileName(const UnicodeString& value);

}  // namespace kov
