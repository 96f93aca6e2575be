// ImagingStartup - the start-up and finishing steps of the imaging library's modules.
#include "ImagingStartup.h"
#include "RotationsLib2.h"
#include "SysBitmap.h"
#include "SysBitmapLoader.h"
#include "SysBitmapUtils.h"
#include "SysFastDIB.h"
#include "SysFFMpegImageLoader2.h"
#include "SysFloatConvert.h"
#include "SysGfxLoader.h"
#include "SysGifLoader.h"
#include "SysJpegLoader.h"
#include "SysLcms2.h"
#include "SysPixelConvert.h"
#include "SysPng.h"
#include "SysPngLoader.h"
#include "XdgIconUtils.h"
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxICCColorProfile.h"
#include "qxICCUtils.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxThreadImageLoader2.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kov {

namespace {

// Decoded pictures are blocks of megabytes that several threads make and free all the time.
// Left to itself the C library hands the top of a thread's heap back to the system after such
// a free and moves its threshold for separate mappings as blocks come and go, so the next
// picture faults its pages in afresh: a page fault per 4 KiB, about half of a photo's decode
// time on a virtual machine. Blocks below 32 MiB come from the heaps, and up to 64 MiB free at
// the top of a heap stay for the next picture (what is freed below the top always stayed).
void KeepPictureMemory()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// In dependency order: a step may use the modules above it (and the whole base library).
constexpr TModuleStep kImagingSteps[] = {
    {"PictureMemory", &KeepPictureMemory, nullptr},
    {"SysPixelConvert", &InitPixelConvertModule, &FinishPixelConvertModule},
    {"SysBitmapUtils", nullptr, &FinishBitmapUtilsModule},
    {"SysFloatConvert", &SysFloatConvert::InitFloatConvertModule,
     &SysFloatConvert::FinishFloatConvertModule},
    {"SysPng", &InitPngModule, &FinishPngModule},
    {"qxColorProfile", &InitColorProfileModule, &FinishColorProfileModule},
    {"SysLcms2", &InitLcmsModule, &FinishLcmsModule},
    {"qxICCUtils", &InitICCUtilsModule, nullptr},
    {"qxImage", &InitImageModule, &FinishImageModule},
    // The image loaders, in the order they are tried.
    {"SysGfxLoader", &InitGfxLoaderModule, nullptr},
    {"SysJpegLoader", &InitJpegLoaderModule, nullptr},
    {"SysBitmapLoader", &InitBitmapLoaderModule, nullptr},
    {"SysPngLoader", &InitPngLoaderModule, nullptr},
    {"SysFFMpegImageLoader2", &InitFFMpegImageLoaderModule, nullptr},
    {"SysGifLoader", &InitGifLoaderModule, nullptr},
    {"qxIconUtils", &InitIconUtilsModule, &FinishIconUtilsModule},
    {"XdgIconUtils", &InitXdgIconUtilsModule, nullptr},
    {"qxThreadImageLoader2", &InitThreadImageLoaderModule, &FinishThreadImageLoaderModule},
};

}  // namespace

std::span<const TModuleStep> ImagingModuleSteps()
{
    return kImagingSteps;
}

}  // namespace kov
