// KovVideoEncoder - one video export through the frame server and the FFmpeg encoder.
#include "KovVideoEncoder.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "FFMpegApi.h"
#include "FFMpegAudioSource.h"
#include "FFMpegDll2.h"
#include "FFMpegEncoder.h"
#include "KovEncoderJob.h"
#include "KovFrameServer3.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxAudioSource.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxStream.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace kov {

namespace {

// Runs one video export from project to file, on a worker thread. Encode2 sets up the stages in
// order: frame server, soundtrack, output stream, encoder, then the worker. WriteLoop on that
// worker calls Encode repeatedly, and the encoder calls back into OnVideoFrame for pictures and
// OnAudio for sound. Pictures arrive either as planes copied straight into the encoder's frame or
// as pool bitmaps that the free functions here turn and convert. The control calls and the
// callbacks share the clock, progress, pause state and preview frames under the monitor, while
// slow work such as fetching or converting a frame runs outside it.
constexpr uint32_t kPauseWaitMs = 100;

void EncoderLog(const UnicodeString& text)
{
    // GetLog can give null; the line is then dropped.
    if (TLog* log = GetLog())
        log->WriteLine(text);
}

bool IsHardwareCodec(const UnicodeString& codec)
{
    // The names must match exactly. These codecs are fed NV12 frames; any other name gets planar
    // YUV 4:2:0.
    return codec == u"h264_nvenc" || codec == u"h264_qsv" || codec == u"h264_amf";
}

// At most one decimal, no trailing zeros: 235 gives "23.5", 200 gives "20".
UnicodeString TenthsText(int32_t tenths)
{
    // The sign is kept apart because integer division loses it: -5 has 0 whole tens, yet the
    // result must be "-0.5". Widening to 64 bits before negating keeps the smallest int32 value
    // from overflowing.
    const bool negative = tenths < 0;
    const int64_t a = negative ? -int64_t(tenths) : tenths;
    UnicodeString s = (negative ? u"-" : u"") + IntToStr(int32_t(a / 10));
    if (a % 10)
        s += u"." + IntToStr(int32_t(a % 10));
    return s;
}

uint8_t Clamp255(double v)
{
    // Clamping comes before the conversion because converting a double outside 0 to 255 to uint8_t
    // is undefined. The fraction is cut off, not rounded.
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

}  // namespace

// Copies the job's values one to one. Show stays empty and TestMode stays false, so an export made
// from these parameters opens the project itself and starts its worker.
TEncodeParams EncodeParamsFromJob(const TEncoderJob& job, const UnicodeString& project,
                                  const UnicodeString& output)
{
    TEncodeParams p;
    p.Project = project;
    p.Output = output;
    p.CodecV = job.CodecV;
    p.CodecA = job.CodecA;
    p.VideoOptions = job.VidCmdLine;
    p.QualityPrefix = job.QualityPrefix;
    p.Size = {job.Width, job.Height};
    p.VideoRate = job.VideoRate;
    p.FpsNum = job.FpsNum;
    p.FpsDen = job.FpsDen;
    p.AudioKbps = job.AudioKbps;
    p.SampleRate = job.SampleRate;
    p.PreviewSeconds = job.PreviewSeconds;
    // Each flag test yields an integer with one bit kept, and the conversion to bool turns any
    // non-zero result into true.
    p.QualityMode = job.Flags & jfQualityMode;
    p.Lossless = job.Flags & jfLossless;
    p.Interlaced = job.Flags & jfInterlaced;
    p.Bit1 = job.Flags & jfBit1;
    p.Bit2 = job.Flags & jfBit2;
    p.Fill = job.Flags & jfFill;
    p.CorrRgb = job.Flags & jfCorrRgb;
    return p;
}

UnicodeString ApplyQualityValue(const UnicodeString& prefix, const UnicodeString& value)
{
    UnicodeString text = u" " + prefix;
    static const UnicodeString tag = u"%quality%";
    // Without the tag the value is appended: prefix "-crf" and value "23.5" give " -crf 23.5".
    // With it, "-cq %quality% -b:v 0" gives " -cq 23.5 -b:v 0".
    if (text.find(tag) == UnicodeString::npos)
        return text + u" " + value;
    size_t at;
    // Each search starts from the beginning, so the value must not contain the tag itself or the
    // loop would never end. The digits that TenthsText produces cannot.
    while ((at = text.find(tag)) != UnicodeString::npos)
        text.replace(at, tag.size(), value);
    return text;
}

UnicodeString EncoderOptionText(const TEncodeParams& p)
{
    // Lossless wins over quality mode when both are set. The user's own options come last in
    // either case.
    if (p.Lossless)
        return u"-crf 0 " + p.VideoOptions;
    // In quality mode VideoRate holds tenths of the quality value, so 235 goes out as "23.5".
    if (p.QualityMode)
        return ApplyQualityValue(p.QualityPrefix, TenthsText(p.VideoRate)) + u" " + p.VideoOptions;
    return p.VideoOptions;
}

void FrameToYuv420(const TSysBitmap* frame, uint8_t* y, uint8_t* u, uint8_t* v, int32_t lineY,
                   int32_t lineUV)
{
    // Clearing the lowest bit rounds down to even sizes, 1081 to 1080 for example, so that the row
    // r + 1 and column c + 1 read below always exist.
    const int32_t w = frame->Width() & ~1, h = frame->Height() & ~1;
    for (int32_t r = 0; r < h; r += 2) {
        const uint8_t* s0 = frame->ScanLine(r);
        const uint8_t* s1 = frame->ScanLine(r + 1);
        // The offset is computed in 64 bits, since row times line size could pass the int32 range
        // on large frames.
        uint8_t* y0 = y + int64_t(r) * lineY;
        uint8_t* y1 = y0 + lineY;
        uint8_t* ur = u + int64_t(r / 2) * lineUV;
        uint8_t* vr = v + int64_t(r / 2) * lineUV;
        for (int32_t c = 0; c < w; c += 2) {
            // For c = 2, p is s0 + 6: luma 2 and 3 come from bytes 8 and 11, and chroma sample 1
            // comes from bytes 7 and 6 of the same pixel.
            const uint8_t* p = s0 + c * 3;
            y0[c] = p[2];
            y0[c + 1] = p[5];
            y1[c] = s1[c * 3 + 2];
            y1[c + 1] = s1[c * 3 + 5];
            ur[c / 2] = p[1];
            vr[c / 2] = p[0];
        }
    }
}

void FrameToNv12(const TSysBitmap* frame, uint8_t* y, uint8_t* uv, int32_t lineY, int32_t lineUV)
{
    const int32_t w = frame->Width() & ~1, h = frame->Height() & ~1;
    for (int32_t r = 0; r < h; r += 2) {
        const uint8_t* s0 = frame->ScanLine(r);
        const uint8_t* s1 = frame->ScanLine(r + 1);
        uint8_t* y0 = y + int64_t(r) * lineY;
        uint8_t* y1 = y0 + lineY;
        // NV12 has one chroma plane with Cb and Cr side by side, so a chroma row is as many bytes
        // wide as a luma row and is indexed with c, not c / 2.
        uint8_t* cr = uv + int64_t(r / 2) * lineUV;
        for (int32_t c = 0; c < w; c += 2) {
            const uint8_t* p = s0 + c * 3;
            y0[c] = p[2];
            y0[c + 1] = p[5];
            y1[c] = s1[c * 3 + 2];
            y1[c + 1] = s1[c * 3 + 5];
            cr[c] = p[1];
            cr[c + 1] = p[0];
        }
    }
}

void Yuv420ToFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t lineY,
                   int32_t lineUV, TSysBitmap* frame)
{
    const int32_t w = frame->Width() & ~1, h = frame->Height() & ~1;
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* d = frame->ScanLine(r);
        const uint8_t* yr = y + int64_t(r) * lineY;
        const uint8_t* ur = u + int64_t(r / 2) * lineUV;
        const uint8_t* vr = v + int64_t(r / 2) * lineUV;
        for (int32_t c = 0; c < w; ++c, d += 3) {
            d[2] = yr[c];
            // Columns 0 and 1 both read chroma sample 0, and rows 0 and 1 both read chroma row 0,
            // which spreads each sample over its block.
            d[1] = ur[c / 2];
            d[0] = vr[c / 2];
        }
    }
}

