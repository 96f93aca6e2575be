// Fuzz target: a project file opened and loaded from any bytes, as the editor opens one, then
// written back. A damaged or foreign file must be refused with a message; an accepted one must
// write a file that passes the same checks and loads to the same slide times. A crash, hang,
// sanitizer report or an allocation of a claimed size is a finding.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<int32_t> Durations(kov::TSlides* slides)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        v.push_back(slides->GetItem(i)->GetDuration());
    return v;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto stream = fuzz::FuzzStream(data, size);
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc = OpenProjectStream(*stream, u"/fuzz-nowhere/Show.kov", u"", u"12.04",
                                           false, newer, converted, false, &error);
    if (!doc) {
        if (error.empty())
            fuzz::FuzzFail("a refused file without a message");
        return;
    }
    GetKovProgram()->CurrentProjectFile = u"/fuzz-nowhere/Show.kov";
    auto p = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), p.Get(), &error)) {
        if (error.empty())
            fuzz::FuzzFail("a refused document without a message");
        if (p->Slides->GetCount() != 0)
            fuzz::FuzzFail("a refused document built slides");
        return;
    }
    auto saved = New<TIniFile>();
    if (!WriteProjectIni(saved.Get(), u"/fuzz-nowhere/Show.kov", u"Save", 5, p.Get()))
        fuzz::FuzzFail("a loaded project did not write");
    try {
        CheckProjectDocument(saved.Get(), u"written");
    } catch (const EKovProjectError&) {
        fuzz::FuzzFail("a written project fails the loader's checks");
    }
    auto again = New<TKovProject>();
    if (!LoadProjectIni(saved.Get(), again.Get(), &error))
        fuzz::FuzzFail("a written project does not load");
    if (Durations(again->Slides) != Durations(p->Slides))
        fuzz::FuzzFail("a written project loads other slide times");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program object's folders go to a private place.
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
