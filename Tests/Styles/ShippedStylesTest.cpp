// The styles the program ships (and so the themes made of them), built on the photographs of the
// sample and on slides without pictures: every text they bring stays inside the slide while it
// shows.
#include "StylesTestSupport.h"
#include "KovShowModel.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "ObjectTestDoubles.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovText.h"
#include "qxStyleApply.h"
#include "qxXMLTemplates.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov::test {
namespace {

// A 1920 x 1080 project of one slide per photograph of the sample (an empty path: a blank
// slide).
TRef<TKovProject> SampleSlides(const std::vector<fs::path>& photos)
{
    // The project is written as INI text and handed to the loader, so the slides take the same
    // form as a project read from a file.
    std::string text = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=1920\n"
                       "opt_scr_height=1080\n";
    std::string times = "[Times]\nopt_slidescount=" + std::to_string(photos.size()) + "\n";
    // Slides are numbered from 1 and photos from 0, so photos[0] lands in Slide1.
    for (size_t i = 0; i < photos.size(); ++i) {
        text += "[Slide" + std::to_string(i + 1) + "]\nobject Container:Root\n";
        if (!photos[i].empty())
            text += "  object Photo:Image\n    ImageIndex=1\n    ImageName=" +
                    photos[i].string() + "\n    FitMode=Cover\n  end\n";
        text += "end\n";
        // Each position is the end of its slide, counted from the start of the show: Slide1 ends
        // at 5000, Slide2 at 10000, Slide3 at 15000.
        times += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(5000 * (i + 1)) +
                 "\n";
    }
    TRef<TIniFile> doc = IniDocFromText(text + times);
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a project.
    EXPECT_TRUE(LoadProjectIni(doc.Get(), project.Get()));
    return project;
}

// The screen corners of every shown text below obj (comments draw nothing).
void CollectTexts(TKovObject* obj, std::vector<std::pair<std::string, TPointF>>& corners)
{
    // The walk goes depth first and looks at children only; obj itself is never tested, so the
    // caller can pass the slide.
    for (int32_t i = 0; i < obj->GetChildCount(); ++i) {
        TKovObject* child = obj->GetChild(i);
        if (auto* text = dynamic_cast<TKovText*>(child); text && !text->IsComment) {
            TPointF c[4];
            // Each text adds its four corners under the same name, so two texts give eight
            // entries.
            text->GetScreenCorners(c, 0);
            for (const TPointF& p : c)
                corners.push_back({UnicodeToUTF8(text->Name.ToUnicode()), p});
        }
        // Outside the condition, so the children of comments and of objects that are no text are
        // searched too.
        CollectTexts(child, corners);
    }
}

class ShippedStyles : public ::testing::Test {
protected:
};

TEST_F(ShippedStyles, KeepTheirTextsInsideTheSlideOverTheSamplesPhotographs)
{
    std::vector<fs::path> photos;
    for (const auto& e : fs::directory_iterator(fs::u8path(KOV_SAMPLE_PROJECT_FOLDER "/Photos")))
        if (IsImageFile(U(e.path().string())))
            photos.push_back(e.path());
    // Directory iteration has no fixed order; sorting gives each run the same slides in the same
    // places.
    std::sort(photos.begin(), photos.end());
    // Must hold before the insertion below: begin() + 2 is valid only with two or more
    // photographs. With four, the blank slide becomes Slide3 and has two on either side.
    ASSERT_GE(photos.size(), 4u) << "the sample's photographs";
    photos.insert(photos.begin() + 2, fs::path());  // a slide without a picture among them
    std::vector<fs::path> styles;
    for (const auto& e :
         fs::directory_iterator(fs::u8path(KOV_STUDIO_DATA "/StylesAndTransitions/Slide Styles")))
        if (fs::exists(e.path() / "style.xml"))
            styles.push_back(e.path() / "style.xml");
    std::sort(styles.begin(), styles.end());
    ASSERT_FALSE(styles.empty());
    TRef<TKovProject> project = SampleSlides(photos);
    auto collector = New<TKOVMainImageEnumer>();
    ASSERT_TRUE(CollectMainPictures(collector.Get(), project.Get(), 0,
                                    project->Slides->GetCount()));
    ASSERT_EQ(collector->Count(), int32_t(photos.size()) - 1) << "the blank slide has none";
    int32_t textsSeen = 0;
    for (const fs::path& file : styles) {
        TRef<TXMLKOVTemplate> style = LoadXMLTemplate(U(file.string()));
        ASSERT_TRUE(style);
        // Built on the photographs, and on slides without pictures.
        for (const bool pictures : {true, false}) {
            SCOPED_TRACE(file.parent_path().filename().string() +
                         (pictures ? " on the photographs" : " without pictures"));
            // Left empty, the group stands for a show without pictures.
            std::vector<TPictureInfo> group;
            if (pictures)
                group = collector->Pictures;
            auto doc = New<TIniFile>();
            // The result goes into doc, which has its own Times and Slide sections. From here on,
            // counts and times come from doc and not from project.
            ASSERT_TRUE(BuildStyleDocument(project.Get(), style.Get(), group, doc.Get()));
            const int32_t count = doc->ReadInteger(u"Times", u"opt_slidescount", 0);
            ASSERT_GE(count, 1);
            // The lambda below captures this plain pointer. It stays valid because doc is declared
            // before host and so is destroyed after it.
            TIniFile* d = doc.Get();
            auto files = New<TFolderAccessor>(u"/");
            auto host = New<TKovSlideHost>(
                files.Get(), u"", [] { return TSize{1920, 1080}; },
                [d](const UnicodeString& name) { return TIniFile::FindSection(d, name); },
                nullptr);
            host->ScreenSize = {1920, 1080};
            for (int32_t k = 0; k < count; ++k) {
                auto slide = New<TKovSlide>(host.Get(), 1, nullptr);
                slide->LoadFromProject(TIniFile::FindSection(d, u"Main"),
                                       TIniFile::FindSection(d, u"Slide" + IntToStr(k + 1)),
                                       &ShowModelOf(d)->Times, false, k, 0, 0);
                // A slide starts where the one before it ends, and the first starts at 0. With
                // ends at 5000 and 10000, k = 1 runs from 5000 to 10000.
                const int64_t from =
                    k ? d->ReadInteger(u"Times", u"opt_synchpos" + IntToStr(k), 0) : 0;
                const int64_t to = d->ReadInteger(u"Times", u"opt_synchpos" + IntToStr(k + 1), 0);
                // At its start, in its middle and at its end.
                for (double at : {0.0, 0.5, 1.0}) {
                    // The time passed is relative to the slide's own start: for a slide of 5000
                    // the three calls pass 0, 2500 and 5000.
                    slide->UpdateAndPlace(at * double(to - from), false, true);
                    std::vector<std::pair<std::string, TPointF>> corners;
                    CollectTexts(slide.Get(), corners);
                    textsSeen += int32_t(corners.size());
                    for (const auto& [name, p] : corners) {
                        SCOPED_TRACE("slide " + std::to_string(k + 1) + " " + name + " at " +
                                     std::to_string(at));
                        // The limits leave one pixel of tolerance on each side of the 1920 x 1080
                        // screen set on the host.
                        EXPECT_GE(p.X, -1);
                        EXPECT_LE(p.X, 1921);
                        EXPECT_GE(p.Y, -1);
                        EXPECT_LE(p.Y, 1081);
                    }
                }
            }
        }
    }
    // Without a single text the loop over the corners never runs and the test would pass having
    // checked nothing. The number counts corners at each moment, not texts.
    EXPECT_GT(textsSeen, 0) << "a shipped style brings a text";
}

}  // namespace
}  // namespace kov::test
