// The INI text form: scanning, building, encodings, writing, escapes, limits.
#include "BaseBackEnd.h"
#include "IniTestSupport.h"
#include "OsText.h"
#include "qxBackEnd.h"
#include "qxIni.h"
#include "qxIniParser2.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "winFileAPI.h"
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace kov {
namespace {

using test::B;
using test::IniLoad;
using test::IniSave;
using test::IniShape;
using test::S;
using test::IniStream;

// Scans one line per row and checks its kind, name and value. The text goes on after the line
// break, so a scan that ran past its own line would be seen.
TEST(IniScanner, ClassifiesLinesAndFindsNamesAndValues)
{
    struct Case {
        const char* Line;
        TIniLineKind Kind;
        const char* Name;
        const char* Value;
        const char* Why;
    };
    // For object lines the last colon divides name from type: "a:b:" gives the name a:b and an
    // empty type. A keyword followed by = loses its meaning and becomes a key name, also when
    // blanks come between.
    const Case cases[] = {
        {"  key  =  some value  ", lkKey, "key", "some value", "blanks around everything go"},
        {"\t\x01key=v", lkKey, "key", "v", "leading tabs and control bytes are blanks"},
        {"a=b=c", lkKey, "a", "b=c", "the first = splits"},
        {"k=", lkKey, "k", "", "empty value"},
        {"k=   ", lkKey, "k", "", "blank value"},
        {"=x", lkText, "", "=x", "a leading = makes a comment"},
        {";x ", lkText, "", ";x", "comments keep their ;"},
        {"just text ", lkText, "", "just text", "no ="},
        {"", lkText, "", "", "blank line"},
        {"   ", lkText, "", "", "blanks only"},
        {"[Main] junk", lkSection, "Main", "", "text after ] is ignored"},
        {"[ Main Sec ]", lkSection, "Main Sec", "", "blanks inside the brackets go"},
        {"[]", lkSection, "", "", "empty section name"},
        {"[abc", lkText, "", "[abc", "no ]: a text line"},
        {"[", lkText, "", "[", "a lone ["},
        {"[  ", lkText, "", "[", "[ and blanks"},
        {"[x=1", lkText, "", "[x=1", "a key name starting with [ does not come back"},
        {"object Title:Text:T", lkObject, "Title:Text", "T", "the name runs to the last :"},
        {"object  Image", lkObject, "Image", "", "no type"},
        {"object :T", lkObject, "", "T", "no name"},
        {"object", lkObject, "", "", "bare"},
        {"OBJECT a : b ", lkObject, "a", "b", "keyword case and blanks"},
        {"object a:", lkObject, "a", "", "a trailing : gives an empty type"},
        {"object a:b:", lkObject, "a:b", "", "... and keeps an inner : in the name"},
        {"objects", lkText, "", "objects", "the keyword must end"},
        {"object = x", lkKey, "object", "x", "a keyword followed by = is a key"},
        {"end", lkEnd, "", "", "end"},
        {"End", lkEnd, "", "", "any case"},
        {"END", lkEnd, "", "", "any case"},
        {"end;", lkEnd, "", "", "a non-identifier may follow"},
        {"end of it", lkEnd, "", "", "the rest of the line is ignored"},
        {"endless", lkText, "", "endless", "no keyword inside a word"},
        {"end=1", lkKey, "end", "1", "a keyword followed by = is a key"},
        {"end =1", lkKey, "end", "1", "... also after blanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Why) + ": " + c.Line);
        TIniParserParams p;
        p.Start(B(std::string(c.Line) + "\r\nnext"));
        EXPECT_EQ(ScanLine(p), c.Kind);
        // Text lines and end lines have no name to compare, and sections and end lines no value;
        // the empty strings in those rows only fill the table.
        if (c.Kind != lkText && c.Kind != lkEnd) {
            EXPECT_EQ(S(GetLineName(p)), c.Name);
        }
        if (c.Kind != lkSection && c.Kind != lkEnd) {
            EXPECT_EQ(S(GetLineValue(p)), c.Value);
        }
        EXPECT_EQ(p.LineBreak, lbCRLF);
        // The position must be just behind the two break characters, ready for the next line: for
        // "k=" that is 2 + 2 = 4.
        EXPECT_EQ(p.Position, int32_t(std::string(c.Line).size()) + 2);
    }
}

// Two different break characters in a row make one break, in either order; two equal ones make
// two. The last line ends with the text and reports lbNone.
TEST(IniScanner, EveryLineBreakKindEndsOneLine)
{
    TIniParserParams p;
    p.Start(B("a\r\nb\n\rc\rd\ne"));
    const TIniLineBreak expected[] = {lbCRLF, lbLFCR, lbCR, lbLF, lbNone};
    const char* values[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ScanLine(p), lkText);
        EXPECT_EQ(S(GetLineValue(p)), values[i]);
        EXPECT_EQ(p.LineBreak, expected[i]);
    }
    EXPECT_EQ(p.Position, p.TextEnd);
    SCOPED_TRACE("CR CR and LF LF are two breaks");
    p.Start(B("a\r\rb"));
    ScanLine(p);
    // The first scan took "a" and one CR. This one finds the empty line before the second CR, so
    // its value has length 0.
    EXPECT_EQ(ScanLine(p), lkText);
    EXPECT_EQ(p.ValueLength, 0);
}

// The text of the issue: comments, nested blocks, repeated sections, blank lines, a mark and
// every kind of line break, written back in the one text form.
TEST(IniText, DocumentsComeBackInTheCanonicalForm)
{
    test::TLeakCheck leaks;
    // Each line tests something: four kinds of break, tabs and uneven indents, keywords in
    // capitals, a block left open before a header, and a section name repeated in another case.
    const std::string messy =
        "\xEF\xBB\xBF; leading comment\n"
        "top = 1\r"
        "[Main]\n\r"
        "  Title =  My show  \r\n"
        "\r\n"
        "object Container : Root\r\n"
        "\tobject Image1:Image\r\n"
        "        ; nested comment\r\n"
        "   File=a.jpg\r\n"
        "\r\n"
        "   object KeyPoint1:KeyPoint\n"
        "      Time=0\n"
        "   END\n"
        "  end\n"
        "[Slide1]\r\n"
        "object Open:Box\r\n"
        "  k=1\r\n"
        "[main]\r\n"
        "Extra=yes\r\n"
        "end\r\n"
        "[Empty]";
    // The second [main] closes Open and adds to the first [Main], so Extra stands behind the
    // container there. The "end" after it has no block to close and is kept as a text line.
    // Indentation is rebuilt from the depth, two blanks a level.
    const std::string canonical =
        "; leading comment\r\n"
        "top=1\r\n"
        "[Main]\r\n"
        "Title=My show\r\n"
        "\r\n"
        "object Container:Root\r\n"
        "  object Image1:Image\r\n"
        "    ; nested comment\r\n"
        "    File=a.jpg\r\n"
        "\r\n"
        "    object KeyPoint1:KeyPoint\r\n"
        "      Time=0\r\n"
        "    end\r\n"
        "  end\r\n"
        "end\r\n"
        "Extra=yes\r\n"
        "end\r\n"
        "[Slide1]\r\n"
        "object Open:Box\r\n"
        "  k=1\r\n"
        "end\r\n"
        "[Empty]\r\n";
    auto doc = IniLoad(messy);
    EXPECT_EQ(IniSave(doc.Get()), canonical);
    SCOPED_TRACE("text already in that form comes back byte for byte, also after lookups");
    auto again = IniLoad(canonical);
    EXPECT_EQ(IniSave(again.Get()), canonical);
    EXPECT_EQ(again->ReadString(u"MAIN", u"extra", u""), u"yes");
    // This path goes through two nested blocks, so their lists too have been looked into before
    // the document is saved again.
    EXPECT_EQ(TIniItem::GetValue(again->ResolvePath(u"Main:Container:Image1:File", u':', false)),
              u"a.jpg");
    EXPECT_EQ(IniSave(again.Get()), canonical);
}

// Shows how lines become a tree. In the shapes "[" marks a section and "<" a block, each followed
// by name, colon, type and the children in braces.
TEST(IniText, BuildingFollowsTheLines)
{
    test::TLeakCheck leaks;
    struct Case {
        const char* Text;
        const char* Shape;
        const char* Why;
    };
    const Case cases[] = {
        {"[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n", "[A:{x=1|z=3}|[B:{y=2}",
         "repeated sections merge into the first"},
        {"[A]\r\n[]\r\nx=1\r\n[]\r\ny=2\r\n", "[A:{}|[:{x=1}|[:{y=2}",
         "empty section names always start a new section"},
        {"object O:T\r\nk=1\r\n[S]\r\nm=2\r\n", "<O:T{k=1}|[S:{m=2}",
         "a header closes open blocks"},
        {"[S]\r\nend\r\nEND\r\n", "[S:{end|end}", "an end outside blocks is a text line \"end\""},
        {"[S]\r\nobject A\r\nobject B\r\nx=1", "[S:{<A:{<B:{x=1}}}",
         "the end of the text closes every block"},
        {"a\r\nb", "a|b", "the last line needs no break"},
        {"\r\n\r\n", "|", "two blank lines"},
        {"x=1\r\n[S]", "x=1|[S:{}", "lines before the first header belong to the document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto doc = IniLoad(c.Text);
        EXPECT_EQ(IniShape(doc.Get()), c.Shape);
    }
}

TEST(IniText, BuildingIntoADocumentThatHoldsLinesMergesWithThem)
{
    // The builder adds to the target and does not clear it. Names are matched against the sections
    // already there, so [a] continues [A] while [B] is new.
    test::TLeakCheck leaks;
    auto doc = IniLoad("[A]\r\nx=1\r\n");
    TIniParserParams p;
    p.Start(B("[a]\r\ny=2\r\nobject O\r\nend\r\n[B]\r\nz=3\r\n"));
    EXPECT_TRUE(BuildIniList(doc.Get(), p, doc.Get()));
    EXPECT_EQ(IniShape(doc.Get()), "[A:{x=1|y=2|<O:{}}|[B:{z=3}");
    SCOPED_TRACE("without a document the build stops before a header, leaving it unread");
    TIniSection* a = TIniFile::FindSection(doc.Get(), u"A");
    p.Start(B("w=4\r\n[C]\r\nv=5\r\n"));
    // Null as the third argument means that there is nowhere to put sections. w=4 is added at the
    // end, behind the block, and the call still succeeds.
    EXPECT_TRUE(BuildIniList(a, p, nullptr));
    EXPECT_EQ(IniShape(a), "x=1|y=2|<O:{}|w=4");
    // "w=4" and its break are 5 bytes, so the position is at the [ of the header.
    EXPECT_EQ(p.Position, 5);
}

TEST(IniText, ObjectNamesWithColonsComeBack)
{
    test::TLeakCheck leaks;
    struct Case {
        const char16_t* Name;
        const char16_t* Type;
        const char* Line;
        const char* Why;
    };
    // Without the closing colon, "object a:b" would read back as name a with type b. A plain name
    // like Image needs none, as it holds no colon to be mistaken for the divider.
    const Case cases[] = {
        {u"a:b", u"", "object a:b:", "an empty type after a name with : needs a closing :"},
        {u"a:b", u"T", "object a:b:T", "a type makes the last : the divider"},
        {u"Image", u"", "object Image", "plain name"},
        {u"", u"T", "object :T", "no name"},
        {u"", u"", "object", "neither"},
        {u":", u"", "object ::", "a name that is only a colon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto doc = New<TIniFile>();
        TIniObject::Create(doc.Get(), c.Name, c.Type);
        const std::string text = IniSave(doc.Get());
        // The exact line is checked first and the reading back after it, so a writer and a reader
        // that are wrong in the same way can't hide each other.
        EXPECT_EQ(text, std::string(c.Line) + "\r\nend\r\n");
        auto back = IniLoad(text);
        TIniObject* obj = back->GetFirstObject();
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->GetName(), c.Name);
        EXPECT_EQ(TIniItem::GetValue(obj), c.Type);
    }
}

TEST(IniText, FilesAreReadInTheirEncoding)
{
    test::TLeakCheck leaks;
    struct Case {
        std::string Bytes;
        std::u16string Value;  // of key k
        TTextBytesForm Form;
        const char* Why;
    };
    // The rows with zero bytes give their length (12 and 9), since a plain literal would end at
    // the first zero. In the first, 3D D8 00 DE is the pair D83D DE00, that is U+1F600. F4 90 80
    // 80 is past the last code point, so its four bytes are read singly as Windows-1252.
    const Case cases[] = {
        {"\xEF\xBB\xBFk=\xC3\xA9", u"\u00E9", TTextBytesForm::UTF8, "UTF-8 mark"},
        {std::string("\xFF\xFEk\0=\0\xE9\0\x3D\xD8\x00\xDE", 12), u"\u00E9\U0001F600",
         TTextBytesForm::UTF16, "UTF-16 mark, with a surrogate pair"},
        {std::string("\xFF\xFEk\0=\0a\0\x01", 9), u"a", TTextBytesForm::UTF16,
         "an odd last byte is ignored"},
        {"k=\xC3\xA9", u"\u00E9", TTextBytesForm::Plain, "no mark, valid UTF-8"},
        {"k=\xE9", u"\u00E9", TTextBytesForm::Plain, "no mark, not UTF-8: Windows-1252"},
        {"k=\xC3\xA9\x80", u"\u00C3\u00A9\u20AC", TTextBytesForm::Plain,
         "one bad byte makes the whole file Windows-1252"},
        {"k=\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D", TTextBytesForm::Plain,
         "the five undefined bytes become C1 controls"},
        {"k=\xF0\x9F\x98\x80", u"\U0001F600", TTextBytesForm::Plain, "four-byte UTF-8"},
        {"k=\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600", TTextBytesForm::Plain,
         "the system's own surrogate form"},
        {"k=\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC", TTextBytesForm::Plain,
         "beyond U+10FFFF is no UTF-8"},
        {"k=\xC3", u"\u00C3", TTextBytesForm::Plain, "a cut sequence is no UTF-8"},
        {"\xFE\xFFk=1", u"", TTextBytesForm::Plain, "a big-endian mark is just bytes"},
        {"\xEF\xBBk=1", u"", TTextBytesForm::Plain, "half a mark is just bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = IniStream(c.Bytes);
        TByteString text;
        // Code page 0 leaves the choice to the bytes. The stream is used up by this, so the
        // document below is loaded from a fresh one.
        EXPECT_EQ(ReadTextBytes(text, s.Get(), 0), c.Form);
        auto doc = IniLoad(c.Bytes);
        TIniItem* k = TIniList::FindKey(doc.Get(), u"k");
        // An empty expected value marks rows where the stray bytes in front are no mark and the
        // key is not plain k. Only the form is checked there.
        if (c.Value.empty())
            continue;
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(TIniItem::GetValue(k), c.Value);
    }
    SCOPED_TRACE("a mark alone is an empty document");
    auto doc = IniLoad("\xFF\xFE");
    EXPECT_EQ(doc->Count(), 0);
    SCOPED_TRACE("code page 65001 takes bytes as they are");
    TByteString text;
    // With 0 the single byte E9 would be taken as Windows-1252 and converted; here it must stay,
    // although it is not valid UTF-8.
    EXPECT_EQ(ReadTextBytes(text, IniStream("\xE9").Get(), 65001), TTextBytesForm::Plain);
    EXPECT_EQ(S(text), "\xE9");
}

// A stream of a given size that fails or stops where told.
class TProbeStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;
    // What the stream claims to hold; it may differ from Deliver, and that gap is what the tests
    // need.
    int64_t Size = 0;
    int64_t Deliver = 0;  // bytes it really gives
    // Counts every call, also those that give nothing, so 0 proves that nobody tried to read.
    int32_t Reads = 0;
    int64_t GetPosition() override { return FPos; }
    void SetPosition(int64_t pos) override { FPos = pos; }
    int64_t GetSize() override { return Size; }
    void SetSize(int64_t) override {}
    // Fills the buffer with x up to the Deliver mark. With Deliver 60 and 100 bytes asked for, the
    // first call gives 60 and the next gives 0.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        ++Reads;
        // The rest is negative if the position was set beyond Deliver, so the check below covers
        // negative counts as well as zero.
        const int32_t n = int32_t(std::min<int64_t>(ClipToBuffer(buffer.size(), offset, count),
                                                    Deliver - FPos));
        if (n <= 0)
            return 0;
        std::memset(buffer.data() + offset, 'x', size_t(n));
        FPos += n;
        return n;
    }
    int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }

private:
    int64_t FPos = 0;
};

// A failed load does not keep the old content: the document starts with a section and must have no
// children after the first failure.
TEST(IniText, LoadingFailsCleanlyAndLeavesTheDocumentEmpty)
{
    test::TLeakCheck leaks;
    auto doc = IniLoad("[Old]\r\nk=1\r\n");
    EXPECT_FALSE(doc->LoadFromStream(nullptr));
    EXPECT_EQ(doc->Count(), 0);

    auto huge = New<TProbeStream>();
    // One byte over the limit. The size alone must decide, before any memory is filled.
    huge->Size = kMaxIniTextBytes + 1;
    huge->Deliver = huge->Size;
    EXPECT_FALSE(doc->LoadFromStream(huge.Get()));
    EXPECT_EQ(huge->Reads, 0) << "too long: nothing is read";

    auto shortStream = New<TProbeStream>();
    // The stream promises 100 bytes and gives 60; the load must report failure instead of building
    // a document from the part it got.
    shortStream->Size = 100;
    shortStream->Deliver = 60;
    EXPECT_FALSE(doc->LoadFromStream(shortStream.Get()));
    EXPECT_EQ(doc->Count(), 0);

    auto list = New<TIniObject>();
    // The load above has moved the position, so it is set back to let the list meet the same
    // shortage from the start.
    shortStream->SetPosition(0);
    EXPECT_FALSE(list->LoadItemsFromStream(shortStream.Get(), 100));
}

TEST(IniText, NestingDeeperThanTheLimitIsRefused)
{
    test::TLeakCheck leaks;
    // Opens the given number of nested blocks without names and closes none; the end of the text
    // does that. k=1 lands in the innermost one.
    auto nested = [](int depth) {
        std::string text = "[S]\r\n";
        for (int i = 0; i < depth; ++i)
            text += "object\r\n";
        return text + "k=1\r\n";
    };
    auto doc = New<TIniFile>();
    EXPECT_TRUE(doc->LoadFromStream(IniStream(nested(kMaxIniDepth)).Get()));
    TIniList* deepest = TIniFile::FindSection(doc.Get(), u"S");
    // One step down per level, so after the loop the pointer is at the block that holds k=1.
    for (int i = 0; i < kMaxIniDepth; ++i)
        deepest = deepest->GetFirstObject();
    EXPECT_EQ(IniShape(deepest), "k=1");
    // The saved text has an end line and indentation for every level, and must itself be within
    // the limit when read back.
    auto again = IniLoad(IniSave(doc.Get()));
    EXPECT_EQ(IniSave(again.Get()), IniSave(doc.Get()));
    EXPECT_FALSE(doc->LoadFromStream(IniStream(nested(kMaxIniDepth + 1)).Get()));
    EXPECT_EQ(doc->Count(), 0);
    std::string line;
    // Runs one time more than the limit because of <=. The added text is a backslash and an n, the
    // line break of the escaped form, so that way of loading must refuse the depth too.
    for (int i = 0; i <= kMaxIniDepth; ++i)
        line += "object\\n";
    EXPECT_FALSE(doc->LoadFromEscapedText(B(line)));
    EXPECT_EQ(doc->Count(), 0);
}

TEST(IniText, ListsReadPartsOfTexts)
{
    test::TLeakCheck leaks;
    auto s = IniStream("k=1\r\nobject O\r\n  x=2\r\nend\r\n[Next]\r\nz=3\r\n");
    auto list = New<TIniObject>();
    // The count is an upper limit: 1000 is more than the stream holds, and the call still
    // succeeds. Reading stops at [Next], because a block can't hold sections.
    EXPECT_TRUE(list->LoadItemsFromStream(s.Get(), 1000));
    EXPECT_EQ(IniShape(list.Get()), "k=1|<O:{x=2}") << "no sections without a document";
    s->SetPosition(0);
    // 5 bytes are just "k=1" and its break. The list is replaced, not added to, so O is gone
    // afterwards.
    EXPECT_TRUE(list->LoadItemsFromStream(s.Get(), 5));
    EXPECT_EQ(IniShape(list.Get()), "k=1");
    auto saver = New<TBytesTextSaver>();
    EXPECT_TRUE(list->SaveItemsToSaver(saver.Get()));
    // Finish comes before the text is taken; the savers in these tests are used in that order
    // throughout.
    saver->Finish();
    EXPECT_EQ(S(saver->Text()), "k=1\r\n");
}

TEST(IniText, SavingReportsStreamsThatTakeTooLittle)
{
    test::TLeakCheck leaks;
    class TShortSink : public TMemoryStream {
    public:
        using TStream::Read;
        using TStream::Write;
        int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
        {
            // Writes half and returns that number, so the loss shows only to a caller who compares
            // it with what was asked.
            return TMemoryStream::Write(buffer, offset, count / 2);
        }
    };
    auto doc = IniLoad("[S]\r\nk=1\r\n");
    auto sink = New<TShortSink>();
    EXPECT_FALSE(doc->SaveToStream(sink.Get(), true));
    EXPECT_FALSE(doc->SaveToStream(nullptr, true));
    auto good = New<TMemoryStream>();
    // With true the UTF-8 mark goes in front; IniSave passes false and gets none.
    EXPECT_TRUE(doc->SaveToStream(good.Get(), true));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(good->Content().data()),
                          good->Content().size()),
              "\xEF\xBB\xBF[S]\r\nk=1\r\n");
}

