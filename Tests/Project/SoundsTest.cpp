// The sound-track model and the sounds linked to slides.
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxImage.h"
#include "qxKovMusicUtils.h"
#include "qxUTF8.h"
#include <string>

namespace kov::test {
namespace {

// Wraps the given objects in a Main section with a Music object and turns line ends into CR LF.
// The body must close its own objects and end with a line end, since one closing line for Music is
// added right behind it.
TRef<TIniFile> MusicDoc(std::string_view body)
{
    auto doc = New<TIniFile>();
    std::string text = "[Main]\nobject Music:Music\n" + std::string(body) + "end\n", crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // EXPECT and not ASSERT, because ASSERT may be used just in functions that return nothing.
    EXPECT_TRUE(LoadIniText(doc.Get(), crlf));
    return doc;
}

// The object found belongs to the document, so the document has to stay alive for as long as the
// result is used.
TIniObject* MusicOf(TIniFile* doc)
{
    return TIniFile::FindSection(doc, u"Main")->FindObject(u"Music");
}

TEST(TrackModel, PositionsFromStoredGapsAndBack)
{
    auto doc = MusicDoc(
        "object Track0:TMusicTrack\n"
        "object Item0:TMusicItem\nGUID=a\nFileName=1.mp3\nDuration=1000\nend\n"
        "object Item1:TMusicItem\nGUID=b\nFileName=2.mp3\nDuration=1000\nend\n"
        "object Item2:TMusicItem\nGUID=c\nFileName=3.mp3\nCrossMode=1\nPause=500\n"
        "Duration=1000\nend\n"
        "object Item3:TMusicItem\nGUID=d\nFileName=4.mp3\nCross=300\nDuration=1000\nend\n"
        "end\n");
    // Starts are not stored but computed along the track. Without a gap a clip begins where the
    // last one ended; with CrossMode=1 Pause is added; otherwise Cross is an overlap to take off.
    // So 0, 1000, 2000 + 500 = 2500, 3500 - 300 = 3200.
    auto model = New<TTrackList>(nullptr);
    EXPECT_TRUE(model->LoadFromIni(MusicOf(doc.Get()), false));
    ASSERT_EQ(model->GetCount(), 1);
    TTrackFileList* t = model->GetTrack(0);
    std::vector<int32_t> starts;
    for (const TTrackFile& f : t->Items)
        starts.push_back(f.Start);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 1000, 2500, 3200}));
    // Without an Options object the mute volume is 100.
    EXPECT_EQ(model->MuteVolume, 100);
    auto out = New<TIniObject>();
    model->SaveToIni(out.Get());
    // Values equal to their defaults are not written: no options here, and below no gap or volume
    // for the second clip, which follows the first directly at full volume.
    EXPECT_EQ(out->FindObject(u"Options"), nullptr);
    TIniObject* track = out->FindObject(u"Track0");
    ASSERT_NE(track, nullptr);
    TIniObject* second = track->FindObject(u"Item1");
    EXPECT_EQ(TIniList::FindKey(second, u"CrossMode"), nullptr);
    EXPECT_EQ(TIniList::FindKey(second, u"Cross"), nullptr);
    EXPECT_EQ(TIniList::FindKey(second, u"Volume"), nullptr);
    // Saving turns starts back into gaps, so the third clip gets its pause again from 2500 - 2000.
    EXPECT_EQ(KeyOf(track->FindObject(u"Item2"), u"Pause"), u"500");
    EXPECT_EQ(KeyOf(track->FindObject(u"Item2"), u"CrossMode"), u"1");
    EXPECT_EQ(KeyOf(track->FindObject(u"Item3"), u"Cross"), u"300");
}

// A clip's length reads as the music player, the show and the soundtrack mixer read it, in
// both of the model's readers (a block inside a clip sends it to the key-by-key one): a length
// the video times dialog stored with a fraction read as no length, and a negative one ended the
// clip before its start.
TEST(TrackModel, ClipLengthsOfEveryStoredFormPlaceTheNextClip)
{
    // Fractions round to the nearest whole millisecond, and a negative length, a text and an empty
    // value all count as 0.
    const struct {
        const char* Duration;
        int32_t Ms;
    } cases[] = {{"1000", 1000}, {"1000.6", 1001}, {"-50", 0}, {"x", 0}, {"", 0}};
    // The extra object inside the clip leads to the second reader. Unlike an unknown object
    // directly in the music or in a track, it does not make the load fail.
    for (const bool nested : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Duration) + (nested ? " (key by key)" : ""));
            auto doc = MusicDoc(std::string("object Track0:TMusicTrack\n"
                                            "object Item0:TMusicItem\nGUID=a\nFileName=1.mp3\n"
                                            "Duration=") +
                                c.Duration + "\n" + (nested ? "object X:Extra\nend\n" : "") +
                                "end\nobject Item1:TMusicItem\nGUID=b\nFileName=2.mp3\n"
                                "Duration=1000\nend\nend\n");
            auto model = New<TTrackList>(nullptr);
            ASSERT_TRUE(model->LoadFromIni(MusicOf(doc.Get()), false));
            const TTrackFileList* t = model->GetTrack(0);
            ASSERT_EQ(t->Items.size(), 2u);
            EXPECT_EQ(t->Items[0].Duration, c.Ms);
            // The second clip has no gap of its own, so its start shows which length the first one
            // was given.
            EXPECT_EQ(t->Items[1].Start, c.Ms);
        }
    }
}