void RotateFrameLeft(const TSysBitmap* src, TSysBitmap* dst)
{
    const int32_t w = src->Width(), h = src->Height();
    // The target must already have the swapped size, because the row and column computed below are
    // not checked again.
    KOV_ASSERT_MSG(dst->Width() == h && dst->Height() == w, "RotateFrameLeft: sizes differ");
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // Source column x becomes row w - 1 - x and source row y becomes column y. With w =
            // 1080, the top-right pixel (1079, 0) lands at row 0, column 0, the top-left corner.
            uint8_t* d = dst->ScanLine(w - 1 - x) + y * 3;
            d[0] = s[x * 3];
            d[1] = s[x * 3 + 1];
            d[2] = s[x * 3 + 2];
        }
    }
}

bool PoolFramesAreBt709(bool interlaced, bool lineFilter, bool sdColour)
{
    // Any one of the flags is enough for BT.601. Encode2 passes Interlaced, Bit2 and CorrRgb, in
    // this order.
    return !interlaced && !lineFilter && !sdColour;
}

void YCbCrToRgb(const TSysBitmap* src, TSysBitmap* dst, bool bt709)
{
    // Video-range factors: 255/219 for luma; the red and blue chroma weights and the green
    // ones of the matrix, each times 255/224.
    const double kr = bt709 ? 1.793 : 1.596, kb = bt709 ? 2.112 : 2.018;
    const double gr = bt709 ? 0.533 : 0.813, gb = bt709 ? 0.213 : 0.391;
    KOV_ASSERT_MSG(src->Width() == dst->Width() && src->Height() == dst->Height(),
                   "YCbCrToRgb: sizes differ");
    for (int32_t y = 0; y < src->Height(); ++y) {
        const uint8_t* s = src->ScanLine(y);
        uint8_t* d = dst->ScanLine(y);
        for (int32_t x = 0; x < src->Width(); ++x, s += 3, d += 3) {
            // Video-range luma runs from 16 to 235. With neutral chroma of 128, a luma of 16 gives
            // 0, and 235 gives 219 * 1.1644, just over 255, which the clamp brings back to 255.
            const double l = (s[2] - 16) * 1.1644;
            const int cb = s[1] - 128, cr = s[0] - 128;
            d[2] = Clamp255(l + kr * cr);
            d[1] = Clamp255(l - gr * cr - gb * cb);
            d[0] = Clamp255(l + kb * cb);
        }
    }
}

