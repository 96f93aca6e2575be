// qxColorUtils - conversions between 3-byte RGB colours and the hue-based colour models.
//
// Hue is in degrees, 0 <= H < 360, with -1 meaning "no hue" (a grey); saturation, value and
// lightness are fractions 0..1. The functions do not check S, V or L: callers clamp. Pure
// functions on values; any thread. Used by the colour picker, its edits and its palettes.
#pragma once
#include "qxColors.h"

namespace kov {

// The hue of a colour (-1 for a grey) and its chroma (max - min) / 255.
double RGBToHue(const TFColor& color, double& chroma);
void RGBToHSV(const TFColor& color, double& h, double& s, double& v);
void RGBToHSL(const TFColor& color, double& h, double& s, double& l);
// Both write the colour and answer false for the hue -1 (then the colour is the grey the other
// parameters give). A hue of 360 or more counts as 0; a negative hue other than -1 falls in the
// first sector. HSVToRGB gives black offsets for a hue that is not a number; HSLToRGB raises
// EAssertionFailed for it.
bool HSVToRGB(double h, double s, double v, TFColor& color);
bool HSLToRGB(double h, double s, double l, TFColor& color);

}  // namespace kov
