// The undo stack of an INI document: the state file byte by byte, its varints and name lists,
// faults of the stream under it, and a long random history against whole-document copies.
#include "KovTest.h"
#include "ProjectTestSupport.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxIniUndoUtils.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kov::test {
namespace {

using TBytes = std::vector<uint8_t>;

// ---- reading the state file by hand -------------------------------------------------------

uint64_t HandVarint(const TBytes& b, size_t& pos)
{
    // Seven bits per byte, lowest group first; a set high bit says another byte follows. So 80 01
    // gives 0 | 1 << 7 = 128. The bytes are read with at(), so a value that runs off the end of
    // the file throws and fails the test instead of reading beyond the buffer.
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t x = b.at(pos++);
        v |= uint64_t(x & 0x7F) << shift;
        if (!(x & 0x80))
            return v;
    }
}

// A block as it lies in the file: the snapshots it had to store, a name list if the names changed,
// the record, then two 4-byte distances measured back from End. The smallest one, for a document
// without sections, is 11 bytes: a 3-byte record and two distances that both say 11.
struct THandBlock {
    size_t Start = 0, End = 0, RecordStart = 0;
    uint64_t Index = 0, NamesAt = 0;
    // One per section in document order. An offset below Start means the section's text is shared
    // with an earlier block.
    std::vector<uint64_t> Items;  // absolute offsets
};

// The block that ends at end, from its back links.
THandBlock BlockEndingAt(const TBytes& b, size_t end)
{
    // Assembled byte by byte, so the result does not depend on the machine's byte order or on
    // alignment.
    auto le32 = [&](size_t at) {
        return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
               uint32_t(b.at(at + 3)) << 24;
    };
    THandBlock k;
    k.End = end;
    // Both distances count from the end of the block, the record's first and the whole block's
    // after it. That is why a reader can start with nothing but the file's size.
    k.RecordStart = end - le32(end - 8);
    k.Start = end - le32(end - 4);
    size_t pos = k.RecordStart;
    k.Index = HandVarint(b, pos);
    k.NamesAt = HandVarint(b, pos);
    const uint64_t n = HandVarint(b, pos);
    // The base offset m is present only if there are sections, so a count of 0 ends the record at
    // once. The items are unsigned differences from m, which makes m no larger than any of them.
    if (n > 0) {
        const uint64_t m = HandVarint(b, pos);
        for (uint64_t i = 0; i < n; ++i)
            k.Items.push_back(m + HandVarint(b, pos));
    }
    // Catches a record with more or fewer fields than were read here: the two distances take
    // exactly the last 8 bytes.
    EXPECT_EQ(pos + 8, end) << "the record ends 8 bytes before the block";
    return k;
}

// Every block of the file, first to last.
std::vector<THandBlock> Blocks(const TBytes& b)
{
    // The blocks lie end to end without a gap, so the start of one is the end of the one before
    // it, and a sound file brings the walk to exactly 0. An empty file gives no blocks.
    std::vector<THandBlock> v;
    for (size_t end = b.size(); end > 0;) {
        v.insert(v.begin(), BlockEndingAt(b, end));
        end = v.front().Start;
    }
    return v;
}

// An item is a varint length followed by that many bytes of section text; at is the offset of the
// length, not of the text.
std::string ItemText(const TBytes& b, uint64_t at)
{
    size_t pos = size_t(at);
    const uint64_t n = HandVarint(b, pos);
    return std::string(b.begin() + long(pos), b.begin() + long(pos + n));
}

// How many snapshots the block stores itself; the rest of its items point into earlier blocks. The
// tests use this to prove that an unchanged section is not written twice.
size_t ItemsInside(const THandBlock& k)
{
    size_t n = 0;
    for (uint64_t o : k.Items)
        n += o >= k.Start && o < k.End;
    return n;
}

// ---- documents -----------------------------------------------------------------------------

bool DropUndoId(std::span<const uint8_t> name, int32_t level)
{
    // The length is checked first, so memcmp reads no further than a shorter name goes, and a
    // longer name that merely begins with these letters is kept.
    return level == 0 && name.size() == 6 && std::memcmp(name.data(), "undoid", 6) == 0;
}

// The document's text without its "undoid" lines.
std::string TextOf(TIniItem* node)
{
    // Saving a state gives sections their ids, so a text taken before a save and one taken after
    // it can only be compared with those lines left out.
    auto saver = New<TBytesTextSaver>();
    WriteIniFiltered(saver.Get(), node, &DropUndoId);
    saver->Finish();
    const TByteString t = saver->Text();
    return std::string(reinterpret_cast<const char*>(t.Data()), size_t(t.Length()));
}

// The lines of a section as the INI writer prints them ("undoid" included).
std::string LinesOf(TIniSection* s)
{
    // Not filtered like TextOf, because a snapshot in the file holds the id line too and is
    // compared with this byte for byte.
    auto saver = New<TBytesTextSaver>();
    s->SaveItemsToSaver(saver.Get());
    saver->Finish();
    const TByteString t = saver->Text();
    return std::string(reinterpret_cast<const char*>(t.Data()), size_t(t.Length()));
}

// The raw bytes of each name in section order, so names that differ only in case, or only look
// alike, count as different here.
std::vector<std::string> NamesOf(TIniFile* doc)
{
    std::vector<std::string> v;
    for (int32_t i = 0; i < TObjectList::GetCount(doc->SectionList()); ++i) {
        const TByteString& n = doc->SectionList()->GetSection(i)->Name();
        v.emplace_back(reinterpret_cast<const char*>(n.Data()), size_t(n.Length()));
    }
    return v;
}

// Lookup ignores case, and among sections with equal names the last one is found;
// ExpectLookupsMatchOrder checks both.
TIniSection* Section(TIniFile* doc, const char16_t* name)
{
    return TIniFile::FindSection(doc, name);
}

// A stream over memory whose writes and reads can be made to fail.
class TFaultStream : public TMemoryStream {
public:
    using TStream::Read;
    using TStream::Write;
    int64_t WriteRoom = -1;  // bytes the disk still takes; -1: no limit
    // Takes precedence over WriteRoom: when both are set, the write throws before the room is
    // looked at.
    bool WriteRaises = false;
    int64_t ReadRoom = -1;   // bytes reads still deliver; -1: no limit
    int32_t FaultyWrites = -1;  // writes the write faults above still hit; -1: every one
    int32_t GoodWrites = 0;     // writes that go in whole before the faults begin

    // The checks run in a fixed order: whole writes first, then a used-up fault budget, then the
    // fault itself. With WriteRoom 7 and FaultyWrites 1, a write of 50 bytes stores 7 and the next
    // write goes in whole, although the room is then 0. With FaultyWrites -1 that next write
    // stores nothing.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        if (GoodWrites > 0) {
            --GoodWrites;
            return TMemoryStream::Write(buffer, offset, count);
        }
        if (FaultyWrites == 0)
            return TMemoryStream::Write(buffer, offset, count);
        // Counted only while a fault is armed, and only from a positive budget; -1 therefore stays
        // -1 and the fault never wears off.
        if ((WriteRaises || WriteRoom >= 0) && FaultyWrites > 0)
            --FaultyWrites;
        if (WriteRaises)
            throw EStreamWriteError("No space left on device");
        // A short write is reported through the returned count and does not throw. The tests
        // expect EStreamWriteError all the same, so the code under test has to compare the count
        // itself.
        if (WriteRoom >= 0) {
            count = int32_t(std::min<int64_t>(count, WriteRoom));
            WriteRoom -= count;
        }
        return TMemoryStream::Write(buffer, offset, count);
    }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        // The room is a total over all reads, not a limit for each. With 9 left, three reads of 4
        // deliver 4, 4 and 1 bytes.
        if (ReadRoom >= 0) {
            count = int32_t(std::min<int64_t>(count, ReadRoom));
            ReadRoom -= count;
        }
        return TMemoryStream::Read(buffer, offset, count);
    }
    // ReadRoom can cut a read short, so this stream must not claim that its reads come whole.
    bool ReadsWhole() const override { return false; }
};

// A document and its undo over a TFaultStream, so a test can look at the state file's bytes or
// make the stream fail at a chosen moment. Each test starts with an empty document, an empty file
// and no saved state.
class IniUndoFile : public testing::Test {
protected:
    // Declared before Undo, which is given a plain pointer to the document: members are destroyed
    // in reverse order, so the undo goes first.
    TRef<TIniFile> Doc = New<TIniFile>();
    TRef<TIniUndo> Undo;
    TFaultStream* Stream = nullptr;  // borrowed from Undo

