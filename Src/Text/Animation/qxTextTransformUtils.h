// qxTextTransformUtils - glyph styles: how one glyph moves while it comes into view.
//
// A glyph animator holds keyframes of six operations (pan, zoom, rotate, centre, opacity, blur)
// over a progress 0 .. 1 with an easing, reads and writes them as glyph-style JSON, and turns a
// progress into the draw record of one glyph. Ten styles are built in; other names are looked
// up through the text seam (the preset store lives in a higher library). Not the text
// animation rules, which deal time out to the glyphs (qxTextTransformer). An animator belongs to
// one thread at a time; the operation table is constant.
#pragma once
#include "SysObj.h"
#include <array>
#include <cstdint>
#include <vector>

namespace kov {

class TJSONItem;

// One operation of the table, index 1 .. 6.
struct TGlyphOpInfo {
    const char16_t* Key;   // name in JSON
    const char16_t* Name;  // caption
    int32_t Index;
    int32_t Components;    // 1 .. 3
    int32_t Value;         // kept for the editor
    int32_t RangeMin, RangeMax;
    const char16_t* Letters;  // component captions; empty means "XYZ"
};

enum : int32_t { goPan = 1, goZoom = 2, goRotate = 3, goCenter = 4, goOpacity = 5, goBlur = 6 };
constexpr int32_t kGlyphOpCount = 6;

// The operation of index 1 .. 6; any other index is a programming error.
const TGlyphOpInfo& GetOpInfo(int32_t index);
// The index of the operation whose Key is key (exactly); false when none.
bool FindOpByKey(const UnicodeString& key, int32_t& index);
// The i-th component caption of op (or of "XYZ" for none); empty past the end.
UnicodeString GetComponentLetter(const TGlyphOpInfo* op, int32_t i);

struct TGlyphVec3 {
    float X = 0, Y = 0, Z = 0;
};

// Where and how one glyph is drawn, in text-image pixels.
struct TGlyphDrawParams {
    float Opacity = 0;         // 0 .. 1
    float X = 0, Y = 0, Z = 0;  // where the glyph's pivot goes
    float PivotX = 0, PivotY = 0;  // pivot inside the glyph image
    TGlyphVec3 AxisX{1, 0, 0}, AxisY{0, 1, 0};
    float Blur = 0;
};

// The record of a glyph at rest at (px, py).
void ResetGlyphDrawParams(TGlyphDrawParams& p, float opacity, float px, float py);

// One keyframe value of one operation.
struct TGlyphParam {
    int32_t TimeIndex = 0;
    TGlyphVec3 Value;
};

class TGlyphAnimator : public TRefObject {
public:
    // Loads style when given; an animator left without keys fades in (an Opacity key 0 at
    // keyframe time 0). style is borrowed for the call.
    explicit TGlyphAnimator(TJSONItem* style = nullptr);

    // Clears everything and reads the glyph-style JSON; bad members take defaults.
    void LoadFromJSON(TJSONItem* style);
    // False (nothing changed) when text is not JSON.
    bool LoadFromJSONText(const UnicodeString& text);
    // The glyph-style JSON; the caller owns it.
    TRef<TJSONItem> ToJSON() const;

    // Adds a key of operation op (1 .. 6) at keyframe number timeIndex after every key whose
    // time is not later; returns it (valid until the next AddKey or load).
    TGlyphParam& AddKey(int32_t op, int32_t timeIndex);
    // The time of a keyframe number: KeyTimes when listed, else 1 above 0 and 0 for 0.
    double KeyTime(int32_t timeIndex) const;

    void SetProgress(double p);
    // The record of a glyph at (px, py) of size (w, h) at the progress last set.
    void ComputeDrawParams(TGlyphDrawParams& out, int32_t px, int32_t py, float w, float h) const;

    // Keys of each operation (index 1 .. 6), in time order.
    std::array<std::vector<TGlyphParam>, kGlyphOpCount + 1> OpLists;
    std::array<TGlyphVec3, kGlyphOpCount + 1> Values;  // current value of each operation
    int32_t KeyCount = 0;
    double Eased = 0;
    double Raw = 0;
    uint8_t Easing = 0;  // 0 linear, 1 ease in, 2 ease out, 3 ease in-out
    std::vector<double> KeyTimes;
    int32_t PhaseIndex = 0;
    bool Reversed = false;  // mirror pans, centres and rotations
    float GlyphAspect = 0;  // width/height of horizontal units; 0: the glyph's own width

private:
    void RebuildActiveOps();
    std::vector<int32_t> FActiveOps;
    bool FDirty = true;
};

// Names of the built-in styles, index 0 .. 9.
constexpr int32_t kBuiltinGlyphStyleCount = 10;
extern const char16_t* const kBuiltinGlyphStyles[kBuiltinGlyphStyleCount];
// The index of a built-in style name (exact), -1 for other names.
int32_t FindBuiltinStyle(const UnicodeString& name);

// Presets other than the built-in styles are asked of the text seam
// (TTextSeam::ReadGlyphStylePreset).

// The JSON of the named style (built in, or a preset), or nothing; styleIndex gets the
// built-in index or -1. The caller owns the result.
TRef<TJSONItem> BuildGlyphStyle(const UnicodeString& name, bool reversed, int32_t& styleIndex);

}  // namespace kov
