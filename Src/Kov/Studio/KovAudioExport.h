// KovAudioExport - the main window's command that exports the soundtrack to an MP3 or WAV file:
// it asks for the format and bit rate, then for a file, and encodes on its worker while a
// progress panel shows the percentage.
//
// The steps a person answers (the options dialog, the save dialog, message boxes) and the
// encoder are the library's own back ends (StudioBackEnd), which tests replace. A failed export shows an
// error box and leaves no partial file. One job at a time: a new job replaces one the worker
// has not taken yet. Run and the handler on the main thread; the progress method on the worker.
#pragma once
#include "ConvertAudioTracksToAnyCodec2.h"
#include "KovProgressPanel.h"
#include "qxAppPostman.h"
#include <cstdint>

namespace kov {

class TFormServices;
class TFrameControl;
class TIniFile;

class TKovAudioExport : public TAppPostMonitor {
public:
    TKovAudioExport();  // starts the worker
    void Dispose() override;

    // The command; true when an export was started.
    bool Run(TFormServices* owner, bool hasSound, TFrameControl* progressParent,
             const UnicodeString& suggestedName, TIniFile* source);
    void StartJob(const UnicodeString& fileName, TIniFile* source, uint8_t format,
                  int32_t bitrate);

    // Main thread: the finished job (ms 0: failed; its file is gone).
    TMethod<void(const UnicodeString& fileName, int32_t ms)> OnFinished;
    // Main thread: each progress shown.
    TMethod<void(int32_t percent)> OnProgress;

    // The encoder's progress (worker): one message at a time reaches the main thread.
    void Progress(TRefObject* sender, int64_t done, int64_t total, bool& cancel);

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    TFormServices* FOwner = nullptr;
    UnicodeString FPendingFile;
    TRef<TIniFile> FSource;
    uint8_t FFormat = kSoundtrackWav;
    int32_t FBitrate = 0;
    void DropPanel();  // takes the progress panel off its parent
    TRef<TProgressPanel> FPanel;
    bool FProgressPosted = false;
    int32_t FPercent = 0;
};

}  // namespace kov
