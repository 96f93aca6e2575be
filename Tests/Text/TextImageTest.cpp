// Text image names: printing and parsing, escaping, the "VectTxt2: " names, and the text
// bitmap store rendering a name through a stand-in file accessor.
#include "KovTest.h"
#include "qxFileAccessorIntf.h"
#include "qxGlyphCache.h"
#include "qxIni.h"
#include "qxRectUtils.h"
#include "qxStream.h"
#include "qxTextImage.h"
#include "qyStringUtils.h"
#include "SysPixelFormat.h"
#include <clocale>
#include <cmath>
#include <map>

namespace kov {

// An accessor over named byte blocks, counting what was asked for.
class TStandInAccessor : public TFileAccessorIntf {
public:
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        Asked.push_back(name);
        return nullptr;
    }
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        // The name is recorded before the lookup, so requests that find nothing are counted too.
        Asked.push_back(name);
        const auto it = Entries.find(name);
        if (it == Entries.end())
            return nullptr;
        auto s = New<TMemoryStream>();
        if (!it->second.empty())
            s->Write(std::span<const uint8_t>(it->second), int32_t(it->second.size()));
        // Writing leaves the position at the end, and a reader would find no bytes without this
        // rewind.
        s->SetPosition(0);
        return s;
    }
    void Put(const UnicodeString& name, TMemoryStream& s)
    {
        // Copies the bytes, so the entry does not depend on the stream afterwards and can be
        // opened repeatedly.
        Entries[name] = {s.Content().begin(), s.Content().end()};
    }
    std::map<UnicodeString, std::vector<uint8_t>> Entries;
    std::vector<UnicodeString> Asked;
};

