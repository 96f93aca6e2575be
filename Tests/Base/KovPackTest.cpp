/*
 * Writes containers with TKovPack, or byte by byte where a fault has to be planted, and checks
 * what TKovUnpack and OpenPackEntry make of them. A container holds the entries from offset 0,
 * then the deflated index text, then a trailer with the index position, a marker and usually a
 * length field. Most tests fill a pack in an inner scope, because leaving it completes the file,
 * and open the reader afterwards. The fixture's path is shared by everything inside one test, so
 * each new container there replaces the one before.
 */
#include "KovTest.h"
#include "StreamTestUtil.h"
#include "qxIni.h"
#include "qxKovPack.h"
#include "qxKovUnpack.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

// Opened in binary mode so that line ends and zero bytes arrive unchanged. A file that cannot be
// opened gives an empty vector, not an error.
Bytes FileBytes(const std::u16string& path)
{
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Truncating matters to the loops that reuse one path: without it the tail of a longer earlier
// file would stay behind and be taken for the trailer.
void PutFileBytes(const std::u16string& path, const Bytes& b)
{
    std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Starts at the stream's current position. A short read does not end the loop; zero or a negative
// result does, so a read error looks like the end of the data.
Bytes ReadToEnd(TStream& s)
{
    Bytes out;
    uint8_t buf[4096];
    for (;;) {
        const int32_t n = s.Read(buf, int32_t(sizeof buf));
        if (n <= 0)
            return out;
        out.insert(out.end(), buf, buf + n);
    }
}

// A missing entry records a failure and then yields no bytes. The separate check is needed because
// an entry that is expected to be empty would otherwise compare equal to one that was not found.
Bytes EntryBytes(const TKovUnpack& r, const UnicodeString& name)
{
    auto s = r.OpenEntry(name);
    EXPECT_TRUE(s) << "no entry";
    return s ? ReadToEnd(*s) : Bytes{};
}

// Copies instead of casting because `at` need not be aligned for an int64_t. The caller must make
// sure that eight bytes follow `at`; there is no check here.
int64_t Int64At(const Bytes& b, size_t at)
{
    int64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// A container written by hand: `prefix` bytes of zeros (a sparse hole), then the index text
// raw-deflated, the index position, the marker and, unless `older`, the length field.
void WriteHandMade(const std::u16string& path, int64_t prefix, const std::string& index,
                   bool older, int64_t claimedP = -1)
{
    // The index text starts with a UTF-8 byte order mark, and window bits of -15 give raw deflate
    // data without a zlib header or checksum.
    const Bytes packed = test::ZlibDeflate(Text("\xEF\xBB\xBF" + index), -15);
    std::FILE* f = std::fopen(std::filesystem::path(path).c_str(), "wb");
    ASSERT_TRUE(f);
    // Seeking past the end of the new file makes the first write leave a hole, so the case with a
    // prefix of more than 2 GiB needs hardly any disk space where the file system supports holes.
    ASSERT_EQ(fseeko(f, prefix, SEEK_SET), 0);
    std::fwrite(packed.data(), 1, packed.size(), f);
    // Any negative claimedP stands for the true position, which equals the prefix because the
    // index follows it directly.
    const int64_t p = claimedP >= 0 ? claimedP : prefix;
    std::fwrite(&p, 8, 1, f);
    std::fwrite(".dne", 1, 4, f);
    if (!older) {
        // The length covers all that precedes the field itself; 12 is the position (8) plus the
        // marker (4). With a prefix of 100 and 40 packed bytes it is 152, in a file of 160 bytes.
        const int64_t n = prefix + int64_t(packed.size()) + 12;
        std::fwrite(&n, 8, 1, f);
    }
    std::fclose(f);
}

class KovPack : public ::testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them, once the
    // folder is gone too.
    test::TLeakCheck FLeaks;
    test::TTempFolder FDir;
    // Its initializer reads FDir, so it must stay declared below it.
    std::u16string FPack = FDir / "show.pack";
};

TEST_F(KovPack, EntriesOfEveryMethodReadBackFromTheirOwnHandles)
{
    Bytes big(200000);
    // i * 7 alone would repeat every 256 bytes. The slowly growing i / 300 shifts the pattern, so
    // that a block copied twice or from the wrong place does not compare equal.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + i / 300);
    const Bytes small = Text("Project text [Main]\r\nopt_a=1\r\n");
    {
        // The scope ends the writer's life before the reader opens the same file. Finish is not
        // called here, so the index and trailer are written when the pack is destroyed.
        auto pack = New<TKovPack>(FPack, u"4.1.2");
        auto s1 = test::StreamOf(big);
        // A start position inside the data shows two things: the whole stream is copied and not
        // just the rest from 123, and the position is put back.
        s1->SetPosition(123);
        ASSERT_TRUE(pack->AddStream(*s1, u"media/big.bin", kPackMethodStore));
        EXPECT_EQ(s1->GetPosition(), 123) << "the source's position is restored";
        auto s2 = test::StreamOf(small);
        ASSERT_TRUE(pack->AddStream(*s2, u"Project.kov", kPackMethodDeflate));
        auto s3 = test::StreamOf(big);
        ASSERT_TRUE(pack->AddStream(*s3, u"secret.bin", kPackMethodScramble));
        // Counts source bytes, not bytes on disk: the deflated entry adds its unpacked 30, which
        // makes 400030 in all.
        EXPECT_EQ(pack->BytesCopied, int64_t(2 * big.size() + small.size()));
    }
    auto r = New<TKovUnpack>(FPack);
    ASSERT_TRUE(r->IsOpen());
    EXPECT_EQ(r->Version(), u"4.1.2");
    EXPECT_EQ(EntryBytes(*r, u"MEDIA/BIG.BIN"), big) << "names compare without case";
    EXPECT_EQ(EntryBytes(*r, u"Project.kov"), small);
    EXPECT_EQ(EntryBytes(*r, u"secret.bin"), big);
    TPackEntry e;
    ASSERT_TRUE(r->FindEntry(u"secret.bin", e));
    EXPECT_EQ(e.Method, kPackMethodScramble);
    EXPECT_EQ(e.Size, int64_t(big.size()));
    const Bytes file = FileBytes(FPack);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 100), Bytes(big.begin(), big.begin() + 100))
        << "the first entry starts at offset 0, stored as it is";
    EXPECT_NE(Bytes(file.begin() + e.Pos, file.begin() + e.Pos + 64),
              Bytes(big.begin(), big.begin() + 64)) << "scrambled on disk";
    EXPECT_FALSE(r->FindEntry(u"missing", e));
    EXPECT_FALSE(r->FindEntry(u"", e)) << "the empty name is no entry";
    // The section of this name does exist in the index, as the layout test shows, but it holds
    // facts about the container and must not be offered as an entry.
    EXPECT_FALSE(r->FindEntry(u"$protection$", e));
    UnicodeString version;
    EXPECT_TRUE(ReadPackVersion(FPack, version));
    EXPECT_EQ(version, u"4.1.2");
}

