// Helpers of the overlay tests: solid pictures by name, a picture loader that counts what it
// is asked, and pixel reads.
#pragma once
#include "CustomNavBar.h"
#include "IniTestDoc.h"
#include "KovTest.h"
#include "PngTestWriter.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxStream.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <map>
#include <string>

namespace kov::test {

// A strip skin of three cells in a row; the buttons sit in the middle one.
inline const char* const kStripSkin = R"([Common]
RecommendedScale=6
ColsCount=3
RowsCount=1
[CellWithObjects]
LeftOffset=2
TopOffset=3
RightOffset=4
BottomOffset=5
Cell=2,1
[Cell(1:1)]
Bounds=0,0,10,40
flnm_Texture=cells.png
[Cell(2:1)]
Bounds=10,0,10,40
flnm_Texture=cells.png
[Cell(3:1)]
Bounds=20, 0, 10, 40
flnm_Texture=cells.png
[Objects]
Count=3
[Object1]
Space=1
ShiftPressed=2
[Object2]
GrayNormal=1
[Object3]
GrayNormal=1
[Action-home]
BtnTextureNormalBounds=10, 20, 30, 40
flnm_BtnTextureNormal=btn.png
BtnTexturePressedBounds=0,0,30,40
flnm_BtnTextureHover=hover.png
BgTextureNormalBounds=0,0,40,50
flnm_BgTextureNormal=bg.png
[ACTION-pause]
BtnTextureNormalBounds=10,20,30,40
flnm_BtnTextureNormal=btn.png
BgTextureNormalBounds=0,0,40,50
flnm_BgTextureNormal=bg.png
flnm_BtnTextureNormalPlay=play.png
[Action-Foo]
[Action-Home]
[Action-forward]
BtnTextureNormalBounds=10,20,30,40
flnm_BtnTextureNormal=btn.png
BgTextureNormalBounds=0,0,40,50
flnm_BgTextureNormal=bg.png
)";

// A video-style skin 640 x 40 at scale 1.
inline const char* const kVideoSkinText = R"([Common]
VideoStyle=1
DefaultScale=12
BgLeft=4
BgRight=4
TrackLineLeft=2
TrackLineRight=2
flnm_back=back.png
[Pixel positions]
BarSize=640,40
TrackHeight=6
VolumeControlLength=60
BtnSize=32,32
DigitSize=8,16
LeftSpace=4
ButtonsTrackSpace=8
TrackDigitsSpace=6
DigitsSoundBtnSpace=6
SoundBtnTrackSpace=4
RightSpace=6
[Trackbar]
flnm_Line=line.png
flnm_Polzun=knob.png
[Buttons]
flnm_Normal=normal.png
flnm_Hover=hover.png
flnm_Click=click.png
)";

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

// A PNG of one colour (0xAARRGGBB), with alpha.
inline std::vector<uint8_t> SolidPng(int32_t w, int32_t h, uint32_t argb)
{
    TPngSpec s;
    s.Width = uint32_t(w);
    s.Height = uint32_t(h);
    s.ColorType = 6;
    for (int32_t i = 0; i < w * h; ++i)
        for (int shift : {16, 8, 0, 24})
            s.Samples.push_back(uint16_t((argb >> shift) & 0xFF));
    return WritePng(s);
}

// Files in memory by name; every stream asked for is counted.
class TMemAccessor : public TFileAccessorIntf {
public:
    std::map<UnicodeString, std::vector<uint8_t>> Files;
    std::map<UnicodeString, int32_t> Opened;
    std::map<UnicodeString, TRef<TImage>> Images;  // answered by GetImage before the files

    void Put(const UnicodeString& name, std::string_view text)
    {
        Files[name] = std::vector<uint8_t>(text.begin(), text.end());
    }
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        ++Opened[name];
        auto it = Files.find(name);
        if (it == Files.end())
            return nullptr;
        auto m = New<TMemoryStream>();
        if (!it->second.empty())
            m->Write(std::span<const uint8_t>(it->second), int32_t(it->second.size()));
        m->SetPosition(0);
        return m;
    }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        if (auto it = Images.find(name); it != Images.end())
            return it->second;
        TRef<TStream> s = OpenStream(name);
        return s ? LoadImageFromStream(s.Detach(), name, true) : nullptr;
    }
};

}  // namespace kov::test
