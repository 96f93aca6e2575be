// Case folding tables and comparing text without regard to case.
#include "KovTest.h"
#include "qxCaseFolding.h"
#include <random>
#include <vector>

namespace kov {
namespace {

TEST(CaseFolding, TablesHoldExactlyTheSimpleFoldings)
{
    int32_t changed = 0, pages = 0;
    // The comparison adds 1 for every code point that folds to another one, so an entry too many
    // or too few in the tables changes the sum.
    for (uint32_t cp = 0; cp < 0x110000; ++cp)
        changed += FoldCodePoint(cp) != cp;
    // The table is indexed by the code point divided by 256, as page 0x104 for U+10400 shows.
    // Pages without any folding are null, so a reader must test the pointer first.
    for (const TCharPage* page : CharPages)
        pages += page != nullptr;
    EXPECT_EQ(changed, 1027 + 28) << "status C and S, each folding to another code point";
    EXPECT_EQ(pages, 17);

    struct Case {
        uint32_t From, To;
        const char* Why;
    };
    const Case cases[] = {
        {'A', 'a', "ASCII"},
        {'a', 'a', "already folded"},
        {0xC4, 0xE4, "Latin-1"},
        {0xDF, 0xDF, "sharp s has no simple folding"},
        {0x1E9E, 0xDF, "status S: capital sharp s"},
        {0x1F88, 0x1F80, "status S: Greek with prosgegrammeni"},
        {0x1FFC, 0x1FF3, "status S: last of them"},
        {0x212A, 'k', "Kelvin sign"},
        {0x130, 0x130, "Turkic dotted I is not folded"},
        {'I', 'i', "no Turkic mapping for I either"},
        {0x10400, 0x10428, "Deseret, beyond the BMP"},
        {0x10427, 0x1044F, "last Deseret capital"},
        {0xFF21, 0xFF41, "fullwidth A"},
        {0xD800, 0xD800, "surrogates fold to themselves"},
        {0x10FFFF, 0x10FFFF, "last code point"},
        {0x110000, 0x110000, "beyond Unicode: unchanged, no page looked up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FoldCodePoint(c.From), c.To);
    }
}

TEST(CaseFolding, PagesCarryTheFullFoldings)
{
    const TCharPage* page = CharPages[0];
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->MultiBase, 0xDF);
    EXPECT_EQ(page->MultiCount, 1);
    // Multi is indexed from MultiBase to the end of the page, here 256 - 223 = 33 places, although
    // MultiCount is 1 because sharp s alone has a full folding on this page.
    EXPECT_EQ(page->Multi.size(), 256u - 0xDF);
    EXPECT_EQ(page->Multi[0], u"ss");
    const TCharPage* fb = CharPages[0xFB];
    ASSERT_NE(fb, nullptr) << "a page for full foldings alone";
    EXPECT_EQ(fb->MultiBase, 0xFB00);
    // The count spans from the first to the last full folding, U+FB00 to U+FB17, and includes the
    // code points between them that have none.
    EXPECT_EQ(fb->MultiCount, 0x18);
    EXPECT_EQ(fb->HighBits, 0u);
    EXPECT_EQ(CharPages[0x104]->HighBits, 0x10000u);
}

TEST(CaseFolding, FoldCasePartKeepsLengthAndFoldsPairs)
{
    struct Case {
        UnicodeString Text;
        int32_t Start, Count;
        UnicodeString Expected;
        const char* Why;
    };
    // Some literals are split, as in "\xDF" u"e", because a hexadecimal escape would otherwise
    // take the following e as another digit. In the long ASCII row, [ and @ are the direct
    // neighbours of Z and A, so a letter test that is off by one shows up.
    const Case cases[] = {
        {u"", 1, 5, u"", "empty"},
        {u"StraSSe \xC4\xD6\xDC", 1, 100, u"strasse \xE4\xF6\xFC", "ASCII and Latin-1"},
        {u"stra\xDF" u"e", 1, 6, u"stra\xDF" u"e", "simple folding keeps sharp s"},
        {u"\xD801\xDC00x", 1, 3, u"\xD801\xDC28x", "Deseret pair folds as a pair"},
        {u"\xD801\xDC00", 1, 1, u"\xD801", "pair cut by the part stays unfolded"},
        {u"\xDC00\xD801", 1, 2, u"\xDC00\xD801", "surrogates in the wrong order"},
        {u"ABCDEF", 0, 3, u"abc", "start below 1"},
        {u"ABCDEF", 5, 9, u"ef", "count cut"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ[@]", 1, 100, u"abcdefghijklmnopqrstuvwxyz[@]",
         "long ASCII, bounds of the letter range"},
        {u"\x212A\x212A\x212A\x212A\x212A\x212A\x212A\x212A\x212A", 1, 9, u"kkkkkkkkk",
         "a run that is not ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FoldCasePart(c.Text, c.Start, c.Count), c.Expected);
    }
}

TEST(CaseFolding, FoldCasePartMatchesTheCodePointFolding)
{
    // random text of every kind against the per-code-point rule
    std::mt19937 rng(7);
    UnicodeString s;
    for (int i = 0; i < 4000; ++i) {
        const uint32_t kind = rng() % 4;
        if (kind == 0)
            s += char16_t(0x20 + rng() % 0x5F);
        else if (kind == 1)
            s += char16_t(rng() % 0x600);
        else if (kind == 2)
            s += char16_t(rng() % 0x10000);
        else {
            // With the high half 0xD801 the low halves 0xDC00 to 0xDC4F cover U+10400 to U+1044F,
            // so both capital and small Deseret letters occur.
            s += char16_t(0xD801);
            s += char16_t(0xDC00 + rng() % 0x50);
        }
    }
    UnicodeString expected;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // Units drawn one by one can form a pair by chance, so the expected text must join
        // wherever a high half meets a low one, not just where a pair was added on purpose.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The increment inside the expression also consumes the low half. For D801 DC00 this
            // gives 0x10000 + (1 << 10) + 0 = 0x10400, whose folding 0x10428 splits into D801 and
            // DC28 again.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
            const uint32_t f = FoldCodePoint(cp) - 0x10000;
            expected += char16_t(0xD800 | (f >> 10));
            expected += char16_t(0xDC00 | (f & 0x3FF));
        } else {
            expected += char16_t(FoldCodePoint(cp));
        }
    }
    EXPECT_EQ(FoldCasePart(s, 1, int32_t(s.size())), expected);
}

TEST(CaseFolding, FullFoldingMayGrow)
{
    // The sharp s becomes two units, so 6 units give 7: a caller cannot size the result by its
    // input, as it can with FoldCasePart.
    EXPECT_EQ(FoldCaseFull(u"Stra\xDF" u"e", 1, 6), u"strasse");
    EXPECT_EQ(FoldCaseFull(u"\xFB00", 1, 1), u"ff");
    EXPECT_EQ(FoldCaseFull(u"\x130", 1, 1), u"i\x307") << "status F of dotted I";
    EXPECT_EQ(FoldCaseFull(u"\x1E9E", 1, 1), u"ss") << "full folding wins over simple";
    EXPECT_EQ(FoldCaseFull(u"\xD801\xDC00\xC4", 1, 3), u"\xD801\xDC28\xE4");
    EXPECT_EQ(FoldCaseFull(u"xAy", 2, 1), u"a");
}

// Folded code points of a text, pairs joined: the plain rule to check the fast paths against.
std::vector<uint32_t> FoldedCodePoints(const UnicodeString& s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        // A surrogate without its partner passes through as its own value, since such values fold
        // to themselves.
        out.push_back(FoldCodePoint(cp));
    }
    return out;
}

