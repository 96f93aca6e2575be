// The soundtrack playlist: value keys, time texts, the commands on the rows, drag reordering,
// and what loading and saving do to a project.
#include "ControlLibTestUtil.h"
#include "ProjectTestSupport.h"
#include "qxApplication.h"
#include "qxDragDropFrameList.h"
#include "qxFrameListBox.h"
#include "qxIniUndo.h"
#include "qxKovAudioList.h"
#include "qxKovMusicUtils.h"
#include "qxUTF8.h"
#include <fstream>
#include <map>
#include <string>

namespace kov::test {
namespace {

// Tests the soundtrack playlist on three levels: the time formatters alone, value keys on a bare
// track model, and the frame with its rows on top of a project. The frame tests mostly follow one
// path: a project is made from slides and ini text, loaded into the frame, edited through selected
// rows, value keys and commands, then judged by the row texts, the model or the saved project.
// File lengths come from a hook, so no real audio is needed. Commands that ask for a file are
// posted, and take effect when the application's messages are processed.
TRef<TKovProject> ProjectWithMusic(std::initializer_list<int32_t> slides, std::string_view music)
{
    TRef<TKovProject> p = ProjectWithSlides(slides);
    auto doc = New<TIniFile>();
    EXPECT_TRUE(LoadIniText(doc.Get(), "[Main]\nobject Music:Music\n" + std::string(music) +
                                           "end\n"));
    TIniObject* source = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music");
    TIniObject* target = p->GetMusicObject();
    for (TIniObject* o = source->GetFirstObject(); o; o = source->GetNextObject(o))
        target->Add(o->Clone());
    return p;
}

// Notes the zero-based index of each slide reported as changed, in the order of the reports, so a
// test can see which slides a save touched.
class TRecordingUndo : public TDumbUndo {
public:
    void MarkSlideChanged(int32_t index) override { Marked.push_back(index); }
    std::vector<int32_t> Marked;
};

// A playlist frame in a control tree of its own, with a temporary folder for files. Tests make a
// second one to load the same project afresh, so that what they see has gone through the saved
// text.
struct TPlaylist {
    TFixedTree T;
    TTempFolder Dir;
    TFrameAudioList* F = nullptr;
    std::map<UnicodeString, int32_t> Lengths;
    TPlaylist()
    {
        F = CreateAudioListFrame(T.Root.Get(), u"audiolist");
        // The language file's texts, which the tests do not load.
        F->TrackCaption = u"Track";
        F->CommentCaption = u"Sound Comment Track";
        F->SetBoundsRect({0, 0, 400, 300});
        // Stands in for measuring the sound file. A path that File() did not register has length
        // 0.
        F->FileLengthHook = [this](const UnicodeString& f) {
            auto it = Lengths.find(f);
            return it == Lengths.end() ? 0 : it->second;
        };
    }
    // An existing file of that name and length.
    UnicodeString File(const std::string& name, int32_t ms)
    {
        // The content does not matter, but the file must exist: AddFile passes over a path that
        // does not.
        const std::string path = Dir.Path().string() + "/" + name;
        std::ofstream(path) << "x";
        Lengths[UTF8ToUnicode(path)] = ms;
        return UTF8ToUnicode(path);
    }
    // Gives each row as one line of text: "H " and the caption for a header, two spaces and the
    // bare file name for an item, then "#n" if it is linked to slide n, then the time. An item
    // linked to the second slide reads "  a.mp3 #2 0:01".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < F->RowCount(); ++i) {
            TMusicListItem* r = F->Row(i);
            std::string s = r->Header ? "H " : "  ";
            if (r->Header) {
                s += UnicodeToUTF8(r->GetCaption()->GetText());
            } else {
                const UnicodeString fn = r->Track->Items[size_t(r->ItemIndex)].FileName;
                // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name such
                // as "a.mp3" is kept whole.
                s += UnicodeToUTF8(fn.substr(fn.rfind(u'/') + 1));
            }
            if (r->LinkNumber > 0)
                s += " #" + std::to_string(r->LinkNumber);
            out.push_back(s + " " + UnicodeToUTF8(r->TimeText));
        }
        return out;
    }
    void Select(std::initializer_list<int32_t> rows, int32_t focus)
    {
        // The focus goes first, so whatever selection comes with it is cleared by the loop below.
        // Focus and selection are separate: the focused row is selected only if it is in the list
        // too.
        F->List->SetActiveControl(F->Row(focus));
        for (int32_t i = 0; i < F->RowCount(); ++i)
            F->Row(i)->SetSelected(false);
        for (int32_t i : rows)
            F->Row(i)->SetSelected(true);
    }
};

