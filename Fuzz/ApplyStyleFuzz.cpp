// Applying a style to slides: the bytes after the first are a small project, the first byte
// chooses which of its slides are selected. A fixed one-slide style of two placeholders is
// applied. Nothing may raise, loop or leave the project with another slide count than its
// selected slides can explain; a failed apply leaves the slide count as it was.
#include "FuzzCommon.h"
#include "FileAccessStartup.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStyleApply.h"
#include "qxStyleUtilsEx.h"
#include "qxXMLTemplates.h"
#include <filesystem>
#include <fstream>

using namespace kov;

namespace {

TXMLKOVTemplate* ApplyFuzzStyle()
{
    static TXMLKOVTemplate* style = [] {
        const auto f = fuzz::FuzzScratch("kov-apply-fuzz");
        std::ofstream(f / "style.xml", std::ios::binary)
            << "<template name=\"A\" guid=\"{A}\" filename=\"source.kov\"><body><slide>"
               "<sectionlink section=\"Slide1\"/></slide></body></template>";
        std::ofstream(f / "source.kov", std::ios::binary)
            << "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Container:Root\n"
               "  object A:Image\n    ImageIndex=1\n    ImageName=TextWithSize:8:6\n"
               "    object K:KeyPoint\n      Time=100\n      Origin=SlideEnd\n    end\n  end\n"
               "  object B:Image\n    ImageIndex=2\n  end\nend\n[Times]\nopt_slidescount=1\n"
               "opt_synchpos1=4000\n";
        return LoadXMLTemplate((f / "style.xml").u16string()).Detach();  // kept for the run
    }();
    return style;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzz::FuzzPrivateHome("kov-apply-fuzz-home");
        fuzz::StartFuzzing({FileAccessModuleSteps(), TransitionsModuleSteps(),
                            ProjectModuleSteps()});
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data + 1, size - 1).Get()))
        return 0;
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    if (!LoadProjectIni(doc.Get(), project.Get()))
        return 0;
    const int32_t count = project->Slides->GetCount();
    if (count > 64)
        return 0;
    for (int32_t k = 0; k < count; ++k)
        if (data[0] & (1u << (k % 8)))
            project->Slides->GetItem(k)->SetSelected(true);
    const int32_t selected = project->Slides->GetSelectedCount();
    const bool applied = ApplyStyleToSelection(project.Get(), ApplyFuzzStyle());
    const int32_t after = project->Slides->GetCount();
    if (!applied && after != count)
        fuzz::FuzzFail("a failed apply changed the slide count");
    if (applied && selected == 0 && after != count)
        fuzz::FuzzFail("nothing selected, yet the slides changed");
    return 0;
}