    void SetUp() override
    {
        // The plain pointer is kept aside before the stream is handed over, and is valid for as
        // long as Undo lives.
        auto stream = New<TFaultStream>();
        Stream = stream.Get();
        Undo = New<TIniUndo>(Doc.Get(), TRef<TStream>(stream));
    }
    void Load(const char* text) { ASSERT_TRUE(LoadIniText(Doc.Get(), text)); }
    // Main, Times, Slide1 .. Slide9, each with one key.
    void LoadShow()
    {
        // The tests count on these positions: Main is section 0, Times 1, and SlideN is N + 1,
        // which makes 11 sections with Slide3 at index 4.
        std::string text = "[Main]\nopt_repeat=1\n[Times]\nopt_slidescount=9\n";
        for (int i = 1; i <= 9; ++i)
            text += "[Slide" + std::to_string(i) + "]\nname=S" + std::to_string(i) + "\n";
        Load(text.c_str());
    }
    TBytes File() const
    {
        // A copy, so it can still be compared after later writes have changed the stream.
        const auto c = Stream->Content();
        return TBytes(c.begin(), c.end());
    }
    // The list names the sections whose lines were edited since the last save or move. Renames,
    // moves and deletions need not be announced; the tests below make them without listing the
    // section.
    void Save(std::vector<TIniSection*> changed = {}) { Undo->SaveState(changed); }
};

// ---- varints and names -------------------------------------------------------------------

TEST(IniUndoVarint, EncodesAndDecodesWithinTheirByteLimits)
{
    struct TCase {
        int64_t Value;
        TBytes Bytes;
        bool Fits32;
        const char* Why;
    };
    // A 32-bit field has at most 4 bytes of 7 bits, so 2^28 - 1 is the largest value that fits and
    // 2^28 needs a fifth byte. Nine bytes carry 63 bits, exactly enough for INT64_MAX, whose last
    // byte is 7F.
    const TCase cases[] = {
        {0, {0x00}, true, "zero"},
        {127, {0x7F}, true, "largest single byte"},
        {128, {0x80, 0x01}, true, "smallest of two bytes"},
        {(1 << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}, true, "largest 32-bit field"},
        {1 << 28, {0x80, 0x80, 0x80, 0x80, 0x01}, false, "one past: five bytes"},
        {INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false,
         "largest 64-bit value in nine bytes"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        uint8_t buf[16];
        int32_t pos = 0;
        ASSERT_TRUE(EncodeVarint(buf, pos, 16, c.Value));
        EXPECT_EQ(TBytes(buf, buf + pos), c.Bytes);
        pos = 0;
        // Starts at -1 so that the case of value 0 shows the decoder really stored its result.
        int64_t v64 = -1;
        ASSERT_TRUE(DecodeVarint64(c.Bytes.data(), pos, int32_t(c.Bytes.size()), v64));
        EXPECT_EQ(v64, c.Value);
        EXPECT_EQ(pos, int32_t(c.Bytes.size()));
        pos = 0;
        int32_t v32 = -1;
        // A value too long for 32 bits must be refused with pos untouched, so that a caller can
        // try the same bytes again as a 64-bit value.
        EXPECT_EQ(DecodeVarint32(c.Bytes.data(), pos, int32_t(c.Bytes.size()), v32), c.Fits32);
        if (c.Fits32)
            EXPECT_EQ(v32, c.Value);
        else
            EXPECT_EQ(pos, 0);
        // The stream readers leave the position just after the value.
        auto s = New<TMemoryStream>();
        WriteVarint(*s, c.Value);
        // A marker behind the value. If a reader took one byte too few or too many, the ReadByte
        // at the end of the round would not return 0x55.
        s->WriteByte(0x55);
        s->SetPosition(0);
        if (c.Fits32) {
            EXPECT_EQ(ReadVarint32(*s), c.Value);
        } else {
            // The test asks nothing about the position after a refused read, so it rewinds before
            // reading the same bytes as 64 bits.
            EXPECT_THROW(ReadVarint32(*s), EIniUndoError);
            s->SetPosition(0);
            EXPECT_EQ(ReadVarint64(*s), c.Value);
        }
        EXPECT_EQ(s->ReadByte(), 0x55);
    }
    // All ten bytes have the continuation bit set, so there is no end to find. The decoders have
    // to stop at their own limit of 4 or 9 bytes, or at the caller's limit when that is smaller,
    // as with 2 below.
    const TBytes unterminated(10, 0x80);
    int32_t pos = 0;
    int32_t v32;
    int64_t v64;
    EXPECT_FALSE(DecodeVarint32(unterminated.data(), pos, 10, v32)) << "not within 4 bytes";
    EXPECT_FALSE(DecodeVarint64(unterminated.data(), pos, 10, v64)) << "not within 9 bytes";
    EXPECT_FALSE(DecodeVarint64(unterminated.data(), pos, 2, v64)) << "not within the limit";
    // There is no buffer at all, so the refusal has to come before any byte is stored.
    EXPECT_FALSE(EncodeVarint(nullptr, pos, 0, -1)) << "negative";
    auto s = New<TMemoryStream>();
    s->Write(unterminated, 10);
    s->SetPosition(0);
    EXPECT_THROW(ReadVarint64(*s), EIniUndoError);
}

// A list is the count, then each name as length and bytes. A zero where a length would stand
// begins a run, and the number after it says how many names continue the last one by counting up.
// In the first case, Slide1, 00, 08 stands for Slide2 to Slide9, and 3 written names plus 8 give
// the count of 11. A run of 0 stands for one empty name, since a length of 0 is already taken.
TEST(IniUndoNames, NumberedRowsBecomeRunsAndReadBack)
{
    auto b = [](std::initializer_list<const char*> names) {
        std::vector<TByteString> v;
        for (const char* n : names) {
            TByteString s;
            s.SetBuffer(n, int32_t(std::strlen(n)));
            v.push_back(s);
        }
        return v;
    };
    struct TCase {
        std::vector<TByteString> Names;
        TBytes Bytes;
        const char* Why;
    };
    TBytes show = {11, 4, 'M', 'a', 'i', 'n', 5, 'T', 'i', 'm', 'e', 's',
                   6, 'S', 'l', 'i', 'd', 'e', '1', 0x00, 8};
    const TCase cases[] = {
        {b({"Main", "Times", "Slide1", "Slide2", "Slide3", "Slide4", "Slide5", "Slide6",
            "Slide7", "Slide8", "Slide9"}),
         show, "a run of 8 after Slide1"},
        {b({"Slide01", "Slide02"}),
         {2, 7, 'S', 'l', 'i', 'd', 'e', '0', '1', 7, 'S', 'l', 'i', 'd', 'e', '0', '2'},
         "leading zeros are written out"},
        {b({"", "a"}), {2, 0x00, 0x00, 1, 'a'}, "an empty name counts as one"},
        {b({"x9", "x10", "x11"}), {3, 2, 'x', '9', 0x00, 2}, "the number grows a digit"},
        {b({"9", "10"}), {2, 1, '9', 0x00, 1}, "a name of digits only"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TBytes out;
        EncodeSectionNames(c.Names, out);
        EXPECT_EQ(out, c.Bytes);
        std::vector<TByteString> back;
        int32_t consumed = 0;
        // The cap of 100 bounds the count the list may claim; consumed has to cover the whole
        // list, so that a reader knows where the next field starts.
        ASSERT_EQ(DecodeSectionNames(out, 100, back, consumed), TNameListResult::Done);
        EXPECT_EQ(consumed, int32_t(out.size()));
        ASSERT_EQ(back.size(), c.Names.size());
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_TRUE(back[i].SameBytes(c.Names[i]));
        // A list that merely stops early is told apart from a damaged one: NeedMore means that
        // more bytes could still complete it.
        if (out.size() > 1) {
            TBytes cut(out.begin(), out.end() - 1);
            EXPECT_EQ(DecodeSectionNames(cut, 100, back, consumed), TNameListResult::NeedMore);
        }
    }
    // Each of these lists is wrong however many bytes follow, so the answer must be Damaged and
    // not NeedMore. The second claims 2 names but gives one and a run of 5, which would be 6. In
    // the third, FF 7F is 127 + 127 * 128 = 16383, far above the cap of 100.
    std::vector<TByteString> back;
    int32_t consumed = 0;
    EXPECT_EQ(DecodeSectionNames(TBytes{2, 1, 'x', 0x00, 1}, 100, back, consumed),
              TNameListResult::Damaged)
        << "a run after a name without digits";
    EXPECT_EQ(DecodeSectionNames(TBytes{2, 1, '1', 0x00, 5}, 100, back, consumed),
              TNameListResult::Damaged)
        << "a run past the count";
    EXPECT_EQ(DecodeSectionNames(TBytes{0xFF, 0x7F}, 100, back, consumed),
              TNameListResult::Damaged)
        << "a count above the cap";
}

// ---- the state file ----------------------------------------------------------------------

TEST_F(IniUndoFile, FirstSaveWritesNothingAndTheSecondAllOfStateZero)
{
    // The newest state is held in memory only. Its block is written when the next state is saved
    // or when a move leaves it, so the first save leaves the file empty and the second writes
    // block 0.
    LoadShow();
    Save();
    EXPECT_EQ(Stream->GetSize(), 0);
    EXPECT_EQ(Undo->GetCurrentState(), 0);
    Save();
    const TBytes f = File();
    const std::vector<THandBlock> blocks = Blocks(f);
    ASSERT_EQ(blocks.size(), 1u);
    const THandBlock& k = blocks[0];
    EXPECT_EQ(k.Start, 0u);
    EXPECT_EQ(k.Index, 0u);
    ASSERT_EQ(k.Items.size(), 11u);
    // Nothing is stored yet that the first block could share, so all its items lie within it.
    EXPECT_EQ(ItemsInside(k), 11u);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(ItemText(f, k.Items[size_t(i)]), LinesOf(Doc->SectionList()->GetSection(i)));
    // Shows that the id line is part of the stored snapshot, and that the comparison above did not
    // pass on texts without it.
    EXPECT_NE(ItemText(f, k.Items[0]).find("undoid="), std::string::npos);
    // The name list sits after the items, before the record: Main, Times, Slide1, run of 8.
    const TBytes names(f.begin() + long(k.NamesAt), f.begin() + long(k.RecordStart));
    EXPECT_EQ(names, (TBytes{11, 4, 'M', 'a', 'i', 'n', 5, 'T', 'i', 'm', 'e', 's', 6, 'S', 'l',
                             'i', 'd', 'e', '1', 0x00, 8}));
}

TEST_F(IniUndoFile, OneSectionEditAppendsOneItemAndPointsBack)
{
    LoadShow();
    Save();
    // The edit comes before block 0 is written, yet that block must hold the old text. It is
    // therefore written from the snapshot taken at the first save, not from the live section.
    TIniSection* s3 = Section(Doc.Get(), u"Slide3");
    TIniList::WriteString(s3, u"name", u"changed");
    Save({s3});
    Save();  // stores the edited state
    const TBytes f = File();
    const std::vector<THandBlock> blocks = Blocks(f);
    ASSERT_EQ(blocks.size(), 2u);
    const THandBlock& k = blocks[1];
    EXPECT_EQ(k.Index, 1u);
    EXPECT_EQ(k.NamesAt, blocks[0].NamesAt) << "no name list: the names did not change";
    ASSERT_EQ(k.Items.size(), 11u);
    EXPECT_EQ(ItemsInside(k), 1u);
    EXPECT_GE(k.Items[4], k.Start);
    // The record follows directly after the one item, so no name list lies between them. The 1 is
    // the item's length varint, which is a single byte because the text is shorter than 128 bytes.
    EXPECT_EQ(k.RecordStart, k.Items[4] + 1 + ItemText(f, k.Items[4]).size());
    EXPECT_EQ(ItemText(f, k.Items[4]), LinesOf(s3));
    // Index 4 is Slide3. The other ten sections must reuse the offsets of block 0, not merely
    // equal texts.
    for (size_t i = 0; i < 11; ++i) {
        if (i != 4) {
            EXPECT_EQ(k.Items[i], blocks[0].Items[i]);
        }
    }
}

TEST_F(IniUndoFile, UndoThenRedoWritesNothingAfterTheFirstMove)
{
    LoadShow();
    Save();
    const std::string before = TextOf(Doc.Get());
    TIniSection* s3 = Section(Doc.Get(), u"Slide3");
    // A changed line, a deletion and a rename in one state, with only the changed line announced
    // to Save.
    TIniList::WriteString(s3, u"name", u"changed");
    Free(Section(Doc.Get(), u"Slide9"));
    Section(Doc.Get(), u"Main")->SetName(u"Renamed");
    Save({s3});
    const std::string after = TextOf(Doc.Get());
    ASSERT_TRUE(Undo->StepBack({}));
    EXPECT_EQ(TextOf(Doc.Get()), before);
    // The step back had to store state 1 before leaving it, which made the second block. From here
    // on both states are on file, so the rounds below must leave every byte as it is.
    const TBytes moved = File();
    EXPECT_EQ(Blocks(moved).size(), 2u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Undo->StepForward({}));
        EXPECT_EQ(TextOf(Doc.Get()), after);
        ASSERT_TRUE(Undo->StepBack({}));
        EXPECT_EQ(TextOf(Doc.Get()), before);
        EXPECT_EQ(File(), moved);
    }
    // The argument is the direction: false asks about a step back, true about a step forward. The
    // rounds end at state 0, so only forward is open.
    EXPECT_FALSE(Undo->CanStep(false));
    EXPECT_TRUE(Undo->CanStep(true));
}

TEST_F(IniUndoFile, SavingAfterUndoCutsTheFileAndStoresTheBlocksSnapshotsAgain)
{
    LoadShow();
    Save();
    TIniSection* s3 = Section(Doc.Get(), u"Slide3");
    TIniList::WriteString(s3, u"name", u"three");
    Save({s3});  // block 0
    TIniSection* s4 = Section(Doc.Get(), u"Slide4");
    TIniList::WriteString(s4, u"name", u"four");
    Save({s4});  // block 1 holds Slide3's new text
    // Taken by value from a copy of the file, because the save below replaces this very block.
    const THandBlock old1 = Blocks(File())[1];
    ASSERT_TRUE(Undo->GoToState(1, {}));  // block 2 is stored first
    ASSERT_EQ(Blocks(File()).size(), 3u);
    // Nothing was edited, but a save after an undo still starts a new state 2 in place of the old
    // one. The file is cut where block 1 began and block 1 is written anew. Slide3's text lay in
    // the part cut off, so it has to be stored again. State 2 stays in memory, which is why three
    // states have two blocks.
    Save();
    EXPECT_FALSE(Undo->CanStep(true));
    EXPECT_EQ(Undo->GetStateCount(), 3);
    const TBytes f = File();
    const std::vector<THandBlock> blocks = Blocks(f);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].Start, old1.Start) << "cut at the current state's block";
    EXPECT_EQ(ItemsInside(blocks[1]), 1u) << "Slide3's text is stored again";
    EXPECT_EQ(ItemText(f, blocks[1].Items[4]), LinesOf(Section(Doc.Get(), u"Slide3")));
    // Reads state 1 back from the rewritten block: Slide3 with its edit, Slide4 still as it was
    // loaded.
    ASSERT_TRUE(Undo->StepBack({}));
    EXPECT_EQ(KeyOf(Section(Doc.Get(), u"Slide3"), u"name"), u"three");
    EXPECT_EQ(KeyOf(Section(Doc.Get(), u"Slide4"), u"name"), u"S4");
}

