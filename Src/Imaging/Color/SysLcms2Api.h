// SysLcms2Api - the entry-point table of SysLcms2, for the colour modules' .cpp files only.
#pragma once
#include "SysLcms2.h"
#include <lcms2.h>

namespace kov {

// Carries the engine functions as pointers typed from their own declarations in lcms2.h, so a call
// through the table is checked by the compiler like a direct one; TLcmsDll's constructor fills
// them, and IsLoaded tests GetColorSpace against the null default.
struct TLcmsEntryPoints {
    decltype(&cmsGetColorSpace) GetColorSpace = nullptr;
    decltype(&cmsGetDeviceClass) GetDeviceClass = nullptr;
    decltype(&cmsGetProfileInfo) GetProfileInfo = nullptr;
    decltype(&cmsGetProfileInfoASCII) GetProfileInfoASCII = nullptr;
    decltype(&cmsCloseProfile) CloseProfile = nullptr;
    decltype(&cmsOpenProfileFromMem) OpenProfileFromMem = nullptr;
    decltype(&cmsSetAdaptationState) SetAdaptationState = nullptr;
    decltype(&cmsCreateTransform) CreateTransform = nullptr;
    decltype(&cmsDoTransform) DoTransform = nullptr;
    decltype(&cmsDeleteTransform) DeleteTransform = nullptr;
    decltype(&cmsCreate_sRGBProfile) Create_sRGBProfile = nullptr;
};

}  // namespace kov