namespace {

const UnicodeString kHelloName =
    u"Text: Arial:1:0:0::1:1:0:0:\"<H>ello\r\n<W>orld\"";

TEST(TextImageName, DefaultParamsPrintExactly)
{
    // The fields run: font, scale, X offset, Y offset, style words, alignment, size ratio, line
    // spacing, per-glyph flag, quoted text. An empty style leaves two colons side by side.
    const UnicodeString name =
        TextParamsToImageName(EscapeUpperCase({u"Hello", u"World"}), DefaultTextParams, false);
    EXPECT_EQ(name, kHelloName);
}

TEST(TextImageName, PrintsTheDecimalPointInAnyLocale)
{
    // The returned string belongs to the C library and a later setlocale call may overwrite it, so
    // it is copied before the locale changes.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = saved ? saved : "C";
    // Null means that the locale is not installed. The test then runs with the current one, and
    // the failure message says which case it was.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    TTextParams p = DefaultTextParams;
    p.Scale = 1.25;
    p.OffsetX = 0.5f;
    p.OffsetY = -0.125f;
    // The digits this far behind the point are dropped in printing: the name holds a plain 2.
    p.SizeRatio = 2.0000004;
    p.LineSpacing = 150;
    p.FontStyle = 1 | 8;
    p.TextAlign = 2;
    const UnicodeString name = TextParamsToImageName({u"x"}, p, true);
    // Restored before the checks, so parsing below runs under the earlier locale and a failure
    // cannot pass the comma on to other tests.
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(name, u"Text: Arial:1.25:0.5:-0.125:Bold,StrikeOut:2:2:150:1:\"x\"")
        << (comma ? "comma locale" : "no comma locale installed");
    TTextLines lines;
    TTextParams back = DefaultTextParams;
    bool perGlyph = false;
    ImageNameToTextParams(name, lines, back, perGlyph);
    EXPECT_EQ(back.Scale, 1.25);
    // -0.125 is a power of two and exact in binary, so comparing for equality is sound.
    EXPECT_EQ(back.OffsetY, -0.125f);
    EXPECT_EQ(back.FontStyle, 9);
    EXPECT_EQ(back.LineSpacing, 150);
    EXPECT_TRUE(perGlyph);
}

TEST(TextImageName, ParsesBackToTheParamsAndUnescapedLines)
{
    TTextLines lines;
    TTextParams p = DefaultTextParams;
    // The scale and the flag start with values that the name does not hold, so the parser has to
    // write them itself.
    p.Scale = 7;
    bool perGlyph = true;
    ImageNameToTextParams(kHelloName, lines, p, perGlyph);
    EXPECT_EQ(lines, (TTextLines{u"Hello", u"World"}));
    EXPECT_EQ(p.FontName, u"Arial");
    EXPECT_EQ(p.Scale, 1.0);
    EXPECT_EQ(p.TextAlign, 1);
    EXPECT_EQ(p.FontStyle, 0);
    EXPECT_FALSE(perGlyph);
}

// One name and what parsing must give; Why is shown when a case fails.
struct ParseCase {
    const char* Why;
    const char16_t* Name;
    double Scale;
    float OffsetX;
    uint8_t Style, Align;
    int32_t Spacing;
    bool PerGlyph;
    TTextLines Lines;
};

TEST(TextImageName, FieldsThatDoNotParseKeepTheirDefaults)
{
    // A field that does not parse leaves its default and the following ones are still read: in the
    // first case scale x gives 1 and spacing abc gives 0, but the flag after them is true.
    // Alignment 9 is taken as it stands. 1e300 is a valid double but too large for a float offset,
    // so that stays 0. " Italic" with its blank is no style word, leaving just Bold. "\n\r" is one
    // break, "\r\r" two with an empty line between.
    const ParseCase cases[] = {
        {"the quoted a:b, bad scale and spacing",
         u"Text: Arial:x:0:0:Bold:9:1:abc:1:\"a:b\"", 1.0, 0, 1, 9, 0, true, {u"a:b"}},
        {"no fields", u"Text: ", 1.0, 0, 0, 1, 0, false, {}},
        {"short name", u"Text: Arial:2", 2.0, 0, 0, 1, 0, false, {}},
        {"empty quoted text", u"Text: A:1:0:0::1:1:0:0:\"\"", 1.0, 0, 0, 1, 0, false, {}},
        {"non-finite numbers", u"Text: A:nan:inf:0::1:1:0:0:\"q\"", 1.0, 0, 0, 1, 0, false,
         {u"q"}},
        {"float beyond single range", u"Text: A:1:1e300:0::1:1:0:0:\"q\"", 1.0, 0, 0, 1, 0,
         false, {u"q"}},
        {"lower-case style word", u"Text: A:1:0:0:bold:1:1:0:0:\"q\"", 1.0, 0, 0, 1, 0, false,
         {u"q"}},
        {"style with a blank", u"Text: A:1:0:0:Bold, Italic:1:1:0:0:", 1.0, 0, 1, 1, 0, false,
         {}},
        {"final break leaves an empty line", u"Text: A:1:0.5:0::0:1:-20:1:\"a\r\n\"", 1.0, 0.5f,
         0, 0, -20, true, {u"a", u""}},
        {"LF CR counts once", u"Text: A:1:0:0::1:1:0:0:\"a\n\rb\r\rc\"", 1.0, 0, 0, 1, 0,
         false, {u"a", u"b", u"", u"c"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Old lines must be replaced even when the name has none, and the flag starts as the
        // opposite of the expected value, so an output left untouched shows.
        TTextLines lines{u"junk"};
        TTextParams p = DefaultTextParams;
        bool perGlyph = !c.PerGlyph;
        ImageNameToTextParams(c.Name, lines, p, perGlyph);
        EXPECT_EQ(p.Scale, c.Scale);
        EXPECT_EQ(p.OffsetX, c.OffsetX);
        EXPECT_EQ(p.FontStyle, c.Style);
        EXPECT_EQ(p.TextAlign, c.Align);
        EXPECT_EQ(p.LineSpacing, c.Spacing);
        EXPECT_EQ(perGlyph, c.PerGlyph);
        EXPECT_EQ(lines, c.Lines);
    }
}

TEST(TextImageName, StyleWords)
{
    EXPECT_EQ(TextToFontStyle(u"Bold,Italic"), 3);
    EXPECT_EQ(TextToFontStyle(u"bold"), 0);
    // Words may come in any order and an unknown one is skipped: StrikeOut is 8 and Underline 4,
    // together 12. Printing below follows the order of the bits.
    EXPECT_EQ(TextToFontStyle(u"StrikeOut,Nope,Underline"), 12);
    EXPECT_EQ(FontStyleToText(15), u"Bold,Italic,Underline,StrikeOut");
    EXPECT_EQ(FontStyleToText(0), u"");
    EXPECT_EQ(BoolToText(true), u"1");
    EXPECT_FALSE(TextToBool(u"true"));
}

// A line and its escaped form; the test goes from one to the other and back.
struct EscapeCase {
    const char16_t* Line;
    const char16_t* Escaped;
};

// A run of capitals is put in one pair of brackets and a bracket of the text is doubled. "A<B"
// thus becomes <A>, <<, <B>. In "<X>>>" the first > closes the run and the next two stand for one
// character.
TEST(TextImageName, EscapingRoundTrips)
{
    const EscapeCase cases[] = {
        {u"A<B", u"<A><<<B>"},
        {u"ABc<d", u"<AB>c<<d"},
        {u"a>b", u"a>>b"},
        {u"X>", u"<X>>>"},
        {u"\u00C9t\u00E9 \u0416\u0436", u"<\u00C9>t\u00E9 <\u0416>\u0436"},
        {u"", u""},
        {u"<<>>", u"<<<<>>>>"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.Line)));
        const TTextLines e = EscapeUpperCase({c.Line});
        EXPECT_EQ(e[0], c.Escaped);
        EXPECT_EQ(UnescapeText(e[0]), c.Line);
    }
    EXPECT_EQ(UnescapeText(u"ab<"), u"ab<") << "a last bracket stays";
    EXPECT_EQ(UnescapeText(u"<AB"), u"AB") << "a missing close takes the rest";
}

TEST(TextImageName, CaseDifferencesSurviveCaseInsensitiveComparison)
{
    const UnicodeString a = TextParamsToImageName(EscapeUpperCase({u"Hello"}),
                                                  DefaultTextParams, false);
    const UnicodeString b = TextParamsToImageName(EscapeUpperCase({u"hello"}),
                                                  DefaultTextParams, false);
    // Upper-casing both names imitates a comparison without case. The brackets still tell them
    // apart: <H>ELLO against HELLO.
    EXPECT_NE(UpperCase(a), UpperCase(b));
}

TEST(VectorTextName, CopiesFontStyleAndTextOfTheTextName)
{
    // Scale, offsets, alignment, spacing and the per-glyph flag are left out, so names that differ
    // just in those lead to the same vector text.
    const UnicodeString v = TextNameToVectorTextName(
        u"Text: DejaVu Sans:2.5:0:0:Bold:1:1:0:1:\"<A>b:c\"");
    EXPECT_EQ(v, u"VectTxt2: DejaVu Sans:Bold:\"<A>b:c\"");
    TTextLines lines;
    TFontParams font = DefaultFontParams;
    // The name is unescaped as a whole before parsing, whereas ImageNameToTextParams above was
    // given the escaped name.
    NameToVectorTextParams(UnescapeText(v), lines, font);
    EXPECT_EQ(font.FontName, u"DejaVu Sans");
    EXPECT_EQ(font.Style, 1);
    // The size is 72 although the text name had scale 2.5: vector text is kept at one size and
    // scaled when drawn.
    EXPECT_EQ(font.Size, 72.0f);
    EXPECT_EQ(lines, (TTextLines{u"Ab:c"}));
    EXPECT_EQ(VectorTextParamsToName({u"x", u"y"}, font),
              u"VectTxt2: DejaVu Sans:Bold:\"x\r\ny\"");
    TFontParams f2;
    TTextParams tp = DefaultTextParams;
    tp.FontName = u"Q";
    tp.FontStyle = 2;
    TextParamsToFontParams(f2, tp);
    EXPECT_EQ(f2.FontName, u"Q");
    EXPECT_EQ(f2.Style, 2);
    EXPECT_EQ(f2.Size, 72.0f);
}

// FontCache is shared by the whole process. It is emptied before and after each test, so that
// glyph counts start from zero and no test draws with glyphs left by another.
class TextBitmapStore : public testing::Test {
protected:
    void SetUp() override { FontCache->Clear(); }
    void TearDown() override { FontCache->Clear(); }

