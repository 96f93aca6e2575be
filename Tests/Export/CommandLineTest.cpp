// Encoder option lines: tokens, commands, values and quoting.
#include "qxCommandLine.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kov {
namespace {

using qxCommandLine::TCommand;
using qxCommandLine::TCommandLine;

// One row: the text, then the commands as "name=value|value" joined by ";".
struct CmdCase {
    const char16_t* Text;
    const char16_t* Expect;
    const char* Why;
};

// Writes the commands in the form of CmdCase::Expect, so one comparison covers names, values,
// their order and the quoted marks. The "=" is there even without values: "-an" gives "an=", and a
// value before any option gives "=fast" under an empty name.
UnicodeString Describe(const TCommandLine& line)
{
    UnicodeString s;
    for (int32_t i = 0; i < line.GetCount(); ++i) {
        const TCommand* c = line.GetCommand(i);
        if (i > 0)
            s += u";";
        s += c->GetName() + u"=";
        for (int32_t v = 0; v < c->GetValueCount(); ++v) {
            if (v > 0)
                s += u"|";
            s += c->GetValue(v)->Text;
            // Marks what Text alone no longer shows, since the quotes are taken off there.
            if (c->GetValue(v)->Quoted)
                s += u"(q)";
        }
    }
    return s;
}

constexpr CmdCase kCommandCases[] = {
    {u"", u"", "empty text"},
    {u"  \t\r\n ", u"", "blank text"},
    {u"-preset slow -tune film", u"preset=slow;tune=film", "two options"},
    {u"fast -crf 20", u"=fast;crf=20", "a value before any option"},
    {u"-x \"a b\"", u"x=a b(q)", "quoted value with a blank"},
    {u"-x a b", u"x=a|b", "several values in order"},
    {u"-an", u"an=", "option without a value"},
    {u"- v", u"=v", "a lone prefix names an empty command"},
    {u"-x \"", u"x=(q)", "a lone quote is an empty quoted value"},
    {u"-x a\"", u"x=a(q)", "a trailing quote marks the value quoted"},
    {u"-x \"a b", u"x=a b(q)", "an unclosed quote runs to the end"},
    {u"-x\x01y\x1fz", u"x=y|z", "control characters separate tokens"},
    {u"--flag", u"-flag=", "only the first prefix is taken off"},
    {u"-t\u00e9st v\u00e9", u"t\u00e9st=v\u00e9", "names survive UTF-8"},
};

// Besides the split itself, each command's Index must equal its place in the line.
TEST(CommandLine, SplitsOptionTextsIntoCommands)
{
    for (const CmdCase& c : kCommandCases) {
        SCOPED_TRACE(c.Why);
        auto line = TRef<TCommandLine>::Adopt(new TCommandLine(c.Text, u'-'));
        EXPECT_EQ(Describe(*line), UnicodeString(c.Expect));
        for (int32_t i = 0; i < line->GetCount(); ++i)
            EXPECT_EQ(line->GetCommand(i)->Index, i);
    }
}

// A quoted value gets its quotes back, so "b c" would stay one value if the text were split again,
// and an empty quoted value does not vanish. An option without values gives an empty text.
TEST(CommandLine, ValuesTextQuotesQuotedValuesAgain)
{
    auto line = TRef<TCommandLine>::Adopt(new TCommandLine(u"-x a \"b c\" -y -z \"\"", u'-'));
    ASSERT_EQ(line->GetCount(), 3);
    EXPECT_EQ(line->GetCommand(0)->GetValuesText(), u"a \"b c\"");
    EXPECT_EQ(line->GetCommand(1)->GetValuesText(), u"");
    EXPECT_EQ(line->GetCommand(2)->GetValuesText(), u"\"\"");
}

// The line has one command with one value, so index 0 is the only valid one. Both -1 and 1 are
// tried, one step outside on either side.
TEST(CommandLine, OutOfRangeIndexesAnswerNil)
{
    auto line = TRef<TCommandLine>::Adopt(new TCommandLine(u"-a 1", u'-'));
    EXPECT_EQ(line->GetCommand(-1), nullptr);
    EXPECT_EQ(line->GetCommand(1), nullptr);
    EXPECT_EQ(line->GetCommand(0)->GetValue(1), nullptr);
    EXPECT_EQ(line->GetCommand(0)->GetValue(-1), nullptr);
}

// Tokens keep the quotes that a value's Text loses, and runs of blanks leave no empty tokens.
TEST(CommandLine, KeepsRawTokensWithQuotes)
{
    auto line = TRef<TCommandLine>::Adopt(new TCommandLine(u" -x  \"a b\"  c ", u'-'));
    EXPECT_EQ(line->Tokens, (std::vector<UnicodeString>{u"-x", u"\"a b\"", u"c"}));
}

// The prefix is the constructor's choice: with "/" the text "-b" is an ordinary value of "a", dash
// included.
TEST(CommandLine, OtherPrefixesWork)
{
    auto line = TRef<TCommandLine>::Adopt(new TCommandLine(u"/a 1 -b", u'/'));
    EXPECT_EQ(Describe(*line), u"a=1|-b");
}

}  // namespace
}  // namespace kov
