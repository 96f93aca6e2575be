// Fuzz target: the start of the editor over a recovery folder holding one file of any bytes
// (and, by the first byte, a half-written copy beside it): the finder must offer the file and
// never the half-written one, the start-project choice must pick the recovery rule, and opening
// the copy as the start does (read and convert, take its original name, load) must refuse
// damaged text with a message and never crash, hang or trip a sanitizer.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovRecovery.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string GRecoveryFolder;

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    std::error_code ec;
    std::filesystem::remove_all(GRecoveryFolder, ec);
    std::filesystem::create_directories(GRecoveryFolder, ec);
    const std::string copy = GRecoveryFolder + "/{FUZZ}.kov";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                std::streamsize(size));
    if (size > 0 && (data[0] & 1))
        std::ofstream(GRecoveryFolder + "/{HALF}.kov.partial", std::ios::binary) << "[Main]\n";
    auto keeper = New<TKovRecoveryProject>(UTF8ToUnicode(GRecoveryFolder));
    const UnicodeString found = keeper->FindRecoverableFile();
    if (found != UTF8ToUnicode(copy))
        fuzz::FuzzFail("the copy left behind was not offered");
    TStartProjectFacts facts;
    facts.RecoveryFile = found;
    facts.Arguments = {u"KovVantorStudio", u"/fuzz-nowhere/arg.KOV"};
    UnicodeString file;
    if (ChooseStartProject(facts, file) != TStartProjectRule::Recovery || file != found)
        fuzz::FuzzFail("a recovery copy does not come first");
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc;
    try {
        doc = OpenProjectFile(found, u"", u"12.04", false, newer, converted, false, &error);
    } catch (const std::exception&) {
        return;
    }
    if (!doc)
        return;
    const UnicodeString original = doc->ReadString(u"RecoveryData", u"OriginalFN", u"");
    GetKovProgram()->CurrentProjectFile = original.empty() ? found : original;
    auto p = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), p.Get(), &error) && error.empty())
        fuzz::FuzzFail("a refused recovery copy without a message");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    GRecoveryFolder = dir + "/RecoveredProjects";
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
