// The built-in sound library: its index with damaged entries, group rows, duration texts, the
// filter, and the popup's open and close on its button.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "qxAudioStoreFrame.h"
#include "qxFrameCaption.h"
#include "qxFrameListBox.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <fstream>

namespace kov::test {
namespace {

// Tests the sound library frame on a temporary folder, and the popup helper on a scripted clock.
// TLibrary writes small files and an audiolist.ini, LoadLibrary turns them into rows, and Groups
// and Sounds read those rows back as text. Files and index therefore have to be written before the
// load. Durations come from a static hook that looks at the file name, so the files need not hold
// real audio. The hook is shared by the whole process and cleared by the destructor, so two
// TLibrary objects must not overlap.
struct TLibrary {
    TFixedTree T;
    TTempFolder Dir;
    TFrameMusicList* L = HandToParent(new TFrameMusicList(T.Root->CreateChildFrame()), u"lib");
    TLibrary()
    {
        L->SetBoundsRect({0, 0, 400, 240});
        // Gives two lengths: 3700000 ms, shown as 1:01:40, for a name containing "long", and
        // otherwise 2500 ms, shown as 00:02 because the half second is dropped.
        TAudioItemData::DurationHook = [](const UnicodeString& f) {
            return f.find(u"long") != UnicodeString::npos ? 3700000 : 2500;
        };
    }
    ~TLibrary() { TAudioItemData::DurationHook = nullptr; }
    UnicodeString Folder() const { return UTF8ToUnicode(Dir.Path().string()); }
    void Touch(const std::string& name) { std::ofstream(Dir.Path() / name) << "x"; }
    // Each call replaces the whole index. The [Main] line is written here, so body holds just the
    // object blocks.
    void Index(const std::string& body)
    {
        std::ofstream(Dir.Path() / "audiolist.ini") << "[Main]\r\n" << body;
    }
    std::vector<std::string> Groups()
    {
        std::vector<std::string> v;
        for (int32_t i = 0; i < L->Groups->List->GetCount(); ++i)
            v.push_back(UnicodeToUTF8(L->Groups->List->GetItem(i)->GetCaption()->GetText()));
        return v;
    }
    // The filter hides rows and leaves them in the list, so counting the items is not enough to
    // tell what is shown; visibleOnly skips the hidden ones.
    std::vector<std::string> Sounds(bool visibleOnly)
    {
        std::vector<std::string> v;
        for (int32_t i = 0; i < L->Sounds->List->GetCount(); ++i) {
            auto* r = dynamic_cast<TFrameMusicListItem*>(L->Sounds->List->GetItem(i));
            if (r && (!visibleOnly || r->GetVisible()))
                v.push_back(UnicodeToUTF8(r->NameCaption->GetText() + u" " +
                                          r->DurationCaption->GetText()));
        }
        return v;
    }
};

TEST(GuiAudioLibrary, DurationsKeepTheirHours)
{
    struct TCase {
        int64_t Ms;
        const char16_t* Text;
    };
    // Part seconds are cut off, not rounded: 3599999 ms is 3599 whole seconds, so 59:59, the last
    // text without hours. 3700000 ms is 3700 s, one hour and 100 s, so 1:01:40 with the hour
    // unpadded.
    for (const TCase& c : {TCase{0, u"00:00"}, TCase{65000, u"01:05"},
                           TCase{3599999, u"59:59"}, TCase{3700000, u"1:01:40"},
                           TCase{36000000, u"10:00:00"}}) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatLibraryDuration(c.Ms), c.Text);
    }
}

TEST(GuiAudioLibrary, GroupsDifferingInCaseShareARowAndMissingFilesAreLeftOut)
{
    TLibrary l;
    for (const char* f : {"a.mp3", "b.mp3", "long.mp3", "sub/c.mp3"})
        if (std::string(f).find('/') == std::string::npos)
            l.Touch(f);
    l.Index("object A:TAudioItem\r\nCaption=Bell\r\nFileName=a.mp3\r\ngroup=Effects\r\nend\r\n"
            "object B:TAudioItem\r\nCaption=Drum\r\nFileName=b.mp3\r\ngroup=EFFECTS\r\nend\r\n"
            "object G:TAudioItem\r\nCaption=Gone\r\nFileName=gone.mp3\r\ngroup=Lost\r\nend\r\n"
            "object E:TAudioItem\r\nCaption=NoFile\r\ngroup=Empty\r\nend\r\n"
            "object L:TAudioItem\r\nCaption=Song\r\nFileName=long.mp3\r\ngroup=Music\r\n"
            "Volume=abc\r\nend\r\n");
    ASSERT_TRUE(l.L->LoadLibrary(l.Folder()));
    // The row for all groups comes first. "Effects" and "EFFECTS" share the row under the spelling
    // met first, and Lost and Empty get none because their only entries were left out.
    EXPECT_EQ(l.Groups(), (std::vector<std::string>{"MusicGroup_All", "Effects", "Music"}));
    EXPECT_EQ(l.Sounds(false),
              (std::vector<std::string>{"Bell 00:02", "Drum 00:02", "Song 1:01:40"}));
    // Item 2 is Song, the fifth entry of the index: Gone and NoFile made no rows, so it follows
    // Bell and Drum.
    auto* song = dynamic_cast<TFrameMusicListItem*>(l.L->Sounds->List->GetItem(2));
    EXPECT_EQ(song->Data->GetVolume(), 100) << "a volume that is no number";
}