// TKovEncoder

TKovEncoder::TKovEncoder() = default;
TKovEncoder::~TKovEncoder() = default;

// Takes everything down in dependency order. The frame server is told to end before the worker is
// waited for, because the worker may be inside TakeFrame or TakePlanes. After WaitFor no callback
// runs any more, so the members can be released without the monitor.
void TKovEncoder::Dispose()
{
    Enter();
    if (FFrameServer)
        FFrameServer->Terminate();
    Leave();
    Terminate();
    WaitFor();
    if (FFrameServer) {
        FFrameServer->Terminate();
        FFrameServer->WaitFor();
        FFrameServer->ReleaseResources();
        FFrameServer.Reset();
    }
    // WriteLoop closes the file itself, so an encoder still open here is one whose worker never
    // ran, as in test mode.
    if (FFEncoder && FFEncoder->IsOpened())
        FFEncoder->CloseFile(false);
    FAudioSource.Reset();
    FSpareFrames.clear();
    FLatestFrame.Reset();
    // The encoder goes before the stream, because it was opened on a plain pointer to that stream.
    FFEncoder.Reset();
    FOutputStream.Reset();
    TActiveMonitor::Dispose();
}

// Always returns false, so a failing step can end with "return Fail(...)". What was set up until
// then stays in the members until Dispose releases it.
bool TKovEncoder::Fail(const UnicodeString& text)
{
    FErrorText = text;
    EncoderLog(u"TKovEncoder: " + text);
    return false;
}

