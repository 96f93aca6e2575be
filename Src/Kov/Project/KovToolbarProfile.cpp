// KovToolbarProfile - the tool bar configuration as an ordered list of entries.
#include "KovToolbarProfile.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <set>

namespace kov {

// An entry's Area is an index into this array, and ToolbarAreaGroup takes the last index for the
// status bar, so the order matters.
const std::array<const char16_t*, kToolbarAreaCount> kToolbarAreas = {
    u"top-left", u"top-right", u"bottom-left", u"statusbar-left"};

bool IsToolbarFiller(const UnicodeString& name)
{
    return name == u"separator" || name == u"spacer";
}

std::vector<TToolbarProfileEntry> ReadToolbarProfile(TIniFile* doc)
{
    std::vector<TToolbarProfileEntry> entries;
    if (!doc)
        return entries;
    // Shared by all areas: the first mention of a command wins, even a hidden one, and a later
    // mention in another area is dropped.
    std::set<UnicodeString> seen;
    for (int32_t area = 0; area < kToolbarAreaCount; ++area) {
        TIniSection* section = TIniFile::FindSection(doc, kToolbarAreas[size_t(area)]);
        if (!section || section == doc)
            continue;
        for (int32_t n = 1; n <= kMaxToolbarAreaItems; ++n) {
            TIniItem* key = TIniList::FindKey(section, u"item" + IntToStr(n));
            if (!key)
                break;
            const UnicodeString value = TIniItem::GetValue(key);
            const size_t comma = value.find(u',');
            // Exactly one comma is required: "open,1" is read, while "open" or "open,1,2" ends
            // this area. The next areas are still read.
            if (comma == UnicodeString::npos || value.find(u',', comma + 1) != UnicodeString::npos)
                break;
            const UnicodeString name = Trim(value.substr(0, comma));
            // Only "0" hides; an empty or unknown flag shows the entry.
            const bool shown = Trim(value.substr(comma + 1)) != u"0";
            if (IsToolbarFiller(name)) {
                if (!shown)
                    continue;
            } else if (name.empty() || !seen.insert(name).second) {
                continue;  // a command shows once
            }
            entries.push_back({name, shown, area});
        }
    }
    return entries;
}

void WriteToolbarProfile(TIniFile* doc, const std::vector<TToolbarProfileEntry>& entries)
{
    if (!doc)
        return;
    // Only the four areas are written from scratch: the document may hold the main window's
    // other bars, which this list does not edit.
    for (const char16_t* area : kToolbarAreas)
        if (TIniSection* section = TIniFile::FindSection(doc, area); section && section != doc)
            Free(section);
    // Each area counts for itself, so entries of different areas may be mixed in the list and
    // still get numbers without gaps.
    std::array<int32_t, kToolbarAreaCount> counters{};
    for (const TToolbarProfileEntry& e : entries) {
        if (e.Area < 0 || e.Area >= kToolbarAreaCount)
            continue;
        const int32_t n = ++counters[size_t(e.Area)];
        // A filler is written as shown whatever its flag, since ReadToolbarProfile would drop a
        // hidden one.
        doc->WriteString(kToolbarAreas[size_t(e.Area)], u"item" + IntToStr(n),
                         e.Name + (e.Shown || IsToolbarFiller(e.Name) ? u",1" : u",0"));
    }
}

std::vector<TToolbarProfileEntry> MergeToolbarProfile(
    const std::vector<TToolbarProfileEntry>& profile,
    const std::vector<TToolbarProfileEntry>& defaults)
{
    std::set<UnicodeString> known, present;
    for (const TToolbarProfileEntry& e : defaults)
        if (!IsToolbarFiller(e.Name))
            known.insert(e.Name);
    std::vector<TToolbarProfileEntry> merged;
    for (const TToolbarProfileEntry& e : profile) {
        // The insert runs only for a known command and fails on a repeat, so the first mention is
        // kept. Fillers skip both tests.
        if (!IsToolbarFiller(e.Name) && (!known.count(e.Name) || !present.insert(e.Name).second))
            continue;
        merged.push_back(e);
    }
    // Fillers of the defaults are not added: they have no identity by which to tell that the
    // profile lacks them.
    for (const TToolbarProfileEntry& d : defaults) {
        if (IsToolbarFiller(d.Name) || present.count(d.Name))
            continue;
        present.insert(d.Name);
        // After the last entry of its area, so the areas stay in order.
        auto at = merged.end();
        // Finds the first entry of a later area: with areas 0, 0, 2 and a default of area 1, the
        // new entry goes before the 2. This relies on the profile being in area order, as
        // ReadToolbarProfile returns it.
        for (auto it = merged.begin(); it != merged.end(); ++it)
            if (it->Area > d.Area) {
                at = it;
                break;
            }
        // Inserting can invalidate the vector's iterators, so the place is searched anew for each
        // default.
        merged.insert(at, d);
    }
    return merged;
}

}  // namespace kov