TEST(IniEscapes, TextBecomesOneValueAndBack)
{
    // Going there and back is not exact, so the table has a separate Back: every kind of break
    // returns as CR LF, and tabs are lost.
    struct Case {
        std::u16string Text;
        const char* Escaped;
        std::u16string Back;
        const char* Why;
    };
    const Case cases[] = {
        {u"a\r\nb\\\tc", "a\\nb\\\\c", u"a\r\nb\\c", "breaks, backslash, a dropped tab"},
        {u"a\n\rb", "a\\nb", u"a\r\nb", "LF CR is one break"},
        {u"a\r\rb", "a\\n\\nb", u"a\r\n\r\nb", "CR CR is two"},
        {u"\n", "\\n", u"\r\n", "a lone LF"},
        {u"\u00E9\U0001F600", "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80", u"\u00E9\U0001F600",
         "UTF-8 in the system's form"},
        {u"", "", u"", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TByteString escaped = EscapeIniText(c.Text);
        EXPECT_EQ(S(escaped), c.Escaped);
        EXPECT_EQ(UnescapeIniText(escaped), c.Back);
    }
    // An unknown escape, then a backslash with nothing after it, alone and behind other text. The
    // last one is three backslashes: a good pair and one left over.
    const char* bad[] = {"a\\tb", "a\\", "\\", "\\\\\\"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        // One bad escape spoils the whole value; no partly converted text comes back.
        EXPECT_TRUE(UnescapeIniBytes(B(b)).IsEmpty());
    }
    SCOPED_TRACE("a range of a value");
    // Start 2 and length 5 cut out two backslashes, n and two backslashes. Each pair becomes one
    // backslash, and the n stays a letter because the pair before it is already used up.
    EXPECT_EQ(S(UnescapeIniBytes(B("xx\\\\n\\\\yy"), 2, 5)), "\\n\\");
    // A value edited by hand: what the strict reading refuses is kept as typed.
    const std::pair<const char16_t*, const char16_t*> loose[] = {
        {u"a\\nb", u"a\r\nb"}, {u"c:\\\\n", u"c:\\n"}, {u"a\\tb", u"a\\tb"},
        {u"a\\", u"a\\"}, {u"", u""}};
    // Good escapes are still converted here; only where the strict reading would fail does the
    // text stay unchanged.
    for (const auto& [in, out] : loose)
        EXPECT_EQ(UnescapeIniTextKeepingStrays(in), out) << UnicodeToUTF8(in);
}

TEST(IniEscapes, DocumentsTravelAsOneLine)
{
    test::TLeakCheck leaks;
    auto doc = New<TIniFile>();
    TIniSection* s = doc->ForceSection(u"S");
    TIniList::WriteString(s, u"k", u"v");
    TByteString line;
    EXPECT_TRUE(doc->SaveToEscapedText(line));
    // The second break is the blank line that a section made by ForceSection ends with.
    EXPECT_EQ(S(line), "[S]\\nk=v\\n\\n");
    auto back = New<TIniFile>();
    EXPECT_TRUE(back->LoadFromEscapedText(line));
    EXPECT_EQ(IniSave(back.Get()), IniSave(doc.Get()));

    SCOPED_TRACE("backslashes inside values are doubled, indentation stays");
    auto nested = IniLoad("[S]\r\nobject O\r\n  p=C:\\dir\\x\r\nend\r\n");
    EXPECT_TRUE(nested->SaveToEscapedText(line));
    // In the document the value has single backslashes; doubling them keeps "\dir" from being read
    // as an escape on the way back.
    EXPECT_EQ(S(line), "[S]\\nobject O\\n  p=C:\\\\dir\\\\x\\nend\\n");
    EXPECT_TRUE(back->LoadFromEscapedText(line));
    EXPECT_EQ(IniSave(back.Get()), IniSave(nested.Get()));

    SCOPED_TRACE("a bad escape leaves the document empty");
    // Before this call the document holds the nested example, so a count of 0 afterwards shows
    // that it was cleared and not left as it was.
    EXPECT_FALSE(back->LoadFromEscapedText(B("[S]\\tk=1")));
    EXPECT_EQ(back->Count(), 0);
    // Empty text is a valid empty document, unlike a bad escape.
    EXPECT_TRUE(back->LoadFromEscapedText(TByteString()));
}

// Whatever the bytes, loading gives a document, and its text form is a fixed point: reading
// it back and writing again changes nothing.
TEST(IniText, AnyBytesLoadAndTheirTextFormIsStable)
{
    test::TLeakCheck leaks;
    // The seed is fixed, so a failing round fails again with the same bytes.
    std::mt19937 random(20240611);
    // The alphabet ends in an explicit zero byte. The sizeof - 1 below leaves out only the
    // terminator after it, so zeros are drawn too.
    const char alphabet[] = "ab=;[] :\r\n\t\\objectend\xC3\xA9\xFF\xFE\xEF\xBB\xBF\x80\x00";
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 119. About three bytes in four come from the alphabet, which makes
        // keywords, brackets and marks likely; the others may be anything.
        std::string bytes(random() % 120, ' ');
        for (char& ch : bytes)
            ch = random() % 4 ? alphabet[random() % (sizeof(alphabet) - 1)] : char(random());
        SCOPED_TRACE(round);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(doc->LoadFromStream(IniStream(bytes).Get()));
        const std::string once = IniSave(doc.Get());
        // The mark in front settles the encoding, so the saved text is read as UTF-8 without a
        // guess from its content.
        auto again = IniLoad("\xEF\xBB\xBF" + once);
        ASSERT_EQ(IniSave(again.Get()), once);
        // Looking into every list first changes nothing either.
        TByteString line;
        // The third document comes through the escaped form, so this checks that route with the
        // same odd content.
        ASSERT_TRUE(again->SaveToEscapedText(line));
        auto third = New<TIniFile>();
        ASSERT_TRUE(third->LoadFromEscapedText(line));
        // The result is dropped: the call is there to visit every item of every nested list before
        // saving.
        IniShape(third.Get());
        ASSERT_EQ(IniSave(third.Get()), once);
    }
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Reads in binary mode so that marks and line breaks come through unchanged. A file that can't be
// opened gives an empty string.
std::string IniFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void IniPutFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when the function returns. An existing file is cut to nothing first.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Counts the direct entries of the folder; a default-made iterator is the end mark. The tests use
// it to spot leftover files.
size_t IniFilesIn(const std::filesystem::path& folder)
{
    return size_t(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()));
}

