// The dialog form, its buttons panel and the modal panel helper, without a window: natural
// sizes and alignment, re-laying on a new button, the modal contract of Ok, Cancel, Enter and
// Escape, and the caption look-ups.
#include "ControlLibTestUtil.h"
#include "qxFrameDialogForm.h"
#include "qxFrameModalPanel.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

using test::TScriptedServices;

// A dialog on scripted services, sized 300 x 200.
struct TDialogCase {
    // Scope is declared first, so it is in force when the services are created here, and it is
    // still there when the destructor's body frees them. The cast relies on the scope supplying
    // scripted services.
    TDialogCase()
    {
        Services = static_cast<TScriptedServices*>(CreateFormServices(3, false));
        Dialog = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
        // The root gets its size after the dialog exists, so the dialog has to follow a resize to
        // reach 300 x 200.
        Services->Tree.Root->SetSize(300, 200);
    }
    ~TDialogCase() { Free(Services); }
    test::TScriptedFormsScope Scope;
    TScriptedServices* Services = nullptr;
    TFrameDialogForm* Dialog = nullptr;
};

TEST(ButtonsPanel, NaturalSizeIsZeroWithoutButtonsAndScalesMarginsAndGap)
{
    for (float ppi : {96.0f, 144.0f}) {
        SCOPED_TRACE(ppi);
        test::TFixedTree t(ppi);
        auto* p = new TButtonsPanel(t.Root->CreateChildFrame());
        Free(p);  // the root holds it
        // The margins do not count while there are no buttons. This is what lets the client panel
        // of a dialog without buttons fill the whole area.
        EXPECT_EQ(p->GetPreferredWidth(), 0);
        EXPECT_EQ(p->GetHeightForWidth(500), 0);
        TFrameButton* ok = p->AddOkButton(OkButtonName, nullptr, u"Ok");
        TFrameButton* cancel = p->AddCancelButton(CancelButtonName, nullptr, u"Cancel");
        const double k = ppi / 96.0;
        // At 144 ppi the factor is 1.5: the margin is 19.5 and rounds up to 20, while the gap is
        // cut to a whole number, here exactly 12.
        EXPECT_EQ(p->MarginTop, int32_t(13 * k + 0.5));
        EXPECT_EQ(p->Gap, int32_t(8 * k));
        EXPECT_EQ(p->GetPreferredWidth(),
                  p->MarginLeft + p->MarginRight + p->Gap + ok->Width() + cancel->Width());
        // The width asked for does not matter, even 1: the buttons stay in one row, so the taller
        // of them sets the height.
        EXPECT_EQ(p->GetHeightForWidth(1), std::max(ok->Height(), cancel->Height()) +
                                               p->MarginTop + p->MarginBottom);
        // Layout runs from the right edge, with the button added last outermost, and centres the
        // buttons in whatever height the panel has been given.
        p->SetSize(400, 60);
        EXPECT_EQ(cancel->GetBoundsRect().Right, 400 - p->MarginRight) << "Cancel at the edge";
        EXPECT_EQ(ok->GetBoundsRect().Right, cancel->GetPosition().X - p->Gap) << "Ok left of it";
        EXPECT_EQ(ok->GetPosition().Y, (60 - ok->Height()) / 2);
        EXPECT_TRUE(ok->IsDefault());
        EXPECT_TRUE(cancel->IsCancel());
        // An index outside the panel's buttons gives null. Valid ones follow the order of adding,
        // so 1 is Cancel.
        EXPECT_EQ(p->GetButton(-1), nullptr);
        EXPECT_EQ(p->GetButton(2), nullptr);
        EXPECT_EQ(p->GetButton(1), cancel);
    }
}

