// Text objects with real text pictures, and buttons with stand-in faces and themes.
#include "ObjectsSeam.h"
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxKovButton.h"
#include "qxKovText.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {
namespace {


// Puts one text object on the world's slide from its block lines and optional keyframes, then
// places it at time 0, after which the tests expect its picture. The cast gives null when the
// first child is no text, so callers assert the pointer. The slide owns the object, so the world
// must outlive the pointer.
TKovText* LoadText(TSlideWorld& w, const std::string& keys, const std::string& frames = "")
{
    w.LoadObjects("object T:Text\n" + keys + "\n" + frames + "end\n");
    w.Slide->UpdateAndPlace(0, false, true);
    return dynamic_cast<TKovText*>(w.Child(0));
}

TEST(TextObject, RendersItsLinesAndSizesToTheParent)
{
    TSlideWorld w;
    TKovText* t = LoadText(w, "Text=Hello\\nWorld\nFontName=DejaVu Sans",
                           Key(0, kScaleG, "ScaleX=50\nScaleY=50"));
    ASSERT_TRUE(t && t->Image);
    EXPECT_EQ(t->GetLineCount(), 2);
    EXPECT_TRUE(t->ShadowEnable) << "texts have their shadow on by default";
    EXPECT_GT(t->NativeSize.Height, 0);
    // Scale.Y 50 makes the text half the slide high.
    const double h = std::hypot(t->Matrix.Y.X, t->Matrix.Y.Y) * t->NativeSize.Height;
    // The slide is 600 high, so 50 percent is 300. The hypot is the length of the matrix's Y axis,
    // the slide units one native unit covers, and stays right if the axis is turned.
    EXPECT_NEAR(h, 300, 0.01);
    // Rendered for that size: the picture's text box is about as high as it is shown.
    EXPECT_NEAR(RectFHeight(t->TextRect), 300, 30);
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    const auto b = d.Of("bitmap");
    // One call for two lines: a text without animation is drawn as a single picture, not line by
    // line.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].Image, t->Image.Get());
    // The text box's corner lands on the object's rectangle.
    EXPECT_NEAR(b[0].Anchor.X, t->TextOffset.X - t->RectOrigin.X, 1e-3);
    EXPECT_EQ(b[0].Bitmap.TintColor[0], 255);
}

// The object is not placed here, so ExpandMacros is called by hand. Index counts from 0 and is
// shown from 1, so index 1 of 3 slides reads "Slide 2 of 3". The two macros are written in
// different case and both are understood.
TEST(TextObject, ExpandsSlideMacros)
{
    TSlideWorld w;
    w.Host->SlideCount = 3;
    w.LoadObjects("object T:Text\nText=Slide <%SlideIndex%> of <%slidescount%>\n"
                  "FontName=DejaVu Sans\nend\n");
    w.Slide->Index = 1;
    TKovText* t = dynamic_cast<TKovText*>(w.Child(0));
    ASSERT_TRUE(t);
    t->ExpandMacros();
    ASSERT_EQ(t->ExpandedLines.size(), 1u);
    EXPECT_EQ(t->ExpandedLines[0], u"Slide 2 of 3");
    // Expansion writes to ExpandedLines and leaves Lines as typed, so the macros can be expanded
    // again when the slide's index or count changes.
    EXPECT_EQ(t->Lines[0], u"Slide <%SlideIndex%> of <%slidescount%>");
}

// Covers macros answered from the image file itself, its name, size, Exif and IPTC data. The
// picture is made at run time with command line tools, and the test skips itself where exiftool
// does not run.
TEST(TextObject, ImageMacrosReadTheImageFile)
{
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool is not installed";
    TSlideWorld w;
    const std::string jpg = (w.Folder.Path() / "shot.jpg").string();
    ASSERT_EQ(std::system(("convert -size 24x16 xc:blue " + jpg).c_str()), 0);
    // The city is stored with a blank on each side, while the expected line has single spaces
    // around Bergen, so the padding must be gone by the time the macro is expanded.
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-DateTimeOriginal=2021:03:04 "
                           "05:06:07' '-IPTC:City= Bergen ' -IPTC:By-line=Eva " + jpg)
                              .c_str()),
              0);
    // MainImg and MainImg1 both have to find the slide's only image. FileName gives "shot" without
    // its extension, and Width gives 24 from the 24x16 picture.
    w.LoadObjects("object I:Image\nImageName=shot.jpg\nend\nobject T:Text\n"
                  "Text=<%MainImg.FileName%> <%MainImg1.Exif.Date%> <%MainImg.Exif.Time%> "
                  "<%MainImg.Width%> <%MainImg.IPTC.City%> <%MainImg.IPTC.AuthorByline%>\n"
                  "end\n");
    w.Slide->UpdateAndPlace(0, false, true);
    TKovText* t = dynamic_cast<TKovText*>(w.Child(1));
    ASSERT_TRUE(t);
    t->ExpandMacros();
    ASSERT_EQ(t->ExpandedLines.size(), 1u);
    EXPECT_EQ(t->ExpandedLines[0], u"shot 2021:03:04 05:06:07 24 Bergen Eva");
}

