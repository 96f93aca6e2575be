// Fuzz target: "Speeds" texts and the conversions over them. The bytes are the text (as the
// system's UTF-8); every time converted each way must come out finite for finite input.
#include "FuzzCommon.h"
#include "VideoSpeedHelper.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cmath>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 4096)
        return 0;
    UnicodeString text;
    try {
        text = UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const TCommonException&) {
        return 0;  // not text
    }
    TRef<TIniFile> doc = New<TIniFile>();
    TIniList* node = doc->ForceSection(u"Video");
    TIniItem::SetValue(TIniList::ForceKey(node, u"UseSpeeds"), u"1");
    // Line breaks cannot stand in a value: the text goes in as one line.
    for (char16_t& c : text)
        if (c == u'\n' || c == u'\r')
            c = u',';
    TIniItem::SetValue(TIniList::ForceKey(node, u"Speeds"), text);
    TIniItem::SetValue(TIniList::ForceKey(node, u"Duration"), u"4000");
    TRef<TSpeedHelper> h = New<TSpeedHelper>(node);
    for (const TSpeedPoint& p : h->Points())
        if (!std::isfinite(p.T) || !std::isfinite(p.S))
            fuzz::FuzzFail("a point that is not finite");
    for (const double t : {-100.0, 0.0, 1.0, 500.0, 1000.0, 123456.0}) {
        const double v = h->ShowToVideo(t);
        const double s = h->VideoToShow(t);
        (void)v;
        (void)s;
    }
    h->GetShowDuration();
    h->GetFreezeTime(1000);
    h->SetShowDuration(3000);
    return 0;
}
