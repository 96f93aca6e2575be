// kovCustomEffectControls - direction strip, variant button tables, the switched-off cell helper
// and the clipboard and preset checks.
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "qxCaseFolding.h"
#include "qxClipbrd.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameComboBox.h"
#include "qxListView2.h"
#include "qxPopupForm.h"
#include "qxCommFrameControls.h"
#include "qxControlPictures.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameControlStyles.h"
#include "qxFrameHint.h"
#include "qxLocal.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxIniClipboard.h"
#include "qxDrawFrameUtils.h"
#include "qxInputTypes.h"
#include "qxNinePatchUtils.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "SysBitmap.h"
#include <algorithm>
#include <string>

namespace kov {

namespace {

}  // namespace

// Empty fields are kept so that a field's index equals its cell's index: "-1--3" split at '-'
// gives "", "1", "", "3". Empty text gives no fields at all, not one empty field.
std::vector<UnicodeString> SplitVariantFields(const UnicodeString& text, char16_t separator)
{
    std::vector<UnicodeString> out;
    if (text.empty())
        return out;
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
        // Without a further separator npos is passed as the length, which makes substr take the
        // rest of the text.
        out.push_back(text.substr(start, at == UnicodeString::npos ? at : at - start));
        if (at == UnicodeString::npos)
            break;
        start = at + 1;
    }
    return out;
}

namespace {

UnicodeString DecimalText(int32_t v)
{
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

}  // namespace

// Accepts an optional sign followed by one to nine decimal digits and nothing else, so "+5" is 5
// while "5 " and "-" fail. On failure value is not written, and callers rely on that to keep their
// defaults.
bool ParseSmallInt(const UnicodeString& text, int32_t& value)
{
    const bool signed_ = !text.empty() && (text[0] == u'-' || text[0] == u'+');
    const bool negative = signed_ && text[0] == u'-';
    size_t i = signed_ ? 1 : 0;
    // Nine digits reach at most 999999999, which fits int32, so the sum below cannot overflow.
    if (i >= text.size() || text.size() - i > 9)
        return false;
    int32_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        v = v * 10 + int32_t(text[i] - u'0');
    }
    value = negative ? -v : v;
    return true;
}

UnicodeString VariantTypeValue(const UnicodeString& text, const UnicodeString& name)
{
    return FindListValue(SplitVariantFields(text, u';'), name);
}

// Cells are numbered row by row from 0. A missing strip, an index outside the grid or a strip
// smaller than its grid gives a null picture, so callers can pass icon numbers straight from a
// variant text.
TRef<TImage> CutStripIcon(TImage* strip, int32_t columns, int32_t rows, int32_t index)
{
    if (!strip || columns < 1 || rows < 1 || index < 0 || index >= columns * rows)
        return {};
    const int32_t w = strip->Params.Width / columns, h = strip->Params.Height / rows;
    if (w < 1 || h < 1)
        return {};
    TSysBitmap* pixels = GetImageSysBitmap(strip, true, false, false);
    if (!pixels)
        return {};
    TRef<TSysBitmap> icon = CreateSysBitmap(w, h, pixels->PixelFormat());
    // With 8 columns, index 10 is column 2 of row 1, so the copy starts at x = 2 * w and y = h.
    icon->CopyRect({0, 0, w, h}, pixels, {index % columns * w, index / columns * h}, 0);
    return ImageFromBitmap(icon.Get(), true, strip->Params.FileName);
}

TRef<TImage> GetDirectionStrip(double scale)
{
    const std::vector<TRef<TImage>> strips = GetEffectAtlases();
    if (strips.empty())
        return {};
    // Scale steps beyond the last strip fall back to that last strip.
    return strips[std::min(size_t(ScaleStepOf(scale)), strips.size() - 1)];
}

// Turns the "used" digits and the icon list of a variant into cells. A cell's name carries its
// icon number as text, and TBtnIconComboHelper::ShowAt reads it back from there, so the name must
// stay a plain number.
void SetupButtonTableCells(TFrameButtonTable* table, int32_t columns, int32_t rows, TImage* strip,
                           const UnicodeString& used, const UnicodeString& icons)
{
    if (!table)
        return;
    // The sides may come from stored text, so they are limited before the grid is built.
    columns = std::clamp(columns, 0, kMaxVariantTableSide);
    rows = std::clamp(rows, 0, kMaxVariantTableSide);
    table->SetGrid(columns, rows);
    const std::vector<UnicodeString> fields = SplitVariantFields(icons, u'-');
    for (int32_t i = 0; i < columns * rows; ++i) {
        TFrameButton* cell = table->GetButton(i % columns, i / columns);
        if (!cell)
            continue;
        // Cells past the end of the text read as '0' and are switched off, so "11" on a 3 by 1
        // grid leaves the third cell disabled.
        const char16_t c = size_t(i) < used.size() ? used[size_t(i)] : u'0';
        const int32_t digit = c >= u'0' && c <= u'9' ? int32_t(c - u'0') : 0;
        cell->SetEnabled(digit != 0);
        TRef<TImage> picture;
        if (digit == 0) {
            cell->SetName(DecimalText(kEmptyCellIcon));
        } else if (digit == 1) {
            int32_t icon = 0;
            const bool number =
                size_t(i) < fields.size() && ParseSmallInt(fields[size_t(i)], icon);
            // A cell marked 1 without a readable icon number stays enabled but gets no picture and
            // the name of an empty cell.
            if (number)
                picture = CutStripIcon(strip, kStripColumns, kStripRows, icon);
            cell->SetName(DecimalText(number ? icon : kEmptyCellIcon));
        } else if (digit == 2) {
            picture = CutStripIcon(strip, kStripColumns, kStripRows, kSelectAllIcon);
            cell->SetName(DecimalText(kSelectAllIcon));
        }
        table->SetCellImage(i % columns, i / columns, picture.Get());
    }
    // A strip narrower than its column count would give a side of 0, so the cell size is then left
    // alone.
    if (strip && strip->Params.Width >= kStripColumns) {
        const int32_t side = strip->Params.Width / kStripColumns;
        table->SetCellSize({side, side}, {15, 15});
    }
    table->Layout();
}

