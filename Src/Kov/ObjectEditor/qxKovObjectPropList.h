// qxKovObjectPropList - the object editor's property panel: a tab strip over two option lists,
// "Properties" (the static rows of the selected objects, from the property table) and
// "Animation" (the animated parameters of the selected keyframes).
//
// The panel owns no document data: its controller hands it the selected objects and keyframes
// and hears every edit as one TPropChangeInfo; the controller turns those into undo steps and
// refreshes. Keyframes of splitters and masks are ignored. Objects and keyframes are borrowed:
// the controller rebinds the panel before they go. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovObjectPropUtils.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TCallHandle;
class TFrameLiteTabs;
class TKovModProps;
class TKovModPropsList;
class TFrameOptionsList;
class TFramePanel;
class TKovEditorSrc;
class TKovKeyFrame;
class TKovObjectProps;
class TOptionsLine;
class TOptionsProp;
class TPropCfg;
class TMeasureLabel;
class TMenuDesc;
class TFrameImage;
class TFrameSpeedButton;
class TKovObject;
class TKovShadowFrame;
class TFormServices;
class TIniFile;

// What changed (TPropChangeInfo::Kind).
enum : uint8_t {
    pckKeyFrameTime = 0, pckAnimatedValue = 1, pckStatic = 2, pckModifiers = 3, pckNothing = 4
};

struct TPropChangeInfo {
    uint8_t Kind = pckNothing;
    std::vector<TKovKeyFrame*> KeyFrames;  // the selected keyframes (borrowed)
    int32_t Count = 0;      // keyframes concerned: 1 for modifiers, else the selection's
    UnicodeString Name;     // animated value: "field<param>"; modifiers: the modifier's name
    UnicodeString Text;     // modifiers: the new modifier's id or text
};

// Row editors shown and hidden together.
struct TOptionsPropGroup {
    std::vector<TOptionsProp*> Props;  // not owned
    void Clear() { Props.clear(); }
    void Add(TOptionsProp* prop) { Props.push_back(prop); }
    TOptionsProp* Last() const { return Props.empty() ? nullptr : Props.back(); }
    int32_t Count() const { return int32_t(Props.size()); }
    // Shows or hides every member's line.
    void SetVisible(bool visible);
    // True when there are members and the first one's line is visible.
    bool IsVisible() const;
};

// The column starts of the panel's line formats for a list client width w whose format 0
// starts at x0, with a cell gap of g pixels, the toggle step of format 6 and the width the check
// boxes that have a button beside them need (0: unknown); index = format.
struct TPropListFormats {
    std::vector<int32_t> Columns[12];
};
TPropListFormats ComputePropListFormats(int32_t w, int32_t x0, int32_t g, int32_t toggleStep,
                                        int32_t checkWidth = 0);

class TKovObjectPropList : public TFrameControl {
public:
    explicit TKovObjectPropList(TDrawFrame* frame);
    void Dispose() override;
    void Resize() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Binds the "Animation" tab to these keyframes (splitters and masks left out).
    void SetKeyFrames(std::span<TKovKeyFrame* const> frames);
    // Binds the "Properties" tab to these objects and rebuilds its rows.
    void SetObjects(std::span<TKovObjectProps* const> objects);
    // Rewrite the shown values from the data.
    void RefreshAnimatedValues();
    void RefreshKeyFrameTime();
    void RefreshStaticValues();
    // Builds a change record and calls OnChange; without a selected keyframe only kinds 2 and
    // 4 are sent; nothing without OnChange.
    void NotifyChange(uint8_t kind, const UnicodeString& name = {},
                      const UnicodeString& text = {});
    // 0 "Properties", 1 "Animation"; remembered for the program run.
    void SelectTab(int32_t index);
    int32_t GetTabIndex() const;
    // The units text the host stores: the scale lock ("1" on) and the units of the four
    // measure labels, comma-separated ("1,0,0,0,0" at start). Setting it reads as many fields
    // as there are; missing or unreadable fields keep the current value.
    UnicodeString GetUnitsText() const;
    void SetUnitsText(const UnicodeString& text);
    // The shadow dialog's placement the host stores: its offset from the editor's form.
    UnicodeString GetShadowDialogPlacement();
    void SetShadowDialogPlacement(const UnicodeString& text) { ShadowPlacement = text; }
    // The 3D shadow dialog over the selected objects (textChild: over their text children),
    // placed where it was last. Ok writes its options and "3DShadow" into every node the
    // dialog edits and reports row's change; Cancel reports a cancelled change and writes
    // nothing. Nothing without a selection. The dialog's place (its offset from the editor's
    // form) is kept for the next run.
    void OpenShadowDialog(TSimplePropHelper* row, bool textChild);
    void ApplyShadowDialog();
    TKovShadowFrame* ShadowDialog = nullptr;  // while it runs; its form is ShadowForm's
    TFormServices* ShadowForm = nullptr;      // owned while the dialog runs
    TRect ShadowReference{};                  // the editor's form when the dialog opened
    bool ShadowTextChild = false;
    // Recomputes the column formats of one list (when its client width changed) or both.
    void UpdateLineFormats(TFrameOptionsList* list, int32_t& rememberedWidth);
    void UpdateAllLineFormats();

