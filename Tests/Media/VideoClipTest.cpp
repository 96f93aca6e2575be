// Video clip blocks shared across slides, and the video object's source factory.
#include "FFMpegDll2.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "ReverseVideoSource.h"
#include "SpeedVideoSource.h"
#include "qxIni.h"
#include "qxKovVideoTrackHelper.h"
#include "qxStrings.h"
#include "qxVideoSource.h"
#include "qxVideoSourceFactory.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace kov {
namespace {

// Stands in for the project in the clip tests. Slide objects live in one section and shared clips
// in another of the same ini document. The clip functions move keys between them and report edits
// through TracksChanged, which only counts, so that a test can tell an edit from a no-op.
class TFakeProject : public TVideoClipProject {
public:
    // Must stay declared before TracksSection and Slide: members are initialised in declaration
    // order, and both sections are made from Doc.
    TRef<TIniFile> Doc = New<TIniFile>();
    TIniList* TracksSection = Doc->ForceSection(u"Tracks");
    TIniList* Slide = Doc->ForceSection(u"Slide1");
    int Changes = 0;
    TIniList* Tracks() override { return TracksSection; }
    void TracksChanged() override { ++Changes; }
    TIniList* AddVideo(const UnicodeString& guid, const UnicodeString& file)
    {
        TIniObject* o = TIniObject::Create(Slide, u"Obj" + guid, u"Video");
        TIniItem::SetValue(TIniList::ForceKey(o, u"GUID"), guid);
        TIniItem::SetValue(TIniList::ForceKey(o, u"FileName"), file);
        return o;
    }
};

// Reads the object's own key and does not look through a linked clip, so the checks see what was
// really copied into the object.
UnicodeString Key(TIniList* n, const char16_t* key)
{
    return TIniItem::GetValue(TIniList::FindKey(n, key));
}

TEST(VideoClips, ClipsOfOneFileGetUniqueCaptions)
{
    TFakeProject p;
    TIniList* a = p.AddVideo(u"{A}", u"/media/beach.mp4");
    TIniList* b = p.AddVideo(u"{B}", u"C:\\clips\\beach.mp4");
    CreateVideoClip(&p, a, 0);
    CreateVideoClip(&p, b, 3);
    TRef<TStringList> captions = ListVideoClips(&p);
    ASSERT_EQ(captions->GetCount(), 2);
    // The caption is the file name without folder and extension, for both slash styles, so the
    // second clip clashes and gets the (2).
    EXPECT_EQ(captions->GetString(0), u"beach");
    EXPECT_EQ(captions->GetString(1), u"beach (2)");
    EXPECT_EQ(TObjectList::GetObject(p.TracksSection->ObjectList(), 1)->GetName(),
              u"VidClip_beach (2)");
    EXPECT_EQ(p.Changes, 2);
    UnicodeString caption;
    EXPECT_EQ(GetClipState(&p, a, caption), 1);
    EXPECT_EQ(caption, u"beach");
    // The object starts with an empty file name and is linked by list index 1, the second clip;
    // the sync below must fill the name in.
    TIniList* c = p.AddVideo(u"{C}", u"");
    LinkToClip(&p, c, 1);
    EXPECT_EQ(GetClipState(&p, c, caption), 2);
    EXPECT_EQ(caption, u"beach (2)");
    EXPECT_TRUE(SyncFromClip(&p, c));
    EXPECT_EQ(Key(c, u"FileName"), u"C:\\clips\\beach.mp4");
    // A clip has one master: when c takes over, b drops to 0.
    MakeClipMaster(&p, c, 0);
    EXPECT_EQ(Key(c, u"Master"), u"1");
    EXPECT_EQ(Key(b, u"Master"), u"0");
}

TEST(VideoClips, CopyingKeysAndDetaching)
{
    TFakeProject p;
    TIniList* a = p.AddVideo(u"{A}", u"beach.mp4");
    TIniItem::SetValue(TIniList::ForceKey(a, u"Speeds"), u"0,1");
    CreateVideoClip(&p, a, 0);
    const int before = p.Changes;
    EXPECT_FALSE(CopyKeyToClip(&p, a, u"Speeds")) << "the clip holds the value already";
    EXPECT_EQ(p.Changes, before) << "nothing is marked changed";
    TIniItem::SetValue(TIniList::ForceKey(a, u"Speeds"), u"0,2");
    EXPECT_TRUE(CopyKeyToClip(&p, a, u"Speeds"));
    EXPECT_EQ(p.Changes, before + 1);
    // An empty key on the object is overwritten by the clip's 0,2, which the previous copy stored
    // there.
    TIniItem::SetValue(TIniList::ForceKey(a, u"Speeds"), u"");
    EXPECT_TRUE(CopyKeyFromClip(&p, a, u"Speeds"));
    EXPECT_EQ(Key(a, u"Speeds"), u"0,2");
    TIniList* empty = p.AddVideo(u"{E}", u"x.mp4");
    EXPECT_FALSE(CopyClipKey(empty, a, u"Mute")) << "an empty value makes no key";
    EXPECT_FALSE(TIniList::FindKey(empty, u"Mute"));
    DetachFromClip(&p, a);
    EXPECT_EQ(Key(a, u"ClipGUID"), u"");
    EXPECT_EQ(Key(a, u"Master"), u"0");
}

TEST(VideoClips, AnObjectLinkedToAMissingClipReadsItsOwnKeys)
{
    TFakeProject p;
    TIniList* a = p.AddVideo(u"{A}", u"own.mp4");
    TIniItem::SetValue(TIniList::ForceKey(a, u"ClipGUID"), u"{NOPE}");
    UnicodeString caption;
    EXPECT_EQ(GetClipState(&p, a, caption), 0);
    EXPECT_EQ(ResolveClipNode(a, p.Tracks()), a);
    // The expected key is own.mp4 spelled backwards, so it comes from the object's own file name
    // and not from the missing clip.
    EXPECT_EQ(GetSourceKey(a, p.Tracks()), u"4pm.nwo");
}

TEST(VideoSourceFactory, WrappersFollowTheSettings)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    const std::u16string clip = test::MediaFixture(
        "factory.mkv", "ffmpeg -nostdin -y -f lavfi -i testsrc=s=32x24:r=10:d=2 -c:v ffv1 {out}");
    TFakeProject p;
    TIniList* a = p.AddVideo(u"{A}", clip);
    TRef<TFrameSource> s;
    EXPECT_TRUE(UpdateVideoSource(s, nullptr, a, p.Tracks(), false, false));
    ASSERT_TRUE(s);
    EXPECT_FALSE(dynamic_cast<TSpeedVideoSource*>(s.Get()));
    // Reverse is set here but takes no effect until another change rebuilds the source; the last
    // rebuild below relies on it still being 1.
    TIniItem::SetValue(TIniList::ForceKey(a, u"Reverse"), u"1");
    EXPECT_FALSE(UpdateVideoSource(s, nullptr, a, p.Tracks(), false, false))
        << "toggling Reverse alone builds nothing";
    TIniItem::SetValue(TIniList::ForceKey(a, u"UseSpeeds"), u"1");
    TIniItem::SetValue(TIniList::ForceKey(a, u"Speeds"), u"0,2");
    EXPECT_TRUE(UpdateVideoSource(s, nullptr, a, p.Tracks(), false, false));
    auto* speed = dynamic_cast<TSpeedVideoSource*>(s.Get());
    ASSERT_TRUE(speed) << "speeds win over reverse";
    // The clip runs at 10 frames a second, so speed 2 gives 20 and speed 4 below gives 40.
    EXPECT_DOUBLE_EQ(speed->Params.FPS, 20);
    TIniItem::SetValue(TIniList::ForceKey(a, u"Speeds"), u"0,4");
    EXPECT_FALSE(UpdateVideoSource(s, nullptr, a, p.Tracks(), false, false));
    EXPECT_EQ(s.Get(), speed) << "a speed edit refreshes the curve only";
    EXPECT_DOUBLE_EQ(speed->Params.FPS, 40);
    TIniItem::SetValue(TIniList::ForceKey(a, u"UseSpeeds"), u"0");
    // This rebuild replaces the object that speed points to, so speed must not be used after it.
    EXPECT_TRUE(UpdateVideoSource(s, nullptr, a, p.Tracks(), false, false));
    EXPECT_TRUE(dynamic_cast<TReverseSource*>(s.Get()));
    TIniItem::SetValue(TIniList::ForceKey(a, u"FileName"), u"/no/such.mp4");
    EXPECT_FALSE(OpenVideoObjectSource(nullptr, a, TVideoExtParams()));
}

}  // namespace
}  // namespace kov
