// kovCustomEffectControls - direction strip, variant button tables, the switched-off cell helper
// and the clipboard and preset checks.
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "qxClipbrd.h"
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

std::vector<UnicodeString> SplitVariantFields(const UnicodeString& text, char16_t separator)
{
    std::vector<UnicodeString> out;
    if (text.empty())
        return out;
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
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

bool ParseSmallInt(const UnicodeString& text, int32_t& value)
{
    const bool signed_ = !text.empty() && (text[0] == u'-' || text[0] == u'+');
    const bool negative = signed_ && text[0] == u'-';
    size_t i = signed_ ? 1 : 0;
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
    icon->CopyRect({0, 0, w, h}, pixels, {index % columns * w, index / columns * h}, 0);
    return ImageFromBitmap(icon.Get(), true, strip->Params.FileName);
}

TRef<TImage> GetDirectionStrip(double scale)
{
    const std::vector<TRef<TImage>> strips = GetEffectAtlases();
    if (strips.empty())
        return {};
    return strips[std::min(size_t(ScaleStepOf(scale)), strips.size() - 1)];
}

void SetupButtonTableCells(TFrameButtonTable* table, int32_t columns, int32_t rows, TImage* strip,
                           const UnicodeString& used, const UnicodeString& icons)
{
    if (!table)
        return;
    columns = std::clamp(columns, 0, kMaxVariantTableSide);
    rows = std::clamp(rows, 0, kMaxVariantTableSide);
    table->SetGrid(columns, rows);
    const std::vector<UnicodeString> fields = SplitVariantFields(icons, u'-');
    for (int32_t i = 0; i < columns * rows; ++i) {
        TFrameButton* cell = table->GetButton(i % columns, i / columns);
        if (!cell)
            continue;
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
            if (number)
                picture = CutStripIcon(strip, kStripColumns, kStripRows, icon);
            cell->SetName(DecimalText(number ? icon : kEmptyCellIcon));
        } else if (digit == 2) {
            picture = CutStripIcon(strip, kStripColumns, kStripRows, kSelectAllIcon);
            cell->SetName(DecimalText(kSelectAllIcon));
        }
        table->SetCellImage(i % columns, i / columns, picture.Get());
    }
    if (strip && strip->Params.Width >= kStripColumns) {
        const int32_t side = strip->Params.Width / kStripColumns;
        table->SetCellSize({side, side}, {15, 15});
    }
    table->Layout();
}

// --- switched-off cells ------------------------------------------------------------------------

void TButtonTableMouseHelper::Subscribe(TFrameButtonTable* table)
{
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
        if (HotButton && !WasEnabled && !HotButton->GetDown())
            HotButton->SetEnabled(false);
        HotButton = nullptr;
        WasEnabled = true;
        return;
    case fcDestroy:
        if (button == HotButton)
            HotButton = nullptr;
        std::erase(Heard, button);
        return;
    default:
        return;
    }
}

TButtonTableMouseHelper* ButtonTableMouseHelperOf(TFrameButtonTable* table)
{
    if (!table)
        return nullptr;
    TButtonTableMouseHelper* helper = table->FindTag<TButtonTableMouseHelper>();
    if (!helper) {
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
    auto doc = New<TIniFile>();
    TIniSection* section = doc->ForceSection(slide->GetName());
    section->Assign(slide);
    CopyIniToClipboard(doc.Get(), kEffectClipboardHeader);
}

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

void TBtnIconComboHelper::InitControls()
{
    TPopupForm::InitControls();
    const int32_t m = ScaleX(10), g = ScaleX(3), h = ScaleY(40);
    const TControlStyles* styles = GetStyles();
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
        int32_t w = b == RemoveButton ? ScaleX(24) : std::max(b->GetPreferredWidth(), ScaleX(40));
        const int32_t bh = std::min(ScaleY(24), h);
        b->SetBoundsRect({x, (h - bh) / 2, x + w, (h - bh) / 2 + bh});
        x += w + g;
    }
    const int32_t width = std::max(x - g + m, tableW + 2 * m);
    TopPanel->SetBoundsRect({0, 0, width, h});
    IconTable->SetBoundsRect({m, h + m, m + tableW, h + m + tableH});
    const int32_t selW = std::max(SelectAllButton->GetPreferredWidth(), ScaleX(100));
    const int32_t selTop = h + m + tableH + m, selH = ScaleY(24);
    SelectAllButton->SetBoundsRect({m, selTop, m + selW, selTop + selH});
    SetSize(width, selTop + selH + m);
    IconTable->GetEvents()->Add(fcChange, this);
    FListening = true;
}

