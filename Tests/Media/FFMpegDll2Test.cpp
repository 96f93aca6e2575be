// The FFmpeg binding and containers read through FFmpeg over the program's streams.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegUtils2.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "qxStream.h"
#include "qyFFLoad.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace kov {
namespace {

TEST(FFMpegBinding, LoadsTheLibrariesOfTheHeadersBuiltAgainst)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    EXPECT_TRUE(LoadFFMpeg(0));  // answered from the state
    EXPECT_EQ(LibFileName(3), u"libavcodec.so." + std::u16string(
                                  UTF8ToUnicode(std::to_string(LIBAVCODEC_VERSION_MAJOR))));
    EXPECT_EQ(LibFileName(7), u"");
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_TRUE(FFLoader()->IsLoaded(slot)) << slot;
    // The probe ran once and said how it went (there is rarely a GPU on a test machine).
    EXPECT_TRUE(FFHardware().Initialised);
    const std::u16string t = FFHardware().TypeText;
    EXPECT_TRUE(t.ends_with(u"=OK") || t.ends_with(u"=Failed"));
}

TEST(FFMpegBinding, ALoadElsewhereIsWaitedFor)
{
    // The player opens the libraries on a thread of its own: the first use waits for it.
    std::promise<void> ready;
    SetFFmpegLoadGate(ready.get_future().share());
    std::atomic<bool> returned{false};
    std::thread user([&] {
        EXPECT_TRUE(LoadFFMpeg(0));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "went on before the load was ready";
    ready.set_value();
    user.join();
    EXPECT_TRUE(returned);
    SetFFmpegLoadGate({});
}

TEST(FFMpegBinding, AGateWhoseLoadHasNotBegunIsStartedByTheFirstUse)
{
    // The player begins its load late; a use before that begins it rather than wait for ever.
    std::promise<void> ready;
    std::atomic<int> starts{0};
    SetFFmpegLoadGate(ready.get_future().share(), [&] {
        if (starts++ == 0)
            ready.set_value();
    });
    EXPECT_TRUE(LoadFFMpeg(0));
    EXPECT_EQ(starts, 1);
    SetFFmpegLoadGate({});
    EXPECT_TRUE(LoadFFMpeg(0));
    EXPECT_EQ(starts, 1) << "no gate, no start";
}

TEST(FFMpegBinding, ErrorTexts)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    EXPECT_EQ(FFErrorText(u"a.mp4", AVERROR_EOF), u"a.mp4: End of file");
    EXPECT_EQ(FFErrorText(u"", AVERROR_INVALIDDATA), u"Invalid data found when processing input");
    EXPECT_EQ(FFErrorText(u"", 12345), u"Error number 12345 occurred");
    EXPECT_EQ(FFErrorText(u"", -99999), u"Error number -99999 occurred");
}

TEST(FFMpegBinding, HardwareFormatNotOffered)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    const AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    EXPECT_EQ(GetHWFormat(nullptr, offered), FFHardware().PixelFormat == AV_PIX_FMT_YUV420P
                                                 ? AV_PIX_FMT_YUV420P
                                                 : AV_PIX_FMT_NONE);
}

// The owner's side of decoding: opens the decoder of the first video stream.
class TTestDecoder {
public:
    explicit TTestDecoder(TFFAVStream& s) : FStream(s)
    {
        AVFormatContext* fc = s.FormatContext();
        for (unsigned i = 0; i < fc->nb_streams; ++i)
            if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                s.PacketState.StreamIndex = int32_t(i);
        const AVCodecParameters* par = fc->streams[s.PacketState.StreamIndex]->codecpar;
        FContext = FF.avcodec_alloc_context3(FF.avcodec_find_decoder(par->codec_id));
        FF.avcodec_parameters_to_context(FContext, par);
        EXPECT_EQ(FF.avcodec_open2(FContext, nullptr, nullptr), 0);
        s.PacketState.Decoder = FContext;
        s.PacketState.Packet = FF.av_packet_alloc();
        s.PacketState.Tried = true;
        FFrame = FF.av_frame_alloc();
    }
    ~TTestDecoder()
    {
        FStream.Close();
        FF.av_frame_free(&FFrame);
        FF.avcodec_free_context(&FContext);
    }
    // Frames until the stream ends.
    int DecodeAll()
    {
        int frames = 0;
        for (;;) {
            int code;
            while ((code = FF.avcodec_receive_frame(FContext, FFrame)) == 0) {
                ++frames;
                FF.av_frame_unref(FFrame);
            }
            if (code == AVERROR_EOF)
                return frames;
            FStream.ReleasePacket(FStream.PacketState);
            if (!FStream.ReadAndSendPacket(FStream.PacketState))
                return frames;
        }
    }
    AVCodecContext* Context() const { return FContext; }

private:
    TFFAVStream& FStream;
    AVCodecContext* FContext = nullptr;
    AVFrame* FFrame = nullptr;
};

