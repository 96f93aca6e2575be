// FFMpegDll2 - loading FFmpeg on demand, the hardware decoding device, and TFFAVStream.
#include "FFMpegDll2.h"
#include "FFMpegApi.h"
#include "FFMpegUtils2.h"
#include "qyFFLoad.h"
#include "SysLog.h"
#include "qxFileUtils.h"
#include "qxLog.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

namespace kov {

// Loads FFmpeg for a folder and a set of libraries, probes for a hardware decoding device, and
// reads containers out of the program's own streams. LoadFFMpeg waits at the gate, takes the load
// lock, and remembers the last folder, mask and result, so a repeated request is answered without
// loading. A successful load may run InitHWDecoding, which calls LoadFFMpeg again on the same
// thread. TFFAVStream opens its container through the two stream callbacks; ReadAndSendPacket then
// feeds a decoder until EndOfStream, and Seek or Close resets that state. The device is counted by
// its users, and the probe itself is one of them until ReleaseHWDecoding.
const char16_t kFFSystemFolder[] = u"<system>";
bool FFProbeHardware = true;

namespace {

constexpr int kFFIOBufferSize = 32832;  // custom I/O buffer of one container

UnicodeString gFFmpegFolder = kFFSystemFolder;
UnicodeString gFFLoadedFolder;
// The set last handed to the loader for gFFLoadedFolder, whether or not it loaded; gFFLastLoadOK
// tells which.
uint16_t gFFLoadedMask = 0;
bool gFFLastLoadOK = false;
TFFHardwareState gFFHardware;
AVBufferRef* gFFHWDeviceContext = nullptr;
std::atomic<int32_t> gFFHWUsers{0};

// FFmpeg calls these from C: nothing may leave them as an exception, so a stream that raises
// reads as an I/O error.
int FFStreamRead(void* opaque, uint8_t* buf, int size)
{
    try {
        TStream* s = static_cast<TStream*>(opaque);
        const int32_t n = s->Read(std::span<uint8_t>(buf, size_t(std::max(size, 0))), 0, size);
        // FFmpeg wants the end reported as AVERROR_EOF rather than as 0, so an empty read is
        // turned into that code.
        return n <= 0 ? AVERROR_EOF : n;
    } catch (...) {
        return AVERROR(EIO);
    }
}

int64_t FFStreamSeek(void* opaque, int64_t offset, int whence)
{
    return SeekStreamForFFmpeg(static_cast<TStream*>(opaque), offset, whence);
}

}  // namespace

// FFmpeg may add AVSEEK_FORCE and asks the size with AVSEEK_SIZE; anything else is refused with an
// error code rather than stopping the program inside FFmpeg's frames.
int64_t SeekStreamForFFmpeg(TStream* s, int64_t offset, int whence)
{
    try {
        int64_t pos;
        // The force flag is masked off so that the rest can match a case. AVSEEK_SIZE answers
        // without moving the stream.
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: pos = offset; break;
        case SEEK_CUR: pos = s->GetPosition() + offset; break;
        case SEEK_END: pos = s->GetSize() + offset; break;
        case AVSEEK_SIZE: return s->GetSize();
        default: return AVERROR(EINVAL);
        }
        // Refused before the stream is touched: SEEK_CUR with -10 at position 4 would give -6.
        if (pos < 0)
            return AVERROR(EINVAL);
        s->SetPosition(pos);
        return pos;
    } catch (...) {
        return AVERROR(EIO);
    }
}

UnicodeString GetFFmpegFolder()
{
    return gFFmpegFolder;
}

void SetFFmpegFolder(const UnicodeString& folder)
{
    // Stores the name and nothing more. The next LoadFFMpeg sees that it differs from
    // gFFLoadedFolder and changes over to the new libraries.
    gFFmpegFolder = folder;
}

namespace {

// Guards the gate and its start function. LoadFFMpeg holds it just long enough to copy them, so
// setting a gate is not held up by a load that others wait for.
std::mutex gFFGateLock;
std::shared_future<void> gFFGate;
std::function<void()> gFFGateStart;  // begins the gate's load when it has not begun yet
// Threads released by the gate together take their turns (the hardware probe re-enters).
std::recursive_mutex gFFLoadLock;

}  // namespace

