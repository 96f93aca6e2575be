// CustomNavBar - the navigation bar a show's navigation panel draws: the abstract bar, the bar
// factory and the drawing helpers the bars share.
//
// A bar renders itself into its own bitmaps from a skin (an INI document with pictures beside
// it) and reports clicks; its owner shows the bitmaps, feeds it mouse events in bitmap pixels
// and carries the clicks out. Skins travel inside shows: a bar checks sizes and counts against
// named caps, and a skin it cannot use raises ENavSkinError (the owner then has no bar). Main
// thread only. The bitmaps belong to the bar; a bitmap a picture loader hands in becomes the
// bar's.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TIniFile;
class TSysBitmap;

// A skin that cannot be used; the message names the key (and section) at fault.
KOV_EXCEPTION(ENavSkinError, TCommonException)

// Caps on what a skin may ask for.
constexpr int32_t kMaxNavGridSide = 64;      // columns, rows of the cell grid
constexpr int32_t kMaxNavObjects = 64;       // buttons of a strip
constexpr int32_t kMaxNavBarSide = 8192;     // pixels of a bar bitmap, each way
constexpr int64_t kMaxNavBarPixels = int64_t(1) << 23;  // pixels of a bar bitmap
constexpr int32_t kMaxNavPictureSide = 8192; // a skin picture larger than this is not used

class TCustomNavBar : public TRefObject {
public:
    using TPaintEvent = std::function<void(TCustomNavBar* sender, const TRect& changed)>;
    using TClickEvent = std::function<void(TCustomNavBar* sender, int32_t index)>;
    using TQueryEvent = std::function<bool(TCustomNavBar* sender)>;
    // The bitmap handed back (A8R8G8B8) becomes the bar's; leave it empty when there is none.
    using TLoadImageEvent =
        std::function<void(TCustomNavBar* sender, const UnicodeString& path, TRef<TSysBitmap>& bitmap)>;
    using TDurationEvent = std::function<double(TCustomNavBar* sender)>;
    using TValueEvent = std::function<void(TCustomNavBar* sender, double value)>;
    using TNotifyEvent = std::function<void(TCustomNavBar* sender)>;

    void Dispose() override;

    // Reads the skin; raises ENavSkinError for a skin it cannot use.
    virtual void Load(TIniFile* ini, const UnicodeString& folder) = 0;
    // The buttons to show: indexes into ButtonNames, in display order.
    virtual void SetButtons(std::span<const int32_t> values);
    // x, y in bitmap pixels; kind 0 move, 1 down, 2 up.
    virtual void MouseEvent(int32_t button, uint8_t shift, int32_t x, int32_t y, uint8_t kind) = 0;
    virtual void SetTime(double time) = 0;
    virtual void SetVolume(double volume) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual void SetScale(double scale) = 0;
    // Paints the whole bar again (after its size changed): the default hands the bitmap it has
    // to OnPaint.
    virtual void PaintAll();

    std::vector<UnicodeString> ButtonNames;
    std::vector<int32_t> EnabledButtons;
    TRef<TSysBitmap> Bitmap;
    TRef<TSysBitmap> SecondBitmap;
    float RecommendedScale = 0;

    TPaintEvent OnPaint;
    TPaintEvent OnPaintSecond;
    TClickEvent OnClick;
    TQueryEvent IsPlaying;
    TLoadImageEvent OnLoadImage;
    TDurationEvent GetDuration;
    TValueEvent OnSeek;
    TValueEvent OnVolume;
    TNotifyEvent OnPlayPause;
    TQueryEvent IsOverExitArea;

    uint8_t ShowBackground = 0;
    int32_t Hue = 0;  // degrees
};

// The bar factory: kind "video" for the video-style bar (VideoNavBar), the strip bar (NavBar2)
// otherwise.
TRef<TCustomNavBar> CreateNavBar(const UnicodeString& kind);

// Drawing helpers of the bars (A8R8G8B8, straight alpha).
// Puts src's rectangle srcRect over dest at (x, y), blended, clipped to dest and to clip.
void NavBlendRect(TSysBitmap* dest, int32_t x, int32_t y, const TSysBitmap* src,
                  const TRect& srcRect, const TRect& clip);
// The same, copied (alpha included).
void NavCopyRect(TSysBitmap* dest, int32_t x, int32_t y, const TSysBitmap* src,
                 const TRect& srcRect, const TRect& clip);
// The rectangle r cut to (0, 0, w, h).
TRect NavClip(const TRect& r, int32_t w, int32_t h);
TRect NavIntersect(const TRect& a, const TRect& b);
TRect NavUnion(const TRect& a, const TRect& b);  // an empty side gives the other
bool NavContains(const TRect& r, int32_t x, int32_t y);  // half-open

// A skin value of comma-separated numbers: values split at commas outside double quotes and
// trimmed of spaces (quotes stay). Non-numbers read as 0 and set ok false.
std::vector<UnicodeString> SplitSkinValues(const UnicodeString& text);
int32_t SkinInt(const UnicodeString& text, int32_t def);

}  // namespace kov