TEST_F(KovPack, TrailerAndIndexHaveTheirStoredLayout)
{
    { auto pack = New<TKovPack>(FPack, u"v"); }
    const Bytes b = FileBytes(FPack);
    // The trailer takes 20 bytes: position 8, marker 4, length 8. Anything beyond that is the
    // packed index, and the check keeps the offsets below inside the buffer.
    ASSERT_GT(b.size(), 20u);
    const size_t n = b.size() - 8;
    EXPECT_EQ(Int64At(b, n), int64_t(n)) << "N: everything before the length field";
    EXPECT_EQ(std::string(b.begin() + n - 4, b.begin() + n), ".dne");
    EXPECT_EQ(Int64At(b, n - 12), 0) << "no entries: the index is at 0";
    auto r = New<TKovUnpack>(FPack);
    ASSERT_TRUE(r->IsOpen());
    EXPECT_EQ(r->IndexPos(), 0);
    TIniFile* index = r->Struc()->Index();
    EXPECT_EQ(index->ReadString(u"$protection$", u"strucpos", u"?"), u"0");
    // The default value comes back, so a writer left at its defaults adds no such key and its
    // containers may not be shifted by prepended bytes.
    EXPECT_EQ(index->ReadString(u"$protection$", u"allowmodify", u"absent"), u"absent");
}

