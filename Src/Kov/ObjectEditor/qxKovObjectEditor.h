// qxKovObjectEditor - the object editor window: the slide view with its scroll bars, the
// objects tree under the property list in the right column, the slide timeline's area under
// the view, the top bar (zoom box, slide buttons, close button) and the status bar.
//
// The window keeps its panes bound to the current editor source and routes their events; it
// stores nothing itself (its host reads and writes the "ObjectEditor" settings). The source
// is borrowed: the host keeps it alive while it is set. Main thread only.
#pragma once
#include "SDLX11Keymap.h"
#include "qxFormComponents.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorSettings.h"
#include "qyTypes.h"
#include "qxByteString.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kov {

class TActionsList;
class TFrameButton;
class TFrameSpeedButton;
class TIniFile;
class TIniObject;
class TIniSection;
class TMenuDesc;
class TToolBarHelper;
class TFrameEdit;
class TFramePanel;
class TFrameScrollBar;
class TKovEditorSrc;
class TKovObjectPropList;
class TKovObjectProps;
class TKovObjectTree;
class TKovProject;
class TSlideTimeline;
class TSlideViewDragDropHelper;
class TToolBarStore;
class TToolControlHelper;
struct TDragResult;
struct TMouseEx;
class TSlideView3D;

// "Slide %1 of %2" of the language with the slide number and count, between prefix and
// suffix; empty for a count of 0.
UnicodeString ObjectEditorSlideText(const UnicodeString& prefix, const UnicodeString& suffix,
                                    int32_t index, int32_t count);
// Whole seconds, a point and the milliseconds without trailing zeros beyond the first digit:
// 12000 "12.0", 12250 "12.25".
UnicodeString EditorSecondsText(int32_t ms);

// The zone a hit test gives, as a press on an object of that type with those modifiers takes
// it: the centre point only with Shift alone and never on audio (the body instead); no
// rotation for audio.
int32_t EditorGestureZone(int32_t zone, uint8_t objectType, TShiftState mods);

// The program settings' "DefTextParams", the font new text objects take (the font menu of the
// property list stores it); nil without settings, or when missing and create is false.
TIniSection* DefaultTextParamsSection(bool create);

class TKovObjectEditor : public TFormComponent {
public:
    TKovObjectEditor(TFrameControl* owner, bool projectToolbarEnabled, bool slideInCaption);
    void InitControls() override;
    void Dispose() override;
    void Resize() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;

    void SetProject(TKovProject* project);
    // Binds the panes to source (nil: an empty editor).
    void SetSource(TKovEditorSrc* source);
    void SetSafeZone(bool on);
    void UpdateCaption();
    void UpdateTexts();
    void UpdateStatusBar();
    bool UpdateScreenSize();
    void Layout();
    void NormalizeZoomText();
    void SetZoomText(const UnicodeString& text);
    UnicodeString GetZoomText() const;
    void ZoomStep(int32_t direction);
    // The shown slide's root props; nil without a slide.
    TKovObjectProps* GetSlideProps();
    // The objects selected in the tree.
    std::vector<TKovObjectProps*> GetSelectedProps();
    // Values tried on these objects and not committed yet (a colour in its dialog, a shadow
    // applied) show on the slide: the view reads their blocks again in place, so the tree,
    // the property list and the selection keep the objects they hold.
    void ShowEditedObjects(std::span<TKovObjectProps* const> objects);
    int32_t PreviewReloads = 0;  // how often it did (tests)
    // The selected objects and their keyframes at the time cursor to the property list.
    void BindPropList();
    // A mouse event of the slide view (its own pixels): selection, rubber band and gestures
    // (move, resize, rotate, centre point) with their cursors, the context menu on a right
    // release, Ctrl+wheel zoom. mouse.Cursor receives the cursor to show.
    void SlideMouse(TMouseEx& mouse);
    // Drops a gesture or band under way (no revert).
    void ResetDragState();
    // A gesture under way goes back to the last saved state; false when there was none.
    bool CancelDrag();
    // The hit zone (TDragZone) of props at the view point; direction: the handle.
    int32_t ZoneAt(TKovObjectProps* props, TPoint at, TShiftState mods, int32_t& direction);

