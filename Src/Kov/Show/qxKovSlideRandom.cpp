// qxKovSlideRandom - shuffles and the map from playback slide index to slide section.
#include "qxKovSlideRandom.h"
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qyTypes.h"
#include <algorithm>
#include <map>
#include <mutex>

namespace kov {

namespace {

struct TSlideMapRegistry {
    std::mutex Lock;
    std::map<UnicodeString, TSlideRandomList> Maps;
};

TSlideMapRegistry& Registry()
{
    static TSlideMapRegistry registry;
    return registry;
}

}  // namespace

void Shuffle(std::span<int32_t> values)
{
    const size_t n = values.size();
    if (n < 2)
        return;
    for (size_t i = 0; i + 1 < n; ++i) {
        // J from I up to the last: every element may land at I, so all n! orders are reached.
        const size_t span = n - i;
        const size_t j = i + (span > size_t(INT32_MAX) ? size_t(RandomFloat() * double(span))
                                                        : size_t(Random(int32_t(span))));
        if (j != i)
            std::swap(values[i], values[j]);
    }
}

int32_t RandomSeed24()
{
    return Random(4096) * 4096 + Random(4096);
}

void ShuffleByRandomKeys(std::span<TRandomKeyItem> items)
{
    for (TRandomKeyItem& item : items)
        item.Key = Random(1000000);
    std::stable_sort(items.begin(), items.end(),
                     [](const TRandomKeyItem& a, const TRandomKeyItem& b) { return a.Key < b.Key; });
}

namespace {

// The key of the file the show was saved as, which names its shuffled map; nil without one.
const TIniItem* ProjectFileKey(TIniFile* ini)
{
    return FindDocKey(TIniFile::FindSection(ini, DocKey::kMainSection), DocKey::ProjectFile);
}

}  // namespace

int32_t TSlideRandomList::GetSectionIndex(TIniFile* ini, int32_t index)
{
    if (!ini || index < 0)
        return index;
    // Asked for every slide a show reads: a show without a path (no shuffled map) makes no
    // text at all.
    const TIniItem* pathKey = ProjectFileKey(ini);
    if (!pathKey || pathKey->Value().IsEmpty())
        return index;
    const UnicodeString path = TIniItem::GetValue(pathKey);
    if (path.empty())
        return index;
    TSlideMapRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    // Slides past a map's entries (and shows without a map) take their own sections: nothing
    // is stored for them, so a show cannot make the registry grow by asking.
    const auto it = reg.Maps.find(path);
    if (it == reg.Maps.end() || size_t(index) >= it->second.Entries.size())
        return index;
    return it->second.Entries[size_t(index)].SectionIndex;
}

std::vector<TIniSection*> TSlideRandomList::GetSlideSections(TIniFile* ini, int32_t count)
{
    std::vector<TIniSection*> sections;
    if (!ini || count <= 0)
        return sections;
    sections.resize(size_t(count), nullptr);
    const TIniItem* pathKey = ProjectFileKey(ini);
    // A show with a path may have a map: each slide is asked on its own.
    if ((pathKey && !pathKey->Value().IsEmpty()) || !FindSlideSectionsInOneWalk(ini, sections)) {
        for (int32_t i = 0; i < count; ++i)
            sections[size_t(i)] = GetSlideSection(ini, i);
    }
    return sections;
}

TIniSection* TSlideRandomList::GetSlideSection(TIniFile* ini, int32_t index)
{
    if (!ini || index < 0)
        return nullptr;
    const int32_t section = GetSectionIndex(ini, index);
    if (section < 0 || section == INT32_MAX)
        return nullptr;
    return ini->FindSectionNumbered(u"Slide", section + 1);
}

void InitSlideRandomModule()
{
    Randomize();
}

void FinishSlideRandomModule()
{
    TSlideMapRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    reg.Maps.clear();
}

}  // namespace kov
