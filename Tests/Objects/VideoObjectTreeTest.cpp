// Video and audio objects in the tree: the factory, shared extractors, clip times sent to the
// extractor, the crop of rotated streams, the placeholder and the audio icon.
#include "ObjectsSeam.h"
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxKovVideo.h"
#include <gtest/gtest.h>
#include <memory>

namespace kov::test {
namespace {

// Records what the object asks of its extractor; draws nothing.
class TFakeExtractor : public TVideoFrameExtractorIntf {
public:
    // Handed out unchanged by StreamInfo. Open fills it from TFakeClips::Info, so each extractor
    // keeps the stream data that held when its clip was opened.
    TVideoClipStreamInfo Info;
    // Calls in the order they arrive, so a test can tell that a seek came before a wait. The
    // number is a time in milliseconds, or for "wait" the limit passed in. Tests clear the list to
    // drop what loading and placing added.
    std::vector<std::pair<std::string, double>> Calls;
    // Raising this number by hand stands for a newly decoded frame; the drawing test goes from 1
    // to 2 and expects a redraw.
    int32_t FrameId = 1;
    std::vector<TVideoDrawRequest> Draws;

    TVideoClipStreamInfo StreamInfo() override { return Info; }
    void SetTime(double ms) override { Calls.push_back({"time", ms}); }
    void SetTimeExact(double ms) override { Calls.push_back({"exact", ms}); }
    // Returns at once and only notes the limit, so the exact-mode test needs neither a decoder nor
    // real time.
    void WaitForFrame(TDrawer*, int32_t limitMs) override
    {
        Calls.push_back({"wait", double(limitMs)});
    }
    bool IsReady() override { return true; }
    int32_t CurrentFrameId() override { return FrameId; }
    void DrawFrames(TDrawer&, const TVideoDrawRequest& request) override
    {
        Draws.push_back(request);
    }
};

// The opener of the tests: every clip opens to one extractor per source key.
struct TFakeClips {
    static inline std::vector<TRef<TFakeExtractor>> Made;
    // Copied into each extractor as it is opened, so a change reaches only clips opened later. Set
    // it after building TVideoWorld, whose constructor resets it, and before LoadObjects.
    static inline TVideoClipStreamInfo Info;
    static inline TVideoClipTiming Timing;
    static bool Open(TKovSlideHost&, TIniObject*, TVideoClipOpen& out)
    {
        auto ex = New<TFakeExtractor>();
        ex->Info = Info;
        Made.push_back(ex);
        out.Extractor = ex;
        out.Timing = Timing;
        out.FileName = u"/clips/beach.mp4";
        // The size already counts the extractor just added, so the keys run "beach1", "beach2" and
        // so on, and two opens in one world never give the same key.
        out.SourceKey = u"beach" + IntToStr(int32_t(Made.size()));
        return true;
    }
};

struct TVideoWorld : TSlideWorld {
    // With opener false the OpenVideoClip service is null, which is how the placeholder test gets
    // a clip that cannot be opened.
    TVideoWorld(bool opener = true)
    {
        TFakeClips::Made.clear();
        TFakeClips::Info = {};
        TFakeClips::Info.Width = 640;
        TFakeClips::Info.Height = 360;
        TFakeClips::Info.FrameRate = 25;
        TFakeClips::Timing = {};
        TFakeClips::Timing.ClipShowDuration = 4000;
        Install({.OpenVideoClip = opener ? &TFakeClips::Open : nullptr});
    }
    ~TVideoWorld()
    {
        // The order matters: the slide and its objects go while the services are still installed,
        // then the seam, then the static list, so that no extractor is carried into the next test.
        // Left to the language, the members of this class, the seam among them, would go before
        // the base that holds the slide.
        Slide.Reset();
        Seam.reset();
        TFakeClips::Made.clear();
    }
    // The objects seam of the test, whole, in place of the one before.
    void Install(TObjectsSeam services)
    {
        // The old scope must end before the new one is built. In the assignment alone, make_unique
        // would run first and the old scope would be destroyed last, on top of the new services.
        Seam.reset();
        Seam = std::make_unique<TSeamScope<TObjectsSeam>>(ObjectsSeam(), std::move(services));
    }
    std::unique_ptr<TSeamScope<TObjectsSeam>> Seam;
    // Gives null when the child is of another type, so tests check the result before they use it.
    TKovVideo* Video(int32_t i) { return dynamic_cast<TKovVideo*>(Child(i)); }
};

TEST(VideoObjectTree, TheFactoryMakesVideoAndAudioObjects)
{
    TVideoWorld w;
    w.LoadObjects("object V:Video\nFitMode=None\nend\nobject A:Audio\nFileName=a.mp3\nend\n"
                  "object I:Image\nend\n");
    EXPECT_NE(dynamic_cast<TKovVideo*>(w.Child(0)), nullptr);
    auto* audio = dynamic_cast<TKovAudio*>(w.Child(1));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->FileName, u"a.mp3");
    EXPECT_EQ(dynamic_cast<TKovVideo*>(w.Child(2)), nullptr) << "other types reach the saved hook";
    EXPECT_NE(w.Child(2), nullptr);
}

// Two objects with the same ClipGUID on one slide must hold the very same wrapper, which is why
// pointers are compared and not contents. The key is built from the GUID and the slide's index,
// and the host finds the wrapper again by that key.
TEST(VideoObjectTree, ObjectsOfOneClipShareTheExtractorOfTheirSlide)
{
    TVideoWorld w;
    w.LoadObjects("object V:Video\nClipGUID=abc\nend\nobject V:Video\nClipGUID=abc\nend\n"
                  "object V:Video\nClipGUID=other\nend\n");
    TKovVideo* a = w.Video(0);
    TKovVideo* b = w.Video(1);
    TKovVideo* c = w.Video(2);
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->Wrapper);
    EXPECT_EQ(a->Wrapper.Get(), b->Wrapper.Get());
    EXPECT_NE(a->Wrapper.Get(), c->Wrapper.Get());
    EXPECT_EQ(a->Wrapper->Name, MakeExtractorKey(u"abc", w.Slide->Index));
    EXPECT_EQ(w.Host->FindExtractor(a->Wrapper->Name).Get(), a->Wrapper.Get());
    EXPECT_EQ(a->Wrapper->ClipGUID, u"abc");
    // The same clip on another slide is another key, so another extractor.
    EXPECT_NE(MakeExtractorKey(u"abc", 0), MakeExtractorKey(u"abc", 1));
    EXPECT_EQ(KeyToGuid(u"12:abc"), u"abc");
}

