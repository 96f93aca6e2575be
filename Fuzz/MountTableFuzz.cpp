// The kernel's mount table as the drive list and the icon services read it: any text gives a
// list of entries with absolute mount points, capped in number, without a crash.
#include "FuzzCommon.h"
#include "XdgMountTable.h"
#include <string_view>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<TMountEntry> mounts = ParseMountTable(text);
    if (mounts.size() > kMaxMountEntries)
        fuzz::FuzzFail("more entries than the cap");
    for (const TMountEntry& m : mounts)
        if (m.MountPoint.empty() || m.MountPoint[0] != '/')
            fuzz::FuzzFail("a mount point that is not absolute");
    return 0;
}
