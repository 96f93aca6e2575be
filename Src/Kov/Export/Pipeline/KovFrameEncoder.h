// KovFrameEncoder - the encoder mode's run: a job's exports run one after another (one
// TKovEncoder per project), their progress reported as text, and the kind's finishing step:
// the HTML5 page for kind 4, the disc muxer for kind 5.
//
// TKovEncoderRun holds what the progress window shows and decides; the window (the studio's
// TKovFrameEncoder, the export seam's EncoderWindow) and the headless mode both drive it by
// calling Update on their own thread every few hundred milliseconds. The disc muxer is an outside program run from an
// argument array on a worker; a missing muxer or a non-zero exit fails the export. Values put
// into the HTML page are escaped. Owner's thread only, except Cancel.
#pragma once
#include "KovEncoderJob.h"
#include "KovShowModel.h"
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace kov {

class TKovEncoder;
class TMuxerMonitor;

// hh:mm:ss of a millisecond count (hours may pass 99).
UnicodeString FormatDuration(int64_t ms);
// Text with &, <, >, " and ' written as HTML character references.
UnicodeString HtmlEscape(const UnicodeString& text);
// The disc muxer's meta text for outputs ("--blu-ray" or "--avchd").
UnicodeString MakeDiscMetaText(const std::vector<UnicodeString>& outputs, bool bluRay);
// A speed with at most two decimals, trailing zeros dropped ("12.5", "3").
UnicodeString SpeedText(double fps);
// The frames per second of an export: rate x show length x progress / elapsed.
double EncodingSpeed(double frameRate, int32_t durationMs, double percent, int32_t elapsedMs);

class TKovEncoderRun : public TRefObject {
public:
    TKovEncoderRun();
    void Dispose() override;

    // Parses the job and starts the first export. False with ErrorText for a job whose lists
    // do not pair up or an export that cannot start (the run is then done and failed).
    bool Start(const UnicodeString& job);
    // One step of the run: next project, finishing step, progress. Calls OnProgress when the
    // shown values change (at most once a second for the times). False once the run is done.
    bool Update();
    // Stops the current export (its file is closed as far as it got) and ends the run as
    // failed. Any thread.
    void Cancel();
    // A paused run writes "Paused" once a second, so a reader of the lines knows it lives.
    void SetPaused(bool paused);

    bool Done() const { return FDone; }
    // Every file reached its last frame and the finishing step worked.
    bool Success() const { return FDone && FSuccess; }
    const UnicodeString& ErrorText() const { return FErrorText; }
    const TEncoderJob& Job() const { return FJob; }
    const std::vector<UnicodeString>& Projects() const { return FProjects; }
    const std::vector<UnicodeString>& Outputs() const { return FOutputs; }
    int32_t JobIndex() const { return FJobIndex; }
    double FileProgress() const { return FFileProgress; }
    double TotalProgress() const { return FTotalProgress; }
    // The page's video element after kind 4 (what the window's memo shows).
    const UnicodeString& HtmlVideoElement() const { return FHtmlVideo; }
    TKovEncoder* Encoder() const { return FEncoder.Get(); }
    // The times and speed of the current file as last shown (refreshed once a second of
    // encoding): elapsed and remaining ms, frames per second.
    int32_t ElapsedMs() const { return FElapsedMs; }
    int64_t RemainingMs() const { return FRemainingMs; }
    double Speed() const { return FSpeed; }
    // The frame server is still preparing the current file.
    bool Preparing() const { return FPreparing; }
    // The disc muxer runs (kind 5, every file encoded).
    bool Muxing() const { return FMuxing; }
    bool Paused() const { return FPaused; }
    // Cancel was asked for.
    bool CancelRequested() const { return FCancelRequested.load(std::memory_order_acquire); }

    // A show of the job that its caller opened already (set before Start): the export of the
    // project by its name (TShowModel::FileName) plays it instead of opening it again.
    TRef<TShowModel> Opened;
    // Where the finishing steps find their files (defaults beside the program).
    UnicodeString MuxerProgram;
    UnicodeString HtmlTemplate;
    // Progress text for the user, one line at a time.
    TMethod<void(const UnicodeString& line)> OnProgress;

private:
    TEncoderJob FJob;
    std::vector<UnicodeString> FProjects, FOutputs;
    int32_t FJobIndex = 0;
    TRef<TKovEncoder> FEncoder;
    TRef<TMuxerMonitor> FMuxer;
    UnicodeString FMetaFile;
    bool FDone = false, FSuccess = true, FMuxing = false, FPaused = false, FPreparing = false;
    std::atomic<bool> FCancelRequested{false};
    int64_t FLastUpdate = -1000000;
    int32_t FLastLabels = -1000000;
    int64_t FLastAlive = -1000000;
    int32_t FElapsedMs = 0;
    int64_t FRemainingMs = 0;
    double FSpeed = 0;
    double FFileProgress = 0, FTotalProgress = 0;
    UnicodeString FErrorText, FHtmlVideo;

    bool StartEncoder();
    void Finish(bool success, const UnicodeString& error);
    void Report(const UnicodeString& line);
    bool MakeHtmlPage();
    bool StartMuxer();
    void MuxerEnded();
};

// The "-encoder" mode without a window: runs the job to its end, reports on standard output,
// and stops as Cancel does on SIGINT; "Done" is the last line of a run that worked. 0 when every
// file reached its last frame, else 1. opened: a show of the job its caller opened already
// (TKovEncoderRun::Opened).
int32_t RunEncoderModeHeadless(const UnicodeString& job, TShowModel* opened = nullptr);
// Whether the last RunEncoderModeHeadless was stopped by SIGINT.
bool HeadlessRunInterrupted();

// Prints a progress line on standard output (where the main window reads the lines).
void PrintEncoderLine(const UnicodeString& line);

// The "-encoder" mode's progress window is the export seam's EncoderWindow (ExportSeam.h).

}  // namespace kov
