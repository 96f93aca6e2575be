// qxStyleUtilsEx - the record of a picture handed to a style build, and the file kinds and
// sizes a style asks for.
#include "qxStyleUtilsEx.h"
#include "ProjectBackEnd.h"
#include "qxFileExts.h"
#include "KovDocFrameKeys.h"
#include "KovDocMediaKeys.h"
#include "GetImageSizeThread.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxTemplateIniUtils.h"
#include "qxCaseFolding.h"

namespace kov {

bool ReadPictureInfo(TIniList* object, TPictureInfo& info)
{
    if (!object)
        return false;
    const bool isImage = SameText(TIniItem::GetValue(object), u"Image");
    TIniItem* key =
        TIniList::FindKey(object, isImage ? DocKey::ImageName.Name : DocKey::FileName.Name);
    if (!key)
        return false;
    info.FileName = TIniItem::GetValue(key);
    // The flag alone is not enough: without stored parameters the aspect is measured from the file
    // below.
    info.HasAspectParams = ReadDoc(object, DocKey::EnableAspect) &&
                           FindDocKey(object, DocKey::AspectParams) != nullptr;
    if (info.HasAspectParams) {
        double values[4] = {0, 0, 0, 0};
        ReadFourFloats(ReadDoc(object, DocKey::AspectParams), values);
        info.Aspect = values[0];
        // The last three values are stored as percentages, so 50 becomes 0.5, while the aspect is
        // taken as it is. This path returns without opening the picture.
        info.AspectParam1 = values[1] / 100;
        info.AspectParam2 = float(values[2] / 100);
        info.AspectParam3 = float(values[3] / 100);
        return true;
    }
    int32_t width = 0, height = 0;
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32. When the quick
    // size query fails or gives no area, the whole image is loaded instead.
    if (!GetImageFileSize(info.FileName, width, height) || int64_t(width) * height == 0) {
        width = height = 0;
        if (TRef<TImage> image = LoadImageFromFile(info.FileName)) {
            width = image->Params.Width;
            height = image->Params.Height;
        }
    }
    // On this false, FileName and HasAspectParams are already filled in; only Aspect is left
    // unset. It also guards the division below against a zero height.
    if (int64_t(width) * height == 0)
        return false;
    info.Aspect = double(width) / height;
    return true;
}

bool StyleIsImageFile(const UnicodeString& fileName) { return IsImageFile(fileName); }

bool StyleIsVideoFile(const UnicodeString& fileName) { return IsVideoFile(fileName); }

TStylePixelSize StyleImageSize(const UnicodeString& fileName)
{
    TStylePixelSize size;
    BackEndImageSize(fileName, size.Width, size.Height);
    return size;
}

TStylePixelSize StyleVideoSize(const UnicodeString& fileName)
{
    TStylePixelSize size;
    int32_t duration = 0;
    // A failed query may have written part of the size, so the result goes back to its default.
    if (!SeamVideoFileInfo(fileName, size.Width, size.Height, duration))
        size = TStylePixelSize{};
    return size;
}

}  // namespace kov