// GetLineCount reports 0 for a text without lines, yet Lines still holds one entry of a single
// blank. Code that reads Lines[0] relies on that entry, so the count and the vector's size must
// not be taken for the same number.
TEST(TextObject, EmptyTextKeepsOneBlankLine)
{
    TSlideWorld w;
    TKovText* t = LoadText(w, "");
    EXPECT_EQ(t->GetLineCount(), 0);
    ASSERT_EQ(t->Lines.size(), 1u);
    EXPECT_EQ(t->Lines[0], u" ");
}

// The picture is rendered once for the largest scale among the keyframes, so a growing text stays
// sharp without being rendered again. Three worlds are used because each holds one slide with its
// own text.
TEST(TextObject, RasterScaleFollowsTheLargestKeyAndIsCapped)
{
    TSlideWorld w1, w2, w3;
    TKovText* plain = LoadText(w1, "Text=Ab\nFontName=DejaVu Sans");
    TKovText* grown = LoadText(w2, "Text=Ab\nFontName=DejaVu Sans",
                               Key(0, kScaleG, "ScaleX=100\nScaleY=100") +
                                   Key(1000, kScaleG, "ScaleX=400\nScaleY=400"));
    ASSERT_TRUE(plain->Image && grown->Image);
    // Both texts are placed at time 0, where both have scale 100. The factor of 4 can only come
    // from the later key at 400, measured against the default 100 of the plain text.
    EXPECT_NEAR(grown->RasterScale / plain->RasterScale, 4, 1e-4);
    TKovText* huge = LoadText(w3, "Text=Ab\nFontName=DejaVu Sans",
                              Key(0, kScaleG, "ScaleX=1000000\nScaleY=1000000"));
    ASSERT_TRUE(huge->Image);
    // The side limits apply to the scaled width and height, the pixel limit to their product,
    // which is why the scale enters it squared.
    const double s = huge->RasterScale, tw = huge->MeasuredSize.Width, th = huge->MeasuredSize.Height;
    EXPECT_LE(s * th, kMaxTextSide);
    EXPECT_LE(s * tw, kMaxTextSide);
    EXPECT_LE(s * s * tw * th, kMaxTextPixels);
    // The scale is brought down by halving, so twice the final scale must break at least one of
    // the three limits. Doubling the scale makes the area four times as large, hence the factor 4.
    EXPECT_TRUE(2 * s * th > kMaxTextSide || 2 * s * tw > kMaxTextSide ||
                4 * s * s * tw * th > kMaxTextPixels)
        << "halved no more than needed";
}

// The three state colours are given in both accepted spellings, decimal triples and a hex value.
// The picture holds the letters' shape and the colour is applied when drawing, so hovering costs
// no rendering.
TEST(TextObject, StateColoursTintOnePicture)
{
    TSlideWorld w;
    TKovText* t = LoadText(w, "Text=Go\nTextColor=255,0,0\nTextColorHover=0,255,0\n"
                              "TextColorClick=#0000FF\nTextAlign=RIGHT");
    ASSERT_TRUE(t->Image);
    EXPECT_EQ(t->TextAlign, 2);
    TImage* picture = t->Image.Get();
    struct Case {
        uint8_t State;
        uint8_t R, G, B;
    };
    // State 0 is normal, 1 hover and 2 click. The last row goes back to 0 to show that the normal
    // colour returns after the others have been used.
    constexpr Case kCases[] = {{0, 255, 0, 0}, {1, 0, 255, 0}, {2, 0, 0, 255}, {0, 255, 0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.State));
        t->SetButtonState(c.State);
        // The slide is updated after each state change, so a picture that was wrongly marked as
        // outdated would be replaced here and the pointer check below would notice it.
        w.Slide->UpdateAndPlace(1, false, true);
        TBitmapDrawParams p;
        t->GetDrawParams(p);
        EXPECT_EQ(p.TintColor[0], c.R);
        EXPECT_EQ(p.TintColor[1], c.G);
        EXPECT_EQ(p.TintColor[2], c.B);
        EXPECT_EQ(t->Image.Get(), picture) << "a state is a tint, not a new picture";
    }
}

TEST(TextObject, AlignmentWordsAndTheOneComment)
{
    struct Case {
        const char* Word;
        uint8_t Align;
    };
    // The words are read in any case, and an unknown word such as "justify" gives 1, the same as
    // "Center".
    constexpr Case kCases[] = {{"left", 0}, {"Center", 1}, {"RIGHT", 2}, {"justify", 1}};
    for (const Case& c : kCases) {
        TSlideWorld w;
        EXPECT_EQ(LoadText(w, std::string("TextAlign=") + c.Word)->TextAlign, c.Align) << c.Word;
    }
    TSlideWorld w;
    w.LoadObjects("object A:Text\nText=a\nIsComment=1\nend\nobject B:Text\nText=b\nend\n");
    auto* a = dynamic_cast<TKovText*>(w.Child(0));
    auto* b = dynamic_cast<TKovText*>(w.Child(1));
    EXPECT_TRUE(a->IsComment);
    // A slide has at most one comment text. Setting the flag on b has to clear it on a, which was
    // loaded with it, so SetIsComment changes other objects of the slide too.
    b->SetIsComment(true);
    EXPECT_FALSE(a->IsComment);
    EXPECT_TRUE(b->IsComment);
}

// ---- Buttons ----

int32_t gFaceCalls = 0;

