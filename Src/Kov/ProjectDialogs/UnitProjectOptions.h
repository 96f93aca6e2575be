// UnitProjectOptions - the project options dialog: the show-wide options of the open project
// in seven tabs (Main, Music, Control, Transitions, Screen, Defaults, More).
//
// Every option row is bound by its name, a key spec, to the project, so loading and saving a
// tab is one call; the rules that tie rows together (aspect presets and the two size edits,
// screen mode, sharpening, watermark, cursor, password, icon, the application run on exit) run
// as the user edits. The Music tab holds the soundtrack playlist and the Transitions tab the
// project's transitions panel. Nothing reaches the project before OK, except what the playlist,
// the transitions panel and the sub-pages write themselves; on Cancel the caller goes back to
// its last undo state. The apply-to-all toggles copy a default into every slide on OK. Main
// thread only; the dialog belongs to its form, which RunProjectOptionsDialog frees.
#pragma once
#include "qxFrameDialogForm.h"
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kov {

class TBgFrameOptionsList;
class TFrameAudioList;
class TFrameOptionsList;
class TFrameTabListHelper;
class TKOVProjEffectHelper;
class TKovProject;
class TKovTextMacrosMenu;
class TOptionsLine;
class TOptionsProp;

// Tab indexes of the tab list (index 0 is the divider above the tabs).
enum : int32_t {
    potMain = 1, potMusic = 2, potControl = 3, potTransitions = 4, potScreen = 5,
    potDefaults = 6, potMore = 7, potTabCount = 7
};

// The apply-to-all toggles, in the order OK runs them.
enum : int32_t {
    paDuration = 0, paSlideSize = 1, paSlideMode = 2, paComment = 3, paCommentFont = 4,
    paShadow = 5, paCount = 6
};

// The values the apply-to-all steps copy into every slide.
struct TApplyToAllValues {
    std::array<bool, paCount> Flags{};
    int32_t DurationMs = 5000;
    UnicodeString SlideSizeText;  // a number above 0 sets the main picture's scale
    bool Cover = false;           // the fit mode: Cover, else PlaceInto
    // The program setting that keeps a slide's full length: the next transition is taken off.
    bool KeepSlideDuration = false;
};
// Runs the steps whose flags are set, in the fixed order, over every slide of project; every
// step but the duration marks each slide changed for undo. The comment text is the project's
// "Comment_DefText" (an empty one removes every comment).
void ApplyToAllSlides(TKovProject* project, const TApplyToAllValues& values);

// The width and height of an aspect preset ("16-9"); false for "Custom" and unknown names.
bool AspectPresetSize(const UnicodeString& preset, int32_t& width, int32_t& height);
// The sharpening preset of an amount: 0 for 0, 1 for 70, 2 for 30, 3 for anything else.
int32_t SharpeningPresetOf(double amount);
// The stored form of an application chosen to run on exit: a file in the folder of the
// published show (exeFile) keeps only its name; then it is put in double quotes unless empty
// or quoted already.
UnicodeString RunAppCommandText(const UnicodeString& chosen, const UnicodeString& exeFile);

// The tab that was current when the dialog last closed (a tab index; the Main tab at first).
extern int32_t ProjectOptionsLastTab;

class TKovProjectOptionsFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Size, buttons, tabs, rows and captions over project; then every list is loaded.
    void Build(TKovProject* project, uint8_t openMode);
    void Load();
    // OK: the transitions panel, the lists and the playlist into the project, the apply-to-all
    // steps, one undo state, the main window's hooks.
    void Apply();
    // Every way the modal run ends: stops the playlist and, after OK, applies.
    void Closing();

    int32_t ActiveTab() const;
    void ActivateTab(int32_t tab);
    TFrameOptionsList* List(int32_t tab) const;
    // A row by its key spec or its editor's name on any tab; nil when none.
    TOptionsProp* FindRow(const UnicodeString& name) const;
    TFrameControl* FindEditor(const UnicodeString& name) const;
    // A row's value changed (the user edited it): runs the rules that hang on it.
    void RowChanged(TOptionsProp* row);
    // A click on the button of that editor name as the user makes it; nothing when disabled.
    void ClickButton(const UnicodeString& name);
    bool ApplyFlag(int32_t which) const { return FApply[size_t(which)]; }
    // The comment font page sets it.
    void SetApplyCommentFont(bool on) { FApply[paCommentFont] = on; }

    // The rules (public for the tests and the key handlers).
    void AspectRule();
    void SizeSync(TOptionsProp* row);
    void ScreenModeRule();
    void SharpeningPresetRule();
    void SharpeningAmountRule();
    void WatermarkRule();
    void CursorRule();
    void PasswordRule();
    void IconRule();
    void RunAppRule();
    void Browse(int32_t kind);

    TKovProject* Project = nullptr;  // borrowed
    uint8_t OpenMode = 0;
    TFrameTabListHelper* TabPanel = nullptr;  // children: the tree owns them
    std::array<TFrameOptionsList*, potTabCount + 1> Lists{};
    TFrameAudioList* Playlist = nullptr;
    TBgFrameOptionsList* Background = nullptr;  // the Main tab's background rows; the tree owns it
    TRef<TKOVProjEffectHelper> Transitions;
    TRef<TKovTextMacrosMenu> MacrosMenu;  // the comment's insert button, made on first use
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    TFrameButton* TransitionsButton = nullptr;
    TFrameControl* MusicLink = nullptr;
    TFrameControl* ResetLink = nullptr;
    bool OkPressed = false;
    bool ResetRequested = false;
    // Called with the amount whenever the sharpening amount changes.
    std::function<void(double amount)> OnSharpening;
    // Runs after OK (the main window's counters and status).
    std::function<void()> OnStatusRefresh;
    // Opens the music page of the maker in the browser; empty: xdg-open through the shell.
    std::function<void(const UnicodeString& address)> OpenAddress;

    // Rows the rules touch.
    TOptionsProp *AspectRow = nullptr, *MainWidth = nullptr, *MainHeight = nullptr;
    TOptionsLine* CustomSizeLine = nullptr;  // the show's size, shown for every aspect
    TOptionsProp* CustomSizeLabel = nullptr;
    TOptionsLine* AroundColorLine = nullptr;
    TOptionsProp *ScreenMode = nullptr, *ScreenWidth = nullptr, *ScreenHeight = nullptr;
    TOptionsLine *WindowSizeLine = nullptr, *CaptionLine = nullptr;
    TOptionsProp* WindowSizeLabel = nullptr;
    TOptionsProp *SharpPreset = nullptr, *SharpAmount = nullptr;
    TOptionsProp* WatermarkCheck = nullptr;
    std::vector<TOptionsProp*> WatermarkRows;
    TOptionsProp *CursorMode = nullptr, *NavBarCheck = nullptr, *HideInterval = nullptr;
    TOptionsLine* NavHintLine = nullptr;
    TOptionsProp *PasswordCheck = nullptr, *IconCheck = nullptr, *RunAppCombo = nullptr;
    TOptionsLine *RunVariant1 = nullptr, *RunVariant2 = nullptr;
    TOptionsProp* DurationRow = nullptr;
    std::array<TOptionsProp*, paCount> ApplyMarkers{};

private:
    void BuildMain(TFrameOptionsList* list);
    void BuildScreen(TFrameOptionsList* list);
    void BuildControl(TFrameOptionsList* list);
    void BuildDefaults(TFrameOptionsList* list);
    void BuildMore(TFrameOptionsList* list);
    void BuildTransitions();
    void BuildMusic();
    void ListenTo(TOptionsProp* row);
    void TabChanged();
    void PlaceLinks();
    void PlacePlaylist();
    void ButtonClicked(const UnicodeString& name);
    void ToggleApply(int32_t which);
    void ListResized(TFrameOptionsList* list);
    void SetRowEnabled(TOptionsProp* row, bool enabled);
    std::array<bool, paCount> FApply{};
    std::map<TOptionsProp*, UnicodeString> FSeen;  // the text each row's rules last ran for
    bool FFilling = false;
    bool FFromScreen = false, FFromMain = false;  // the size-sync guards
    bool FApplyingPreset = false;  // a chosen aspect writes its size
    bool FSharpGuard = false;
};