TEST_F(IniUndoFile, GoingToTheCurrentStateDiscardsEdits)
{
    LoadShow();
    // Saved twice so that the current state is 1 and there is an earlier state it could be
    // confused with.
    Save();
    Save();
    const std::string saved = TextOf(Doc.Get());
    // One edit of each kind: a line, a name, a new section, a move and a deletion. Only the line
    // edit is passed to GoToState; the others must be found by comparing the document with the
    // state.
    TIniSection* s2 = Section(Doc.Get(), u"Slide2");
    TIniList::WriteString(s2, u"name", u"edited");
    Section(Doc.Get(), u"Main")->SetName(u"X");
    Doc->ForceSection(u"New");
    Doc->Insert(0, Section(Doc.Get(), u"Slide7"));
    Free(Section(Doc.Get(), u"Times"));
    ASSERT_TRUE(Undo->GoToState(1, {s2}));
    EXPECT_EQ(TextOf(Doc.Get()), saved);
    EXPECT_EQ(Undo->GetCurrentState(), 1);
    // Only states 0 and 1 exist. A number outside them is answered with false, not with an
    // exception.
    EXPECT_FALSE(Undo->GoToState(2, {}));
    EXPECT_FALSE(Undo->GoToState(-1, {}));
}

TEST_F(IniUndoFile, AnEmptyDocumentStoresNoSections)
{
    Save();
    Save();
    const TBytes f = File();
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f, (TBytes{0, 0, 0, 11, 0, 0, 0, 11, 0, 0, 0})) << "index, names at 0, N = 0";
    // The document is filled while the undo is already attached, which gives state 2 after two
    // empty ones. The moves then have to remove every section and make them all again.
    Load("[A]\nk=1\n[B]\nk=2\n");
    Save();
    ASSERT_TRUE(Undo->GoToState(0, {}));
    EXPECT_EQ(TObjectList::GetCount(Doc->SectionList()), 0);
    ASSERT_TRUE(Undo->GoToState(2, {}));
    EXPECT_EQ(NamesOf(Doc.Get()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(IniUndoFile, ArrangeKeepsPlacedSectionsAndDropsNumbersBeyondTheCount)
{
    Load("[Slide1]\nn=1\n[Slide2]\nn=2\n[Slide3]\nn=3\n[Slide4]\nn=4\n[Slide5]\nn=5\n");
    Save();
    TIniSection* s1 = Section(Doc.Get(), u"Slide1");
    TIniSection* s2 = Section(Doc.Get(), u"Slide2");
    TIniSection* s4 = Section(Doc.Get(), u"Slide4");
    // The numbers 1 to 5 are claimed by a list of three. Slide3 and Slide5 are not listed and are
    // dropped, and Slide4, third in the list, then takes the name Slide3.
    Undo->ArrangeSections(u"Slide", 1, 5, {s1, s2, s4});
    EXPECT_EQ(s1->SectionIndex(), 0);
    EXPECT_EQ(s2->SectionIndex(), 1);
    EXPECT_EQ(NamesOf(Doc.Get()), (std::vector<std::string>{"Slide1", "Slide2", "Slide3"}));
    EXPECT_EQ(Section(Doc.Get(), u"Slide3"), s4);
    // No section is listed as changed: the arranger only renamed and dropped, and the step back
    // must still restore all five sections.
    Save();
    ASSERT_TRUE(Undo->StepBack({}));
    EXPECT_EQ(TextOf(Doc.Get()),
              "[Slide1]\r\nn=1\r\n[Slide2]\r\nn=2\r\n[Slide3]\r\nn=3\r\n[Slide4]\r\nn=4\r\n"
              "[Slide5]\r\nn=5\r\n");
}

// Numbers may leave gaps: the sections' count is no bound on the largest number in the range.
TEST(IniUndoArrange, DropsSparseNumbersUpToTheOldCount)
{
    struct TCase {
        const char* Text;
        int32_t OldCount;
        std::vector<std::string> Names;
        const char* Why;
    };
    // In the second case the range runs from 1 to INT32_MAX. A lookup for each number would take
    // two billion steps, and first + OldCount does not fit in 32 bits, so the arranger has to go
    // by the sections that exist. In the third, the old count of 8 covers Slide1 to Slide8, which
    // leaves Slide9 alone.
    const TCase cases[] = {
        {"[Main]\n[Times]\n[Slide1]\n[Slide5]\n", 5, {"Main", "Times", "Slide1"},
         "a gap below the old count"},
        {"[Main]\n[Slide1]\n[Slide2000000000]\n[Slide7]\n", INT32_MAX, {"Main", "Slide1"},
         "the largest old count, without a lookup per number"},
        {"[Main]\n[Slide1]\n[Slide9]\n[Slide12x]\n", 8, {"Main", "Slide1", "Slide9", "Slide12x"},
         "beyond the old count, or no number: kept"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(LoadIniText(doc.Get(), c.Text));
        auto undo = CreateIniUndo(true, doc.Get());
        undo->ArrangeSections(u"Slide", 1, c.OldCount, {Section(doc.Get(), u"Slide1")});
        EXPECT_EQ(NamesOf(doc.Get()), c.Names);
    }
    // A name shared (the second made by a rename): one drop per number, as a lookup finds it.
    auto doc = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(doc.Get(), "[Main]\n[Slide1]\n[Slide5]\n[Other]\n"));
    // Lookup ignores case, so Slide5 and slide5 now share the number 5. Only one of the two may
    // go, and the test accepts either as the survivor.
    Section(doc.Get(), u"Other")->SetName(u"slide5");
    CreateIniUndo(true, doc.Get())
        ->ArrangeSections(u"Slide", 1, 5, {Section(doc.Get(), u"Slide1")});
    const std::vector<std::string> names = NamesOf(doc.Get());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(names[2] == "Slide5" || names[2] == "slide5") << names[2];
}

TEST_F(IniUndoFile, SectionLinesComeBackExactly)
{
    Load("[A]\nx=1\nend\ny=2\n; note\n[B]\nz=1\nend\n");
    // This line cannot come from loading text, where it would begin a new section, so the item is
    // built by hand. It must come back as a line of A and not split the section in two.
    auto* header = new TIniItem();
    TIniItem::SetValue(header, u"[looks like a header]");
    Section(Doc.Get(), u"A")->Add(header);
    TIniList::WriteString(Section(Doc.Get(), u"A"), u"w", u"3");
    Save();
    const std::string before = TextOf(Doc.Get());
    TIniSection* a = Section(Doc.Get(), u"A");
    TIniSection* b = Section(Doc.Get(), u"B");
    a->Clear();
    b->Clear();
    Save({a, b});
    ASSERT_TRUE(Undo->StepBack({}));
    EXPECT_EQ(TextOf(Doc.Get()), before);
    // Guards the comparison above: if the loader or writer had already lost these lines, before
    // would lack them and still match.
    EXPECT_NE(before.find("x=1\r\nend\r\ny=2\r\n"), std::string::npos) << before;
    EXPECT_NE(before.find("; note\r\n[looks like a header]\r\n"), std::string::npos) << before;
}

TEST_F(IniUndoFile, ASharedUndoIdGetsItsOwnSnapshot)
{
    Load("[A]\nk=1\n[B]\nk=2\n");
    Save();
    TIniSection* a = Section(Doc.Get(), u"A");
    TIniSection* b = Section(Doc.Get(), u"B");
    SetUndoId(b, GetUndoId(a));  // a copy that kept its source's id
    Save();
    // The save must give one of the two a new id. With one id for both they would share a
    // snapshot, and going back to state 1 would give A and B the same k, although one held 1 and
    // the other 2.
    EXPECT_NE(GetUndoId(a), GetUndoId(b));
    const std::string state1 = TextOf(Doc.Get());
    TIniList::WriteString(a, u"k", u"10");
    TIniList::WriteString(b, u"k", u"20");
    Save({a, b});
    ASSERT_TRUE(Undo->GoToState(0, {}));
    ASSERT_TRUE(Undo->GoToState(1, {}));
    EXPECT_EQ(TextOf(Doc.Get()), state1);
}

TEST_F(IniUndoFile, NamesEqualWithoutCaseComeBackExactly)
{
    // A Kelvin sign, then "k": the same name without case, so made one by one.
    for (const char16_t* name : {u"\u212A", u"k", u"Other"}) {
        // Added first and named afterwards, so that the second section is created even though its
        // name equals the first one's when case is ignored. The value v becomes 1, 2 and 3 and
        // tells the sections apart later.
        auto* s = new TIniSection();
        Doc->Add(s);
        s->SetName(name);
        TIniList::WriteString(s, u"v", IntToStr(Doc->SectionList()->Count()));
    }
    Save();
    const std::vector<std::string> first = NamesOf(Doc.Get());
    // The first two names change places and the third becomes another spelling of k. In the second
    // state all three names are equal without case, so a lookup by name cannot tell which section
    // is which.
    Doc->SectionList()->GetSection(0)->SetName(u"k");
    Doc->SectionList()->GetSection(1)->SetName(u"\u212A");
    Doc->SectionList()->GetSection(2)->SetName(u"K");
    Save();
    const std::vector<std::string> second = NamesOf(Doc.Get());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Undo->StepBack({}));
        EXPECT_EQ(NamesOf(Doc.Get()), first);
        // The names alone could match with the contents exchanged; v=2 proves that the second
        // section is still the second.
        EXPECT_EQ(KeyOf(Doc->SectionList()->GetSection(1), u"v"), u"2");
        ASSERT_TRUE(Undo->StepForward({}));
        EXPECT_EQ(NamesOf(Doc.Get()), second);
    }
}