// Faces of the width in the name, 40 high.
TRef<TImage> StandInFace(TKovSlideHost&, const UnicodeString& name)
{
    // Counted before the width is checked, so refused names count as well. The tests compare this
    // number to see whether a face was asked for again.
    ++gFaceCalls;
    TCommaList f;
    // The prefix "Button: " is 8 characters long. What follows is split at the colons, and the
    // second field is the width: "Button: 0:136" gives 136. The generator is registered for that
    // prefix, so the name is long enough for substr.
    f.SplitUnicode(name.substr(8), ':');
    const int32_t w = f.GetIntDef(1, 0);
    // A missing or unreadable width becomes 0 and is refused here together with widths above 4096;
    // the caller then gets no image.
    if (w < 1 || w > 4096)
        return nullptr;
    TRef<TSysBitmap> b = CreateSysBitmap(w, 40, A8R8G8B8);
    return CreateImageFromBitmap(b.Get(), true, name);
}

// A theme: face 40 high, caption margin 20, text colour from the file's first byte.
bool StandInTheme(TStream* s, const UnicodeString& custom, TButtonTheme& theme)
{
    theme.FaceHeight = 40;
    theme.FaceWidth = 40;
    theme.CaptionMargin = 20;
    theme.MinWidth = 0;
    // The stream is not read: the colour depends only on whether a custom description was passed.
    // A theme from a file gets 0x112233 and a custom button 0x445566, so a test can tell which way
    // the theme was made.
    theme.TextColor = custom.empty() ? 0x112233 : 0x445566;
    return true;
}

// A slide world in which buttons need no real faces or theme data. Faces come from a generator
// registered for their name prefix, theme values from the replaced ReadButtonTheme. The member
// Seam is set up before the constructor's body runs, so the replacement is in place before a
// button can be loaded.
struct TButtonWorld : TSlideWorld {
    TButtonWorld()
    {
        RegisterImageGenerator(u"Button: ", &StandInFace);
        Host->BasePath = Folder.Path().u16string() + u"/";
        std::filesystem::create_directories(Folder.Path() / "aqua");
        auto s = OpenFileStreamWrite(Folder / "aqua/btn.ini", true);
        // The file only has to exist and be opened, since the theme reader put in its place
        // ignores the content. One byte keeps it from being empty.
        s->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("x"), 1), 1);
        // The counter is global and would otherwise carry over from the test before.
        gFaceCalls = 0;
    }
    ~TButtonWorld()
    {
        // The slide and its buttons go first, while the generator and the theme seam are still in
        // place. Left to the base class, the slide would be released only after both were gone.
        Slide.Reset();
        UnregisterImageGenerator(u"Button: ");
    }
    TSeamScope<TObjectsSeam> Seam{ObjectsSeam(), {.ReadButtonTheme = &StandInTheme}};
    // The caption argument is a whole nested object block including its own end line; the end
    // added here closes the button. An empty string makes a button without a caption.
    TKovButton* LoadButton(const std::string& keys, const std::string& caption)
    {
        LoadObjects("object B:Button\n" + keys + "\n" + caption + "end\n");
        Slide->UpdateAndPlace(0, false, true);
        return dynamic_cast<TKovButton*>(Child(0));
    }
};

