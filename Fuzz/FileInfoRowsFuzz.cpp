// Fuzz target: the file information rows of a file made of any bytes, read as a picture (a
// JPEG's EXIF and IPTC blocks above all), a video and a sound (the container's streams and tags).
// Nothing may raise; every value is at most the cap long and holds no control character,
// whatever the tags held; the general group always leads.
#include "FuzzCommon.h"
#include "FileInfoRows.h"
#include "ImagingStartup.h"
#include "MediaStartup.h"
#include "qxUTF8.h"
#include <cstdint>
#include <fstream>

namespace {
std::string GFile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    GFile = (kov::fuzz::FuzzScratch("kov-fileinfo-fuzz") / "Picture.jpg").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    {
        std::ofstream out(GFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out)
            return 0;
    }
    for (int32_t kind : {fikPicture, fikVideo, fikAudio}) {
        const std::vector<TFileInfoRow> rows = FileInfoRows(UTF8ToUnicode(GFile), kind);
        if (rows.empty() || !rows.front().Group)
            fuzz::FuzzFail("a readable file lists no general group first");
        for (const TFileInfoRow& row : rows) {
            if (row.Value.size() > kFileInfoValueCap)
                fuzz::FuzzFail("a value longer than the cap");
            for (char16_t c : row.Value)
                if (c < 32)
                    fuzz::FuzzFail("a control character in a value");
            if (row.Group && !row.Value.empty())
                fuzz::FuzzFail("a group caption with a value");
        }
    }
    return 0;
}
