// KovNavigationPanel3 - the navigation panel of a playing show: loads the panel file the show
// names, makes the bar it asks for, places the bar's bitmaps as images of the overlay, maps
// window pixels to bar pixels and turns the bar's clicks into object actions.
//
// A panel whose file is missing, unreadable or refused (a skin the bar cannot use: one log
// line names the file and what was wrong) has no bar: it answers HitTest false and produces
// no actions. Main thread only. The overlay owns the panel; images handed to the image
// callbacks are references of the receiver's.
#pragma once
#include "CustomNavBar.h"
#include "Dev3DMath.h"
#include "DrawItems.h"
#include "SysObj.h"
#include "qxActionStrings.h"
#include <functional>

namespace kov {

class TFileAccessorIntf;
class TImage;

// The action kind of a pointer over the panel that did nothing else.
constexpr int32_t kacOverNavPanel = 20;

class TNavPanel : public TRefObject {
public:
    // (image, parameters, rectangle, index in the receiver's list: -1 adds, is set on return).
    using TImageCallback = std::function<void(TImage* image, const TBitmapDrawParams& params,
                                              const TRect& rect, int32_t& index)>;

    TNavPanel() = default;
    void Dispose() override;

    void SetPlacement(float viewScale, TPointF position, TPointF direction, const TRect& container);
    // A new container (the window changed size): the bar is sized and its pictures placed again.
    void SetContainer(const TRect& container);
    // Builds the bar from the panel file (through FileAccessor, which must be set: assertion).
    void Load(const UnicodeString& fileName, double duration, double volume, bool useVideoScale,
              bool exitButton);
    void Update(double showTime);
    bool HitTest(int32_t x, int32_t y) const;
    // Window pixels. An event the panel does not take leaves action as it was.
    void MouseDown(int32_t button, uint8_t shift, int32_t x, int32_t y, ObjectAction& action);
    void MouseMove(uint8_t shift, int32_t x, int32_t y, ObjectAction& action);
    void MouseUp(int32_t button, uint8_t shift, int32_t x, int32_t y, ObjectAction& action);

    uint8_t Pressed = 0;
    TRef<TImage> MainImage, SecondImage;
    int32_t MainIndex = -1, SecondIndex = -1;
    TRef<TCustomNavBar> Bar;
    TRect MainRect, SecondRect;
    float ViewScale = 0;
    TPointF Position, Direction;
    TRect Container;
    uint8_t Placed = 0;
    uint8_t MouseOver = 0;
    uint8_t UpperHalf = 0;
    ObjectAction Action;
    double Duration = 0;
    uint8_t VideoStyle = 0;
    bool UseVideoScale = false;  // the bar's height follows the container's
    std::vector<UnicodeString> Buttons;  // button ids wanted by the show, in order
    uint8_t ShowBackground = 0;
    int32_t Hue = 0;
    std::function<bool()> IsPlaying;
    std::function<void(double)> OnSeek;
    std::function<void(double)> OnVolume;
    std::function<void()> OnPlayPause;
    TFileAccessorIntf* FileAccessor = nullptr;  // borrowed for the panel's life
    TImageCallback OnMainImage, OnSecondImage;
    // The screen's vertical pixels per inch; a bar not scaled by the container is drawn at
    // PixelsPerInch / 96.
    int32_t PixelsPerInch = 96;

private:
    void OnBarPaint(TCustomNavBar* bar);
    void OnBarPaintSecond(TCustomNavBar* bar);
    void OnBarClick(int32_t index);
    void OnBarLoadImage(const UnicodeString& path, TRef<TSysBitmap>& bitmap);
    // Sends the event to the bar in the pixels of the bitmap under the pointer.
    void Pass(int32_t button, uint8_t shift, int32_t x, int32_t y, uint8_t kind);
    void Finish(int32_t x, int32_t y, ObjectAction& action);
    uint8_t FPressedSecond = 0;
};

}  // namespace kov
