// KovFrameEncoder - the encoder mode's logic and its headless form.
#include "KovFrameEncoder.h"
#include "ExportProcess.h"
#include "KovVideoEncoder.h"
#include "SysLog.h"
#include "SysSharedMonitor.h"
#include "qxLog.h"
#include "qxMonitors.h"
#include "qxMustacheTemplates.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace kov {

// Runs the disc muxer on a worker and keeps its exit code.
class TMuxerMonitor : public TActiveMonitor {
public:
    explicit TMuxerMonitor(std::vector<UnicodeString> args) : FArgs(std::move(args)) {}
    bool Run() { return Start(TThreadMethod(this, &TMuxerMonitor::Execute)); }
    bool Ended() const { return FEnded.load(std::memory_order_acquire); }
    int32_t ExitCode() const { return FExitCode.load(std::memory_order_acquire); }

private:
    void Execute()
    {
        FExitCode.store(RunProcessAndWait(FArgs), std::memory_order_release);
        FEnded.store(true, std::memory_order_release);
    }
    std::vector<UnicodeString> FArgs;
    std::atomic<int32_t> FExitCode{-1};
    std::atomic<bool> FEnded{false};
};

namespace {

constexpr int64_t kUpdateEveryMs = 200;
constexpr int32_t kLabelsEveryMs = 1000;

UnicodeString TwoDigits(int64_t n)
{
    return (n < 10 ? u"0" : u"") + IntToStr(int32_t(n));
}

}  // namespace

UnicodeString SpeedText(double fps)
{
    const double r = std::round(fps * 100) / 100;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", r);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return UTF8ToUnicode(s);
}

namespace {

// The page template with the job's values, escaped as HTML text.
class THtmlPage : public TMustacheParser {
public:
    UnicodeString GetValue(const UnicodeString& name) override
    {
        UnicodeString v;
        if (name == u"name")
            v = ChangeFileExt(ExtractFileName(Output), u"");
        else if (name == u"FileName")
            v = ExtractFileName(Output);
        else if (name == u"value_w")
            v = IntToStr(Job->PlayerWidth);
        else if (name == u"value_h")
            v = IntToStr(Job->PlayerHeight);
        else if (name == u"res_w")
            v = IntToStr(Job->Width);
        else if (name == u"res_h")
            v = IntToStr(Job->Height);
        return HtmlEscape(v);
    }
    bool IsSectionOn(const UnicodeString& name) override
    {
        if (name == u"if_cont")
            return Job->Flags & jfHtmlControls;
        if (name == u"if_auto")
            return Job->Flags & jfHtmlAutoplay;
        if (name == u"if_loop")
            return Job->Flags & jfHtmlLoop;
        return false;
    }
    const TEncoderJob* Job = nullptr;
    UnicodeString Output;
};

UnicodeString BesideProgram(const UnicodeString& relative)
{
    return ConcatPath(ExtractFilePath(OwnProgramPath(), false), relative);
}

}  // namespace

UnicodeString FormatDuration(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    return TwoDigits(ms / 3600000) + u":" + TwoDigits(ms / 60000 % 60) + u":" +
           TwoDigits(ms / 1000 % 60);
}

UnicodeString HtmlEscape(const UnicodeString& text)
{
    UnicodeString r;
    r.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&': r += u"&amp;"; break;
        case u'<': r += u"&lt;"; break;
        case u'>': r += u"&gt;"; break;
        case u'"': r += u"&quot;"; break;
        case u'\'': r += u"&#39;"; break;
        default: r += c;
        }
    }
    return r;
}

UnicodeString MakeDiscMetaText(const std::vector<UnicodeString>& outputs, bool bluRay)
{
    UnicodeString list;
    for (size_t i = 0; i < outputs.size(); ++i)
        list += (i ? u"+\"" : u"\"") + outputs[i] + u"\"";
    return u"MUXOPT --no-pcr-on-video-pid --new-audio-pes " +
           UnicodeString(bluRay ? u"--blu-ray" : u"--avchd") +
           u" --vbr  --insertBlankPL --auto-chapters=5 --vbv-len=500\n"
           u"V_MPEG4/ISO/AVC, " + list + u", insertSEI, contSPS, track=256\n"
           u"A_AAC, " + list + u", timeshift=-22ms, track=257";
}

double EncodingSpeed(double frameRate, int32_t durationMs, double percent, int32_t elapsedMs)
{
    if (elapsedMs <= 0)
        return 0;
    return frameRate * durationMs * percent * 0.01 / elapsedMs;
}

// TKovEncoderRun

TKovEncoderRun::TKovEncoderRun()
    : MuxerProgram(BesideProgram(u"../Common/AVCHD/tsMuxeR")),
      HtmlTemplate(BesideProgram(u"videohtml.ini"))
{
}

void TKovEncoderRun::Dispose()
{
    if (FEncoder)
        FEncoder->Stop();
    FEncoder.Reset();
    Opened.Reset();
    if (FMuxer)
        FMuxer->WaitFor();
    FMuxer.Reset();
    if (!FMetaFile.empty())
        std::remove(UnicodeToUTF8(FMetaFile).c_str());
    TRefObject::Dispose();
}

