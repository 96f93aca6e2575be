// The style model read from "style.xml": slides and repeat bounds, slide choice over show
// lengths, section variants by picture aspect, keys and properties, comments, and files that
// hold no style.
#include "StylesTestSupport.h"
#include "qxStyleUtilsEx.h"
#include "qxXMLTemplates.h"
#include "qxIni.h"
#include "qxStrings.h"

namespace kov::test {
namespace {

// F R F F; the first slide has 4:3, 16:9 and unsized variants (sections 5, 6, 7), the second a
// key bound into its section; the style has a function and a text property.
TStyleSpec FRFF()
{
    TStyleSpec s;
    // The four slides own sections Slide1 to Slide4. The first links Slide1 for 4:3, Slide5 for
    // 16:9 and Slide6 without a size. The others give no links, so StyleXml links each to its own
    // section; the keys of the second therefore work on Slide2.
    s.Slides = {{'F',
                 "<sectionlink section=\"Slide1\" size=\"4:3\"/>"
                 "<sectionlink section=\"Slide5\" size=\"16:9\"/>"
                 "<sectionlink section=\"Slide6\"/>",
                 ""},
                {'R', "",
                 "<subst><key guid=\"{K1}\" name=\"Pic:ImageName\" fields=\"f\" offset=\"3\"/>"
                 "<key guid=\"{K2}\" name=\"Nothing:Here\"/></subst>"},
                {'F', "", ""},
                {'F', "", ""}};
    // Four slides and three more give a source project of seven sections, which the links to
    // Slide5 and Slide6 need.
    s.ExtraSections = 3;
    s.BodyInner = "<properties><prop guid=\"{P1}\" subtype=\"function\" caption=\"Speed\" "
                  "fields=\"a,b\" measure=\"%\" extra=\"x\"/><prop guid=\"{P2}\" subtype=\"text\" "
                  "caption=\"Title\"/></properties>";
    return s;
}

// The style goes into a folder named by its GUID, so a second style with the same GUID overwrites
// the first. Tests that load several give each its own.
TRef<TXMLKOVTemplate> Load(const TTempFolder& temp, const TStyleSpec& spec)
{
    const fs::path folder = WriteStyle(temp.Path(), spec);
    return LoadXMLTemplate(U((folder / "style.xml").string()));
}

// Writes the slide chosen for each position as one digit, so "0123" means slides 0 to 3 in order;
// "-" marks a position that gets none. One digit per slide is enough for indexes up to 9.
std::string Sequence(TXMLKOVTemplate& t, int total)
{
    std::string seq;
    for (int p = 0; p < total; ++p) {
        TSlideTemplate* slide = t.GetSlideFor(p, total);
        seq += slide ? char('0' + slide->Index) : '-';
    }
    return seq;
}

TEST(StyleTemplate, SlidesRepeatBoundsCountsKeysAndProperties)
{
    TTempFolder temp;
    TRef<TXMLKOVTemplate> t = Load(temp, FRFF());
    ASSERT_TRUE(t);
    EXPECT_EQ(S8(t->GetName()), "Style");
    EXPECT_EQ(S8(t->GetGUID()), Guid(1));
    EXPECT_EQ(t->GetSlideCount(), 4);
    // In F R F F the first repeatable slide has index 1, and two fixed slides follow the last
    // repeatable one.
    EXPECT_EQ(t->GetFirstRepeat(), 1);
    EXPECT_EQ(t->GetTailCount(), 2);
    EXPECT_FALSE(t->IsFixed());
    // Each slide counts one picture, three in the fixed slides and one in the repeatable one. The
    // three variants of the first slide are alternatives and count once.
    EXPECT_EQ(t->GetImageCount(), 4);
    EXPECT_EQ(t->GetFixedImageCount(), 3);
    EXPECT_EQ(t->GetRepeatImageCount(), 1);
    // The source project ends its sections at 1000, 2000 and so on, so each lasts 1000.
    EXPECT_EQ(t->GetSlide(0)->GetSlideTime(), 1000);
    EXPECT_EQ(t->GetNextSlide(t->GetSlide(3)), nullptr);
    EXPECT_EQ(t->GetSlide(3)->GetNextEffectTime(), 0);

    ASSERT_EQ(t->GetPropCount(), 2);
    // The style writes the GUID as "{P1}"; the search must ignore letter case.
    TBaseProp* fn = FindPropByGUID(t.Get(), u"{p1}");
    ASSERT_TRUE(fn);
    EXPECT_EQ(S8(fn->GetSubtype()), "function");
    EXPECT_EQ(S8(fn->GetFields()), "a,b");
    EXPECT_EQ(S8(fn->GetMeasure()), "%");
    EXPECT_EQ(S8(fn->ReadAttribute(u"extra")), "x");
    EXPECT_EQ(S8(FindPropByGUID(t.Get(), u"{P2}")->GetCaption()), "Title");

    TBaseKey* key = t->FindKey(u"{k1}");
    ASSERT_TRUE(key) << "found in another letter case, through the slides";
    EXPECT_EQ(key->GetOffset(), 3);
    // The key has no subfield attribute, and -1 stands for that.
    EXPECT_EQ(key->GetSubfield(), -1);
    ASSERT_TRUE(key->GetTarget());
    // "Pic:ImageName" is resolved inside the slide's own section: the object Pic of Slide2, whose
    // ImageName is "p2.jpg".
    EXPECT_EQ(S8(TIniItem::GetValue(key->GetTarget())), "p2.jpg");
    EXPECT_FALSE(t->FindKey(u"{K2}")->GetTarget()) << "a path that names nothing stays unbound";
    EXPECT_EQ(t->GetSlide(0)->GetKeyCount(), 0);
    EXPECT_EQ(t->FindKey(u"{none}"), nullptr);
}

TEST(StyleTemplate, SlideChoiceOverShowLengths)
{
    TTempFolder temp;
    TStyleSpec rfr;
    rfr.Slides = {{'R', "", ""}, {'F', "", ""}, {'R', "", ""}};
    rfr.SourceName = "source.kov";  // a bare name as well as a full path
    TRef<TXMLKOVTemplate> a = Load(temp, rfr);
    TStyleSpec frff = FRFF();
    // A GUID of its own keeps this style from overwriting the files of the first.
    frff.GuidText = Guid(2);
    TRef<TXMLKOVTemplate> b = Load(temp, frff);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetFirstRepeat(), 0);
    EXPECT_EQ(a->GetTailCount(), 0);
    // R F R cycles; F R F F opens with its first slide and ends with both closing slides.
    const char* want[][2] = {{"0", "0"},        {"01", "03"},        {"012", "023"},
                             {"0120", "0123"},   {"01201", "01123"},  {"012012", "011123"},
                             {"0120120", "0111123"}, {"01201201", "01111123"},
                             {"012012012", "011111123"}};
    // R F R repeats from the start: position 3 shows slide 0 again. In F R F F the three fixed
    // slides are placed first and slide 1 fills the rest: 5 - 3 = 2 gives "01123". Shows too short
    // for all fixed slides keep the opening one and then the last ones, so 2 gives "03" and 3
    // gives "023".
    for (int total = 1; total <= 9; ++total) {
        SCOPED_TRACE(total);
        EXPECT_EQ(Sequence(*a, total), want[total - 1][0]);
        EXPECT_EQ(Sequence(*b, total), want[total - 1][1]);
    }
}

TEST(StyleTemplate, SectionVariantsFollowThePicturesAspect)
{
    TTempFolder temp;
    TRef<TXMLKOVTemplate> t = Load(temp, FRFF());
    ASSERT_TRUE(t);
    TSlideTemplate* first = t->GetSlide(0);
    // For 1.5 the distance to 4:3 is about 0.17 and to 16:9 about 0.28, so the 4:3 link wins. The
    // distance counts among landscape pictures only: 1.0 is nearer to 4:3 than 2.5 is to 16:9, yet
    // it takes the unsized link.
    const struct {
        double Aspect;
        const char* Section;  // whose picture lands in the target; empty: none suits
        const char* Why;
    } rows[] = {
        {4.0 / 3, "1", "exact 4:3"},
        {16.0 / 9, "5", "exact 16:9"},
        {1.5, "1", "nearer to 4:3 than to 16:9"},
        {2.5, "5", "wider than both"},
        {0.75, "6", "portrait: no sized link fits, the unsized one does"},
        {1.0, "6", "square only matches square or the unsized link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        TPictureInfo picture;
        picture.Aspect = row.Aspect;
        // A new target for each row, so a section chosen earlier cannot be mistaken for this one.
        auto target = New<TIniSection>();
        ASSERT_TRUE(first->SelectSection(picture, target.Get()));
        TIniList* root = target->GetFirstObject();
        ASSERT_TRUE(root);
        // The source project gives the picture of section N the ImageIndex N, so the value tells
        // which section was copied: "5" means Slide5.
        EXPECT_EQ(S8(TIniList::ReadString(root->GetFirstObject(), u"ImageIndex", u"")),
                  row.Section);
    }
    // Without an unsized link a portrait picture finds nothing.
    TPictureInfo portrait;
    portrait.Aspect = 0.75;
    auto target = New<TIniSection>();
    // Its single link comes from StyleXml and carries no size.
    TSlideTemplate* second = t->GetSlide(1);
    EXPECT_TRUE(second->SelectSection(portrait, target.Get())) << "an unsized link takes all";
    TStyleSpec sized = FRFF();
    sized.GuidText = Guid(3);
    // The same style without the link to Slide6, so only landscape sizes are left and a portrait
    // picture has to be refused.
    sized.Slides[0].Links = "<sectionlink section=\"Slide1\" size=\"4:3\"/>"
                            "<sectionlink section=\"Slide5\" size=\"16:9\"/>";
    TRef<TXMLKOVTemplate> s = Load(temp, sized);
    EXPECT_FALSE(s->GetSlide(0)->SelectSection(portrait, target.Get()));
}

TEST(StyleTemplate, CommentEscapes)
{
    const struct {
        const char* Raw;
        const char* Read;
    } rows[] = {
        {"plain", "plain"},
        {"a&#x26;b", "a&b"},
        {"line&#x0D;&#x0A;two", "line\r\ntwo"},
        {"&#x41", "&#x41"},          // no closing ";": the raw text
        {"a &#x41; &b", "a &#x41; &b"},  // a bare "&" followed by a letter: raw, escapes and all
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Raw);
        // Decoding is all or nothing: one broken reference returns the text as it came, with the
        // valid ones undecoded.
        EXPECT_EQ(S8(DecodeStyleComment(U(row.Raw))), row.Read);
    }
    TTempFolder temp;
    TStyleSpec s;
    // The line feed has to survive the loading of the whole file, and no carriage return is added
    // to it.
    s.Comment = "one&#x0A;two";
    TRef<TXMLKOVTemplate> t = Load(temp, s);
    ASSERT_TRUE(t);
    EXPECT_EQ(S8(t->GetComment()), "one\ntwo");
}

TEST(StyleTemplate, FilesWithoutAStyleGiveNothing)
{
    TTempFolder temp;
    const struct {
        const char* Text;
        const char* Why;
    } rows[] = {
        {"<other name=\"x\"/>", "no template element"},
        {"<template name=\"a & b\"><body/></template>", "a bare ampersand"},
        {"<template", "cut short"},
        {"", "empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        WriteBytes(temp.Path() / "style.xml", row.Text);
        TRef<TXMLKOVTemplate> t = LoadXMLTemplate(U((temp.Path() / "style.xml").string()));
        // The text in Why also selects the case, so rewording that row changes what is checked.
        // For a bare ampersand either outcome passes: no style, or a style without slides.
        if (std::string(row.Why) == "a bare ampersand" && t)
            EXPECT_EQ(t->GetSlideCount(), 0) << "read as text, it holds no slides";
        else
            EXPECT_FALSE(t);
    }
    EXPECT_FALSE(LoadXMLTemplate(U((temp.Path() / "missing.xml").string())));
    // A style whose source project is missing keeps no slide (each would last 0 ms).
    TStyleSpec s;
    WriteStyle(temp.Path(), s);
    // The style file itself is intact, so a template is still returned. A caller that needs slides
    // has to look at the count as well as at the pointer.
    fs::remove(temp.Path() / s.GuidText / "source.kov");
    TRef<TXMLKOVTemplate> t = LoadXMLTemplate(U((temp.Path() / s.GuidText / "style.xml").string()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetSlideCount(), 0);
}

TEST(StyleTemplate, TypedNamesRoundTripThroughTheWriter)
{
    TTempFolder temp;
    TRef<TXMLKOVTemplate> t = Load(temp, TStyleSpec());
    ASSERT_TRUE(t);
    // The text already holds "&amp;", which must come back as these five characters. This works
    // only if the writer escapes every ampersand, including one that looks like the start of an
    // entity.
    const UnicodeString typed = u"Tom & \"Jerry\" <b> &amp;";
    SetTextAttribute(t->Element, u"name", typed);
    const UnicodeString file = U((temp.Path() / "copy.xml").string());
    // The new name was set on the loaded element, so it reaches the copy only if it is set before
    // this call.
    WriteStyleXML(t->Element, file);
    TRef<TXMLKOVTemplate> back = LoadXMLTemplate(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), typed);
}

TEST(PictureRecords, AspectFromTheObjectOrTheFile)
{
    TTempFolder temp;
    // The file exists but holds no image, so the row that uses it tests unreadable content and not
    // a missing file.
    WriteBytes(temp.Path() / "bad.jpg", "no picture");
    const std::string bad = (temp.Path() / "bad.jpg").string();
    // In the parameters 1.5,50,20,10 the first number is the aspect itself and the others are
    // percentages: 50 is read as 0.5 and 10 as 0.1.
    const struct {
        std::string Object;
        bool Ok;
        double Aspect;
        const char* Why;
    } rows[] = {
        {"object A:Image\n  ImageName=/nowhere/x.jpg\n  EnableAspect=1\n"
         "  AspectParams=1.5,50,20,10\nend\n",
         true, 1.5, "the aspect parameters: the file is never opened"},
        {"object A:Image\n  FileName=x.jpg\nend\n", false, 0, "an image names its file by ImageName"},
        {"object A:Video\n  FileName=" + bad + "\nend\n", false, 0, "no size either way"},
        {"object A:Image\n  ImageName=/nowhere/x.jpg\n  EnableAspect=0\n"
         "  AspectParams=1.5,50,20,10\nend\n",
         false, 0, "aspect switched off: the missing file decides"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        // The object is wrapped in a section because the test reaches it through FindSection and
        // GetFirstObject.
        WriteBytes(temp.Path() / "object.ini", "[S]\n" + row.Object);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(doc->LoadFromFile(U((temp.Path() / "object.ini").string())));
        TPictureInfo info;
        EXPECT_EQ(ReadPictureInfo(TIniFile::FindSection(doc.Get(), u"S")->GetFirstObject(), info),
                  row.Ok);
        // After a refusal the contents of info are not looked at.
        if (row.Ok) {
            EXPECT_DOUBLE_EQ(info.Aspect, row.Aspect);
            EXPECT_DOUBLE_EQ(info.AspectParam1, 0.5);
            // Compared as float, since 0.1 has no exact binary form, while 1.5 and 0.5 do.
            EXPECT_FLOAT_EQ(info.AspectParam3, 0.1f);
        }
    }
    TPictureInfo info;
    // A null object is valid input and is answered with false.
    EXPECT_FALSE(ReadPictureInfo(nullptr, info));
    // A real picture: its size from the header.
    const fs::path png = temp.Path() / "wide.png";
    // Needs the ImageMagick "convert" command on the path; where it is absent the test stops here
    // with a failure. The quotes keep a path with spaces together. The picture is 30 x 20, which
    // gives 30 / 20 = 1.5.
    ASSERT_EQ(std::system(("convert -size 30x20 xc:red '" + png.string() + "'").c_str()), 0);
    WriteBytes(temp.Path() / "object.ini", "[S]\nobject A:Image\n  ImageName=" + png.string() +
                                               "\nend\n");
    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(U((temp.Path() / "object.ini").string())));
    ASSERT_TRUE(ReadPictureInfo(TIniFile::FindSection(doc.Get(), u"S")->GetFirstObject(), info));
    EXPECT_DOUBLE_EQ(info.Aspect, 1.5);
    // The aspect equals that of the first row above, but it comes from the file; this flag tells
    // the two sources apart.
    EXPECT_FALSE(info.HasAspectParams);
}

// The kinds need no start-up (the extension tells them); a file that is not there has no size.
TEST(PictureRecords, KindsFollowTheExtensionAndAMissingFileHasNoSize)
{
    EXPECT_TRUE(StyleIsImageFile(u"a.JPG"));
    EXPECT_FALSE(StyleIsImageFile(u"a.mp4"));
    EXPECT_TRUE(StyleIsVideoFile(u"a.mp4"));
    EXPECT_FALSE(StyleIsVideoFile(u"a.jpg"));
    // A missing file is reported as size 0 and not as an error, so a caller has to test for 0
    // before it divides to get an aspect.
    EXPECT_EQ(StyleImageSize(u"/nowhere/a.jpg").Width, 0);
    EXPECT_EQ(StyleVideoSize(u"/nowhere/a.mp4").Height, 0);
}

}  // namespace
}  // namespace kov::test
