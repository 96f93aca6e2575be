// The mustache subset: values, sections, inverted sections, comments, odd braces and the
// byte-order mark.
#include "qxMustacheTemplates.h"
#include "KovTest.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace kov {
namespace {

// Values and switches from maps; a name that is missing has no value and is off.
class TMapParser : public TMustacheParser {
public:
    // find is used and not operator[], so asking for a name that is missing adds nothing to the
    // map.
    UnicodeString GetValue(const UnicodeString& name) override
    {
        auto it = Values.find(name);
        return it == Values.end() ? UnicodeString() : it->second;
    }
    // A name counts as on only when it is in the map and its value is true, so {u"s", false} and
    // no entry for s act alike.
    bool IsSectionOn(const UnicodeString& name) override
    {
        auto it = On.find(name);
        return it != On.end() && it->second;
    }
    std::map<UnicodeString, UnicodeString> Values;
    std::map<UnicodeString, bool> On;
};

// Runs one template through a fresh parser with fixed data: x is "1", s follows sectionOn and t is
// on in both cases. The result is the parser's raw Output, so callers compare UTF-8 bytes and not
// UTF-16 text.
std::string Expand(const std::string& tmpl, bool sectionOn = true)
{
    auto p = TRef<TMapParser>::Adopt(new TMapParser);
    // The accented letter is one UTF-16 unit here and two bytes, C3 A9, in the output; the markup
    // after it shows that nothing is escaped.
    p->Values = {{u"x", u"1"}, {u"name", u"\u00e9<b>"}};
    p->On = {{u"s", sectionOn}, {u"t", true}};
    p->Template = tmpl;
    p->Execute();
    return p->Output;
}

struct MCase {
    const char* Template;
    const char* On;   // expansion with section s on
    const char* Off;  // and off
    const char* Why;
};

// The row with s inside s shows how skipping works. With s off, the text is skipped up to the
// first {{/s}}, "out" is then plain text and the last {{/s}} is a stray tag that is dropped, which
// leaves "out". In byte escapes such as \xA9 the next character must not be a hex digit, or the
// compiler would read it as part of the escape.
constexpr MCase kCases[] = {
    {"a{{x}}b", "a1b", "a1b", "value tag"},
    {"{{ x }}", "1", "1", "blanks inside the braces"},
    {"{{name}}", "\xC3\xA9<b>", "\xC3\xA9<b>", "values are UTF-8, never escaped"},
    {"{{missing}}|", "|", "|", "a missing value is empty"},
    {"{{#s}}in{{/s}}out", "inout", "out", "section"},
    {"{{^s}}in{{/s}}out", "out", "inout", "inverted section"},
    {"{{!note}}x", "x", "x", "comment"},
    {"a{{}}b", "ab", "ab", "empty name"},
    {"a{ {x}b", "a{ {x}b", "a{ {x}b", "single braces are text"},
    {"a{{x", "a{{x", "a{{x", "unclosed tag is text"},
    {"{{#s}}a{{#t}}b{{/t}}c{{/s}}d", "abcd", "d", "nested sections"},
    {"{{#s}}a{{/t}}b{{/s}}", "ab", "", "another closing tag is dropped"},
    {"{{#s}}a{{x}}", "a1", "", "an unclosed section runs to the end"},
    {"{{/s}}a", "a", "a", "a stray closing tag is dropped"},
    {"{{#s}}{{#s}}in{{/s}}out{{/s}}", "inout", "out", "an off section ends at its own name"},
    {"{{x}}}}", "1}}", "1}}", "extra braces after a tag"},
    {"", "", "", "empty template"},
};

// Each row is expanded with s on and with s off, so rows without that section also prove that the
// switch has no effect on them.
TEST(Mustache, ExpandsTheSubset)
{
    for (const MCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(Expand(c.Template, true), c.On);
        EXPECT_EQ(Expand(c.Template, false), c.Off);
    }
}

// The base class is used directly, with no override and no callback. {{x}} gives nothing, the s
// section is skipped and its inverted form is shown: "a", "b" and "d" remain.
TEST(Mustache, WithoutCallbacksValuesAreEmptyAndSectionsOff)
{
    auto p = TRef<TMustacheParser>::Adopt(new TMustacheParser);
    p->Template = "a{{x}}b{{#s}}c{{/s}}{{^s}}d{{/s}}";
    p->Execute();
    EXPECT_EQ(p->Output, "abd");
}

TEST(Mustache, CallbacksServeValuesAndSections)
{
    auto p = TRef<TMustacheParser>::Adopt(new TMustacheParser);
    // Both lambdas are named locals, so they still exist when Execute calls them.
    auto value = [](const UnicodeString& name, UnicodeString& v) { v = u"[" + name + u"]"; };
    auto section = [](const UnicodeString& name) { return name == u"yes"; };
    p->OnValue = TMustacheParser::TValueMethod::Of(value);
    p->OnSection = TMustacheParser::TSectionMethod::Of(section);
    // The brackets added by the value callback show the exact name it was given: "a b" arrives
    // with its inner blank. Section yes is on, and no is off because the callback compares with
    // "yes" alone.
    p->Template = "{{a b}}{{#yes}}Y{{/yes}}{{#no}}N{{/no}}";
    p->Execute();
    EXPECT_EQ(p->GetResult(), u"[a b]Y");
}

// A lone E9 byte is not valid UTF-8. Text outside the tags is copied byte for byte, while a name
// passes through UnicodeString and so comes back as the proper two bytes C3 A9.
TEST(Mustache, BytesThatAreNotUtf8ExpandWithoutFailing)
{
    auto p = TRef<TMustacheParser>::Adopt(new TMustacheParser);
    auto value = [](const UnicodeString& name, UnicodeString& v) { v = name; };
    p->OnValue = TMustacheParser::TValueMethod::Of(value);
    p->Template = "\xE9t\xE9 {{n\xE9}}";
    p->Execute();
    EXPECT_EQ(p->Output, "\xE9t\xE9 n\xC3\xA9") << "the name reached the callback as text";
    // The first four UTF-16 units are the accented letter, t, the accented letter and the blank:
    // the stray bytes are read as U+00E9.
    EXPECT_EQ(p->GetResult().substr(0, 4), u"\u00e9t\u00e9 ");
}

TEST(Mustache, DeepNestingStopsAtTheLimit)
{
    std::string t;
    // Expand switches t on, so each tag really opens a nested section; with t off the parser could
    // skip the lot and never get deep. The x sits at the innermost level, where it must not be
    // reached.
    for (int i = 0; i < 100000; ++i)
        t += "{{#t}}";
    t += "x";
    EXPECT_EQ(Expand(t), "") << "sections beyond the limit expand to nothing, without a crash";
}

TEST(Mustache, ByteOrderMarkIsSkippedAndWrittenBack)
{
    auto p = TRef<TMapParser>::Adopt(new TMapParser);
    p->Values = {{u"x", u"1"}};
    auto in = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    const std::string bytes = "\xEF\xBB\xBFv={{x}}";
    in->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size()),
              int32_t(bytes.size()));
    // Writing left the position at the end, so the stream is rewound before the parser reads it.
    in->SetPosition(0);
    ASSERT_TRUE(p->LoadFromStream(*in));
    EXPECT_TRUE(p->HasBom());
    p->Execute();
    EXPECT_EQ(p->Output, "v=1");
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    ASSERT_TRUE(p->SaveToStream(*out));
    // Three bytes of mark and three of "v=1": the mark is added on saving, although Output does
    // not hold it.
    EXPECT_EQ(out->GetSize(), 6);
    p->Execute(0);
    EXPECT_EQ(p->Output, "\xEF\xBB\xBFv=1") << "an explicit start keeps the mark as text";
}

TEST(Mustache, FilesLoadAndSave)
{
    test::TTempFolder dir;
    auto p = TRef<TMapParser>::Adopt(new TMapParser);
    EXPECT_FALSE(p->LoadFromFile(dir / "missing.html"));
    EXPECT_TRUE(p->Template.empty());
    p->Execute();
    EXPECT_EQ(p->Output, "") << "a failed load expands to nothing";
    p->Values = {{u"x", u"42"}};
    p->Template = "<p>{{x}}</p>";
    p->Execute();
    // What is saved is the expanded Output and not the Template, so the file read back below holds
    // 42 in place of the tag.
    ASSERT_TRUE(p->SaveToFile(dir / "page.html"));
    // A second parser does the loading, so nothing left in p can stand in for bytes missing from
    // the file.
    auto q = TRef<TMapParser>::Adopt(new TMapParser);
    ASSERT_TRUE(q->LoadFromFile(dir / "page.html"));
    EXPECT_EQ(q->Template, "<p>42</p>");
    EXPECT_FALSE(q->HasBom());
}

}  // namespace
}  // namespace kov
