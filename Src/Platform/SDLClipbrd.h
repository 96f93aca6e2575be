// SDLClipbrd - the program's clipboard over SDL2: Unicode text shared with other programs.
//
// Installed as the program-wide clipboard object (qxClipbrd) by the platform layer's start-up.
// SDL keeps only text, so images and private formats are not offered. SDL tells of changes
// made elsewhere with its clipboard-update event, which the window layer passes to
// CheckChanged; SDL has no sequence number, so the object counts its own texts and every text
// it finds changed. Without a video driver the text stays inside the process. Main thread
// only (SDL's rule for video).
#pragma once
#include "SysObj.h"
#include "qxClipbrd.h"

namespace kov {

class TSDLClipbrd : public TProcessClipbrd {
public:
    using TClipbrd::QueryFormat;
    UnicodeString GetText() override;
    void SetText(const UnicodeString& text) override;
    // Moves on whenever the clipboard's text differs from the last text seen.
    int32_t GetSequenceNumber() override;

private:
    UnicodeString FLastText;
    int32_t FSequence = 0;
};

// Start-up: makes a TSDLClipbrd the program-wide clipboard object (video starts only when the
// clipboard is first used). Its end frees it, before SDL stops.
void InitSDLClipbrdModule();
void FinishSDLClipbrdModule();

}  // namespace kov
