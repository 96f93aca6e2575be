/*
 * Checks the JSON tree, its path functions, the writer, the parser and the builder by running
 * small documents through them. Most tests build a tree by hand or parse a text, then compare the
 * bytes written from it with an expected string, so a change in the writer can fail tests of the
 * other parts too. Parse errors are read from a parser driven directly, because the parse function
 * used elsewhere reports failure only as an empty reference. Tests share no state; each builds its
 * own trees. The last test runs the parser over a directory of sample texts.
 */
#include "KovTest.h"
#include "TestBytes.h"
#include "qxJSON.h"
#include "qxStream.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

using test::B;
using test::S;

// Bit 1 of the flags adds line breaks and a two-blank indent, bit 2 leaves the quotation marks off
// names that are identifiers; 3 does both and 0 neither.
std::string Write(const TJSONItem* item, uint8_t flags)
{
    TByteString out;
    JSONToBytes(out, item, flags);
    return S(out);
}

TRef<TJSONItem> Parse(std::string_view text)
{
    return ParseJSONString(text);
}

// The parser's message for a text (empty when it parses).
std::u16string ErrorOf(std::string_view text)
{
    // Drives parser and builder by hand, since the message stays in the parser object and
    // ParseJSONString does not return it.
    TJSONParser p;
    p.Init(B(text));
    auto builder = New<TJSONBuilder>();
    if (p.Parse(builder.Get()))
        return u"";
    // After a failure the builder may still hold a half-built tree; Abort drops it, and the
    // message in the parser is untouched by that.
    builder->Abort();
    return p.Error;
}

// {size:12,runs:["x",true]}
TRef<TJSONObject> SampleTree()
{
    // The order of the two adds matters: tests rely on size being at index 0 and runs at index 1.
    TRef<TJSONObject> root = NewJSONObject();
    root->List->AddNamed(u"size", NewJSONInteger(12));
    TRef<TJSONObject> runs = NewJSONArray();
    runs->List->AddItem(NewJSONString(u"x"));
    runs->List->AddItem(NewJSONBoolean(true));
    root->List->AddNamed(u"runs", std::move(runs));
    return root;
}

TEST(JSONTree, ContainersAreArraysUntilAMemberHasAName)
{
    // Declared first so that it is destroyed last, after the references below have let go of their
    // trees. Keep it on top when adding locals.
    test::TLeakCheck leaks;
    TRef<TJSONObject> c = NewJSONArray();
    EXPECT_TRUE(TJSONItem::IsArray(c.Get()));
    EXPECT_TRUE(TJSONItem::IsObject(c.Get())) << "an empty container counts as both";
    // Neither AddItem nor Add with an empty name gives the member a name, so the container is
    // still an array after both. The first named member turns it into an object.
    c->List->AddItem(NewJSONInteger(1));
    c->List->Add(EmptyByteString, NewJSONInteger(2));
    EXPECT_EQ(TJSONItem::Kind(c.Get()), jkArray);
    EXPECT_FALSE(TJSONItem::IsObject(c.Get()));
    c->List->AddNamed(u"n", NewJSONInteger(3));
    EXPECT_EQ(TJSONItem::Kind(c.Get()), jkObject);
    EXPECT_EQ(Write(c.Get(), 0), "{\"\":1,\"\":2,\"n\":3}")
        << "earlier members print with the empty name";
    // These static functions accept a null item or list: the getter falls back to the caller's
    // default, the count is 0 and a search gives -1.
    EXPECT_EQ(TJSONItem::Kind(nullptr), jkNull);
    EXPECT_EQ(TJSONItem::GetInteger(nullptr, 7), 7);
    EXPECT_EQ(TJSONList::GetCount(nullptr), 0);
    EXPECT_EQ(TJSONList::IndexOf(c->List, u""), -1);
}

