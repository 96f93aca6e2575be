// Shared pieces of the resource fuzz targets (icon files, resource containers).
#pragma once
#include "ImagingStartup.h"
#include "Startup.h"
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kov::fuzz {

inline TRef<TMemoryStream> ResFuzzStream(const uint8_t* data, size_t size)
{
    auto s = New<TMemoryStream>();
    if (size)
        s->Write(std::span(data, size), int32_t(size));
    s->SetPosition(0);
    return s;
}

// Runs fn; the system's own exceptions are clean refusals, an assertion is a fault.
template <class F>
void ResFuzzGuard(const char* what, F&& fn)
{
    try {
        fn();
    } catch (const EAssertionFailed& e) {
        std::fprintf(stderr, "%s: assertion on input: %s\n", what, e.what());
        std::abort();
    } catch (const TCommonException&) {
    }
}

inline void ResFuzzStart()
{
    StartModules(BaseModuleSteps());
    StartModules(ImagingModuleSteps());
    NoLeakReport = true;
    SetLiveObjectList(false);
}

}  // namespace kov::fuzz