TEST(VideoObjectTree, UpdatesSeekTheClipTimeForwardAndReversed)
{
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "forward");
        TVideoWorld w;
        w.LoadObjects(std::string("object V:Video\nClipGUID=c\nReverse=") + (reverse ? "1" : "0") +
                      "\nend\n");
        TKovVideo* v = w.Video(0);
        ASSERT_TRUE(v && v->Wrapper && v->Wrapper->Extractor);
        // The static cast holds because every clip in these worlds is opened by TFakeClips::Open,
        // which makes nothing but TFakeExtractor.
        auto* ex = static_cast<TFakeExtractor*>(v->Wrapper->Extractor.Get());
        // One time before the clip, one inside and one after its 4000 ms.
        const double times[] = {-500, 1000, 5000};
        for (double t : times) {
            // Drops the seeks of loading and of the round before, so the count of 1 below belongs
            // to this update alone.
            ex->Calls.clear();
            // The update takes a time on the show's clock, so the slide's start is added to make t
            // count from the start of the slide.
            v->UpdateAtTime(t + w.Slide->Start, false, false);
            ASSERT_EQ(ex->Calls.size(), 1u);
            EXPECT_EQ(ex->Calls[0].first, "time");
            // Before the clip: its first frame (the last reversed); after: the other end.
            const double want = reverse ? (t < 0 ? 4000 : t > 4000 ? 0 : 4000 - t)
                                        : std::clamp(t, 0.0, 4000.0);
            EXPECT_DOUBLE_EQ(ex->Calls[0].second, want) << t;
        }
    }
}

