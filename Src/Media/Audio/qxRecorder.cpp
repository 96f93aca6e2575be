// qxRecorder - the recorder's file, writer and shared state.
#include "qxRecorder.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qxWavWriter.h"
#include "qyFileStream.h"
#include <cmath>
#include <cstdlib>
#include <exception>

namespace kov {

// Keeps the state that a capture back end shares with its controls: the output stream, the WAV
// writer on it, the flags and the recorded time, guarded by the monitor while the worker runs.
// SetFile opens the stream, RecBegin puts a writer with an empty header on it, Captured appends
// pieces and measures their peaks, and RecEnd completes the header. RecBegin can succeed only
// after SetFile has opened a stream.
TARecorder::TARecorder(const UnicodeString& fileName, int32_t rate, int32_t channels,
                       int32_t bits)
{
    SetFile(fileName, rate, channels, bits);
}

void TARecorder::Dispose()
{
    // The recording is closed first, then the worker is stopped and waited for, so it can no
    // longer touch the writer and the stream when they are released.
    RecEnd();
    Terminate();
    WaitFor();
    FWriter = nullptr;
    FFileStream = nullptr;
    TActiveMonitor::Dispose();
}

void TARecorder::SetFile(const UnicodeString& fileName, int32_t rate, int32_t channels,
                         int32_t bits)
{
    Enter();
    struct TLeave {
        TARecorder* R;
        ~TLeave() { R->Leave(); }
    } leave{this};
    // The writer goes before the stream because its disposal may still close the WAV, and it holds
    // the stream without a reference of its own.
    FWriter = nullptr;
    FFileStream = nullptr;
    FFileStream = OpenFileStreamWrite(fileName, true);
    Rate = rate;
    Channels = channels;
    Bits = bits;
}

void TARecorder::SetPaused(bool value)
{
    Enter();
    FPaused = value;
    Leave();
}

bool TARecorder::IsPaused()
{
    Enter();
    const bool v = FPaused;
    Leave();
    return v;
}

bool TARecorder::IsRecording()
{
    Enter();
    const bool v = FRecording;
    Leave();
    return v;
}

int32_t TARecorder::GetRecordedMs()
{
    Enter();
    const double v = FRecordedMs;
    Leave();
    return int32_t(std::lround(v));
}

bool TARecorder::RecBegin(int32_t)
{
    Enter();
    struct TLeave {
        TARecorder* R;
        ~TLeave() { R->Leave(); }
    } leave{this};
    if (FRecording || !FFileStream)
        return false;
    FFileStream->SetPosition(0);
    FWriter = New<TWavWriter>(FFileStream.Get(), false);
    FWriter->WriteHeader(Rate, Bits, Channels);
    FRecording = true;
    GetLog()->WriteLine(u"TARecorder.RecBegin");
    return true;
}

void TARecorder::RecEnd()
{
    Enter();
    struct TLeave {
        TARecorder* R;
        ~TLeave() { R->Leave(); }
    } leave{this};
    if (!FRecording)
        return;
    FRecording = false;
    FWriter->Close();
    GetLog()->WriteLine(u"TARecorder.RecEnd");
}

void TARecorder::Captured(std::span<const uint8_t> piece)
{
    Enter();
    const int32_t frameBytes = Channels * Bits / 8;
    try {
        if (FRecording && !FPaused && FWriter) {
            FWriter->Write(piece);
            // Time is bytes over bytes per second: 17640 bytes at 44100 Hz in 16-bit stereo
            // (4-byte frames) add 100 ms.
            FRecordedMs += double(piece.size()) * 1000.0 / (double(Rate) * frameBytes);
        }
    } catch (const std::exception& e) {
        // A full disk or a file past the WAV limit ends the recording with what was written.
        GetLog()->WriteLine(u"TARecorder: " + UTF8ToUnicode(e.what()));
        FRecording = false;
        try {
            FWriter->Close();
        } catch (const std::exception&) {
        }
    }
    // Copied while locked, so the measuring below needs no monitor and works with one format
    // throughout.
    const int32_t channels = Channels;
    const int32_t bits = Bits;
    Leave();
    // The meters read 16-bit signed samples, or 8-bit unsigned ones scaled to 16 bits.
    const size_t sampleBytes = bits == 8 ? 1 : 2;
    const auto level = [&](const uint8_t* p) {
        // The 8-bit minimum 0 gives 128 * 256 = 32768, the same peak as the 16-bit minimum -32768,
        // so both formats share one scale.
        return sampleBytes == 1 ? std::abs(int32_t(p[0]) - 128) * 256
                                : std::abs(int32_t(int16_t(uint16_t(p[0] | p[1] << 8))));
    };
    int32_t left = 0, right = 0;
    const size_t frames = frameBytes > 0 ? piece.size() / size_t(frameBytes) : 0;
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* p = piece.data() + f * size_t(frameBytes);
        left = std::max(left, level(p));
        if (channels >= 2)
            right = std::max(right, level(p + sampleBytes));
    }
    PeakLeft = left;
    if (channels >= 2)
        PeakRight = right;
}

}  // namespace kov
