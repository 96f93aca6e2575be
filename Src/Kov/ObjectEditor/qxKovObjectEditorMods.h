// qxKovObjectEditorMods - the modifiers and colour filters of a parameter group in the object
// editor: the menu of templates from "mods.ini", the blocks made from a chosen template, and
// the panel that lists a group's entries to expand, edit, disable, delete and reorder them.
//
// Templates are read from "All/Mods/mods.ini" beside the program each time a menu is built or
// a template applied; a missing or unreadable file gives empty menus. The modifiers and filters
// themselves (expressions, parameters, evaluation) are the object model's. Returned menus
// belong to the caller. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxKovObjectFilters.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TColorDlgHelper;
class TEventHandler;
class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TIniFile;
class TIniList;
class TKovModPropsList;
class TMenuDesc;

// Caps on what a template file may make: menu items per menu and group nesting.
constexpr int32_t kMaxModsMenuItems = 2000;
constexpr int32_t kMaxModsMenuDepth = 16;

// The template file: the program's "All/Mods/mods.ini" unless a test names another (empty:
// the program's again).
UnicodeString ModsIniFileName();
void SetModsIniFileName(const UnicodeString& fileName);
// The template document; empty when the file is missing or unreadable. Caller owns it.
TRef<TIniFile> LoadModsIni();

// Adds the templates of typeName and the "Group" blocks of list (a section or a group block)
// to menu; pathPrefix names list ("Speed", "Speed.Wave"), target is appended to commands after
// ":" when not empty; handler (may be nil) hears clicks of submenus made here. True when an
// item was added.
bool AddMenuItemsFromIni(TMenuDesc* menu, TIniList* list, const UnicodeString& pathPrefix,
                         const UnicodeString& typeName, const UnicodeString& target,
                         TEventHandler* handler);
// The menu of templates for group 0..7, titled "filter:" and the group; blurCount cuts the Blur
// group's parameters (1..3). Empty for another group. Caller owns it.
TMenuDesc* BuildModsMenu(int32_t group, const UnicodeString& baseCaption, int32_t blurCount);
// The same from a document already loaded (nil: the empty menu).
TMenuDesc* BuildModsMenuFrom(TIniFile* mods, int32_t group, const UnicodeString& baseCaption,
                             int32_t blurCount);
// Adds the template named by command ("Section.Block...[:target]") to block (the selected
// keyframe's block) and returns the new block's "id"; empty when the command names no
// template.
UnicodeString ApplyModCommand(TIniList* block, const UnicodeString& command);
// The same with a document already loaded.
UnicodeString ApplyModCommandFrom(TIniFile* mods, TIniList* block, const UnicodeString& command);
// Appends to target a copy of every object block of source, in order.
void CopyObjectBlocks(TIniList* target, TIniList* source);

// List notifications.
enum : int32_t {
    kmnExpanded = 0, kmnParamFocused = 1, kmnLiveColor = 2, kmnParamChanged = 3,
    kmnColorCancelled = 4, kmnEntryChanged = 5
};
// Entry categories.
enum : int32_t { kmcTimeModifier = 0, kmcValueModifier = 1, kmcFilter = 2 };
// Options menu tags.
enum : int32_t {
    kmoFront = 1, kmoFrontOne = 2, kmoBack = 3, kmoBackOne = 4, kmoDelete = 5, kmoDisable = 6
};

// A small image button: the arrow and the options button of an entry.
class TModBtn : public TFrameControl {
public:
    explicit TModBtn(TDrawFrame* frame);
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Resize() override;
    // Outside the glyph's square only with WholeArea.
    int32_t HitTest(int32_t x, int32_t y) override;
    bool Highlighted() const { return Hovered || Forced; }
    // The glyph drawn centred (a text glyph until the editor's pictures carry them).
    void SetGlyph(const UnicodeString& glyph);
    void SetForced(bool on);
    std::function<void()> OnClick;
    TFrameCaption* Glyph = nullptr;
    bool Hovered = false;
    bool Forced = false;
    bool WholeArea = false;

private:
    void HighlightChanged();
};