TEST(VideoObjectTree, ExactModeAsksForTheMiddleOfTheFrameAndWaits)
{
    TVideoWorld w;
    w.LoadObjects("object V:Video\nClipGUID=c\nFitMode=None\nend\n");
    // Set before the slide is placed and drawn. The calls made by placing are cleared below, so
    // the four counted calls come from the two draws.
    w.Host->ExactFrames = true;
    w.Slide->UpdateAndPlace(1000 + w.Slide->Start, false, true);
    TKovVideo* v = w.Video(0);
    auto* ex = static_cast<TFakeExtractor*>(v->Wrapper->Extractor.Get());
    ex->Calls.clear();
    TRecordingDrawer d;
    v->DrawContent(d);
    v->DrawContent(d);
    ASSERT_EQ(ex->Calls.size(), 4u);
    EXPECT_EQ(ex->Calls[0].first, "time");
    // At 25 frames per second a frame lasts 40 ms, so the middle of the one that starts at 1000 is
    // 1020. Aiming at the middle keeps rounding from landing on a neighbouring frame.
    EXPECT_DOUBLE_EQ(ex->Calls[0].second, 1020) << "half a frame at 25 fps";
    EXPECT_EQ(ex->Calls[1].first, "wait");
    EXPECT_DOUBLE_EQ(ex->Calls[1].second, TVideoFrameExtractorIntf::kExactWaitMs)
        << "rendering frame by frame waits longer than playing";
    EXPECT_EQ(ex->Calls[2].first, "exact") << "positioned once, exact afterwards";
    ASSERT_EQ(ex->Draws.size(), 2u);
    EXPECT_EQ(v->DrawnFrameId, 1);
}

TEST(VideoObjectTree, DrawingRecordsTheFrameAndChangesFollowTheExtractor)
{
    TVideoWorld w;
    // The stream flags are set before LoadObjects, since the opener copies them when the object
    // opens its clip.
    TFakeClips::Info.Interlaced = true;
    TFakeClips::Info.TopFieldFirst = true;
    w.LoadObjects("object V:Video\nClipGUID=c\nFitMode=None\nChromaEnable=1\nChromakey2=x\n"
                  "end\n");
    w.Slide->UpdateAndPlace(500 + w.Slide->Start, false, true);
    TKovVideo* v = w.Video(0);
    auto* ex = static_cast<TFakeExtractor*>(v->Wrapper->Extractor.Get());
    TRecordingDrawer d;
    v->DrawContent(d);
    ASSERT_EQ(ex->Draws.size(), 1u);
    const TVideoDrawRequest& q = ex->Draws[0];
    EXPECT_EQ(q.FieldMode, VideoFieldMode(0, true, true, 0));
    EXPECT_TRUE(q.ChromaEnable);
    EXPECT_EQ(q.Chromakey, u"x");
    EXPECT_FALSE(q.ChromakeyOld);
    EXPECT_FLOAT_EQ(q.SourceRect.Right, 640);
    EXPECT_FLOAT_EQ(q.SourceRect.Bottom, 360);
    EXPECT_FLOAT_EQ(v->NativeSize.Width, 640);
    EXPECT_EQ(v->DrawnFrameId, 1);
    // Storing the drawn state takes frame 1 as the one on screen, so nothing has changed until the
    // extractor reports another number. Without this step the next check would say nothing about
    // the frame.
    v->StoreDrawnState(true);
    EXPECT_FALSE(v->IsChanged());
    ex->FrameId = 2;
    EXPECT_TRUE(v->IsChanged()) << "a new decoded frame asks for a redraw";
}

TEST(VideoObjectTree, AutoRotateTurnsTheCropAndTheFrame)
{
    TVideoWorld w;
    TFakeClips::Info.Rotation = 90;
    w.LoadObjects("object V:Video\nClipGUID=c\nAutoRotate=1\nEnableCrop=1\nCropRect=10,0,0,0\n"
                  "end\nobject V:Video\nClipGUID=c\nEnableCrop=1\nCropRect=10,0,0,0\nend\n");
    TKovVideo* v = w.Video(0);
    ASSERT_TRUE(v);
    // CropRect=10,0,0,0 cuts 10 from the left of the upright picture. The stream is turned by 90,
    // so that left edge is the bottom edge of the stored frame, and the 10 moves from Left to
    // Bottom.
    EXPECT_FLOAT_EQ(v->LoadedBorder.CropRect.Left, 0);
    EXPECT_FLOAT_EQ(v->LoadedBorder.CropRect.Bottom, 10) << "the stored picture's bottom edge";
    EXPECT_FLOAT_EQ(w.Video(1)->LoadedBorder.CropRect.Left, 10) << "without AutoRotate";
    // The shown frame is upright: taller than wide for a landscape stream turned a quarter.
    EXPECT_GT(v->FrameSize.Height, v->FrameSize.Width);
}

