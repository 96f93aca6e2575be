// Helpers of the overlay tests: solid pictures by name, a picture loader that counts what it
// is asked, and pixel reads.
#pragma once
#include "CustomNavBar.h"
#include "IniTestDoc.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <map>
#include <string>

namespace kov::test {

// A picture of one colour (0xAARRGGBB).
inline TRef<TSysBitmap> Solid(int32_t w, int32_t h, uint32_t argb)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, A8R8G8B8);
    b->FillRect({0, 0, w, h}, argb);
    return b;
}

inline uint32_t Pixel(const TSysBitmap* b, int32_t x, int32_t y)
{
    const TFColorA p = b->Row32(y)[x];
    return (uint32_t(p.a) << 24) | (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
}

// Pictures by path; every request is counted (missing ones too).
struct TPictureShelf {
    std::map<UnicodeString, TRef<TSysBitmap>> Pictures;
    std::map<UnicodeString, int32_t> Asked;

    TCustomNavBar::TLoadImageEvent Loader()
    {
        return [this](TCustomNavBar*, const UnicodeString& path, TRef<TSysBitmap>& bitmap) {
            ++Asked[path];
            auto it = Pictures.find(path);
            if (it != Pictures.end()) {
                // The bar owns what it gets: hand over a copy.
                TRef<TSysBitmap> copy = CreateSysBitmap(it->second->Width(),
                                                        it->second->Height(), A8R8G8B8);
                copy->CopyFrom(it->second.Get());
                bitmap = copy;
            }
        };
    }
    int32_t TotalAsks() const
    {
        int32_t n = 0;
        for (const auto& [k, v] : Asked)
            n += v;
        return n;
    }
};

}  // namespace kov::test
