// Fuzz target: a project's files. The first half of the input is a project document collected
// with the second half as its "Files" mapping (both modes); its lines are looked for as moved
// file names and, as a list of paths, given unique gathered names; every section's keyframe
// times are scaled by a factor taken from the input (NaN and infinities included). Nothing may
// crash or hang, and no two gathered files may end up with one name.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "GetProjFiles.h"
#include "ImagingStartup.h"
#include "KovDuplicateHelper.h"
#include "KovObjectUtils.h"
#include "KovShowModel.h"
#include "KovObjectUtilsLite.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

constexpr size_t kMaxLines = 256;
constexpr int32_t kMaxSectionsScaled = 64;

std::vector<kov::UnicodeString> LinesOf(const uint8_t* data, size_t size)
{
    std::vector<kov::UnicodeString> lines;
    size_t start = 0;
    for (size_t i = 0; i <= size && lines.size() < kMaxLines; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\r') {
            kov::TByteString bytes;
            bytes.SetBuffer(reinterpret_cast<const char*>(data + start), int32_t(i - start));
            lines.push_back(bytes.ToUnicode());
            start = i + 1;
        }
    }
    return lines;
}

void CheckGatheredNamesDistinct(const std::vector<kov::UnicodeString>& paths)
{
    using namespace kov;
    const std::vector<UnicodeString> unique = TKovDuplicateHelper::UniqueList(paths);
    auto helper = New<TKovDuplicateHelper>();
    (void)helper->ResolveDuplicateNames(unique);
    TFilesMapping mapping(TIniFile::FindSection(helper->Result(), u"Files"));
    std::unordered_set<UnicodeString> finals;
    for (const UnicodeString& p : unique) {
        UnicodeString name = ExtractFileName(p);
        for (char16_t& c : name)
            if (c == u'\\')
                c = u'/';
        name = ExtractFileName(name);
        if (name.empty())
            continue;  // names no file: never gathered
        if (TIniItem* key = mapping.Find(p); key && key->GetName() == p)
            name = TIniItem::GetValue(key);
        if (!finals.insert(FoldCaseFileName(name)).second)
            fuzz::FuzzFail("two gathered files share one name");
    }
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    const size_t half = size / 2;
    auto project = New<TIniFile>();
    auto mapping = New<TIniFile>();
    if (project->LoadFromStream(fuzz::FuzzStream(data, half).Get())) {
        mapping->LoadFromStream(fuzz::FuzzStream(data + half, size - half).Get());
        auto collector = New<TGetProjFiles>();
        collector->CollectFiles(true, project.Get(), mapping.Get());
        collector->SetFilesForBuild(true);
        collector->CollectFiles(false, project.Get(), nullptr);
        (void)NeedsMediaLibraries(ShowModelOf(project.Get()).Get(), true);

        int32_t times[2][3] = {};
        double factor = 1.5;
        if (size >= sizeof times + sizeof factor) {
            std::memcpy(times, data + size - sizeof times, sizeof times);
            std::memcpy(&factor, data + size - sizeof times - sizeof factor, sizeof factor);
        }
        TSectionList* sections = project->SectionList();
        const int32_t n = std::min(TObjectList::GetCount(sections), kMaxSectionsScaled);
        for (int32_t i = 0; i < n; ++i)
            ScaleSlideTimes(sections->GetSection(i), times[0], times[1], factor);
    }
    // A project saved in a folder that is not there.
    static const UnicodeString moved =
        FromOsText((fuzz::FuzzTempRoot() / "kov-fuzz-moved/B/Show.kov").string());
    const std::vector<UnicodeString> lines = LinesOf(data, size);
    for (size_t i = 0; i < lines.size(); ++i)
        (void)ResolveMovedFile(lines[i], moved, (i & 1) != 0);
    CheckGatheredNamesDistinct(lines);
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