bool TKovEncoder::Encode2(const TEncodeParams& p)
{
    FTestMode = p.TestMode;
    FHardware = IsHardwareCodec(p.CodecV);
    FFrameSize = p.Size;
    FPortrait = p.Size.Height > p.Size.Width;
    // Checked before the division below and before the rate reaches the frame server or the
    // encoder.
    if (p.FpsNum <= 0 || p.FpsDen <= 0)
        return Fail(u"the frame rate " + IntToStr(p.FpsNum) + u"/" + IntToStr(p.FpsDen) +
                    u" is not a positive rate");
    FFrameRate = double(p.FpsNum) / p.FpsDen;
    // The FFmpeg libraries open beside the renderer's set-up (the GL context, its first
    // targets, the pool, the project); the encoder needs them only after that. LoadFFMpeg takes
    // one load at a time, so the encoder's own call finds them loaded. A load that throws
    // throws again where the encoder is made, as it did when the encoder loaded them itself.
    std::exception_ptr loadError;
    // Declared after loadError on purpose: on an early return the thread object is destroyed first
    // and its destructor joins, so the thread cannot write to a loadError that is already gone.
    std::jthread ffmpegLoad;
    try {
        ffmpegLoad = std::jthread([&loadError] {
            try {
                LoadFFMpeg(0);
            } catch (...) {
                loadError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the encoder loads them when it is made.
    }
    // A frame server that is already there is kept as it is and not opened again.
    if (!FFrameServer) {
        FFrameServer = New<TRenderMonitor>();
        // Planes fill the encoder's frame as they are; turned or NV12 frames need the pixels.
        FFrameServer->WantPlanes = !FPortrait && !FHardware;
        FFrameServer->Opened = p.Show;
        if (!FFrameServer->Open(p.Project, p.Size, {0, 0}, p.PreviewSeconds, p.FpsNum, p.FpsDen,
                                p.Interlaced, p.Bit2, p.Bit1, p.CorrRgb, p.Fill))
            return Fail(FFrameServer->ErrorText());
    }
    FDurationMs = FFrameServer->ShowLength();
    FFrameCount = FFrameServer->FrameCount();

    TRef<TAudioSource> audio;
    // Without a show, audio stays null and the branches below pick the silent stream or video
    // alone.
    if (FFrameServer->Show())
        audio = BuildSoundtrackSource(FFrameServer->Show(), p.SampleRate, nullptr);

    // The join must come before loadError is read, since it is what makes the thread's write
    // visible here. The thread is not joinable when it could not be started.
    if (ffmpegLoad.joinable())
        ffmpegLoad.join();
    if (loadError)
        std::rethrow_exception(loadError);
    FFEncoder = New<TFFEncoder>();
    TFFEncoder& e = *FFEncoder;
    e.VideoCodecName = p.CodecV;
    // In quality mode VideoRate is not a rate, and huffyuv is lossless and has no target rate, so
    // both pass 0. Otherwise kbit/s become bit/s: 5000 gives 5000000.
    e.VideoBitRate = p.QualityMode || p.CodecV == u"huffyuv" ? 0 : p.VideoRate * 1000;
    // A portrait film is encoded lying down: 1080 x 1920 opens the encoder as 1920 x 1080 with a
    // rotation of 90 degrees. OnVideoFrame turns the pixels to match, while FFrameSize keeps the
    // upright size.
    if (FPortrait) {
        e.Width = p.Size.Height;
        e.Height = p.Size.Width;
        e.Rotation = 90.0;
        EncoderLog(u"FF transpone: w, h= " + IntToStr(e.Width) + u", " + IntToStr(e.Height));
    } else {
        e.Width = p.Size.Width;
        e.Height = p.Size.Height;
        EncoderLog(u"FF NO transpone: w, h= " + IntToStr(e.Width) + u", " + IntToStr(e.Height));
    }
    e.PixelFormat = FHardware ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    EncoderLog(u"TKovEncoder.Encode2, Num, Den= " + IntToStr(p.FpsNum) + u", " +
               IntToStr(p.FpsDen));
    e.FrameRateNum = p.FpsNum;
    e.FrameRateDen = p.FpsDen;
    // The tag follows the matrix the renderer wrote the pool frames with.
    FBt709 = PoolFramesAreBt709(p.Interlaced, p.Bit2, p.CorrRgb);
    e.ColorMatrix = FBt709 ? TFFColorMatrix::BT709 : TFFColorMatrix::BT601;
    e.VideoCallback = TFFEncoder::TVideoCallback(this, &TKovEncoder::OnVideoFrame);
    e.SampleRate = p.SampleRate;
    e.AudioCodecName = p.CodecA;
    e.ChannelMask = 3;
    e.AudioBitRate = p.AudioKbps * 1000;

    // Created only after the project has opened, so a project that cannot be opened leaves no new
    // output behind. Failure can show as an exception or as a null stream, and both are handled.
    try {
        FOutputStream = WriteFile(p.Output, true);
    } catch (const TCommonException& ex) {
        return Fail(u"the output \"" + p.Output + u"\" cannot be created: " + ex.Message());
    }
    if (!FOutputStream)
        return Fail(u"the output \"" + p.Output + u"\" cannot be created");

    const UnicodeString options = EncoderOptionText(p);
    bool opened;
    if (audio) {
        // Only the sample rate changes; channels and sample type stay those of the soundtrack.
        TAudioFormat target = audio->Format;
        target.SampleRate = p.SampleRate;
        FAudioSource = ConvertAudioFormat(audio, target);
        if (!FAudioSource) {
            EncoderLog(u"Exit by audio format");
            return Fail(u"the soundtrack cannot be converted to " + IntToStr(p.SampleRate) +
                        u" Hz");
        }
        // The encoder is told the format of the converted source, because that is what OnAudio
        // hands over. A channel mask of 0 is passed on as stereo.
        const TAudioFormat& f = FAudioSource->Format;
        e.SourceSampleRate = f.SampleRate;
        e.SourceChannelLayout = ToFFmpegMask(f.ChannelMask ? f.ChannelMask : kMaskStereo);
        e.SourceSampleFormat = ToFFmpegSampleFormat(f.BitsPerSample, f.SampleFlags);
        e.AudioCallback = TFFEncoder::TAudioCallback(this, &TKovEncoder::OnAudio);
        opened = e.Open(FOutputStream.Get(), p.Output, options, u"", kEncodeVideoAudio, true);
        if (!opened)
            EncoderLog(u"Failed to CreateFile");
    } else if (!p.CodecA.empty()) {
        // A show without sound still gets its audio stream, silent for the whole video: players
        // and editors expect one in a file of the codecs asked for. The callback gives nothing
        // and the encoder fills the stream with silence up to the video's end.
        e.SourceSampleRate = p.SampleRate;
        e.SourceChannelLayout = ToFFmpegMask(kMaskStereo);
        e.SourceSampleFormat = ToFFmpegSampleFormat(16, kSampleSigned);
        e.AudioCallback = TFFEncoder::TAudioCallback(this, &TKovEncoder::OnAudio);
        opened = e.Open(FOutputStream.Get(), p.Output, options, u"", kEncodeVideoAudio, true);
    } else {
        e.AudioCallback = {};
        opened = e.Open(FOutputStream.Get(), p.Output, options, u"", kEncodeVideo, true);
    }
    if (!opened)
        return Fail(u"the encoder could not open \"" + p.Output + u"\" with " + p.CodecV);

    // Clock, progress and end flags are reset before the worker starts, so nothing the worker sets
    // can be overwritten here.
    Enter();
    FElapsed = 0;
    FStartTick = GetTickMs64();
    FClockStarted = true;
    FFrozenElapsed = FPausedElapsed = 0;
    FVideoProgress = FTotalProgress = FPreparationShare = 0;
    FEnded = FFinished = false;
    Leave();
    // In test mode the method returns true with the file open and no worker; Dispose then closes
    // it.
    if (!FTestMode && !Start(TThreadMethod(this, &TKovEncoder::WriteLoop)))
        return Fail(u"the encoder thread could not start");
    return true;
}

// The worker's body. Encode is called outside the monitor because its callbacks enter it
// themselves. The loop ends on Terminate, on FEnded from OnVideoFrame, or when Encode gives false,
// and in each case the file is closed.
void TKovEncoder::WriteLoop()
{
    for (;;) {
        Enter();
        const bool stop = Terminated() || FEnded;
        Leave();
        if (stop || !FFEncoder->Encode())
            break;
    }
    const bool whole = FFEncoder->CloseFile(true);
    // The stream is released before FFinished is set, so a caller that sees IsFinished finds the
    // export done with the file.
    FOutputStream.Reset();
    Enter();
    if (FFEncoder->WriteFailed())
        FErrorText = u"the file could not be written (the disk may be full)";
    // Set in the same locked section as FFinished, so Succeeded cannot see one without the other.
    FClosedWhole = whole;
    FFinished = true;
    Leave();
}

// Holds a callback back while the export is paused. Termination is tested as well, so Stop works
// during a pause.
void TKovEncoder::WaitWhilePaused()
{
    while (!Terminated() && FPaused)
        WaitMs(kPauseWaitMs);
}

// The order of the cases matters. A time frozen by Stop wins over a pause, and a pause over the
// running clock. FFrozenElapsed above 0 is itself the mark that the time is frozen.
void TKovEncoder::UpdateElapsed()
{
    if (FFrozenElapsed > 0)
        FElapsed = FFrozenElapsed;
    else if (FPaused)
        FElapsed = FPausedElapsed;  // paused time does not count, shown or not
    else if (FClockStarted)
        FElapsed = int32_t(GetTickMs64() - FStartTick);
    else
        FElapsed = 0;
}

// The frame leaves the list, so the caller alone uses it until it is pushed back. It may still
// hold the pixels of its last use. A size that is not in the list gets a new bitmap.
TRef<TSysBitmap> TKovEncoder::GetSpareFrame(TSize size)
{
    for (size_t i = FSpareFrames.size(); i-- > 0;)
        if (FSpareFrames[i]->Width() == size.Width && FSpareFrames[i]->Height() == size.Height) {
            TRef<TSysBitmap> b = FSpareFrames[i];
            FSpareFrames.erase(FSpareFrames.begin() + ptrdiff_t(i));
            return b;
        }
    return CreateSysBitmapOfSize(size, R8G8B8);
}

// Fills the encoder's frame with picture number index, or returns false when there is none to
// give. Bitmaps are taken and handed back under the monitor, but filled outside it, so control
// calls need not wait for the renderer.
bool TKovEncoder::OnVideoFrame(TFFEncoder*, AVFrame* frame, int32_t index)
{
    Enter();
    WaitWhilePaused();
    FPreparing = false;
    if (Terminated() || index >= FFrameCount) {
        // The input ends after the last frame: nothing is sent twice.
        FVideoProgress = FTotalProgress = 100.0;
        // A stopped export does not count as ended, even if the stop comes just when the last
        // frame has gone out.
        FEnded = !Terminated();
        Leave();
        return false;
    }
    UpdateElapsed();
    // FFrameCount cannot be 0 here, because any index from 0 up would have taken the branch above.
    // The factor 99.9 keeps 100 for the real end: frame 50 of 200 gives 24.975.
    const double p = double(index) / FFrameCount;
    FVideoProgress = p * 99.9;
    FTotalProgress = ((1 - FPreparationShare) * p + FPreparationShare) * 99.9;
    if (FFrameServer->Planes()) {
        // The planes go straight into the encoder's frame; the preview is made only when
        // someone looks.
        TRef<TSysBitmap> preview = FPreviewWanted ? GetSpareFrame(FFrameSize) : nullptr;
        FPreviewWanted = false;
        Leave();
        if (!FFrameServer->TakePlanes(index, frame->data, frame->linesize) || Terminated()) {
            // The bitmap set aside for the preview goes back to the list, so a failed frame does
            // not lose it.
            if (preview) {
                Enter();
                FSpareFrames.push_back(preview);
                Leave();
            }
            return false;
        }
        if (preview) {
            Yuv420ToFrame(frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
                          frame->linesize[1], preview.Get());
            Enter();
            // A preview that nobody fetched is recycled, which keeps the number of bitmaps from
            // growing with each frame.
            if (FLatestFrame)
                FSpareFrames.push_back(FLatestFrame);
            FLatestFrame = preview;
            Leave();
        }
        return true;
    }
    TRef<TSysBitmap> spare = GetSpareFrame(FFrameSize);
    Leave();

    if (!FFrameServer->TakeFrame(index, spare.Get()) || Terminated()) {
        Enter();
        FSpareFrames.push_back(spare);
        Leave();
        return false;
    }
    const TSysBitmap* source = spare.Get();
    TRef<TSysBitmap> turned;
    // The turned copy is only for the encoder. The upright one in spare becomes the preview, so
    // viewers see the film the right way up.
    if (FPortrait) {
        turned = CreateSysBitmap(FFrameSize.Height, FFrameSize.Width, R8G8B8);
        RotateFrameLeft(spare.Get(), turned.Get());
        source = turned.Get();
    }
    if (FHardware)
        FrameToNv12(source, frame->data[0], frame->data[1], frame->linesize[0],
                    frame->linesize[1]);
    else
        FrameToYuv420(source, frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
                      frame->linesize[1]);
    Enter();
    if (FLatestFrame)
        FSpareFrames.push_back(FLatestFrame);
    FLatestFrame = spare;
    Leave();
    return true;
}

// Returns -1 to stop, 0 when there is no sound, and otherwise what ReadAdvance reports for the
// buffer. The source is read outside the monitor, and a negative size is treated as an empty
// buffer.
int32_t TKovEncoder::OnAudio(TFFEncoder*, uint8_t* buffer, int32_t size)
{
    Enter();
    WaitWhilePaused();
    FPreparing = false;
    const bool stop = Terminated();
    Leave();
    if (stop)
        return -1;
    if (!FAudioSource)
        return 0;
    return FAudioSource->ReadAdvance(std::span<uint8_t>(buffer, size_t(std::max(size, 0))));
}

// Resuming moves the start tick so that the pause drops out. Paused after 4000 ms and resumed at
// tick T, the start becomes T - 4000, and at T + 1000 the elapsed time reads 5000.
void TKovEncoder::SetPaused(bool paused)
{
    Enter();
    if (paused != FPaused) {
        // Must run before FPaused changes, because UpdateElapsed picks its case by that flag.
        UpdateElapsed();
        if (paused)
            FPausedElapsed = FElapsed;
        else
            FStartTick = GetTickMs64() - FPausedElapsed;
        FPaused = paused;
    }
    Leave();
}

// Does not wait for the worker; IsFinished tells when the file is closed. A second call leaves the
// frozen time as it was.
void TKovEncoder::Stop()
{
    Enter();
    if (FFrozenElapsed == 0 && FClockStarted) {
        UpdateElapsed();
        // At least 1, because 0 means "not frozen" and the clock would go on running after a stop
        // in the first millisecond.
        FFrozenElapsed = std::max<int32_t>(1, FElapsed);
    }
    if (FFrameServer)
        FFrameServer->Terminate();
    Leave();
    Terminate();
}

bool TKovEncoder::IsPaused()
{
    Enter();
    const bool r = FPaused;
    Leave();
    return r;
}

bool TKovEncoder::IsFinished()
{
    Enter();
    const bool r = FFinished;
    Leave();
    return r;
}

bool TKovEncoder::IsEnded()
{
    Enter();
    const bool r = FEnded;
    Leave();
    return r;
}

bool TKovEncoder::IsPreparing()
{
    Enter();
    const bool r = FPreparing;
    Leave();
    return r;
}

bool TKovEncoder::Succeeded()
{
    Enter();
    const bool r = FEnded && FFinished && FClosedWhole;
    Leave();
    return r;
}

double TKovEncoder::GetTotalProgress()
{
    Enter();
    const double r = FTotalProgress;
    Leave();
    return r;
}

int32_t TKovEncoder::GetElapsed()
{
    Enter();
    UpdateElapsed();
    const int32_t r = FElapsed;
    Leave();
    return r;
}

// Taking the frame out of FLatestFrame keeps the worker from recycling it while it is converted
// outside the monitor. With planes, a preview is made only after a call here has asked for one, so
// the first call returns nothing.
TRef<TSysBitmap> TKovEncoder::GetPreviewImage()
{
    Enter();
    TRef<TSysBitmap> frame = FLatestFrame;
    FLatestFrame.Reset();
    FPreviewWanted = true;
    Leave();
    if (!frame)
        return {};
    TRef<TSysBitmap> rgb = CreateSysBitmap(frame->Width(), frame->Height(), R8G8B8);
    YCbCrToRgb(frame.Get(), rgb.Get(), FBt709);
    Enter();
    FSpareFrames.push_back(frame);
    Leave();
    return rgb;
}

}  // namespace kov
