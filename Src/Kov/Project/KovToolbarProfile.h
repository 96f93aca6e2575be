// KovToolbarProfile - the tool bar configuration as an ordered list of entries: what the
// main window's "Toolbar.ini", its defaults and the user's ".kovbar" profiles hold.
//
// A configuration has up to four areas, the sections "top-left", "top-right", "bottom-left"
// and "statusbar-left", each with keys "item1", "item2", ... whose values are a tool bar id
// (or "separator" / "spacer"), a comma and a shown flag ("0" hides). Reading stops in a
// section at the first missing number or at a value that is not exactly two fields. Profiles
// are user files: entries are capped and duplicates of a command dropped. Not the bars
// themselves (the main window builds those). Main thread only; plain values.
#pragma once
#include "SysDefs.h"
#include <array>
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;

constexpr int32_t kToolbarAreaCount = 4;
// The sections in the list's order; the last one is the status bar (group 1).
extern const std::array<const char16_t*, kToolbarAreaCount> kToolbarAreas;
// At most this many entries are read from one section.
constexpr int32_t kMaxToolbarAreaItems = 500;

struct TToolbarProfileEntry {
    UnicodeString Name;  // the tool bar id, "separator" or "spacer"
    bool Shown = true;
    int32_t Area = 0;    // index into kToolbarAreas
    bool operator==(const TToolbarProfileEntry&) const = default;
};

// True for "separator" and "spacer" (they are always shown).
bool IsToolbarFiller(const UnicodeString& name);
// 1 for the status bar's area, 0 for the tool bars.
inline int32_t ToolbarAreaGroup(int32_t area) { return area == kToolbarAreaCount - 1 ? 1 : 0; }

// The entries of doc (nil: none), area by area. Hidden separators and spacers are dropped; a
// command that appeared before in the document is dropped again.
std::vector<TToolbarProfileEntry> ReadToolbarProfile(TIniFile* doc);
// Writes the entries into their areas' sections of doc, numbered from 1; the four sections are
// written from scratch, other sections of doc stay.
void WriteToolbarProfile(TIniFile* doc, const std::vector<TToolbarProfileEntry>& entries);
// The profile completed against the defaults: commands the defaults do not have are removed,
// and every command of the defaults the profile lacks is appended to its area, as the
// defaults show it. Separators and spacers stay.
std::vector<TToolbarProfileEntry> MergeToolbarProfile(
    const std::vector<TToolbarProfileEntry>& profile,
    const std::vector<TToolbarProfileEntry>& defaults);

}  // namespace kov
