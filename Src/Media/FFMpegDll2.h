// FFMpegDll2 - loading FFmpeg on demand, the hardware decoding device, and TFFAVStream, a
// container opened through FFmpeg over one of the program's own streams.
//
// LoadFFMpeg is first called by the main thread at start-up; later calls from workers only
// read the state. A TFFAVStream is used by one thread at a time; it never owns the TStream it
// reads, which must outlive the open. Times are microseconds unless a stream time base is
// named; kFFNoPts marks an unknown time. Diagnostics are log lines starting "ffmpeg: ".
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <future>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace kov {

class TStream;

// The seek callback of FFmpeg's custom I/O over one of our streams (readers and writers alike):
// the new position, the size for AVSEEK_SIZE, or an FFmpeg error code; never raises.
int64_t SeekStreamForFFmpeg(TStream* s, int64_t offset, int whence);

constexpr int64_t kFFNoPts = INT64_MIN;  // FFmpeg's AV_NOPTS_VALUE
constexpr int64_t kFFTimeBase = 1000000;  // microseconds

// The folder LoadFFMpeg takes the libraries from, before path macros are expanded. The initial
// value kFFSystemFolder means the system's library path; empty means no FFmpeg at all.
extern const char16_t kFFSystemFolder[];
UnicodeString GetFFmpegFolder();
void SetFFmpegFolder(const UnicodeString& folder);
// Whether a successful load creates the hardware decoding device (true by default).
extern bool FFProbeHardware;

// Loads the libraries of mask (0: the default set) from the FFmpeg folder; true when they are
// all loaded and bound. Cheap once loaded. A set that failed is not tried again unless a
// different or smaller set is asked for, or the folder changes. EFFLoadError (qyFFLoad) when a
// library lacks an entry point.
bool LoadFFMpeg(uint16_t mask = 0);
// A load of the libraries running on another thread (the player opens them once its first
// frame is up): LoadFFMpeg waits until it is ready before anything else, after calling start
// (when given) so that a load not begun yet begins now. start must be safe to call from any
// thread and more than once. Any thread; an invalid future removes the gate.
void SetFFmpegLoadGate(std::shared_future<void> gate, std::function<void()> start = {});

// The hardware decoding device: created once by the first successful load when probing is on.
struct TFFHardwareState {
    UnicodeString DeviceName;  // "vaapi"
    int32_t DeviceType = 0;    // FFmpeg's AVHWDeviceType
    int32_t PixelFormat = -1;  // surface format of the device, -1 when none
    UnicodeString TypeText;    // "AV_HWDEVICE_TYPE_VAAPI=OK" / "...=Failed"
    bool Available = false;
    bool Initialised = false;
};
const TFFHardwareState& FFHardware();
void InitHWDecoding();
void ReleaseHWDecoding();
// Each hardware-decoding video holds the device while it lives; the last release frees it.
void AcquireHWDevice();
void ReleaseHWDevice();
int32_t HWUserCount();

// Container information.
struct TFileStreamInfo {
    int64_t StartTime = kFFNoPts;
    int64_t Duration = -1;  // -1 when unknown
    int32_t BitRate = 0;
    int32_t Year = 0, Track = 0;
    UnicodeString Title, Author, Copyright, Comment, Album, Genre;
};

// The packets of one stream on their way to its decoder.
struct TFFPacketState {
    bool Tried = false;        // stream choice and decoder opening attempted
    int32_t StreamIndex = -1;
    AVCodecContext* Decoder = nullptr;  // owned by the decoder object, not by the stream
    AVPacket* Packet = nullptr;         // allocated by the owner when its decoder opens
    bool Pending = false;      // the packet was read and not released yet
    bool Unsent = false;       // ...and the decoder refused it for now (its output is full)
};

class TFFAVStream : public TRefObject {
public:
    TFFAVStream();  // asks for the FFmpeg libraries; Open fails when they are absent
    void Dispose() override;

    // Opens the container read from source; name serves as FFmpeg's URL (format guessing) and
    // for messages. False on failure with the reason in ErrorText; never raises for bad input.
    bool Open(TStream* source, const UnicodeString& name);
    void Close();
    bool IsOpen() const { return FFormatContext != nullptr; }
    // Makes sure the decoder of s has a packet to work on: reads packets until one of the
    // chosen stream arrives and sends it. At the first end of file the decoder is sent the
    // draining packet. False when nothing more can be sent now.
    bool ReadAndSendPacket(TFFPacketState& s);
    void ReleasePacket(TFFPacketState& s);
    void FreePacket(TFFPacketState& s);
    // Seeks to targetUs (microseconds; a stream index converts to its time base) at or before
    // the target; flushes decoder when given. False (and a log line) on failure.
    bool Seek(AVCodecContext* decoder, int32_t streamIndex, int64_t targetUs, uint8_t flags);
    void GetFileInfo(TFileStreamInfo& info) const;

    AVFormatContext* FormatContext() const { return FFormatContext; }
    TStream* Source() const { return FSource; }
    UnicodeString ErrorText;
    bool EndOfStream = false;
    bool ReadFailedOnce = false;
    uint8_t Kind = 0;  // 0 none, 1 video, 2 audio (set by the owner)
    TFFPacketState PacketState;
    int64_t LastPtsUs = kFFNoPts;

private:
    TStream* FSource = nullptr;
    AVFormatContext* FFormatContext = nullptr;
    AVIOContext* FIOContext = nullptr;  // ours: FFmpeg never frees custom I/O
};

// The display name of a stream's codec: the decoder's name upper-cased, "h264" as "H.264" and
// "mpeg2video" as "MPEG2"; empty when FFmpeg has no decoder for it.
UnicodeString CodecDisplayName(const AVCodecParameters* params);

void InitFFMpegDll2Module();
void FinishFFMpegDll2Module();

}  // namespace kov