// A music item's volume reads as whole percent in both of the model's readers: a fraction the
// soundtrack plays rounds (it read as full volume, and the item was saved without its volume),
// and the item saves what it read.
TEST(TrackModel, VolumesOfEveryStoredFormAreKeptWhole)
{
    // What is no number reads as full volume, 100, and is then left out when saved, which a null
    // in Saved stands for. Zero is a real volume and is written. 1e12 stops at the largest 32-bit
    // value.
    const struct {
        const char* Volume;
        int32_t Percent;
        const char16_t* Saved;
    } cases[] = {{"40", 40, u"40"},    {"40.6", 41, u"41"},          {"40.4", 40, u"40"},
                 {"100", 100, nullptr}, {"x", 100, nullptr},          {"", 100, nullptr},
                 {"0", 0, u"0"},        {"1e12", 2147483647, u"2147483647"}};
    for (const bool nested : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Volume) + (nested ? " (key by key)" : ""));
            auto doc = MusicDoc(std::string("object Track0:TMusicTrack\n"
                                            "object Item0:TMusicItem\nGUID=a\nFileName=1.mp3\n"
                                            "Duration=1000\nVolume=") +
                                c.Volume + "\n" + (nested ? "object X:Extra\nend\n" : "") +
                                "end\nend\n");
            auto model = New<TTrackList>(nullptr);
            model->LoadFromIni(MusicOf(doc.Get()), false);
            ASSERT_EQ(model->GetCount(), 1);
            ASSERT_EQ(model->GetTrack(0)->Items.size(), 1u);
            EXPECT_EQ(model->GetTrack(0)->Items[0].Volume, c.Percent);
            auto out = New<TIniObject>();
            model->SaveToIni(out.Get());
            TIniObject* item = out->FindObject(u"Track0")->FindObject(u"Item0");
            ASSERT_NE(item, nullptr);
            // KeyOf compares a value, while a key that must be absent is checked by looking for
            // the key itself.
            if (c.Saved)
                EXPECT_EQ(KeyOf(item, u"Volume"), c.Saved);
            else
                EXPECT_EQ(TIniList::FindKey(item, u"Volume"), nullptr);
        }
    }
}

TEST(TrackModel, OptionsCommentsAndAppend)
{
    // Both tracks carry the name Comments, and the clip overlaps by 900 with nothing before it, so
    // its start would be at -900.
    auto doc = MusicDoc("object Options:TMusicOptions\nIsMute=1\nMuteVolume=40\nend\n"
                        "object Comments:TMusicTrack\nobject Item0:TMusicItem\nFileName=x\n"
                        "Cross=900\nDuration=10\nend\nend\n"
                        "object Comments:TMusicTrack\nend\n"
                        "object Odd:Other\nend\n");
    auto model = New<TTrackList>(nullptr);
    EXPECT_FALSE(model->LoadFromIni(MusicOf(doc.Get()), false));  // the unknown object
    EXPECT_EQ(model->MuteVolume, 40);
    EXPECT_EQ(model->GetTrack(0)->Items[0].Start, 0);  // a cross past 0 starts at 0
    EXPECT_TRUE(model->GetTrack(0)->IsComments);
    EXPECT_FALSE(model->GetTrack(1)->IsComments);  // only the first keeps the flag
    auto more = MusicDoc("object Options:TMusicOptions\nIsMute=0\nMuteVolume=20\nend\n"
                         "object T:TMusicTrack\nobject I:TMusicItem\nFileName=y\nend\nend\n");
    // The second argument asks to append. The options already loaded win, so MuteVolume stays 40
    // and not 20, and the new track's clip joins the first track, which then has two.
    EXPECT_FALSE(model->LoadFromIni(MusicOf(more.Get()), true));
    EXPECT_EQ(model->MuteVolume, 40);
    EXPECT_EQ(model->GetTrack(0)->Count(), 2);
    // The second Comments track is still empty and is the one removed.
    EXPECT_EQ(model->RemoveEmptyTracks(1), 1);
    // The appended track took the first track's place, its name included.
    TTrackFileList* comments = nullptr;
    EXPECT_FALSE(model->FindCommentsTrack(comments, false));
    auto bare = New<TTrackList>(nullptr);
    // False means that no such track was there before. With true as second argument one is made
    // all the same and handed back through the first.
    EXPECT_FALSE(bare->FindCommentsTrack(comments, true));
    EXPECT_EQ(bare->GetTrack(0), comments);
    // The result is made of the new identifiers. The document has one clip, so it is one
    // identifier of 38 characters.
    EXPECT_EQ(RenewMusicItemGUIDs(MusicOf(doc.Get())).size(), 38u);
}

// What model saves, as the Music object's children with "\n" line ends.
std::string SavedText(TTrackList* model)
{
    auto doc = New<TIniFile>();
    // Saves below the same section and object that MusicDoc builds, so what this function returns
    // can be given straight back to MusicDoc.
    model->SaveToIni(TIniObject::Create(doc->ForceSection(u"Main"), u"Music", u"Music"));
    auto stream = New<TMemoryStream>();
    doc->SaveToStream(stream.Get(), false);
    std::string plain;  // without CRs and indentation
    bool lineStart = true;
    for (uint8_t c : stream->Content()) {
        // Spaces are dropped at the start of a line alone. Those inside a value stay, so the
        // comparison still notices a changed value.
        if (c == '\r' || (lineStart && c == ' '))
            continue;
        lineStart = c == '\n';
        plain += char(c);
    }
    const std::string head = "[Main]\nobject Music:Music\n";
    const size_t from = plain.find(head);
    // The last closing line belongs to Music, so the search runs from the end. The ones before it
    // close tracks and clips and must stay.
    const size_t to = plain.rfind("end\n");
    // If the expected frame is not found, the whole text is returned and shows up in the failed
    // comparison. For a model that saves nothing, to equals the end of the head and the result is
    // empty.
    if (from == std::string::npos || to == std::string::npos || to < from + head.size())
        return plain;
    return plain.substr(from + head.size(), to - from - head.size());
}

