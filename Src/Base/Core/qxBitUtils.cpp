// qxBitUtils - TBitSet, a resizable set of bits, and bit-counting functions.
#include "qxBitUtils.h"
#include <algorithm>
#include <array>

namespace kov {

namespace {

// Set bits per byte value, computed by the compiler: nothing to build at start-up.
constexpr std::array<uint8_t, 256> MakeBitCountTable()
{
    std::array<uint8_t, 256> t{};
    // The order matters: t[i >> 1] must be filled before t[i]. For 6 the low bit adds 0 to t[3] =
    // 2.
    for (int i = 1; i < 256; ++i)
        t[size_t(i)] = uint8_t((i & 1) + t[size_t(i >> 1)]);
    return t;
}
constexpr std::array<uint8_t, 256> kBitCountTable = MakeBitCountTable();

}  // namespace

TBitSet::TBitSet(int32_t bits)
{
    if (bits > 0)
        SetCount(bits);
}

void TBitSet::Clear()
{
    FSize = 0;
    FData.clear();
    FData.shrink_to_fit();
}

void TBitSet::SetCount(int32_t n)
{
    if (n == FSize)
        return;
    if (n <= 0) {
        Clear();
        return;
    }
    if (n < FSize) {
        // Bits up to the next byte boundary one by one, then whole bytes; the bytes stay.
        int32_t i = n;
        // Stored bits past FSize stay zero, which growth relies on. Going from 20 bits to 5 clears
        // bits 5 to 7, then bytes 1 and 2.
        for (; (i & 7) != 0 && i < FSize; ++i)
            FData[size_t(i) >> 3] &= uint8_t(~(1u << (i & 7)));
        for (size_t b = size_t(i) >> 3; b < FData.size() && int64_t(b) * 8 < FSize; ++b)
            FData[b] = 0;
    } else {
        FData.resize(size_t(n - 1) / 8 + 1, 0);
    }
    FSize = n;
}

void TBitSet::SetBit(int32_t i, bool b)
{
    if (uint32_t(i) >= uint32_t(FSize))
        return;
    const uint8_t mask = uint8_t(1u << (i & 7));
    if (b)
        FData[size_t(i) >> 3] |= mask;
    else
        FData[size_t(i) >> 3] &= uint8_t(~mask);
}

int32_t TBitSet::FindBit(bool value, int32_t start, int32_t len) const
{
    int64_t s = start;
    int64_t l = len;
    // A negative start loses the part of the range before 0: start -3 with len 10 becomes 0 with
    // 7.
    if (s < 0) {
        l += s;
        s = 0;
    }
    const int64_t end = s + std::min<int64_t>(l, int64_t(FSize) - s);
    if (end <= s)
        return int32_t(s);
    const uint8_t skip = value ? 0x00 : 0xFF;
    int64_t i = s;
    for (; i < end && (i & 7) != 0; ++i)
        if (GetBit(int32_t(i)) == value)
            return int32_t(i);
    // A byte equal to skip holds no match, so eight bits pass at once; the last loop searches the
    // first differing byte or the short tail.
    while (end - i >= 8 && FData[size_t(i >> 3)] == skip)
        i += 8;
    for (; i < end; ++i)
        if (GetBit(int32_t(i)) == value)
            return int32_t(i);
    return int32_t(end);
}

int32_t TBitSet::FindLastBit(bool value) const
{
    const uint8_t skip = value ? 0x00 : 0xFF;
    int32_t i = FSize - 1;
    // Single steps end at the top bit of a byte: with 20 bits, 19 to 16 are tested singly, then
    // byte 1 whole.
    for (; i >= 0 && (i & 7) != 7; --i)
        if (GetBit(i) == value)
            return i;
    while (i >= 7 && FData[size_t(i) >> 3] == skip)
        i -= 8;
    for (; i >= 0; --i)
        if (GetBit(i) == value)
            return i;
    return FSize;
}

uint32_t PopCount32(uint32_t x)
{
    // Each two-bit field becomes its own count, then neighbours are added into wider fields. For
    // 0xFFFFFFFF the four bytes end as 8 each, and the multiplication sums them into the top byte:
    // 32.
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return (x * 0x01010101u) >> 24;
}

uint32_t PopCountBytes(uint32_t x)
{
    return uint32_t(kBitCountTable[x & 0xFF]) + kBitCountTable[(x >> 8) & 0xFF] +
           kBitCountTable[(x >> 16) & 0xFF] + kBitCountTable[x >> 24];
}

uint32_t NextPowerOfTwo(uint32_t x)
{
    if (x == 0)
        return 0;
    // Taking one off first lets an exact power map to itself: 8 goes to 7 and back to 8, while 5
    // goes 4, 7, 8.
    --x;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

}  // namespace kov
