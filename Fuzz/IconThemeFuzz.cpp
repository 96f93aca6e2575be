// Fuzz target: the icon theme's "index.theme" reader on any bytes. It never crashes; what it
// keeps stays inside the theme's folder and within its caps.
#include "FuzzCommon.h"
#include "XdgMimeIcons.h"
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    const TIconThemeIndex index =
        ParseIconThemeIndex(std::string_view(reinterpret_cast<const char*>(data), size));
    if (index.Dirs.size() > kMaxIconThemeDirs || index.Inherits.size() > kMaxIconThemeDirs)
        fuzz::FuzzFail("ParseIconThemeIndex: past its caps");
    for (const TIconThemeDir& d : index.Dirs)
        if (d.Size <= 0 || d.Scale <= 0 || d.Path.empty() || d.Path[0] == '/' ||
            d.Path.find("..") != std::string::npos)
            fuzz::FuzzFail("ParseIconThemeIndex: a directory outside the theme or without size");
    return 0;
}
