// KovUpdate - the update check.
#include "KovUpdate.h"
#include "qxHTTPGet.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qyTypes.h"

namespace kov {

// Fetches a version file from the configured file server and works out from it whether a newer
// build or an offer exists. Check starts the transfer, OnHttpResult turns the way it ended into a
// status, Parse fills the public fields from the INI text, and OnResult then tells the owner.
// UpdateConfig is shared state that Check and Parse read, so it has to be filled before a check
// starts. Versions are compared as three numbers, and download and offer addresses are built from
// a configured server plus a path from the file.
TUpdateConfig UpdateConfig;

namespace {

bool IsWebAddress(const UnicodeString& s)
{
    return s.starts_with(u"https://") || s.starts_with(u"http://");
}

// A base address joined with a path from the version file. The file comes from the network:
// only a path of the server is taken ("/..."), so a value such as "@elsewhere.example/x" or
// "//elsewhere.example" cannot send the user to another host. Empty for anything else.
UnicodeString JoinServerPath(const UnicodeString& base, const UnicodeString& path)
{
    // The base has no trailing slash, so the path must bring its own: "/a/b" is taken, while "/"
    // alone, "a/b" and "//a" give an empty text.
    if (base.empty() || path.size() < 2 || path[0] != u'/' || path[1] == u'/' ||
        path[1] == u'\\')
        return {};
    for (char16_t c : path)
        if (c <= u' ' || c == u'\\' || c == u'@')
            return {};
    return base + path;
}

}  // namespace

TUpdateConfig ReadUpdateConfig(const UnicodeString& settingsFile)
{
    TUpdateConfig c;
    auto doc = New<TIniFile>();
    try {
        if (!doc->LoadFromFile(settingsFile))
            return c;
    } catch (const std::exception&) {
        return c;
    }
    auto read = [&](const char16_t* key, const char16_t* section = u"Updates") {
        UnicodeString v = doc->ReadString(section, key, u"");
        while (!v.empty() && v.back() == u'/')
            v.pop_back();
        return IsWebAddress(v) ? v : UnicodeString();
    };
    c.FileServer = read(u"FileServer");
    c.WebSite = read(u"WebSite");
    c.DownloadPage = read(u"DownloadPage");
    c.HelpPage = read(u"HelpPage", u"Help");
    c.WhatsNewPage = read(u"WhatsNewPage", u"Help");
    return c;
}

void SplitVersion(const UnicodeString& text, int32_t parts[3])
{
    parts[0] = parts[1] = parts[2] = 0;
    size_t end = 0;
    // In "12.0.4 beta" end becomes 6, so the fields are 12, 0 and 4 and the rest is ignored.
    while (end < text.size() && text[end] > u' ')
        ++end;
    size_t start = 0;
    for (int i = 0; i < 3 && start <= end; ++i) {
        size_t dot = text.find(u'.', start);
        if (dot == UnicodeString::npos || dot > end)
            dot = end;
        const UnicodeString field = text.substr(start, dot - start);
        int64_t v = 0;
        // A field such as 9999999999 passes the length test but lies above INT32_MAX, so it
        // becomes 0 below, just as "4b" does.
        bool ok = !field.empty() && field.size() <= 10;
        for (size_t k = 0; ok && k < field.size(); ++k)
            if (field[k] < u'0' || field[k] > u'9')
                ok = false;
            else
                v = v * 10 + (field[k] - u'0');  // at most ten digits: no overflow
        parts[i] = ok && v <= INT32_MAX ? int32_t(v) : 0;
        // When no dot was left, dot equals end, so start moves past end and the loop stops; the
        // remaining parts keep their 0.
        start = dot + 1;
    }
}

bool IsNewerVersion(const UnicodeString& a, const UnicodeString& b)
{
    int32_t x[3], y[3];
    SplitVersion(a, x);
    SplitVersion(b, y);
    // The first differing number decides: 12.0.10 is newer than 12.0.9, which a text comparison
    // would get wrong. Equal versions are not newer.
    for (int i = 0; i < 3; ++i)
        if (x[i] != y[i])
            return x[i] > y[i];
    return false;
}

TKovUpdate::TKovUpdate() = default;

void TKovUpdate::Dispose()
{
    Response.Reset();
    VersionDoc.Reset();
    if (HttpClient) {
        // OnDone captures this object, so it is cut before the client is stopped; a late callback
        // could otherwise reach a half-disposed object.
        HttpClient->OnDone = nullptr;
        StopAndFreeMonitor(HttpClient.Detach());
    }
    OfferMessages.clear();
    OnResult = nullptr;
    TRefObject::Dispose();
}

bool TKovUpdate::Check(const UnicodeString& section, const UnicodeString& currentVersion)
{
    // HttpClient stays set after the transfer ends, which is what makes a second call return
    // false.
    if (section.empty() || currentVersion.empty() || HttpClient || UpdateConfig.FileServer.empty())
        return false;
    Section = section;
    CurrentVersion = currentVersion;
    HttpClient = New<THTTPClientThread>();
    HttpClient->MaxBytes = kMaxVersionFileBytes;
    HttpClient->OnDone = [this](THTTPClientThread*, uint8_t code, const UnicodeString&,
                                TRef<TStream> sink) { OnHttpResult(code, std::move(sink)); };
    HttpClient->Download(UpdateConfig.FileServer + kVersionFilePath, New<TMemoryStream>(), TimeoutMs);
    return true;
}

void TKovUpdate::OnHttpResult(uint8_t code, TRef<TStream> sink)
{
    Response = std::move(sink);
    uint8_t status = usFailed;
    switch (code) {
    case hcDone:
        status = usRead;
        break;
    case hcCancelled:
        status = usCancelled;
        break;
    case hcTimedOut:
        status = usTimedOut;
        break;
    case hcFailed:
        status = usFailed;
        break;
    }
    // Only a whole file is read: a cut-off or refused body says nothing about versions.
    if (status == usRead && !Parse())
        status = usBadFile;
    if (OnResult)
        OnResult(this, status);
}

bool TKovUpdate::Parse()
{
    if (!Response)
        return false;
    VersionDoc = New<TIniFile>();
    try {
        // The stream is rewound so that loading starts at its first byte; this also lets Parse run
        // again on the same Response.
        Response->SetPosition(0);
        if (!VersionDoc->LoadFromStream(Response.Get()))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    TIniFile* doc = VersionDoc.Get();
    AllowOffer = doc->ReadBool(Section, u"AllowOffer", true);
    ChangeLog = doc->ReadString(Section, u"changelog", u"");
    OfferVersion.clear();
    OfferTitle.clear();
    OfferMessages.clear();
    if (AllowOffer) {
        const bool hasOffer = TIniFile::FindSection(doc, u"offer") != nullptr;
        const UnicodeString v = hasOffer ? doc->ReadString(u"offer", u"lastversion", u"") : u"";
        if (IsNewerVersion(v, CurrentVersion))
            OfferVersion = v;
        if (!OfferVersion.empty()) {
            // With Language "English" the section is "offer-message-English"; the plain
            // "offer-message" is the fallback when that one is absent.
            UnicodeString name = u"offer-message-" + Language;
            if (!TIniFile::FindSection(doc, name))
                name = u"offer-message";
            if (TIniFile::FindSection(doc, name)) {
                OfferTitle = doc->ReadString(name, u"title", u"");
                for (int32_t n = 1; n <= kMaxOfferMessages; ++n) {
                    const UnicodeString key = u"Msg" + IntToStr(n);
                    // A control character as the default tells a missing key from an empty
                    // paragraph. The list ends at the first gap: with Msg1, Msg2 and Msg4, two
                    // lines are read.
                    const UnicodeString none = u"\x01";
                    const UnicodeString line = doc->ReadString(name, key, none);
                    if (line == none)
                        break;
                    OfferMessages.push_back(line);
                }
            }
            if (hasOffer)
                OfferUrl = JoinServerPath(UpdateConfig.WebSite,
                                          doc->ReadString(u"offer", u"url", u""));
            else
                OfferUrl.clear();
        }
    }
    const bool hasSection = TIniFile::FindSection(doc, Section) != nullptr;
    const UnicodeString v = hasSection ? doc->ReadString(Section, u"lastversion", u"") : u"";
    if (IsNewerVersion(v, CurrentVersion))
        NewVersion = v;
    if (hasSection) {
        InstallerFileName = doc->ReadString(Section, u"filename", u"");
        DownloadUrl = JoinServerPath(UpdateConfig.FileServer, doc->ReadString(Section, u"url", u""));
        AllowDownloading = doc->ReadBool(Section, u"allowDownloading", false);
    } else {
        DownloadUrl.clear();
        InstallerFileName.clear();
    }
    return true;
}

}  // namespace kov