TEST(ButtonObject, FaceWidthFollowsTheCaption)
{
    TButtonWorld w;
    TKovButton* b = w.LoadButton("Theme=aqua",
                                 "object C:Text\nText=OK\n" +
                                     Key(0, kScaleG, "ScaleX=80\nScaleY=80") + "end\n");
    ASSERT_TRUE(b && b->Caption);
    EXPECT_EQ(b->FaceHeight, 40);
    // The margin is what the caption's scale leaves of the face height: 100 - 80 = 20 percent.
    EXPECT_FLOAT_EQ(b->GetCaptionMargin(), 20);
    struct Case {
        float OffsetX, MinWidth;
        double Ratio;
        int32_t Width;
        const char* Why;
    };
    // With a margin of 20 the caption is 40 * 0.8 = 32 high. Ratio 3 makes it 96 wide, and offset
    // 100 adds one face height of 40, giving 136. Ratio 0.5 with no offset gives 16, which is
    // raised to the height of 40. A minimum of 300 percent of the height gives 120.
    constexpr Case kCases[] = {
        {100, 0, 3, 136, "40 beside a caption of 32 x 96"},
        {0, 0, 0.5, 40, "never narrower than high"},
        {0, 300, 0.5, 120, "the theme's minimum"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        b->BtnOffsetX = c.OffsetX;
        b->BtnMinWidth = c.MinWidth;
        // The argument is the caption's width divided by its height. Both fields must be set
        // before this call, because the width is worked out from them here.
        b->UpdateFaceWidth(c.Ratio);
        EXPECT_EQ(b->FaceWidth, c.Width);
    }
    EXPECT_EQ(b->Caption->TextColor, 0x112233u) << "the theme's text colour";
    // Unlike a text standing alone, whose shadow is on by default, a button's caption has none
    // unless told otherwise.
    EXPECT_FALSE(b->Caption->ShadowEnable);
}

// The numbers of the button's block: a float that is unreadable, not finite or beyond +-1e9 is
// its default (the least width keeps the theme's); the colour shift is drawn as stored, the
// editor's ranges aside.
TEST(ButtonObject, ReadsItsBlocksNumbers)
{
    struct Case {
        const char* Keys;
        float Opacity, TextOpacity, MinWidth, OffsetX;
        int32_t Hue, Saturation, Lightness;
    };
    // The first row gives the defaults. In the third, 1e999 is not finite, 2e9 is too large and
    // -1e9 shows that the limit itself is already refused; 1.5 and an empty value are no whole
    // numbers and give 0. The last row shows that hue 500 and saturation -300 are kept, not
    // clamped.
    const Case kCases[] = {
        {"", 100, 100, 0, 100, 0, 0, 0},
        {"BtnOpacity=50\nTxtOpacity=25.5\nBtnMinWidth=150\nBtnOffsetX=60\nHue=-30\n"
         "Saturation=20\nLightness=-10",
         50, 25.5f, 150, 60, -30, 20, -10},
        {"BtnOpacity=abc\nTxtOpacity=1e999\nBtnMinWidth=2e9\nBtnOffsetX=-1e9\nHue=x\n"
         "Saturation=1.5\nLightness=",
         100, 100, 0, 100, 0, 0, 0},
        {"Hue=500\nSaturation=-300\nBtnOffsetX=400.5", 100, 100, 0, 400.5f, 500, -300, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Keys);
        TButtonWorld w;
        TKovButton* b = w.LoadButton("Theme=aqua\n" + std::string(c.Keys), "");
        ASSERT_TRUE(b);
        EXPECT_FLOAT_EQ(b->BtnOpacity, c.Opacity);
        EXPECT_FLOAT_EQ(b->TxtOpacity, c.TextOpacity);
        EXPECT_FLOAT_EQ(b->BtnMinWidth, c.MinWidth);
        EXPECT_FLOAT_EQ(b->BtnOffsetX, c.OffsetX);
        EXPECT_EQ(b->Hue, c.Hue);
        EXPECT_EQ(b->Saturation, c.Saturation);
        EXPECT_EQ(b->Lightness, c.Lightness);
    }
}

TEST(ButtonObject, CaptionMarginWithoutOneKeyframe)
{
    // A caption without keyframes has margin 0; with several the first one holds it.
    TButtonWorld w;
    TKovButton* b = w.LoadButton("Theme=aqua", "object C:Text\nText=A\nend\n");
    ASSERT_TRUE(b->Caption);
    EXPECT_FLOAT_EQ(b->GetCaptionMargin(), 0);
    // The margin has no storage of its own, it lives in the scale of the caption's first keyframe.
    // Without a keyframe there is nowhere to put the 30, so the call changes nothing and the
    // margin still reads 0.
    b->SetCaptionMargin(30);
    EXPECT_FLOAT_EQ(b->GetCaptionMargin(), 0);
    TButtonWorld w2;
    TKovButton* b2 = w2.LoadButton(
        "Theme=aqua", "object C:Text\nText=A\n" + Key(0, kScaleG, "ScaleX=90\nScaleY=90") +
                          Key(1000, kScaleG, "ScaleX=50\nScaleY=50") + "end\n");
    EXPECT_FLOAT_EQ(b2->GetCaptionMargin(), 10);
    // The first key's 90 reads as margin 10. Setting 25 changes that key only, and the second must
    // keep its 50, or the caption's animation would be altered by editing the margin.
    b2->SetCaptionMargin(25);
    EXPECT_FLOAT_EQ(b2->GetCaptionMargin(), 25);
    EXPECT_FLOAT_EQ(b2->Caption->Props->KeyFrames.Get(1)->StoredParam(kpScaleX), 50);
}

TEST(ButtonObject, MissingThemeFallsBackToAqua)
{
    TButtonWorld w;
    // The world's folder holds only aqua/btn.ini, so there is no Glass theme to open. The button
    // takes on the name aqua as well as its values.
    TKovButton* b = w.LoadButton("Theme=Glass", "");
    EXPECT_EQ(b->Theme, u"aqua") << "the shipped default theme's folder";
    EXPECT_EQ(b->FaceHeight, 40);
    // Another case of the same name is no change: no theme file is opened again.
    const size_t opened = w.Accessor->Streams.size();
    b->SetTheme(u"AQUA");
    EXPECT_EQ(w.Accessor->Streams.size(), opened);
    // A custom button never opens a theme file.
    TButtonWorld w2;
    // The description stands in the theme name itself, after the colon. The face height still
    // comes from the theme reader, which is called for custom buttons too.
    TKovButton* c = w2.LoadButton("Theme=CustomBtn:1,2,3", "");
    for (const UnicodeString& s : w2.Accessor->Streams)
        EXPECT_EQ(s.find(u"btn.ini"), UnicodeString::npos);
    EXPECT_EQ(c->FaceHeight, 40);
}

TEST(ButtonObject, FacesArePreparedOnceAndReused)
{
    TButtonWorld w;
    TKovButton* b = w.LoadButton("Theme=aqua\nHue=5", "object C:Text\nText=Go\nend\n");
    ASSERT_TRUE(b->Image);
    EXPECT_EQ(b->Image->Params.FileName.substr(0, 10), u"Button: 0:");
    TRecordingDrawer d;
    // After loading, the button shows its normal face. This step makes the hover and click faces
    // as well, so that a mouse move later finds all three ready.
    b->PrepareResources(d);
    ASSERT_TRUE(b->HoverImage && b->ClickImage && b->NormalImage);
    // Taken only after the preparation, so the faces made there are not held against the state
    // changes below.
    const int32_t calls = gFaceCalls;
    // Each state is handed on to the caption, which tints itself. The row ends on 1, so the image
    // compared afterwards must be the hover face.
    for (uint8_t s : {1, 2, 0, 1}) {
        b->SetButtonState(s);
        EXPECT_EQ(b->Caption->ButtonState, s);
    }
    EXPECT_EQ(gFaceCalls, calls) << "switching states makes no face";
    EXPECT_EQ(b->Image, b->HoverImage);
    EXPECT_EQ(d.Of("prepare").size(), 4u) << "three faces and the caption";
}

TEST(ButtonObject, MouseDrivesTheStatesAndClickGivesTheAction)
{
    TButtonWorld w;
    TKovButton* b = w.LoadButton("Theme=aqua\nAction=nextslide\nFitMode=None", "");
    ASSERT_TRUE(b->Image);
    // The face is 40 high, scaled to the slide's height: it covers the middle.
    ObjectAction action;
    TKovSlide* s = w.Slide.Get();
    // HandleMouse returns the object under the pointer. The four calls move onto the button,
    // press, release and leave, and the order matters because each state follows from the one
    // before.
    EXPECT_EQ(TKovSlide::HandleMouse(s, 0, 400, 300, 0, 0, action, true), b);
    EXPECT_EQ(b->ButtonState, 1);
    TKovSlide::HandleMouse(s, 16, 400, 300, 1, 1, action, true);
    EXPECT_EQ(b->ButtonState, 2);
    TKovSlide::HandleMouse(s, 0, 400, 300, 1, 2, action, true);
    EXPECT_EQ(b->ButtonState, 1);
    // The action is handed out through the reference argument once the button is released over the
    // object; the state is then back at hover, as the pointer is still there.
    EXPECT_EQ(action.Command, kacNextSlide);
    TKovSlide::HandleMouse(s, 0, 5, 5, 0, 0, action, true);
    EXPECT_EQ(b->ButtonState, 0) << "leaving resets the state";
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(TextObject, HitsOnlyItsLines)
{
    TSlideWorld w;
    w.LoadObjects("object T:Text\nText=Hi\nFontName=DejaVu Sans\nFitMode=None\n" +
                  Key(0, 1 << kgScale, "ScaleX=20\nScaleY=20") + "end\n");
    w.Slide->UpdateAndPlace(0, false, true);
    auto* t = dynamic_cast<TKovText*>(w.Child(0));
    ASSERT_TRUE(t && t->Image);
    TPointF local;
    // At scale 20 the line is 120 of the slide's 600 high and centred, so it reaches from about
    // 240 to 360 and contains 300.
    EXPECT_TRUE(t->HitTest({400, 300}, local)) << "the middle of the line";
    EXPECT_FALSE(t->HitTest({10, 10}, local)) << "outside the object";
    // An empty middle line is inside the rectangle but holds no ink.
    TSlideWorld w2;
    w2.LoadObjects("object T:Text\nText=Hi\\n\\nHo\nFontName=DejaVu Sans\nFitMode=None\n" +
                   Key(0, 1 << kgScale, "ScaleX=60\nScaleY=60") + "end\n");
    w2.Slide->UpdateAndPlace(0, false, true);
    auto* t2 = dynamic_cast<TKovText*>(w2.Child(0));
    ASSERT_TRUE(t2 && t2->Image);
    // The two line breaks in a row must leave an empty line between, not be merged into one.
    EXPECT_EQ(t2->Lines.size(), 3u);
    // At scale 60 the three lines fill 360 of 600, from 120 to 480, about 120 each. A point at 200
    // falls into the first line and 300 into the middle of the empty one.
    EXPECT_TRUE(t2->HitTest({400, 200}, local)) << "the first line";
    EXPECT_FALSE(t2->HitTest({400, 300}, local)) << "the empty line between";
}

TEST(ImageSearch, IndexedImagesForTheMacros)
{
    TSlideWorld w;
    // The first image sits inside a box and has index 3, the second lies on the slide itself with
    // index 1, and the third has no index.
    w.LoadObjects("object A:Box\nSize=10,10\nobject I:Image\nImageName=a.png\nImageIndex=3\nend\n"
                  "end\nobject J:Image\nImageName=b.png\nImageIndex=1\nend\n"
                  "object K:Image\nImageName=c.png\nend\n");
    UnicodeString name;
    TImage* image = nullptr;
    // Both are function pointers that have to be set before use, hence the check before the calls.
    ASSERT_TRUE(FindFirstIndexedImage && FindImageByIndex);
    // First means first in the order of the objects, children included, and not the lowest index:
    // the nested image with 3 comes before the one with 1.
    EXPECT_EQ(FindFirstIndexedImage(w.Slide.Get(), name, image), w.Child(0)->GetChild(0));
    EXPECT_EQ(name, u"a.png");
    EXPECT_EQ(FindImageByIndex(w.Slide.Get(), 1, name, image), w.Child(1));
    EXPECT_EQ(name, u"b.png");
    // An index no image has gives null, not the nearest one.
    EXPECT_EQ(FindImageByIndex(w.Slide.Get(), 7, name, image), nullptr);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// A text's scale is the height of the whole block, so a second line would shrink the letters if
// the keys stayed. The keys therefore grow by the same ratio as the measured height, unless
// KeepKeyScales is set.
TEST(TextObject, ScaleKeysFollowAGrowingText)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "scales kept" : "scales follow");
        TSlideWorld w;
        w.LoadObjects("object T:Text\nText=A\nFontName=DejaVu Sans\n" +
                      Key(0, 1 << kgScale, "ScaleX=20\nScaleY=20") + "end\n");
        w.Slide->UpdateAndPlace(0, false, true);
        auto* t = dynamic_cast<TKovText*>(w.Child(0));
        ASSERT_TRUE(t->Image);
        const double before = t->MeasuredSize.Height;
        t->SetLineCount(2);
        t->SetLine(1, u"B");
        if (keep)
            t->KeepKeyScales = true;
        // The new height is measured and the keys adjusted in this update, so KeepKeyScales still
        // takes effect when set after the lines were changed.
        w.Slide->UpdateAndPlace(10, false, true);
        const double ratio = t->MeasuredSize.Height / before;
        // Makes sure the text really grew; with a ratio near 1 the kept and the followed scale
        // could not be told apart. At a ratio of 2 the key goes from 20 to 40.
        EXPECT_GT(ratio, 1.5);
        const float key = t->Props->KeyFrames.Get(0)->StoredParam(kpScaleY);
        EXPECT_NEAR(key, keep ? 20 : 20 * ratio, 1e-3);
        EXPECT_NEAR(t->GetScaleY(), key, 1e-3) << "the animation follows at once";
    }
}

