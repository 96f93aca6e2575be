// kovCustomEffectControls - the small controls the variant blocks of the transition editor
// dialog are made of: the direction strip and the routine that fills a variant button table
// from its type text, the helper that lets switched-off cells be pressed, the clipboard test
// of a copied transition slide and the check of a button-table preset.
//
// A variant type text of a button table is "type:buttons;col:C;row:R;used:DIGITS;icons:I-I-..":
// one digit per cell row by row (0 unused, 1 a variant with an icon, 2 the select-all cell) and
// one icon number per cell of the direction strip (8 x 3 icons: 0-7 single arrows up-left, up,
// up-right, left, right, down-left, down, down-right; 8-11 inward pairs; 12-15 double-headed
// arrows; 16 the empty-cell dash; 17 the select-all mark). Texts come from transition files and
// other programs: anything malformed reads as "no icon", "unused" or 1, never fails.
// Main thread only; cut icons belong to the caller, helpers to the table they serve.
#pragma once
#include "qxColors.h"
#include "qxEvents.h"
#include "qxImage.h"  // the icon menu holds its strip
#include "qxFrameControls.h"
#include "qxFrameList.h"
#include "qxPopupForm.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameButtonTable;
class TFrameEdit;
class TFramePanel;
class TIniList;
class TVirtualListView;

// The strip's layout and the icon numbers with a meaning of their own.
constexpr int32_t kStripColumns = 8;
constexpr int32_t kStripRows = 3;
constexpr int32_t kEmptyCellIcon = 16;
constexpr int32_t kSelectAllIcon = 17;
// Button tables of variant type texts hold at most this many columns and rows when drawn.
constexpr int32_t kMaxVariantTableSide = 16;

// The icon of that number cut from strip (columns x rows equal icons, numbered row by row), a
// new image in the strip's pixel format; nil for a nil strip, a negative index or one past the
// strip's icons.
TRef<TImage> CutStripIcon(TImage* strip, int32_t columns, int32_t rows, int32_t index);
// The direction strip for a screen scale: 160 x 60 below 1.25, 200 x 75 below 1.5, 240 x 90
// below 2, else 320 x 120. Shared; nil when the built-in pictures are missing.
TRef<TImage> GetDirectionStrip(double scale);

// Sets the table's grid to columns x rows (each clamped to 0..kMaxVariantTableSide) and every
// cell from its "used" digit and "icons" field: 0 switched off, named "16", no picture; 1
// enabled, the field's icon (none when the field is no number) and named after it ("16" when no
// number); 2 enabled, icon 17, named "17"; any other digit enabled, no picture, name kept. A
// cell's name is thus its icon number. strip is borrowed for the call (nil: no pictures).
void SetupButtonTableCells(TFrameButtonTable* table, int32_t columns, int32_t rows, TImage* strip,
                           const UnicodeString& used, const UnicodeString& icons);

// Lets the user press a switched-off cell: while the pointer is over one it is enabled, and it
// is switched off again when the pointer leaves without having pressed it down.
class TButtonTableMouseHelper : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Drops the subscriptions to the buttons heard so far and hears every button of table.
    void Subscribe(TFrameButtonTable* table);

    TFrameButtonTable* Table = nullptr;  // the table holding the helper as a tag
    TFrameButton* HotButton = nullptr;   // a switched-off cell under the pointer
    bool WasEnabled = true;
    std::vector<TFrameButton*> Heard;  // the buttons subscribed to, until they go
};
// The table's helper, made and attached as a tag on first use; every call hears the table's
// current buttons again (call it after the grid changed).
TButtonTableMouseHelper* ButtonTableMouseHelperOf(TFrameButtonTable* table);

// The answers of the icon menu (Choice): 0..15 an icon, 16 no icon (the cell becomes unused),
// 17 the select-all cell, or a command on the cell's variant slide.
enum : int32_t { icmNothing = -1, icmEdit = -2, icmCopy = -3, icmPaste = -4 };

// The popup in which the user picks a cell's icon or asks to edit, copy, paste or remove the
// cell's variant. Made once (CreatePopup) and shown at a cell many times; OnClose reads Choice.
class TBtnIconComboHelper : public TPopupForm {
public:
    explicit TBtnIconComboHelper(TFormServices* services) : TPopupForm(services) {}
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Shows the state of cell (its name is its icon number; no number reads 16) and opens the
    // popup under it; Choice is icmNothing until the user answers.
    void ShowAt(TFrameButton* cell);

    TFrameButtonTable* IconTable = nullptr;  // children
    TFramePanel* TopPanel = nullptr;
    TFrameButton* EditButton = nullptr;
    TFrameButton* CopyButton = nullptr;
    TFrameButton* PasteButton = nullptr;
    TFrameButton* RemoveButton = nullptr;
    TFrameButton* SelectAllButton = nullptr;
    TRef<TImage> IconStrip;
    int32_t Choice = icmNothing;
    UnicodeString CellText;  // what the caller keeps with the shown cell ("column;row")

private:
    void Answer(int32_t choice);
    bool FListening = false;
};

// A small picture acting as a button: Normal at rest, Hot under the pointer and while pressed;
// a left press fires the click event.
class TFrameIconDrawer : public TFrameControl {
public:
    explicit TFrameIconDrawer(TDrawFrame* frame) : TFrameControl(frame) {}
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;
    // Both kept as given (nil: nothing drawn in that state); the control takes Normal's size.
    void SetImages(TImage* normal, TImage* hot);