void TKovEncoderRun::Report(const UnicodeString& line)
{
    if (OnProgress)
        OnProgress(line);
}

void TKovEncoderRun::Finish(bool success, const UnicodeString& error)
{
    FDone = true;
    FSuccess = FSuccess && success;
    if (!error.empty() && FErrorText.empty())
        FErrorText = error;
    if (!error.empty())
        Report(u"Failed: " + error);
}

bool TKovEncoderRun::Start(const UnicodeString& job)
{
    ParseJob(job, FJob);
    FProjects = SplitJobList(FJob.Project);
    FOutputs = SplitJobList(FJob.Output);
    if (FProjects.empty() || FProjects.size() != FOutputs.size()) {
        Finish(false, u"the job names " + IntToStr(int32_t(FProjects.size())) +
                          u" projects and " + IntToStr(int32_t(FOutputs.size())) +
                          u" outputs; it needs one output per project");
        return false;
    }
    FJobIndex = 0;
    return StartEncoder();
}

bool TKovEncoderRun::StartEncoder()
{
    const UnicodeString& output = FOutputs[size_t(FJobIndex)];
    const UnicodeString& project = FProjects[size_t(FJobIndex)];
    TEncodeParams params = EncodeParamsFromJob(FJob, project, output);
    if (Opened && Opened->FileName == project)
        params.Show = Opened;
    FEncoder = New<TKovEncoder>();
    if (!FEncoder->Encode2(params)) {
        Finish(false, u"cannot create \"" + output + u"\": " + FEncoder->ErrorText());
        return false;
    }
    FFileProgress = 0;
    Report(u"Encoding " + IntToStr(FJobIndex + 1) + u"/" + IntToStr(int32_t(FProjects.size())) +
           u": \"" + output + u"\"");
    return true;
}

void TKovEncoderRun::Cancel()
{
    FCancelRequested.store(true, std::memory_order_release);
}

void TKovEncoderRun::SetPaused(bool paused)
{
    if (!FEncoder || FDone)
        return;
    FEncoder->SetPaused(paused);
    FPaused = paused;
    if (paused) {
        Report(u"Paused");
        FLastAlive = GetTickMs64();
    }
}

bool TKovEncoderRun::Update()
{
    if (FDone)
        return false;
    if (FMuxing) {
        if (FMuxer && FMuxer->Ended())
            MuxerEnded();
        return !FDone;
    }
    if (!FEncoder)
        return false;
    if (FCancelRequested.load(std::memory_order_acquire) && !FEncoder->IsFinished())
        FEncoder->Stop();

    if (FEncoder->IsFinished()) {
        const bool ok = FEncoder->Succeeded();
        const UnicodeString output = FOutputs[size_t(FJobIndex)];
        FEncoder->Stop();
        ++FJobIndex;
        if (FCancelRequested.load(std::memory_order_acquire)) {
            Finish(false, {});
            Report(u"Cancelled: \"" + output + u"\" holds what was encoded");
            return false;
        }
        if (!ok) {
            const UnicodeString why = FEncoder->ErrorText();
            Finish(false, u"\"" + output + u"\" did not reach its last frame" +
                              (why.empty() ? UnicodeString() : u": " + why));
            return false;
        }
        // The last progress line of a file: where the run stands once it is whole.
        char pct[32];
        std::snprintf(pct, sizeof pct, "%.1f",
                      double(FJobIndex) / double(std::max<size_t>(FProjects.size(), 1)) * 100);
        Report(UTF8ToUnicode(pct) + u"% elapsed " + FormatDuration(FEncoder->GetElapsed()) +
               u", " + IntToStr(FEncoder->FrameCount()) + u" frames");
        Report(u"Written: \"" + output + u"\"");
        if (size_t(FJobIndex) < FProjects.size()) {
            FTotalProgress = double(FJobIndex) / double(FProjects.size()) * 100;
            FEncoder.Reset();
            return StartEncoder();
        }
        FTotalProgress = FFileProgress = 100;
        if (FJob.Kind == kExportHtml5) {
            if (!MakeHtmlPage())
                return false;
        } else if (FJob.Kind == kExportDisc) {
            return StartMuxer();
        }
        Finish(true, {});
        return false;
    }

    const int64_t now = GetTickMs64();
    if (now - FLastUpdate < kUpdateEveryMs)
        return true;
    FLastUpdate = now;
    if (FPaused && now - FLastAlive >= kLabelsEveryMs) {
        FLastAlive = now;
        Report(u"Paused");
    }
    FPreparing = FEncoder->IsPreparing();
    const double p = FEncoder->GetTotalProgress();
    FFileProgress = p;
    FTotalProgress = (FJobIndex * 100 + p) / double(FProjects.size());
    const int32_t e = FEncoder->GetElapsed();
    if (e - FLastLabels >= kLabelsEveryMs) {
        FLastLabels = e;
        const int64_t remaining = p > 0.000001 ? std::llround((100 - p) * e / p) : 0;
        const double fps =
            EncodingSpeed(FEncoder->FrameRate(), FEncoder->DurationMs(), p, e);
        FElapsedMs = e;
        FRemainingMs = remaining;
        FSpeed = fps;
        char pct[32];
        std::snprintf(pct, sizeof pct, "%.1f", FTotalProgress);
        Report(UTF8ToUnicode(pct) + u"% elapsed " + FormatDuration(e) + u" remaining " +
               FormatDuration(remaining) + u" " + SpeedText(fps) + u" FPS" +
               (FPreparing ? u" (preparing)" : u""));
    }
    return true;
}

