// Object action texts and the command records they stand for.
#include "qxActionStrings.h"
#include "KovTest.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

TEST(ObjectActions, TextsMapToCommands)
{
    // Command 0 stands for a text that is no action; Number is then 0 and Arg empty. For a
    // gotoslide call whose argument is no usable number, Number is -1 while Arg keeps the text as
    // written.
    struct Case {
        const char16_t* Text;
        int32_t Command, Number;
        const char16_t* Arg;
        const char* Why;
    };
    // openwebsite drops the first and last character of its argument without asking whether they
    // are quotes, so abc comes out as b. gotofirstslide shares command 7 with gotoslide and
    // carries Number 0 where gotoslide(5) carries 5.
    constexpr Case kCases[] = {
        {u"exit", 1, 0, u"", "a plain word"},
        {u"EXIT", 1, 0, u"", "any case"},
        {u" exit", 0, 0, u"", "a leading blank"},
        {u"exit ", 0, 0, u"", "a trailing blank"},
        {u"nextslide", 3, 0, u"", "next"},
        {u"prevslide", 2, 0, u"", "previous"},
        {u"help", 4, 0, u"", "help"},
        {u"gotofirstslide", 7, 0, u"", "first slide"},
        {u"pause", 5, 0, u"", "pause"},
        {u"print", 6, 0, u"", "print"},
        {u"stop", 13, 0, u"", "stop"},
        {u"closedialog", 16, 0, u"", "close the dialog"},
        {u"saveslide", 17, 0, u"", "save"},
        {u"changeprinter", 18, 0, u"", "printer"},
        {u"gotoslide(5)", 7, 5, u"5", "a slide number"},
        {u"GotoSlide(12)", 7, 12, u"12", "the call in any case"},
        {u"gotoslide(x)", 7, -1, u"x", "not a number"},
        {u"gotoslide()", 7, -1, u"", "no number"},
        {u"gotoslide(", 7, -1, u"", "cut short"},
        {u"gotoslide(99999999999)", 7, -1, u"99999999999", "too large a number"},
        {u"openwebsite(\"http://a.b/C\")", 8, 0, u"http://a.b/C", "the address as written"},
        {u"openwebsite(abc)", 8, 0, u"b", "unquoted: its ends are lost"},
        {u"openwebsite(", 8, 0, u"", "nothing after the call"},
        {u"writeemail(\"me@x\")", 9, 0, u"me@x", "e-mail"},
        {u"runapp(\"a b\")", 10, 0, u"a b", "a program"},
        {u"runappandexit(\"p\")", 11, 0, u"p", "not taken for runapp"},
        {u"runpresentation(\"s.kov\")", 12, 0, u"s.kov", "another show"},
        {u"runpresentationandreturn(\"s.kov\")", 14, 0, u"s.kov", "and return"},
        {u"opendialog(\"D\")", 15, 0, u"D", "a dialog"},
        {u"nextslide(", 0, 0, u"", "a word with a parenthesis"},
        {u"", 0, 0, u"", "empty"},
        {u"jump", 0, 0, u"", "unknown"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        const ObjectAction a = MakeObjectAction(c.Text);
        EXPECT_EQ(a.Command, c.Command);
        EXPECT_EQ(a.Number, c.Number);
        EXPECT_EQ(a.Text, UnicodeString(c.Arg));
    }
}

TEST(ObjectActions, ParserKindsFollowTheirOrder)
{
    // Both outputs start with leftovers, so the test also shows that the parser overwrites them,
    // and that an unknown text resets the argument to empty instead of keeping x from the call
    // before.
    int32_t kind = -5;
    UnicodeString arg = u"old";
    ParseActionText(u"runpresentationandreturn(\"x\")", kind, arg);
    // The parser counts its kinds on its own: this text is kind 15 here but command 14 in the
    // table above, so the two numbers must not be mixed.
    EXPECT_EQ(kind, 15);
    EXPECT_EQ(arg, u"x");
    ParseActionText(u"nothing", kind, arg);
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(arg.empty());
}

}  // namespace
}  // namespace kov::test