TEST(VideoObjectTree, AutoRotateTurnsTheAxesAQuarterAndHalfTurns)
{
    struct TCase {
        int32_t Rotation;
        bool Quarter, Negated;
    };
    for (const TCase c : {TCase{0, false, false}, TCase{90, true, false}, TCase{180, false, true},
                          TCase{270, true, true}}) {
        SCOPED_TRACE(c.Rotation);
        TVideoWorld w;
        TFakeClips::Info.Rotation = c.Rotation;
        w.LoadObjects("object V:Video\nClipGUID=c\nAutoRotate=1\nFitMode=None\nend\n");
        w.Slide->UpdateAndPlace(100 + w.Slide->Start, false, true);
        TKovVideo* v = w.Video(0);
        auto* ex = static_cast<TFakeExtractor*>(v->Wrapper->Extractor.Get());
        TRecordingDrawer d;
        v->DrawContent(d);
        ASSERT_EQ(ex->Draws.size(), 1u);
        const double fw = v->FrameSize.Width, fh = v->FrameSize.Height;
        // The object's matrix spans the framed size; these factors bring its axes to the size of
        // the picture itself before they are turned.
        const double sx = v->NativeSize.Width / fw, sy = v->NativeSize.Height / fh;
        TVec3F wantX{float(v->Matrix.X.X * sx), float(v->Matrix.X.Y * sx), 0};
        TVec3F wantY{float(v->Matrix.Y.X * sy), float(v->Matrix.Y.Y * sy), 0};
        // A quarter turn swaps the axes: the picture's width now runs along the shown height. The
        // ratios keep the lengths right; for a frame of 360 x 640 the old Y axis grows by 640/360
        // and the old X axis shrinks by 360/640. The X axis is saved first because wantX is
        // overwritten before wantY needs it.
        if (c.Quarter) {
            const TVec3F x = wantX;
            wantX = {float(wantY.X * fh / fw), float(wantY.Y * fh / fw), 0};
            wantY = {float(-x.X * fw / fh), float(-x.Y * fw / fh), 0};
        }
        // A half turn negates both axes, and 270 is the quarter turn with both negated, so the
        // four cases need only these two flags.
        const float k = c.Negated ? -1.0f : 1.0f;
        const TVideoDrawRequest& q = ex->Draws[0];
        // Guards the comparisons below: if all the axes were zero they would agree and prove
        // nothing.
        ASSERT_GT(std::fabs(q.AxisX.X) + std::fabs(q.AxisX.Y), 0.01f);
        EXPECT_NEAR(q.AxisX.X, k * wantX.X, 1e-4);
        EXPECT_NEAR(q.AxisX.Y, k * wantX.Y, 1e-4);
        EXPECT_NEAR(q.AxisY.X, k * wantY.X, 1e-4);
        EXPECT_NEAR(q.AxisY.Y, k * wantY.Y, 1e-4);
        EXPECT_EQ(fh > fw, c.Quarter) << "a quarter turn shows the landscape stream upright";
    }
}

TEST(VideoObjectTree, WithoutAFrameFactoryThePlaceholderIsDrawn)
{
    TVideoWorld w(false);
    // Static because the lambda below captures nothing. It is filled by assignment on each run and
    // released at the end, so the picture does not live on until the program exits.
    static TRef<TImage> placeholder;
    placeholder = Picture(32, 16);
    static UnicodeString asked;
    w.Install({.MissingVideoImage = [](const UnicodeString& name, bool) {
        asked = name;
        return placeholder;
    }});
    w.LoadObjects("object V:Video\nClipGUID=c\nFitMode=None\nend\n");
    TKovVideo* v = w.Video(0);
    ASSERT_TRUE(v && v->Wrapper);
    EXPECT_EQ(v->Wrapper->State, 2);
    EXPECT_FLOAT_EQ(v->NativeSize.Width, 32);
    TRecordingDrawer d;
    v->DrawContent(d);
    ASSERT_EQ(d.Calls.size(), 1u);
    EXPECT_EQ(d.Calls[0].Kind, "bitmap");
    EXPECT_EQ(d.Calls[0].Image, placeholder.Get());
    EXPECT_TRUE(v->IsReadyAt(0)) << "nothing to wait for";
    placeholder.Reset();
}

