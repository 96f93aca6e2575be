// qxByteString - the system's compact text value (TByteString) and its builder.
//
// A TByteString is UTF-8 text in a shared, reference-counted byte array with 0-based byte
// positions. Copies share the array; no operation ever writes into an array another byte
// string may hold, so byte strings behave as immutable values that are cheap to copy and may
// be read from any thread (the reference count is atomic; one variable is not to be written
// by two threads at once). TByteStringBuilder is a growable buffer, owned by one thread, in
// which byte strings are assembled and then handed over without a copy.
//
// Ranges: every operation that takes a position and a count clips them to the data (a
// negative position counts as 0, a count is cut at the end, a count of 0 or less selects
// nothing); kWholeRest (2147483647) as a count means all the rest. Positions in UTF-16 texts
// are 1-based, as everywhere in the system. Raw byte arrays are spans: their High is
// size() - 1. Parsers never fail: invalid text gives the default.
#pragma once
#include "SysDefs.h"
#include "qyExceptions.h"
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace kov {

struct TCharSet;
struct TGUID;

// A count that means "all the rest".
constexpr int32_t kWholeRest = 0x7FFFFFFF;
// The longest byte string or builder content; growing past it raises EByteStringTooLong.
constexpr int32_t kMaxByteStringLength = 0x7FFFFF00;

KOV_EXCEPTION(EByteStringTooLong, TCommonException)

// The shared array behind byte strings and builders: a count of holders, the capacity and
// then the bytes. Only this module makes and frees them.
struct TByteArrayBlock {
    std::atomic<int32_t> Refs;
    int32_t Capacity;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// Short texts (up to kByteStringInline bytes) live inside the value itself; longer ones in a
// shared array that copies reference. Either way a copy is a 16-byte value copy, plus one atomic
// step for a shared array.
constexpr int32_t kByteStringInline = 15;

class TByteString {
public:
    constexpr TByteString() noexcept = default;
    TByteString(const TByteString& o) noexcept
        : FBlock(o.FBlock), FOffset(o.FOffset), FLength(o.FLength)
    {
        if (FLength > 0)
            FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    TByteString(TByteString&& o) noexcept
        : FBlock(o.FBlock), FOffset(o.FOffset), FLength(o.FLength)
    {
        o.FBlock = nullptr;
        o.FOffset = o.FLength = 0;
    }
    ~TByteString()
    {
        if (FLength > 0)
            ReleaseBlock(FBlock);
    }
    TByteString& operator=(const TByteString& o) noexcept
    {
        Assign(o);
        return *this;
    }
    TByteString& operator=(TByteString&& o) noexcept
    {
        if (this != &o) {
            if (FLength > 0)
                ReleaseBlock(FBlock);
            FBlock = o.FBlock;
            FOffset = o.FOffset;
            FLength = o.FLength;
            o.FBlock = nullptr;
            o.FOffset = o.FLength = 0;
        }
        return *this;
    }

    // Access.
    int32_t Length() const
    {
        return FLength < 0 ? int32_t((uint32_t(FLength) >> 24) & 0x7F) : FLength;
    }
    bool IsEmpty() const { return FLength == 0; }
    // The Length() bytes (no terminator). Valid while this value is neither changed nor gone.
    const uint8_t* Data() const
    {
        return FLength > 0 ? FBlock->Bytes() + FOffset : reinterpret_cast<const uint8_t*>(this);
    }
    std::span<const uint8_t> Bytes() const { return {Data(), size_t(Length())}; }
    // The byte at pos; pos must lie within 0 .. Length - 1 (the caller's duty).
    uint8_t GetByte(int32_t pos) const
    {
        KOV_ASSERT(uint32_t(pos) < uint32_t(Length()));
        return Data()[pos];
    }
    // min(count, Length - max(pos, 0)), never below 0.
    int32_t ClampCount(int32_t pos, int32_t count) const
    {
        if (pos < 0)
            pos = 0;
        const int32_t rest = Length() - pos;
        if (rest <= 0 || count <= 0)
            return 0;
        return count < rest ? count : rest;
    }
    // Both hold the very same array: one is a copy of the other. Two empty strings count as
    // the same, and so do two equal short texts, which are held in the value itself.
    bool SameArray(const TByteString& o) const;

    // Setting.
    void Assign(const TByteString& o) noexcept;  // shares o's array
    void Clear() noexcept;
    // A copy of data[pos, pos + count), clipped to the span.
    void SetBytes(std::span<const uint8_t> data, int32_t pos = 0, int32_t count = kWholeRest);
    // A copy of count bytes at buffer.
    void SetBuffer(const void* buffer, int32_t count);
    // The UTF-8 form of count characters of s from 1-based start.
    void SetUnicode(const UnicodeString& s, int32_t start = 1, int32_t count = kWholeRest);
    void SetInt(int32_t value);
    // Fixed-point text with `decimals` decimals, trailing zeros and a bare point removed.
    void SetFloat(double value, int32_t decimals);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
    void SetGUID(const TGUID& value);
    // Decimal texts of values[start, start + n) joined by separator, n = min(count,
    // values.size() - start); empty when nothing is selected.
    void SetIntArray(std::span<const int32_t> values, int32_t start, int32_t count,
                     uint8_t separator);
    void SetFloatArray(std::span<const double> values, int32_t decimals, int32_t start,
                       int32_t count, uint8_t separator);

    // The selected bytes. The whole string without forceCopy shares the array; any other
    // selection, and a forced copy, is a fresh array; an empty selection gives an empty
    // string.
    TByteString Copy(int32_t pos, int32_t count, bool forceCopy = false) const;
    // The selected bytes, sharing this string's array even for a part of it (no copy). The
    // part keeps the whole array alive: use it for many short-lived parts of one text (a
    // loader's names and values), Copy for a small part that outlives a big text.
    TByteString Slice(int32_t pos, int32_t count) const;
    // Copies min(count, buffer.size() - bufferPos, Length - pos) bytes into buffer at
    // bufferPos (negative positions count as 0); returns the number copied, 0 when none.
    int32_t CopyToBuffer(int32_t pos, int32_t count, std::span<uint8_t> buffer,
                         int32_t bufferPos) const;
    // The UTF-16 form of the selected bytes. Bytes that are no valid UTF-8 (text from a
    // damaged file) become U+FFFD; this never raises.
    UnicodeString ToUnicode(int32_t pos = 0, int32_t count = kWholeRest) const;

    // Comparison and hashing, by code point. The whole string is compared with the selected
    // bytes of the other side; results are negative, 0 or positive.
    bool SameBytes(const TByteString& other, int32_t pos = 0, int32_t count = kWholeRest) const;
    bool SameBuffer(std::span<const uint8_t> data, int32_t pos = 0,
                    int32_t count = kWholeRest) const;
    int32_t Compare(const TByteString& other, int32_t pos = 0, int32_t count = kWholeRest) const;
    int32_t CompareText(const TByteString& other, int32_t pos = 0,
                        int32_t count = kWholeRest) const;
    int32_t CompareBuffer(std::span<const uint8_t> data, int32_t pos = 0,
                          int32_t count = kWholeRest) const;
    // Against count characters of s from 1-based start.
    int32_t CompareUnicode(const UnicodeString& s, int32_t start = 1,
                           int32_t count = kWholeRest) const;
    int32_t CompareUnicodeText(const UnicodeString& s, int32_t start = 1,
                               int32_t count = kWholeRest) const;
    // The selected bytes against part of s.
    int32_t CompareUnicodeRange(int32_t pos, int32_t count, const UnicodeString& s,
                                int32_t start, int32_t sCount) const;
    int32_t CompareUnicodeTextRange(int32_t pos, int32_t count, const UnicodeString& s,
                                    int32_t start, int32_t sCount) const;
    // First position >= pos (pos must not be negative) whose byte is in / not in the set;
    // Length when none.
    int32_t FindInSet(int32_t pos, const TCharSet& set) const;
    int32_t SkipInSet(int32_t pos, const TCharSet& set) const;
    uint32_t Hash(int32_t pos = 0, int32_t count = kWholeRest) const;
    uint32_t HashIgnoreCase(int32_t pos = 0, int32_t count = kWholeRest) const;

    // Number parsing of the selected bytes: leading blanks (0x20, 0x08) and one sign, then
    // digits only; 0 or the default when invalid.
    int32_t ToInt(int32_t pos = 0, int32_t count = kWholeRest) const
    {
        return ToIntDef(0, pos, count);
    }
    int32_t ToIntDef(int32_t def, int32_t pos = 0, int32_t count = kWholeRest) const;
    int64_t ToInt64(int32_t pos = 0, int32_t count = kWholeRest) const
    {
        return ToInt64Def(0, pos, count);
    }
    int64_t ToInt64Def(int64_t def, int32_t pos = 0, int32_t count = kWholeRest) const;
    // Digits with at most one "." and an optional exponent ("E" or "e" and a decimal integer).
    double ToFloat(int32_t pos = 0, int32_t count = kWholeRest) const
    {
        return ToFloatDef(0, pos, count);
    }
    double ToFloatDef(double def, int32_t pos = 0, int32_t count = kWholeRest) const;
    // Hexadecimal digits only (no blanks, no prefix); an empty selection gives 0.
    uint32_t HexToInt(int32_t pos = 0, int32_t count = kWholeRest) const
    {
        return HexToIntDef(0, pos, count);
    }
    uint32_t HexToIntDef(uint32_t def, int32_t pos = 0, int32_t count = kWholeRest) const;
    // The selection is exactly the one byte "1".
    bool IsOne(int32_t pos = 0, int32_t count = kWholeRest) const;
    // Exactly "0" gives false, exactly "1" true, anything else def.
    bool ToBoolDef(bool def, int32_t pos = 0, int32_t count = kWholeRest) const;

private:
    friend class TByteStringBuilder;
    // Drops one holder of b; the last one frees it. A single holder needs no atomic step:
    // nobody else can add one.
    static void ReleaseBlock(TByteArrayBlock* b) noexcept
    {
        if (b->Refs.load(std::memory_order_acquire) == 1 ||
            b->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            std::free(b);
    }
    bool IsInline() const { return FLength < 0; }
    // Takes over a block holding one reference for this string (length > 0).
    void AdoptBlock(TByteArrayBlock* b, int32_t length) noexcept;
    // Holds count bytes (1..kByteStringInline) in the value itself; `readable` bytes may be
    // read at `bytes`. The bytes may lie inside this value.
    void SetInline(const uint8_t* bytes, int32_t count, int32_t readable) noexcept;

    // Three forms, told apart by FLength: 0 empty (FBlock null); above 0 a part of a shared
    // array; below 0 inline: the bytes fill the value from its start and the top byte of
    // FLength (the value's last byte) is 0x80 + the length.
    TByteArrayBlock* FBlock = nullptr;
    int32_t FOffset = 0;
    int32_t FLength = 0;
};

static_assert(sizeof(TByteString) == kByteStringInline + 1 &&
                  std::endian::native == std::endian::little,
              "the inline form's length byte is the top byte of FLength");

// The value that clears others.
inline const TByteString EmptyByteString{};

using TByteStringArray = std::vector<TByteString>;

// A growable buffer in which byte strings are assembled. Insert positions of -1, or beyond
// the count, append. Every insert returns the position where its bytes start. Growing past
// kMaxByteStringLength raises EByteStringTooLong.
class TByteStringBuilder {
public:
    TByteStringBuilder() = default;
    TByteStringBuilder(const TByteStringBuilder&) = delete;
    TByteStringBuilder& operator=(const TByteStringBuilder&) = delete;
    TByteStringBuilder(TByteStringBuilder&& o) noexcept;
    TByteStringBuilder& operator=(TByteStringBuilder&& o) noexcept;
    ~TByteStringBuilder();

    // A fresh zeroed buffer of `capacity` bytes when the capacity differs, else the built
    // bytes are zeroed; the count becomes 0. A capacity of 0 or less lets go of the buffer.
    void Reset(int32_t capacity);
    int32_t GetCount() const { return FBuffer ? FCount : 0; }
    int32_t Capacity() const { return FBuffer ? FBuffer->Capacity : 0; }
    // The built bytes; null without a buffer. Valid until the next change.
    const uint8_t* Data() const { return FBuffer ? FBuffer->Bytes() : nullptr; }
    uint8_t* Data() { return FBuffer ? FBuffer->Bytes() : nullptr; }

    // Makes room for n bytes at pos and returns where the room starts. The new bytes take
    // fill when it is 0..255; otherwise they are left for the caller to overwrite.
    int32_t InsertSpace(int32_t pos, int32_t n, int32_t fill);
    int32_t InsertBytes(int32_t pos, const TByteString& source, int32_t sourcePos = 0,
                        int32_t count = kWholeRest);
    int32_t InsertRaw(int32_t pos, std::span<const uint8_t> data, int32_t sourcePos = 0,
                      int32_t count = kWholeRest);
    int32_t AppendByte(uint8_t b)
    {
        if (FBuffer && FCount < FBuffer->Capacity) {
            FBuffer->Bytes()[FCount] = b;
            return FCount++;
        }
        const int32_t p = InsertSpace(-1, 1, -1);
        FBuffer->Bytes()[p] = b;
        return p;
    }
    // The UTF-8 form of count characters of s from 1-based start.
    int32_t InsertUnicode(int32_t pos, const UnicodeString& s, int32_t start = 1,
                          int32_t count = kWholeRest);
    int32_t InsertInt(int32_t pos, int32_t value);
    int32_t InsertInt64(int32_t pos, int64_t value);
    int32_t InsertFloat(int32_t pos, double value, int32_t decimals);
    // Exactly `digits` upper-case hexadecimal digits of value, most significant first.
    int32_t InsertHex(int32_t pos, uint32_t value, int32_t digits);
    int32_t InsertGUID(int32_t pos, const TGUID& value);
    // Removes n bytes at pos; returns the number removed (0 without a buffer, for pos < 0,
    // pos >= count or n < 1).
    int32_t Delete(int32_t pos, int32_t n);

    // A copy of the selected built bytes.
    TByteString GetBytes(int32_t pos = 0, int32_t count = kWholeRest) const;
    UnicodeString ToUnicode(int32_t pos = 0, int32_t count = kWholeRest) const;
    // Hands the built bytes over (no copy) and leaves the builder without a buffer.
    TByteString Build();

private:
    void Grow(int64_t needed);
    TByteArrayBlock* FBuffer = nullptr;
    int32_t FCount = 0;
};

}  // namespace kov
