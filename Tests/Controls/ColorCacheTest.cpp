// Recent colours: the 16-colour limit, moving a known colour to the front, the settings keys
// written as colours change, and damaged "ColorCache" sections read without harm.
#include "qxFrameColorHelper.h"
#include "qxIni.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Members are built in declaration order and the constructor body runs last, so Doc exists when
// ForceSection is called. Section is a plain pointer and relies on Doc staying alive. Cache starts
// unbound, so a test can damage the section before the cache reads it.
struct TCacheFixture {
    TCacheFixture() { Section = Doc->ForceSection(u"ColorCache"); }
    TRef<TIniFile> Doc = TRef<TIniFile>::Adopt(new TIniFile);
    TIniSection* Section = nullptr;
    TRef<TColorCache> Cache = TRef<TColorCache>::Adopt(new TColorCache);
};

TEST(ColorCache, KeepsSixteenColoursMostRecentFirst)
{
    TCacheFixture f;
    for (TColor32 c = 1; c <= 16; ++c)
        EXPECT_TRUE(f.Cache->Add(0xFF000000u | c));
    EXPECT_EQ(f.Cache->GetCount(), 16);
    // Colours 1 to 16 filled the list, so it now reads 0x11, 0x10, down to 2: still 16 entries,
    // with 2 at index 15.
    EXPECT_TRUE(f.Cache->Add(0xFF000011u));  // the 17th drops the oldest (1)
    EXPECT_EQ(f.Cache->GetCount(), 16);
    EXPECT_EQ(f.Cache->GetColor(0), 0xFF000011u);
    EXPECT_EQ(f.Cache->GetColor(15), 0xFF000002u);
    // False means nothing new was stored. Colour 8 leaves index 9 for index 0; the nine entries
    // before it each move back one and those behind it stay, so index 15 still holds 2.
    EXPECT_FALSE(f.Cache->Add(0xFF000008u));  // known: moves to the front
    EXPECT_EQ(f.Cache->GetCount(), 16);
    EXPECT_EQ(f.Cache->GetColor(0), 0xFF000008u);
    EXPECT_EQ(f.Cache->GetColor(1), 0xFF000011u);
    EXPECT_EQ(f.Cache->GetColor(15), 0xFF000002u);
    // An index outside the list gives 0, at either end, instead of reading past the entries.
    EXPECT_EQ(f.Cache->GetColor(16), 0u);
    EXPECT_EQ(f.Cache->GetColor(-1), 0u);
    // Transparent colours are told apart by their colour bits.
    EXPECT_TRUE(f.Cache->Add(0x00FF0000u));
    // Both values have alpha 0, so a comparison that took all clear colours as equal would return
    // false here.
    EXPECT_TRUE(f.Cache->Add(0x0000FF00u));
}

TEST(ColorCache, SettingsSectionRoundTrips)
{
    TCacheFixture f;
    f.Cache->Bind(f.Section);
    f.Cache->Add(0xFF102030u);
    f.Cache->Add(0xFFFFFFFFu);
    EXPECT_EQ(TIniList::ReadString(f.Section, u"Count", u""), u"2");
    // Colours are stored as unsigned decimal text, newest first: 0xFFFFFFFF is 4294967295, and the
    // older 0xFF102030 has moved to Color1 as 4279246896.
    EXPECT_EQ(TIniList::ReadString(f.Section, u"Color0", u""), u"4294967295");
    EXPECT_EQ(TIniList::ReadString(f.Section, u"Color1", u""), u"4279246896");

    auto again = TRef<TColorCache>::Adopt(new TColorCache);
    // Binding a fresh cache loads what the first one wrote, in the same order.
    again->Bind(f.Section);
    ASSERT_EQ(again->GetCount(), 2);
    EXPECT_EQ(again->GetColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(again->GetColor(1), 0xFF102030u);

    // Shrinking removes the dropped colour's key.
    again->SetCount(1);
    EXPECT_EQ(TIniList::FindKey(f.Section, u"Color1"), nullptr);
    EXPECT_EQ(TIniList::ReadString(f.Section, u"Count", u""), u"1");
    again->Bind(nullptr);
    f.Cache->Bind(nullptr);
}

// A null Color0 means the key is not written at all. WantColor0 counts only when WantCount is
// above zero.
struct DamagedCase {
    const char16_t* Count;
    const char16_t* Color0;
    int32_t WantCount;
    TColor32 WantColor0;
    const char* Why;
};
// 2000000000 still fits a signed 32-bit integer and 99999999999 does not, so the two rows test the
// limit on both sides of that range. As a colour, 99999999999 keeps its low 32 bits, 0x4876E7FF.
const DamagedCase kDamaged[] = {
    {u"-5", u"7", 0, 0, "a negative count reads as none"},
    {u"2000000000", u"7", 16, 7, "a huge count is limited to 16"},
    {u"99999999999", u"7", 16, 7, "a count beyond 32 bits is limited too"},
    {u"abc", u"7", 0, 0, "a count that is no number reads as none"},
    {u"3", nullptr, 3, 0, "a missing colour key reads as 0"},
    {u"1", u"-1", 1, 0xFFFFFFFFu, "a negative value is truncated to 32 bits"},
    {u"1", u"99999999999", 1, TColor32(99999999999LL), "a value above 32 bits is truncated"},
    {u"1", u"red", 1, 0, "a value that is no number reads as 0"},
};

TEST(ColorCache, DamagedSectionsAreLimitedAndDefaulted)
{
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.Why);
        TCacheFixture f;
        // The keys must be in place before Bind, which is the call that reads them.
        TIniList::WriteString(f.Section, u"Count", c.Count);
        if (c.Color0)
            TIniList::WriteString(f.Section, u"Color0", c.Color0);
        f.Cache->Bind(f.Section);
        EXPECT_EQ(f.Cache->GetCount(), c.WantCount);
        // With a count of 0 the stored Color0 of 7 is not loaded, so index 0 is out of range and
        // gives 0.
        EXPECT_EQ(f.Cache->GetColor(0), c.WantCount ? c.WantColor0 : 0u);
        // Bind writes the corrected count back without waiting for a colour change. The default of
        // -1 matches no expected count, so a missing key fails too.
        EXPECT_EQ(TIniItem::GetInt64(TIniList::FindKey(f.Section, u"Count"), -1), c.WantCount)
            << "the stored count agrees with the list at once";
        f.Cache->Add(0xFF123456u);  // still usable
        EXPECT_EQ(f.Cache->GetColor(0), 0xFF123456u);
        // Matters for the rows limited to 16, where the list is already full when the colour is
        // added.
        EXPECT_LE(f.Cache->GetCount(), 16);
        f.Cache->Bind(nullptr);
    }
}

}  // namespace
}  // namespace kov

