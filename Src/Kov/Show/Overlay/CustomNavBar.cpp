// CustomNavBar - the abstract navigation bar, the bar factory and the shared drawing helpers.
#include "CustomNavBar.h"
#include "NavBar2.h"
#include "VideoNavBar.h"
#include "SysBitmap.h"
#include "qxColors.h"
#include "qxStringUtils.h"
#include <algorithm>

namespace kov {

// Supplies what the navigation bars share: the choice of a bar by its kind string, the default
// repaint, the release of bitmaps and handlers, and the rectangle, pixel and skin-text helpers.
// Both drawing functions first let MapCopy cut the request to source, destination and clip, then
// walk the rows that survive, so their loops need no bounds checks. A kind other than "video", the
// empty string included, gives the strip bar, so the factory has no unknown-kind failure.
TRef<TCustomNavBar> CreateNavBar(const UnicodeString& kind)
{
    if (kind == u"video")
        return New<TVideoNavBar>();
    return New<TNavBar>();
}

void TCustomNavBar::PaintAll()
{
    if (Bitmap && OnPaint)
        OnPaint(this, {0, 0, Bitmap->Width(), Bitmap->Height()});
}

void TCustomNavBar::Dispose()
{
    Bitmap.Reset();
    SecondBitmap.Reset();
    // Handlers may hold references of their owner: let go of them with the bar.
    OnPaint = nullptr;
    OnPaintSecond = nullptr;
    OnClick = nullptr;
    IsPlaying = nullptr;
    OnLoadImage = nullptr;
    GetDuration = nullptr;
    OnSeek = nullptr;
    OnVolume = nullptr;
    OnPlayPause = nullptr;
    IsOverExitArea = nullptr;
    TRefObject::Dispose();
}

void TCustomNavBar::SetButtons(std::span<const int32_t> values)
{
    // Copies the indexes, so the caller's span may end with the call. They are stored unchecked;
    // TNavPanel::OnBarClick tests them before use.
    EnabledButtons.assign(values.begin(), values.end());
}

TRect NavIntersect(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Disjoint inputs leave Right below Left: {0, 0, 10, 10} and {20, 0, 30, 10} give Left 20,
    // Right 10. Such results become all zeros.
    if (r.IsEmpty())
        return {};
    return r;
}

TRect NavUnion(const TRect& a, const TRect& b)
{
    // An empty side is left out, or its coordinates would stretch the result, for example to the
    // origin for {0, 0, 0, 0}.
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

TRect NavClip(const TRect& r, int32_t w, int32_t h) { return NavIntersect(r, {0, 0, w, h}); }

bool NavContains(const TRect& r, int32_t x, int32_t y)
{
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

namespace {

// The part of srcRect (cut to src) that lands inside dest and clip when its top-left goes to
// (x, y): the destination rectangle and the source's top-left for it.
bool MapCopy(const TSysBitmap* dest, int32_t x, int32_t y, const TSysBitmap* src,
             const TRect& srcRect, const TRect& clip, TRect& out, TPoint& from)
{
    if (!dest || !src)
        return false;
    const TRect s = NavClip(srcRect, src->Width(), src->Height());
    if (s.IsEmpty())
        return false;
    // Cutting the source's left or top edge moves the target by the same amount: srcRect.Left -5
    // with x 10 starts drawing at 15.
    const int64_t dx = int64_t(x) + (s.Left - srcRect.Left);
    const int64_t dy = int64_t(y) + (s.Top - srcRect.Top);
    // Targets more than 32768 pixels away draw nothing, so dx and dy fit int32_t below.
    if (dx > kMaxNavBarSide * 4 || dy > kMaxNavBarSide * 4 || dx < -kMaxNavBarSide * 4 ||
        dy < -kMaxNavBarSide * 4)
        return false;
    TRect d{int32_t(dx), int32_t(dy), int32_t(dx + s.Width()), int32_t(dy + s.Height())};
    TRect c = NavClip(clip, dest->Width(), dest->Height());
    out = NavIntersect(d, c);
    if (out.IsEmpty())
        return false;
    // What the clip took off the left or top is skipped in the source too: d.Left -4 with out.Left
    // 0 reads from s.Left + 4.
    from = {s.Left + (out.Left - d.Left), s.Top + (out.Top - d.Top)};
    return true;
}

}  // namespace

void NavBlendRect(TSysBitmap* dest, int32_t x, int32_t y, const TSysBitmap* src,
                  const TRect& srcRect, const TRect& clip)
{
    TRect out;
    TPoint from;
    if (!MapCopy(dest, x, y, src, srcRect, clip, out, from))
        return;
    for (int32_t row = out.Top; row < out.Bottom; ++row) {
        TFColorA* d = dest->Row32(row) + out.Left;
        const TFColorA* s = src->Row32(from.Y + row - out.Top) + from.X;
        for (int32_t i = 0; i < out.Width(); ++i) {
            const uint32_t sa = s[i].a;
            if (sa == 0)
                continue;
            // Here the formula below would give the source pixel unchanged, so it is copied
            // without the divisions.
            if (sa == 255 || d[i].a == 0) {
                d[i] = s[i];
                continue;
            }
            // Straight alpha "over": both colours weighted by their share of the result.
            const uint32_t da = d[i].a * (255 - sa) / 255;
            // sa is at least 1 here, so oa is never zero. Example: sa 128 over an opaque pixel
            // gives da 127 and oa 255; colours 200 over 100 give 38427 / 255 = 150.
            const uint32_t oa = sa + da;
            d[i].b = uint8_t((s[i].b * sa + d[i].b * da + oa / 2) / oa);
            d[i].g = uint8_t((s[i].g * sa + d[i].g * da + oa / 2) / oa);
            d[i].r = uint8_t((s[i].r * sa + d[i].r * da + oa / 2) / oa);
            d[i].a = uint8_t(oa);
        }
    }
}

void NavCopyRect(TSysBitmap* dest, int32_t x, int32_t y, const TSysBitmap* src,
                 const TRect& srcRect, const TRect& clip)
{
    TRect out;
    TPoint from;
    if (!MapCopy(dest, x, y, src, srcRect, clip, out, from))
        return;
    for (int32_t row = out.Top; row < out.Bottom; ++row)
        std::copy_n(src->Row32(from.Y + row - out.Top) + from.X, out.Width(),
                    dest->Row32(row) + out.Left);
}

std::vector<UnicodeString> SplitSkinValues(const UnicodeString& text)
{
    std::vector<UnicodeString> out;
    UnicodeString cur;
    bool quoted = false;
    for (char16_t c : text) {
        // The quote only switches the state and is still added to the value below. The text
        // "a,b",c therefore gives two values, and an unclosed quote keeps the later commas as
        // text.
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            out.push_back(Trim(cur));
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last value is added even when empty: empty text gives one empty value, and "1," gives
    // two.
    out.push_back(Trim(cur));
    return out;
}

int32_t SkinInt(const UnicodeString& text, int32_t def) { return StrToIntDef(Trim(text), def); }

}  // namespace kov