TEST(IniFiles, SavingReplacesTheFileWhole)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    // The old file is much longer than the new text, so any x left at the end would show that it
    // was written over in place.
    IniPutFile(tmp.Path() / "Settings.INI", std::string(5000, 'x'));
    auto doc = IniLoad("[S]\r\nk=1\r\n");
    SCOPED_TRACE("a name that differs only by case finds the file that is there");
    // The count of 1 below shows that no second file was made under the other spelling, which
    // matters where the file system tells cases apart.
    EXPECT_TRUE(doc->SaveToFile(tmp / "settings.ini"));
    EXPECT_EQ(IniFilesIn(tmp.Path()), 1u) << "nothing left beside it";
    EXPECT_EQ(IniFileBytes(tmp.Path() / "Settings.INI"), "\xEF\xBB\xBF[S]\r\nk=1\r\n");
    auto back = New<TIniFile>();
    EXPECT_TRUE(back->LoadFromFile(tmp / "SETTINGS.ini"));
    EXPECT_EQ(IniSave(back.Get()), "[S]\r\nk=1\r\n");
    // A missing file gives false and empties the document. Saving reports some failures by an
    // exception instead, as the test of failed saves shows.
    EXPECT_FALSE(back->LoadFromFile(tmp / "missing.ini"));
    EXPECT_EQ(back->Count(), 0);
    EXPECT_TRUE(doc->SaveToFile(tmp / "new.ini"));
    EXPECT_EQ(IniFileBytes(tmp.Path() / "new.ini"), "\xEF\xBB\xBF[S]\r\nk=1\r\n");
}

