/*
 * Checks the pack and unpack streams, from lookup by name to the bytes they produce. Packing runs
 * from Write through Finish into a target stream, and unpacking reads back from the position its
 * source had at creation. The streams share their source or target with other code, so several
 * tests move it in between and expect the right bytes anyway. Output is compared with zlib called
 * directly, and short targets and damaged input must raise errors.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "OsText.h"
#include "qxPackMethod.h"
#include "qxUnpackMethod.h"
#include "qyDeflate.h"
#include "qyInflate.h"
#include "qyZLib.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ContentOf;
using test::StreamOf;
using test::ZlibDeflate;

// Alternates blocks of 4096 bytes: letters that compress well, then noise that hardly does. The
// first byte is a or b, the second h or i, depending on the generator. A fixed seed gives the same
// bytes on every run.
Bytes TextAndNoiseBlocks(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (i / 4096) % 2 ? uint8_t(rng()) : uint8_t('a' + (i * 7 + rng() % 2) % 26);
    return b;
}

Bytes PackWith(const UnicodeString& method, const Bytes& data, int8_t level)
{
    TPackStreamClass cls = FindPackMethod(method);
    EXPECT_TRUE(cls);
    auto target = New<TMemoryStream>();
    {
        TRef<TPackStream> pack = cls(*target, level);
        // Empty data skips Write altogether, so the caller can test a stream that is finished
        // without having seen a byte.
        if (!data.empty())
            pack->Write(data, int32_t(data.size()));
        // Finish writes out what the packer still holds. The stream is then released at the end of
        // the block, before the target is read.
        pack->Finish();
    }
    return ContentOf(*target);
}

TEST(PackMethods, AreFoundByNameWithoutRegardToCase)
{
    EXPECT_EQ(FindPackMethod(u"Store"), &TStoreStream::Create);
    EXPECT_EQ(FindPackMethod(u"deflate"), &qyDeflate::TDeflateStream::Create);
    EXPECT_EQ(FindUnpackMethod(u"Restore"), &TRestoreStream::Create);
    EXPECT_EQ(FindUnpackMethod(u"INFLATE"), &qyInflate::TInflateStream::Create);
    // Packing and unpacking names are looked up separately: "ReStore" names an unpack method
    // whatever its case, so it is absent here.
    for (const char16_t* absent : {u"Deflate64", u"BZip2Pack", u"", u"ReStore"})
        EXPECT_EQ(FindPackMethod(absent), nullptr) << ToOsText(absent);
    EXPECT_EQ(FindUnpackMethod(u"BZip2Unpack"), nullptr);
}

TEST(PackMethods, StoreAndRestoreMapPositionsOntoTheirStream)
{
    test::TLeakCheck leaks;
    auto target = New<TMemoryStream>();
    const uint8_t head[3] = {9, 9, 9};
    target->Write(head, 3);
    // Position 0 of the store is position 3 of the target, where the target stood at creation.
    auto store = New<TStoreStream>(*target, int8_t(5));
    const uint8_t abc[3] = {'a', 'b', 'c'};
    store->Write(abc, 3);
    store->SetPosition(1);
    target->SetPosition(0);  // someone else moved the target
    // Store position 1 is target position 4, so b is overwritten with a. Without seeking first,
    // the byte would land on the head at 0. The size stays 3 because nothing was appended.
    store->Write(abc, 1);
    EXPECT_EQ(ContentOf(*target), (Bytes{9, 9, 9, 'a', 'a', 'c'}));
    EXPECT_EQ(store->GetSize(), 3);
    KOV_EXPECT_THROW_MSG(store->Read(std::span<uint8_t>(), 0), EPackError, "Invalid Operation");

    auto source = StreamOf(TextAndNoiseBlocks(2000, 1));
    source->SetPosition(1000);
    auto restore = New<TRestoreStream>(*source, int64_t(500));
    EXPECT_EQ(restore->GetSize(), 500);
    uint8_t b[4];
    ASSERT_EQ(restore->Read(b, 4), 4);
    EXPECT_EQ(b[0], ContentOf(*source)[1000]);
    // Positions count from where the source stood at creation, so 10 here is 1000 + 10 in the
    // source.
    restore->SetPosition(10);
    ASSERT_EQ(restore->Read(b, 4), 4);
    EXPECT_EQ(b[0], ContentOf(*source)[1010]);
    KOV_EXPECT_THROW_MSG(restore->Write(b, 1), EUnpackError, "Cannot write to read-only stream");
}

TEST(PackMethods, DeflateLevelsMapOntoZlibLevels)
{
    const Bytes data = TextAndNoiseBlocks(100000, 2);
    // Window bits of -15 mean raw deflate without zlib header or checksum. The comparison is byte
    // for byte, so the other zlib settings must agree as well.
    EXPECT_EQ(PackWith(u"Deflate", data, -1), ZlibDeflate(data, -15, Z_DEFAULT_COMPRESSION));
    // The stream's levels are a scale of their own: 2 becomes zlib level 3, 3 becomes 5 and 5
    // becomes 9, while -1 selects zlib's default.
    EXPECT_EQ(PackWith(u"Deflate", data, 3), ZlibDeflate(data, -15, 5));
    EXPECT_EQ(PackWith(u"Deflate", data, 5), ZlibDeflate(data, -15, 9));
    const Bytes stored = PackWith(u"Deflate", data, 0);
    // Bit 0 of a deflate block marks the last block and bits 1 and 2 hold its type, where 00 means
    // stored. The block headers make the result larger than the data.
    EXPECT_EQ(stored[0] & 0x06, 0) << "a stored block";
    EXPECT_GT(stored.size(), data.size());
    // Released without a write: still a valid (empty) deflate stream.
    const Bytes empty = PackWith(u"Deflate", {}, 2);
    EXPECT_EQ(empty, ZlibDeflate({}, -15, 3));
}

// Reads all in pieces, moving the source elsewhere between reads.
Bytes ReadAllDisturbed(TStream& s, TStream& source, int32_t piece)
{
    Bytes out, buf(static_cast<size_t>(piece));
    for (;;) {
        // The reader has to seek back to its own place before fetching more packed data. If it
        // trusted the source's position, it would unpack the first bytes again.
        source.SetPosition(0);
        const int32_t got = s.Read(buf, piece);
        if (got <= 0)
            return out;
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
}

TEST(PackMethods, DeflateThenInflateRoundTrips)
{
    test::TLeakCheck leaks;
    // The odd size leaves a short last piece: 15 writes of 100000 bytes and one of 11, which gives
    // the 16 progress reports expected below.
    const Bytes data = TextAndNoiseBlocks(1500011, 3);
    auto packed = New<TMemoryStream>();
    // Seven bytes in front make sure the packed data does not start at 0, so code that seeks to an
    // absolute 0 gives wrong data.
    const uint8_t prefix[7] = {};
    packed->Write(prefix, 7);
    int progress = 0;
    {
        auto pack = qyDeflate::TDeflateStream::Create(*packed, 0);  // more than 1 MiB packed
        pack->OnProgress = [&](TPackStream&) { ++progress; };
        for (size_t i = 0; i < data.size(); i += 100000) {
            const size_t n = std::min<size_t>(100000, data.size() - i);
            pack->Write(std::span<const uint8_t>(data.data() + i, n), int32_t(n));
        }
        EXPECT_EQ(pack->GetSize(), int64_t(data.size()));
        pack->Finish();
    }
    EXPECT_EQ(progress, 16) << "one report a write";
    EXPECT_GT(packed->GetSize(), 1048576 + 7);
    // Must come before the unpacker is created, which takes the current position as the start of
    // the packed data.
    packed->SetPosition(7);
    auto unpack = FindUnpackMethod(u"Inflate")(*packed, int64_t(data.size()));
    EXPECT_EQ(unpack->GetSize(), int64_t(data.size()));
    EXPECT_TRUE(ReadAllDisturbed(*unpack, *packed, 32768) == data);
    uint8_t b[8];
    EXPECT_EQ(unpack->Read(b, 8), 0) << "after the end every read gives 0";

    // Backwards unpacks again from the start; forward past the end stops at the end.
    unpack->SetPosition(1000);
    Bytes again(5000);
    ASSERT_EQ(unpack->Read(again, 5000), 5000);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin() + 1000));
    unpack->SetPosition(int64_t(data.size()) + 500);
    EXPECT_EQ(unpack->GetPosition(), int64_t(data.size()));
}

TEST(PackMethods, DeflateCopiesAWholeStreamAndReportsShortTargets)
{
    const Bytes data = TextAndNoiseBlocks(1200000, 4);
    auto source = StreamOf(data);
    source->SetPosition(1234);
    auto packed = New<TMemoryStream>();
    {
        auto pack = qyDeflate::TDeflateStream::Create(*packed, 1);
        pack->LoadFromStream(*source);  // from the start, whatever the position
        pack->Finish();
    }
    packed->SetPosition(0);
    // A size of -1 is passed when the unpacked length is not known, so the end has to come from
    // the deflate data itself.
    auto unpack = qyInflate::TInflateStream::Create(*packed, -1);
    auto copy = New<TMemoryStream>();
    // Asks for 10 bytes more than there are: the copy must end with the data and not fail.
    copy->CopyFrom(*unpack, int64_t(data.size()) + 10);
    EXPECT_TRUE(ContentOf(*copy) == data);

    // A target that takes at most 100 bytes a call and returns the smaller count, as a full disk
    // might. The packers must notice that count, since the target itself raises nothing.
    class TNoRoom : public TMemoryStream {
    public:
        using TStream::Write;
        int32_t Write(std::span<const uint8_t> b, int32_t o, int32_t c) override
        {
            return TMemoryStream::Write(b, o, std::min(c, 100));
        }
    };
    auto full = New<TNoRoom>();
    auto pack = qyDeflate::TDeflateStream::Create(*full, 0);
    // Level 0 fills the 1 MiB buffer within the write.
    EXPECT_THROW(pack->Write(data, int32_t(data.size())), EPackError);
    auto store = TStoreStream::Create(*full, 0);
    EXPECT_THROW(store->Write(data, 1000), EPackError);
}

TEST(PackMethods, InflateReportsDamagedData)
{
    const Bytes data = TextAndNoiseBlocks(200000, 5);
    const Bytes packed = ZlibDeflate(data, -15, 6);
    // As large as the whole data, so a single read has to run into the damage.
    Bytes buf(data.size());
    {
        SCOPED_TRACE("ends early");
        // Half of the packed data is cut off, so zlib runs out of input before the final block,
        // which it reports as a buffer error.
        auto src = StreamOf(Bytes(packed.begin(), packed.begin() + long(packed.size() / 2)));
        auto unpack = qyInflate::TInflateStream::Create(*src, int64_t(data.size()));
        KOV_EXPECT_THROW_MSG(unpack->Read(buf, int32_t(buf.size())), EZDecompressionError,
                             "buffer error");
    }
    {
        SCOPED_TRACE("garbage");
        Bytes bad = packed;
        // The first byte becomes 0xFF, whose type bits are 11. Deflate reserves that block type,
        // so decoding fails at the very start.
        for (size_t i = 0; i < 64; ++i)
            bad[i] = uint8_t(0xFF - i);
        auto src = StreamOf(bad);
        auto unpack = qyInflate::TInflateStream::Create(*src, int64_t(data.size()));
        KOV_EXPECT_THROW_MSG(unpack->Read(buf, int32_t(buf.size())), EZDecompressionError,
                             "data error");
    }
}

}  // namespace
}  // namespace kov