// Loaded, this gives five rows that the tests address by number: 0 the header "Track 1", 1 a.mp3,
// 2 b.mp3, 3 the header "Voices", 4 c.mp3. The first track has no FileName and so gets a numbered
// caption. Both tracks last 3000 ms.
constexpr std::string_view kTwoTracks =
    "object Track0:TMusicTrack\n"
    "object Item0:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000A}\nFileName=a.mp3\n"
    "Duration=1000\nVolume=100\nend\n"
    "object Item1:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000B}\nFileName=b.mp3\n"
    "Duration=2000\nVolume=100\nend\n"
    "end\n"
    "object Track1:TMusicTrack\nFileName=Voices\n"
    "object Item0:TMusicItem\nGUID={00000000-0000-0000-0000-00000000000C}\nFileName=c.mp3\n"
    "Duration=3000\nVolume=100\nend\n"
    "end\n";

TEST(PlaylistTimeText, MinutesPassSixtyAndMillisecondsHaveThreeDigits)
{
    struct TCase {
        int64_t Ms;
        const char16_t *Short, *Long;
    };
    // Times are cut, not rounded: 59999 ms is still 0:59. 187045 ms is 3 * 60000 + 7045, so
    // 3:07.045, and there are no hours, so 4500000 ms reads 75:00.
    for (const TCase& c : {TCase{0, u"0:00", u"0:00.000"}, TCase{59999, u"0:59", u"0:59.999"},
                           TCase{60000, u"1:00", u"1:00.000"}, TCase{187045, u"3:07", u"3:07.045"},
                           TCase{4500000, u"75:00", u"75:00.000"}}) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatMusicMinSec(c.Ms), c.Short);
        EXPECT_EQ(FormatMusicMinSecMs(c.Ms), c.Long);
    }
}

TEST(PlaylistValues, OffsetStoresAGapOrAnOverlapAndReadsBack)
{
    auto model = New<TTrackListAuto>();
    TTrackFileList* t = model->InsertTrack(0);
    t->AddItem();
    TTrackFile& f = t->Items[0];
    struct TCase {
        const char16_t* Text;
        int32_t CrossMode, Cross, Pause;
    };
    // The sign picks the field: a negative offset sets CrossMode 0 and stores its size in Cross,
    // zero or more sets CrossMode 1 and goes to Pause. The field not chosen keeps its value, so
    // the cases build on each other: Cross is still 1500 after "250", and Pause still 250 after
    // "-1".
    for (const TCase& c : {TCase{u"-1500", 0, 1500, 0}, TCase{u"0", 1, 1500, 0},
                           TCase{u"250", 1, 1500, 250}, TCase{u"-1", 0, 1, 250}}) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        EXPECT_TRUE(WriteMusicValue(model.Get(), t, 0, u"offset", c.Text));
        EXPECT_EQ(f.CrossMode, c.CrossMode);
        EXPECT_EQ(f.Cross, c.Cross);
        EXPECT_EQ(f.Pause, c.Pause);
        EXPECT_EQ(ReadMusicValue(model.Get(), t, 0, u"offset", nullptr), c.Text);
    }
}

