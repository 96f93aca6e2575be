// qyTypes - small functions and types that everything else uses.
//
// Number texts, GUIDs, a delimiter tokenizer, byte comparison, clamping, unaligned
// reads and writes, integer ranges and the seedable pseudo-random generator.
// Pure functions unless noted; any thread.
#pragma once
#include "SysDefs.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kov {

class TRefObject;

using TDynStringArray = std::vector<UnicodeString>;
using TDynObjectArray = std::vector<TRefObject*>;

struct TPoint {
    int32_t X = 0, Y = 0;
};
struct TSmallPoint {
    int16_t X = 0, Y = 0;
};
// A rectangle of pixels: Left and Top inside, Right and Bottom just outside.
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};
struct TSize {
    int32_t Width = 0, Height = 0;
};

// A run of integers Start .. Start + Length - 1; empty when Length <= 0.
struct TRange {
    int32_t Start = 0;
    int32_t Length = 0;
};

struct TGUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

// Number texts.
UnicodeString IntToStr(int32_t n);
UnicodeString Int64ToStr(int64_t n);
UnicodeString IntToStrPad(int32_t n, int width, char16_t fill);  // longer text stays whole
UnicodeString IntToHex(uint64_t n, int digits);  // upper case, more digits when needed
// Fixed point with `decimals` decimals and "." as point, rounded as the decimal text of the
// value to 15 significant digits rounds half away from zero. With decimals >= 1, trailing zeros
// after the point go, and the point too when nothing follows. Values of 1e15 and more come out
// in exponent form, which is left as it is.
UnicodeString FloatToStrTrim(double x, int decimals);
// The untrimmed fixed-point text of FloatToStrTrim, as ASCII.
std::string FormatFloatFixed(double x, int decimals);

// GUIDs.
void CreateGUID(TGUID& g);  // random (version 4); never fails
UnicodeString GUIDToString(const TGUID& g);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
bool SameGUID(const TGUID& a, const TGUID& b);

bool SameBytes(const void* a, const void* b, size_t len);
// s := count characters of source from 0-based index (clipped to the source).
void CopyChars(UnicodeString& s, const UnicodeString& source, int index, int count);
// Delimiter tokenizer over 1-based positions: false when text is empty or pos is past its end.
// pos < 1 becomes 1; otherwise a delimiter at pos is skipped. token is the text up to the next
// delimiter or the end, and pos is left on that delimiter (or one past the end).
bool NextToken(const UnicodeString& text, int& pos, UnicodeString& token, char16_t delim);

inline int32_t MaxInt32(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t ClampInt32(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
// a * b / c with a 64-bit intermediate, truncated toward zero.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c);
int32_t CeilToInt(float x);

// Unaligned little-endian reads and writes at a byte offset.
inline int32_t ReadInt32(const void* buf, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(buf) + offset, sizeof v);
    return v;
}
inline void* ReadPointer(const void* buf, size_t offset)
{
    void* v;
    std::memcpy(&v, static_cast<const uint8_t*>(buf) + offset, sizeof v);
    return v;
}
inline float ReadSingle(const void* buf, size_t offset)
{
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(buf) + offset, sizeof v);
    return v;
}
inline void WriteInt32(int32_t value, void* buf, size_t offset)
{
    std::memcpy(static_cast<uint8_t*>(buf) + offset, &value, sizeof value);
}
inline void WritePointer(void* value, void* buf, size_t offset)
{
    std::memcpy(static_cast<uint8_t*>(buf) + offset, &value, sizeof value);
}
inline void WriteSingle(float value, void* buf, size_t offset)
{
    std::memcpy(static_cast<uint8_t*>(buf) + offset, &value, sizeof value);
}
inline uint32_t ReadUInt32BE(const void* buf, size_t offset)
{
    const auto* p = static_cast<const uint8_t*>(buf) + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The 8-bit code page that ANSI text of files is read in (Windows-1252); the process's own
// 8-bit text is UTF-8.
uint16_t GetStartupAnsiCodePage();

inline bool PointsEqual(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return {left, top, right, bottom};
}
// The common part of a and b; empty (all zero) when they do not overlap.
inline TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
            a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
    return r.IsEmpty() ? TRect{} : r;
}
inline TPoint SmallPointToPoint(TSmallPoint p) { return {p.X, p.Y}; }
inline void CopyMem(void* dest, const void* source, size_t count)
{
    std::memmove(dest, source, count);
}
inline void ZeroMem(void* p, size_t count) { std::memset(p, 0, count); }
// Result codes of the COM style: failure has the sign bit set.
inline bool Succeeded(int32_t hr) { return hr >= 0; }
inline bool Failed(int32_t hr) { return hr < 0; }

// Ranges.
inline TRange MakeRange(int32_t start, int32_t length) { return {start, length}; }
inline void RangeFromBounds(TRange& r, int32_t first, int32_t last)
{
    r.Start = first;
    r.Length = last - first + 1;
}
inline int32_t RangeLast(const TRange& r) { return r.Start + r.Length - 1; }
inline bool RangeIsEmpty(const TRange& r) { return RangeLast(r) < r.Start; }
bool RangeEqual(const TRange& a, const TRange& b);  // two empty ranges are equal
void RangeIntersect(TRange& a, const TRange& b);   // may become empty
void RangeInclude(TRange& r, int32_t v);           // empty r becomes v..v

// The process-wide pseudo-random generator: a 32-bit linear congruential generator
// (seed * 0x08088405 + 1). Deterministic for a given seed; thread-safe.
void SetRandSeed(uint32_t seed);
uint32_t GetRandSeed();
int32_t Random(int32_t range);  // 0 .. range - 1; 0 when range <= 0
double RandomFloat();           // [0, 1)
void Randomize();               // seeds from the clock

}  // namespace kov
