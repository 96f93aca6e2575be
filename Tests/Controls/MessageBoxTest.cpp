// The message box without a window (fixed-advance text): paragraphs and wrapping, its size,
// the default and escape buttons, the check box, linear wrapping of long texts; and the
// paragraph and wrap rules on their own.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameMessageBox.h"
#include "qxMessageText.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

using test::TScriptedServices;

// Builds a message box through CreateMessageBox with no parent, so a test can look at the finished
// controls or run the modal loop from a script. Scope is the first member: it is in place before
// the constructor body creates the box and goes away after the destructor has freed the services.
struct TBox {
    TBox(const UnicodeString& text, std::vector<UnicodeString> buttons = {u"Yes", u"No"},
         int32_t def = 0, int32_t esc = 1, const UnicodeString& check = u"", bool checked = false)
    {
        Parts = CreateMessageBox(nullptr, text, u"Title", check, buttons, checked, TIconRef{},
                                 def, esc);
        // The cast is unchecked, so the box has to be created while the scripted forms are in
        // force; Scope sees to that.
        Services = static_cast<TScriptedServices*>(Parts.Services);
    }
    ~TBox() { Free(Parts.Services); }
    std::vector<UnicodeString> LineTexts() const
    {
        // One entry for each laid out line, top to bottom, with trailing blanks kept, so tests can
        // compare wrapping exactly.
        std::vector<UnicodeString> out;
        for (TFrameCaption* c : Parts.Box->Lines)
            out.push_back(c->GetText());
        return out;
    }
    test::TScriptedFormsScope Scope;
    TMessageBoxParts Parts;
    TScriptedServices* Services = nullptr;
};

