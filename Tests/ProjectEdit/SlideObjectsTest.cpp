// New slide objects: names, places, default keys, masks, buttons, GIFs; and new files for
// existing objects.
#include "KovMainPictureReplace.h"
#include "MaskGenerator.h"
#include "ProjectEditTestSupport.h"
#include "qxKovSlideViewIni.h"
#include "qxKovUtils.h"

namespace kov::test {
namespace {

// Builds a small slide tree, adds objects to it or gives existing ones a new file, and reads the
// resulting blocks back as text. GoogleTest makes a new fixture object for each test, so Doc
// starts from the same text and one test's additions don't shift the numbers another expects. The
// language file is loaded before the test body runs, because the expected names and captions
// contain its words. ObjectFiles below inherits this setup but mostly works on documents of its
// own.
class SlideObjects : public testing::Test {
protected:
    void SetUp() override { UseTestLanguage(); }
    // The expected names rest on this tree. Text1 and Text5 make the next text Text6, while Text9
    // is out of the count inside the button; Button1 makes the next button Button2. Splitter
    // stands between A and B so that an insertion in front of it can be told from one at the end.
    // A numbered block added here changes the expectations of several tests.
    TRef<TIniFile> Doc = IniDocFromText(
        "[Slide1]\n"
        "object Root:Root\n"
        "  object Text1:Text\n  end\n"
        "  object Group:Box\n"
        "    object Text5:Text\n    end\n"
        "    object KeyPoint1:KeyPoint\n    end\n"
        "  end\n"
        "  object Button1:Button\n"
        "    object Text9:Text\n    end\n"
        "  end\n"
        "  object A:Image\n  end\n"
        "  object Splitter:Splitter\n  end\n"
        "  object B:Image\n  end\n"
        "end\n");
    // Resolved again on each call, so it also works after a test has assigned another document to
    // Doc; a pointer kept from before would belong to the old tree.
    TIniObject* Root() { return Block(Doc.Get(), u"Slide1:Root"); }
};

// A new name takes the highest number of its kind plus one, not the first gap: Text1 and Text5
// give Text6, not Text2. The number is searched from the root down, whichever block receives the
// new object.
TEST_F(SlideObjects, NamesCountTheirKindUnderTheRoot)
{
    struct Row {
        const char16_t* Extra;  // a further text directly in the root, or nil
        // For Text2147483647 the expected number is 2147483648, one more than a signed 32-bit
        // integer holds, so the sum has to be made in a wider type.
        const char16_t* Expected;
        const char* Why;
    } rows[] = {
        {nullptr, u"Text6", "Text1 and Text5 count, the button's Text9 not"},
        {u"Text99999999999", u"Text6", "a number past 32 bits counts as unnumbered"},
        {u"Text2147483647", u"Text2147483648", "the largest number goes on without wrapping"},
        {u"Caption", u"Text6", "a name without digits counts as 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // A new document for each row, since the text added by the row before would count too:
        // with its Text6 still there, the second row would get Text7.
        Doc = IniDocFromText(
            "[Slide1]\nobject Root:Root\n  object Text1:Text\n  end\n  object G:Box\n"
            "    object Text5:Text\n    end\n  end\n  object Button1:Button\n"
            "    object Text9:Text\n    end\n  end\nend\n");
        TIniObject* root = Block(Doc.Get(), u"Slide1:Root");
        if (r.Extra)
            TIniObject::Create(root, r.Extra, u"Text");
        // Added inside the group: the root's whole tree is counted.
        TIniObject* text = AddTextObject(Block(Doc.Get(), u"Slide1:Root:G"), nullptr);
        EXPECT_EQ(text->GetName(), r.Expected);
    }
    // The marker of a language text the file lacks, numbered all the same.
    EXPECT_EQ(AddBoxObject(Root(), {10, 20}, false)->GetName(), u"?M_Obj_RectangleName@Objects1");
    // No Frame exists yet and still the number is 2: the rectangle added just before took 1, and
    // both share one count. Swapping these two calls would change both names.
    EXPECT_EQ(AddBoxObject(Root(), {10, 20}, true)->GetName(), u"Frame2");
}

TEST_F(SlideObjects, NumberedKindsNeedARoot)
{
    // This box lies directly in the section, with no Root block above it, so there is no tree in
    // which a number could be counted.
    TIniObject* loose = TIniObject::Create(TIniFile::FindSection(Doc.Get(), u"Slide1"), u"Loose",
                                           u"Box");
    // The missing root is reported by an exception, not by a null result, so callers of the
    // numbered kinds must be ready to catch ESlideObjectError.
    EXPECT_THROW(AddTextObject(loose, nullptr), ESlideObjectError);
    EXPECT_THROW(AddMaskContainer(loose, {1, 1}, 0, u""), ESlideObjectError);
    // Pictures are named after their file: no root needed.
    EXPECT_EQ(AddImageObject(loose, u"/p/x.png")->GetName(), u"x");
}

TEST_F(SlideObjects, APictureGoesBeforeASplitterAndStartsWithTheDefaults)
{
    // The block passed in is the splitter itself, yet the picture becomes its sibling, directly in
    // front of it, and not its child. The name is the file's title without folder and extension,
    // with its case kept.
    TIniObject* pic = AddImageObject(Block(Doc.Get(), u"Slide1:Root:Splitter"), u"/p/Beach.JPG");
    EXPECT_EQ(ChildNames(Root()), u"Text1,Group,Button1,A,Beach,Splitter,B");
    // A value of <missing> is what Key returns for an absent key, so the last two rows require
    // that RestoreAlpha and AnimEnable are not written at all for an ordinary still picture.
    const struct {
        const char16_t* Key;
        const char16_t* Value;
    } keys[] = {
        {u"ImageName", u"/p/Beach.JPG"}, {u"FitMode", u"PlaceInto"}, {u"PosMode", u"Percent"},
        {u"BlurMode", u"1"}, {u"ShadowEnable", u"0"}, {u"ShadowSize", u"16"},
        {u"ShadowColor", u"0,0,0"}, {u"ShadowOpacity", u"59"}, {u"ShadowDistance", u"1.5"},
        {u"TreeNode", u"1"}, {u"Antialiased", u"1"}, {u"MipLodBias", u"-0.5"},
        {u"BorderWidth", u"1.5"}, {u"BorderColor", u"255,255,255,255"},
        {u"CropRect", u"0,0,0,0"}, {u"RestoreAlpha", u"<missing>"},
        {u"AnimEnable", u"<missing>"},
    };
    // A failure prints the length of the key's name as a hint to the row: 9 stands for ImageName.
    // Several keys share a length, so the compared values are needed as well.
    for (const auto& k : keys)
        EXPECT_EQ(Key(pic, k.Key), k.Value) << UnicodeString(k.Key).size();
    // The id differs from run to run, so its length is checked: 32 hex digits, 4 hyphens and 2
    // braces make 38.
    EXPECT_EQ(Key(pic, u"GUID").size(), 38u);
    TIniObject* key = pic->FindObjectOfType(u"KeyPoint1", u"KeyPoint");
    ASSERT_TRUE(key);
    EXPECT_EQ(Key(key, u"Origin"), u"SlideBegin");
    EXPECT_EQ(Key(key, u"ScaleX"), u"100");
    // The first key point leaves Position out instead of writing a default; the audio clip in the
    // next test does write one.
    EXPECT_EQ(Key(key, u"Position"), u"<missing>");
}

// Group is passed as the place, but the clip is appended to the root behind B. A picture, in
// contrast, goes in front of the splitter it is given.
TEST_F(SlideObjects, AnAudioClipLandsAtTheEndOfTheRoot)
{
    TIniObject* audio =
        AddAudioObject(Block(Doc.Get(), u"Slide1:Root:Group"), u"/m/Song.mp3", 1234);
    EXPECT_EQ(ChildNames(Root()), u"Text1,Group,Button1,A,Splitter,B,Song");
    EXPECT_EQ(Key(audio, u"Duration"), u"1234");
    EXPECT_EQ(Key(audio, u"FileName"), u"/m/Song.mp3");
    TIniObject* key = audio->FindObject(u"KeyPoint1");
    EXPECT_EQ(Key(key, u"ScaleX"), u"15");
    EXPECT_EQ(Key(key, u"ScaleY"), u"15");
    EXPECT_EQ(Key(key, u"Position"), u"115,-85");
    // A file without a folder: the translated word stays in front.
    EXPECT_EQ(AddVideoObject(Root(), u"clip.mp4", 500)->GetName(), u"Videoclip");
}

TEST_F(SlideObjects, MaskContainersAndMaskPictures)
{
    // The value-initialised preset formats to the rectangle mask, which is why the stencil below
    // holds a picture named Mask (Rectangle).
    TIniObject* mask = AddMaskContainer(Root(), {640, 360}, 3, FormatPresetMaskName({}));
    EXPECT_EQ(mask->GetName(), u"Mask container1");
    EXPECT_EQ(Key(mask, u"MaskMode"), u"3");
    EXPECT_EQ(Key(mask, u"Size"), u"640,360");
    // The order counts as well as the presence: the container's key points come first, then the
    // content, then the stencil.
    EXPECT_EQ(ChildNames(mask), u"KeyPoint1,KeyPoint2,Content,Stencil");
    TIniObject* k1 = mask->FindObject(u"KeyPoint1");
    TIniObject* k2 = mask->FindObject(u"KeyPoint2");
    // Two keys are joined into one string, so a single comparison covers the pair. Opacity runs
    // from 100 at the slide's begin to 0 at its end.
    EXPECT_EQ(Key(k1, u"Origin") + u"/" + Key(k1, u"Opacity"), u"SlideBegin/100");
    EXPECT_EQ(Key(k2, u"Origin") + u"/" + Key(k2, u"Opacity"), u"SlideEnd/0");
    TIniObject* stencil = mask->FindObject(u"Stencil");
    EXPECT_EQ(ChildNames(stencil), u"KeyPoint1,Mask (Rectangle)");
    // Only mode 3 fades out.
    EXPECT_EQ(AddMaskContainer(Root(), {1, 1}, 2, u"")->FindObject(u"KeyPoint2"), nullptr);

    // The same picture file gets different keys in a stencil depending on the container's mode:
    // mode 2 switches Antialiased off and writes no RestoreAlpha, mode 0 keeps it on and writes
    // RestoreAlpha as 1.
    struct Row {
        int32_t Mode;
        const char16_t* Antialiased;
        const char16_t* RestoreAlpha;
    } rows[] = {{2, u"0", u"<missing>"}, {0, u"1", u"1"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Mode);
        // The empty mask name leaves the stencil without a preset picture; the test puts its own
        // file there instead.
        TIniObject* vp = AddMaskContainer(Root(), {8, 8}, r.Mode, u"");
        TIniObject* pic = AddImageObject(vp->FindObject(u"Stencil"), u"/m/shape.png");
        EXPECT_EQ(Key(pic, u"Antialiased"), r.Antialiased);
        EXPECT_EQ(Key(pic, u"RestoreAlpha"), r.RestoreAlpha);
        // In the content a picture is an ordinary one.
        EXPECT_EQ(Key(AddImageObject(vp->FindObject(u"Content"), u"/m/p.png"), u"RestoreAlpha"),
                  u"<missing>");
    }
    // Starts at a value no container here has, so the 3 below must have been written by the call.
    int32_t mode = -1;
    // The query is given the stencil, not the container, and still finds the mode stored in the
    // container's MaskMode key. For the root, which is in no mask, it returns false.
    EXPECT_TRUE(GetMaskMode(mask->FindObject(u"Stencil"), mode));
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(GetMaskMode(Root(), mode));
    // The number after the two 512s picks the shape's text: 2 gives the Lens text here, and 1
    // gives Ellipse in WhatEachObjectAccepts, although that text's key is Type2. The number is
    // therefore not the one in the key.
    EXPECT_EQ(MaskPictureName(u"PresetedMask:512:512:2:0.5"), u"Mask (Lens glass)");
    // The name ends at the first dot, not the last: star.shape.png gives star, where cutting off
    // just the extension would give star.shape.
    EXPECT_EQ(MaskPictureName(u"/m/star.shape.png"), u"Mask (star)");
    TIniObject* masked = AddMaskImageObject(Root(), u"/m/heart.png", true);
    EXPECT_EQ(masked->GetName(), u"Mask (heart)");
    // Here the key is written as 0, which differs from the ordinary picture, where it is absent.
    EXPECT_EQ(Key(masked, u"RestoreAlpha"), u"0");
    // A rectangle in a stencil is solid white.
    TIniObject* box = AddBoxObject(mask->FindObject(u"Stencil"), {4, 4}, false);
    EXPECT_EQ(Key(box, u"FillMode") + u"/" + Key(box, u"Color1"), u"Solid/255,255,255,255");
}

TEST_F(SlideObjects, AButtonTakesItsThemeAndHoldsItsCaption)
{
    // The macro's narrow literal is joined to the empty u literal in front of it, which makes the
    // whole a char16_t string, as UnicodeString needs.
    const UnicodeString themes = UnicodeString(u"" KOV_TEST_DATA) + u"/Buttons/";
    TIniObject* button = AddButtonObject(Root(), themes, u"Glass");
    EXPECT_EQ(button->GetName(), u"Button2");
    EXPECT_EQ(Key(button, u"Theme"), u"Glass");
    EXPECT_EQ(Key(button, u"Filtering"), u"Nearest");
    EXPECT_EQ(Key(button, u"ShadowEnable"), u"1");
    EXPECT_EQ(Key(button, u"ShadowSize") + u"/" + Key(button, u"ShadowOpacity") + u"/" +
                  Key(button, u"ShadowDistance"),
              u"13.23/27/0");
    EXPECT_EQ(Key(button->FindObject(u"KeyPoint1"), u"ScaleX"), u"8.2");
    // The caption takes its name from the same count as free texts, Text1 and Text5 giving Text6,
    // but being inside a button it doesn't raise that count.
    TIniObject* caption = button->FindObjectOfType(u"Text6", u"Text");
    ASSERT_TRUE(caption);
    EXPECT_EQ(Key(caption, u"Text"), u"Button");
    EXPECT_EQ(Key(caption, u"TextColor") + u"|" + Key(caption, u"TextColorClick"),
              u"0,0,255|0,0,255");
    // Two one-digit values joined: ShadowEnable is 0 and TranspForClick is 1. The caption has its
    // shadow off although the button around it has its own on.
    EXPECT_EQ(Key(caption, u"ShadowEnable") + Key(caption, u"TranspForClick"), u"01");
    EXPECT_EQ(Key(caption->FindObject(u"KeyPoint1"), u"ScaleX"), u"70");
    // The caption is not counted: the next text is still Text6.
    EXPECT_EQ(AddTextObject(Root(), nullptr)->GetName(), u"Text6");
    // A theme folder without "btn.ini": the defaults (black caption, full scale).
    TIniObject* bare = AddButtonObject(Root(), themes, u"Missing");
    // Text7, because the free Text6 added above does count, unlike the first button's caption of
    // the same name.
    TIniObject* bareCaption = bare->FindObjectOfType(u"Text7", u"Text");
    ASSERT_TRUE(bareCaption);
    EXPECT_EQ(Key(bareCaption, u"TextColor"), u"0,0,0");
    EXPECT_EQ(Key(bare, u"Filtering"), u"<missing>");
}

// The preset stores numbers where the object stores words, so the trip goes through two
// conversions. Font style 3 becomes Bold,Italic, alignment 2 becomes Right, and StoreTextParams
// has to turn both back into the same numbers.
TEST_F(SlideObjects, TextParametersComeFromThePresetAndGoBack)
{
    TRef<TIniFile> presets = IniDocFromText(
        "[P]\nFontName=DejaVu Sans\nFontStyle=3\nTextAlign=2\nLineSpacing=4\nTxtColor=#102030\n");
    TIniSection* preset = TIniFile::FindSection(presets.Get(), u"P");
    TIniObject* text = AddTextObject(Root(), preset);
    EXPECT_EQ(Key(text, u"FontName"), u"DejaVu Sans");
    EXPECT_EQ(Key(text, u"FontStyle"), u"Bold,Italic");
    EXPECT_EQ(Key(text, u"TextAlign"), u"Right");
    // The preset's one colour reaches the hover colour too, rewritten from hex to decimal: 10, 20
    // and 30 hex are 16, 32 and 48.
    EXPECT_EQ(Key(text, u"TextColorHover"), u"16,32,48");
    EXPECT_EQ(Key(text, u"ShadowEnable"), u"1");
    EXPECT_EQ(Key(text->FindObject(u"KeyPoint1"), u"ScaleY"), u"15");
    TIniSection* back = presets->ForceSection(u"Back");
    StoreTextParams(back, text);
    for (const char16_t* k : {u"FontName", u"FontStyle", u"TextAlign", u"LineSpacing"})
        EXPECT_EQ(Key(back, k), Key(preset, k));
    // Kept out of the loop above because the colour doesn't return in its old spelling: #102030
    // comes back as 16,32,48, the same colour in the object's notation.
    EXPECT_EQ(Key(back, u"TxtColor"), u"16,32,48");
    // Without a preset: the program's defaults.
    TIniObject* plain = AddTextObject(Root(), nullptr);
    EXPECT_EQ(Key(plain, u"FontName") + u"/" + Key(plain, u"TextAlign"), u"Arial/Center");
}

// Taking a text's parameters as the defaults keeps the alignment and spacing the text is drawn
// with: a text that does not say (or says in another case) is centred, where the defaults once
// became left-aligned.
TEST_F(SlideObjects, TextParametersTakeTheAlignmentTheTextIsDrawnWith)
{
    struct TCase {
        const char* Keys;
        const char16_t* Align;  // the position stored in the defaults
        const char16_t* Spacing;
    };
    // Alignment is stored as a position: 0 left, 1 centre, 2 right. The word is matched without
    // regard to case, and an unknown word such as Middle counts as centred. Spacing is limited, so
    // 99999 is stored as 10000.
    const TCase cases[] = {
        {"", u"1", u"0"},
        {"TextAlign=Right\nLineSpacing=7\n", u"2", u"7"},
        {"TextAlign=left\n", u"0", u"0"},
        {"TextAlign=Middle\nLineSpacing=99999\n", u"1", u"10000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        TRef<TIniFile> doc = IniDocFromText(std::string("[S]\nobject T:Text\n") + c.Keys + "end\n");
        TIniList* text = TIniFile::FindSection(doc.Get(), u"S")->FindObject(u"T");
        TIniSection* back = doc->ForceSection(u"Back");
        StoreTextParams(back, text);
        EXPECT_EQ(Key(back, u"TextAlign"), c.Align);
        EXPECT_EQ(Key(back, u"LineSpacing"), c.Spacing);
    }
}

// ---- new files ----

class ObjectFiles : public SlideObjects {
protected:
    // A sine of ms milliseconds made by sox.
    static std::u16string Sound(int ms)
    {
        // The length is part of the file name, so two lengths don't share a file. It also becomes
        // the title after which the audio block is named, tone1400 for 1400 ms.
        const std::string name = "tone" + std::to_string(ms) + ".wav";
        // Dividing by 1000.0 keeps the fraction: 1400 ms is 1.4 s, where an integer division would
        // ask for a tone of 1 s.
        return MediaFixture(name, "sox -n -r 8000 -c 1 {out} synth " +
                                      std::to_string(ms / 1000.0) + " sine 440");
    }
};

// The clip uses 300 to 1000 ms of a file 1000 ms long. The new length is held against those 1000
// ms, not against the Duration of 700: 1400 would differ from 700 by more than half a second, yet
// its times are kept.
TEST_F(ObjectFiles, AClipKeepsItsTimesUnlessTheLengthChangesByMoreThanHalfASecond)
{
    // Comes before the first call of Sound, which needs the tool to make its file.
    if (!RunTool("sox --version"))
        GTEST_SKIP() << "sox missing";
    const std::u16string base = Sound(1000);
    struct Row {
        std::u16string File;
        const char16_t* Start;
        const char16_t* Duration;
        const char* Why;
    } rows[] = {
        {Sound(1400), u"300", u"700", "400 ms longer: kept"},
        {Sound(1600), u"0", u"1600", "600 ms longer: reset"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIniFile> doc = IniDocFromText(
            "[Tracks]\nobject C:VideoClip\n  ClipGUID={C1}\n  StartVideoTime=300\n"
            "  Duration=700\nend\n[Slide1]\nobject Root:Root\n  object tone1000:Audio\n"
            "    ClipGUID={C1}\n  end\nend\n");
        TIniObject* clip = Block(doc.Get(), u"Tracks:C");
        // The path is known only at run time, so it can't stand in the document text. It has to be
        // set before the replacement, which compares the old file's length with the new one's.
        TIniList::WriteString(clip, u"FileName", base);
        TIniObject* audio = Block(doc.Get(), u"Slide1:Root:tone1000");
        EXPECT_EQ(SetObjectFile(audio, TIniFile::FindSection(doc.Get(), u"Tracks"), r.File, u"",
                                nullptr, false),
                  kSofFileSet);
        EXPECT_EQ(Key(clip, u"FileName"), r.File);
        EXPECT_EQ(Key(clip, u"StartVideoTime"), r.Start);
        EXPECT_EQ(Key(clip, u"Duration"), r.Duration);
        // The audio object is tied to the clip in Tracks by the shared ClipGUID, and the file name
        // belongs to the clip. The object must not get a second copy of it.
        EXPECT_EQ(Key(audio, u"FileName"), u"<missing>");
        // The block was named after the old file: it follows.
        EXPECT_EQ(audio->GetName(), ExtractFileTitle(r.File));
    }
}

TEST_F(ObjectFiles, SlideIDFollowsOnlyWhenItNamesTheOldMainPicture)
{
    // SlideID follows if it equals the picture's old name as a whole, without regard to case;
    // Beach1 merely begins with it and stays. With ImageIndex 3 the other picture's 2 is the
    // smaller number, so Beach isn't the main picture and SlideID stays.
    struct Row {
        const char* SlideID;
        int Index;  // the picture's ImageIndex (the other picture has 2)
        const char16_t* Expected;
    } rows[] = {
        {"Beach", 1, u"Sea"},
        {"beach", 1, u"Sea"},
        {"Beach1", 1, u"Beach1"},
        {"Other", 1, u"Other"},
        {"Beach", 3, u"Beach"},  // not the main picture
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.SlideID + std::string(" ") + std::to_string(r.Index));
        TRef<TIniFile> doc = IniDocFromText(
            std::string("[Slide1]\nSlideID=") + r.SlideID +
            "\nobject Root:Root\n  object Beach:Image\n    ImageName=/p/Beach.jpg\n"
            "    ImageIndex=" + std::to_string(r.Index) +
            "\n  end\n  object Other:Image\n    ImageName=/p/o.jpg\n    ImageIndex=2\n  end\n"
            "end\n");
        TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
        // Resolved before the replacement, which renames the block to Sea; afterwards the path
        // ending in Beach no longer leads to it.
        TIniObject* pic = Block(doc.Get(), u"Slide1:Root:Beach");
        EXPECT_EQ(SetObjectFile(pic, nullptr, u"/q/Sea.png", u"", slide, false), kSofFileSet);
        EXPECT_EQ(Key(slide, u"SlideID"), r.Expected);
        // The picture's own name and file change in all the rows, also in those where SlideID
        // stays.
        EXPECT_EQ(pic->GetName(), u"Sea");
        EXPECT_EQ(Key(pic, u"ImageName"), u"/q/Sea.png");
    }
}

TEST_F(ObjectFiles, WhatEachObjectAccepts)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Root:Root\n  object P:Image\n    ImageName=/p/a.jpg\n"
        "    ImageIndex=4\n  end\n  object Q:Image\n    ImageName=/p/b.jpg\n    ImageIndex=4\n"
        "  end\n  object S:Audio\n    FileName=/m/s.mp3\n  end\n  object T:Text\n"
        "    Rasterize=1\n  end\n  object F:Box\n  end\nend\n");
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    // Looks the block up by path at each use, which works as long as the names stay. P is still
    // found after its conversion because its name was not the title of its old file, a.jpg.
    auto obj = [&](const char16_t* n) { return Block(doc.Get(), UnicodeString(u"Slide1:Root:") + n); };
    // A file of the wrong kind is refused without an exception: a picture for a sound, a sound for
    // a picture, and a picture for a plain box. The text with Rasterize=1 does take one.
    EXPECT_EQ(SetObjectFile(obj(u"S"), nullptr, u"/p/c.png", u"", slide, false), kSofUnchanged);
    EXPECT_EQ(SetObjectFile(obj(u"P"), nullptr, u"/m/s.mp3", u"", slide, false), kSofUnchanged);
    EXPECT_EQ(SetObjectFile(obj(u"F"), nullptr, u"/p/c.png", u"", slide, false), kSofUnchanged);
    EXPECT_EQ(SetObjectFile(obj(u"T"), nullptr, u"/p/c.png", u"", slide, false), kSofFileSet);
    EXPECT_EQ(Key(obj(u"T"), u"ImageName"), u"/p/c.png");
    EXPECT_EQ(SetObjectFile(nullptr, nullptr, u"/p/c.png", u"", slide, false), kSofUnchanged);
    // A video turns the picture into a video object; the other picture of its number follows.
    EXPECT_EQ(SetObjectFile(obj(u"P"), nullptr, u"/v/movie.MP4", u"", slide, true), kSofConverted);
    EXPECT_EQ(TIniItem::GetValue(obj(u"P")), u"Video");
    // Q was not passed to the call; it shares ImageIndex 4 with P, and the type and the file name
    // change in both.
    EXPECT_EQ(TIniItem::GetValue(obj(u"Q")), u"Video");
    EXPECT_EQ(Key(obj(u"Q"), u"FileName"), u"/v/movie.MP4");
    // And a picture back; a mask preset marks it a mask and names it.
    EXPECT_EQ(SetObjectFile(obj(u"Q"), nullptr, u"PresetedMask:512:512:1", u"", slide, false),
              kSofConverted);
    EXPECT_EQ(TIniItem::GetValue(obj(u"Q")), u"Image");
    EXPECT_EQ(Key(obj(u"Q"), u"IsMask"), u"1");
    // A picture given a mask preset takes the mask's name.
    EXPECT_EQ(SetObjectFile(obj(u"S"), nullptr, u"/v/m.mp4", u"", slide, false), kSofFileSet);
    // R has no ImageName yet, so no old file title is there to compare with its name, and it is
    // renamed after the mask.
    TIniObject* pic = TIniObject::Create(Block(doc.Get(), u"Slide1:Root"), u"R", u"Image");
    EXPECT_EQ(SetObjectFile(pic, nullptr, u"PresetedMask:512:512:1", u"", slide, false),
              kSofFileSet);
    EXPECT_EQ(pic->GetName(), u"Mask (Ellipse)");
}

TEST_F(ObjectFiles, AnimatedGifsBecomeVideosAboveOneMegabyte)
{
    if (!RunTool("convert -version"))
        GTEST_SKIP() << "ImageMagick missing";
    // Frames of noise, which LZW cannot shrink: about 66 KB each.
    auto gif = [](const std::string& name, int frames) {
        std::string cmd = "convert -delay 10 -size 256x256";
        // Each xc: adds one canvas of the given size, that is one frame; the noise is applied to
        // the whole list afterwards.
        for (int i = 0; i < frames; ++i)
            cmd += " xc:";
        return MediaFixture(name, cmd + " +noise Random -loop 0 {out}");
    };
    const std::u16string big = gif("big.gif", 32), small = gif("small.gif", 6);
    // Guards the premise. At one byte a pixel, 32 frames are 32 x 65536 = 2097152 bytes and 6
    // frames are 393216, well to either side of a megabyte. If the tool packed them differently,
    // the checks below would mean nothing.
    ASSERT_GT(std::filesystem::file_size(big), 2000000u);
    ASSERT_LT(std::filesystem::file_size(small), 600000u);
    TIniObject* video = AddImageOrVideoObject(Root(), big, 0);
    EXPECT_EQ(TIniItem::GetValue(video), u"Video");
    // The delay of 10 is in hundredths of a second, so a frame lasts 100 ms and 32 frames last
    // 3200 ms.
    EXPECT_EQ(Key(video, u"Duration"), u"3200");
    TIniObject* pic = AddImageOrVideoObject(Root(), small, 0);
    EXPECT_EQ(TIniItem::GetValue(pic), u"Image");
    EXPECT_EQ(Key(pic, u"AnimEnable"), u"1");
    EXPECT_EQ(Key(pic, u"AnimCount"), u"6");
    EXPECT_EQ(Key(pic, u"AnimOffset"), u"0");
    EXPECT_NE(Key(pic, u"AnimInterval"), u"<missing>");
    EXPECT_EQ(AddImageOrVideoObject(Root(), u"", 0), nullptr);
}

// The slide's main picture is every object with its smallest number: here two objects
// numbered 1 (a picture and its reflection) and a third numbered 2.
TEST(MainPicture, EveryReplacementReachesBothObjectsNumberedOne)
{
    // This test doesn't use the SlideObjects fixture, so it loads the language file itself.
    UseTestLanguage();
    const std::string text =
        "[Slide1]\nobject Root:Root\n"
        "  object Pic:Image\n    ImageName=/p/a.jpg\n    ImageIndex=1\n    GUID={G1}\n  end\n"
        "  object Mirror:Image\n    ImageName=/p/a.jpg\n    ImageIndex=1\n    GUID={G2}\n  end\n"
        "  object Other:Image\n    ImageName=/p/o.jpg\n    ImageIndex=2\n    GUID={G3}\n  end\n"
        "end\n";
    enum { kPicture, kOrVideo, kAny, kGuid, kQuiet };
    for (int op : {kPicture, kOrVideo, kAny, kGuid, kQuiet}) {
        SCOPED_TRACE(op);
        TRef<TIniFile> doc = IniDocFromText(text);
        TIniObject* root = Block(doc.Get(), u"Slide1:Root");
        // A marker that is no object's id, so an untouched argument can be told from one that was
        // set.
        UnicodeString guid = u"{IN}";
        bool replaced = false;
        switch (op) {
        case kPicture:
            replaced = ReplaceMainPicture(root, nullptr, u"/q/b.png", u"", guid);
            break;
        case kOrVideo:
            replaced = ReplaceMainPictureOrVideo(root, nullptr, u"/q/b.png", u"", 7, guid);
            break;
        case kAny:
            replaced = ReplaceMainPictureAny(root, nullptr, u"/q/b.png", u"", guid, 7);
            break;
        case kGuid:
            ReplaceMainPictureGuid(guid, root, nullptr, u"/q/b.png", u"", 7);
            break;
        case kQuiet:
            ReplaceMainPictureQuiet(root, nullptr, u"/q/b.png", u"");
            break;
        }
        // The old paths still work because Pic and Mirror are not named after a.jpg, so the new
        // file doesn't rename them.
        EXPECT_EQ(Key(Block(doc.Get(), u"Slide1:Root:Pic"), u"ImageName"), u"/q/b.png");
        EXPECT_EQ(Key(Block(doc.Get(), u"Slide1:Root:Mirror"), u"ImageName"), u"/q/b.png");
        EXPECT_EQ(Key(Block(doc.Get(), u"Slide1:Root:Other"), u"ImageName"), u"/p/o.jpg");
        // The last two entry points return nothing, so for them this only finds the initial false.
        EXPECT_EQ(replaced, op == kPicture || op == kOrVideo || op == kAny);
        // Both objects numbered 1 are replaced in document order, and the id ends as that of
        // Mirror, {G2}, not of Pic.
        EXPECT_EQ(guid, op == kQuiet ? u"{IN}" : u"{G2}") << "the last object replaced";
    }
    // Nothing numbered: nothing replaced, the id given stays, the id query gives none.
    TRef<TIniFile> none = IniDocFromText(
        "[Slide1]\nobject Root:Root\n  object P:Image\n    ImageName=/p/a.jpg\n  end\nend\n");
    UnicodeString guid = u"{IN}";
    EXPECT_FALSE(ReplaceMainPictureAny(Block(none.Get(), u"Slide1:Root"), nullptr, u"/q/b.png",
                                       u"", guid, 0));
    EXPECT_EQ(guid, u"{IN}");
    // The two calls treat the id differently when nothing is numbered: the one above leaves the
    // caller's value, while this one clears it. After this call an empty id means that no object
    // was replaced.
    ReplaceMainPictureGuid(guid, Block(none.Get(), u"Slide1:Root"), nullptr, u"/q/b.png", u"", 0);
    EXPECT_EQ(guid, u"");
}

}  // namespace
}  // namespace kov::test