TEST(TextObject, ALineWiderThanAnyTextPictureStillShowsWhole)
{
    // 270 characters: at its size on the slide the line passes the text pictures' width;
    // 700: it does so at scale 1 already, where the text is measured.
    const std::string words = "The quick brown fox jumps over the lazy dog. ";
    for (size_t chars : {size_t(270), size_t(700)}) {
        SCOPED_TRACE(chars);
        std::string line;
        while (line.size() < chars)
            line += words;
        line.resize(chars);
        TSlideWorld w;
        // The shadow is switched off so that the pixels searched below belong to the letters
        // alone.
        TKovText* t = LoadText(w, "Text=" + line + "\nFontName=DejaVu Sans\nShadowEnable=0");
        ASSERT_TRUE(t && t->Image) << "the text vanished";
        TSysBitmap* b = GetImageSysBitmap(t->Image.Get(), true, false, false);
        ASSERT_TRUE(b);
        EXPECT_LE(b->Width(), kMaxTextImageSide);
        // The scale is halved until the line fits, so the picture must be wider than half the
        // limit.
        EXPECT_GT(b->Width(), kMaxTextImageSide / 2) << "halved no more than needed";
        // Ink from the first letter to the last.
        int32_t first = b->Width(), last = -1;
        for (int32_t y = 0; y < b->Height(); ++y)
            for (int32_t x = 0; x < b->Width(); ++x)
                if (b->Row32(y)[x].a > 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        // With a single line the text box's height serves as the letter size. Ink must begin and
        // end within one such length of the box's sides, which a cut off line would not do.
        const float em = RectFHeight(t->TextRect);
        EXPECT_LT(first, t->TextRect.Left + em);
        EXPECT_GT(last, t->TextRect.Right - em);
        // Drawn as high as the slide (Scale.Y 100), in the line's proportions.
        TRecordingDrawer d;
        d.DrawItem(w.Slide.Get(), d.CurrentView());
        const auto calls = d.Of("bitmap");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Image, t->Image.Get());
        const double ay = std::hypot(calls[0].AxisY.X, calls[0].AxisY.Y);
        EXPECT_NEAR(ay * em, 600, 1);
        // Both axes must have the same length per pixel. A width squeezed to fit the picture limit
        // would show up here as a shorter or longer X axis.
        EXPECT_NEAR(std::hypot(calls[0].AxisX.X, calls[0].AxisX.Y), ay, 1e-4 * ay);
    }
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// Where a text-image pixel lands through a bitmap call: origin + axisX (x - ax) + axisY (y - ay).
TVec3F Lands(const TDrawCall& c, float x, float y)
{
    // The offsets are taken from the anchor, so the anchor pixel lands exactly on the call's
    // origin. The tests pass (0, 0) to get the picture's top left corner.
    const float u = x - c.Anchor.X, v = y - c.Anchor.Y;
    return {c.Origin.X + c.AxisX.X * u + c.AxisY.X * v, c.Origin.Y + c.AxisX.Y * u + c.AxisY.Y * v,
            c.Origin.Z + c.AxisX.Z * u + c.AxisY.Z * v};
}

TEST(TextObject, AnimatedTextDrawsEachGlyphWhereItsTransformerPutsIt)
{
    // The in phase is the first 60 % of the slide; the glyphs come in one after the other.
    TSlideWorld w;
    w.LoadObjects("object T:Text\nText=AB C\nFontName=DejaVu Sans\nTextTransform=1\n"
                  "TextParams={mod:1,in:{ord:1,dur:60,gl:{g1:{dir:0,time:100}}}}\nend\n");
    auto* t = dynamic_cast<TKovText*>(w.Child(0));
    ASSERT_TRUE(t);
    double first = 0, span = 0;
    t->Props->GetKeyFrameSpan(first, span);
    // Progress is turned into a time by multiplying with the span; with a span of 0 every step
    // would fall on the same moment.
    ASSERT_GT(span, 0);
    auto drawAt = [&](double progress) {
        w.Slide->UpdateAndPlace(first + progress * span, false, true);
        TRecordingDrawer d;
        d.DrawItem(w.Slide.Get(), d.CurrentView());
        // Remembers what was just drawn, so that IsChanged can compare the next placement with it.
        // Without this call the checks on IsChanged below would have nothing to go by.
        t->StoreDrawnState(false);
        return d.Of("bitmap");
    };
    const auto before = drawAt(0);
    ASSERT_TRUE(t->TextTransformer);
    ASSERT_EQ(t->TextTransformer->GlyphCount(), 3) << "A, B and C; the blank has no ink";
    ASSERT_EQ(t->GlyphImages.size(), 3u);
    EXPECT_TRUE(before.empty()) << "nothing shows before the in phase";

    // Half way through: A at rest, B coming in, C not yet.
    const auto during = drawAt(0.3);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].Image, t->GlyphImages[0].Get());
    EXPECT_NEAR(during[0].Bitmap.Opacity, 100, 1e-3);
    EXPECT_EQ(during[1].Image, t->GlyphImages[1].Get());
    EXPECT_GT(during[1].Bitmap.Opacity, 0);
    EXPECT_LT(during[1].Bitmap.Opacity, 100);
    EXPECT_FALSE(t->IsChanged());
    // Still inside the in phase, so B has moved on since the stored frame.
    w.Slide->UpdateAndPlace(first + 0.35 * span, false, true);
    EXPECT_TRUE(t->IsChanged()) << "a moving glyph asks for a new frame";

    // At rest every glyph sits where the whole text's picture would put its pixels.
    const auto rest = drawAt(0.8);
    ASSERT_EQ(rest.size(), 3u);
    const TPointF anchor = t->DrawOrigin;
    auto* store = dynamic_cast<TTextBitmapStore*>(t->Image->Store());
    ASSERT_TRUE(store);
    for (size_t i = 0; i < rest.size(); ++i) {
        SCOPED_TRACE(i);
        // The text picture's store keeps one item per glyph, in the same order as the draw calls.
        // Pos is the glyph's top left pixel within the whole picture.
        const TTxtBmpItem* item = store->Items.Items(int32_t(i));
        ASSERT_TRUE(item);
        const TVec3F got = Lands(rest[i], 0, 0);
        const float u = float(item->Pos.X) - anchor.X, v = float(item->Pos.Y) - anchor.Y;
        const TObjectMatrix& m = t->Matrix;
        // The expected place is the item's pixel sent through the object's matrix, measured from
        // DrawOrigin, the pixel that lies on the matrix's origin. Any difference would make the
        // text jump when the animation ends.
        EXPECT_NEAR(got.X, m.Origin.X + m.X.X * u + m.Y.X * v, 1e-2);
        EXPECT_NEAR(got.Y, m.Origin.Y + m.X.Y * u + m.Y.Y * v, 1e-2);
        EXPECT_NEAR(rest[i].AxisX.X, m.X.X, 1e-5);
        EXPECT_NEAR(rest[i].AxisY.Y, m.Y.Y, 1e-5);
        EXPECT_NEAR(rest[i].Bitmap.Opacity, 100, 1e-3);
    }
    EXPECT_FALSE(t->IsChanged());
    // Both 0.8 and 0.9 lie after the in phase, so time passes but no glyph moves.
    w.Slide->UpdateAndPlace(first + 0.9 * span, false, true);
    EXPECT_FALSE(t->IsChanged()) << "glyphs at rest need no new frame";
}

