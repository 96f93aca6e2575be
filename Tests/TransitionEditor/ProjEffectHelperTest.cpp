// The transitions page of the slide and project options on a windowless tree: loading the
// three catalogues, the preview's rest and loop window, and what Ok writes (Cancel writes
// nothing: the dialog then calls neither ApplyChanges nor SaveUserCatalogue).
#include "FileDialogScope.h"
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "TransitionsSeam.h"
#include "kovEffectHelper3.h"
#include "kovProjEffectHelper.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxListItemSearchHelper.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "qxMenuServices.h"
#include "kovEffectEditDlg.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxCaseFolding.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "winDialogs.h"
#include <algorithm>
#include <map>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <optional>

namespace kov {
namespace {

namespace fs = std::filesystem;

// The store's catalogue has two checked transitions in GroupBasic and one unchecked in
// GroupMotion. The checked flags matter beyond the list: in project mode a checked entry is kept
// in the project on Ok, so "dissolve" turns up in the expected project texts although no test case
// chooses it there.
constexpr std::string_view kStoreFile =
    "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
    "  object dissolve:dissolve\n    caption=Dissolve\n    group=GroupBasic\n    checked=1\n  end\n"
    "  object page:page\n    caption=Page\n    group=GroupBasic\n    checked=1\n  end\n"
    "  object push:push\n    caption=Push\n    group=GroupMotion\n  end\n"
    "end\n";
// The user's catalogue has exactly two entries, both in GroupCustom. The tests count on that
// number: RemoveCategory must return 2, and importing the exported category must ask two
// questions.
constexpr std::string_view kUserFile =
    "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
    "  object mine:custom\n    caption=Mine\n    group=GroupCustom\n  end\n"
    "  object gone:custom\n    caption=Gone\n    group=GroupCustom\n  end\n"
    "end\n";

// Reads in binary mode so that comparisons are byte for byte, line ends included. A file that
// cannot be opened gives an empty string and no error, so a test that compares two reads needs the
// file to be there.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One page with the surroundings it needs: a control tree, a project, settings in memory and a
// folder holding both catalogue files. The hooks given to the page and to the dialogs capture
// this, so a case has to stay where it was built and must not be copied or moved. The tree is
// declared first and therefore destroyed last, after whatever stood on it.
struct TPageCase {
    test::TFixedTree Tree;
    fs::path Dir;
    TRef<TKovProject> Project;
    TRef<TIniFile> Settings = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    TRef<TKOVProjEffectHelper> Page;
    // The page's clock, in milliseconds. It moves only when a test adds to it, which makes the
    // preview's rest time exact instead of dependent on the speed of the machine.
    uint32_t Now = 1000;
    // The transitions seam as installed, its effects folder the case's own.
    std::optional<TSeamScope<TTransitionsSeam>> EffectsFolder;

