// qxTextTransformAnimationProps - the options column of the text animation dialog: the rules
// being edited as a JSON tree, shown on an "in" and an "out" page, each with an effect panel
// (style, presets, duration, glyph style) and order panels for lines, words and glyphs.
//
// The list owns the mode and order bits, translates captions, keeps the value lists and the
// effect-style menu and opens the text animation preset store. It does not play anything: the
// dialog's change callback rebuilds the preview. Main thread only; the panels are children of
// the list, the list a child of the column it was made in.
#pragma once
#include "qxFrameJSONOptionsList.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameContentPanel;
class TFrameControl;
class TImage;
class TMenuDesc;
class TOptionTabsPanel;
class TPresetStore;
class TTextOptionsList;
class TVariantList;

// Directions and levels as the rule keys name them.
inline constexpr const char16_t* kTextDirectionKeys[2] = {u"in", u"out"};
inline constexpr const char16_t* kTextLevelKeys[3] = {u"gl", u"wd", u"ln"};
inline constexpr const char16_t* kTextLevelWords[3] = {u"Glyph", u"Word", u"Line"};
// The ten glyph animation styles, in menu order.
inline constexpr const char16_t* kGlyphAnimationStyles[10] = {
    u"Fade",      u"ZoomIn",    u"ZoomOut",   u"ZoomRotate", u"SlideUp",
    u"SlideDown", u"SlideLeft", u"SlideRight", u"RotateX",    u"RotateY"};
// The preset group of effects in the "TextAnimation" store; list 0 the user's, 1 the shipped.
inline constexpr const char16_t* kEffectPresetGroup = u"Eff";
inline constexpr int32_t kUserPresets = 0;
inline constexpr int32_t kGlobalPresets = 1;
// Groups per level the editor offers; larger stored counts are cut to it.
inline constexpr int32_t kMaxOrderGroups = 64;
// A second click on a style button within this time of its menu closing only closed it.
inline constexpr int64_t kStyleMenuGuardMs = 300;

struct TStyleCaption {
    bool Found = false;
    UnicodeString Caption;  // a ":" key for the fixed styles, the shown name for presets
    bool IsUserPreset = false;
};

// A panel of the list's pages: items bound to its key prefix; commands (rows whose name starts
// with ".") report their clicks to HandleEvent.
class TTextOptionsPanel : public TJSONOptionsPanel {
public:
    // list must not be nil; page 0 in, 1 out.
    TTextOptionsPanel(TTextOptionsList* list, const UnicodeString& keyPrefix, int32_t page);
    void Dispose() override;
    void Save() override;
    // Run by the list on every panel before it saves.
    virtual void Commit() {}
    // A command row: a button, or a link (a centred caption that looks like a link), whose
    // click comes to this panel's HandleEvent with the row's control as sender.
    bool AddButtonRow(TPanelOptionItem*& variable, const UnicodeString& name,
                      const UnicodeString& caption);
    bool AddLinkRow(TPanelOptionItem*& variable, const UnicodeString& name,
                    const UnicodeString& caption);
    // The name of the command row whose control is sender; empty for none.
    UnicodeString CommandOf(TRefObject* sender) const;

    TTextOptionsList* TextList = nullptr;  // nil once the list is gone
    int32_t Page = 0;
};

class TTextOptionsList : public TJSONOptionList {
public:
    explicit TTextOptionsList(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    UnicodeString TranslateCaption(const UnicodeString& text) override;
    void LoadValues() override;
    void SaveValues() override;

    bool IsDirectionOn(int32_t dir) const { return dir >= 0 && dir < 2 && DirectionOn[dir]; }
    // Changes the mode and notifies when it differs.
    void SetMode(uint8_t mode);
    bool IsLevelOrdered(int32_t dir, int32_t level) const;
    void SetLevelOrdered(int32_t dir, int32_t level, bool on);
    // The direction's "dur" while it is on, else 0.
    double GetDuration(int32_t dir);
    // While the direction is on: "dur" = percent (clamped to 0..100) with that many decimals,
    // rows reloaded, and with notify the change notification; else false.
    bool SetDuration(int32_t dir, double percent, int32_t decimals, bool notify);
    // Saves, reloads, saves again, then the change callback.
    void NotifyChange() { Changed({}, nullptr, false); }
    // The current values written over a copy of the data, so keys the editor does not show
    // survive; the caller owns the result.
    TRef<TJSONObject> GetValues();

    // Value lists by kind (1 glyph styles, 3 and 4 groupings, 5 order pictures, 6 order
    // names); made on first use, owned by the list; nil for another kind.
    TVariantList* GetValueList(int32_t kind);
    // A new menu the caller owns.
    TMenuDesc* BuildStyleMenu(bool withMirror);
    TStyleCaption GetStyleCaption(const UnicodeString& style);
    // The "TextAnimation" store, opened on first use.
    TPresetStore* GetPresetStore();
    // Pops menu under control (menu's reference passes here) unless the same control's menu
    // closed within the guard time; item clicks go to panel.
    void ShowStyleMenu(TFrameControl* control, TMenuDesc* menu, TEventHandler* panel);

    uint8_t Mode = 0;
    bool DirectionOn[2] = {};
    bool Custom[2] = {};
    int32_t Ord[2] = {};
    TVariantList* ValueLists[7] = {};  // owned
    TRef<TPresetStore> PresetStore;
    TFrameControl* MenuControl = nullptr;  // compared only, never dereferenced
    int64_t MenuClosedAt = -1000000;
    TOptionTabsPanel* Tabs = nullptr;      // sibling in the column; nil when made alone
    // Where menus pop up; the default shows them through the control's form. The hook takes
    // the menu's reference.
    std::function<void(TFrameControl* control, TMenuDesc* menu)> PopupHook;
};

// Builds the column's page container (the tab panel above the list), the two pages' panels
// and the first rules ("mod" 1, "in.ord" 1). The list belongs to the column.
TTextOptionsList* CreateTextOptionsList(TFrameContentPanel* column);

// The shared grey delete icons of group headers (0 normal, 1 hot), made on first use; they
// live until FreeTextAnimationImages.
TImage* GetGroupDeleteImage(int32_t index);
void FreeTextAnimationImages();

// Whether the preset input box offers "Global Store" (developer builds only).
bool GlobalPresetStoreEnabled();
void SetGlobalPresetStoreEnabled(bool on);

}  // namespace kov
