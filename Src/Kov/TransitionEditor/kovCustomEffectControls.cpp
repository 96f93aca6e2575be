// kovCustomEffectControls - direction strip, variant button tables, the switched-off cell helper
// and the clipboard and preset checks.
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "qxClipbrd.h"
#include "qxControlPictures.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxNinePatchUtils.h"
#include "qxStdFrameControls.h"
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

}  // namespace kov
