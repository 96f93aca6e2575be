// qxBiDiUtils - bidirectional levels and visual order of mixed-direction text.
#include "qxBiDiUtils.h"
#include "qyExceptions.h"
#include <algorithm>
#include <array>
#include <string>

namespace kov {

namespace {

struct TBiDiClassRange {
    char16_t First;
    char16_t Last;
    uint8_t Class;
};

// The short table the controls need: Latin, Latin-1 and Cyrillic letters, Hebrew, Arabic, the
// digits, a few separators and the explicit codes. Everything else is a neutral.
constexpr TBiDiClassRange kBiDiClassRanges[] = {
    {u'A', u'Z', bdL},           {u'a', u'z', bdL},           {0x00C0, 0x00F6, bdL},
    {0x00F9, 0x02A8, bdL},       {0x0401, 0x044F, bdL},       {0x0451, 0x045C, bdL},
    {u'!', u'!', bdON},          {u',', u',', bdCS},          {u'.', u'/', bdCS},
    {0x202F, 0x202F, bdCS},      {u'0', u'9', bdEN},          {u' ', u' ', bdWS},
    {0x0300, 0x037F, bdNSM},     {0x0591, 0x05F4, bdR},       {0x0621, 0x064A, bdAL},
    {0x066E, 0x06D3, bdAL},      {0x064B, 0x0652, bdNSM},     {0x0660, 0x0669, bdAN},
    {0x06F0, 0x06F9, bdAN},      {0x202A, 0x202A, bdLRE},     {0x202B, 0x202B, bdRLE},
    {0x202C, 0x202C, bdPDF},     {0x202D, 0x202D, bdLRO},     {0x202E, 0x202E, bdRLO},
};

constexpr std::array<uint8_t, 65536> MakeBiDiClassTable()
{
    std::array<uint8_t, 65536> table{};  // all ON
    for (const TBiDiClassRange& r : kBiDiClassRanges)
        for (uint32_t c = r.First; c <= r.Last; ++c)
            table[c] = r.Class;
    return table;
}

constexpr std::array<uint8_t, 65536> kBiDiClassTable = MakeBiDiClassTable();

// Clips a 1-based range to the text; gives the 0-based bounds [from, to).
void ClipTextRange(const UnicodeString& text, int start, int count, size_t& from, size_t& to)
{
    const int64_t first = std::max<int64_t>(int64_t(start) - 1, 0);
    const int64_t last = std::min<int64_t>(int64_t(start) - 1 + std::max(count, 0),
                                           int64_t(text.size()));
    from = size_t(std::min<int64_t>(first, int64_t(text.size())));
    to = size_t(std::max<int64_t>(last, int64_t(from)));
}

void CheckRunRange(size_t size, int pos, int count)
{
    KOV_ASSERT_MSG(pos >= 0 && count >= 0 && int64_t(pos) + count <= int64_t(size),
                   "bidi record range outside the array");
}

// --- explicit levels ------------------------------------------------------------------------

// Gives the characters their embedding levels and applies overrides; recurses into every
// embedding. Returns the number of characters consumed (a nested call's closing PDF included).
int ResolveExplicit(TBiDiRun* runs, int count, int level, uint8_t overrideClass, bool nested)
{
    int i = 0;
    for (; i < count; ++i) {
        const uint8_t cls = runs[i].BiDiType;
        if (cls == bdLRE || cls == bdLRO || cls == bdRLE || cls == bdRLO) {
            const bool toLeft = cls == bdLRE || cls == bdLRO;
            const int newLevel = toLeft ? GreaterEven(level) : GreaterOdd(level);
            runs[i].BiDiType = bdBN;
            if (newLevel > kMaxBiDiLevel) {
                runs[i].Level = uint16_t(level);
                continue;
            }
            runs[i].Level = uint16_t(newLevel);
            const uint8_t inner = cls == bdLRO ? bdL : cls == bdRLO ? bdR : bdON;
            i += ResolveExplicit(runs + i + 1, count - i - 1, newLevel, inner, true);
            continue;
        }
        runs[i].Level = uint16_t(level);
        if (cls == bdPDF) {
            runs[i].BiDiType = bdBN;
            if (nested)
                return i + 1;
            continue;
        }
        if (overrideClass != bdON && cls != bdBN)
            runs[i].BiDiType = overrideClass;
    }
    return i;
}

// --- weak types -----------------------------------------------------------------------------

// States of the weak pass.
enum : uint8_t {
    wsXA, wsXR, wsXL, wsAO, wsRO, wsLO, wsRT, wsLT, wsCN, wsRA,
    wsRE, wsLA, wsLE, wsAC, wsRC, wsRS, wsLC, wsLS, wsRET, wsLET,
};

// Actions: bits 8..11 a class for the deferred characters, bits 0..3 a class for this one
// (1 ON, 2 EN, 3 AN, 4 R, 5 L, 0 none); 0xF0 counts this one into the deferred run.
enum : uint16_t {
    waNone = 0x000, waInc = 0x0F0,
    waSetN = 0x001, waSetE = 0x002, waSetA = 0x003, waSetR = 0x004, waSetL = 0x005,
    waRunN = 0x100, waRunA = 0x300, waRunNInc = 0x1F0,
    waRunNSetN = 0x101, waRunNSetE = 0x102, waRunNSetR = 0x104, waRunNSetL = 0x105,
    waRunESetE = 0x202, waRunASetA = 0x303, waRunLSetL = 0x505,
};

constexpr uint8_t kWeakCodeClass[6] = {bdON, bdON, bdEN, bdAN, bdR, bdL};  // [0] unused

// Columns: ON, L, R, AN, EN, AL, NSM, CS, ES, ET.
constexpr uint8_t kWeakState[20][10] = {
    /* XA  */ {wsAO, wsXL, wsXR, wsCN, wsCN, wsXA, wsXA, wsAO, wsAO, wsAO},
    /* XR  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsXR, wsRO, wsRO, wsRT},
    /* XL  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsXL, wsLO, wsLO, wsLT},
    /* AO  */ {wsAO, wsXL, wsXR, wsCN, wsCN, wsXA, wsAO, wsAO, wsAO, wsAO},
    /* RO  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRO, wsRO, wsRO, wsRT},
    /* LO  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLO, wsLO, wsLO, wsLT},
    /* RT  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRT, wsRO, wsRO, wsRT},
    /* LT  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLT, wsLO, wsLO, wsLT},
    /* CN  */ {wsAO, wsXL, wsXR, wsCN, wsCN, wsXA, wsCN, wsAC, wsAO, wsAO},
    /* RA  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRA, wsRC, wsRO, wsRT},
    /* RE  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRE, wsRS, wsRS, wsRET},
    /* LA  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLA, wsLC, wsLO, wsLT},
    /* LE  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLE, wsLS, wsLS, wsLET},
    /* AC  */ {wsAO, wsXL, wsXR, wsCN, wsCN, wsXA, wsAO, wsAO, wsAO, wsAO},
    /* RC  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRO, wsRO, wsRO, wsRT},
    /* RS  */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRO, wsRO, wsRO, wsRT},
    /* LC  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLO, wsLO, wsLO, wsLT},
    /* LS  */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLO, wsLO, wsLO, wsLT},
    /* RET */ {wsRO, wsXL, wsXR, wsRA, wsRE, wsXA, wsRET, wsRO, wsRO, wsRET},
    /* LET */ {wsLO, wsXL, wsXR, wsLA, wsLE, wsXA, wsLET, wsLO, wsLO, wsLET},
};

