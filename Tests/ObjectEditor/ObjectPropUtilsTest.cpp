// The object editor's property helpers: actions, the comment flag, aspect, border and crop of
// a picture, source files, and the check of a show chosen for a "run presentation" action.
#include "qxKovObjectPropUtils.h"

#include "ProjectTestSupport.h"
#include "SlideTestSupport.h"
#include "qxKovImage.h"
#include "qxKovPack.h"
#include "qxStream.h"
#include "qxVideoSourceFactory.h"
#include "qxLocal.h"
#include "qyFileUtils.h"
#include <cmath>
#include <fstream>

namespace kov::test {
namespace {

// Returns the stored text unparsed, so a test sees exactly what SetAction wrote.
std::string ActionOf(TKovObjectProps* props)
{
    return Std(TIniItem::GetRawValue(props->FindValue(u"Action")));
}

TEST(ObjectActions, ParseGivesKindNameAndArgument)
{
    struct Case {
        const char* Keys;
        int32_t Kind;
        const char16_t* Name;
        const char16_t* Argument;
        const char* Why;
    };
    // The kind decides how the argument is read: GoToSlide takes it bare, while RunApp wants
    // single quotes, so RunApp(C:\a.exe) still has its kind but an empty argument. Text that
    // cannot be split stays whole as the name, and its kind is then kakNone.
    constexpr Case kCases[] = {
        {"", kakNone, u"None", u"", "no key: None, and the key is added"},
        {"Action=", kakNone, u"None", u"", "empty"},
        {"Action=GoToSlide(12)", kakGoToSlide, u"GoToSlide", u"12", "bare argument"},
        {"Action=RunApp('C:\\a b.exe')", kakRunApp, u"RunApp", u"C:\\a b.exe",
         "quoted, backslash and space kept"},
        {"Action=RunApp(C:\\a.exe)", kakRunApp, u"RunApp", u"", "unquoted: no argument"},
        {"Action=runapp", kakRunApp, u"runapp", u"", "names ignore case"},
        {"Action=RunAppAndExit('x')", kakRunApp, u"RunAppAndExit", u"x", "second name"},
        {"Action=OpenWebsite('a(b)c')", kakOpenWebsite, u"OpenWebsite", u"a(b)c",
         "parentheses inside"},
        {"Action=RunPresentation(')", kakRunPresentation, u"RunPresentation", u"",
         "one quote is no pair"},
        {"Action=OpenDialog('')", kakOpenDialog, u"OpenDialog", u"", "empty quotes"},
        {"Action=GoToSlide()", kakGoToSlide, u"GoToSlide", u"", "empty region"},
        {"Action=Shutdown(3)", kakNone, u"Shutdown", u"", "unknown name with an argument"},
        {"Action=NextSlide", kakNone, u"NextSlide", u"", "unknown bare name"},
        {"Action=RunApp('x", kakNone, u"RunApp('x", u"", "unbalanced: all of it is the name"},
        {"Action=WriteEmail)", kakWriteEmail, u"WriteEmail", u"",
         "a final parenthesis without an opening one ends the name"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(std::string("object A:Image\n") + c.Keys + "\nend\n");
        UnicodeString name, argument;
        EXPECT_EQ(ParseAction(f.Child(0), name, argument), c.Kind);
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(argument, c.Argument);
        // Parsing has a side effect: after the first case, which has no "Action" key, the key
        // exists. Code that must leave a block unchanged cannot simply call ParseAction.
        EXPECT_NE(f.Child(0)->FindValue(u"Action"), nullptr);
    }
}

// GetActionName differs from ParseAction here: "Odd)" keeps its parenthesis, while ParseAction
// turns "WriteEmail)" into "WriteEmail". The two are therefore not interchangeable for such texts.
TEST(ObjectActions, NameKeepsAFinalParenthesisWithoutAnOpeningOne)
{
    struct Case {
        const char* Keys;
        const char* Name;
    };
    constexpr Case kCases[] = {
        {"", "None"}, {"Action=GoToSlide(3)", "GoToSlide"}, {"Action=Odd)", "Odd)"},
        {"Action=Plain", "Plain"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Keys);
        TSlideFixture f;
        f.Load(std::string("object A:Image\n") + c.Keys + "\nend\n");
        TByteString name;
        GetActionName(name, f.Child(0));
        EXPECT_EQ(Std(name), c.Name);
    }
}

TEST(ObjectActions, WritingFormsTheTextByKind)
{
    struct Case {
        const char16_t* Name;
        const char16_t* Argument;
        const char* Text;
        const char* Why;
    };
    // The name None is matched with its exact case, so "none" is handled as an unknown name and
    // written as it stands. Quotes inside an argument are not escaped: "it's" becomes
    // OpenDialog('it's').
    constexpr Case kCases[] = {
        {u"None", u"x", "", "None writes an empty value"},
        {u"none", u"", "none", "only None itself is empty"},
        {u"Shutdown", u"x", "Shutdown", "unknown names drop the argument"},
        {u"GoToSlide", u"12", "GoToSlide(12)", "bare"},
        {u"RunApp", u"C:\\a b.exe", "RunApp('C:\\a b.exe')", "quoted, kept as it is"},
        {u"OpenDialog", u"it's", "OpenDialog('it's')", "no escaping"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        // Starting from another action shows that writing None really overwrites the old value
        // with an empty one.
        f.Load("object A:Image\nAction=Old\nend\n");
        SetAction(f.Child(0), c.Name, c.Argument);
        EXPECT_EQ(ActionOf(f.Child(0)), c.Text);
    }
}

TEST(ObjectComment, OneTextOfTheSlideIsTheComment)
{
    TSlideFixture f;
    // One text stands directly on the slide and the other inside a group, so clearing the former
    // comment has to reach across levels of the tree.
    f.Load("object A:Text\nIsComment=1\nend\nobject G:Frame\n  object B:Text\n  end\n"
           "  object P:Image\n  end\nend\n");
    TKovObjectProps* a = f.Child(0);
    TKovObjectProps* b = f.Child(1)->Children[0];
    TKovObjectProps* picture = f.Child(1)->Children[1];
    SetIsComment(b, true);
    EXPECT_EQ(KeyText(a->Node, u"IsComment"), "0");
    EXPECT_EQ(KeyText(b->Node, u"IsComment"), "1");
    SetIsComment(a, true);
    EXPECT_EQ(KeyText(a->Node, u"IsComment"), "1");
    EXPECT_EQ(KeyText(b->Node, u"IsComment"), "0");
    // Switching the flag off stores 0 and keeps the key.
    SetIsComment(a, false);
    EXPECT_EQ(KeyText(a->Node, u"IsComment"), "0");
    // The call on a picture must not even create the key.
    SetIsComment(picture, true);
    EXPECT_EQ(picture->FindValue(u"IsComment"), nullptr) << "pictures carry no comment flag";
}

TEST(ObjectAspect, ParsesRatiosAndNumbers)
{
    struct Case {
        const char16_t* Text;
        bool Ok;
        double Ratio;
    };
    // Only the first two numbers of "4:3:7" count, and "-4:-3" passes because its quotient is
    // positive. A decimal comma is read like a point, so "1,5" gives 1.5.
    constexpr Case kCases[] = {
        {u"16:9", true, 16.0 / 9}, {u"4:3:7", true, 4.0 / 3}, {u"0:5", false, 0},
        {u"x:5", false, 0},        {u"-4:-3", true, 4.0 / 3}, {u"1.9", true, 1.9},
        {u"1,5", true, 1.5},       {u"abc", false, 0},        {u"", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)));
        // The start value of -1 shows that a failed parse sets the ratio to 0 instead of leaving
        // the variable alone.
        double r = -1;
        EXPECT_EQ(qxKovObjectPropUtils::ParseAspectRatio(c.Text, r), c.Ok);
        EXPECT_NEAR(r, c.Ratio, 1e-12);
    }
    // The count comes first because the checks below index up to 12, the last entry.
    ASSERT_EQ(GetAspectPresets(), 13);
    EXPECT_EQ(AspectPresets()[0].Text, u"16:9");
    EXPECT_EQ(AspectPresets()[7].Text, u"4:5");
    EXPECT_EQ(AspectPresets()[12].Text, u"9:16");
    EXPECT_NEAR(AspectPresets()[12].Ratio, 9.0 / 16, 1e-12);
}

// A slide with one picture object of the keys over a 400 x 200 picture.
struct TPictureWorld : TSlideWorld {
    // The function asks for the slide at each call, since the slide is loaded only after this
    // member has been built. It captures this, so a world must not be copied or moved while its
    // helper is in use.
    TRef<TKovSimplePropHelper> Helper =
        New<TKovSimplePropHelper>([this]() -> TKovObject* { return Slide.Get(); });
    // Only "p.png" is registered, so any other picture name gives an object whose picture cannot
    // be loaded. The picture is 400 x 200, which makes the native ratio 2 in the tests below. The
    // helper is bound last, after the slide has been updated and placed.
    TKovObjectProps* Load(const std::string& keys, const char* picture = "p.png")
    {
        Accessor->Pictures[u"p.png"] = Picture(400, 200);
        LoadObjects("object I:Image\nImageName=" + std::string(picture) + "\nFitMode=None\n" +
                    keys + "\nend\n");
        Slide->UpdateAndPlace(0, false, true);
        TKovObjectProps* props = Child(0)->Props;
        Helper->Bind(props);
        return props;
    }
};

TEST(ObjectAspect, TextsShowPresetsAndNumbers)
{
    struct Case {
        const char* Keys;
        const char16_t* Text;
        const char* Why;
    };
    // 16/9 is 1.777778 rounded, about 0.00006 away from 1.77772, so the preset's name is shown.
    // 1.9 is near no preset and stays a number. A stored value that is absent or not a number
    // gives way to 400 / 200 = 2.
    constexpr Case kCases[] = {
        {"Aspect=1.77772", u"16:9", "within 0.0001 of 16/9"},
        {"Aspect=1.9", u"1.9", "no preset: the number"},
        {"Aspect=0.5625", u"9:16", "a swapped preset"},
        {"", u"2", "none stored: the picture's own ratio"},
        {"Aspect=nan", u"2", "not a number: the picture's own ratio"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TPictureWorld w;
        w.Load(c.Keys);
        UnicodeString text;
        w.Helper->GetAspectText(text);
        EXPECT_EQ(text, c.Text);
    }
    // The locale's separator.
    TPictureWorld w;
    w.Load("Aspect=1.9");
    // The separator is a global, so it is put back before the check and later tests see the old
    // one.
    const char16_t saved = DecimalSeparator;
    DecimalSeparator = u',';
    UnicodeString text;
    w.Helper->GetAspectText(text);
    DecimalSeparator = saved;
    EXPECT_EQ(text, u"1,9");
}

TEST(ObjectAspect, SettingTextStoresTheRatioOrFallsBackToTheNativeOne)
{
    struct Case {
        const char16_t* Text;
        const char* Stored;
    };
    // "0:5" and "wide" do not parse, so the native ratio 400 / 200 = 2 is stored. The comma in
    // "2,5" is accepted as input, but the document gets a point.
    const Case kCases[] = {
        {u"4:3", "1.3333333333333333"}, {u"0:5", "2"}, {u"wide", "2"}, {u"2,5", "2.5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Stored);
        TPictureWorld w;
        // The stored ratio starts at 1, so a stored 2 can only come from the fallback and not from
        // a value left alone.
        TKovObjectProps* props = w.Load("Aspect=1");
        w.Helper->SetAspectText(c.Text);
        EXPECT_EQ(KeyText(props->Node, u"Aspect"), c.Stored);
    }
}

TEST(ObjectAspect, SwitchingOnStoresTheNativeRatioAndOffClearsIt)
{
    TPictureWorld w;
    TKovObjectProps* props = w.Load("");
    // No ratio is stored at first, so switching on has to take 400 / 200 = 2 from the picture.
    w.Helper->SetEnableAspect(true);
    EXPECT_EQ(KeyText(props->Node, u"EnableAspect"), "1");
    EXPECT_EQ(KeyText(props->Node, u"Aspect"), "2");
    w.Helper->SetEnableAspect(false);
    // Switching off stores 0 rather than removing the key.
    EXPECT_EQ(KeyText(props->Node, u"Aspect"), "0");
    EXPECT_TRUE(w.Helper->AspectDirty);
}

TEST(ObjectCrop, SidesAreLimitedAndPushTheOppositeSide)
{
    // Sides 0 to 3 are left, top, right and bottom, in the order of the fields in "CropRect". Mode
    // 0 takes the value in percent and mode 1 in pixels of the frame; the document holds percent
    // either way.
    struct Case {
        const char* Keys;
        int32_t Mode, Side;
        float Value;
        const char* Stored;
        const char* Why;
    };
    // Two opposite sides may not exceed 100 together, and the side being set wins: left 70 against
    // right 50 leaves right 30, and bottom 95 against top 10 leaves top 5. In pixels, 100 of a 400
    // wide frame is 25 percent.
    const Case kCases[] = {
        {"CropRect=0,0,50,0", 0, 0, 70, "70,0,30,0", "left 70 lowers right 50 to 30"},
        {"CropRect=0,0,50,0", 0, 0, 120, "100,0,0,0", "above 100 is 100"},
        {"CropRect=0,0,50,0", 0, 0, -5, "0,0,50,0", "below 0 is 0"},
        {"CropRect=0,10,0,20", 0, 3, 95, "0,5,0,95", "bottom pushes top"},
        {"CropRect=1,2,3", 0, 1, 4, "0,4,0,0", "three fields read as none"},
        {"CropRect=0,0,0,0", 0, 2, std::nanf(""), "0,0,100,0", "not a number is 100"},
        {"CropRect=0,0,0,0", 0, 7, 40, "0,0,0,0", "no such side: nothing"},
        {"CropRect=0,0,0,0", 1, 0, 100, "25,0,0,0", "pixels of a 400 wide frame"},
        {"CropRect=0,0,0,0\nAspect=4", 1, 1, 50, "0,50,0,0", "aspect 4 makes the frame 100 high"},
        {"CropRect=0,0,0,0", 0, 0, 12.5f, "12.5,0,0,0", "fractions kept"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TPictureWorld w;
        TKovObjectProps* props = w.Load(c.Keys);
        // Pixel values depend on the frame's height, so the aspect is loaded before the crop is
        // set. With Aspect=4 the frame is 400 / 4 = 100 high instead of 200, and 50 pixels make 50
        // percent.
        w.Helper->LoadAspect();
        w.Helper->SetCrop(c.Mode, c.Side, c.Value);
        // For side 7 the key must still be there with its old text; an absent key would read as
        // empty here and fail the comparison.
        if (c.Side > 3)
            EXPECT_EQ(props->FindValue(u"CropRect") ? KeyText(props->Node, u"CropRect") : "",
                      "0,0,0,0");
        else
            EXPECT_EQ(KeyText(props->Node, u"CropRect"), c.Stored);
    }
    TPictureWorld w;
    w.Load("CropRect=10,20,30,40");
    // The three equal results come about differently: 10 percent of the width 400, 20 percent of
    // the height 200, and the bottom's stored 40 percent returned unconverted.
    EXPECT_FLOAT_EQ(w.Helper->GetCrop(1, 0), 40);
    EXPECT_FLOAT_EQ(w.Helper->GetCrop(1, 1), 40);
    EXPECT_FLOAT_EQ(w.Helper->GetCrop(0, 9), 40) << "any other side is the bottom";
}

TEST(ObjectBorder, WidthInPercentOfTheFrameHeight)
{
    TPictureWorld w;
    TKovObjectProps* props = w.Load("BorderWidth=10");
    // Mode 0 is percent and mode 1 pixels of the frame's height 200, so 10 percent reads as 20
    // pixels, and 50 pixels written below are stored as 25 percent.
    EXPECT_FLOAT_EQ(w.Helper->GetBorderWidth(0), 10);
    EXPECT_FLOAT_EQ(w.Helper->GetBorderWidth(1), 20);
    // The upper limit of 1000 is applied when writing. Negative widths get through, as shown
    // further down.
    w.Helper->SetBorderWidth(0, 2000);
    EXPECT_EQ(KeyText(props->Node, u"BorderWidth"), "1000");
    w.Helper->SetBorderWidth(1, 50);
    EXPECT_EQ(KeyText(props->Node, u"BorderWidth"), "25");
    w.Helper->SetBorderWidth(0, -3);
    EXPECT_EQ(KeyText(props->Node, u"BorderWidth"), "-3") << "no lower limit";
    TPictureWorld plain;
    plain.Load("");
    EXPECT_FLOAT_EQ(plain.Helper->GetBorderWidth(0), 1.5f) << "the width the picture is drawn at";
    EXPECT_EQ(plain.Helper->GetBorderColor(), 0xFFFFFFFFu);
    // The highest byte, 0x80 or 128, is written last, after 16, 32 and 48. When it is 0xFF it is
    // left out, and reading three fields gives 0xFF back.
    plain.Helper->SetBorderColor(0x80102030);
    EXPECT_EQ(KeyText(plain.Child(0)->Props->Node, u"BorderColor"), "16,32,48,128");
    plain.Helper->SetBorderColor(0xFF102030);
    EXPECT_EQ(KeyText(plain.Child(0)->Props->Node, u"BorderColor"), "16,32,48");
    EXPECT_EQ(plain.Helper->GetBorderColor(), 0xFF102030u);
}

// The border's width as the options show it is the width the picture is drawn at, whatever the
// block holds: the editor once showed 3.4 for a picture without the key, drawn at 1.5.
TEST(ObjectBorder, TheOptionsShowTheWidthThePictureIsDrawnAt)
{
    struct TCase {
        const char* Keys;
        float Width;
    };
    // An empty or unreadable width counts like an absent key and gives 1.5. Numbers are limited to
    // 0 to 1000 on reading, so a stored -3, which SetBorderWidth lets through, shows as 0.
    const TCase cases[] = {
        {"", 1.5f},           {"BorderWidth=", 1.5f},      {"BorderWidth=abc", 1.5f},
        {"BorderWidth=4", 4}, {"BorderWidth=-3", 0},        {"BorderWidth=5000", 1000},
        {"BorderWidth=1000", 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        TPictureWorld w;
        w.Load(std::string("EnableBorder=1\n") + c.Keys);
        // The first value is what the loaded object holds for drawing and the second is what the
        // options show; checking both against one number keeps them from drifting apart.
        EXPECT_FLOAT_EQ(w.Child(0)->LoadedBorder.BorderWidth, c.Width);
        EXPECT_FLOAT_EQ(w.Helper->GetBorderWidth(0), c.Width);
    }
}

// A picture that cannot be loaded has no native size: pixel conversions have nothing to
// convert by, so reads give the stored percent and writes leave the keys alone.
TEST(ObjectBorder, MissingPictureConvertsNothingAndWritesNothing)
{
    TPictureWorld w;
    TKovObjectProps* props =
        w.Load("BorderWidth=10\nCropRect=10,20,30,40\nAspect=1.5", "missing.png");
    // Both start at -1, so the zeros must have been written by the call. The rest of the test
    // rests on them, hence the asserts.
    int32_t nw = -1, nh = -1;
    w.Helper->GetNativeSize(nw, nh);
    ASSERT_EQ(nw, 0);
    ASSERT_EQ(nh, 0);
    // Taken after loading and binding, so the comparison at the end covers just the calls in
    // between.
    const std::string before = SaveIniText(w.Doc.Get());
    EXPECT_FLOAT_EQ(w.Helper->GetBorderWidth(1), 10);
    EXPECT_FLOAT_EQ(w.Helper->GetCrop(1, 2), 30);
    w.Helper->SetBorderWidth(1, 5);
    w.Helper->SetCrop(1, 0, 5);
    // With a picture this would store the native ratio. Here there is none to fall back on, so
    // Aspect stays 1.5 and is shown as 3:2.
    w.Helper->SetAspectText(u"no ratio");
    UnicodeString text;
    w.Helper->GetAspectText(text);
    EXPECT_EQ(text, u"3:2") << "the stored ratio stays";
    EXPECT_EQ(SaveIniText(w.Doc.Get()), before);
    EXPECT_EQ(KeyText(props->Node, u"BorderWidth"), "10");
}

TEST(ObjectSourceFile, ByTypeAndClip)
{
    TProgramEnv env;
    auto p = New<TKovProject>();
    // Clip W has no file name on purpose: the last part of the test checks that asking for its
    // file adds no key to the clip either.
    ASSERT_TRUE(LoadIniText(p->Document(),
                            "[Tracks]\nobject V:VideoClip\nClipGUID={C1}\nFileName=clip.mp4\n"
                            "end\nobject W:VideoClip\nClipGUID={C2}\nend\n"));
    struct Case {
        const char* Block;
        bool WithProject;
        bool Ok;
        const char16_t* File;
        const char* Why;
    };
    // A clip GUID takes precedence over the object's own file name: {c1} finds {C1} despite the
    // case and gives clip.mp4 instead of v.mp4. When the clip cannot be found the answer is false,
    // with no return to the own file.
    constexpr Case kCases[] = {
        {"object A:Image\nImageName=a.png\nend\n", true, true, u"a.png", "picture"},
        {"object A:Text\nImageName=t.png\nend\n", true, false, u"", "text drawn as text"},
        {"object A:Text\nImageName=t.png\nRasterize=1\nend\n", true, true, u"t.png",
         "rasterised text"},
        {"object A:Video\nFileName=v.mp4\nend\n", false, true, u"v.mp4", "own file"},
        {"object A:Video\nFileName=v.mp4\nClipGUID={c1}\nend\n", true, true, u"clip.mp4",
         "the clip's file"},
        {"object A:Video\nFileName=v.mp4\nClipGUID={gone}\nend\n", true, false, u"",
         "a clip that is missing"},
        {"object A:Audio\nFileName=s.mp3\nClipGUID={C1}\nend\n", false, false, u"",
         "a clip without a project"},
        {"object A:Box\nend\n", true, false, u"", "boxes show no file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(c.Block);
        // The old content must be gone even when the call returns false, as the expected empty
        // names show.
        UnicodeString file = u"stale";
        EXPECT_EQ(GetObjectSourceFile(c.WithProject ? p.Get() : nullptr, f.Child(0), file), c.Ok);
        EXPECT_EQ(file, c.File);
    }
    UnicodeString file;
    EXPECT_FALSE(GetObjectSourceFile(p.Get(), nullptr, file));
    // Asking makes no key: a video without a clip gained an empty "ClipGUID", a picture
    // without a file an empty "ImageName", a sound or a clip without a file an empty
    // "FileName".
    TSlideFixture bare;
    bare.Load("object V:Video\nFileName=v.mp4\nend\nobject I:Image\nGUID={I}\nend\n"
              "object S:Audio\nGUID={S}\nend\nobject L:Audio\nClipGUID={C2}\nend\n");
    // True means that this kind of object can show a file, not that one is set: the last three
    // succeed with an empty name. L refers to clip {C2}, which is found but has no file.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(GetObjectSourceFile(p.Get(), bare.Child(i), file)) << i;
        EXPECT_EQ(file, i == 0 ? u"v.mp4" : u"") << i;
    }
    EXPECT_EQ(TIniList::FindKey(bare.ChildBlock(0), u"ClipGUID"), nullptr);
    EXPECT_EQ(TIniList::FindKey(bare.ChildBlock(1), u"ImageName"), nullptr);
    EXPECT_EQ(TIniList::FindKey(bare.ChildBlock(2), u"FileName"), nullptr);
    TIniList* c2 = FindVideoClip(p->GetTracks(false), u"{C2}");
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(TIniList::FindKey(c2, u"FileName"), nullptr);
}

TEST(ObjectMainIndex, TheObjectAdoptsTheFileOfItsIndex)
{
    TProgramEnv env;
    auto p = New<TKovProject>();
    TSlideFixture f;
    f.Load("object A:Image\nImageName=a.png\nImageIndex=1\nend\n"
           "object B:Image\nImageName=b.png\nImageIndex=2\nend\n"
           "object C:Image\nImageName=c.png\nend\n");
    // C takes over index 2 and with it b.png, the file of B, which already has that index.
    SetMainObjectIndex(f.Child(2), 2, p.Get());
    EXPECT_EQ(KeyText(f.ChildBlock(2), u"ImageIndex"), "2");
    EXPECT_EQ(KeyText(f.ChildBlock(2), u"ImageName"), "b.png");
    SetMainObjectIndex(f.Child(2), 7, p.Get());
    // An index that no other object uses leaves the file name as it was.
    EXPECT_EQ(KeyText(f.ChildBlock(2), u"ImageName"), "b.png") << "no object has 7";

    TSlideFixture overflow;
    // The first index does not fit into 32 bits and the second is no number. Neither may be
    // mistaken for the index asked for, so C keeps its own c.png.
    overflow.Load("object A:Image\nImageName=a.png\nImageIndex=99999999999\nend\n"
                  "object B:Image\nImageName=b.png\nImageIndex=x\nend\n"
                  "object C:Image\nImageName=c.png\nend\n");
    SetMainObjectIndex(overflow.Child(2), -2147483647, p.Get());
    EXPECT_EQ(KeyText(overflow.ChildBlock(2), u"ImageName"), "c.png")
        << "unreadable indexes match no index";

    // Looking for the index's file writes nothing into the other objects (the search made an
    // empty "ImageIndex" in every object it passed, and an empty "ImageName" in pictures).
    TSlideFixture plain;
    plain.Load("object A:Image\nImageName=a.png\nImageIndex=1\nend\n"
               "object T:Text\nText=x\nend\n"
               "object C:Image\nGUID={C}\nend\n");
    // Nothing else has index 3, so the search finds no match among the other objects and has to
    // leave them without new keys.
    SetMainObjectIndex(plain.Child(0), 3, p.Get());
    EXPECT_EQ(TIniList::FindKey(plain.ChildBlock(1), u"ImageIndex"), nullptr);
    EXPECT_EQ(TIniList::FindKey(plain.ChildBlock(2), u"ImageIndex"), nullptr);
    EXPECT_EQ(TIniList::FindKey(plain.ChildBlock(2), u"ImageName"), nullptr);
    EXPECT_EQ(KeyText(plain.ChildBlock(0), u"ImageIndex"), "3");
}

TRef<TMemoryStream> StreamOfText(const std::string& text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    // Writing leaves the position at the end, so without this a reader would start behind the text
    // and get nothing.
    s->SetPosition(0);
    return s;
}

TEST(ObjectActions, ShowCheckOfPublishedTruncatedAndTextFiles)
{
    TTempFolder folder;
    const std::filesystem::path show = folder.Path() / "show";
    {
        // As publishing writes it: the player first, stored, then the show's files.
        auto pack = New<TKovPack>(show.u16string(), u"7.2.1");
        auto player = StreamOfText(std::string(5000, '\x7f'));
        ASSERT_TRUE(pack->AddStream(*player, u"player", kPackMethodStore));
        auto project = StreamOfText("[Main]\r\nopt_scr_width=1920\r\n");
        ASSERT_TRUE(pack->AddStream(*project, u"Project.kov", kPackMethodDeflate));
    }
    // The pack above is out of scope by now, so the file is read back whole after it has been
    // released.
    std::ifstream in(show, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Cutting 40 bytes off the end leaves the stored player at the front intact, so a check that
    // looked only at the beginning would not notice. The temporary stream closes the file at the
    // end of the statement, before the checks open it.
    std::ofstream(folder.Path() / "cut", std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size() - 40));
    std::ofstream(folder.Path() / "notes.txt") << "not a show\n";
    struct Case {
        const char* File;
        const char16_t* Version;
        int32_t Result;
        const char* Why;
    };
    // The result is 0 for a show of exactly the given version, 2 for a readable show of another
    // one, and 1 when no show can be read, whatever the cause. One trailing space is enough to
    // make the version differ.
    constexpr Case kCases[] = {
        {"show", u"7.2.1", 0, "published by this version"},
        {"show", u"7.2.2", 2, "by another version"},
        {"show", u"7.2.1 ", 2, "compared exactly"},
        {"cut", u"7.2.1", 1, "truncated"},
        {"notes.txt", u"7.2.1", 1, "a text file"},
        {"missing", u"7.2.1", 1, "no file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(CheckShowExecutable((folder.Path() / c.File).u16string(), c.Version), c.Result);
    }
}

TEST(ObjectLists, DialogIdsAndSlideLabels)
{
    TProgramEnv env;
    auto p = New<TKovProject>();
    ASSERT_TRUE(LoadIniText(p->Document(),
                            "[dialog_1_]\nSlideID=Welcome\n[dialog_2_]\n[dialog_4_]\nSlideID=Late\n"));
    // Dialog 2 has no slide ID and keeps its place as an empty entry. There is no dialog 3, so the
    // list stops there and "Late" of dialog 4 is not reached.
    EXPECT_EQ(GetDialogSlideIDs(p.Get()), (std::vector<UnicodeString>{u"Welcome", u""}))
        << "up to the first missing dialog";
    p->Slides->AddNew(false)->SetSlideID(u"intro");
    p->Slides->AddNew(false);
    const std::vector<UnicodeString> labels = GetSlideLabels(p.Get());
    // The second slide was given no ID and still has to get an entry, so labels stay in step with
    // the slides.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], u"intro");
}

}  // namespace
}  // namespace kov::test