TEST(JSONTree, AddingUnderAnExistingNameReplacesInPlace)
{
    test::TLeakCheck leaks;
    TRef<TJSONObject> o = SampleTree();
    TJSONList* list = o->List;
    // The result is the member's index. It is 0 because the new value takes the old slot, so the
    // count stays at 2 and runs keeps index 1.
    EXPECT_EQ(list->AddNamed(u"size", NewJSONString(u"big")), 0);
    EXPECT_EQ(TJSONList::GetCount(list), 2);
    EXPECT_EQ(TJSONItem::GetString(TJSONList::FindByName(list, u"size")), u"big");
    EXPECT_EQ(TJSONItem::GetName(TJSONList::GetItem(list, 1)).ToUnicode(), u"runs");

    // Moving a member between lists: it leaves the first.
    TJSONItem* runs = TJSONList::FindByName(list, u"runs");
    TRef<TJSONObject> other = NewJSONObject();
    // Share makes a second counted reference to a member that its first list still holds. A count
    // of 1 afterwards shows that the first list gave up its own reference, leaving the new list as
    // sole holder, which also keeps the raw pointer valid.
    other->List->AddNamed(u"moved", TRef<TJSONItem>::Share(runs));
    EXPECT_EQ(TJSONList::GetCount(list), 1);
    EXPECT_EQ(runs->Owner, other->List);
    EXPECT_EQ(runs->RefCount(), 1);

    // Extract and Detach hand the member back; Free takes it out of the list.
    TRef<TJSONItem> size = list->Extract(0);
    EXPECT_EQ(size->Owner, nullptr);
    EXPECT_EQ(TJSONList::GetCount(list), 0);
    list->AddItem(NewJSONInteger(1));
    list->AddItem(NewJSONInteger(2));
    // Members behind the freed one move up and have their Index renewed: the list 1, 2 becomes
    // just 2, now at index 0.
    Free(TJSONList::GetItem(list, 0));
    ASSERT_EQ(TJSONList::GetCount(list), 1);
    EXPECT_EQ(TJSONList::GetItem(list, 0)->Index, 0);
    TRef<TJSONItem> two = TJSONList::GetItem(list, 0)->Detach();
    EXPECT_EQ(TJSONItem::GetInteger(two.Get(), 0), 2);
    // An index past the end gives null instead of an assertion.
    EXPECT_EQ(TJSONList::GetItem(list, 5), nullptr);
}

TEST(JSONTree, InsertKeepsNamesAlignedWithMembers)
{
    test::TLeakCheck leaks;
    TRef<TJSONObject> o = NewJSONObject();
    TJSONList* l = o->List;
    l->AddNamed(u"a", NewJSONInteger(1));
    l->AddNamed(u"b", NewJSONInteger(2));
    // The nameless 9 must push b's name along with its value. If the names did not shift too, b
    // would label the 9.
    EXPECT_TRUE(l->InsertItem(1, NewJSONInteger(9)));
    EXPECT_FALSE(l->InsertItem(5, NewJSONInteger(9)));
    EXPECT_EQ(Write(o.Get(), 0), "{\"a\":1,\"\":9,\"b\":2}");
    EXPECT_EQ(TJSONList::IndexOf(l, u"b"), 2);
    // The argument is evaluated before the call, so the list is already down to a and the 9 when
    // the insert runs. Names belong to the list's slots, hence the detached 2 comes back without
    // its b.
    EXPECT_TRUE(l->InsertItem(0, TJSONList::GetItem(l, 2)->Detach()));
    EXPECT_EQ(Write(o.Get(), 0), "{\"\":2,\"a\":1,\"\":9}") << "a moved member loses its name";
    KOV_EXPECT_THROW_MSG(l->Add(EmptyByteString, nullptr), EAssertionFailed,
                         "TJSONList.Add{ID}: Item not Assigned");
    KOV_EXPECT_THROW_MSG(l->InsertItem(0, nullptr), EAssertionFailed,
                         "TJSONList.InsertItem: Item not Assigned");
}