    // The store and its image, as the slide host makes them.
    TRef<TImage> Open(const UnicodeString& name, TFileAccessorIntf* accessor)
    {
        TRef<TCachedVectorText> text;
        TTextParams p = DefaultTextParams;
        bool perGlyph = false;
        // Fills in the vector text, parameters and flag and returns the image size, all of which
        // the store below needs. The call therefore has to come first, and no text means no image.
        const TSize size = RenderTextImage(name, accessor, text, p, perGlyph);
        if (!text)
            return nullptr;
        auto store = New<TTextBitmapStore>(name, size, A8R8G8B8, nullptr, text, p, perGlyph);
        return New<TImage>(store.Get());
    }
    static UnicodeString Name(const TTextLines& lines, const UnicodeString& font, bool perGlyph,
                              double scale = 0.5)
    {
        TTextParams p = DefaultTextParams;
        p.FontName = font;
        p.Scale = scale;
        return TextParamsToImageName(EscapeUpperCase(lines), p, perGlyph);
    }
};

TEST_F(TextBitmapStore, RendersFromTheSystemFontsAndTagsTheLines)
{
    auto accessor = New<TStandInAccessor>();
    TRef<TImage> img = Open(Name({u"Hello", u"World"}, u"DejaVu Sans", false), accessor.Get());
    ASSERT_TRUE(img);
    const TBitmap* b = img->GetBitmap();
    EXPECT_EQ(b->Width(), img->Params.Width);
    EXPECT_EQ(b->Height(), img->Params.Height);
    // The store carries the line rectangles as a tag, one for each of the two lines.
    const TRectListWrapper* tag = img->Store()->FindTag<TRectListWrapper>();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->List.Count, 2);
    // The project was asked although it has no entries; the text then came from the system fonts.
    // Asked[0] is read below, so an empty list has to stop the test.
    ASSERT_FALSE(accessor->Asked.empty());
    EXPECT_EQ(accessor->Asked[0], u"VectTxt2: DejaVu Sans::\"<H>ello\\n<W>orld\"")
        << "the escaped one-line entry name";
}