    TRef<TImage> Normal, Hot;
    uint8_t State = 0;  // 0 at rest, 1 under the pointer, 2 pressed
};

// The event a preset tile fires when its delete icon is clicked.
constexpr int32_t fcPresetDelete = 116;

// One button-table preset drawn as its table of icons (cut from the 160 x 60 strip) inside a
// one-pixel frame that follows the pointer; a left press fires the click event, the delete
// icon (user presets) fires fcPresetDelete.
class TFramePresetControl : public TFrameControl {
public:
    explicit TFramePresetControl(TDrawFrame* frame) : TFrameControl(frame) {}
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Shows the preset: "col" x "row" cells (1 when no number, at most kMaxVariantTableSide),
    // each with the icon of its "icons" field when that is a number of 0 or more, else empty.
    void SetText(const UnicodeString& text);
    // Adds the delete icon (made once).
    void SetDeletable();

    UnicodeString PresetText;
    TFrameButtonTable* Table = nullptr;  // children
    TFrameControl* Cover = nullptr;      // over everything but the delete icon: takes the mouse
    TFrameIconDrawer* DeleteIcon = nullptr;
    TRef<TImage> Strip;
    uint8_t Highlight = 0;  // 0 at rest, 1 under the pointer, 2 pressed
    TColor32 Fill = 0xFFFFFFFF;  // the list's background
};

// The built-in button-table presets, in list order.
extern const char16_t* const kBuiltInButtonPresets[5];

// The popup list of button-table presets under a button: the built-in ones, then the ones
// added (deletable). A click on a preset sets Chosen, calls OnChosen and closes the list;
// closing it otherwise calls OnChosen with Chosen empty. Attached to the button as a tag; the
// popup and its tiles are made when first needed and freed with the helper.
class TPresetHelper : public TEventHandler {
public:
    struct TEntry {
        UnicodeString Text;
        bool Deletable = false;
        TFramePresetControl* Tile = nullptr;  // in the popup's list, once made
    };
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Hears button's clicks (no longer the previous button's), marks its caption as a
    // drop-down and puts the built-in presets first.
    void BindButton(TFrameButton* button);
    void SetBackground(TColor32 color);
    // Inserts text at min(index, count); false without a bound button, for a text already
    // listed (ignoring case) or one that is no valid preset (IsValidButtonPreset).
    bool AddPreset(int32_t index, const UnicodeString& text, bool deletable);
    int32_t GetCount() const { return int32_t(Entries.size()); }
    // The popup with a tile per preset (made once), sized for three tiles across.
    void EnsurePopup();
    // Opens the list under the button (what a click on the button does).
    void Open();

    TFrameButton* Button = nullptr;  // heard until it goes
    TPopupForm* Popup = nullptr;
    TVirtualListView* ListView = nullptr;
    std::vector<TEntry> Entries;  // in list order
    UnicodeString Chosen;
    TColor32 Background = 0xFFFFFFFF;
    std::function<void(TPresetHelper* helper)> OnChosen;

private:
    void MakeTile(int32_t index);
    void FitPopup();
    int32_t Px(int32_t pixels) const;  // scaled by the button's style
    TSize FItemSize{0, 0};
};
// The button's preset helper, made and attached on first use (BindButton has run).
TPresetHelper* PresetHelperOf(TFrameButton* button);

// A variant caption as the list type text can keep it: "|", ";", "," and ":" (the text's
// separators) become blanks.
UnicodeString CleanVariantCaption(const UnicodeString& caption);

// A list row whose caption is renamed in place: F2 or a click event starts the edit; Enter or
// leaving it commits (an empty text keeps the caption, separators become blanks), Escape keeps
// the caption. The edit is made on first use and hidden between renames.
class TEffectListItem : public TFrameListItem {
public:
    TEffectListItem(TFrameList* list, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void KeyEvent(TKeyboardData& key) override;

    void StartRename();
    bool Renaming() const;

    TFrameEdit* NameEdit = nullptr;  // a child, while the item lives
    // After a committed rename, with the new caption.
    std::function<void(TEffectListItem* item)> OnRenamed;

private:
    void Commit();
};

// The header line of a transition slide on the clipboard.
constexpr char16_t kEffectClipboardHeader[] = u"effsection";
// Whether the clipboard text begins with "effsection" (ignoring case).
bool IsEffectOnClipboard();

// The slide clipboard form: "effsection", CR LF, then an INI document of one section named
// like slide holding slide's items (a plain text, so it passes between programs). slide is
// borrowed for the call; nothing for nil.
void CopySlideToClipboard(TIniList* slide);
// When the clipboard holds text in the slide clipboard form, slide's items become those of the
// text's first section (its own name kept) and the result is true; otherwise, or when the text
// does not load (too long, nested too deep), slide is left as it is and the result is false.
bool PasteSlideFromClipboard(TIniList* slide);

// A button-table preset the preset list takes: "type" is "buttons", "col" and "row" are at
// least 1 and "used" holds a digit 1.
bool IsValidButtonPreset(const UnicodeString& text);

// The fields of text between separators; none for an empty text.
std::vector<UnicodeString> SplitVariantFields(const UnicodeString& text, char16_t separator);
// The value of the first ";"-separated "name:value" field of text named name (ignoring case);
// empty when there is none.
UnicodeString VariantTypeValue(const UnicodeString& text, const UnicodeString& name);
// A decimal integer of at most 9 digits, optionally signed; false for anything else (so huge
// numbers in files never overflow).
bool ParseSmallInt(const UnicodeString& text, int32_t& value);

}  // namespace kov