TEST(TextObject, AnimatedGlyphsEachAskTheirOwnShadowUnderAllTheGlyphs)
{
    // What the scene is asked: the request, whether its cache slot already held a shadow, which
    // slot it was and how many calls the drawer had seen.
    struct TAsked {
        TObjectShadowRequest Request;
        bool Kept = false;
        const void* Slot = nullptr;
        size_t CallsBefore = 0;
    };
    // Static, so that the lambda below can use it without a capture. It therefore outlives the
    // test and has to be cleared before each use.
    static std::vector<TAsked> asked;
    asked.clear();
    TSeamScope<TObjectsSeam> seam(
        ObjectsSeam(), {.DrawShadow = [](TDrawer& drawer, TKovSlideHost&,
                                         const TObjectShadowRequest& r, TRef<TRefObject>& cache) {
            auto* rec = dynamic_cast<TRecordingDrawer*>(&drawer);
            asked.push_back({r, bool(cache), &cache, rec ? rec->Calls.size() : 0});
            // Fills an empty slot as a real scene would after making a shadow, so a later request
            // from the same slot shows up as kept.
            if (!cache)
                cache = New<TRefObject>();
        }});
    TSlideWorld w;
    w.LoadObjects("object T:Text\nText=AB\nFontName=DejaVu Sans\nTextTransform=1\n"
                  "TextParams={mod:1,in:{ord:1,dur:60,gl:{g1:{dir:0,time:100}}}}\n"
                  "ShadowEnable=1\nShadowOpacity=50\nend\n");
    auto* t = dynamic_cast<TKovText*>(w.Child(0));
    ASSERT_TRUE(t);
    double first = 0, span = 0;
    t->Props->GetKeyFrameSpan(first, span);
    auto drawAt = [&](double progress) {
        asked.clear();
        w.Slide->UpdateAndPlace(first + progress * span, false, true);
        TRecordingDrawer d;
        d.DrawItem(w.Slide.Get(), d.CurrentView());
        // Finds the first glyph among the calls; if there is none, the total stands. A shadow
        // asked for when the drawer had seen no more calls than that lies below all glyphs.
        size_t firstGlyph = d.Calls.size();
        for (size_t i = 0; i < d.Calls.size(); ++i)
            if (d.Calls[i].Kind == "bitmap") {
                firstGlyph = i;
                break;
            }
        for (const TAsked& a : asked)
            EXPECT_LE(a.CallsBefore, firstGlyph) << "every shadow lies under every glyph";
        return d.Of("bitmap");
    };
    // A at rest, B fading in: each casts its own silhouette where it is drawn.
    const auto during = drawAt(0.3);
    ASSERT_TRUE(t->TextTransformer);
    ASSERT_EQ(during.size(), 2u);
    ASSERT_EQ(asked.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TObjectShadowRequest& r = asked[i].Request;
        TImage* glyph = t->GlyphImages[i].Get();
        EXPECT_EQ(r.Source, glyph);
        EXPECT_TRUE(r.SourceUnnamed) << "a glyph has no name to be loaded by";
        EXPECT_FALSE(asked[i].Kept);
        const TVec3F corner = Lands(during[i], 0, 0);
        EXPECT_NEAR(r.Corner.X, corner.X, 1e-3);
        EXPECT_NEAR(r.Corner.Y, corner.Y, 1e-3);
        // A draw call's axis covers one pixel, the request's axis the whole picture, hence the
        // factor of the glyph's width, and below of its height.
        EXPECT_NEAR(r.AxisX.X, during[i].AxisX.X * float(glyph->Params.Width), 1e-3);
        EXPECT_NEAR(r.AxisY.Y, during[i].AxisY.Y * float(glyph->Params.Height), 1e-3);
        // The 0.5 is the block's ShadowOpacity of 50. The glyph's own opacity is in percent, so a
        // glyph drawn at 40 casts a shadow at 0.4 of the full strength.
        EXPECT_NEAR(r.Opacity, t->GetOpacity() * 0.5f * during[i].Bitmap.Opacity / 100, 1e-3)
            << "the shadow fades with its glyph";
        // The base is the picture of the whole text, so all glyph shadows are shifted by the same
        // distance whatever the width of the letter.
        EXPECT_FLOAT_EQ(r.Base.Width, float(t->ImagePixelSize.Width)) << "offset as the text's";
    }
    // A shared slot would make one glyph overwrite the other's shadow, which would then be made
    // again on each frame.
    EXPECT_NE(asked[0].Slot, asked[1].Slot);
    // At rest every glyph's shadow is still in its own slot: nothing is made again.
    EXPECT_EQ(drawAt(0.8).size(), 2u);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].Kept && asked[1].Kept);
}