TEST_F(TextBitmapStore, PrefersTheProjectEntry)
{
    // The entry holds "Other" in place of the name's "Mine": the store draws the entry.
    TFontParams font = DefaultFontParams;
    font.FontName = u"DejaVu Sans";
    TRef<TCachedVectorText> other = GetCachedVectorText(font, {u"Other text"});
    auto b = New<TMemoryStream>();
    other->SaveToStream(*b);
    auto accessor = New<TStandInAccessor>();
    const UnicodeString name = Name({u"Mine"}, u"DejaVu Sans", false);
    // The key is built by the same steps as the name asked for: text name to vector name, then
    // escaped as ini text. A key made any other way would not be found.
    accessor->Put(EscapeIniText(TextNameToVectorTextName(name)).ToUnicode(), *b);
    TRef<TImage> img = Open(name, accessor.Get());
    ASSERT_TRUE(img);
    // A reference image of the same words, made without a project. Equal widths show that the
    // entry was drawn and not "Mine".
    TRef<TImage> plain = Open(Name({u"Other text"}, u"DejaVu Sans", false), nullptr);
    EXPECT_EQ(img->Params.Width, plain->Params.Width);
}

TEST_F(TextBitmapStore, LoadsMissingGlyphCachesFromTheProject)
{
    TFontParams font = DefaultFontParams;
    font.FontName = u"DejaVu Sans";
    TRef<TCachedVectorText> text = GetCachedVectorText(font, {u"ab"});
    auto b = New<TMemoryStream>();
    text->SaveToStream(*b);
    auto a = New<TMemoryStream>();
    // Making the text has filled the first cache with its glyphs. Both are saved, and then the
    // cache is emptied so that Open has to load the glyphs again.
    FontCache->Items(0)->SaveToStream(*a);
    FontCache->Clear();

    auto accessor = New<TStandInAccessor>();
    // The name says "zz" while the entry holds "ab". Two glyphs in the cache afterwards can
    // therefore come from the project, as "zz" needs a single one.
    const UnicodeString name = Name({u"zz"}, u"DejaVu Sans", false);
    accessor->Put(EscapeIniText(TextNameToVectorTextName(name)).ToUnicode(), *b);
    accessor->Put(u"VectTextCache: DejaVu Sans:", *a);
    TRef<TImage> img = Open(name, accessor.Get());
    ASSERT_TRUE(img);
    EXPECT_EQ(FontCache->Count(), 1);
    EXPECT_EQ(FontCache->Items(0)->Count(), 2);
    const auto asks = std::count(accessor->Asked.begin(), accessor->Asked.end(),
                                 UnicodeString(u"VectTextCache: DejaVu Sans:"));
    EXPECT_EQ(asks, 1) << "asked once, then found in the cache";
}

