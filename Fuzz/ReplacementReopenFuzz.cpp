// Fuzz target: the missing-files window's replacement table, read from any bytes and applied as
// the editor's reopen applies it: the table renames the file references of a project document
// with picture, sound and transition files, and the renamed document is checked and loaded
// into a new project, then written back. The project must still load (the table renames
// references, it never breaks the document); a crash, hang or sanitizer report is a finding.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "GetProjFiles.h"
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
#include <string>

namespace {

const char kReopenProject[] =
    "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\nminorversion=34\n"
    "type=save\nopt_scr_width=160\nopt_scr_height=90\nopt_bfn=C:\\Old\\back.jpg\n"
    "object TheEffect:AnEffect\n  time=1000\nend\n"
    "[Slide1]\nbstyle=1\nbcolor=255\nbfn=/old/slide.png\n"
    "object TheEffect:AnEffect\n  ref=quick\nend\n"
    "object Container:Root\n  object Image1:Image\n    ImageName=/old/photo.jpg\n"
    "    ImageIndex=1\n  end\nend\n"
    "[Slide2]\nbstyle=1\nobject Container:Root\n  object Image1:Image\n"
    "    ImageName=C:\\Old\\a b.jpg\n  end\nend\n"
    "[times]\nopt_slidescount=2\nopt_synchpos1=1500\nopt_synchpos2=3000\n";

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto tableStream = fuzz::FuzzStream(data, size);
    auto table = New<TIniFile>();
    table->LoadFromStream(tableStream.Get());
    auto projectStream = fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(kReopenProject),
                                          sizeof kReopenProject - 1);
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc = OpenProjectStream(*projectStream, u"/fuzz-nowhere/Show.kov", u"",
                                           u"12.04", false, newer, converted, false, &error);
    if (!doc)
        fuzz::FuzzFail("the fixed project does not open");
    auto mapper = New<TGetProjFiles>();
    mapper->CollectFiles(false, doc.Get(), table.Get());
    GetKovProgram()->CurrentProjectFile = u"/fuzz-nowhere/Show.kov";
    auto p = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), p.Get(), &error))
        fuzz::FuzzFail("a replacement table broke the project");
    if (p->Slides->GetCount() != 2)
        fuzz::FuzzFail("a replacement table changed the slides");
    // The reopened project collects its files again (the second load looks for none missing,
    // but the save does).
    TRef<TGetProjFiles> files = CollectProjectFiles(p.Get(), false, false);
    (void)files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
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