// --- switched-off cells ------------------------------------------------------------------------

void TButtonTableMouseHelper::Subscribe(TFrameButtonTable* table)
{
    // The old cells are unhooked through Heard and not through the old table's Buttons, because
    // the table may have rebuilt its cells since they were hooked.
    for (TFrameButton* b : Heard)
        b->GetEvents()->RemoveHandler(this);
    Heard.clear();
    Table = table;
    HotButton = nullptr;
    WasEnabled = true;
    if (!table)
        return;
    static constexpr int32_t kCodes[] = {fcMouseEvent, fcMouseLeave, fcDestroy};
    for (TFrameButton* b : table->Buttons) {
        b->GetEvents()->AddCodes(kCodes, this);
        Heard.push_back(b);
    }
}

// A disabled cell is enabled while the mouse is over it, so that it can be clicked, and disabled
// again when the mouse leaves. HotButton and WasEnabled remember which cell was changed.
void TButtonTableMouseHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto* button = dynamic_cast<TFrameButton*>(sender);
    if (!button)
        return;
    switch (code) {
    case fcMouseEvent:
        if (button->IsEnabled() || button == HotButton)
            return;
        HotButton = button;
        WasEnabled = false;
        button->SetEnabled(true);
        return;
    case fcMouseLeave:
        // A cell that is still down when the mouse leaves keeps its enabled state.
        if (HotButton && !WasEnabled && !HotButton->GetDown())
            HotButton->SetEnabled(false);
        HotButton = nullptr;
        WasEnabled = true;
        return;
    case fcDestroy:
        if (button == HotButton)
            HotButton = nullptr;
        // A destroyed cell must leave Heard, or the next Subscribe would call into a dead button.
        std::erase(Heard, button);
        return;
    default:
        return;
    }
}

// Finds or makes the table's single helper and subscribes it again on each call, so calling this
// after SetGrid makes the helper listen to the new cells.
TButtonTableMouseHelper* ButtonTableMouseHelperOf(TFrameButtonTable* table)
{
    if (!table)
        return nullptr;
    TButtonTableMouseHelper* helper = table->FindTag<TButtonTableMouseHelper>();
    if (!helper) {
        // This reference ends with the block; from then on the table's tag keeps the helper alive.
        TRef<TButtonTableMouseHelper> made = New<TButtonTableMouseHelper>();
        table->AddTag(made.Get());
        helper = made.Get();
    }
    helper->Subscribe(table);
    return helper;
}

// --- clipboard and presets -----------------------------------------------------------------------

bool IsEffectOnClipboard()
{
    TClipbrd* clip = Clipbrd();
    return clip && clip->HasTextPrefix(kEffectClipboardHeader, true);
}

void CopySlideToClipboard(TIniList* slide)
{
    if (!slide)
        return;
    // The slide travels as a small ini file with one section, named after the slide and holding
    // its values; PasteSlideFromClipboard reads that first section back.
    auto doc = New<TIniFile>();
    TIniSection* section = doc->ForceSection(slide->GetName());
    section->Assign(slide);
    CopyIniToClipboard(doc.Get(), kEffectClipboardHeader);
}

// The slide is assigned as the last step, after the header matched, the text was parsed and a
// first section was found, so a failed paste leaves it unchanged.
bool PasteSlideFromClipboard(TIniList* slide)
{
    TClipbrd* clip = Clipbrd();
    if (!slide || !clip || !IsEffectOnClipboard())
        return false;
    // The header is compared without case: hand the reader the clipboard's own spelling.
    const UnicodeString header = clip->GetText().substr(0, std::size(kEffectClipboardHeader) - 1);
    auto doc = New<TIniFile>();
    if (!PasteIniFromClipboard(doc.Get(), header))
        return false;
    TSectionList* sections = doc->SectionList();
    TIniSection* first = sections ? sections->GetSection(0) : nullptr;
    if (!first)
        return false;
    slide->Assign(first);
    return true;
}

// A preset needs the type "buttons", a column and row count of at least 1 and at least one '1'
// among its used digits. For example, "used:020" is refused, as it has a Select All cell but no
// icon cell.
bool IsValidButtonPreset(const UnicodeString& text)
{
    const std::vector<UnicodeString> fields = SplitVariantFields(text, u';');
    int32_t cols = 0, rows = 0;
    if (FindListValue(fields, u"type") != u"buttons")
        return false;
    if (!ParseSmallInt(FindListValue(fields, u"col"), cols) || cols < 1)
        return false;
    if (!ParseSmallInt(FindListValue(fields, u"row"), rows) || rows < 1)
        return false;
    // A missing "used" field gives no '1' to find and so fails here as well.
    return FindListValue(fields, u"used").find(u'1') != UnicodeString::npos;
}

