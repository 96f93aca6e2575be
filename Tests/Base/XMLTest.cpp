/*
 * Exercises the XML code from single entities and tokens up to loading a named element from a
 * file. Text becomes a memory stream, LoadXML builds a tree under a given root, and the tests then
 * look at the nodes, the result code or what a save writes back. Nodes keep their characters raw
 * and decode references when read, so stored and decoded forms are checked apart. Malformed markup
 * arrives as EXMLError, while wrong structure, an unfitting encoding and a null root come back as
 * result codes. Where a leak check is used, it is constructed before the trees it watches, so that
 * it is destroyed after them.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "qxDOM.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxXMLAnalyzer.h"
#include "qxXMLUtils.h"
#include "xmlEntity.h"
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::StreamOf;

TRef<TMemoryStream> TextStream(std::string_view s)
{
    // The bytes go in unchanged, which lets a literal carry UTF-8 or deliberately invalid bytes.
    return StreamOf(Bytes(s.begin(), s.end()));
}

// Loads text into a fresh element named "root", as the reading routines do.
struct TLoaded {
    TRef<TNamedXMLElement> Root = NewNamedElement(u"root");
    // None of the result codes expected below is negative, so -1 cannot pass for an answer of
    // LoadXML.
    int32_t Result = -1;
    explicit TLoaded(std::string_view text)
    {
        // The temporary stream lives until the end of this statement, so it outlasts the whole
        // load. An EXMLError leaves the constructor and no TLoaded exists then, which is why the
        // malformed cases call LoadXML directly.
        Result = LoadXML(TextStream(text).Get(), Root.Get());
    }
    explicit TLoaded(const Bytes& bytes) { Result = LoadXML(StreamOf(bytes).Get(), Root.Get()); }
};

// The tokens of a text, each as its kind and its characters.
std::vector<std::pair<int, std::u16string>> TokensOf(std::u16string text)
{
    auto a = New<TXMLAnalyzer>();
    bool given = false;
    // Supplies the whole text on the first call, behind the characters already in the buffer, and
    // reports the end of input on the second. Nothing checks the space left, so a text must fit
    // into the free part of the buffer.
    a->ReadChars = [&](std::span<char16_t> buf, int32_t& limit) {
        if (given)
            return false;
        given = true;
        std::copy(text.begin(), text.end(), buf.begin() + limit);
        limit += int32_t(text.size());
        return true;
    };
    std::vector<std::pair<int, std::u16string>> out;
    for (;;) {
        const int64_t before = a->GetTokenPos();
        const TXMLTokenKind k = a->NextToken();
        // The kind alone cannot end the loop, because xtEnd also stands for real tokens such as
        // "</c>" and "/>". Only an xtEnd that consumed nothing, with the buffer used up, means the
        // end of input.
        if (k == xtEnd && a->GetTokenPos() == before && a->Pos >= a->Limit)
            break;
        // The characters are copied out now, since the next NextToken call sets a new TokenStart
        // and TokenLength.
        out.emplace_back(int(k), std::u16string(a->Buffer.get() + a->TokenStart,
                                                size_t(a->TokenLength)));
        // Stops after 101 tokens, so that a tokenizer that makes no progress fails the comparison
        // instead of hanging the test.
        if (out.size() > 100)
            break;
    }
    return out;
}

// Stores raw characters in a text node that belongs to no tree and returns what GetText makes of
// them.
UnicodeString DecodedText(const char16_t* raw)
{
    auto t = New<TXMLText>();
    t->Text = raw;
    return t->GetText();
}

TEST(XMLEntities, DecodeCharacterAndNamedReferences)
{
    struct Case {
        const char16_t* Raw;
        const char16_t* Text;
        const char* Why;
    };
    // For the modulo row: 0x10041 is 65601, and 65601 - 65536 = 65, the code of "A". The rows also
    // fix how incomplete input ends: a named reference without its semicolon loses the rest of the
    // text, whereas a numeric one at the end still counts.
    const Case cases[] = {
        {u"a &lt; b &amp;&gt;", u"a < b &>", "predefined entities"},
        {u"&quot;&apos;", u"\"'", "quotation marks"},
        {u"&#65;&#x41;&#X41;", u"AAA", "decimal and both hexadecimal forms"},
        {u"&#xFF;", u"\u00FF", "a code above ASCII"},
        {u"&#x10041;", u"A", "values are taken modulo 65536"},
        {u"x&nbsp;y", u"xy", "an unknown name is dropped with its semicolon"},
        {u"x&amp y", u"x", "an ampersand without semicolon drops the rest"},
        {u"&#66", u"B", "a character reference at the end needs no semicolon"},
        {u"plain", u"plain", "no references"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(DecodedText(c.Raw), c.Text);
    }
    TEntityStorage* storage = EntityStorage();
    ASSERT_NE(storage, nullptr);
    // Compares pointers, not contents: a second request for a code must return the same entity
    // object.
    EXPECT_EQ(storage->GetByCode(u'A'), storage->GetByCode(u'A')) << "made once";
    // The name is the code in decimal, whichever form the reference had in the text.
    EXPECT_EQ(storage->GetByCode(u'A')->Name, u"65");
    // Find takes the reference with its ampersand and semicolon, not the bare name.
    EXPECT_EQ(storage->Find(u"&lt;")->Value, u"<");
}

TEST(XMLElement, KeepsSlotsAndSiblingLinks)
{
    test::TLeakCheck leaks;
    auto e = NewNamedElement(u"e");
    // Inserting at 3 into an empty element leaves slots 0 to 2 null, hence a count of 4. Code that
    // walks the children by index must expect null.
    TXMLElement* late = e->InsertNewChild(3, u"late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(e->GetChildCount(), 4);
    EXPECT_EQ(e->GetChild(0), nullptr);
    EXPECT_EQ(late->Prev, nullptr);
    // An insert shifts the later slots even if the slot at the index is null: "late" moves from 3
    // to 4 and the count becomes 5. The sibling links skip the null slots between the two.
    TXMLElement* first = e->InsertNewChild(0, u"first");
    EXPECT_EQ(e->GetChildCount(), 5);
    EXPECT_EQ(first->Next, late);
    EXPECT_EQ(late->Prev, first);
    TXMLElement* mid = e->InsertNewChild(1, u"mid");
    EXPECT_EQ(first->Next, mid);
    EXPECT_EQ(mid->Next, late);
    EXPECT_EQ(FindChild(e.Get(), u"late"), late);
    // The search starts behind the given child, so passing "first" still reaches "late" across the
    // empty slots.
    EXPECT_EQ(FindNextChild(e.Get(), u"late", first), late);

    Free(mid);  // freeing a child takes it out of its parent
    EXPECT_EQ(e->GetChildCount(), 5);
    EXPECT_EQ(first->Next, late);
    EXPECT_EQ(late->Prev, first);

    // The refusal is a false result that leaves the flag as it was, not an exception.
    EXPECT_FALSE(e->SetEmptyElement(true)) << "it has children";
    EXPECT_FALSE(e->EmptyElement);
    auto leaf = NewNamedElement(u"leaf");
    EXPECT_TRUE(leaf->SetEmptyElement(true));
    // A negative index throws, unlike an index past the end, which pads with null slots as above.
    KOV_EXPECT_THROW_MSG(e->InsertChild(-1, leaf.Get()), EAssertionFailed,
                         "Child Insert Index is out of Range");
    EXPECT_TRUE(RemoveChildByName(e.Get(), u"first", true));
    // The first call removed the only child of that name, so the second has nothing to find and
    // answers false.
    EXPECT_FALSE(RemoveChildByName(e.Get(), u"first", true));
}

TEST(XMLElement, SetsAttributesOnceAndCopiesDeeply)
{
    test::TLeakCheck leaks;
    auto e = NewNamedElement(u"e");
    SetAttribute(e.Get(), u"a", u"1");
    SetAttribute(e.Get(), u"b", u"x &amp; y");
    // Setting an existing name replaces its value in place: the count stays 2 and "b" keeps index
    // 1, which the lookup by position below relies on.
    SetAttribute(e.Get(), u"a", u"2");
    EXPECT_EQ(e->GetAttributeCount(), 2);
    EXPECT_EQ(GetAttribute(e.Get(), u"a"), u"2");
    EXPECT_EQ(GetAttribute(e.Get(), u"b"), u"x & y") << "values are decoded when read";
    EXPECT_EQ(GetAttributeAt(e.Get(), 1).Value, u"x &amp; y") << "and stored raw";
    EXPECT_EQ(IndexOfAttribute(e.Get(), u"B"), -1) << "names compare exactly";
    // AppendNewChild returns the new child, so the text "t" lands inside the child and not in e.
    e->AppendNewChild(u"child")->AddText(u"t");
    // Empty text creates no node, so the count below stays at 1.
    e->AddText(u"");
    EXPECT_EQ(e->GetChildCount(), 1);

    auto copy = NewNamedElement(u"other");
    // Assign takes over the name too, replacing "other".
    copy->Assign(e.Get());
    EXPECT_EQ(copy->Name, u"e");
    EXPECT_EQ(copy->GetAttributeCount(), 2);
    ASSERT_EQ(copy->GetChildCount(), 1);
    // Different pointers show that the child was cloned and is not shared between the trees.
    EXPECT_NE(copy->GetChild(0), e->GetChild(0));
    // The text sits one level down, in the child, so GetText gathers it from below the element it
    // is called on.
    EXPECT_EQ(copy->GetText(), u"t");
    Clear(copy.Get());
    EXPECT_EQ(copy->GetChildCount(), 0);
    EXPECT_EQ(copy->GetAttributeCount(), 0);
}

// Widens byte by byte without decoding, so it is right only for ASCII. Where char is signed, a
// byte from 0x80 up would even be sign-extended.
UnicodeString Ascii16(const std::string& s)
{
    return UnicodeString(s.begin(), s.end());
}

TEST(XMLElement, FindsAttributesByNameBelowAndAboveTheIndexSize)
{
    // Lookups answer the last attribute of a name whether the list is scanned (few) or
    // indexed (many), through setting, appending a repeated name, copying and clearing.
    for (size_t count : {size_t(3), TAttributeList::kIndexFrom - 1, TAttributeList::kIndexFrom,
                         size_t(1000)}) {
        SCOPED_TRACE(testing::Message() << count << " attributes");
        auto e = NewNamedElement(u"e");
        // Gives "nA0", "nB1" and, after the letters wrap at 26, "nA26". The number keeps the names
        // distinct.
        auto name = [](size_t i) { return u"n" + UnicodeString(1, char16_t(u'A' + i % 26)) +
                                          Ascii16(std::to_string(i)); };
        for (size_t i = 0; i < count; ++i)
            SetAttribute(e.Get(), name(i), u"v");
        // The second round meets names that exist already and must overwrite the values "v"
        // without adding entries.
        for (size_t i = 0; i < count; ++i)
            SetAttribute(e.Get(), name(i), Ascii16(std::to_string(i)));
        ASSERT_EQ(e->GetAttributeCount(), int32_t(count)) << "setting again replaces";
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(IndexOfAttribute(e.Get(), name(i)), int32_t(i));
            ASSERT_EQ(GetAttribute(e.Get(), name(i)), Ascii16(std::to_string(i)));
        }
        EXPECT_EQ(IndexOfAttribute(e.Get(), u"missing"), -1);
        EXPECT_EQ(IndexOfAttribute(e.Get(), u""), -1);
        // Goes straight to the list, past SetAttribute, which would have replaced the value. The
        // list now holds name(0) at 0 and at count, and a lookup must notice the addition even if
        // an index was built before it.
        e->Attributes.push_back({name(0), u"again", {}});
        EXPECT_EQ(IndexOfAttribute(e.Get(), name(0)), int32_t(count)) << "the last one wins";
        auto copy = NewNamedElement(u"c");
        copy->Assign(e.Get());
        EXPECT_EQ(GetAttribute(copy.Get(), name(0)), u"again");
        // The name at count - 1 keeps its place, since the repeated one was added behind it.
        EXPECT_EQ(IndexOfAttribute(copy.Get(), name(count - 1)), int32_t(count - 1));
        Clear(e.Get());
        // An index that outlived the clearing would still answer a position here.
        EXPECT_EQ(IndexOfAttribute(e.Get(), name(0)), -1);
        // Reuses the cleared element: name(1) was at 1 before and must now be found at 0.
        SetAttribute(e.Get(), name(1), u"x");
        EXPECT_EQ(IndexOfAttribute(e.Get(), name(1)), 0);
        EXPECT_EQ(GetAttribute(copy.Get(), name(1)), u"1") << "the copy kept its own";
    }
    // A document's element of many attributes: each found with its value.
    std::string text = "<e";
    for (int i = 0; i < 5000; ++i)
        text += " a" + std::to_string(i) + "='" + std::to_string(i * 3) + "'";
    // Repeats a17, so that the loader has to replace a value in a long list: the count stays 5000
    // and a17 reads "last" instead of 17 * 3 = 51.
    text += " a17='last'/>";
    TLoaded doc(text);
    ASSERT_EQ(doc.Result, 0);
    TXMLElement* e = FindChild(doc.Root.Get(), u"e");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetAttributeCount(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(GetAttribute(e, Ascii16("a" + std::to_string(i))),
                  i == 17 ? u"last" : Ascii16(std::to_string(i * 3)));
}

TEST(XMLAnalyzer, TokenizesTagsAttributesAndMarkup)
{
    using T = std::vector<std::pair<int, std::u16string>>;
    // A start tag followed by attributes is cut after the white space, the attributes come as
    // tokens of their own without the spaces between them, and the closing "/>" has the same kind
    // as an end tag.
    EXPECT_EQ(TokensOf(u"<a x=\"1\" y='2'/>"),
              (T{{xtStartTag, u"<a "}, {xtAttribute, u"x=\"1\""}, {xtAttribute, u"y='2'"},
                 {xtEnd, u"/>"}}));
    // Without attributes the tag is a single token up to its ">", and "<b/>" gets its own kind,
    // with no xtEnd after it.
    EXPECT_EQ(TokensOf(u"<b/><c >t</c>"),
              (T{{xtEmptyTag, u"<b/>"}, {xtStartTag, u"<c >"}, {xtText, u"t"}, {xtEnd, u"</c>"}}));
    EXPECT_EQ(TokensOf(u"<?xml version=\"1.0\"?><!-- c --><![CDATA[<x>]]>"),
              (T{{xtInstruction, u"<?xml version=\"1.0\"?>"}, {xtComment, u"<!-- c -->"},
                 {xtCDATA, u"<![CDATA[<x>]]>"}}));
    // A ">" inside quotes does not close the tag. The attribute token keeps the spaces around "="
    // and the undecoded reference, and the final ">" yields no token.
    EXPECT_EQ(TokensOf(u"<d a = \"&lt;>\">"),
              (T{{xtStartTag, u"<d "}, {xtAttribute, u"a = \"&lt;>\""}}));
}

TEST(XMLAnalyzer, RefusesMalformedMarkupWithItsMessage)
{
    struct Case {
        const char* Text;
        const char* Message;
        const char* Why;
    };
    // Messages are compared literally, spelling included, so rewording one in the tokenizer means
    // changing its row here.
    const Case cases[] = {
        {"<a><!/></a>", "Anayzer Error", "\"<!\" and any other character"},
        {"<a><![CDOTA[x]]></a>", "Analyzer Error", "\"<![\" that is no CDATA"},
        {"<a><![CDATA[x]]", "Analyzer Error", "input ending inside \"]]>\""},
        {"<a#>", "Aalyzer Error", "a bad character after the name"},
        {"< a>", "Analyzer Error", "no name after \"<\""},
        {"<a></a/>", "Analyzer Error", "an end tag closed with />"},
        {"<a></a x=\"1\">", "Analyzer Error", "an end tag with attributes"},
        {"<a x></a>", "Analyzer Error", "an attribute without value"},
        {"<a x=\"1></a>", "Analyzer Error", "an unterminated value"},
        {"<a x=1></a>", "Analyzer Error", "an unquoted value"},
        {"<a x=\"1\" <b>", "Analyzer Error", "\"<\" inside a tag"},
        {"<!DOCTYPE a [<!ENTITY x \"y\"> > ]><a/>", "Analyzer Error", "\">\" inside the subset"},
        {"<!DOCTYPE a [ ] x><a/>", "Analyzer Error", "text after the subset"},
        {"<!DOCTYPE a ] ><a/>", "Analyzer Error", "\"]\" outside the subset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Inside the loop, so that each case is counted by itself: the exception may leave a
        // partly built tree, and freeing the root must release it.
        test::TLeakCheck leaks;
        auto root = NewNamedElement(u"root");
        KOV_EXPECT_THROW_MSG(LoadXML(TextStream(c.Text).Get(), root.Get()), EXMLError, c.Message);
    }
}

TEST(LoadXML, LoadsATemplateWithEveryKindOfMarkup)
{
    test::TLeakCheck leaks;
    TLoaded doc(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE style [\n"
        "  <!ENTITY copy \"&#169;\">\n"
        "  <!-- a comment with > inside -->\n"
        "  <!ELEMENT style (item)*>\n"
        "]>\n"
        "<style name=\"Fade &amp; Zoom\" version='2'>"
        "<!-- items -->"
        "<item id=\"1\"/>"
        "<item>a &lt; b<![CDATA[<raw> & ]]></item>"
        "</style>");
    ASSERT_EQ(doc.Result, 0);
    TXMLElement* style = FindChild(doc.Root.Get(), u"style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(GetAttribute(style, u"name"), u"Fade & Zoom");
    EXPECT_EQ(GetAttribute(style, u"version"), u"2");
    // The comment and the two items. The source has no white space between them, which would have
    // added text nodes.
    ASSERT_EQ(style->GetChildCount(), 3);
    EXPECT_EQ(style->GetChild(0)->GetNodeName(), u"#comment");
    EXPECT_EQ(static_cast<TXMLText*>(style->GetChild(0))->Text, u"<!-- items -->");
    // The inner call finds the first item, and the outer one continues behind it to the second,
    // which has the content.
    TXMLElement* item = FindNextChild(style, u"item", FindChild(style, u"item"));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetChildCount(), 2);
    EXPECT_EQ(item->GetChild(0)->GetText(), u"a < b");
    EXPECT_EQ(item->GetChild(1)->GetNodeName(), u"#CDATA");
    // A CDATA node stores its delimiters with the content, and the "&" inside it stays a plain
    // character.
    EXPECT_EQ(static_cast<TXMLText*>(item->GetChild(1))->Text, u"<![CDATA[<raw> & ]]>");
    // The declaration and the document type leave no nodes; line breaks between them do.
    for (int32_t i = 0; i < doc.Root->GetChildCount(); ++i) {
        // Root holds the line break after the declaration, the one after the document type, and
        // the style element.
        const UnicodeString n = doc.Root->GetChild(i)->GetNodeName();
        EXPECT_TRUE(n == u"#text" || n == u"style") << i;
    }
}

TEST(LoadXML, DetectsUTF16)
{
    const std::u16string text = u"<a t=\"\u4E2D\">\u00E9</a>";
    for (bool bigEndian : {false, true}) {
        for (bool mark : {false, true}) {
            SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
            SCOPED_TRACE(mark ? "with mark" : "without mark");
            Bytes b;
            // Without the mark b starts empty, and the loader has to tell the byte order from the
            // text alone.
            if (mark)
                b = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
            for (char16_t c : text) {
                // U+4E2D, for instance, is written as 2D 4E in little-endian and as 4E 2D in
                // big-endian order. The characters used lie below U+10000, so no surrogate pairs
                // occur.
                const uint8_t lo = uint8_t(c & 0xFF), hi = uint8_t(c >> 8);
                b.push_back(bigEndian ? hi : lo);
                b.push_back(bigEndian ? lo : hi);
            }
            TLoaded doc(b);
            ASSERT_EQ(doc.Result, 0);
            TXMLElement* a = FindChild(doc.Root.Get(), u"a");
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(GetAttribute(a, u"t"), u"\u4E2D");
            EXPECT_EQ(a->GetText(), u"\u00E9");
        }
    }
}

TEST(LoadXML, FailsOnStructureTheTokenizerAccepts)
{
    struct Case {
        std::string Text;
        int32_t Result;
        const char* Why;
    };
    // Result 2 stands for elements that do not close properly, 1 for text whose encoding cannot be
    // determined, and 0 for success. In the last row 0xE9 would open a three-byte UTF-8 sequence,
    // but a space follows it.
    const Case cases[] = {
        {"<a><b></b></a>", 0, "well formed"},
        {"<a><b></b>", 2, "an element left open"},
        {"<a></b>", 2, "an end tag with another name"},
        {"<a x=\"1\"/>", 0, "attributes closed by />"},
        {"", 1, "no text to detect"},
        {"caf\xE9 <a/>", 1, "no encoding fits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        test::TLeakCheck leaks;
        TLoaded doc(c.Text);
        EXPECT_EQ(doc.Result, c.Result);
    }
    // A null target element has a result code of its own and does not throw.
    EXPECT_EQ(LoadXML(TextStream("<a/>").Get(), nullptr), 3);
}

TEST(LoadXML, SplitsATextLongerThanTheBuffer)
{
    const std::string body(200000, 'x');
    TLoaded doc("<a>" + body + "</a>");
    ASSERT_EQ(doc.Result, 0);
    TXMLElement* a = FindChild(doc.Root.Get(), u"a");
    ASSERT_NE(a, nullptr);
    // Text longer than the analyzer's buffer arrives as several sibling text nodes. Code that
    // reads only the first child would lose the rest, whereas GetText joins them.
    EXPECT_GT(a->GetChildCount(), 1);
    EXPECT_EQ(a->GetText().size(), body.size());
}

TEST(LoadXML, RefusesDeepNestingWithoutExhaustingTheStack)
{
    test::TLeakCheck leaks;
    // A million open tags without end tags. Result 2 is also the answer for elements left open, so
    // the point here is that the load returns at all and frees what it built.
    std::string deep;
    for (int i = 0; i < 1000000; ++i)
        deep += "<a>";
    TLoaded doc(deep);
    EXPECT_EQ(doc.Result, 2);
    std::string fine;
    // Exactly kMaxXMLDepth nested elements, not counting the root passed in, must still load, so
    // the limit is inclusive.
    for (int i = 0; i < kMaxXMLDepth; ++i)
        fine += "<a>";
    for (int i = 0; i < kMaxXMLDepth; ++i)
        fine += "</a>";
    EXPECT_EQ(TLoaded(fine).Result, 0);
}

TEST(LoadXML, ReportsProgress)
{
    auto root = NewNamedElement(u"root");
    int64_t last = 0;
    int calls = 0;
    const std::string text = "<a>" + std::string(100000, 'y') + "</a>";
    EXPECT_EQ(LoadXML(TextStream(text).Get(), root.Get(),
                      [&](TRefObject*, int64_t position, int64_t size) {
                          // Position and size are in bytes, here 3 + 100000 + 4 = 100007, and the
                          // last report must reach the full size.
                          EXPECT_EQ(size, int64_t(text.size()));
                          last = position;
                          ++calls;
                      }),
              0);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(last, int64_t(text.size()));
}

// Takes the length from the byte string, so a zero byte inside would not cut the result short.
std::string StrOf(const TByteString& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

TEST(XMLEscapes, EscapeAndDecodeHexReferences)
{
    TByteString out;
    // Tab, angle brackets, quotation mark and ampersand become two-digit hexadecimal references,
    // while the accented letter passes through as its two UTF-8 bytes.
    EscapeXMLText(u"\t<\u00E9>\"&x", out);
    EXPECT_EQ(StrOf(out), "&#x09;&#x3C;\xC3\xA9&#x3E;&#x22;&#x26;x");
    std::u16string big(100000, u'a');
    big[99999] = u'<';
    EscapeXMLText(big, out);
    // 99999 letters plus the six bytes of "&#x3C;". The exact length also shows that the second
    // call replaced the earlier content of out.
    EXPECT_EQ(out.Length(), 99999 + 6) << "the whole text is escaped, however long";

    struct Case {
        std::string Text;
        std::u16string Out;
        int32_t ErrorPos;
        const char* Why;
    };
    // ErrorPos is the zero-based offset of the first byte that does not fit, or the text length if
    // the input ends too early. In "x&#xZ1;" the "Z" is at 4; "x&#x41" ends at 6. An error needs
    // an ampersand before it, so it is never at 0, and 0 can mean success. The output keeps what
    // was decoded before the bad reference.
    const Case cases[] = {
        {"a&#x3C;b&#x09;\xC3\xA9", u"a<b\t\u00E9", 0, "references and UTF-8"},
        {"ab&c", u"ab", 3, "no # after the ampersand: the byte after it"},
        {"&#y", u"", 2, "no x"},
        {"x&#xZ1;", u"x", 4, "a bad first digit"},
        {"x&#x1Z;", u"x", 5, "a bad second digit"},
        {"x&#x41", u"x", 6, "no semicolon at the end"},
        {"x&#x41:y", u"x", 6, "another byte where the semicolon belongs"},
        {"x&#x4", u"x", 5, "the text ends inside the digits"},
        {"x&", u"x", 2, "an ampersand at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TByteString t;
        t.SetBuffer(c.Text.data(), int32_t(c.Text.size()));
        UnicodeString decoded;
        // Starts at a value no row expects, so a call that never sets it fails.
        int32_t errorPos = -1;
        DecodeXMLHexEscapes(t, decoded, errorPos);
        EXPECT_EQ(decoded, c.Out);
        EXPECT_EQ(errorPos, c.ErrorPos);
    }
}

TEST(XMLWriting, SavesAndListsTheTree)
{
    test::TLeakCheck leaks;
    TLoaded doc("<s a=\"1\" b='x &amp; y'><!-- c --><i/>t&lt;<![CDATA[z]]><j k=\"2\">u</j></s>");
    ASSERT_EQ(doc.Result, 0);
    TXMLElement* s = FindChild(doc.Root.Get(), u"s");
    auto m = New<TMemoryStream>();
    // Depth 1 indents by two spaces, and the children by four. Start and end tags of elements are
    // indented without line breaks, while text and CDATA follow directly.
    EXPECT_EQ(SaveXMLElement(s, m.Get(), 1), 1);
    EXPECT_EQ(std::string(m->Content().begin(), m->Content().end()),
              "  <s a=\"1\" b=\"x &amp; y\">    <i/>t&lt;<![CDATA[z]]>    <j k=\"2\">u    </j>  </s>")
        << "references kept as they stand, CDATA as a section, comments left out";

    auto lines = New<TStringList>();
    XMLElementToLines(s, lines.Get(), 0);
    // The comment and the CDATA section each give an empty line here, unlike in the saved form,
    // where the section is written out and the comment leaves no trace.
    const std::vector<std::u16string> expected = {
        u"<s a=\"1\" b=\"x &amp; y\">", u"", u"  <i/>", u"t&lt;", u"", u"  <j k=\"2\">",
        u"u", u"  </j>", u"</s>"};
    ASSERT_EQ(lines->GetCount(), int32_t(expected.size()));
    for (int32_t i = 0; i < lines->GetCount(); ++i)
        EXPECT_EQ(lines->GetString(i), expected[size_t(i)]) << i;
}

// Saves e at depth 0 and loads the element back.
TRef<TXMLElement> SavedAndLoaded(TXMLElement* e, std::string& saved)
{
    auto m = New<TMemoryStream>();
    SaveXMLElement(e, m.Get(), 0);
    saved.assign(m->Content().begin(), m->Content().end());
    // Saving leaves the position behind the last byte written, and the load would find nothing to
    // read without going back to the start.
    m->SetPosition(0);
    return LoadXMLElement(m.Get(), e->GetNodeName());
}

// What a reader of e sees: its attribute x and its text, decoded.
UnicodeString DecodedOf(TXMLElement* e)
{
    // The bar keeps the two parts apart, so text that moved into the attribute would show. A
    // missing attribute x reads as empty, giving "|text".
    return GetAttribute(e, u"x") + u"|" + e->GetText();
}

// The content of a CDATA node, without its delimiters.
UnicodeString CDATAContentOf(TXMLElement* node)
{
    // The cast is valid only for text-like nodes, so callers must pass a node they know to be
    // CDATA.
    const UnicodeString& t = static_cast<TXMLText*>(node)->Text;
    EXPECT_TRUE(t.starts_with(u"<![CDATA[") && t.ends_with(u"]]>")) << "a whole section";
    // The delimiters take 9 + 3 = 12 characters: "<![CDATA[z]]>" has 13, which leaves one from
    // offset 9. A shorter text gives an empty string, as the unsigned subtraction would otherwise
    // wrap around.
    return t.size() < 12 ? UnicodeString() : t.substr(9, t.size() - 12);
}

TEST(XMLWriting, SavedTreesLoadBackTheSame)
{
    struct Case {
        const char* Document;
        const char* Saved;       // nullptr: written as read
        const char16_t* Decoded;  // what DecodedOf gives after the load; nullptr: as before
        const char* Why;
    };
    // Text is escaped with hexadecimal references, attribute values with named ones, and ">" in
    // text only. Two rows read differently after the round trip: "&nbsp;" decodes to nothing at
    // first, but its ampersand is escaped on saving and the name then comes back as text. No row
    // has a child element, because the indentation written before it would change the saved text.
    const Case cases[] = {
        {"<a x=\"1\">plain text</a>", nullptr, nullptr, "nothing to escape"},
        {"<a>&lt;b&gt; &amp; &quot;c&quot;</a>", nullptr, nullptr,
         "named references are not escaped twice"},
        {"<a>&#65;&#x41;&#X41;</a>", nullptr, nullptr, "character references in every form"},
        {"<a>1 > 0 \"q\"\t</a>", "<a>1 &#x3E; 0 &#x22;q&#x22;&#x09;</a>", nullptr,
         "literal characters still escaped as before"},
        {"<a>x&lt;&amp y</a>", "<a>x&lt;&#x26;amp y</a>", u"|x<&amp y",
         "an ampersand that starts no complete reference is a character"},
        {"<a>&nbsp;</a>", "<a>&#x26;nbsp;</a>", u"|&nbsp;",
         "a reference that does not resolve is kept as text"},
        {"<a><![CDATA[<raw> &amp; \"]]]]></a>", nullptr, nullptr, "CDATA written as a section"},
        {"<a>t<![CDATA[]]>u</a>", nullptr, nullptr, "an empty section stays a node"},
        {"<a x='say \"hi\"'/>", "<a x=\"say &quot;hi&quot;\"/>", nullptr,
         "a quotation mark in a value is escaped"},
        {"<a x='1 < 2 & 3'/>", "<a x=\"1 &lt; 2 &amp; 3\"/>", u"1 < 2 & 3|",
         "less-than and a lone ampersand in a value"},
        {"<a x=\"&amp;&#x22;&lt;>\"/>", nullptr, nullptr, "references in values kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TXMLElement> e = LoadXMLElement(TextStream(c.Document).Get(), u"a");
        ASSERT_TRUE(e);
        std::string saved;
        TRef<TXMLElement> again = SavedAndLoaded(e.Get(), saved);
        EXPECT_EQ(saved, c.Saved ? c.Saved : c.Document);
        ASSERT_TRUE(again) << saved;
        EXPECT_EQ(DecodedOf(again.Get()), c.Decoded ? UnicodeString(c.Decoded) : DecodedOf(e.Get()));
        // Guards the loop below, which reads both trees by the same index.
        ASSERT_EQ(again->GetChildCount(), e->GetChildCount());
        for (int32_t i = 0; i < e->GetChildCount(); ++i) {
            EXPECT_EQ(again->GetChild(i)->GetNodeName(), e->GetChild(i)->GetNodeName()) << i;
            if (e->GetChild(i)->GetNodeName() == u"#CDATA") {
                EXPECT_EQ(CDATAContentOf(again->GetChild(i)), CDATAContentOf(e->GetChild(i)));
            }
        }
    }
}

TEST(XMLWriting, KeepsWhatCodeStoredThroughASaveAndALoad)
{
    // The entities of character references stay once made: make them before counting.
    EntityStorage()->GetByCode(u'&');
    EntityStorage()->GetByCode(u'<');
    test::TLeakCheck leaks;
    auto e = NewNamedElement(u"a");
    // The value goes in unescaped, so the escaping seen in the saved text comes from the writer.
    SetAttribute(e.Get(), u"x", u"<\"Tom\" & Jerry>");
    e->AddText(u"Tom & Jerry; 1 < 2");
    auto cdata = New<TXMLCDATA>();
    // The writer must not take the closing mark at the end for a finished section.
    cdata->Text = u"x]]>y]]>";  // content without delimiters, ending in the closing mark
    ASSERT_TRUE(e->InsertChild(e->GetChildCount(), cdata.Get()));
    // The element owns the node once the insert has succeeded, so the local reference gives it up.
    // Detaching comes after the assertion, which leaves the node with its reference if the insert
    // fails.
    cdata.Detach();
    std::string saved;
    TRef<TXMLElement> again = SavedAndLoaded(e.Get(), saved);
    EXPECT_EQ(saved, "<a x=\"&lt;&quot;Tom&quot; &amp; Jerry>\">Tom &#x26; Jerry; 1 &#x3C; 2"
                     "<![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]></a>");
    ASSERT_TRUE(again) << saved;
    EXPECT_EQ(GetAttribute(again.Get(), u"x"), u"<\"Tom\" & Jerry>");
    ASSERT_EQ(again->GetChildCount(), 4) << "a closing mark inside splits the section";
    EXPECT_EQ(again->GetChild(0)->GetText(), u"Tom & Jerry; 1 < 2");
    UnicodeString content;
    for (int32_t i = 1; i < 4; ++i)
        content += CDATAContentOf(again->GetChild(i));
    // Each "]]>" is cut between "]]" and ">", so the three sections hold "x]]", ">y]]" and ">",
    // which join to the original content.
    EXPECT_EQ(content, u"x]]>y]]>");
}

TEST(XMLReading, LoadsOneNamedElement)
{
    test::TLeakCheck leaks;
    TRef<TXMLElement> e =
        LoadXMLElement(TextStream("<?xml version=\"1.0\"?><x/><style n=\"1\"/>").Get(), u"style");
    ASSERT_TRUE(e);
    // The element is handed out without the root it was loaded under, so it may outlive that root.
    EXPECT_EQ(e->Parent, nullptr);
    EXPECT_EQ(GetAttribute(e.Get(), u"n"), u"1");
    EXPECT_FALSE(LoadXMLElement(TextStream("<x/>").Get(), u"style"));
    EXPECT_FALSE(LoadXMLElement(TextStream("<style>").Get(), u"style")) << "a failed parse";

    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                      ("kov_xml_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "missing.xml").string();
    EXPECT_FALSE(LoadXMLElementFromFile(UnicodeString(missing.begin(), missing.end()), u"style"));
    EXPECT_FALSE(std::filesystem::exists(missing)) << "loading never creates a file";
    const std::string present = (dir / "style.xml").string();
    {
        auto m = New<TMemoryStream>();
        SaveXMLElement(e.Get(), m.Get(), 0);
        FILE* f = std::fopen(present.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(m->Data(), 1, size_t(m->GetSize()), f);
        // Closing flushes the buffered bytes, without which the load below could see an incomplete
        // file.
        std::fclose(f);
    }
    TRef<TXMLElement> again =
        LoadXMLElementFromFile(UnicodeString(present.begin(), present.end()), u"style");
    ASSERT_TRUE(again);
    EXPECT_EQ(GetAttribute(again.Get(), u"n"), u"1");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kov