TEST_F(TextBitmapStore, DamagedGlyphCacheEntryIsACleanError)
{
    TFontParams font = DefaultFontParams;
    font.FontName = u"DejaVu Sans";
    TRef<TCachedVectorText> text = GetCachedVectorText(font, {u"ab"});
    auto b = New<TMemoryStream>();
    text->SaveToStream(*b);
    // Without this the glyphs would still be in memory and the damaged entry might never be read.
    FontCache->Clear();
    auto accessor = New<TStandInAccessor>();
    const UnicodeString name = Name({u"ab"}, u"DejaVu Sans", false);
    accessor->Put(EscapeIniText(TextNameToVectorTextName(name)).ToUnicode(), *b);
    auto junk = New<TMemoryStream>();
    // The largest signed 32-bit number followed by nothing: the loader has to report it as
    // EGlyphCacheError.
    junk->WriteInteger(0x7FFFFFFF);
    accessor->Put(u"VectTextCache: DejaVu Sans:", *junk);
    EXPECT_THROW(Open(name, accessor.Get()), EGlyphCacheError);
    EXPECT_EQ(FontCache->Count(), 0) << "nothing half-loaded";
}

TEST_F(TextBitmapStore, PerGlyphNamesGiveOneImagePerInkedGlyph)
{
    // Four characters, but the blank has no ink, so three images are expected.
    TRef<TImage> img = Open(Name({u"a b", u"c"}, u"DejaVu Sans", true), nullptr);
    ASSERT_TRUE(img);
    const TBitmap* level = img->GetBitmap();
    EXPECT_EQ(level->Width(), 8);
    auto* store = static_cast<TTextBitmapStore*>(img->Store());
    EXPECT_EQ(store->Items.Count(), 3);
    ASSERT_EQ(store->GlyphImages.size(), 3u);
    // Both lists lead to the same image store, so the picture of a glyph is not kept twice.
    EXPECT_EQ(store->GlyphImages[2]->Store(), store->Items.Items(2)->Image->Store());
}

TEST_F(TextBitmapStore, EmptyTextGivesTheSmallestImage)
{
    TRef<TImage> img = Open(u"Text: DejaVu Sans:1:0:0::1:1:0:0:\"\"", nullptr);
    ASSERT_TRUE(img);
    // Empty text still gives a usable image of 2 by 2 pixels, not null and not a zero size.
    EXPECT_EQ(img->Params.Width, 2);
    EXPECT_EQ(img->Params.Height, 2);
}

TEST_F(TextBitmapStore, HugeScaleIsAnImageErrorNotAnAllocation)
{
    EXPECT_THROW(Open(Name({u"x"}, u"DejaVu Sans", false, 1e9), nullptr), EImageError);
    // The scale is ordinary here; the height comes from two lines set two billion apart, close to
    // the limit of a signed 32-bit integer.
    EXPECT_THROW(Open(u"Text: DejaVu Sans:1:0:0::1:1:2000000000:0:\"a\r\nb\"", nullptr),
                 EImageError)
        << "line spacing";
}

