// The transitions page over a project of its own and catalogue files in a temp folder: what the
// preview tests of the page share.
#pragma once
#include "KovProject.h"
#include "TransitionsSeam.h"
#include "kovEffectHelper3.h"
#include "kovProjEffectHelper.h"
#include "qxFrameControls.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <optional>

namespace kov::test {

// The store: "dissolve" (checked), "push" and "page" as the program ships them; the user
// catalogue is empty.
constexpr std::string_view kPreviewStoreFile =
    "[Main]\nobject TheEffect:AnEffect\n  time=1000\n"
    "  object dissolve:dissolve\n    caption=Dissolve\n    group=GroupBasic\n    stdidx=2\n"
    "    checked=1\n  end\n"
    "  object push:push\n    caption=Push\n    group=GroupMotion\n    direction=1000\n  end\n"
    "  object page:page\n    caption=Page\n    group=GroupBasic\n    direction=10000000\n"
    "    smoothline=0.05\n  end\n"
    "end\n";
constexpr std::string_view kPreviewUserFile =
    "[Main]\nobject TheEffect:AnEffect\n  time=1000\nend\n";

// The catalogue files, the path hook pointing at them and a project of slides of the given
// lengths (the second, when there is one, selected and current); the page is made on request.
struct TPreviewPageCase {
    std::filesystem::path Dir;
    TRef<TKovProject> Project;
    TRef<TIniFile> Settings = New<TIniFile>();
    TRef<TKOVProjEffectHelper> Page;
    // The transitions seam as installed, its effects folder the case's own.
    std::optional<TSeamScope<TTransitionsSeam>> EffectsFolder;

    // colours: each slide's solid background (a COLORREF: red in the low byte); none: empty
    // slides.
    explicit TPreviewPageCase(std::vector<int32_t> durations, std::vector<uint32_t> colours = {},
                              int32_t screenW = 640, int32_t screenH = 427)
    {
        Dir = std::filesystem::temp_directory_path() /
              ("kov-transitionpreview-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        std::ofstream(Dir / "effectstore.ini", std::ios::binary) << kPreviewStoreFile;
        std::ofstream(Dir / "effectuser.ini", std::ios::binary) << kPreviewUserFile;
        const UnicodeString folder = UTF8ToUnicode(Dir.string());
        TTransitionsSeam seam = TransitionsSeam().Get();
        seam.ExpandPath = [folder](const UnicodeString& path) {
            UnicodeString p = path;
            if (p.compare(0, 9, u"%effects%") == 0)
                p = folder + p.substr(9);
            return p;
        };
        EffectsFolder.emplace(TransitionsSeam(), std::move(seam));
        Project = New<TKovProject>();
        TIniFile* ini = Project->Document();
        ini->WriteInteger(u"Main", u"opt_scr_width", screenW);
        ini->WriteInteger(u"Main", u"opt_scr_height", screenH);
        Project->Effects->SetDefaultTime(u"1000");
        for (size_t i = 0; i < durations.size(); ++i) {
            TSlide* s = Project->Slides->AddNew(false);
            s->SetDuration(durations[i]);
            s->SetSelected(i == 1 || durations.size() == 1);
        }
        if (durations.size() > 1)
            Project->Slides->SetCurrentIndex(1, true);
        Project->Slides->WriteTimes(ini->ForceSection(u"Times"));
        for (size_t i = 0; i < colours.size() && i < durations.size(); ++i) {
            const UnicodeString slide = u"Slide" + IntToStr(int32_t(i + 1));
            ini->WriteString(slide, u"bstyle", u"1");
            ini->WriteString(slide, u"bcolor", IntToStr(int32_t(colours[i])));
        }
        Project->Effects->ClearCache();
    }
    ~TPreviewPageCase()
    {
        Page.Reset();
        EffectsFolder.reset();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    TKOVProjEffectHelper* MakePage(TFrameControl* host, bool forSlides)
    {
        Page = New<TKOVProjEffectHelper>(host, forSlides, Project.Get(), Settings.Get());
        Page->Reload();
        return Page.Get();
    }
    UnicodeString SlideRef(int32_t i)
    {
        return TIniList::ReadString(Project->Slides->GetItem(i)->GetEffectObject(), u"ref", u"");
    }
};

}  // namespace kov::test