    TFrameLiteTabs* Tabs = nullptr;          // children
    TFramePanel* Host = nullptr;
    TFrameOptionsList* StaticList = nullptr;
    TFrameOptionsList* AnimatedList = nullptr;
    int32_t StaticWidth = -1, AnimatedWidth = -1;
    int32_t StaticChecks = -1, AnimatedChecks = -1;  // the check box column's measured need
    int32_t FormatLayouts = 0;  // how often a list was laid out again for new formats
    int32_t UpdateLock = 0;
    int32_t StaticRefreshLock = 0;
    bool AllImageOrVideo = false;
    bool AllFilterable = false;
    bool OneIsAudio = false;
    TOptionsPropGroup BlurDirectionRow, BlurBokehRow;
    TOptionsLine* GroupLines[8] = {};         // the animated groups' header lines
    TOptionsProp* GroupChecks[8] = {};        // their check boxes ("1" keyed, "2" mixed)
    TOptionsProp* GroupLinks[8] = {};         // their "add mod..." links
    std::vector<TOptionsLine*> GroupValueLines[8];
    TOptionsProp* ParamEdits[17] = {};        // the animated values
    TOptionsProp* ParamLetters[17] = {};      // their letter captions (reset on click)
    TOptionsProp* TimeEdit = nullptr;         // the keyframe time
    int64_t LastKeyFrameTime = kNoKeyFrameTime;
    static constexpr int64_t kNoKeyFrameTime = -2147483647;
    int32_t ScaleLock = 1;  // 1 locked, 0 unlocked
    TMeasureLabel* MeasureLabels[4] = {};
    // One measure object per selected keyframe (needs SlideRoot).
    std::vector<TRef<TKovObjectPropHelper>> Measures;

