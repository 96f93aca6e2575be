// KovUpdate - the update check and its dates.
#include "KovUpdate.h"
#include "qxCaseFolding.h"
#include "qxHTTPClient.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <chrono>
#include <string>

namespace kov {

namespace {

// Fetches a small INI version file over HTTP, compares the versions in it with the running one and
// fills the fields the update dialog reads. Check starts the client, whose answer comes to
// OnHttpResult; that keeps the stream, has Parse read it and then reports a status through
// OnResult. LoadUpdateAddresses has to run before Check, because an empty file server stops a
// check from starting. Day numbers in the settings decide how often a check runs or a result is
// shown.
constexpr const char16_t* kVersionFilePath = u"/kovvantorstudio/version.txt";
// The version file is a few lines; anything longer is not one.
constexpr int64_t kMaxVersionFileSize = 256 * 1024;

struct TCheckDate {
    const char16_t* Key;
    int32_t Interval;  // days
};
// The position is the index CheckDue and StampCheck take. The update dialog stamps with the kind
// it shows, so entry 1 has to stay the date for new builds and entry 2 the one for offers.
constexpr TCheckDate kCheckDates[] = {
    {u"LastServerCheck", 3}, {u"LastCheckTimeMinor", 3}, {u"LastCheckTimeMajor", 31}};
constexpr int32_t kCheckDateCount = int32_t(std::size(kCheckDates));

int32_t RealToday()
{
    using namespace std::chrono;
    // Whole days since the Unix epoch, so the number changes at midnight UTC and not at local
    // midnight.
    return int32_t(
        duration_cast<days>(system_clock::now().time_since_epoch()).count());
}

int32_t Today();

UnicodeString DecimalText(int32_t n)
{
    return UTF8ToUnicode(std::to_string(n));
}

}  // namespace

std::function<int32_t()> UpdateTodayHook = &RealToday;
uint32_t UpdateCheckTimeoutMs = 12000;

namespace {
int32_t Today()
{
    return UpdateTodayHook ? UpdateTodayHook() : RealToday();
}
}  // namespace

TUpdateAddresses& UpdateAddresses()
{
    static TUpdateAddresses addresses;
    return addresses;
}

void LoadUpdateAddresses(const UnicodeString& settingsFile)
{
    TRef<TIniFile> ini = New<TIniFile>();
    ini->LoadFromFile(settingsFile);
    TUpdateAddresses& a = UpdateAddresses();
    a.FileServer = ini->ReadString(u"Updates", u"FileServer", u"");
    a.WebSite = ini->ReadString(u"Updates", u"WebSite", u"");
    a.DownloadPage = ini->ReadString(u"Updates", u"DownloadPage", u"");
}

std::array<int32_t, 3> SplitVersion(const UnicodeString& text)
{
    // Cuts at the first character up to code 32, so "10.0.7 beta" is read as "10.0.7".
    size_t end = 0;
    while (end < text.size() && text[end] > 32)
        ++end;
    std::array<int32_t, 3> v{0, 0, 0};
    size_t pos = 0;
    // A short version runs out of text and keeps zeros: "10.2" gives 10 and 2, then pos is 5 with
    // end at 4 and the loop stops at {10, 2, 0}. A fourth field is not read.
    for (int field = 0; field < 3 && pos <= end; ++field) {
        size_t dot = text.find(u'.', pos);
        if (dot == UnicodeString::npos || dot > end)
            dot = end;
        // A field of digits only (at most 9, so it fits) is a number; anything else reads 0.
        const size_t len = dot - pos;
        bool digits = len > 0 && len <= 9;
        int32_t n = 0;
        for (size_t i = pos; digits && i < dot; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                digits = false;
            else
                n = n * 10 + (text[i] - u'0');
        }
        v[size_t(field)] = digits ? n : 0;
        pos = dot + 1;
    }
    return v;
}

bool IsNewerVersion(const UnicodeString& a, const UnicodeString& b)
{
    // Arrays compare field by field as numbers: 10.0.10 is newer than 10.0.9, which a text
    // comparison would get wrong. Equal versions are not newer.
    return SplitVersion(a) > SplitVersion(b);
}

TKovUpdate::TKovUpdate() = default;

void TKovUpdate::Dispose()
{
    FreeAndNil(Response);
    FreeAndNil(VersionDoc);
    if (HttpClient) {
        // HttpClient is cleared before the client is stopped, so a look at the member during the
        // stop finds no client. The result handler holds a bare this, which is why the client has
        // to go before the object does.
        THTTPClientThread* client = HttpClient;
        HttpClient = nullptr;
        StopAndFreeMonitor(client);
    }
    OfferMessages.clear();
    TRefObject::Dispose();
}

bool TKovUpdate::Check(const UnicodeString& section, const UnicodeString& currentVersion)
{
    // HttpClient stays set until Dispose, which limits an object to one check. A refusal here or
    // for the missing server leaves it null, so Check can be tried again later.
    if (section.empty() || currentVersion.empty() || HttpClient)
        return false;
    const UnicodeString& server = UpdateAddresses().FileServer;
    if (server.empty())
        return false;
    Section = section;
    CurrentVersion = currentVersion;
    TRef<TMemoryStream> sink = New<TMemoryStream>();
    HttpClient = new THTTPClientThread;
    HttpClient->MaxBodySize = kMaxVersionFileSize;
    // The handler and the size limit are in place before Start sets the worker going. Detach
    // passes the stream's reference on to OnHttpResult.
    HttpClient->OnResult = [this](THTTPClientThread& client, int32_t code, const UnicodeString&,
                                  TRef<TStream> stream) {
        OnHttpResult(&client, code, stream.Detach());
    };
    HttpClient->Start();
    return HttpClient->Get(server + kVersionFilePath, sink.Get(), UpdateCheckTimeoutMs);
}

void TKovUpdate::OnHttpResult(THTTPClientThread* client, int32_t code, TStream* sink)
{
    if (Response != sink)
        FreeAndNil(Response);
    Response = sink;  // taken over
    uint8_t status = kUpdateStatusFailed;
    switch (code) {
    case kHttpResultOk: status = kUpdateStatusOk; break;
    case kHttpResultCancelled: status = kUpdateStatusCancelled; break;
    case kHttpResultTimedOut: status = kUpdateStatusTimedOut; break;
    default: break;
    }
    // Only a whole answer is read: a cut or failed one is no version file.
    if (status == kUpdateStatusOk && !Parse())
        status = kUpdateStatusBadDocument;
    // Comes last, so the handler finds the fields already filled.
    if (OnResult)
        OnResult(client, status);
}

bool TKovUpdate::Parse()
{
    if (!Response)
        return false;
    FreeAndNil(VersionDoc);
    VersionDoc = new TIniFile;
    try {
        Response->SetPosition(0);
        if (!VersionDoc->LoadFromStream(Response))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    TIniFile* doc = VersionDoc;
    TIniSection* own = TIniFile::FindSection(doc, Section);
    if (Section.empty())
        own = nullptr;  // never the document itself
    AllowOffer = TIniList::ReadBool(own, u"AllowOffer", true);
    ChangeLog = TIniList::ReadString(own, u"changelog", u"");
    // An offer from an earlier parse must not survive: UpdateKind takes a filled OfferVersion as
    // the sign that there is one.
    OfferVersion.clear();
    OfferTitle.clear();
    OfferMessages.clear();
    if (AllowOffer) {
        TIniSection* offer = TIniFile::FindSection(doc, u"offer");
        const UnicodeString v = TIniList::ReadString(offer, u"lastversion", u"");
        if (IsNewerVersion(v, CurrentVersion))
            OfferVersion = v;
        if (!OfferVersion.empty()) {
            TIniSection* msg = TIniFile::FindSection(doc, u"offer-message-" + Language);
            if (!msg || Language.empty())
                msg = TIniFile::FindSection(doc, u"offer-message");
            if (msg) {
                if (TIniList::FindKey(msg, u"title"))
                    OfferTitle = TIniList::ReadString(msg, u"title", u"");
                // The lines are numbered from 1 and end at the first gap: Msg1, Msg2 and Msg4 give
                // two lines.
                for (int32_t n = 1;; ++n) {
                    const UnicodeString key = u"Msg" + DecimalText(n);
                    if (!TIniList::FindKey(msg, key))
                        break;
                    OfferMessages.push_back(TIniList::ReadString(msg, key, u""));
                }
            }
            if (offer) {
                const UnicodeString url = TIniList::ReadString(offer, u"url", u"");
                OfferUrl = url.empty() ? url : UpdateAddresses().WebSite + url;
            } else {
                OfferUrl.clear();
            }
        }
    }
    const UnicodeString v = TIniList::ReadString(own, u"lastversion", u"");
    // Section names the version line, such as "10.0", so this compares builds within it: 10.0.7
    // against a running 10.0.5.
    if (IsNewerVersion(v, CurrentVersion))
        NewVersion = v;
    if (own) {
        InstallerFileName = TIniList::ReadString(own, u"filename", u"");
        const UnicodeString url = TIniList::ReadString(own, u"url", u"");
        DownloadUrl = url.empty() ? url : UpdateAddresses().FileServer + url;
        AllowDownloading = TIniList::ReadBool(own, u"allowDownloading", false);
    } else {
        DownloadUrl.clear();
        InstallerFileName.clear();
    }
    return true;
}

bool CheckDue(TIniFile* settings, int32_t index)
{
    if (index < 0 || index >= kCheckDateCount)
        return false;
    const int32_t day =
        settings ? settings->ReadInteger(u"Updates", kCheckDates[index].Key, -1) : -1;
    // No settings or no stamp yet reads -1 and counts as due.
    if (day < 0)
        return true;
    // More than the interval has to pass: stamped on day 100 with 3 days, it is due on day 104,
    // not on 103. The 64-bit difference cannot overflow.
    return int64_t(Today()) - day > kCheckDates[index].Interval;
}

void StampCheck(TIniFile* settings, int32_t index)
{
    if (!settings || index < 0 || index >= kCheckDateCount)
        return;
    settings->WriteInteger(u"Updates", kCheckDates[index].Key, Today());
}

bool AutoUpdateAllowed(TIniFile* settings, const UnicodeString& version)
{
    if (!settings)
        return true;
    return settings->ReadBool(u"Updates", u"AutoUpdate10", true) &&
           settings->ReadBool(u"Updates", u"AutoUpdate" + version, true);
}

bool AutoCheckDue(TIniFile* settings, const UnicodeString& version)
{
    if (!AutoUpdateAllowed(settings, version) || !CheckDue(settings, 0))
        return false;
    // Stamped before a check has any result, so a failed one also waits out the interval.
    StampCheck(settings, 0);
    return true;
}

int32_t UpdateKind(TIniFile* settings, const TKovUpdate* update, bool forced, int32_t onlyKind)
{
    if (!update)
        return 0;
    // An offer goes before a new build; when its date is not due, the build still gets its turn
    // below.
    if (!update->OfferVersion.empty() && (onlyKind == 0 || onlyKind == 2) &&
        (forced || CheckDue(settings, 2)))
        return 2;
    if (!update->NewVersion.empty() && (onlyKind == 0 || onlyKind == 1) &&
        (forced || CheckDue(settings, 1)))
        return 1;
    return 0;
}

bool HasUpdate(TIniFile* settings, const TKovUpdate* update)
{
    return UpdateKind(settings, update, false, 0) != 0;
}

UnicodeString StripHtml(const UnicodeString& text)
{
    UnicodeString s = text;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == u'<') {
            const size_t close = s.find(u'>', i);
            if (close != UnicodeString::npos) {
                // The index stays, as the next character has moved into its place and may open
                // another tag.
                s.erase(i, close - i + 1);
                continue;
            }
            ++i;
        } else if (s[i] == u'&') {
            const size_t limit = std::min(s.size(), i + 11);
            size_t semi = i + 1;
            while (semi < limit && s[semi] != u';')
                ++semi;
            if (semi < limit) {
                const UnicodeString entity = s.substr(i, semi - i + 1);
                const char16_t* by = SameText(entity, u"&amp;")  ? u"&"
                                     : SameText(entity, u"&lt;") ? u"<"
                                     : SameText(entity, u"&gt;") ? u">"
                                                                  : nullptr;
                if (by) {
                    s.replace(i, entity.size(), by);
                    // Steps over the decoded character, so a decoded opening bracket is kept as
                    // text and not taken for a tag, and a decoded ampersand does not start a
                    // second entity.
                    ++i;
                    continue;
                }
            }
            ++i;
        } else {
            ++i;
        }
    }
    return s;
}

}  // namespace kov