TEST(TrackModel, StoredFormLoadsAndSavesBack)
{
    struct Case {
        const char* Why;
        const char* Text;
        bool Result;
        const char* Saved;  // nullptr: as given
    };
    // In the case of clamped times, the first clip ends at 2000000000. Adding the pause of
    // 2000000000 goes past 32 bits, so the second clip starts at 2147483647, and its gap is saved
    // as 2147483647 - 2000000000 = 147483647.
    const Case cases[] = {
        {"mute volume without IsMute is not muting", "object Options:TMusicOptions\n"
         "MuteVolume=40\nend\n", true, ""},
        {"repeat and muting", "object Options:TMusicOptions\nIsRepeat=1\nIsMute=1\n"
         "MuteVolume=40\nend\n", true, nullptr},
        {"flags of a track, gaps, overlap and every optional key",
         "object Track0:TMusicTrack\nFileName=t.wav\nIsMute=1\nLocked=1\n"
         "object Item0:TMusicItem\nGUID=a\nFileName=1.mp3\nCrossMode=1\nPause=500\n"
         "Duration=1000\nStartTime=20\nFadeIn=30\nFadeOut=40\nVolume=50\n"
         "VolumeParams=0:65536,44100:0\nend\n"
         "object Item1:TMusicItem\nGUID=b\nFileName=2.mp3\nCross=300\nDuration=1000\nend\n"
         "end\n", true, nullptr},
        {"a track number follows the list, the comments track keeps its name",
         "object Comments:TMusicTrack\nend\nobject Track1:TMusicTrack\nend\n", true, nullptr},
        {"a clip without file name stays and fails the load",
         "object Track0:TMusicTrack\nobject Item0:TMusicItem\nGUID=a\nFileName=\nend\nend\n",
         false, nullptr},
        {"times past 32 bits clamp", "object Track0:TMusicTrack\n"
         "object Item0:TMusicItem\nGUID=a\nFileName=1\nDuration=2000000000\nend\n"
         "object Item1:TMusicItem\nGUID=b\nFileName=2\nCrossMode=1\nPause=2000000000\n"
         "Duration=2000000000\nend\nend\n", true,
         "object Track0:TMusicTrack\n"
         "object Item0:TMusicItem\nGUID=a\nFileName=1\nDuration=2000000000\nend\n"
         "object Item1:TMusicItem\nGUID=b\nFileName=2\nCrossMode=1\nPause=147483647\n"
         "Duration=2000000000\nend\nend\n"},
        {"unknown objects are dropped", "object X:Other\nend\nobject Track0:TMusicTrack\n"
         "object Y:Other\nend\nend\n", false, "object Track0:TMusicTrack\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto doc = MusicDoc(c.Text);
        auto model = New<TTrackList>(nullptr);
        EXPECT_EQ(model->LoadFromIni(MusicOf(doc.Get()), false), c.Result);
        const std::string saved = SavedText(model.Get());
        // Without a text of its own in Saved, a case expects exactly what it loaded, down to the
        // order of the keys.
        EXPECT_EQ(saved, c.Saved ? c.Saved : c.Text);
        // Load, save, load: the same text again.
        auto again = MusicDoc(saved);
        auto reloaded = New<TTrackList>(nullptr);
        // The result of this load is not checked, because a case such as the clip without file
        // name fails here as it did the first time.
        reloaded->LoadFromIni(MusicOf(again.Get()), false);
        EXPECT_EQ(SavedText(reloaded.Get()), saved);
    }
}

TEST(TrackModel, RemoveEmptyTracksByMode)
{
    // Four tracks, of which three are empty. Mode 0 removes all three, mode 1 leaves one of them,
    // and mode 2 removes none.
    const struct {
        uint8_t Mode;
        int32_t Removed;
    } cases[] = {{0, 3}, {1, 2}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        auto model = New<TTrackList>(nullptr);
        for (int32_t i = 0; i < 4; ++i)
            model->InsertTrack(i);
        model->GetTrack(1)->AddItem();
        EXPECT_EQ(model->RemoveEmptyTracks(c.Mode), c.Removed);
        EXPECT_EQ(model->GetCount(), 4 - c.Removed);
    }
}

// One track: a 4000 ms clip at 1000 with fades, and a second one.
TRef<TTrackList> SplitFixture()
{
    // Clip a has a pause of 1000 before it and lasts 4000, so it covers 1000 to 5000 on the time
    // axis. Clip b follows directly at 5000.
    auto doc = MusicDoc("object Track0:TMusicTrack\n"
                        "object Item0:TMusicItem\nGUID=a\nFileName=1.mp3\nCrossMode=1\n"
                        "Pause=1000\nDuration=4000\nStartTime=200\nFadeIn=300\nFadeOut=400\n"
                        "Volume=80\nend\n"
                        "object Item1:TMusicItem\nGUID=b\nFileName=2.mp3\nDuration=10\nend\n"
                        "end\n");
    auto model = New<TTrackList>(nullptr);
    EXPECT_TRUE(model->LoadFromIni(MusicOf(doc.Get()), false));
    return model;
}

TEST(TrackModel, SplitCutsOnlyInsideTheClip)
{
    // Position is counted from the clip's start, or from the start of the show if Relative is
    // true: 2500 then means 2500 - 1000 = 1500 in the clip. Both ends are excluded, as a cut there
    // would leave a half with no length.
    const struct {
        int32_t Position;
        bool Relative;
        bool Split;
        const char* Why;
    } cases[] = {
        // Relative: the position is on the time axis, the clip's start is taken off.
        {0, false, false, "at the start"},
        {4000, false, false, "at the duration"},
        {-5, false, false, "before the clip"},
        {1500, false, true, "in the middle"},
        {2500, true, true, "the same cut on the time axis"},
        {1000, true, false, "at the start on the time axis"},
        {5000, true, false, "at the end on the time axis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // A split changes the model, so each case starts from a fresh one.
        TRef<TTrackList> model = SplitFixture();
        // The identifier goes in and out: it names the clip to cut, and after a split it holds the
        // identifier of the new second half.
        UnicodeString guid = u"a";
        EXPECT_EQ(model->SplitItem(guid, c.Position, c.Relative), c.Split);
        TTrackFileList* t = model->GetTrack(0);
        if (!c.Split) {
            EXPECT_EQ(guid, u"a");
            EXPECT_EQ(t->Count(), 2);
            continue;
        }
        ASSERT_EQ(t->Count(), 3);
        // These are references into the track's items. They hold as long as no clip is added to or
        // removed from the track.
        const TTrackFile& first = t->Items[0];
        const TTrackFile& second = t->Items[1];
        EXPECT_EQ(second.GUID, guid);
        EXPECT_EQ(guid.size(), 38u);
        EXPECT_EQ(first.Duration, 1500);
        EXPECT_EQ(first.FadeIn, 300);
        // The fades stay at the outer ends: the first half keeps the fade-in, the second the
        // fade-out, and the new edges in between get none.
        EXPECT_EQ(first.FadeOut, 0);
        EXPECT_EQ(second.Start, 2500);
        // StartTime is the place in the sound file. The second half goes on where the first stops,
        // at 200 + 1500 = 1700, and plays the remaining 4000 - 1500 = 2500.
        EXPECT_EQ(second.StartTime, 1700);
        EXPECT_EQ(second.Duration, 2500);
        EXPECT_EQ(second.FadeIn, 0);
        EXPECT_EQ(second.FadeOut, 400);
        EXPECT_EQ(second.Volume, 80);
        EXPECT_EQ(second.LinkIndex, -1);
        EXPECT_EQ(t->Items[2].GUID, u"b");
        // The halves follow each other without gap once saved and loaded.
        auto doc = MusicDoc(SavedText(model.Get()));
        auto back = New<TTrackList>(nullptr);
        back->LoadFromIni(MusicOf(doc.Get()), false);
        // The gap is computed anew on saving: the first half ends at 1000 + 1500, just where the
        // second starts.
        EXPECT_EQ(back->GetTrack(0)->Items[1].Start, 2500);
    }
    // An identifier that no clip has gives false.
    UnicodeString missing = u"zz";
    EXPECT_FALSE(SplitFixture()->SplitItem(missing, 10, true));
}

TEST(TrackModel, DuplicateAddAndLookUpClips)
{
    TRef<TTrackList> model = SplitFixture();
    model->InsertTrack(1);  // the duplicate goes between the source's track and this one
    // The request needs no more than the source clip's identifier. The call writes the copy's new
    // one back into it, as the comparison further down shows.
    TTrackFile request;
    request.GUID = u"b";
    ASSERT_TRUE(model->DuplicateItemToNewTrack(request));
    ASSERT_EQ(model->GetCount(), 3);
    TTrackFileList* copy = model->GetTrack(1);
    EXPECT_EQ(copy->GUID.size(), 38u);
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->Items[0].GUID, request.GUID);
    EXPECT_EQ(copy->Items[0].FileName, u"2.mp3");
    // The copy keeps its place on the time axis although it is now alone in its track: clip b
    // started at 5000.
    EXPECT_EQ(copy->Items[0].Start, 5000);
    EXPECT_EQ(copy->Items[0].LinkIndex, -1);
    request.GUID = u"nothing";
    EXPECT_FALSE(model->DuplicateItemToNewTrack(request));

    UnicodeString guid;
    // Index 99 is far past the end, so the track is appended and becomes track 3. The values in
    // braces are file name, start, duration and the place in the file, so the clip runs from 700
    // to 1000.
    TTrackFileList* added = model->AddTrackWithFile(guid, 99, {u"new.wav", 700, 300, 50});
    EXPECT_EQ(model->GetTrack(3), added);
    int32_t start = 0, end = 0;
    EXPECT_TRUE(model->GetItemTimes(guid, start, end));
    EXPECT_EQ(start, 700);
    EXPECT_EQ(end, 1000);
    EXPECT_EQ(added->Items[0].Volume, 100);
    EXPECT_EQ(added->Items[0].StartTime, 50);
    // An empty identifier matches no clip.
    EXPECT_FALSE(model->GetItemTimes(u"", start, end));
    UnicodeString got;
    model->GetItemGUID(got, 3, 0);
    EXPECT_EQ(got, guid);
    // The track has a single clip, so index 1 is past its end. The result is emptied and does not
    // keep the identifier of the call before.
    model->GetItemGUID(got, 3, 1);
    EXPECT_TRUE(got.empty());

    model->SetCommentsTrack(model->GetTrack(0), true);
    // There is one comments track at a time: marking another takes the flag from the first.
    model->SetCommentsTrack(added, true);
    EXPECT_FALSE(model->GetTrack(0)->IsComments);
    EXPECT_TRUE(added->IsComments);
    auto other = New<TTrackFileList>();
    // Copies the track's flag and identifier but none of its clips.
    other->AssignProps(added);
    EXPECT_TRUE(other->IsComments);
    EXPECT_EQ(other->GUID, added->GUID);
    EXPECT_EQ(other->Count(), 0);
    // An opened slot is not linked to the first slide.
    ASSERT_TRUE(added->InsertItemAt(0));
    EXPECT_EQ(added->Items[0].LinkIndex, -1);
    // The track has two clips now, so index 3 would leave a hole and is refused.
    EXPECT_FALSE(added->InsertItemAt(3));
}

// Slides starting at 0, 5000 and 8000; one track with clips a (linked to slide 1, 200 ms into
// it) and b (500 ms after a's end).
class LinkedTracks : public testing::Test {
protected:
    void SetUp() override
    {
        Model = New<TTrackListAuto>();
        // Slide times and slide texts have to be in place before the load, which uses them to link
        // clips and to turn gaps into starts.
        Model->SetSlideTimes({0, 5000, 8000}, 3);
        // This text is what links clip a to slide 1. It starts at 5000 + 200 = 5200, and b at 5200
        // + 1000 + 500 = 6700.
        Model->SetSlideGUIDs(1, GUIDA);
        auto doc = MusicDoc(std::string("object Track0:TMusicTrack\n"
                                        "object Item0:TMusicItem\nGUID=") + kA +
                            "\nFileName=a\nCrossMode=1\nPause=200\nDuration=1000\nend\n"
                            "object Item1:TMusicItem\nGUID=" + kB +
                            "\nFileName=b\nCrossMode=1\nPause=500\nDuration=1000\nend\nend\n");
        ASSERT_TRUE(Model->LoadFromIni(MusicOf(doc.Get()), false));
    }
    // The starts of the first track, which is the one the fixture fills.
    std::vector<int32_t> Starts() const
    {
        std::vector<int32_t> v;
        for (const TTrackFile& f : Model->GetTrack(0)->Items)
            v.push_back(f.Start);
        return v;
    }
    // Both are well formed with their 38 characters, since slide texts are searched for complete
    // identifiers. The plain strings go into the stored text, the converted ones into slide texts.
    static constexpr const char* kA = "{AAAAAAAA-0000-0000-0000-000000000001}";
    static constexpr const char* kB = "{BBBBBBBB-0000-0000-0000-000000000002}";
    const UnicodeString GUIDA = UTF8ToUnicode(kA), GUIDB = UTF8ToUnicode(kB);
    TRef<TTrackListAuto> Model;
};

TEST_F(LinkedTracks, LinkingKeepsEveryStartAndRewritesSlideTexts)
{
    ASSERT_EQ(Starts(), (std::vector<int32_t>{5200, 6700}));
    TTrackFileList* t = Model->GetTrack(0);
    // The steps build on each other and share one model. Texts is what the three slide texts must
    // be after the step, with the long identifiers shortened to A and B.
    const struct {
        int32_t Item, Slide;
        const char16_t* Texts[3];
        int32_t Link;
        const char* Why;
    } steps[] = {
        {1, 2, {u"A", u"", u"B"}, 2, "b onto slide 2, before its start"},
        {1, 1, {u"A", u"B", u""}, 1, "b over to slide 1"},
        {0, -1, {u"", u"B", u""}, -1, "a off its slide"},
        {0, 99, {u"", u"B", u"A"}, 2, "a onto the last slide (clamped)"},
        {1, -5, {u"", u"", u"A"}, -1, "b off (clamped to -1)"},
    };
    // Gives the slide texts with the identifiers shortened. It works on copies, so the model's own
    // texts stay as they are.
    auto texts = [&]() {
        std::vector<UnicodeString> v;
        for (UnicodeString s : Model->SlideGUIDs) {
            for (size_t p; (p = s.find(GUIDA)) != UnicodeString::npos;)
                s.replace(p, GUIDA.size(), u"A");
            for (size_t p; (p = s.find(GUIDB)) != UnicodeString::npos;)
                s.replace(p, GUIDB.size(), u"B");
            v.push_back(s);
        }
        return v;
    };
    ASSERT_TRUE(Model->LinkItem(t, 0, 0));  // a from slide 1 onto slide 0, before its start
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Why);
        // The flag is reset before each step, so the check below proves that this step set it and
        // not an earlier one.
        Model->Changed = false;
        EXPECT_TRUE(Model->LinkItem(t, s.Item, s.Slide));
        EXPECT_TRUE(Model->Changed);
        // Linking changes what a clip's gap is measured from, not where the clip plays. The two
        // starts must come through each step untouched.
        EXPECT_EQ(Starts(), (std::vector<int32_t>{5200, 6700}));
        EXPECT_EQ(t->Items[size_t(s.Item)].LinkIndex, s.Link);
        EXPECT_EQ(texts(), (std::vector<UnicodeString>{s.Texts[0], s.Texts[1], s.Texts[2]}));
        // Saved and loaded against the slide texts, every clip stays where it was.
        auto doc = MusicDoc(SavedText(Model.Get()));
        auto back = New<TTrackListAuto>();
        // The second model needs the same slide times and the texts as they are after the step, or
        // the saved gaps would be measured from the wrong slides.
        back->SetSlideTimes(Model->SlideTimes, 3);
        for (int32_t i = 0; i < 3; ++i)
            back->SetSlideGUIDs(i, Model->SlideGUIDs[size_t(i)]);
        back->LoadFromIni(MusicOf(doc.Get()), false);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(back->GetTrack(0)->Items[size_t(i)].Start, Starts()[size_t(i)]);
    }
    // After the last step b is on no slide, so asking for -1 again changes nothing and returns
    // false.
    EXPECT_FALSE(Model->LinkItem(t, 1, -1));  // nothing to change
    // A damaged identifier cannot stand in a slide text: linking gives the clip a new one.
    t->Items[1].GUID = u"{B}0";
    EXPECT_TRUE(Model->LinkItem(t, 1, 0));
    EXPECT_EQ(t->Items[1].GUID.size(), 38u);
    // The text holds the new identifier and nothing else, so the damaged one was not written
    // anywhere.
    EXPECT_EQ(Model->SlideGUIDs[0], t->Items[1].GUID);
    EXPECT_FALSE(Model->LinkItem(t, 7, 0));   // no such clip
}

