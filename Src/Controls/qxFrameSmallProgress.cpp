// qxFrameSmallProgress - the small progress bar.
#include "qxFrameSmallProgress.h"
#include "qxControlPictures.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Draws a progress bar whose fill edge moves in eighths of a pixel, with the label coloured
// separately on either side of that edge. The theme renders the empty and filled parts per bar
// size and counts the bars using them; Resize swaps a bar's pair and Dispose gives it back.
// SetPercent turns a value into label text and a fill edge and drops what depended on the old
// ones, and Paint rebuilds the edge pieces when it needs them. CreateSmallProgress finds or makes
// the theme kept in the style item.
void LoadProgressPatch(TNinePatchList& list, const char16_t* picture)
{
    TRef<TImage> image = GetControlPicture(picture);
    const int32_t i = NinePatchListAppend(list);
    if (image)
        NinePatchLoad(list[i], image->GetBitmap(), 1, 2, 1, 2);
}

}  // namespace

// --- TSmallProgressTheme ---------------------------------------------------------------------

TSmallProgressTheme::TSmallProgressTheme()
{
    Cache.reserve(4);
    LoadProgressPatch(EmptyPatches, u"ProgressEmpty");
    LoadProgressPatch(FilledPatches, u"ProgressFilled");
}

void TSmallProgressTheme::Dispose()
{
    NinePatchListClear(EmptyPatches);
    NinePatchListClear(FilledPatches);
    Cache.clear();
    CacheIndex.clear();
    TRefObject::Dispose();
}

TProgressImages TSmallProgressTheme::AcquireImages(int32_t w, int32_t h)
{
    if (w < 1 || h < 1)
        return {};
    // The comma keeps sizes apart that would otherwise run together: 1 x 12 gives "1,12" and 11 x
    // 2 gives "11,2".
    const UnicodeString key = IntToStr(w) + u"," + IntToStr(h);
    auto it = CacheIndex.find(key);
    int32_t index = 0;
    if (it == CacheIndex.end()) {
        index = int32_t(Cache.size());
        TCacheEntry e;
        // Ids are the index plus one, which leaves 0 for the empty entry. Slots stay in Cache
        // until Dispose, so an Id handed out keeps its meaning.
        e.Id = index + 1;
        Cache.push_back(e);
        CacheIndex[key] = index;
    } else {
        index = it->second;
    }
    TCacheEntry& e = Cache[size_t(index)];
    // True for a new slot and for one whose last user has left; both need rendering before they
    // are handed out.
    if (e.UseCount == 0) {
        e.Filled = CreateNinePatchListBitmap(w, h, FilledPatches);
        e.Empty = CreateNinePatchListBitmap(w, h, EmptyPatches);
    }
    ++e.UseCount;
    return {e.Id, e.Filled, e.Empty};
}

void TSmallProgressTheme::ReleaseImages(TProgressImages& entry)
{
    if (entry.Id == 0)
        return;
    KOV_ASSERT(entry.Id >= 1 && entry.Id <= int32_t(Cache.size()));
    TCacheEntry& e = Cache[size_t(entry.Id - 1)];
    KOV_ASSERT(e.UseCount >= 1);
    // The caller's entry is cleared only after its Id has found the slot. Doing it earlier would
    // index with -1.
    entry = {};
    // The last user frees only the pictures. The slot and its key remain for the next bar of this
    // size.
    if (--e.UseCount == 0) {
        e.Filled.Reset();
        e.Empty.Reset();
    }
}

int32_t TSmallProgressTheme::UseCount(int32_t w, int32_t h) const
{
    auto it = CacheIndex.find(IntToStr(w) + u"," + IntToStr(h));
    return it == CacheIndex.end() ? 0 : Cache[size_t(it->second)].UseCount;
}

// --- TFrameSmallProgress ---------------------------------------------------------------------

TFrameSmallProgress::TFrameSmallProgress(TDrawFrame* frame, TSmallProgressTheme* theme)
    : TFrameControl(frame)
{
    KOV_ASSERT_MSG(theme, "TFrameSmallProgress: no theme");
    Theme = TRef<TSmallProgressTheme>::Share(theme);
    UpdateLabel(false);
}