TEST(JSONTree, TypedGettersParseTheTextWhateverTheKind)
{
    // The getters work on an item's stored text: the string "12" reads as 12, the boolean true as
    // 1, while 2.5 is no integer and yields the default.
    TRef<TJSONItem> s = NewJSONString(u"12");
    EXPECT_EQ(TJSONItem::GetInteger(s.Get(), 0), 12);
    TRef<TJSONItem> f = NewJSONFloat(2.5, 8);
    EXPECT_EQ(TJSONItem::GetInteger(f.Get(), -1), -1);
    EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(f.Get(), 0), 2.5);
    TRef<TJSONItem> b = NewJSONBoolean(true);
    EXPECT_EQ(TJSONItem::GetInteger(b.Get(), 0), 1);
    EXPECT_TRUE(TJSONItem::GetBoolean(b.Get(), false));
    // The 8 is a maximum number of decimals; trailing zeros and the point are dropped, so 100.0 is
    // stored as 100.
    EXPECT_EQ(S(TJSONItem::GetText(NewJSONFloat(100.0, 8).Get())), "100");
}

TEST(JSONTree, WideIntegersClampWhereTheyAreRead)
{
    struct Case {
        const char* Text;
        int32_t Integer;
        double Float;
        const char* Why;
    };
    // Cutting 4294967296 down to its low 32 bits would give 0, so the reader has to clamp to the
    // nearest limit instead. The last case exceeds 64 bits, is kept as a float and therefore
    // returns the default.
    const Case cases[] = {
        {"{\"r\":2147483647}", INT32_MAX, 2147483647.0, "the largest 32-bit value as it is"},
        {"{\"r\":4294967296}", INT32_MAX, 4294967296.0, "2^32 is not 0"},
        {"{\"r\":-4294967296}", INT32_MIN, -4294967296.0, "nor its negative"},
        {"{\"r\":9223372036854775807}", INT32_MAX, 9223372036854775807.0, "the largest 64-bit"},
        {"{\"r\":100000000000000000000}", -1, 1e20, "past 64 bits: a float, no integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TJSONItem> t = Parse(c.Text);
        ASSERT_TRUE(t);
        TJSONItem* r = FindPath(t.Get(), u"r");
        // The default of -1 differs from both clamping limits, so a clamped value cannot be
        // mistaken for an unreadable one.
        EXPECT_EQ(TJSONItem::GetInteger(r, -1), c.Integer);
        EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(r, 0), c.Float);
    }
}

TEST(JSONPaths, FindForceAndPut)
{
    test::TLeakCheck leaks;
    TRef<TJSONObject> root = NewJSONObject();
    // The missing containers a and b are created on the way, and the returned pointer is the
    // stored item itself, still owned by the tree.
    TJSONItem* leaf = PutPath(root.Get(), u"a.b.c", NewJSONInteger(5));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(FindPath(root.Get(), u"a.b.c"), leaf);
    // Empty steps between, before or after dots are skipped, so ".a..b." visits just a and b. An
    // empty path means the starting item.
    EXPECT_EQ(FindPath(root.Get(), u".a..b."), FindPath(root.Get(), u"a.b"));
    EXPECT_EQ(FindPath(root.Get(), u""), root.Get());
    EXPECT_EQ(FindPath(root.Get(), u"a.x"), nullptr);
    EXPECT_EQ(FindPath(root.Get(), u"a.b.c.d"), nullptr) << "a scalar has no members";

    root->List->AddNamed(u"n", NewJSONInteger(1));
    root->List->AddNamed(u"z", NewJSONInteger(2));
    // A number cannot hold members, so n is replaced by an object. The members a, n, z become a,
    // z, n, which puts n at index 2, unlike AddNamed, which keeps the slot.
    TJSONItem* n = ForcePath(root.Get(), u"n.deep");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(TJSONItem::Kind(FindPath(root.Get(), u"n")), jkObject);
    EXPECT_EQ(FindPath(root.Get(), u"n")->Index, 2) << "the number's replacement goes last";
    // The starting item itself is not replaced: from a scalar no path can be forced.
    EXPECT_EQ(ForcePath(leaf, u"x"), nullptr);

    EXPECT_EQ(PutPath(leaf, u"plain", NewJSONInteger(1)), nullptr)
        << "on a value without a dot the value is freed";
    EXPECT_EQ(PutPath(root.Get(), u"a.", NewJSONInteger(1)), nullptr) << "no name";
    // ResolvePath changes its argument: of p.q.r only the last name is left in the variable, and
    // the returned item is the container meant to hold it.
    UnicodeString path = u"p.q.r";
    TJSONItem* q = ResolvePath(root.Get(), path);
    EXPECT_EQ(path, u"r");
    EXPECT_EQ(q, FindPath(root.Get(), u"p.q"));
}

