// The import settings dialog on scripted form services (no window): the candidates' names in the
// drop-down with the newest selected, and what OK, Cancel and closing the window hand to the
// completion when the form goes.
#include "ControlLibTestUtil.h"
#include "KovImportSettingsFrame.h"
#include "qxFrameComboBox.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

using test::TScriptedServices;

// One open dialog with a record of what its completion received. The completion captures this
// object's address, so a case must stay where it was built until the form has gone.
struct TImportDialogCase {
    explicit TImportDialogCase(const std::vector<UnicodeString>& candidates)
    {
        Dialog = ShowKovImportSettingsDialog(candidates, [this](const UnicodeString& chosen) {
            Chosen.push_back(chosen);
        });
        // The cast holds because Scope, a member, is already set up when the constructor body
        // runs, and so the dialog gets scripted services.
        Services = static_cast<TScriptedServices*>(FormServicesOf(Dialog));
    }
    // Runs before the members are destroyed, so a completion called by the freeing can still
    // append to Chosen. It is also reached after FormGoes, when the form is already gone.
    ~TImportDialogCase() { FreeKovImportSettingsDialog(); }
    // The form goes as the posted call of a closed window frees it.
    void FormGoes() { Free(Services); }
    // Reads the text in the field itself, not the selected list entry; a text set by hand can
    // differ from every candidate.
    UnicodeString Shown() const { return Dialog->Choice->GetCaption()->GetText(); }

    test::TScriptedFormsScope Scope;
    TKovImportSettingsFrame* Dialog = nullptr;
    TScriptedServices* Services = nullptr;
    std::vector<UnicodeString> Chosen;
};

TEST(ImportSettingsDialog, OneCandidateIsShownSelectedInASizedDialog)
{
    TImportDialogCase d({u"/home/u/.config/KovVantorStudio 11.0"});
    ASSERT_NE(d.Services, nullptr);
    EXPECT_TRUE(d.Services->Visible) << "shown without waiting";
    EXPECT_EQ(d.Services->Caption, u"Import settings");
    EXPECT_FALSE(d.Services->IsMainForm);
    ASSERT_EQ(d.Dialog->ChoiceCombo->Items.size(), 1u);
    // Only the last part of the path is shown, while the completion receives the full path.
    EXPECT_EQ(d.Shown(), u"KovVantorStudio 11.0");
    EXPECT_EQ(d.Dialog->ChoiceIndex(), 0);
    EXPECT_EQ(d.Services->Bounds.Width(), 350);
    // The label and the drop-down stand inside the client panel, the buttons below them.
    const TPoint choice = d.Dialog->Choice->ClientToScreen(0, d.Dialog->Choice->Height());
    // The first point is the lower left corner of the drop-down and this one the upper left corner
    // of the button panel, both in screen coordinates, so comparing Y shows that the two don't
    // overlap.
    const TPoint buttons = d.Dialog->ButtonsPanel()->ClientToScreen(0, 0);
    EXPECT_GE(choice.X, 15);
    EXPECT_LE(choice.Y, buttons.Y);
    EXPECT_GT(d.Dialog->Choice->Width(), 0);
    EXPECT_TRUE(d.Chosen.empty()) << "nothing is heard while the dialog is open";
    // Freeing the form with no button pressed counts as a cancel, and the completion gets an empty
    // text.
    d.FormGoes();
    EXPECT_EQ(d.Chosen, std::vector<UnicodeString>{u""});
}

TEST(ImportSettingsDialog, TheFormGoingHandsTheChoiceToTheCompletionOnce)
{
    // Given oldest first, so index 2 is the newest and selected at the start. A step of -1 leads
    // to index 1, the beta, and -2 to index 0.
    const std::vector<UnicodeString> folders = {u"/c/KovVantorStudio 10.5",
                                                u"/c/KovVantorStudio 11.0 Beta 3",
                                                u"/c/KovVantorStudio 11.0"};
    struct TCase {
        const char* Name;
        int32_t Step;       // drop-down steps before the action
        const char* Action;  // "ok", "cancel", "close", "ok-unknown"
        UnicodeString Expected;
    } cases[] = {
        {"OK on the newest", 0, "ok", folders[2]},
        {"OK after choosing the beta", -1, "ok", folders[1]},
        {"OK after choosing the oldest", -2, "ok", folders[0]},
        {"Cancel after choosing", -1, "cancel", u""},
        {"window closed after choosing", -1, "close", u""},
        {"OK with a text naming no candidate", 0, "ok-unknown", u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImportDialogCase d(folders);
        EXPECT_EQ(d.Dialog->ChoiceIndex(), 2) << "the newest selected";
        // Without a step the drop-down is left untouched, so the first row tests the selection
        // made by the dialog itself.
        if (c.Step) {
            d.Dialog->Choice->SetFocus();
            TComboHelper* combo = d.Dialog->ChoiceCombo;
            combo->Step(*combo->FindData(d.Dialog->Choice), c.Step);
        }
        const std::string action = c.Action;
        // Replaces only the shown text. OK still closes with a true Result, but since the text
        // matches no candidate the completion gets an empty one.
        if (action == "ok-unknown")
            d.Dialog->Choice->GetCaption()->SetText(u"Elsewhere");
        if (action == "ok" || action == "ok-unknown") {
            d.Dialog->ButtonsPanel()->GetButton(0)->Click();
            EXPECT_TRUE(d.Services->Closed);
            EXPECT_TRUE(d.Services->Result);
        } else if (action == "cancel") {
            d.Dialog->ButtonsPanel()->GetButton(1)->Click();
            EXPECT_TRUE(d.Services->Closed);
            EXPECT_FALSE(d.Services->Result);
        } else {
            // No real window exists to send a close, so the handler is called directly. It only
            // permits the closing; the form goes in FormGoes below.
            ASSERT_TRUE(d.Services->OnCloseQuery);
            EXPECT_TRUE(d.Services->OnCloseQuery(d.Services)) << "the window may close";
        }
        // A click or close request alone delivers nothing: the completion is called when the form
        // is freed.
        EXPECT_TRUE(d.Chosen.empty());
        d.FormGoes();
        EXPECT_EQ(d.Chosen, std::vector<UnicodeString>{c.Expected});
        // Freeing again after the form has gone must neither fail nor call the completion a second
        // time.
        FreeKovImportSettingsDialog();
        EXPECT_EQ(d.Chosen.size(), 1u) << "once";
    }
}

}  // namespace
}  // namespace kov
