// The authoring program's command line: splitting, unquoting and the switch table.
#include "KovTest.h"
#include "qyStudioCommandLine.h"

namespace kov {
namespace {

using qyCommandLine::ParseCommandLine;
using qyCommandLine::TCommand;
using qyCommandLine::TCommandsStorage;

// Why is handed to SCOPED_TRACE, so a failing row names the rule it broke as well as the two
// lists.
struct TSplitCase {
    const char16_t* Text;
    std::vector<UnicodeString> Items;
    const char* Why;
};

TEST(StudioCommandLine, SplitsAsTheProgramDoes)
{
    // In the row with the backslash the text is a\"b c". The backslash is kept as an ordinary
    // character, the quote after it still opens a quoted stretch, and the blank inside no longer
    // splits, which leaves the one item a\b c.
    const TSplitCase cases[] = {
        {u"", {}, "empty line"},
        {u"  \t ", {}, "only blanks"},
        {u"prog \"C:/My Shows/a.kov\" -dark", {u"prog", u"C:/My Shows/a.kov", u"-dark"},
         "a quoted path with a blank"},
        {u"ab\"c d\"e", {u"abc de"}, "quotes inside a token"},
        {u"a \"\" b", {u"a", u"", u"b"}, "two quotes give an empty item"},
        {u"a \"b c", {u"a", u"b c"}, "an unmatched quote runs to the end"},
        {u"a\\\"b c\"", {u"a\\b c"}, "a backslash means nothing"},
        {u"\"a\" \"b\"", {u"a", u"b"}, "quoting ends with its token's quote"},
    };
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<UnicodeString> list;
        qyCommandLine::SplitCommandLine(c.Text, list);
        EXPECT_EQ(list, c.Items);
    }
}

TEST(StudioCommandLine, SwitchesCollectTheirValues)
{
    std::vector<UnicodeString> list;
    auto table = New<TCommandsStorage>(251);
    // The list keeps the items as typed, dash included, while the table is keyed by the switch
    // without its dash.
    ParseCommandLine(u"prog \"my show.kov\" -dark", list, *table);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], u"-dark");
    ASSERT_NE(table->GetCommand(u""), nullptr);
    // Both prog and the show's path stand before the first switch, so they collect under the empty
    // key, with the program's own name as value 0.
    EXPECT_EQ(table->GetCommand(u"")->ValueCount(), 2);
    EXPECT_EQ(table->GetCommand(u"")->Value(1), u"my show.kov");
    ASSERT_NE(table->GetCommand(u"dark"), nullptr);
    EXPECT_EQ(table->GetCommand(u"dark")->ValueCount(), 0);
    EXPECT_EQ(table->GetCommand(u"Dark"), nullptr) << "keys are case-sensitive";
    EXPECT_EQ(table->GetCommand(u"light"), nullptr);

    auto second = New<TCommandsStorage>(251);
    std::vector<UnicodeString> items;
    // The items go prog to the empty switch, a.kov to tableview, 1 to x, and b to tableview again.
    // The quoted empty item adds no value, so tableview ends with two.
    ParseCommandLine(u"prog -tableview a.kov -x 1 -tableview b \"\" - c", items, *second);
    EXPECT_EQ(items[1], u"-tableview");
    TCommand* tv = nullptr;
    ASSERT_NE(tv = second->GetCommand(u"tableview"), nullptr);
    EXPECT_EQ(tv->ValueCount(), 2) << "a switch given twice keeps both values";
    EXPECT_EQ(tv->Value(0), u"a.kov");
    EXPECT_EQ(tv->Value(1), u"b");
    // An index past the last value reads as empty text, so a caller may ask for an optional value
    // without counting first.
    EXPECT_EQ(tv->Value(5), u"");
    // A lone dash is the empty switch, which also holds the leading values.
    EXPECT_EQ(second->GetCommand(u"")->ValueCount(), 2);
    EXPECT_EQ(second->GetCommand(u"")->Value(1), u"c");
}

TEST(StudioCommandLine, ProgramArgumentsReadEmptyBeyondTheEnd)
{
    // These arguments are shared by the whole process, so the test must free them at its end or
    // later tests would still see -light.
    qyCommandLine::SetProgramArguments({u"prog", u"-light"});
    EXPECT_EQ(qyCommandLine::ParamCount(), 2);
    EXPECT_EQ(qyCommandLine::ParamStr(1), u"-light");
    // With two arguments the valid indexes are 0 and 1. Both 2 and -1 give empty text.
    EXPECT_EQ(qyCommandLine::ParamStr(2), u"");
    EXPECT_EQ(qyCommandLine::ParamStr(-1), u"");
    EXPECT_NE(qyCommandLine::GetCommand(u"light"), nullptr);
    qyCommandLine::FreeProgramArguments();
    EXPECT_EQ(qyCommandLine::GetCommand(u"light"), nullptr);
}

}  // namespace
}  // namespace kov
