/*
 * Tests how the clipboard object notices and announces changes, and how INI documents travel
 * through it as text. The fixture makes an in-memory clipboard the program's own and hangs a
 * counting handler on its change event, so a test can drive a check with CheckChanged or Tick and
 * then read the count. Setting data or meeting a busy clipboard arms the check timer; a later tick
 * does the comparing and firing. The INI tests look at the clipboard text itself and compare
 * documents by their saved form. The last test uses the in-process clipboard class in place of the
 * test one.
 */
#include "ClipbrdTestScope.h"
#include "IniTestSupport.h"
#include "KovTest.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxIniClipboard.h"
#include "qxTimer2.h"
#include <string>

namespace kov {
namespace {

// A clipboard in memory: every text set moves the sequence number on, as the system's does.
class TTestClipbrd : public TClipbrd {
public:
    using TClipbrd::QueryFormat;
    UnicodeString GetText() override { return Text; }
    void SetText(const UnicodeString& text) override
    {
        Text = text;
        ++Sequence;
    }
    bool SetImage(TBitmap*) override { return false; }
    int32_t GetSequenceNumber() override
    {
        ++SequenceReads;
        return Sequence;
    }
    // Tests call the overload that takes a result reference; the using declaration above keeps it
    // visible, since this override would otherwise hide it. The busy state is passed back through
    // the inherited ClipboardBusy, not through the return value.
    bool QueryFormat(const UnicodeString& formatName, int32_t) override
    {
        ClipboardBusy = Busy;
        return formatName == u"text";
    }
    TBitmap* GetImage() override { return nullptr; }
    // The check timer's tick, as the shared timer would run it 100 ms on.
    void Tick() { CheckTimerTick(nullptr); }

    UnicodeString Text;
    // A clipboard that was never checked treats this starting number as a change, so the first
    // CheckChanged returns true without any copy.
    int32_t Sequence = 7;
    // Counts the comparisons, so a test can prove that SetData itself did not make one.
    int SequenceReads = 0;
    bool Busy = false;
};

class TChangeCounter : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void*) override
    {
        EXPECT_EQ(code, kClipboardChanged);
        Sender = sender;
        ++Changes;
        // The flag is cleared before SetData, so that a change event raised by that text cannot
        // set it again and loop.
        if (SetTextOnChange) {
            SetTextOnChange = false;
            static_cast<TClipbrd*>(sender)->SetData(u"from the handler");
        }
    }
    TRefObject* Sender = nullptr;
    int Changes = 0;
    bool SetTextOnChange = false;
};

// A test clipboard as the program's; its ticks are the test's.
struct Clipboard : testing::Test {
    void SetUp() override { Clip->Add(kClipboardChanged, Counter.Get()); }

    // Declared first and so destroyed last: the references below are released before the leak
    // check ends. Scope likewise follows Clip because it is built from it.
    test::TLeakCheck Leaks;
    TRef<TTestClipbrd> Clip = New<TTestClipbrd>();
    test::TClipbrdScope Scope{Clip};
    TRef<TChangeCounter> Counter = New<TChangeCounter>();
};

TEST_F(Clipboard, TheFirstCheckReportsAChangeThenOnlyNewContentDoes)
{
    EXPECT_TRUE(Clip->CheckChanged());
    EXPECT_EQ(Counter->Changes, 1);
    EXPECT_EQ(Counter->Sender, Clip.Get());
    EXPECT_FALSE(Clip->CheckChanged());
    ++Clip->Sequence;  // another program copied something
    EXPECT_TRUE(Clip->CheckChanged());
    EXPECT_EQ(Counter->Changes, 2);
    EXPECT_FALSE(Clip->CheckTimerActive());
}

TEST_F(Clipboard, TextsSetWithinOneBeatAreCheckedOnceAtTheNextTick)
{
    // Uses up the change that a first check reports, so the counts below come from the two texts
    // alone.
    Clip->CheckChanged();
    Counter->Changes = 0;
    Clip->SequenceReads = 0;
    // Two texts move the sequence from 7 to 9, but the single tick compares once and reports one
    // change.
    Clip->SetData(u"one");
    Clip->SetData(u"two");
    EXPECT_EQ(Clip->Text, u"two");
    EXPECT_EQ(Clip->SequenceReads, 0) << "nothing compared before the tick";
    EXPECT_TRUE(Clip->CheckTimerActive());
    Clip->Tick();
    EXPECT_EQ(Clip->SequenceReads, 1);
    EXPECT_EQ(Counter->Changes, 1);
    EXPECT_FALSE(Clip->CheckTimerActive()) << "nothing left to do";
}