// --- icon menu ---------------------------------------------------------------------------------

void TBtnIconComboHelper::Dispose()
{
    IconStrip.Reset();
    IconTable = nullptr;
    EditButton = CopyButton = PasteButton = RemoveButton = SelectAllButton = nullptr;
    TPopupForm::Dispose();
}

// Builds the menu once: a row of action buttons, a table of sixteen icons and Select All below.
// ShowAt later resets the pressed states and reuses the same controls.
void TBtnIconComboHelper::InitControls()
{
    TPopupForm::InitControls();
    const int32_t m = ScaleX(10), g = ScaleX(3), h = ScaleY(40);
    const TControlStyles* styles = GetStyles();
    // The strip must be loaded before the icon table and Select All are filled, since both cut
    // their pictures from it.
    IconStrip = GetDirectionStrip(styles ? styles->ScaleX : 1.0);

    TopPanel = CreateFramePanel(CreateChildFrame(), u"toppanel");
    auto button = [&](const UnicodeString& caption, const char16_t* name) {
        TFrameButton* b = FrameButtonFactory(TopPanel->CreateChildFrame(), name);
        if (TFrameCaption* c = b->GetCaption())
            c->SetText(caption);
        b->SetTabStop(false);
        b->GetEvents()->Add(fcClick, this);
        return b;
    };
    EditButton = button(GetTranslation(u"Effects", u"btneditcaption", u"Edit?"), u"btnedit");
    CopyButton = button(GetTranslation(u"Objects", u"Button_Copy", u"Copy?"), u"btncopy");
    PasteButton = button(GetTranslation(u"Objects", u"Button_Paste", u"Paste?"), u"btnpaste");
    RemoveButton = button({}, u"btnremove");
    if (TRef<TImage> cross = GetControlPicture(u"DeleteNormal"))
        if (TFrameCaption* c = RemoveButton->GetCaption())
            c->AddImage(cross.Get(), false);
    SetControlHint(RemoveButton,
                   GetTranslation(u"Effects", u"listitem_remove", u"Remove Variant"));
    PasteButton->SetEnabled(IsEffectOnClipboard());

    IconTable = CreateButtonTable(CreateChildFrame(), u"icontable");
    IconTable->SetMultiSelect(false);
    IconTable->SetGap(3);
    std::vector<int32_t> icons(16);
    for (int32_t i = 0; i < 16; ++i)
        icons[size_t(i)] = i;
    IconTable->SetGrid(8, 2);
    // Icon i goes to the table cell with index i. ShowAt uses the stored icon number as an index
    // into Buttons, and HandleEvent returns the index of the pressed button as the answer, so this
    // order must not change.
    for (int32_t i = 0; i < 16; ++i) {
        TRef<TImage> icon = CutStripIcon(IconStrip.Get(), kStripColumns, kStripRows, i);
        IconTable->SetCellImage(i % 8, i / 8, icon.Get());
    }
    if (IconStrip)
        IconTable->SetCellSize({IconStrip->Params.Width / kStripColumns,
                                IconStrip->Params.Height / kStripRows}, {15, 15});
    IconTable->Layout();
    SelectAllButton = FrameButtonFactory(CreateChildFrame(), u"btnselectall");
    if (TFrameCaption* c = SelectAllButton->GetCaption()) {
        if (TRef<TImage> mark = CutStripIcon(IconStrip.Get(), kStripColumns, kStripRows,
                                             kSelectAllIcon))
            c->AddImage(mark.Get(), true);
        c->SetText(GetTranslation(u"Effects", u"btnselectall", u"Select All?"));
    }
    SelectAllButton->SetTabStop(false);
    SelectAllButton->GetEvents()->Add(fcClick, this);

    // Layout: the top panel's buttons left to right, the table and Select All below.
    const int32_t tableW = IconTable->GetPreferredWidth(), tableH = IconTable->GetHeightForWidth(0);
    int32_t x = m;
    for (TFrameButton* b : {EditButton, CopyButton, PasteButton, RemoveButton}) {
        // The remove button shows a picture instead of text and gets a fixed width; the others are
        // at least 40 wide before scaling, however short their translation.
        int32_t w = b == RemoveButton ? ScaleX(24) : std::max(b->GetPreferredWidth(), ScaleX(40));
        const int32_t bh = std::min(ScaleY(24), h);
        // The buttons are centred in the band: at scale 1 a height of 24 in a band of 40 puts
        // their top at 8.
        b->SetBoundsRect({x, (h - bh) / 2, x + w, (h - bh) / 2 + bh});
        x += w + g;
    }
    // x already includes a gap after the last button, which is swapped for the right margin. With
    // widths 40, 40, 40 and 24 at scale 1, x ends at 166 and the width is 173, unless the table
    // needs more.
    const int32_t width = std::max(x - g + m, tableW + 2 * m);
    TopPanel->SetBoundsRect({0, 0, width, h});
    IconTable->SetBoundsRect({m, h + m, m + tableW, h + m + tableH});
    const int32_t selW = std::max(SelectAllButton->GetPreferredWidth(), ScaleX(100));
    const int32_t selTop = h + m + tableH + m, selH = ScaleY(24);
    SelectAllButton->SetBoundsRect({m, selTop, m + selW, selTop + selH});
    SetSize(width, selTop + selH + m);
    // The table is listened to last, so no change raised while it is being built can count as an
    // answer.
    IconTable->GetEvents()->Add(fcChange, this);
    FListening = true;
}