TEST(DialogForm, AButtonAddedToAShownDialogReLaysThePanels)
{
    TDialogCase d;
    TFramePanel* client = d.Dialog->GetClientPanel();
    EXPECT_RECT(client->GetBoundsRect(), 0, 0, 300, 200) << "no buttons: client fills";
    d.Dialog->AddOkButton();
    TButtonsPanel* bp = d.Dialog->ButtonsPanel();
    const int32_t h = bp->Height();
    // The panel takes its natural height from the bottom of the dialog, and the client keeps what
    // is left above it.
    EXPECT_EQ(h, bp->GetHeightForWidth(0));
    EXPECT_RECT(bp->GetBoundsRect(), 0, 200 - h, 300, 200);
    EXPECT_EQ(client->Height(), 200 - h);
    // A taller button added later: the panel grows, the client shrinks by as much.
    TFrameButton* tall = bp->AddButton(u"Tall", u"", nullptr);
    // Auto height has to be off before the size is set, or the button could go back to its natural
    // height. The new height is 20 more than the whole old panel, so the panel is certain to grow.
    tall->SetAutoHeight(0);
    tall->SetSize(tall->Width(), h + 20);
    bp->Realign();
    bp->Change(nullptr);
    EXPECT_EQ(bp->Height(), tall->Height() + bp->MarginTop + bp->MarginBottom);
    EXPECT_EQ(client->Height(), 200 - bp->Height());
    // The size given is that of the client alone. The dialog becomes taller than 100 by the height
    // of the buttons panel.
    d.Dialog->SetClientSize(250, 100);
    EXPECT_EQ(d.Dialog->Height(), 100 + bp->Height());
}

enum class TAct { Enter, Escape, ClickOk, ClickOther };
struct ContractCase {
    bool Cancel, OkDisabled;
    TAct Act;
    // Both are needed, because a false result has two causes: Cancel gives Closed true with Result
    // false, while an action that ends nothing leaves both false.
    bool Closed, Result;
    const char* Why;
};
constexpr ContractCase kContract[] = {
    {true, false, TAct::Enter, true, true, "Enter is Ok"},
    {true, false, TAct::Escape, true, false, "Escape is Cancel"},
    {true, false, TAct::ClickOk, true, true, "a click on Ok"},
    {false, false, TAct::Escape, false, false, "only Ok: Escape does nothing"},
    {false, false, TAct::Enter, true, true, "only Ok: Enter still ends"},
    {true, true, TAct::Enter, false, false, "Ok disabled: Enter does nothing"},
    {true, true, TAct::Escape, true, false, "Ok disabled: Escape still cancels"},
    {true, false, TAct::ClickOther, false, false, "an unnamed button ends nothing"},
};

TEST(DialogForm, OkAndEnterEndWithTrueCancelAndEscapeWithFalse)
{
    for (const ContractCase& c : kContract) {
        SCOPED_TRACE(c.Why);
        // A new dialog per row, so that neither a closed state nor a disabled button carries over
        // to the next.
        TDialogCase d;
        TFrameButton* ok = d.Dialog->AddOkButton();
        if (c.Cancel)
            d.Dialog->AddCancelButton();
        // This button is present in all rows, though just one clicks it. Enter thus has to pick
        // the default button from among several.
        TFrameButton* other = d.Dialog->GetButtonsPanel()->AddButton(u"More", u"", d.Dialog);
        // Focus on the client, as after opening: Enter goes to the default button.
        d.Dialog->GetClientPanel()->SetFocus();
        if (c.OkDisabled)
            ok->SetEnabled(false);
        // The script must be in place before ShowModal, which plays it. It is a static member and
        // captures this row's locals by reference, so the next row has to replace it before its
        // own ShowModal.
        TScriptedServices::Script = [&](TScriptedServices* s) {
            switch (c.Act) {
            case TAct::Enter: s->Tree.Key(vkReturn); break;
            case TAct::Escape: s->Tree.Key(vkEscape); break;
            case TAct::ClickOk: ok->Click(); break;
            case TAct::ClickOther: other->Click(); break;
            }
        };
        // The call returns even if the action closed nothing, which is how the rows with Closed
        // false can be checked.
        const bool result = d.Services->ShowModal(nullptr);
        EXPECT_EQ(d.Services->Closed, c.Closed);
        EXPECT_EQ(result, c.Result);
    }
}