TEST_F(KovPack, IndexKeysFollowTheLastEntryOfAName)
{
    {
        auto pack = New<TKovPack>(FPack, u"v");
        auto empty = New<TMemoryStream>();
        TIniSection* s0 = pack->AddStream(*empty, u"empty0", kPackMethodStore);
        ASSERT_TRUE(s0);
        EXPECT_EQ(TIniList::ReadString(s0, u"_sz", u""), u"0");
        EXPECT_EQ(TIniList::FindKey(s0, u"_pm"), nullptr);
        TIniSection* s1 = pack->AddStream(*empty, u"empty1", kPackMethodDeflate);
        // Deflate needs a closing block even for no data, which takes two bytes; the stored size
        // is therefore 2 while the entry reads back empty.
        EXPECT_EQ(TIniList::ReadString(s1, u"_sz", u""), u"2") << "an empty raw deflate";
        auto a = test::StreamOf(Text("first"));
        auto b = test::StreamOf(Text("second"));
        auto c = test::StreamOf(Text("third"));
        // The three spellings differ in case and in bracket style, yet end in one section, since
        // brackets are stored as angle brackets and case is ignored. The last one added wins.
        pack->AddStream(*a, u"Photo[1].jpg", kPackMethodDeflate);
        pack->AddStream(*b, u"photo<1>.JPG", kPackMethodDeflate);
        TIniSection* last = pack->AddStream(*c, u"PHOTO[1>.jpg", kPackMethodStore);
        // The section is reused, so the method key left by the two deflated copies has to be
        // removed; with it still there the stored bytes of "third" would be inflated.
        EXPECT_EQ(TIniList::FindKey(last, u"_pm"), nullptr) << "stored after deflated: no _pm";
        auto odd = test::StreamOf(Text("odd"));
        ASSERT_TRUE(pack->AddStream(*odd, u"tab\there\x01 \u00e9t\u00e9", kPackMethodStore));
    }
    auto r = New<TKovUnpack>(FPack);
    ASSERT_TRUE(r->IsOpen());
    EXPECT_EQ(EntryBytes(*r, u"photo[1].jpg"), Text("third"));
    EXPECT_EQ(EntryBytes(*r, u"Photo<1>.jpg"), Text("third"));
    EXPECT_EQ(EntryBytes(*r, u"empty0"), Bytes{});
    EXPECT_EQ(EntryBytes(*r, u"empty1"), Bytes{});
    EXPECT_EQ(EntryBytes(*r, u"tab\there\x01 \u00e9t\u00e9"), Text("odd"));
    // Square brackets would clash with the section headers of the index and become angle brackets;
    // control characters become # and two hex digits.
    EXPECT_EQ(EscapePackName(u"a[b]\x1F\x0A"), u"a<b>#1F#0A");
    // empty0, empty1, the shared photo section and the odd name are the four.
    EXPECT_EQ(r->Struc()->Index()->SectionList()->Count(), 5) << "four names, $protection$";
}

TEST_F(KovPack, ScramblingIsItsOwnInverseWithAKeyOf32)
{
    // Zeros expose the key, because 0 XOR k is k. Seventy bytes run through the 32 byte key twice
    // and six bytes into a third round, so byte 64 must equal key[0] again.
    Bytes data(70, 0);
    { auto pack = New<TKovPack>(FPack, u"v");
      auto s = test::StreamOf(data);
      pack->AddStream(*s, u"zeros", kPackMethodScramble); }
    const Bytes file = FileBytes(FPack);
    const std::string key = kKovPackKey;
    ASSERT_EQ(key.size(), 32u);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(file[i], uint8_t(key[i % 32])) << "byte " << i << " is 0 XOR the key";
    auto r = New<TKovUnpack>(FPack);
    // Opens the scrambled bytes with the same method and key that wrote them; applying the XOR a
    // second time has to bring the zeros back.
    auto twice = OpenPackEntry(r->OpenFileStream().Get(), 0, 70, kPackMethodScramble, true,
                               key);
    EXPECT_EQ(ReadToEnd(*twice), data);
}

