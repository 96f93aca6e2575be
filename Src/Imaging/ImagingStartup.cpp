// ImagingStartup - the start-up and finishing steps of the imaging library's modules.
#include "ImagingStartup.h"
#include "SysBitmap.h"
#include "SysBitmapLoader.h"
#include "SysBitmapUtils.h"
#include "SysFastDIB.h"
#include "SysFloatConvert.h"
#include "SysGfxLoader.h"
#include "SysPixelConvert.h"
#include "SysPng.h"
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxImage.h"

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
    {"qxImage", &InitImageModule, &FinishImageModule},
    // The image loaders, in the order they are tried.
    {"SysGfxLoader", &InitGfxLoaderModule, nullptr},
    {"SysBitmapLoader", &InitBitmapLoaderModule, nullptr},
};

}  // namespace

std::span<const TModuleStep> ImagingModuleSteps()
{
    return kImagingSteps;
}

}  // namespace kov