TEST_F(IniUndoFile, AnEditedSnapshotIsStoredWithTheNextState)
{
    LoadShow();
    Save();
    Save();  // every snapshot stored
    // Found although the section is called Slide2: the snapshot lookup ignores case as well. A
    // name no section has gives null.
    TIniSection* snap = Undo->GetSnapshotForEdit(u"slide2");
    ASSERT_NE(snap, nullptr);
    // The key goes into the snapshot of the current state and into the live section alike, so the
    // two still agree and the save below needs no list of changed sections.
    TIniList::WriteString(snap, u"$slideid", u"7");
    TIniList::WriteString(Section(Doc.Get(), u"Slide2"), u"$slideid", u"7");
    EXPECT_EQ(Undo->GetSnapshotForEdit(u"Nothing"), nullptr);
    Save();
    ASSERT_TRUE(Undo->GoToState(0, {}));
    // State 0 was already on file with the old text and must not be touched. The edit belongs to
    // state 1, the current one when it was made, whose block the save above wrote.
    EXPECT_EQ(TIniList::FindKey(Section(Doc.Get(), u"Slide2"), u"$slideid"), nullptr);
    ASSERT_TRUE(Undo->GoToState(1, {}));
    EXPECT_EQ(KeyOf(Section(Doc.Get(), u"Slide2"), u"$slideid"), u"7");
}

