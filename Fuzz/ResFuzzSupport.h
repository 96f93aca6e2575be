// The guard of the resource fuzz targets (icon files, resource containers).
#pragma once
#include "FuzzCommon.h"
#include "qyExceptions.h"
#include <cstdio>
#include <cstdlib>

namespace kov::fuzz {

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

}  // namespace kov::fuzz