TEST_F(LinkedTracks, SavesAgainstTheSlideTheLookupFinds)
{
    // A damaged project lists a on slide 2 as well: loading links it there (the later text
    // wins), and saving keeps it where it is however LinkIndex was set.
    Model->SetSlideGUIDs(2, GUIDA);
    // Set by hand to the slide that lost the clip, so the field and the slide texts disagree when
    // the model is saved.
    Model->GetTrack(0)->Items[0].LinkIndex = 1;
    auto doc2 = MusicDoc(SavedText(Model.Get()));
    // Saving itself corrected the field: it looks the clip up in the slide texts and does not rely
    // on the stored index.
    EXPECT_EQ(Model->GetTrack(0)->Items[0].LinkIndex, 2);
    auto back = New<TTrackListAuto>();
    back->SetSlideTimes({0, 5000, 8000}, 3);
    back->SetSlideGUIDs(1, GUIDA);
    back->SetSlideGUIDs(2, GUIDA);
    back->LoadFromIni(MusicOf(doc2.Get()), false);
    // The clip plays 2800 before the start of slide 2, to which it is linked. Measured from slide
    // 1 instead, the same gap would have put it elsewhere.
    EXPECT_EQ(back->GetTrack(0)->Items[0].Start, 5200);
}

TEST_F(LinkedTracks, ADamagedIdentifierDoesNotShiftTheOthers)
{
    // A slide text whose identifiers lost characters, or a closing brace, still links the
    // clip after them.
    auto model = New<TTrackListAuto>();
    model->SetSlideTimes({0, 5000}, 2);
    // Damaged pieces of odd length come before a good identifier. Cutting the text into steps of
    // 38 characters would miss it, so the search has to pick up again after each damaged piece.
    model->SetSlideGUIDs(1, u"junk{AAAA-broken}{unclosed" + GUIDB);
    auto doc = MusicDoc(std::string("object Track0:TMusicTrack\nobject Item0:TMusicItem\nGUID=") +
                        kB + "\nFileName=b\nCrossMode=1\nPause=100\nend\nend\n");
    model->LoadFromIni(MusicOf(doc.Get()), false);
    EXPECT_EQ(model->GetTrack(0)->Items[0].LinkIndex, 1);
    // Being linked, the clip is measured from slide 1: 5000 + 100.
    EXPECT_EQ(model->GetTrack(0)->Items[0].Start, 5100);
}