// ---- faults of the stream ----------------------------------------------------------------

TEST_F(IniUndoFile, FailedWritesLeaveDocumentStatesAndFileAsTheyWere)
{
    struct TCase {
        int64_t Room;
        bool Raises;
        const char* Why;
    };
    const TCase cases[] = {
        {0, false, "full disk"}, {7, false, "short write"}, {-1, true, "the write raises"}};
    LoadShow();
    Save();
    Save();
    // The two saves made two states with the same text, so the list starts with it twice; index i
    // of texts is state i.
    std::vector<std::string> texts{TextOf(Doc.Get()), TextOf(Doc.Get())};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TIniSection* s = Section(Doc.Get(), u"Slide5");
        // The value contains the case's description, so each round leaves a state with its own
        // text, and the last loop would notice if two were exchanged.
        TIniList::WriteString(s, u"name", UnicodeString(u"v") + UTF8ToUnicode(c.Why));
        const int64_t size = Stream->GetSize();
        const int32_t count = Undo->GetStateCount();
        const std::string text = TextOf(Doc.Get());
        // Set once for both attempts: whatever room the failed save uses up is no longer there for
        // the step back.
        Stream->WriteRoom = c.Room;
        Stream->WriteRaises = c.Raises;
        EXPECT_THROW(Save({s}), EStreamWriteError);
        // A step back fails too, because the current state has to be stored before it can be left.
        // The edited section is passed again, since the failure has thrown nothing away.
        EXPECT_THROW(Undo->StepBack({s}), EStreamWriteError);
        EXPECT_EQ(Stream->GetSize(), size) << "cut back to the block start";
        EXPECT_EQ(Undo->GetStateCount(), count);
        EXPECT_EQ(TextOf(Doc.Get()), text);
        Stream->WriteRoom = -1;
        Stream->WriteRaises = false;
        // The same list works after the failures, so the undo has to keep its account of changes
        // until a write succeeds.
        Save({s});
        texts.push_back(TextOf(Doc.Get()));
    }
    // Walks back through every state, newest first, to show that the failed attempts left no
    // damage in the blocks around them.
    for (int32_t i = int32_t(texts.size()) - 1; i >= 0; --i) {
        ASSERT_TRUE(Undo->GoToState(i, {}));
        EXPECT_EQ(TextOf(Doc.Get()), texts[size_t(i)]) << i;
    }
}

// A save after an undo writes over the later states' blocks; when it fails they stay, unless
// their bytes cannot be put back either.
TEST(IniUndoFaults, AFailedSaveAfterAnUndoKeepsTheLaterStates)
{
    struct TCase {
        int64_t Room;
        bool Raises;
        int32_t FaultyWrites;
        int32_t GoodWrites;
        bool Kept;
        const char* Why;
    };
    // In the third row nothing can be put back after the failure, yet the file must come out
    // unchanged; the seven bytes therefore cannot have gone over the later blocks. In the last row
    // one write succeeds and every later one throws, which is the only case where the later states
    // are lost.
    const TCase cases[] = {
        {0, false, 1, 0, true, "full disk: nothing went in"},
        {7, false, 1, 0, true, "short write: seven bytes, then the disk takes more"},
        {7, false, -1, 0, true, "the disk takes seven bytes and then none at all"},
        {-1, true, 1, 0, true, "the write raises"},
        {-1, true, -1, 0, true, "every write raises"},
        {-1, true, -1, 1, false, "went in beside them, not over them, nor could they be put back"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto doc = New<TIniFile>();
        std::string show = "[Main]\nopt_repeat=1\n";
        for (int i = 1; i <= 6; ++i)
            show += "[Slide" + std::to_string(i) + "]\nname=S" + std::to_string(i) + "\n";
        ASSERT_TRUE(LoadIniText(doc.Get(), show));
        auto stream = New<TFaultStream>();
        TFaultStream* file = stream.Get();
        auto undo = New<TIniUndo>(doc.Get(), TRef<TStream>(stream));
        std::vector<std::string> texts;
        undo->SaveState({});
        texts.push_back(TextOf(doc.Get()));
        // Two edits after the first save make states 0, 1 and 2, each with its text kept under the
        // same index.
        for (const char16_t* name : {u"Slide3", u"Slide4"}) {
            TIniSection* s = Section(doc.Get(), name);
            TIniList::WriteString(s, u"name", u"edited");
            undo->SaveState({s});
            texts.push_back(TextOf(doc.Get()));
        }
        ASSERT_TRUE(undo->GoToState(0, {}));  // stores the last block first
        const auto before = file->Content();
        const TBytes bytes(before.begin(), before.end());
        TIniSection* s5 = Section(doc.Get(), u"Slide5");
        TIniList::WriteString(s5, u"name", u"new");
        const std::string edited = TextOf(doc.Get());
        file->WriteRoom = c.Room;
        file->WriteRaises = c.Raises;
        file->FaultyWrites = c.FaultyWrites;
        file->GoodWrites = c.GoodWrites;
        // The current state is 0, so this save has to replace the blocks of states 1 and 2, and it
        // fails while doing so.
        EXPECT_THROW(undo->SaveState({s5}), EStreamWriteError);
        file->WriteRoom = -1;
        file->WriteRaises = false;
        file->FaultyWrites = -1;
        file->GoodWrites = 0;
        // Whatever happened to the file, the failure must leave the unsaved edit in the document
        // and the current state at 0.
        EXPECT_EQ(TextOf(doc.Get()), edited);
        EXPECT_EQ(undo->GetCurrentState(), 0);
        if (c.Kept) {
            const auto after = file->Content();
            EXPECT_EQ(TBytes(after.begin(), after.end()), bytes) << "the file as it was";
            ASSERT_EQ(undo->GetStateCount(), 3);
            EXPECT_TRUE(undo->CanStepForward());
            // The first move discards the edit of Slide5 and is told about it. After that s5 is
            // null and the list holds a null entry, which the undo has to accept.
            for (int32_t i : {2, 1, 0, 2}) {
                ASSERT_TRUE(undo->GoToState(i, {s5})) << i;
                s5 = nullptr;
                EXPECT_EQ(TextOf(doc.Get()), texts[size_t(i)]) << i;
            }
            // Returns to state 0 and repeats the edit, so that both branches reach the final save
            // with the same document and the same current state.
            ASSERT_TRUE(undo->GoToState(0, {}));
            s5 = Section(doc.Get(), u"Slide5");
            TIniList::WriteString(s5, u"name", u"new");
        } else {
            EXPECT_EQ(undo->GetStateCount(), 1) << "the later states are dropped, consistently";
            EXPECT_FALSE(undo->CanStepForward());
        }
        undo->SaveState({s5});  // the disk took it this time: the later states go now
        EXPECT_EQ(undo->GetStateCount(), 2);
        ASSERT_TRUE(undo->GoToState(0, {}));
        EXPECT_EQ(TextOf(doc.Get()), texts[0]);
        ASSERT_TRUE(undo->GoToState(1, {}));
        EXPECT_EQ(TextOf(doc.Get()), edited);
    }
}

TEST_F(IniUndoFile, ShortReadsAndACutFileRaiseAndChangeNothing)
{
    LoadShow();
    Save();
    const std::string first = TextOf(Doc.Get());
    // Round i edits Slide1, 2, 3 and deletes Slide9, 8, 7. States 0 to 3 thus differ in their
    // texts and in their name lists, and going from 3 to 0 has to read both.
    for (int i = 1; i <= 3; ++i) {
        TIniSection* s = Section(Doc.Get(), (u"Slide" + IntToStr(i)).c_str());
        TIniList::WriteString(s, u"name", u"x");
        Free(Section(Doc.Get(), (u"Slide" + IntToStr(10 - i)).c_str()));
        Save({s});
    }
    ASSERT_TRUE(Undo->GoToState(2, {}));  // everything stored: reads only from here on
    ASSERT_TRUE(Undo->GoToState(3, {}));
    const std::string text = TextOf(Doc.Get());
    // These are totals for the whole move, from nothing at all up to 20 bytes, so the reading
    // stops at different points. The document must not be touched until everything needed has been
    // read.
    for (int64_t room : {0, 3, 9, 20}) {
        SCOPED_TRACE(room);
        Stream->ReadRoom = room;
        EXPECT_THROW(Undo->GoToState(0, {}), EStreamError);
        EXPECT_EQ(TextOf(Doc.Get()), text);
        EXPECT_EQ(Undo->GetCurrentState(), 3);
    }
    Stream->ReadRoom = -1;
    ASSERT_TRUE(Undo->GoToState(0, {}));
    ASSERT_TRUE(Undo->GoToState(3, {}));
    // Cut behind the undo's back, or overwritten with noise.
    const TBytes whole = File();
    int32_t refused = 0;
    for (int64_t size = int64_t(whole.size()) - 1; size >= 0; size -= 13) {
        SCOPED_TRACE(size);
        // Every round starts from the whole file and from state 3. The move is needed because a
        // round whose cut spared what it reads ends at state 0.
        Stream->Clear();
        Stream->Write(whole, int32_t(whole.size()));
        ASSERT_TRUE(Undo->GoToState(3, {}));
        // Shortens the stream without telling the undo. Two outcomes are allowed: state 0 read
        // correctly, or an exception with document and current state unchanged. A document that is
        // partly restored fails the test.
        Stream->SetSize(size);
        try {
            Undo->GoToState(0, {});
            EXPECT_EQ(TextOf(Doc.Get()), first) << "what was still there is read right";
        } catch (const EStreamError&) {
            ++refused;
            EXPECT_EQ(Undo->GetCurrentState(), 3);
            EXPECT_EQ(TextOf(Doc.Get()), text);
        }
    }
    // Without this, the loop could pass even if no cut had ever led to a refusal.
    EXPECT_GT(refused, 10);
    Stream->Clear();
    Stream->Write(whole, int32_t(whole.size()));
    ASSERT_TRUE(Undo->GoToState(3, {}));
    // A fixed seed, so a failing round can be run again with the same damage.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Stream->Clear();
        Stream->Write(whole, int32_t(whole.size()));
        // The mask is 1 to 255 and never 0, so exactly one byte really changes.
        Stream->Data()[random() % whole.size()] ^= uint8_t(1 + random() % 255);
        const int32_t before = Undo->GetCurrentState();
        try {
            // A changed letter inside a snapshot can go unnoticed, so the resulting text is not
            // compared. What counts is that a refusal is an EStreamError, that it keeps the
            // current state, and that nothing else escapes.
            Undo->GoToState(int32_t(random() % 4), {});
        } catch (const EStreamError&) {
            EXPECT_EQ(Undo->GetCurrentState(), before);
        }
    }
}