void TBtnIconComboHelper::ShowAt(TFrameButton* cell)
{
    if (!cell || !IconTable)
        return;
    const bool listened = FListening;
    // Setting the pressed states below could raise fcChange, which HandleEvent would take for the
    // user's pick, so the listener is removed first and restored before the popup opens.
    if (FListening)
        IconTable->GetEvents()->Remove(fcChange, this);
    FListening = false;
    IconTable->SetAllDown(false);
    SelectAllButton->SetDown(false);
    RemoveButton->SetDown(false);
    PasteButton->SetEnabled(IsEffectOnClipboard());
    int32_t icon = kEmptyCellIcon;
    // A cell whose name is not a number is shown as an empty cell.
    if (!ParseSmallInt(cell->GetName(), icon))
        icon = kEmptyCellIcon;
    // The current state appears as a pressed button: Remove for an empty cell, Select All for its
    // mark, otherwise the icon itself. Numbers outside the table press nothing.
    if (icon == kEmptyCellIcon)
        RemoveButton->SetDown(true);
    else if (icon == kSelectAllIcon)
        SelectAllButton->SetDown(true);
    else if (icon >= 0 && icon < int32_t(IconTable->Buttons.size()))
        IconTable->Buttons[size_t(icon)]->SetDown(true);
    // Closing the menu without a pick leaves this value, so a caller can tell it from an answer.
    Choice = icmNothing;
    if (listened) {
        IconTable->GetEvents()->Add(fcChange, this);
        FListening = true;
    }
    PopupAtControl(cell, false, false);
}

void TBtnIconComboHelper::Answer(int32_t choice)
{
    // The choice is stored before Close, so code that runs on closing already finds it.
    Choice = choice;
    if (IsShown())
        Close();
}

void TBtnIconComboHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TPopupForm::HandleEvent(sender, code, param);
    if (code == fcChange && IconTable && sender == IconTable) {
        // With no button down the answer is icmNothing; otherwise the index of the pressed button
        // is the icon number.
        int32_t pressed = icmNothing;
        for (size_t i = 0; i < IconTable->Buttons.size(); ++i)
            if (IconTable->Buttons[i]->GetDown())
                pressed = int32_t(i);
        Answer(pressed);
        return;
    }
    if (code != fcClick)
        return;
    // Edit, Copy and Paste answer with action codes, while Remove and Select All answer with icon
    // numbers. Both kinds share Choice, so the codes must stay apart from the icon numbers.
    if (sender == EditButton)
        Answer(icmEdit);
    else if (sender == CopyButton)
        Answer(icmCopy);
    else if (sender == PasteButton)
        Answer(icmPaste);
    else if (sender == RemoveButton)
        Answer(kEmptyCellIcon);
    else if (sender == SelectAllButton)
        Answer(kSelectAllIcon);
}

// --- preset list ---------------------------------------------------------------------------------

const char16_t* const kBuiltInButtonPresets[5] = {
    u"type:buttons;col:3;row:3;used:111121111;icons:0-1-2-3-17-4-5-6-7",
    u"type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-",
    u"type:buttons;col:3;row:2;used:010111;icons:-1--3-6-4",
    u"type:buttons;col:3;row:3;used:111121111;icons:7-6-5-4-17-3-2-1-0",
    u"type:buttons;col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15",
};

void TFrameIconDrawer::Dispose()
{
    Normal.Reset();
    Hot.Reset();
    TFrameControl::Dispose();
}

// The control takes the size of the normal picture; a null one leaves the size alone, which is why
// SetDeletable sets a size itself in that case.
void TFrameIconDrawer::SetImages(TImage* normal, TImage* hot)
{
    Normal = TRef<TImage>::Share(normal);
    Hot = TRef<TImage>::Share(hot);
    if (normal)
        SetSize(normal->Params.Width, normal->Params.Height);
    Invalidate();
}

void TFrameIconDrawer::Paint(TDrawSurfaceEx* surface)
{
    // Without a hot picture the normal one is drawn in the hovered and pressed states too. The
    // offsets centre a picture whose size differs from the control.
    TImage* image = State != 0 && Hot ? Hot.Get() : Normal.Get();
    if (image)
        surface->DrawImageAt(image, {0, 0, Width(), Height()},
                             (Width() - image->Params.Width) / 2,
                             (Height() - image->Params.Height) / 2);
}

