// The update check's version file: fuzzed bytes read as the file server's answer. No exception
// may escape; a new version is only ever a newer one; every address taken from the file stays
// on the configured servers; the offer's paragraphs stay within their limit.
#include "FuzzCommon.h"
#include "KovUpdate.h"
#include "qxStream.h"

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    UpdateConfig.FileServer = u"https://files.example.com";
    UpdateConfig.WebSite = u"https://www.example.com";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (int64_t(size) > kMaxVersionFileBytes)
        return 0;
    auto update = New<TKovUpdate>();
    update->Section = u"12.0";
    update->CurrentVersion = u"12.0.4";
    update->Language = u"French";
    update->Response = fuzz::FuzzStream(data, size);
    try {
        update->Parse();
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped Parse");
    }
    if (!update->NewVersion.empty() && !IsNewerVersion(update->NewVersion, u"12.0.4"))
        fuzz::FuzzFail("a new version that is not newer");
    if (!update->DownloadUrl.empty() &&
        !update->DownloadUrl.starts_with(UpdateConfig.FileServer + u"/"))
        fuzz::FuzzFail("a download address off the file server");
    if (!update->OfferUrl.empty() && !update->OfferUrl.starts_with(UpdateConfig.WebSite + u"/"))
        fuzz::FuzzFail("an offer address off the web site");
    if (update->OfferMessages.size() > size_t(kMaxOfferMessages))
        fuzz::FuzzFail("more offer paragraphs than allowed");
    return 0;
}
