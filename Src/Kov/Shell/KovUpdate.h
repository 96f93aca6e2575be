// KovUpdate - the update check: the maker's version file fetched and read.
//
// TKovUpdate asks the file server for "version.txt" (an INI document), and works out whether a
// newer build of the running version line exists and whether an offer of a newer version is to
// be shown. The servers are configuration ("Settings.ini" beside the program, section
// "Updates"): without a file server there is no check. Nothing the file says is run or opened
// here; its addresses are paths on the configured servers. Main thread only; the HTTP transfer
// runs on the client's worker. Each object checks once; freeing it stops a running request.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class THTTPClientThread;
class TIniFile;
class TStream;

// The maker's servers, base addresses without a trailing "/"; empty hides what needs them.
struct TUpdateConfig {
    UnicodeString FileServer;    // the version file and downloads
    UnicodeString WebSite;       // offer and release-notes pages
    UnicodeString DownloadPage;  // the page for a new build when downloading is not allowed
    UnicodeString HelpPage;      // opened by Help > Help
    UnicodeString WhatsNewPage;  // opened by Help > What's New
};
// The program's configuration, read at start-up (ReadUpdateConfig); tests set it directly.
extern TUpdateConfig UpdateConfig;
// "Updates"/"FileServer", "WebSite", "DownloadPage" and "Help"/"HelpPage", "WhatsNewPage" of
// settingsFile; empty texts when the file or a key is missing, and for a value that is no
// "http://" or "https://" address.
TUpdateConfig ReadUpdateConfig(const UnicodeString& settingsFile);

// Statuses handed to OnResult.
enum : uint8_t {
    usRead = 0,       // the file arrived and was read
    usBadFile = 1,    // it arrived but is no INI document
    usCancelled = 2,
    usFailed = 3,     // no answer (no server, an HTTP error, a body over the limit)
    usTimedOut = 4,
};

// The server path of the version file and the time-out of the check.
constexpr const char16_t* kVersionFilePath = u"/kovvantorstudio/version.txt";
constexpr uint32_t kVersionCheckTimeoutMs = 12000;
// The largest version file taken.
constexpr int64_t kMaxVersionFileBytes = 256 * 1024;
// The most offer paragraphs read.
constexpr int32_t kMaxOfferMessages = 100;

// The first three dot-separated numbers of text up to its first blank or control character;
// each 0 when missing or no number.
void SplitVersion(const UnicodeString& text, int32_t parts[3]);
// a newer than b, comparing the three numbers in order; an empty text is 0.0.0.
bool IsNewerVersion(const UnicodeString& a, const UnicodeString& b);

class TKovUpdate : public TRefObject {
public:
    TKovUpdate();
    void Dispose() override;

    // Starts the check of section's line against currentVersion; false for an empty text, no
    // configured file server, or a second call. The result comes through OnResult.
    bool Check(const UnicodeString& section, const UnicodeString& currentVersion);
    // Reads Response; false when there is none or it is no INI document.
    bool Parse();

    TRef<THTTPClientThread> HttpClient;
    TRef<TStream> Response;
    TRef<TIniFile> VersionDoc;
    UnicodeString OfferVersion, NewVersion, CurrentVersion, Section;
    UnicodeString DownloadUrl, InstallerFileName;
    bool AllowDownloading = false;
    std::vector<UnicodeString> OfferMessages;
    UnicodeString OfferUrl, OfferTitle, ChangeLog;
    bool AllowOffer = true;
    uint32_t TimeoutMs = kVersionCheckTimeoutMs;
    // The interface language picking the offer's message section.
    UnicodeString Language = u"English";
    // Called once per check, on the main thread.
    std::function<void(TKovUpdate* sender, uint8_t status)> OnResult;

private:
    void OnHttpResult(uint8_t code, TRef<TStream> sink);
};

}  // namespace kov
