// Fuzz target: any clipboard text pasted as slides into a small project, as another program may
// have left it on the clipboard ("@S" in the input stands for the folder the text names). The
// paste must refuse it or add sound slides; no file may be written anywhere but the project's
// resources folder. A crash, hang or sanitizer report is a finding.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovSlidesClipboard.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxTimer2.h"
#include "qxUTF8.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string gRoot;  // the private folder of the run

// The bytes as text: UTF-8 when they are, else one character per byte.
kov::UnicodeString FuzzText(const uint8_t* data, size_t size)
{
    kov::UnicodeString text;
    if (kov::TryUTF8ToUnicode(std::span<const uint8_t>(data, size), 0, int32_t(size), text))
        return text;
    text.clear();
    for (size_t i = 0; i < size; ++i)
        text += char16_t(data[i]);
    return text;
}

// The clipboard's change timer never ticks here: no application loop runs.
class TFuzzHandTimer : public kov::TCustomTimer {
public:
    TFuzzHandTimer() : TCustomTimer(1000) {}
    static kov::TCustomTimer* Create() { return new TFuzzHandTimer; }
};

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
    int n = CountFiles(gRoot + "/source") + CountFiles(gRoot + "/project") - CountFiles(resources);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(gRoot, ec))
        n += e.is_regular_file(ec);
    return n;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    const std::string resources = gRoot + "/project/P.resources";
    std::error_code ec;
    std::filesystem::remove_all(resources, ec);
    const int outside = FilesOutside(resources);
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    p->SetFileName(UTF8ToUnicode(gRoot + "/project/P.kov"));
    for (int i = 0; i < 2; ++i)
        p->Slides->AddNew(false)->SetDuration(1000);
    p->Slides->GetItem(0)->SetSelected(true);
    // The header, then the fuzzer's text (the source folder is a real one by default).
    const UnicodeString text =
        UTF8ToUnicode(";Kovalite-Slides-Clipboard-V9\r\n[Main]\r\nPathToProjectStore=" + gRoot +
                      "/source\r\n") +
        FuzzText(data, size);
    // "@S" in the input stands for the source folder, so that inputs can name files below it.
    const UnicodeString source = UTF8ToUnicode(gRoot + "/source");
    UnicodeString withSource;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] == u'S') {
            withSource += source;
            ++i;
        } else {
            withSource += text[i];
        }
    }
    Clipbrd()->SetText(withSource);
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
    char tmpl[] = "/tmp/kovfuzz-XXXXXX";
    if (const char* dir = mkdtemp(tmpl)) {
        gRoot = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
        setenv("HOME", dir, 1);
    }
    std::filesystem::create_directories(gRoot + "/source/pics");
    std::filesystem::create_directories(gRoot + "/project");
    for (const char* f : {"/source/pics/a.png", "/source/b.jpg", "/outside.png"})
        if (FILE* out = std::fopen((gRoot + f).c_str(), "wb")) {
            std::fputs("x", out);
            std::fclose(out);
        }
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    kov::CreateTimerFunc = &TFuzzHandTimer::Create;
    kov::SetClipbrd(kov::New<kov::TProcessClipbrd>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        Exercise(data, size);
    } catch (const kov::EAssertionFailed&) {
        throw;  // a broken rule of ours is a finding
    } catch (const kov::TCommonException&) {
        // Damaged input may be refused with an error of ours; never with anything else.
    }
    return 0;
}
