// SysLcms2 - the colour engine's entry points (Little CMS 2) as one process-wide table.
#include "SysLcms2.h"
#include "SysLcms2Api.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <atomic>
#include <mutex>

namespace kov {
namespace {

// Makes one table of Little CMS functions and hands out a borrowed pointer to it. GetLcms answers
// from an atomic pointer without locking and takes this mutex only to make or replace the table,
// while OpenProfileFromBytes calls the engine through a table its caller passes in. InitLcmsModule
// makes the table ahead of the first use, and FinishLcmsModule ends the life of the pointers
// handed out.
std::mutex& LcmsLock()
{
    static std::mutex m;
    return m;
}
std::atomic<TLcmsDll*> gLcms{nullptr};

}  // namespace

TLcmsDll::TLcmsDll() : FApi(std::make_unique<TLcmsEntryPoints>())
{
    TLcmsEntryPoints& a = *FApi;
    a.GetColorSpace = &cmsGetColorSpace;
    a.GetDeviceClass = &cmsGetDeviceClass;
    a.GetProfileInfo = &cmsGetProfileInfo;
    a.GetProfileInfoASCII = &cmsGetProfileInfoASCII;
    a.CloseProfile = &cmsCloseProfile;
    a.OpenProfileFromMem = &cmsOpenProfileFromMem;
    a.SetAdaptationState = &cmsSetAdaptationState;
    a.CreateTransform = &cmsCreateTransform;
    a.DoTransform = &cmsDoTransform;
    a.DeleteTransform = &cmsDeleteTransform;
    a.Create_sRGBProfile = &cmsCreate_sRGBProfile;
}

TLcmsDll::~TLcmsDll() = default;

bool TLcmsDll::IsLoaded() const { return FApi && FApi->GetColorSpace != nullptr; }

TLcmsDll* GetLcms(bool reload)
{
    TLcmsDll* p = gLcms.load(std::memory_order_acquire);
    if (p && !reload)
        return p;
    std::lock_guard lock(LcmsLock());
    // Read again under the lock: another thread may have made the table while this one waited, and
    // a second one would replace it and leak the first.
    p = gLcms.load(std::memory_order_acquire);
    if (p && reload && p->IsLoaded()) {
        gLcms.store(nullptr, std::memory_order_release);
        Free(p);
        p = nullptr;
    }
    if (!p) {
        // A table of the whole run, not an object a leak report should count.
        p = MakeRegistryObject([] { return New<TLcmsDll>().Detach(); });
        gLcms.store(p, std::memory_order_release);
    }
    return p;
}

void* OpenProfileFromBytes(TLcmsDll* lcms, std::span<const uint8_t> bytes, int64_t offset,
                           int64_t count)
{
    if (!lcms || !lcms->IsLoaded() || !lcms->Api().OpenProfileFromMem)
        return nullptr;
    offset = std::max<int64_t>(offset, 0);
    // Cuts the count to what lies behind the offset: of 100 bytes, offset 90 and count 50 leave
    // 10, while offset 120 gives -20 and so null below.
    count = std::min<int64_t>(count, int64_t(bytes.size()) - offset);
    if (count <= 0 || count > 0x7FFFFFFF)
        return nullptr;
    return lcms->Api().OpenProfileFromMem(bytes.data() + offset, cmsUInt32Number(count));
}

void InitLcmsModule() { GetLcms(false); }

void FinishLcmsModule()
{
    Free(gLcms.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace kov
