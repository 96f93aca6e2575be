// KovAudioExport - the soundtrack export command.
#include "KovAudioExport.h"
#include "KovAudioExportOptions.h"
#include "KovShowModel.h"
#include "KovProgressPanel.h"
#include "OsText.h"
#include "StudioBackEnd.h"
#include "qxFrameMessageBox.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxMessageText.h"
#include "winDialogs.h"
#include <cmath>
#include <unistd.h>

namespace kov {

namespace {

// The main thread collects the format, bit rate and file name and leaves them as a pending job;
// the worker takes the job, encodes it and reports back through these two posted codes.
// Pending-job and progress fields are shared under Enter and Leave, while the panel and the
// callbacks belong to the main thread. A finished message carries a result object, and a progress
// message carries nothing because its percentage sits in a shared field.
enum : int32_t { kExportFinished = 0, kExportProgress = 1 };

// The finished job as the worker hands it back.
class TAudioExportResult : public TRefObject {
public:
    UnicodeString FileName;
    int32_t Ms = 0;
};

bool SaveWithFrameDialog(TFormServices* owner, const UnicodeString& filter,
                         const UnicodeString& defaultExt, UnicodeString& fileName)
{
    // The incoming name seeds the dialog, and fileName changes only when the user accepts.
    auto d = New<TSaveDialog>(owner);
    // The prompt matters because Run deletes whatever exists under the accepted name before
    // encoding starts.
    d->Options |= ofOverwritePrompt;
    d->Filter = filter;
    d->DefaultExt = defaultExt;
    d->FileName = fileName;
    if (!d->Execute())
        return false;
    fileName = d->FileName;
    return true;
}

void MessageWithFrameBox(TFormServices* owner, const UnicodeString& text,
                         const UnicodeString& caption)
{
    TIconRef icon;
    ShowMessageBox(owner, text, caption, {GetTranslation(u"Common", u"BtnOK", u"OK")}, icon, 0,
                   0);
}

// The format and bit rate, asked in the options dialog with the program's texts.
bool AskAudioExportOptions(TFormServices* owner, uint8_t& format, UnicodeString& bitrate)
{
    // The command's menu text names the dialog; a title shows no hot key or trailing dots.
    UnicodeString caption =
        StripAmpersands(GetTranslation(u"SynchWindow", u"ExportSndToFile", u"Export Soundtrack"));
    while (caption.ends_with(u"."))
        caption.pop_back();
    return ShowAudioExportDialog(owner, format, bitrate, u"64|96|128|160|192|256|320",
                                 GetTranslation(u"Common", u"Bitrate", u"Bit rate"), caption,
                                 GetTranslation(u"Common", u"BtnOk", u"OK"),
                                 GetTranslation(u"Common", u"BtnCancel", u"Cancel"));
}

int32_t EncodeSoundtrack(TIniFile* source, const UnicodeString& fileName, int32_t format,
                         int32_t bitrate, TSoundtrackProgress progress)
{
    // This runs on the worker, so the model is obtained there and not in Run.
    return ExportSoundtrack(ShowModelOf(source).Get(), fileName, format, bitrate, progress);
}

// The back ends in use: a test's where its table has one, else the library's own.
void TellAudioExport(TFormServices* owner, const UnicodeString& text, const UnicodeString& caption)
{
    const TStudioBackEnd& backEnd = StudioBackEnd();
    if (backEnd.AudioExportMessage)
        backEnd.AudioExportMessage(owner, text, caption);
    else
        MessageWithFrameBox(owner, text, caption);
}


}  // namespace


TKovAudioExport::TKovAudioExport()
{
    // The worker finds no pending file yet, so it waits until StartJob supplies one.
    Start();
}

void TKovAudioExport::Dispose()
{
    // The order counts: the stop request makes Progress cancel a running encode, and waiting for
    // the worker ends its use of FSource and the message box before those are released.
    Terminate();
    WaitFor();
    DropPanel();
    FSource = nullptr;
    TAppPostMonitor::Dispose();
}

// Asks in sequence and returns false at the first refusal, before any file or pending job is
// touched. True only means the job was queued; success or failure arrives later in HandleMessage.
bool TKovAudioExport::Run(TFormServices* owner, bool hasSound, TFrameControl* progressParent,
                          const UnicodeString& suggestedName, TIniFile* source)
{
    if (!hasSound) {
        TellAudioExport(owner, GetTranslation(u"SynchWindow", u"ExportSndToFileErr1", u""),
                        GetTranslation(u"Messages", u"Caption_Info", u"Info"));
        return false;
    }
    // WAV and 256 are what the options dialog shows first.
    uint8_t format = kSoundtrackWav;
    UnicodeString bitrate = u"256";
    const TStudioBackEnd& backEnd = StudioBackEnd();
    if (!(backEnd.AudioExportOptions ? backEnd.AudioExportOptions(owner, format, bitrate)
                                     : AskAudioExportOptions(owner, format, bitrate)))
        return false;
    // Keeps just the digits: "256" grows as 2, 25, 256, and text without digits gives 0.
    int32_t rate = 0;
    for (char16_t c : bitrate)
        if (c >= u'0' && c <= u'9' && rate < 100000000)
            rate = rate * 10 + (c - u'0');
    const bool wav = format == kSoundtrackWav;
    const UnicodeString filter =
        GetTranslation(u"Messages", wav ? u"SaveDialogWAV" : u"SaveDialogMP3", u"") +
        (wav ? u" (*.wav)|*.wav" : u" (*.mp3)|*.mp3");
    UnicodeString fileName = suggestedName;
    const UnicodeString ext = wav ? u"wav" : u"mp3";
    if (!(backEnd.AudioExportSave ? backEnd.AudioExportSave(owner, filter, ext, fileName)
                                  : SaveWithFrameDialog(owner, filter, ext, fileName)))
        return false;
    ::unlink(ToOsText(fileName).c_str());
    // Kept for the failure box, which HandleMessage shows after Run has returned.
    FOwner = owner;
    // The rate is passed on multiplied by 1000, so 256 becomes 256000. Creating the panel
    // afterwards is fine even for a very short job, since its messages are handled on this same
    // thread.
    StartJob(fileName, source, format, rate * 1000);
    if (progressParent) {
        // A panel left from an earlier job goes first, so that two never show together.
        DropPanel();
        FPanel = TRef<TProgressPanel>::Adopt(new TProgressPanel(progressParent));
        FPanel->SetProgress(nullptr, 0);
    }
    return true;
}

// The fields change under one lock, so the worker never sees one job's name with another's
// settings. The file name doubles as the signal that a job exists; an empty one starts nothing.
void TKovAudioExport::StartJob(const UnicodeString& fileName, TIniFile* source, uint8_t format,
                               int32_t bitrate)
{
    Enter();
    FPendingFile = fileName;
    FSource = TRef<TIniFile>::Share(source);
    FFormat = format;
    FBitrate = bitrate;
    Leave();
}

void TKovAudioExport::DropPanel()
{
    if (!FPanel)
        return;
    // The parent holds the panel too: its reference goes first, and the panel leaves the
    // window when ours follows. A parent that went already has let go of it.
    if (FPanel->Parent())
        Free(FPanel.Get());
    FPanel = nullptr;
}

// Passes on a report only when the previous one has been handled; those in between are dropped, so
// a fast encoder cannot flood the main thread's queue.
void TKovAudioExport::Progress(TRefObject*, int64_t done, int64_t total, bool& cancel)
{
    // Asked to stop (the window closes): the encoder ends and its file goes.
    if (Terminated())
        cancel = true;
    Enter();
    // A total of zero is skipped, which also avoids dividing by it. For example, 2 of 3 gives
    // 66.7, rounded to 67.
    if (!FProgressPosted && total > 0) {
        FProgressPosted = true;
        FPercent = int32_t(std::lround(double(done) / double(total) * 100.0));
        if (Box())
            Box()->Post(kExportProgress, nullptr);
    }
    Leave();
}

void TKovAudioExport::Execute()
{
    for (;;) {
        Enter();
        // The condition is tested again after every wake-up, and a stop request wins over a
        // pending job.
        while (FPendingFile.empty() && !Terminated())
            Wait();
        if (Terminated()) {
            Leave();
            return;
        }
        auto result = New<TAudioExportResult>();
        result->FileName = std::move(FPendingFile);
        // A moved-from string has no guaranteed content, and only an empty name makes the next
        // round wait.
        FPendingFile.clear();
        TRef<TIniFile> source = std::move(FSource);
        const int32_t format = FFormat, bitrate = FBitrate;
        // Encoding must run unlocked, because Progress, StartJob and HandleMessage take the same
        // lock.
        Leave();
        try {
            const TSoundtrackProgress progress(this, &TKovAudioExport::Progress);
            const auto& encode = StudioBackEnd().AudioExportEncode;
            result->Ms = encode ? encode(source.Get(), result->FileName, format, bitrate, progress)
                                : EncodeSoundtrack(source.Get(), result->FileName, format,
                                                   bitrate, progress);
        } catch (const std::exception&) {
            // An exception ends up as zero milliseconds, the same failure value the deletion below
            // and HandleMessage test for.
            result->Ms = 0;
        }
        if (result->Ms <= 0)
            ::unlink(ToOsText(result->FileName).c_str());  // nothing half-written stays
        // The worker lets go of the source before the main thread can hear that the job is over.
        source = nullptr;
        // Detach gives the result's reference to the message; without a box the local reference
        // still frees it.
        if (Box())
            Box()->Post(kExportFinished, result.Detach());
    }
}

void TKovAudioExport::HandleMessage(int32_t code, TRefObject*& item)
{
    if (code == kExportProgress) {
        Enter();
        // Lets Progress post its next report. The values are copied here so that the panel and
        // callback run outside the lock.
        FProgressPosted = false;
        const int32_t percent = FPercent;
        const bool wav = FFormat == kSoundtrackWav;
        Leave();
        if (FPanel) {
            const UnicodeString key = wav ? u"CreatingEncodingWAV" : u"CreatingEncodingMP3";
            FPanel->SetProgress(GetTranslation(u"Messages", key, u"") + u" " +
                                    IntToStr(percent) + u"%",
                                float(percent));
        }
        if (OnProgress)
            OnProgress(percent);
        return;
    }
    // Any code other than progress is taken as finished, so the item must be a TAudioExportResult.
    auto* result = static_cast<TAudioExportResult*>(item);
    // The panel goes before the error box, so it does not stay behind it while the user reads.
    DropPanel();
    if (result->Ms <= 0)
        TellAudioExport(FOwner, GetTranslation(u"Messages", u"ExportSndToFileFailed",
                                               u"The soundtrack could not be exported."),
                        GetTranslation(u"Messages", u"Caption_Error", u"Error"));
    // Called after failures too, so listeners must check the milliseconds.
    if (OnFinished)
        OnFinished(result->FileName, result->Ms);
}

}  // namespace kov