TEST_F(KovPack, ShortCopiesLeaveNoSectionAndAValidContainer)
{
    {
        auto pack = New<TKovPack>(FPack, u"v");
        auto keep = test::StreamOf(Text("kept"));
        pack->AddStream(*keep, u"kept", kPackMethodStore);
        int calls = 0;
        pack->OnProgress = [&](TKovPack&, int64_t copied, int64_t total, bool& cancel) {
            EXPECT_LE(copied, total);
            // The first call lets the copy go on and the second stops it, so data has already been
            // written by the time of the cancel and the writer has to deal with a partial entry.
            cancel = ++calls == 2;
        };
        // Three blocks, so the second progress call comes before the copy ends.
        auto big = test::StreamOf(Bytes(3 * TKovPack::kCopyBlock, 5));
        EXPECT_EQ(pack->AddStream(*big, u"cancelled", kPackMethodStore), nullptr);
        EXPECT_EQ(big->GetPosition(), 0);
        // Without the reset the counter would already be past 2 and the deflated copy would run to
        // its end.
        calls = 0;
        EXPECT_EQ(pack->AddStream(*big, u"cancelled too", kPackMethodDeflate), nullptr);
        // The callback refers to calls, which is declared after pack and so dies before it.
        // Clearing it keeps the destruction of pack from reaching a dead variable.
        pack->OnProgress = nullptr;
    }
    auto r = New<TKovUnpack>(FPack);
    ASSERT_TRUE(r->IsOpen());
    TPackEntry e;
    EXPECT_FALSE(r->FindEntry(u"cancelled", e));
    EXPECT_EQ(EntryBytes(*r, u"kept"), Text("kept"));
}

// One hand-made container and what the reader must say about it: Prefix, Index, Older and ClaimedP
// go to WriteHandMade, while Opens, Error and Shift are the expected results.
struct OpenCase {
    const char* Why;
    int64_t Prefix;
    std::string Index;
    bool Older;
    int64_t ClaimedP;  // -1: the true one
    bool Opens;
    const char16_t* Error;
    // How far the container has moved from where it was written: the real index position less
    // strucpos, so 100 - 40 = 60 in the prepended case.
    int64_t Shift;
};

TEST_F(KovPack, ReaderAcceptsOnlySoundTrailersAndIndexes)
{
    // 0x80000010 is 2147483664, too large for a signed 32-bit number; its low 32 bits read as
    // signed give -2147483632, and that is the text the index must carry.
    const std::string p31 = std::to_string(int32_t(uint32_t(0x80000010u)));
    const OpenCase cases[] = {
        {"the older trailer without a length field", 0, "[a]\r\n_ps=0\r\n_sz=0\r\n", true, -1,
         true, u"", 0},
        {"an index past 2^31: strucpos is the low 32 bits read as signed", 0x80000010LL,
         "[$protection$]\r\nstrucpos=" + p31 + "\r\n", false, -1, true, u"", 0},
        {"prepended bytes with allowmodify: shifted", 100,
         "[$protection$]\r\nstrucpos=40\r\nallowmodify=1\r\n", false, -1, true, u"", 60},
        {"prepended bytes without allowmodify", 100, "[$protection$]\r\nstrucpos=40\r\n", false,
         -1, false, kPackModified, 0},
        {"allowmodify with a strucpos that is no number", 100,
         "[$protection$]\r\nstrucpos=4x\r\nallowmodify=1\r\n", false, -1, false, kPackDamaged,
         0},
        {"allowmodify with a strucpos behind the index", 100,
         "[$protection$]\r\nstrucpos=400\r\nallowmodify=1\r\n", false, -1, false, kPackDamaged,
         0},
        {"index position beyond the trailer", 0, "[a]\r\n", false, 1 << 20, false, kPackDamaged,
         0},
        {"index position negative", 0, "[a]\r\n", true, 0x7FFFFFFFFFFFFFFFLL, false,
         kPackDamaged, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.Why);
        WriteHandMade(FPack, c.Prefix, c.Index, c.Older, c.ClaimedP);
        // A damaged container does not throw here. The object is built all the same and tells its
        // state through IsOpen and Error.
        auto r = New<TKovUnpack>(FPack);
        EXPECT_EQ(r->IsOpen(), c.Opens);
        EXPECT_EQ(r->Error(), c.Error);
        EXPECT_EQ(r->Shift(), c.Shift);
    }
}