constexpr uint16_t kWeakAction[20][10] = {
    /* XA  */ {waNone, waNone, waNone, waNone, waSetA, waSetR, waSetR, waSetN, waSetN, waSetN},
    /* XR  */ {waNone, waNone, waNone, waNone, waSetE, waSetR, waSetR, waSetN, waSetN, waInc},
    /* XL  */ {waNone, waNone, waNone, waNone, waSetL, waSetR, waSetL, waSetN, waSetN, waInc},
    /* AO  */ {waNone, waNone, waNone, waNone, waSetA, waSetR, waSetN, waSetN, waSetN, waSetN},
    /* RO  */ {waNone, waNone, waNone, waNone, waSetE, waSetR, waSetN, waSetN, waSetN, waInc},
    /* LO  */ {waNone, waNone, waNone, waNone, waSetL, waSetR, waSetN, waSetN, waSetN, waInc},
    /* RT  */ {waRunN, waRunN, waRunN, waRunN, waRunESetE, waRunNSetR, waInc, waRunNSetN,
               waRunNSetN, waInc},
    /* LT  */ {waRunN, waRunN, waRunN, waRunN, waRunLSetL, waRunNSetR, waInc, waRunNSetN,
               waRunNSetN, waInc},
    /* CN  */ {waNone, waNone, waNone, waNone, waSetA, waSetR, waSetA, waInc, waSetN, waSetN},
    /* RA  */ {waNone, waNone, waNone, waNone, waSetE, waSetR, waSetA, waInc, waSetN, waInc},
    /* RE  */ {waNone, waNone, waNone, waNone, waSetE, waSetR, waSetE, waInc, waInc, waSetE},
    /* LA  */ {waNone, waNone, waNone, waNone, waSetL, waSetR, waSetA, waInc, waSetN, waInc},
    /* LE  */ {waNone, waNone, waNone, waNone, waSetL, waSetR, waSetL, waInc, waInc, waSetL},
    /* AC  */ {waRunN, waRunN, waRunN, waRunA, waRunASetA, waRunNSetR, waRunNSetN, waRunNSetN,
               waRunNSetN, waRunNSetN},
    /* RC  */ {waRunN, waRunN, waRunN, waRunA, waRunNSetE, waRunNSetR, waRunNSetN, waRunNSetN,
               waRunNSetN, waRunNInc},
    /* RS  */ {waRunN, waRunN, waRunN, waRunN, waRunESetE, waRunNSetR, waRunNSetN, waRunNSetN,
               waRunNSetN, waRunNInc},
    /* LC  */ {waRunN, waRunN, waRunN, waRunA, waRunNSetL, waRunNSetR, waRunNSetN, waRunNSetN,
               waRunNSetN, waRunNInc},
    /* LS  */ {waRunN, waRunN, waRunN, waRunN, waRunLSetL, waRunNSetR, waRunNSetN, waRunNSetN,
               waRunNSetN, waRunNInc},
    /* RET */ {waNone, waNone, waNone, waNone, waSetE, waSetR, waSetE, waSetN, waSetN, waSetE},
    /* LET */ {waNone, waNone, waNone, waNone, waSetL, waSetR, waSetL, waSetN, waSetN, waSetL},
};