    // --- commands (ids of KovObjectEditorCommands) ---
    // Check states QueryCommand gives: none, radio item off, checked, radio item on.
    enum : int32_t { kcsNone = 0, kcsRadioOff = 1, kcsChecked = 2, kcsRadioOn = 3 };
    // Whether the command can run now; state may take its check state.
    bool QueryCommand(int32_t id, int32_t& state);
    // Runs the command (state: what QueryCommand found); false when it failed or is unknown.
    // Ids the editor does not know go to the slide timeline.
    bool ExecuteCommand(int32_t id, int32_t& state);
    // What buttons, menus and keys call: ExecuteCommand when QueryCommand allows it.
    bool ExecuteIfEnabled(int32_t id);
    // The block a new object of command kind goes into; nil when it may not be added.
    TIniObject* GetParentForNewObject(int32_t kind);
    // The program's open dialog for several pictures, videos or sounds; list gets the chosen
    // paths. False when cancelled.
    bool OpenMediaFiles(std::vector<UnicodeString>* list, bool image, bool video, bool audio);
    // The top tool bar's buttons follow their commands' states.
    void UpdateToolbar();
    // The TOOLS menu (made on first use, kept) with every item's state brought up to date.
    TMenuDesc* GetToolsMenu();
    // The state callback of the TOOLS menu: negative ids are keyframe sizes (-percent) and
    // waveform heights (-10 x percent); execute runs the item.
    bool ToolsMenuItem(int32_t id, int32_t& state, bool execute);
    // The slide view's context menu at the screen point, items enabled by their commands.
    void ShowSlideViewMenu(TPoint screen);
    // A drop in the objects tree: the dragged objects go into the target or beside it (one
    // undo step; GUIDs kept). False, nothing changed, for a place that would hold an object
    // inside itself or without a block.
    bool MoveTreeObjects(const TDragResult& drop);
    // Alt+arrow in the objects tree: the selected objects move by slide pixels at their
    // keyframe at the time cursor (one undo step). False, nothing changed, when none of them
    // has a keyframe there.
    bool NudgeTreeSelection(int32_t dx, int32_t dy);
    // Builds that menu with its states (the caller owns it).
    TMenuDesc* BuildSlideViewMenu();
    // What a click in one of the editor's menus does (their code 13).
    void MenuClicked(TMenuDesc* menu);
    // The zoom box's drop-down menu ("scale"): fit, then fixed zooms; a chosen caption
    // becomes the zoom text. The caller owns it.
    TMenuDesc* BuildZoomMenu();
    // A button or menu item's command: the tool bars' item callback.
    void OnToolbarCommand(TToolBarHelper& toolbar, int32_t index);
    // The button of command id on the top tool bar; nil when there is none.
    TFrameSpeedButton* CommandButton(int32_t id) const;

    // Host bindings.
    // Opens a media file in its outside editor (command 51).
    std::function<void(const UnicodeString& file)> EditFileCallback;
    // Runs an item of the project tool bar (its control and id) as the host's own tool bars
    // would; the host's current slide is the edited one when it runs. Unset: the items do
    // nothing.
    std::function<void(TFrameControl* item, const UnicodeString& id)> ToolbarCommandCallback;
    // The host's file actions (save, save as, the show preview) whose keys work in the editor
    // too; borrowed, the host keeps them while the editor lives.
    TActionsList* MainActions = nullptr;
    // The theme new buttons take.
    UnicodeString DefaultButtonTheme;
    // The dialogs the commands run; unset, the command does nothing and fails (the add-mask
    // dialog's is ShowAddMaskDialog): purpose code and mask mode in, the chosen mode and
    // shape name out.
    std::function<bool(int32_t purpose, int32_t& maskMode, UnicodeString& shape)>
        OnAddMaskDialog;
    // 52 the video times, 53 the chroma key of object; true on Ok. Unset: only 53 runs, through
    // KeyColourDialog.
    std::function<bool(int32_t id, TKovObjectProps* object)> OnMediaDialog;
    // The editor's own chroma-key dialog on object (a video or audio of the slide); true on Ok.
    bool KeyColourDialog(TKovObjectProps* object);
    std::function<void(TFrameControl* anchor)> OnGridDialog;
    std::function<void(const UnicodeString& file, bool video)> OnFileInfo;
    // The pickers of the add buttons' arrows (and commands 14 and 16): symbols under the
    // add-text button, a new text of the picked character; the program's sound library under
    // the add-audio button, a new audio object of the picked sound. False without the button.
    bool OpenSymbolPicker();
    bool OpenSoundLibrary();

    // Where popup menus go (tests may catch them); unset: the form's menus.
    std::function<void(TMenuDesc* menu, TPoint screen)> OnPopupMenu;
    TShortcutList Shortcuts;
    TToolBarHelper* TopToolbar = nullptr;    // tags of their panels
    TToolBarHelper* ToolsToolbar = nullptr;
    TFramePanel* ToolsToolbarPanel = nullptr;
    // The project tool bar at the bottom left: the items of the program's catalogue
    // ("toolbarconf.ini") in the editor's default arrangement, then the duration text. Its
    // panel is disabled unless the editor was made with it enabled.
    TToolBarHelper* ProjectToolbar = nullptr;
    TFramePanel* ProjectToolbarPanel = nullptr;
    TRef<TToolBarStore> ToolbarStore;
    TRef<TToolControlHelper> ToolbarControls;
    TFrameSpeedButton* GridButton = nullptr;
    TKovObjectProps* DialogObject = nullptr;  // while a media dialog runs