TEST_F(KovPack, FilesWithoutAMarkerAreNoContainersAndSayNothing)
{
    // The cases are an empty file, less than a marker, a bare older trailer, a marker one byte
    // away from where the longer trailer would have it, and plain text.
    const Bytes cases[] = {{}, Text(".dn"), Text("12345678.dne"), Text("x.dne0000000"),
                           Text("a plain text file, long enough to hold a trailer")};
    for (const Bytes& b : cases) {
        SCOPED_TRACE(std::string(b.begin(), b.end()));
        PutFileBytes(FPack, b);
        auto r = New<TKovUnpack>(FPack);
        // The eight digits are taken as the index position. Read as a 64-bit number they lie far
        // beyond a file of 12 bytes, hence damaged and not merely foreign.
        if (b == Text("12345678.dne")) {
            // Twelve bytes ending in the marker are the older form whose index is damaged.
            EXPECT_FALSE(r->IsOpen());
            EXPECT_EQ(r->Error(), kPackDamaged);
            continue;
        }
        EXPECT_FALSE(r->IsOpen());
        EXPECT_EQ(r->Error(), u"") << std::string(b.begin(), b.end());
    }
    // A file that cannot be opened is an exception, unlike one that opens but is no container.
    EXPECT_THROW(New<TKovUnpack>(FDir / "absent.pack"), EFileOpenError);
    // A length field that is negative or longer than the file: damaged, never a wrapped start.
    for (int64_t n : {int64_t(INT64_MIN + 5), int64_t(-1), int64_t(1) << 40}) {
        // Twelve filler bytes and the marker make 16, so the only length that would fit in the
        // field added next is 16.
        Bytes b = Text("0123456789ab.dne");
        b.resize(b.size() + 8);
        // INT64_MIN + 5 is chosen because taking the 12 trailer bytes from it would overflow, so
        // the length has to be checked before it is used in a subtraction.
        std::memcpy(b.data() + 16, &n, 8);
        PutFileBytes(FPack, b);
        auto r = New<TKovUnpack>(FPack);
        EXPECT_FALSE(r->IsOpen());
        EXPECT_EQ(r->Error(), kPackDamaged) << n;
    }
}

TEST_F(KovPack, EntriesReachingIntoTheIndexOrBeforeTheStartAreNotFound)
{
    {
        auto pack = New<TKovPack>(FPack, u"v");
        auto s = test::StreamOf(Text("0123456789"));
        TIniSection* ok = pack->AddStream(*s, u"ok", kPackMethodStore);
        ASSERT_TRUE(ok);
        // The ten bytes of "ok" put the index at 10, so an entry must satisfy Ps + Sz <= 10.
        // "into-index" reaches 11 and "edge" exactly 10; for "huge" the plain sum would overflow a
        // signed 64-bit number, so it cannot be tested by adding.
        struct { const char16_t* Name; int64_t Ps, Sz; } forged[] = {
            {u"into-index", 5, 6}, {u"negative-pos", -1, 2}, {u"negative-size", 0, -1},
            {u"huge", 0x7FFFFFFFFFFFFFF0LL, 0x7FFFFFFFFFFFFFF0LL}, {u"edge", 10, 0},
        };
        for (const auto& f : forged) {
            // Writing to the index directly goes round AddStream, which would record true
            // positions and sizes.
            TIniSection* sec = pack->Index()->ForceSection(f.Name);
            TIniList::ForceKey(sec, u"_ps")->SetInt64(f.Ps);
            TIniList::ForceKey(sec, u"_sz")->SetInt64(f.Sz);
        }
        TIniSection* text = pack->Index()->ForceSection(u"text-pos");
        TIniList::WriteString(text, u"_ps", u"1x");
        TIniList::WriteString(text, u"_sz", u"1");
    }
    auto r = New<TKovUnpack>(FPack);
    ASSERT_TRUE(r->IsOpen());
    TPackEntry e;
    EXPECT_TRUE(r->FindEntry(u"ok", e));
    EXPECT_TRUE(r->FindEntry(u"edge", e)) << "an empty entry right before the index";
    for (const char16_t* n : {u"into-index", u"negative-pos", u"negative-size", u"huge",
                              u"text-pos"})
        EXPECT_FALSE(r->FindEntry(n, e)) << std::string(n, n + 4);
}