TEST(FFAVStream, DecodesEveryFrameDrainsAndSeeksBack)
{
    test::TLeakCheck leaks;
    const std::u16string clip = test::SmallClip();
    TRef<TFileStream> file = OpenFileStreamRead(clip);
    ASSERT_TRUE(file);
    TRef<TFFAVStream> s = New<TFFAVStream>();
    ASSERT_TRUE(s->Open(file.Get(), clip)) << std::string(s->ErrorText.begin(), s->ErrorText.end());
    {
        TTestDecoder dec(*s);
        // The audio track comes first in the file; its packets are dropped, and the frames the
        // decoder holds back come out with the draining packet.
        EXPECT_EQ(dec.DecodeAll(), 10);
        // The read after the drain finds the end for good.
        s->ReleasePacket(s->PacketState);
        EXPECT_FALSE(s->ReadAndSendPacket(s->PacketState));
        EXPECT_TRUE(s->EndOfStream);
        EXPECT_FALSE(s->ReadAndSendPacket(s->PacketState));

        ASSERT_TRUE(s->Seek(dec.Context(), s->PacketState.StreamIndex, 0, 0));
        EXPECT_FALSE(s->EndOfStream);
        EXPECT_EQ(dec.DecodeAll(), 10);
        // Microseconds without a stream index.
        ASSERT_TRUE(s->Seek(dec.Context(), -1, 0, 0));
        EXPECT_EQ(dec.DecodeAll(), 10);
    }
    EXPECT_FALSE(s->IsOpen());
}

TEST(FFAVStream, FileInformationAndCodecName)
{
    const std::u16string clip = test::SmallClip();
    TRef<TFileStream> file = OpenFileStreamRead(clip);
    TRef<TFFAVStream> s = New<TFFAVStream>();
    TFileStreamInfo info;
    s->GetFileInfo(info);
    EXPECT_EQ(info.StartTime, kFFNoPts);
    EXPECT_EQ(info.Duration, -1);
    ASSERT_TRUE(s->Open(file.Get(), clip));
    s->GetFileInfo(info);
    EXPECT_EQ(info.Title, u"Kov clip");
    EXPECT_EQ(info.Track, 3);
    EXPECT_EQ(info.Year, 0);  // absent
    EXPECT_NEAR(double(info.Duration), 1e6, 1e5);
    AVFormatContext* fc = s->FormatContext();
    std::u16string names;
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        names += CodecDisplayName(fc->streams[i]->codecpar) + u";";
    EXPECT_EQ(names, u"AAC;MPEG4;");
}

// A stream that fails on every read, as a broken disk would.
class TFailingStream : public TMemoryStream {
public:
    using TStream::Read;
    int32_t Read(std::span<uint8_t>, int32_t, int32_t) override
    {
        throw EStreamReadError("read failed");
    }
};

TEST(FFAVStream, BadInputFailsCleanly)
{
    test::TLeakCheck leaks;
    const std::u16string clip = test::SmallClip();
    TRef<TFileStream> file = OpenFileStreamRead(clip);
    TRef<TMemoryStream> whole = New<TMemoryStream>();
    whole->CopyFrom(*file, file->GetSize());
    const auto bytes = whole->Content();

    struct TCase {
        const char* Why;
        std::vector<uint8_t> Data;
    };
    std::vector<TCase> cases = {
        {"empty", {}},
        {"not media", std::vector<uint8_t>(4096, 0x5A)},
        {"header only", {bytes.begin(), bytes.begin() + 64}},
        {"cut in half", {bytes.begin(), bytes.begin() + bytes.size() / 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TMemoryStream> m = New<TMemoryStream>();
        if (!c.Data.empty())
            m->Write(c.Data, 0, int32_t(c.Data.size()));
        m->SetPosition(0);
        TRef<TFFAVStream> s = New<TFFAVStream>();
        if (s->Open(m.Get(), u"x.mp4")) {
            // What opens must read to an end without harm.
            TTestDecoder dec(*s);
            EXPECT_LE(dec.DecodeAll(), 10);
        } else {
            EXPECT_FALSE(s->ErrorText.empty());
            EXPECT_FALSE(s->IsOpen());
        }
    }
    TRef<TFailingStream> broken = New<TFailingStream>();
    TRef<TFFAVStream> s = New<TFFAVStream>();
    EXPECT_FALSE(s->Open(broken.Get(), u"broken.mp4"));
    EXPECT_FALSE(s->ErrorText.empty());
    EXPECT_FALSE(s->Seek(nullptr, 0, 0, 0));  // closed: nothing to seek
}

}  // namespace
}  // namespace kov