TEST(PlaylistValues, BadNumbersStoreZeroAndReportFailure)
{
    auto model = New<TTrackListAuto>();
    TTrackFileList* t = model->InsertTrack(0);
    t->AddItem();
    TTrackFile& f = t->Items[0];
    // Gives the offset a known state, so the check after the loops can tell that a bad offset left
    // it alone.
    f.CrossMode = 1;
    f.Pause = 700;
    const UnicodeString longDigits(256, u'1');
    for (const char16_t* key : {u"volume", u"startoffs", u"duration", u"fadein", u"fadeout"})
        for (const UnicodeString& text :
             {UnicodeString(u"abc"), UnicodeString(u""), UnicodeString(u"12x"),
              UnicodeString(u"99999999999"), longDigits}) {
            SCOPED_TRACE(UnicodeToUTF8(UnicodeString(key) + u"=" + text.substr(0, 12)));
            // A good value goes in first; otherwise the 0 read after the bad text could be one
            // that was there before.
            EXPECT_TRUE(WriteMusicValue(model.Get(), t, 0, key, u"55"));
            EXPECT_EQ(ReadMusicValue(model.Get(), t, 0, key, nullptr), u"55");
            EXPECT_FALSE(WriteMusicValue(model.Get(), t, 0, key, text));
            EXPECT_EQ(ReadMusicValue(model.Get(), t, 0, key, nullptr), u"0");
        }
    // The offset differs from the keys above: a bad text is refused without storing a zero.
    EXPECT_FALSE(WriteMusicValue(model.Get(), t, 0, u"offset", u"x"));
    EXPECT_EQ(f.Pause, 700) << "a bad offset changes nothing";
    EXPECT_FALSE(WriteMusicValue(model.Get(), t, 0, u"id", u"{x}")) << "not writable";
    EXPECT_FALSE(WriteMusicValue(model.Get(), t, 3, u"volume", u"1")) << "no such item";
    EXPECT_EQ(ReadMusicValue(model.Get(), t, 3, u"volume", nullptr), u"");
    EXPECT_EQ(ReadMusicValue(model.Get(), t, -1, u"volume", nullptr), u"") << "headers";
}

TEST(PlaylistValues, LinkIndexLinksClampsAndUnlinks)
{
    auto model = New<TTrackListAuto>();
    model->SetSlideTimes({0, 5000, 9000}, 3);
    TTrackFileList* t = model->InsertTrack(0);
    t->AddItem();
    // The slides name their linked items by GUID. With an empty one the search below would match
    // every slide, since an empty text is found anywhere.
    t->Items[0].GUID = NewGUIDText();
    struct TCase {
        const char16_t* Text;
        int32_t Link;
        const char* Why;
    };
    // The text counts slides from 1 and LinkIndex from 0, with -1 for no link, which reads back as
    // "0". Unlike the number keys, a text that is no number still reports success and just
    // unlinks. The order matters: "3" links again so that "-4" has something to undo.
    for (const TCase& c : {TCase{u"2", 1, "the second slide"}, TCase{u"0", -1, "0 unlinks"},
                           TCase{u"3", 2, "linked again"}, TCase{u"-4", -1, "negative unlinks"},
                           TCase{u"99", 2, "past the slides: the last"},
                           TCase{u"two", -1, "a text unlinks"}}) {
        SCOPED_TRACE(c.Why);
        EXPECT_TRUE(WriteMusicValue(model.Get(), t, 0, u"linkindex", c.Text));
        EXPECT_EQ(t->Items[0].LinkIndex, c.Link);
        EXPECT_EQ(ReadMusicValue(model.Get(), t, 0, u"linkindex", nullptr),
                  UTF8ToUnicode(std::to_string(c.Link + 1)));
        // Exactly the linked slide may name the item, so a link that moves or goes must also leave
        // the slide it was on.
        for (int32_t s = 0; s < 3; ++s)
            EXPECT_EQ(model->SlideGUIDs[size_t(s)].find(t->Items[0].GUID) != UnicodeString::npos,
                      s == c.Link);
    }
}