    // durations: the project's slides; selected: their selection; effects: each slide's
    // transition ("" leaves the default).
    TPageCase(bool forSlides, std::vector<int32_t> durations, std::vector<bool> selected,
              std::vector<const char16_t*> effects = {})
    {
        // The process id keeps parallel test runs apart and the test name keeps tests apart. Two
        // cases alive at once within one test would share the folder, so tests that need several
        // build them one after another, each in its own scope or loop pass.
        Dir = fs::temp_directory_path() /
              ("kov-transitionspage-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id and test name may have left, so that
        // the catalogues start from the two texts above.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        std::ofstream(Dir / "effectstore.ini", std::ios::binary) << kStoreFile;
        std::ofstream(Dir / "effectuser.ini", std::ios::binary) << kUserFile;
        const UnicodeString folder = UTF8ToUnicode(Dir.string());
        // Starts from a copy of the installed seam and replaces a single function, so its other
        // functions go on working as they did.
        TTransitionsSeam seam = TransitionsSeam().Get();
        // The prefix "%effects%" is 9 characters long, so "%effects%/effectuser.ini" becomes the
        // case's folder followed by "/effectuser.ini". A path without the prefix passes through
        // unchanged. The folder is captured by value because the function outlives this
        // constructor.
        seam.ExpandPath = [folder](const UnicodeString& path) {
            UnicodeString p = path;
            if (p.compare(0, 9, u"%effects%") == 0)
                p = folder + p.substr(9);
            return p;
        };
        EffectsFolder.emplace(TransitionsSeam(), std::move(seam));
        Store->Ini = Settings.Get();
        // A global, non-owning pointer to a store this case owns. The destructor has to clear it,
        // or it would point at a destroyed object once the case is gone.
        SearchSettingsStore = Store.Get();
        Project = New<TKovProject>();
        // The default transition time of 2 s reappears as time=2000 in the expected project texts
        // and as the 2000 ms part of the preview's loop window.
        Project->Effects->SetDefaultTime(u"2000");
        for (size_t i = 0; i < durations.size(); ++i) {
            TSlide* s = Project->Slides->AddNew(false);
            s->SetDuration(durations[i]);
            // A selection list shorter than the durations is allowed: the slides beyond its end
            // are unselected.
            s->SetSelected(i < selected.size() && selected[i]);
        }
        // The index goes straight to the project's slides, so effects may be shorter than
        // durations but never longer.
        for (size_t i = 0; i < effects.size(); ++i)
            if (*effects[i])
                TIniList::WriteString(Project->Slides->GetItem(int32_t(i))->GetEffectObject(),
                                      u"ref", effects[i]);
        // The times are stored as running end positions, not as durations: slides of 3000 and 4000
        // ms give opt_synchpos1=3000 and opt_synchpos2=7000.
        Project->Slides->WriteTimes(Project->Document()->ForceSection(u"Times"));
        Project->Effects->ClearCache();
        Page = New<TKOVProjEffectHelper>(Tree.Root.Get(), forSlides, Project.Get(),
                                         Settings.Get());
        Page->Clock = [this] { return Now; };
        // The questions the commands ask are answered with Answer and kept in Asked.
        Page->AskUser = [this](const UnicodeString& text, const UnicodeString&,
                               const std::vector<UnicodeString>&) {
            // The question is recorded before it is answered, so a test can check that it was
            // asked even when the answer is to cancel.
            Asked.push_back(text);
            return Answer;
        };
        // Loads the list only after the clock and the question hook are in place. A test that
        // changes the project's catalogue afterwards has to call Reload again for the list to show
        // it.
        Page->Reload();
    }
    // The index of the button pressed. The tests use 0 to go ahead (remove, replace) and 1 to
    // cancel or skip.
    int32_t Answer = 0;
    std::vector<UnicodeString> Asked;
    ~TPageCase()
    {
        // The page goes first, while the settings, the project and the global store pointer still
        // exist: on closing it writes its splitter positions to the settings. The seam is restored
        // next, and the folder is removed last.
        Page.Reset();
        SearchSettingsStore = nullptr;
        EffectsFolder.reset();
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor: an exception leaving it would end the whole test program.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    // The transition name stored with slide i, counted from 0. A slide nobody has changed reads
    // "default", while a missing key would read as an empty string, so the two can be told apart.
    UnicodeString SlideRef(int32_t i)
    {
        return TIniList::ReadString(Project->Slides->GetItem(i)->GetEffectObject(), u"ref", u"");
    }
    // The user picks name in the list.
    void Pick(const UnicodeString& name)
    {
        // Selects the entry and then sets Modified by hand, as a user's edit would count. The
        // dialog applies a page only when GetModified is true, so a selection without the flag
        // stands for no edit.
        Page->List->SelectEffect(name);
        Page->List->Modified = true;
    }
};

TEST(TransitionsPage, AStoreTransitionChosenForSlidesIsCopiedIntoTheProject)
{
    // Slides 2 and 3 are selected and slide 1 is not, so slide 1 shows that Ok leaves unselected
    // slides alone.
    TPageCase c(true, {3000, 4000, 5000}, {false, true, true});
    c.Pick(u"page");
    ASSERT_TRUE(c.Page->GetModified());
    c.Page->ApplyChanges();
    EXPECT_EQ(c.SlideRef(0), u"default") << "not selected";
    EXPECT_EQ(c.SlideRef(1), u"page");
    EXPECT_EQ(c.SlideRef(2), u"page");
    // A slide stores the transition's name, so the project needs an entry of that name in its own
    // catalogue. The caption check shows that the entry's values came along and not merely its
    // name.
    TEffectProp* copied = c.Project->Effects->FindStoredEffect(u"page");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetValue(u"caption"), u"Page");
}

TEST(TransitionsPage, AMixedSelectionChangesNoSlide)
{
    // The two selected slides have different transitions, so no single list entry stands for both.
    // The list still has some entry chosen, and if that counted as an edit, Ok would give both
    // slides the same transition.
    TPageCase c(true, {3000, 4000}, {true, true}, {u"page", u"push"});
    EXPECT_FALSE(c.Page->GetModified()) << "the list's fallback choice is no edit";
    // The dialog applies only a modified page: Ok leaves the slides as they were.
    if (c.Page->GetModified())
        c.Page->ApplyChanges();
    EXPECT_EQ(c.SlideRef(0), u"page");
    EXPECT_EQ(c.SlideRef(1), u"push");
}

TEST(TransitionsPage, ADeletedUserTransitionLeavesTheUserFileOnlyOnOk)
{
    TPageCase c(false, {3000}, {false});
    // Taken after the page has loaded, so the comparison below covers the deletion alone and not
    // anything done while loading.
    const std::string before = ReadAll(c.Dir / "effectuser.ini");
    ASSERT_TRUE(c.Page->List->DeleteEffect(u"gone"));
    c.Page->List->Modified = true;
    EXPECT_EQ(ReadAll(c.Dir / "effectuser.ini"), before) << "nothing written before Ok";
    // The order matters. ApplyChanges carries the list's working entries over to the catalogues in
    // memory, and SaveUserCatalogue then writes the user's one to its file. Saved first, the file
    // would still hold "gone".
    c.Page->ApplyChanges();
    c.Page->SaveUserCatalogue();
    const std::string after = ReadAll(c.Dir / "effectuser.ini");
    // Looks for the name together with its type, as in the object's header line, so that the word
    // "gone" elsewhere in the file could not decide the result.
    EXPECT_EQ(after.find("gone:custom"), std::string::npos);
    EXPECT_NE(after.find("mine:custom"), std::string::npos);
}

TEST(TransitionsPage, AFailedSaveOfTheUserFileIsReported)
{
    TPageCase c(false, {3000}, {false});
    // A folder in the file's place makes opening it for writing fail for any account, whereas a
    // read-only flag would not stop a test run as an administrator.
    fs::remove(c.Dir / "effectuser.ini");
    fs::create_directories(c.Dir / "effectuser.ini");  // a folder where the file goes
    EXPECT_THROW(c.Page->SaveUserCatalogue(), EFileWriteError);
}

TEST(TransitionsPage, ThreeQuickSelectionsBuildOnePreview)
{
    // The clock starts at 1000, so the three choices fall at 1000, 1060 and 1120, each followed by
    // a tick 60 ms later. Every new choice starts the rest time again, which is why no tick in the
    // loop may build a preview.
    TPageCase c(true, {3000, 7000}, {false, true});
    for (const char16_t* name : {u"page", u"push", u"dissolve"}) {
        c.Page->List->SelectEffect(name);
        c.Page->SelectionChanged();
        c.Now += 60;
        c.Page->PreviewTick();
    }
    EXPECT_EQ(c.Page->PreviewBuilds, 0);
    // The clock stands at 1180, 60 ms after the last choice. Adding the rest time less 61 gives
    // one millisecond short of it, 1319 with a rest of 200. The next step reaches 1320, and a tick
    // exactly on the limit already builds.
    c.Now += kPreviewRestMs - 61;
    c.Page->PreviewTick();
    EXPECT_EQ(c.Page->PreviewBuilds, 0) << "199 ms after the last choice";
    c.Now += 1;
    c.Page->PreviewTick();
    EXPECT_EQ(c.Page->PreviewBuilds, 1);
    // A long wait with no further choice must not build again: a build uses up the pending request
    // rather than leaving it open.
    c.Now += 1000;
    c.Page->PreviewTick();
    EXPECT_EQ(c.Page->PreviewBuilds, 1) << "nothing moved since";
    // The preview project plays the last choice on the current slide (the first).
    ASSERT_TRUE(c.Page->Preview);
    // The preview's project has one slide although the real one has two. It is made from the
    // current slide, the first, even though the selected slide is the second.
    EXPECT_EQ(c.Page->Preview->Doc->ReadString(u"Times", u"opt_slidescount", u""), u"1");
    TIniSection* slide = TIniFile::FindSection(c.Page->Preview->Doc.Get(), u"Slide1");
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(TIniList::ReadString(slide->FindObject(u"TheEffect"), u"ref", u""), u"dissolve");
    // The transition starts at 0, so the window cannot begin 800 ms earlier. Its end is 0 + 2000 +
    // 800 = 2800, still inside the slide's 3000 ms.
    EXPECT_EQ(c.Page->PreviewStart, 0);
    EXPECT_EQ(c.Page->PreviewEnd, 2800) << "a 2 s transition on a 3 s slide";
}

TEST(TransitionsPage, TheFrozenPageBuildsNoPreview)
{
    TPageCase c(true, {3000, 7000}, {false, true});
    c.Page->List->SelectEffect(u"page");
    c.Page->SelectionChanged();
    // Freezes while a preview is still pending. The 1000 ms that follow are well past the rest
    // time, so without the freeze this tick would build one.
    c.Page->Freeze();
    c.Now += 1000;
    c.Page->PreviewTick();
    EXPECT_EQ(c.Page->PreviewBuilds, 0);
}

TEST(TransitionsPage, CancelLeavesTheCatalogueFilesByteIdentical)
{
    std::string store, user;
    {
        TPageCase c(true, {3000, 4000}, {true, false});
        // Both files are read after the page was built, so the comparison is about the user's
        // actions and the cancel, not about loading.
        store = ReadAll(c.Dir / "effectstore.ini");
        user = ReadAll(c.Dir / "effectuser.ini");
        c.Pick(u"push");
        // Together with the pick and the preview tick below, this leaves both a changed list and a
        // built preview behind, the two things that might reach the files or the slides if they
        // worked on the originals.
        c.Page->List->DeleteEffect(u"gone");
        c.Page->SelectionChanged();
        c.Now += 1000;
        c.Page->PreviewTick();
        // What the dialog does on Cancel: freeze, keep the group states, apply nothing.
        c.Page->Freeze();
        c.Page->SaveGroupStates();
        EXPECT_EQ(ReadAll(c.Dir / "effectstore.ini"), store);
        EXPECT_EQ(ReadAll(c.Dir / "effectuser.ini"), user);
        // "push" was picked for this selected slide, so an unchanged "default" shows that the
        // choice stayed inside the page.
        EXPECT_EQ(c.SlideRef(0), u"default");
    }
}

TEST(TransitionsPage, AnUnusedProjectTransitionTheStoresHoldIsDroppedWithItsSlides)
{
    TPageCase c(false, {3000}, {false});
    // The project keeps a copy of "push" (the store has it) that no slide uses, and a slide
    // section no entry names.
    TKOVEffectManager* project = c.Project->Effects;
    TEffectProp* copy = project->AddCustomEffect();
    // The entry meets the three conditions for being dropped: the store has one of the same name,
    // it is unchecked, and no slide refers to it. An entry that no store holds is kept on Ok even
    // when unused, since the project has the only copy.
    copy->CopyFrom(c.Page->StoreCatalogue->FindStoredEffect(u"push"), true);
    copy->Uncheck();
    TIniFile* ini = c.Project->Document();
    // Slide sections are named "effect_" plus the value of an entry's slide key. No entry has
    // "orphan" as such a value, while "pushslide" belongs to the copy through its slide_1 key. The
    // first section is therefore unowned from the start, and the second becomes so when the copy
    // is dropped.
    ini->WriteString(u"effect_orphan", u"CoverMode", u"1");
    ini->WriteString(u"effect_pushslide", u"CoverMode", u"1");
    TIniList::WriteString(copy->Obj, u"slide_1", u"pushslide");
    // The list works on entries of its own, so it has to load the project's catalogue again after
    // the changes made directly to it.
    c.Page->Reload();
    c.Page->List->Modified = true;
    c.Page->ApplyChanges();
    EXPECT_EQ(project->FindStoredEffect(u"push"), nullptr);
    EXPECT_EQ(TIniFile::FindSection(ini, u"effect_orphan"), nullptr);
    EXPECT_EQ(TIniFile::FindSection(ini, u"effect_pushslide"), nullptr);
}

TEST(TransitionsPage, GroupStatesKeepOnlyCollapsedGroupsInUse)
{
    TPageCase c(false, {3000}, {false});
    TIniSection* states = c.Settings->ForceSection(u"Transition");
    TIniObject* global = states->FindObject(u"global");
    // The object may or may not exist already, depending on what the page has stored so far, so it
    // is created only when it is missing.
    if (!global)
        global = TIniObject::Create(states, u"global", u"groups");
    // "1" stands for a collapsed group and "0" for an expanded one. The three keys are a collapsed
    // group in use, an expanded group in use and a collapsed group without a transition; only the
    // first may be kept.
    TIniList::WriteString(global, u"GroupBasic", u"1");
    TIniList::WriteString(global, u"GroupMotion", u"0");
    TIniList::WriteString(global, u"GroupNobody", u"1");
    // The states are read from the settings and the part worth keeping is written into the
    // project's document, so a project carries its own view of the list.
    c.Page->SaveGroupStates();
    TIniSection* effects = TIniFile::FindSection(c.Project->Document(), u"Effects");
    ASSERT_NE(effects, nullptr);
    TIniObject* saved = effects->FindObject(u"global");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(TIniItem::GetValue(saved), u"group");
    EXPECT_EQ(TIniList::ReadString(saved, u"GroupBasic", u""), u"1");
    EXPECT_EQ(TIniList::FindKey(saved, u"GroupMotion"), nullptr) << "expanded";
    EXPECT_EQ(TIniList::FindKey(saved, u"GroupNobody"), nullptr) << "no entry has it";
    // Both objects are written even when a catalogue has nothing collapsed, so an empty "local" is
    // expected here.
    EXPECT_NE(effects->FindObject(u"local"), nullptr);
}

TEST(TransitionsPage, SplittersStartFromTheSettingsAndGoBackThereWhenThePageCloses)
{
    {
        TPageCase c(false, {3000}, {false});
        const TPoint p = c.Page->List->GetSplitterPositions();
        EXPECT_EQ(p.X, 270) << "the default";
        EXPECT_EQ(p.Y, 200) << "the default";
    }
    TPageCase c(false, {3000}, {false});
    // The page built by the case has already read its positions, so a second one is needed to see
    // the settings take effect. The first has to close before the settings are written: on closing
    // it stores its own positions, which would replace 250 and 150.
    c.Page.Reset();
    c.Tree.Root->FreeChildren();
    c.Settings->WriteInteger(u"FormOpt", u"PreviewWidth", 250);
    // The key is spelled this way in the stored settings. A different spelling here or in the page
    // would find no value, and the user's saved height would be lost.
    c.Settings->WriteInteger(u"FormOpt", u"PreviewHeght", 150);
    c.Page = New<TKOVProjEffectHelper>(c.Tree.Root.Get(), false, c.Project.Get(),
                                       c.Settings.Get());
    // No Reload has been called on the new page, so the positions must come from its constructor.
    const TPoint p = c.Page->List->GetSplitterPositions();
    EXPECT_EQ(p.X, 250);
    EXPECT_EQ(p.Y, 150);
    c.Page->List->SetSplitterPositions(230, 170);
    c.Page.Reset();
    EXPECT_EQ(c.Settings->ReadInteger(u"FormOpt", u"PreviewWidth", 0), 230);
    EXPECT_EQ(c.Settings->ReadInteger(u"FormOpt", u"PreviewHeght", 0), 170)
        << "under the key earlier versions used";
}

TEST(TransitionsPage, TheListsMenuRequestsReachTheDialog)
{
    TPageCase c(true, {3000}, {true});
    TFrameControl* from = nullptr;
    TPoint at{};
    c.Page->OnPopupMenu = [&](TFrameControl* sender, int32_t x, int32_t y) {
        from = sender;
        at = {x, y};
    };
    // The page hooks itself into the list's event and passes the request on. It looks up its own
    // OnPopupMenu when the request arrives, which is why a handler set after construction works
    // and one removed later is simply not called.
    ASSERT_TRUE(c.Page->List->OnContextMenu);
    c.Page->List->OnContextMenu(c.Page->List, 12, 34);
    EXPECT_EQ(from, c.Page->List);
    EXPECT_EQ(at.X, 12);
    EXPECT_EQ(at.Y, 34);
    c.Page->OnPopupMenu = nullptr;
    c.Page->List->OnContextMenu(c.Page->List, 1, 2);  // nobody listens: nothing happens
}

// The enabled menu items, "id" each, for the list's selected row.
std::vector<std::string> EnabledItems(TPageCase& c)
{
    std::vector<std::string> out;
    // The items are worked out anew from the current selection on each call, so a list obtained
    // earlier says nothing about a row focused since.
    for (const TMenuItemDesc& item : c.Page->ContextMenuItems())
        if (!item.IsSeparator() && !item.Disabled)
            out.push_back(item.Command);
    return out;
}

bool Has(const std::vector<std::string>& items, const char* id)
{
    return std::find(items.begin(), items.end(), id) != items.end();
}

// Focuses the row of the category group; false when there is none.
bool FocusCategory(TPageCase& c, const char16_t* group)
{
    // Focusing has a lasting effect: on success the category row stays focused, which is what the
    // menu and the commands act on afterwards. On failure the last row is left focused, so callers
    // assert the result.
    TFrameList* rows = c.Page->List->EffectList->List;
    for (int32_t i = 0; i < rows->GetCount(); ++i) {
        // The list tells what is selected by its active row, so each row has to be focused before
        // it can be asked about.
        rows->SetActiveControl(rows->GetItem(i));
        if (c.Page->List->GetSelectedEffect())
            continue;  // a transition row
        // A category row carries no group name of its own here; the group is taken from the first
        // transition found from that row on. The result may be null, for a row with nothing after
        // it.
        TEffectProp* first = c.Page->List->FindEntryFrom(i);
        if (first && SameText(first->GetValue(u"group"), group))
            return true;
    }
    return false;
}

TEST(TransitionCommands, ACategoryRowOffersRemovalOnlyWithTransitionsTheUserMayRemove)
{
    struct RowCase { bool ForSlides; const char16_t* First; bool RemoveGroup; bool Rename; };
    // The last column serves for both renaming and exporting, because the two commands are offered
    // under the same condition. Removal is stricter: it also needs the project dialog.
    const RowCase kCases[] = {
        {false, u"GroupBasic", false, false},  // only built-ins: nothing to remove
        {false, u"GroupCustom", true, true},   // user transitions
        {true, u"GroupCustom", false, true},   // the slide options have no category removal
        {true, u"GroupBasic", false, false},
    };
    for (const RowCase& k : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(k.First) + (k.ForSlides ? " slides" : " project"));
        TPageCase c(k.ForSlides, {3000}, {true});
        ASSERT_TRUE(FocusCategory(c, k.First));
        const std::vector<std::string> on = EnabledItems(c);
        EXPECT_EQ(Has(on, "RemoveGroupTransition"), k.RemoveGroup);
        EXPECT_EQ(Has(on, "Menu_RenameCategoryName"), k.Rename);
        EXPECT_EQ(Has(on, "Menu_ExportGroupTransition"), k.Rename);
        EXPECT_TRUE(Has(on, "Menu_CreateTransition"));
        EXPECT_TRUE(Has(on, "Menu_ImportTransition"));
        for (const char* id : {"Menu_TransitionSettings", "Menu_CopyTransition", "RemoveTransition",
                               "Menu_MoveToLocal", "Menu_MoveToGlobal", "Menu_ExportTransition"})
            EXPECT_FALSE(Has(on, id)) << id << ": no transition selected";
    }
}

TEST(TransitionCommands, RemovingACategoryKeepsItsBuiltInTransitions)
{
    TPageCase c(false, {3000}, {true});
    // A user transition filed among the built-in ones.
    TEffectProp* mixed = c.Page->List->GlobalEffects->AddCustomEffect();
    ASSERT_TRUE(mixed);
    mixed->SetValue(u"group", u"GroupBasic");
    // The name is copied because the command below destroys the entry, after which the pointer
    // must not be used.
    const UnicodeString mixedName = mixed->GetName();
    c.Page->List->Rebuild();
    ASSERT_TRUE(FocusCategory(c, u"GroupBasic"));
    // One removable entry is enough to offer the command. The test above shows the same category
    // without it when it holds nothing but built-ins.
    ASSERT_TRUE(Has(EnabledItems(c), "RemoveGroupTransition"));
    ASSERT_TRUE(c.Page->ExecuteCommand("RemoveGroupTransition"));
    TKOVEffectManager* global = c.Page->List->GlobalEffects.Get();
    EXPECT_FALSE(global->FindStoredEffect(mixedName));
    EXPECT_TRUE(global->FindStoredEffect(u"dissolve"));
    EXPECT_TRUE(global->FindStoredEffect(u"page"));
    EXPECT_EQ(TIniList::ReadString(c.Page->ChangedNames.Get(), mixedName, u""), u"1");
    EXPECT_NE(TIniList::ReadString(c.Page->ChangedNames.Get(), u"dissolve", u""), u"1")
        << "a built-in is never changed";
    // The user transitions' own category goes whole; a built-in cannot be removed alone.
    EXPECT_EQ(c.Page->RemoveCategory(u"GroupCustom"), 2);
    EXPECT_FALSE(c.Page->RemoveTransition(u"push"));
    EXPECT_TRUE(global->FindStoredEffect(u"push"));
}

TEST(TransitionCommands, CreateListsTheNewTransitionAndACancelLeavesNothing)
{
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "ok" : "cancel");
        TPageCase c(false, {3000}, {true});
        const int32_t before = c.Page->List->GlobalEffects->GetCount();
        UnicodeString seen;
        // Stands in for showing the dialog. Execute still does its own work before and after; the
        // inner function replaces just the time the dialog is open, and its result tells whether
        // Ok was pressed.
        c.Page->RunEffectDialog = [&](TKOVNewEffectDlg& dlg, TEffectProp* entry, int32_t& store) {
            // The name is kept now because a cancelled create destroys the entry, and the name is
            // then the one way left to check that it is gone.
            seen = entry->GetName();
            EXPECT_TRUE(dlg.IsNew);
            EXPECT_EQ(dlg.GroupKeys.front(), u"GroupCustom");
            return dlg.Execute(entry, 2000, store, [&] {
                // Type 1 is what leads to the key "mainprop" checked below, so this line shows
                // that a choice made in the dialog reaches the entry.
                dlg.SetVariantType(1);
                return ok;
            });
        };
        ASSERT_TRUE(Has(EnabledItems(c), "Menu_CreateTransition"));
        // A command returns whether it changed the list, so a cancelled create returns false.
        EXPECT_EQ(c.Page->ExecuteCommand("Menu_CreateTransition"), ok);
        TEffectProp* made = c.Page->List->GlobalEffects->FindStoredEffect(seen);
        if (!ok) {
            EXPECT_FALSE(made) << "a cancelled create leaves nothing";
            EXPECT_EQ(c.Page->List->GlobalEffects->GetCount(), before);
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetValue(u"key"), u"mainprop");
        EXPECT_EQ(TIniList::ReadString(c.Page->ChangedNames.Get(), seen, u""), u"1");
        EXPECT_TRUE(c.Page->List->FindEffectNode(seen)) << "listed";
        EXPECT_EQ(c.Page->List->GetSelectedEffect(), c.Page->List->FindEffect(seen));
    }
}

