// qxExpValueUtils - a linear slider coupled to a value whose useful range crowds near its
// minimum (shadow distance 0..1000, shadow size 0..100): small values get most of the travel.
//
// Pure value record, copied freely; any thread.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

struct TExpValueMap {
    double Minimum = 0;
    double ValueScale = 0;     // (maximum - minimum) / (e^c - 1)
    double InverseScale = 0;   // (e^c - 1) / (maximum - minimum)
    double PositionScale = 0;  // c / slider maximum
    double InversePositionScale = 0;  // slider maximum / c
    int32_t ValueDecimals = 1;
    int32_t PositionDecimals = 7;

    // c is the curvature; |c| and |maximum - minimum| must exceed 1e-7 and sliderMax 1e-7
    // (assertions). Resets the decimals to 1 and 7.
    void Init(double c, double minimum, double maximum, double sliderMax);
    void SetDecimals(int32_t valueDecimals, int32_t positionDecimals);
    // minimum + (e^(c x / S) - 1) (maximum - minimum) / (e^c - 1).
    double FromSlider(double position) const;
    // The exact inverse; a value at or below the minimum (or not a number) gives 0.
    double ToSlider(double value) const;
    // Slider text (either "," or "." as the point; not a number: position 0) to the value with
    // the value decimals and the locale's point.
    UnicodeString SliderTextToValueText(const UnicodeString& sliderText) const;
    // Value text (not a number: the minimum) to the position with the position decimals and
    // "." as the point.
    UnicodeString ValueTextToSliderText(const UnicodeString& valueText) const;
};

// The shadow dialog's two scales: distance 0..1000 and size 0..100 over a 0..100 slider.
TExpValueMap ShadowDistanceScale();
TExpValueMap ShadowSizeScale();

}  // namespace kov