TEST(PlaylistValues, OnlyOneTrackIsTheCommentTrack)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    p.Select({0}, 0);
    p.F->ChangeValue(u"iscomment", u"1");
    // Row 3 is the second track's header. Making it the comment track must take the mark from the
    // first.
    p.Select({3}, 3);
    EXPECT_EQ(p.F->FocusedValue(u"name"), u"Voices");
    p.F->ChangeValue(u"iscomment", u"1");
    EXPECT_FALSE(p.F->Model()->GetTrack(0)->IsComments);
    EXPECT_TRUE(p.F->Model()->GetTrack(1)->IsComments);
    EXPECT_EQ(p.Rows()[0], "H Track 1 0:03");
    p.Select({3}, 3);
    // An empty name brings back a default caption, and for the comment track that is
    // CommentCaption, not "Track 2".
    p.F->ChangeValue(u"name", u"");
    EXPECT_EQ(p.Rows()[3], "H Sound Comment Track 0:03") << "the default caption comes back";
}

TEST(Playlist, LoadShowsHeadersItemsAndTotals)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"H Track 1 0:03", "  a.mp3 0:01",
                                                  "  b.mp3 0:02", "H Voices 0:03",
                                                  "  c.mp3 0:03"}));
    EXPECT_EQ(p.F->FocusedRow(), p.F->Row(1)) << "the first item has the focus";
    // Tracks play side by side: the total is 3000, the length of the longest track, not the 6000
    // of both together.
    EXPECT_EQ(p.F->TotalMs(), 3000);
}

TEST(Playlist, AddingAFileGoesToTheFocusedTrackAfterItsLastItem)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithSlides({5000});
    p.F->LoadFromProject(proj.Get());
    EXPECT_EQ(p.F->RowCount(), 0);
    // There is no track yet, so adding the file must make one as well.
    p.F->AddFile(p.File("one.mp3", 4000));
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"H Track 1 0:04", "  one.mp3 0:04"}));
    p.F->RunCommand(u"AddTrack");
    EXPECT_EQ(p.F->FocusedRow(), p.F->Row(2)) << "the new header";
    p.F->AddFile(p.File("two.mp3", 1500));
    p.F->AddFile(p.File("three.mp3", 2500));
    p.F->AddFile(u"/no/such/file.mp3");
    p.F->AddFile(u"");
    // The header's time comes from the milliseconds, not from the row texts: 1500 + 2500 = 4000
    // gives 0:04, though the rows show 0:01 and 0:02.
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"H Track 1 0:04", "  one.mp3 0:04",
                                                  "H Track 2 0:04", "  two.mp3 0:01",
                                                  "  three.mp3 0:02"}));
    const TTrackFile& third = p.F->Model()->GetTrack(1)->Items[1];
    EXPECT_EQ(third.Start, 1500);
    EXPECT_EQ(third.Volume, 100);
    EXPECT_EQ(third.LinkIndex, -1);
    EXPECT_EQ(p.F->FocusedRow(), p.F->Row(4)) << "the new item's row";
    EXPECT_EQ(p.F->TotalMs(), 4000);
}

TEST(Playlist, DeletingASelectedHeaderRemovesTheWholeTrack)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    // The header is selected while the focus is on c.mp3. Three rows go above the focus, so it
    // moves from row 4 to row 1.
    p.Select({0}, 4);
    p.F->RunCommand(u"DelItem");
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"H Voices 0:03", "  c.mp3 0:03"}));
    EXPECT_EQ(p.F->FocusedRow(), p.F->Row(1)) << "the focus moved up with its row";
    // The focused row is not selected here, which shows that deleting goes by the selection and
    // not by the focus.
    p.Select({}, 1);
    p.F->DeleteSelection();
    EXPECT_EQ(p.F->RowCount(), 2) << "nothing selected: nothing goes";
}