TEST(CaseFolding, CompareTextPartMatchesThePlainRuleOnLongText)
{
    // words of several scripts at every offset, so pairs and case differences fall on every
    // lane of the 8-unit steps, including across their edges
    const UnicodeString words[] = {u"abc", u"XyZ", u"\xC4rger", u"\x41F\x440\x438", u"\x5E7B",
                                   u"\xD801\xDC00", u"\xD801\xDC28", u"\x212A", u"k", u"\xD801",
                                   u"\xDC00", u" "};
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        UnicodeString a, b;
        while (a.size() < 40) {
            const UnicodeString& w = words[rng() % std::size(words)];
            a += w;
            // the same word in another case, or now and then another word of the same length
            UnicodeString v = w;
            // Turns about half of the small ASCII letters into capitals. The folded text stays the
            // same, so up to here both words must still compare equal.
            for (char16_t& c : v)
                if (c >= u'a' && c <= u'z' && rng() % 2)
                    c = char16_t(c - 32);
            if (w == u"\xD801\xDC00" && rng() % 2)
                v = u"\xD801\xDC28";
            // Adding 1 to the last unit makes a real difference now and then. It is rare, so that
            // many comparisons run far into the text or find it equal.
            if (rng() % 50 == 0 && !v.empty())
                v.back() = char16_t(v.back() + 1);
            b += v;
        }
        const size_t n = std::min(a.size(), b.size());
        a.resize(n);
        b.resize(n);
        SCOPED_TRACE(round);
        const auto fa = FoldedCodePoints(a), fb = FoldedCodePoints(b);
        // Vectors compare element by element, and a prefix is less than the longer one, which is
        // the order expected of CompareTextPart.
        const int expected = fa < fb ? -1 : fb < fa ? 1 : 0;
        const int32_t r = CompareTextPart(a, b, 1, 1, int32_t(n), int32_t(n));
        EXPECT_EQ((r > 0) - (r < 0), expected);
        EXPECT_EQ(SameText(a, b), expected == 0);
    }
    // a pair split by the edge of an 8-unit step, equal only when joined
    const UnicodeString a = u"abcdefg\xD801\xDC00xyzxyzxyz";
    const UnicodeString b = u"ABCDEFG\xD801\xDC28XYZXYZXYZ";
    EXPECT_TRUE(SameText(a, b));
}