// One parameter row of an expanded entry: caption and edit, or for a colour a colour button whose
// swatch runs the colour dialog (with alpha and a live preview).
class TPropPanel : public TFrameControl {
public:
    explicit TPropPanel(TDrawFrame* frame);
    // Edits of the text apply it.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t HitTest(int32_t, int32_t) override { return 0; }
    void SetKind(const TFilterParamInfo& info);
    // Shows text without applying it.
    void SetValueText(const UnicodeString& text);
    // Passes text to the entry's object; see the list notifications.
    void ApplyValue(const UnicodeString& text, bool live);

    class TKovModProps* Entry = nullptr;  // the owner
    TFrameCaption* Caption = nullptr;
    TFrameEdit* Edit = nullptr;
    TFrameButton* ColorButton = nullptr;  // made for the first colour parameter, then reused
    TColorDlgHelper* Swatch = nullptr;    // a child of ColorButton
    uint8_t Kind = TFilterParamInfo::pkText;
    int32_t ParamIndex = 0;
    int32_t Setting = 0;  // re-entry guard of SetValueText
    UnicodeString LastText;
    // The stored text when the colour dialog opened; restored when it is cancelled.
    UnicodeString ColorStartText;
    bool ColorDialogOpen = false;

private:
    void ColorChanged();
};

// One entry of a group's list.
class TKovModProps : public TFrameControl {
public:
    explicit TKovModProps(TDrawFrame* frame);
    void Dispose() override;
    void Resize() override;
    int32_t HitTest(int32_t, int32_t) override { return 0; }
    // A parameter row that takes the focus is reported (code 1).
    void ActiveControlChanged() override;
    // Menu clicks of the options menu.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetObject(TObjectFilter* object, bool expandable, bool layout);
    // 0 no arrow, 1 collapsed, 2 expanded.
    void SetExpandState(int32_t state);
    // Toggles an expandable entry, writes "state", notifies code 0 when it has parameters.
    void ToggleExpanded();
    void RefreshValues();
    // The options menu (titled "mod.opt"), its items enabled by the entry's place. Caller owns.
    TMenuDesc* BuildOptionsMenu();
    // Runs an options menu tag; false when it did nothing.
    bool ApplyOption(int32_t tag);
    bool IsDisabled() const;
    // The height the entry takes at its width.
    int32_t LaidOutHeight() const { return FHeight; }

    TKovModPropsList* List = nullptr;
    TRef<TObjectFilter> Object;
    int32_t Category = kmcValueModifier;
    int32_t ExpandState = 0;
    bool First = false;  // no separator line above
    TModBtn* Arrow = nullptr;
    TFrameCaption* Caption = nullptr;
    TModBtn* Options = nullptr;
    std::vector<TFilterParamInfo> Params;
    std::vector<TPropPanel*> Rows;  // children, reused
    int32_t RowsShown = 0;

private:
    int32_t FHeight = 0;
};

// The list of entries of one parameter group.
class TKovModPropsList : public TFrameControl {
public:
    explicit TKovModPropsList(TDrawFrame* frame);
    void Resize() override;
    // The height of the entries laid out at width w (the list takes that width).
    int32_t GetHeightForWidth(int32_t w) override;
    int32_t HitTest(int32_t, int32_t) override { return 0; }

    void Clear() { InUse = 0; }
    // Adds the chain's members in block order (the head is the newest). Asserts an object.
    void AddChain(TObjectFilter* first, bool expandable, int32_t category);
    void Layout();
    void Notify(int32_t code, TKovModProps* entry, int32_t index);
    TKovModProps* GetEntry(int32_t i) const
    {
        return i >= 0 && i < InUse ? Panels[size_t(i)] : nullptr;
    }
    // The range of places entry may move in: [first, last] of the entries in use.
    void GetRange(const TKovModProps* entry, int32_t& first, int32_t& last) const;

    std::vector<TKovModProps*> Panels;  // children, reused after Clear
    int32_t InUse = 0;
    int32_t LayoutLock = 0;
    // code, entry, parameter index.
    std::function<void(int32_t code, TKovModProps* entry, int32_t index)> OnChange;

private:
    void AddOne(TObjectFilter* object, bool expandable, int32_t category);
};

}  // namespace kov
