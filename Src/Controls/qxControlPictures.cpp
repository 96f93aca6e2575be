// qxControlPictures - built-in pictures of the control library.
#include "qxControlPictures.h"
#include "qxImage.h"
#include "qxPasRes.h"
#include "qxStream.h"
#include <map>
#include <span>

namespace kov {

// The pictures compiled into the library (generated at build time by kov_respack).
std::span<const TCompiledResource> ControlPictureResources();

namespace {

// The map is built on the first call. Its key is the name as the caller spelled it, so "Play" and
// "play" get separate entries even though the lookup below treats them as equal.
std::map<UnicodeString, TRef<TImage>>& DecodedPictures()
{
    static std::map<UnicodeString, TRef<TImage>> pictures;
    return pictures;
}

// Folds A to Z alone, so other letters must match exactly. Both strings have to end together: a
// prefix such as "play" against "player" is no match.
bool SameNameNoCase(const char* a, const UnicodeString& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char16_t x = char16_t(uint8_t(a[i])), y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return !a[i] && i == b.size();
}

}  // namespace

TRef<TImage> GetControlPicture(const UnicodeString& name)
{
    auto& pictures = DecodedPictures();
    if (auto it = pictures.find(name); it != pictures.end())
        return it->second;
    TRef<TImage> image;
    for (const TCompiledResource& res : ControlPictureResources())
        if (SameNameNoCase(res.Name, name)) {
            TRef<TPasRes> stream = OpenCompiledResource(res);
            image = LoadImageFromStreamNoOwn(stream.Get(), u".png");
            break;
        }
    // A null result is stored too, so a missing or undecodable name costs one search and not one
    // per call.
    pictures[name] = image;
    return image;
}

int32_t ScaleStepOf(double scale)
{
    return scale < 1.25 ? 0 : scale < 1.5 ? 1 : scale < 2 ? 2 : 3;
}

void FinishControlPicturesModule()
{
    // Gives up the map's references; an image that a caller still shares lives on.
    DecodedPictures().clear();
}

}  // namespace kov
