// KovUpdateFrame2 - the update dialog and the dates that limit how often checks run.
//
// The dialog shows what an update check found: the running version is current, a newer build
// of its line exists, or an offer of a newer version (headline, paragraphs, a page to learn
// more). On Linux the package manager updates the program: the dialog opens the maker's
// download page for a new build and never downloads or runs anything (the program's
// PendingInstaller stays empty). The check dates live in the settings document, section
// "Updates", as day numbers. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameButton;
class TFrameCaption;
class TFrameMemo;
class TFrameSmallProgress;
class TIniFile;
class TKovUpdate;
class TFormServices;

// Check dates: 0 any check, 1 a new build shown, 2 an offer shown.
constexpr int32_t kCheckIntervals[3] = {3, 3, 31};
// Today as a day number (days since 1 January 1970, UTC): the shell seam's Today, or the
// system's clock.
int64_t UpdateToday();

// Whether the check of index (0..2) is due: never stamped, or more days ago than its interval.
// False for another index.
bool CheckDue(TIniFile* settings, int32_t index);
// Stamps today for index (0..2); nothing for another index.
void StampCheck(TIniFile* settings, int32_t index);
// The automatic check may run: both switches allow it (the preferences' "AutoUpdate10" and the
// version line's "AutoUpdate" + version, each 1 when missing) and check 0 is due, which it then
// stamps.
bool AutoCheckDue(TIniFile* settings, const UnicodeString& version);
// 2 an offer to show, 1 a new build to show, 0 nothing; onlyKind 0 any, 1 builds, 2 offers;
// forced ignores the dates.
int32_t UpdateKind(TIniFile* settings, TKovUpdate* update, bool forced, int32_t onlyKind);
bool HasUpdate(TIniFile* settings, TKovUpdate* update);
// The text without tags ("<...>") and with "&amp;", "&lt;", "&gt;" (any case) decoded; a "<"
// without ">" and any other "&" stay.
UnicodeString StripHtml(const UnicodeString& text);

// The texts of the running program the dialog shows and checks against.
struct TUpdateProduct {
    UnicodeString Name;     // "KOV Vantor Studio"
    UnicodeString Version;  // "12.0"
    UnicodeString Release;  // "4"
};

class TKovUpdateFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Builds the controls; with update the dialog takes it over and shows its result, without
    // one it starts a check of its own.
    void Setup(TKovUpdate* update);
    // Shows the result of a check; nothing unless status is 0 with an update object.
    void ShowResult(uint8_t status);

    TKovUpdate* Update = nullptr;  // owned
    uint8_t State = 0;             // 0 showing a result, 1 a new build can be fetched
    TFrameCaption* Heading = nullptr;
    TFrameCaption* Detail = nullptr;
    TFrameButton* ReleaseNotesLink = nullptr;
    TFrameSmallProgress* Progress = nullptr;
    TFrameMemo* OfferText = nullptr;
    TFrameButton* LearnMoreButton = nullptr;
    TFrameButton* DownloadButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    bool Forced = false;
    int32_t OnlyKind = 0;
    TIniFile* Settings = nullptr;  // borrowed: the program's settings document
    TUpdateProduct Product;
    // Opens an address (the guarded shell by default); tests record it.
    std::function<void(const UnicodeString& address)> OpenAddress;
};

// Makes the dialog on new form services (kind 2), set up and sized but not shown; the caller
// shows it modally and frees the form.
TKovUpdateFrame* CreateUpdateDialog(TIniFile* settings, const TUpdateProduct& product,
                                    bool forced, TKovUpdate* update, int32_t onlyKind);
// Shows the dialog modally over owner (nil: the screen) and frees it; true when it closed with
// a true result.
bool ShowUpdateDialog(TFormServices* owner, TIniFile* settings, const TUpdateProduct& product,
                      bool forced, TKovUpdate* update, int32_t onlyKind);

}  // namespace kov
