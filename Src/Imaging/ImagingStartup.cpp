// ImagingStartup - the start-up and finishing steps of the imaging library's modules.
#include "ImagingStartup.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysFastDIB.h"
#include "SysFloatConvert.h"
#include "SysPixelConvert.h"
#include "SysPng.h"
#include "qxBitmap.h"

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
};

}  // namespace

std::span<const TModuleStep> ImagingModuleSteps()
{
    return kImagingSteps;
}

}  // namespace kov
