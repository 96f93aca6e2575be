// The input box without a window: the non-empty rule on Ok and Enter, Escape and the close
// box leaving the text alone, the edit and drop-down value rows and their widths, the one
// validation run of Execute, a check box read after the run, and the masked password edit.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameInputBox.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"

namespace kov {
namespace {

using test::TScriptedServices;

// Holds one input box with its scripted form services. Scope is a member, so it is in force before
// the constructor body creates the box and until the destructor body has freed the services. The
// cast to TScriptedServices depends on that order.
struct TInputBoxCase {
    explicit TInputBoxCase(const UnicodeString& items = {}, bool password = false)
    {
        Box = CreateInputBox(u"New folder", u"Folder name:", items, u"", u"", password);
        Services = static_cast<TScriptedServices*>(Box->FormServices);
    }
    ~TInputBoxCase() { Free(Services); }
    // Each UTF-16 unit goes in at the root of the tree as its own kdChar event, with no key-down
    // or key-up around it.
    void Type(const UnicodeString& s)
    {
        for (char16_t c : s) {
            TKeyboardData k{c, 0, kdChar, false};
            Services->Tree.Root->DispatchKey(k);
        }
    }
    // Gives null when the value row is a drop-down, so it suits only a case made without items.
    TFrameEdit* Edit() const { return dynamic_cast<TFrameEdit*>(Box->ValueRow->GetEditor()); }
    test::TScriptedFormsScope Scope;
    TInputBoxFrame* Box = nullptr;
    TScriptedServices* Services = nullptr;
};

TEST(InputBox, EmptyTextKeepsOkAndEnterDisabledUntilACharacterIsTyped)
{
    TInputBoxCase c;
    c.Box->Validation = &InputBoxOkWhenNotEmpty;
    c.Box->ValidationData = c.Box;
    // Each flag starts at the opposite of the expected value, so a script that never ran would
    // fail the checks.
    bool okBefore = true, enterClosed = true, okAfter = false;
    // The script runs inside Execute, so it can only record what it sees; the checks follow once
    // the run has ended.
    TScriptedServices::Script = [&](TScriptedServices* s) {
        okBefore = c.Box->OkButton->IsEnabled();
        // With the text still empty this Enter must leave the run open. The same key after the
        // typed "x" ends it with true.
        s->Tree.Key(vkReturn);
        enterClosed = s->Closed;
        c.Type(u"x");
        okAfter = c.Box->OkButton->IsEnabled();
        s->Tree.Key(vkReturn);
    };
    UnicodeString text;
    EXPECT_TRUE(c.Box->Execute(nullptr, text, true));
    EXPECT_FALSE(okBefore);
    EXPECT_FALSE(enterClosed) << "Enter must not end the box while Ok is disabled";
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(text, u"x");
}

TEST(InputBox, EscapeCancelAndTheCloseBoxReturnFalseAndKeepTheText)
{
    enum { kEscape, kCancel, kCloseBox };
    // All three ways out start from the same state, with "typed" already in the edit, so the text
    // kept below shows that Execute writes its argument only when the box is accepted.
    for (int how : {kEscape, kCancel, kCloseBox}) {
        SCOPED_TRACE(how);
        TInputBoxCase c;
        TScriptedServices::Script = [&](TScriptedServices* s) {
            c.Type(u"typed");
            if (how == kEscape)
                s->Tree.Key(vkEscape);
            else if (how == kCancel)
                c.Box->CancelButton->Click();
            // The close box ends the run without a result: nothing calls Close.
        };
        UnicodeString text = u"Old name";
        EXPECT_FALSE(c.Box->Execute(nullptr, text, false));
        EXPECT_EQ(text, u"Old name");
    }
}

TEST(InputBox, ItemsGiveADropDownRow300WideElseAnEdit350Wide)
{
    // The scope has to exist before CreateInputBox runs, because the cast of FormServices below
    // relies on it.
    test::TScriptedFormsScope scope;
    for (bool items : {false, true}) {
        SCOPED_TRACE(items);
        TInputBoxFrame* box = CreateInputBox(u"Pick", u"Kind:", items ? u"One|Two|Three" : u"",
                                             u"Go", u"Stop", false);
        auto* s = static_cast<TScriptedServices*>(box->FormServices);
        EXPECT_EQ(box->Width(), items ? 300 : 350);
        EXPECT_EQ(s->Bounds.Width(), box->Width());
        EXPECT_EQ(s->Caption, u"Pick");
        EXPECT_EQ(box->OkButton->GetCaption()->GetText(), u"Go");
        EXPECT_EQ(box->CancelButton->GetCaption()->GetText(), u"Stop");
        // The editor is a TFrameEdit only without items; only the drop-down row has a caption
        // control of its own.
        EXPECT_EQ(dynamic_cast<TFrameEdit*>(box->ValueRow->GetEditor()) != nullptr, !items);
        EXPECT_EQ(box->ValueRow->CaptionControl != nullptr, items);
        if (items) {
            EXPECT_EQ(box->GetText(), u"One") << "the first item shows";
            // The box speaks in item texts while its row keeps the position: "Three" is the third
            // of "One|Two|Three", so the row holds "2".
            box->SetText(u"Three");
            EXPECT_EQ(box->GetText(), u"Three");
            EXPECT_EQ(box->ValueRow->GetText(), u"2") << "the row stores the index";
        }
        // Rows and buttons fit exactly: the list needs no scroll bar.
        EXPECT_FALSE(box->List->IsScrollBarShown());
        // The box has no spare height: it is the list plus the button panel, and a list that
        // needed to scroll would break the layout.
        EXPECT_EQ(box->Height(), box->List->Height() + box->ButtonsPanel()->Height());
        Free(s);
    }
}

TEST(InputBox, ExecuteWithAnUnchangedTextValidatesOnce)
{
    // A static member gives the plain function pointer that Validation takes; the counter reaches
    // it through ValidationData.
    struct TCount {
        static void Run(void* data, TInputBoxFrame*) { ++*static_cast<int*>(data); }
    };
    // With the same text nothing in the edit changes, yet the validation must still run. With a
    // different text the change must not add a second run. Both cases therefore expect exactly
    // one.
    for (bool same : {true, false}) {
        SCOPED_TRACE(same);
        TInputBoxCase c;
        // Set before the validation is attached, so this change is not counted.
        c.Box->SetText(u"Slides");
        int runs = 0;
        c.Box->Validation = &TCount::Run;
        c.Box->ValidationData = &runs;
        TScriptedServices::Script = [](TScriptedServices* s) { s->Close(true); };
        UnicodeString text = same ? u"Slides" : u"Photos";
        EXPECT_TRUE(c.Box->Execute(nullptr, text, false));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(text, same ? u"Slides" : u"Photos");
    }
}

TEST(InputBox, AnAddedCheckBoxMakesTheBoxTallerAndIsReadAfterTheRun)
{
    TInputBoxCase c;
    const int32_t before = c.Box->Height();
    TOptionsProp* check = c.Box->AddCheckBox(u"Open the folder");
    ASSERT_NE(check, nullptr);
    EXPECT_GT(c.Box->Height(), before);
    // The added row makes the list grow, and the sum of list and button panel still gives the
    // height of the box.
    EXPECT_EQ(c.Box->Height(), c.Box->List->Height() + c.Box->ButtonsPanel()->Height());
    EXPECT_EQ(check->GetCaption(), u"Open the folder");
    EXPECT_EQ(check->GetText(), u"0");
    TScriptedServices::Script = [&](TScriptedServices* s) {
        // The check goes through the editor control, as a click would change it, and not through
        // the property's text. That text must then read "1" instead of "0" after the run.
        static_cast<TFrameCheckBox*>(check->GetEditor())->SetChecked(true);
        c.Type(u"Trip");
        s->Close(true);
    };
    UnicodeString text;
    EXPECT_TRUE(c.Box->Execute(nullptr, text, false));
    EXPECT_EQ(text, u"Trip");
    EXPECT_EQ(check->GetText(), u"1") << "read before the caller frees the box";
}

TEST(InputBox, SetTextSelectsTheWholeEditAndThePasswordFlagMasks)
{
    TInputBoxCase plain;
    plain.Box->SetText(u"Summer");
    TFrameEditText* e = plain.Edit()->Editor;
    EXPECT_EQ(e->Store->Text, u"Summer");
    EXPECT_EQ(e->PasswordChar, 0);
    // SetText left all of "Summer" selected, so one typed character replaces the whole word
    // instead of being added to it.
    plain.Type(u"W");
    EXPECT_EQ(plain.Box->GetText(), u"W") << "the selected text was replaced";

    TInputBoxCase secret({}, true);
    EXPECT_EQ(secret.Edit()->Editor->PasswordChar, u'\x25CF');
    // The mask character changes only what is shown; GetText still returns the characters typed.
    secret.Type(u"pw");
    EXPECT_EQ(secret.Box->GetText(), u"pw");
}

// InputQuery makes and frees the box itself, so the scripts have no box pointer and work only
// through the services they are handed.
TEST(InputBox, InputQueryAnswersOkWithTheTextAndFreesItsForm)
{
    test::TScriptedFormsScope scope;
    TScriptedServices::Script = [](TScriptedServices* s) {
        TKeyboardData k{u'A', 0, kdChar, false};
        s->Tree.Root->DispatchKey(k);
        s->Tree.Key(vkReturn);
    };
    UnicodeString text = u"";
    EXPECT_TRUE(InputQuery(nullptr, text, u"", u"Name:", u"Preset", u"", u"", false));
    EXPECT_EQ(text, u"A");
    // The second run starts from the "A" accepted by the first, and Escape must return false and
    // leave it as it is.
    TScriptedServices::Script = [](TScriptedServices* s) { s->Tree.Key(vkEscape); };
    EXPECT_FALSE(InputQuery(nullptr, text, u"", u"Name:", u"Preset", u"", u"", false));
    EXPECT_EQ(text, u"A");
}

}  // namespace
}  // namespace kov
