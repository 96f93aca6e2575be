// Fuzz target: the BMP reader and the icon-image reader on any bytes. Neither may crash or
// read out of bounds; a refusal leaves the stream where it was; a picture beyond the bitmap
// limits is refused with EBitmapTooLarge, nothing else. A picture read goes through the store
// (a derived mip level) to touch every pixel.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysObj.h"
#include "qxBitmap.h"
#include "qxBitmapLoader.h"
#include "qxImage.h"
#include "qxStream.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    for (int mode = 0; mode < 2; ++mode) {
        auto s = kov::fuzz::FuzzStream(data, size);
        try {
            TRef<TDirectBitmap> bmp = ReadBmp(*s, mode == 0, mode == 1);
            if (!bmp) {
                fuzz::FuzzCheckUnmoved(*s, "ReadBmp: refused, but the stream moved");
                continue;
            }
            if (bmp->Width() <= 4096 && bmp->Height() <= 4096) {
                auto wrapper = New<TSysDirectWrapper>(bmp.Get(), true);
                auto store =
                    New<TWrapperBitmapStore>(u"f.bmp", wrapper.Get(), true, TLoadCallback());
                store->GetMipBitmap(1, A8R8G8B8, nullptr);
            }
        } catch (const EBitmapTooLarge&) {
            fuzz::FuzzCheckUnmoved(*s, "ReadBmp (too large): refused, but the stream moved");
        }
    }
    auto s = kov::fuzz::FuzzStream(data, size);
    try {
        if (!ReadIconDib(*s))
            fuzz::FuzzCheckUnmoved(*s, "ReadIconDib: refused, but the stream moved");
    } catch (const EBitmapTooLarge&) {
        fuzz::FuzzCheckUnmoved(*s, "ReadIconDib (too large): refused, but the stream moved");
    }
    return 0;
}
