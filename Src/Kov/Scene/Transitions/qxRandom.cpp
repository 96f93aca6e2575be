// qxRandom - hash and linear congruential generators, MD5.
#include "qxRandom.h"
#include "qxStringUtils.h"
#include "qyClock.h"
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

namespace kov {

namespace {

// Turns seeds into repeatable number streams. The hash generator runs its seed and a counter
// through MD5 and folds the digest to 32 bits, so those two numbers are its whole state and can be
// saved and restored as text. In the base class integers come from floats and floats from
// integers, so a subclass supplies one and inherits the other. The linear congruential functions
// instead step one process-wide seed. MD5 itself needs its calls in order: init, any number of
// updates, then final.
float MantissaFloat(uint32_t v)
{
    // The exponent bits of 1.0 over 23 random bits give a number in [1, 2); the top 9 bits of v
    // are dropped. For v = 0x00400000 this is 1.5, so the result is 0.5; the largest result is 1 -
    // 2^-23, never 1.
    const uint32_t bits = (v & 0x007FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f - 1.0f;
}

// MD5 rounds.
constexpr uint8_t kMD5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

struct TMD5Sines {
    uint32_t K[64];
    constexpr TMD5Sines() : K()
    {
        // floor(abs(sin(i + 1)) x 2^32), as RFC 1321 tabulates them.
        constexpr uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
            0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
            0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
            0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
            0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
            0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
            0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
            0xeb86d391};
        for (int i = 0; i < 64; ++i)
            K[i] = k[i];
    }
};
constexpr TMD5Sines kMD5Sines;

// n must be 1 to 31, since a shift by 32 is undefined; the shift table holds 4 to 23.
uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    // Words are put together byte by byte as little-endian, so the digest does not depend on the
    // machine's byte order or on the block's alignment.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Four rounds of 16 steps, each with its own mixing function and its own walk through the
        // message words. The second round, for instance, starts at i = 16 with word (5 x 16 + 1) &
        // 15 = 1, then takes words 6 and 11.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The old d is kept because it becomes the new a, after b has been computed from the old
        // a.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kMD5Sines.K[i] + m[g], kMD5Shift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

std::atomic<uint32_t> LcgSeedValue{0};

}  // namespace

// MD5

void MD5Init(TMD5Context& context)
{
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.Count[0] = context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Update(TMD5Context& context, const void* data, size_t count)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t index = (context.Count[0] >> 3) & 63;
    // Added as one 64-bit number so that a carry out of the low word reaches the high one.
    const uint64_t bits = (uint64_t(context.Count[1]) << 32 | context.Count[0]) + uint64_t(count) * 8;
    context.Count[0] = uint32_t(bits);
    context.Count[1] = uint32_t(bits >> 32);
    size_t i = 0;
    const size_t part = 64 - index;
    // Tops up the partly filled buffer first, then hashes whole blocks straight from the input.
    // With 60 bytes waiting and 10 arriving, 4 complete the block and the last 6 start the next
    // one.
    if (count >= part) {
        std::memcpy(&context.Buffer[index], in, part);
        MD5Transform(context.State, context.Buffer);
        for (i = part; i + 63 < count; i += 64)
            MD5Transform(context.State, in + i);
        index = 0;
    }
    std::memcpy(&context.Buffer[index], in + i, count - i);
}

void MD5Final(TMD5Context& context, uint8_t digest[16])
{
    // The length must be saved before padding, because MD5Update counts the padding bytes too.
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = uint8_t(context.Count[0] >> (8 * i));
        bits[i + 4] = uint8_t(context.Count[1] >> (8 * i));
    }
    const size_t index = (context.Count[0] >> 3) & 63;
    // Pads to 56 bytes mod 64, leaving 8 for the length, and always adds at least the 0x80 byte.
    // 55 waiting bytes take 1 byte of padding, 56 take 64 and spill into another block.
    const size_t pad = index < 56 ? 56 - index : 120 - index;
    static constexpr uint8_t kPadding[64] = {0x80};
    MD5Update(context, kPadding, pad);
    MD5Update(context, bits, 8);
    for (int i = 0; i < 16; ++i)
        digest[i] = uint8_t(context.State[i / 4] >> (8 * (i % 4)));
    std::memset(&context, 0, sizeof context);
}

void MD5Buffer(const void* data, size_t count, uint8_t digest[16])
{
    TMD5Context c;
    MD5Init(c);
    MD5Update(c, data, count);
    MD5Final(c, digest);
}

// Generators

uint32_t TRandomGenerator::Random(int32_t range)
{
    if (range <= 0)
        return 0;
    return NextUInt32() % uint32_t(range);
}

// This default and that of NextFloat call each other, so a subclass that overrides neither
// recurses without end. The product is computed in double, which holds every 32-bit integer
// exactly.
uint32_t TRandomGenerator::NextUInt32()
{
    return uint32_t(std::llround(double(NextFloat()) * 4294967296.0));
}