TEST_F(KovPack, InflatingStopsAtTheBoundsOfTheEntrysUseAndOfItsPackedSize)
{
    // Deflate data of the given bytes, level 1 (zeros pack about 1000 to 1).
    auto deflated = [](size_t count, bool zeros) {
        auto packed = New<TMemoryStream>();
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<uint8_t> in(1 << 20, 0), out(1 << 20);
        uint32_t seed = 7;
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(in.size(), count - done);
            // Takes the top byte of a linear congruential generator, whose high bits vary better
            // than its low ones. The fixed seed gives the same data in each run.
            if (!zeros)
                for (size_t i = 0; i < n; ++i)
                    in[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
            done += n;
            z.next_in = in.data();
            z.avail_in = uInt(n);
            // A completely filled output buffer may mean that more is waiting, so deflate is
            // called again until it leaves room. Stopping earlier would lose packed bytes and, on
            // the last round, the end of the stream.
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                deflate(&z, done == count ? Z_FINISH : Z_NO_FLUSH);
                packed->Write(out, int32_t(out.size() - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return packed;
    };
    auto open = [](TMemoryStream* packed, int64_t limit) {
        return OpenPackEntry(packed, 0, packed->GetSize(), kPackMethodDeflate, false, kKovPackKey,
                             limit);
    };
    // Blank data up to the allowance inflate whatever their ratio.
    auto blank = deflated(900 << 10, true);
    EXPECT_EQ(open(blank.Get(), kMaxPackInflatedBytes)->GetSize(), 900 << 10);
    // 40 MiB of zeros in about 40 KiB: refused near 5 MiB, long before the use's bound.
    auto bomb = deflated(40 << 20, true);
    // The expected limit is the fixed allowance plus 100 times the packed size. At 40960 packed
    // bytes the second part is 4096000, far less than the 40 MiB the data would need.
    KOV_EXPECT_THROW_MSG(open(bomb.Get(), kMaxPackInflatedBytes), EKovPackError,
                         fmt::format("a packed entry at 0 would inflate to more than {} bytes "
                                     "from {} bytes, more than the compression-ratio limit of "
                                     "100 to 1 allows",
                                     kPackRatioAllowance + 100 * bomb->GetSize(),
                                     bomb->GetSize()));
    // Data that do not pack stop at the bound of their use.
    auto noise = deflated(3 << 20, false);
    // The noise hardly shrinks, so the ratio limit leaves it alone and just the limit passed in
    // can stop it: 3 MiB passes under the large bound and fails under 2 << 20 = 2097152.
    EXPECT_EQ(open(noise.Get(), kMaxPackInflatedBytes)->GetSize(), 3 << 20);
    KOV_EXPECT_THROW_MSG(open(noise.Get(), 2 << 20), EKovPackError,
                         "a packed entry at 0 would inflate to more than 2097152 bytes, more "
                         "than an entry of its kind may hold");
    // The show's texts are bound far below pictures and media.
    for (const char16_t* text : {u"Project.kov", u"a/b/Button.INI", u"notes.txt"})
        EXPECT_EQ(PackEntryInflateLimit(text), kMaxPackTextBytes);
    // "kov.d/x" has its dot in the folder part, so the extension must be taken from the last part
    // of the name alone.
    for (const char16_t* media : {u"IMG_0001.jpg", u"clip.mp4", u"Player", u"kov.d/x"})
        EXPECT_EQ(PackEntryInflateLimit(media), kMaxPackInflatedBytes);
    // An index of 10 MiB of blank lines packed in a few KiB: the show is damaged.
    WriteHandMade(FPack, 0, "[$protection$]\r\nkovversion=1\r\n" + std::string(10 << 20, '\n'),
                  false);
    auto reader = New<TKovUnpack>(FPack);
    // The same kind of refusal that OpenPackEntry throws for an entry is turned into an error
    // state when it concerns the index.
    EXPECT_FALSE(reader->IsOpen());
    EXPECT_EQ(reader->Error(), kPackDamaged);

    auto cut = test::StreamOf(test::ZlibDeflate(Bytes(5000, 'a'), -15));
    // Leaving off the last two bytes cuts the stream before its end marker, which must be an error
    // and not a shorter result.
    KOV_EXPECT_THROW_MSG(OpenPackEntry(cut.Get(), 0, cut->GetSize() - 2, kPackMethodDeflate,
                                       false, kKovPackKey),
                         EKovPackError, "a packed entry at 0 does not inflate");
    // Starting at 1 with the full size asks for one byte more than the stream holds.
    KOV_EXPECT_THROW_MSG(OpenPackEntry(cut.Get(), 1, cut->GetSize(), kPackMethodStore, false,
                                       kKovPackKey),
                         EKovPackError, "a packed entry at 1 of");
    // No source stream gives an empty reference instead of an exception.
    EXPECT_FALSE(OpenPackEntry(nullptr, 0, 0, 0, false, kKovPackKey));
}

TEST_F(KovPack, ContainerAppendedToAProgramStillRunsAndReadsBack)
{
    const Bytes photo = Text(std::string(5000, 'p'));
    {
        // The pack must be closed before the file is run: Linux refuses to execute a file that is
        // still open for writing.
        auto pack = New<TKovPack>(FPack, u"34");
        // The program goes in first and stored, so its bytes start at offset 0 unchanged and the
        // system finds its executable header there. The data behind it does not disturb the
        // loader.
        ASSERT_TRUE(pack->AddFile(u"/bin/echo", u"KovViewerX", kPackMethodStore));
        auto project = test::StreamOf(Text("[Main]\r\nminorversion=34\r\n"));
        ASSERT_TRUE(pack->AddStream(*project, u"Project.kov", kPackMethodDeflate));
        auto p = test::StreamOf(photo);
        ASSERT_TRUE(pack->AddStream(*p, u"photos/a.jpg", kPackMethodStore));
        // Finishes by hand, and the pack is destroyed right after. The destructor must then leave
        // the file as it is, or the trailer would no longer be found.
        pack->Finish();
    }
    ASSERT_EQ(chmod(std::filesystem::path(FPack).c_str(), 0755), 0);
    const std::string cmd = std::filesystem::path(FPack).string() + " still-runs";
    std::FILE* out = popen(cmd.c_str(), "r");
    ASSERT_TRUE(out);
    char line[64] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, out));
    // Zero means the program ended normally with exit code 0, not just that it printed the line.
    EXPECT_EQ(pclose(out), 0);
    EXPECT_STREQ(line, "still-runs\n");
    auto r = New<TKovUnpack>(FPack);
    ASSERT_TRUE(r->IsOpen());
    EXPECT_EQ(EntryBytes(*r, u"KovViewerX"), FileBytes(u"/bin/echo"));
    EXPECT_EQ(EntryBytes(*r, u"Project.kov"), Text("[Main]\r\nminorversion=34\r\n"));
    EXPECT_EQ(EntryBytes(*r, u"photos/a.jpg"), photo);
}

TEST_F(KovPack, ReaderOverAStreamOutlivesNothing)
{
    { auto pack = New<TKovPack>(FPack, u"v");
      auto s = test::StreamOf(Text("abc"));
      pack->AddStream(*s, u"x", kPackMethodDeflate); }
    auto mem = test::StreamOf(FileBytes(FPack));
    TRef<TStream> entry;
    {
        auto r = New<TKovUnpack>(*mem);
        ASSERT_TRUE(r->IsOpen());
        // There is no file behind a reader built over a stream, so there is no second handle to
        // give out.
        EXPECT_FALSE(r->OpenFileStream());
        // Kept beyond the reader's scope and read after it, so the entry may not depend on the
        // reader. The source stream mem is still alive at that point.
        entry = r->OpenEntry(u"x");
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(ReadToEnd(*entry), Text("abc"));
}

}  // namespace
}  // namespace kov