// A file stream that takes half of every write, as a full disk may.
class TIniHalfWriteStream : public TFileStream {
public:
    using TStream::Read;
    using TStream::Write;
    using TFileStream::TFileStream;
    // The bytes that are written do arrive in the file; only the returned count tells that half is
    // missing.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        return TFileStream::Write(buffer, offset, count / 2);
    }
};

// Has the signature of the back end's WriteFile hook. CREATE_ALWAYS starts with an empty file,
// whether or not one is there.
TRef<TStream> IniHalfWriteHook(const UnicodeString& name, bool)
{
    return New<TIniHalfWriteStream>(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    CREATE_ALWAYS);
}

class TIniNoRenameAPI : public TFileAPI {
public:
    bool MoveFileEx(const UnicodeString&, const UnicodeString&, uint32_t) override
    {
        // Sets the error that a real rename between two devices would leave, for callers who look
        // at errno after the false.
        errno = EXDEV;
        return false;
    }
};

// The blocks build on each other: a.ini is written once, in the first one, and the later ones
// depend on it still holding the old text.
TEST(IniFiles, AFailedSaveLeavesTheOldFileAsItWas)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    const std::string old = "\xEF\xBB\xBF[Old]\r\nkeep=1\r\n";
    auto doc = IniLoad("[New]\r\n" + std::string(100000, 'k') + "=1\r\n");
    {
        SCOPED_TRACE("a short write");
        IniPutFile(tmp.Path() / "a.ini", old);
        // A copy of the current back end in which only the file writing is swapped, so everything
        // else works as usual.
        TBaseBackEnd halfWrites = BaseBackEnd();
        halfWrites.WriteFile = &IniHalfWriteHook;
        // Held in an optional so that it can be ended by hand: the usual back end is restored
        // before the results are checked. That is why the outcome is first stored in ok.
        std::optional<TBackEndScope<TBaseBackEnd>> scope(std::in_place, BaseBackEnd(), halfWrites);
        const bool ok = doc->SaveToFile(tmp / "a.ini");
        scope.reset();
        EXPECT_FALSE(ok);
        EXPECT_EQ(IniFileBytes(tmp.Path() / "a.ini"), old);
        // Only a.ini may remain, so whatever the failed save had written elsewhere in the folder
        // must be gone.
        EXPECT_EQ(IniFilesIn(tmp.Path()), 1u);
    }
    {
        SCOPED_TRACE("a failing rename");
        TIniNoRenameAPI api;
        TFileAPI* saved = FileAPI;
        // api lives on the stack of this block, so the global pointer must be set back before the
        // block ends.
        FileAPI = &api;
        const bool ok = doc->SaveToFile(tmp / "a.ini");
        FileAPI = saved;
        EXPECT_FALSE(ok);
        EXPECT_EQ(IniFileBytes(tmp.Path() / "a.ini"), old);
        EXPECT_EQ(IniFilesIn(tmp.Path()), 1u);
    }
    {
        SCOPED_TRACE("a read-only file is not replaced");
        FileAPI->SetFileAttributes(tmp / "a.ini", FILE_ATTRIBUTE_READONLY);
        // Here the failure is an exception, not false as with the short write and the rename;
        // callers have to expect both.
        EXPECT_THROW(doc->SaveToFile(tmp / "a.ini"), EFileOpenError);
        EXPECT_EQ(IniFileBytes(tmp.Path() / "a.ini"), old);
    }
    SCOPED_TRACE("a folder that is not there");
    EXPECT_THROW(doc->SaveToFile(tmp / "no/such/a.ini"), EFileOpenError);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Names and values longer than a compact line can measure are measured again from the text.
