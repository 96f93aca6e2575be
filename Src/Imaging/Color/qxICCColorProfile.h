// qxICCColorProfile - the colour transform of the system, over ICC profiles and Little CMS.
//
// TICCColorTransform converts bitmaps from its source profile to its destination profile
// (qxICCUtils does the work). At start-up the module puts CreateIccTransform into
// ColorTransformHook, after the factory that was there, so every colour conversion of the
// system goes through it. Transforms hold no engine state between calls: any thread may use
// one, one bitmap at a time.
#pragma once
#include "qxColorProfile.h"

namespace kov {

class TICCColorTransform : public TColorTransform {
public:
    using TColorTransform::TColorTransform;
    // In place over the whole bitmap; false when it could not convert (format, profiles).
    bool Transform(TSysBitmap* bitmap) override;
    // source into dest over dest's whole rectangle, source origin (0, 0).
    bool TransformTo(TSysBitmap* dest, TSysBitmap* source) override;
    // The description of the destination (or source) profile; empty without that profile.
    UnicodeString GetProfileName(bool destination) override;
};

// The factory of ColorTransformHook: the earlier factory's transform when it makes one, else a
// TICCColorTransform over both profiles (which must be given: assertion). The caller owns it.
TRef<TColorTransform> CreateIccTransform(TColorProfile* source, TColorProfile* dest);

// Start-up: chains CreateIccTransform into ColorTransformHook; the end puts the earlier
// factory back.
void InitICCColorProfileModule();
void FinishICCColorProfileModule();

}  // namespace kov
