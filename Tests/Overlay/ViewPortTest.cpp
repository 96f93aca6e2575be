// Viewport objects with a recording drawer and a recording mask pass: which stencil and content
// reach the pass, the strength vector, the native sizes, and pictures under a stencil.
#include "KovViewPort.h"
#include "qxKovEngineParts.h"
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxKovImage.h"

namespace kov::test {

namespace {

// What one call of the mask pass received. The pointers do not own their objects and are meant for
// comparing while the test's world is alive. The channels are copied by value.
struct TMaskCall {
    TDrawItem* Stencil = nullptr;
    TDrawItem* Content = nullptr;
    TImage* Empty = nullptr;
    float Opacity = 0;
    int32_t Mode = 0, Blend = 0;
    TPointF Strength;
    float Channels[3] = {};
};

// Global because RecordMask gets no argument that could lead it to a test. Each TMaskWorld empties
// it, so a test must read it before making the next world.
std::vector<TMaskCall> gMaskCalls;

void RecordMask(TDrawer&, TDrawItem* stencil, TDrawItem* content, TImage* empty, float opacity,
                int32_t mode, int32_t blend, TPointF strength, const float* channels)
{
    TMaskCall c{stencil, content, empty, opacity, mode, blend, strength, {}};
    std::copy_n(channels, 3, c.Channels);
    gMaskCalls.push_back(c);
}

// A slide world whose engine draws masks through RecordMask. EngineParts is shared by the whole
// program, so it is put back when the world ends, also when an ASSERT leaves the test early.
struct TMaskWorld : TSlideWorld {
    TMaskWorld()
    {
        // The height of 1080 is what the expected strengths are worked out from.
        Host->ScreenSize = {1920, 1080};
        gMaskCalls.clear();
        // This assigns the whole structure: parts not named here fall back to their defaults and
        // do not keep the start-up's values.
        EngineParts = {.DrawMasked = &RecordMask};
    }
    ~TMaskWorld() { EngineParts = Saved; }
    // Initialised before the constructor's body runs, and so before EngineParts is overwritten
    // there.
    const TEngineParts Saved = EngineParts;  // the start-up's, given back
    // Loads one viewport with the given keys and children and places the slide so that it can be
    // drawn. The result is null if the slide's first child is not a viewport.
    TKovViewPort* View(const std::string& keys, const std::string& children)
    {
        LoadObjects("object V:Viewport\n" + keys + children + "end\n");
        Slide->UpdateAndPlace(0, false, true);
        return dynamic_cast<TKovViewPort*>(Child(0));
    }
    // Draws the slide; the boxes drawn (the background's first) in boxes.
    void Draw(size_t* boxes = nullptr)
    {
        TRecordingDrawer d;
        d.DrawItem(Slide.Get(), d.CurrentView());
        if (boxes)
            *boxes = d.Of("box").size();
    }
};

// Child 0 is a stencil without children and child 1 a content with one box. Tests that use it can
// expect a null Empty image, as the content has something to draw.
const std::string kBoth = "object S:MaskStencil\nend\nobject C:MaskContent\nobject B:Box\n"
                          "Size=10,10\nend\nend\n";

}  // namespace

TEST(ViewPort, WithoutStencilOrContentNothingIsDrawn)
{
    // One case lacks the content and the other the stencil. The half that is present holds a box,
    // so drawing it unmasked would show up as a second box.
    for (const std::string& children :
         {std::string("object S:MaskStencil\nobject B:Box\nSize=10,10\nend\nend\n"),
          std::string("object C:MaskContent\nobject B:Box\nSize=10,10\nend\nend\n")}) {
        TMaskWorld w;
        ASSERT_TRUE(w.View("MaskMode=0\n", children));
        size_t boxes = 0;
        w.Draw(&boxes);
        EXPECT_TRUE(gMaskCalls.empty());
        EXPECT_LE(boxes, 1u);  // the slide's background at most: not the child's box
    }
}

TEST(ViewPort, TheLaterStencilIsUsedAndTheContentGoesToThePass)
{
    TMaskWorld w;
    TKovViewPort* v = w.View("MaskMode=4\nBlendMode=3\n",
                             "object S1:MaskStencil\nend\nobject S2:MaskStencil\nend\n"
                             "object C:MaskContent\nend\n");
    // Set after loading but before drawing, which is when the viewport hands it to the pass.
    w.Host->EmptyMaskContent = CreateImageFromBitmap(CreateSysBitmap(4, 4, A8R8G8B8).Get(),
                                                     true, u"empty");
    w.Draw();
    ASSERT_EQ(gMaskCalls.size(), 1u);
    // Children are numbered in the order of the text: S1 is 0, S2 is 1 and C is 2. The stencil
    // must therefore be S2, the last one given.
    EXPECT_EQ(gMaskCalls[0].Stencil, v->GetChild(1));
    EXPECT_EQ(gMaskCalls[0].Content, v->GetChild(2));
    EXPECT_EQ(gMaskCalls[0].Empty, w.Host->EmptyMaskContent.Get());  // the content is empty
    EXPECT_EQ(gMaskCalls[0].Blend, 3);
    EXPECT_EQ(v->GetBlendMode(), 3);
}

TEST(ViewPort, StrengthsAreThousandthsOfTheSlideHeight)
{
    // A strength is value / 1000 * 1080, so the default of 100 gives 108. Mode 2 shows that
    // default although DispStrength=50 is given, and takes DispStrengthr=25 as a factor of 0.25
    // for the first channel. Mode 3 passes MaskGradW=30 on without scaling, for both X and Y.
    struct TCase {
        const char* Keys;
        TPointF Strength;
        float Red;
        const char* Why;
    } cases[] = {
        {"MaskMode=1\nDispStrength=50\n", {54, 54}, 1, "1080 high: 50 gives 54 pixels"},
        {"MaskMode=2\nDispStrength=50\nDispStrengthr=25\n", {108, 108}, 0.25f,
         "mode 2 ignores DispStrength"},
        {"MaskMode=3\nDispStrength=50\nMaskGradW=30\n", {30, 30}, 1, "mode 3 as stored"},
        {"MaskMode=0\n", {108, 108}, 1, "defaults of 100"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TMaskWorld w;
        w.View(c.Keys, kBoth);
        w.Draw();
        // Stops here if the pass was not called exactly once, since the lines below read the first
        // record.
        ASSERT_EQ(gMaskCalls.size(), 1u);
        EXPECT_NEAR(gMaskCalls[0].Strength.X, c.Strength.X, 1e-3);
        EXPECT_NEAR(gMaskCalls[0].Strength.Y, c.Strength.Y, 1e-3);
        EXPECT_FLOAT_EQ(gMaskCalls[0].Channels[0], c.Red);
        EXPECT_EQ(gMaskCalls[0].Empty, nullptr);  // the content has a box
    }
}

TEST(ViewPort, AModeOutsideTheFiveDrawsNothing)
{
    // The modes -1 and 5 are the nearest values outside 0 to 4, and 1000 is one far off.
    for (int32_t mode : {-1, 5, 1000}) {
        TMaskWorld w;
        w.View("MaskMode=" + std::to_string(mode) + "\n", kBoth);
        w.Draw();
        EXPECT_TRUE(gMaskCalls.empty()) << mode;
    }
}

TEST(ViewPort, SizeOfTheHostMeansTheSlidesSize)
{
    // Besides plain sizes, the cases fix how Size is read: spaces around the comma are accepted,
    // while a missing key or text that is no number gives 0,0. A negative part becomes 0 by
    // itself, so -300,200 keeps its height of 200.
    struct TCase {
        const char* Keys;
        TSizeF Native;
    } cases[] = {
        {"Size=1920,1080\n", {1920, 1080}},
        {"Size=300,200\n", {300, 200}},
        {"Size=0,0\n", {0, 0}},
        {"", {0, 0}},
        {"Size=abc\n", {0, 0}},
        {"Size=300 , 200\n", {300, 200}},
        {"Size=-300,200\n", {0, 200}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        TMaskWorld w;
        TKovViewPort* v = w.View(c.Keys, kBoth);
        EXPECT_EQ(v->NativeSize.Width, c.Native.Width);
        EXPECT_EQ(v->NativeSize.Height, c.Native.Height);
        // Stencil and content take the viewport's size.
        EXPECT_EQ(v->GetChild(0)->NativeSize.Width, c.Native.Width);
        // Child 1 is the content, which must let clicks through.
        EXPECT_TRUE(v->GetChild(1)->TranspForClick);
    }
}

TEST(ViewPort, PicturesUnderAStencilAreNotConvertedToTheDisplayProfile)
{
    TMaskWorld w;
    // A display profile other than sRGB gives the pictures something to be converted to, so a
    // colour table can be expected where conversion applies.
    w.Host->DisplayProfile = TRef<TColorProfile>::Share(AdobeRGBProfile);
    auto picture = CreateImageFromBitmap(CreateSysBitmap(8, 8, A8R8G8B8).Get(), true, u"p.png");
    // Stencil and content name the same picture, so any difference between them comes from where
    // it stands.
    w.Accessor->Pictures[u"p.png"] = picture;
    TKovViewPort* v = w.View("", "object S:MaskStencil\nobject I:Image\nImageName=p.png\nend\nend\n"
                                 "object C:MaskContent\nobject I:Image\nImageName=p.png\nend\nend\n");
    // The tables are looked at after drawing, and the profile as well, to see that drawing the
    // stencil leaves the host's setting unchanged.
    w.Draw();
    auto* inStencil = dynamic_cast<TKovImage*>(v->GetChild(0)->GetChild(0));
    auto* inContent = dynamic_cast<TKovImage*>(v->GetChild(1)->GetChild(0));
    ASSERT_TRUE(inStencil && inContent);
    EXPECT_FALSE(inStencil->GetColorLut());
    EXPECT_TRUE(inContent->GetColorLut());
    EXPECT_EQ(w.Host->DisplayProfile.Get(), AdobeRGBProfile);  // put back
}

}  // namespace kov::test