TEST(VideoObjectTree, IndexedVideosAnswerTheImageSearch)
{
    TVideoWorld w;
    w.LoadObjects("object V:Video\nClipGUID=a\nend\nobject V:Video\nClipGUID=b\nImageIndex=3\n"
                  "end\n");
    UnicodeString name;
    TImage* image = nullptr;
    // Both searches are called through pointers that must be set, so they are checked before the
    // calls.
    ASSERT_TRUE(FindImageByIndex && FindFirstIndexedImage);
    EXPECT_EQ(FindImageByIndex(w.Slide.Get(), 3, name, image), w.Child(1));
    EXPECT_EQ(name, u"/clips/beach.mp4");
    EXPECT_EQ(FindImageByIndex(w.Slide.Get(), 4, name, image), nullptr);
    // The first object has no ImageIndex and is passed over, so the answer is the second child
    // although it is not first on the slide.
    EXPECT_EQ(FindFirstIndexedImage(w.Slide.Get(), name, image), w.Child(1));
}

TEST(VideoObjectTree, AudioIconOnlyWhileEditing)
{
    TVideoWorld w;
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "playing");
        w.LoadObjects("object A:Audio\nFileName=song.mp3\nFitMode=None\nend\n");
        w.Slide->EditMode = editing;
        w.Slide->UpdateAndPlace(100 + w.Slide->Start, false, true);
        TRecordingDrawer d;
        w.Child(0)->DrawContent(d);
        EXPECT_EQ(d.Calls.size(), editing ? 1u : 0u);
    }
}

TEST(VideoObjectTree, ColourTableOnlyWhenTheDisplayIsNotTheStreamsSpace)
{
    struct TCase {
        TColorProfile* Display;
        uint8_t WideGamut;
        bool Off, Lut;
        const char* Why;
    };
    const TCase kCases[] = {
        {nullptr, 0, false, false, "no display profile"},
        {SRGBProfile, 0, false, false, "an HD stream on an sRGB display"},
        {SRGBProfile, 1, false, true, "a BT.2020 stream on an sRGB display"},
        {AdobeRGBProfile, 0, false, true, "a wide display"},
        {AdobeRGBProfile, 0, true, false, "colour management off"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        TVideoWorld w;
        TFakeClips::Info.WideGamut = c.WideGamut;
        w.Host->DisplayProfile = TRef<TColorProfile>::Share(c.Display);
        // A global switch, on only while the object loads. It is put back before the first check
        // can leave the test, so other tests do not inherit it. The last case still expects no
        // table after that, so the choice is made at loading and not when GetColorLut is called.
        ColorManagementOff = c.Off;
        w.LoadObjects("object V:Video\nClipGUID=c\nend\n");
        ColorManagementOff = false;
        TKovVideo* v = w.Video(0);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->GetColorLut() != nullptr, c.Lut);
    }
}

TEST(VideoObjectTree, ObjectsSharingAClipFollowTheOneLoadedLast)
{
    // Two objects of one clip standing for main image 1: when the second is loaded again and
    // its clip comes back at another size, the first follows.
    TVideoWorld w;
    w.LoadObjects("object V:Video\nClipGUID=c\nImageIndex=1\nFitMode=None\nend\n"
                  "object V:Video\nClipGUID=c\nImageIndex=1\nFitMode=None\nend\n");
    TKovVideo* a = w.Video(0);
    TKovVideo* b = w.Video(1);
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->NativeSize.Width, 640);
    // The new size is seen only by the clip opened next. Reloading b opens it again at 320 x 180,
    // and a, which is not reloaded here, must take over that size.
    TFakeClips::Info.Width = 320;
    TFakeClips::Info.Height = 180;
    b->LoadFromNode(b->Props, true);
    EXPECT_FLOAT_EQ(b->NativeSize.Width, 320);
    EXPECT_FLOAT_EQ(a->NativeSize.Width, 320) << "the sharing object follows";
    EXPECT_FLOAT_EQ(a->FrameSize.Height, 180);
}

