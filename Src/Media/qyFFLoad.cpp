// qyFFLoad - the loader of the FFmpeg shared libraries and the binding of their entry points.
#include "qyFFLoad.h"
#include "FFMpegApi.h"
#include "OsText.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <cfenv>
#include <dlfcn.h>
#include <string>

namespace kov {

TFFApi FF;

namespace {

struct TFFLibrary {
    const char* Stem;  // "libavutil.so."
    unsigned Major;    // from the headers compiled against
    void (*Bind)(void* handle);
};

void* FFLoadEntry(void* handle, const char* name)
{
    void* p = dlsym(handle, name);
    if (!p)
        throw EFFLoadError(std::string("Load function ") + name + " error");
    return p;
}

#define KOV_FF_BIND(name) FF.name = reinterpret_cast<decltype(FF.name)>(FFLoadEntry(handle, #name));
void FFBindAvUtil(void* handle) { KOV_FF_AVUTIL(KOV_FF_BIND) }
void FFBindSwScale(void* handle) { KOV_FF_SWSCALE(KOV_FF_BIND) }
void FFBindSwResample(void* handle) { KOV_FF_SWRESAMPLE(KOV_FF_BIND) }
void FFBindAvCodec(void* handle) { KOV_FF_AVCODEC(KOV_FF_BIND) }
void FFBindAvFormat(void* handle) { KOV_FF_AVFORMAT(KOV_FF_BIND) }
void FFBindAvFilter(void* handle) { KOV_FF_AVFILTER(KOV_FF_BIND) }
#undef KOV_FF_BIND

constexpr TFFLibrary kFFLibraries[] = {
    {"libavutil.so.", LIBAVUTIL_VERSION_MAJOR, &FFBindAvUtil},
    {"libswscale.so.", LIBSWSCALE_VERSION_MAJOR, &FFBindSwScale},
    {"libswresample.so.", LIBSWRESAMPLE_VERSION_MAJOR, &FFBindSwResample},
    {"libavcodec.so.", LIBAVCODEC_VERSION_MAJOR, &FFBindAvCodec},
    {"libavformat.so.", LIBAVFORMAT_VERSION_MAJOR, &FFBindAvFormat},
    {"libavfilter.so.", LIBAVFILTER_VERSION_MAJOR, &FFBindAvFilter},
};
constexpr int kFFFilledSlots = sizeof(kFFLibraries) / sizeof(kFFLibraries[0]);

// The version a bound library reports, major part (AV_VERSION_MAJOR of its *_version()).
unsigned FFReportedMajor(int slot)
{
    switch (slot) {
    case 0: return AV_VERSION_MAJOR(FF.avutil_version());
    case 1: return AV_VERSION_MAJOR(FF.swscale_version());
    case 2: return AV_VERSION_MAJOR(FF.swresample_version());
    case 3: return AV_VERSION_MAJOR(FF.avcodec_version());
    case 4: return AV_VERSION_MAJOR(FF.avformat_version());
    case 5: return AV_VERSION_MAJOR(FF.avfilter_version());
    }
    return 0;
}

TFFLoader* gFFLoader = nullptr;
fenv_t gFFSavedFloatEnv;

}  // namespace

UnicodeString LibFileName(int slot)
{
    if (slot < 0 || slot >= kFFFilledSlots)
        return {};
    return UTF8ToUnicode(std::string(kFFLibraries[slot].Stem) +
                         std::to_string(kFFLibraries[slot].Major));
}

TFFLoader::TFFLoader() = default;

void TFFLoader::Dispose()
{
    Unload(kFFFullMask);
    TRefObject::Dispose();
}

bool TFFLoader::IsLoaded(int slot) const
{
    return slot >= 0 && slot < kFFSlotCount && FHandles[slot] != nullptr;
}

bool TFFLoader::Load(uint16_t mask)
{
    for (int i = 0; i < kFFSlotCount; ++i) {
        if (!(mask & (1u << i)) || FHandles[i])
            continue;
        const UnicodeString file = LibFileName(i);
        if (file.empty())
            continue;
        UnicodeString path = file;
        if (!Folder.empty())
            path = Folder + (Folder.back() == u'/' ? u"" : u"/") + file;
        void* h = dlopen(ToOsText(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            GetLog()->WriteLine(u"ffmpeg: Could not load " + path + u": " +
                                UTF8ToUnicode(why ? why : "unknown error") +
                                u"; media decoding is off");
            return false;
        }
        FHandles[i] = h;
        kFFLibraries[i].Bind(h);
        const unsigned major = FFReportedMajor(i);
        if (major != kFFLibraries[i].Major) {
            // A file that carries the soname but not the interface would crash on the first
            // call into a changed structure: treat it as absent.
            GetLog()->WriteLine(u"ffmpeg: " + path + u" reports major version " +
                                UTF8ToUnicode(std::to_string(major)) + u", expected " +
                                UTF8ToUnicode(std::to_string(kFFLibraries[i].Major)) +
                                u"; media decoding is off");
            return false;
        }
    }
    return true;
}

void TFFLoader::Unload(uint16_t)
{
    // Libraries and their entry points stay for the life of the process: decoders on other
    // threads may still run while the modules finish.
}

TFFLoader* FFLoader()
{
    return gFFLoader;
}

void InitFFLoadModule()
{
    // FFmpeg's code may divide by zero or overflow: the floating-point exceptions stay masked
    // for the whole process (they are masked by default here; a host that unmasked them gets
    // its setting back at the end).
    fegetenv(&gFFSavedFloatEnv);
    fedisableexcept(FE_ALL_EXCEPT);
    gFFLoader = New<TFFLoader>().Detach();
    ExcludeFromLeakReport(gFFLoader);
}

void FinishFFLoadModule()
{
    FreeAndNil(gFFLoader);
    fesetenv(&gFFSavedFloatEnv);
}

}  // namespace kov
