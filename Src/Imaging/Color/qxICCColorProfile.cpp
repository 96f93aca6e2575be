// qxICCColorProfile - the colour transform of the system, over ICC profiles and Little CMS.
#include "qxICCColorProfile.h"
#include "SysBitmap.h"
#include "qxICCUtils.h"

namespace kov {
// Tests the pointers, then hands both profiles' ICC bytes to TransformBitmapRect, over the whole
// destination with precalculation kind 0. Nothing is cached, so each conversion opens the profiles
// and builds an engine transform afresh. A profile that carries only a name has empty bytes, and
// its conversions answer false.
bool TICCColorTransform::Transform(TSysBitmap* bitmap)
{
    if (!bitmap || !SourceProfile() || !DestProfile())
        return false;
    // Source and destination are one bitmap here, so each row is converted onto itself.
    return TransformBitmapRect(bitmap, bitmap, {0, 0, bitmap->Width(), bitmap->Height()}, {0, 0},
                               DestProfile()->Data, SourceProfile()->Data, 0);
}

bool TICCColorTransform::TransformTo(TSysBitmap* dest, TSysBitmap* source)
{
    if (!dest || !source || !SourceProfile() || !DestProfile())
        return false;
    return TransformBitmapRect(dest, source, {0, 0, dest->Width(), dest->Height()}, {0, 0},
                               DestProfile()->Data, SourceProfile()->Data, 0);
}

UnicodeString TICCColorTransform::GetProfileName(bool destination)
{
    TColorProfile* p = destination ? DestProfile() : SourceProfile();
    return p ? GetIccProfileDescription(p->Data) : UnicodeString();
}

TRef<TColorTransform> CreateIccTransform(TColorProfile* source, TColorProfile* dest)
{
    KOV_ASSERT(source && dest);
    return New<TICCColorTransform>(source, dest);
}

}  // namespace kov