// The transition object of each slide, one line each, then the project's document as saved
// (its catalogue, timing and group states), the project's own transition written "{OWN}".
std::string ProjectText(TPageCase& c)
{
    std::string text;
    for (int32_t i = 0; i < c.Project->Slides->GetCount(); ++i) {
        text += "slide" + std::to_string(i + 1) + ":";
        TIniObject* effect = c.Project->Slides->GetItem(i)->GetEffectObject();
        // Only plain keys are written out, objects inside the transition are skipped. A slide
        // without a transition object gives its label and nothing more.
        for (int32_t k = 0; effect && k < effect->Count(); ++k)
            if (TIniItem* item = effect->Items(k); item->IsKey())
                text += " " + UnicodeToUTF8(item->GetName()) + "=" +
                        UnicodeToUTF8(TIniItem::GetValue(item));
        text += "\n";
    }
    // Saving to a real file compares what would reach the disk, not the state in memory. The file
    // is removed again straight away so that the folder holds just the catalogues.
    const fs::path file = c.Dir / "project.kov";
    // An ASSERT cannot be used here, because it returns without a value and the function has one
    // to return. If saving fails, the text is short and the caller's comparison fails too.
    EXPECT_TRUE(c.Project->Document()->SaveToFile(UTF8ToUnicode(file.string())));
    std::string doc = ReadAll(file);
    fs::remove(file);
    if (doc.compare(0, 3, "\xEF\xBB\xBF") == 0)
        doc.erase(0, 3);  // the byte order mark
    // Carriage returns are dropped so that the expected texts can be written with plain line feeds
    // whichever line ends the document uses.
    for (char ch : doc)
        if (ch != '\r')
            text += ch;
    // The project's own transition is named by a new GUID (in either case).
    static const std::regex guid(R"(\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\})");
    return std::regex_replace(text, guid, "{OWN}");
}

