// Fuzz target: the image export's stored options ("ExportImageOptions" of the program
// settings) read from a fuzzed settings document, and the typed sizes, quality and file name
// prefix. Reading never fails; the format and range come back within their lists, sizes
// within 1..9999, the quality within 0..100, and a name with a separator or ".." is refused.
#include "FuzzCommon.h"
#include "KovExportToImageFrame.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 14)
        return 0;
    auto ini = New<TIniFile>();
    {
        TRef<TMemoryStream> stream = fuzz::FuzzStream(data, size);
        try {
            ini->LoadFromStream(stream.Get());
        } catch (const TCommonException&) {
            return 0;
        }
    }
    const TExportImageOptions o = ReadExportImageOptions(ini.Get());
    if (o.Format != kImageFormatPng && o.Format != kImageFormatJpeg)
        fuzz::FuzzFail("a format outside the list");
    if (o.Which < 0 || o.Which > 2)
        fuzz::FuzzFail("a range outside the list");
    for (const UnicodeString& text : {o.Width, o.Height, o.Quality}) {
        const int32_t w = ExportWidthOf(text), h = ExportHeightOf(text);
        if (w < 1 || w > kMaxExportImageSide || h < 1 || h > kMaxExportImageSide)
            fuzz::FuzzFail("a size outside 1..9999");
        const int32_t q = ExportQualityOf(text);
        if (q < 0 || q > 100)
            fuzz::FuzzFail("a quality outside 0..100");
        if (LockedHeightFor(w, 1.7777) < 1 || LockedWidthFor(h, 0.0001) > kMaxExportImageSide)
            fuzz::FuzzFail("a locked side outside 1..9999");
    }
    // The stored texts as a file name: refused, or a prefix inside the folder.
    for (const UnicodeString& name : {o.Width, o.Height, o.Quality}) {
        UnicodeString prefix, error;
        if (!ImageExportPathPrefix(u"/out/", name, prefix, error))
            continue;
        const UnicodeString rest = prefix.substr(5);
        if (prefix.compare(0, 5, u"/out/") != 0 || rest.find(u"..") != UnicodeString::npos ||
            std::any_of(rest.begin(), rest.end(), IsPathDelimiter))
            fuzz::FuzzFail("a prefix outside the folder");
    }
    // Written back, the options read the same.
    auto back = New<TIniFile>();
    WriteExportImageOptions(back.Get(), o);
    const TExportImageOptions again = ReadExportImageOptions(back.Get());
    if (again.Width != o.Width || again.Format != o.Format || again.Which != o.Which ||
        again.SizeLock != o.SizeLock || again.Transp != o.Transp)
        fuzz::FuzzFail("options do not read back");
    return 0;
}