TEST(JSONTree, CloneAndCopyFromAreDeep)
{
    test::TLeakCheck leaks;
    TRef<TJSONObject> a = SampleTree();
    TRef<TJSONItem> b = TJSONItem::Clone(a.Get());
    EXPECT_EQ(Write(b.Get(), 2), Write(a.Get(), 2));
    // Equal text alone would also hold for a shared subtree; different addresses show that the
    // nested array was copied.
    EXPECT_NE(FindPath(b.Get(), u"runs"), FindPath(a.Get(), u"runs"));
    TRef<TJSONObject> c = NewJSONObject();
    // CopyFrom must clear the old content first. A surviving named member would make the copy of
    // the array print as an object.
    c->List->AddNamed(u"old", NewJSONNull());
    c->CopyFrom(FindPath(a.Get(), u"runs"));
    EXPECT_EQ(Write(c.Get(), 0), "[\"x\",true]");
    c->CopyFrom(a.Get());
    EXPECT_EQ(Write(c.Get(), 2), "{size:12,runs:[\"x\",true]}");
    EXPECT_FALSE(TJSONItem::Clone(nullptr));
}

TEST(JSONWriter, PrintsEachFlagAsSpecified)
{
    TRef<TJSONObject> t = SampleTree();
    EXPECT_EQ(Write(t.Get(), 2), "{size:12,runs:[\"x\",true]}");
    EXPECT_EQ(Write(t.Get(), 0), "{\"size\":12,\"runs\":[\"x\",true]}");
    EXPECT_EQ(Write(t.Get(), 3), "{\n  size:12,\n  runs:[\n    \"x\",\n    true\n  ]\n}");
    EXPECT_EQ(Write(t.Get(), 1),
              "{\n  \"size\":12,\n  \"runs\":[\n    \"x\",\n    true\n  ]\n}");
    // An empty container counts as both array and object; the writer settles on braces, and line
    // breaks are added only when there are members.
    for (uint8_t flags = 0; flags < 4; ++flags) {
        EXPECT_EQ(Write(NewJSONObject().Get(), flags), "{}");
        EXPECT_EQ(Write(NewJSONNull().Get(), flags), "null");
    }
    // A boolean item may carry any text; one that is not recognised as true is written as false.
    EXPECT_EQ(Write(NewJSONValue(B("yes"), jkBoolean).Get(), 0), "false");
    // 1e400 is beyond the range of a double (about 1.8e308) and reads as infinity, which has no
    // JSON form.
    TRef<TJSONItem> huge = Parse("[1e400,-1e400,1.5e3]");
    EXPECT_EQ(Write(huge.Get(), 0), "[null,null,1500]") << "no infinite numbers in JSON";
    EXPECT_EQ(Write(NewJSONValue(EmptyByteString, jkInteger).Get(), 0), "null");
    EXPECT_EQ(Write(nullptr, 0), "");
    std::string s;
    // Without a flags argument the result is the compact form with bare names, the same as flags
    // 2.
    JSONToString(s, t.Get());
    EXPECT_EQ(s, "{size:12,runs:[\"x\",true]}");
}