void SetFFmpegLoadGate(std::shared_future<void> gate, std::function<void()> start)
{
    std::lock_guard<std::mutex> guard(gFFGateLock);
    gFFGate = std::move(gate);
    // Without a valid future there is nothing to wait for, so start is dropped together with the
    // gate.
    gFFGateStart = gFFGate.valid() ? std::move(start) : std::function<void()>();
}

bool LoadFFMpeg(uint16_t mask)
{
    std::shared_future<void> gate;
    std::function<void()> start;
    {
        std::lock_guard<std::mutex> guard(gFFGateLock);
        gate = gFFGate;
        // The first use begins the load; later ones (the hardware probe inside this very load
        // among them) only wait for it.
        start = std::exchange(gFFGateStart, {});
    }
    // gFFGateLock is released by now, so whatever start does cannot deadlock on it. The exchange
    // above leaves the stored function empty, so one caller runs it.
    if (start)
        start();
    if (gate.valid())
        gate.wait();
    std::lock_guard<std::recursive_mutex> turn(gFFLoadLock);
    if (gFFmpegFolder.empty() || !FFLoader())
        return false;
    if (mask == 0)
        mask = kFFDefaultMask;
    // A new folder starts afresh with this mask. After a success, a load is needed for missing
    // bits alone: with 3 loaded, asking for 1 returns true at once, while asking for 4 loads 7.
    if (gFFmpegFolder != gFFLoadedFolder) {
        if (!gFFLoadedFolder.empty())
            FFLoader()->Unload(kFFFullMask);
        gFFLoadedFolder = gFFmpegFolder;
        gFFLoadedMask = mask;
    } else if (gFFLastLoadOK) {
        if ((mask & gFFLoadedMask) == mask)
            return true;
        gFFLoadedMask |= mask;
    } else {
        // After 3 has failed, asking for 3 or 7 includes the whole failed set and is refused at
        // once; asking for 1 is tried.
        if ((gFFLoadedMask & mask) == gFFLoadedMask)
            return false;  // asks for no less than the set that failed
        gFFLoadedMask = mask;
    }
    FFLoader()->Folder =
        gFFLoadedFolder == kFFSystemFolder ? UnicodeString() : ExpandPath(gFFLoadedFolder);
    // The result is stored before the probe below, because InitHWDecoding calls LoadFFMpeg(0) on
    // this same thread and must find the load finished.
    gFFLastLoadOK = FFLoader()->Load(gFFLoadedMask);
    if (gFFLastLoadOK) {
        // FFmpeg's own chatter goes to standard error otherwise; our lines say what matters.
        FF.av_log_set_level(AV_LOG_QUIET);
        if (FFProbeHardware)
            InitHWDecoding();
    }
    return gFFLastLoadOK;
}

const TFFHardwareState& FFHardware()
{
    return gFFHardware;
}

int32_t HWUserCount()
{
    return gFFHWUsers.load(std::memory_order_acquire);
}

// Linux decodes on the GPU through VA-API; the table keeps the other FFmpeg device kinds so
// that a changed device name still finds its surface format.
void InitHWDecoding()
{
    // LoadFFMpeg may itself run this function to its end before it returns, so Initialised has to
    // be tested after the call, not before it.
    if (!LoadFFMpeg(0) || gFFHardware.Initialised)
        return;
    gFFHardware.Initialised = true;
    // This is the probe's own hold on the device. When videos still hold the device of an earlier
    // probe, that one is kept and gFFHardware goes on describing it.
    if (gFFHWUsers.fetch_add(1, std::memory_order_acq_rel) + 1 > 1 && gFFHWDeviceContext)
        return;
    gFFHardware.DeviceName = u"vaapi";
    const AVHWDeviceType type =
        FF.av_hwdevice_find_type_by_name(UnicodeToUTF8(gFFHardware.DeviceName).c_str());
    gFFHardware.DeviceType = type;
    switch (type) {
    case AV_HWDEVICE_TYPE_VAAPI:
        gFFHardware.PixelFormat = AV_PIX_FMT_VAAPI;
        gFFHardware.TypeText = u"AV_HWDEVICE_TYPE_VAAPI";
        break;
    case AV_HWDEVICE_TYPE_CUDA:
        gFFHardware.PixelFormat = AV_PIX_FMT_CUDA;
        gFFHardware.TypeText = u"AV_HWDEVICE_TYPE_CUDA";
        break;
    case AV_HWDEVICE_TYPE_VDPAU:
        gFFHardware.PixelFormat = AV_PIX_FMT_VDPAU;
        gFFHardware.TypeText = u"AV_HWDEVICE_TYPE_VDPAU";
        break;
    default:
        gFFHardware.PixelFormat = -1;
        gFFHardware.TypeText = u"AV_HWDEVICE_TYPE_NONE";
        break;
    }
    // Starts out as a failure, so that an unknown device type, for which nothing is created, ends
    // up as not available.
    int result = -1;
    if (type != AV_HWDEVICE_TYPE_NONE) {
        result = FF.av_hwdevice_ctx_create(&gFFHWDeviceContext, type, nullptr, nullptr, 0);
        if (result < 0)
            GetLog()->WriteLine(u"ffmpeg: Failed to create specified HW device.");
    }
    if (gFFHardware.PixelFormat == -1) {
        result = -1;
        GetLog()->WriteLine(u"ffmpeg: Cannot support \"" + gFFHardware.DeviceName +
                            u"\" in this example.");
    }
    gFFHardware.Available = result >= 0;
    gFFHardware.TypeText += gFFHardware.Available ? u"=OK" : u"=Failed";
}

