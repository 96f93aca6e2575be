// qxKovObjectFilters - colour filters of keyframes: the filter base, the generators, their
// registry by block name and the option descriptors of the filter panel.
//
// A filter never touches an image: it rewrites a colour lookup table (a 32-bit A8R8G8B8 bitmap
// that starts as the identity mapping) which the drawer's colour-grade texture applies. A
// filter is bound to its "Filter" block of the project document, which stays the stored truth;
// the filter caches the parameters read from it. The same base carries the keyframe modifiers,
// which reshape times and values through Evaluate. One thread at a time; the registry is
// filled at start-up and read-only afterwards.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniObject;
class TSysBitmap;

// The side of the identity tables: 32 steps per channel for the three-dimensional table.
constexpr int32_t kColorTableSize = 32;
// Filters per keyframe chain and chain members walked; further blocks are ignored.
constexpr int32_t kMaxFilterChain = 64;

// An option of a filter as the filter panel shows it.
struct TFilterParamInfo {
    // Modifiers describe their parameters with the same bytes, adding 0 (text) and 2 (float).
    enum : uint8_t { pkText = 0, pkNumber = 1, pkFloat = 2, pkColor = 3, pkChoice = 4 };
    TByteString Key;
    UnicodeString Caption;
    uint8_t Kind = pkNumber;
    double Min = 0, Max = 0, Default = 0;
    std::vector<UnicodeString> Values;    // choices: the stored texts
    std::vector<UnicodeString> Captions;  // choices: what the panel shows
};

class TObjectFilter : public TRefObject {
public:
    TByteString Id;               // the block's "id"
    TIniObject* Node = nullptr;   // the block; not owned
    TObjectFilter* Next = nullptr;  // the rest of the chain, owned
    int64_t Revision = 0;          // the block's "$rev"
    int64_t LoadedRevision = 0;    // Revision + 1 once the parameters were read
    UnicodeString DisplayName;
    bool NotApplicable = false;  // reading the parameters failed
    bool Disabled = false;       // the block's "Disable"
    bool GroupLevel = false;     // a modifier of a whole group: PostInterpolate runs
    bool Applies = false;        // a modifier of values: Evaluate runs

    void Dispose() override;  // releases the rest of the chain
    // Rewrites rows 0..rows-1 (width pixels each) of a table; the base does nothing.
    virtual void ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows);
    virtual double Evaluate(double value);  // the base returns the value
    virtual void PostInterpolate(int32_t keyFrameIndex, double t);
    // Reads the parameters from Node; false when they cannot be used.
    virtual bool LoadSettings() = 0;
    // 2: each channel on its own (a one-dimensional table); 3: channels mixed (3D table).
    virtual int32_t GetKind() const;
    virtual int32_t GetParamCount() const;
    // The option descriptors, captions in the current interface language.
    virtual void GetParamInfos(std::vector<TFilterParamInfo>& infos) const;
    virtual void GetCaption(UnicodeString& text) const;
    // The stored text of option index (the caption for choices); empty out of range.
    virtual void GetParamText(UnicodeString& text, int32_t index) const;
    // 0: nothing changed (or index out of range); 1: changed, "$rev" bumped.
    virtual int32_t SetParamText(int32_t index, const UnicodeString& text);

    // Binds to a block. A filter that already has an id binds only to the block of that id and
    // revision (false otherwise, nothing changed); a new one takes (or makes) the block's id.
    // The parameters are read again when the revision differs from the one last read.
    bool Bind(TIniObject* block);
    bool IsStateOn() const;
    void SetState(bool on);
    // Revision + 1, written to "$rev" (only the field without a block).
    void BumpRevision();

    // The chain's members that are enabled and have Applies set evaluate the value, the last
    // member first (the order in which they were added).
    static void ApplyToTime(TObjectFilter* first, double& t);
    static void ApplyToValue(TObjectFilter* first, double& value);
    // PostInterpolate of every enabled member with GroupLevel set, the last first.
    static void AfterInterpolation(TObjectFilter* first, int32_t keyFrameIndex, double t);

protected:
    // Number and colour options: the key made when missing and replaced when its text
    // differs; choices select the value of the last caption equal to text.
    int32_t SetParamTextBase(int32_t index, const UnicodeString& text);
};

using TFilterClass = TObjectFilter* (*)();

// The linear per-channel mapping v' = trunc(v * k + d), and the base of brightness/contrast
// and inversion.
class TLinearGenerator : public TObjectFilter {
public:
    double K = 1;
    double D = 0;  // in 0..255 units
    void ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows) override;
    bool LoadSettings() override;  // "k" and "d" (d in 0..1)
};

