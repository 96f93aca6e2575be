// Fuzz target: any bytes as a ".kovbar" tool bar profile. Reading never raises, every entry
// names an area and is never a hidden filler, a command shows at most once, writing and
// reading again gives the same entries, and completing against a fixed set of defaults keeps
// only known commands and every default.
#include "FuzzCommon.h"
#include "KovToolbarProfile.h"
#include "qxIni.h"
#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    auto stream = fuzz::FuzzStream(data, size);
    if (!doc->LoadFromStream(stream.Get()))
        return 0;
    const std::vector<TToolbarProfileEntry> entries = ReadToolbarProfile(doc.Get());
    std::set<UnicodeString> commands;
    for (const TToolbarProfileEntry& e : entries) {
        if (e.Area < 0 || e.Area >= kToolbarAreaCount)
            fuzz::FuzzFail("an entry outside the areas");
        if (IsToolbarFiller(e.Name) ? !e.Shown : !commands.insert(e.Name).second)
            fuzz::FuzzFail("a hidden filler or a repeated command");
    }
    if (entries.size() > size_t(kToolbarAreaCount * kMaxToolbarAreaItems))
        fuzz::FuzzFail("more entries than the cap");
    auto again = New<TIniFile>();
    WriteToolbarProfile(again.Get(), entries);
    if (ReadToolbarProfile(again.Get()) != entries)
        fuzz::FuzzFail("writing and reading changed the entries");
    const std::vector<TToolbarProfileEntry> defaults = {
        {u"newproject", true, 0}, {u"publish", true, 1}, {u"zoom", false, 3}};
    const auto merged = MergeToolbarProfile(entries, defaults);
    std::set<UnicodeString> names;
    for (const TToolbarProfileEntry& e : merged)
        if (!IsToolbarFiller(e.Name) && !names.insert(e.Name).second)
            fuzz::FuzzFail("a command twice after merging");
    if (names != std::set<UnicodeString>{u"newproject", u"publish", u"zoom"})
        fuzz::FuzzFail("merging kept an unknown command or lost a default");
    return 0;
}