void AcquireHWDevice()
{
    gFFHWUsers.fetch_add(1, std::memory_order_acq_rel);
}

// fetch_sub returns the count before the subtraction, so 1 marks the last holder. av_buffer_unref
// also clears the pointer; a decoder with a reference of its own keeps the device alive beyond
// this.
void ReleaseHWDevice()
{
    if (gFFHWUsers.fetch_sub(1, std::memory_order_acq_rel) == 1 && gFFHWDeviceContext)
        FF.av_buffer_unref(&gFFHWDeviceContext);
}

// Gives back the probe's hold once. Clearing Initialised makes a second call do nothing and lets a
// later InitHWDecoding probe again.
void ReleaseHWDecoding()
{
    if (!gFFHardware.Initialised)
        return;
    gFFHardware.Initialised = false;
    ReleaseHWDevice();
}

AVPixelFormat GetHWFormat(AVCodecContext*, const AVPixelFormat* formats)
{
    // AV_PIX_FMT_NONE ends the list and is -1, the same value PixelFormat has without a device, so
    // the loop stops before it could match that.
    for (const AVPixelFormat* p = formats; p && *p != AV_PIX_FMT_NONE; ++p)
        if (*p == gFFHardware.PixelFormat)
            return *p;
    GetLog()->WriteLine(u"ffmpeg: Failed to get HW surface format.");
    return AV_PIX_FMT_NONE;
}

AVBufferRef* FFHWDeviceContext()
{
    return gFFHWDeviceContext;
}

// TFFAVStream

TFFAVStream::TFFAVStream()
{
    LoadFFMpeg(0);
}

void TFFAVStream::Dispose()
{
    Close();
    TRefObject::Dispose();
}

bool TFFAVStream::Open(TStream* source, const UnicodeString& name)
{
    KOV_ASSERT_MSG(source != nullptr, "TFFAVStream.Open without a stream");
    // Drops an earlier container first, so the same object can be opened again.
    Close();
    ErrorText.clear();
    if (!LoadFFMpeg(0)) {
        ErrorText = name + u": FFmpeg is not available";
        return false;
    }
    FSource = source;
    FFormatContext = FF.avformat_alloc_context();
    if (!FFormatContext)
        return false;
    auto* buffer = static_cast<unsigned char*>(FF.av_malloc(kFFIOBufferSize));
    // The 0 makes the context read-only, which is why the write callback is null.
    if (buffer)
        FIOContext = FF.avio_alloc_context(buffer, kFFIOBufferSize, 0, source, &FFStreamRead,
                                           nullptr, &FFStreamSeek);
    // Until the I/O context exists the buffer is still ours to free. av_free accepts null, so this
    // branch serves a failed buffer as well as a failed context.
    if (!FIOContext) {
        FF.av_free(buffer);
        FF.avformat_free_context(FFormatContext);
        FFormatContext = nullptr;
        return false;
    }
    // Must be set before avformat_open_input, which then reads through our callbacks instead of
    // opening name as a file.
    FFormatContext->pb = FIOContext;
    FFormatContext->flags |= AVFMT_FLAG_NONBLOCK | AVFMT_FLAG_CUSTOM_IO;
    int code = FF.avformat_open_input(&FFormatContext, UnicodeToUTF8(name).c_str(), nullptr,
                                      nullptr);
    if (code < 0) {
        // A failed open frees the format context itself, but never custom I/O.
        FFormatContext = nullptr;
        ErrorText = FFErrorText(name, code);
        Close();
        return false;
    }
    code = FF.avformat_find_stream_info(FFormatContext, nullptr);
    if (code < 0) {
        ErrorText = u"Could not find codec parameters: " + name;
        Close();
        return false;
    }
    // Probing may have run to the end of a short file; the marks it left would cut later reads
    // short.
    FIOContext->eof_reached = 0;
    FIOContext->error = 0;
    return true;
}

