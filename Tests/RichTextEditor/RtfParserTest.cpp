// The RTF reader: what a table of RTF snippets puts into a store.
#include "RichEditTestUtil.h"
#include "RichTextTestUtil.h"
#include "RtfParser.h"
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace kov {
namespace {

using namespace richedit::test;
using RichTextStore::TTextStore;

// One snippet and what reading it must give. Ok and Expected are checked independently, because a
// failed read can still leave text: the truncated snippet returns false yet keeps "abc|de".
struct TRtfCase {
    const char* Name;
    std::string Rtf;
    bool Ok;
    std::string Expected;  // Dump of the store, or the plain text when Plain is set
    // Plain cases compare only characters and breaks. The others compare the full dump, so they
    // also fix the face, size and colours.
    bool Plain = false;
};

// Failures name the case.
void PrintTo(const TRtfCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Two fonts with different character sets, so the same hex escape can be read in two ways: \'e9
// under \f1 becomes a Cyrillic letter, whereas under code page 1252 it is "é".
constexpr const char* kFonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset204 Times;}}";

const TRtfCase kRtfCases[] = {
    {"HelloWorldArialRed",
     std::string("{\\rtf1\\ansi") + kFonts +
         "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs48\\cf1 Hello\\par World}",
     true, "<Arial 24 #FF0000>Hello|World"},
    {"BoldOnOff", "{\\rtf1 a\\b b\\b0 c\\i d}", true,
     "<Times New Roman 12 #FFFFFF>a<Times New Roman 12 B #FFFFFF>b<Times New Roman 12 #FFFFFF>c"
     "<Times New Roman 12 I #FFFFFF>d"},
    {"UnicodeSkipsOneFallback", "{\\rtf1 \\u8364?x}", true, "€x", true},
    {"UnicodeUc1", "{\\rtf1\\uc1 \\u8364?x}", true, "€x", true},
    {"UnicodeUc0KeepsFallback", "{\\rtf1\\uc0 \\u8364?x}", true, "€?x", true},
    {"UnicodeHexFallbackCountsOnce", "{\\rtf1\\uc1\\u8364\\'80x}", true, "€x", true},
    {"UnicodeNegative", "{\\rtf1 \\u-3913?}", true, "\uF0B7", true},
    {"UnicodeRunJoined", "{\\rtf1\\uc1\\u1081?\\u1094?}", true, "йц", true},
    {"Hex1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", true, "café", true},
    {"HexUnderCharset204", std::string("{\\rtf1") + kFonts + "\\f1 \\'e9}", true, "й", true},
    {"HexUnderCharset128", "{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0}",
     true, "あ", true},
    {"HexBadDigitDropsPrefix", "{\\rtf1 a\\'zzb}", true, "azzb", true},
    {"IgnorableGroup", "{\\rtf1 a{\\*\\generator Foo {nested} 1.0;}b}", true, "ab", true},
    {"UnknownGroupKeepsText", "{\\rtf1 a{\\foo x}b}", true, "axb", true},
    {"LineAndPar", "{\\rtf1 a\\line b\\par c}", true, "a\u2028b|c", true},
    {"EscapedCharacters", "{\\rtf1 \\{\\}\\\\\\tab x}", true, "{}\\\tx", true},
    {"SplitFontName", "{\\rtf1{\\fonttbl{\\f0 Cour}{ier New ;}}\\f0 x}", true,
     "<Courier New 12 #FFFFFF>x"},
    {"NotRtf", "hello", false, "", true},
    {"NotRtfUpperCase", "{\\RTF1 x}", false, "", true},
    {"Truncated", "{\\rtf1 abc\\par de", false, "abc|de", true},
    // An entry naming only red is red: the other components are 0.
    {"ColorOnlyRed", "{\\rtf1{\\colortbl;\\red255;}\\cf1 x}", true, "<Times New Roman 12 #FF0000>x"},
    {"ColorAutomaticEntry", "{\\rtf1{\\colortbl;\\red255;}\\cf0 x}", true,
     "<Times New Roman 12 auto>x"},
    {"ColorOutOfTable", "{\\rtf1{\\colortbl;}\\cf7 x}", true, "<Times New Roman 12 auto>x"},
    {"BackColor", "{\\rtf1{\\colortbl;\\green255;}\\cb1 x}", true,
     "<Times New Roman 12 #FFFFFF on #00FF00>x"},
    // Destinations without body text contribute nothing.
    {"PictureSkipped", "{\\rtf1 a{\\pict\\pngblip 89504e47{\\x}0d0a}b}", true, "ab", true},
    {"InfoSkipped", "{\\rtf1{\\info{\\title T}{\\author A}}b}", true, "b", true},
    {"HeaderFooterSkipped", "{\\rtf1{\\header h}{\\footerl f}{\\footnote n}b}", true, "b", true},
    {"FieldResultKept",
     "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", true, "link", true},
    {"FldinstWithoutStar", "{\\rtf1{\\field{\\fldinst PAGE}{\\fldrslt 3}}}", true, "3", true},
    {"StyleSheetIgnored", "{\\rtf1{\\stylesheet{\\s1 Heading 1;}}x}", true, "x", true},
    {"HugeSizeClamped", "{\\rtf1\\fs99999999999 x}", true, "<Times New Roman 16383.5 #FFFFFF>x"},
    {"NegativeSizeClamped", "{\\rtf1\\fs-20 x}", true, "<Times New Roman 0.5 #FFFFFF>x"},
    {"FontNumberClamped", "{\\rtf1{\\fonttbl{\\f99999 Big;}}\\f32767 x}", true,
     "<Big 12 #FFFFFF>x"},
    {"MissingFontDefault", "{\\rtf1\\f5 x}", true, "<Times New Roman 12 #FFFFFF>x"},
    {"UnknownCodePageKeepsText", "{\\rtf1\\ansicpg54321 caf\\'e9}", true, "café", true},
};

class RtfParserTable : public ::testing::TestWithParam<TRtfCase> {};

TEST_P(RtfParserTable, ReadsIntoStore)
{
    const TRtfCase& c = GetParam();
    // Each case gets a new store, so neither text nor typing style leaks from one snippet to the
    // next.
    TRef<TTextStore> store = New<RichTextStore::test::TFixedStore>();
    TRef<TRtfParser> parser = New<TRtfParser>(store.Get());
    parser->SetText(c.Rtf);
    EXPECT_EQ(parser->Parse(false), c.Ok);
    // Checked even when Parse is expected to fail, which pins down what a rejected or cut-off
    // snippet leaves behind.
    EXPECT_EQ(c.Plain ? PlainText(store.Get()) : Dump(store.Get()), c.Expected);
}

// The names become parts of test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RtfParserTable, ::testing::ValuesIn(kRtfCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Nesting has a limit somewhere between the two depths tried here. Going past it makes Parse
// return false, but text read before the deep groups stays in the store.
TEST(RtfParser, DeepNestingFailsAndKeepsWhatCameBefore)
{
    TRef<TTextStore> store = New<RichTextStore::test::TFixedStore>();
    TRef<TRtfParser> parser = New<TRtfParser>(store.Get());
    // A hundred extra groups are still accepted, and being empty of control words they add nothing
    // to the text but "b".
    const std::string ok = "{\\rtf1 a" + std::string(100, '{') + "b" + std::string(100, '}') + "}";
    parser->SetText(ok);
    EXPECT_TRUE(parser->Parse(true));
    EXPECT_EQ(PlainText(store.Get()), "ab");
    // The same parser and store are used again. Parse(true) replaces the earlier contents, so the
    // result is "a" and not something added to "ab"; "b" lies beyond the limit and is never
    // reached.
    parser->SetText("{\\rtf1 a" + std::string(100000, '{') + "b" + std::string(100000, '}') + "}");
    EXPECT_FALSE(parser->Parse(true));
    EXPECT_EQ(PlainText(store.Get()), "a");
}

TEST(RtfParser, InsertsAtTheCaretInPlaceOfTheSelection)
{
    TRef<TTextStore> store = New<RichTextStore::test::TFixedStore>();
    store->InsertText(u"one two three");
    // Offsets 4 to 7 of the first paragraph are "two", the word to be replaced.
    store->SetSelection({4, 0}, {7, 0});
    TRef<TRtfParser> parser = New<TRtfParser>(store.Get());
    // The space after \par only ends the control word and is not text, so the second paragraph
    // starts with "2b". The break splits the line at the selection, and the remaining " three"
    // follows the last inserted paragraph.
    parser->SetText("{\\rtf1 2\\par 2b}");
    // With false, Parse keeps the existing text and inserts into it, unlike the true used in the
    // nesting test.
    EXPECT_TRUE(parser->Parse(false));
    EXPECT_EQ(PlainText(store.Get()), "one 2|2b three");
}

TEST(RtfParser, OwnStoreWhenNoneGiven)
{
    // Without a store argument the parser supplies one itself, reachable through its Store member.
    TRef<TRtfParser> parser = New<TRtfParser>();
    parser->SetText("{\\rtf1 x}");
    EXPECT_TRUE(parser->Parse(true));
    EXPECT_EQ(PlainText(parser->Store.Get()), "x");
    // Empty input lacks the RTF opening, so it is refused like any other text that is not RTF.
    parser->SetText("");
    EXPECT_FALSE(parser->Parse(true));
}

}  // namespace
}  // namespace kov
