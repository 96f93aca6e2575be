// qxKovTypes2 - small shared types of the show: transitions, a slide's link to its transition,
// slide time windows and the hue-saturation-lightness recolouring of bitmaps.
//
// The show source fills TKovEffect from its transition catalogue; the transition renderers read
// it. Nothing here draws or plays: these are descriptions and pure helpers. Objects belong to
// one thread at a time; the helpers are pure functions on their arguments.
#pragma once
#include "SysObj.h"
#include "qxBitmap.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TSysBitmap;

// The renderer kinds of transitions (TKovEffect::Type).
enum : int32_t {
    kovEffectDissolve = 1,
    kovEffectHourHand = 2,
    kovEffectShapes = 3,
    kovEffectGates = 4,
    kovEffectPage = 5,
    kovEffectMosaic = 6,
    kovEffectPush = 7,
    kovEffectSlide = 8,
    kovEffectCurling = 9,
    kovEffectFlip = 10,
    kovEffectSwap = 11,
    kovEffectObjects = 12,  // a small object tree played between two slides
};

// One transition: its kind, option switches and parameters, whose meaning the kind's renderer
// gives.
class TKovEffect : public TRefObject {
public:
    explicit TKovEffect(int32_t type) : Type(type) {}

    double Smoothness = 0.001;  // edge softness of the masks; set through SetSmoothness only
    int32_t Type = 0;
    int32_t Variants = 0;  // number of option combinations
    std::vector<int32_t> IntParams;
    std::vector<float> FloatParams;
    std::vector<uint8_t> Flags;  // 0 or 1 each
    UnicodeString Name;
    TRef<TIniObject> Source;  // the first object block of an object-tree transition

    // Softness below 0.1 is no softness at all: the masks get a hard edge of 0.001.
    void SetSmoothness(double value);
    void Dispose() override;
};

// The transition into a slide as the slide producer plays it.
class TKovFilter : public TRefObject {
public:
    TRef<TKovEffect> Effect;
    double Time = 0;        // length of the transition, ms
    float Smoothness = 0;   // the catalogue's "smoothline"
    double Progress = 0;    // current position; drawn while 0 <= Progress < the renderer's length
    TRef<TRefObject> Renderer;  // the drawer's renderer, made on first use
    bool Playing = false;       // the show plays forward

    void Dispose() override;
};

// A slide's time window in the show, ms.
struct TSlideTiming {
    double SlideStart = 0;
    double OutStart = 0;     // start of the outgoing transition: the next slide's start
    double InDuration = 0;   // incoming transition
    double OutDuration = 0;  // outgoing transition
};

// The end of the slide's window: outgoing start + outgoing duration.
double GetTimingOutEnd(const TSlideTiming& timing);
// The end of the incoming transition: slide start + incoming duration.
double GetTimingInEnd(const TSlideTiming& timing);
inline void ShiftTime(double& time, double delta) { time += delta; }

// In place: (r, g, b) in 0..255 become (hue, saturation, lightness), each on 0..255.
void RGBToHSL255(int32_t& r, int32_t& g, int32_t& b);
// In place: (h, s, l) on 0..255 become (r, g, b).
void HSLToRGB255(int32_t& h, int32_t& s, int32_t& l);

// Shifts hue (degrees), saturation and lightness (percent of the 0..255 scale) of the pixels
// of rect, clipped to the bitmap. Only A8R8G8B8 bitmaps are touched; alpha is kept. After each
// row progress (when given) is asked with the share done; false stops the work there.
void ShiftBitmapHSL(TSysBitmap* bitmap, TRect rect, const TBitmapProgress& progress,
                    int32_t hueDegrees, int32_t saturationPercent, int32_t lightnessPercent);

}  // namespace kov