TEST_F(Clipboard, DeferredChangesFireExactlyOnceAtTheNextTick)
{
    Clip->DeferChangeEvents = true;
    // The return value still tells of the change at once; only the event is held back, and the
    // armed timer is what will deliver it.
    EXPECT_TRUE(Clip->CheckChanged());
    EXPECT_EQ(Counter->Changes, 0);
    ASSERT_TRUE(Clip->CheckTimerActive());
    Clip->Tick();
    EXPECT_EQ(Counter->Changes, 1);
    EXPECT_FALSE(Clip->CheckTimerActive());

    // A text set while deferring: the tick's check finds the change and defers it once more.
    Clip->SetData(u"x");
    Clip->Tick();
    EXPECT_EQ(Counter->Changes, 1);
    ASSERT_TRUE(Clip->CheckTimerActive());
    Clip->Tick();
    EXPECT_EQ(Counter->Changes, 2);
    EXPECT_FALSE(Clip->CheckTimerActive());
}

TEST_F(Clipboard, ABusyClipboardAnswersFalseAndIsToldAgainLater)
{
    bool result = false;
    EXPECT_TRUE(Clip->QueryFormat(result, u"text", 0));
    EXPECT_TRUE(result);
    Clip->Busy = true;
    result = true;
    // The false return means "no answer", not "format absent". The override answers false for
    // "image", yet result keeps its earlier true, so callers must look at the return value before
    // they use result.
    EXPECT_FALSE(Clip->QueryFormat(result, u"image", 0));
    EXPECT_TRUE(result) << "left untouched";
    EXPECT_EQ(Counter->Changes, 0);
    Clip->Tick();
    EXPECT_EQ(Counter->Changes, 1) << "users look again";
    EXPECT_FALSE(Clip->CheckTimerActive());
}

TEST_F(Clipboard, TextSetByAChangeHandlerIsStillChecked)
{
    // With the current sequence number already seen, the next event can come only from the busy
    // answer. Changes goes to 1 here, 2 on the busy tick and 3 once the handler's text is checked.
    Clip->CheckChanged();
    Clip->Busy = true;
    bool result;
    Clip->QueryFormat(result, u"text", 0);
    Counter->SetTextOnChange = true;
    // The handler's SetData arms the timer while the tick is still running, so the tick must not
    // switch the timer off on its way out.
    Clip->Tick();  // fires; the handler sets text
    EXPECT_EQ(Counter->Changes, 2);
    ASSERT_TRUE(Clip->CheckTimerActive()) << "the new text waits for its check";
    Clip->Tick();
    EXPECT_EQ(Counter->Changes, 3);
    EXPECT_FALSE(Clip->CheckTimerActive());
}

// INI documents over the program-wide clipboard.
using IniClipboard = Clipboard;

// The bytes are UTF-8. The literal is split after \x9F because a hex escape takes in every hex
// digit that follows, and the letter e is one. The text mixes a comment, a key before any section,
// a blank line and an object block, all of which must survive the round trip.
constexpr std::string_view kIniClipText =
    "; saved slide\r\n"
    "top=1\r\n"
    "\r\n"
    "[Slide]\r\n"
    "Name=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n"
    "object Image:Picture\r\n"
    "  File=a.jpg\r\n"
    "end\r\n";

TEST_F(IniClipboard, ADocumentCopiedAndPastedWritesTheSameText)
{
    auto source = test::IniLoad(kIniClipText);
    CopyIniToClipboard(source.Get(), u"KovSlides");
    // Eleven characters are the nine of the header plus CR and LF.
    ASSERT_EQ(Clip->Text.substr(0, 11), u"KovSlides\r\n");
    EXPECT_NE(Clip->Text.find(u"Name=Gr\u00FC\u00DFe \u20AC"), UnicodeString::npos)
        << "plain Unicode text on the clipboard";
    // The target starts with other content, so an equal result also proves that a paste replaces
    // the document and does not merge into it.
    auto target = test::IniLoad("[Old]\r\nx=1\r\n");
    ASSERT_TRUE(PasteIniFromClipboard(target.Get(), u"KovSlides"));
    EXPECT_EQ(test::IniSave(target.Get()), std::string(kIniClipText));
}