float TRandomGenerator::NextFloat()
{
    return MantissaFloat(NextUInt32());
}

// The clock is read only once: seeding from it on every call would give generators made within the
// same tick equal seeds. The lock covers the shared generator, while SetSeed touches just this
// object and runs outside it.
void TRandomGenerator::Randomize()
{
    static std::mutex lock;
    static std::minstd_rand clockGenerator;
    static bool seeded = false;
    uint32_t r1, r2;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!seeded) {
            clockGenerator.seed(uint32_t(GetTickMs64()) | 1u);
            seeded = true;
        }
        // minstd_rand yields 1 to 2^31 - 2, so a single draw never sets bit 31. Shifting one draw
        // left and mixing in a second fills all 32 bits of the seed.
        r1 = uint32_t(clockGenerator() - 1);
        r2 = uint32_t(clockGenerator() - 1);
    }
    SetSeed(int32_t((r1 << 1) ^ r2));
}

uint32_t THashRandom::NextUInt32()
{
    uint8_t state[12];
    const uint32_t seed = uint32_t(Seed);
    const uint64_t counter = uint64_t(Counter);
    for (int i = 0; i < 4; ++i)
        state[i] = uint8_t(seed >> (8 * i));
    for (int i = 0; i < 8; ++i)
        state[4 + i] = uint8_t(counter >> (8 * i));
    uint8_t digest[16];
    MD5Buffer(state, sizeof state, digest);
    uint32_t v = 0;
    // XORs the digest's four little-endian words into one value, so all 16 bytes take part.
    for (int i = 0; i < 16; ++i)
        v ^= uint32_t(digest[i]) << (8 * (i % 4));
    // Incremented as unsigned, so the counter wraps instead of overflowing.
    Counter = int64_t(counter + 1);
    return v;
}

void THashRandom::SetSeed(int32_t seed)
{
    Seed = seed;
    Counter = 0;
}

UnicodeString THashRandom::GetState()
{
    uint8_t state[12];
    for (int i = 0; i < 4; ++i)
        state[i] = uint8_t(uint32_t(Seed) >> (8 * i));
    for (int i = 0; i < 8; ++i)
        state[4 + i] = uint8_t(uint64_t(Counter) >> (8 * i));
    int used = 12;
    // Dropping trailing zero bytes loses nothing, as SetState reads missing bytes as 0. Seed 1
    // with counter 0 gives "01"; seed 1 with counter 2 gives "0100000002", the inner zeros being
    // kept to hold the counter's place.
    while (used > 0 && state[used - 1] == 0)
        --used;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString s;
    for (int i = 0; i < used; ++i) {
        s += kHex[state[i] >> 4];
        s += kHex[state[i] & 15];
    }
    return s;
}

// Undoes GetState and accepts any text without failing. "ABC" gives the bytes AB and 0C, hence
// seed 0xCAB and counter 0.
void THashRandom::SetState(const UnicodeString& text)
{
    auto digit = [](char16_t c) { return HexDigitValue(c); };
    uint8_t state[12] = {};
    for (size_t i = 0; i < 12; ++i) {
        if (2 * i >= text.size())
            break;
        if (2 * i + 1 == text.size()) {
            // A lone last digit is a number of its own, as "$F" converts to 15.
            const int d = digit(text[2 * i]);
            state[i] = d >= 0 ? uint8_t(d) : 0;
            break;
        }
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        state[i] = hi >= 0 && lo >= 0 ? uint8_t(hi << 4 | lo) : 0;
    }
    uint32_t seed = 0;
    uint64_t counter = 0;
    for (int i = 0; i < 4; ++i)
        seed |= uint32_t(state[i]) << (8 * i);
    for (int i = 0; i < 8; ++i)
        counter |= uint64_t(state[4 + i]) << (8 * i);
    Seed = int32_t(seed);
    Counter = int64_t(counter);
}

TRef<TRandomGenerator> CreateHashRandom(bool randomize)
{
    TRef<TRandomGenerator> g = TRef<TRandomGenerator>::Adopt(new THashRandom);
    if (randomize)
        g->Randomize();
    return g;
}

// Linear congruential generators

float TLcgState::NextFloat()
{
    return MantissaFloat(Next());
}

void SetLcgSeed(int32_t seed)
{
    LcgSeedValue.store(uint32_t(seed), std::memory_order_relaxed);
}

// The load and the store are separate steps, so two threads drawing at once could get the same
// value; this is why a sequence belongs on one thread. From seed 0 the first value is 1013904223.
uint32_t LcgRandom()
{
    const uint32_t v = LcgSeedValue.load(std::memory_order_relaxed) * 1664525u + 1013904223u;
    LcgSeedValue.store(v, std::memory_order_relaxed);
    return v;
}

float LcgRandomFloat()
{
    return MantissaFloat(LcgRandom());
}

}  // namespace kov
