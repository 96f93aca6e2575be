// qxTextTransformer - text animation rules: glyphs appear and disappear one after another.
//
// Fed the glyphs of a per-glyph text image (size, position, line, word), it reads its settings
// from JSON, deals the time of an "in" phase at the start and an "out" phase at the end of its
// time range to lines, words and glyphs in configurable orders and groups, and for any time
// gives every glyph a draw record (a glyph animator moves each glyph through its share). Not a
// renderer. A transformer belongs to one thread at a time.
#pragma once
#include "qxTextTransformUtils.h"
#include <cstdint>
#include <vector>

namespace kov {

class TJSONItem;

struct TIntRange {
    int32_t First = 0;
    int32_t Count = 0;
};

// The most groups a rule deals to; larger counts in settings are cut to it.
constexpr int32_t kMaxAnimateGroups = 64;
// The highest line or word index a glyph may carry.
constexpr int32_t kMaxTextUnitIndex = 1 << 22;

struct TGlyphTimeRange {
    double Start = 0, End = 0, Inverse = 0;
};

struct TGlyphTransform {
    int32_t Id = 0;
    float Width = 0, Height = 0;
    int32_t PosX = 0, PosY = 0;
    int32_t Word = 0, IndexInWord = 0, Line = 0, IndexInLine = 0;
    TGlyphTimeRange TimeRanges[2];
    double Progress[2] = {1.0, 0.0};
};

struct TAnimateOrderParams {
    uint8_t Dir = 0;  // 0 forward, 1 backward, 2 centre outwards, 3 both ends inwards, 4 all
    float Time = 0;   // fraction of the phase one unit takes
};

struct TAnimateRule {
    uint8_t Kind = 0;  // 0 glyph "gl", 1 word "wd", 2 line "ln"
    bool Enabled = false;
    uint8_t Split = 0;
    std::vector<TAnimateOrderParams> Groups;
};

struct TAnimatePhase {
    int32_t Index = 0;
    int32_t StyleIndex = -1;
    bool OutForward = false;
    double Duration = 0;
    std::vector<TAnimateRule> Rules;  // in distribution order: line, word, glyph
    TRef<TGlyphAnimator> Animator;
    bool Active = false;
};

class TTextTransformer : public TRefObject {
public:
    // Takes settings (the default settings when empty).
    explicit TTextTransformer(TRef<TJSONItem> settings = {});
    void Dispose() override;

    void AddGlyph(float width, float height, int32_t x, int32_t y, int32_t line, int32_t word);
    void SetTimeRange(double start, double end);
    void Distribute();
    bool IsInTimeRange(float t) const { return TimeStart <= t && t <= TimeEnd; }
    void SetTime(float t);

    int32_t GlyphCount() const { return int32_t(Glyphs.size()); }

    std::vector<TGlyphTransform> Glyphs;
    std::vector<TGlyphDrawParams> GlyphParams;
    std::vector<TIntRange> LineRanges, WordRanges;
    TRef<TJSONItem> Options;
    double TimeStart = 0, TimeEnd = 0, TimeScale = 0;
    double CurrentTime;
    int32_t Mod = 0;
    TAnimatePhase Phases[2];

private:
    void SetupPhase(int32_t k);
    void DistributeRange(int32_t k, size_t rule, int32_t first, int32_t count, double t0,
                         double t1);
    void SetGlyphRange(int32_t k, TGlyphTransform& g, double start, double end);
};

// The settings text parsed with its durations scaled; a new transformer (bad text gives the
// default settings).
TRef<TTextTransformer> CreateTextTransformer(const UnicodeString& settings, double factor);
// Multiplies "in.dur" and "out.dur" (where above 0) by factor when it is above 0 and not 1.
void ScaleDurations(TJSONItem* settings, double factor);
// A new JSON object describing the phase; the caller owns it.
TRef<TJSONItem> PhaseToJSON(const TAnimatePhase& phase);

UnicodeString KindCaption(int32_t kind);
UnicodeString KindKey(int32_t kind);
UnicodeString PhaseKey(bool in);
int32_t KindBit(int32_t kind);

}  // namespace kov