TEST_F(IniClipboard, OnlyTheCallersHeaderIsTaken)
{
    struct TCase {
        const char* Why;
        UnicodeString Clipboard;
        UnicodeString Header;
        bool Taken;
        std::string Text;  // the document afterwards
    };
    const std::string old = "[Old]\r\nx=1\r\n";
    // A refused paste leaves the old text; a taken one replaces it, even with nothing. In the lone
    // line break case two characters go after the header, here the LF and the k, which leaves
    // "=v".
    const TCase cases[] = {
        {"header of another case", u"kovslides\r\nk=v", u"KovSlides", false, old},
        {"foreign text", u"hello", u"KovSlides", false, old},
        {"empty clipboard", u"", u"KovSlides", false, old},
        {"header alone", u"KovSlides", u"KovSlides", true, ""},
        {"header with a lone line break", u"KovSlides\nk=v\r\n", u"KovSlides", true,
         "=v\r\n"},
        {"any text under an empty header", u"k=v\r\n[S]\r\n", u"", true, "k=v\r\n[S]\r\n"},
        {"text that is no INI", u"H\r\n{ \"json\": 1 }", u"H", true, "{ \"json\": 1 }\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Clip->Text = c.Clipboard;
        // Loaded anew for each case, so a paste that was taken cannot colour the next one.
        auto doc = test::IniLoad(old);
        EXPECT_EQ(PasteIniFromClipboard(doc.Get(), c.Header), c.Taken);
        EXPECT_EQ(test::IniSave(doc.Get()), c.Text);
    }
}

TEST_F(IniClipboard, TextThatDoesNotLoadLeavesTheDocumentAsItWas)
{
    std::u16string deep = u"H\r\n";
    // The header matches, so the refusal has to come from loading: 300 objects opened inside one
    // another and none closed.
    for (int i = 0; i < 300; ++i)
        deep += u"object o:t\r\n";
    Clip->Text = deep;
    auto doc = test::IniLoad("[Old]\r\nx=1\r\n");
    EXPECT_FALSE(PasteIniFromClipboard(doc.Get(), u"H"));
    EXPECT_EQ(test::IniSave(doc.Get()), "[Old]\r\nx=1\r\n");
}

TEST(ProcessClipboard, CarriesDocumentsInsideTheProgramWithoutAWindowLayer)
{
    test::TLeakCheck leaks;
    // A fresh one, so that its check timer goes with it at the end.
    auto clip = New<TProcessClipbrd>();
    test::TClipbrdScope scope(clip);
    ASSERT_NE(dynamic_cast<TProcessClipbrd*>(scope.Saved()), nullptr)
        << "the base library's own from start-up";
    const int32_t before = clip->GetSequenceNumber();
    auto doc = test::IniLoad("[Old]\r\nx=1\r\n");
    CopyIniToClipboard(doc.Get(), u"H");
    EXPECT_EQ(clip->GetText(), u"H\r\n[Old]\r\nx=1\r\n");
    EXPECT_NE(clip->GetSequenceNumber(), before);
    auto pasted = New<TIniFile>();
    EXPECT_TRUE(PasteIniFromClipboard(pasted.Get(), u"H"));
    EXPECT_EQ(test::IniSave(pasted.Get()), "[Old]\r\nx=1\r\n");
    // Starts as true so that the false below is known to have been written by the call, which did
    // answer.
    bool result = true;
    EXPECT_TRUE(clip->QueryFormat(result, u"Rich Text Format", 0));
    EXPECT_FALSE(result) << "text only";
    EXPECT_EQ(clip->GetImage(), nullptr);

    // Once the clipboard object is gone nothing is copied or pasted.
    SetClipbrd(nullptr);
    CopyIniToClipboard(doc.Get(), u"X");
    // An empty header accepts any text, as the table above shows, so this false can only be due to
    // the absent clipboard object. The local reference keeps clip alive for the last look at its
    // text.
    EXPECT_FALSE(PasteIniFromClipboard(doc.Get(), u""));
    EXPECT_EQ(clip->GetText(), u"H\r\n[Old]\r\nx=1\r\n");
}

}  // namespace
}  // namespace kov
