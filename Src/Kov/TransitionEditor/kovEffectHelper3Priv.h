// kovEffectHelper3Priv - what the two halves of the transition list panel share.
#pragma once
#include "SysDefs.h"

namespace kov {
class TFrameControl;
namespace effhelper {
double ScaleOf(TFrameControl* c);        // the style set's horizontal scale
UnicodeString FoldName(const UnicodeString& name);  // names compare in this form
}  // namespace effhelper
}  // namespace kov
