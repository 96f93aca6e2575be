// Fuzz target: a project's custom dialogs over fuzzed project text, read into a scratch project
// and written back as the custom-dialogs page does on OK. Every dialog read is written, the
// count key says how many, the names follow it, and reading again finds the same names.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovCustomDialogs.h"
#include "KovProject.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program object's folders go to a private place.
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    auto project = New<TKovProject>();
    if (!project->Document()->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    auto dialogs = New<TKovProject>();
    const std::vector<UnicodeString> names = ReadCustomDialogs(project.Get(), dialogs.Get());
    // The page's delete: the last dialog goes when there are two or more.
    if (names.size() >= 2) {
        if (TSlide* s = dialogs->Slides->DeleteAt(dialogs->Slides->GetCount() - 1))
            Free(s);
    }
    WriteCustomDialogs(project.Get(), dialogs.Get());
    const int32_t count = dialogs->Slides->GetCount();
    TIniFile* doc = project->Document();
    if (doc->ReadInteger(u"Main", u"opt_customdialogscount", -1) != count)
        fuzz::FuzzFail("the count key does not say how many dialogs were written");
    auto again = New<TKovProject>();
    const std::vector<UnicodeString> back = ReadCustomDialogs(project.Get(), again.Get());
    if (int32_t(back.size()) != count)
        fuzz::FuzzFail("the written dialogs read back with another count");
    for (int32_t i = 0; i < count; ++i) {
        if (back[size_t(i)] != names[size_t(i)])
            fuzz::FuzzFail("a dialog's name changed on the way");
        if (doc->ReadString(u"Main", GetDialogKeyPrefix(i, true), u"") != back[size_t(i)])
            fuzz::FuzzFail("a name key does not follow its dialog");
    }
    return 0;
}