    // The value every selected keyframe that keys p's group shares (within 1e-4), in the
    // shown measure; false when none keys it or two differ.
    bool GetCommonParam(int32_t p, double& value);
    // Keyframe i's value of p as shown: Pan and Zoom in the labels' units, Frame X and Y with
    // the opposite sign.
    bool GetKeyFrameParam(int32_t i, int32_t p, double& value);
    // Writes value (as shown) to every selected keyframe that keys p's group; Zoom X and Y
    // keep their ratio while the scale lock is on (unless single).
    void SetParam(int32_t p, double value, bool single = false);
    void SetGroupKeyed(int32_t group, bool keyed);
    void SetMeasureUnit(int32_t label, int32_t unit);
    // A click on a Pan or Zoom measure label: the units menu ("measure" and the label's
    // number) under the label, whose choice sets the unit; without a form's menus the unit
    // steps to the next of the three.
    void MeasureLabelClicked(int32_t label);
    // The label a units menu's name stands for; -1 for any other name.
    static int32_t MeasureMenuLabel(const UnicodeString& name);
    void SetScaleLock(bool locked);
    // The Pan menu: tag 0, -100 or 100 percent, or kPanZeroPixels; then one change record.
    static constexpr int32_t kPanZeroPixels = -2147483647;
    void ApplyPanValue(int32_t p, int32_t tag);
    // The Zoom menu: 100 %, or the original size; then one change record.
    void ApplyZoomValue(int32_t p, bool original);
    // The resets of the Pan edits (0 %) and the Zoom edits (100 %); one change record.
    void ResetPanValue(int32_t p);
    void ResetZoomValue(int32_t p);
    static constexpr int32_t kZoomOriginalTag = 4;
    // The "100%" caption's menu: tag 1 sets Zoom X and Y to 100, tag 4 the original size (a
    // text's or button's own zoom, else 100 x 100 original points); one change record.
    void ApplyOriginalSizeMenu(int32_t tag);
    // The lock button's picture for the lock and the style's scale.
    void UpdateScaleLockImage();
    TFrameSpeedButton* ScaleLockButton = nullptr;  // in the Zoom line
    TFrameImage* ScaleLockImage = nullptr;         // its picture
    UnicodeString ScaleLockImageShown;             // the picture's name
    TOptionsProp* ZoomCaption = nullptr;           // "100%" beside it
    // The modifiers line under each group (hidden while the single selected keyframe has no
    // modifiers or filters there) and the list it holds.
    TOptionsLine* ModsLines[8] = {};
    TKovModPropsList* ModsLists[8] = {};
    int32_t ModsMenuGroup = -1;  // the group whose add menu was opened last
    // The add menu of group's link (its modifier or filter templates) under the link; one
    // keyframe must be selected.
    void ShowModsMenu(int32_t group);
    // A command of group's add menu: the template goes into the first selected keyframe; when
    // that made a block, the group is keyed at every selected keyframe and one change of kind 3
    // carrying the block's id is reported. False when nothing was added.
    bool ApplyModsMenuCommand(int32_t group, const UnicodeString& command);
    // What a group's modifiers list reports (its notification codes).
    void ModsListChanged(int32_t group, int32_t code, TKovModProps* entry, int32_t index);
    // An entry changed its block (switched off, moved, deleted): the selected keyframes read
    // their modifiers again, the lines follow and one change of kind 3 is reported. Posted by
    // ModsListChanged, since a deleted block goes only after its entry reported it; nothing
    // when no such change is pending.
    void FlushModsChange();
    bool ModsChangePending = false;
    std::vector<TKovKeyFrame*> KeyFrames;     // borrowed
    std::vector<TKovObjectProps*> Objects;    // borrowed
    // One row object per row of the property table (index = row id), made with the panel.
    std::vector<TRef<TSimplePropHelper>> Rows;
    std::vector<TSimplePropHelper*> VisibleRows;  // the rows shown, in table order
    TOptionsProp* TextMemo = nullptr;             // the text row's memo
    TSimplePropHelper* ActionCombo = nullptr;     // the action type and its parameter
    TSimplePropHelper* ActionParam = nullptr;
    bool AnimPictureState = false;  // the animated-picture row's last value
    // Units of the measure labels: 0 Pan, 1 Zoom, 2 crop rows, 3 border-width rows (0 percent,
    // 1 pixels, 2 original points).
    int32_t MeasureUnits[4] = {0, 0, 0, 0};
    double SlideDuration = 0;  // ms, for the appearance rows
    TKovEditorSrc* Source = nullptr;  // for the rows' value handlers; may be nil
    // The slide's root (for the border, aspect and crop rows); unset: those rows read empty.
    std::function<TKovObject*()> SlideRoot;

    // The row's helper bound to object; nil without SlideRoot.
    TKovSimplePropHelper* BoundSimpleHelper(TKovObjectProps* object);
    // One more than the highest "ImageIndex" of the slide's pictures and videos.
    int32_t NextMainObjectIndex();
    // The animated-picture switch or interval (key) of object becomes text: the sprite record
    // is written first, then the key; the type is derived again and the rows follow.
    void AnimatedPictureChanged(TKovObjectProps* object, const UnicodeString& key,
                                const UnicodeString& text);
    // Every row's change: writes the value to the selected objects and reports kind 2 (kind
    // 4 when cancelled); nothing while the row is hidden or nothing is selected.
    void RowValueChanged(TSimplePropHelper* row, bool cancelled);
    void UpdateVisibleRows();

    // The file an object shows (file rows); false: none.
    std::function<bool(TKovObjectProps* object, UnicodeString& file)> FileNameProvider;
    // A file row's new text for object.
    std::function<void(TKovObjectProps* object, const UnicodeString& file)> OnSetFile;
    // A row's button or link was clicked (the row's dialogs and menus).
    std::function<void(TSimplePropHelper* row)> OnRowCommand;
    // The button style "Custom" was chosen: edits the first object's theme text (true on Ok).
    // Unset: the button wizard over the panel's form.
    std::function<bool(UnicodeString& theme)> OnButtonWizard;
    // The file of a ".gif" as a sprite record; unset: the record's defaults.
    std::function<bool(const UnicodeString& file, int32_t& columns, int32_t& rows,
                       int32_t& count, UnicodeString& interval)> GifSpriteInfo;

