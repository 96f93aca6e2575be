// qxBitUtils - TBitSet, a resizable set of bits, and bit-counting functions.
//
// Bit i of a set is bit (i mod 8) of byte (i div 8), least significant first. Reading or
// writing outside the set is harmless (false, ignored). Not thread-safe: one thread, or under
// the owner's lock. The free functions are pure.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TBitSet : public TRefObject {
public:
    explicit TBitSet(int32_t bits = 0);  // all clear

    int32_t Size() const { return FSize; }
    void Clear();
    // Resizes to n bits (n <= 0 empties). Bits that leave the set are cleared, so growing
    // again shows them clear.
    void SetCount(int32_t n);
    bool GetBit(int32_t i) const
    {
        return uint32_t(i) < uint32_t(FSize) && (FData[size_t(i) >> 3] >> (i & 7)) & 1;
    }
    void SetBit(int32_t i, bool b);
    // The first index in [start, start + len), clipped to the set, whose bit is value; the
    // end of the clipped range when none (start when the range is empty).
    int32_t FindBit(bool value, int32_t start, int32_t len) const;
    // The last index whose bit is value; Size() when none.
    int32_t FindLastBit(bool value) const;

private:
    int32_t FSize = 0;
    std::vector<uint8_t> FData;
};

// Set bits of x, by parallel counting.
uint32_t PopCount32(uint32_t x);
// Set bits of x, by a table of the bytes.
uint32_t PopCountBytes(uint32_t x);
// The smallest power of two >= x; 0 for 0 and for x above 2^31 (no 32-bit answer).
uint32_t NextPowerOfTwo(uint32_t x);

}  // namespace kov