// What Ok writes, as the project's text, for each dialog and each catalogue the choice comes
// from; Cancel writes nothing.
struct TApplyCase {
    bool ForSlides;
    // "own" is a placeholder: the real name is a GUID made during the test, and the loop below
    // replaces it.
    const char16_t* Name;  // page: the store's; mine: the user's; own: the project's
    const char* Project;   // the project's text after Ok
    const char* Why;
};

// A project of two slides (the second selected) that keeps a transition of its own, "own".
void AddOwnTransition(TPageCase& c)
{
    // Written the way a project would have it before the dialog opens: unchecked, saved to the
    // project's catalogue, then loaded into the page. Unchecked matters, as otherwise the project
    // cases could not tell whether Ok had checked it.
    TEffectProp* own = c.Project->Effects->AddCustomEffect();
    TIniList::WriteString(own->Obj, u"caption", u"Own");
    TIniList::WriteString(own->Obj, u"group", u"GroupCustom");
    own->Uncheck();
    own->Save();
    c.Page->Reload();
}

UnicodeString OwnName(TPageCase& c)
{
    // Searches by caption because the name is generated and differs on each run. Empty slots are
    // skipped, and an empty result means there is no such entry, which the caller asserts against.
    for (int32_t i = 0; i < c.Project->Effects->StoredCount(); ++i)
        if (TEffectProp* e = c.Project->Effects->GetEffect(i))
            if (e->GetValue(u"caption") == u"Own")
                return e->GetName();
    return {};
}