// State is 0 when idle, 1 when hovered and 2 when pressed. A left press fires the click at once
// and does not go on to the base class.
void TFrameIconDrawer::MouseEvent(TMouseEx& mouse)
{
    uint8_t state = State;
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        state = 2;
        if (State != state) {
            State = state;
            Invalidate();
        }
        // Nothing touches this object after the click is fired, because the handler may remove the
        // preset that contains it.
        FireEvent(fcClick, nullptr);
        return;
    }
    // Moving with the left button held still counts as pressed; a release drops back to hovered,
    // whatever the other buttons do.
    state = (mouse.Shift & ssLeft) ? 2 : 1;
    if (mouse.Kind == fkUp)
        state = 1;
    if (state != State) {
        State = state;
        Invalidate();
        if (auto* owner = dynamic_cast<TFramePresetControl*>(Parent()))
            owner->Invalidate();  // its frame follows the icon's hover
    }
    TFrameControl::MouseEvent(mouse);
}

// The parent is repainted too, since its frame colour depends on this state.
void TFrameIconDrawer::MouseLeave()
{
    if (State != 0) {
        State = 0;
        Invalidate();
        if (auto* owner = dynamic_cast<TFramePresetControl*>(Parent()))
            owner->Invalidate();
    }
    TFrameControl::MouseLeave();
}

int32_t TFrameIconDrawer::GetPreferredWidth()
{
    return Normal ? Normal->Params.Width : Width();
}

int32_t TFrameIconDrawer::GetHeightForWidth(int32_t)
{
    return Normal ? Normal->Params.Height : Height();
}

void TFramePresetControl::Dispose()
{
    Strip.Reset();
    Table = nullptr;
    Cover = nullptr;
    DeleteIcon = nullptr;
    TFrameControl::Dispose();
}

// Rebuilds the picture of a preset from its text. The table and the cover are created on the first
// call and refilled on later ones, so the text can be changed at will.
void TFramePresetControl::SetText(const UnicodeString& text)
{
    PresetText = text;
    int32_t cols = 1, rows = 1;
    // A missing or unreadable count becomes 1, and the clamp below keeps the grid between one cell
    // and the largest allowed side.
    if (!ParseSmallInt(VariantTypeValue(text, u"col"), cols))
        cols = 1;
    if (!ParseSmallInt(VariantTypeValue(text, u"row"), rows))
        rows = 1;
    cols = std::clamp(cols, 1, kMaxVariantTableSide);
    rows = std::clamp(rows, 1, kMaxVariantTableSide);
    if (!Strip)
        Strip = GetDirectionStrip(1.0);  // always the 160 x 60 strip
    if (!Table) {
        Table = CreateButtonTable(CreateChildFrame(), u"presettable");
        Table->SetPosition(2, 2);
        Table->SetMultiSelect(false);
        // The cover is stretched over the whole tile by Resize, and its mouse events, sent to this
        // control, drive the highlight and the click.
        Cover = CreateFramePanel(CreateChildFrame(), u"cover");
        Cover->GetEvents()->Add(fcMouseEvent, this);
        Cover->GetEvents()->Add(fcMouseLeave, this);
    }
    Table->SetGrid(cols, rows);
    Table->SetGap(1);
    const std::vector<UnicodeString> icons = SplitVariantFields(VariantTypeValue(text, u"icons"), u'-');
    for (int32_t i = 0; i < cols * rows; ++i) {
        int32_t icon = -1;
        // Empty, missing or unreadable fields mean no icon, and the cell is hidden below. In
        // "-1--3" the cells 0 and 2 are hidden, while 1 and 3 show icons 1 and 3.
        if (size_t(i) >= icons.size() || !ParseSmallInt(icons[size_t(i)], icon))
            icon = -1;
        TRef<TImage> picture;
        if (icon >= 0)
            picture = CutStripIcon(Strip.Get(), kStripColumns, kStripRows, icon);
        Table->SetCellImage(i % cols, i / cols, picture.Get());
        if (TFrameButton* b = Table->GetButton(i % cols, i / cols))
            b->SetVisible(bool(picture));
    }
    if (Strip)
        Table->SetCellSize({Strip->Params.Width / kStripColumns,
                            Strip->Params.Height / kStripRows}, {0, 0});
    // The table is sized before the tile, because the tile's preferred size is the table's plus a
    // border.
    Table->SetSize(Table->GetPreferredWidth(), Table->GetHeightForWidth(0));
    Table->Layout();
    SetSize(GetPreferredWidth(), GetHeightForWidth(0));
    // Called directly so that cover, table and delete icon are placed even if the tile kept its
    // size.
    Resize();
}

// May be called repeatedly; the icon is made once. A click on it arrives in HandleEvent and leaves
// as fcPresetDelete, so this control does not delete itself.
void TFramePresetControl::SetDeletable()
{
    if (DeleteIcon)
        return;
    DeleteIcon = HandToParent(new TFrameIconDrawer(CreateChildFrame()), u"delete");
    TRef<TImage> normal = GetControlPicture(u"DeleteNormal");
    TRef<TImage> hot = GetControlPicture(u"DeleteHot");
    DeleteIcon->SetImages(normal.Get(), hot.Get());
    // Without a picture the icon would have no size of its own, so it gets a small area that can
    // still be clicked.
    if (!normal)
        DeleteIcon->SetSize(ScaleX(11), ScaleY(11));
    DeleteIcon->GetEvents()->Add(fcClick, this);
    Resize();
}

int32_t TFramePresetControl::GetPreferredWidth()
{
    // The 4 pixels are a border of 2 on both sides: a table 30 wide gives a tile of 34, and Resize
    // then centres it at 2.
    return (Table ? Table->Width() : 0) + 4;
}

