// The text input client: selection, offered keys, inserting and navigation.
#include "KovTest.h"
#include "qxTextInputClient.h"
#include <vector>

namespace kov {
namespace {

// Tests the text input client with a small editor that keeps its text in a string and listens to
// its own notices. Calls on the client reach Listen through the handler, which records the kind of
// each notice and answers an offered key with TakeKeys. Inserting text comes back through the
// ReplaceText override, so the tests can check the string, the selection and the recorded notices
// together. Clients must come from NewClient, because without the handler nothing is recorded.
class TEditClient : public TTextInputClient {
public:
    bool ReplaceText(const UnicodeString& t, int32_t start, int32_t length) override
    {
        Text.replace(size_t(start), size_t(length), t);
        return true;
    }
    UnicodeString GetText(int32_t start, int32_t count) override
    {
        return Text.substr(size_t(start), size_t(count));
    }
    int32_t GetTextLength() override { return int32_t(Text.size()); }
    void Listen(TTextInputClient* c, int32_t kind, intptr_t)
    {
        Kinds.push_back(kind);
        // Handled is the answer to the offer: OfferKey returns it to its caller, so TakeKeys
        // decides the result for keys that get this far.
        if (kind == ticOfferKey)
            c->Handled = TakeKeys;
    }
    UnicodeString Text;
    std::vector<int32_t> Kinds;
    bool TakeKeys = true;
};

TRef<TEditClient> NewClient()
{
    auto c = New<TEditClient>();
    c->Handler = TTextClientHandler(c.Get(), &TEditClient::Listen);
    return c;
}

TEST(TextInputClient, OnlyANewSelectionIsTold)
{
    auto c = NewClient();
    // The selection starts at {0, 0}, so setting it again succeeds without a notice.
    EXPECT_TRUE(c->SetSelection({0, 0}));
    EXPECT_TRUE(c->Kinds.empty());
    EXPECT_TRUE(c->SetSelection({2, 5}));
    EXPECT_EQ(c->Kinds, std::vector<int32_t>{ticSelectionChanged});
    c->Handler = nullptr;
    EXPECT_FALSE(c->SetSelection({1, 1})) << "nobody to tell";
}

TEST(TextInputClient, KeysTheEditorNeverTakesAreNotOffered)
{
    auto c = NewClient();
    struct Case {
        uint16_t Key;
        TShiftState Shift;
        bool Offered;
    };
    const Case cases[] = {
        {'A', 0, true},          {'A', ssShift, true},   {'A', ssCtrl, false},
        {vkTab, 0, false},       {vkReturn, 0, false},   {vkEscape, 0, false},
        {vkLeft, 0, false},      {vkHome, ssShift, false}, {vkDelete, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Key);
        // Cleared for each key, so that an empty list proves this key was never offered, whatever
        // came before.
        c->Kinds.clear();
        EXPECT_EQ(TTextInputClient::OfferKey(c.Get(), k.Key, k.Shift), k.Offered);
        EXPECT_EQ(c->Kinds.empty(), !k.Offered);
    }
    c->TakeKeys = false;
    EXPECT_FALSE(TTextInputClient::OfferKey(c.Get(), 'A', 0)) << "offered but not taken";
    // The offered key stays readable in the client even when the editor declines it.
    EXPECT_EQ(c->Key, 'A');
    EXPECT_FALSE(TTextInputClient::OfferKey(nullptr, 'A', 0));
}

TEST(TextInputClient, InsertingReplacesTheSelectionFromItsSmallerEnd)
{
    auto c = NewClient();
    c->Text = u"abcdefg";
    // A backward selection: the smaller end is 2 and the length 3, so "cde" is replaced, and both
    // ends then collapse behind the new text at 2 + 2 = 4.
    c->Selection = {5, 2};
    TTextInputClient::InsertText(c.Get(), u"XY");
    EXPECT_EQ(c->Text, u"abXYfg");
    EXPECT_EQ(c->Selection.Anchor, 4);
    EXPECT_EQ(c->Selection.Active, 4);
    TTextInputClient::InsertText(nullptr, u"Z");  // nothing happens
}

TEST(TextInputClient, NavigationCommandsFollowTheKeyTable)
{
    struct Case {
        uint16_t Key;
        int32_t Plain, Ctrl;
    };
    // Ctrl gives another command for the arrows, Home and End but not for vkPrior and vkNext; 0
    // means the key does not navigate.
    const Case cases[] = {{vkLeft, 1, 5}, {vkRight, 2, 6}, {vkUp, 3, 9}, {vkDown, 4, 10},
                          {vkHome, 7, 13}, {vkEnd, 8, 14}, {vkPrior, 11, 11},
                          {vkNext, 12, 12}, {'A', 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Key);
        EXPECT_EQ(NavigationCommandOf(k.Key, 0), k.Plain);
        EXPECT_EQ(NavigationCommandOf(k.Key, ssCtrl), k.Ctrl);
    }
    bool extend = false;
    // Shift leaves the command as it is for plain End, 8, and is reported through extend instead.
    EXPECT_EQ(NavigationOf(vkEnd, ssShift, extend), 8);
    EXPECT_TRUE(extend);
    EXPECT_EQ(TextRangeLength(MakeTextRange(5, 2)), 3);
    EXPECT_EQ(TextRangeStart(TextRangeAt(4, 3)), 4);
    EXPECT_EQ(TextRangeEnd(TextRangeAt(4, 3)), 7);
    // Both ranges cover the same characters, but their direction differs, and that counts.
    EXPECT_FALSE(SameTextRange({1, 2}, {2, 1}));
    EXPECT_FALSE(SwapClientHandler(nullptr, nullptr));
}

}  // namespace
}  // namespace kov