// Releases the packet, then the format context, then the I/O context beneath it. Each step tests
// its pointer, so this also works on a closed or half-open stream, as the failure paths of Open
// need.
void TFFAVStream::Close()
{
    EndOfStream = false;
    ReadFailedOnce = false;
    LastPtsUs = kFFNoPts;
    ReleasePacket(PacketState);
    FreePacket(PacketState);
    // The decoder belongs to another object, so the pointer is merely forgotten here.
    PacketState.Decoder = nullptr;
    PacketState.Tried = false;
    if (FFormatContext)
        FF.avformat_close_input(&FFormatContext);
    if (FIOContext) {
        // The buffer may have been replaced by FFmpeg meanwhile: free the current one.
        FF.av_free(FIOContext->buffer);
        FIOContext->buffer = nullptr;
        FF.avio_context_free(&FIOContext);
    }
    FSource = nullptr;
}

// Frees the packet's data but keeps the AVPacket for the next read. With nothing pending it does
// nothing, so it may be called twice.
void TFFAVStream::ReleasePacket(TFFPacketState& s)
{
    if (s.Pending) {
        FF.av_packet_unref(s.Packet);
        s.Pending = false;
        s.Unsent = false;
    }
}

// Frees the AVPacket itself too; ReadAndSendPacket returns false until the owner allocates
// another.
void TFFAVStream::FreePacket(TFFPacketState& s)
{
    if (s.Packet)
        FF.av_packet_free(&s.Packet);
    s.Pending = false;
    s.Unsent = false;
}

// A pending packet that has been sent makes this return true at once, so the caller must call
// ReleasePacket, after taking the decoder's output, before a new packet is read.
bool TFFAVStream::ReadAndSendPacket(TFFPacketState& s)
{
    if (!FFormatContext || !s.Decoder || !s.Packet)
        return false;
    if (s.Pending) {
        if (!s.Unsent)
            return true;
        // The decoder had no room for the packet; its output has been taken since.
        const int code = FF.avcodec_send_packet(s.Decoder, s.Packet);
        // Still no room: Unsent stays set, and the same packet is offered again on the next call.
        if (code == AVERROR(EAGAIN))
            return true;
        s.Unsent = false;
        if (code < 0)
            ReleasePacket(s);
        return s.Pending;
    }
    bool eofSeen = false;
    for (;;) {
        const int code = FF.av_read_frame(FFormatContext, s.Packet);
        if (code < 0) {
            if (code != AVERROR(EAGAIN)) {
                if (code == AVERROR_EOF)
                    eofSeen = true;
                // The first failure just sets ReadFailedOnce, and when it is an end of file the
                // code goes on to drain the decoder. A second end of file sets EndOfStream and
                // returns false. EAGAIN counts as neither.
                if (ReadFailedOnce) {
                    if (code == AVERROR(EPIPE) || code == AVERROR_EOF ||
                        (FIOContext && FF.avio_feof(FIOContext)))
                        EndOfStream = true;
                } else {
                    ReadFailedOnce = true;
                }
            }
            if (code != AVERROR_EOF || EndOfStream)
                return false;
        }
        s.Pending = true;
        if (eofSeen) {
            // The draining packet goes to the decoder whatever stream the blank packet names.
            const int sent = FF.avcodec_send_packet(s.Decoder, nullptr);
            if (sent == AVERROR_EOF)
                EndOfStream = true;
            if (sent < 0)
                ReleasePacket(s);
            // An accepted drain leaves Pending set on an empty packet, which the caller releases
            // like any other.
            return s.Pending;
        }
        if (s.Packet->stream_index == s.StreamIndex) {
            const int sent = FF.avcodec_send_packet(s.Decoder, s.Packet);
            if (sent == AVERROR(EAGAIN)) {
                s.Unsent = true;
                return true;
            }
            if (sent < 0)
                ReleasePacket(s);
            return s.Pending;
        }
        ReleasePacket(s);  // other streams' packets are dropped
    }
}

