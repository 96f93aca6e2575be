// Boxes, frames and splitters: fill modes, alphas, opacity limits, the screen-sized box.
#include "SlideTestSupport.h"
#include "KovDocBoxKeys.h"
#include "KovShowModel.h"
#include "qxKovBox.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// The box calls of one box drawn on a slide (the background's first call left out).
std::vector<TDrawCall> DrawBox(const std::string& keys, const std::string& frames = "")
{
    TSlideWorld w;
    w.LoadObjects("object A:Box\nSize=100,50\n" + keys + "\n" + frames + "end\n");
    w.Slide->UpdateAndPlace(0, false, true);
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    auto boxes = d.Of("box");
    // The slide's background is itself a box and is drawn first. Without removing it, an invisible
    // box would still leave one call, and the colour checks would read the background.
    boxes.erase(boxes.begin());
    return boxes;
}

TEST(BoxObject, FillModesAndColours)
{
    struct Case {
        const char* Keys;
        uint8_t FillMode;
        uint32_t A, B;
        const char* Why;
    };
    // Colours are compared as 0xAARRGGBB. Alpha1=384 keeps its low byte, 384 - 256 = 128 = 0x80,
    // while the second colour takes over red, green and blue of the first with its own opaque
    // alpha. FillMode=1 means the word at position 1, HGradient, which the drawer knows as 6; the
    // drawer's own 1 is TRBLGradient. Color1=255 has red in the lowest byte.
    constexpr Case kCases[] = {
        {"Color1=255,0,0", 8, 0xFFFF0000, 0xFFFF0000,
         "solid by default: the second colour is the first"},
        {"FillMode=hgradient\nColor1=255,0,0\nColor2=0,0,255", 6, 0xFFFF0000, 0xFF0000FF,
         "horizontal, any case"},
        {"FillMode=VGradient\nColor2=0,0,255\nAlpha2=128", 5, 0xFF000000, 0x800000FF,
         "vertical with its own alpha"},
        {"FillMode=TLBRGradient", 0, 0xFF000000, 0xFF000000, "diagonal"},
        {"FillMode=TRBLGRADIENT", 1, 0xFF000000, 0xFF000000, "the other diagonal"},
        {"FillMode=Radial\nColor1=0,255,0", 8, 0xFF00FF00, 0xFF00FF00, "unknown words: solid"},
        {"Alpha1=384\nColor1=1,2,3", 8, 0x80010203, 0xFF010203, "the alpha's low byte"},
        {"Antialiased=1", 8, 0xFF000000, 0xFF000000, "antialiased edges"},
        {"FillMode= VGradient \nColor2=0,0,255", 5, 0xFF000000, 0xFF0000FF,
         "blanks around the word"},
        {"FillMode=1\nColor2=0,0,255", 6, 0xFF000000, 0xFF0000FF, "a word's position"},
        {"FillMode=\nColor1=0,255,0", 8, 0xFF00FF00, 0xFF00FF00, "an empty word: solid"},
        {"Color1=255\nAlpha1=x", 8, 0xFFFF0000, 0xFFFF0000,
         "a Windows colour number; an alpha of no number is opaque"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        const auto boxes = DrawBox(c.Keys);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Box.FillMode, c.FillMode);
        EXPECT_EQ(boxes[0].Box.Color1, c.A);
        EXPECT_EQ(boxes[0].Box.Color2, c.B);
        // One row asks for antialiasing; in the others the edge flag has to stay 0.
        EXPECT_EQ(boxes[0].Box.AALeft, std::string(c.Keys) == "Antialiased=1" ? 1 : 0);
    }
}

