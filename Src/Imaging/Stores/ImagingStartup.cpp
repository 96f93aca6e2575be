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
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxICCColorProfile.h"
#include "qxICCUtils.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxThreadImageLoader2.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it (and the whole base library).
constexpr TModuleStep kImagingSteps[] = {
    {"SysPixelConvert", &InitPixelConvertModule, &FinishPixelConvertModule},
    {"qxBitmap", &InitBitmapModule, &FinishBitmapModule},
    {"SysBitmap", &InitSysBitmapModule, &FinishSysBitmapModule},
    {"SysBitmapUtils", nullptr, &FinishBitmapUtilsModule},
    {"SysFastDIB", &InitFastDIBModule, &FinishFastDIBModule},
    {"SysFloatConvert", &SysFloatConvert::InitFloatConvertModule,
     &SysFloatConvert::FinishFloatConvertModule},
    {"SysPng", &InitPngModule, &FinishPngModule},
    {"qxColorProfile", &InitColorProfileModule, &FinishColorProfileModule},
    {"SysLcms2", &InitLcmsModule, &FinishLcmsModule},
    {"qxICCUtils", &InitICCUtilsModule, nullptr},
    {"qxICCColorProfile", &InitICCColorProfileModule, &FinishICCColorProfileModule},
    {"qxImage", &InitImageModule, &FinishImageModule},
    {"RotationsLib2", &InitRotationsModule, &FinishRotationsModule},
    // The image loaders, in the order they are tried.
    {"SysGfxLoader", &InitGfxLoaderModule, nullptr},
    {"SysJpegLoader", &InitJpegLoaderModule, nullptr},
    {"SysBitmapLoader", &InitBitmapLoaderModule, nullptr},
    {"SysPngLoader", &InitPngLoaderModule, nullptr},
    {"SysFFMpegImageLoader2", &InitFFMpegImageLoaderModule, nullptr},
    {"SysGifLoader", &InitGifLoaderModule, nullptr},
    {"qxIconUtils", &InitIconUtilsModule, &FinishIconUtilsModule},
    {"qxThreadImageLoader2", &InitThreadImageLoaderModule, &FinishThreadImageLoaderModule},
};

}  // namespace

std::span<const TModuleStep> ImagingModuleSteps()
{
    return kImagingSteps;
}

}  // namespace kov