// Gives the deferred characters before position end their class; boundary neutrals among them
// keep theirs (the neutral pass passes over them).
void SetDeferredRun(TBiDiRun* runs, int end, int length, uint8_t cls)
{
    for (int i = end - 1; i >= end - length && i >= 0; --i)
        if (runs[i].BiDiType != bdBN)
            runs[i].BiDiType = cls;
}

void ResolveWeak(TBiDiRun* runs, int count, int paragraphLevel)
{
    uint8_t state = IsOdd(paragraphLevel) ? wsXR : wsXL;
    int deferred = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t cls = runs[i].BiDiType;
        if (cls == bdBN) {
            // A boundary neutral in front of an embedding stands for its start and takes the
            // embedding's direction; any other only rides along in a deferred run.
            if (i + 1 < count && runs[i + 1].Level != paragraphLevel &&
                runs[i + 1].BiDiType != bdBN) {
                const int next = runs[i + 1].Level;
                if (next > paragraphLevel)
                    runs[i].Level = uint16_t(next);
                cls = EmbeddingDirection(next);
                runs[i].BiDiType = cls;
            } else {
                // Only a run that has started grows: counting a leading boundary neutral would
                // let a later deferred class overwrite the strong character before the run.
                if (deferred > 0)
                    ++deferred;
                continue;
            }
        }
        if (cls == bdS || cls == bdWS || cls == bdB) {
            cls = bdON;
            runs[i].BiDiType = cls;
        }
        KOV_ASSERT_MSG(cls < bdBN, "Invalid charecter state");
        const uint16_t action = kWeakAction[state][cls];
        const uint16_t runCode = (action >> 8) & 0xF;
        if (runCode != 0) {
            SetDeferredRun(runs, i, deferred, kWeakCodeClass[runCode]);
            deferred = 0;
        }
        const uint16_t ownCode = action & 0xF;
        if (ownCode != 0)
            runs[i].BiDiType = kWeakCodeClass[ownCode];
        if ((action & 0xF0) == 0xF0)
            ++deferred;
        state = kWeakState[state][cls];
    }
    // The end of the range closes a pending run as the paragraph's direction would: separators
    // and terminators left waiting after a number become neutrals.
    if (deferred > 0) {
        const uint16_t action = kWeakAction[state][EmbeddingDirection(paragraphLevel)];
        const uint16_t runCode = (action >> 8) & 0xF;
        if (runCode != 0)
            SetDeferredRun(runs, count, deferred, kWeakCodeClass[runCode]);
    }
    for (int i = count - 1; i >= 1 && runs[i].BiDiType == bdCS; --i)
        runs[i].BiDiType = bdON;
}