bool TKovEncoderRun::MakeHtmlPage()
{
    const UnicodeString output = FOutputs.empty() ? UnicodeString() : FOutputs[0];
    auto page = New<THtmlPage>();
    page->Job = &FJob;
    page->Output = output;
    page->LoadFromFile(HtmlTemplate);  // a missing template gives an empty page
    page->Execute();
    const UnicodeString htmlFile = ChangeFileExt(output, u"html");
    if (!page->SaveToFile(htmlFile)) {
        Finish(false, u"the page \"" + htmlFile + u"\" cannot be written");
        return false;
    }
    const UnicodeString text = page->GetResult();
    const size_t from = text.find(u"<video");
    const size_t to = from == UnicodeString::npos ? from : text.find(u"</video>", from);
    if (to != UnicodeString::npos)
        FHtmlVideo = text.substr(from, to + 8 - from);
    Report(u"Page: \"" + htmlFile + u"\"");
    return true;
}

bool TKovEncoderRun::StartMuxer()
{
    if (!FileExists(MuxerProgram) || access(UnicodeToUTF8(MuxerProgram).c_str(), X_OK) != 0) {
        Finish(false, u"the disc muxer \"" + MuxerProgram + u"\" is not there");
        return false;
    }
    // A meta file of its own: two exports at once never share one.
    std::string path = UnicodeToUTF8(GetTempFolder(true)) + "kov-mux-XXXXXX.meta";
    const int fd = mkstemps(path.data(), 5);
    if (fd < 0) {
        Finish(false, u"the muxer's meta file cannot be made in \"" + GetTempFolder(false) +
                          u"\"");
        return false;
    }
    const std::string meta =
        UnicodeToUTF8(MakeDiscMetaText(FOutputs, FJob.Flags & jfHtmlControls));
    const bool written = write(fd, meta.data(), meta.size()) == ssize_t(meta.size());
    close(fd);
    FMetaFile = UTF8ToUnicode(path);
    if (!written) {
        Finish(false, u"the muxer's meta file \"" + FMetaFile + u"\" cannot be written");
        return false;
    }
    FMuxer = New<TMuxerMonitor>(std::vector<UnicodeString>{
        MuxerProgram, FMetaFile, ExtractFilePath(FOutputs[0], false)});
    if (!FMuxer->Run()) {
        Finish(false, u"the disc muxer cannot be started");
        return false;
    }
    FMuxing = true;
    Report(u"Muxing " + IntToStr(int32_t(FOutputs.size())) + u" files");
    return true;
}

void TKovEncoderRun::MuxerEnded()
{
    FMuxing = false;
    const int32_t code = FMuxer->ExitCode();
    FMuxer->WaitFor();
    std::remove(UnicodeToUTF8(FMetaFile).c_str());
    FMetaFile.clear();
    if (code != 0) {
        Finish(false, u"the disc muxer ended with code " + IntToStr(code));
        return;
    }
    Report(u"Disc files written in \"" + ExtractFilePath(FOutputs[0], false) + u"\"");
    Finish(true, {});
}

namespace {

std::atomic<bool> gInterrupted{false};

void OnInterrupt(int)
{
    gInterrupted.store(true, std::memory_order_relaxed);
}

void PrintLine(void*, const UnicodeString& line)
{
    PrintEncoderLine(line);
}

}  // namespace


void PrintEncoderLine(const UnicodeString& line)
{
    std::printf("%s\n", UnicodeToUTF8(line).c_str());
    std::fflush(stdout);
}

bool HeadlessRunInterrupted()
{
    return gInterrupted.load(std::memory_order_relaxed);
}

int32_t RunEncoderModeHeadless(const UnicodeString& job, TShowModel* opened)
{
    CleanDeadSharedMonitors();
    gInterrupted.store(false);
    struct sigaction sa {}, old {};
    sa.sa_handler = &OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old);
    auto run = New<TKovEncoderRun>();
    run->OnProgress = TMethod<void(const UnicodeString&)>(nullptr, &PrintLine);
    run->Opened = TRef<TShowModel>::Share(opened);
    if (run->Start(job)) {
        while (run->Update()) {
            if (gInterrupted.load(std::memory_order_relaxed))
                run->Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const bool ok = run->Success();
    if (ok)
        PrintLine(nullptr, u"Done");  // the last line: a reader of the lines knows the run ended
    run.Reset();
    sigaction(SIGINT, &old, nullptr);
    return ok ? 0 : 1;
}

}  // namespace kov
