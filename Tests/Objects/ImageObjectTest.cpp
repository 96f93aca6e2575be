// Picture objects: crop, aspect, border and frame zoom; sprites and GIF sheets; effect
// buffers; the colour table of a foreign profile; what reaches the drawer.
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxKovImage.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// A slide with one picture object of the keys over a 400 x 200 picture "p.png".
struct TImageWorld : TSlideWorld {
    // The keys follow FitMode=None, so unless a case changes it the picture keeps its own size and
    // expectations can be written in picture pixels. The frames text is placed inside the object
    // block, before its end. The update at time 0 makes the object fetch its picture and work out
    // its rectangles. The result is null if the first child is of another type.
    TKovImage* Load(const std::string& keys, const std::string& frames = "")
    {
        // The accessor must know the picture before the slide is updated, since the object asks
        // for it by name.
        Accessor->Pictures[u"p.png"] = Picture(400, 200);
        LoadObjects("object I:Image\nImageName=p.png\nFitMode=None\n" + keys + "\n" + frames +
                    "end\n");
        Slide->UpdateAndPlace(0, false, true);
        return dynamic_cast<TKovImage*>(Child(0));
    }
};

void ExpectRect(const TRectF& r, TRectF e)
{
    EXPECT_NEAR(r.Left, e.Left, 1e-3);
    EXPECT_NEAR(r.Top, e.Top, 1e-3);
    EXPECT_NEAR(r.Right, e.Right, 1e-3);
    EXPECT_NEAR(r.Bottom, e.Bottom, 1e-3);
}

