// DrawBackEnd - the table in use and its null twin.
#include "DrawBackEnd.h"

namespace kov {

const TDrawBackEnd kNoDrawBackEnd{};

TDrawBackEnd& DrawBackEnd()
{
    static TDrawBackEnd table = kNoDrawBackEnd;
    return table;
}

int32_t LoadMouseCursor(const UnicodeString& name)
{
    const TDrawBackEnd& b = DrawBackEnd();
    return b.LoadCursor ? b.LoadCursor(name) : 0;
}

int32_t MouseCursorFromImage(TImage* image, TPoint hotSpot)
{
    const TDrawBackEnd& b = DrawBackEnd();
    return b.CursorFromImage ? b.CursorFromImage(image, hotSpot) : 0;
}

}  // namespace kov
