// The glyph cache: building fills it once per glyph, fallback faces get caches of their own,
// the show key empties it, and both stream formats round-trip byte-exactly and refuse damaged
// streams without losing what the cache held.
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "TextTestUtil.h"
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxTextProducer2.h"
#include "qxStream.h"
#include <cmath>
#include <cstring>

namespace kov {
namespace {

using test::Font;

// Sums the glyph counts of the caches, one per font key. The lock is held for the whole walk so
// that the number of caches and their contents belong to the same moment.
int32_t GlyphTotal()
{
    std::lock_guard lock(GlyphCacheLock());
    int32_t n = 0;
    for (int32_t i = 0; i < FontCache->Count(); ++i)
        n += FontCache->Items(i)->Count();
    return n;
}

// Copies the content into a vector of its own, so that two streams compare by value and a damaged
// copy can be made while the sound bytes stay as they were.
std::vector<uint8_t> Bytes(TMemoryStream& s)
{
    return {s.Content().begin(), s.Content().end()};
}

using test::StreamOf;

// FontCache is shared by the whole process. It is cleared before each test so that the exact
// counts below hold, and again afterwards so that no glyphs reach the next test.
class GlyphCache : public testing::Test {
protected:
    void SetUp() override { FontCache->Clear(); }
    void TearDown() override { FontCache->Clear(); }

