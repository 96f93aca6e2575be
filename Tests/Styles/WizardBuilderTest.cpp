// The wizard builder: slide layouts over picture counts, the written project against a golden
// file, scaled times and key points, references, empty placeholders, shared video clips,
// property substitution and the sources it refuses.
#include "StylesTestSupport.h"
#include "SavedDocText.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxStyleUtilsEx.h"
#include "qxThreadWizardBuilder.h"
#include "qxWizardBuilder.h"
#include "qxXMLTemplates.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include <cstdlib>

namespace kov::test {
namespace {

// One template of a fixture style: its section text (objects inside "Container"), fixed or
// repeating, its slide time and what else its XML element holds.
struct TTemplateSpec {
    std::string Objects;
    bool Repeat = false;
    // The slide's own length, not its end time; MakeStyle adds these up.
    int TimeMs = 3000;
    // XML put inside the slide element after its section link, such as the subst keys of a
    // property.
    std::string Inner{};
};

// An image object that takes the picture with the given number within its slide. The text is
// indented to sit directly inside "Container". Unless another name is passed the object is called
// "Pic" and its number.
std::string Placeholder(int index, const std::string& name = "")
{
    return "  object " + (name.empty() ? "Pic" + std::to_string(index) : name) +
           ":Image\n    ImageIndex=" + std::to_string(index) +
           "\n    ImageName=TextWithSize:800:600\n    GUID={OLD}\n  end\n";
}

// Writes style.xml and source.kov into store/<guid>/ and loads the style.
TRef<TXMLKOVTemplate> MakeStyle(const fs::path& store, const std::vector<TTemplateSpec>& slides,
                                int minorVersion = 34, const std::string& body = "",
                                const std::string& extraSections = "")
{
    // The folder and identifier are fixed, so a second call in the same test overwrites the first
    // style's files.
    const fs::path folder = store / "{WIZ}";
    std::string xml = "<template name=\"W\" subtype=\"C\" author=\"A\" guid=\"{WIZ}\" "
                      "aspect=\"4:3\" filename=\"source.kov\"><body>" + body;
    // The music object gives the tests something of the style's own that must not turn up in a
    // built project.
    std::string kov = "[Main]\nglobalversion=1\nminorversion=" + std::to_string(minorVersion) +
                      "\nopt_scr_width=800\nopt_scr_height=600\nobject Music:Music\n"
                      "  FileName=song.mp3\nend\n";
    std::string times = "[Times]\nopt_slidescount=" + std::to_string(slides.size()) + "\n";
    int end = 0, n = 0;
    for (const TTemplateSpec& s : slides) {
        ++n;
        xml += std::string("<slide repeat=\"") + (s.Repeat ? "True" : "False") +
               "\"><sectionlink section=\"Slide" + std::to_string(n) + "\"/>" + s.Inner +
               "</slide>";
        kov += "[Slide" + std::to_string(n) + "]\nobject Container:Root\n" + s.Objects + "end\n";
        // Slide lengths become running end times: slides of 3000 and 2000 ms are written as 3000
        // and 5000.
        end += s.TimeMs;
        times += "opt_synchpos" + std::to_string(n) + "=" + std::to_string(end) + "\n";
    }
    xml += "</body></template>";
    WriteBytes(folder / "style.xml", xml);
    WriteBytes(folder / "source.kov", kov + extraSections + times);
    // Plain text under an image name, enough for tests that copy a path to it without decoding the
    // file.
    WriteBytes(folder / "logo.png", "not decoded");
    return LoadXMLTemplate(U((folder / "style.xml").string()));
}

std::vector<TPictureInfo> Pictures(int count, const std::string& ext = ".png")
{
    std::vector<TPictureInfo> list;
    for (int i = 1; i <= count; ++i) {
        TPictureInfo p;
        p.FileName = U("/pics/p" + std::to_string(i) + ext);
        p.Aspect = 4.0 / 3.0;
        list.push_back(p);
    }
    return list;
}

class WizardBuilder : public ::testing::Test {
protected:
    // A builder over style with count pictures, GUIDs counted from 1, prepared.
    TRef<TWizardBuilder> Prepared(TKovTemplate* style, int count, double scale = 1.0)
    {
        auto b = New<TWizardBuilder>(style, true);
        // Replaces the random identifiers with a counter held in the lambda, so two runs write the
        // same document and the golden file can be compared byte for byte.
        b->NewGuid = [n = 0]() mutable { return U(Guid(++n)); };
        // Pictures and time scale go in before Prepare, since that call lays the slides out over
        // the pictures and fixes their durations. Build refuses a builder that has not been
        // prepared.
        for (const TPictureInfo& p : Pictures(count))
            b->AddPicture(p);
        b->SetScaleTime(scale);
        b->Prepare(0);
        return b;
    }