TEST_F(LinkedTracks, UnlinksAClipItsSlideTextLost)
{
    // b claims slide 1 though no slide text names it (a damaged project): asked to unlink, it
    // unlinks all the same, keeps its place and leaves slide 1's text alone.
    TTrackFileList* t = Model->GetTrack(0);
    // Written into the field directly and not through LinkItem, so no slide text learns of it.
    t->Items[1].LinkIndex = 1;
    EXPECT_TRUE(Model->LinkItem(t, 1, -1));
    EXPECT_EQ(t->Items[1].LinkIndex, -1);
    EXPECT_EQ(Starts(), (std::vector<int32_t>{5200, 6700}));
    // The text names clip a, which has nothing to do with this, so it must not be touched.
    EXPECT_EQ(Model->SlideGUIDs[1], GUIDA);
}

// Slide starts, gaps and lengths at the ends of the 32-bit range: a clip is never placed
// before the show's start, and what is saved loads again where it was, with its link. (A
// slide at -2^31 gave its clip a gap past the stored range and moved it; a negative start
// came back as 0.)
TEST(TrackModel, ExtremeTimesLoadAtTheShowAndSurviveSavingAndLoading)
{
    constexpr const char* kG = "{00000000-0000-0000-0000-000000000001}";
    // The slide at -1 shows that a start before the show counts as 0 before the pause is added:
    // the plain sum would be 2147483646, but 2147483647 is expected. Sums past the range stop at
    // that value, and a negative length counts as 0, so the last case's second clip starts at 0 +
    // 2147483647.
    const struct {
        int32_t SlideTime;
        const char* Clips;
        std::vector<int32_t> Starts;
    } cases[] = {
        {INT32_MIN, "GUID=L\nDuration=10\n", {0}},
        {-5, "GUID=L\nCrossMode=1\nPause=0\n", {0}},
        {-1, "GUID=L\nCrossMode=1\nPause=2147483647\n", {2147483647}},
        {INT32_MAX, "GUID=L\nCross=-5\n", {2147483647}},
        {0, "GUID=u\nCrossMode=1\nPause=-100\nDuration=50\n", {0}},
        {0,
         "GUID=u\nDuration=-2147483648\nend\nobject Item1:TMusicItem\nFileName=b\n"
         "GUID=v\nCrossMode=1\nPause=2147483647\n",
         {0, 2147483647}},
    };
    for (const auto& c : cases) {
        std::string clips = c.Clips;
        // The tables write L for the identifier that slide 1 lists. The replacement does not
        // contain the search text again, so the loop comes to an end.
        for (size_t p; (p = clips.find("GUID=L")) != std::string::npos;)
            clips.replace(p, 6, std::string("GUID=") + kG);
        SCOPED_TRACE(clips);
        // The same slides serve both loads: slide 0 at 0, and slide 1 at the case's time with the
        // identifier in its text. A difference between the two models can then come from saving
        // alone.
        auto load = [&](TIniObject* music) {
            auto model = New<TTrackListAuto>();
            model->SetSlideTimes({0, c.SlideTime}, 2);
            model->SetSlideGUIDs(1, UTF8ToUnicode(kG));
            model->LoadFromIni(music, false);
            return model;
        };
        // The first clip is opened here and closed after the inserted text. A case with a second
        // clip closes the first itself and leaves its own open for the closing lines.
        auto doc = MusicDoc("object Track0:TMusicTrack\nobject Item0:TMusicItem\nFileName=a\n" +
                            clips + "end\nend\n");
        TRef<TTrackListAuto> model = load(MusicOf(doc.Get()));
        auto again = MusicDoc(SavedText(model.Get()));
        TRef<TTrackListAuto> back = load(MusicOf(again.Get()));
        ASSERT_EQ(back->GetTrack(0)->Count(), int32_t(c.Starts.size()));
        for (size_t i = 0; i < c.Starts.size(); ++i) {
            const TTrackFile& f = model->GetTrack(0)->Items[i];
            const TTrackFile& b = back->GetTrack(0)->Items[i];
            EXPECT_EQ(f.Start, c.Starts[i]);
            // The reloaded clip is compared with the first load, so it must match in place and
            // link even where the stored gap was cut to the range.
            EXPECT_EQ(b.Start, f.Start);
            EXPECT_EQ(b.LinkIndex, f.LinkIndex);
        }
        // Cases with the listed identifier are linked to slide 1, the others to none.
        EXPECT_EQ(model->GetTrack(0)->Items[0].LinkIndex, clips.find(kG) != std::string::npos ? 1 : -1);
    }
}

