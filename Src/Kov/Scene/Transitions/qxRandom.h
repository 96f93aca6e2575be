// qxRandom - pseudo-random generators whose output depends only on a seed, and MD5.
//
// THashRandom's stream is the MD5 digest of its seed and a running counter, so the n-th value
// after a seed is the same in every process; its state is 12 bytes with a short hexadecimal
// text form. A generator has no lock: each user keeps its own. The linear congruential
// generator comes twice: as one process-wide seed (SetLcgSeed, LcgRandom; unguarded, callers
// draw their whole sequence on one thread) and as a value (TLcgState) that users who may run
// on several threads at once keep for themselves, with the same arithmetic.
#pragma once
#include "SysObj.h"
#include <cstddef>
#include <cstdint>

namespace kov {

class TRandomGenerator : public TRefObject {
public:
    // 0 when range <= 0 (the stream does not advance); otherwise NextUInt32 mod range.
    uint32_t Random(int32_t range);
    // The next value. Default: NextFloat x 2^32 rounded to the nearest integer. A subclass
    // overrides at least one of NextUInt32 and NextFloat.
    virtual uint32_t NextUInt32();
    // In [0, 1): the low 23 bits of NextUInt32 as the mantissa of a number in [1, 2), minus 1.
    virtual float NextFloat();
    // Seeds from a process-wide generator seeded once from the clock.
    virtual void Randomize();
    virtual void SetSeed(int32_t seed) = 0;
    virtual UnicodeString GetState() = 0;
    virtual void SetState(const UnicodeString& text) = 0;
};

class THashRandom : public TRandomGenerator {
public:
    uint32_t NextUInt32() override;
    // Counter back to 0.
    void SetSeed(int32_t seed) override;
    // The 12 state bytes (seed, then counter, little-endian) as upper-case hexadecimal pairs,
    // up to the last byte that is not zero; the all-zero state gives the empty text.
    UnicodeString GetState() override;
    // Byte i from the characters 2i and 2i + 1 (0-based; a lone last character is one digit);
    // a missing or bad pair reads as 0,
    // characters beyond the 24th are ignored.
    void SetState(const UnicodeString& text) override;

    int32_t Seed = 0;
    int64_t Counter = 0;  // values drawn since the seed was set
};

// Makes a new generator (the caller owns it); randomize seeds it from the clock. The generator
// of transitions and styles is CreateHashRandom's.
TRef<TRandomGenerator> CreateHashRandom(bool randomize);
inline TRef<TRandomGenerator> CreateRandomGenerator(bool randomize)
{
    return CreateHashRandom(randomize);
}

// MD5 (RFC 1321) in the reference layout.
struct TMD5Context {
    uint32_t State[4];
    uint32_t Count[2];  // bits, low word first
    uint8_t Buffer[64];
};
void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, size_t count);
// Writes the digest and wipes the context.
void MD5Final(TMD5Context& context, uint8_t digest[16]);
void MD5Buffer(const void* data, size_t count, uint8_t digest[16]);

// A linear congruential generator held by its user: seed x 1664525 + 1013904223 (mod 2^32).
struct TLcgState {
    uint32_t Seed = 0;
    uint32_t Next()
    {
        Seed = Seed * 1664525u + 1013904223u;
        return Seed;
    }
    // In [0, 1): the low 23 bits of Next as a mantissa, as NextFloat.
    float NextFloat();
};

// The process-wide generator (initially 0), for callers that draw a whole sequence at once.
void SetLcgSeed(int32_t seed);
uint32_t LcgRandom();
float LcgRandomFloat();

}  // namespace kov
