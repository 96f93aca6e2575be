// KovUpdate - the update check: the version file from the maker's server and what it offers.
//
// TKovUpdate fetches "version.txt" once through the HTTP client worker, reads it as an INI
// document and works out whether a newer build of the running version line exists and whether
// a newer version is offered; OnResult hears of it on the main thread. The unit also keeps the
// check dates that limit how often checks run and results are shown, decides what an outcome
// shows (UpdateKind) and turns offer texts from the server into plain text (StripHtml). The
// server addresses are configuration ("Settings.ini"): while the file server is not set no
// check starts. Main thread. Not the dialog (KovUpdateFrame2).
#pragma once
#include "SysObj.h"
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class THTTPClientThread;
class TIniFile;
class TStream;

// How long the version file may take; tests shorten it.
extern uint32_t UpdateCheckTimeoutMs;

// Statuses handed to TKovUpdate::OnResult.
constexpr uint8_t kUpdateStatusOk = 0;
constexpr uint8_t kUpdateStatusBadDocument = 1;
constexpr uint8_t kUpdateStatusCancelled = 2;
constexpr uint8_t kUpdateStatusFailed = 3;
constexpr uint8_t kUpdateStatusTimedOut = 4;

// Where the update items go, from the "Updates" section of "Settings.ini". Each base address
// is followed directly by a path from the version file (beginning with "/").
struct TUpdateAddresses {
    UnicodeString FileServer;    // "FileServer": the version file and downloads
    UnicodeString WebSite;       // "WebSite": offer and release-notes pages
    UnicodeString DownloadPage;  // "DownloadPage": where a new build is fetched by hand
};
// The program's addresses; empty (the update items hidden) until LoadUpdateAddresses.
TUpdateAddresses& UpdateAddresses();
// Reads the addresses of settingsFile; a missing file or key leaves that address empty.
void LoadUpdateAddresses(const UnicodeString& settingsFile);

// The text up to the first control character or blank, as three numbers of "a.b.c"; a missing
// or non-numeric field reads 0.
std::array<int32_t, 3> SplitVersion(const UnicodeString& text);
// a is newer than b, comparing the three numbers in order.
bool IsNewerVersion(const UnicodeString& a, const UnicodeString& b);

class TKovUpdate : public TRefObject {
public:
    using TResultHandler = std::function<void(THTTPClientThread* client, uint8_t status)>;

    TKovUpdate();
    void Dispose() override;

    THTTPClientThread* HttpClient = nullptr;  // owned
    TStream* Response = nullptr;              // owned
    TIniFile* VersionDoc = nullptr;           // owned
    UnicodeString OfferVersion;
    UnicodeString NewVersion;
    UnicodeString CurrentVersion;
    UnicodeString Section;
    UnicodeString DownloadUrl;
    UnicodeString InstallerFileName;
    bool AllowDownloading = false;
    std::vector<UnicodeString> OfferMessages;
    UnicodeString OfferUrl;
    UnicodeString OfferTitle;
    UnicodeString ChangeLog;
    bool AllowOffer = true;
    TResultHandler OnResult;
    // The interface language whose offer message is preferred ("offer-message-" + Language).
    UnicodeString Language;

    // Starts the one check of this object: false for an empty text, when a check was already
    // made, or while no file server is configured. The result reaches OnResult later.
    bool Check(const UnicodeString& section, const UnicodeString& currentVersion);
    // The client's result (main thread): takes sink as Response, maps the code, parses.
    void OnHttpResult(THTTPClientThread* client, int32_t code, TStream* sink);
    // Reads Response into the fields; false when there is none or it is no INI document.
    bool Parse();
};

// The days of the check dates: "LastServerCheck" (index 0, 3 days), "LastCheckTimeMinor"
// (1, 3 days) and "LastCheckTimeMajor" (2, 31 days), in section "Updates" of settings.
// Today's UTC day number; tests replace it.
extern std::function<int32_t()> UpdateTodayHook;
bool CheckDue(TIniFile* settings, int32_t index);
void StampCheck(TIniFile* settings, int32_t index);
// Automatic checks are allowed by both switches of settings: "AutoUpdate10" (the preferences'
// box) and "AutoUpdate" + version (this version line), each on by default.
bool AutoUpdateAllowed(TIniFile* settings, const UnicodeString& version);
// AutoUpdateAllowed and CheckDue(0); stamps index 0 when it returns true.
bool AutoCheckDue(TIniFile* settings, const UnicodeString& version);
// 2 (offer), 1 (new build) or 0 (nothing to show), see the dialog; onlyKind 0 any, 1 builds,
// 2 offers; forced ignores the check dates.
int32_t UpdateKind(TIniFile* settings, const TKovUpdate* update, bool forced, int32_t onlyKind);
bool HasUpdate(TIniFile* settings, const TKovUpdate* update);
// Tags removed, "&amp;", "&lt;" and "&gt;" decoded; everything else kept.
UnicodeString StripHtml(const UnicodeString& text);

}  // namespace kov
