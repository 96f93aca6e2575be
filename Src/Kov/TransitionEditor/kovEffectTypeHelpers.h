// kovEffectTypeHelpers - the variant blocks of the transition editor dialog: a block is a run of
// option lines of the dialog's options list that edits how a transition's variants are chosen,
// and writes that choice as a variant type text plus the names of the variant slides.
//
// The button block keeps a table of at most 5 x 5 cells, each empty, a variant with an arrow
// icon or the select-all cell; its type text is
// "type:buttons;col:C;row:R;used:DIGITS;icons:I-I-..;" (see kovCustomEffectControls). Type texts
// come from transition files: junk gives defaults, never a failure. What needs the dialog (the
// object editor, the clipboard form of a slide, re-aligning its lines) goes through the host.
// Main thread only; the dialog owns the blocks, the options list owns the lines.
#pragma once
#include "qxEvents.h"
#include "qyTypes.h"
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TBtnIconComboHelper;
class TFrameButton;
class TFrameButtonTable;
class TFrameCaption;
class TPresetHelper;
class TFrameEdit;
class TFrameListBox;
class TFrameOptionsList;
class TOptionsLine;

// What the blocks ask of the transition editor dialog.
class TEffectBlockHost {
public:
    virtual ~TEffectBlockHost() = default;
    // The working copy's slide of that name (made and set up as an empty transition slide when
    // missing) opened in the object editor.
    virtual void EditSlide(const UnicodeString& name) = 0;
    // The slide (made and set up when missing) onto the clipboard in the slide clipboard form.
    virtual void CopySlide(const UnicodeString& name) = 0;
    // The slide (made empty when missing) replaced by the clipboard's slide, when there is one.
    virtual void PasteSlide(const UnicodeString& name) = 0;
    // Re-aligns the options list from the first line after the dialog's fixed rows.
    virtual void RealignExtraLines() = 0;
    // The slide named from (made and set up when missing) copied into a new slide named to.
    virtual void DuplicateSlide(const UnicodeString& from, const UnicodeString& to) = 0;
};

// The base of the blocks: which lines of the options list are the block's.
class TEffectTypeHelper : public TEventHandler {
public:
    explicit TEffectTypeHelper(TFrameOptionsList* list) : List(list) {}
    void Dispose() override;
    // Forgets the first or last line when it goes.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // State from a type text and the variant slide names; with assignNames the variants take
    // the names in order.
    virtual void Load(const UnicodeString& typeText, const std::vector<UnicodeString>& names,
                      bool assignNames) = 0;
    // Appends the block's lines to the options list.
    virtual void Build() = 0;
    // Builds the lines when the block has none, shows them and re-aligns the list.
    virtual void Show();
    virtual void Hide();
    virtual UnicodeString GetTypeString() = 0;
    // The variant slide names in variant order, joined by ",".
    virtual UnicodeString GetItems() = 0;

    TFrameOptionsList* List;            // borrowed from the dialog
    TOptionsLine* FirstLine = nullptr;  // heard until it goes
    TOptionsLine* LastLine = nullptr;
};

// The column formats of the transition editor dialog's options list for its client width W
// (scaled): 1 {10, W-10}; 2 {20, 240, 440, W-10}; 3 as 2 with the third column 85 after the
// second, the fourth 10 after that and a fifth 85 after the fourth; 16 {20, 20+75, W-10}; 17
// {20, W-20, W-10}; 18 {20, 240, the middle of 240..440 less half a 24-pixel gap, 24 on, 440}.
void UpdateEffectDialogFormats(TFrameOptionsList* list);

// A new slide name: a GUID text in braces.
UnicodeString NewVariantName();

// The variant block of the type "Buttons".
class TEffectButtonTypeHelper : public TEffectTypeHelper {
public:
    static constexpr int32_t kSide = 5;
    static constexpr int32_t kCells = kSide * kSide;
    // The type text of a new button transition: up, left, right and down around the
    // select-all centre.
    static constexpr char16_t kDefaultType[] =
        u"type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-";

