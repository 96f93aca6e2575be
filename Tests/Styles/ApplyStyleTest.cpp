// Applying a one-slide style to the selected slides: pictures grouped by the style's
// placeholders across slides, styled slides in the place of their sources with the sources'
// durations and transitions, slides without pictures left alone, media copied into the
// resources, and a failed build leaving the project as it was.
#include "ProjectBackEnd.h"
#include "StylesTestSupport.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "SavedDocText.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxStyleApply.h"
#include "qxStyleUtilsEx.h"
#include "qyFileUtils.h"
#include "qxXMLTemplates.h"

namespace kov::test {
namespace {

// A slide of pictures (none for an empty list), each with its aspect given so no file is read.
std::string SlideText(int n, const std::vector<std::string>& pictures, int effectMs)
{
    std::string s = "[Slide" + std::to_string(n) + "]\nobject Container:Root\n";
    int index = 0;
    for (const std::string& p : pictures) {
        // ImageIndex counts from 1 within the slide, and the object name carries the same number,
        // so the first picture is Pic1.
        const std::string number = std::to_string(++index);
        s += "  object Pic" + number + ":Image\n    ImageIndex=" + number +
             "\n    ImageName=/pics/" + p +
             ".png\n    EnableAspect=1\n    AspectParams=1.333,100,0,0\n  end\n";
    }
    // Both the reference and the time name the slide they came from, so a test can tell whose
    // transition a styled slide ended up with.
    s += "end\nobject TheEffect:AnEffect\n  ref=own" + std::to_string(n) + "\n  time=" +
         std::to_string(effectMs) + "\nend\n";
    return s;
}

// Slides of 1000, 2000, 3000 ... ms; selected: their indexes.
TRef<TKovProject> Project(const std::vector<std::vector<std::string>>& slides,
                          const std::vector<int>& selected)
{
    // 800 by 600 is also what the quick style test relies on when it expects the aspect 4:3.
    std::string text = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=800\n"
                       "opt_scr_height=600\n";
    std::string times = "[Times]\nopt_slidescount=" + std::to_string(slides.size()) + "\n";
    int end = 0;
    for (size_t i = 0; i < slides.size(); ++i) {
        text += SlideText(int(i) + 1, slides[i], 100 * int(i + 1));
        // Positions are running ends: durations of 1000, 2000 and 3000 are written as 1000, 3000
        // and 6000.
        end += 1000 * int(i + 1);
        times += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(end) + "\n";
    }
    TRef<TIniFile> doc = IniDocFromText(text + times);
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    EXPECT_TRUE(LoadProjectIni(doc.Get(), project.Get()));
    for (int k : selected)
        project->Slides->GetItem(k)->SetSelected(true);
    return project;
}

// A one-slide style with placeholders 1..images and a logo of its own.
TRef<TXMLKOVTemplate> Style(const fs::path& store, int images, int minor = 34)
{
    std::string objects;
    // The placeholders carry a size text in place of a file name, so the style folder needs no
    // picture files for them.
    for (int i = 1; i <= images; ++i)
        objects += "  object P" + std::to_string(i) + ":Image\n    ImageIndex=" +
                   std::to_string(i) + "\n    ImageName=TextWithSize:8:6\n  end\n";
    // The logo has no ImageIndex, which keeps it out of the placeholders and out of what Shown
    // lists. It stands for the style's own media, which has to travel into the project.
    objects += "  object Logo:Image\n    ImageName=%store%\\{APPLY}\\logo.png\n  end\n";
    const fs::path folder = store / "{APPLY}";
    // Each call overwrites the same folder, so a test can ask for several styles in turn but has
    // to use one before making the next.
    WriteBytes(folder / "style.xml", "<template name=\"Apply\" guid=\"{APPLY}\" "
                                     "filename=\"source.kov\"><body><slide repeat=\"True\">"
                                     "<sectionlink section=\"Slide1\"/></slide></body></template>");
    // The style's own slide lasts 5000, a length no project slide here has, so a styled slide that
    // failed to take its source's duration would stand out. The minor version is a parameter so
    // that a test can provoke a failed build.
    WriteBytes(folder / "source.kov",
               "[Main]\nglobalversion=1\nminorversion=" + std::to_string(minor) +
                   "\n[Slide1]\nobject Container:Root\n" + objects +
                   "end\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n");
    WriteBytes(folder / "logo.png", "logo");
    return LoadXMLTemplate(U((folder / "style.xml").string()));
}

// Per slide: its pictures (placeholder files in order) and duration.
std::vector<std::string> Shown(TKovProject* project)
{
    std::vector<std::string> out;
    for (int k = 0; k < project->Slides->GetCount(); ++k) {
        TSlide* s = project->Slides->GetItem(k);
        std::string line;
        // A slide without a Container gives a null root; the loop is then skipped and the line
        // holds just the duration.
        TIniList* root = s->GetSection()->FindObject(u"Container");
        for (TIniObject* o = root ? root->GetFirstObject() : nullptr; o;
             o = root->GetNextObject(o))
            if (!TIniList::ReadString(o, u"ImageIndex", u"").empty())
                line += S8(ExtractFileName(TIniList::ReadString(o, u"ImageName", u""))) + " ";
        line += std::to_string(s->GetDuration());
        out.push_back(line);
    }
    return out;
}

class ApplyStyle : public ::testing::Test {
protected:
    // The quick style test puts a function into this shared back end; without the reset it would
    // stay in place for the tests that run after it.
    void TearDown() override { ProjectBackEnd().ImageSize = nullptr; }
    TStoreFolder Store;
};

TEST_F(ApplyStyle, GroupsPicturesAcrossTheSelectedSlides)
{
    // With two placeholders, a, b and c form the groups a b and c b. The first styled slide takes
    // the place and the 1000 of slide 1, the second those of slide 3, and slide 2 disappears
    // because its picture went into the first group. Four pictures on one slide make two styled
    // slides, both with that slide's 2000.
    struct TCase {
        const char* Name;
        int Images;
        std::vector<std::vector<std::string>> Slides;
        std::vector<int> Selected;
        std::vector<std::string> Want;
    } cases[] = {
        {"one placeholder, three slides", 1, {{"a"}, {"b"}, {"c"}}, {0, 1, 2},
         {"a.png 1000", "b.png 2000", "c.png 3000"}},
        // The second group is completed by the last picture of the group before it.
        {"two placeholders, three slides", 2, {{"a"}, {"b"}, {"c"}}, {0, 1, 2},
         {"a.png b.png 1000", "c.png b.png 3000"}},
        {"four pictures on one slide", 2, {{"x"}, {"a", "b", "c", "d"}}, {1},
         {"x.png 1000", "a.png b.png 2000", "c.png d.png 2000"}},
        {"a slide without pictures stays", 1, {{"a"}, {}, {"c"}}, {0, 1, 2},
         {"a.png 1000", "2000", "c.png 3000"}},
        {"unselected slides stay", 1, {{"a"}, {"b"}}, {1}, {"a.png 1000", "b.png 2000"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Style and project are built anew for each case, because applying changes the project.
        TRef<TXMLKOVTemplate> style = Style(Store.Store(), c.Images);
        TRef<TKovProject> project = Project(c.Slides, c.Selected);
        ASSERT_TRUE(ApplyStyleToSelection(project.Get(), style.Get()));
        EXPECT_EQ(Shown(project.Get()), c.Want);
    }
}

TEST_F(ApplyStyle, StyledSlidesKeepTheirTransitionsAndGetTheStyleMedia)
{
    TRef<TXMLKOVTemplate> style = Style(Store.Store(), 1);
    TRef<TKovProject> project = Project({{"a"}, {"b"}}, {0, 1});
    ASSERT_TRUE(ApplyStyleToSelection(project.Get(), style.Get()));
    ASSERT_EQ(project->Slides->GetCount(), 2);
    for (int k = 0; k < 2; ++k) {
        TIniSection* s = project->Slides->GetItem(k)->GetSection();
        // The style's source has no TheEffect object, so own1 and own2 can have come from the
        // replaced slides alone.
        EXPECT_EQ(S8(TIniList::ReadString(s->FindObject(u"TheEffect"), u"ref", u"")),
                  "own" + std::to_string(k + 1));
        // The reference gains the "Slide Styles" part: in the style %store% stood for the style
        // store, in the project it leads to the resources folder, where the file is looked up
        // below.
        EXPECT_EQ(S8(TIniList::ReadString(s->FindObject(u"Container")->FindObject(u"Logo"),
                                          u"ImageName", u"")),
                  "%store%\\Slide Styles\\{APPLY}\\logo.png");
    }
    const fs::path copied = fs::path(S8(project->GetResourcesFolder())) / "Slide Styles" /
                            "{APPLY}" / "logo.png";
    EXPECT_EQ(ReadBytes(copied), "logo");
}

TEST_F(ApplyStyle, AFailedBuildLeavesTheProjectAsItWas)
{
    // The source says minor version 33 while the project says 34, and this difference alone makes
    // the build fail; the same style with 34 applies in the tests above.
    TRef<TXMLKOVTemplate> old = Style(Store.Store(), 1, 33);
    // Selecting the slides at 0 and 2 leaves a gap, so a selection that was cleared, extended or
    // shifted shows up in the checks at the end.
    TRef<TKovProject> project = Project({{"a"}, {"b"}, {"c"}}, {0, 2});
    const std::vector<std::string> before = Shown(project.Get());
    EXPECT_FALSE(ApplyStyleToSelection(project.Get(), old.Get()));
    EXPECT_EQ(Shown(project.Get()), before);
    EXPECT_TRUE(project->Slides->GetItem(0)->IsSelected());
    EXPECT_FALSE(project->Slides->GetItem(1)->IsSelected());
    EXPECT_TRUE(project->Slides->GetItem(2)->IsSelected());
}

TEST_F(ApplyStyle, AspectAndFolderNames)
{
    // The name comes from the ratio: 1280 by 1024 is 1.25 and gives 5:4, while 1000 by 700 is
    // about 1.43, fits no known name and gives an empty text.
    const struct {
        int W, H;
        const char* Want;
    } aspects[] = {{1920, 1080, "16:9"}, {1000, 700, ""}, {800, 600, "4:3"}, {1280, 1024, "5:4"},
                   {640, 0, "16:9"}};  // a height of 0 is no show's: the default size
    for (const auto& a : aspects) {
        auto doc = New<TIniFile>();
        doc->WriteInteger(u"Main", u"opt_scr_width", a.W);
        doc->WriteInteger(u"Main", u"opt_scr_height", a.H);
        EXPECT_EQ(S8(GetAspectName(doc.Get())), a.Want) << a.W << "x" << a.H;
    }
    // The argument holds a backslash and the letter n, not a line break. The folder name is the
    // bracketed section name in front of it; text without such a section gives an empty result.
    EXPECT_EQ(S8(GetStyleFolderName(u"[{G}]\\nname=x")), "{G}");
    EXPECT_EQ(S8(GetStyleFolderName(u"broken\\q")), "");
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The quick style of a user: slide 1 gets a red frame and is captured; applied to slides 2-4,
// they get the frame around their own pictures, keep their times, and lose nothing else.
TEST_F(ApplyStyle, AQuickStyleCarriesOneSlidesLookToOthers)
{
    // Nothing is selected yet, since capturing takes the slide by its index; the selection is made
    // later, for applying.
    TRef<TKovProject> project = Project({{"a"}, {"b"}, {"c"}, {"d"}}, {});
    TIniObject* root = project->Slides->GetItem(0)->GetSection()->FindObject(u"Container");
    TIniObject* frame = TIniObject::Create(root, u"Frame", u"Rectangle");
    TIniList::WriteString(frame, u"Color", u"FF0000");
    // An image without an ImageIndex belongs to the look and is not a placeholder, which is why
    // the image count below is 1 although the slide has two images.
    TIniObject* own = TIniObject::Create(root, u"Own", u"Image");
    TIniList::WriteString(own, u"ImageName", u"/elsewhere/own.png");
    // The picture files don't exist, so a fixed size is supplied. It comes back in the placeholder
    // text TextWithSize:640:480 that replaces the picture's name.
    ProjectBackEnd().ImageSize = [](const UnicodeString&, int32_t& w, int32_t& h) {
        w = 640, h = 480;
        return true;
    };
    TRef<TKovTemplate> quick = CreateQuickStyle(project.Get(), 0);
    ASSERT_TRUE(quick);
    EXPECT_EQ(S8(quick->GetAspect()), "4:3");
    EXPECT_EQ(quick->GetSlideCount(), 1);
    EXPECT_EQ(quick->GetImageCount(), 1);
    // Taken now because the path is still needed after the template that knows it has been
    // released.
    const fs::path folder = fs::path(S8(StylePathToNative(quick->FileName))).parent_path();
    TIniFile* source = quick->GetProject();
    ASSERT_TRUE(source);
    EXPECT_EQ(S8(source->ReadString(u"Slide1", u"Picture", u"")), "");
    TIniList* captured = source->FindSection(source, u"Slide1")->FindObject(u"Container");
    EXPECT_EQ(S8(TIniList::ReadString(captured->FindObject(u"Pic1"), u"ImageName", u"")),
              "TextWithSize:640:480");
    // The mark goes with the picture that lies outside the store: after applying, its name still
    // points to the original place instead of a copy.
    EXPECT_EQ(S8(TIniList::ReadString(captured->FindObject(u"Own"), u"NotStoreImageFile", u"")),
              "1");
    EXPECT_EQ(source->FindSection(source, u"Slide2")->FindObject(u"Container"), nullptr)
        << "other slides keep only their transition";

    // The captured slide itself stays unselected, so its line in the result must be the same as
    // before.
    for (int k = 1; k <= 3; ++k)
        project->Slides->GetItem(k)->SetSelected(true);
    ASSERT_TRUE(ApplyStyleToSelection(project.Get(), quick.Get()));
    EXPECT_EQ(Shown(project.Get()),
              (std::vector<std::string>{"a.png 1000", "b.png 2000", "c.png 3000", "d.png 4000"}));
    for (int k = 1; k <= 3; ++k) {
        TIniList* c = project->Slides->GetItem(k)->GetSection()->FindObject(u"Container");
        EXPECT_EQ(S8(TIniList::ReadString(c->FindObject(u"Frame"), u"Color", u"")), "FF0000")
            << k;
        EXPECT_EQ(S8(TIniList::ReadString(c->FindObject(u"Own"), u"ImageName", u"")),
                  "/elsewhere/own.png")
            << "a file outside the store is referred to where it is";
    }
    // Applying must not use up the quick style: its folder lives as long as the template is held,
    // and Reset gives up the reference held here.
    EXPECT_TRUE(fs::exists(folder));
    quick.Reset();
    EXPECT_FALSE(fs::exists(folder)) << "the quick style's folder goes with it";
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// A style without placeholders adds its slide before the current one; the selected slides stay
// as they are.
TEST_F(ApplyStyle, AStyleWithoutPlaceholdersInsertsItsSlide)
{
    const fs::path folder = Store.Store() / "{TITLE}";
    // This slide has no repeat attribute and its source no image with an ImageIndex, so there is
    // nothing to put the user's pictures into.
    WriteBytes(folder / "style.xml", "<template name=\"Title\" guid=\"{TITLE}\" "
                                     "filename=\"source.kov\"><body><slide>"
                                     "<sectionlink section=\"Slide1\"/></slide></body></template>");
    WriteBytes(folder / "source.kov",
               "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Container:Root\n"
               "  object Caption:Text\n    Text=Hello\n  end\nend\n[Times]\nopt_slidescount=1\n"
               "opt_synchpos1=2500\n");
    TRef<TXMLKOVTemplate> style = LoadXMLTemplate(U((folder / "style.xml").string()));
    ASSERT_TRUE(style);
    // Slide 0 is selected but slide 1 is made current, which shows that the insertion follows the
    // current index and not the selection.
    TRef<TKovProject> project = Project({{"a"}, {"b"}}, {0});
    project->Slides->SetCurrentIndex(1, false);
    ASSERT_TRUE(ApplyStyleToSelection(project.Get(), style.Get()));
    // The new slide stands in for no other, so it keeps the 2500 of its own source.
    EXPECT_EQ(Shown(project.Get()), (std::vector<std::string>{"a.png 1000", "2500", "b.png 2000"}));
    TIniList* inserted = project->Slides->GetItem(1)->GetSection()->FindObject(u"Container");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(S8(TIniList::ReadString(inserted->FindObject(u"Caption"), u"Text", u"")), "Hello");
}

}  // namespace
}  // namespace kov::test