TEST(TransitionsPage, OkWritesTheChoiceAndCancelNothingForEveryCatalogue)
{
    // In slide mode the selected slide gets the entry's values plus ref and time, and the
    // project's catalogue gets a copy with checked=0. In project mode the slides keep "default"
    // and the checked entries are copied into the project: "dissolve" and "page" are checked in
    // the store's file, so choosing "page" keeps both. Choosing "mine" shows "dissolve" alone as
    // the store's share, since unchecking "page" follows from the missing entry in the expected
    // text. The project's own transition stays in each case.
    const TApplyCase cases[] = {
        {true, u"page",
         "slide1: ref=default\n"
         "slide2: caption=Page group=GroupBasic checked=1 ref=page time=2000 smoothline=\n"
         "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  time=2000\n"
         "  object {OWN}:custom\n"
         "    caption=Own\n"
         "    group=GroupCustom\n"
         "    slide_1={OWN}\n"
         "    key=checked\n"
         "  end\n"
         "  object page:page\n"
         "    caption=Page\n"
         "    group=GroupBasic\n"
         "    checked=0\n"
         "  end\n"
         "end\n"
         "\n"
         "[Times]\n"
         "opt_synchpos1=3000\n"
         "opt_synchpos2=7000\n"
         "opt_slidescount=2\n"
         "[Effects]\n"
         "object global:group\n"
         "end\n"
         "object local:group\n"
         "end\n"
         "\n",
         "slide mode, a store transition: copied into the project, on the slide"},
        {true, u"mine",
         "slide1: ref=default\n"
         "slide2: caption=Mine group=GroupCustom slide_1=mine checked=1 ref=mine time=2000"
         " smoothline=\n"
         "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  time=2000\n"
         "  object {OWN}:custom\n"
         "    caption=Own\n"
         "    group=GroupCustom\n"
         "    slide_1={OWN}\n"
         "    key=checked\n"
         "  end\n"
         "  object mine:custom\n"
         "    caption=Mine\n"
         "    group=GroupCustom\n"
         "    slide_1=mine\n"
         "    checked=0\n"
         "  end\n"
         "end\n"
         "\n"
         "[Times]\n"
         "opt_synchpos1=3000\n"
         "opt_synchpos2=7000\n"
         "opt_slidescount=2\n"
         "[Effects]\n"
         "object global:group\n"
         "end\n"
         "object local:group\n"
         "end\n"
         "\n",
         "slide mode, a user transition: copied into the project, on the slide"},
        {true, u"own",
         "slide1: ref=default\n"
         "slide2: caption=Own group=GroupCustom slide_1={OWN} key=checked checked=1 ref={OWN}"
         " time=2000 smoothline=\n"
         "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  time=2000\n"
         "  object {OWN}:custom\n"
         "    caption=Own\n"
         "    group=GroupCustom\n"
         "    slide_1={OWN}\n"
         "    key=checked\n"
         "  end\n"
         "end\n"
         "\n"
         "[Times]\n"
         "opt_synchpos1=3000\n"
         "opt_synchpos2=7000\n"
         "opt_slidescount=2\n"
         "[Effects]\n"
         "object global:group\n"
         "end\n"
         "object local:group\n"
         "end\n"
         "\n",
         "slide mode, the project's own: only the slide changes"},
        {false, u"page",
         "slide1: ref=default\n"
         "slide2: ref=default\n"
         "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  time=2000\n"
         "  object {OWN}:custom\n"
         "    caption=Own\n"
         "    group=GroupCustom\n"
         "    slide_1={OWN}\n"
         "    key=checked\n"
         "    checked=0\n"
         "  end\n"
         "  object dissolve:dissolve\n"
         "    caption=Dissolve\n"
         "    group=GroupBasic\n"
         "    checked=1\n"
         "  end\n"
         "  object page:page\n"
         "    caption=Page\n"
         "    group=GroupBasic\n"
         "    checked=1\n"
         "  end\n"
         "end\n"
         "\n"
         "[Times]\n"
         "opt_synchpos1=3000\n"
         "opt_synchpos2=7000\n"
         "opt_slidescount=2\n"
         "[Effects]\n"
         "object global:group\n"
         "end\n"
         "object local:group\n"
         "end\n"
         "\n",
         "project mode, a store transition: kept checked in the project with the other one"},
        {false, u"mine",
         "slide1: ref=default\n"
         "slide2: ref=default\n"
         "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  time=2000\n"
         "  object {OWN}:custom\n"
         "    caption=Own\n"
         "    group=GroupCustom\n"
         "    slide_1={OWN}\n"
         "    key=checked\n"
         "    checked=0\n"
         "  end\n"
         "  object dissolve:dissolve\n"
         "    caption=Dissolve\n"
         "    group=GroupBasic\n"
         "    checked=1\n"
         "  end\n"
         "  object mine:custom\n"
         "    caption=Mine\n"
         "    group=GroupCustom\n"
         "    slide_1=mine\n"
         "    checked=1\n"
         "  end\n"
         "end\n"
         "\n"
         "[Times]\n"
         "opt_synchpos1=3000\n"
         "opt_synchpos2=7000\n"
         "opt_slidescount=2\n"
         "[Effects]\n"
         "object global:group\n"
         "end\n"
         "object local:group\n"
         "end\n"
         "\n",
         "project mode, a user transition: kept checked in the project"},
        {false, u"own",
         "slide1: ref=default\n"
         "slide2: ref=default\n"
         "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  time=2000\n"
         "  object {OWN}:custom\n"
         "    caption=Own\n"
         "    group=GroupCustom\n"
         "    slide_1={OWN}\n"
         "    key=checked\n"
         "    checked=1\n"
         "  end\n"
         "  object dissolve:dissolve\n"
         "    caption=Dissolve\n"
         "    group=GroupBasic\n"
         "    checked=1\n"
         "  end\n"
         "end\n"
         "\n"
         "[Times]\n"
         "opt_synchpos1=3000\n"
         "opt_synchpos2=7000\n"
         "opt_slidescount=2\n"
         "[Effects]\n"
         "object global:group\n"
         "end\n"
         "object local:group\n"
         "end\n"
         "\n",
         "project mode, the project's own: checked where it is"},
    };
    for (const TApplyCase& k : cases) {
        // Each case runs twice from a fresh page, because the first run changes the project and
        // the catalogue files.
        for (bool ok : {true, false}) {
            SCOPED_TRACE(std::string(k.Why) + (ok ? ", Ok" : ", Cancel"));
            TPageCase c(k.ForSlides, {3000, 4000}, {false, true});
            AddOwnTransition(c);
            const UnicodeString ownName = OwnName(c);
            ASSERT_FALSE(ownName.empty());
            const UnicodeString name = UnicodeString(k.Name) == u"own" ? ownName : k.Name;
            const std::string projectBefore = ProjectText(c);
            const std::string userBefore = ReadAll(c.Dir / "effectuser.ini");
            // The dialogs record a choice differently: the slide options take the selected row,
            // while the project options take the entries' check marks. Selecting a row in project
            // mode would therefore keep nothing new.
            if (k.ForSlides) {
                c.Pick(name);
            } else {
                TEffectProp* e = c.Page->List->FindEffect(name);
                ASSERT_NE(e, nullptr);
                e->SetChecked(kEffectChecked);
                c.Page->List->Modified = true;
            }
            c.Page->SelectionChanged();
            // Follows the dialog's closing order: the preview is frozen and the group states are
            // saved for Ok and Cancel alike, and only then does Ok go on to apply and save.
            c.Page->Freeze();
            c.Page->SaveGroupStates();
            if (ok && c.Page->GetModified()) {
                c.Page->ApplyChanges();
                c.Page->SaveUserCatalogue();
            }
            const std::string projectAfter = ProjectText(c);
            if (!ok) {
                // Only the group states the dialog keeps either way.
                EXPECT_EQ(projectAfter.substr(0, projectAfter.find("[Effects]")),
                          projectBefore.substr(0, projectBefore.find("[Effects]")));
                EXPECT_EQ(ReadAll(c.Dir / "effectuser.ini"), userBefore);
                continue;
            }
            EXPECT_EQ(projectAfter, k.Project);
            // The user's transitions are all still there, and nothing else is.
            const std::string user = ReadAll(c.Dir / "effectuser.ini");
            EXPECT_NE(user.find("object mine:custom"), std::string::npos);
            EXPECT_NE(user.find("object gone:custom"), std::string::npos);
            // The list shows the store's and the user's transitions together, so a save that wrote
            // the working list as it stands would put "page" into the user's file.
            EXPECT_EQ(user.find("page"), std::string::npos);
        }
    }
}

