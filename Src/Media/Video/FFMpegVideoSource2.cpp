// FFMpegVideoSource2 - the FFmpeg video source and the last link of the video open hooks.
#include "FFMpegVideoSource2.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegDll2Video.h"
#include "FFMpegUtils2.h"
#include "MediaBackEnd.h"
#include "SysLock.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxFileUtils.h"
#include "qxUTF8.h"
#include "qxFileCopyUtils.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxTempManager.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace kov {

// Opens a video stream through FFmpeg and serves its frames by index, by time or one after
// another. The constructor runs OpenDecoder, which builds the filter text, opens the decoder and
// holds the first frame; a failed hardware attempt is repeated in software. Reads by index or time
// go through PositionAt, which moves on with Advance or jumps with SeekAt; both use PullNext and
// TakeNext to fill and shift the two held frames. ReadYUV and ReadBitmap convert the frame now
// held, so position first. The rest covers the open hooks, transform file names and the analysing
// filter pass.
struct TVideoSource2::TImpl {
    TStream* Stream = nullptr;
    bool OwnsStream = false;
    // Where the stream stood at construction. A second open in software returns here, since the
    // first attempt has already read from the stream.
    int64_t StartPosition = 0;
    TVideoExtParams Ext;
    TRef<TIniFile> Filters;
    TRef<TFFVideoFormatConvertor> YUVConvertor, BitmapConvertor, BGRAConvertor;
    // The frame held (shown) and the one after it, decoded ahead so that a time between them
    // is answered without decoding; AtEnd: nothing follows the held frame.
    AVFrame* Cur = nullptr;
    AVFrame* Next = nullptr;
    bool HaveCur = false, HaveNext = false, AtEnd = false;
    double CurMs = 0, NextMs = 0;
    bool NextKey = false;
    // Where the last seek went (ms; -1 none) and whether a read has gone back once already
    // for frames a decoder lost at the end.
    double SeekMs = -1;
    bool EndRetried = false;
};

namespace {

// Two frame times closer than this are one time (frame times are whole ticks, callers' times
// are rounded milliseconds).
constexpr double kTimeEpsMs = 1e-3;
// How far back a seek may go looking for a key frame before the target, in seconds doubled
// from one; past it the file is read from its start.
constexpr int kMaxSeekBackSteps = 12;

std::atomic<int32_t> gHWSlots{0};
UnicodeString gVideoFiltersFile;
bool gVideoFiltersFileSet = false;

// Maps a video's expanded path to the transform file chosen for it, so the analysing pass and a
// later stabilised open agree on one file. Lock covers both Paths and Folder.
struct TTransformNames {
    std::mutex Lock;
    std::map<std::string, UnicodeString> Paths;
    UnicodeString Folder;
};
TTransformNames* gTransformNames = nullptr;
TVideoOpenFunc gSavedOpenHook = nullptr;
TVideoAcceptFunc gSavedAcceptHook = nullptr;

constexpr std::u16string_view kFFVideoExts =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v "
    u"m2t f4v webm ts";

}  // namespace

// Hardware slots

bool TryAcquireHWSlot()
{
    // Counts first and checks afterwards, so two threads cannot both take the last slot. With 10
    // slots in use the eleventh caller makes the count 11, is refused and takes its one back;
    // HWSlotsInUse may show that 11 for a moment.
    if (gHWSlots.fetch_add(1, std::memory_order_acq_rel) + 1 <= kMaxHWSlots)
        return true;
    gHWSlots.fetch_sub(1, std::memory_order_acq_rel);
    return false;
}

