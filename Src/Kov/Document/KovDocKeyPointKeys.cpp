// KovDocKeyPointKeys - the keys of an object's keyframes and of its visible window, declared once.
#include "KovDocKeyPointKeys.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <climits>

namespace kov {

// Turns a keyframe's raw time text into ms; ReadKeyFrameTime feeds it the stored value. The scan
// ends at the first ".", so "-1500.7" gives -1500, while a trailing blank in "1500 " makes the
// whole value 0.
int32_t KeyFrameTimeOf(const TByteString& text)
{
    const uint8_t* s = text.Data();
    const int32_t n = text.Length();
    int32_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == 8))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int64_t v = 0;
    int32_t digits = 0;
    for (; i < n && s[i] != '.'; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        // Growth stops once v reaches 2^32, so a long number cannot overflow 64 bits; later digits
        // are still checked, and the clamp turns 99999999999 into 2147483647.
        if (v < int64_t(1) << 32)
            v = v * 10 + (s[i] - '0');
        ++digits;
    }
    if (digits == 0)
        return 0;
    if (negative)
        v = -v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t ReadKeyFrameTime(TIniList* keyPoint)
{
    return KeyFrameTimeOf(TIniItem::GetRawValue(FindDocKey(keyPoint, DocKey::KeyTime)));
}

int32_t ReadKeyFrameOrigin(TIniList* keyPoint) { return ReadDoc(keyPoint, DocKey::KeyOrigin); }

void WriteKeyFrameTime(TIniList* keyPoint, int32_t origin, int32_t ms)
{
    WriteDoc(keyPoint, DocKey::KeyOrigin, origin);
    WriteDoc(keyPoint, DocKey::KeyTime, ms);
}

}  // namespace kov