TEST(JSONWriter, EscapesStringsAndNamesSoTheyReadBack)
{
    struct Case {
        std::string Text;
        std::string Written;
        const char* Why;
    };
    // The second text starts with a zero byte, so its length of 7 must be given; taken as a plain
    // C string it would be empty.
    const Case cases[] = {
        {"a\nb\tc\"d\\e", "\"a\\nb\\tc\\\"d\\\\e\"", "the usual escapes"},
        {std::string("\x00\x07\x08\x0B\x0C\x0D\x1B", 7), "\"\\0\\a\\b\\v\\f\\r\\e\"", "letter escapes"},
        {"x\x01y\x1F", "\"x\\u0001y\\u001F\"", "other control bytes as \\u escapes"},
        {"caf\xC3\xA9/", "\"caf\xC3\xA9/\"", "bytes from 128 and the slash stay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TJSONItem> v = NewJSONValue(B(c.Text), jkString);
        EXPECT_EQ(Write(v.Get(), 0), c.Written);
        // Comparing the raw bytes after parsing ties the two sides together: an escape added to
        // the writer needs its counterpart in the parser.
        TRef<TJSONItem> back = Parse(c.Written);
        EXPECT_EQ(S(TJSONItem::GetText(back.Get())), c.Text);
    }
    TRef<TJSONObject> o = NewJSONObject();
    // A name goes without quotation marks if the parser could read it bare: a blank or a leading
    // digit rules that out, while $, _ and letters beyond ASCII do not.
    o->List->AddNamed(u"two words", NewJSONInteger(1));
    o->List->AddNamed(u"9lives", NewJSONInteger(2));
    o->List->AddNamed(u"$ok_1", NewJSONInteger(3));
    o->List->AddNamed(u"\u00E9t\u00E9", NewJSONInteger(4));
    const std::string text = Write(o.Get(), 2);
    EXPECT_EQ(text, "{\"two words\":1,\"9lives\":2,$ok_1:3,\xC3\xA9t\xC3\xA9:4}")
        << "names that are no identifiers keep their quotation marks";
    TRef<TJSONItem> back = Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(Write(back.Get(), 0), Write(o.Get(), 0));
}

TEST(JSONWriter, StreamsAndFiles)
{
    test::TLeakCheck leaks;
    TRef<TJSONObject> t = NewJSONArray();
    // Each element takes 6 bytes with its quotation marks, so the text is 18000 bytes plus 2999
    // commas and 2 brackets, 21001 in all, and must reach the stream complete.
    for (int i = 0; i < 3000; ++i)
        t->List->AddItem(NewJSONString(u"text"));
    auto m = New<TMemoryStream>();
    EXPECT_TRUE(WriteJSONToStream(m.Get(), t.Get(), 0));
    const std::string expected = Write(t.Get(), 0);
    EXPECT_EQ(std::string(m->Content().begin(), m->Content().end()), expected);
    EXPECT_FALSE(WriteJSONToStream(nullptr, t.Get(), 0));

    // The process id keeps test processes running side by side from writing to the same file.
    const std::string path = testing::TempDir() + "kov_json_" + std::to_string(getpid()) + ".json";
    const UnicodeString name(path.begin(), path.end());
    EXPECT_TRUE(SaveJSONToFile(name, t.Get(), 3));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, Write(t.Get(), 3));
    std::remove(path.c_str());
}