// Each row holds its name at the left and its duration at the right, side by side inside the
// row, also after the list is laid out again (both are captions: the rows once laid them out in
// an empty rectangle and showed nothing).
TEST(GuiAudioLibrary, EveryRowShowsItsNameAndItsDurationInsideTheRow)
{
    TLibrary l;
    l.Touch("a.mp3");
    l.Touch("b.mp3");
    l.Index("object A:TAudioItem\r\nCaption=Chime\r\nFileName=a.mp3\r\ngroup=Effects\r\nend\r\n"
            "object B:TAudioItem\r\nCaption=Pad\r\nFileName=b.mp3\r\ngroup=Music\r\nend\r\n");
    l.L->LoadLibrary(l.Folder());
    for (const TRect& size : {TRect{0, 0, 400, 240}, TRect{0, 0, 520, 300}}) {
        l.L->SetBoundsRect(size);
        for (int32_t i = 0; i < l.L->Sounds->List->GetCount(); ++i) {
            auto* r = dynamic_cast<TFrameMusicListItem*>(l.L->Sounds->List->GetItem(i));
            ASSERT_TRUE(r);
            SCOPED_TRACE(UnicodeToUTF8(r->NameCaption->GetText()));
            // The bounds are compared with the row's width alone, so they count from the row's own
            // left edge.
            const TRect name = r->NameCaption->GetBoundsRect();
            const TRect time = r->DurationCaption->GetBoundsRect();
            EXPECT_GT(name.Right - name.Left, r->Width() / 2) << "the name's room";
            EXPECT_GT(name.Bottom - name.Top, 0);
            EXPECT_GT(time.Right - time.Left, 0) << "the duration's room";
            EXPECT_LE(name.Right, time.Left);
            EXPECT_LE(time.Right, r->Width());
            EXPECT_GT(time.Right, r->Width() * 3 / 4) << "at the right";
        }
    }
}

TEST(GuiAudioLibrary, AMissingOrDamagedIndexGivesAnEmptyList)
{
    TLibrary l;
    EXPECT_FALSE(l.L->LoadLibrary(l.Folder()));
    l.Index("object A:TAudioItem\r\nCaption=x\r\n");  // the block never ends
    l.L->LoadLibrary(l.Folder());
    EXPECT_TRUE(l.Sounds(false).empty());
    // The one group left is the row for all groups, which is there even without sounds.
    EXPECT_EQ(l.L->GroupCount(), 1);
}

TEST(GuiAudioLibrary, TheFilterShowsOneGroupOrAll)
{
    TLibrary l;
    l.Touch("a.mp3");
    l.Touch("b.mp3");
    l.Index("object A:TAudioItem\r\nCaption=Bell\r\nFileName=a.mp3\r\ngroup=effects\r\nend\r\n"
            "object B:TAudioItem\r\nCaption=Tune\r\nFileName=b.mp3\r\ngroup=Music\r\nend\r\n");
    l.L->LoadLibrary(l.Folder());
    // Sound 1 is Tune, in Music, while group row 1 is effects, since row 0 stands for all. The
    // filter thus hides the very sound that has the focus, and with nothing selected the add
    // button must be disabled.
    l.L->Sounds->List->GetItem(1)->SetFocus();
    l.L->Groups->List->GetItem(1)->SetFocus();
    l.L->ApplyGroupFilter();
    EXPECT_EQ(l.Sounds(true), (std::vector<std::string>{"Bell 00:02"}));
    EXPECT_FALSE(l.L->GetSelected()) << "the hidden focused sound lost the focus";
    EXPECT_FALSE(l.L->AddButton->IsEnabled());
    l.L->Groups->List->GetItem(0)->SetFocus();
    l.L->ApplyGroupFilter();
    EXPECT_EQ(l.Sounds(true).size(), 2u);
}

TEST(GuiAudioLibrary, TheButtonClickedWhileOpenClosesItAndDoesNotReopen)
{
    TFixedTree t;
    TFrameButton* button = FrameButtonFactory(t.Root->CreateChildFrame(), u"sound");
    auto helper = New<TKOVAudioListHelper>();
    helper->Host = button;
    int64_t now = 1000;
    bool open = false;
    // The helper reads its time from here, so the gaps between close and click are exact and need
    // no sleeping.
    helper->Clock = [&] { return now; };
    helper->ShowPopup = [&](TKOVAudioListHelper*) {
        open = true;
        return true;
    };
    helper->HostClicked();
    EXPECT_TRUE(open);
    EXPECT_EQ(helper->Opens, 1);
    // The press on the button closes the popup first (a press outside it), then the click
    // arrives at the button.
    open = false;
    // The scripted popup cannot close itself, so open was reset by hand; it turns true again only
    // if the helper calls ShowPopup.
    now = 1500;
    helper->PopupClosed();
    // 60 ms after the close, the click counts as part of the same press and is swallowed, so Opens
    // stays at 1.
    now = 1560;
    helper->HostClicked();
    EXPECT_FALSE(open) << "the click that closed it";
    EXPECT_EQ(helper->Opens, 1);
    // 200 ms after the close, a click is a new one and opens the popup again. The test fixes only
    // these two points, not where between them the limit lies.
    now = 1700;
    helper->HostClicked();
    EXPECT_TRUE(open);
    EXPECT_EQ(helper->Opens, 2);
}

}  // namespace
}  // namespace kov::test