int32_t TFramePresetControl::GetHeightForWidth(int32_t)
{
    return (Table ? Table->Height() : 0) + 4;
}

// The delete icon sits in the top right corner, 2 scaled pixels from both edges; the table is
// centred in whatever size the list gave the tile.
void TFramePresetControl::Resize()
{
    if (Cover)
        Cover->SetBoundsRect({0, 0, Width(), Height()});
    if (Table)
        Table->SetPosition((Width() - Table->Width()) / 2, (Height() - Table->Height()) / 2);
    if (DeleteIcon) {
        const int32_t m = ScaleX(2);
        DeleteIcon->SetPosition(Width() - m - DeleteIcon->Width(), m);
    }
    TFrameControl::Resize();
}

void TFramePresetControl::Paint(TDrawSurfaceEx* surface)
{
    const TControlStyles* styles = GetStyles();
    surface->FillRect({0, 0, Width(), Height()}, Fill);
    // The delete icon's hover lights the frame as well, since the mouse is then over the icon and
    // the cover reports nothing for it.
    const bool hot = Highlight == 1 || (DeleteIcon && DeleteIcon->State != 0);
    TColor32 frame = Highlight == 2 ? 0xFF2F6FC0u : hot ? 0xFF78A8E0u : 0xFFC8C8C8u;
    // The colour from the style is used for an idle tile; hovered and pressed frames keep their
    // fixed blues.
    if (styles && styles->Store && Highlight == 0 && !hot)
        frame = styles->Store->RampColor(0.3);
    const int32_t w = Width(), h = Height();
    surface->FillRect({0, 0, w, 1}, frame);
    surface->FillRect({0, h - 1, w, h}, frame);
    surface->FillRect({0, 0, 1, h}, frame);
    surface->FillRect({w - 1, 0, w, h}, frame);
}

