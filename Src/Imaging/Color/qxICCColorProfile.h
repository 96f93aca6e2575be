// qxICCColorProfile - the colour transform of the system, over ICC profiles and Little CMS.
//
// TICCColorTransform converts bitmaps from its source profile to its destination profile
// (qxICCUtils does the work). CreateIccTransform is the imaging back end's colour transform,
// so every colour conversion the program's seam does not answer goes through it. Transforms hold no engine state between calls: any thread may use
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

// The imaging back end's colour transform: a TICCColorTransform over both profiles (which must
// be given: assertion). The caller owns it.
TRef<TColorTransform> CreateIccTransform(TColorProfile* source, TColorProfile* dest);

}  // namespace kov