TEST(VideoObjectTree, FrameZoomAndPanNarrowTheSourceInPlace)
{
    struct TCase {
        std::string Frames;
        // The expected part of the stored frame, in its pixels. Zoom 200 shows 320 x 180 of 640 x
        // 360, leaving 160 free at each side and 90 above and below. Offsets of 100 and -100 use
        // up that room fully: left moves from 160 to 320, top from 90 to 0.
        TRectF Source;
        const char* Why;
    };
    const TCase kCases[] = {
        {"", {0, 0, 640, 360}, "control: the whole picture"},
        {Key(0, 1 << kgFrame, "Zoom=200"), {160, 90, 480, 270}, "zoom 200: the middle half"},
        {Key(0, 1 << kgFrame, "Zoom=200\nOffsX=100\nOffsY=-100"), {320, 0, 640, 180},
         "panned to the right top"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        TVideoWorld w;
        w.LoadObjects("object V:Video\nClipGUID=c\nFitMode=None\n" + c.Frames + "end\n");
        w.Slide->UpdateAndPlace(100 + w.Slide->Start, false, true);
        TKovVideo* v = w.Video(0);
        ASSERT_TRUE(v);
        auto* ex = static_cast<TFakeExtractor*>(v->Wrapper->Extractor.Get());
        TRecordingDrawer d;
        v->DrawContent(d);
        ASSERT_EQ(ex->Draws.size(), 1u);
        const TRectF& r = ex->Draws[0].SourceRect;
        EXPECT_NEAR(r.Left, c.Source.Left, 1e-3);
        EXPECT_NEAR(r.Top, c.Source.Top, 1e-3);
        EXPECT_NEAR(r.Right, c.Source.Right, 1e-3);
        EXPECT_NEAR(r.Bottom, c.Source.Bottom, 1e-3);
        EXPECT_FLOAT_EQ(v->NativeSize.Width, 640) << "the shown size stays";
    }
}

TEST(VideoObjectTree, TheGradeReachesTheDrawUnlessColourIsNested)
{
    TVideoWorld w;
    w.LoadObjects("object V:Video\nClipGUID=c\nFitMode=None\nend\n");
    w.Slide->UpdateAndPlace(100 + w.Slide->Start, false, true);
    TKovVideo* v = w.Video(0);
    ASSERT_TRUE(v);
    auto* ex = static_cast<TFakeExtractor*>(v->Wrapper->Extractor.Get());
    // The expected grade is asked from the object itself, so the test checks that it is passed on
    // to the draw and not what its values are.
    TColorGrade want;
    v->GetColorGrade(want);
    TRecordingDrawer d;
    v->DrawContent(d);
    ASSERT_EQ(ex->Draws.size(), 1u);
    EXPECT_EQ(ex->Draws[0].Grade.Mode, want.Mode);
    EXPECT_EQ(ex->Draws[0].Grade.LutA, want.LutA);
    EXPECT_FLOAT_EQ(ex->Draws[0].Grade.Blend, want.Blend);
}

TEST(VideoObjectTree, TheShadowRequestIsTheFramedPicture)
{
    static std::vector<TObjectShadowRequest> asked;
    asked.clear();
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "shadow on" : "control: off");
        TVideoWorld w;
        // Install replaces the whole seam, so the opener has to be named again beside the shadow
        // service; otherwise the clip would not open.
        w.Install({.DrawShadow = [](TDrawer&, TKovSlideHost&, const TObjectShadowRequest& r,
                                    TRef<TRefObject>&) { asked.push_back(r); },
                   .OpenVideoClip = &TFakeClips::Open});
        w.LoadObjects(std::string("object V:Video\nClipGUID=c\nFitMode=None\nShadowEnable=") +
                      (enabled ? "1" : "0") +
                      "\nShadowOpacity=50\nShadowDistance=3\nShadowAngle=90\nEnableBorder=1\n"
                      "BorderWidth=10\nBorderColor=#FF0000\nend\n");
        w.Slide->UpdateAndPlace(100 + w.Slide->Start, false, true);
        TKovVideo* v = w.Video(0);
        ASSERT_TRUE(v);
        TRecordingDrawer d;
        v->DrawContent(d);
        // The list is not cleared between the rounds. The control must leave it empty for the
        // second round to count exactly one request.
        ASSERT_EQ(asked.size(), enabled ? 1u : 0u);
        if (!enabled)
            continue;
        const TObjectShadowRequest& r = asked[0];
        // The shadow is asked for the picture without its border, so the border's offset comes off
        // on both sides, while the axis below still spans the whole framed edge.
        EXPECT_FLOAT_EQ(r.Picture.Width, v->NativeSize.Width - 2 * v->PictureOffset.X);
        EXPECT_FLOAT_EQ(r.Border.X, v->PictureOffset.X);
        EXPECT_GT(r.Border.X, 0) << "the frame is the shadow's margin";
        EXPECT_FLOAT_EQ(r.Opacity, v->GetOpacity() * 0.5f);
        EXPECT_FLOAT_EQ(r.Angle, 90);
        EXPECT_NEAR(r.AxisX.X, v->NativeSize.Width * v->Matrix.X.X, 1e-3) << "the whole edge";
    }
}

}  // namespace
}  // namespace kov::test