void TFrameSmallProgress::Dispose()
{
    if (Theme)
        Theme->ReleaseImages(Images);
    EdgeColumn.Reset();
    for (auto& l : FLabel)
        l = nullptr;
    TFrameControl::Dispose();
    Theme = nullptr;
}

UnicodeString TFrameSmallProgress::LabelText() const
{
    if (!Caption.empty())
        return Caption;
    if (PerMille)
        return IntToStr(Tenths) + u"\u2030";
    // Tenths 425 gives "42.5%". The two ends drop the decimal ("0%", "100%"), and WholePercent
    // cuts rather than rounds, so 999 reads "99%".
    if (WholePercent || Tenths == 0 || Tenths == 1000)
        return IntToStr(Tenths / 10) + u"%";
    return IntToStr(Tenths / 10) + u"." + IntToStr(Tenths % 10) + u"%";
}

void TFrameSmallProgress::UpdateLabel(bool invalidate)
{
    for (auto& l : FLabel)
        l = nullptr;
    // Marks the edge label as out of date too, so Paint makes it again with the new text or font.
    FEdgeEighths = -1;
    if (Frame()) {
        TFontParams font;
        GetFont(font);
        const UnicodeString text = LabelText();
        const TFColor colours[2] = {Theme->EmptyTextColour, Theme->FilledTextColour};
        for (int i = 0; i < 2; ++i) {
            font.Colors.Color = colours[i];
            font.Colors.Mode = 1;  // transparent: the bar shows around the strokes
            FLabel[i] = Frame()->CreateTextElement(text, 1, int32_t(text.size()), font, 0);
        }
    }
    if (invalidate && Frame())
        Frame()->Invalidate();
}

TFColor TFrameSmallProgress::EdgeTextColour(int32_t r) const
{
    return BlendColor3(Theme->EmptyTextColour, Theme->FilledTextColour, r * 32);
}

int32_t TFrameSmallProgress::GetFillEighths() const
{
    // The insets are left out of the scale. A width of 102 with insets of 1 gives a = 800; 42.3
    // percent gives b = 338, and the left inset makes it 346: 43 full columns and 2 eighths.
    const int64_t a = int64_t(Width() - Theme->InsetLeft - Theme->InsetRight) * 8;
    const int64_t b = std::llround(double(a) * Percent * 0.01);
    if (b <= 0)
        return 0;
    if (b < a)
        return int32_t(b + Theme->InsetLeft * 8);
    // A full bar also covers the right inset. Rounding can reach this just below 100: with a =
    // 800, 99.95 percent already rounds to 800.
    return Width() * 8;
}

void TFrameSmallProgress::SetPercent(float value)
{
    // NaN has to go before the clamp, which would let it through because its comparisons are all
    // false.
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, 0.f, 100.f);
    if (value == Percent)
        return;
    // Taken before Percent changes, since GetFillEighths reads Percent.
    const int32_t oldFill = GetFillEighths();
    Percent = value;
    const int32_t tenths = int32_t(std::nearbyint(double(value) * 10));
    if (tenths != Tenths) {
        Tenths = tenths;
        UpdateLabel(true);
    }
    // Checked apart from the label: on a wide bar the fill can move while the tenths stay, on a
    // narrow one the reverse. The edge column depends on both the column and the eighths, so any
    // move drops it.
    if (GetFillEighths() != oldFill) {
        EdgeColumn.Reset();
        if (Frame())
            Frame()->Invalidate();
    }
    Change(nullptr);
}

void TFrameSmallProgress::Resize()
{
    EdgeColumn.Reset();
    // The old pair is released first. If this bar was its only user and the size is unchanged, the
    // pair is rendered again.
    Theme->ReleaseImages(Images);
    Images = Theme->AcquireImages(Width(), Height());
    TFrameControl::Resize();
}

void TFrameSmallProgress::FontChanged(bool& descend)
{
    UpdateLabel(true);
    TFrameControl::FontChanged(descend);
}