    TKovProject* Project = nullptr;  // borrowed
    TKovEditorSrc* Source = nullptr; // borrowed
    int32_t ScreenWidth = 0, ScreenHeight = 0;
    bool ScreenFull = false;
    int32_t TimingDuration = 0, TimingIn = 0, TimingOut = 0;
    int32_t SlideCount = 0;
    int32_t SlideStart = 0;
    int32_t ShownDuration = -1;
    // The time cursor, ms inside the slide (the slide timeline's).
    double TimePosition() const;

    TSlideView3D* SlideView = nullptr;  // children
    TFrameScrollBar* HorzScrollBar = nullptr;
    TFrameScrollBar* VertScrollBar = nullptr;
    TFramePanel* ScrollCorner = nullptr;
    qxKovObjectEditorControls::TResizePanel* TimelineSplitter = nullptr;
    qxKovObjectEditorControls::TResizePanel* PropsSplitter = nullptr;
    qxKovObjectEditorControls::TResizePanel* CornerHandle = nullptr;
    qxKovObjectEditorControls::TResizePanel* PropsDivSplitter = nullptr;
    TFramePanel* TopPanel = nullptr;
    TFramePanel* StatusBar = nullptr;
    TFramePanel* DurationLabel = nullptr;
    // Says in the status bar when a letter typed through a borrowed key was not typed.
    std::unique_ptr<TRefusedKeyNotice> RefusedKeyNotice;
    TFrameEdit* ZoomEdit = nullptr;
    TFrameButton* PrevSlideButton = nullptr;
    TFrameButton* NextSlideButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    TFramePanel* RightPanel = nullptr;
    TKovObjectTree* ObjectsTree = nullptr;
    TSlideTimeline* SlideTimeline = nullptr;
    TKovObjectPropList* PropList = nullptr;
    TRef<TSlideViewDragDropHelper> GestureTracker;  // drives the gestures on the view
    TRef<TSlideViewDragDropHelper> HoverTracker;    // hit tests while the mouse only moves
    // Mouse states: idle, rubber band, pressed on an object, dragging it.
    enum : int32_t { kdsIdle = 0, kdsBand = 1, kdsPressed = 2, kdsDragging = 3 };
    // Hit zones: nothing, the body, a resize handle, the rotation ring, the centre point.
    enum : int32_t { kdzNone = 0, kdzBody = 1, kdzResize = 2, kdzRotate = 3, kdzCentre = 4 };
    int32_t DragState = kdsIdle;
    bool Dragging = false;  // pressed on an object or dragging it
    int32_t DragSteps = 0;  // moves of the gesture under way
    TPoint PressScreenPoint{}, PressViewPoint{};
    int32_t DragZone = kdzNone, DragDirection = 0;
    TByteString PressGUID;
    int32_t DragThreshold = 4;
    TShiftState LastMouseModifiers = 0;

    int32_t PropsW = 300, TimelineH = 200, PropsDiv = 300;
    int32_t ScrollLock = 0;
    int32_t UpdateLock = 0;
    bool Shown = false;
    bool SafeZone = false;
    bool IgnoreNonSelected = false;
    bool HideSelectionOnDragging = true;
    bool ProjectToolbarEnabled = false;
    bool SlideInCaption = false;
    bool CloseRequested = false;
    int32_t CloseAction = 0;
    UnicodeString CaptionBase, CaptionPrefix, CaptionSuffix;
    // How often source changes rebuilt the timeline's lines and cleared the view's selection.
    int32_t LineRebuilds = 0, SelectionClears = 0;

    // The window asks to be closed (the close button, its slide gone): result 1 for a slide
    // that went. Unset: the form is closed.
    std::function<void(int32_t result)> OnCloseRequest;

private:
    void BuildToolbars();
    void LayoutToolbars();
    TKovObjectProps* TreeObject();
    bool AddedObject(TIniObject* block, bool select);
    bool AddMaskCommand(int32_t id);
    bool RunAddMaskDialog(int32_t purpose, int32_t& mode, UnicodeString& shape);
    bool MediaDialog(int32_t id);
    bool FontTemplate(bool setAsDefault);
    // The video clip menu (command 54): unlink, a new clip, then the project's clips.
    TMenuDesc* BuildClipMenu();
    void ClipChosen(const UnicodeString& command);
    bool PasteCommand();
    void PopupMenuAt(TMenuDesc* menu, TPoint screen);
    TSize NewObjectSize();
    TRef<TMenuDesc> ToolsMenu;
    void SourceChanged();
    void ZoomChanged();
    void ScrollChanged();
    void ResizeBarMoved(TRefObject* bar);
    void RequestClose(int32_t result);
    // A key of one of MainActions runs it (the first that matches).
    void RunMainActionKey(TKeyboardData& key);
    // Runs a command of the host; a window title it changed becomes the caption's base.
    void RunHostCommand(const std::function<void()>& command);
    void LoadSlide();
};

}  // namespace kov