    // The returned text is one result; the other is that its glyphs are now in FontCache. Some
    // tests want just that second effect and drop the text.
    TRef<TCachedVectorText> Build(const std::vector<UnicodeString>& lines,
                                  const UnicodeString& family = u"DejaVu Sans")
    {
        TFontParams f = Font(family, 72);
        return GetCachedVectorText(f, lines);
    }
};

TEST_F(GlyphCache, SecondBuildAddsNoGlyphs)
{
    TRef<TCachedVectorText> a = Build({u"Hello", u"World"});
    ASSERT_TRUE(a);
    const int32_t n = GlyphTotal();
    // "Hello" brings H, e, l and o; "World" adds W, r and d, because its o and l are already
    // there. That makes 4 + 3 = 7 for ten characters.
    EXPECT_EQ(n, 7) << "H e l o W r d";
    TRef<TCachedVectorText> b = Build({u"Hello", u"World"});
    EXPECT_EQ(GlyphTotal(), n);
    EXPECT_EQ(FontCache->Count(), 1);
    EXPECT_EQ(FontCache->Items(0)->FontKey, u"DejaVu Sans:");
}

TEST_F(GlyphCache, CachedTextDrawsAsTheSimpleOne)
{
    TRef<TCachedVectorText> cached = Build({u"Ag"});
    TRef<TVectorText> simple = CreateVectorText(Font(u"DejaVu Sans", 72), {u"Ag"});
    // The loop indexes both texts with the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(cached->GetGlyphCount(0), simple->GetGlyphCount(0));
    for (int32_t i = 0; i < cached->GetGlyphCount(0); ++i) {
        const TGlyphInfoEx* c = cached->GetGlyphInfo(0, i);
        const TGlyphInfoEx* s = simple->GetGlyphInfo(0, i);
        EXPECT_EQ(c->PenX, s->PenX);
        EXPECT_EQ(c->Metrics.Advance, s->Metrics.Advance);
        EXPECT_EQ(c->Metrics.InkWidth, s->Metrics.InkWidth);
        // This has to stop the test on a mismatch, since the memcmp below reads c->Path.Count
        // points from both arrays. It compares raw bytes, so the coordinates must be identical and
        // not merely close.
        ASSERT_EQ(c->Path.Count, s->Path.Count);
        EXPECT_EQ(std::memcmp(c->Path.Points.data(), s->Path.Points.data(),
                              sizeof(TPathPoint) * size_t(c->Path.Count)),
                  0);
    }
}

TEST_F(GlyphCache, FallbackFaceHasItsOwnCache)
{
    // U+4E2D is a Chinese character that the test expects DejaVu Sans to lack, so one line yields
    // two glyphs with different font keys.
    TRef<TCachedVectorText> t = Build({u"A\u4E2D"});
    ASSERT_EQ(t->GetGlyphCount(0), 2);
    const UnicodeString k0 = t->Line(0)->Items(0)->FontKey;
    const UnicodeString k1 = t->Line(0)->Items(1)->FontKey;
    EXPECT_EQ(k0, u"DejaVu Sans:");
    EXPECT_NE(k1, k0);
    int32_t index;
    EXPECT_TRUE(FontCache->Find(k1, index));
    EXPECT_EQ(FontCache->Count(), 2);
    // Both letters come from the first face. The B joins the cache that already holds the A, and
    // the count stays at two.
    TRef<TCachedVectorText> again = Build({u"AB"});
    EXPECT_EQ(FontCache->Count(), 2) << "two texts of one font share its cache";
}

TEST_F(GlyphCache, SetKeyEmptiesOnlyOnAChange)
{
    // The key is set before the first build, because a change made after it would throw the glyphs
    // away. The steps are then: same key, another key, and back to the empty key, with a new glyph
    // built before the last so that there is something to empty.
    FontCache->SetKey(u"show-1");
    Build({u"x"});
    FontCache->SetKey(u"show-1");
    EXPECT_EQ(FontCache->Count(), 1) << "the same key keeps the glyphs";
    FontCache->SetKey(u"show-2");
    EXPECT_EQ(FontCache->Count(), 0);
    Build({u"x"});
    FontCache->SetKey(u"");
    EXPECT_EQ(FontCache->Count(), 0) << "a key to empty empties too";
    EXPECT_EQ(FontCache->GetKey(), u"");
}

TEST_F(GlyphCache, FindIsCaseSensitive)
{
    Build({u"x"});
    // The start value 7 is neither of the expected answers, so 0 and later -1 both show that Find
    // writes the index, on a miss as well as on a hit.
    int32_t index = 7;
    EXPECT_TRUE(FontCache->Find(u"DejaVu Sans:", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(FontCache->Find(u"dejavu sans:", index));
    EXPECT_EQ(index, -1);
}

// Saves, loads into a second cache and saves again. Equal bytes cover the fields that are not
// compared one by one, and the checks after that look at what a loaded glyph says about itself.
TEST_F(GlyphCache, FormatARoundTripsByteExactly)
{
    Build({u"Quick brown fox", u"jumps 0123"});
    TGlyphCache* cache = FontCache->Items(0);
    auto first = New<TMemoryStream>();
    cache->SaveToStream(*first);
    // Made with an empty key, so the key that is compared below can only have come from the
    // stream.
    auto loaded = New<TGlyphCache>(UnicodeString());
    // Saving leaves the position behind the written bytes, and this loader reads from where the
    // stream stands.
    first->SetPosition(0);
    loaded->LoadFromStream(*first);
    EXPECT_EQ(loaded->FontKey, cache->FontKey);
    EXPECT_EQ(loaded->Count(), cache->Count());
    auto second = New<TMemoryStream>();
    loaded->SaveToStream(*second);
    EXPECT_EQ(Bytes(*first), Bytes(*second));
    int32_t i;
    // Looks the glyph up by its id, not by its place, so this also shows that a loaded cache can
    // be searched.
    const TGlyphData* g = loaded->FindGlyph(cache->Items(3)->Info.GlyphId, i);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Info.Metrics.Advance, cache->Items(3)->Info.Metrics.Advance);
    // A pen position belongs to a glyph's place in a line of text. The cache holds the glyph once
    // for all its places, so its own pen is 0.
    EXPECT_EQ(g->Info.PenX, 0);
    EXPECT_EQ(g->Info.FontKey, cache->FontKey);
}

TEST_F(GlyphCache, FormatAWithNoGlyphsKeepsItsKey)
{
    // Little-endian fields: a glyph count of 0 in four bytes, a key length of 2 in four bytes,
    // then the two UTF-16 units K and colon. The length counts units, not bytes.
    const std::vector<uint8_t> bytes = {0, 0, 0, 0, 2, 0, 0, 0, 'K', 0, ':', 0};
    auto s = StreamOf(bytes);
    TGlyphCache* c = FontCache->LoadFromStream(*s);
    EXPECT_EQ(c->FontKey, u"K:");
    EXPECT_EQ(c->Count(), 0);
    EXPECT_EQ(FontCache->Count(), 1);
}

TEST_F(GlyphCache, FormatBRoundTripsAndReportsEveryGlyphKey)
{
    // The lines hold two, no and one glyph. The callback runs once per glyph, so the same key
    // arrives 2 + 0 + 1 = 3 times, and the empty line in the middle must still count as a line
    // after loading.
    TRef<TCachedVectorText> t = Build({u"aa", u"", u"b"});
    auto first = New<TMemoryStream>();
    t->SaveToStream(*first);
    std::vector<UnicodeString> keys;
    first->SetPosition(5);  // loading rewinds
    TRef<TCachedVectorText> loaded = TCachedVectorText::LoadFromStream(
        *first, [&](const UnicodeString& k) { keys.push_back(k); });
    EXPECT_EQ(keys, (std::vector<UnicodeString>(3, u"DejaVu Sans:"))) << "repeats too";
    EXPECT_EQ(loaded->LineCount, 3);
    EXPECT_EQ(loaded->Metrics.Ascent, t->Metrics.Ascent);
    EXPECT_EQ(loaded->Metrics.UnderlinePosition, t->Metrics.UnderlinePosition);
    auto second = New<TMemoryStream>();
    loaded->SaveToStream(*second);
    EXPECT_EQ(Bytes(*first), Bytes(*second));
}

// A cached text holds pointers: font key, glyph id, pen and size. Metrics and outlines are looked
// up in FontCache when they are asked for, so after Clear the pen is still known while the rest
// comes back as zeros and an empty path.
TEST_F(GlyphCache, TextWhoseGlyphsAreGoneKeepsOnlyItsPens)
{
    TRef<TCachedVectorText> t = Build({u"ab"});
    const int32_t pen = t->Line(0)->Items(1)->PenX;
    EXPECT_GT(pen, 0);
    FontCache->Clear();
    TGlyphMetrics m;
    int32_t penX = -1;
    t->GetGlyphMetrics(0, 1, m, penX);
    EXPECT_EQ(penX, pen);
    EXPECT_EQ(m.Advance, 0);
    EXPECT_EQ(m.Height, 0);
    TPath path;
    t->GetGlyphPath(0, 0, path);
    EXPECT_EQ(path.Count, 0);
    t->GetGlyphMetrics(5, 0, m, penX);
    EXPECT_EQ(penX, 0) << "no pointer";
}

TEST_F(GlyphCache, PathsScaleByThePointersSize)
{
    TRef<TCachedVectorText> t = Build({u"o"});
    TPath at72;
    t->GetGlyphPath(0, 0, at72);
    // A text put together by hand: one line with a pointer to the same cached glyph at half the
    // size. Both texts share one cached outline, so any difference in the paths comes from scaling
    // by the pointer's size.
    auto half = New<TCachedVectorText>(t->Metrics, 1);
    const TGlyphPointer* p = t->Line(0)->Items(0);
    half->Line(0)->AddPointer(p->FontKey, p->GlyphId, 0, p->Size / 2);
    TPath at36;
    half->GetGlyphPath(0, 0, at36);
    ASSERT_EQ(at36.Count, at72.Count);
    for (int32_t i = 0; i < at36.Count; ++i) {
        // Scaled coordinates may differ by rounding and are compared as floats; the kind of a
        // point is not scaled and must match exactly.
        EXPECT_FLOAT_EQ(at36.Points[size_t(i)].X, at72.Points[size_t(i)].X / 2);
        EXPECT_EQ(at36.Points[size_t(i)].Kind, at72.Points[size_t(i)].Kind);
    }
}

// Byte patches of a sound stream: (offset from the start, or from the end when negative,
// 32-bit value) or a cut.
struct DamageCase {
    const char* Why;
    int32_t Offset;     // where the value goes
    uint32_t Value;
    // Zero is a real cut, down to an empty stream, so the default that stands for "no cut" has to
    // be negative.
    int32_t CutTo = -1;  // keep only this many bytes
};

void Patch(std::vector<uint8_t>& b, const DamageCase& c)
{
    if (c.CutTo >= 0) {
        b.resize(size_t(c.CutTo));
        return;
    }
    // An offset of -12 in a stream of 100 bytes gives position 88. Four bytes must fit behind the
    // resulting position, since the value is written as a whole.
    const size_t at = c.Offset < 0 ? b.size() - size_t(-c.Offset) : size_t(c.Offset);
    std::memcpy(b.data() + at, &c.Value, 4);
}

TEST_F(GlyphCache, DamagedFormatAFailsCleanlyAndKeepsTheCache)
{
    Build({u"ab"});
    TGlyphCache* cache = FontCache->Items(0);
    auto s = New<TMemoryStream>();
    cache->SaveToStream(*s);
    const std::vector<uint8_t> sound = Bytes(*s);
    // A glyph count and a key length take four bytes each, then come two bytes per key character.
    // "DejaVu Sans:" has 12 characters, so the first glyph record starts at 8 + 24 = 32, its size
    // field at 54 and its point count at 58.
    const int32_t keyEnd = 8 + 2 * int32_t(cache->FontKey.size());
    // The cut to 10 bytes leaves one of the key's 12 characters. The count of 1000 is a plausible
    // number that the remaining bytes cannot fill, unlike the huge and negative ones, which are
    // out of range by themselves.
    const DamageCase cases[] = {
        {"empty stream", 0, 0, 0},
        {"cut inside the key", 0, 0, 10},
        {"cut inside the points", 0, 0, int32_t(sound.size()) - 5},
        {"huge glyph count", 0, 0x7FFFFFFF},
        {"negative glyph count", 0, 0x80000000},
        {"glyph count beyond the bytes", 0, 1000},
        {"huge key length", 4, 0x40000000},
        {"huge point count", keyEnd + 26, 0x7FFFFFF0},
        {"NaN size", keyEnd + 22, 0x7FC00000},
        {"infinite point", -12, 0x7F800000},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<uint8_t> b = sound;
        Patch(b, c);
        auto bad = StreamOf(b);
        EXPECT_THROW(cache->LoadFromStream(*bad), EGlyphCacheError);
        // The glyphs a and b are still there, so a failed load must not have replaced or emptied
        // the cache it was called on.
        EXPECT_EQ(cache->Count(), 2) << "kept";
        // The failed load has moved the position. Without the rewind the second loader would fail
        // for lack of bytes and not because of the damage.
        bad->SetPosition(0);
        EXPECT_THROW(FontCache->LoadFromStream(*bad), EGlyphCacheError);
        EXPECT_EQ(FontCache->Count(), 1) << "nothing appended";
    }
}

TEST_F(GlyphCache, DamagedFormatBFailsCleanly)
{
    TRef<TCachedVectorText> t = Build({u"ab", u"c"});
    auto s = New<TMemoryStream>();
    t->SaveToStream(*s);
    const std::vector<uint8_t> sound = Bytes(*s);
    // The header is 28 bytes long, with the line count at 0 and the underline position at 12. The
    // first line follows with its glyph count at 28 and its first pointer at 32; within a pointer
    // the size lies at 4 and the key length at 10, hence 36 and 42.
    const DamageCase cases[] = {
        {"empty stream", 0, 0, 0},
        {"cut in the header", 0, 0, 20},
        {"cut in a key", 0, 0, int32_t(sound.size()) - 3},
        {"huge line count", 0, 0x7FFFFFFF},
        {"negative line count", 0, 0xFFFFFFFF},
        {"NaN underline", 12, 0x7FC00000},
        {"huge glyph count", 28, 0x10000000},
        {"huge key length", 28 + 4 + 10, 0x7FFFFFFF},
        {"NaN size", 28 + 4 + 4, 0xFFC00000},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<uint8_t> b = sound;
        Patch(b, c);
        auto bad = StreamOf(b);
        EXPECT_THROW(TCachedVectorText::LoadFromStream(*bad, nullptr), EGlyphCacheError);
    }
}

TEST_F(GlyphCache, HostileMetricsOfASoundStreamRenderOrAreRefused)
{
    // Format B keeps any ascent and descent; a text with them lays out with saturated line
    // rectangles (the sums of huge parts once overflowed) and renders or is an image error.
    TRef<TCachedVectorText> t = Build({u"ab", u"c"});
    auto s = New<TMemoryStream>();
    t->SaveToStream(*s);
    const std::vector<uint8_t> sound = Bytes(*s);
    // Ascent lies at offset 4 and descent at 8. The pattern 0x80000000 is the lowest int32_t,
    // which has no positive counterpart, so negating it cannot be represented.
    const DamageCase cases[] = {
        {"huge negative descent", 8, 0x99403A3A},
        {"huge ascent", 4, 0x7FFFFFF0},
        {"the lowest ascent", 4, 0x80000000},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<uint8_t> b = sound;
        Patch(b, c);
        auto in = StreamOf(b);
        TRef<TCachedVectorText> hostile = TCachedVectorText::LoadFromStream(*in, nullptr);
        for (const int32_t align : {0, 1, 2}) {
            // A new producer for each alignment, so that no layout made for the previous one can
            // be reused.
            auto producer = New<TTextProducer>();
            producer->SetVectorText(hostile.Get(), false);
            producer->Alignment = align;
            // Either outcome passes: an image, or an EImageError. An exception of another type is
            // not caught here and fails the test.
            try {
                TRef<TImage> image = producer->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 2.03);
                EXPECT_TRUE(image);
            } catch (const EImageError&) {
            }
        }
    }
}

}  // namespace
}  // namespace kov