// --- neutrals -------------------------------------------------------------------------------

enum : uint8_t { nsR, nsL, nsRN, nsLN, nsA, nsNA };

// Actions: bits 0..3 a class for this character (1 L, 2 R), bits 4..7 a class for the deferred
// run (1 L, 2 R, 3 the embedding direction), 0x100 counts this one into the run.
enum : uint16_t { naNone = 0, naL = 1, naLn = 0x10, naRn = 0x20, naEn = 0x30, naLnL = 0x11,
                  naIn = 0x100 };

// Columns: ON, L, R, AN, EN.
constexpr uint16_t kNeutralAction[6][5] = {
    /* R  */ {naIn, naNone, naNone, naNone, naNone},
    /* L  */ {naIn, naNone, naNone, naNone, naL},
    /* RN */ {naIn, naEn, naRn, naRn, naRn},
    /* LN */ {naIn, naLn, naEn, naEn, naLnL},
    /* A  */ {naIn, naNone, naNone, naNone, naL},
    /* NA */ {naIn, naEn, naRn, naRn, naEn},
};

constexpr uint8_t kNeutralState[6][5] = {
    /* R  */ {nsRN, nsL, nsR, nsR, nsR},
    /* L  */ {nsLN, nsL, nsR, nsA, nsL},
    /* RN */ {nsRN, nsL, nsR, nsR, nsR},
    /* LN */ {nsLN, nsL, nsR, nsA, nsL},
    /* A  */ {nsNA, nsL, nsR, nsA, nsL},
    /* NA */ {nsNA, nsL, nsR, nsA, nsL},
};

uint8_t NeutralRunClass(uint16_t action, int level)
{
    switch ((action >> 4) & 0xF) {
    case 1:
        return bdL;
    case 2:
        return bdR;
    case 3:
        return EmbeddingDirection(level);
    default:
        return bdON;
    }
}

void ResolveNeutrals(TBiDiRun* runs, int count, int paragraphLevel)
{
    uint8_t state = IsOdd(paragraphLevel) ? nsR : nsL;
    int deferred = 0;
    int level = paragraphLevel;
    for (int i = 0; i < count; ++i) {
        const uint8_t cls = runs[i].BiDiType;
        if (cls == bdBN) {
            if (deferred > 0)
                ++deferred;
            continue;
        }
        if (cls > bdEN)
            AssertFailed("Value of Runs[APos + i].BiDiType is Incorect " + std::to_string(i),
                         __FILE__, __LINE__);
        const uint16_t action = kNeutralAction[state][cls];
        const uint8_t runClass = NeutralRunClass(action, level);
        if (runClass != bdON) {
            SetDeferredRun(runs, i, deferred, runClass);
            deferred = 0;
        }
        if ((action & 0xF) != 0)
            runs[i].BiDiType = uint8_t(action & 0xF);
        if (action & naIn)
            ++deferred;
        state = kNeutralState[state][cls];
        level = runs[i].Level;
    }
    const uint8_t eor = EmbeddingDirection(level);
    const uint8_t runClass = NeutralRunClass(kNeutralAction[state][eor], level);
    if (runClass != bdON)
        SetDeferredRun(runs, count, deferred, runClass);
}

// --- implicit levels ------------------------------------------------------------------------

void ResolveImplicit(TBiDiRun* runs, int count)
{
    for (int i = 0; i < count; ++i) {
        TBiDiRun& r = runs[i];
        const bool odd = IsOdd(r.Level);
        switch (r.BiDiType) {
        case bdL:
            r.Level += odd ? 1 : 0;
            break;
        case bdR:
            r.Level += odd ? 0 : 1;
            break;
        case bdAN:
        case bdEN:
            r.Level += odd ? 1 : 2;
            break;
        default:
            break;
        }
    }
}

}  // namespace

uint8_t BiDiClassOf(char16_t c)
{
    return kBiDiClassTable[c];
}

