// The create-style dialog run modally on scripted form services: Ok files a style and a second
// run starts from it, Cancel leaves the store and the project as they were, edit mode shows the
// stored description (or falls back to create mode for an unknown style), a refused overwrite
// keeps the dialog open, and the placement is kept in the options section.
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "SavedDocText.h"
#include "StyleWizardForm.h"
#include "StyleWizardPages.h"
#include "StyleWizardStores.h"
#include "StylesTestSupport.h"
#include "qxStdFrameControls.h"
#include "qxFrameEdit.h"
#include "qxFrameMemo.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxKovEffects.h"
#include "qxXMLTemplates.h"
#include "qyStringUtils.h"
#include <set>

namespace kov::test {
namespace {

// Builds a project text of n slides, each holding one picture placeholder with its own file. The
// synchronization positions run 1000, 2000 and so on, so Slides(10) gives ten one-second slides
// ending at 10000.
std::string Slides(int n)
{
    std::string k = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=1024\n"
                    "opt_scr_height=768\n";
    for (int i = 1; i <= n; ++i)
        k += "[Slide" + std::to_string(i) + "]\nobject Root:Root\n  object P:Image\n"
             "    ImageIndex=1\n    ImageName=/pics/p" + std::to_string(i) + ".jpg\n  end\nend\n";
    k += "[Times]\nopt_slidescount=" + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        k += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 1000) + "\n";
    return k;
}

// Searches the root control's direct children by type and returns the first match, or null when
// the dialog is not among them. A dialog nested deeper would not be found.
TFrameStyleWizardForm* DialogOf(TScriptedServices* s)
{
    for (int32_t i = 0; i < s->RootControl->ChildCount(); ++i)
        if (auto* d = dynamic_cast<TFrameStyleWizardForm*>(s->RootControl->GetChild(i)))
            return d;
    return nullptr;
}

class GuiStyleWizardForm : public ::testing::Test {
protected:
    // Each test gets its own stores, project and settings. They outlive the single modal run, so a
    // later run in the same test finds the styles and the placement an earlier one left.
    void SetUp() override
    {
        Stores = New<TStyleStorageHelper>(U((Folder.Root() / "builtin").string()),
                                          U(Folder.Store().string()), u"", u"12.04");
        Project = IniDocFromText(Slides(10));
        Settings = New<TIniFile>();
    }
    // One modal run; script sees the dialog.
    bool Run(TStyleWizardRun& run, const std::function<void(TFrameStyleWizardForm*)>& script)
    {
        // The run only borrows the fixture's objects, so a test that wants another project must
        // replace Project before calling Run.
        run.Project = Project.Get();
        run.Stores = Stores.Get();
        // The same section object is asked for on every run, and that is how the placement written
        // by one dialog reaches the next one.
        run.Settings = Settings->ForceSection(u"StyleWizard");
        // Script is static, so it has to be set before the dialog starts. The lambda refers to
        // this call's parameters and is valid only until Run returns; every run installs its own.
        TScriptedServices::Script = [&](TScriptedServices* s) {
            TFrameStyleWizardForm* d = DialogOf(s);
            // A failed ASSERT leaves only this lambda, not the test. It keeps the script from
            // being called with a null dialog.
            ASSERT_NE(d, nullptr);
            script(d);
        };
        const bool ok = RunStyleWizardDialog(run, nullptr);
        // As the main window does after every run.
        Stores->GetUserStore()->SaveIndex();
        return ok;
    }
    // Goes through the button's click instead of closing the form directly, so the dialog can
    // still refuse and stay open.
    static void Ok(TFrameStyleWizardForm* d) { d->OkButton->Click(); }
    // The cast is unchecked: it holds only for a dialog opened while the scripted services are in
    // place. Tests use the result to read Closed and to end the run themselves.
    static TScriptedServices* Form(TFrameStyleWizardForm* d)
    {
        return static_cast<TScriptedServices*>(FormServicesOf(d));
    }

