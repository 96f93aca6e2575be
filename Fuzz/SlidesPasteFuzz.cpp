// Fuzz target: any clipboard text pasted as slides into a small project, as another program may
// have left it on the clipboard ("@S" in the input stands for the folder the text names). The
// paste must refuse it or add sound slides; no file may be written anywhere but the project's
// resources folder. A crash, hang or sanitizer report is a finding.
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovSlidesClipboard.h"
#include "SlidesPasteFuzzSupport.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kov::fuzz::gPasteRoot;

// Regular files below folder, counted.
int CountFiles(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

// The files a paste could reach outside the resources folder: the source folder, the project's
// folder (resources excluded) and the run's own folder (its files, not the program's folders).
int FilesOutside(const std::string& resources)
{
    int n = CountFiles(gPasteRoot + "/source") + CountFiles(gPasteRoot + "/project") -
            CountFiles(resources);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(gPasteRoot, ec))
        n += e.is_regular_file(ec);
    return n;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    const std::string resources = gPasteRoot + "/project/P.resources";
    std::error_code ec;
    std::filesystem::remove_all(resources, ec);
    const int outside = FilesOutside(resources);
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    p->SetFileName(UTF8ToUnicode(gPasteRoot + "/project/P.kov"));
    for (int i = 0; i < 2; ++i)
        p->Slides->AddNew(false)->SetDuration(1000);
    p->Slides->GetItem(0)->SetSelected(true);
    Clipbrd()->SetText(fuzz::PasteClipboardText(data, size));
    const int32_t before = p->Slides->GetCount();
    const bool pasted = PasteSlides(p.Get());
    if (!pasted && p->Slides->GetCount() != before)
        fuzz::FuzzFail("a refused paste changed the slides");
    if (p->Slides->GetCount() > before + kMaxPastedSlides)
        fuzz::FuzzFail("more slides pasted than a paste takes");
    // Whatever was written lies in the resources folder.
    if (FilesOutside(resources) != outside)
        fuzz::FuzzFail("a file was written outside the resources folder");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartPasteFuzzing({"/source/pics/a.png", "/source/b.jpg", "/outside.png"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kov::fuzz::RunPasteInput(Exercise, data, size);
}