TEST(MessageText, ParagraphsBreakAtCrLfLfCrCrAndLf)
{
    // CR LF and LF CR each count as one break, and so does a lone CR or LF. Two breaks in a row
    // leave an empty paragraph between them, and empty text still gives one paragraph. The last
    // case shows control characters turning into blanks: the tab and the \x01 each become one.
    struct Case {
        const char16_t* Text;
        std::vector<UnicodeString> Paragraphs;
    } cases[] = {
        {u"", {u""}},
        {u"one", {u"one"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\n\rb", {u"a", u"b"}},
        {u"a\rb\nc", {u"a", u"b", u"c"}},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\n\nb", {u"a", u"", u"b"}},
        {u"tab\there\x01", {u"tab here "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(SplitMessageParagraphs(c.Text), c.Paragraphs);
    }
    // A doubled ampersand is dropped too, not turned into a literal one, which leaves the two
    // blanks that stood around it.
    EXPECT_EQ(StripAmpersands(u"&Save && &Exit"), u"Save  Exit");
}

TEST(MessageText, WrapsWholeWordsKeepingTheBlanksAfterThem)
{
    // Ten units a character, whatever the start index, so a width of 80 holds eight characters.
    auto measure = [](int32_t, int32_t n) { return n * 10; };
    auto lines = [&](const UnicodeString& t, int32_t wrap) {
        std::vector<UnicodeString> out;
        for (const TMessageLine& r : WrapMessageParagraph(t, wrap, measure))
            out.push_back(t.substr(size_t(r.Start), size_t(r.Count)));
        return out;
    };
    // The first line is eight characters with its blank, exactly 80; adding "ccc" would make 110.
    // The blank stays at the end of the line, so the pieces joined together give the text back.
    EXPECT_EQ(lines(u"aaa bbb ccc", 80), (std::vector<UnicodeString>{u"aaa bbb ", u"ccc"}));
    EXPECT_EQ(lines(u"aaa bbb ccc", 200), (std::vector<UnicodeString>{u"aaa bbb ccc"}));
    EXPECT_EQ(lines(u"x wordtoolong y", 50),
              (std::vector<UnicodeString>{u"x ", u"wordtoolong ", u"y"}))
        << "a word wider than the wrap width stands alone";
    // Blanks alone do not wrap even though 30 exceeds 10, and empty text yields one line of no
    // characters, so a paragraph has a line in both cases.
    EXPECT_EQ(lines(u"   ", 10), (std::vector<UnicodeString>{u"   "}));
    EXPECT_EQ(lines(u"", 10), (std::vector<UnicodeString>{u""}));
}

TEST(MessageBox, WrapsAtTheScaledWidthAndKeepsEvenSizesAtLeast250Wide)
{
    // 7 pixels a character: 60 characters fit into 420.
    const UnicodeString word(25, u'w');  // 175 pixels: two and a blank fit, three do not
    // Two words with the blank between them take 51 characters or 357 pixels, three take 77 or
    // 539, so the third word wraps. The double CR LF then gives an empty paragraph before the 80
    // characters.
    TBox b(word + u" " + word + u" " + word + u"\r\n\r\n" + UnicodeString(80, u'L'));
    const auto lines = b.LineTexts();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], word + u" " + word + u" ");
    EXPECT_EQ(lines[1], word);
    EXPECT_EQ(lines[2], u"") << "the empty paragraph is one line";
    EXPECT_EQ(lines[3], UnicodeString(80, u'L')) << "alone and unbroken";
    EXPECT_EQ(b.Parts.Box->Lines[3]->Width(), 560) << "wider than the wrap width";
    const int32_t m = b.Parts.Box->Width();
    // The widest line sets the width, with a margin of 16 on either side: 592 here.
    EXPECT_EQ(m, 16 + 560 + 16);
    EXPECT_EQ(b.Services->Tree.Root->Width(), m) << "the form's client size";

    // Two characters need just 14 pixels, so the minimum width decides.
    TBox small(u"Hi", {u"A"});
    EXPECT_EQ(small.Parts.Box->Width(), 250);
    EXPECT_EQ(small.Parts.Box->TextPanel->Height() % 2, 0);
    EXPECT_EQ(small.Parts.Box->Height() % 2, 0);
    EXPECT_EQ(small.LineTexts(), (std::vector<UnicodeString>{u"Hi"}));
    TBox empty(u"");
    EXPECT_EQ(empty.LineTexts(), (std::vector<UnicodeString>{u""}));
}

TEST(MessageBox, DefaultAndEscapeButtons)
{
    // Result is the index of the button that ended the box, or -1 where the key must leave it
    // open. The row with 5 and 7 passes indexes outside the list: the single button still answers
    // Escape with 0.
    struct Case {
        std::vector<UnicodeString> Buttons;
        int32_t Def, Esc;
        uint16_t Key;
        bool Closed;
        int32_t Result;
        const char* Why;
    } cases[] = {
        {{}, 0, 0, vkReturn, true, 0, "no captions: one Ok, Enter"},
        {{}, 0, 0, vkEscape, true, 0, "no captions: one Ok, also Escape"},
        {{u"Yes", u"No"}, 0, 1, vkReturn, true, 0, "Enter: the default"},
        {{u"Yes", u"No"}, 0, 1, vkEscape, true, 1, "Escape: the escape button"},
        {{u"Yes", u"No"}, 1, 1, vkEscape, false, -1, "equal indexes: only the default"},
        {{u"&Only"}, 5, 7, vkEscape, true, 0, "one button is the cancel button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TBox b(u"Question?", c.Buttons, c.Def, c.Esc);
        // The script runs inside ShowModal and presses the key there. It captures c by reference,
        // so it has to be set anew for each case.
        TScriptedServices::Script = [&](TScriptedServices* s) { s->Tree.Key(c.Key); };
        const bool ended = b.Services->ShowModal(nullptr);
        EXPECT_EQ(b.Services->Closed, c.Closed);
        // Box->Result is read only when the modal loop reports an end; otherwise -1 stands for no
        // answer.
        EXPECT_EQ(ended ? b.Parts.Box->Result : -1, c.Result);
    }
    TBox one(u"x", {});
    ASSERT_EQ(one.Parts.Box->Buttons.size(), 1u);
    EXPECT_EQ(one.Parts.Box->Buttons[0]->GetCaption()->GetText(), u"Ok");
    TBox stripped(u"x", {u"&Only"});
    EXPECT_EQ(stripped.Parts.Box->Buttons[0]->GetCaption()->GetText(), u"Only");
}

TEST(MessageBox, TheCheckStateGoesInAndComesOutAlsoOnCancel)
{
    test::TScriptedFormsScope scope;
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        // Both start opposite to what is expected at the end, so a script that did not run would
        // fail the test as well.
        bool checked = true;
        bool shownChecked = false;
        TScriptedServices::Script = [&](TScriptedServices* s) {
            // The check box is the only one on the text panel.
            std::function<TFrameCheckBox*(TFrameControl*)> find =
                [&](TFrameControl* c) -> TFrameCheckBox* {
                if (auto* x = dynamic_cast<TFrameCheckBox*>(c))
                    return x;
                for (int32_t i = 0; i < c->ChildCount(); ++i)
                    if (auto* x = find(c->GetChild(i)))
                        return x;
                return nullptr;
            };
            // A depth-first search from the root; std::function is needed because the lambda calls
            // itself. The assertion after it leaves just the script, not the test, and then no key
            // is sent.
            TFrameCheckBox* box = find(s->Tree.Root.Get());
            ASSERT_NE(box, nullptr);
            shownChecked = box->GetChecked();
            // Changed before the key goes out, so the caller's variable must receive the state at
            // closing, not the one passed in.
            box->SetChecked(false);
            s->Tree.Key(cancel ? vkEscape : vkReturn);
        };
        const int32_t r = ShowMessageBoxEx(nullptr, u"Overwrite?", u"T", u"&Don't ask again",
                                           {u"Yes", u"No"}, checked, TIconRef{}, 0, 1);
        EXPECT_TRUE(shownChecked);
        EXPECT_FALSE(checked);
        // Index 0 is the default and 1 the escape button, so Enter gives 0 and Escape 1.
        EXPECT_EQ(r, cancel ? 1 : 0);
    }
}

TEST(MessageBox, AClosedBoxAnswersTheEscapeIndex)
{
    test::TScriptedFormsScope scope;
    // The script presses nothing, so no button supplies the result and the escape index, 2, has
    // to.
    TScriptedServices::Script = [](TScriptedServices*) {};  // closed by other means
    EXPECT_EQ(ShowMessageBox(nullptr, u"x", u"T", {u"A", u"B", u"C"}, TIconRef{}, 0, 2), 2);
}

TEST(MessageBox, WrappingALongTextMeasuresLinearly)
{
    // Returns how many characters were measured while one box was built. The counter is cleared
    // right before, so earlier boxes do not count.
    auto measured = [](int32_t words) {
        UnicodeString text;
        for (int32_t i = 0; i < words; ++i)
            text += i % 7 ? u"word " : u"longerword ";
        test::MeasuredChars() = 0;
        TBox b(text);
        // Guards against a text that did not wrap. Twelve words in a row include a long one and
        // take at least 65 characters, or 455 pixels, more than the 420 of a line. So a line holds
        // eleven words at most, and 2,000 words need over 166 lines.
        EXPECT_GT(b.Parts.Box->Lines.size(), size_t(words / 12));
        return test::MeasuredChars();
    };
    const int64_t once = measured(2000), twice = measured(4000);
    // Measuring the rest of the text again for each line would make the count grow about fourfold
    // when the text doubles. The 200 leaves room for lines that break differently.
    EXPECT_LE(twice, 2 * once + 200) << once << " characters for 2,000 words";
}

}  // namespace
}  // namespace kov