TEST(CaseFolding, SameTextFollowsTheFolding)
{
    struct Case {
        UnicodeString A, B;
        bool Same;
        const char* Why;
    };
    const Case cases[] = {
        {u"", u"", true, "empty"},
        {u"\xC4" u"BC", u"\xE4" u"bc", true, "Latin-1 letters"},
        {u"stra\xDF" u"e", u"STRASSE", false, "simple folding keeps sharp s"},
        {u"\x130", u"i", false, "no Turkic mappings"},
        {u"\x212A", u"k", true, "Kelvin sign"},
        {u"abc", u"abcd", false, "lengths differ"},
        {u"\xD801\xDC00", u"\xD801\xDC28", true, "Deseret capital and small"},
        {u"\xD801", u"\xD801", true, "lone surrogates equal themselves"},
        {u"The Quick Brown Fox Jumps", u"tHE qUICK bROWN fOX jUMPS", true, "long ASCII"},
        {u"The Quick Brown Fox Jumps", u"tHE qUICK bROWN fOX jUMPs!", false, "one more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Both directions are asked, so an answer that depends on which text comes first is
        // noticed.
        EXPECT_EQ(SameText(c.A, c.B), c.Same);
        EXPECT_EQ(SameText(c.B, c.A), c.Same);
    }
}

TEST(CaseFolding, CompareTextPartOrdersByFoldedCodePoints)
{
    struct Case {
        UnicodeString A, B;
        int32_t StartA, StartB, CountA, CountB;
        int Sign;
        const char* Why;
    };
    // The last row separates code point order from unit order: as a unit 0xFFFF is above 0xD800,
    // but as a code point it is below U+10000. In the [ row, upper-casing would turn a into A,
    // which lies before [, and reverse the result.
    const Case cases[] = {
        {u"ABC", u"abd", 1, 1, 3, 3, -1, "c before d"},
        {u"abd", u"ABC", 1, 1, 3, 3, 1, "the other way"},
        {u"abc", u"ABCD", 1, 1, 3, 4, -1, "prefix sorts first"},
        {u"xxABC", u"abc", 3, 1, 3, 3, 0, "parts"},
        {u"ABC", u"abc", 0, -2, 99, 99, 0, "starts below 1, counts cut"},
        {u"ab", u"AB", 1, 1, 0, 0, 0, "empty parts"},
        {u"a", u"", 1, 1, 1, 1, 1, "count cut to nothing on one side"},
        {u"[", u"a", 1, 1, 1, 1, -1, "[ lies between Z and a: folding, not upper-casing"},
        {u"\xD801\xDC00" u"a", u"\xD801\xDC28" u"b", 1, 1, 3, 3, -1,
         "pair differing in its low half compares whole"},
        {u"\xD801\xDC01", u"\xD801\xDC28", 1, 1, 2, 2, 1, "U+10429 after U+10428"},
        {u"\xE9", u"\xC9", 1, 1, 1, 1, 0, "e acute"},
        {u"\xFFFF" u"a", u"\xD800\xDC00", 1, 1, 2, 2, -1, "U+FFFF before U+10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const int32_t r = CompareTextPart(c.A, c.B, c.StartA, c.StartB, c.CountA, c.CountB);
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << r;
    }
    // The result carries a size as well as a sign: 3 - 5 = -2 when one text is a prefix, and b
    // minus the folded a = 1 at the first difference. The loop above therefore looks at signs
    // alone.
    EXPECT_EQ(CompareTextPart(u"abc", u"abcde", 1, 1, 3, 5), -2) << "count difference";
    EXPECT_EQ(CompareTextPart(u"b", u"A", 1, 1, 1, 1), 1) << "folded difference";
}

}  // namespace
}  // namespace kov