TEST(BoxObject, InvisibleBoxesDrawNothing)
{
    struct Case {
        const char* Keys;
        std::string Frames;
        bool Draws;
        const char* Why;
    };
    // A solid box is judged by Alpha1 alone, a gradient by both ends. The opacity rows leave the
    // alphas at their opaque default and bracket the limit: 0.00196 draws nothing, 0.002 draws.
    const Case kCases[] = {
        {"Alpha1=0\nAlpha2=255", "", false, "solid without alpha, whatever the second"},
        {"FillMode=HGradient\nAlpha1=0\nAlpha2=0", "", false, "a gradient of two clear ends"},
        {"FillMode=HGradient\nAlpha1=0\nAlpha2=1", "", true, "one end shows"},
        {"", Key(0, 1, "Opacity=0.00196"), false, "opacity at the limit"},
        {"", Key(0, 1, "Opacity=0.002"), true, "opacity just above"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(DrawBox(c.Keys, c.Frames).size(), c.Draws ? 1u : 0u);
    }
}

// The object editor's tree and slide view tell a box nobody can see by its block
// (IsClearBoxFill) rather than by the loaded box: the block must say what the box draws. They took
// a missing or unknown fill word for a gradient and an alpha of 256 for an opaque one.
TEST(BoxObject, TheBlocksClearFillIsTheBoxThatDrawsNothing)
{
    // No expected result is listed: the block's answer, the drawing and the loaded box are
    // compared with one another. Alphas count by their low byte, so 256, -256 and 512 are as clear
    // as 0.
    const char* const kCases[] = {
        "Alpha1=0",
        "FillMode=solid\nAlpha1=0",
        "FillMode=Radial\nAlpha1=0\nAlpha2=255",
        "FillMode=\nAlpha1=0",
        "Alpha1=256",
        "Alpha1=-256",
        "Alpha1=\nAlpha2=0",
        "Alpha1=x",
        "Alpha1=1",
        "FillMode=HGradient\nAlpha1=0",
        "FillMode=HGradient\nAlpha1=0\nAlpha2=512",
        "FillMode=TRBLGradient\nAlpha1=255\nAlpha2=0",
        "FillMode=2\nAlpha1=0\nAlpha2=0",
    };
    for (const char* keys : kCases) {
        SCOPED_TRACE(keys);
        TSlideWorld w;
        w.LoadObjects("object A:Box\nSize=100,50\n" + std::string(keys) + "\nend\n");
        TIniList* block = w.Child(0)->Props->Node;
        EXPECT_EQ(IsClearBoxFill(block), DrawBox(keys).empty());
        EXPECT_EQ(IsClearBoxFill(block), dynamic_cast<TKovBox*>(w.Child(0))->IsInvisible());
    }
    EXPECT_FALSE(IsClearBoxFill(nullptr));
}

TEST(BoxObject, ScreenSizedBoxFollowsTheSlide)
{
    TSlideWorld w;
    // Set before loading, since the slide takes its own size from the screen while it loads.
    w.Host->ScreenSize = {1024, 768};
    w.LoadObjects("object A:Box\nSize=1024,768\nend\nobject B:Box\nSize=1024,767\nend\n");
    EXPECT_EQ(w.Slide->NativeSize.Width, 1024) << "the slide takes the screen size";
    // The slide is resized and then loaded again from the same document, so that the boxes settle
    // their sizes anew. A has exactly the screen's size and follows to 640 by 480; B is one lower
    // and keeps its width of 1024.
    w.Slide->SetNativeSize({640, 480});
    w.Slide->LoadFromProject(TIniFile::FindSection(w.Doc.Get(), u"Main"),
                             TIniFile::FindSection(w.Doc.Get(), u"Slide1"),
                             &ShowModelOf(w.Doc.Get())->Times, false, 0, 0, 0);
    EXPECT_EQ(w.Child(0)->NativeSize.Width, 640);
    EXPECT_EQ(w.Child(0)->NativeSize.Height, 480);
    EXPECT_EQ(w.Child(1)->NativeSize.Width, 1024);
    // The field NativeSize holds the size in use, the method GetNativeSize the one written in the
    // document.
    EXPECT_EQ(w.Child(0)->GetNativeSize().Width, 1024) << "the design size stays";
}

// A size of more fields than two, or of one, keeps the sides it states: the box read (0, 0)
// for either and vanished, where a mask or blend container of the same size kept them.
TEST(BoxObject, SizeReadsEachSideAlone)
{
    // A side that is missing, negative or not a number becomes 0 without touching the other side;
    // a field after the second is ignored.
    const struct {
        const char* Size;
        float W, H;
    } cases[] = {
        {"100,50", 100, 50}, {"100,50,7", 100, 50}, {"100", 100, 0},
        {" 100 , 50 ", 100, 50}, {"-100,50", 0, 50}, {"x,y", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        TSlideWorld w;
        w.LoadObjects("object A:Box\nSize=" + std::string(c.Size) + "\nend\n");
        EXPECT_EQ(w.Child(0)->NativeSize.Width, c.W);
        EXPECT_EQ(w.Child(0)->NativeSize.Height, c.H);
    }
}

TEST(BoxObject, DisplayColoursOnlyWithColourManagement)
{
    for (bool off : {false, true}) {
        SCOPED_TRACE(off ? "off" : "on");
        TSlideWorld w;
        w.Host->DisplayProfile = TRef<TColorProfile>::Share(AdobeRGBProfile);
        // A global switch, so it has to be set before loading and put back right after, or later
        // tests would run with the wrong setting. The checks below still tell the two runs apart,
        // as the display colours were worked out during loading.
        ColorManagementOff = off;
        w.LoadObjects("object A:Box\nSize=10,10\nFillMode=HGradient\nColor1=200,30,30\n"
                      "Color2=30,200,30\nAlpha2=0\nend\n");
        ColorManagementOff = false;
        auto* b = dynamic_cast<TKovBox*>(w.Child(0));
        // One line for both runs: with management on the two colours must differ, with it off they
        // must be equal.
        EXPECT_EQ(b->DisplayColor1 != b->Color1, !off);
        EXPECT_EQ(b->DisplayColor2, b->Color2) << "a clear colour is used as read";
    }
}

}  // namespace
}  // namespace kov::test