TEST(IniText, LongNamesAndValuesComeBack)
{
    test::TLeakCheck leaks;
    // The name, the run of blanks in the value and the comment are all longer than 65535, the most
    // a 16-bit count can hold.
    const std::string name(70000, 'n');
    // Blanks inside a value belong to it. The end is found only at the w, 70000 blanks after the
    // v, so a search that gave up early would cut the value to "v".
    const std::string value = "v" + std::string(70000, ' ') + "w";
    const std::string text = "[S]\r\n" + name + "=" + value + "\r\n;" + std::string(66000, 'c') +
                             "\r\nshort=1\r\nobject O\r\n  " + name + "=x\r\nend\r\n";
    // The extra break is a blank line at the end of the section and must come back as well.
    auto doc = IniLoad(text + "\r\n");
    EXPECT_EQ(IniSave(doc.Get()), text + "\r\n");
    // The same lengths with blanks around name and value: the outer ones go and the long run
    // inside stays.
    auto withBlanks = IniLoad("[S]\r\n  " + name + "  =  " + value + "   \r\n");
    EXPECT_EQ(IniSave(withBlanks.Get()), "[S]\r\n" + name + "=" + value + "\r\n");
    TIniSection* s = TIniFile::FindSection(withBlanks.Get(), u"S");
    ASSERT_EQ(s->Count(), 1);
    EXPECT_EQ(S(s->Items(0)->Name()), name);
    EXPECT_EQ(S(s->Items(0)->Value()), value);
    // The long name also has to be right one level down, inside a block.
    EXPECT_EQ(IniShape(TIniFile::FindSection(doc.Get(), u"S")->FindObject(u"O")), name + "=x");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Text goes into the buffers in the system's UTF-8 without splitting a character, however the
// blocks fall; the value saver doubles backslashes and writes breaks as "\n".
std::span<const uint8_t> IniSpanOf(const char* s)
{
    // The length comes from strlen, so the text must hold no zero byte. The span only points at
    // it, which is fine for literals, as they last as long as the program.
    return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)};
}

