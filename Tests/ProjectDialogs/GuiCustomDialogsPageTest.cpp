// The custom-dialogs page on form services without a window: deleting the middle one of three
// dialogs renumbers the rest and drops what lies beyond, the help dialog is unique, new names
// count on after a rename, two dialogs of one name are edited apart, the F1 box reads inverted,
// and Cancel after the (stub) object editor leaves the project's text as it was.
#include "ControlLibTestUtil.h"
#include "KovDialogsFrame.h"
#include "KovProject.h"
#include "ProjectDialogsSeam.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include <cstring>
#include <optional>

namespace kov {
namespace {

// Drives TKovDialogsFrame over a project held in memory and then reads the project's document
// back. Five tests hold the page open through TDialogsPageHost; the Cancel test runs the whole
// dialog through ShowCustomDialogsOptions, with a script that plays the user. Edits made on an
// open page are checked in the document after Page->Save(), which has to come first. The page
// counts dialogs from 0 and the document numbers them from 1, so index 1 on the page is section
// "dialog_2_".
TByteString DialogsProjectText(TKovProject* p)
{
    TByteString b;
    p->Document()->SaveToEscapedText(b);
    return b;
}

// A project with dialogs named names (sections "dialog_n_" with their name, pause off and a
// marker key "Mark" = n).
TRef<TKovProject> ProjectWithDialogs(std::initializer_list<const char16_t*> names)
{
    auto p = New<TKovProject>();
    TIniFile* doc = p->Document();
    int32_t n = 0;
    for (const char16_t* name : names) {
        // Raised before its first use, so sections are numbered from 1 and n ends as the count
        // that Main stores; an empty list stores 0.
        ++n;
        const UnicodeString s = u"dialog_" + IntToStr(n) + u"_";
        doc->WriteString(s, u"SlideID", name);
        doc->WriteString(s, u"DialogPause", u"1");
        // Mark keeps the starting number, so after a renumbering a test can tell whose section now
        // stands under a number.
        doc->WriteString(s, u"Mark", IntToStr(n));
        // The name is stored twice, as SlideID in the dialog's section and in Main's numbered
        // list.
        doc->WriteString(u"Main", u"custom_dialog" + IntToStr(n), name);
    }
    doc->WriteString(u"Main", u"opt_customdialogscount", IntToStr(n));
    return p;
}

// Keeps the page open on a project for as long as the host lives. The tests declare the project
// before the host, so the host goes first and the page never outlives its project.
struct TDialogsPageHost {
    explicit TDialogsPageHost(TKovProject* project)
    {
        Services = New<test::TScriptedServices>(3);
        Page = CreateDialogForm<TKovDialogsFrame>(Services->RootControl);
        // Load takes no project of its own, so it has to follow Build; Names and the rows are read
        // after it.
        Page->Build(project);
        Page->Load();
    }
    ~TDialogsPageHost()
    {
        // The body of a destructor runs before the members are released, so Services and its root
        // control still exist here. Page is a plain pointer and must not be used after this.
        BeginFrameUpdate();
        Services->RootControl->FreeChildren();
        EndFrameUpdate();
    }
    // A row as the user sets it: its text, then the change the page hears.
    void Set(TOptionsProp* row, const UnicodeString& text)
    {
        row->SetText(text);
        Page->HandleEvent(row->GetEditor(), fcChange, nullptr);
    }
    TRef<test::TScriptedServices> Services;
    TKovDialogsFrame* Page = nullptr;
};

TEST(GuiCustomDialogsPage, DeletingTheSecondOfThreeRenumbersTheRest)
{
    auto project = ProjectWithDialogs({u"One", u"Two", u"Three"});
    TDialogsPageHost h(project.Get());
    ASSERT_EQ(h.Page->Names, (std::vector<UnicodeString>{u"One", u"Two", u"Three"}));
    h.Page->Select(1);
    h.Page->DeleteCurrent();
    EXPECT_EQ(h.Page->Current(), 0) << "the previous dialog";
    h.Page->Save();
    TIniFile* doc = project->Document();
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_customdialogscount", u""), u"2");
    EXPECT_EQ(doc->ReadString(u"Main", u"custom_dialog1", u""), u"One");
    EXPECT_EQ(doc->ReadString(u"Main", u"custom_dialog2", u""), u"Three");
    // The default "<gone>" tells a removed key from one that is left behind empty.
    EXPECT_EQ(doc->ReadString(u"Main", u"custom_dialog3", u"<gone>"), u"<gone>");
    // Reading the mark shows that the whole section moved from 3 to 2, not just the name in Main.
    EXPECT_EQ(doc->ReadString(u"dialog_2_", u"Mark", u""), u"3") << "the former third";
    EXPECT_EQ(TIniFile::FindSection(doc, u"dialog_3_"), nullptr);
}

TEST(GuiCustomDialogsPage, HelpIsUniqueAndF1ReadsInverted)
{
    auto project = ProjectWithDialogs({u"One", u"Two", u"Three"});
    project->Document()->WriteString(u"dialog_1_", u"help", u"1");
    project->Document()->WriteString(u"Main", u"opt_lockf1", u"1");
    TDialogsPageHost h(project.Get());
    EXPECT_EQ(h.Page->F1Row->GetText(), u"0") << "F1 locked: the box is clear";
    EXPECT_EQ(h.Page->HelpRow->GetText(), u"1");
    h.Page->Select(1);
    EXPECT_EQ(h.Page->HelpRow->GetText(), u"0");
    // The second dialog is current here, yet this must also clear the flag stored for the first.
    h.Set(h.Page->HelpRow, u"1");
    h.Set(h.Page->F1Row, u"1");
    h.Page->Save();
    TIniFile* doc = project->Document();
    EXPECT_EQ(doc->ReadString(u"dialog_1_", u"help", u""), u"0");
    EXPECT_EQ(doc->ReadString(u"dialog_2_", u"help", u""), u"1");
    // The third never had the key; the default "0" accepts both a missing key and a written 0.
    EXPECT_EQ(doc->ReadString(u"dialog_3_", u"help", u"0"), u"0");
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_lockf1", u""), u"0");
}

TEST(GuiCustomDialogsPage, NewNamesCountOnAfterARename)
{
    auto project = New<TKovProject>();
    TDialogsPageHost h(project.Get());
    EXPECT_EQ(h.Page->Current(), -1);
    EXPECT_FALSE(h.Page->EditButton->IsEnabled()) << "nothing to edit without dialogs";
    h.Page->AddDialog();
    EXPECT_EQ(h.Page->Names.back(), h.Page->NewDialogName + u"1");
    // The added dialog is already current, so the rename applies to it.
    h.Set(h.Page->NameRow, u"Intro");
    h.Page->AddDialog();
    // After the rename no name carries a number, yet the next one gets 2 and not 1 again.
    EXPECT_EQ(h.Page->Names, (std::vector<UnicodeString>{u"Intro", h.Page->NewDialogName + u"2"}));
    EXPECT_EQ(h.Page->Current(), 1);
    h.Page->Save();
    EXPECT_EQ(project->Document()->ReadString(u"dialog_1_", u"SlideID", u""), u"Intro");
}

TEST(GuiCustomDialogsPage, TwoDialogsOfOneNameAreEditedApart)
{
    auto project = ProjectWithDialogs({u"Same", u"Same"});
    TDialogsPageHost h(project.Get());
    h.Page->Select(1);
    EXPECT_EQ(h.Page->Current(), 1);
    // Goes to the dialog at index 1; finding the section by its name would hit the first "Same"
    // instead.
    h.Set(h.Page->PauseRow, u"0");
    h.Set(h.Page->NameRow, u"Second");
    h.Page->Save();
    TIniFile* doc = project->Document();
    EXPECT_EQ(doc->ReadString(u"dialog_1_", u"DialogPause", u""), u"1");
    EXPECT_EQ(doc->ReadString(u"dialog_1_", u"SlideID", u""), u"Same");
    EXPECT_EQ(doc->ReadString(u"dialog_2_", u"DialogPause", u""), u"0");
    EXPECT_EQ(doc->ReadString(u"dialog_2_", u"SlideID", u""), u"Second");
}

TEST(GuiCustomDialogsPage, CancelAfterTheEditorLeavesTheProject)
{
    test::TScriptedFormsScope scope;
    auto project = ProjectWithDialogs({u"One", u"Two"});
    const TByteString before = DialogsProjectText(project.Get());
    int32_t edits = 0;
    std::optional<TSeamScope<TProjectDialogsSeam>> seam;
    seam.emplace(ProjectDialogsSeam(),
                 TProjectDialogsSeam{.EditCustomDialog = [&](TKovProject* dialogs, int32_t slide,
                                                             TFormServices*) {
                     ++edits;
                     // The stub writes into the project the page hands it, so the mark reaches the
                     // caller's project only if the page passes it on at OK.
                     dialogs->Slides->GetItem(slide)->WriteString(u"::Edited:", u"yes");
                 }});
    // Cancel comes first, on the same project, so anything it left behind would also show in the
    // counts after OK.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            auto* page = dynamic_cast<TKovDialogsFrame*>(s->RootControl->GetChild(0));
            // An ASSERT inside the script leaves just the script; the test itself goes on after
            // the run.
            ASSERT_TRUE(page);
            page->Select(1);
            page->HandleEvent(page->EditButton, fcClick, nullptr);
            page->HandleEvent(page->AddButton, fcClick, nullptr);
            if (ok)
                page->HandleEvent(page->OkButton, fcClick, nullptr);
            s->Close(ok);
        };
        EXPECT_EQ(ShowCustomDialogsOptions(project.Get(), nullptr), ok);
        if (!ok) {
            EXPECT_TRUE(DialogsProjectText(project.Get()).SameBytes(before));
        }
    }
    seam.reset();
    EXPECT_EQ(edits, 2);
    TIniFile* doc = project->Document();
    EXPECT_EQ(doc->ReadString(u"dialog_2_", u"Edited", u""), u"yes");
    // Two dialogs to begin with and one added in the confirmed run; the one added before Cancel
    // does not count.
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_customdialogscount", u""), u"3");
}

TEST(GuiCustomDialogsPage, ADialogAfterAGapIsNotADialog)
{
    auto project = ProjectWithDialogs({u"One"});
    // Section 2 does not exist and Main still counts one dialog, so section 3 is out of reach.
    project->Document()->WriteString(u"dialog_3_", u"SlideID", u"Stray");
    TDialogsPageHost h(project.Get());
    EXPECT_EQ(h.Page->Names.size(), 1u);
}

}  // namespace
}  // namespace kov
