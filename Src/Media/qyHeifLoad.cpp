// qyHeifLoad - libheif, bound at run time.
#include "qyHeifLoad.h"
#include "HeifApi.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace kov {

// Binds the libheif entry points from a shared library opened at run time, at most once per
// process. LoadHeif runs BindHeif under a once-flag and keeps its answer; BindHeif fills HEIF only
// after every entry point was found and the major version matched, so calls through HEIF must wait
// for a true result.
THeifApi HEIF;

namespace {

// The soname's number is the major version of the header compiled against.
constexpr int kHeifMajor = LIBHEIF_NUMERIC_VERSION >> 24;

std::string HeifSoName() { return "libheif.so." + std::to_string(kHeifMajor); }

bool gHeifLoaded = false;
std::once_flag gHeifOnce;

bool BindHeif()
{
    const std::string name = HeifSoName();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        GetLog()->WriteLine(u"libheif: Could not load " + UTF8ToUnicode(name) + u": " +
                            UTF8ToUnicode(why ? why : "unknown error"));
        return false;
    }
    // Bound into a local table first, so that a failure part way leaves HEIF untouched.
    THeifApi api;
    const char* missing = nullptr;
// Once an entry is missing the remaining expansions do nothing, so the log names the first one
// absent.
#define KOV_HEIF_BIND(entry)                                                                 \
    if (!missing) {                                                                          \
        api.entry = reinterpret_cast<decltype(api.entry)>(dlsym(handle, #entry));            \
        if (!api.entry)                                                                      \
            missing = #entry;                                                                \
    }
    KOV_HEIF_ENTRIES(KOV_HEIF_BIND)
#undef KOV_HEIF_BIND
    if (missing) {
        GetLog()->WriteLine(u"libheif: " + UTF8ToUnicode(name) + u" lacks " +
                            UTF8ToUnicode(missing));
        return false;  // the library stays open: unloading code is never worth the risk
    }
    const int major = api.heif_get_version_number_major();
    if (major != kHeifMajor) {
        GetLog()->WriteLine(u"libheif: " + UTF8ToUnicode(name) + u" reports major version " +
                            UTF8ToUnicode(std::to_string(major)));
        return false;
    }
    HEIF = api;
    return true;
}

}  // namespace

bool LoadHeif()
{
    // A failure is remembered like a success: later calls do not try dlopen again. Threads
    // arriving during the first call wait for it, so gHeifLoaded needs no lock.
    std::call_once(gHeifOnce, [] { gHeifLoaded = BindHeif(); });
    return gHeifLoaded;
}

}  // namespace kov