bool TFFAVStream::Seek(AVCodecContext* decoder, int32_t streamIndex, int64_t targetUs,
                       uint8_t flags)
{
    if (!FFormatContext)
        return false;
    int64_t target = targetUs;
    // A stream index calls for that stream's units: 2000000 us at a time base of 1/1000 become
    // 2000. With -1 FFmpeg expects microseconds, so the value stays as it is.
    if (!(flags & AVSEEK_FLAG_BYTE) && streamIndex >= 0) {
        if (streamIndex >= int32_t(FFormatContext->nb_streams))
            return false;
        target = FF.av_rescale_q(targetUs, AVRational{1, int(kFFTimeBase)},
                                 FFormatContext->streams[streamIndex]->time_base);
    }
    // Drops the frames of the old position and ends a drain, so that the decoder takes packets
    // again after an end of file.
    if (decoder)
        FF.avcodec_flush_buffers(decoder);
    EndOfStream = false;
    ReadFailedOnce = false;
    int code = FF.av_seek_frame(FFormatContext, streamIndex, target, AVSEEK_FLAG_BACKWARD);
    // For audio a second try accepts packets that are not key frames.
    if (code < 0 && Kind == 2)
        code = FF.av_seek_frame(FFormatContext, streamIndex, target, AVSEEK_FLAG_ANY);
    ReleasePacket(PacketState);
    if (code < 0) {
        GetLog()->WriteLine(u"ffmpeg: Could not seek to position");
        return false;
    }
    return true;
}

void TFFAVStream::GetFileInfo(TFileStreamInfo& info) const
{
    info = TFileStreamInfo();
    if (!FFormatContext)
        return;
    info.StartTime = FFormatContext->start_time;
    // An unknown duration keeps the default of -1.
    if (FFormatContext->duration != AV_NOPTS_VALUE)
        info.Duration = FFormatContext->duration;
    info.BitRate = int32_t(FFormatContext->bit_rate);
    const AVDictionary* m = FFormatContext->metadata;
    // A value counts if it is a number to its last character: "7" gives 7, while "7a", an empty
    // value or one beyond int32_t gives 0. end stays null for an empty string, so emptiness is
    // tested before it is read.
    auto number = [m](const char16_t* key) {
        const std::string s = UnicodeToUTF8(FFDictValue(m, key, u""));
        char* end = nullptr;
        errno = 0;
        const long v = s.empty() ? 0 : std::strtol(s.c_str(), &end, 10);
        return (s.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX) ? 0 : int32_t(v);
    };
    info.Year = number(u"year");
    if (info.Year == 0) {
        // Most writers (ID3, Vorbis comments, Matroska) keep a date: its year leads it.
        const std::string date = UnicodeToUTF8(FFDictValue(m, u"date", u""));
        // "2019-05-01" gives 2019 and "May 2019" leaves 0. Checking the digits first also means
        // that std::stoi cannot throw.
        if (date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, [](char c) {
                return c >= '0' && c <= '9';
            }))
            info.Year = std::stoi(date.substr(0, 4));
    }
    info.Track = number(u"track");
    info.Title = FFDictValue(m, u"title", u"");
    info.Author = FFDictValue(m, u"author", u"");
    if (info.Author.empty())
        info.Author = FFDictValue(m, u"artist", u"");
    info.Copyright = FFDictValue(m, u"copyright", u"");
    info.Comment = FFDictValue(m, u"comment", u"");
    info.Album = FFDictValue(m, u"album", u"");
    info.Genre = FFDictValue(m, u"genre", u"");
}

UnicodeString CodecDisplayName(const AVCodecParameters* params)
{
    if (!params || !LoadFFMpeg(0))
        return {};
    const AVCodec* codec = FF.avcodec_find_decoder(params->codec_id);
    if (!codec || !codec->name)
        return {};
    std::string name = codec->name;
    if (name == "h264")
        name = "H.264";
    else if (name == "mpeg2video")
        name = "MPEG2";
    // The renamed codecs pass through unchanged, having no lower-case letters; "hevc" becomes
    // "HEVC".
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return UTF8ToUnicode(name);
}

void InitFFMpegDll2Module() {}

void FinishFFMpegDll2Module()
{
    // A video that still holds the device keeps it until its own ReleaseHWDevice.
    ReleaseHWDecoding();
}

}  // namespace kov
