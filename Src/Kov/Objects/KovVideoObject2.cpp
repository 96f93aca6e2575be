// KovVideoObject2 - timing and geometry rules of video and audio objects.
#include "KovVideoObject2.h"
#include "KovDocClipKeys.h"
#include "qxImage.h"
#include "qxMusicIcons.h"
#include <algorithm>
#include <cmath>

namespace kov {


double ClipTimeAt(const TVideoClipTiming& c, double t, double slideOffset, double objectStart)
{
    const double s = c.ClipStartTime - slideOffset;
    const double e = s + c.ClipShowDuration;
    const double lower = std::fabs(slideOffset) < 0.00001 ? std::max(s, objectStart) : s;
    double position;
    if (t < lower)
        position = c.Reverse ? c.ClipShowStart + c.ClipShowDuration : c.ClipShowStart;
    else if (t <= e)
        position = c.Reverse ? c.ClipShowStart + (e - t) : c.ClipShowStart + (t - s);
    else
        position = c.Reverse ? c.ClipShowStart : c.ClipShowStart + c.ClipShowDuration;
    return position * c.ClipRate;
}

double ExactClipTime(double c, double fps)
{
    return fps > 0 ? c + 500 / fps : c;
}

TCropPercents CropForRotation(const TCropPercents& c, int32_t r)
{
    switch (r) {
    case 90: return {c.Top, c.Right, c.Bottom, c.Left};
    case 180: return {c.Right, c.Bottom, c.Left, c.Top};
    case 270: return {c.Bottom, c.Left, c.Top, c.Right};
    default: return c;
    }
}

uint8_t ParseDeinterlaceType(const UnicodeString& text)
{
    return uint8_t(ParseDoc(text, DocKey::DeinterlaceType));
}

int32_t VideoFieldMode(uint8_t type, bool interlaced, bool topFieldFirst, double b)
{
    if (type == 0)
        type = !interlaced ? 1 : topFieldFirst ? 2 : 3;
    switch (type) {
    case 2: return b >= 0.5 ? 2 : 1;
    case 3: return b >= 0.5 ? 1 : 2;
    default: return 0;
    }
}

double VideoPixelAspect(int32_t aspectKind, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 1.0;
    switch (aspectKind) {
    case 1: return height * 1.333333 / width;
    case 2: return height * 1.777778 / width;
    default: return 1.0;
    }
}

TRef<TImage> AudioObjectIcon(const UnicodeString& fileName, bool editing)
{
    if (!editing)
        return nullptr;
    return LoadMusicIcon(fileName);
}

}  // namespace kov