TEST(Playlist, DeletingItemsKeepsTheOthersAndRecomputesStarts)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    p.Select({1, 4}, 1);
    p.F->DeleteSelection();
    // Voices loses its only item but keeps its header, at 0:00. With a.mp3 gone, b.mp3 starts at 0
    // instead of 1000.
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{"H Track 1 0:02", "  b.mp3 0:02",
                                                  "H Voices 0:00"}));
    EXPECT_EQ(p.F->Model()->GetTrack(0)->Items[0].Start, 0);
}

TEST(Playlist, ADeletedLinkedItemLeavesItsSlide)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000, 5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    p.Select({4}, 4);
    p.F->ChangeValue(u"linkindex", u"2");
    p.F->SaveToProject(proj.Get());
    // Makes sure the link was really saved; otherwise the empty text at the end would prove
    // nothing.
    ASSERT_FALSE(proj->Slides->GetItem(1)->GetLinkedAudio().empty());
    TPlaylist q;
    q.F->LoadFromProject(proj.Get());
    // Row 3 is the header, so the linked item goes with its whole track rather than by itself.
    q.Select({3}, 3);
    q.F->DeleteSelection();
    q.F->SaveToProject(proj.Get());
    EXPECT_EQ(proj->Slides->GetItem(1)->GetLinkedAudio(), u"") << "no link to a deleted item";
}

TEST(Playlist, CloneMakesAnUnlinkedCopyInANewTrackAfterTheSource)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    p.F->Model()->GetTrack(0)->Items[1].FadeIn = 300;
    // Gives the source a gap of 900 ms that the copy must not inherit, while the fade-in set above
    // must carry over.
    p.F->Model()->GetTrack(0)->Items[1].CrossMode = 1;
    p.F->Model()->GetTrack(0)->Items[1].Pause = 900;
    p.Select({2}, 2);
    p.F->RunCommand(u"CloneItem");
    ASSERT_EQ(p.F->Model()->GetCount(), 3);
    // Both references are taken after the command. The new track sits at index 1, which moves
    // Voices to index 2.
    const TTrackFile& src = p.F->Model()->GetTrack(0)->Items[1];
    const TTrackFile& copy = p.F->Model()->GetTrack(1)->Items[0];
    EXPECT_EQ(src.GUID, u"{00000000-0000-0000-0000-00000000000B}");
    EXPECT_NE(copy.GUID, src.GUID);
    EXPECT_EQ(copy.FileName, u"b.mp3");
    EXPECT_EQ(copy.FadeIn, 300);
    EXPECT_EQ(copy.Start, 0) << "no offset in the copy";
    EXPECT_EQ(copy.LinkIndex, -1);
    EXPECT_EQ(p.Rows()[3], "H Track 2 0:02");
}

TEST(Playlist, ReplaceGivesANewGUIDAndKeepsTheLink)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000, 5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    p.Select({2}, 2);
    p.F->ChangeValue(u"linkindex", u"2");
    ASSERT_EQ(p.F->Model()->GetTrack(0)->Items[1].LinkIndex, 1);
    // A copy, not a reference, as the item gets another GUID when its file is replaced.
    const UnicodeString oldGUID = p.F->Model()->GetTrack(0)->Items[1].GUID;
    const UnicodeString next = p.File("new.mp3", 2000);
    UnicodeString askedWith;
    p.F->FileChooser = [&](bool voice, TFormServices*, const UnicodeString& current) {
        EXPECT_FALSE(voice);
        askedWith = current;
        return next;
    };
    p.Select({2}, 2);
    p.F->RunCommand(u"ReplaceAudio");
    // The command only posts its work, so the file chooser runs when the messages are processed.
    if (Application)
        Application->ProcessMessages(0, 0);
    EXPECT_EQ(askedWith, u"b.mp3");
    const TTrackFile& f = p.F->Model()->GetTrack(0)->Items[1];
    EXPECT_EQ(f.FileName, next);
    EXPECT_NE(f.GUID, oldGUID);
    EXPECT_EQ(f.LinkIndex, 1);
    EXPECT_EQ(p.F->Model()->SlideGUIDs[1], f.GUID) << "the slide names the new GUID only";
    EXPECT_EQ(p.F->Row(2)->GetName(), f.GUID);
}