TEST(PreviewLoop, LoopsFromBeforeTheTransitionToAfterItOrTheSlideEnd)
{
    struct Case { int32_t Start, Effect, Slide, From, To; const char* Why; };
    // The window runs from start - 800, but not below 0, to the earlier of start + effect + 800
    // and start + slide. First row: 5000 + 2000 + 800 = 7800, before the slide's end at 12000.
    // Second row: 7800 lies past the slide's end at 7000. In the last row both sums exceed the
    // largest 32-bit value, 2147483647, so they have to be formed in a wider type or capped.
    const Case cases[] = {
        {5000, 2000, 7000, 4200, 7800, "800 ms either side"},
        {5000, 2000, 2000, 4200, 7000, "the slide ends first"},
        {0, 2000, 5000, 0, 2800, "not before the show"},
        {2147483000, 2000, 2147483647, 2147482200, 2147483647, "no overflow at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // No expected value is -1, so an output the function failed to set would show.
        int32_t from = -1, to = -1;
        PreviewLoopWindow(c.Start, c.Effect, c.Slide, from, to);
        EXPECT_EQ(from, c.From);
        EXPECT_EQ(to, c.To);
    }
}

TEST(PreviewLoop, ASmallPanelGivesTheLeastViewerAndTheBarBelow)
{
    // Below the least size the panel no longer counts: the viewer stays 120 by 90 and the bar
    // starts right under it at 90, so the two reach 95 and stick out of a panel 40 high.
    const TPreviewLayout small = PreviewLayoutFor(50, 40, 1.0);
    EXPECT_EQ(small.ViewerWidth, 120);
    EXPECT_EQ(small.ViewerHeight, 90);
    EXPECT_EQ(small.BarHeight, 5);
    EXPECT_EQ(small.BarTop, 90);
    // The bar's 5 pixels scale to 7.5 and are cut to 7, and the viewer gets the rest of the
    // height, 300 - 7 = 293. The width is used in full.
    const TPreviewLayout big = PreviewLayoutFor(400, 300, 1.5);
    EXPECT_EQ(big.ViewerWidth, 400);
    EXPECT_EQ(big.ViewerHeight, 293);
    EXPECT_EQ(big.BarHeight, 7);
}


// ---- the remaining panel commands ----

// The working entry of name in the list's user catalogue (global) or the project's (local).
TEffectProp* Global(TPageCase& c, const char16_t* name)
{
    // Looks in the list's working copy, not in the page's UserCatalogue, which changes only with
    // ApplyChanges. The result is null when there is no such entry, and a pointer obtained earlier
    // is not to be used after a command that removes the entry.
    return c.Page->List->GlobalEffects->FindStoredEffect(name);
}
TEffectProp* Local(TPageCase& c, const char16_t* name)
{
    return c.Page->List->ProjectEffects->FindStoredEffect(name);
}
// Gives "1" for a transition touched since the page was loaded and an empty string for one that
// was not.
UnicodeString Changed(TPageCase& c, const UnicodeString& name)
{
    return TIniList::ReadString(c.Page->ChangedNames.Get(), name, u"");
}

// The language texts a test gives the program, dropped again at its end.
struct TLanguage {
    // Texts are looked up as "section/key", for example "Effects/GroupCustom". A text not in the
    // map falls back to the program's default. The map is moved into the function, which then owns
    // it for as long as the scope lasts.
    explicit TLanguage(std::map<std::u16string, std::u16string> texts)
        : Scope([texts = std::move(texts)](const UnicodeString& section,
                                            const UnicodeString& key, const UnicodeString& def) {
              auto it = texts.find(section + u"/" + key);
              return it == texts.end() ? def : UnicodeString(it->second);
          })
    {
    }
    test::TTranslationScope Scope;
};

// The file dialogs answer with a path (empty: cancelled) and remember what they proposed.
struct TScriptedFileDialog {
    // Takes over the program's file dialogs while it lives. The handler captures this, so the
    // object must not be copied or moved.
    test::TFileDialogScope Dialogs;
    UnicodeString Proposed, Filter;
    int32_t Runs = 0;
    explicit TScriptedFileDialog(const fs::path& answer)
    {
        const UnicodeString chosen = answer.empty() ? UnicodeString() : UTF8ToUnicode(answer.string());
        Dialogs = [this, chosen](TSaveDialog& d) {
            ++Runs;
            // The proposal has to be read before the answer is put in its place, since both use
            // the same field.
            Proposed = d.FileName;
            Filter = d.Filter;
            if (chosen.empty())
                return false;
            d.FileName = chosen;
            return true;
        };
    }
};

TEST(TransitionCommands, AMenuClickRunsItsCommand)
{
    TPageCase c(false, {3000}, {true});
    c.Page->List->SelectEffect(u"mine");
    // The caller owns the menu that FillContextMenu returns; Adopt takes it over without adding a
    // reference, so it is released at the end of the test.
    TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(c.Page->FillContextMenu());
    const std::vector<TMenuItemDesc> items = c.Page->ContextMenuItems();
    ASSERT_EQ(menu->Count(), int32_t(items.size()));
    for (int32_t i = 0; i < menu->Count(); ++i) {
        // The menu and the item list must match position by position, because a click is reported
        // by its position in the menu.
        EXPECT_EQ(menu->Items[i].Command, items[i].Command);
        EXPECT_EQ(menu->Items[i].Disabled, items[i].Disabled) << items[i].Command;
    }
    // The user clicks "Clone transition": the copy is listed and chosen.
    const int32_t clone = menu->IndexOfCommand(u"Menu_CopyTransition", false);
    ASSERT_GE(clone, 0);
    menu->Click(clone);
    TEffectProp* chosen = c.Page->List->GetSelectedEffect();
    ASSERT_TRUE(chosen);
    // The caption is the source's caption, a space and the translated suffix, with "copy" as the
    // suffix when the language has no text for it.
    EXPECT_EQ(chosen->GetValue(u"caption"), u"Mine copy") << "no EffectPrefix text: \"copy\"";
    EXPECT_NE(chosen->GetName(), u"mine");
    EXPECT_TRUE(c.Page->List->FindEffectNode(chosen->GetName()));
}

TEST(TransitionCommands, ACloneHasSlidesOfItsOwnAndBuiltInsAreNeverCloned)
{
    // The page loads the program's language first: the test's texts go over it.
    TPageCase c(false, {3000}, {true});
    TLanguage lang(std::map<std::u16string, std::u16string>{{u"Effects/EffectPrefix", u"(2)"}});
    TEffectProp* mine = Global(c, u"mine");
    mine->SetValue(u"key", u"checked");
    mine->SetValue(u"slide_1", u"minesl");
    // The second argument asks for the slide's section to be created when it is missing. The
    // marker written to it makes the slide recognisable in the copy.
    TIniSection* slide = mine->GetEffectObject(0, true);
    ASSERT_TRUE(slide);
    TIniList::WriteString(slide, u"marker", u"red");
    c.Page->List->SelectEffect(u"mine");
    ASSERT_TRUE(c.Page->ExecuteCommand("Menu_CopyTransition"));
    TEffectProp* copy = c.Page->List->GetSelectedEffect();
    ASSERT_TRUE(copy && copy != c.Page->List->FindEffect(u"mine"));
    EXPECT_EQ(copy->GetValue(u"caption"), u"Mine (2)");
    EXPECT_EQ(Changed(c, copy->GetName()), u"1");
    ASSERT_TRUE(copy->GetVariantSlide(0));
    // A clone needs a slide key of its own: with the same "minesl" in both, editing one
    // transition's slide would change the other's.
    EXPECT_NE(TIniItem::GetValue(copy->GetVariantSlide(0)), u"minesl") << "its own slide";
    TIniSection* copied = copy->GetEffectObject(0, false);
    ASSERT_TRUE(copied);
    EXPECT_EQ(TIniList::ReadString(copied, u"marker", u""), u"red");
    // Changes the copy after the contents were found equal. If the two shared a section, the
    // source would now read "blue" as well.
    TIniList::WriteString(copied, u"marker", u"blue");
    EXPECT_EQ(TIniList::ReadString(slide, u"marker", u""), u"red") << "the source keeps its slide";

    const int32_t before = c.Page->List->GlobalEffects->GetCount();
    c.Page->List->SelectEffect(u"push");
    EXPECT_FALSE(c.Page->ExecuteCommand("Menu_CopyTransition"));
    // The refusal sits in CloneTransition itself, not merely in the menu: called directly with a
    // built-in it returns an empty name and adds nothing.
    EXPECT_EQ(c.Page->CloneTransition(c.Page->List->FindEffect(u"push"), u"x"), u"");
    EXPECT_EQ(c.Page->List->GlobalEffects->GetCount(), before);
}

TEST(TransitionCommands, RenamingACategoryRenamesItInBothCatalogues)
{
    struct RenameCase { const char16_t* Typed; bool Ok; const char16_t* Group; const char* Why; };
    // Group is the name stored afterwards. The test derives from it whether anything should have
    // changed: any value other than "Old" means a rename.
    const RenameCase kCases[] = {
        {u"Shiny", true, u"Shiny", "renamed"},
        {u"my transitions", true, u"GroupCustom", "the translated custom caption stores the key"},
        {u"OLD", true, u"Old", "the same name in another case changes nothing"},
        {u"  ", true, u"Old", "an empty name changes nothing"},
        {u"Shiny", false, u"Old", "cancelled"},
    };
    for (const RenameCase& k : kCases) {
        SCOPED_TRACE(k.Why);
        TPageCase c(false, {3000}, {true});
        TLanguage lang(std::map<std::u16string, std::u16string>{{u"Effects/GroupCustom", u"My Transitions"}});
        // An entry in the project's catalogue beside the two in the user's, so that the category
        // spans both and the rename has to reach each of them.
        TEffectProp* own = c.Page->List->ProjectEffects->AddCustomEffect();
        own->SetValue(u"caption", u"Own");
        const UnicodeString ownName = own->GetName();
        for (TEffectProp* e : {Global(c, u"mine"), Global(c, u"gone"), own})
            e->SetValue(u"group", u"Old");
        c.Page->List->Rebuild();
        ASSERT_TRUE(FocusCategory(c, u"Old"));
        ASSERT_TRUE(Has(EnabledItems(c), "Menu_RenameCategoryName"));
        UnicodeString offered;
        // The text goes in as the proposal and comes out as the answer, so the proposal is
        // recorded before it is overwritten.
        c.Page->AskText = [&](UnicodeString& text, const UnicodeString&, const UnicodeString&) {
            offered = text;
            text = k.Typed;
            return k.Ok;
        };
        const bool changed = c.Page->ExecuteCommand("Menu_RenameCategoryName");
        EXPECT_EQ(offered, u"Old");
        const bool renamed = UnicodeString(k.Group) != u"Old";
        // Typing the same name in another case, or only blanks, counts as no change even though
        // the dialog was confirmed, so the command must return false and mark no names.
        EXPECT_EQ(changed, renamed);
        for (const UnicodeString& name : {UnicodeString(u"mine"), UnicodeString(u"gone"), ownName}) {
            TEffectProp* e = c.Page->List->FindEffect(name);
            ASSERT_TRUE(e) << UnicodeToUTF8(name);
            EXPECT_EQ(e->GetValue(u"group"), k.Group) << UnicodeToUTF8(name);
            EXPECT_EQ(Changed(c, name), renamed ? u"1" : u"") << UnicodeToUTF8(name);
        }
        EXPECT_EQ(Global(c, u"push")->GetValue(u"group"), u"GroupMotion");
    }
}

TEST(TransitionCommands, ACustomCategoryStoredUnderItsTranslatedCaptionGetsTheKeyBack)
{
    // The page loads the program's language first: the test's texts go over it.
    TPageCase c(false, {3000}, {true});
    // Matching here is exact, so "My transitions" is not taken for the caption "My Transitions".
    // Renaming is more lenient: there "my transitions", typed by the user, does stand for the
    // custom category.
    TLanguage lang(std::map<std::u16string, std::u16string>{{u"Effects/GroupCustom", u"My Transitions"}});
    Global(c, u"mine")->SetValue(u"group", u"My Transitions");
    Global(c, u"gone")->SetValue(u"group", u"My transitions");  // another case: left alone
    c.Page->NormaliseCustomGroups();
    EXPECT_EQ(Global(c, u"mine")->GetValue(u"group"), u"GroupCustom");
    EXPECT_EQ(Changed(c, u"mine"), u"1");
    EXPECT_EQ(Global(c, u"gone")->GetValue(u"group"), u"My transitions");
    EXPECT_EQ(Changed(c, u"gone"), u"");
}

TEST(TransitionCommands, APackageNameEndsInThePackageExtensionOnce)
{
    // Only the end of the name counts, in either case. "a.zip" keeps its own extension and gets
    // the package's after it, and "d.koveff.txt" gets it too, because its ".koveff" is not at the
    // end.
    const std::pair<const char16_t*, const char16_t*> kCases[] = {
        {u"/tmp/a.zip", u"/tmp/a.zip.koveff"},
        {u"/tmp/b.KOVEFF", u"/tmp/b.KOVEFF"},
        {u"/tmp/c", u"/tmp/c.koveff"},
        {u"/tmp/d.koveff.txt", u"/tmp/d.koveff.txt.koveff"},
    };
    for (const auto& [chosen, written] : kCases)
        EXPECT_EQ(TKOVProjEffectHelper::PackageFileName(chosen), written) << UnicodeToUTF8(chosen);
}

TEST(TransitionCommands, ExportThenImportAsksAboutEachClash)
{
    TPageCase c(false, {3000}, {true});
    c.Page->DialogFilter = [](bool import) { return import ? u"import|*.*" : u"export|*.koveff"; };
    // The category of the user's two transitions, exported from its row.
    ASSERT_TRUE(FocusCategory(c, u"GroupCustom"));
    {
        TScriptedFileDialog save(c.Dir / "pack.zip");
        // The return value tells whether the list changed, not whether the command succeeded. An
        // export writes a file and leaves the list alone, so false is right here.
        EXPECT_FALSE(c.Page->ExecuteCommand("Menu_ExportGroupTransition")) << "the list is as it was";
        EXPECT_EQ(save.Runs, 1);
        EXPECT_EQ(save.Proposed, u"GroupCustom") << "several: named after their category";
        EXPECT_EQ(save.Filter, u"export|*.koveff");
    }
    // The package extension was added to the chosen name, and nothing was written under the name
    // without it.
    ASSERT_TRUE(fs::exists(c.Dir / "pack.zip.koveff"));
    EXPECT_FALSE(fs::exists(c.Dir / "pack.zip"));
    {
        TScriptedFileDialog cancelled{fs::path()};
        c.Page->List->SelectEffect(u"mine");
        EXPECT_FALSE(c.Page->ExecuteCommand("Menu_ExportTransition"));
        EXPECT_EQ(cancelled.Proposed, u"Mine") << "one: named after its caption";
    }
    // Both are in the catalogue already: each import asks; 1 skips, 0 replaces.
    for (int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer);
        // The caption is changed away from the packaged one so that the outcome shows: "Mine" can
        // come back only by replacing, "Edited" stays only by skipping.
        Global(c, u"mine")->SetValue(u"caption", u"Edited");
        // Forgets the marks left by earlier steps, so that a mark found below was set by this
        // import.
        c.Page->ChangedNames->Clear();
        c.Asked.clear();
        c.Answer = answer;
        TScriptedFileDialog open(c.Dir / "pack.zip.koveff");
        const bool changed = c.Page->ExecuteCommand("Menu_ImportTransition");
        EXPECT_EQ(open.Filter, u"import|*.*");
        EXPECT_EQ(c.Asked.size(), 2u);
        // A failed EXPECT does not end the test, so the guard keeps front() from being called on
        // an empty vector.
        if (!c.Asked.empty()) {
            EXPECT_EQ(c.Asked.front(), u"?Import transition already exists. Replace it?");
        }
        EXPECT_EQ(changed, answer == 0);
        EXPECT_EQ(Global(c, u"mine")->GetValue(u"caption"), answer == 0 ? u"Mine" : u"Edited");
        EXPECT_EQ(Changed(c, u"mine"), answer == 0 ? u"1" : u"");
    }
    EXPECT_TRUE(Global(c, u"gone"));
    EXPECT_FALSE(Global(c, u"push")->GetValue(u"caption").empty());
    // Into a catalogue without them: no question, both listed, the first chosen.
    ASSERT_TRUE(c.Page->RemoveCategory(u"GroupCustom") == 2);
    c.Asked.clear();
    TScriptedFileDialog open(c.Dir / "pack.zip.koveff");
    ASSERT_TRUE(c.Page->ExecuteCommand("Menu_ImportTransition"));
    EXPECT_TRUE(c.Asked.empty());
    EXPECT_TRUE(Global(c, u"mine") && Global(c, u"gone"));
    ASSERT_TRUE(c.Page->List->GetSelectedEffect());
    EXPECT_TRUE(c.Page->List->FindEffectNode(u"gone"));
}

