// KovShadowStoreUtils - number helpers the shadow store and the shadow dialog share.
//
// Private to this folder. Pure functions; any thread.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

// A number with "." or "," as the point, blanks around allowed; false for anything else.
bool ParseShadowNumber(const UnicodeString& text, double& value);
// The number, or def when the text is none.
double ShadowNumberDef(const UnicodeString& text, double def);
// The colour alpha of an opacity in percent: rounded half to even, within 0..255.
int32_t AlphaOfOpacity(double opacity);

}  // namespace kov
