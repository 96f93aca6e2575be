// qxKovRichTextStore - run rendering of stored rich text and the duration texts.
#include "qxKovRichTextStore.h"
#include "qxGlyphCache.h"
#include "ImagingSeam.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxTextProducer2.h"
#include "qxUTF8.h"
#include "qxVectorText.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace kov::RichTextStore {

namespace {

// Glyph outlines are taken at this size and only scaled.
constexpr float kReferenceSize = 72.0f;

// Adds in 64 bits and clamps, so a baseline near the end of the 32-bit range stays at that end and
// does not wrap to the other side.
int32_t SaturatedSum(int64_t a, int64_t b)
{
    return int32_t(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- Runs ----

TKovTextRun::TKovTextRun(TKovTextStore* owner, TTextStyle* style)
    : TTextRun(style), OwnerStore(owner)
{
}

void TKovTextRun::Dispose()
{
    Image.Reset();
    TTextRun::Dispose();
}

void TKovTextRun::Changed(TTextBlock* block)
{
    TTextRun::Changed(block);
    // The image shows the old text or style; without it RenderRun draws the run anew on its next
    // pass.
    Image.Reset();
}

void TKovTextRun::SetPlacement(int32_t x, int32_t line)
{
    X = x;
    LineIndex = line;
}

TRunPlacement TKovTextRun::GetPlacement() const { return {X, LineIndex}; }

int32_t TKovTextRun::Measure(int32_t start, int32_t count)
{
    return TTextRun::Measure(start, count);
}

// ---- Store ----

TKovTextStore::TKovTextStore()
{
    const int32_t ppi = IconPixelsPerInch();
    // 96 pixels per inch gives 1 and 192 gives 0.5; a resolution of 0 or less falls back to 1,
    // which avoids a division by zero.
    PixelFactor = ppi > 0 ? 96.0 / ppi : 1.0;
    RenderFont.FontName = u"Arial";
    RenderFont.Size = kReferenceSize;
    RenderFont.Style = 0;
    // The outlines are fetched in white; the run's real colours are passed to the producer when
    // the bitmap is made.
    RenderFont.Colors.Color = MakeColor3(255, 255, 255);
    RenderFont.Colors.Color2 = MakeColor3(255, 255, 255);
    Producer = New<TTextProducer>();
}

void TKovTextStore::Dispose()
{
    Producer.Reset();
    TTextStore::Dispose();
}

TTextRun* TKovTextStore::CreateRun(TTextStyle* style)
{
    // Detach gives the new reference to the caller as a raw pointer. Every run made here is a
    // TKovTextRun, which the casts elsewhere in this class depend on.
    return New<TKovTextRun>(this, style).Detach();
}

void TKovTextStore::SetScale(double scale)
{
    if (scale == Scale)
        return;
    Scale = scale;
    // Images are rendered for one scale, so all are dropped; an unchanged scale returns earlier
    // and keeps them.
    FreeRunImages();
}

void TKovTextStore::FreeRunImages()
{
    for (TTextBlock* block : BlocksList)
        for (TTextRun* run : block->RunList)
            static_cast<TKovTextRun*>(run)->Image.Reset();
}

void TKovTextStore::ForEachRun(const TRunCallback& callback)
{
    bool cancel = false;
    for (TTextBlock* block : BlocksList) {
        TRunContext context;
        context.Block = block;
        int32_t lineIndex = 0;
        bool fresh = false;
        for (TTextRun* r : block->RunList) {
            auto* run = static_cast<TKovTextRun*>(r);
            // The line is looked up once per stretch of runs with the same index. The flag forces
            // the lookup for the first run of a block, whose index may happen to be 0 already.
            if (!fresh || run->LineIndex != lineIndex) {
                lineIndex = run->LineIndex;
                fresh = true;
                context.Line = lineIndex >= 0 && size_t(lineIndex) < block->Lines.size()
                                   ? block->Lines[size_t(lineIndex)]
                                   : TTextBlockLine{};
                // Line baselines are relative to their block, so the block's top is added to the
                // copy in the context; the stored line stays as it is.
                context.Line.Baseline = SaturatedSum(context.Line.Baseline, block->Top);
            }
            callback(run, context, cancel);
            // Checked after the callback, so the run that asks to cancel is the last one visited.
            if (cancel)
                return;
        }
    }
}

TPointF TKovTextStore::RunPixelOrigin(const TKovTextRun* run, const TRunContext& context) const
{
    // Layout units are scaled first and the phase is added in pixels: X = 10 at scale 1.5 with
    // phase 0.25 gives 15.25.
    return {float(Phase.X + run->X * Scale), float(Phase.Y + context.Line.Baseline * Scale)};
}

void TKovTextStore::RenderRun(TKovTextRun* run, const TRunContext& context, bool& cancel)
{
    // A run that has its image is skipped before the cancel flag is read, so a repeated pass only
    // does the work still missing.
    if (run->Image)
        return;
    if (Cancelled.load(std::memory_order_acquire)) {
        cancel = true;
        return;
    }
    const TTextStyle* style = run->Style.Get();
    const TTextFont* font = style ? style->Font.Get() : nullptr;
    if (!font)
        return;
    // Sizes come from projects: a factor that is no finite positive number makes no image.
    const double factor = double(font->Params.Size) * PixelFactor / kReferenceSize * Scale;
    if (!std::isfinite(factor) || factor <= 0)
        return;
    RenderFont.FontName = UTF8ToUnicode(font->Params.Name);
    // Only bold and italic select other outlines. Underline and strikeout are left out here and
    // passed to RenderBitmap below.
    RenderFont.Style = uint8_t((font->HasStyleBit(0) ? 1 : 0) | (font->HasStyleBit(1) ? 2 : 0));
    RenderFont.Size = kReferenceSize;
    const std::vector<UnicodeString> lines{run->Text};
    TRef<TCachedVectorText> text = GetCachedVectorText(RenderFont, lines);
    if (!text)
        return;
    TTextExtentInfo info;
    // Measured with the same factor as the bitmap, so the extents are in its pixels.
    text->GetTextExtent(factor, 0, info);
    // Rounded up with one pixel to spare: an ascent of 12.3 gives 14.
    run->TopExtent = float(std::ceil(info.MaxAscent) + 1);
    run->LeftExtent = float(std::ceil(info.LeftOverhang) + 1);
    const TColor32 color = TextColorToColor32(style->Color, 0xFFFFFFFF);
    // Without a background the text colour is used with alpha 0, so white text gets 0x00FFFFFF:
    // fully transparent but of the same hue.
    const TColor32 back = TextColorToColor32(style->BackColor, color & 0x00FFFFFF);
    const TPointF origin = RunPixelOrigin(run, context);
    // Only the fraction of a pixel goes into the image. Taking floor keeps it from 0 up to 1 for
    // negative origins too: -0.25 gives 0.75.
    const TPointF offset{origin.X - std::floor(origin.X), origin.Y - std::floor(origin.Y)};
    Producer->SetVectorText(text.Get(), false);
    try {
        run->Image = Producer->RenderBitmap(color, back, factor, font->HasStyleBit(2),
                                            font->HasStyleBit(3), offset, UnicodeString());
    } catch (const EImageError&) {
        // Beyond what a text image may hold: the run shows nothing.
        run->Image.Reset();
    }
    // The producer is shared by all runs, so the text is taken out again; the catch above falls
    // through to here as well.
    Producer->SetVectorText(nullptr, false);
}

void TKovTextStore::RenderAllRuns()
{
    ForEachRun([this](TKovTextRun* run, const TRunContext& context, bool& cancel) {
        RenderRun(run, context, cancel);
    });
}

// ---- Duration texts ----

namespace {

// The cast makes bytes from 0x80 up count as large values; as signed chars they would be negative
// and pass for blanks.
bool IsBlank(char c) { return uint8_t(c) <= 0x20; }

// A decimal 64-bit integer after optional spaces and a sign; def for anything else.
int64_t ReadInt64(std::string_view s, int64_t def)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    if (i >= s.size())
        return def;
    // The value is built as a positive number and negated at the end. The test in the loop runs
    // before each step, so a number too large returns def and never overflows.
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return def;
        const int d = s[i] - '0';
        if (v > (std::numeric_limits<int64_t>::max() - d) / 10)
            return def;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

size_t FindLastOf(std::string_view s, size_t end, std::string_view chars)
{
    const size_t p = s.substr(0, end).find_last_of(chars);
    return p;
}

}  // namespace

// Reads fields from the right: seconds, minutes, hours, days. "1:02:03" gives 3723000 and
// "-1:30.500" gives -90500. Malformed or overflowing text gives 0, the same as a true zero.
int64_t ParseDurationText(std::string_view t)
{
    constexpr int64_t kWeights[] = {1000, 60000, 3600000, 86400000, 0};
    int64_t value = 0;
    size_t fieldEnd = t.size();
    const size_t last = t.find_last_of("-.:");
    bool dot = false;
    // A point counts as the decimal point only when no colon or minus follows it.
    if (last != std::string_view::npos && t[last] == '.') {
        dot = true;
        size_t i = last + 1;
        while (i < t.size() && IsBlank(t[i]))
            ++i;
        // Three digits, the rest rounded away half up one digit at a time from the right.
        int64_t fraction = 0;
        int digits = 0;
        const size_t first = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        const size_t end = i;
        int carry = 0;
        // Works from the last digit down to the fourth: for .3456 the 6 carries, giving 346.
        for (size_t j = end; j > first + 3; --j)
            carry = (t[j - 1] - '0') + carry >= 5 ? 1 : 0;
        for (size_t j = first; j < end && digits < 3; ++j, ++digits)
            fraction = fraction * 10 + (t[j] - '0');
        // Pads short fractions to thousandths, so .5 is 500 and a bare point is 0.
        for (; digits < 3; ++digits)
            fraction *= 10;
        // May reach 1000, as for .9996; the sum below then simply holds one second more.
        fraction += carry;
        while (i < t.size() && IsBlank(t[i]))
            ++i;
        if (i < t.size())
            return 0;
        value = fraction;
        fieldEnd = last;
    }
    for (size_t w = 0;; ++w) {
        const size_t sep = FindLastOf(t, fieldEnd, w == 0 && dot ? ":" : "-:");
        const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
        const int64_t field = ReadInt64(t.substr(start, fieldEnd - start), -1);
        // The default of -1 makes an empty or unreadable field fail the same test as a negative
        // one.
        if (field < 0)
            return 0;
        if (w == std::size(kWeights) - 1) {
            // Past the days: one more field, only at the text's start, and ignored.
            if (sep != std::string_view::npos)
                return 0;
            return value;
        }
        // Dividing the room that is left avoids the product that could overflow.
        if (kWeights[w] != 0 && field > (std::numeric_limits<int64_t>::max() - value) / kWeights[w])
            return 0;
        value += field * kWeights[w];
        if (sep == std::string_view::npos)
            return value;
        // A minus ends the reading: the field to its right is already added, and only blanks may
        // stand before it.
        if (t[sep] == '-') {
            for (size_t j = 0; j < sep; ++j)
                if (!IsBlank(t[j]))
                    return 0;
            return -value;
        }
        fieldEnd = sep;
    }
}

std::string FormatDurationText(int64_t ms)
{
    std::string sign;
    uint64_t u = uint64_t(ms);
    if (ms < 0) {
        sign = "-";
        // Negating as unsigned is defined for the smallest int64 too, whose magnitude does not fit
        // a signed value.
        u = 0 - u;
    }
    // Hours are not wrapped into days: 90000000 gives 25:00:00.000. Below an hour that field is
    // left out, so 5250 gives 0:05.250.
    const uint64_t hours = u / 3600000, minutes = u / 60000 % 60, seconds = u / 1000 % 60,
                   thousandths = u % 1000;
    char buf[96];
    if (hours == 0)
        std::snprintf(buf, sizeof buf, "%s%llu:%02llu.%03llu", sign.c_str(),
                      (unsigned long long)minutes, (unsigned long long)seconds,
                      (unsigned long long)thousandths);
    else
        std::snprintf(buf, sizeof buf, "%s%llu:%02llu:%02llu.%03llu", sign.c_str(),
                      (unsigned long long)hours, (unsigned long long)minutes,
                      (unsigned long long)seconds, (unsigned long long)thousandths);
    return buf;
}

}  // namespace kov::RichTextStore