    // A 1 x 1 table whose cell is a variant without a name; host may be nil (no slide
    // commands), both borrowed for the block's life.
    TEffectButtonTypeHelper(TFrameOptionsList* list, TEffectBlockHost* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // "col" and "row" are clamped to 1..5 (1 when missing or no number); cells inside the table
    // take the "used" digits (anything but 0, 1, 2 counts as 0) and "icons" fields (empty, no
    // number or outside 0..17: 16) in table order; cells outside become empty.
    void Load(const UnicodeString& typeText, const std::vector<UnicodeString>& names,
              bool assignNames) override;
    void Build() override;
    UnicodeString GetTypeString() override;
    // Variant cells without a name get a new one first.
    UnicodeString GetItems() override;

    // The cell's slide name, made first when empty; empty outside 0..24.
    UnicodeString GetCellName(int32_t cell);
    // The icon menu's answer for a cell: 0..15 an icon of a variant cell, 16 empty, 17 the
    // select-all cell, -2 edit, -3 copy, -4 paste the cell's slide, -1 nothing.
    void ApplyChoice(int32_t cell, int32_t choice);
    // The table's lines from the state (sizes, cells, pictures).
    void RefreshTable();
    void ApplyPreset(const UnicodeString& preset);
    // The current type text joins the preset list after its presets (deletable); false when the
    // list has no button yet, already holds it or it is no valid preset.
    bool AddToPreset();
    // A pressed cell (column + 5 x row) asks for the icon menu; the menu answers ApplyChoice.
    virtual void OpenIconMenu(int32_t cell, TFrameButton* button);
    std::function<void(TEffectButtonTypeHelper* block, int32_t cell, TFrameButton* button)>
        OnOpenIconMenu;
    // Whether a cell lies inside the table.
    bool Inside(int32_t cell) const
    {
        return cell >= 0 && cell < kCells && cell % kSide < Cols && cell / kSide < Rows;
    }

    int32_t Cols = 1, Rows = 1;
    std::array<uint8_t, kCells> CellKinds{};
    std::array<uint8_t, kCells> CellIcons{};
    std::array<UnicodeString, kCells> CellNames;
    int32_t UpdateLock = 0;
    TEffectBlockHost* Host;
    TFrameEdit* ColEdit = nullptr;  // heard until they go
    TFrameEdit* RowEdit = nullptr;
    TFrameButtonTable* Table = nullptr;
    TBtnIconComboHelper* IconMenu = nullptr;  // made on first use; its form services are ours
    TFrameButton* PresetButton = nullptr;      // "Choose preset", heard until it goes
    TPresetHelper* Presets = nullptr;          // its preset list (the button's tag)
    TFrameCaption* AddPresetLink = nullptr;    // "Add to preset", heard until it goes
    int32_t MenuCell = -1;                     // the cell the shown menu is for
};

// The variant block of the type "List": named variants, each with its own slide, shown in a
// list box with a tool bar (new, remove, duplicate, edit, rename, up, down). Its type text is
// "type:list;items:<caption>|<caption>...".
class TEffectListTypeHelper : public TEffectTypeHelper {
public:
    struct TVariant {
        UnicodeString Name;     // the slide name
        UnicodeString Caption;  // what the list shows
    };

    TEffectListTypeHelper(TFrameOptionsList* list, TEffectBlockHost* host)
        : TEffectTypeHelper(list), Host(host) {}
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Captions from "items" (a caption is cut at its first ","). With assignAll or an empty
    // text the variants are replaced, one per name (a new one when empty), each with the
    // caption of its position (the default caption when missing or empty); otherwise the
    // variants keep their names and take the non-empty captions of their positions.
    void Load(const UnicodeString& typeText, const std::vector<UnicodeString>& names,
              bool assignAll) override;
    void Build() override;
    void Show() override;
    UnicodeString GetTypeString() override;
    UnicodeString GetItems() override;

    // The tool bar's commands on the selected variant (New needs none); false when the command
    // is not available now. Rename takes the new caption: an empty one keeps the old.
    bool New();
    bool Remove();
    bool Duplicate();
    bool Edit();
    bool MoveUp();
    bool MoveDown();
    bool Rename(const UnicodeString& caption);
    // Which commands are available: "btndel", "btnduplicate", "btnedit", "btnrename",
    // "btnup", "btndown".
    bool CanDo(const UnicodeString& button) const;
    void Select(int32_t index);

    std::vector<TVariant> Variants;
    int32_t Selected = -1;
    TEffectBlockHost* Host;
    TFrameListBox* ListBox = nullptr;  // heard until it goes

private:
    void FillList();
    void UpdateButtons();
    UnicodeString DefaultCaption() const;
    int32_t FFilling = 0;
};

}  // namespace kov
