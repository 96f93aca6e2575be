// SysLcms2 - the colour engine's entry points (Little CMS 2) as one process-wide table.
//
// The engine is linked into the program: the table is filled with its functions, there is no
// library to load. The colour-management modules reach the engine only through it. (The module
// is not called "lcms2": its header would hide the engine's own.) GetLcms may be called from
// any thread; the table never changes once made.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <memory>
#include <span>

namespace kov {

struct TLcmsEntryPoints;  // the functions themselves (SysLcms2Api.h, for the colour modules)

class TLcmsDll : public TRefObject {
public:
    TLcmsDll();
    ~TLcmsDll() override;
    // True when the first entry point is set.
    bool IsLoaded() const;
    const TLcmsEntryPoints& Api() const { return *FApi; }

private:
    std::unique_ptr<TLcmsEntryPoints> FApi;
};

// The process-wide table, made at start-up (or on the first call); borrowed until the module
// ends. reload: a filled table is freed and made again (nobody may hold the old one).
TLcmsDll* GetLcms(bool reload);

// A profile opened from bytes[offset, offset + count) (offset below 0 counts as 0, count cut
// to the bytes there are); null when no byte is left or the engine refuses them. The caller
// closes it (cmsCloseProfile).
void* OpenProfileFromBytes(TLcmsDll* lcms, std::span<const uint8_t> bytes, int64_t offset,
                           int64_t count);

void InitLcmsModule();
void FinishLcmsModule();

}  // namespace kov