class TBrightContrastGenerator : public TLinearGenerator {
public:
    bool LoadSettings() override;
    int32_t GetParamCount() const override;
    void GetParamInfos(std::vector<TFilterParamInfo>& infos) const override;
};

class TInvertColor : public TLinearGenerator {
public:
    bool LoadSettings() override;
};

class TLevelsGenerator : public TObjectFilter {
public:
    double Low = 0, High = 255, Gamma = 1;
    void ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows) override;
    bool LoadSettings() override;
    int32_t GetParamCount() const override;
    void GetParamInfos(std::vector<TFilterParamInfo>& infos) const override;
};

// Tints towards a colour by the pixel's luminance.
class TColorizationGenerator : public TObjectFilter {
public:
    double Amount = 1;  // 0..1
    uint32_t Color = 0; // A8R8G8B8
    void ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows) override;
    bool LoadSettings() override;
    int32_t GetKind() const override;
    int32_t GetParamCount() const override;
    void GetParamInfos(std::vector<TFilterParamInfo>& infos) const override;
    // With a "Preset": the caption and the preset's name.
    void GetCaption(UnicodeString& text) const override;
    // A change also drops the block's "Preset" and answers 2.
    int32_t SetParamText(int32_t index, const UnicodeString& text) override;

protected:
    // The target of channel value v of pixel (r, g, b) for colour channel c.
    virtual int32_t Target(int32_t c, int32_t v, int32_t lum) const;
    virtual int32_t Blend(int32_t v, int32_t a, int32_t target) const;
};

// Multiplies each channel by the colour.
class TColorMultiply : public TColorizationGenerator {
protected:
    int32_t Target(int32_t c, int32_t v, int32_t lum) const override;
    int32_t Blend(int32_t v, int32_t a, int32_t target) const override;
};

// Multiplies each channel by twice the colour.
class TDoubleColorMultiply : public TColorizationGenerator {
protected:
    int32_t Target(int32_t c, int32_t v, int32_t lum) const override;
};

class THSLGenerator : public TObjectFilter {
public:
    int32_t Hue = 0, Sat = 0, Light = 0;  // steps on the 0..255 scale
    void ApplyToTable(TSysBitmap& table, int32_t width, int32_t rows) override;
    bool LoadSettings() override;
    int32_t GetKind() const override;
    int32_t GetParamCount() const override;
    void GetParamInfos(std::vector<TFilterParamInfo>& infos) const override;
};

// A registry entry.
class TFilterInfo : public TRefObject {
public:
    TFilterInfo* Next = nullptr;  // owned
    UnicodeString Name;           // the block name
    UnicodeString Caption;        // empty: the name
    TFilterClass Class = nullptr;
    void Dispose() override;
};

// The colour presets of the colorisation kinds: name (translated in section "ColorCorrect")
// and colour text; "Custom" has none.
struct TColorPreset {
    const char16_t* Name;
    const char* Color;
};
extern const TColorPreset kColorizationPresets[4];

// Puts a kind in front of the registry.
void RegisterFilter(TFilterClass cls, const UnicodeString& name, const UnicodeString& caption);
// The first registered kind named like the block (ignoring case), bound to it; empty when no
// kind has that name.
TRef<TObjectFilter> CreateFilter(TIniObject* block);

// Chain helpers. A chain is owned from its first member.
int32_t GetChainKind(TObjectFilter* first);  // the largest kind of the enabled members, or 0
// The enabled members, the last first, rewrite the table.
void ApplyChainToTable(TObjectFilter* first, TSysBitmap& table, int32_t width, int32_t rows);
TObjectFilter* ReverseChain(TObjectFilter* first);  // the new first
// Cuts the chain after its first member and returns the rest (the caller owns it).
TObjectFilter* DetachNext(TObjectFilter*& first);
// filter->Next := next (filter takes over the caller's reference to next; a previous Next is
// released).
void LinkNext(TObjectFilter* filter, TObjectFilter* next);
// key := Id + decimal Revision (empty without a filter); true when the key changed.
bool UpdateStateKey(const TObjectFilter* filter, TByteString& key);
// The sum of the chain's revisions as decimal text; empty below 1.
TByteString ChainKey(TObjectFilter* first);

// A new identity table for a chain kind: 256 x 16 pixels for kind 2 (pixel x of every row is
// grey x); 32 x 1024 for kind 3, pixel (x, y) holding red step x, green step y mod 32 and blue
// step y div 32, step i being (i * 255 + 15) div 31. Alpha 255. The caller owns it.
TRef<TSysBitmap> MakeIdentityColorTable(int32_t kind);

// Start-up: registers the named kinds; the end releases the registry.
void InitObjectFiltersModule();
void FinishObjectFiltersModule();

}  // namespace kov