TEST(TransitionCommands, MovingBetweenTheProjectAndTheUsersCatalogueReachesTheFilesOnApply)
{
    TPageCase c(false, {3000}, {true});
    c.Page->List->SelectEffect(u"mine");
    std::vector<std::string> on = EnabledItems(c);
    // The two move commands exclude each other: which one is offered depends on the catalogue the
    // selected entry lies in.
    EXPECT_TRUE(Has(on, "Menu_MoveToLocal"));
    EXPECT_FALSE(Has(on, "Menu_MoveToGlobal"));
    ASSERT_TRUE(c.Page->ExecuteCommand("Menu_MoveToLocal"));
    // A move, not a copy: the entry leaves the user's working catalogue as it enters the
    // project's, keeping its name, values and selection.
    EXPECT_FALSE(Global(c, u"mine"));
    ASSERT_TRUE(Local(c, u"mine"));
    EXPECT_EQ(Local(c, u"mine")->GetValue(u"caption"), u"Mine");
    ASSERT_TRUE(c.Page->List->GetSelectedEffect());
    EXPECT_EQ(c.Page->List->GetSelectedEffect()->GetName(), u"mine");
    on = EnabledItems(c);
    EXPECT_FALSE(Has(on, "Menu_MoveToLocal"));
    EXPECT_TRUE(Has(on, "Menu_MoveToGlobal"));
    // Built-ins never move.
    c.Page->List->SelectEffect(u"push");
    EXPECT_FALSE(c.Page->ExecuteCommand("Menu_MoveToLocal"));
    EXPECT_FALSE(Local(c, u"push"));

    c.Page->ApplyChanges();
    // The entry stays in the project although no slide uses it and it is not checked, because
    // after the move no other catalogue holds it.
    EXPECT_TRUE(c.Project->Effects->FindStoredEffect(u"mine"));
    EXPECT_FALSE(c.Page->UserCatalogue->FindStoredEffect(u"mine"));
    EXPECT_TRUE(c.Page->UserCatalogue->FindStoredEffect(u"gone"));

    // And back.
    c.Page->List->SelectEffect(u"mine");
    ASSERT_TRUE(c.Page->ExecuteCommand("Menu_MoveToGlobal"));
    EXPECT_TRUE(Global(c, u"mine"));
    // Gone from the project's working list at once, but the project itself follows only with the
    // ApplyChanges below.
    EXPECT_FALSE(Local(c, u"mine"));
    c.Page->ApplyChanges();
    EXPECT_TRUE(c.Page->UserCatalogue->FindStoredEffect(u"mine"));
    EXPECT_FALSE(c.Project->Effects->FindStoredEffect(u"mine")) << "unused and in the user's store";
}