TEST(DialogForm, CaptionsAreLookedUpOnlyWhenEmpty)
{
    std::vector<UnicodeString> keys;
    // The brackets mark a text that went through the lookup, so "<Ok>" on a button cannot be
    // mistaken for the plain default "Ok".
    const test::TTranslationScope language(
        [&](const UnicodeString& section, const UnicodeString& key, const UnicodeString& def) {
            keys.push_back(section + u"/" + key);
            return u"<" + def + u">";
        });
    {
        TDialogCase d;
        TFrameButton* ok = d.Dialog->AddOkButton(u"Go");
        d.Dialog->AddCancelButton(u"Stop");
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(ok->GetCaption()->GetText(), u"Go");
        TFrameButton* ok2 = d.Dialog->AddOkButton();
        TFrameButton* cancel2 = d.Dialog->AddCancelButton();
        // Comparing the whole vector checks the order and the number of lookups as well: one per
        // button, made while the button is being added.
        EXPECT_EQ(keys, (std::vector<UnicodeString>{u"Common/BtnOk", u"Common/BtnCancel"}));
        EXPECT_EQ(ok2->GetCaption()->GetText(), u"<Ok>");
        EXPECT_EQ(cancel2->GetCaption()->GetText(), u"<Cancel>");
    }
}

TEST(ModalFormHelper, BothButtonsStandAtTheRightEdgeCancelOutermost)
{
    test::TFixedTree t;
    TFramePanel* panel = CreateFramePanel(t.Root->CreateChildFrame(), u"");
    panel->SetSize(300, 60);
    auto h = New<TModalFormHelper>(panel, mfOk | mfCancel);
    EXPECT_GE(h->CancelButton->Width(), h->OkButton->Width()) << "sized to the captions";
    // Fixed widths make the positions below exact numbers that do not depend on the font. Auto
    // width has to be switched off first for the 75 to hold.
    for (TFrameButton* b : {h->OkButton, h->CancelButton}) {
        b->SetAutoWidth(0);
        b->SetSize(75, b->Height());
    }
    h->AlignButtons();
    // 300 - 75 - 10 = 215 leaves 10 pixels at the edge. Ok follows with the same distance: 215 -
    // 10 - 75 = 130.
    EXPECT_EQ(h->CancelButton->GetPosition().X, 215);
    EXPECT_EQ(h->OkButton->GetPosition().X, 130);
    EXPECT_EQ(h->OkButton->GetPosition().Y, (60 - h->OkButton->Height()) / 2);
    EXPECT_EQ(h->GetPanelHeight(), h->OkButton->Height() + 20);
    // AlignButtons is not called this time: the panel's resize alone has to move the buttons, to
    // 400 - 75 - 10 = 315.
    panel->SetSize(400, 60);
    EXPECT_EQ(h->CancelButton->GetPosition().X, 315) << "re-aligned on resize";
}

TEST(ModalFormHelper, ReportsOkAndCancelAndEscapeWithOnlyOk)
{
    test::TFixedTree t;
    TFramePanel* panel = CreateFramePanel(t.Root->CreateChildFrame(), u"");
    panel->SetSize(300, 60);
    std::vector<int32_t> answers;
    auto only = New<TModalFormHelper>(panel, mfOk);
    only->OnResult = [&](TModalFormHelper*, int32_t r) { answers.push_back(r); };
    EXPECT_EQ(only->CancelButton, nullptr);
    // Unlike the dialog form, where Escape does nothing without a Cancel button, the helper
    // reports mrCancel here. It also goes on working after an answer, so Enter adds a second one.
    EXPECT_TRUE(t.Key(vkEscape)) << "the key is taken";
    EXPECT_TRUE(t.Key(vkReturn));
    EXPECT_EQ(answers, (std::vector<int32_t>{mrCancel, mrOk}));

    TFramePanel* panel2 = CreateFramePanel(t.Root->CreateChildFrame(), u"");
    std::vector<UnicodeString> asked;
    const test::TTranslationScope language(
        [&](const UnicodeString&, const UnicodeString& key, const UnicodeString&) {
            asked.push_back(key);
            return UnicodeString(u"x");
        });
    auto texts = New<TModalFormHelper>(panel2, 0);
    texts->OkButton = nullptr;
    // OnText gets the key and the default and writes its answer into the first argument, which
    // GetText then returns.
    texts->OnText = [](UnicodeString& text, const UnicodeString& key, const UnicodeString& def) {
        text = key + u":" + def;
    };
    EXPECT_EQ(texts->GetText(u"BtnOK_nohotkey", u"Ok"), u"BtnOK_nohotkey:Ok");
    // The log has been running since before the helper was made, so this also shows that its
    // construction looked up nothing.
    EXPECT_TRUE(asked.empty()) << "OnText replaces the language lookup";
}

}  // namespace
}  // namespace kov