int ClassRuns(const UnicodeString& text, int Start, int Count, const TBiDiRunEvent& OnRun)
{
    if (!OnRun)
        return 0;
    size_t from = 0, to = 0;
    ClipTextRange(text, Start, Count, from, to);
    size_t runStart = from;
    uint8_t runClass = bdL;  // marks at the very start join a left-to-right run
    for (size_t i = from; i < to; ++i) {
        const uint8_t cls = kBiDiClassTable[text[i]];
        if (cls == bdNSM || cls == runClass)
            continue;
        if (i > runStart) {
            const TBiDiRunInfo info{0, runClass, runClass};
            OnRun(int(runStart) + 1, int(i - runStart), info);
        }
        runStart = i;
        runClass = cls;
    }
    if (to > runStart)
        OnRun(int(runStart) + 1, int(to - runStart), TBiDiRunInfo{0, runClass, runClass});
    return Count;
}

int BaseLevel(const UnicodeString& text, int Start, int Count)
{
    size_t from = 0, to = 0;
    ClipTextRange(text, Start, Count, from, to);
    for (size_t i = from; i < to; ++i) {
        const uint8_t cls = kBiDiClassTable[text[i]];
        if (cls == bdL)
            return 0;
        if (cls == bdR || cls == bdAL)
            return 1;
    }
    return 0;
}

int BaseLevelOfRuns(std::span<const TBiDiRun> Runs, int APos, int Count)
{
    CheckRunRange(Runs.size(), APos, Count);
    for (int i = APos; i < APos + Count; ++i) {
        const uint8_t cls = Runs[size_t(i)].BiDiType;
        if (cls == bdL)
            return 0;
        if (cls == bdR || cls == bdAL)
            return 1;
    }
    return 0;
}

bool IsRightToLeftText(const UnicodeString& text, int Start, int Count)
{
    return BaseLevel(text, Start, Count) == 1;
}

bool IsOdd(int level)
{
    return (level & 1) != 0;
}

int GreaterOdd(int level)
{
    return IsOdd(level) ? level + 2 : level + 1;
}

int GreaterEven(int level)
{
    return IsOdd(level) ? level + 1 : level + 2;
}

uint8_t EmbeddingDirection(int level)
{
    return IsOdd(level) ? bdR : bdL;
}

int ResolveLevels(std::span<TBiDiRun> Runs, int APos, int Count, int Kind)
{
    CheckRunRange(Runs.size(), APos, Count);
    int level = 0;
    uint8_t overrideClass = bdON;
    switch (Kind) {
    case 1:
        level = 2;
        break;
    case 2:
        level = 1;
        break;
    case 3:
        level = 2;
        overrideClass = bdL;
        break;
    case 4:
        level = 1;
        overrideClass = bdR;
        break;
    default:
        level = BaseLevelOfRuns(Runs, APos, Count);
        break;
    }
    TBiDiRun* runs = Runs.data() + APos;
    ResolveExplicit(runs, Count, level, overrideClass, false);
    ResolveWeak(runs, Count, level);
    ResolveNeutrals(runs, Count, level);
    ResolveImplicit(runs, Count);
    return Count;
}

int ReorderLine(std::span<const TBiDiRun> Runs, int APos, int Count, std::span<int> Order)
{
    CheckRunRange(Runs.size(), APos, Count);
    KOV_ASSERT_MSG(Order.size() >= size_t(Count), "bidi order array too short");
    int highest = 0;
    for (int k = 0; k < Count; ++k) {
        Order[size_t(k)] = APos + k;
        highest = std::max<int>(highest, Runs[size_t(APos + k)].Level);
    }
    for (int l = highest; l >= 1; --l) {
        int k = 0;
        while (k < Count) {
            if (Runs[size_t(APos + k)].Level < l) {
                ++k;
                continue;
            }
            int end = k;
            while (end < Count && Runs[size_t(APos + end)].Level >= l)
                ++end;
            std::reverse(Order.begin() + k, Order.begin() + end);
            k = end;
        }
    }
    return Count;
}

int RunOverride(TBiDiRunInfo info)
{
    if (info.BaseClass == bdR || info.BaseClass == bdAL)
        return info.RunClass == bdL ? 3 : 0;
    return info.RunClass == bdR ? 4 : 0;
}

}  // namespace kov
