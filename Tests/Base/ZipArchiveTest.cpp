/*
 * Checks zip archives by writing them into memory streams and reading them back, through the
 * archive object and as raw bytes. AddEntries builds an archive and ExtractAll returns its
 * contents for comparison with AsMap. The update tests drive a TZipArchive by hand in a fixed
 * order: SetStream, CallBack, Open, edits to the item tree, then Update, which fetches new data
 * through the callback. Later tests damage an archive or assemble one byte by byte and look for
 * recovery or an orderly exception; the last group uses the structure classes alone. Raw offsets
 * build on the fixed zip sizes: local header 30 bytes, central record 46, end record 22.
 */
#include "ZipTestHelpers.h"
#include "qxZipTypes.h"
#include "qyZipEx.h"
#include "StreamTestUtil.h"
#include <algorithm>
#include <cstring>

namespace kov {
namespace {

using ziptest::AddEntries;
using ziptest::AsMap;
using ziptest::Bytes;
using ziptest::ExtractAll;
using ziptest::SampleBytes;
using ziptest::TEntry;
using ziptest::TMapCallBack;
using ziptest::TextBytes;

using test::ContentOf;

// Reads little-endian whatever the host's byte order. There is no bounds check, so at + 3 must be
// a valid index.
uint32_t Rd32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t Rd16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The third field is the entry's own compression level; -1 takes the level passed to AddEntries.
// The set mixes an empty entry, nested folders, a stored entry and a non-ASCII name, and several
// tests below look entries up by these names and sizes.
const std::vector<TEntry> kMixedEntries = {
    {u"readme.txt", TextBytes("hello, zip\n"), -1},
    {u"empty.bin", {}, -1},
    {u"docs\\guide\\chapter 1.txt", SampleBytes(70000, 1), -1},
    {u"docs\\stored.bin", SampleBytes(3000, 2), 0},
    {u"fast.bin", SampleBytes(5000, 3), 1},
    {u"hint2.bin", SampleBytes(5000, 4), 2},
    {u"best.bin", SampleBytes(5000, 5), 5},
    {u"Übergröße ☃.txt", TextBytes("non-ASCII name"), -1},
};

TEST(ZipArchive, WritesAndReadsBackEveryCompressionChoice)
{
    // Declared first so that it is destroyed last, after the streams and archives below have
    // released their objects.
    test::TLeakCheck leaks;
    auto stream = New<TMemoryStream>();
    AddEntries(*stream, kMixedEntries, 3);
    EXPECT_EQ(ExtractAll(*stream), AsMap(kMixedEntries));

    // Every deflate choice is written as zip method 8, its level hint in the flag bits.
    auto cb = New<TMapCallBack>();
    auto zip = New<TZipArchive>();
    zip->SetStream(stream.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    // Entry names in the structure use forward slashes, though the items were added with
    // backslashes, hence docs/stored.bin below. It is the one entry with level 0; even the empty
    // file, at the default level 3, gets method 8.
    for (const auto& e : zip->Structure().Entries) {
        SCOPED_TRACE(ToOsText(e->Name));
        const int8_t c = e->Item->Compression;
        EXPECT_EQ(e->Method, e->Name == u"docs/stored.bin" ? 0 : 8);
        // Bit 0 marks encryption and bit 3 a data descriptor, so the mask is 1 + 8 = 9.
        EXPECT_EQ(e->Flags & 0x0009, 0) << "neither encrypted nor with a descriptor";
        (void)c;
    }
    const Bytes bytes = ContentOf(*stream);
    EXPECT_EQ(Rd16(bytes, 4), 40) << "local header version";
}

TEST(ZipArchive, LevelZeroStoresAndLevelThreeDeflates)
{
    const std::vector<TEntry> one = {{u"a.txt", SampleBytes(4000, 7), -1}};
    auto stored = New<TMemoryStream>();
    AddEntries(*stored, one, 0);
    const Bytes s = ContentOf(*stored);
    // In a local header the method follows the signature (4), version (2) and flags (2), so it
    // sits at 8. Time, date and CRC take 8 more bytes after the method, which puts the packed size
    // at 18.
    EXPECT_EQ(Rd16(s, 8), 0) << "method";
    EXPECT_EQ(Rd32(s, 18), 4000u) << "packed size of a stored entry";
    auto deflated = New<TMemoryStream>();
    AddEntries(*deflated, one, 3);
    const Bytes d = ContentOf(*deflated);
    EXPECT_EQ(Rd16(d, 8), 8);
    EXPECT_LT(Rd32(d, 18), 4000u);
    // One stored entry: no zip64 records, central versions 20/20.
    const size_t central = s.size() - 22 - 46 - 5;
    // The position counted back from the end holds only for one entry with the five-letter name
    // a.txt and no extra field or comment. The assertion stops the test if that layout changes,
    // before the fields below are read from the wrong place.
    ASSERT_EQ(Rd32(s, central), kZipCentralSig);
    EXPECT_EQ(Rd16(s, central + 4), 20 | 3 << 8) << "made by 2.0 on Unix";
    EXPECT_EQ(Rd16(s, central + 6), 20);
    EXPECT_EQ(Rd32(s, s.size() - 22), kZipEndSig);
}

TEST(ZipArchive, NeedsACallBack)
{
    auto zip = New<TZipArchive>();
    auto s = New<TMemoryStream>();
    zip->SetStream(s.Get());
    // The stream is already set, so the missing CallBack is the only reason for Open and Update to
    // refuse.
    KOV_EXPECT_THROW_MSG(zip->Open(), EArchiveError,
                         "CallBack must be assigned to perform the operation");
    KOV_EXPECT_THROW_MSG(zip->Update(0), EArchiveError,
                         "CallBack must be assigned to perform the operation");
    KOV_EXPECT_THROW_MSG(zip->SetFileName(u"x.zip"), EAssertionFailed,
                         "Zip Files are not supported, use Streams");
}

// ---- In-place updates ----

TEST(ZipArchive, DeletingTheFirstEntryMovesTheOthersDown)
{
    test::TLeakCheck leaks;
    auto stream = New<TMemoryStream>();
    const std::vector<TEntry> three = {{u"one", SampleBytes(1000, 1), 0},
                                       {u"two", SampleBytes(2000, 2), 0},
                                       {u"three", SampleBytes(3000, 3), 0}};
    AddEntries(*stream, three, 0);
    auto cb = New<TMapCallBack>();
    auto zip = New<TZipArchive>();
    zip->SetStream(stream.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    // The offset has to be taken before the update, because Update rewrites the positions. The
    // first entry starts at 0, so block equals before2: 30 bytes of header, 3 of name and 1000 of
    // data make 1033.
    const int64_t before2 = zip->Structure().Entries[1]->LocalOffset;
    const int64_t block = before2 - zip->Structure().Entries[0]->LocalOffset;
    // Delete only marks the item; the bytes move and the item leaves the tree in Update.
    zip->FindChildItem(u"one")->Delete();
    zip->Update(0);
    ASSERT_EQ(zip->Structure().Entries.size(), 2u);
    EXPECT_EQ(zip->Structure().Entries[0]->LocalOffset, before2 - block);
    EXPECT_EQ(zip->Structure().Entries[0]->LocalOffset, 0);
    EXPECT_EQ(zip->GetCount(), 2) << "the deleted item left the tree";
    auto expected = AsMap(three);
    expected.erase(u"one");
    EXPECT_EQ(ExtractAll(*stream), expected);
}

TEST(ZipArchive, UpdatesAddReplaceAndDeleteRepeatedly)
{
    test::TLeakCheck leaks;
    auto stream = New<TMemoryStream>();
    AddEntries(*stream, kMixedEntries, 3);
    auto cb = New<TMapCallBack>();
    auto zip = New<TZipArchive>();
    zip->SetStream(stream.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    auto expected = AsMap(kMixedEntries);

    // Replace one, delete one, add one.
    TArchItem* readme = zip->FindChildItem(u"readme.txt");
    // SetNewData announces the new size, 5 for "fresh", while the bytes themselves come from
    // Source when Update asks for them. Size and data have to agree, as they do for the 3 bytes of
    // the added file.
    readme->SetNewData(5);
    cb->Source[u"readme.txt"] = expected[u"readme.txt"] = TextBytes("fresh");
    zip->FindChildFolder(u"docs")->FindChildItem(u"stored.bin")->Delete();
    expected.erase(u"docs\\stored.bin");
    zip->AddItem(u"new\\added.txt", 3);
    cb->Source[u"new\\added.txt"] = expected[u"new\\added.txt"] = TextBytes("abc");
    zip->Update(3);
    // The second update of the same object replaces the first one's directory completely.
    zip->FindChildItem(u"best.bin")->Delete();
    expected.erase(u"best.bin");
    zip->Update(3);

    std::map<std::u16string, Bytes> got = ExtractAll(*stream);
    EXPECT_EQ(got, expected);
    const Bytes bytes = ContentOf(*stream);
    int endRecords = 0;
    // Tests each byte position, since a leftover record could start anywhere. Writing i + 4 <=
    // size instead of subtracting from size avoids unsigned wrap-around on a very short stream.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        endRecords += Rd32(bytes, i) == kZipEndSig;
    EXPECT_EQ(endRecords, 1) << "old directories leave no end records behind";
}

TEST(ZipArchive, AFailedUpdateLeavesTheStreamAsItWas)
{
    test::TLeakCheck leaks;
    auto stream = New<TMemoryStream>();
    AddEntries(*stream, kMixedEntries, 3);
    const Bytes original = ContentOf(*stream);

    struct FailCase {
        const char* Why;
        int8_t Level;
        bool Abort;  // the handler sets Aborted (else it raises) after writing
    };
    const FailCase cases[] = {
        {"handler raises half-way through a deflated entry", 3, false},
        {"handler asks to stop while deflating", 3, true},
        {"handler asks to stop while storing", 0, true},
    };
    // All cases share one stream and each opens it afresh, so a case starts from good data only if
    // the rollback before it worked.
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto cb = New<TMapCallBack>();
        auto zip = New<TZipArchive>();
        zip->SetStream(stream.Get());
        zip->CallBack = cb.Get();
        zip->Open();
        zip->FindChildItem(u"readme.txt")->Delete();  // forces a removal first
        zip->FindChildItem(u"fast.bin")->SetNewData(600000);
        zip->AddItem(u"big.bin", 600000);
        const Bytes big = SampleBytes(600000, 9);
        cb->Source[u"fast.bin"] = big;
        // Serves both changed entries. For fast.bin it writes two halves of 300000 bytes, matching
        // the announced 600000; for big.bin it fails after the first half, when part of the entry
        // has already been handed over. The lambda captures locals by reference, which is fine
        // because it runs inside Update in this same scope.
        cb->OnGetData = [&](TDefaultCallBack& sender, TStream& s) {
            const std::span<const uint8_t> half(big.data(), 300000);
            s.Write(half, 300000);
            if (sender.Item->Name == u"big.bin") {
                if (!c.Abort)
                    throw EStreamWriteError("disk gone");
                // Unlike the throw, this does not leave the handler: the second half is still
                // written, and Update itself has to turn the flag into EArchiveAbort.
                sender.SetAborted(true);
            }
            s.Write(half, 300000);
        };
        if (c.Abort)
            EXPECT_THROW(zip->Update(c.Level), EArchiveAbort);
        else
            EXPECT_THROW(zip->Update(c.Level), EStreamWriteError);
        EXPECT_TRUE(ContentOf(*stream) == original);
        EXPECT_TRUE(zip->FindChildItem(u"readme.txt")->State & asDeleted) << "states kept";
        // The tree keeps the size of the data still in the stream, not the 600000 announced for
        // the replacement that never arrived.
        EXPECT_EQ(zip->FindChildItem(u"fast.bin")->Size, 5000);
    }
    EXPECT_EQ(ExtractAll(*stream), AsMap(kMixedEntries));

    // A new archive whose first update fails stays empty.
    auto fresh = New<TMemoryStream>();
    auto cb = New<TMapCallBack>();
    auto zip = New<TZipArchive>();
    zip->SetStream(fresh.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    zip->AddItem(u"a", 10);
    zip->AddItem(u"b", 10);
    cb->Source[u"a"] = Bytes(10, 1);
    // The exception here is a standard library type and not one of the archive's own, so the
    // rollback must not depend on which type passes through.
    EXPECT_THROW(zip->Update(3), std::out_of_range);  // no data for "b"
    EXPECT_EQ(fresh->GetSize(), 0);
}

// Fails the n-th write, as a full disk would.
class TWriteFailingStream : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    // Number of the write that fails, counted from 1; 0 turns failing off.
    int FailAt = 0;
    int Calls = 0;
    // Overriding this one overload hides the other Write and Read overloads of the base classes,
    // which is why the using declarations above bring them back.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        // With FailAt at 0 the short circuit leaves Calls alone, so filling the stream beforehand
        // is not counted. The throw comes before any byte is stored. Calls matches FailAt only
        // once, so the writes that the rollback makes afterwards go through.
        if (FailAt && ++Calls == FailAt)
            throw EStreamWriteError("disk full");
        return TMemoryStream::Write(buffer, offset, count);
    }
};

TEST(ZipArchive, AnUpdateFailingAtAnyWriteRollsBack)
{
    auto source = New<TMemoryStream>();
    std::vector<TEntry> entries;
    // The name is built from a single digit, so the loop must not go beyond ten entries. Each
    // entry has a different size and seed, so data moved to the wrong place shows up in the
    // comparison.
    for (int i = 0; i < 6; ++i)
        entries.push_back({u"f" + std::u16string(1, char16_t(u'0' + i)),
                           SampleBytes(size_t(400000 + i * 1000), uint32_t(i)), 0});
    AddEntries(*source, entries, 0);
    const Bytes original = ContentOf(*source);
    bool finished = false;
    // Fails write 1, then write 2, and so on, with a new stream each time. Once failAt is larger
    // than the number of writes Update needs, nothing fails and the loop ends. The limit of 200
    // stops an endless loop, and the check after it then reports that no update got through.
    for (int failAt = 1; !finished && failAt < 200; ++failAt) {
        SCOPED_TRACE(failAt);
        auto s = New<TWriteFailingStream>();
        s->Write(original, int32_t(original.size()));
        s->FailAt = failAt;
        auto cb = New<TMapCallBack>();
        auto zip = New<TZipArchive>();
        zip->SetStream(s.Get());
        zip->CallBack = cb.Get();
        zip->Open();
        zip->FindChildItem(u"f1")->Delete();
        zip->FindChildItem(u"f3")->SetNewData(10);
        cb->Source[u"f3"] = Bytes(10, 3);
        try {
            zip->Update(0);
            finished = true;
        } catch (const EStreamWriteError&) {
            // Turns failing off before the content is compared. Only EStreamWriteError is caught,
            // so any other exception from Update fails the test.
            s->FailAt = 0;
            ASSERT_TRUE(ContentOf(*s) == original);
        }
    }
    EXPECT_TRUE(finished);
}

TEST(ZipArchive, ExtractionReportsBadEntries)
{
    auto stream = New<TMemoryStream>();
    AddEntries(*stream, {{u"a.txt", TextBytes("aaaa"), 0}, {u"b.txt", TextBytes("bbbb"), 0}}, 0);
    // The first data byte of a.txt is at index 35, after 30 bytes of header and 5 of name. Only
    // data changes, so the directory still loads and the error appears during extraction.
    Bytes bytes = ContentOf(*stream);
    // Damage the data of a.txt: its CRC no longer matches.
    bytes[30 + 5] ^= 0xFF;
    auto damaged = New<TMemoryStream>();
    damaged->Write(bytes, int32_t(bytes.size()));
    std::vector<std::u16string> errors;
    // With an error list the extraction records the bad entry and carries on, so b.txt, which
    // follows it, must still come out.
    const auto got = ExtractAll(*damaged, {}, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"a.txt: CRC doesn' match");
    EXPECT_EQ(got.at(u"b.txt"), TextBytes("bbbb"));

    // Without error handlers an error stops the extraction, also on the last entry.
    auto cb = New<TDefaultCallBack>();
    cb->OnPutData = [](TDefaultCallBack&, TStream& s) {
        uint8_t b[4];
        s.Read(b, 4);
    };
    bytes = ContentOf(*stream);
    bytes[39 + 30 + 5] ^= 0xFF;  // b.txt's data, after a.txt's 39 bytes and its own header
    damaged->Clear();
    damaged->Write(bytes, int32_t(bytes.size()));
    auto zip = New<TZipArchive>();
    zip->SetStream(damaged.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    zip->Select();
    KOV_EXPECT_THROW_MSG(zip->Extract(), EArchiveAbort, "User aborted");

    // An entry whose method has no unpack method.
    bytes = ContentOf(*stream);
    // The central record still says method 0, so the error shows that the local header's method
    // counts. The field is two bytes, low byte first, and its high byte is already 0.
    bytes[8] = 12;  // local header of a.txt: BZip2
    damaged->Clear();
    damaged->Write(bytes, int32_t(bytes.size()));
    KOV_EXPECT_THROW_MSG(ExtractAll(*damaged), EArchiveError, "unsupported method");
}

TEST(ZipArchive, EncryptedEntriesRoundTripAndWrongPasswordsAreCaught)
{
    test::TLeakCheck leaks;
    auto stream = New<TMemoryStream>();
    const std::vector<TEntry> entries = {{u"secret.txt", SampleBytes(20000, 11), -1},
                                         {u"stored.txt", TextBytes("plain"), 0},
                                         {u"nothing", {}, 0}};
    AddEntries(*stream, entries, 3, true, u"pässword");
    const Bytes bytes = ContentOf(*stream);
    EXPECT_EQ(Rd16(bytes, 6) & 0x0009, 0x0009) << "encrypted, with a data descriptor";
    // The encryption header's last byte is the high byte of the local header's time.
    EXPECT_EQ(ExtractAll(*stream, u"pässword"), AsMap(entries));
    std::vector<std::u16string> errors;
    ExtractAll(*stream, u"wrong", &errors);
    // The empty entry fails too, so a wrong password is noticed without any contents to compare.
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], u"secret.txt: Wrong password");
}

TEST(ZipArchive, ReadsTheArchiveComment)
{
    auto stream = New<TMemoryStream>();
    auto cb = New<TMapCallBack>();
    {
        auto zip = New<TZipArchive>();
        zip->SetStream(stream.Get());
        zip->CallBack = cb.Get();
        zip->Open();
        zip->AddItem(u"x", 1);
        cb->Source[u"x"] = {42};
        // Set between Open and Update, because Update is what writes the comment to the stream. It
        // puts 100 bytes behind the end record, which then starts 122 bytes before the end of the
        // stream and must be searched for.
        zip->Structure().Comment = UnicodeString(100, u'c');
        zip->Update(0);
    }
    auto zip = New<TZipArchive>();
    zip->SetStream(stream.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    EXPECT_EQ(zip->Structure().Comment, UnicodeString(100, u'c'));
    // BlockOffset is where the directory starts: after 30 bytes of header, 1 of name and 1 of
    // data, at 32.
    EXPECT_EQ(zip->Structure().BlockOffset, 31 + 1);
}

// ---- Damaged and hostile archives ----

TEST(ZipArchive, RebuildsALostDirectoryFromTheLocalHeaders)
{
    test::TLeakCheck leaks;
    auto stream = New<TMemoryStream>();
    AddEntries(*stream, kMixedEntries, 3);
    // Removing 10 of the 22 bytes leaves the end record's signature in place but cuts its size and
    // offset fields short.
    Bytes bytes = ContentOf(*stream);
    // Cut the end record off: the directory can no longer be found.
    bytes.resize(bytes.size() - 10);
    auto damaged = New<TMemoryStream>();
    damaged->Write(bytes, int32_t(bytes.size()));
    EXPECT_EQ(ExtractAll(*damaged), AsMap(kMixedEntries));

    // A directory that breaks half-way: entries are not doubled.
    bytes = ContentOf(*stream);
    // Starts at the end record and steps back to the nearest central signature, which belongs to
    // the last record. The seven records before it stay readable.
    size_t last = bytes.size() - 22;
    while (Rd32(bytes, last) != kZipCentralSig)
        --last;
    bytes[last] ^= 0x55;  // the last central record loses its signature
    damaged->Clear();
    damaged->Write(bytes, int32_t(bytes.size()));
    auto cb = New<TMapCallBack>();
    auto zip = New<TZipArchive>();
    zip->SetStream(damaged.Get());
    zip->CallBack = cb.Get();
    zip->Open();
    // The reader has taken in seven entries before it meets the broken record. It must drop them
    // before scanning the local headers, or the tree would hold 15 entries instead of 8.
    // BlockOffset is -1 when the entries come from that scan.
    EXPECT_EQ(zip->Structure().Entries.size(), kMixedEntries.size());
    EXPECT_EQ(zip->Structure().BlockOffset, -1);
}

// Builds a stored one-entry archive by hand, with the directory as given.
Bytes HandMadeZip(uint32_t centralSize, uint32_t centralOffset, uint16_t count,
                  uint32_t entrySize, uint32_t localOffset, uint16_t commentLen = 0)
{
    // With sound values the result is 113 bytes: the local entry takes 40 (30 + 5 + 5), the
    // central record 51 and the end record 22. entrySize and localOffset go only into the central
    // record, so the local header stays correct and a scan can still find the entry.
    const std::string name = "a.txt";
    const Bytes data = TextBytes("hello");
    Bytes z;
    // Writes the low 16 bits, low byte first; put32 sends the low half first, so both are
    // little-endian.
    auto put16 = [&](uint32_t v) { z.push_back(uint8_t(v)), z.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put32(kZipLocalSig), put16(20), put16(0), put16(0), put16(0), put16(0x21);
    // The first value is the CRC-32 of "hello", so changing the data means changing it here and in
    // the central record.
    put32(0x3610A686), put32(5), put32(5), put16(uint32_t(name.size())), put16(0);
    z.insert(z.end(), name.begin(), name.end());
    z.insert(z.end(), data.begin(), data.end());
    const size_t cd = z.size();
    put32(kZipCentralSig), put16(20), put16(20), put16(0), put16(0), put16(0), put16(0x21);
    put32(0x3610A686), put32(entrySize), put32(entrySize), put16(uint32_t(name.size()));
    put16(0), put16(0), put16(0), put16(0), put32(0), put32(localOffset);
    z.insert(z.end(), name.begin(), name.end());
    const uint32_t realSize = uint32_t(z.size() - cd);
    put32(kZipEndSig), put16(0), put16(0), put16(count), put16(count);
    // 0xDEAD in the size or offset parameter asks for the true value, here 51 and 40. Any other
    // number is written as given.
    put32(centralSize == 0xDEAD ? realSize : centralSize);
    put32(centralOffset == 0xDEAD ? uint32_t(cd) : centralOffset);
    // Only the length is written and no comment bytes follow, so any value above 0 claims more
    // than the archive holds.
    put16(commentLen);
    return z;
}

TEST(ZipArchive, HostileArchivesFailCleanly)
{
    test::TLeakCheck leaks;
    struct HostileCase {
        Bytes Data;
        const char* Why;
    };
    const uint32_t ok = 0xDEAD;
    const HostileCase cases[] = {
        {HandMadeZip(ok, ok, 1, 5, 0), "control: a sound archive"},
        {HandMadeZip(ok, ok, 0xFFFF, 5, 0), "a count of 0xFFFF"},
        {HandMadeZip(0x7FFFFFFF, ok, 1, 5, 0), "a directory size past the end"},
        {HandMadeZip(ok, 0xFFFFFF00, 1, 5, 0), "a directory offset past the end"},
        {HandMadeZip(ok, ok, 1, 0xFFFFFFF0, 0), "an entry size of almost 4 GiB"},
        {HandMadeZip(ok, ok, 1, 5, 0x7FFFFFF0), "a local header offset past the end"},
        {HandMadeZip(ok, ok, 1, 5, 3), "a local header offset inside the data"},
        {HandMadeZip(ok, ok, 1, 5, 0, 5000), "a comment longer than the file"},
        {Bytes(10, 'P'), "no archive at all"},
        {TextBytes("PK\x05\x06"), "an end record cut short"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = New<TMemoryStream>();
        s->Write(c.Data, int32_t(c.Data.size()));
        try {
            const auto got = ExtractAll(*s);
            // rfind with position 0 matches only at the start, so this is a starts-with test. Only
            // the control case must yield its content; the others may extract something or throw a
            // TCommonException, while an exception of another type escapes and fails the test.
            if (std::string(c.Why).rfind("control", 0) == 0) {
                EXPECT_EQ(got.at(u"a.txt"), TextBytes("hello"));
            }
        } catch (const TCommonException& e) {
            // Any clean error of the system will do; what matters is no crash or huge
            // allocation.
            SUCCEED() << e.what();
        }
    }
}

TEST(ZipArchive, ZipSixtyFourFieldsThatLieAreRefused)
{
    // A central record whose classic size says "see zip64" with a zip64 field too short.
    Bytes z = HandMadeZip(0xDEAD, 0xDEAD, 1, 0xFFFFFFFF, 0);
    // Give the central record an extra field of id 1 with only 4 bytes of data.
    const size_t central = z.size() - 22 - 46 - 5;
    ASSERT_EQ(Rd32(z, central), kZipCentralSig);
    // Extra field length in the central record. It was 0, so setting the low byte is enough, and 8
    // covers the id, the length and the 4 data bytes inserted below.
    z[central + 30] = 8;
    const Bytes extra = {1, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    z.insert(z.begin() + long(central + 46 + 5), extra.begin(), extra.end());
    // The insertion lies before the end record, so counting from the end still finds it, with the
    // directory size 12 bytes in. The size grows from 51 to 59 without a carry, and the directory
    // offset stays right because the bytes went in after its start.
    z[z.size() - 22 + 12] += 8;  // directory size
    auto s = New<TMemoryStream>();
    s->Write(z, int32_t(z.size()));
    // The directory breaks; the local headers give the entry back with its true size.
    EXPECT_EQ(ExtractAll(*s).at(u"a.txt"), TextBytes("hello"));
}

// Puts zip64 end records whose directory size and offset are as given before the end record.
Bytes WithLyingZip64Records(Bytes z, uint64_t size, uint64_t offset)
{
    // Valid only for an archive without a comment, where the end record is exactly the last 22
    // bytes.
    const size_t end = z.size() - 22;
    Bytes records;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            records.push_back(uint8_t(v >> (8 * i)));
    };
    // The length field counts what follows the first 12 bytes, so 44 stands for a record of 56.
    // The locator after it adds 20 bytes and points to end, where the record really begins. Only
    // the size and offset passed in are false.
    put(kZip64EndSig, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(1, 8), put(1, 8), put(size, 8), put(offset, 8);
    put(kZip64LocatorSig, 4), put(0, 4), put(end, 8), put(1, 4);
    z.insert(z.begin() + long(end), records.begin(), records.end());
    return z;
}

TEST(ZipArchive, LyingZip64EndRecordsFallBackToTheScan)
{
    const Bytes sound = HandMadeZip(0xDEAD, 0xDEAD, 1, 5, 0);
    const struct {
        uint64_t Size, Offset;
        const char* Why;
    } cases[] = {
        {0x7FFFFFFFFFFFFFFF, 0, "a directory larger than anything"},
        {10, 0x7FFFFFFFFFFFFFF0, "an offset far past the end"},
        {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, "values beyond the signed range"},
        {46 + 5, 3, "a directory that starts inside the data"},
    };
    // Stricter than the hostile cases above: each archive must still give up its entry, because
    // the local header is sound whatever the zip64 record claims.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const Bytes z = WithLyingZip64Records(sound, c.Size, c.Offset);
        auto s = New<TMemoryStream>();
        s->Write(z, int32_t(z.size()));
        EXPECT_EQ(ExtractAll(*s).at(u"a.txt"), TextBytes("hello"));
    }
}

TEST(ZipArchive, MutatedArchivesNeverCrash)
{
    auto stream = New<TMemoryStream>();
    AddEntries(*stream, kMixedEntries, 3);
    const Bytes original = ContentOf(*stream);
    // The fixed seed and plain remainders, instead of the library's distributions, give the same
    // damage on every platform, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        Bytes b = original;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            // Most damage where the structure is: the headers and the directory.
            const size_t at = rng() % 2 ? rng() % b.size() : b.size() - 1 - rng() % 600;
            b[at] = uint8_t(rng());
        }
        // Every tenth round also cuts the archive to a random length, which can be 0; the check
        // below then skips the write and leaves the stream empty.
        if (round % 10 == 0)
            b.resize(rng() % b.size());
        auto s = New<TMemoryStream>();
        if (!b.empty())
            s->Write(b, int32_t(b.size()));
        try {
            ExtractAll(*s, {}, nullptr, 1048576);
        } catch (const TCommonException&) {
        }
    }
}

// ---- The structure's directory records ----

TEST(ZipStructure, SeventyThousandEntriesGetZip64EndRecords)
{
    // The directory alone: 70,000 entries of one shared item.
    auto item = New<TArchItem>(u"x", u"x", nullptr);
    auto written = TZip64Structure::Create();
    for (int i = 0; i < 70000; ++i) {
        TZipItem* e = written->AddEntry(item.Get());
        e->LocalOffset = i;
        e->Name = FromOsText(std::to_string(i));
    }
    auto stream = New<TMemoryStream>();
    written->WriteDirectory(*stream);
    const Bytes b = ContentOf(*stream);
    // 70000 does not fit into 16 bits, so the classic field holds its maximum as a marker. The
    // locator (20 bytes) and the zip64 end record (56) stand directly before the end record.
    EXPECT_EQ(Rd16(b, b.size() - 22 + 8), 0xFFFF) << "the classic count says: see zip64";
    EXPECT_EQ(Rd32(b, b.size() - 22 - 20), kZip64LocatorSig);
    EXPECT_EQ(Rd32(b, b.size() - 22 - 20 - 56), kZip64EndSig);

    auto read = TZip64Structure::Create();
    int made = 0;
    // Load asks for one item per entry, and handing back the shared one keeps the test small; made
    // proves that there is one call for each.
    read->OnCreateItem = [&](const UnicodeString&, bool) {
        ++made;
        return item.Get();
    };
    read->Load(*stream);
    EXPECT_EQ(read->Entries.size(), 70000u);
    EXPECT_EQ(made, 70000);
    EXPECT_EQ(read->Entries.back()->Name, u"69999");
    EXPECT_EQ(read->BlockOffset, 0);
}

// Host is the system number from the high byte of "version made by", as in the 3 << 8 checked
// earlier. It decides how External is read: DOS bits sit in the low byte, a Unix mode in the upper
// 16 bits.
struct AttributeCase {
    uint8_t Host;
    uint32_t External;
    uint16_t Attributes;
    const char* Why;
};
// For Unix, 0x81A4 is mode 0100644 and 0x8124 is 0100444; only the second lacks the owner's write
// bit and maps to read-only. The last row shows that 0x10 means a folder only for hosts whose bits
// are understood.
constexpr AttributeCase kAttributeCases[] = {
    {0, 0x10, aaFolder, "DOS folder"},
    {0, 0x01, aaReadOnly, "DOS read-only"},
    {0, 0x27, aaReadOnly | aaHidden | aaSystem | aaArchive, "DOS bits"},
    {10, 0x10, aaFolder, "NTFS folder"},
    {3, 0x41ED0010, aaFolder, "Unix folder (mode 040755) with the DOS bit"},
    {3, 0x41ED0000, aaFolder, "Unix folder by its mode alone"},
    {3, 0x81A40000, 0, "Unix file 0644"},
    {3, 0x81240000, aaReadOnly, "Unix file 0444"},
    {19, 0x10, 0, "a host whose attributes mean nothing here"},
};

TEST(ZipStructure, MapsAttributesOfTheHosts)
{
    auto s = TZipStructure::Create();
    for (const AttributeCase& c : kAttributeCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(s->MapAttributes(c.Host, c.External), c.Attributes);
    }
}

TEST(ZipStructure, NamesDecodeAsUtf8OrTheDosCodePage)
{
    const uint8_t utf8[] = {0xC3, 0x9C, 'b'};
    EXPECT_EQ(DecodeZipName(utf8), u"Üb");
    // 0x9A cannot begin a UTF-8 sequence, so these bytes fall back to code page 437, where 0x9A is
    // Ü and 0xE1 is ß. No flag is passed in; the bytes alone decide.
    const uint8_t cp437[] = {0x9A, 'b', 0xE1};
    EXPECT_EQ(DecodeZipName(cp437), u"Übß");
    EXPECT_EQ(EncodeZipName(u"a\\b/c", '/'), "a/b/c");
    // The character is a surrogate pair in UTF-16. It must become one four-byte sequence, not two
    // of three bytes each.
    EXPECT_EQ(EncodeZipName(u"\U0001F600", '/'), "\xF0\x9F\x98\x80") << "standard UTF-8";
}

}  // namespace
}  // namespace kov