TEST(TrackModel, AnIdentifierTwoSlidesListBelongsToTheLater)
{
    // A damaged project lists the clip on slides 0 and 1: it links to slide 1, and slide 0's
    // text loses it, so once unlinked it stays unlinked when saved and loaded (it used to link
    // to slide 0 on reload).
    constexpr const char* kG = "{00000000-0000-0000-0000-000000000007}";
    const UnicodeString g = UTF8ToUnicode(kG);
    auto model = New<TTrackListAuto>();
    model->SetSlideTimes({0, 4000}, 2);
    model->SetSlideGUIDs(0, u"{x}" + g);
    model->SetSlideGUIDs(1, g);
    // Setting slide 1's text took the identifier out of slide 0's. The unrelated piece {x} stays.
    EXPECT_EQ(model->SlideGUIDs[0], u"{x}");
    auto doc = MusicDoc(std::string("object Track0:TMusicTrack\nobject Item0:TMusicItem\nGUID=") +
                        kG + "\nFileName=a\nCrossMode=1\nPause=300\nend\nend\n");
    model->LoadFromIni(MusicOf(doc.Get()), false);
    TTrackFileList* t = model->GetTrack(0);
    EXPECT_EQ(t->Items[0].LinkIndex, 1);
    // Measured from the later slide: 4000 + 300. From slide 0 it would have been 300.
    EXPECT_EQ(t->Items[0].Start, 4300);
    ASSERT_TRUE(model->LinkItem(t, 0, -1));
    auto back = New<TTrackListAuto>();
    back->SetSlideTimes(model->SlideTimes, 2);
    for (int32_t i = 0; i < 2; ++i)
        back->SetSlideGUIDs(i, model->SlideGUIDs[size_t(i)]);
    auto again = MusicDoc(SavedText(model.Get()));
    back->LoadFromIni(MusicOf(again.Get()), false);
    EXPECT_EQ(back->GetTrack(0)->Items[0].LinkIndex, -1);
    // Without a link the gap is measured along the track again, yet the clip is still at 4300.
    EXPECT_EQ(back->GetTrack(0)->Items[0].Start, 4300);
}