    // Members are destroyed in reverse order, so the settings, the project and the stores are
    // released before the folder, and this scope goes last.
    TScriptedFormsScope Scope;
    TStoreFolder Folder;
    TRef<TStyleStorageHelper> Stores;
    TRef<TIniFile> Project;
    TRef<TIniFile> Settings;
};

TEST_F(GuiStyleWizardForm, OkFilesTheStyleAndTheNextRunStartsFromIt)
{
    TStyleWizardRun run;
    // Start counts from zero while the page counts from one: Start 1 with Count 2 means slides 2
    // and 3, and the two edits show "2 2".
    run.Start = 1;
    run.Count = 2;
    run.Name = u"My style";
    run.Category = u"User styles";
    std::string shown;
    ASSERT_TRUE(Run(run, [&](TFrameStyleWizardForm* d) {
        EXPECT_EQ(d->GetMode(), 0);
        TStyleWizardHelper* w = d->WizardPages.Get();
        // Copied out as plain text because the edits can be read here, during the run, while the
        // comparison comes after it.
        shown = S8(w->Slides->Edits[0]->GetText()) + " " + S8(w->Slides->Edits[1]->GetText());
        // Replaces the proposed "My style", so finding "Blue" in the store later proves that the
        // typed name was filed and not the one passed in.
        w->Description->NameEdit->SetText(u"Blue");
        w->Description->AuthorEdit->SetText(u"Ann");
        w->Aspect->SameAspect->SetChecked(true);
        Ok(d);
        // The click is handled synchronously: the form is already closed when Click returns.
        EXPECT_TRUE(Form(d)->Closed);
    }));
    EXPECT_EQ(shown, "2 2");
    // The GUID is filled only by a save, and the lookup below needs it, so the test stops here if
    // it is empty.
    ASSERT_FALSE(run.SavedGuid.empty());
    TStyleWizardInfo info;
    ASSERT_TRUE(GetStoredStyleInfo(Stores.Get(), run.SavedGuid, info));
    EXPECT_EQ(S8(info.Name), "Blue");
    EXPECT_EQ(S8(info.Author), "Ann");
    EXPECT_TRUE(info.UseAspect);

    // The project now names the style: the next run shows its description.
    TStyleWizardRun again;
    again.Guid = run.SavedGuid;
    // Deliberately differs from the stored name. The dialog must show "Blue", so the stored
    // description wins over the name passed in with the run.
    again.Name = u"My style";
    again.Start = 0;
    again.Count = 10;
    ASSERT_FALSE(Run(again, [&](TFrameStyleWizardForm* d) {
        TStyleWizardHelper* w = d->WizardPages.Get();
        EXPECT_EQ(d->ResultGUID, run.SavedGuid);
        EXPECT_EQ(S8(w->Description->NameEdit->GetText()), "Blue");
        EXPECT_EQ(S8(w->Description->AuthorEdit->GetText()), "Ann");
        EXPECT_TRUE(w->Aspect->SameAspect->GetChecked());
        // The range is not taken from the stored style: this run asks for all ten slides, and the
        // count edit shows 10 although the style was made from two.
        EXPECT_EQ(S8(w->Slides->Edits[1]->GetText()), "10");
        Form(d)->Close(false);
    }));
    // Guid and ResultGUID name the earlier style, yet SavedGuid stays empty because this run saved
    // nothing.
    EXPECT_TRUE(again.SavedGuid.empty());
    EXPECT_FALSE(TIniList::ReadString(Settings->ForceSection(u"StyleWizard"),
                                      u"StyleWizardDlgParams", u"").empty())
        << "the placement is kept";
}

TEST_F(GuiStyleWizardForm, CancelLeavesStoreAndProjectAsTheyWere)
{
    TStyleWizardRun first;
    first.Count = 3;
    ASSERT_TRUE(Run(first, [](TFrameStyleWizardForm* d) { Ok(d); }));
    Stores->GetUserStore()->SaveIndex();
    // The snapshots are taken once the index is on disk, so a later difference can come only from
    // the cancelled runs.
    const auto tree = TreeOf(Folder.Root());
    const std::string index = ReadBytes(Folder.Store() / "styles.ini");
    const std::string project = SavedDocText(Project.Get());
    // Mode 0 shows the wizard pages and mode 1 the description editor; cancelling must be harmless
    // in both.
    for (int32_t mode : {0, 1}) {
        TStyleWizardRun run;
        // Naming the stored style makes a wrongly performed save visible, since it would touch
        // that style or its index entry.
        run.Guid = first.SavedGuid;
        run.Mode = mode;
        run.Count = 2;
        EXPECT_FALSE(Run(run, [](TFrameStyleWizardForm* d) {
            // In mode 1 this edit sits on the page that is not shown, but it exists all the same
            // and can be changed.
            d->WizardPages->Description->NameEdit->SetText(u"Changed");
            // Button 1 of the panel is Cancel; clicking it ends the run with false, without the
            // script closing the form.
            d->ButtonsPanel()->GetButton(1)->Click();
        }));
        Stores->GetUserStore()->SaveIndex();
        EXPECT_EQ(TreeOf(Folder.Root()), tree) << mode;
        // The index is compared byte for byte, because a changed entry need not add or remove a
        // file.
        EXPECT_EQ(ReadBytes(Folder.Store() / "styles.ini"), index) << mode;
        EXPECT_EQ(SavedDocText(Project.Get()), project) << mode;
        EXPECT_TRUE(run.SavedGuid.empty());
    }
}

TEST_F(GuiStyleWizardForm, EditModeShowsTheStoredDescription)
{
    TStyleWizardRun first;
    first.Name = u"Edited";
    first.Count = 2;
    ASSERT_TRUE(Run(first, [](TFrameStyleWizardForm* d) { Ok(d); }));
    struct TCase {
        UnicodeString Guid;
        // The mode expected to be shown, not the one asked for: every case asks for mode 1. Only
        // the stored GUID gets it, while the unknown and the empty GUID fall back to 0.
        int32_t Mode;
    } cases[] = {{first.SavedGuid, 1}, {u"{00000000-0000-0000-0000-000000000099}", 0},
                 {u"", 0}};
    for (const TCase& c : cases) {
        TStyleWizardRun run;
        run.Guid = c.Guid;
        run.Mode = 1;
        run.Start = 1;
        run.Count = 1;
        // The result is ignored, as the script closes each dialog with false.
        Run(run, [&](TFrameStyleWizardForm* d) {
            EXPECT_EQ(d->GetMode(), c.Mode) << S8(c.Guid);
            // Exactly one of the two pages is visible, whichever way the mode was reached.
            EXPECT_EQ(d->EditorPage->IsVisible(), c.Mode == 1);
            EXPECT_EQ(d->WizardPages->IsVisible(), c.Mode == 0);
            if (c.Mode == 1) {
                EXPECT_GT(d->EditorPage->Memo->GetLineCount(), 3);
                // Searching backwards from position 0 can match only at the very start, so this
                // tests that the first line begins with the template tag.
                EXPECT_EQ(S8(d->EditorPage->Memo->GetLine(0)).rfind("<template", 0), 0u);
            }
            Form(d)->Close(false);
        });
    }
    // Ok in edit mode saves the edited text as the same style.
    TStyleWizardRun edit;
    edit.Guid = first.SavedGuid;
    edit.Mode = 1;
    ASSERT_TRUE(Run(edit, [](TFrameStyleWizardForm* d) {
        TFrameMemo* memo = d->EditorPage->Memo;
        const UnicodeString text = memo->GetText();
        const size_t at = text.find(u"Edited");
        // Without this stop, a missing name would make the substr calls below work from npos.
        ASSERT_NE(at, UnicodeString::npos);
        // ReplaceSelection changes only what is selected, so everything is selected first to swap
        // the whole text.
        memo->SelectAll();
        // "Edited" is six characters long, so at + 6 is where the rest of the text resumes.
        memo->ReplaceSelection(text.substr(0, at) + u"Renamed" + text.substr(at + 6));
        Ok(d);
    }));
    TStyleWizardInfo info;
    ASSERT_TRUE(GetStoredStyleInfo(Stores.Get(), edit.SavedGuid, info));
    EXPECT_EQ(S8(info.Name), "Renamed");
}

TEST_F(GuiStyleWizardForm, RefusedSavesKeepTheDialogOpen)
{
    TStyleWizardRun first;
    first.Count = 2;
    ASSERT_TRUE(Run(first, [](TFrameStyleWizardForm* d) { Ok(d); }));
    // Taken after the first style is filed. The refused saves below must leave exactly this tree.
    const auto tree = TreeOf(Folder.Root());
    TStyleWizardRun run;
    run.Guid = first.SavedGuid;
    run.Count = 2;
    int32_t asked = 0;
    std::vector<std::string> errors;
    EXPECT_FALSE(Run(run, [&](TFrameStyleWizardForm* d) {
        // Stands in for the question to the user; false means the overwrite is declined. The
        // counter shows that the question was really put.
        d->AskOverwrite = [&](const UnicodeString&) {
            ++asked;
            return false;
        };
        // Collects the messages instead of showing them, so the test can count them afterwards.
        d->ShowError = [&](const UnicodeString& t) { errors.push_back(S8(t)); };
        Ok(d);  // the same name, category and aspect: the overwrite is refused
        EXPECT_FALSE(Form(d)->Closed);
        // A refusal does not make the dialog forget which style it works on. The switch to edit
        // mode below relies on that style's description.
        EXPECT_EQ(d->ResultGUID, first.SavedGuid);
        // The edit mode's text that is no description: a message, the dialog stays.
        d->SetMode(1);
        // An unknown style would fall back to mode 0, and the texts below would then go into a
        // page that Ok does not read.
        ASSERT_EQ(d->GetMode(), 1);
        d->EditorPage->Memo->SelectAll();
        // Well-formed and with a template at the top, but without a body, so it is refused for its
        // content; the second text fails already as XML.
        d->EditorPage->Memo->ReplaceSelection(u"<template name=\"x\"><slide/></template>");
        Ok(d);
        EXPECT_FALSE(Form(d)->Closed);
        d->EditorPage->Memo->SelectAll();
        d->EditorPage->Memo->ReplaceSelection(u"no xml <<");
        Ok(d);
        EXPECT_FALSE(Form(d)->Closed);
        // None of the three Ok clicks closed the form, so the script has to end the modal run
        // itself.
        Form(d)->Close(false);
    }));
    // The first Ok asks once and reports no error. The two bad texts are refused with one message
    // each before any question: one question, two errors.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(TreeOf(Folder.Root()), tree);
}

TEST_F(GuiStyleWizardForm, AProjectWithoutSlidesCannotBeConfirmed)
{
    // Replaces the ten-slide project before Run hands the pointer to the dialog.
    Project = IniDocFromText("[Main]\nglobalversion=1\n[Times]\nopt_slidescount=0\n");
    TStyleWizardRun run;
    EXPECT_FALSE(Run(run, [](TFrameStyleWizardForm* d) {
        EXPECT_FALSE(d->OkButton->IsEnabled());
        // Calls the confirmation directly, past the disabled button, so the refusal does not
        // depend on the button's state alone.
        EXPECT_FALSE(d->Confirm());
        Form(d)->Close(false);
    }));
    EXPECT_EQ(Stores->GetUserStore()->GetCount(), 0);
    // Run writes the index even after a refused dialog, so styles.ini may be present. Anything
    // else would be a trace of a style.
    for (const std::string& p : TreeOf(Folder.Store()))
        EXPECT_EQ(p, "styles.ini") << "no style folder";
}

TEST_F(GuiStyleWizardForm, OnlyUsedTransitionsStayInTheStylesSet)
{
    // Three transitions are defined: Fade and Wipe unchecked, Spin checked. Slide 1 uses Fade and
    // slide 3 uses Wipe, so each can be kept for one reason only: being used within the range or
    // being checked.
    Project = IniDocFromText(
        "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\nminorversion=34\n"
        "type=save\nobject TheEffect:AnEffect\n  time=1500\n"
        "  object Fade:fade\n    checked=0\n  end\n  object Wipe:wipe\n    checked=0\n  end\n"
        "  object Spin:spin\n    checked=1\n  end\nend\n"
        "[Slide1]\nobject TheEffect:AnEffect\n  ref=Fade\n  time=700\nend\n"
        "[Slide2]\n[Slide3]\nobject TheEffect:AnEffect\n  ref=Wipe\n  time=700\nend\n"
        "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
        "opt_synchpos3=3000\n");
    TStyleWizardRun run;
    // The range is slides 1 and 2. Slide 3 follows it directly, yet its Wipe must not get into the
    // style's set.
    run.Count = 2;
    ASSERT_TRUE(Run(run, [](TFrameStyleWizardForm* d) { Ok(d); }));
    auto* style = dynamic_cast<TXMLKOVTemplate*>(
        Stores->GetUserStore()->GetTemplate(run.SavedGuid, kStyleKeyGUID));
    ASSERT_NE(style, nullptr);
    ASSERT_NE(style->GetProject(), nullptr) << "the program's version text reads the source";
    ASSERT_NE(style->GetTransitions(), nullptr);
    // Names are lowered before they are collected, so the checks below do not depend on the case
    // in which the set keeps them.
    std::set<std::string> names;
    for (int32_t i = 0; i < style->GetTransitions()->GetCount(); ++i)
        names.insert(S8(LowerCase(style->GetTransitions()->GetEffect(i)->GetName())));
    EXPECT_TRUE(names.count("fade")) << "shown by slide 1";
    EXPECT_TRUE(names.count("spin")) << "checked";
    EXPECT_FALSE(names.count("wipe")) << "only slide 3 outside the range showed it";
    // The set may also hold these three further names; whatever else turns up fails the test.
    for (const std::string& n : names)
        EXPECT_TRUE(n == "fade" || n == "spin" || n == "quick" || n == "default" ||
                    n == "defowntime") << n;
}

}  // namespace
}  // namespace kov::test