TEST(JSONParser, AcceptsTheLenientSyntax)
{
    test::TLeakCheck leaks;
    // One trailing comma is allowed before either closing bracket and adds no member.
    TRef<TJSONItem> t = Parse("{a:1,list:[true,NULL,2.5,],}");
    ASSERT_TRUE(t);
    EXPECT_EQ(Write(t.Get(), 2), "{a:1,list:[true,null,2.5]}");

    struct Case {
        std::string Text;
        std::string Written;  // with flags 0
        const char* Why;
    };
    // Expected texts are in normal form, not an echo of the input: leading zeros and plus signs
    // go, and [] turns into {}. For 123456789012345678901 the nearest double is
    // 123456789012345683968, since doubles of that size lie 16384 apart.
    const Case cases[] = {
        {"{\"a b\\t\":\"x\\ty\"}", "{\"a b\\t\":\"x\\ty\"}", "quoted names hold blanks and escapes"},
        {"[]", "{}", "an empty array"},
        {"{}", "{}", "an empty object"},
        {"5", "5", "a top-level number"},
        {"5 6", "5", "the rest is not read"},
        {"3000000000", "3000000000", "beyond 32 bits the integer keeps 64"},
        {"-09223372036854775807", "-9223372036854775807", "the smallest 64-bit literal read"},
        {"123456789012345678901", "123456789012345683968", "beyond 64 bits a float of its size"},
        {"1e-9", "0", "floats keep 8 decimals"},
        {"0.123456789", "0.12345679", "rounded at the eighth decimal"},
        {"[+1,-0,.5,5.,007]", "[1,0,0.5,5,7]", "loose number forms"},
        {"\"\\u00e9\"", "\"\xC3\xA9\"", "a \\u escape becomes UTF-8"},
        {"\"\\ud83d\\ude00\"", "\"\xED\xA0\xBD\xED\xB8\x80\"", "a pair becomes two 3-byte sequences"},
        {"\"\\u12\"", "\"12\"", "a short \\u is dropped"},
        {"\"\\q\\/\"", "\"q/\"", "an unknown escape keeps its byte"},
        {"\"a\nb\"", "\"a\\nb\"", "a raw line feed is accepted"},
        {"[TRUE,False,nuLL]", "[true,false,null]", "literals ignore case"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}", "a later member replaces an earlier one"},
        {"{\"\":1}", "[1]", "an empty name stores no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TJSONItem> v = Parse(c.Text);
        ASSERT_TRUE(v) << c.Text;
        EXPECT_EQ(Write(v.Get(), 0), c.Written);
    }
}

TEST(JSONParser, ReportsEachErrorWithItsMessage)
{
    struct Case {
        std::string Text;
        std::u16string Message;
        const char* Why;
    };
    // Messages are compared character for character, so rewording one in the parser means changing
    // it here. Note the pair [1,] and [1,,2]: after a comma a closing bracket is fine, but a
    // second comma is not.
    const Case cases[] = {
        {"", u"Wait for Value", "nothing"},
        {"  \n", u"Wait for Value", "blanks only"},
        {"{", u"Wait for Ident or \"}\"", "an opening brace alone"},
        {"[", u"Wait for Value or \"]\"", "an opening bracket alone"},
        {"[1", u"Wait for \",\" or \"]\"", "an array never closed"},
        {"[1 2]", u"Wait for \",\" or \"]\"", "no comma between elements"},
        {"{\"a\":1", u"Wait for \",\" or \"}\"", "an object never closed"},
        {"[1,,2]", u"Wait for Ident", "two commas in a row"},
        {"[,1]", u"Wait for Ident", "a comma right after the bracket"},
        {"{a 1}", u"Wait for \":\"", "a name without a colon"},
        {"{a:}", u"Wait for Ident", "a colon without a value"},
        {"{\"a", u"Wait Ident", "a quoted name never closed"},
        {"{1:2}", u"Wait for Ident", "a number as a name"},
        {"tru", u"Invaliv Value", "a misspelt literal"},
        {"\"abc", u"Unterminated String", "an unterminated string"},
        {"\"abc\\", u"Wait for Escaped Char", "a backslash at the end"},
        {"-", u"Wait for Number", "a sign alone"},
        {"1e", u"Wait for Exponent", "an empty exponent"},
        {"'x'", u"Wait for Ident", "single quotation marks"},
        {"/* c */ 1", u"Wait for Ident", "comments"},
        {"[12abc]", u"Wait for \",\" or \"]\"", "letters after a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ErrorOf(c.Text), c.Message);
        EXPECT_FALSE(Parse(c.Text));
    }
}

TEST(JSONParser, RefusesDeepNestingWithoutExhaustingTheStack)
{
    test::TLeakCheck leaks;
    // The nesting limit has to stop the parser long before the end of this text. Objects are tried
    // separately below because their nesting passes through a name and a colon.
    const std::string deep(1000000, '[');
    EXPECT_EQ(ErrorOf(deep), u"Nesting Too Deep");
    EXPECT_FALSE(Parse(deep));
    std::string objects;
    for (int i = 0; i < 1000000; ++i)
        objects += "{a:";
    EXPECT_FALSE(Parse(objects));
    // Exactly kMaxJSONDepth levels are still accepted, so the limit is inclusive.
    const std::string fine = std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']');
    TRef<TJSONItem> t = Parse(fine);
    ASSERT_TRUE(t);
    TByteString out;
    // The writer must cope with the deepest tree the parser lets through, here with indentation,
    // where each level adds to the line length.
    JSONToBytes(out, t.Get(), 3);
    EXPECT_GT(out.Length(), 0);
}

TEST(JSONBuilder, GuardsAgainstMisuse)
{
    test::TLeakCheck leaks;
    auto b = New<TJSONBuilder>();
    // With no container open, the first value becomes the root. A builder holds one root, so a
    // second value or container is refused, and so is closing a container when none is open.
    b->AddValue(EmptyByteString, B("1"), jkInteger);
    KOV_EXPECT_THROW_MSG(b->AddValue(EmptyByteString, B("2"), jkInteger), EAssertionFailed,
                         "Duplicate JSON Item");
    KOV_EXPECT_THROW_MSG(b->BeginContainer(EmptyByteString, true), EAssertionFailed,
                         "Duplicate JSON List Item");
    KOV_EXPECT_THROW_MSG(b->EndContainer(), EAssertionFailed, "");
    b->Abort();
    EXPECT_EQ(b->Root, nullptr);
}

// The public JSONTestSuite: every y_ text parses, every n_ text is refused, except where the
// system's syntax deliberately accepts more than JSON (each listed with its reason).
TEST(JSONTestSuite, AgreesWithTheStandardWhereTheSyntaxDoesNotDiffer)
{
    const std::filesystem::path dir =
        std::filesystem::path(KOV_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
    ASSERT_TRUE(std::filesystem::exists(dir)) << "no JSONTestSuite at " << dir;
    // The included text is pasted between the braces, so it must consist of string literals
    // separated by commas.
    const std::set<std::string> acceptedOnPurpose = {
#include "JSONTestSuiteAccepted.inc"
    };
    int yes = 0, no = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Binary mode and reading to the end of the file pass every byte on unchanged, including
        // zero bytes inside a text.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const bool parsed = bool(Parse(text));
        // Files with neither prefix are still parsed, so a crash on one would show, but either
        // outcome is accepted.
        if (name.starts_with("y_")) {
            EXPECT_TRUE(parsed) << name;
            ++yes;
        } else if (name.starts_with("n_")) {
            // The comparison works both ways: a listed text that the parser starts to refuse fails
            // as well, which keeps the list exact.
            EXPECT_EQ(parsed, acceptedOnPurpose.count(name) == 1) << name;
            ++no;
        }
    }
    // With an empty or incomplete directory the loop would pass without checking much; these lower
    // bounds turn that into a failure.
    EXPECT_GT(yes, 90);
    EXPECT_GT(no, 180);
}

}  // namespace
}  // namespace kov
