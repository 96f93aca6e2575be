// Fuzz target: the update check's "version.txt". Any bytes parse or are refused as no INI
// document; what is read stays consistent: a new version or offer is only ever newer than the
// running version, and offer texts strip to no longer than they were.
#include "FuzzCommon.h"
#include "KovUpdate.h"

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        fuzz::StartFuzzing();
        UpdateAddresses() = {u"https://files.example", u"https://www.example", u""};
        return true;
    }();
    (void)started;
    for (const char16_t* language : {u"", u"French"}) {
        auto update = New<TKovUpdate>();
        update->Section = u"12.0";
        update->CurrentVersion = u"12.0.4";
        update->Language = language;
        update->Response = fuzz::FuzzStream(data, size).Detach();
        if (!update->Parse())
            continue;
        if (!update->NewVersion.empty() && !IsNewerVersion(update->NewVersion, u"12.0.4"))
            fuzz::FuzzFail("a new version that is not newer");
        if (!update->OfferVersion.empty() && !IsNewerVersion(update->OfferVersion, u"12.0.4"))
            fuzz::FuzzFail("an offer that is not newer");
        if (StripHtml(update->OfferTitle).size() > update->OfferTitle.size())
            fuzz::FuzzFail("stripping made the title longer");
        for (const UnicodeString& m : update->OfferMessages)
            StripHtml(m);
    }
    return 0;
}
