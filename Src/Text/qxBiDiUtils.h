// qxBiDiUtils - bidirectional levels and visual order of mixed left-to-right and right-to-left
// text, for captions, edits and memos.
//
// Plain routines over caller-owned arrays of per-character records: a short class table, the
// resolution of explicit embeddings and overrides, weak types, neutrals and implicit levels, and
// the visual order of one line. Not a full paragraph engine: paragraph splitting, mirrored glyphs
// and the trailing-whitespace rule are left to the callers. (Shaping has its own bidi pass inside
// the text library; this one serves the controls.) The class table is a constant; every routine
// may run on any thread.
//
// Texts are addressed from a 1-based start (as the controls count characters); record arrays
// from a 0-based position. An index outside an array trips the assertion.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <functional>
#include <span>

namespace kov {

// Bidirectional classes (the standard's names).
enum : uint8_t {
    bdON = 0,
    bdL = 1,
    bdR = 2,
    bdAN = 3,
    bdEN = 4,
    bdAL = 5,
    bdNSM = 6,
    bdCS = 7,
    bdES = 8,
    bdET = 9,
    bdBN = 10,
    bdS = 11,
    bdWS = 12,
    bdB = 13,
    bdRLO = 14,
    bdRLE = 15,
    bdLRO = 16,
    bdLRE = 17,
    bdPDF = 18,
};

// The class of one UTF-16 code unit.
uint8_t BiDiClassOf(char16_t c);

// One character's resolution record.
struct TBiDiRun {
    uint16_t Level = 0;
    uint8_t BiDiType = bdON;
};

// What the class-run callback gets; 32 bits.
struct TBiDiRunInfo {
    uint16_t Word = 0;
    uint8_t RunClass = bdON;
    uint8_t BaseClass = bdON;
};
static_assert(sizeof(TBiDiRunInfo) == 4);

// Position (1-based), length and information of one run.
using TBiDiRunEvent = std::function<void(int pos, int len, TBiDiRunInfo info)>;

// Splits Count code units of text from Start (1-based) into runs of one class and calls OnRun
// for each, in order, with the information (0, class, class). A non-spacing mark continues the
// current run; marks at the very start form a run of class L. Returns Count, or 0 when OnRun is
// empty. The range is clipped to the text.
int ClassRuns(const UnicodeString& text, int Start, int Count, const TBiDiRunEvent& OnRun);

// 1 when the first character of class L, R or AL in the range is R or AL; 0 when it is L or
// there is none. The range (Start 1-based) is clipped to the text.
int BaseLevel(const UnicodeString& text, int Start, int Count);
// The same over the BiDiType values of Runs[APos .. APos + Count - 1].
int BaseLevelOfRuns(std::span<const TBiDiRun> Runs, int APos, int Count);

// True when the first strong character of the range (Start 1-based) is right-to-left (Hebrew or
// Arabic letters); false when it is left-to-right or there is none.
bool IsRightToLeftText(const UnicodeString& text, int Start, int Count);

bool IsOdd(int level);
int GreaterOdd(int level);           // the next odd level above
int GreaterEven(int level);          // the next even level above
uint8_t EmbeddingDirection(int level);  // bdR for odd levels, bdL for even

// The highest embedding level; deeper embeddings are ignored.
constexpr int kMaxBiDiLevel = 62;

// Resolves Level and BiDiType of Runs[APos .. APos + Count - 1] in place; the caller fills
// BiDiType from the class table first. Kind: 1 paragraph level 2, 2 level 1, 3 level 2 with a
// left-to-right override, 4 level 1 with a right-to-left override, anything else the level of
// the first strong character (0 or 1). Returns Count.
int ResolveLevels(std::span<TBiDiRun> Runs, int APos, int Count, int Kind);

// Fills Order[k] (k = 0 .. Count - 1) with the array position of the character shown at visual
// position k, from the levels of Runs[APos ..]. Order needs Count entries. Returns Count.
int ReorderLine(std::span<const TBiDiRun> Runs, int APos, int Count, std::span<int> Order);

// The direction code that keeps a run in the direction of its class against a paragraph of the
// base class: 3 (left-to-right override) for an L run in a right-to-left paragraph, 4
// (right-to-left override) for an R run in any other, else 0.
int RunOverride(TBiDiRunInfo info);

}  // namespace kov
