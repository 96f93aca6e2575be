// The file list's items without a window: merging refreshes, the ".." item, filters, the five
// sorts, the typed search, stale listings, going up, focus and selection across refreshes,
// rename and copying another list.
#include "FileListSupport.h"
#include "qxAsyncFileBrowser2.h"
#include "qxFileListView3.h"
#include "qxFileMasks.h"
#include "qxUTF8.h"
#include <filesystem>
#include <vector>

namespace kov::filelisttest {
namespace {

namespace fs = std::filesystem;

// Plays the window and the lister for a file list model, so that each listing arrives exactly when
// a test wants it. The fixture's hooks record the folders asked for, hand out numbered controls
// and note scroll restores, while Answer builds a list and passes it to OnListing. SetFolder or
// Refresh comes first, because Answer stamps the list with the key of the current request. Tests
// then read names, focus, selection and controls back from the model. Two tests outside the
// fixture check date texts and a model working on a real folder.
struct Entry {
    const char* Name;
    bool Folder = false;
    int64_t Size = 0;
    uint16_t Day = 1;  // of January 2024
    uint16_t Attributes = 0;
};

class FileListModel : public testing::Test {
protected:
    // The hooks must be in place before SetFolder, which asks for a listing at once. Change
    // watching is off because the folders are mostly invented, such as /r/, and only the tests
    // should trigger a refresh.
    void SetUp() override
    {
        Model = New<TFileListModel>();
        Model->WatchChanges = false;
        // Time stands still unless a test adds to NowMs, which makes the pauses of the typed
        // search exact.
        Model->Clock = [this] { return NowMs; };
        // The request is only recorded. Nothing is listed until the test calls Answer, so the
        // state between asking and receiving can be checked too.
        Model->OnListFolder = [this](TFileListModel*, const UnicodeString& folder) {
            Requests.push_back(folder);
        };
        Model->CreateControl = [this](TFileItemData*) {
            auto control = New<TRefObject>();
            control->DebugName = UTF8ToUnicode(std::to_string(++Created));  // freed memory is reused
            return control;
        };
        Model->RestoreScroll = [this](TPoint p) { Restored.push_back(p); };
    }
    // Answers the latest request (or key) with entries.
    void Answer(const std::vector<Entry>& entries, const UnicodeString* key = nullptr)
    {
        auto list = New<TThreadFileList>();
        // The model takes a listing by its key. Leaving key out answers the current request;
        // passing one saved earlier plays a listing that comes too late.
        list->Key = key ? *key : Model->GetRequestKey();
        for (const Entry& e : entries) {
            auto info = New<TFileInfoEx>();
            info->Params.Name = UTF8ToUnicode(e.Name);
            info->Params.IsFolder = e.Folder;
            info->Params.Size = e.Size;
            info->Params.Modified.Year = 2024;
            info->Params.Modified.Month = 1;
            // Folders get the same date whatever the entry says, so a sort by date has only their
            // names to tell them apart.
            info->Params.Modified.Day = e.Folder ? 1 : e.Day;
            info->Params.Attributes = e.Attributes;
            // Detach gives the reference up to the list, which holds the item from here on.
            list->Add(info.Detach());
        }
        TRefObject* item = list.Get();
        Model->OnListing(kListingDone, item);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Model->GetCount(); ++i)
            names.push_back(UnicodeToUTF8(Model->GetItem(i)->Name));
        return names;
    }
    // Gives null when no item has the name. The pointer belongs to the model, and an item that a
    // refresh replaces or drops must not be used through it afterwards.
    TFileItemData* Item(const char* name) const
    {
        for (int32_t i = 0; i < Model->GetCount(); ++i)
            if (Model->GetItem(i)->Name == UTF8ToUnicode(name))
                return Model->GetItem(i);
        return nullptr;
    }