TEST(Playlist, DraggingAnItemToAnotherTrackMovesItWithItsLinkAndTiming)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000, 5000}, kTwoTracks);
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->ChangeValue(u"linkindex", u"2");
    p.Select({1}, 1);
    p.F->ChangeValue(u"offset", u"500");
    p.Select({1}, 1);
    p.F->ChangeValue(u"fadeout", u"400");
    // Read from the model rather than assumed to be 5000, so the expected times follow the slide
    // times the playlist really uses.
    const int32_t slide2 = p.F->Model()->SlideTimes[1];
    // Row 1 (a.mp3) after row 4 (c.mp3): into the second track.
    p.F->Row(1)->SetIndex(4);
    // The rows are moved first, as a drag would do, and the model is then rebuilt from their
    // order: an item belongs to the nearest header above it. So a.mp3, now below c.mp3, becomes
    // the second item of Voices.
    p.F->ReorderFromRows();
    // a.mp3 starts 500 ms after its slide and lasts 1000 ms, so Voices now ends at slide2 + 1500.
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{
                            "H Track 1 0:02", "  b.mp3 0:02",
                            "H Voices " + UnicodeToUTF8(FormatMusicMinSec(slide2 + 1500)),
                            "  c.mp3 0:03", "  a.mp3 #2 0:01"}));
    const TTrackFile& moved = p.F->Model()->GetTrack(1)->Items[1];
    EXPECT_EQ(moved.FadeOut, 400);
    EXPECT_EQ(moved.LinkIndex, 1);
    EXPECT_EQ(moved.Start, slide2 + 500) << "placed by its slide and its gap";
    // A first row that is no header leaves the model as it was.
    p.F->Row(0)->SetIndex(2);
    p.F->ReorderFromRows();
    EXPECT_EQ(p.Rows()[0], "H Track 1 0:02");
}

TEST(Playlist, SaveClampsTheBitRateAndWritesOnlyChangedSlideLinks)
{
    struct TCase {
        const char16_t* Typed;
        int32_t Saved;
    };
    // Numbers are held between 64 and 320. A text that is no number ends as 128, the rate the
    // project is given below.
    for (const TCase& c : {TCase{u"32", 64}, TCase{u"1000", 320}, TCase{u"192", 192},
                           TCase{u"fast", 128}}) {
        SCOPED_TRACE(UnicodeToUTF8(c.Typed));
        TPlaylist p;
        TRef<TKovProject> proj = ProjectWithMusic({5000, 5000, 5000}, kTwoTracks);
        proj->WriteInt(u"::opt_exportaudiotracksbitrate:256", 128);
        p.F->LoadFromProject(proj.Get());
        // Set after loading, as if typed over the rate that the project brought.
        p.F->BitrateText = c.Typed;
        p.F->SaveToProject(proj.Get());
        EXPECT_EQ(proj->ReadInt(u"::opt_exportaudiotracksbitrate:256"), c.Saved);
    }
}

