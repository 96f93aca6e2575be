// The drive chooser on fake folder sources (entries, dividers, what the button shows, matching
// a path, choices reaching the bar, rebuilding on a change) and the thumbnail-size slider item.
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameList.h"
#include "qxFrameToolBar.h"
#include "qxFrameToolControls.h"
#include "qxImage.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <map>

namespace kov {
namespace {

// A folder source whose answers come straight from Items, so a test can edit the vector at any
// time. It sends no event on its own when Items changes; the test has to fire one through
// GetEvents().
class TFakeFolders : public TFolderSource {
public:
    // (display name, path) pairs.
    std::vector<std::pair<UnicodeString, UnicodeString>> Items;
    // Keeps the size from the latest Icon call and stays 0 until an icon is asked for.
    int32_t IconSize = 0;
    int32_t Count() override { return int32_t(Items.size()); }
    UnicodeString DisplayName(int32_t i) override { return Items[size_t(i)].first; }
    UnicodeString Path(int32_t i) override { return Items[size_t(i)].second; }
    // The reference is empty for every entry, so the chooser has to build its rows and its icon
    // control without a real image.
    TRef<TImage> Icon(int32_t, int32_t size) override
    {
        IconSize = size;
        return {};
    }
};

// Sources are registered with Source before MakeDrive, so that the chooser finds them when it is
// built. Drive is null until MakeDrive has run, so Shown and direct uses of Drive must come after
// it.
struct TDriveCase {
    TDriveCase()
    {
        Host = Scope.Anchor({0, 0, 400, 40});
        Bar = new TToolBarHelper(Host, u"bottom-left", true);
        Free(Bar);
        // The callback captures this, so a fixture must stay where it was built. It lends out a
        // plain pointer while the map keeps the reference.
        Bar->OnFolderList = [this](const UnicodeString& name) -> TFolderSource* {
            // find is used because operator[] would add an empty entry for a name that was merely
            // asked about.
            auto it = Sources.find(name);
            return it == Sources.end() ? nullptr : it->second.Get();
        };
    }
    // The returned pointer is borrowed from Sources. Registering a name again replaces the entry
    // and drops the map's reference to the earlier source.
    TFakeFolders* Source(const UnicodeString& name,
                         std::vector<std::pair<UnicodeString, UnicodeString>> items)
    {
        auto s = New<TFakeFolders>();
        s->Items = std::move(items);
        Sources[name] = s;
        return s.Get();
    }
    // Adds the chooser as item 0 and finds its helper through the tag on the button. The checks
    // are EXPECT because gtest's ASSERT macros need a function that returns void.
    TFrameSpeedButton* MakeDrive()
    {
        const int32_t index = Bar->AddItemFromFactory(
            0,
            [](TToolBarHelper& h, TDrawFrame* f, const void*) {
                return CreateDriveItem(h, f, u",16,-1");
            },
            u"drive", nullptr);
        EXPECT_EQ(index, 0);
        auto* button = static_cast<TFrameSpeedButton*>(Bar->GetItemControl(0));
        Drive = button->FindTag<TDriveBtnHelper>();
        EXPECT_TRUE(Drive);
        return button;
    }
    UnicodeString Shown() { return Drive->Button->GetCaption()->GetText(); }