    TRef<TFileListModel> Model;
    std::vector<UnicodeString> Requests;
    std::vector<TPoint> Restored;
    int Created = 0;
    int64_t NowMs = 100000;
};

using NameList = std::vector<std::string>;

TEST_F(FileListModel, ARefreshKeepsTheControlsOfUnchangedItemsOnly)
{
    Model->SetFolder(u"/r/");
    Answer({{"a.jpg", false, 10}, {"b.jpg", false, 20}, {"d.jpg", false, 5}, {"sub", true}});
    ASSERT_EQ(Names(), (NameList{"..", "sub", "a.jpg", "b.jpg", "d.jpg"}));
    auto id = [&](const char* name) { return Item(name)->GetControl()->DebugName; };
    const UnicodeString a = id("a.jpg"), sub = id("sub"), b = id("b.jpg");
    TFileItemData* itemA = Item("a.jpg");
    // Taken after the first listing, so the difference counts only what the refresh makes. Of the
    // second answer, a.jpg and sub match what was there, b.jpg went from 20 to 21 bytes, c.jpg is
    // new and d.jpg is gone.
    const int before = Created;
    Model->Refresh();
    Answer({{"a.jpg", false, 10}, {"b.jpg", false, 21}, {"c.jpg", false, 1}, {"sub", true}});
    EXPECT_EQ(Names(), (NameList{"..", "sub", "a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(Item("a.jpg"), itemA) << "the same item";
    EXPECT_EQ(id("a.jpg"), a) << "the same control, with its picture";
    EXPECT_EQ(id("sub"), sub);
    EXPECT_NE(id("b.jpg"), b) << "its size changed";
    EXPECT_EQ(Item("b.jpg")->Size, 21);
    EXPECT_EQ(Created - before, 3) << "the changed file, the new file and a new \"..\"";
}

TEST_F(FileListModel, OnlyFoldersWithAParentHaveTheUpItemFirst)
{
    struct Case {
        const char16_t* Folder;
        TSortType Sort;
        bool Ascending;
        const char* First;  // empty: no ".."
        const char* Why;
    };
    const Case cases[] = {
        {u"/", stName, true, "", "the root has no parent"},
        {u"/a/", stName, true, "..", "a folder of the root"},
        {u"/a/b", stSize, false, "..", "first whatever the sort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Each case starts with a new model in place of the one from SetUp, which loses the
        // fixture's hooks. That is why watching is turned off and the listing hook set again
        // before SetFolder.
        Model = New<TFileListModel>();
        Model->WatchChanges = false;
        Model->OnListFolder = [](TFileListModel*, const UnicodeString&) {};
        Model->SetSortType(c.Sort);
        Model->SetSortAscending(c.Ascending);
        Model->SetFolder(c.Folder);
        Answer({{"x.jpg", false, 5}, {"a", true}});
        ASSERT_GT(Model->GetCount(), 0);
        EXPECT_EQ(UnicodeToUTF8(Model->GetItem(0)->Name), *c.First ? c.First : "a");
        int ups = 0;
        for (int32_t i = 0; i < Model->GetCount(); ++i)
            ups += Model->GetItem(i)->IsUpItem();
        EXPECT_EQ(ups, *c.First ? 1 : 0);
        if (*c.First) {
            // The up item carries the parent's path with a slash at the end: "/" for /a/, and
            // "/a/" for /a/b, although that folder was given without its last slash.
            EXPECT_EQ(Model->GetItem(0)->FullPath, u"/" + (c.Folder == UnicodeString(u"/a/") ? UnicodeString() : UnicodeString(u"a/")));
        }
    }
}

TEST_F(FileListModel, FiveSortsEachWayKeepFoldersFirst)
{
    struct Case {
        TSortType Sort;
        bool Ascending;
        NameList Order;
    };
    // Ascending means largest first for size and newest first for dates: img2.jpg with 30 bytes
    // leads by size, and img10.jpg of day 3 by date. a.png and b.gif tie on both and fall back to
    // their names. Descending turns the whole order round within folders and within files, ties
    // included, but folders stay on top. The entries carry no EXIF date, so stExifDate gives the
    // same orders as stDate.
    const Case cases[] = {
        {stName, true, {"F2", "F10", "a.png", "b.gif", "img2.jpg", "img10.jpg"}},
        {stName, false, {"F10", "F2", "img10.jpg", "img2.jpg", "b.gif", "a.png"}},
        {stExt, true, {"F2", "F10", "b.gif", "img2.jpg", "img10.jpg", "a.png"}},
        {stExt, false, {"F10", "F2", "a.png", "img10.jpg", "img2.jpg", "b.gif"}},
        {stSize, true, {"F2", "F10", "img2.jpg", "a.png", "b.gif", "img10.jpg"}},
        {stSize, false, {"F10", "F2", "img10.jpg", "b.gif", "a.png", "img2.jpg"}},
        {stDate, true, {"F2", "F10", "img10.jpg", "img2.jpg", "a.png", "b.gif"}},
        {stDate, false, {"F10", "F2", "b.gif", "a.png", "img2.jpg", "img10.jpg"}},
        {stExifDate, true, {"F2", "F10", "img10.jpg", "img2.jpg", "a.png", "b.gif"}},
        {stExifDate, false, {"F10", "F2", "b.gif", "a.png", "img2.jpg", "img10.jpg"}},
    };
    Model->SetFolder(u"/");
    Answer({{"img10.jpg", false, 10, 3}, {"F10", true}, {"a.png", false, 20, 1},
            {"img2.jpg", false, 30, 2}, {"b.gif", false, 20, 1}, {"F2", true}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << int(c.Sort) << (c.Ascending ? " up" : " down"));
        // One answer serves all cases: a change of sort or direction reorders the items already
        // held, without another listing.
        Model->SetSortType(c.Sort);
        Model->SetSortAscending(c.Ascending);
        EXPECT_EQ(Names(), c.Order);
    }
}

TEST_F(FileListModel, MasksFilterFilesAndABadMaskRaisesOnceAndShowsAll)
{
    Model->SetFolder(u"/");
    // The hidden file carries kShowHidden as its attribute, the same bit that SetFlags takes. It
    // is shown only while that bit is in the model's flags.
    Answer({{"a.JPG"}, {"b.png"}, {".h.jpg", false, 0, 1, kShowHidden}, {"dir", true}});
    // The mask ignores case, so a.JPG passes *.jpg. It applies to files alone, and dir stays in
    // the list.
    Model->SetMask(u"*.jpg");
    EXPECT_EQ(Names(), (NameList{"dir", "a.JPG"}));
    Model->SetFlags(kShowHidden);
    EXPECT_EQ(Names(), (NameList{"dir", ".h.jpg", "a.JPG"}));
    // The blank after the semicolon makes the mask invalid. The exception leaves the model usable:
    // the list is already rebuilt without a mask, and .h.jpg is still there because the flags did
    // not change.
    EXPECT_THROW(Model->SetMask(u"*.jpg; "), EFileMaskParsing);
    EXPECT_EQ(Names(), (NameList{"dir", ".h.jpg", "a.JPG", "b.png"})) << "as with no mask";
    // The bad mask is still set, but it was reported once. Neither new flags, a refresh with its
    // listing, nor setting the same text again raises a second time.
    EXPECT_NO_THROW(Model->SetFlags(0));
    EXPECT_NO_THROW(Model->Refresh());
    EXPECT_NO_THROW(Answer({{"a.JPG"}, {"b.png"}}));
    EXPECT_NO_THROW(Model->SetMask(u"*.jpg; "));
    EXPECT_EQ(Names(), (NameList{"a.JPG", "b.png"}));
}

TEST_F(FileListModel, TypedSearchExtendsThePrefixWithinHalfASecond)
{
    Model->SetFolder(u"/");
    Answer({{"bar"}, {"boat"}, {"bob"}, {"cat"}, {"x1"}});
    // With nothing focused the search begins at the top, so b finds bar, the first match.
    Model->FocusIndex(-1);
    auto focused = [&] { return Model->GetFocusedItem() ? UnicodeToUTF8(Model->GetFocusedItem()->Name) : ""; };
    EXPECT_TRUE(Model->HandleKey(kKeyChar, u'b', 0));
    EXPECT_EQ(focused(), "bar");
    NowMs += 100;
    // Only 100 ms have passed, so o extends the prefix to "bo". The bar item no longer fits and
    // the focus moves on to boat.
    Model->HandleKey(kKeyChar, u'o', 0);
    EXPECT_EQ(focused(), "boat") << "bo, after the item b found";
    // With the command modifier n repeats the search for "bo" from the focused item instead of
    // joining the prefix. The next step, from bob, finds nothing below and comes round to boat, as
    // bar does not match.
    Model->HandleKey(kKeyDown, u'n', kCommandModifier);
    EXPECT_EQ(focused(), "bob");
    Model->HandleKey(kKeyChar, u'N', kCommandModifier);
    EXPECT_EQ(focused(), "boat") << "wraps to the top";
    // 600 ms is more than the half second allowed, so c stands alone; joined to the old prefix it
    // would be "boc", which fits no name.
    NowMs += 600;
    Model->HandleKey(kKeyChar, u'c', 0);
    EXPECT_EQ(focused(), "cat") << "a pause starts a new prefix";
    NowMs += 600;
    Model->HandleKey(kKeyChar, u'z', 0);
    EXPECT_EQ(focused(), "cat") << "no name starts with z";
    // False tells the caller that the key was not used here. A letter that merely finds nothing,
    // like z before, leaves the focus where it was.
    EXPECT_FALSE(Model->HandleKey(kKeyChar, u'1', 0)) << "digits never search";
    EXPECT_FALSE(Model->HandleKey(kKeyChar, u'X', 1)) << "nor shifted characters";
    EXPECT_EQ(focused(), "cat");
}

TEST_F(FileListModel, AListingForAFolderLeftBehindIsIgnored)
{
    Model->SetFolder(u"/a/");
    // The key has to be saved before the second SetFolder, which replaces it. The late listing is
    // refused whole: not even a ".." item appears until the answer for /b/ arrives.
    const UnicodeString oldKey = Model->GetRequestKey();
    Model->SetFolder(u"/b/");
    Answer({{"old.jpg"}}, &oldKey);
    EXPECT_EQ(Model->GetCount(), 0);
    Answer({{"new.jpg"}});
    EXPECT_EQ(Names(), (NameList{"..", "new.jpg"}));
}

TEST_F(FileListModel, AnUnreadableFolderShowsOnlyTheUpItem)
{
    Model->SetFolder(u"/a/");
    // A failed listing comes without a list, so OnListing must cope with null. The up item is
    // still made, which leaves the user a way out of the folder.
    TRefObject* none = nullptr;
    Model->OnListing(kListingUnreadable, none);
    EXPECT_EQ(Names(), (NameList{".."}));
}

TEST_F(FileListModel, BackspaceGoesUpAndFocusesTheFolderLeft)
{
    Model->SetFolder(u"/r/sub/");
    Answer({{"x.jpg"}});
    // Character 8 is backspace. The model asks for the parent and remembers the folder it came
    // from; only when the parent's listing arrives can that folder be found, focused and selected.
    EXPECT_TRUE(Model->HandleKey(kKeyChar, 8, 0));
    ASSERT_EQ(Requests.back(), u"/r/");
    Answer({{"a", true}, {"sub", true}, {"z", true}, {"x.jpg"}});
    ASSERT_TRUE(Model->GetFocusedItem());
    EXPECT_EQ(Model->GetFocusedItem()->FullPath, u"/r/sub/");
    EXPECT_TRUE(Model->GetFocusedItem()->Selected);
    EXPECT_TRUE(Restored.empty()) << "a new folder starts at the top";
}

TEST_F(FileListModel, ARefreshKeepsFocusSelectionAndScroll)
{
    Model->SetFolder(u"/r/");
    Answer({{"a.jpg"}, {"b.jpg"}, {"c.jpg"}});
    Model->FocusIndex(Model->IndexOf(Item("b.jpg")));
    Item("a.jpg")->Selected = Item("b.jpg")->Selected = true;
    Model->ScrollPos = {0, 300};
    Model->Refresh();
    // The new a0.jpg pushes b.jpg from index 2 to 3, counting the up item as 0. Focus and
    // selection therefore have to follow the item and not its position.
    Answer({{"a.jpg"}, {"a0.jpg"}, {"b.jpg"}, {"c.jpg"}});
    ASSERT_TRUE(Model->GetFocusedItem());
    EXPECT_EQ(UnicodeToUTF8(Model->GetFocusedItem()->Name), "b.jpg");
    EXPECT_EQ(Model->GetSelectedCount(), 2);
    EXPECT_TRUE(Item("a.jpg")->Selected);
    // Just one restore is expected, from the refresh. The first listing of the folder must not
    // cause one.
    ASSERT_EQ(Restored.size(), 1u);
    EXPECT_EQ(Restored[0].Y, 300);
}

TEST_F(FileListModel, SelectAllLeavesTheUpItemOut)
{
    Model->SetFolder(u"/r/");
    Answer({{"a.jpg"}, {"d", true}});
    // The list holds three items with the up item at index 0; the file and the folder make the two
    // selected.
    EXPECT_TRUE(Model->HandleKey(kKeyDown, u'a', kCommandModifier));
    EXPECT_FALSE(Model->IsSelected(0));
    EXPECT_EQ(Model->GetSelectedCount(), 2);
}

TEST_F(FileListModel, RenameRefusesBadNamesAndNeverReplacesAFile)
{
    test::TTempFolder temp;
    // The sizes differ on purpose: if the rename to b replaced that file, its length would drop
    // from 2 to 1 and the check below would show it.
    WriteBytes(temp.Path() / "a.jpg", 1);
    WriteBytes(temp.Path() / "b.jpg", 2);
    struct Case {
        // A string with its own length is needed here, because the NUL case holds three characters
        // and a plain pointer would end after the x.
        std::u16string Text;
        bool Renamed;
        const char* ErrorStart;
        const char* Why;
    };
    // The case that succeeds has to stay last. Every round looks up a.jpg again, and after the
    // rename to c.jpg that item is no longer found.
    const Case cases[] = {
        {u"", false, "A name is needed", "empty"},
        {u".", false, "\".\" and \"..\"", "dot"},
        {u"..", false, "\".\" and \"..\"", "dot dot"},
        {u"x/y", false, "A name cannot hold \"/\"", "a separator"},
        {std::u16string(u"x\0y", 3), false, "A name cannot hold the NUL", "NUL"},
        {u"b", false, "\"a.jpg\" cannot be renamed to \"b.jpg\": a file of that name exists",
         "never over another file"},
        {u"c", true, "", "a free name"},
    };
    Model->SetFolder(UTF8ToUnicode(temp.Path().string()));
    Answer({{"a.jpg"}, {"b.jpg"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TFileItemData* item = Item("a.jpg");
        ASSERT_TRUE(item);
        UnicodeString edit, error;
        ASSERT_TRUE(Model->BeginRename(Model->IndexOf(item), edit));
        // The edit text leaves the extension out, and ApplyRename puts it back. That is how typing
        // b runs into the existing b.jpg and typing c gives c.jpg.
        EXPECT_EQ(edit, u"a");
        EXPECT_TRUE(Model->IsRenaming());
        EXPECT_EQ(Model->ApplyRename(c.Text, error), c.Renamed);
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the message. The success case has an empty start, which fits any text.
        EXPECT_EQ(UnicodeToUTF8(error).rfind(c.ErrorStart, 0), 0u) << UnicodeToUTF8(error);
        // An attempt ends the renaming whether it worked or not, so each round has to call
        // BeginRename again.
        EXPECT_FALSE(Model->IsRenaming());
        if (!c.Renamed) {
            EXPECT_EQ(item->FullPath, temp / "a.jpg");
            EXPECT_TRUE(fs::exists(temp.Path() / "a.jpg"));
            EXPECT_EQ(fs::file_size(temp.Path() / "b.jpg"), 2u);
        } else {
            // The same item object lives on with its new path, so the pointer fetched before the
            // rename is still good here.
            EXPECT_EQ(item->FullPath, temp / "c.jpg");
            EXPECT_FALSE(fs::exists(temp.Path() / "a.jpg"));
            EXPECT_TRUE(fs::exists(temp.Path() / "c.jpg"));
        }
    }
    UnicodeString edit;
    EXPECT_FALSE(Model->BeginRename(0, edit)) << "not the \"..\" item";
}

TEST_F(FileListModel, AssignFromCopiesControlsWithoutLoadingPictures)
{
    Model->SetFolder(u"/r/");
    Answer({{"a.jpg"}, {"b.jpg"}, {"d", true}});
    // Folders come first, so index 2 is a.jpg, after the up item and d.
    Model->FocusIndex(2);
    Model->SetSelected(2, true);
    auto copy = New<TFileListModel>();
    int created = 0, copied = 0;
    copy->CreateControl = [&](TFileItemData*) {
        ++created;
        return New<TRefObject>();
    };
    // Returning a shared reference instead of a new object lets the loop below compare control
    // pointers directly. The hook runs once per item, the up item included, so four times here.
    copy->CopyControl = [&](TRefObject* c) {
        ++copied;
        return TRef<TRefObject>::Share(c);
    };
    copy->AssignFrom(*Model, true, true);
    EXPECT_EQ(created, 0) << "no picture is made again";
    EXPECT_EQ(copied, Model->GetCount());
    ASSERT_EQ(copy->GetCount(), Model->GetCount());
    for (int32_t i = 0; i < copy->GetCount(); ++i) {
        EXPECT_EQ(copy->GetItem(i)->FullPath, Model->GetItem(i)->FullPath);
        EXPECT_EQ(copy->GetItem(i)->GetControl(), Model->GetItem(i)->GetControl());
        EXPECT_EQ(copy->IsSelected(i), Model->IsSelected(i));
    }
    EXPECT_EQ(copy->GetFocusedIndex(), 2);
    EXPECT_TRUE(copy->GetRequestKey().empty()) << "a listing in flight for it is ignored";
}

TEST(ExifDates, TextsParseWithDefaultsAndFailures)
{
    struct Case {
        const char16_t* Text;
        bool Ok;
        uint16_t Y, Mo, D, H, Mi, S;
    };
    // Each field falls back by itself: month 13 and day 40 become 1, hour 25 becomes 0, while the
    // year 2024 stays. Text that is no number does the same, with 1970 for the year. Separators
    // other than a colon are accepted and seconds may be missing. What fails is structure: a date
    // of one part, a time without minutes, or no time at all.
    const Case cases[] = {
        {u"2024:05:06 07:08:09", true, 2024, 5, 6, 7, 8, 9},
        {u"2024:13:40 25:61:99", true, 2024, 1, 1, 0, 0, 0},
        {u"abcd:xx:yy 1a:2b", true, 1970, 1, 1, 0, 0, 0},
        {u"2024-05-06 07.08", true, 2024, 5, 6, 7, 8, 0},
        {u"2024 07:08:09", false, 0, 0, 0, 0, 0, 0},
        {u"2024:05:06 7", false, 0, 0, 0, 0, 0, 0},
        {u"2024:05:06", false, 0, 0, 0, 0, 0, 0},
        {u"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        TSystemTime t;
        ASSERT_EQ(ParseExifDate(c.Text, t), c.Ok);
        // After a failure the time is not looked at; the zeros in those rows only fill the table.
        if (!c.Ok)
            continue;
        EXPECT_EQ(t.Year, c.Y);
        EXPECT_EQ(t.Month, c.Mo);
        EXPECT_EQ(t.Day, c.D);
        EXPECT_EQ(t.Hour, c.H);
        EXPECT_EQ(t.Minute, c.Mi);
        EXPECT_EQ(t.Second, c.S);
    }
}

// The real lister and folder monitor: a file made on disk appears, the others keep their
// controls.
TEST(FileListOnDisk, AFileCreatedOnDiskAppearsAndTheOthersKeepTheirControls)
{
    TMainThread main;
    test::TTempFolder temp;
    WriteBytes(temp.Path() / "a.jpg", 1);
    WriteBytes(temp.Path() / "b.jpg", 1);
    auto model = New<TFileListModel>();
    model->CreateControl = [](TFileItemData*) { return New<TRefObject>(); };
    model->SetFolder(UTF8ToUnicode(temp.Path().string()));
    // The count is three with the up item. The listing comes from the lister through the main
    // thread, so without pumping the model would stay empty.
    ASSERT_TRUE(main.PumpUntil([&] { return model->GetCount() == 3; }));
    TRefObject* a = model->FindItem(temp / "a.jpg")->GetControl();
    WriteBytes(temp.Path() / "c.jpg", 1);
    const auto t0 = std::chrono::steady_clock::now();
    // Nobody calls Refresh here: the new file has to be noticed by the folder monitor, listed and
    // merged while the main thread is pumped. The limit of 500 ms covers that whole path.
    ASSERT_TRUE(main.PumpUntil([&] { return model->GetCount() == 4; }));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // Had the refresh rebuilt the list instead of merging it, a.jpg would have been given a new
    // control.
    EXPECT_EQ(model->FindItem(temp / "a.jpg")->GetControl(), a);
    model.Reset();
}

}  // namespace
}  // namespace kov::filelisttest