TEST(TextObject, ShadowBlurFollowsTheLettersNotTheTextsLength)
{
    // A word and a long line of the same letters, plain and animated glyph by glyph: the blur
    // the scene is asked for (picture pixels per unit of shadow size) is the same for all.
    static std::vector<float> scales;
    scales.clear();
    TSeamScope<TObjectsSeam> seam(
        ObjectsSeam(), {.DrawShadow = [](TDrawer&, TKovSlideHost&, const TObjectShadowRequest& r,
                                         TRef<TRefObject>&) { scales.push_back(r.BlurScale); }});
    // Four runs, a word of 2 and a line of 20 letters, each plain and animated. A plain text asks
    // for one shadow and an animated one for each glyph, so the count below is only a lower bound.
    for (const char* text : {"HI", "HIHIHIHIHIHIHIHIHIHI"})
        for (const bool animated : {false, true}) {
            TSlideWorld w;
            w.LoadObjects(std::string("object T:Text\nText=") + text +
                          "\nFontName=DejaVu Sans\nShadowEnable=1\n" +
                          (animated ? "TextTransform=1\nTextParams={mod:0}\n" : "") + "end\n");
            w.Slide->UpdateAndPlace(100, false, true);
            TRecordingDrawer d;
            d.DrawItem(w.Slide.Get(), d.CurrentView());
        }
    ASSERT_GE(scales.size(), 4u);
    EXPECT_GT(scales[0], 0);
    for (const float s : scales)
        EXPECT_FLOAT_EQ(s, scales[0]);
}

// With mod:0 neither phase runs, yet the text still has a transformer and is drawn glyph by glyph.
// Both glyphs must show at full opacity at once and not wait for a phase that never comes.
TEST(TextObject, AnimationWithBothPhasesOffShowsTheGlyphsAtRest)
{
    TSlideWorld w;
    w.LoadObjects("object T:Text\nText=AB\nFontName=DejaVu Sans\nTextTransform=1\n"
                  "TextParams={mod:0}\nend\n");
    w.Slide->UpdateAndPlace(100, false, true);
    auto* t = dynamic_cast<TKovText*>(w.Child(0));
    ASSERT_TRUE(t && t->TextTransformer);
    TRecordingDrawer d;
    d.DrawItem(w.Slide.Get(), d.CurrentView());
    const auto b = d.Of("bitmap");
    ASSERT_EQ(b.size(), 2u);
    for (const auto& c : b)
        EXPECT_NEAR(c.Bitmap.Opacity, 100, 1e-3);
}

}  // namespace
}  // namespace kov::test
