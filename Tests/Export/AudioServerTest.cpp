// The shared channel's writer against a reader of our own, and the audio server streaming a
// project's soundtrack through it.
#include "ExportBackEnd.h"
#include "KovAudioServer.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "KovShowModel.h"
#include "ExportTestUtil.h"
#include "KovSoundtrackModel.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "PipelineTestUtil.h"
#include "qxAudioSource.h"
#include "qxIni.h"
#include "qxSharedChannel.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace kov {
namespace {

using namespace std::chrono_literals;

// The reading side: creates the block and drains it.
struct TTestReader {
    // The block is the ring plus its header, so it has to be opened larger than the capacity that
    // the writer is told. Ok keeps the result of Open, and only some tests assert it.
    explicit TTestReader(int32_t capacity) : Capacity(capacity)
    {
        Monitor = New<TChannelMonitor>();
        Ok = Monitor->Open(capacity + kChannelHeaderSize, u"");
        Monitor->Capacity = capacity;
    }
    // Gives "capacity:name", the text that CreateSharedChannel takes. The capacity counts ring
    // bytes only, without the header.
    UnicodeString Description() const { return IntToStr(Capacity) + u":" + Monitor->Name(); }
    // Takes what is there until the writer closed and the ring is empty, or limit bytes came.
    std::vector<uint8_t> Drain(size_t limit = SIZE_MAX)
    {
        std::vector<uint8_t> out;
        TChannelMonitor& m = *Monitor;
        // The lock is held over the whole loop, so the fill count, the read position and the
        // closed flag belong together whenever they are looked at.
        m.Lock();
        while (out.size() < limit) {
            const int32_t fill = m.GetInt32(kChannelFill);
            if (fill > 0) {
                const int32_t r = m.GetInt32(kChannelReadPos);
                // One take stops at the ring's physical end. With a capacity of 4096, a read
                // position of 4000 and a fill of 500 it gets 96 bytes, and the next round takes
                // the other 404 from offset 0.
                int32_t n = std::min(fill, Capacity - r);
                // What exceeds the limit stays in the ring for a later Drain, since only n bytes
                // are taken off the fill count.
                n = int32_t(std::min<size_t>(size_t(n), limit - out.size()));
                const uint8_t* p = m.Data() + kChannelHeaderSize + r;
                out.insert(out.end(), p, p + n);
                // A take that ends exactly at the capacity puts the position back to 0, which
                // keeps it within 0 to Capacity - 1.
                m.SetInt32(kChannelReadPos, (r + n) % Capacity);
                m.SetInt32(kChannelFill, fill - n);
                ++Takes;
            } else if (m.GetByte(kChannelClosed)) {
                // The flag is looked at only when the ring is empty, so bytes written before the
                // close are still delivered.
                break;
            } else {
                // The header is looked at again after each wait. Drain has no time limit of its
                // own: a writer that neither fills up to the limit nor closes keeps it here.
                m.Wait(50);
            }
        }
        m.Unlock();
        return out;
    }
    int32_t Capacity;
    TRef<TChannelMonitor> Monitor;
    bool Ok = false;
    int Takes = 0;
};

// Bytes that differ between one stretch of the ring and the next. i * 7 alone repeats every 256
// bytes, so a lost or repeated ring of 4096 would go unseen; with i / 251 added, byte 0 is 0 and
// byte 4096 is 16.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + i / 251);
    return v;
}