    // The program settings the row dialogs keep their placement in ("RichTextEditor",
    // "TextAnimation"); unset or nil: none kept.
    std::function<TIniFile*()> SettingsFile;
    // A row button that starts one of the host's commands (its action id).
    std::function<void(int32_t id)> OnActionButton;
    // The entries of an action argument's list: 0 the slides, 1 the custom dialogs.
    std::function<std::vector<UnicodeString>(int32_t list)> ListProvider;
    // The add-mask chooser of a mask row's preset name (name and mode in and out, true on
    // Ok); unset: the chooser over the panel's form.
    std::function<bool(UnicodeString& name, int32_t& mode)> OnAddMaskDialog;
    // A notice for the user; unset: a message box over the panel's form.
    std::function<void(const UnicodeString& text)> OnMessage;
    // A colour row previewed a colour on these objects, or put their values back: the view
    // shows them again. Unset: the view is not told.
    std::function<void(std::span<TKovObjectProps* const> objects)> OnPreview;
    // The font-template menu: true stores the selected object's font as the default text
    // parameters; false resets the selected objects' fonts to the factory ones and returns
    // whether any changed. Unset: the menu's commands do nothing.
    std::function<bool(bool setAsDefault)> OnFontTemplate;
    // The main-object index box: text in and out, true on Ok. Unset: the input box over the
    // panel's form.
    std::function<bool(UnicodeString& text)> OnAskMainObjectIndex;
    std::function<void(const TPropChangeInfo& info)> OnChange;
    std::function<void(int32_t tab)> OnTabChange;
    // The text rows changed the objects' text: the editor lays them out again.
    std::function<void(std::span<TKovObjectProps* const> objects)> OnText;

private:
    void BuildAnimatedRows();
    void BuildStaticRows();
    TOptionsLine* AddRowLine(TSimplePropHelper* row);
    TRef<TKovSimplePropHelper> SimpleHelper;
    void ApplyAnimatedEdit(int32_t param);
    void GroupCheckChanged(int32_t group);
    TKovObjectPropHelper* MeasureOf(size_t i);
    void RefreshPanEdits();
    // Shows text in parameter p's edit; one the user types in keeps its own text while it
    // stands for the same value.
    void ShowParamText(int32_t p, const UnicodeString& text);
    // The drag-to-change controller of parameter p's edit, its letter the handle; Pan, Zoom
    // and rotation get their value menus and resets.
    void AttachParamController(int32_t p, TOptionsProp* letter, double min, double max,
                               bool clamp, int32_t decimals);
    void BuildScaleLock(TOptionsLine* line);
    // The hidden modifiers line closing group's rows.
    void AddModsLine(int32_t group);
    // Fills and shows group's modifiers line, or hides it; true when its visibility or height
    // changed (the list must be laid out again).
    bool RefreshModsLine(int32_t group, bool enabled);
    void ModsPosted(void* data, int32_t code, TRefObject* obj);
    TCallHandle* FModsCall = nullptr;
    bool BlurDirectionShown = false, BlurBokehShown = false;
    void ApplyTimeEdit();
    void TabChanged();
    UnicodeString ShadowPlacement;
};

// The value menus of the Animation tab's edits: Pan ("0%", "0 px" but not for Pan Z, "-100%",
// "+100%", the percentages as tags), Zoom ("100%" tag 1, the original size tag 4) and rotation
// (-360 to 360 degrees as commands; filled only when empty).
void FillPanMenu(TMenuDesc* menu, int32_t p);
void FillZoomMenu(TMenuDesc* menu);
void FillRotateMenu(TMenuDesc* menu);

// The scale lock's picture: "linked" or "unlinked", "150.png" at a scale of 1.5 or more (drawn
// at two thirds of it), else "100.png" (drawn at the scale); drawScale is that zoom.
UnicodeString ScaleLockImageName(bool locked, double scale, double& drawScale);

// The unit texts: "%", "px", "pt" for 0, 1, 2; empty for others.
UnicodeString MeasureUnitText(int32_t unit);
// "field<n>" names: index := the number after prefix (an optional '-', at most nine decimal
// digits); false for anything else.
bool ParseFieldIndex(const UnicodeString& name, const UnicodeString& prefix, int32_t& index);
// The text a value edit shows: decimals places at most, trailing zeros dropped.
UnicodeString AnimatedValueText(double value, int32_t decimals);

// The last tab chosen in this program run (0 at start).
extern int32_t ObjectPropListTab;

// A property list in a child frame of owner (the owner's tree holds it).
TKovObjectPropList* CreateObjectPropList(TFrameControl* owner);

}  // namespace kov
