/*
 * Builds zip archive trees in memory from paths with backslashes and checks the names, parents,
 * counts and states found in them. The archive acts as the root: adding an item makes the folders
 * missing on its path, and later lookups go down from there. State changes are made on a folder or
 * an item and read back from the items below. The last test drives a progress object to its total.
 */
#include "KovTest.h"
#include "OsText.h"
#include "qxArchive.h"
#include "qyZipArchiver.h"

namespace kov {
namespace {

TEST(ArchiveModel, AddItemMakesTheFoldersOnTheWay)
{
    test::TLeakCheck leaks;
    auto zip = New<TZipArchive>();
    TArchItem* c = zip->AddItem(u"a\\b\\c.txt", 10);
    TArchItem* a = zip->FindChildFolder(u"a");
    ASSERT_TRUE(a);
    TArchItem* b = a->FindChildFolder(u"b");
    ASSERT_TRUE(b);
    EXPECT_EQ(a->FullPath, u"a");
    EXPECT_EQ(b->FullPath, u"a\\b");
    EXPECT_TRUE(a->IsFolder() && b->IsFolder());
    EXPECT_EQ(c->FullPath, u"a\\b\\c.txt");
    EXPECT_EQ(c->Name, u"c.txt");
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(c->Attributes(), aaAdded);
    EXPECT_EQ(c->State, asNewData);
    EXPECT_EQ(c->NewDataSize, 10);
    // The same path again: a second item of that name in the same folder.
    TArchItem* c2 = zip->AddItem(u"a\\b\\c.txt", 5);
    EXPECT_NE(c, c2);
    EXPECT_EQ(b->GetCount(), 2);
    EXPECT_EQ(zip->FindItem(u"a\\b", TFindItemMode::Folder), b);
}

TEST(ArchiveModel, StatesSpreadToEverythingBelow)
{
    auto zip = New<TZipArchive>();
    TArchItem* x = zip->AddItem(u"f\\x", 1);
    TArchItem* y = zip->AddItem(u"f\\g\\y", 1);
    TArchItem* f = zip->FindChildFolder(u"f");
    f->Select();
    EXPECT_TRUE((x->State & asSelected) && (y->State & asSelected));
    f->ClearState(TArchStateKind::Selected);
    EXPECT_FALSE((x->State | y->State) & asSelected);
    x->Delete();
    EXPECT_EQ(x->State, asDeleted) << "deleting drops the pending new data";
    x->SetNewData(3);
    EXPECT_EQ(x->State, asNewData) << "new data revive it";
    // Only marks the folder and what is below it; the purge on the next line takes them out of the
    // tree. The revived x stays, hence one item and no folder left in f.
    f->FindChildFolder(u"g")->Delete();
    zip->PurgeDeletedTree();
    EXPECT_EQ(f->GetCount(), 1);
    EXPECT_EQ(f->GetFolderCount(), 0);
    EXPECT_EQ(zip->AddItem(u"f\\g\\z", 1)->GetParent()->FullPath, u"f\\g") << "made again";
}

TEST(ArchiveModel, NamesCompareWithoutCaseUnlessAsked)
{
    auto zip = New<TZipArchive>();
    zip->AddItem(u"Docs\\Readme", 1);
    EXPECT_TRUE(zip->FindChildFolder(u"DOCS"));
    EXPECT_TRUE(zip->FindChildFolder(u"docs")->FindChildItem(u"README"));
    // The switch applies to folders already in the tree, not just to those added later.
    zip->IgnoreCase = false;
    EXPECT_FALSE(zip->FindChildFolder(u"DOCS"));
    EXPECT_TRUE(zip->FindChildFolder(u"Docs"));
    // Many folders are found through the index, first match first.
    for (int i = 0; i < 100; ++i)
        zip->FindItem(u"Dir" + FromOsText(std::to_string(i)) + u"\\f", TFindItemMode::Add);
    EXPECT_EQ(zip->FindChildFolder(u"Dir57")->FullPath, u"Dir57");
    EXPECT_FALSE(zip->FindChildFolder(u"dir57"));
    // Switched back with 101 folders present, so the lookup must follow the new setting and not
    // one fixed when the folders were added.
    zip->IgnoreCase = true;
    EXPECT_EQ(zip->FindChildFolder(u"dir57")->FullPath, u"Dir57");
}

TEST(ArchiveModel, RefusesPathsDeeperThanTheLimit)
{
    auto zip = New<TZipArchive>();
    UnicodeString deep;
    // One folder more than the limit, with the file name still to follow.
    for (int i = 0; i < kMaxArchivePathDepth + 1; ++i)
        deep += u"d\\";
    deep += u"f";
    EXPECT_THROW(zip->AddItem(deep, 1), EArchiveError);
    // The refusal leaves nothing behind, not even the first folders of the path.
    EXPECT_EQ(zip->GetCount(), 0);
}

TEST(ArchiveModel, ProgressFinishesAtItsTotal)
{
    auto p = New<TArchiveProgress>();
    int changes = 0;
    p->OnChange = [&](TArchiveProgress&) { ++changes; };
    p->SetTotal(100);
    p->SetPosition(40);
    p->Finish();
    EXPECT_EQ(p->Position, 100);
    p->Finish();
    // SetTotal, SetPosition and the first Finish report one change each. The second Finish finds
    // the position at 100 and reports none.
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace kov