// ---- moves of many sections --------------------------------------------------------------

// Every lookup of the document agrees with its section order: positions, parents, and the
// last section of each name (ignoring case) found by name.
void ExpectLookupsMatchOrder(TIniFile* doc)
{
    TSectionList* list = doc->SectionList();
    const int32_t n = TObjectList::GetCount(list);
    int32_t lastIndex = -1;
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* s = list->GetSection(i);
        ASSERT_EQ(s->Parent(), doc) << i;
        ASSERT_EQ(s->SectionIndex(), i);
        // Index counts all items of the document, including lines before the first section, while
        // SectionIndex counts sections only. With a line such as top=1 in front the two differ, so
        // Index is only required to rise.
        ASSERT_GT(s->Index(), lastIndex) << i;
        lastIndex = s->Index();
        ASSERT_EQ(doc->Items(s->Index()), s) << i;
        // Searched the slow way through all sections, so the expected answer does not rest on the
        // lookup being tested. Later matches overwrite earlier ones, which leaves the last.
        TIniSection* last = nullptr;
        for (int32_t k = 0; k < n; ++k)
            if (list->GetSection(k)->Name().CompareText(s->Name()) == 0)
                last = list->GetSection(k);
        ASSERT_EQ(TIniFile::FindSection(doc, s->GetName()), last) << i;
    }
}

// The undo id of every section, to its section.
std::vector<std::pair<std::string, TIniSection*>> SectionsById(TIniFile* doc)
{
    // A list of pairs, taken before and after a move, to see whether the same id still belongs to
    // the same object.
    std::vector<std::pair<std::string, TIniSection*>> v;
    for (int32_t i = 0; i < TObjectList::GetCount(doc->SectionList()); ++i) {
        TIniSection* s = doc->SectionList()->GetSection(i);
        v.emplace_back(UnicodeToUTF8(GetUndoId(s)), s);
    }
    return v;
}

TIniSection* SlideAt(TIniFile* doc, int32_t i)
{
    // Null if no section has that number, as the callers that test the result show.
    return doc->FindSectionNumbered(u"Slide", i);
}

// The sections named "Slide..." or "New" named "Slide1", "Slide2", ... in document order.
void Renumber(TIniFile* doc)
{
    // Goes by position and not by name, because names repeat on the way: with New in front of
    // Slide1, New becomes Slide1 while the old Slide1 still has that name.
    int32_t k = 0;
    for (int32_t i = 0; i < TObjectList::GetCount(doc->SectionList()); ++i) {
        TIniSection* s = doc->SectionList()->GetSection(i);
        if (s->GetName().starts_with(u"Slide") || s->GetName() == u"New")
            s->SetName(u"Slide" + IntToStr(++k));
    }
}

// Undo and redo of edits that move, insert, drop or rename many sections at once (taken out
// and put back in one pass) or few (renamed in place) give each state's document exactly:
// text, lookups, and the document's own section objects wherever a state holds them.
TEST(IniUndoApply, ManySectionsMovedRenamedInsertedOrDroppedComeBackExactly)
{
    using TEdit = void (*)(TIniFile* doc, int32_t n, std::vector<TIniSection*>& changed);
    struct TCase {
        TEdit Edit;
        const char* Why;
    };
    const TCase cases[] = {
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             // Section 0 is Main, so each slide is put in front of whatever is first after it.
             // After i = 2 the order is 2, 1, and after i = 3 it is 3, 2, 1. Inserting a section
             // the document already holds moves it.
             for (int32_t i = 2; i <= n; ++i)
                 doc->Insert(doc->SectionList()->GetSection(1)->Index(), SlideAt(doc, i));
         },
         "reversed: every section moves, names go with them"},
        {[](TIniFile* doc, int32_t, std::vector<TIniSection*>&) {
             Free(SlideAt(doc, 1));
             Renumber(doc);
         },
         "the first dropped, every later one renamed"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             for (int32_t i = 1; i <= n; ++i)
                 Free(SlideAt(doc, i));
         },
         "all dropped"},
        {[](TIniFile* doc, int32_t, std::vector<TIniSection*>& changed) {
             auto* s = new TIniSection();
             TIniList::WriteString(s, u"v", u"inserted");
             doc->Insert(SlideAt(doc, 1)->Index(), s);
             s->SetName(u"New");
             Renumber(doc);
             changed.push_back(s);
         },
         "one inserted in front, every later one renamed"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             for (int32_t i = 1; i <= n; ++i)
                 SlideAt(doc, i)->SetName(u"Other" + IntToStr(i));
         },
         "every one renamed in place"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             SlideAt(doc, 2)->SetName(u"Two");
             SlideAt(doc, n)->SetName(u"Last");
         },
         "two renamed in place"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             for (int32_t i = 1; i <= n; ++i)
                 SlideAt(doc, i)->SetName(u"SLIDE" + IntToStr(i));
         },
         "renamed in case only"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             // With 12 sections, six are called Twin afterwards, so finding one by name is no way
             // to tell which state's section it is.
             for (int32_t i = 1; i <= n; i += 2)
                 SlideAt(doc, i)->SetName(u"Twin");
         },
         "many given one name: the last one is found"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>&) {
             doc->Insert(SlideAt(doc, 1)->Index(), SlideAt(doc, n));
             Renumber(doc);
         },
         "the last moved to the front and the list renumbered"},
        {[](TIniFile* doc, int32_t n, std::vector<TIniSection*>& changed) {
             // For n = 12 this drops 12, 9, 6 and 3. The five new ones then go in front of the
             // sections at 1, 3, 5, 7 and 9, which exist even in the small document: ten sections
             // are left after the drops.
             for (int32_t i = n; i >= 1; i -= 3)
                 Free(SlideAt(doc, i));
             for (int32_t i = 0; i < 5; ++i) {
                 auto* s = new TIniSection();
                 TIniList::WriteString(s, u"v", u"new" + IntToStr(i));
                 doc->Insert(doc->SectionList()->GetSection(1 + i * 2)->Index(), s);
                 s->SetName(u"New");
                 changed.push_back(s);
             }
             Renumber(doc);
         },
         "dropped and inserted across the list, renumbered"},
    };
    // A small and a large document, so that both ways of applying a state get their turn: a few
    // sections changed in place, and many taken out and put back together.
    for (int32_t n : {12, 150}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Why) + ", " + std::to_string(n) + " sections");
            auto doc = New<TIniFile>();
            std::string text = "top=1\n[Main]\nv=main\n";
            for (int32_t i = 1; i <= n; ++i)
                text += "[Slide" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
            text += "[Times]\nv=times\n";
            ASSERT_TRUE(LoadIniText(doc.Get(), text));
            auto undo = CreateIniUndo(true, doc.Get());
            undo->SaveState({});
            std::vector<std::string> texts{TextOf(doc.Get())};
            std::vector<TIniSection*> changed;
            c.Edit(doc.Get(), n, changed);
            undo->SaveState(changed);
            texts.push_back(TextOf(doc.Get()));
            // Makes sure the edit did something; otherwise every move below would pass without any
            // work.
            ASSERT_NE(texts[0], texts[1]);
            // The first move back stores state 1 on its way. The second round repeats the moves
            // with both states stored.
            for (int32_t to : {0, 1, 0, 1}) {
                SCOPED_TRACE(to);
                const auto before = SectionsById(doc.Get());
                ASSERT_TRUE(undo->GoToState(to, {}));
                EXPECT_EQ(TextOf(doc.Get()), texts[size_t(to)]);
                ExpectLookupsMatchOrder(doc.Get());
                for (const auto& [id, section] : SectionsById(doc.Get())) {
                    // A section that both states hold must stay the same object, since others may
                    // keep pointers to it. A section that only one of them holds has no partner
                    // here and is not compared.
                    for (const auto& [oldId, oldSection] : before) {
                        if (oldId == id) {
                            EXPECT_EQ(section, oldSection) << "section " << id << " kept";
                        }
                    }
                }
            }
        }
    }
}