TEST(TransitionCommands, RemovalAsksFirstAndChoosesTheNeighbour)
{
    TPageCase c(false, {3000}, {true});
    TFrameList* rows = c.Page->List->EffectList->List;
    // The last transition row of the list (the project's divider follows it), and the
    // transition row above it.
    int32_t last = rows->GetCount() - 1;
    TEffectProp* victim = nullptr;
    // Walks up from the last row to the first one that is a transition. The step down still runs
    // once after the hit: if row 6 is found, last is already 5 when the loop ends, so the line
    // after the loop adds it back.
    for (; last > 0 && !victim; --last) {
        rows->SetActiveControl(rows->GetItem(last));
        victim = c.Page->List->GetSelectedEffect();
    }
    ++last;
    ASSERT_TRUE(victim && !c.Page->IsBuiltin(victim->GetName())) << "a user transition is last";
    const UnicodeString name = victim->GetName();
    // Focuses the row above to learn its name, then returns to the victim, because the command
    // acts on the focused row. Both names are copied, since the removal destroys one entry and the
    // rows change.
    rows->SetActiveControl(rows->GetItem(last - 1));
    TEffectProp* above = c.Page->List->GetSelectedEffect();
    ASSERT_TRUE(above) << "a transition row above it";
    const UnicodeString aboveName = above->GetName();
    rows->SetActiveControl(rows->GetItem(last));

    c.Answer = 1;  // Cancel
    EXPECT_FALSE(c.Page->ExecuteCommand("RemoveTransition"));
    EXPECT_TRUE(c.Page->List->FindEffect(name));
    // A cancelled removal has asked exactly once and left the entry in place. The answer 0 then
    // lets the same command go through.
    EXPECT_EQ(c.Asked.size(), 1u);
    c.Answer = 0;
    ASSERT_TRUE(c.Page->ExecuteCommand("RemoveTransition"));
    EXPECT_FALSE(c.Page->List->FindEffect(name));
    EXPECT_EQ(Changed(c, name), u"1");
    ASSERT_TRUE(c.Page->List->GetSelectedEffect());
    // No transition follows the removed one, so the selection moves to the one above instead of
    // being left empty.
    EXPECT_EQ(c.Page->List->GetSelectedEffect()->GetName(), aboveName);
}

TEST(TransitionCommands, ATransitionCreatedForTheProjectIsFiledThere)
{
    TPageCase c(false, {3000}, {true});
    UnicodeString made;
    c.Page->RunEffectDialog = [&](TKOVNewEffectDlg& dlg, TEffectProp* entry, int32_t& store) {
        made = entry->GetName();
        return dlg.Execute(entry, 2000, store, [&] {
            auto* row = dynamic_cast<TOptionsProp*>(dlg.List->FindControl(u"storelist"));
            // An ASSERT is not possible in a function that returns a value, so the missing row is
            // reported here and the check after it avoids using a null pointer.
            EXPECT_TRUE(row);
            if (row)
                row->SetText(u"1");  // "EffStore_Project"
            return true;
        });
    };
    ASSERT_TRUE(c.Page->ExecuteCommand("Menu_CreateTransition"));
    // The entry is checked in the working lists first: the catalogue chosen in the dialog decides
    // where it is filed, and the mark in ChangedNames is set under its name either way.
    EXPECT_FALSE(c.Page->List->GlobalEffects->FindStoredEffect(made));
    EXPECT_TRUE(c.Page->List->ProjectEffects->FindStoredEffect(made));
    EXPECT_EQ(Changed(c, made), u"1");
    c.Page->ApplyChanges();
    // The new entry is neither used by a slide nor known to the store or the user's catalogue, so
    // the project has the one copy and Ok has to keep it there.
    EXPECT_TRUE(c.Project->Effects->FindStoredEffect(made)) << "touched names reach the files";
    EXPECT_FALSE(c.Page->UserCatalogue->FindStoredEffect(made));
}

}  // namespace
}  // namespace kov
