// What the generated-image fuzz targets share: the scene library's generators built into the
// target on their own (the rest of the scene library needs a GPU), and an accessor that knows
// one small picture.
#pragma once
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include <string>

namespace kov::fuzz {

// The input as UTF-16 text: bytes below 0x80 as they are, others widened (names are text).
inline UnicodeString FuzzText(const uint8_t* data, size_t size, size_t limit = 512)
{
    UnicodeString s;
    for (size_t i = 0; i < size && i < limit; ++i)
        s.push_back(char16_t(data[i]));
    return s;
}

// "pic.png": 24 x 16 with alpha; every other name is missing.
class TFuzzAccessor : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        if (name != u"pic.png")
            return nullptr;
        if (!Picture) {
            TRef<TSysBitmap> b = CreateSysBitmap(24, 16, A8R8G8B8);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 24; ++x)
                    b->Row32(y)[x] = {uint8_t(x * 9), uint8_t(y * 15), 40, uint8_t(x < 12 ? 255 : 0)};
            Picture = CreateImageFromBitmap(b.Get(), true, u"pic.png");
        }
        return Picture;
    }
    TRef<TImage> Picture;
};

}  // namespace kov::fuzz