TEST_F(TextBitmapStore, HugeNamesAreRefusedCleanly)
{
    // A line far wider than any text image (a 1 MB name is refused the same way, only
    // slower): refused by its size, after layout.
    UnicodeString name = u"Text: DejaVu Sans:1:0:0::1:1:0:0:\"";
    name.append(100000, u'a');
    name += u'"';
    EXPECT_THROW(Open(name, nullptr), EImageError);
    // Many short lines: as tall.
    UnicodeString tall = u"Text: DejaVu Sans:1:0:0::1:1:0:0:\"";
    // 200,000 breaks make 200,001 empty lines, so the height comes from the line spacing alone,
    // with no glyph to draw.
    for (int i = 0; i < 200000; ++i)
        tall += u"\r\n";
    tall += u'"';
    EXPECT_THROW(Open(tall, nullptr), EImageError);
}

TEST_F(TextBitmapStore, TooWideATextIsMeasuredAndFittedByHalving)
{
    // 1000 letters are far wider than any text image at scale 1: measured all the same.
    UnicodeString line;
    line.append(1000, u'a');
    TTextImageInfo info;
    const UnicodeString wide = Name({line}, u"DejaVu Sans", false, 1);
    EXPECT_THROW(Open(wide, nullptr), EImageError);
    // Load does not throw for a text that Open refuses: it keeps the vector text and reports width
    // 0, so the text can still be measured and given a smaller scale.
    ASSERT_NO_THROW(info.Load(wide, nullptr));
    ASSERT_TRUE(info.VectorText);
    EXPECT_EQ(info.Size.Width, 0) << "no image of that size";
    TRectF r;
    info.GetTextRect(r, 1);
    EXPECT_GT(r.Right - r.Left, kMaxTextImageSide);

    TVectorText& text = *info.VectorText;
    EXPECT_EQ(FitTextImageScale(text, 0.01, 0), 0.01) << "a scale that fits stays";
    // Reaching a usable size from 1e30 would take more than a hundred halvings. The search gives
    // up and returns 0, which callers must check before using the scale.
    EXPECT_EQ(FitTextImageScale(text, 1e30, 0), 0) << "no halving fits";
    const double s = FitTextImageScale(text, 1, 0);
    ASSERT_GT(s, 0);
    // Sizes at the found scale and at twice that scale. The first must be allowed and the second
    // not, which shows that the search stopped at the first halving that fits. Sizes are rounded
    // up because the limit applies to whole pixels.
    const TSizeF fits = text.GetBitmapSize(s, 0), twice = text.GetBitmapSize(2 * s, 0);
    EXPECT_TRUE(TextImageSizeAllowed(std::ceil(fits.Width), std::ceil(fits.Height)));
    EXPECT_FALSE(TextImageSizeAllowed(std::ceil(twice.Width), std::ceil(twice.Height)))
        << "halved no more than needed";
    // The name written at that scale makes the image.
    TRef<TImage> img = Open(Name({line}, u"DejaVu Sans", false, s), nullptr);
    ASSERT_TRUE(img);
    EXPECT_LE(img->Params.Width, kMaxTextImageSide);
}

TEST_F(TextBitmapStore, TextImageInfoReloadsOnlyForAnotherName)
{
    TTextImageInfo info;
    const UnicodeString name = Name({u"Hi"}, u"DejaVu Sans", false, 2);
    EXPECT_FALSE(info.IsLoaded(name));
    info.Load(name, nullptr);
    EXPECT_TRUE(info.IsLoaded(name));
    // The name is compared exactly: one more blank at the end makes it another name that has to be
    // loaded.
    EXPECT_FALSE(info.IsLoaded(name + u" "));
    EXPECT_EQ(info.Params.Scale, 2.0);
    // The line height is given at the scale from the name, here 2, without the caller passing it.
    EXPECT_DOUBLE_EQ(info.GetLineHeight(), info.VectorText->GetLineHeight(2));
    TRectF r;
    info.GetTextRect(r, 0);
    EXPECT_GT(r.Right - r.Left, 10);
    info.FreeText();
    // Freeing the text also forgets the name, so a later Load with the same name does its work
    // again.
    EXPECT_FALSE(info.IsLoaded(name));
}

}  // namespace
}  // namespace kov