    test::TPopupScope Scope;  // the drop-down list opens on a windowless form
    TFramePanel* Host = nullptr;
    TToolBarHelper* Bar = nullptr;
    TDriveBtnHelper* Drive = nullptr;
    // These references outlive the button, so a test can free the button and still fire events on
    // a source.
    std::map<UnicodeString, TRef<TFakeFolders>> Sources;
};

using TEntries = std::vector<UnicodeString>;

TEST(DriveChooser, EntriesDividersAndTheFirstShownEntry)
{
    {
        TDriveCase c;
        c.Source(u"drives", {{u"System", u"/"}, {u"Data", u"/mnt/data"}});
        // An empty source adds neither an entry nor a divider: the list below is just System and
        // Data.
        c.Source(u"links", {});
        c.MakeDrive();
        EXPECT_EQ(c.Drive->Entries(), (TEntries{u"System", u"Data"}));
        EXPECT_EQ(c.Shown(), u"Data") << "two entries: the second is shown";
        EXPECT_TRUE(c.Drive->IconControl);
        EXPECT_TRUE(c.Drive->Subscribed);
    }
    {
        TDriveCase c;
        TFakeFolders* drives = c.Source(u"drives", {{u"System", u"/"}});
        c.Source(u"links", {{u"Home", u"/home/u"}, {u"Photos", u"/home/u/Photos"}});
        c.MakeDrive();
        // The divider takes an index of its own and reads as "-", so Home is entry 2 here, not 1.
        EXPECT_EQ(c.Drive->Entries(), (TEntries{u"System", u"-", u"Home", u"Photos"}));
        EXPECT_EQ(drives->IconSize, 16);
        EXPECT_EQ(c.Shown(), u"") << "the entry at index 1 is the divider: nothing is shown";
        EXPECT_FALSE(c.Drive->IconControl);
        // The drop-down list: a divider without a click, entries with icon, gap and name.
        TFrameList* list = c.Drive->GetCombo()->GetList();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetCount(), 4);
        EXPECT_TRUE(dynamic_cast<TDivItem*>(list->GetItem(1)));
        TFrameCaption* caption = list->GetItem(2)->GetCaption();
        EXPECT_EQ(caption->GetText(), u"Home");
        EXPECT_TRUE(caption->FindControl(u"spacer", false));
    }
    {
        TDriveCase c;
        // The fixture looks names up exactly, so this key has to be spelled just as the chooser
        // asks for it.
        c.Source(u"librarys", {{u"Music", u"/home/u/Music"}});
        c.MakeDrive();
        EXPECT_EQ(c.Shown(), u"Music") << "one entry: it is shown";
    }
    {
        TDriveCase c;  // no sources at all
        c.MakeDrive();
        EXPECT_TRUE(c.Drive->Entries().empty());
        EXPECT_EQ(c.Shown(), u"");
    }
}

TEST(DriveChooser, SelectDrivePathTakesTheLongestFolderThatHoldsThePath)
{
    TDriveCase c;
    // C has no trailing separator and D has one; both forms must match the paths below them. Root
    // holds any absolute path and so acts as the fallback. /mnt/C/Work/a/b lies under Root, C and
    // Work, and Work wins with 11 characters against 6 and 1.
    c.Source(u"drives", {{u"C", u"/mnt/C"}, {u"D", u"/mnt/D/"}, {u"Root", u"/"}});
    c.Source(u"links", {{u"Work", u"/mnt/C/Work"}});
    c.MakeDrive();
    struct {
        const char16_t* path;
        const char16_t* shown;
    } const cases[] = {
        {u"/mnt/d/photos/x.jpg", u"D"},  // names compare without case
        {u"/mnt/C/Work/a/b", u"Work"},   // the link is longer than its drive
        {u"/mnt/C/Other", u"C"},
        {u"/etc", u"Root"},
        {u"/mnt/C/Wor", u"C"},
    };
    // The last row shares ten characters with the Work link but does not lie inside it, so a plain
    // prefix comparison cut short would give the wrong entry.
    for (const auto& k : cases) {
        SCOPED_TRACE(UnicodeToUTF8(k.path));
        c.Drive->SelectDrivePath(k.path);
        EXPECT_EQ(c.Shown(), k.shown);
    }
    // A path equal to a folder without its trailing separator does not match that folder.
    c.Drive->SelectDrivePath(u"/mnt/C/Work");
    EXPECT_EQ(c.Shown(), u"C");
    // Moves the shown entry away from C, so that the next check can tell an untouched entry from
    // the result of the previous call.
    c.Drive->ShowDriveEntry(u"D");
    c.Drive->SelectDrivePath(u"relative/path");
    EXPECT_EQ(c.Shown(), u"D") << "no match changes nothing";
}

TEST(DriveChooser, ChoicesReachTheBarAndChangesRebuildTheList)
{
    TDriveCase c;
    TFakeFolders* drives = c.Source(u"drives", {{u"C", u"/mnt/C"}});
    c.Source(u"links", {{u"Work", u"/mnt/C/Work"}});
    TFrameSpeedButton* button = c.MakeDrive();
    std::vector<std::pair<TRefObject*, int32_t>> heard;
    struct TEar : TEventHandler {
        std::vector<std::pair<TRefObject*, int32_t>>* Log = nullptr;
        void HandleEvent(TRefObject* sender, int32_t code, void*) override
        {
            Log->emplace_back(sender, code);
        }
    };
    auto ear = New<TEar>();
    ear->Log = &heard;
    c.Bar->GetEvents()->Add(1, ear.Get());
    int clicks = 0;
    c.Bar->OnClick = [&](TToolBarHelper&, int32_t) { ++clicks; };
    UnicodeString folder;
    c.Drive->OnFolder = [&](TDriveBtnHelper*, const UnicodeString& path) { folder = path; };

    TComboHelper* combo = c.Drive->GetCombo();
    // OnSelect is called directly in place of a pick in the list. The last argument separates a
    // passing choice (false) from a final one (true).
    combo->OnSelect(combo, button->GetCaption(), u"Work", false);
    EXPECT_TRUE(heard.empty()) << "only a final choice counts";
    combo->OnSelect(combo, button->GetCaption(), u"-", true);
    EXPECT_TRUE(heard.empty()) << "a divider changes nothing";
    combo->OnSelect(combo, button->GetCaption(), u"Work", true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, button) << "the bar hears the button";
    EXPECT_EQ(folder, u"/mnt/C/Work");
    EXPECT_EQ(c.Shown(), u"Work");
    button->Click();
    EXPECT_EQ(clicks, 0) << "the chooser's clicks open its list, not the bar's action";
    EXPECT_TRUE(combo->IsOpen());

    // A drive appears: the list follows, the shown entry stays.
    drives->Items.push_back({u"USB", u"/media/usb"});
    // The fake does not announce the new entry itself; this event makes the chooser read its
    // sources again.
    drives->GetEvents()->Fire(1, nullptr);
    // Work moves from index 2 to index 3, so the shown entry cannot be kept by its index.
    EXPECT_EQ(c.Drive->Entries(), (TEntries{u"C", u"USB", u"-", u"Work"}));
    EXPECT_EQ(c.Shown(), u"Work");

    // Freed with its button: the sources no longer call it.
    Free(button);
    // The source is still alive through the fixture's map. A handler left behind would now be
    // called on a helper that went away with the button.
    drives->GetEvents()->Fire(1, nullptr);
    EXPECT_FALSE(drives->GetEvents()->HasHandlers(1));
}

TEST(DriveChooser, TheSizeSliderRangesOverThumbnailSizes)
{
    TDriveCase c;
    const int32_t index = c.Bar->AddItemFromFactory(
        0,
        [](TToolBarHelper& h, TDrawFrame* f, const void*) {
            return CreateSizeSliderItem(h, f, u",16,-1");
        },
        u"filelistsize", nullptr);
    ASSERT_EQ(index, 0);
    auto* button = static_cast<TFrameSpeedButton*>(c.Bar->GetItemControl(0));
    auto* slider = button->FindTag<TToolScrollHelper>();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->Min, 40);
    EXPECT_EQ(slider->Max, 300);
    EXPECT_EQ(slider->Decimals, 0);
    EXPECT_EQ(button->GetCaption()->Alignment(), 1);
    EXPECT_TRUE(button->GetCaption()->FindControl(u"slidergap", false));
    // A value beyond Max is clamped, so 1000 is formatted as 300.
    slider->SetValue(1000);
    EXPECT_EQ(slider->FormatValue(), u"300");
    EXPECT_FALSE(slider->Target) << "the item reports nothing itself";
    button->Click();
    EXPECT_TRUE(slider->PopupOpen);
    EXPECT_TRUE(button->GetDown()) << "pressed while the slider is open";
    // Closing the form itself, not clicking the button again, must also release the button.
    slider->PopupForm->Close();
    EXPECT_FALSE(button->GetDown());
}

}  // namespace
}  // namespace kov
