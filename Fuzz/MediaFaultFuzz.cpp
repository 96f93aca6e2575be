// Fuzz target: the check publishing and the player make of a show's media files before they
// take them. The first byte picks the kinds asked for (its low four bits) and the name the rest
// is checked under; the answer is empty or names the kind that failed, and asking again from
// wherever the first check left the stream gives the same answer.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovObjectUtilsLite.h"
#include "MediaFileCheck.h"
#include "MediaStartup.h"
#include "qxStream.h"
#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1 || size > (1u << 20))
        return 0;
    static const char16_t* const kNames[] = {u"a.png", u"a.jpg", u"a.bmp",  u"a.gif",
                                             u"a.wav", u"a.mp3", u"a.mp4",  u"a.ico",
                                             u"a.JPEG", u"a",    u"a.txt",  u"a.webp",
                                             u"a.tif", u"a.ogg", u"a.heic", u"a.mkv"};
    const uint8_t kinds = data[0] & 15;
    const UnicodeString name = kNames[(data[0] >> 4) % std::size(kNames)];
    TRef<TMemoryStream> s = fuzz::FuzzStream(data + 1, size - 1);
    const UnicodeString first = MediaFault(*s, name, kinds);
    if (!first.empty() && !first.starts_with(u"not a"))
        fuzz::FuzzFail("a fault that names no kind");
    if (!kinds && !first.empty())
        fuzz::FuzzFail("a fault for no kind asked");
    if (MediaFault(*s, name, kinds) != first)
        fuzz::FuzzFail("a second check of the same bytes answered otherwise");
    return 0;
}