void TFramePresetControl::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Cover && code == fcMouseEvent && param) {
        auto* mouse = static_cast<TMouseEx*>(param);
        // The highlight is 2 while the left button is down and 1 for plain hovering; Paint picks
        // the frame colour from it.
        const uint8_t h = (mouse->Shift & ssLeft) || (mouse->Kind == fkDown && mouse->Button == fbLeft) ? 2 : 1;
        if (h != Highlight) {
            Highlight = h;
            Invalidate();
        }
        if (mouse->Kind == fkDown && mouse->Button == fbLeft) {
            // A handler of the click may release the tile, so this reference keeps it alive until
            // the method returns.
            auto keep = TRef<TFramePresetControl>::Share(this);
            FireEvent(fcClick, nullptr);
        }
        return;
    }
    if (sender == Cover && code == fcMouseLeave) {
        if (Highlight != 0) {
            Highlight = 0;
            Invalidate();
        }
        return;
    }
    if (sender == DeleteIcon && code == fcClick) {
        // TPresetHelper deletes this tile from its list while handling the event, so the reference
        // must outlive the call.
        auto keep = TRef<TFramePresetControl>::Share(this);
        FireEvent(fcPresetDelete, nullptr);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// Scales by the button while one is bound, then by the popup, and returns the pixels unscaled when
// neither exists.
int32_t TPresetHelper::Px(int32_t pixels) const
{
    if (Button)
        return Button->ScaleX(pixels);
    return Popup ? Popup->ScaleX(pixels) : pixels;
}

void TPresetHelper::Dispose()
{
    if (Button) {
        // The button can outlive the helper, so its events must stop pointing here.
        Button->GetEvents()->Remove(fcClick, this);
        Button->GetEvents()->Remove(fcDestroy, this);
        Button = nullptr;
    }
    OnChosen = nullptr;
    Entries.clear();
    ListView = nullptr;
    if (Popup) {
        // The close callback holds a plain pointer to this helper, so it is removed before the
        // popup goes away.
        Popup->OnClose = nullptr;
        // The popup is released through its form services. The pointer is fetched while Popup is
        // still set, and Popup is cleared before Free, so code that runs meanwhile sees no popup.
        TFormServices* services = Popup->FormServices;
        Popup = nullptr;
        Free(services);
    }
    TEventHandler::Dispose();
}

// The popup is built on the first opening. Presets added before that exist as entries without
// tiles, and the loop here makes their tiles.
void TPresetHelper::EnsurePopup()
{
    if (Popup)
        return;
    Popup = CreatePopup<TPopupForm>(psmCurrent);
    ListView = CreateVirtualListView(Popup, u"presetlist");
    ListView->SetGridMode(true);
    const int32_t m = Px(4);
    ListView->SetMargins({m, m, m, m});
    ListView->SetBackgroundColor(Background);
    ListView->BeginUpdate();
    for (int32_t i = 0; i < GetCount(); ++i)
        MakeTile(i);
    ListView->EndUpdate(0);
    FitPopup();
}

// The entry must already stand at this index in Entries, as the text and the delete flag are read
// from it and the list item is inserted at the same place to keep both in step.
void TPresetHelper::MakeTile(int32_t index)
{
    TEntry& e = Entries[size_t(index)];
    auto* tile = HandToParent(new TFramePresetControl(ListView->CreateChildFrame()), u"preset");
    tile->Fill = Background;
    tile->SetText(e.Text);
    if (e.Deletable)
        tile->SetDeletable();
    tile->SetSize(tile->GetPreferredWidth(), tile->GetHeightForWidth(0));
    tile->GetEvents()->Add(fcClick, this);
    tile->GetEvents()->Add(fcPresetDelete, this);
    e.Tile = tile;
    const int32_t m = Px(4);
    // The largest tile sets the size for the whole list, and it does not shrink after a deletion.
    // At scale 1 a tile 34 wide gives items of 42.
    FItemSize = {std::max(FItemSize.Width, tile->Width() + 2 * m),
                 std::max(FItemSize.Height, tile->Height() + 2 * m)};
    ListView->InsertItem(index, tile);
    ListView->SetItemSize(FItemSize);
}

void TPresetHelper::FitPopup()
{
    if (!Popup || !ListView)
        return;
    const int32_t m = Px(4);
    const int32_t bar = Px(16);
    // Room for three items, their gaps, the margins and a scroll bar: at scale 1 and items 42 wide
    // this is 126 + 16 + 8 + 16 = 166.
    const int32_t width = 3 * FItemSize.Width + 4 * m + 2 * m + bar;
    // The list gets its final width before its height is measured. The result is then held between
    // 24 and 400 scaled pixels, and longer lists have to scroll.
    ListView->SetBoundsRect(TRect{0, 0, width, Px(400)});
    const int32_t height =
        std::clamp(ListView->GetHeightForWidth(width) + 2 * m, Px(24), Px(400));
    ListView->SetBoundsRect(TRect{0, 0, width, height});
    Popup->SetSize(width, height);
}

// Moves the helper to another button, or to none. The button must be set before the built-in
// presets are added, because AddPreset refuses to work without one.
void TPresetHelper::BindButton(TFrameButton* button)
{
    if (Button) {
        Button->GetEvents()->Remove(fcClick, this);
        Button->GetEvents()->Remove(fcDestroy, this);
    }
    Button = button;
    if (!Button)
        return;
    Button->GetEvents()->Add(fcClick, this);
    Button->GetEvents()->Add(fcDestroy, this);
    AddDropDownArrow(Button->GetCaption());
    // Binding again does not double the built-in presets, since AddPreset turns down a text it
    // already holds.
    for (int32_t i = 0; i < 5; ++i)
        AddPreset(i, kBuiltInButtonPresets[i], false);
}

void TPresetHelper::SetBackground(TColor32 color)
{
    Background = color;
    if (ListView)
        ListView->SetBackgroundColor(color);
    // Tiles already made are recoloured here; entries without a tile take Background when MakeTile
    // runs.
    for (TEntry& e : Entries)
        if (e.Tile) {
            e.Tile->Fill = color;
            e.Tile->Invalidate();
        }
}

// Returns false when no button is bound, the text is not a valid preset or an equal text is
// already listed. The comparison ignores case.
bool TPresetHelper::AddPreset(int32_t index, const UnicodeString& text, bool deletable)
{
    if (!Button || !IsValidButtonPreset(text))
        return false;
    for (const TEntry& e : Entries)
        if (SameText(e.Text, text))
            return false;
    // An index outside the list is moved to the nearest end, so -1 inserts at the front and a
    // large number appends.
    const int32_t at = std::clamp(index, 0, GetCount());
    Entries.insert(Entries.begin() + at, TEntry{text, deletable, nullptr});
    // Before the first opening there is no list view, and EnsurePopup will make the tile later.
    if (ListView) {
        ListView->BeginUpdate();
        MakeTile(at);
        ListView->EndUpdate(0);
        FitPopup();
    }
    return true;
}

void TPresetHelper::Open()
{
    if (!Button)
        return;
    EnsurePopup();
    // Closing the popup without a pick also calls OnChosen, and an empty Chosen is how the
    // receiver recognises that.
    Chosen.clear();
    Popup->OnClose = [this](TPopupForm*) {
        if (OnChosen)
            OnChosen(this);
    };
    FitPopup();
    Popup->PopupAtControl(Button, false, false);
}

void TPresetHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Button && sender == Button) {
        // A dying button is just forgotten; its events are not touched any more.
        if (code == fcDestroy)
            Button = nullptr;
        else if (code == fcClick)
            Open();
        return;
    }
    auto at = Entries.end();
    // A sender that is not one of the tiles leaves the iterator at the end and is passed to the
    // base class.
    if (auto* tile = dynamic_cast<TFramePresetControl*>(sender))
        at = std::find_if(Entries.begin(), Entries.end(),
                          [tile](const TEntry& e) { return e.Tile == tile; });
    if (at == Entries.end()) {
        TEventHandler::HandleEvent(sender, code, param);
        return;
    }
    if (code == fcClick) {
        Chosen = at->Text;
        if (OnChosen)
            OnChosen(this);
        if (Popup && Popup->IsShown()) {
            // Closing must not report the choice a second time.
            auto chosen = std::move(OnChosen);
            // A moved-from std::function may still hold a target, so it is emptied explicitly; the
            // close callback then finds nothing to call, and the handler is put back afterwards.
            OnChosen = nullptr;
            Popup->Close();
            OnChosen = std::move(chosen);
        }
    } else if (code == fcPresetDelete) {
        // The index is worked out first, because erasing invalidates the iterator and the list
        // view still needs the position.
        const int32_t index = int32_t(at - Entries.begin());
        Entries.erase(at);
        if (ListView)
            ListView->Delete(index, true);
        FitPopup();
    }
}

