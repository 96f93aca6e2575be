// Fuzz target: a project document from any bytes published as a show file from a scratch
// folder (which holds a few media files the document may name), then read back. A document
// that cannot be published must be refused with an error and leave no file; a published one
// must open as a show whose document loads. Nothing may be written outside the scratch folder
// and the program's temporary folder. A crash, hang or sanitizer report is a finding.
#include "BuildExecutable.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "KovShowModel.h"
#include "ImagingStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxKovUnpack.h"
#include "qxUTF8.h"
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
fs::path gScratch;

size_t FilesIn(const fs::path& folder)
{
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace kov;
    gScratch = fuzz::FuzzTempFolder("kovfuzz-publish");
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        setenv(v, (gScratch / "home").c_str(), 1);
    fs::create_directories(gScratch / "home");
    fs::create_directories(gScratch / "show");
    for (const char* f : {"a.jpg", "B.jpg", "b.jpg", "c[1].png", "c<1].png", "song.mp3"})
        std::ofstream(gScratch / "show" / f, std::ios::binary) << f;
    fuzz::StartFuzzing({ImagingModuleSteps(), FileAccessModuleSteps(), TransitionsModuleSteps(),
                        ProjectModuleSteps()});
    GetKovProgram()->CurrentProjectFile = (gScratch / "show" / "Show.kov").u16string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    auto stream = fuzz::FuzzStream(data, size);
    try {
        if (!doc->LoadFromStream(stream.Get()))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    const fs::path target = gScratch / "show" / "out.kovvantor";
    const size_t before = FilesIn(gScratch / "show");
    auto builder = New<TThreadCreateExecutable>();
    builder->Synchronous = true;
    bool built = true;
    try {
        // A document made in memory: its model made once, unchecked, as the builder gets it.
        builder->Build(ShowModelOf(doc.Get()).Get(), kPublishMac, target.u16string());
    } catch (const std::exception& e) {
        built = false;
        if (!*e.what())
            fuzz::FuzzFail("a refused document without a message");
    }
    builder.Reset();
    if (!built) {
        if (FilesIn(gScratch / "show") != before)
            fuzz::FuzzFail("a refused document left a file");
        return 0;
    }
    auto unpack = New<TKovUnpack>(target.u16string());
    if (!unpack->IsOpen())
        fuzz::FuzzFail("a published show does not open");
    TRef<TStream> ini = unpack->OpenEntry(u"Project.kov");
    auto back = New<TIniFile>();
    if (!ini || !back->LoadFromStream(ini.Get()))
        fuzz::FuzzFail("a published show without its document");
    unpack.Reset();
    fs::remove(target);
    if (FilesIn(gScratch / "show") != before)
        fuzz::FuzzFail("publishing left a file beside the show");
    return 0;
}