TEST(ImageObject, CropAspectBorderAndFrameZoom)
{
    struct Case {
        const char* Keys;
        std::string Frames;
        TRectF Source;
        TSizeF Frame;
        // The border's thickness, by which the picture is moved inside its frame.
        float Offset;
        const char* Why;
    };
    // Aspect 1 on 400 x 200 keeps a width of 200 and cuts (400 - 200) / 2 = 100 from each side. A
    // border of 10 percent of the height 200 is 20, so the frame grows to 200 + 2 * 20 = 240. A
    // crop of 10 percent takes 40 from the left and right; 60 and 60 would take more than the
    // whole. Zoom 200 shows 200 x 100 of the picture, and offsets of 100 and -100 push that window
    // right up to the picture's edges.
    const Case kCases[] = {
        {"", "", {0, 0, 400, 200}, {400, 200}, 0, "the whole picture"},
        {"EnableAspect=1\nAspect=1", "", {100, 0, 300, 200}, {200, 200}, 0,
         "a centred square"},
        {"EnableAspect=1\nAspect=1\nEnableBorder=1\nBorderWidth=10", "", {100, 0, 300, 200},
         {240, 240}, 20, "a border of a tenth of the shown height"},
        {"EnableCrop=1\nCropRect=10,0,10,0", "", {40, 0, 360, 200}, {320, 200}, 0,
         "crop in percent of the width"},
        {"EnableCrop=1\nCropRect=60,0,60,0", "", {0, 0, 400, 200}, {400, 200}, 0,
         "a crop that leaves nothing shows the whole picture"},
        {"EnableCrop=1\nCropRect=10,0", "", {0, 0, 400, 200}, {400, 200}, 0,
         "a crop of two values is no crop"},
        {"", Key(0, 1 << kgFrame, "Zoom=200"), {100, 50, 300, 150}, {200, 100}, 0,
         "frame zoom 200 shows the middle half"},
        {"", Key(0, 1 << kgFrame, "Zoom=200\nOffsX=100\nOffsY=-100"), {200, 0, 400, 100},
         {200, 100}, 0, "panned to the right top"},
        {"", Key(0, 1 << kgFrame, "Zoom=0"), {0, 0, 400, 200}, {400, 200}, 0,
         "a zoom of 0 is none"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TImageWorld w;
        TKovImage* img = w.Load(c.Keys, c.Frames);
        // Stops the test here, as the checks below read through the pointer.
        ASSERT_TRUE(img && img->Image);
        ExpectRect(img->SourceRect, c.Source);
        EXPECT_NEAR(img->FrameSize.Width, c.Frame.Width, 1e-3);
        EXPECT_NEAR(img->FrameSize.Height, c.Frame.Height, 1e-3);
        EXPECT_NEAR(img->PictureOffset.X, c.Offset, 1e-3);
    }
}

TEST(ImageObject, StillPictureLandsInsideItsBorder)
{
    TImageWorld w;
    TKovImage* img = w.Load("EnableAspect=1\nAspect=1\nEnableBorder=1\nBorderWidth=10\n"
                            "BorderColor=0,0,255\nFiltering=BILINEAR");
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    const auto bitmaps = d.Of("bitmap");
    ASSERT_EQ(bitmaps.size(), 1u);
    const TDrawCall& b = bitmaps[0];
    EXPECT_EQ(b.Image, img->Image.Get());
    ExpectRect(b.Bitmap.SourceRect, {100, 0, 300, 200});
    // The origin is the centre of the shown 200 x 200 square, so its edges lie 100 away on each
    // side.
    ExpectVec(b.Origin, {400, 300, 0});
    // Pixel (100, 0) lands at the rectangle's corner plus the border: (300, 200).
    EXPECT_NEAR(b.Origin.X + b.AxisX.X * (100 - b.Anchor.X), 300, 1e-3);
    EXPECT_NEAR(b.Origin.Y + b.AxisY.Y * (0 - b.Anchor.Y), 200, 1e-3);
    // The value that the word BILINEAR gives, as FilteringWords checks.
    EXPECT_EQ(b.Bitmap.Smoothing, 1);
    // The key lists red, green, blue; the colour holds full alpha in the top byte and blue in the
    // lowest.
    EXPECT_EQ(b.Bitmap.BorderColor, 0xFF0000FFu);
    EXPECT_EQ(b.Bitmap.EdgeAntialias, 1);
    // Four strips of 20 around the 240 x 240 frame, in the border colour.
    const auto boxes = d.Of("box");
    ASSERT_EQ(boxes.size(), 5u);  // the background and the strips
    // The frame's corner is the centre less half of 240: 400 - 120 = 280 and 300 - 120 = 180. This
    // strip runs the full height of 240, while the one in boxes[3] is only 240 - 2 * 20 = 200
    // wide, because the corners already belong to the upright strips.
    ExpectVec(boxes[1].Origin, {280, 180, 0});
    ExpectVec(boxes[1].AxisX, {20, 0, 0});
    ExpectVec(boxes[1].AxisY, {0, 240, 0});
    EXPECT_EQ(boxes[1].Box.Color1, 0xFF0000FFu);
    ExpectVec(boxes[3].AxisX, {200, 0, 0});
}

TEST(ImageObject, FilteringWords)
{
    struct Case {
        const char* Word;
        uint8_t Filtering;
    };
    // The mixed spellings check that case does not matter.
    constexpr Case kCases[] = {{"Nearest", 0}, {"bilinear", 1}, {"DEFAULT", 2}, {"smooth", 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Word);
        TImageWorld w;
        EXPECT_EQ(w.Load(std::string("Filtering=") + c.Word)->Filtering, c.Filtering);
    }
}

TEST(ImageObject, SpriteFramesFollowTheIntervals)
{
    // When the text has fewer values than frames, the last one is repeated. An empty text gives
    // 100 for each frame, and a value that is no number or is negative becomes 0. The count is
    // held between 0 and kMaxAnimFrames, so a huge number in a file cannot ask for a list of that
    // length.
    EXPECT_EQ(ParseFrameIntervals(u"100,200", 5), (std::vector<int32_t>{100, 200, 200, 200, 200}));
    EXPECT_EQ(ParseFrameIntervals(u"", 3), (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(ParseFrameIntervals(u"x,50,-7", 4), (std::vector<int32_t>{0, 50, 0, 0}));
    EXPECT_TRUE(ParseFrameIntervals(u"1", -4).empty());
    EXPECT_EQ(ParseFrameIntervals(u"1", 2000000000).size(), size_t(kMaxAnimFrames));

    TImageAnimationParams a;
    a.AnimEnable = 1;
    a.AnimColumns = 4;
    a.AnimRows = 2;
    // More frames than the 4 x 2 cells can hold: only 8 are played, so one pass takes 8 * 100 =
    // 800 ms.
    a.AnimCount = 10;
    a.AnimInterval = ParseFrameIntervals(u"100", 10);
    a.AnimRepCount = 2;
    struct Case {
        double T;
        int32_t Frame;
        const char* Why;
    };
    // A frame owns its end time but not its start: 100 is still frame 0. With two passes the
    // animation ends at 1600 and then holds frame 7.
    constexpr Case kCases[] = {
        {-5, 0, "before the start"},      {50, 0, "the first frame"},
        {100, 0, "its end still counts"}, {150, 1, "the second"},
        {799, 7, "only 8 of 10 frames"},  {801, 0, "the second pass"},
        {1599, 7, "its end"},             {1650, 7, "after two passes the last stays"},
        {1e15, 7, "far later, at once"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(SpriteFrameAt(a, c.T), c.Frame);
    }
    a.AnimRepCount = 0;
    // 1e15 is a whole number of 800 ms passes, so what remains is 150 ms, inside frame 1. Both
    // terms are exact in a double.
    EXPECT_EQ(SpriteFrameAt(a, 1e15 + 150), 1) << "repeating for ever";
    // With zero intervals a pass has no length, so no position inside it can be worked out.
    a.AnimInterval.assign(10, 0);
    EXPECT_EQ(SpriteFrameAt(a, 500), 0) << "no time at all freezes on the first frame";
}

TEST(ImageObject, SpriteDrawsItsCellAndReportsFrameChanges)
{
    TImageWorld w;
    TKovImage* img =
        w.Load("AnimEnable=1\nAnimColumns=4\nAnimRows=2\nAnimCount=8\nAnimInterval=100\n"
               "AnimOffset=500");
    // One cell of the 400 x 200 picture: 400 / 4 columns by 200 / 2 rows.
    EXPECT_EQ(img->NativeSize.Width, 100);
    EXPECT_EQ(img->NativeSize.Height, 100);
    EXPECT_EQ(img->CurrentFrameIndex(), 0) << "before the offset";
    TRecordingDrawer d;
    // Drawn once at frame 0, so that the change reported after the next update comes from the new
    // frame. Drawing settles the report, as the last check of this test shows.
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    w.Slide->UpdateAndPlace(1050, false, true);  // 550 ms into the animation: frame 5
    EXPECT_TRUE(img->IsChanged());
    // Without this the first drawing's bitmap would be found as well and the count below would be
    // 2.
    d.Calls.clear();
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    const auto b = d.Of("bitmap");
    ASSERT_EQ(b.size(), 1u);
    // Column 1, row 1 of 100 x 100 cells, moved by the atlas's gaps (3, 3).
    ExpectRect(b[0].Bitmap.SourceRect, {103, 103, 203, 203});
    EXPECT_EQ(b[0].Bitmap.Tiled, 1);
    EXPECT_EQ(b[0].Bitmap.Columns, 4);
    EXPECT_EQ(b[0].Bitmap.EdgeAntialias, 0);
    // The anchor is the centre of the cell, counted in the atlas with its gap included.
    EXPECT_EQ(b[0].Anchor.X, 103 + 50);
    EXPECT_FALSE(img->IsChanged());
}

TEST(ImageObject, AnimatedGifsAskForTheirFrameSheet)
{
    struct Case {
        const char* Keys;
        const char16_t* Asked;
    };
    // The suffix needs both a .gif name, in either case, and AnimEnable; the name before it keeps
    // its spelling.
    constexpr Case kCases[] = {
        {"ImageName=a.gif\nAnimEnable=1", u"a.gif|framesatlas"},
        {"ImageName=A.GIF\nAnimEnable=1", u"A.GIF|framesatlas"},
        {"ImageName=a.gif", u"a.gif"},
        {"ImageName=a.png\nAnimEnable=1", u"a.png"},
        {"ImageName=a.png\nRestoreAlpha=1", u"a.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Keys);
        TSlideWorld w;
        w.LoadObjects(std::string("object I:Image\n") + c.Keys + "\nend\n");
        w.Slide->UpdateAndPlace(0, false, true);
        // No picture is registered, as only the names asked for matter. This line demands that the
        // expected name was asked, and the loop below that no other one was.
        EXPECT_GT(w.Accessor->ImageAsks(c.Asked), 0);
        for (const UnicodeString& asked : w.Accessor->Images)
            EXPECT_EQ(asked, UnicodeString(c.Asked));
    }
}

TEST(ImageObject, EffectBufferObjectsAskForGeneratedNamesOnly)
{
    for (bool effectSlide : {false, true}) {
        SCOPED_TRACE(effectSlide ? "in an effect slide" : "on an ordinary slide");
        TSlideWorld w;
        std::vector<int32_t> resources;
        // Notes each index the object asks the host for, and hands back a picture whose 4 x 4 size
        // differs from the slide's.
        w.Host->GetEffectResource = [&](int32_t i) {
            resources.push_back(i);
            return Picture(4, 4);
        };
        w.LoadObjects("object I:Image\nImageName=p.png\nReplaceWithEffectBuffer=1\nend\n");
        // Must be set before the first update, where the object chooses the source of its image.
        w.Slide->EffectSlide = effectSlide;
        w.Slide->UpdateAndPlace(0, false, true);
        auto* img = dynamic_cast<TKovImage*>(w.Child(0));
        ASSERT_TRUE(img->Image);
        EXPECT_TRUE(w.Accessor->Images.empty()) << "never a file";
        // The file name kept in the image's parameters tells which of the two sources made it.
        EXPECT_EQ(img->Image->Params.FileName,
                  UnicodeString(effectSlide ? u"zaglushka for slide-effect buffer"
                                            : u"effect resource"));
        // An ordinary slide asks the host exactly once, for index 1; an effect slide does not ask
        // at all.
        EXPECT_EQ(resources, effectSlide ? std::vector<int32_t>{} : std::vector<int32_t>{1});
        EXPECT_EQ(img->NativeSize.Width, 800) << "the slide's size";
    }
}

TEST(ImageObject, ColourTableOnlyForAForeignProfile)
{
    struct Case {
        TColorProfile* Profile;
        bool Off;
        bool Lut;
        const char* Why;
    };
    const Case kCases[] = {
        {nullptr, false, false, "no profile: sRGB, like the display"},
        {SRGBProfile, false, false, "sRGB itself"},
        {AdobeRGBProfile, false, true, "a foreign profile"},
        {AdobeRGBProfile, true, false, "colour management off"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideWorld w;
        TRef<TImage> p = Picture(8, 8);
        p->Store()->ColorProfile = TRef<TColorProfile>::Share(c.Profile);
        w.Accessor->Pictures[u"p.png"] = p;
        // The switch is global, so it is put back straight after the update, or later tests would
        // run with it. GetColorLut is called only after that, so the object must have made its
        // choice during UpdateAndPlace.
        ColorManagementOff = c.Off;
        w.LoadObjects("object I:Image\nImageName=p.png\nend\n");
        w.Slide->UpdateAndPlace(0, false, true);
        ColorManagementOff = false;
        auto* img = dynamic_cast<TKovImage*>(w.Child(0));
        EXPECT_EQ(img->GetColorLut() != nullptr, c.Lut);
    }
}

TEST(ImageObject, MissingPictureDrawsNothingAndIsAskedAgain)
{
    TSlideWorld w;
    w.LoadObjects("object I:Image\nImageName=none.png\nend\n");
    w.Slide->UpdateAndPlace(0, false, true);
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    EXPECT_TRUE(d.Of("bitmap").empty());
    // The count so far, to show that the next update asks again instead of remembering the
    // failure.
    const int32_t asked = w.Accessor->ImageAsks(u"none.png");
    w.Slide->UpdateAndPlace(100, false, true);
    EXPECT_GT(w.Accessor->ImageAsks(u"none.png"), asked);
    auto* img = dynamic_cast<TKovImage*>(w.Child(0));
    EXPECT_EQ(img->GetContentSize().Width, 0);
}

}  // namespace
}  // namespace kov::test