// One run of the dialog: what the caller gives and what it answers.
struct TProjectOptionsDialogRun {
    uint8_t OpenMode = 0;
    bool Dark = false;
    std::vector<UnicodeString> Files;  // added to the playlist
    UnicodeString FocusItem;           // the playlist row to focus
    std::function<void(double amount)> Preview;
    std::function<UnicodeString(bool record, const UnicodeString& current)> BrowseMedia;
    std::function<void()> StatusRefresh;
    bool Ok = false;
    bool ResetRequested = false;
    // The dialog while it runs (tests reach it through here).
    static inline TKovProjectOptionsFrame* Current = nullptr;
};

// The dialog on form services of its own, built and loaded; the caller runs the form modally
// and calls Closing, then frees the form. The form style follows dark while it is made.
TKovProjectOptionsFrame* CreateProjectOptionsDialog(TKovProject* project, uint8_t openMode,
                                                    bool dark);
// Adds the files to the dialog's playlist; nothing without one.
void AddMusicFiles(TKovProjectOptionsFrame* dialog, const std::vector<UnicodeString>& files);
// The whole run over owner: create, run modally, close, free; the answers go into run.
void RunProjectOptionsDialog(TFormServices* owner, TKovProject* project,
                             TProjectOptionsDialogRun& run);

}  // namespace kov
