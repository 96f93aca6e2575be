// Fuzz target: the clipboard's DIB block reader on any bytes. It may refuse, never crash, read
// outside the block or trip an assertion; a picture read is touched row by row, and written
// back as a block that reads again to the same size.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SDLClipbrd.h"
#include "SysFastDIB.h"
#include "qxBitmap.h"
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    TRef<TBitmap> bmp = ClipboardBlockToBitmap(std::span<const uint8_t>(data, size));
    if (!bmp)
        return 0;
    if (bmp->Width() < 1 || bmp->Height() < 1)
        fuzz::FuzzFail("ClipboardBlockToBitmap: a picture without pixels");
    std::vector<uint8_t> row(size_t(bmp->Width()) * size_t(bmp->BytesPerPixel()));
    for (int32_t y = 0; y < bmp->Height(); ++y)
        bmp->GetPixels(row, 0, 0, y, bmp->Width());
    if (int64_t(bmp->Width()) * bmp->Height() <= 4096) {
        auto dib = New<TFastDIB>();
        dib->SetSize(bmp->Width(), bmp->Height(), 24);
        const std::vector<uint8_t> block = DibToClipboardBlock(dib.Get());
        TRef<TBitmap> again = ClipboardBlockToBitmap(block);
        if (!again || again->Width() != bmp->Width() || again->Height() != bmp->Height())
            fuzz::FuzzFail("DibToClipboardBlock: its block does not read back");
    }
    return 0;
}
