// qxByteStringUtils - code points of UTF-8 bytes, their comparison and hash, and a sort
// driven by callbacks.
//
// The routines under the byte strings: decoding one code point, comparing UTF-8 ranges with
// each other and with UTF-16 text (exact and ignoring case), the string hash shared by the INI
// engine, the name maps and the byte strings, writing a decimal integer into a buffer, and a
// sort that sees the data only through compare and swap callbacks. Nothing here allocates.
// Pure functions; any thread.
//
// Byte arrays are spans with 0-based positions; a range [pos, end) is cut to the data (end
// beyond the size counts as the size, a negative pos as 0). UTF-16 parts take a 1-based start
// (below 1 counts as 1) and a count cut at the text's end.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <span>
#include <type_traits>

namespace kov {

// The code point of an invalid sequence; compares as -1, below every real code point.
inline constexpr uint32_t kInvalidCodePoint = 0xFFFFFFFF;

// Writes the decimal text of value at pos (negative pos counts as 0) and returns the bytes
// written; when they would pass min(limit, buffer size), writes nothing and returns minus
// their number.
int32_t IntToBuffer(int32_t value, std::span<uint8_t> buffer, int32_t pos, int32_t limit);

// Decodes the sequence at pos and advances pos past it. Returns kInvalidCodePoint (pos past
// the end of the data, a stray continuation byte, a sequence cut off or broken); joins a high
// surrogate with a low surrogate that follows as its own sequence. Overlong forms pass, and
// 5- and 6-byte forms may give values above U+10FFFF.
uint32_t DecodeUTF8Char(std::span<const uint8_t> data, int32_t& pos);

// Compare a[aPos, aEnd) with b[bPos, bEnd) code point by code point: the difference of the
// first code points that differ (an invalid sequence counts as -1), else 1, -1 or 0 as only
// the first, only the second or neither has code points left. Callers use only the sign.
int32_t CompareUTF8(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t aPos,
                    int32_t aEnd, int32_t bPos, int32_t bEnd);
// The same after case folding.
int32_t CompareUTF8Text(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t aPos,
                        int32_t aEnd, int32_t bPos, int32_t bEnd);
// a[aPos, aEnd) against count characters of s from start; surrogate pairs are one code point.
int32_t CompareUTF8Unicode(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                           const UnicodeString& s, int32_t start, int32_t count);
int32_t CompareUTF8UnicodeText(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                               const UnicodeString& s, int32_t start, int32_t count);
// The same against the whole of s.
int32_t CompareUTF8UnicodeText(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                               std::u16string_view s);

// The string hash. One step: h + b, then minus h rotated left by 13 (modulo 2^32).
inline uint32_t HashStep(uint32_t h, uint8_t b)
{
    h += b;
    return h - ((h << 13) | (h >> 19));
}
// Mixes data[pos, end) into seed.
uint32_t HashBytes(uint32_t seed, std::span<const uint8_t> data, int32_t pos, int32_t end);
// Mixes the system's UTF-8 bytes of one code point (beyond the BMP: its two surrogates);
// a value above U+10FFFF leaves h as it is.
uint32_t HashCodePoint(uint32_t h, uint32_t codePoint);
// Hashes of text: a UTF-16 text and its UTF-8 form give the same value, and so do a character
// beyond the BMP written in 4 bytes and as two 3-byte surrogates. Invalid sequences add
// nothing. The Text forms fold case first.
uint32_t HashUTF8(std::span<const uint8_t> data, int32_t pos, int32_t end);
uint32_t HashUTF8Text(std::span<const uint8_t> data, int32_t pos, int32_t end);
uint32_t HashUnicode(const UnicodeString& s, int32_t start, int32_t count);
uint32_t HashUnicodeTextPart(const UnicodeString& s, int32_t start, int32_t count);
uint32_t HashUnicodeText(std::u16string_view s);

// Compare(i, j) < 0 when item i sorts before item j; Swap(i, j) exchanges two items in the
// caller's storage. Each is a code pointer with its context (the callable it calls), borrowed:
// the callables must outlive every use of the record.
struct TSortCallbacks {
    int32_t (*CompareCode)(void* context, int32_t i, int32_t j) = nullptr;
    void* CompareContext = nullptr;
    void (*SwapCode)(void* context, int32_t i, int32_t j) = nullptr;
    void* SwapContext = nullptr;

    int32_t Compare(int32_t i, int32_t j) const { return CompareCode(CompareContext, i, j); }
    void Swap(int32_t i, int32_t j) const { SwapCode(SwapContext, i, j); }
};

// Fills the record from two callables (lambdas, function objects) that it borrows:
//   SortByCallbacks(MakeSortCallbacks(compare, swap), 0, count - 1);
template <class C, class S>
TSortCallbacks MakeSortCallbacks(C&& compare, S&& swap)
{
    using CT = std::remove_reference_t<C>;
    using ST = std::remove_reference_t<S>;
    TSortCallbacks cb;
    cb.CompareCode = [](void* c, int32_t i, int32_t j) -> int32_t {
        return (*static_cast<CT*>(c))(i, j);
    };
    cb.CompareContext = const_cast<void*>(static_cast<const void*>(&compare));
    cb.SwapCode = [](void* c, int32_t i, int32_t j) { (*static_cast<ST*>(c))(i, j); };
    cb.SwapContext = const_cast<void*>(static_cast<const void*>(&swap));
    return cb;
}

// Sorts lo..hi (both inclusive): the selection sort below 17 items, else the quicksort with a
// depth limit of 32, which hands deep parts to the heap sort. Not stable.
void SortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi);
// Stable bidirectional bubble sort for nearly sorted data; returns the swaps made.
int32_t ShakerSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi);
// The stages of SortByCallbacks, callable on their own.
void SelectionSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi);
void HeapSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi);
void QuickSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi, int32_t depthLimit);

}  // namespace kov