void TBtnIconComboHelper::ShowAt(TFrameButton* cell)
{
    if (!cell || !IconTable)
        return;
    const bool listened = FListening;
    if (FListening)
        IconTable->GetEvents()->Remove(fcChange, this);
    FListening = false;
    IconTable->SetAllDown(false);
    SelectAllButton->SetDown(false);
    RemoveButton->SetDown(false);
    PasteButton->SetEnabled(IsEffectOnClipboard());
    int32_t icon = kEmptyCellIcon;
    if (!ParseSmallInt(cell->GetName(), icon))
        icon = kEmptyCellIcon;
    if (icon == kEmptyCellIcon)
        RemoveButton->SetDown(true);
    else if (icon == kSelectAllIcon)
        SelectAllButton->SetDown(true);
    else if (icon >= 0 && icon < int32_t(IconTable->Buttons.size()))
        IconTable->Buttons[size_t(icon)]->SetDown(true);
    Choice = icmNothing;
    if (listened) {
        IconTable->GetEvents()->Add(fcChange, this);
        FListening = true;
    }
    PopupAtControl(cell, false, false);
}

void TBtnIconComboHelper::Answer(int32_t choice)
{
    Choice = choice;
    if (IsShown())
        Close();
}

void TBtnIconComboHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TPopupForm::HandleEvent(sender, code, param);
    if (code == fcChange && IconTable && sender == IconTable) {
        int32_t pressed = icmNothing;
        for (size_t i = 0; i < IconTable->Buttons.size(); ++i)
            if (IconTable->Buttons[i]->GetDown())
                pressed = int32_t(i);
        Answer(pressed);
        return;
    }
    if (code != fcClick)
        return;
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

// --- renamed list rows ---------------------------------------------------------------------------

UnicodeString CleanVariantCaption(const UnicodeString& caption)
{
    UnicodeString out = caption;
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
        if (NameEdit->Editor) {
            NameEdit->Editor->GetEvents()->Add(fcKeyEvent, this);
            NameEdit->Editor->GetEvents()->Add(fcFocusChanged, this);
        }
    }
    const TRect r = caption->GetBoundsRect();
    const int32_t w = std::max(Width() - 2 * r.Left, r.Right - r.Left);
    NameEdit->SetBoundsRect({r.Left, r.Top, r.Left + w, r.Bottom});
    NameEdit->SetText(caption->GetText());
    NameEdit->SetVisible(true);
    NameEdit->SetFocus();
}

void TEffectListItem::Commit()
{
    if (!NameEdit || !NameEdit->GetVisible())
        return;
    const UnicodeString text = CleanVariantCaption(NameEdit->GetText());
    NameEdit->SetVisible(false);
    TFrameCaption* caption = GetCaption();
    if (text.find_first_not_of(u' ') == UnicodeString::npos || text == caption->GetText())
        return;
    caption->SetText(text);
    if (OnRenamed)
        OnRenamed(this);
}

void TEffectListItem::KeyEvent(TKeyboardData& key)
{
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
        if (!NameEdit->Focused() && !(NameEdit->Editor && NameEdit->Editor->Focused()))
            Commit();
        return;
    }
    if (NameEdit && sender == NameEdit->Editor && code == fcKeyEvent && param) {
        auto& key = *static_cast<TKeyboardData*>(param);
        if (key.Kind != kdKeyDown)
            return;
        if (key.Key == vkEscape)
            NameEdit->SetText(GetCaption()->GetText());
        if (key.Key == vkEscape || key.Key == vkReturn) {
            key.Handled = true;
            Commit();
            SetFocus();
        }
        return;
    }
    if (sender == this && code == fcClick && !Renaming())
        StartRename();
}

}  // namespace kov