TEST(SharedChannel, DescriptionsOpenOnlyAnExistingBlock)
{
    TTestReader reader(65536);
    ASSERT_TRUE(reader.Ok);
    auto ch = CreateSharedChannel(reader.Description());
    ASSERT_TRUE(ch);
    // The ring's 65536 bytes and 14 of header. This sum is why the row with 65537 below is
    // refused.
    EXPECT_EQ(ch->Monitor()->Size(), 65550);
    EXPECT_FALSE(ch->IsClosed());
    const UnicodeString name = reader.Monitor->Name();
    struct Case {
        UnicodeString Text;
        const char* Why;
    };
    // Rows with a usable name carry the name of a block that exists, so the capacity or the form
    // of the text is what gets them refused. The last row is the reverse: well formed and small,
    // but without a block behind it.
    const Case cases[] = {
        {u"abc:" + name, "the capacity is no number"},
        {u"65536" + name, "no colon"},
        {u"65536:", "no name"},
        {u"0:" + name, "no capacity"},
        {u"-4:" + name, "a negative capacity"},
        {u"65537:" + name, "more than the block holds"},
        {u"999999999:" + name, "past the largest ring"},
        {u"16:{00000000-0000-0000-0000-000000000000}", "nobody made that block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_FALSE(CreateSharedChannel(c.Text));
    }
}

TEST(SharedChannel, AWriteLargerThanTheRingWaitsForTheReaderAndWraps)
{
    TTestReader reader(4096);
    auto ch = CreateSharedChannel(reader.Description());
    ASSERT_TRUE(ch);
    // Start off the ring's beginning so that the pieces wrap.
    std::vector<uint8_t> lead(1000, 1);
    // This fits the ring, so it returns with nobody reading. After the drain the ring is empty
    // with both positions at 1000, leaving 3096 bytes up to its end.
    ASSERT_EQ(ch->Write(lead, 0, 1000), 1000);
    EXPECT_EQ(reader.Drain(1000), lead);
    const std::vector<uint8_t> data = Pattern(10000);
    std::atomic<bool> returned{false};
    // The write needs its own thread: 10000 bytes cannot go into 4096 until this thread drains.
    std::thread writer([&] {
        EXPECT_EQ(ch->Write(data, 0, 10000), 10000);
        // Set between Write and Close, so the check below sees whether Write itself came back
        // early.
        returned = true;
        // Without the close the unlimited Drain below would wait for more and not return.
        ch->Close();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned) << "the ring holds only 4096 bytes";
    const std::vector<uint8_t> got = reader.Drain();
    writer.join();
    EXPECT_EQ(got, data);
    // Takes also counts the lead's drain. After that one, 10000 bytes need at least three more: up
    // to 3096 to the ring's end, up to 4096 for a full ring, and the remaining 2808.
    EXPECT_GT(reader.Takes, 3);
}

TEST(SharedChannel, TheExchangeEndsOnCloseHostileHeaderOrDeadReader)
{
    const std::vector<uint8_t> data = Pattern(100);
    struct Case {
        int32_t Offset, Value;
        const char* Why;
    };
    const Case cases[] = {
        {kChannelClosed, 1, "the reader closed"},
        {kChannelWritePos, 4096, "a write position past the ring"},
        {kChannelWritePos, -1, "a negative write position"},
        {kChannelFill, 5000, "a fill count past the ring"},
        {kChannelReadPos, 1 << 30, "a read position past the ring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // A fresh block for each row, as the changed header would spoil the next one.
        TTestReader reader(4096);
        // The channel is opened while the header is still sound, so it is Write that has to notice
        // the changed value.
        auto ch = CreateSharedChannel(reader.Description());
        ASSERT_TRUE(ch);
        // The closed flag is a single byte, while the other header fields are 32-bit integers.
        if (c.Offset == kChannelClosed)
            reader.Monitor->SetByte(c.Offset, c.Value);
        else
            reader.Monitor->SetInt32(c.Offset, c.Value);
        // A bad header ends the exchange quietly: nothing is written, the channel counts as closed
        // and no exception is thrown.
        EXPECT_EQ(ch->Write(data, 0, 100), 0);
        EXPECT_TRUE(ch->IsClosed());
    }
    // Offset 90 and 20 bytes reach past the 100 in data. That is the caller's fault and throws,
    // unlike a bad header. The temporary reader lives until the end of the full expression, so its
    // block is there during the call.
    EXPECT_THROW(CreateSharedChannel(TTestReader(16).Description())->Write(data, 90, 20),
                 EAssertionFailed);

    // A reader process that dies while the writer waits for room.
    test::TForkedPeer peer([](test::TForkedPeer& p) -> int {
        TTestReader r(1024);
        // The peer makes the block and hands over its description, then stays alive without ever
        // draining.
        p.Send(UnicodeToUTF8(r.Description()));
        for (;;)
            pause();
    });
    const std::string description = peer.Receive();
    auto ch = CreateSharedChannel(UTF8ToUnicode(description));
    ASSERT_TRUE(ch);
    std::thread killer([&] {
        std::this_thread::sleep_for(50ms);
        // SIGKILL cannot be caught, so the reader gets no chance to set the closed flag. The
        // writer has to find out by itself that nobody will make room.
        kill(peer.Pid, SIGKILL);
    });
    const std::vector<uint8_t> big = Pattern(3000);
    // The result counts what went into the ring before the stall: 1024 of 3000 bytes.
    EXPECT_EQ(ch->Write(big, 0, 3000), 1024);
    killer.join();
    EXPECT_TRUE(ch->IsClosed());
}

// A source that delivers only part of what it announces.
class TShortServerSource : public TAudioSource {
public:
    TShortServerSource() : TAudioSource(DefaultAudioFormat(), 100, 0) {}
    int32_t Read(std::span<uint8_t> buffer) override
    {
        // A position past Delivered yields 0 bytes, not a negative count. Read does not move
        // Position; that is left to its caller.
        const int64_t left = std::max<int64_t>(Delivered - Position, 0);
        const int32_t n = int32_t(std::min<int64_t>(left, int64_t(buffer.size())));
        std::memset(buffer.data(), 0x55, size_t(n));
        // Bytes past what it delivers stay as they were: stale for a careless reader.
        if (size_t(n) < buffer.size())
            std::memset(buffer.data() + n, 0x77, buffer.size() - size_t(n));
        // Only the first n bytes count as sound, even though the whole buffer has been written.
        return n;
    }
    int64_t Delivered = 5000;
};

TEST(AudioServer, AShortSourceIsPaddedWithSilence)
{
    TTestReader reader(4096);
    auto server = New<TAudioServer>();
    // Channel and Source are both set before Run starts the server.
    server->Channel = CreateSharedChannel(reader.Description());
    auto src = New<TShortServerSource>();
    const int64_t total = src->Length;
    server->Source = src;
    ASSERT_TRUE(server->Run());
    // Draining comes before WaitFor, because the server cannot finish while its output exceeds the
    // 4096 bytes of the ring.
    const std::vector<uint8_t> got = reader.Drain();
    server->WaitFor();
    EXPECT_TRUE(server->Complete());
    // The stream is a 4-byte length followed by the sound, and it keeps the announced length even
    // though the source runs dry.
    ASSERT_EQ(int64_t(got.size()), total + 4);
    int32_t announced = 0;
    std::memcpy(&announced, got.data(), 4);
    EXPECT_EQ(announced, int32_t(total));
    // The first 5000 bytes are the source's 0x55 and the rest must be 0. A 0x77 here would mean
    // that the server sent buffer bytes beyond the count Read returned.
    for (int64_t i = 0; i < total; ++i)
        if (got[size_t(4 + i)] != (i < 5000 ? 0x55 : 0)) {
            ADD_FAILURE() << "byte " << i << " is " << int(got[size_t(4 + i)]);
            // One report is enough; without the break each wrong byte would add a failure.
            break;
        }
}

TEST(AudioServer, StreamsTheProjectsSoundtrackByteForByte)
{
    test::TTempFolder dir;
    // The fixture is at 44100 Hz and the soundtrack at 48 kHz, so a rate conversion lies on the
    // tested path.
    const std::u16string music = test::MediaFixture(
        "sine440s2.wav", "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100 "
                         "-t 2 -ac 2 -c:a pcm_s16le {out}");
    auto ini = New<TIniFile>();
    ini->WriteInteger(u"Main", u"opt_scr_width", 640);
    ini->WriteInteger(u"Times", u"opt_slidescount", 2);
    ini->WriteInteger(u"Times", u"opt_synchpos1", 1500);
    // The soundtrack comes out 3000 ms long, as this position says, although the music item lasts
    // only 2000.
    ini->WriteInteger(u"Times", u"opt_synchpos2", 3000);
    ini->WriteString(u"Slide1", u"x", u"1");
    ini->WriteString(u"Slide2", u"x", u"1");
    TIniObject* block = TIniObject::Create(ini->ForceSection(u"Main"), u"Music", u"Music");
    TIniObject* track = TIniObject::Create(block, u"Track1", u"TMusicTrack");
    TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
    TIniList::WriteString(item, u"FileName", music);
    TIniList::WriteString(item, u"Duration", u"2000");
    const UnicodeString project = dir / "show.kov";
    ASSERT_TRUE(ini->SaveToFile(project));

    // A hook shared by the process, so it is taken back after the server has ended and later tests
    // do not inherit it.
    ExportBackEnd().SoundtrackReader = &CreateProjectSoundtrackReader;
    // The same soundtrack is built directly from the project in memory, while the server reads it
    // from the saved file. Both must give the same bytes.
    TRef<TKovAudioSource> expected = BuildSoundtrackSource(ShowModelOf(ini.Get()).Get(), kAudServerRate,
                                                           nullptr);
    ASSERT_TRUE(expected);
    std::vector<uint8_t> want(size_t(expected->Length));
    ASSERT_EQ(expected->ReadAdvance(want), int32_t(want.size()));

    TTestReader reader(8192);
    std::atomic<int32_t> code{-1};
    // The mode's argument is the channel description and the project path joined by a bar. It runs
    // in its own thread since the soundtrack, 576000 bytes, has to pass through a ring of 8192.
    std::thread server([&] { code = RunAudServerMode(reader.Description() + u"|" + project); });
    // Returns once the server has closed the channel, so the join that follows does not wait on a
    // full ring.
    const std::vector<uint8_t> got = reader.Drain();
    server.join();
    ExportBackEnd().SoundtrackReader = nullptr;
    EXPECT_EQ(code.load(), 0);
    ASSERT_EQ(got.size(), want.size() + 4);
    int32_t announced = 0;
    std::memcpy(&announced, got.data(), 4);
    EXPECT_EQ(announced, int32_t(want.size()));
    EXPECT_EQ(announced, 3000 * 48 * 4) << "3 s at 48 kHz, 16-bit stereo";
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + 4));

    // A missing project or a malformed channel: no server, exit code 1.
    EXPECT_EQ(RunAudServerMode(reader.Description() + u"|" + (dir / "missing.kov")), 1);
    EXPECT_EQ(RunAudServerMode(u"x|" + project), 1);
}

}  // namespace
}  // namespace kov