int32_t TFrameSmallProgress::HitTest(int32_t x, int32_t y)
{
    return NoHitTest ? 0 : TFrameControl::HitTest(x, y);
}

void TFrameSmallProgress::Paint(TDrawSurfaceEx* surface)
{
    const int32_t w = Width(), h = Height();
    if (w < 1 || h < 1 || !Images.Filled || !Images.Empty)
        return;
    const int32_t f = GetFillEighths(), b = f / 8, r = f % 8;
    surface->DrawImageAt(Images.Filled.Get(), {0, 0, b, h}, 0, 0);
    surface->DrawImageAt(Images.Empty.Get(), {b, 0, w, h}, 0, 0);
    // The empty part already lies under column b, so the faded fill blends over it. A full bar has
    // no remainder and skips this.
    if (r > 0) {
        if (!EdgeColumn) {
            // The fill's column b, its alpha scaled by the covered eighths.
            const int32_t ih = Images.Filled->Params.Height;
            auto col = New<TDirectBitmap>(1, ih, A8R8G8B8);
            col->CopyRect({0, 0, 1, ih}, Images.Filled->GetBitmap(), {b, 0}, 0);
            for (int32_t y = 0; y < ih; ++y) {
                uint8_t* p = col->Row(y);
                // Only the alpha byte is scaled: with r = 2 an alpha of 255 becomes 63.
                p[3] = uint8_t(p[3] * r / 8);
            }
            EdgeColumn = CreateImageFromBitmap(col.Get(), true, u"");
        }
        surface->DrawImageAt(EdgeColumn.Get(), {b, 0, b + 1, EdgeColumn->Params.Height}, b, 0);
    }
    if (!FLabel[0])
        return;
    // All the label copies use this one position, so their strokes meet exactly where the clip
    // rectangles do.
    const int32_t tx = (w - FLabel[0]->GetWidth()) / 2;
    const int32_t ty = (h - FLabel[0]->GetMetrics().Height + 1) / 2;
    surface->DrawText(FLabel[1].Get(), {tx, ty}, {0, 0, b, h});
    if (r > 0 && Frame()) {
        // The edge colour depends on r alone, so moving the fill by whole pixels reuses this label
        // while the text stays the same.
        if (FEdgeEighths != r || !FLabel[2]) {
            TFontParams font;
            GetFont(font);
            font.Colors.Color = EdgeTextColour(r);
            font.Colors.Mode = 1;  // transparent: the bar shows around the strokes
            const UnicodeString text = LabelText();
            FLabel[2] = Frame()->CreateTextElement(text, 1, int32_t(text.size()), font, 0);
            FEdgeEighths = r;
        }
        surface->DrawText(FLabel[2].Get(), {tx, ty}, {b, 0, b + 1, h});
    }
    const int32_t restFrom = r > 0 ? b + 1 : b;
    surface->DrawText(FLabel[0].Get(), {tx, ty}, {restFrom, 0, w, h});
}

TFrameSmallProgress* CreateSmallProgress(TDrawFrame* frame)
{
    TControlStyles* styles = TFrameControl::GetFrameStyles(frame);
    KOV_ASSERT_MSG(styles, "CreateSmallProgress: no style set above the frame");
    TStyleItem* item = styles->FindStyle(u"SmallProgressTheme");
    TSmallProgressTheme* theme = nullptr;
    // A theme made for an older Serial no longer matches, so new bars get a fresh one while
    // existing bars keep the theme they hold.
    for (const TRef<TRefObject>& o : item->GetObjects())
        if (auto* t = dynamic_cast<TSmallProgressTheme*>(o.Get());
            t && t->Styles == styles && t->StylesSerial == styles->Serial)
            theme = t;
    if (!theme) {
        auto made = New<TSmallProgressTheme>();
        made->Styles = styles;
        made->StylesSerial = styles->Serial;
        // The item's list keeps the theme alive after the local reference goes, until the bar
        // takes its own.
        item->GetObjects().push_back(made);
        theme = made.Get();
    }
    auto* bar = new TFrameSmallProgress(frame, theme);
    if (bar->Parent())
        Free(bar);  // the parent holds it
    return bar;
}

}  // namespace kov