// The helper lives as a tag of the button and is bound just when it is made, so later calls return
// it with the presets added or deleted so far.
TPresetHelper* PresetHelperOf(TFrameButton* button)
{
    if (!button)
        return nullptr;
    TPresetHelper* helper = button->FindTag<TPresetHelper>();
    if (!helper) {
        TRef<TPresetHelper> made = New<TPresetHelper>();
        button->AddTag(made.Get());
        helper = made.Get();
        helper->BindButton(button);
    }
    return helper;
}

// --- renamed list rows ---------------------------------------------------------------------------

UnicodeString CleanVariantCaption(const UnicodeString& caption)
{
    UnicodeString out = caption;
    // Separators are replaced by spaces, not removed, so words stay apart: "a:b;c" becomes "a b
    // c".
    for (char16_t& c : out)
        if (c == u'|' || c == u';' || c == u',' || c == u':')
            c = u' ';
    return out;
}

TEffectListItem::TEffectListItem(TFrameList* list, int32_t index) : TFrameListItem(list, index)
{
    // An empty strut keeps the row at least 25 pixels high.
    TFrameCaption* caption = GetCaption();
    TFramePanel* strut = CreateFramePanel(caption->CreateChildFrame(), u"");
    strut->SetSize(ScaleX(3), ScaleY(25));
    GetEvents()->Add(fcClick, this);  // a click delivered to the row starts renaming
}

// The edit field is kept after its first use and merely hidden, so its visibility tells whether a
// rename is running.
bool TEffectListItem::Renaming() const
{
    return NameEdit && NameEdit->GetVisible();
}

void TEffectListItem::StartRename()
{
    TFrameCaption* caption = GetCaption();
    if (!NameEdit) {
        NameEdit = CreateFrameEdit(CreateChildFrame());
        NameEdit->GetEvents()->Add(fcFocusChanged, this);
        // Keys and focus changes of the inner editor are reported by that editor, so it is
        // listened to as well as the field around it.
        if (NameEdit->Editor) {
            NameEdit->Editor->GetEvents()->Add(fcKeyEvent, this);
            NameEdit->Editor->GetEvents()->Add(fcFocusChanged, this);
        }
    }
    const TRect r = caption->GetBoundsRect();
    // The field runs to a right margin equal to the left one: in a row 200 wide a caption from 10
    // to 80 gets a field of 180. It is not made narrower than the caption.
    const int32_t w = std::max(Width() - 2 * r.Left, r.Right - r.Left);
    NameEdit->SetBoundsRect({r.Left, r.Top, r.Left + w, r.Bottom});
    // The text is filled in before the field is shown and focused, so the rename starts from the
    // current caption.
    NameEdit->SetText(caption->GetText());
    NameEdit->SetVisible(true);
    NameEdit->SetFocus();
}

void TEffectListItem::Commit()
{
    // Hiding the field can move the focus and lead back here; by then it is invisible, so the
    // second call ends at once.
    if (!NameEdit || !NameEdit->GetVisible())
        return;
    const UnicodeString text = CleanVariantCaption(NameEdit->GetText());
    NameEdit->SetVisible(false);
    TFrameCaption* caption = GetCaption();
    // A name of nothing but spaces or an unchanged one is dropped without calling OnRenamed.
    if (text.find_first_not_of(u' ') == UnicodeString::npos || text == caption->GetText())
        return;
    caption->SetText(text);
    if (OnRenamed)
        OnRenamed(this);
}

void TEffectListItem::KeyEvent(TKeyboardData& key)
{
    // vkF1 + 1 is the F2 key. While a rename is running the key goes to the base class.
    if (key.Kind == kdKeyDown && key.Key == vkF1 + 1 && !Renaming()) {
        key.Handled = true;
        StartRename();
        return;
    }
    TFrameListItem::KeyEvent(key);
}

void TEffectListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameListItem::HandleEvent(sender, code, param);
    if (NameEdit && code == fcFocusChanged &&
        (sender == NameEdit || sender == static_cast<TRefObject*>(NameEdit->Editor))) {
        // Focus moving between the field and its inner editor stays within the rename; once
        // neither has it, the text is committed.
        if (!NameEdit->Focused() && !(NameEdit->Editor && NameEdit->Editor->Focused()))
            Commit();
        return;
    }
    if (NameEdit && sender == NameEdit->Editor && code == fcKeyEvent && param) {
        auto& key = *static_cast<TKeyboardData*>(param);
        if (key.Kind != kdKeyDown)
            return;
        // Escape puts the old caption back first, so Commit finds the same text, provided it holds
        // no separators, and just hides the field.
        if (key.Key == vkEscape)
            NameEdit->SetText(GetCaption()->GetText());
        if (key.Key == vkEscape || key.Key == vkReturn) {
            key.Handled = true;
            Commit();
            // The focus returns to the row after the field is hidden, so the keyboard keeps
            // working in the list.
            SetFocus();
        }
        return;
    }
    // This test keeps a further click on the row from resetting the text being typed.
    if (sender == this && code == fcClick && !Renaming())
        StartRename();
}

}  // namespace kov