TEST(IniSavers, TextCrossesBlockBoundariesWhole)
{
    test::TLeakCheck leaks;
    UnicodeString text;
    // Each round adds 5 UTF-16 units that become 1 + 2 + 3 + 6 = 12 bytes, so the whole text is
    // 240000 bytes.
    for (int i = 0; i < 20000; ++i)
        text += u"a\u00E9\u20AC\U0001F600";  // 1, 2, 3 and 3 + 3 bytes
    const std::string utf8 = UnicodeToUTF8(text);
    auto sink = New<TMemoryStream>();
    {
        auto saver = New<TStreamTextSaver>(sink.Get(), false);
        // The indent of 250 blanks moves the text away from multiples of 12, so its characters
        // don't simply line up with round block sizes.
        saver->WriteIndent(250);
        saver->WriteLine(text);
        saver->Finish();
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink->Content().data()),
                          sink->Content().size()),
              std::string(250, ' ') + utf8 + "\r\n");

    auto bytes = New<TBytesTextSaver>();
    bytes->WriteText(text, 3, 4);  // from the second character on: a part of the text
    bytes->Finish();
    // The start 3 counts from one and equals offset 2 here. The four units are the euro sign, both
    // halves of the surrogate pair and the next a, so the pair stays together.
    EXPECT_EQ(S(bytes->Text()), UnicodeToUTF8(text.substr(2, 4)));

    auto value = New<TValueTextSaver>();
    value->WriteText(u"C:\\x");
    value->NewLine();
    // Bytes are escaped just like text: the two backslashes passed in come out as four. Only
    // NewLine writes a single backslash, in front of its n.
    value->WriteBytes(IniSpanOf("\\\\"));
    value->Finish();
    EXPECT_EQ(S(value->Text()), "C:\\\\x\\n\\\\\\\\");
}

}  // namespace
}  // namespace kov
