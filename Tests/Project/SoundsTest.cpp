// The sound-track model and the sounds linked to slides.
#include "KovUndo.h"
#include "ProjectTestSupport.h"
#include "qxKovMusicUtils.h"

namespace kov::test {
namespace {

TRef<TIniFile> MusicDoc(std::string_view body)
{
    auto doc = New<TIniFile>();
    std::string text = "[Main]\nobject Music:Music\n" + std::string(body) + "end\n", crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    EXPECT_TRUE(LoadIniText(doc.Get(), crlf));
    return doc;
}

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
    auto model = New<TTrackList>(nullptr);
    EXPECT_TRUE(model->LoadFromIni(MusicOf(doc.Get()), false));
    ASSERT_EQ(model->GetCount(), 1);
    TTrackFileList* t = model->GetTrack(0);
    std::vector<int32_t> starts;
    for (const TTrackFile& f : t->Items)
        starts.push_back(f.Start);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 1000, 2500, 3200}));
    EXPECT_EQ(model->MuteVolume, 100);
    auto out = New<TIniObject>();
    model->SaveToIni(out.Get());
    EXPECT_EQ(out->FindObject(u"Options"), nullptr);
    TIniObject* track = out->FindObject(u"Track0");
    ASSERT_NE(track, nullptr);
    TIniObject* second = track->FindObject(u"Item1");
    EXPECT_EQ(TIniList::FindKey(second, u"CrossMode"), nullptr);
    EXPECT_EQ(TIniList::FindKey(second, u"Cross"), nullptr);
    EXPECT_EQ(TIniList::FindKey(second, u"Volume"), nullptr);
    EXPECT_EQ(KeyOf(track->FindObject(u"Item2"), u"Pause"), u"500");
    EXPECT_EQ(KeyOf(track->FindObject(u"Item2"), u"CrossMode"), u"1");
    EXPECT_EQ(KeyOf(track->FindObject(u"Item3"), u"Cross"), u"300");
}

TEST(TrackModel, OptionsCommentsAndAppend)
{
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
    EXPECT_FALSE(model->LoadFromIni(MusicOf(more.Get()), true));
    EXPECT_EQ(model->MuteVolume, 40);
    EXPECT_EQ(model->GetTrack(0)->Count(), 2);
    EXPECT_EQ(model->RemoveEmptyTracks(1), 1);
    // The appended track took the first track's place, its name included.
    TTrackFileList* comments = nullptr;
    EXPECT_FALSE(model->FindCommentsTrack(comments, false));
    auto bare = New<TTrackList>(nullptr);
    EXPECT_FALSE(bare->FindCommentsTrack(comments, true));
    EXPECT_EQ(bare->GetTrack(0), comments);
    EXPECT_EQ(RenewMusicItemGUIDs(MusicOf(doc.Get())).size(), 38u);
}

class SoundsTest : public testing::Test {
protected:
    TProgramEnv Env;
    TRef<TKovProject> P = ProjectWithSlides({5000, 3000, 4000});
};

TEST_F(SoundsTest, SlideSoundIsCreatedUpdatedAndRemoved)
{
    TSlides* s = P->Slides;
    EXPECT_TRUE(s->SetSlideSound(1, u"voice.mp3", 2500, true));
    auto model = TRef<TTrackListAuto>::Adopt(s->BuildSoundTracks());
    TTrackFileList* track = model->GetTrack(0);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsComments);
    ASSERT_EQ(track->Count(), 1);
    EXPECT_EQ(track->Items[0].Start, 5000);
    EXPECT_EQ(track->Items[0].Volume, 100);
    EXPECT_EQ(track->Items[0].LinkIndex, 1);
    EXPECT_EQ(s->GetItem(1)->GetLinkedAudio(), track->Items[0].GUID);
    UnicodeString file, id;
    int32_t duration = 0;
    EXPECT_TRUE(s->GetSlideSound(1, file, duration, id));
    EXPECT_EQ(file, u"voice.mp3");
    EXPECT_EQ(duration, 2500);
    EXPECT_EQ(s->GetItem(1)->ReadString(u":virt:audiofn:"), u"voice.mp3");
    EXPECT_FALSE(s->GetSlideSound(0, file, duration, id));
    // Moving the slide moves its sound: the position is kept relative to the slide.
    s->GetItem(0)->SetDuration(6000);
    EXPECT_TRUE(s->GetSlideSound(1, file, duration, id));
    model = TRef<TTrackListAuto>::Adopt(s->BuildSoundTracks());
    EXPECT_EQ(model->GetTrack(0)->Items[0].Start, 6000);
    // A new file renews the identifier and the slide's link.
    s->SetSlideSound(1, u"other.mp3", 100, false);
    EXPECT_TRUE(s->GetSlideSound(1, file, duration, id));
    EXPECT_EQ(file, u"other.mp3");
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
    const int32_t before = music->Count();
    s->DeleteSelected();
    EXPECT_EQ(music->Count(), before);
    s->SetAllSelected(false);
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
    EXPECT_EQ(model->GetCount(), 0);
}

}  // namespace
}  // namespace kov::test
