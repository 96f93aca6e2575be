// KovUpdateFrame2 - the update dialog: the outcome of an update check (the installed version
// is current, a newer build of it exists, or a newer version is offered) with the pages to go
// on from there.
//
// A program on this system is updated by its package manager: the dialog names the new build
// and its download button opens the download page; nothing is downloaded or run, so the
// program's PendingInstaller stays empty. UpdateResultView computes what a result shows, the
// dialog only lays it out. ShowUpdateDialog runs modally. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TFrameCaption;
class TFrameButton;
class TIniFile;
class TKovUpdate;

// What a check's result shows.
struct TUpdateView {
    int32_t Kind = 0;          // 0 nothing new, 1 a new build, 2 an offer
    UnicodeString Heading;     // empty for kind 2: the detail stands in its place
    UnicodeString Detail;      // kind 1: product and new version; kind 2: the offer's title
    std::vector<UnicodeString> OfferLines;  // kind 2, tags removed
    bool DownloadVisible = false;
    bool ReleaseNotesVisible = false;
    bool LearnMoreVisible = false;
    uint8_t State = 0;         // 1 when a build can be fetched
};
// The view of update's result for kind (UpdateKind); productName and versionText fill the
// "nothing new" text.
TUpdateView UpdateResultView(const TKovUpdate* update, int32_t kind,
                             const UnicodeString& productName, const UnicodeString& versionText);

class TKovUpdateFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Builds the controls; with an update its result is shown at once (the dialog takes it
    // over), else the dialog starts its own check.
    void Setup(TKovUpdate* update);
    // Shows the result of a finished check (status 0); other statuses leave the first text.
    void ShowResult(uint8_t status);

    TKovUpdate* Update = nullptr;  // owned
    uint8_t State = 0;
    TFrameCaption* Heading = nullptr;  // children: not owned
    TFrameCaption* Detail = nullptr;
    std::vector<TFrameCaption*> OfferText;
    TFrameButton* LearnMoreButton = nullptr;
    TFrameButton* DownloadButton = nullptr;
    TFrameButton* ReleaseNotesLink = nullptr;
    TFrameButton* CloseButton = nullptr;
    TFormServices* Services = nullptr;
    bool Forced = false;
    int32_t OnlyKind = 0;
};

// Runs the dialog over owner (nil: centred on the screen). update may be nil (the dialog checks
// itself); given, the dialog owns it.
void ShowUpdateDialog(TFormServices* owner, bool forced, TKovUpdate* update, int32_t onlyKind);
// Opens an address through the guarded shell (tests replace it).
extern std::function<void(const UnicodeString& address)> UpdateOpenPageHook;

}  // namespace kov