    static std::string Value(TIniFile* doc, const std::string& path)
    {
        return S8(TIniItem::GetValue(doc->ResolvePath(U(path), u':', false)));
    }

    TStoreFolder Store;
};

// The index, from 0, of the first picture each slide would take. It moves on by the template's
// placeholders even when the pictures have run out, so it can lie past the last picture.
std::vector<int> FirstPictures(TWizardBuilder& b)
{
    std::vector<int> v;
    for (int i = 0; i < b.GetSlideCount(); ++i)
        v.push_back(b.GetSlide(i)->FirstPicture);
    return v;
}

std::vector<int> TemplateIndexes(TWizardBuilder& b)
{
    std::vector<int> v;
    for (int i = 0; i < b.GetSlideCount(); ++i)
        v.push_back(b.GetSlide(i)->Template->Index);
    return v;
}

// Checks which template each slide comes from and where its pictures start. Fixed templates are
// repeated as whole passes: 7 pictures over 3 places need three passes, the last slide starting at
// index 8 with nothing to show. With a repeating template just that one multiplies: 1 + 4 * 2
// places hold 9 pictures, and the closing slide starts at 9.
TEST_F(WizardBuilder, LaysSlidesOutOverThePictures)
{
    const TTemplateSpec two{Placeholder(1) + Placeholder(2)};
    const TTemplateSpec one{Placeholder(1)};
    // The same two placeholders as the fixed template, so the cases differ in the repeat flag
    // alone.
    TTemplateSpec rep = two;
    rep.Repeat = true;
    const TTemplateSpec none{""};
    struct TCase {
        const char* Name;
        std::vector<TTemplateSpec> Slides;
        int Pictures;
        // Positions in the style's template list from 0, one for each slide built.
        std::vector<int> Templates;
        std::vector<int> First;
    } cases[] = {
        // Three whole passes; the last slide's placeholder stays empty.
        {"7 over 2+1", {two, one}, 7, {0, 1, 0, 1, 0, 1}, {0, 2, 3, 5, 6, 8}},
        // One leading, four repeating, one closing past the last picture.
        {"9 over 1-2-1", {one, rep, one}, 9, {0, 1, 1, 1, 1, 2}, {0, 1, 3, 5, 7, 9}},
        {"none, fixed", {two, one}, 0, {}, {}},
        {"none, repeating", {one, rep, one}, 0, {0, 1, 2}, {0, 1, 3}},
        // Templates that take no picture: one pass, not an endless loop.
        {"no placeholders", {none, none}, 3, {0, 1}, {0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written afresh for each case into the same folder, so the style has to be loaded after
        // its files are replaced.
        TRef<TXMLKOVTemplate> style = MakeStyle(Store.Store(), c.Slides);
        ASSERT_TRUE(style);
        TRef<TWizardBuilder> b = Prepared(style.Get(), c.Pictures);
        EXPECT_EQ(TemplateIndexes(*b), c.Templates);
        EXPECT_EQ(FirstPictures(*b), c.First);
    }
}

TEST_F(WizardBuilder, EmptyPlaceholdersShowTheirNumbers)
{
    TRef<TXMLKOVTemplate> style =
        MakeStyle(Store.Store(), {{Placeholder(1) + Placeholder(2)}, {Placeholder(1)}});
    // Three passes over 2 + 1 places. Slide 5 gets picture 7 and has one place left over, and
    // slide 6 gets no picture at all.
    TRef<TWizardBuilder> b = Prepared(style.Get(), 7);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(Value(doc.Get(), "Times:opt_slidescount"), "6");
    // A filled placeholder is renamed after its picture file, from "Pic1" to "p7". An empty one is
    // called "MainImage" and has its number within the slide appended to its size text, here 2.
    EXPECT_EQ(Value(doc.Get(), "Slide5:Container:p7:ImageName"), "/pics/p7.png");
    EXPECT_EQ(Value(doc.Get(), "Slide5:Container:MainImage:ImageName"),
              "TextWithSize:800:600:2");
    EXPECT_EQ(Value(doc.Get(), "Slide6:Container:MainImage:ImageName"),
              "TextWithSize:800:600:1");
    // "Picture" names the slide's first picture. Slide 6 has none, so the aspect stands there
    // instead, 4 / 3 as 1.333, followed by 8, the same number FirstPicture gives for the sixth
    // slide of this layout.
    EXPECT_EQ(Value(doc.Get(), "Slide6:Picture"), "noimage:1.333,8");
    EXPECT_EQ(Value(doc.Get(), "Slide3:Picture"), "/pics/p4.png");
    EXPECT_EQ(Value(doc.Get(), "Main:opt_repeat"), "repeat");
    EXPECT_EQ(doc->FindSection(doc.Get(), u"Main")->FindObject(u"Music"), nullptr)
        << "the style's own music is never copied";
}

TEST_F(WizardBuilder, RefusesOldSourcesAndUnpreparedBuilders)
{
    // One below the version the other styles here use. The builder is prepared and has pictures,
    // so the source's version is what makes Build return false.
    TRef<TXMLKOVTemplate> old = MakeStyle(Store.Store(), {{Placeholder(1)}}, 33);
    TRef<TWizardBuilder> b = Prepared(old.Get(), 3);
    auto doc = New<TIniFile>();
    EXPECT_FALSE(b->Build(doc.Get()));
    EXPECT_EQ(doc->Count(), 0) << "nothing written";

    TRef<TXMLKOVTemplate> style = MakeStyle(Store.Store(), {{Placeholder(1)}});
    // Has a style and a picture but no Prepare call, which Build must notice by itself.
    auto unprepared = New<TWizardBuilder>(style.Get(), true);
    unprepared->AddPicture(Pictures(1)[0]);
    EXPECT_FALSE(unprepared->Build(doc.Get()));
    // Prepare must get through a missing style without failing; the refusal comes from Build.
    auto styleless = New<TWizardBuilder>(nullptr, false);
    styleless->Prepare(0);
    EXPECT_FALSE(styleless->Build(doc.Get()));
    // The same document went through all three refused builds, so an empty count shows that each
    // one gave up before writing.
    EXPECT_EQ(doc->Count(), 0);
}

TEST_F(WizardBuilder, ScaledTimesMoveKeyPointsUnlessTheSlideKeepsItsScale)
{
    // A key point 1500 ms after the slide's start, half way through its 3000 ms. At twice the
    // length it has to move to 3000 to stay half way.
    const std::string kp = "  object Pic1:Image\n    ImageIndex=1\n    ImageName=a.png\n"
                           "    object K:KeyPoint\n      Time=1500\n      Origin=SlideBegin\n"
                           "    end\n  end\n";
    TRef<TXMLKOVTemplate> style = MakeStyle(Store.Store(), {{kp}, {kp}});
    // The second slide keeps its key points where they are.
    {
        // Changes the loaded source in memory, not the file, and so has to happen before the
        // builder is prepared.
        auto src = style->GetProject();
        ASSERT_TRUE(src);
        src->WriteString(u"Slide2", u"ScaleMode", u"1");
    }
    TRef<TWizardBuilder> b = Prepared(style.Get(), 2, 2.0);
    ASSERT_EQ(b->GetSlideCount(), 2);
    EXPECT_EQ(b->GetSlide(0)->Duration, 6000);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(Value(doc.Get(), "Slide1:Container:p1:K:Time"), "3000");
    // ScaleMode holds the key point at its old time, but the slide itself is still stretched: its
    // length is checked as 6000 below.
    EXPECT_EQ(Value(doc.Get(), "Slide2:Container:p2:K:Time"), "1500");
    const int end1 = std::atoi(Value(doc.Get(), "Times:opt_synchpos1").c_str());
    const int end2 = std::atoi(Value(doc.Get(), "Times:opt_synchpos2").c_str());
    // The first slide's end may come earlier by as much as the next slide's transition, so just a
    // lower limit is checked. The last slide has no successor and must measure exactly 6000.
    EXPECT_GE(end1, 6000 - b->GetSlide(1)->TransitionIn);
    EXPECT_EQ(end2 - end1, 6000 - 0) << "the last slide's time, nothing after it";
}

TEST_F(WizardBuilder, ZeroLengthSlidesAreBuiltWithoutRescaling)
{
    const std::string kp = "  object Pic1:Image\n    ImageIndex=1\n    ImageName=a.png\n"
                           "    object K:KeyPoint\n      Time=700\n      Origin=SlideBegin\n"
                           "    end\n  end\n";
    TRef<TXMLKOVTemplate> style = MakeStyle(Store.Store(), {{kp}});
    // The factor is so small that 3000 ms comes to 0. Key points cannot be scaled to a slide
    // without length, so the time of 700 must come through unchanged.
    TRef<TWizardBuilder> b = Prepared(style.Get(), 1, 1e-9);
    ASSERT_EQ(b->GetSlideCount(), 1);
    EXPECT_EQ(b->GetSlide(0)->Duration, 0);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(Value(doc.Get(), "Slide1:Container:p1:K:Time"), "700");
}

TEST_F(WizardBuilder, ReferencesShowPicturesOfOtherTemplates)
{
    // The name carries the address: a slide offset and a placeholder number, so "1,2" means the
    // second place of the next slide and "-1,1" the first place of the slide before. These objects
    // have no ImageIndex and use up no picture themselves.
    const std::string ref = "  object %reference%1,2:Image\n    ImageName=TextWithSize:10:10\n"
                            "  end\n  object %reference%-1,1:Image\n"
                            "    ImageName=TextWithSize:10:10\n  end\n";
    TRef<TXMLKOVTemplate> style = MakeStyle(
        Store.Store(),
        {{Placeholder(1) + Placeholder(2) + Placeholder(3) + ref}, {Placeholder(1) + Placeholder(2)}});
    // Five pictures fill the 3 + 2 places exactly, so the reference to picture 5 has a real
    // target.
    TRef<TWizardBuilder> b = Prepared(style.Get(), 5);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    TIniList* root = doc->FindSection(doc.Get(), u"Slide1")->FindObject(u"Container");
    ASSERT_TRUE(root);
    // Built references are all named "Reference Image", so they are gathered in document order
    // instead of being looked up by name.
    std::vector<std::string> refs;
    for (TIniObject* o = root->GetFirstObject(); o; o = root->GetNextObject(o))
        if (o->GetName() == u"Reference Image")
            refs.push_back(S8(TIniList::ReadString(o, u"ImageName", u"")));
    // F + 3 + 2 - 1 = picture 5; the one before the first slide is missing and numbered.
    EXPECT_EQ(refs, (std::vector<std::string>{"/pics/p5.png", "TextWithSize:10:10:-1,1"}));
}

TEST_F(WizardBuilder, OneClipForAVideoShownTwice)
{
    TRef<TXMLKOVTemplate> style =
        MakeStyle(Store.Store(), {{Placeholder(1) + Placeholder(2)}, {Placeholder(1)}});
    // Made by hand because the list mixes videos and a still, which Pictures does not offer.
    auto b = New<TWizardBuilder>(style.Get(), true);
    b->NewGuid = [n = 0]() mutable { return U(Guid(++n)); };
    TPictureInfo clip, once, png;
    clip.FileName = u"/v/clip.mp4";
    once.FileName = u"/v/once.mp4";
    png.FileName = u"/v/p.png";
    // Over 2 + 1 places this puts the clip and the still on slide 1, the clip again on slide 2 and
    // the other video on slide 3.
    for (const TPictureInfo& p : {clip, png, clip, once})
        b->AddPicture(p);
    b->Prepare(0);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    TIniList* tracks = doc->FindSection(doc.Get(), u"Tracks");
    ASSERT_TRUE(tracks);
    // Counts the shared clips among the entries of "Tracks". One is expected for clip.mp4, named
    // "VidClip_" and the file's base name.
    int clips = 0;
    for (TIniObject* o = tracks->GetFirstObject(); o; o = tracks->GetNextObject(o))
        clips += TIniItem::GetValue(o) == u"VideoClip";
    EXPECT_EQ(clips, 1) << "a video used once gets none";
    TIniObject* def = tracks->FindObject(u"VidClip_clip");
    ASSERT_TRUE(def);
    const std::string guid = S8(TIniList::ReadString(def, u"ClipGUID", u""));
    EXPECT_EQ(Value(doc.Get(), "Slide1:Container:clip:Type"), "");
    // Both placeholders point at the shared clip through its ClipGUID, which is what ties the two
    // showings together.
    EXPECT_EQ(Value(doc.Get(), "Slide1:Container:clip:ClipGUID"), guid);
    EXPECT_EQ(Value(doc.Get(), "Slide2:Container:clip:ClipGUID"), guid);
    // The slide index counts from 0 and marks where the clip is first shown, while its master is
    // the placeholder on slide 2.
    EXPECT_EQ(S8(TIniList::ReadString(def, u"StartSlideIdx", u"")), "0");
    EXPECT_EQ(S8(TIniList::ReadString(def, u"MasterID", u"")),
              Value(doc.Get(), "Slide2:Container:clip:GUID"))
        << "the master is the group's last placeholder";
    // A video shown once keeps a plain file name and no link to a shared clip.
    EXPECT_EQ(Value(doc.Get(), "Slide3:Container:once:ClipGUID"), "");
    EXPECT_EQ(Value(doc.Get(), "Slide3:Container:once:FileName"), "/v/once.mp4");
}

// A build on the worker reads and makes parts of its style as it goes (slide lists, keys, the
// source's "Times"): it works on a copy, and the panel's style never sees it.
TEST_F(WizardBuilder, BuildsOnACopyLeaveTheOriginalStyleAlone)
{
    TRef<TXMLKOVTemplate> style = MakeStyle(Store.Store(), {{Placeholder(1)}, {Placeholder(1)}});
    TIniFile* source = style->GetProject();
    ASSERT_TRUE(source);
    // The source's whole text is kept before anything is copied or built, so a change anywhere in
    // it shows in the final comparison.
    const std::string before = SavedDocText(source);
    TRef<TKovTemplate> copy = CopyStyleForBuild(style.Get());
    ASSERT_TRUE(copy);
    ASSERT_NE(copy.Get(), static_cast<TKovTemplate*>(style.Get()));
    EXPECT_EQ(S8(copy->GetGUID()), "{WIZ}");
    // The copy must have a source document of its own; a shared one would carry the mark written
    // next, and whatever the build adds, into the original.
    ASSERT_NE(copy->GetProject(), source);
    copy->GetProject()->WriteString(u"Slide1", u"touched", u"1");
    TRef<TWizardBuilder> b = Prepared(copy.Get(), 2);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(Value(doc.Get(), "Slide1:touched"), "1") << "the copy's source is what is built";
    EXPECT_EQ(SavedDocText(source), before);
}

// A source that counts more slides than a build lays out (one template with a section for 4:3
// and one for 16:9 pictures) still gives a project: no end time past the built slides.
TEST_F(WizardBuilder, ABuildOfFewerSlidesThanItsSourceIsAProject)
{
    const fs::path folder = Store.Store() / "{WIZ}";
    // MakeStyle links one section per slide, so this style is written by hand: one slide element
    // with two sections to choose from.
    WriteBytes(folder / "style.xml",
               "<template name=\"W\" guid=\"{WIZ}\" filename=\"source.kov\"><body><slide>"
               "<sectionlink section=\"Slide1\" size=\"4:3\"/>"
               "<sectionlink section=\"Slide2\" size=\"16:9\"/></slide></body></template>");
    // Both sections last 4000 ms, so the length of the show depends on the number of slides alone.
    WriteBytes(folder / "source.kov",
               "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Container:Root\n" +
                   Placeholder(1) + "end\n[Slide2]\nobject Container:Root\n" + Placeholder(1) +
                   "end\n[Times]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=8000\n");
    TRef<TXMLKOVTemplate> style = LoadXMLTemplate(U((folder / "style.xml").string()));
    ASSERT_TRUE(style);
    // One picture gives fewer slides than the two the source counts, three give more. Loading must
    // work both ways, with a slide per picture and 4000 ms each, so 4000 and 12000.
    for (int pictures : {1, 3}) {
        SCOPED_TRACE(pictures);
        TRef<TWizardBuilder> b = Prepared(style.Get(), pictures);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(b->Build(doc.Get()));
        auto project = New<TKovProject>();
        project->NotificationsSuspended = true;
        ASSERT_TRUE(LoadProjectIni(doc.Get(), project.Get()));
        EXPECT_EQ(project->Slides->GetCount(), pictures);
        EXPECT_EQ(project->GetShowDuration(), 4000 * pictures);
    }
}

// The whole written document of a style with a text property, a comment, the style's own
// media, a reference, key points and seven pictures, against the golden file.
TEST_F(WizardBuilder, WritesTheGoldenProject)
{
    const std::string body =
        "<properties><prop guid=\"{P1}\" subtype=\"text\" caption=\"Title\"/></properties>";
    // Brings together what a build has to rewrite: two places for pictures, a title filled from a
    // property, a note for the picture's comment, a file from the style's own folder and a
    // reference to the next slide.
    const std::string first =
        Placeholder(1) + Placeholder(2) +
        "  object Title:Text\n    Text=old\n  end\n"
        "  object Note:Text\n    IsComment=1\n    Text=\n  end\n"
        "  object Logo:Image\n    ImageName=%store%\\{WIZ}\\logo.png\n  end\n"
        "  object %reference%1,1:Image\n    ImageName=TextWithSize:10:10\n  end\n";
    // The key point is measured from the slide's end, the other origin beside the SlideBegin used
    // in the earlier tests.
    const std::string second =
        "  object Pic1:Image\n    ImageIndex=1\n    ImageName=TextWithSize:800:600\n"
        "    object K:KeyPoint\n      Time=0\n      Origin=SlideEnd\n    end\n  end\n";
    // Just the first template has the subst key, so the property's text appears on the slides made
    // from it.
    TRef<TXMLKOVTemplate> style = MakeStyle(
        Store.Store(),
        {{first, false, 3000, "<subst><key guid=\"{P1}\" name=\"Title:Text\"/></subst>"},
         {second, false, 2000}},
        34, body);
    auto b = New<TWizardBuilder>(style.Get(), true);
    b->NewGuid = [n = 0]() mutable { return U(Guid(++n)); };
    std::vector<TPictureInfo> pics = Pictures(7);
    pics[0].Comment = u"first|line";
    for (const TPictureInfo& p : pics)
        b->AddPicture(p);
    // Differs from the source's 800 by 600, so the golden file shows which of the two sizes was
    // written.
    b->SetScreenSize(1024, 768);
    b->Prepare(0);
    // The value is set between Prepare and Build, on the list the builder returns for the
    // property.
    ASSERT_TRUE(TWizardBuilder::SetPropertyValues(
        static_cast<TIniList*>(b->GetProperties(u"{P1}")), {u"Hello"}));
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    std::string got = SavedDocText(doc.Get());
    const std::string root = Store.Root().string();
    // The test folder's path differs from run to run, so each occurrence becomes a fixed mark. The
    // loop ends because the mark does not contain the path.
    for (size_t at; (at = got.find(root)) != std::string::npos;)
        got.replace(at, root.size(), "<ROOT>");
    const fs::path golden = fs::path(KOV_TEST_DATA) / "Styles" / "WizardBuild.golden.ini";
    // Setting this variable, to any value, writes the result as the new golden file. The test is
    // then reported as skipped, so a run that compared nothing does not count as passed.
    if (std::getenv("KOV_REMAKE_GOLDEN")) {
        WriteBytes(golden, got);
        GTEST_SKIP() << "golden file written";
    }
    // An exact comparison: a change in key order, spacing or identifier numbering fails it just as
    // a wrong value does.
    EXPECT_EQ(got, ReadBytes(golden));
}

}  // namespace
}  // namespace kov::test
