// What the navigation-bar and overlay fuzz targets share: the bars' pictures are fixed small
// pictures in memory, and a check that the drawer gets finite values.
#pragma once
#include "../Tests/Common/ObjectTestDoubles.h"
#include "FuzzCommon.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxStream.h"
#include <cmath>
#include <map>
#include <string>

namespace kov::fuzz {

// A fixed picture per name: sizes and colours follow the name, "none" names are missing.
inline TRef<TSysBitmap> FixedPicture(const UnicodeString& name)
{
    if (name.find(u"none") != UnicodeString::npos)
        return {};
    uint32_t h = 2166136261u;
    for (char16_t c : name)
        h = (h ^ c) * 16777619u;
    const int32_t w = 1 + int32_t(h % 300), ht = 1 + int32_t((h >> 9) % 120);
    TRef<TSysBitmap> b = CreateSysBitmap(w, ht, A8R8G8B8);
    b->FillRect({0, 0, w, ht}, 0x80000000u | (h & 0xFFFFFF));
    return b;
}

// Texts by name, pictures for every other name.
class TFuzzFiles : public TFileAccessorIntf {
public:
    std::map<UnicodeString, std::string> Texts;
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        auto it = Texts.find(name);
        if (it == Texts.end())
            return nullptr;
        return FuzzStream(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size());
    }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        TRef<TSysBitmap> b = FixedPicture(name);
        return b ? CreateImageFromBitmap(b.Get(), true, name) : nullptr;
    }
};

inline bool FiniteCall(const test::TDrawCall& c)
{
    auto f3 = [](TVec3F v) {
        return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
    };
    return f3(c.Origin) && f3(c.AxisX) && f3(c.AxisY) && std::isfinite(c.Bitmap.Opacity);
}

}  // namespace kov::fuzz