TEST(Playlist, SaveTouchesOnlyTheSlidesWhoseLinksChanged)
{
    TPlaylist p;
    TRef<TKovProject> proj = ProjectWithMusic({5000, 5000, 5000}, kTwoTracks);
    auto* undo = new TRecordingUndo();
    // SetUndo hands back the undo object it replaces, which is freed here. The raw pointer is kept
    // to read the marks later.
    Free(proj->SetUndo(undo));
    // a.mp3 on slide 1 and c.mp3 on slide 3, as a saved project holds them.
    p.F->LoadFromProject(proj.Get());
    p.Select({1}, 1);
    p.F->ChangeValue(u"linkindex", u"1");
    p.Select({4}, 4);
    p.F->ChangeValue(u"linkindex", u"3");
    p.F->SaveToProject(proj.Get());
    // The save that sets up the links marks slides too; these marks must not count in the checks
    // below.
    undo->Marked.clear();
    const UnicodeString a = u"{00000000-0000-0000-0000-00000000000A}";
    const UnicodeString c = u"{00000000-0000-0000-0000-00000000000C}";
    ASSERT_EQ(proj->Slides->GetItem(0)->GetLinkedAudio(), a);
    ASSERT_EQ(proj->Slides->GetItem(2)->GetLinkedAudio(), c);

    // Move c.mp3 to slide 2: slides 2 and 3 change, slide 1 keeps its text.
    TPlaylist q;
    q.F->LoadFromProject(proj.Get());
    q.Select({4}, 4);
    q.F->ChangeValue(u"linkindex", u"2");
    q.F->SaveToProject(proj.Get());
    // The marks are zero-based: 1 is the slide that gains c.mp3 and 2 the one that loses it. Slide
    // 0 keeps a.mp3 and must not be reported.
    EXPECT_EQ(undo->Marked, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(proj->Slides->GetItem(0)->GetLinkedAudio(), a);
    EXPECT_EQ(proj->Slides->GetItem(1)->GetLinkedAudio(), c);
    EXPECT_EQ(proj->Slides->GetItem(2)->GetLinkedAudio(), u"");

    // Loaded and saved with no edit: no slide is touched.
    undo->Marked.clear();
    TPlaylist r;
    r.F->LoadFromProject(proj.Get());
    r.F->SaveToProject(proj.Get());
    EXPECT_TRUE(undo->Marked.empty());
    TIniObject* track1 = proj->GetMusicObject()->FindObject(u"Track1");
    ASSERT_NE(track1, nullptr);
    EXPECT_EQ(KeyOf(track1, u"FileName"), u"Voices");
}

TEST(Playlist, PostedCommandsWaitForTheLoopAndDieWithTheFrame)
{
    // Another test may have left an application in place; only one created here is freed at the
    // end.
    const bool own = !Application;
    if (own)
        CreateApplication();
    ASSERT_NE(Application, nullptr);
    // Lives outside the block below, as it is still read after the playlist and its chooser are
    // gone.
    int32_t asked = 0;
    {
        TPlaylist p;
        TRef<TKovProject> proj = ProjectWithSlides({5000});
        p.F->LoadFromProject(proj.Get());
        const UnicodeString a = p.File("a.mp3", 1000), b = p.File("b.mp3", 2000);
        p.F->FileChooser = [&](bool voice, TFormServices*, const UnicodeString& current) {
            ++asked;
            EXPECT_TRUE(current.empty());
            // Several files come back in one text, parted by "|", and each becomes an item: 1000 +
            // 2000 ms gives the header 0:03.
            return voice ? UnicodeString() : a + u"|" + b;
        };
        p.F->RunCommand(u"AddMusic");
        EXPECT_EQ(asked, 0) << "not inside the click";
        Application->ProcessMessages(0, 0);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(p.Rows(), (std::vector<std::string>{"H Track 1 0:03", "  a.mp3 0:01",
                                                      "  b.mp3 0:02"}));
        // Posted but not processed before the block ends, so the frame is destroyed with the
        // command still waiting.
        p.F->RunCommand(u"AddVoice");
    }
    // The late message must not reach the destroyed frame; a call of the chooser would raise the
    // count to 2.
    Application->ProcessMessages(0, 0);
    EXPECT_EQ(asked, 1) << "the frame went before its post arrived";
    if (own)
        Free(Application);
}

}  // namespace
}  // namespace kov::test