TEST(TrackModel, AnIdentifierATextListsTwiceLeavesItWhole)
{
    // Damaged texts naming the clip twice, on both slides: slide 0 loses every copy, and once
    // unlinked the clip stays unlinked when saved and loaded (a second copy linked it again).
    constexpr const char* kG = "{00000000-0000-0000-0000-000000000009}";
    const UnicodeString g = UTF8ToUnicode(kG);
    auto model = New<TTrackListAuto>();
    model->SetSlideTimes({0, 4000}, 2);
    // The second copy stands inside another pair of braces. Both copies have to go, and what was
    // around them stays, which leaves {x}{}.
    model->SetSlideGUIDs(0, g + u"{x}{" + g + u"}");
    model->SetSlideGUIDs(1, g + u"," + g);
    EXPECT_EQ(model->SlideGUIDs[0], u"{x}{}");
    auto doc = MusicDoc(std::string("object Track0:TMusicTrack\nobject Item0:TMusicItem\nGUID=") +
                        kG + "\nFileName=a\nCrossMode=1\nPause=300\nend\nend\n");
    model->LoadFromIni(MusicOf(doc.Get()), false);
    TTrackFileList* t = model->GetTrack(0);
    ASSERT_EQ(t->Items[0].LinkIndex, 1);
    ASSERT_TRUE(model->LinkItem(t, 0, -1));
    // Unlinking removes both copies from slide 1 and leaves the comma. One copy left behind would
    // link the clip again on the next load.
    EXPECT_EQ(model->SlideGUIDs[1], u",");
    auto back = New<TTrackListAuto>();
    back->SetSlideTimes(model->SlideTimes, 2);
    for (int32_t i = 0; i < 2; ++i)
        back->SetSlideGUIDs(i, model->SlideGUIDs[size_t(i)]);
    // The document is a temporary that lives until the end of this statement, which is long enough
    // for the load.
    back->LoadFromIni(MusicOf(MusicDoc(SavedText(model.Get())).Get()), false);
    EXPECT_EQ(back->GetTrack(0)->Items[0].LinkIndex, -1);
}

TEST(TrackModel, RenewsGUIDsOfEveryClipBelow)
{
    auto doc = MusicDoc("object Linked:Music\n"
                        "object Track0:TMusicTrack\nobject Item0:TMusicItem\nGUID=x\nend\nend\n"
                        "object Track1:TMusicTrack\nobject Item0:TMusicItem\nGUID=y\nend\nend\n"
                        "end\n");
    // The tracks lie one level deeper here, in an object of their own, and that object is what is
    // handed to the call.
    TIniObject* linked = MusicOf(doc.Get())->FindObject(u"Linked");
    const UnicodeString text = RenewMusicItemGUIDs(linked);
    // Two clips in two tracks give 2 * 38 characters. The identifiers follow each other with
    // nothing between them, in the order of the tracks, and each is also written to its clip.
    ASSERT_EQ(text.size(), 76u);
    EXPECT_EQ(text.substr(0, 38),
              KeyOf(linked->FindObject(u"Track0")->FindObject(u"Item0"), u"GUID"));
    EXPECT_EQ(text.substr(38),
              KeyOf(linked->FindObject(u"Track1")->FindObject(u"Item0"), u"GUID"));
}

