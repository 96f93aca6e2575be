// ProjectBackEnd - the project library's back-end table.
#include "ProjectBackEnd.h"
#include "GetImageSizeThread.h"

namespace kov {

TProjectBackEnd& ProjectBackEnd()
{
    static TProjectBackEnd backEnd;
    return backEnd;
}

bool BackEndImageSize(const UnicodeString& file, int32_t& w, int32_t& h)
{
    w = h = 0;
    const auto& imageSize = ProjectBackEnd().ImageSize;
    const bool known = imageSize ? imageSize(file, w, h) : GetImageFileSize(file, w, h);
    if (known && w > 0 && h > 0)
        return true;
    // A reader may fill in one side before it fails, or report success with a zero side; the
    // caller sees 0 x 0 in both cases.
    w = h = 0;
    return false;
}

}  // namespace kov
