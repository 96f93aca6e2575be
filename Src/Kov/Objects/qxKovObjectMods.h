// qxKovObjectMods - keyframe modifiers: expressions that reshape a group's progress T or a
// parameter's value, bound from the "Mod" blocks of keyframe blocks.
//
// A modifier compiles its block's "fn" once (qxCalc) and runs it for every frame without
// allocating; the names of an expression bind at compile time: the function table, the T of a
// group, "value" (the number being transformed), a parameter key of the block (a constant) or
// the current value of another parameter. Modifiers live in the keyframe's modifier slots and
// chains (qxKovObjectProps) and are reused on a reload while their block's "id" and "$rev" stay.
// Not the colour filters (qxKovObjectFilters), which share the chain base. One thread at a time,
// the owner of the document.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include "qxCalc.h"
#include "qxCalcUtils.h"
#include "qxKovObjectFilters.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

class TIniObject;
class TKovKeyFrame;
class TKovObjectProps;

// The longest "fn" a modifier compiles, in UTF-8 bytes.
constexpr int32_t kMaxModifierExpression = 256;
// Parameter descriptions read per modifier ("pcount" beyond is cut).
constexpr int32_t kMaxModifierParams = 256;

// The T of a group's current segment.
class TTimeGetter : public TCalcFunc {
public:
    // props must outlive the getter (its programs live in the props' keyframes).
    TTimeGetter(TKovObjectProps* props, int32_t group);
    void Calc(CalcStack& stack) override;
    TKovObjectProps* const Props;  // not owned
    const int32_t Group;
};

// The current value of a parameter, as computed so far in the running pass.
class TFieldGetter : public TCalcFunc {
public:
    TFieldGetter(TKovObjectProps* props, int32_t param);
    void Calc(CalcStack& stack) override;
    TKovObjectProps* const Props;  // not owned
    const int32_t Param;
};

// The identifiers of a props for expressions, in source[start, start + length): with wantGroup
// a group name (ignoring case) gives a TTimeGetter; without, a parameter's expression name
// ("Pos.X", "Opacity") gives a TFieldGetter. Empty for anything else. The props must outlive
// what is returned.
TRef<TCalcFunc> ResolveObjectIdentifier(TKovObjectProps* props, std::string_view source,
                                        int32_t start, int32_t length, bool wantGroup);
using TOwnerResolver = TRef<TCalcFunc> (*)(TKovObjectProps* props, std::string_view source,
                                           int32_t start, int32_t length, bool wantGroup);

// A "dst" text: a group with ".T" (TFlag), a group with a final point (settings only), or a
// parameter's expression name. Param is -1 for the group forms.
struct TModifierTarget {
    int32_t Group = -1;
    int32_t Param = -1;
    bool TFlag = false;
};
// False (nothing a modifier can act on) for any other text, a bare group name included.
bool ParseModifierTarget(const UnicodeString& text, TModifierTarget& target);

// A parameter description of a modifier ("pinfo" keys).
struct ModifierParamInfo {
    enum : uint8_t { ptString = 0, ptInt, ptFloat, ptColor, ptCombo };
    TByteString Id;          // the key holding the value
    UnicodeString Caption;
    uint8_t Type = ptString;
    double Range[3] = {0, 100, 0};  // Int and Float; their meaning is the editor's
    std::vector<UnicodeString> Values;    // left empty by modifiers
    std::vector<UnicodeString> Captions;  // left empty by modifiers
};

class TKovObjectMod : public TObjectFilter {
public:
    CalcProgram Program;
    CalcStack Stack;  // reused by every evaluation
    TRef<TValueGetter> ValueGetter;  // "value"; made on first use
    TByteString Target;              // the "dst" text
    int32_t Group = 0;
    TOwnerResolver OwnerResolver = nullptr;
    TKovObjectProps* OwnerProps = nullptr;  // not owned
    bool TFlag = false;

    void Dispose() override;
    // The program's single result for value; 0 when the run fails, leaves other than one value
    // or there is no program (an invalid or empty expression).
    double Evaluate(double value) override;
    // Compiles "fn" for modifiers that transform a number; settings-only modifiers answer true.
    bool LoadSettings() override;
    int32_t GetKind() const override;  // 1: a value filter
    int32_t GetParamCount() const override;
    // Kind is the description's type (0 String, 1 Int, 2 Float, 3 Color, 4 Combo); Min, Max and
    // Default are the three range numbers.
    void GetParamInfos(std::vector<TFilterParamInfo>& infos) const override;
    void GetCaption(UnicodeString& text) const override;
    // The inherited write; a change drops "Preset" and answers one more.
    int32_t SetParamText(int32_t index, const UnicodeString& text) override;

    // The descriptions, read from the block once for the life of the modifier.
    const std::vector<ModifierParamInfo>& ParamInfos() const;
    // The compiler's resolver for this modifier's names (source[start, start + length)).
    TRef<TCalcFunc> ResolveIdentifier(std::string_view source, int32_t start, int32_t length);
    // The error of the last failed compile (kCalcNoError otherwise) and its detail.
    int32_t CompileError = kCalcNoError;
    std::string CompileErrorDetail;

private:
    void LoadParamInfos() const;
    mutable std::vector<ModifierParamInfo> FInfos;
    mutable bool FInfosLoaded = false;
};

// Binds the "Mod" children of a keyframe's block into its modifier slots (reusing modifiers
// whose block is unchanged, releasing the rest), sets its Smooth, and lets the owner recompute
// its modifier ranges. Called by the keyframe's load.
void BindKeyFrameModifiers(TKovKeyFrame& frame);

}  // namespace kov