// The arranger step by step, each lookup seeing the steps before it: what the one-pass
// arranger must match.
void ArrangeStepByStep(TIniFile* doc, const UnicodeString& prefix, int32_t first, int32_t oldCount,
                       const std::vector<TIniSection*>& sections)
{
    // The numbers the list itself will use are always part of the range, even if the caller gives
    // an old count of 0.
    oldCount = std::max(oldCount, int32_t(sections.size()));
    auto listed = [&](TIniSection* s) {
        return std::find(sections.begin(), sections.end(), s) != sections.end();
    };
    // All drops come before the first rename, so a number is judged by the names the caller saw.
    // At most one section goes per number, even if two share the name.
    for (int32_t k = 0; k < oldCount; ++k)
        if (TIniSection* s = doc->FindSectionNumbered(prefix, first + k); s && !listed(s))
            Free(s);
    for (size_t i = 0; i < sections.size(); ++i) {
        TIniSection* s = sections[i];
        // A null entry or a section from outside the document is replaced by a new, empty one at
        // the end; the outside section itself is not taken in.
        const bool made = !s || s->Parent() != doc;
        if (made) {
            s = new TIniSection();
            doc->Add(s);
        }
        // A section is renamed only if its target number does not already find it. With slide1 and
        // SLIDE2 listed in reverse, both are renamed, to Slide2 and Slide1; a listed slide1 that
        // stays in first place would keep its spelling.
        if (made || doc->FindSectionNumbered(prefix, first + int32_t(i)) != s)
            s->SetName(prefix + IntToStr(first + int32_t(i)));
    }
}

// The arranger renames, drops and makes what it did step by step, also in one pass over many
// sections: names, order, and the listed sections kept as objects.
TEST(IniUndoArrange, OnePassMatchesStepByStep)
{
    // Picks positions of the document's sections (-1: a private section); the list to arrange.
    using TPick = std::vector<int32_t> (*)(int32_t n);
    struct TCase {
        const char* Text;  // the sections after "[Main]": "S" n numbered "Slide1".."Slide<n>"
        int32_t OldCount;
        TPick Pick;
        const char* Why;
    };
    // Both ends are included, and a negative step counts down. It is static so that the lambdas
    // below can use it without capturing it, as a capture would stop them from converting to the
    // plain function pointer TPick.
    static const auto range = [](int32_t from, int32_t to, int32_t step) {
        std::vector<int32_t> v;
        for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step)
            v.push_back(i);
        return v;
    };
    const TCase cases[] = {
        {"S", 0, [](int32_t n) { return range(1, n, 1); }, "all in place"},
        {"S", 0, [](int32_t n) { return range(n, 1, -1); }, "reversed"},
        {"S", 0, [](int32_t n) { return range(2, n, 1); }, "the first dropped"},
        {"S", 0, [](int32_t) { return std::vector<int32_t>{}; }, "all dropped"},
        {"S", 0,
         [](int32_t n) {
             // The private entry takes number 1 and pushes every existing slide up by one.
             auto v = range(1, n, 1);
             v.insert(v.begin(), -1);
             return v;
         },
         "a private one in front"},
        {"S", 0,
         [](int32_t n) {
             auto v = range(1, n, 2);
             v.push_back(-1);
             v.push_back(-1);
             return v;
         },
         "every other dropped, two made at the end"},
        {"S", 0, [](int32_t n) { return range(1, n - 2, 1); }, "the last two dropped"},
        {"S+[Slide900]\n[Extra]\n", 0, [](int32_t n) { return range(1, n, 1); },
         "a stray beyond the count stays"},
        {"S", 5, [](int32_t) { return range(3, 1, -1); }, "old count beyond the list"},
        {"[slide1]\n[SLIDE2]\n[Slide3]\n[Other]\n[Slide4]\n", 0,
         [](int32_t) { return std::vector<int32_t>{2, 1, 3, 5}; },
         "names in another case: kept where they fit"},
        {"[Slide1]\n[Slide01]\n[Slide2]\n", 0,
         [](int32_t) { return std::vector<int32_t>{2, 3}; }, "a number with a leading zero"},
        {"[Slide1]\n[Slide2]\n[slide2]\n[Slide3]\n", 0,
         [](int32_t) { return std::vector<int32_t>{4, 1, 2}; }, "a name twice"},
    };
    for (int32_t n : {6, 60}) {
        for (const TCase& c : cases) {
            std::string sections = c.Text;
            // A text that begins with S is shorthand: the S becomes n numbered slides and whatever
            // follows "S+" is added behind them. A text that begins with a bracket is used as it
            // stands, whatever n is.
            if (sections.starts_with("S")) {
                std::string numbered;
                for (int32_t i = 1; i <= n; ++i)
                    numbered += "[Slide" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
                sections = numbered + sections.substr(sections.starts_with("S+") ? 2 : 1);
            }
            SCOPED_TRACE(std::string(c.Why) + ", " + std::to_string(n));
            const std::string text = "[Main]\nv=main\n" + sections + "[Times]\nv=t\n";
            // Two documents loaded from the same text, one for each arranger, so neither sees the
            // other's changes.
            TRef<TIniFile> docs[2] = {New<TIniFile>(), New<TIniFile>()};
            std::vector<TIniSection*> lists[2];
            // Keeps the private sections alive until the comparisons at the end, where their
            // Parent is still read.
            std::vector<TRef<TIniSection>> privates;
            for (int32_t d = 0; d < 2; ++d) {
                ASSERT_TRUE(LoadIniText(docs[d].Get(), text));
                const int32_t count = TObjectList::GetCount(docs[d]->SectionList());
                for (int32_t pos : c.Pick(n)) {
                    if (pos < 0) {
                        privates.push_back(New<TIniSection>());
                        lists[d].push_back(privates.back().Get());
                    } else {
                        // Picks are positions in the whole document, where Main is 0. This check
                        // stops a wrong table entry before it is used as an index.
                        ASSERT_LT(pos, count);
                        lists[d].push_back(docs[d]->SectionList()->GetSection(pos));
                    }
                }
            }
            auto undo = CreateIniUndo(true, docs[0].Get());
            undo->ArrangeSections(u"Slide", 1, c.OldCount, lists[0]);
            ArrangeStepByStep(docs[1].Get(), u"Slide", 1, c.OldCount, lists[1]);
            EXPECT_EQ(NamesOf(docs[0].Get()), NamesOf(docs[1].Get()));
            EXPECT_EQ(TextOf(docs[0].Get()), TextOf(docs[1].Get()));
            ExpectLookupsMatchOrder(docs[0].Get());
            for (size_t i = 0; i < lists[0].size(); ++i) {
                // A private section has no place in the document, so only listed sections that
                // belong to it are compared by position.
                if (lists[0][i]->Parent() == docs[0].Get()) {
                    EXPECT_EQ(lists[0][i]->SectionIndex(), lists[1][i]->SectionIndex()) << i;
                }
            }
        }
    }
}

// ---- a long random history ----------------------------------------------------------------

