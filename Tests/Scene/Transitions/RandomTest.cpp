// Seeded generators: MD5 against RFC 1321, the hash generator's stream and state text, the
// linear congruential generators.
#include "qxRandom.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>

namespace kov::test {
namespace {

// Two lowercase digits per byte, high nibble first, so 0xd4 becomes "d4", the spelling the
// expected digests use.
std::string Hex(const uint8_t* d, size_t n)
{
    static const char* k = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

TEST(MD5, MatchesTheStandardsTestSuite)
{
    // The two longest texts test block handling. At 62 bytes the padding and length no longer fit
    // in the first 64-byte block, and 80 bytes of text cross into a second one.
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [text, digest] : suite) {
        SCOPED_TRACE(text);
        uint8_t d[16];
        MD5Buffer(text, std::strlen(text), d);
        EXPECT_EQ(Hex(d, 16), digest);
        // The same through updates of odd sizes.
        TMD5Context c;
        MD5Init(c);
        const size_t n = std::strlen(text);
        // 64 is not a multiple of 7, so the piece at offset 63 of the longest text straddles the
        // block boundary; min shortens its last piece to 3 bytes.
        for (size_t i = 0; i < n; i += 7)
            MD5Update(c, text + i, std::min<size_t>(7, n - i));
        MD5Final(c, d);
        EXPECT_EQ(Hex(d, 16), digest);
    }
}

TEST(HashRandom, StreamIsAPureFunctionOfSeedAndCount)
{
    TRef<TRandomGenerator> a = CreateRandomGenerator(false);
    TRef<TRandomGenerator> b = CreateRandomGenerator(false);
    a->SetSeed(1234);
    b->SetSeed(1234);
    const uint32_t first = a->NextUInt32();
    // Puts a two draws ahead, so state shared between the generators would show in b's first
    // value.
    a->NextUInt32();
    // Drawing from a does not move b.
    EXPECT_EQ(b->NextUInt32(), first);
    // The value is the xor of the digest's words of (seed, counter) little-endian.
    uint8_t state[12] = {0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, d[16];
    // 1234 is 0x04D2, hence the bytes D2 04. The counter bytes are zero because the first draw
    // hashes the count before advancing it.
    MD5Buffer(state, 12, d);
    uint32_t want = 0;
    for (int i = 0; i < 16; ++i)
        want ^= uint32_t(d[i]) << (8 * (i % 4));
    EXPECT_EQ(first, want);
}

TEST(HashRandom, StateTextRoundTrips)
{
    auto g = TRef<THashRandom>::Adopt(new THashRandom);
    EXPECT_EQ(g->GetState(), u"");
    g->SetSeed(1);
    EXPECT_EQ(g->GetState(), u"01");
    g->NextUInt32();
    // Four seed bytes, then the counter's low byte. Zero bytes at the end are left out, but those
    // before a nonzero byte stay.
    EXPECT_EQ(g->GetState(), u"0100000001");
    g->SetState(u"FFFFFFFF");
    EXPECT_EQ(g->Seed, -1);
    EXPECT_EQ(g->Counter, 0);
    g->SetState(u"");
    EXPECT_EQ(g->Seed, 0);
    EXPECT_EQ(g->Counter, 0);
    g->SetState(u"0AzZ0C");  // a bad pair reads as 0
    // The bad pair still takes its place: bytes 0A, 00, 0C read little-endian give 0x0C000A.
    EXPECT_EQ(g->Seed, 0x0C000A);
    g->SetSeed(-123456);
    // 300 draws push the counter past one byte, so the round trip covers a multi-byte count as
    // well as a negative seed.
    for (int i = 0; i < 300; ++i)
        g->NextUInt32();
    const UnicodeString s = g->GetState();
    auto h = TRef<THashRandom>::Adopt(new THashRandom);
    UnicodeString padded = s;
    // Restores the zero bytes GetState left out; without them FFFF would be read as part of the
    // counter.
    padded.resize(24, u'0');
    h->SetState(padded + u"FFFF");  // characters beyond the 24th are ignored
    EXPECT_EQ(h->Seed, g->Seed);
    EXPECT_EQ(h->Counter, g->Counter);
    EXPECT_EQ(h->NextUInt32(), g->NextUInt32());
}

TEST(HashRandom, RangesAndFloats)
{
    auto g = TRef<THashRandom>::Adopt(new THashRandom);
    g->SetSeed(7);
    EXPECT_EQ(g->Random(0), 0u);
    EXPECT_EQ(g->Random(-5), 0u);
    EXPECT_EQ(g->Counter, 0) << "empty ranges do not advance";
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(g->Random(1), 0u);
        EXPECT_LT(g->Random(10), 10u);
        const float f = g->NextFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    g->Randomize();
    EXPECT_EQ(g->Counter, 0);
}

TEST(Lcg, ProcessWideAndOwnStateAgree)
{
    // With seed 0 the multiplier drops out, so the first value is the additive constant itself;
    // the second also depends on the multiplier.
    SetLcgSeed(0);
    EXPECT_EQ(LcgRandom(), 1013904223u);
    EXPECT_EQ(LcgRandom(), 1196435762u);
    SetLcgSeed(-77);
    TLcgState own{uint32_t(-77)};
    for (int i = 0; i < 1000; ++i) {
        const float f = LcgRandomFloat();
        EXPECT_EQ(own.NextFloat(), f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    // The largest mantissa gives the largest float below 1.
    TLcgState top{0};
    // Solves multiplier * Seed + 1013904223 = 0x007FFFFF for Seed; the subtraction wraps, as
    // unsigned arithmetic allows.
    top.Seed = (0x007FFFFFu - 1013904223u) * 0xFEE058C5u;  // the multiplier's inverse mod 2^32
    EXPECT_EQ(top.Next() & 0x007FFFFFu, 0x007FFFFFu);
    // Next has moved the state on, so the seed is set again before the float is drawn.
    top.Seed = (0x007FFFFFu - 1013904223u) * 0xFEE058C5u;
    EXPECT_LT(top.NextFloat(), 1.0f);
}

}  // namespace
}  // namespace kov::test
