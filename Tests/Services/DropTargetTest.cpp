// The drop target fed by pushed drop events, its effect choice and its text lines.
#include "qxOsDragDrop.h"
#include <gtest/gtest.h>
#include <string>

namespace kov {
namespace drop_target_test {

// Records the calls in order, with what the target offers at that moment.
struct TRecorder {
    // Set by the fixture; the handlers ask it for its state and its strings while a call is
    // running.
    TPushedDragDropTarget* Target = nullptr;
    std::vector<std::string> Calls;
    std::vector<UnicodeString> Strings;
    TDropPoint Screen, Client;
    bool AcceptOver = true;
    bool Over(TRefObject*, TDropPoint screen, TDropPoint client, TDragState& state)
    {
        // The entry reads over:allowed:effect:state, so one string comparison checks the order of
        // the calls and what each one saw.
        Calls.push_back("over:" + std::to_string(state.Allowed) + ":" +
                        std::to_string(state.Effect) + ":" + std::to_string(Target->GetState()));
        Screen = screen;
        Client = client;
        return AcceptOver;
    }
    bool Drop(TRefObject*, TDropPoint, TDropPoint, uint8_t, uint8_t, uint8_t& effect)
    {
        Calls.push_back("drop:" + std::to_string(effect) + ":" + std::to_string(Target->GetState()));
        // Fetched inside the handler, because the target gives up its data when the drop is
        // finished.
        Target->GetStrings(Strings);
        return true;
    }
    void Leave(TRefObject*) { Calls.push_back("leave"); }
};

// Connects a target with a recorder. The target holds the address of Rec, so a fixture must stay
// where it was made and not be copied.
struct TFixture {
    // The 42 is the value that Revoke hands back in the first test.
    TRef<TPushedDragDropTarget> Target =
        TRef<TPushedDragDropTarget>::Adopt(new TPushedDragDropTarget(42));
    TRecorder Rec;
    TFixture()
    {
        Rec.Target = Target.Get();
        Target->OnDragOver = TDragDropTarget::TDragOverMethod(&Rec, &TRecorder::Over);
        Target->OnDrop = TDragDropTarget::TDropMethod(&Rec, &TRecorder::Drop);
        Target->OnDragLeave = TNotifyMethod(&Rec, &TRecorder::Leave);
    }
};

TEST(DropTarget, APushedDropGivesDragOverOnceThenDropWithTheFiles)
{
    TFixture f;
    EXPECT_FALSE(f.Target->HasFormat(kDropFormatFiles)) << "no drag in progress";
    f.Target->BeginDrop();
    f.Target->AddFile(u"/tmp/a.jpg");
    f.Target->AddFile(u"/tmp/b c.jpg");
    EXPECT_TRUE(f.Target->HasFormat(kDropFormatFiles));
    EXPECT_FALSE(f.Target->HasFormat(kDropFormatText));
    EXPECT_TRUE(f.Target->CompleteDrop({500, 400}, {20, 30}, 0));
    // One over and one drop: the state is 1 while the drag is over the window and 3 during the
    // drop, with effect 1 both times.
    EXPECT_EQ(f.Rec.Calls, (std::vector<std::string>{"over:1:1:1", "drop:1:3"}))
        << "copy is the only effect";
    EXPECT_EQ(f.Rec.Strings, (std::vector<UnicodeString>{u"/tmp/a.jpg", u"/tmp/b c.jpg"}));
    EXPECT_EQ(f.Rec.Screen.X, 500);
    EXPECT_EQ(f.Rec.Client.Y, 30);
    EXPECT_FALSE(f.Target->HasFormat(kDropFormatFiles)) << "the data goes with the drop";

    // Refused over the window: no drop, the drag leaves.
    f.Rec.Calls.clear();
    // Over now answers false, so CompleteDrop must fail and call the leave handler in place of the
    // drop.
    f.Rec.AcceptOver = false;
    f.Target->BeginDrop();
    f.Target->AddFile(u"/tmp/a.jpg");
    EXPECT_FALSE(f.Target->CompleteDrop({0, 0}, {0, 0}, 0));
    EXPECT_EQ(f.Rec.Calls, (std::vector<std::string>{"over:1:1:1", "leave"}));
    EXPECT_EQ(f.Target->GetState(), kDragOutside);

    // A revoked target takes nothing.
    f.Rec.Calls.clear();
    EXPECT_EQ(f.Target->Revoke(), 42);
    f.Target->BeginDrop();
    f.Target->AddFile(u"/tmp/a.jpg");
    EXPECT_FALSE(f.Target->CompleteDrop({0, 0}, {0, 0}, 0));
    EXPECT_TRUE(f.Rec.Calls.empty());
}

// The file is added before the text, so the text wins by its kind and not by coming first.
TEST(DropTarget, TextWinsOverFilesAndSplitsIntoLines)
{
    TFixture f;
    f.Target->BeginDrop();
    f.Target->AddFile(u"/tmp/a.jpg");
    f.Target->AddText(u"a\r\n\r\nb");
    ASSERT_TRUE(f.Target->CompleteDrop({0, 0}, {0, 0}, 0));
    EXPECT_EQ(f.Rec.Strings, (std::vector<UnicodeString>{u"a", u"", u"b"}));

    // A pair in either order, \r\n or \n\r, is one break, while \r\r is two and leaves an empty
    // line between. A break at the end adds an empty last line, and an empty text is one empty
    // line.
    const struct {
        const char16_t* Text;
        std::vector<UnicodeString> Lines;
    } cases[] = {
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\n\rb", {u"a", u"b"}},
        {u"a\r\rb", {u"a", u"", u"b"}},
        {u"a\nb\n", {u"a", u"b", u""}},
        {u"", {u""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDropTextLines(c.Text), c.Lines) << std::u16string(c.Text).size();
    // The length of 3 is given so that the zero becomes part of the string; the literal alone
    // would already end there.
    EXPECT_EQ(SplitDropTextLines(UnicodeString(u"a\0b", 3)), (std::vector<UnicodeString>{u"a"}))
        << "a zero ends the text";
}

// With copy and move allowed, no key means move and ctrl means copy. A key asking for an effect
// that is not allowed falls back to one that is: alt with copy only still gives copy. With nothing
// allowed the result is none.
TEST(DropTarget, TheEffectFollowsTheKeys)
{
    constexpr uint8_t kAll = kDropEffectCopy | kDropEffectMove | kDropEffectLink;
    const struct {
        uint8_t Allowed, Shift, Effect;
    } cases[] = {
        {kDropEffectCopy | kDropEffectMove, 0x08, kDropEffectCopy},  // ctrl
        {kDropEffectCopy | kDropEffectMove, 0x00, kDropEffectMove},
        {kAll, 0x04, kDropEffectLink},                               // alt
        {kAll, 0x09, kDropEffectLink},                               // ctrl+shift
        {kAll, 0x08 | 0x10, kDropEffectCopy},                        // mouse buttons do not count
        {kDropEffectCopy, 0x04, kDropEffectCopy},
        {kDropEffectLink, 0x00, kDropEffectLink},
        {0, 0x00, kDropEffectNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDropEffect(c.Allowed, c.Shift), c.Effect)
            << int(c.Allowed) << " " << int(c.Shift);
    EXPECT_EQ(CreateDragDropTarget(nullptr), nullptr) << "no window system installed";
}

}  // namespace drop_target_test
}  // namespace kov