// Edits, saves and moves at random on a document of 50 sections; after every move the
// document must equal the copy the naive history took of that state.
void RunModel(TIniUndo* undo, TIniFile* doc, uint32_t seed, int32_t steps)
{
    // The seed fixes the sequence of choices, so a failure can be repeated and followed by its
    // step number.
    std::mt19937 random(seed);
    // A number from 0 to n - 1. n must not be 0, which is why the branches below check the section
    // count first.
    auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
    std::vector<std::string> states;
    // -1 until the first save, the same value the undo must report then, as the check at the end
    // of each step shows.
    int32_t current = -1;
    // The sections whose lines were edited since the last save or move, just as a caller of the
    // undo has to keep them. The same section may be in it more than once.
    std::vector<TIniSection*> pending;
    // True while the document equals the current state. Editing a snapshot is tried only then,
    // because the changed text also becomes the model's copy of that state.
    bool clean = false;
    auto sections = [&] { return TObjectList::GetCount(doc->SectionList()); };
    auto at = [&](int32_t i) { return doc->SectionList()->GetSection(i); };
    // Chosen to collide: spellings that differ only in case, the Kelvin sign that equals k without
    // case, an empty name and a number with a leading zero.
    const char16_t* names[] = {u"Main", u"Times", u"Slide3", u"slide3", u"k", u"\u212A",
                               u"K", u"", u"Slide01", u"Extra"};
    // An ASSERT inside a lambda leaves only the lambda, so the main loop asks HasFailure after
    // each step and stops there.
    auto moved = [&](int32_t to) {
        current = to;
        pending.clear();
        clean = true;
        ASSERT_EQ(TextOf(doc), states[size_t(to)]) << "state " << to;
    };
    for (int32_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const int32_t n = sections();
        const int32_t op = pick(16);
        if (op <= 3 && n > 0) {  // content
            TIniSection* s = at(pick(n));
            if (pick(5) == 0)
                Free(TIniList::FindKey(s, u"v"));
            else
                TIniList::WriteString(s, u"v" + IntToStr(pick(3)), IntToStr(step));
            pending.push_back(s);
            clean = false;
        } else if (op == 4 && n > 0) {  // rename
            at(pick(n))->SetName(names[pick(10)]);
            clean = false;
        } else if (op == 5 && n > 1) {  // reorder
            TIniSection* s = at(pick(n));
            doc->Insert(at(pick(n))->Index(), s);
            clean = false;
        } else if (op == 6) {  // insert, sometimes a copy that keeps its source's id
            auto* s = new TIniSection();
            if (n > 0 && pick(2)) {
                TIniSection* source = at(pick(n));
                s->Assign(source);
                // The copy carries its source's id. If the source has unsaved edits, the copy's
                // lines differ from the snapshot under that id as well, so the copy must be listed
                // too.
                if (std::find(pending.begin(), pending.end(), source) != pending.end())
                    pending.push_back(s);
            } else {
                TIniList::WriteString(s, u"v0", u"new" + IntToStr(step));
            }
            doc->Insert(n > 0 ? at(pick(n))->Index() : doc->Count(), s);
            s->SetName(u"Slide" + IntToStr(pick(60)));
            clean = false;
        } else if (op == 7 && n > 0) {  // delete
            TIniSection* s = at(pick(n));
            // Taken out of the list before it is freed, so the undo is never handed a pointer to a
            // deleted section. remove also catches repeated entries.
            pending.erase(std::remove(pending.begin(), pending.end(), s), pending.end());
            Free(s);
            clean = false;
        } else if (op == 8) {  // the numbered sections in a new order
            std::vector<TIniSection*> slides;
            // Each section is listed once. Every number up to 60 finds either a listed section or
            // none, so the arranger has nothing to drop and pending keeps no pointer to a freed
            // section.
            for (int32_t k = 1; k <= 60; ++k)
                if (TIniSection* s = doc->FindSectionNumbered(u"Slide", k))
                    if (std::find(slides.begin(), slides.end(), s) == slides.end())
                        slides.push_back(s);
            std::shuffle(slides.begin(), slides.end(), random);
            undo->ArrangeSections(u"Slide", 1, 0, slides);
            clean = false;
        } else if (op == 9 && clean && current + 1 == int32_t(states.size()) && n > 0) {
            const UnicodeString name = at(pick(n))->GetName();
            if (TIniSection* snap = undo->GetSnapshotForEdit(name)) {
                TIniList::WriteString(snap, u"$slideid", IntToStr(step));
                // The live section gets the same key as the snapshot, so the document still equals
                // its state and clean stays true.
                TIniList::WriteString(TIniFile::FindSection(doc, name), u"$slideid",
                                      IntToStr(step));
                // Editing the snapshot changes a state already saved, so the copy kept for it has
                // to change too.
                states[size_t(current)] = TextOf(doc);
            }
        } else if (op <= 11) {
            // Operations 10 and 11 save, and so does any lower one whose condition failed. With no
            // sections left, for example, operation 0 ends up here and the history still moves on.
            const std::string before = TextOf(doc);
            undo->SaveState(pending);
            ASSERT_EQ(TextOf(doc), before) << "saving changes nothing but ids";
            // A save drops the states after the current one: at state 2 of 5, entries 3 and 4 go
            // and the new state becomes 3. Before the first save, current + 1 is 0 and nothing is
            // kept.
            states.resize(size_t(current + 1));
            states.push_back(before);
            moved(current + 1);
        } else if (op == 12) {
            // At the first state the step is refused and the model stays where it is, pending
            // edits included; the checks at the end of the step confirm it.
            if (undo->StepBack(pending))
                moved(current - 1);
        } else if (op == 13) {
            if (undo->StepForward(pending))
                moved(current + 1);
        } else if (op == 14 && !states.empty()) {
            const int32_t to = pick(int32_t(states.size()));
            ASSERT_TRUE(undo->GoToState(to, pending));
            moved(to);
        } else if (op == 15 && current >= 0) {
            // Going to the current state discards all edits since, and the document must equal its
            // saved copy again.
            ASSERT_TRUE(undo->GoToState(current, pending));
            moved(current);
        }
        ASSERT_EQ(undo->GetCurrentState(), current);
        ASSERT_EQ(undo->GetStateCount(), int32_t(states.size()));
        if (testing::Test::HasFailure())
            return;
    }
    // A last pass over every state that is left, since the random moves may never have returned to
    // some of them.
    for (int32_t i = 0; i < int32_t(states.size()); ++i) {
        ASSERT_TRUE(undo->GoToState(i, {}));
        ASSERT_EQ(TextOf(doc), states[size_t(i)]) << "state " << i;
    }
}

void LoadFiftySections(TIniFile* doc)
{
    // Main, Times and 48 slides make the fifty. Two keys in each slide give the random edits lines
    // to overwrite.
    std::string text = "[Main]\nv0=main\n[Times]\nv0=times\n";
    for (int i = 1; i <= 48; ++i)
        text += "[Slide" + std::to_string(i) + "]\nv0=" + std::to_string(i) + "\nv1=x\n";
    ASSERT_TRUE(LoadIniText(doc, text));
}

TEST(IniUndoModel, TenThousandStepsMatchWholeDocumentCopiesInMemory)
{
    auto doc = New<TIniFile>();
    LoadFiftySections(doc.Get());
    auto undo = CreateIniUndo(true, doc.Get());
    RunModel(undo.Get(), doc.Get(), 1, 10000);
}

TEST(IniUndoModel, TenThousandStepsMatchWholeDocumentCopiesOnTheFile)
{
    auto doc = New<TIniFile>();
    LoadFiftySections(doc.Get());
    auto undo = CreateIniUndo(false, doc.Get());
    // Copied out now, because the undo no longer exists when the file is looked for at the end.
    const UnicodeString file = undo->FileName();
    EXPECT_TRUE(FileExists(file));
    RunModel(undo.Get(), doc.Get(), 2, 10000);
    // Reset on the reference itself lets go of the undo, whose destruction removes the file. The
    // next test calls Reset through the arrow, which empties the history and keeps the undo.
    undo.Reset();
    EXPECT_FALSE(FileExists(file)) << "the undo deletes its file";
}

TEST(IniUndoModel, ResetMakesThePresentDocumentStateZero)
{
    auto doc = New<TIniFile>();
    LoadFiftySections(doc.Get());
    auto undo = CreateIniUndo(true, doc.Get());
    // A short run, only to leave a history of several states for Reset to clear.
    RunModel(undo.Get(), doc.Get(), 3, 300);
    const std::string text = TextOf(doc.Get());
    undo->Reset();
    EXPECT_EQ(undo->GetStateCount(), 1);
    // State 0 is held in memory like any newest state, so the emptied file stays empty until that
    // state is left.
    EXPECT_EQ(undo->Stream()->GetSize(), 0);
    // An edit after the reset, listed as changed, must be undone by going to state 0. That proves
    // Reset took a snapshot of the document as it was then.
    TIniList::WriteString(doc->SectionList()->GetSection(0), u"v9", u"later");
    ASSERT_TRUE(undo->GoToState(0, {doc->SectionList()->GetSection(0)}));
    EXPECT_EQ(TextOf(doc.Get()), text);
}

}  // namespace
}  // namespace kov::test
