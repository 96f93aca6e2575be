// The WAV writer at the limit of its 32-bit size fields: data that would pass it is refused
// (what fits is written), and the sizes in the header are the data's own, never wrapped.
#include "KovTest.h"
#include "qxStream.h"
#include "qxWavWriter.h"
#include <cstring>
#include <vector>

namespace kov {
namespace {

// Keeps the first 64 bytes, counts the rest.
class TCountingStream : public TStream {
public:
    int64_t GetPosition() override { return FPos; }
    void SetPosition(int64_t pos) override { FPos = pos; }
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t n) override { FSize = n; }
    int32_t Read(std::span<uint8_t>, int32_t, int32_t) override { return 0; }
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        // The copy goes by stream position, so a header rewritten later replaces the bytes kept
        // earlier. Once FPos reaches 64 the loop ends at once, and large chunks cost no copying.
        for (int32_t i = 0; i < count && FPos + i < int64_t(sizeof Head); ++i)
            Head[FPos + i] = buffer[size_t(offset + i)];
        FPos += count;
        // Overwriting earlier bytes leaves the size alone; only a write past the end raises it.
        FSize = std::max(FSize, FPos);
        return count;
    }
    uint32_t At(int i) const
    {
        uint32_t v = 0;
        std::memcpy(&v, Head + i, 4);
        return v;
    }
    uint8_t Head[64] = {};

private:
    int64_t FPos = 0, FSize = 0;
};

TEST(WavWriterLimit, DataPastTheSizeFieldsIsRefusedAndTheHeaderNeverWraps)
{
    auto s = New<TCountingStream>();
    auto w = New<TWavWriter>(s.Get(), false);
    w->WriteHeader(44100, 16, 2);
    const std::vector<uint8_t> chunk(size_t(1) << 26, 0);  // 64 MiB
    bool refused = false;
    // The 64th chunk would bring the data to 4 GiB, one more than a 32-bit field can hold, so the
    // refusal is due by then; the bound of 70 ends the loop if none comes.
    for (int i = 0; i < 70 && !refused; ++i) {
        try {
            w->Write(chunk);
        } catch (const EStreamWriteError&) {
            refused = true;
        }
    }
    ASSERT_TRUE(refused) << "4.4 GiB offered";
    // The write that throws still stores the part that fits, so the exception does not mean the
    // chunk was dropped whole.
    EXPECT_EQ(w->DataSize(), int64_t(kMaxWavDataSize)) << "what fits was written";
    EXPECT_THROW(w->Write(std::span(chunk.data(), 2)), EStreamWriteError) << "and no more";
    w->Close();
    EXPECT_EQ(s->At(40), kMaxWavDataSize);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36 header bytes plus the data.
    EXPECT_EQ(s->At(4), kMaxWavDataSize + 36);
    EXPECT_EQ(s->GetSize(), 44 + int64_t(kMaxWavDataSize));
}

TEST(WavWriterLimit, AHeaderAfterOtherDataCountsFromItsOwnPlace)
{
    auto s = New<TMemoryStream>();
    const std::vector<uint8_t> lead(100, 0xEE), data(400, 1), old(1000, 0x55);
    s->Write(std::span(old), 0, int32_t(old.size()));  // an earlier, longer file
    // The header starts here, which moves its size fields from 4 and 40 to 104 and 140; the 100
    // bytes in front are not counted in them.
    s->SetPosition(100);
    auto w = New<TWavWriter>(s.Get(), false);
    w->WriteHeader(44100, 16, 2);
    EXPECT_THROW(w->WriteHeader(44100, 16, 2), EAssertionFailed);
    w->Write(data);
    w->Close();
    ASSERT_EQ(s->GetSize(), 100 + 44 + 400) << "what the old file left after the data is cut";
    auto at = [&s](int64_t pos) {
        s->SetPosition(pos);
        return s->ReadCardinal();
    };
    EXPECT_EQ(at(104), 36u + 400u);
    EXPECT_EQ(at(140), 400u);
    // Reading the field left the position at 144, so a Close that wrote or cut at the current
    // position again would spoil the size or the fields.
    w->Close();
    EXPECT_EQ(s->GetSize(), 544) << "a second close changes nothing";
    EXPECT_EQ(at(140), 400u);

    auto late = New<TMemoryStream>();
    auto w2 = New<TWavWriter>(late.Get(), false);
    w2->Write(data);
    EXPECT_THROW(w2->WriteHeader(44100, 16, 2), EAssertionFailed) << "data came first";
}

}  // namespace
}  // namespace kov
