// qxCursorHooks - the cursor loaders' hooks and their do-nothing defaults.
#include "qxCursorHooks.h"

namespace kov {

namespace {

int32_t LoadNoCursor(const UnicodeString&)
{
    return 0;
}

int32_t NoCursorFromImage(TImage*, TPoint)
{
    return 0;
}

}  // namespace

TLoadCursorHook LoadCursorHook = &LoadNoCursor;
TCursorFromImageHook CursorFromImageHook = &NoCursorFromImage;

}  // namespace kov