void ReleaseHWSlot()
{
    gHWSlots.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t HWSlotsInUse()
{
    return gHWSlots.load(std::memory_order_acquire);
}

UnicodeString GetVideoFiltersFile()
{
    // A flag decides, not an empty name, so an empty name that was set on purpose is returned as
    // it is.
    if (gVideoFiltersFileSet)
        return gVideoFiltersFile;
    return AppPath + u"videofilters.ini";
}

// Sources load the filter file in their constructor, so a change here reaches sources made
// afterwards and not those already open.
void SetVideoFiltersFile(const UnicodeString& fileName)
{
    gVideoFiltersFile = fileName;
    gVideoFiltersFileSet = true;
}

// TVideoSource2

TVideoSource2::TVideoSource2(TStream* stream, bool ownsStream, const UnicodeString& name,
                             const TVideoExtParams& ext)
    : Name(name), FImpl(new TImpl)
{
    KOV_ASSERT_MSG(stream != nullptr, "TVideoSource2 without a stream");
    TImpl& m = *FImpl;
    m.Stream = stream;
    m.OwnsStream = ownsStream;
    m.StartPosition = stream->GetPosition();
    m.Ext = ext;
    // TryAcquireHWSlot stands last because it has a side effect: were it called before a condition
    // that fails, the slot would stay taken while UseHardware is false, and nothing would give it
    // back. Any filter or a caller's own FilterSpec rules hardware out.
    UseHardware = ext.UseHardware && !ext.Stabilize && !ext.Denoise && ext.FilterSpec.empty() &&
                  TryAcquireHWSlot();
    m.Filters = New<TIniFile>();
    const UnicodeString filters = GetVideoFiltersFile();
    if (FileExists(filters))
        m.Filters->LoadFromFile(filters);
    // Runs at most twice: a failure with hardware gives the slot back, rewinds the stream and
    // tries in software, and a failure there ends the loop with FVideo null, which is how callers
    // see that the open failed.
    for (;;) {
        if (OpenDecoder())
            break;
        FVideo = nullptr;
        if (UseHardware) {
            ReleaseHWSlot();
            UseHardware = false;
            m.Stream->SetPosition(m.StartPosition);
            continue;
        }
        if (m.OwnsStream)
            Free(m.Stream);
        m.Stream = nullptr;
        break;
    }
}

TVideoSource2::~TVideoSource2()
{
    delete FImpl;
}

// Drops what the source holds but leaves FImpl to the destructor. The decoder reads from the
// stream, so its reference goes before the stream is freed. UseHardware doubles as the record of a
// held slot and is cleared with it, so the slot is returned once.
void TVideoSource2::Dispose()
{
    TImpl& m = *FImpl;
    ResetHeld();
    if (m.Cur)
        FF.av_frame_free(&m.Cur);
    if (m.Next)
        FF.av_frame_free(&m.Next);
    m.Filters = nullptr;
    m.YUVConvertor = m.BitmapConvertor = m.BGRAConvertor = nullptr;
    FVideo = nullptr;
    if (m.OwnsStream && m.Stream)
        Free(m.Stream);
    m.Stream = nullptr;
    if (UseHardware) {
        ReleaseHWSlot();
        UseHardware = false;
    }
    TFrameSource::Dispose();
}

// Used by the constructor and again by HardwareFallback, so it must work on a source that has been
// open before: it replaces FVideo, clears the held frames and restarts CurIndex. The stream has to
// be at StartPosition. True means that a first frame with a known pixel format came out.
bool TVideoSource2::OpenDecoder()
{
    TImpl& m = *FImpl;
    FVideo = New<TFFMpegVideo>();
    TFFMpegVideo& v = *FVideo;
    const TVideoExtParams& e = m.Ext;
    if (!e.FilterSpec.empty()) {
        v.FilterSpec = e.FilterSpec;
    } else {
        const UnicodeString denoiser =
            m.Filters->ReadString(u"Main", e.DenoiseMode == 1 ? u"DenoiseStrong" : u"DenoiseMedium",
                                  u"");
        UnicodeString spec = e.Denoise ? denoiser : UnicodeString();
        if (e.Stabilize) {
            // Without a finished analysis there is no file, and the video opens with the denoiser
            // alone or with no filter.
            const UnicodeString trf = TransformFileName(Name);
            if (FileExists(trf)) {
                // The graph reads a copy, so a new analysis may rewrite the file meanwhile.
                UnicodeString folder;
                CreateTempFolder(folder, true, false);
                UnicodeString copy = folder + ExtractFileName(trf);
                try {
                    if (CopySingleFile(trf, copy, false, false, true) != cfCopied)
                        copy = trf;
                } catch (const TCommonException&) {
                    copy = trf;
                }
                const UnicodeString key = e.StabilizationMode == 1   ? u"StabilizationStrong"
                                          : e.StabilizationMode == 2 ? u"StabilizationTripod"
                                                                     : u"StabilizationMedium";
                // Replaces the denoiser text set above, which is then added again behind the
                // stabiliser, so stabilising comes first in the graph. The result has the form
                // "<ini text>:zoom=5:input=<escaped path>, <denoiser>" for a Zoom of 5.
                spec = m.Filters->ReadString(u"Main", key, u"") + u":zoom=" +
                       IntToStr(e.Zoom) + u":input=" + EscapeFilterPath(copy);
                if (e.Denoise)
                    spec += u", " + denoiser;
            }
        }
        v.FilterSpec = spec;
    }
    if (!v.Open(m.Stream, Name))
        return false;
    // Whether the file suits hardware is asked after Open. If it does not, the slot goes back at
    // once so that another source can have it.
    if (UseHardware && !v.WantsHWDecoding()) {
        ReleaseHWSlot();
        UseHardware = false;
    }
    // Hardware and thread requests are placed between Open and the first PullNext, which starts
    // the decoding.
    v.RequestHW = UseHardware;
    int32_t threads = v.IsHWCodec() && m.Ext.AllowThreads ? GetProcessorCount() : 1;
    if (threads == 8)
        threads = 6;
    v.RequestedThreads = threads;
    CurIndex = -1;
    ResetHeld();
    bool ok = false;
    // One frame is decoded as proof that the decoder works, and it stays held as index 0. A read
    // at time 0 then needs no seek, while GetNextFrame goes straight on to the second frame.
    if (PullNext()) {
        TakeNext();
        ok = m.Cur->format != -1;
        FirstFrameOK = ok;
        Params.Interlaced = m.Cur->interlaced_frame != 0;
        Params.TopFieldFirst = m.Cur->top_field_first != 0;
        CurIndex = 0;
    }
    FillParams();
    return ok;
}

void TVideoSource2::FillParams()
{
    const TVideoStreamInfo& info = FVideo->Info;
    Params.Rotation = info.Rotation;
    Params.HasAlpha = info.HasAlpha;
    Params.WideGamut = (info.ColorSpace == AVCOL_SPC_BT2020_NCL ||
                        info.ColorSpace == AVCOL_SPC_BT2020_CL) ? 1 : 0;
    Params.TenBit = info.PixelFormat == AV_PIX_FMT_YUV420P10LE ||
                    info.PixelFormat == AV_PIX_FMT_P010LE;
    Params.Width = info.Width;
    Params.Height = info.Height;
    // The classifier answers 1 for 16:9 and 2 for 4:3; the parameters store them the other way.
    const int32_t aspect = AspectKindOf(info.DisplayAspect);
    Params.AspectKind = aspect == 1 ? 2 : aspect == 2 ? 1 : 0;
    // For a rate of 25/1 this gives FPS 25, FrameDurUs 40000 and FramesPerUs 0.000025. Without a
    // valid rate FrameDurUs stays 0 on a new source, and the index and time code tests for that
    // before it relies on a duration.
    if (info.FrameRate.Num > 0 && info.FrameRate.Den > 0) {
        Params.FPS = double(info.FrameRate.Num) / info.FrameRate.Den;
        FrameDurUs = double(info.FrameRate.Den) * 1000000.0 / info.FrameRate.Num;
        FramesPerUs = 1 / FrameDurUs;
        Params.FpsNum = info.FrameRate.Num;
        Params.FpsDen = info.FrameRate.Den;
    } else {
        Params.FPS = 0;
    }
    // The container's count is 64-bit; a negative one becomes 0 and a huge one INT32_MAX instead
    // of wrapping.
    Params.FrameCount = int32_t(std::clamp<int64_t>(FVideo->FrameCount, 0, INT32_MAX));
    switch (info.CodecId) {
    case AV_CODEC_ID_MPEG2VIDEO: Params.CodecName = u"MPEG2"; break;
    case AV_CODEC_ID_MPEG4: Params.CodecName = u"MPEG4"; break;
    case AV_CODEC_ID_H264: Params.CodecName = u"H264"; break;
    case AV_CODEC_ID_VP9: Params.CodecName = u"VP9"; break;
    case AV_CODEC_ID_HEVC: Params.CodecName = u"HEVC"; break;
    default: Params.CodecName = u"OTHER"; break;
    }
    Params.PassDurationMs = 0;
}

const AVFrame* TVideoSource2::CurrentFrame() const
{
    return FImpl->HaveCur ? FImpl->Cur : nullptr;
}

double TVideoSource2::CurrentTimeMs() const
{
    return FImpl->CurMs;
}

// Empties both frames but keeps their AVFrame shells for reuse. AtEnd is cleared too, because
// after a seek there may again be something to decode.
void TVideoSource2::ResetHeld()
{
    TImpl& m = *FImpl;
    if (m.Cur)
        FF.av_frame_unref(m.Cur);
    if (m.Next)
        FF.av_frame_unref(m.Next);
    m.HaveCur = m.HaveNext = m.AtEnd = false;
}

// Decodes the frame after the held one into Next; false at the end or on failure.
bool TVideoSource2::PullNext()
{
    TImpl& m = *FImpl;
    if (!m.Next && !(m.Next = FF.av_frame_alloc()))
        return false;
    for (;;) {
        if (!FVideo->DecodeFrame(kFFNoPts))
            return false;
        if (!FVideo->OutputFrame)
            continue;  // held back by a filter graph
        // av_frame_move_ref overwrites its target without releasing it, so Next is unreferenced
        // first; otherwise its old buffers would leak. The move leaves OutputFrame blank.
        FF.av_frame_unref(m.Next);
        FF.av_frame_move_ref(m.Next, FVideo->OutputFrame);
        m.NextMs = FVideo->CurTimeMs();
        m.NextKey = FVideo->KeyFrame || FVideo->PictType == AV_PICTURE_TYPE_I;
        m.HaveNext = true;
        return true;
    }
}

// Needs HaveNext. The old held frame is released here, which is why a pointer from CurrentFrame
// must not be kept across a read. HaveNext becomes false, so the next step has to decode again.
void TVideoSource2::TakeNext()
{
    TImpl& m = *FImpl;
    if (!m.Cur)
        m.Cur = FF.av_frame_alloc();
    FF.av_frame_unref(m.Cur);
    FF.av_frame_move_ref(m.Cur, m.Next);
    m.CurMs = m.NextMs;
    m.HaveCur = true;
    m.HaveNext = false;
}

// Moves forward from the held frame to the last frame at or before timeMs.
bool TVideoSource2::Advance(double timeMs)
{
    TImpl& m = *FImpl;
    for (;;) {
        if (!m.HaveNext) {
            if (m.AtEnd)
                return true;
            if (!PullNext()) {
                m.AtEnd = true;  // the held frame is the last one
                // A decoder that started on the key frame of the last open GOP may lose the
                // final frames; decoded from the GOP before, they come out.
                const double durMs = FrameDurUs / 1000;
                // The retry is for a stream that stops short of its counted length. With 100
                // frames of 40 ms the end is 4000: stopping at 3960 gives 4020 and is accepted,
                // stopping at 3920 gives 3980 and is tried again if the caller asked for a time
                // past 3940.
                const double endMs = Params.FrameCount * durMs;
                if (!m.EndRetried && m.SeekMs > 0 && durMs > 0 &&
                    m.CurMs + 1.5 * durMs <= endMs && timeMs > m.CurMs + durMs / 2) {
                    m.EndRetried = true;
                    // The distance is chosen so that the new seek lands 1000 ms before the last
                    // one: after a seek to 8000 it goes to 7000. SeekAt calls Advance again, and
                    // EndRetried, set just before, keeps the two from calling each other without
                    // end.
                    return SeekAt(timeMs, timeMs - m.SeekMs + 1000);
                }
                return true;
            }
        }
        if (m.NextMs > timeMs + kTimeEpsMs)
            return true;
        TakeNext();
    }
}

bool TVideoSource2::PositionAt(double timeMs, bool forward)
{
    TImpl& m = *FImpl;
    // Infinity means past the end and becomes 1e15 ms, which as microseconds (1e18) still fits the
    // 64-bit seek value. NaN and minus infinity become the start.
    if (!std::isfinite(timeMs))
        timeMs = timeMs > 0 ? 1e15 : 0;
    m.EndRetried = false;
    // Decoding on from the held frame is chosen when the target is not before it and the caller
    // calls it near, nothing follows, or the held frame already is the answer. In other cases a
    // seek is needed.
    if (m.HaveCur && timeMs + kTimeEpsMs >= m.CurMs &&
        (forward || m.AtEnd || (m.HaveNext && timeMs + kTimeEpsMs < m.NextMs)))
        return Advance(timeMs);
    return SeekAt(timeMs, 0);
}

// Seeks to a key frame at or before timeMs and decodes forward. When the first frame after
// the seek lies past the target (a key frame found by its decoding time, the leading pictures
// of an open GOP) or is no key frame, the seek goes further back.
bool TVideoSource2::SeekAt(double timeMs, double backMs)
{
    TImpl& m = *FImpl;
    // For a target of 5000 ms the tries go to 5000, 4000, 3000, 1000 and then the start, as the
    // distance doubles from 1000. The last round always reads from the start, and there the first
    // frame is accepted whatever its time or type, so the loop ends with an answer.
    for (int step = 0; step <= kMaxSeekBackSteps + 1; ++step) {
        const double seekMs = timeMs - backMs;
        const bool atStart = seekMs <= 0 || step > kMaxSeekBackSteps;
        ResetHeld();
        backMs = backMs == 0 ? 1000 : backMs * 2;
        m.SeekMs = atStart ? 0 : seekMs;
        const bool sought = atStart ? FVideo->Rewind()
                                    : FVideo->Seek(int64_t(std::floor(seekMs * 1000)));
        if (!sought || !PullNext()) {
            // At the start there is nothing further back to try, so a failure is final; elsewhere
            // it just leads to an earlier seek.
            if (atStart)
                return false;
            continue;
        }
        if (!atStart && (m.NextMs > timeMs + kTimeEpsMs || !m.NextKey))
            continue;
        TakeNext();
        return Advance(timeMs);
    }
    return false;
}

bool TVideoSource2::DecodeFrame(int32_t index)
{
    if (!FVideo)
        return false;
    index = std::max(index, 0);
    // Once the real end is known, higher indexes are cut to it, so asking past the end does not
    // search for the missing frames each time.
    if (LastIndexLimit > 0 && LastIndexLimit < index)
        index = LastIndexLimit;
    // The number of frames in 100 ms, the distance up to which decoding on is preferred to a seek:
    // 2 at 25 frames a second.
    const int32_t window = int32_t(std::trunc(100000 * FramesPerUs));
    const bool forward = CurIndex >= 0 && CurIndex <= index && index <= CurIndex + window;
    // The middle of the frame: timestamps rounded to their time base still land in it.
    const double timeMs = FrameDurUs > 0 ? (index + 0.5) * FrameDurUs / 1000 : 0;
    bool ok = PositionAt(timeMs, forward);
    if (ok) {
        // Half a frame is added before rounding down, so a time slightly off its slot still gives
        // the right index: 400 ms at 40 ms a frame is 10.5, thus 10. The index comes from the
        // frame reached, not from the one asked for.
        CurIndex = FrameDurUs > 0
                       ? int32_t(std::floor((FImpl->CurMs * 1000 + FrameDurUs * 0.5) * FramesPerUs))
                       : 0;
        if (FImpl->AtEnd && index > CurIndex)
            LastIndexLimit = CurIndex;
        FailCount = 0;
        return true;
    }
    CurIndex = -1;
    return HardwareFallback(index);
}

// After more than five failed reads in a row, a hardware decode starts over in software.
bool TVideoSource2::HardwareFallback(int32_t index)
{
    // A failure counts only while hardware is in use, the first frame had decoded and the stream
    // is not at its end. DecodeFrame clears the count on success.
    if (!FVideo || FVideo->AtEndOfStream() || !FirstFrameOK || !UseHardware)
        return false;
    if (++FailCount <= 5)
        return false;
    TImpl& m = *FImpl;
    ResetHeld();
    FVideo = nullptr;
    ReleaseHWSlot();
    UseHardware = false;
    FirstFrameOK = false;
    FailCount = 0;
    m.Stream->SetPosition(m.StartPosition);
    if (!OpenDecoder())
        return false;
    // Cannot come back here for another restart, since UseHardware is now false.
    return DecodeFrame(index);
}

void TVideoSource2::FillTimeInfo(TVideoFrameInfo& info) const
{
    const TImpl& m = *FImpl;
    info.Index = -1;
    info.TimeMs = m.CurMs;
    // The step is an estimate for when no following frame has been decoded, as after GetNextFrame;
    // without a frame rate it is 1/30 s. IsLast likewise turns true only after a read has met the
    // end.
    const double step = Params.FPS > 0 ? 1000 / Params.FPS : 1000.0 / 30;
    info.NextTimeMs = m.HaveNext ? m.NextMs : m.CurMs + step;
    info.IsLast = m.AtEnd && !m.HaveNext;
}

bool TVideoSource2::GetFrameAtTime(double timeMs, TVideoFrameInfo& info)
{
    if (!FVideo)
        return false;
    const TImpl& m = *FImpl;
    // The same 100 ms limit as in DecodeFrame, measured in time because a frame rate may be
    // missing.
    const bool forward = m.HaveCur && timeMs >= m.CurMs && timeMs - m.CurMs <= 100;
    if (!PositionAt(timeMs, forward))
        return false;
    if (FrameDurUs > 0)
        CurIndex = int32_t(std::floor((m.CurMs * 1000 + FrameDurUs * 0.5) * FramesPerUs));
    FillTimeInfo(info);
    return true;
}

bool TVideoSource2::GetNextFrame(TVideoFrameInfo& info)
{
    if (!FVideo)
        return false;
    TImpl& m = *FImpl;
    // Nothing is held after a failed seek, and reading then begins again at the start. At the end
    // the last frame stays held, and further calls return false without decoding.
    if (!m.HaveCur) {
        if (!PositionAt(0, false))
            return false;
    } else {
        if (!m.HaveNext && (m.AtEnd || !PullNext())) {
            m.AtEnd = true;
            return false;
        }
        TakeNext();
    }
    if (FrameDurUs > 0)
        CurIndex = int32_t(std::floor((m.CurMs * 1000 + FrameDurUs * 0.5) * FramesPerUs));
    FillTimeInfo(info);
    return true;
}

bool TVideoSource2::ReadYUV(TYUVImage* image)
{
    const AVFrame* f = CurrentFrame();
    if (!f || !image)
        return false;
    TImpl& m = *FImpl;
    // Packed formats with alpha go to the image as BGRA and the others as YUV planes. Each kind of
    // output has its own convertor, kept in FImpl between reads.
    const bool ok = IsPackedAlphaFormat(f->format)
                        ? FrameToBGRAImage(image, f, f->format, m.BGRAConvertor)
                        : FrameToYUVImage(image, f, f->format, m.YUVConvertor);
    if (ok)
        image->Changed();
    return ok;
}

bool TVideoSource2::ReadBitmap(TBitmap* bitmap)
{
    const AVFrame* f = CurrentFrame();
    return f && bitmap && FrameToBitmap24(bitmap, f, f->format, FImpl->BitmapConvertor);
}

bool TVideoSource2::IsHardwareDecoded()
{
    // Without a device the decoder runs in software whatever the slot says.
    return UseHardware && FFHardware().Available;
}

UnicodeString TVideoSource2::GetPixelFormatName()
{
    const AVFrame* f = CurrentFrame();
    const int32_t format = f ? f->format : -1;
    switch (format) {
    case AV_PIX_FMT_YUV420P: return u"YUV420P";
    case AV_PIX_FMT_YUVJ420P: return u"YUVJ420P";
    case AV_PIX_FMT_NV12: return u"NV12";
    case AV_PIX_FMT_YUV420P10LE: return u"YUV420P10LE";
    case AV_PIX_FMT_P010LE: return u"YUVP010LE";
    case -1: return u"None";
    default: return u"Unknown #" + IntToStr(format);
    }
}

// Hooks

TVideoSource* FFOpenVideo(TStream* stream, bool ownsStream, const UnicodeString& name,
                          const TVideoExtParams& ext)
{
    // The hook saved at start-up is not called from here: this link answers for each stream that
    // reaches it. A stream that is not owned is left to the caller when the open fails.
    if (!stream)
        return nullptr;
    TRef<TVideoSource2> source = New<TVideoSource2>(stream, ownsStream, name, ext);
    if (source->Video())
        return source.Detach();
    return nullptr;  // an owned stream went with the failed open
}

bool FFAcceptVideo(const UnicodeString& name)
{
    if (IndexOfFileExt(name, kFFVideoExts) >= 0)
        return true;
    return gSavedAcceptHook ? gSavedAcceptHook(name) : true;
}

// Transform files

UnicodeString TransformFileName(const UnicodeString& videoName)
{
    TTransformNames* t = gTransformNames;
    KOV_ASSERT_MSG(t != nullptr, "FFMpegVideoSource2 is not started");
    // Held while the folder is made and the name stored, so two threads asking for one video get
    // the same path. The file itself is not created here, hence the FileExists test in
    // OpenDecoder.
    std::lock_guard lock(t->Lock);
    const std::string key = UnicodeToUTF8(ExpandPath(videoName));
    auto it = t->Paths.find(key);
    if (it != t->Paths.end())
        return it->second;
    if (t->Folder.empty() || !DirectoryExists(t->Folder))
        CreateTempFolder(t->Folder, true, false);
    TGUID g;
    CreateGUID(g);
    const UnicodeString path = t->Folder + GUIDToString(g) + u".trf";
    t->Paths.emplace(key, path);
    return path;
}

UnicodeString EscapeFilterPath(const UnicodeString& path)
{
    UnicodeString out;
    out.reserve(path.size() + 8);
    // The path C:\a.trf becomes C\\:\\\\a.trf. Two rounds of escaping are needed because the graph
    // text and then the option value are each unescaped once.
    for (const char16_t c : path) {
        if (c == u':')
            out += u"\\\\:";
        else if (c == u'\\')
            out += u"\\\\\\\\";
        else
            out += c;
    }
    return out;
}

UnicodeString PrefixEscapedPath(const UnicodeString& path, const UnicodeString& prefix)
{
    return prefix + EscapeFilterPath(path);
}

bool RunFilterPass(const UnicodeString& fileName, const UnicodeString& transformPath,
                   const UnicodeString& filterPrefix, int32_t previewWidth,
                   int32_t previewHeight, int32_t startFrame, int32_t endFrame,
                   double startTimeMs, const TFilterPassProgress& progress)
{
    TRef<TFileStream> file;
    try {
        file = OpenFileStreamRead(fileName);
    } catch (const TCommonException&) {
        return false;
    }
    if (!file)
        return false;
    TVideoExtParams ext;
    // A non-empty FilterSpec also keeps the source off the hardware and makes OpenDecoder ignore
    // the filter file.
    ext.FilterSpec = PrefixEscapedPath(transformPath, filterPrefix);
    TRef<TVideoSource> any = OpenVideoSource(file.Detach(), true, fileName, ext);
    // Another kind of source (a GIF, a sound file's picture) has no pass to run.
    auto* source = dynamic_cast<TVideoSource2*>(any.Get());
    if (!source)
        return false;
    // Worked out in 64 bits, so an endFrame of INT32_MAX does not overflow. Frames 10 to 19 give
    // 10; an empty or too long range falls back to the whole file.
    int64_t count = int64_t(endFrame) + 1 - startFrame;
    if (count <= 0 || count > source->Params.FrameCount)
        count = source->Params.FrameCount;
    TRef<TDirectBitmap> preview;
    TVideoFrameInfo info;
    bool ok = true;
    for (int64_t i = 0; ok && !source->Video()->AtEndOfStream() && i <= count;) {
        // The open already holds the first frame, so the first round seeks only when the pass
        // starts later in the file.
        if (i == 0) {
            if (startFrame > 0)
                source->GetFrameAtTime(startTimeMs, info);
        } else if (!source->GetNextFrame(info)) {
            break;
        }
        // Counted before the continue below, because the loop header does not advance i.
        ++i;
        if (!progress)
            continue;
        if (!preview && previewWidth > 0 && previewHeight > 0)
            preview = New<TDirectBitmap>(previewWidth, previewHeight, R8G8B8);
        if (i % 10 == 0) {
            if (preview)
                source->ReadBitmap(preview.Get());
            ok = progress(double(i) / double(std::max<int64_t>(count, 1)), preview.Get());
        }
    }
    return ok;
}

void InitFFMpegVideoSourceModule()
{
    gTransformNames = new TTransformNames;
    gSavedOpenHook = MediaBackEnd().VideoOpen;
    gSavedAcceptHook = MediaBackEnd().VideoAccept;
    MediaBackEnd().VideoOpen = &FFOpenVideo;
    MediaBackEnd().VideoAccept = &FFAcceptVideo;
}

void FinishFFMpegVideoSourceModule()
{
    // The old pair is put back only while this module's hook is on top; if another module has
    // hooked in above, its hook stays. Modules therefore have to finish in the reverse of their
    // start order.
    if (MediaBackEnd().VideoOpen == &FFOpenVideo) {
        MediaBackEnd().VideoOpen = gSavedOpenHook;
        MediaBackEnd().VideoAccept = gSavedAcceptHook;
    }
    delete gTransformNames;
    gTransformNames = nullptr;
}

}  // namespace kov
