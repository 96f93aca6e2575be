// qxExpValueUtils - exponential slider scales.
#include "qxExpValueUtils.h"
#include "qyExceptions.h"
#include "qxLocal.h"
#include <cmath>

namespace kov {

// Converts between slider position and value along an exponential curve, as numbers or as text.
// Init must come first: it precomputes the factors that FromSlider and ToSlider multiply by, and
// the two text methods parse, call one of these and round the result.
void TExpValueMap::Init(double c, double minimum, double maximum, double sliderMax)
{
    KOV_ASSERT(sliderMax > 1e-7);
    KOV_ASSERT(std::fabs(c) > 1e-7 && std::fabs(maximum - minimum) > 1e-7);
    const double ec = std::exp(c) - 1;
    Minimum = minimum;
    ValueScale = (maximum - minimum) / ec;
    InverseScale = ec / (maximum - minimum);
    PositionScale = c / sliderMax;
    InversePositionScale = sliderMax / c;
    ValueDecimals = 1;
    PositionDecimals = 7;
}

void TExpValueMap::SetDecimals(int32_t valueDecimals, int32_t positionDecimals)
{
    ValueDecimals = valueDecimals;
    PositionDecimals = positionDecimals;
}

double TExpValueMap::FromSlider(double position) const
{
    return Minimum + (std::exp(position * PositionScale) - 1) * ValueScale;
}

double TExpValueMap::ToSlider(double value) const
{
    const double a = (value - Minimum) * InverseScale + 1;
    // Below the minimum the logarithm has no value: the slider rests at its start.
    if (!(a > 1))
        return 0;
    return std::log(a) * InversePositionScale;
}

UnicodeString TExpValueMap::SliderTextToValueText(const UnicodeString& sliderText) const
{
    double x = 0;
    // Infinity can parse as a number, so the finite test keeps it out of the exponential.
    if (!TryLocalStrToFloat(sliderText, x) || !std::isfinite(x))
        x = 0;
    return FloatToLocalStr(FromSlider(x), ValueDecimals);
}

UnicodeString TExpValueMap::ValueTextToSliderText(const UnicodeString& valueText) const
{
    double v = Minimum;
    if (!TryLocalStrToFloat(valueText, v) || !std::isfinite(v))
        v = Minimum;
    return FloatToLocalStr(ToSlider(v), PositionDecimals, u'.');
}

TExpValueMap ShadowDistanceScale()
{
    TExpValueMap m;
    // Half travel gives 1000 / (e^3.6945 + 1), so position 50 reads 24.3 and the upper half covers
    // the rest up to 1000.
    m.Init(7.3890461584, 0, 1000, 100);
    // This must follow Init, which overwrites both decimal counts.
    m.SetDecimals(1, 7);
    return m;
}

TExpValueMap ShadowSizeScale()
{
    TExpValueMap m;
    // The smaller curvature bends less: position 50 gives 20.44.
    m.Init(2.71828, 0, 100, 100);
    m.SetDecimals(2, 7);
    return m;
}

}  // namespace kov