TEST(TrackModel, TrackBadgeIsMadeOncePerScale)
{
    TRef<TImage> badge = GetTrackBadge(1.0);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->Params.Width, 14);
    EXPECT_EQ(badge->Params.Height, 11);
    // Compares the objects, not their contents: a scale this close to 1 must return the badge
    // already made and not draw a new one.
    EXPECT_EQ(GetTrackBadge(1.00001).Get(), badge.Get());
    TRef<TImage> big = GetTrackBadge(2.0);
    // Both sides grow with the scale: 14 by 11 becomes 28 by 22.
    EXPECT_EQ(big->Params.Width, 28);
    EXPECT_EQ(big->Params.Height, 22);
}

class SoundsTest : public testing::Test {
protected:
    // Declared before the project, whose initializer runs next, so the environment is there when
    // the project is made and goes away after it.
    TProgramEnv Env;
    TRef<TKovProject> P = ProjectWithSlides({5000, 3000, 4000});
};

TEST_F(SoundsTest, SlideSoundIsCreatedUpdatedAndRemoved)
{
    TSlides* s = P->Slides;
    EXPECT_TRUE(s->SetSlideSound(1, u"voice.mp3", 2500, true));
    // BuildSoundTracks hands over a reference, which Adopt takes without adding another, so the
    // model is released with the variable.
    auto model = TRef<TTrackListAuto>::Adopt(s->BuildSoundTracks());
    TTrackFileList* track = model->GetTrack(0);
    ASSERT_NE(track, nullptr);
    // The project had no track yet. One was made for the slide's sound, and it is marked as the
    // comments track.
    EXPECT_TRUE(track->IsComments);
    ASSERT_EQ(track->Count(), 1);
    EXPECT_EQ(track->Items[0].Start, 5000);
    EXPECT_EQ(track->Items[0].Volume, 100);
    EXPECT_EQ(track->Items[0].LinkIndex, 1);
    // The link has two ends that must agree: the slide's text and the clip's identifier.
    EXPECT_EQ(s->GetItem(1)->GetLinkedAudio(), track->Items[0].GUID);
    UnicodeString file, id;
    int32_t duration = 0;
    EXPECT_TRUE(s->GetSlideSound(1, file, duration, id));
    EXPECT_EQ(file, u"voice.mp3");
    EXPECT_EQ(duration, 2500);
    EXPECT_EQ(s->GetItem(1)->ReadString(u":virt:audiofn:"), u"voice.mp3");
    // A slide without a sound gives false.
    EXPECT_FALSE(s->GetSlideSound(0, file, duration, id));
    // Moving the slide moves its sound: the position is kept relative to the slide.
    s->GetItem(0)->SetDuration(6000);
    EXPECT_TRUE(s->GetSlideSound(1, file, duration, id));
    // The model is built anew after the change. The one from before still holds the old start,
    // while the sound now follows slide 1 to 6000.
    model = TRef<TTrackListAuto>::Adopt(s->BuildSoundTracks());
    EXPECT_EQ(model->GetTrack(0)->Items[0].Start, 6000);
    // A new file renews the identifier and the slide's link.
    s->SetSlideSound(1, u"other.mp3", 100, false);
    EXPECT_TRUE(s->GetSlideSound(1, file, duration, id));
    EXPECT_EQ(file, u"other.mp3");
    // The identifier reported for the sound must also be the one in the slide's text, or the new
    // file would be cut off from its slide.
    EXPECT_EQ(s->GetItem(1)->GetLinkedAudio(), id);
    // An empty name removes the item.
    EXPECT_TRUE(s->SetSlideSound(1, u"", 0, false));
    EXPECT_FALSE(s->GetSlideSound(1, file, duration, id));
}

TEST_F(SoundsTest, UnlinkKeepsItemsAndDeleteRemovesThem)
{
    TSlides* s = P->Slides;
    s->SetSlideSound(0, u"a.mp3", 1000, true);
    s->SetSlideSound(2, u"c.mp3", 1000, true);
    s->GetItem(0)->SetSelected(true);
    // Works on the selection, so just slide 0 loses its link. Both clips remain in the track, one
    // of them now with LinkIndex -1.
    s->UnlinkSelectedSounds();
    EXPECT_TRUE(s->GetItem(0)->GetLinkedAudio().empty());
    auto model = TRef<TTrackListAuto>::Adopt(s->BuildSoundTracks());
    EXPECT_EQ(model->GetTrack(0)->Count(), 2);
    int32_t unlinked = 0;
    for (const TTrackFile& f : model->GetTrack(0)->Items)
        unlinked += f.LinkIndex == -1;
    EXPECT_EQ(unlinked, 1);
    // Deleting slide 1 (no links) leaves the soundtrack; deleting slide 2 removes its sound.
    s->SetAllSelected(false);
    s->GetItem(1)->SetSelected(true);
    TIniObject* music = P->GetMusicObject();
    // Counts the objects below Music, to show that deleting a slide without a sound takes no track
    // away.
    const int32_t before = music->Count();
    s->DeleteSelected();
    EXPECT_EQ(music->Count(), before);
    s->SetAllSelected(false);
    // Slide 1 is gone by now, so index 1 is the former slide 2, the one with c.mp3.
    s->GetItem(1)->SetSelected(true);
    s->DeleteSelected();
    model = TRef<TTrackListAuto>::Adopt(s->BuildSoundTracks());
    EXPECT_EQ(model->GetTrack(0)->Count(), 1);  // only the unlinked item stays
}

TEST_F(SoundsTest, ClearWithSoundsRemovesLinkedItems)
{
    P->Slides->SetSlideSound(0, u"a.mp3", 1000, true);
    P->Slides->Clear(true, true);
    auto model = TRef<TTrackListAuto>::Adopt(P->Slides->BuildSoundTracks());
    // No track is left at all: the comments track goes too once its one clip has been removed.
    EXPECT_EQ(model->GetCount(), 0);
}

}  // namespace
}  // namespace kov::test