#include "qxImage.h"
#include "SysBitmap.h"

namespace kov {
namespace {

TEST(ColorSwatch, SitsCentredTenPixelsSmallerOnItsButton)
{
    // 40 by 30 less 10 each way is 30 by 20, and half of the 10 gives the offset of 5.
    const TRect r = ColorSwatchRect(40, 30, 1);
    EXPECT_TRUE(r.Left == 5 && r.Top == 5 && r.Right == 35 && r.Bottom == 25);
    // 10 times 1.5 is 15, leaving 26 by 16. Half of 15 is 7.5, rounded down to 7, so the right
    // edge is 7 + 26 = 33 and the bottom 7 + 16 = 23.
    const TRect s = ColorSwatchRect(41, 31, 1.5);  // 15 smaller, position rounded down
    EXPECT_TRUE(s.Left == 7 && s.Top == 7 && s.Right == 33 && s.Bottom == 23);
}

TEST(ColorSwatch, ShowsTheColourUndefinedOrOverACheckerboard)
{
    auto pixel = [](TImage* image, int32_t x, int32_t y) {
        return ColorAToColor32(GetImageSysBitmap(image, true, false, false)->Row32(y)[x]);
    };
    TRef<TImage> plain = MakeColorSwatchImage(30, 20, 0x80FF0000u, false, false);
    EXPECT_EQ(pixel(plain.Get(), 10, 10), 0xFFFF0000u);  // alpha forced without AllowAlpha
    EXPECT_EQ(pixel(plain.Get(), 0, 10), 0x40000000u);   // the frame
    EXPECT_EQ(pixel(plain.Get(), 29, 19), 0x40000000u);
    // Undefined wins over the colour: the inside is fully clear even though an opaque red is
    // passed, and only the frame is drawn.
    TRef<TImage> undefined = MakeColorSwatchImage(30, 20, 0xFFFF0000u, true, false);
    EXPECT_EQ(pixel(undefined.Get(), 10, 10) >> 24, 0u);
    EXPECT_EQ(pixel(undefined.Get(), 0, 0), 0x40000000u);
    // With alpha allowed, the clear red adds nothing, so x 2 and x 7 show two neighbouring cells,
    // one white and one grey.
    TRef<TImage> translucent = MakeColorSwatchImage(30, 20, 0x00FF0000u, false, true);
    EXPECT_EQ(pixel(translucent.Get(), 2, 2), 0xFFFFFFFFu);  // a clear colour shows the cells
    EXPECT_EQ(pixel(translucent.Get(), 7, 2), 0xFFCCCCCCu);
    // A zero width gives an empty reference, so callers have to test the result.
    EXPECT_FALSE(MakeColorSwatchImage(0, 20, 0, false, false));
    EXPECT_EQ(kBasicColors[47], 0xFFFFFFFFu);
    EXPECT_EQ(kBasicColors[25], 0xFFFF8000u);
}

}  // namespace
}  // namespace kov
