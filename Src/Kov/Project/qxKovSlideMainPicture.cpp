// qxKovSlideMainPicture - the file of a slide's main picture.
#include "qxKovSlideMainPicture.h"
#include "qxKovUtils.h"

namespace kov {

UnicodeString GetSlideMainPicture(TIniList* section)
{
    return GetMainImageFile(section, nullptr);
}

}  // namespace kov
