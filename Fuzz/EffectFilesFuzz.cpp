// Fuzz target: transition downloads and preview projects. The first byte picks what the rest
// is: a transition document (".kovf") or package (".koveff") imported into an empty catalogue
// with a store of its own, or project INI text that the two preview builders read (the slide
// index taken from the second byte). Nothing may be written outside the run's folder, recurse
// without bound, hang or crash; a refused package raises, which is fine.
#include "FuzzCommon.h"
#include "KovShowModel.h"
#include "SysObj.h"
#include "TransitionsStartup.h"
#include "kovEffectFiles.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxTempManager.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>

namespace {

kov::UnicodeString& RunFolder()
{
    static kov::UnicodeString folder;
    return folder;
}

void WriteInput(const kov::UnicodeString& path, const uint8_t* data, size_t size)
{
    std::ofstream out(kov::UnicodeToUTF8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void ImportInput(const uint8_t* data, size_t size, const char16_t* name)
{
    using namespace kov;
    const UnicodeString folder = RunFolder() + u"Transitions/x/";
    ForceDirectories(folder);
    const UnicodeString file = folder + name;
    WriteInput(file, data, size);
    auto doc = New<TIniFile>();
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    catalogue->VirtualEntries = false;
    try {
        (void)ImportTransitionFile(file, u"12.04", catalogue.Get(), RunFolder() + u"store",
                                   [](const UnicodeString&, const UnicodeString&) { return 0; });
    } catch (const std::exception&) {
        // A refused archive or an unwritable store: reported to the user, nothing imported.
    }
    (void)catalogue->StoredCount();
    std::remove(UnicodeToUTF8(file).c_str());
}

void BuildPreviews(const uint8_t* data, size_t size)
{
    using namespace kov;
    const int32_t index = size ? int32_t(data[0]) - 8 : 0;
    auto project = New<TIniFile>();
    if (size)
        project->LoadFromStream(fuzz::FuzzStream(data + 1, size - 1).Get());
    TIniSection* effect = TIniFile::FindSection(project.Get(), u"X");
    // The editor's slide times stand in as the document's, unchecked.
    TRef<TShowModel> slide =
        BuildSlidePreviewProject(project.Get(), ShowModelOf(project.Get())->Times, index, effect);
    TRef<TShowModel> def = BuildDefaultPreviewProject(project.Get(), 5000);
    if (!slide || !def)
        fuzz::FuzzFail("a preview builder gave no project");
    const int32_t count = slide->Doc->ReadInteger(u"Times", u"opt_slidescount", 0);
    if ((count != 1 && count != 2) || slide->Times.Count() != count)
        fuzz::FuzzFail("the slide preview has neither one nor two slides, or other times");
    for (int32_t end : slide->Times.Ends)
        if (end < 0)
            fuzz::FuzzFail("the slide preview's times hold a negative end");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::FuzzPrivateHome("kov-effect-files-fuzz-home");
    kov::fuzz::StartFuzzing({kov::TransitionsModuleSteps()});
    kov::CreateTempFolder(RunFolder(), true, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        ImportInput(data + 1, size - 1, u"doc.kovf");
        break;
    case 1:
        ImportInput(data + 1, size - 1, u"pack.koveff");
        break;
    default:
        BuildPreviews(data + 1, size - 1);
        break;
    }
    return 0;
}
