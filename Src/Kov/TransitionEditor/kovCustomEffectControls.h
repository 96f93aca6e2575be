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
#include "qxEvents.h"
#include "qxImage.h"  // the icon menu holds its strip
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
