// KovShadowStore - the drop-shadow options: the option store that edits shadow keys of one or
// several INI sections at once, and the user's named shadow presets (ShadowOptionsFile,
// "apr_shadows.ini" in the user's settings folder).
//
// The store shows a value that differs between the edited sections as the mixed marker and
// never writes an empty row, so values the user did not set survive. The preset list owns its
// presets; the sections belong to the caller and must outlive the store. Main thread only.
#pragma once
#include "CurvesData.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrameOptionsUtils.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;

// Which shadow the keys belong to; the kind picks the prefix of every key.
enum class TShadowKind : int32_t { Object = 0, ProjectDefault = 1, Comment = 2 };
UnicodeString ShadowKeyPrefix(TShadowKind kind);  // "Shadow", "opt_global_Shadow", "Comment_Shadow"

// Defaults of numbers that do not parse.
constexpr double kDefShadowOpacity = 59, kDefShadowAngle = 45, kDefShadowDistance = 1.5;
constexpr double kDefShadowDistanceEdit = 15, kDefShadowSize = 16;

// The option store of the shadow rows. Row keys (the key field of a row's spec): "ShdColorA"
// (the colour with its alpha, stored as "Color" and "Opacity"), "Opacity", "Angle", "Distance"
// (the row shows ten times the stored value), "Size", "SpreadIndex" and "3DShadow" (unprefixed,
// read only: the object editor writes it).
class TShadowSerializer : public TOptionsStore {
public:
    explicit TShadowSerializer(const UnicodeString& prefix) : Prefix(prefix) {}

    UnicodeString Prefix;
    std::vector<TIniList*> Sections;  // borrowed, edited together
    static constexpr const char16_t* kMixed = u"?";

    // Row to store: an empty text (or the check box's undecided "2") is not written.
    void SaveProp(TOptionsRowAccess& row, bool& stop) override;
    // Store to row: a mixed value shows empty (the check box undecided, "2").
    void LoadProp(TOptionsRowAccess& row, bool& stop) override;
    // key: a row spec ("::Distance:15") or a bare row key. Writes every edited section.
    void WriteValue(const UnicodeString& key, const UnicodeString& value) override;
    // The agreed value of every edited section (a missing key counts as the spec's default),
    // kMixed when two differ, empty without sections.
    UnicodeString ReadValue(const UnicodeString& key) override;
    // Raw access reads the first section and writes all (specs with an empty section only).
    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override;
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override;

private:
    UnicodeString SectionValue(TIniList* section, const UnicodeString& key) const;
};

// One shadow as a preset holds it, in the dialog's units.
struct TDSPresetParams {
    TColor32 Color = 0;  // with its alpha
    double Angle = kDefShadowAngle;
    double Distance = kDefShadowDistanceEdit;  // the dialog's units (ten times the stored one)
    double Size = kDefShadowSize;
    TCurvesData Curve;
};

class TDSPreset : public TRefObject {
public:
    UnicodeString Name;
    TDSPresetParams Params;
};

// One entry of the preset menu.
struct TDSPresetMenuItem {
    UnicodeString Caption;  // a language key for the commands, the name for presets, "-"
    UnicodeString Command;  // "save", "delete", "" for the separator and presets
    int32_t Preset = -1;    // index into Presets for a preset entry
    std::vector<UnicodeString> Submenu;  // the delete entry's names, in order
};

class TDSPresetList : public TRefObject {
public:
    std::vector<TRef<TDSPreset>> Presets;  // owned, in menu order after Sort
    int32_t ItemsCount = 10;               // presets shown in the menu
    TDSPreset* Current = nullptr;          // the last chosen or saved one, or none

    // Every numbered section present whose curve reads, in number order; a bad one is passed
    // over and the rest still load. Clears first. "Count" is not trusted.
    void LoadFromIni(TIniFile& ini);
    // "General" with "Count" and "ItemsCount", then the presets renumbered from 0.
    void SaveToIni(TIniFile& ini) const;
    // A missing or unreadable file gives an empty list; false when the file could not be
    // written.
    void LoadFromFile(const UnicodeString& fileName);
    bool SaveToFile(const UnicodeString& fileName) const;

    // Natural order of the names (digit runs as numbers), stable.
    void Sort();
    // Sorts, then: "save", "delete" with every name (when there are presets), "-", and the
    // first ItemsCount names.
    std::vector<TDSPresetMenuItem> MenuItems();
    // The current preset's name, else "Preset " and the count plus one.
    UnicodeString ProposedName() const;
    // Saves params under name. The current preset's own name (exact case) replaces it once
    // confirmReplace agrees (nil: no); any other name adds a preset. Nil when refused or the
    // name is empty; else the new preset, now current.
    TDSPreset* Save(const UnicodeString& name, const TDSPresetParams& params,
                    const std::function<bool()>& confirmReplace);
    // Removes the preset at index after confirm agrees; false for a bad index or a refusal.
    bool Delete(int32_t index, const std::function<bool()>& confirm);
};

}  // namespace kov
