// qxKovSlideMainPicture - the file of a slide's main picture.
#include "qxKovSlideMainPicture.h"
#include "KovDocMediaKeys.h"
#include "qxIni.h"
#include <cstdint>

namespace kov {

namespace {

// Built documents are not bounded by the parser's depth: the walk stops where the project
// model's own walks stop.
constexpr int32_t kMaxPictureDepth = 256;

struct TMainPictureNames {
    const UnicodeString KeyPoint = u"KeyPoint";
    const UnicodeString Image = u"Image";
    const UnicodeString Video = u"Video";
};

struct TMainPicture {
    bool Found = false;
    int32_t Index = 0;
    // Borrowed from the document, so it holds only as long as the document is unchanged.
    TIniObject* Obj = nullptr;
    bool Image = false;
};

// Weighs an object before the ones inside it and carries best through the whole recursion, so the
// order of finding is the document's order.
void FindMainPicture(TIniList* list, const TMainPictureNames& k, TMainPicture& best, int32_t depth)
{
    if (depth >= kMaxPictureDepth)
        return;
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (TIniItem::ValueEquals(obj, k.KeyPoint, false))
            continue;
        const bool image = TIniItem::ValueEquals(obj, k.Image, false);
        const bool video = !image && TIniItem::ValueEquals(obj, k.Video, false);
        if (image || video) {
            const int32_t index = ReadImageIndex(obj);
            // An equal number replaces the one held: of three objects numbered 3, 1 and 1, the
            // third wins. An object without a number is passed over, but its children are still
            // searched.
            if (index != DocKey::kNoImageIndex && (!best.Found || index <= best.Index))
                best = {true, index, obj, image};
        }
        FindMainPicture(obj, k, best, depth + 1);
    }
}

}  // namespace

UnicodeString GetSlideMainPicture(TIniList* section)
{
    if (!section)
        return {};
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    static const TMainPictureNames names;
    TMainPicture best;
    FindMainPicture(section, names, best, 0);
    if (!best.Found)
        return {};
    TByteString value;
    // The two kinds keep their file under different keys. If the winner lacks its key the result
    // is empty; the next higher number is not tried.
    const char16_t* key = best.Image ? DocKey::ImageName.Name : DocKey::FileName.Name;
    return TIniList::FindKeyValue(best.Obj, key, value) ? value.ToUnicode() : UnicodeString();
}

}  // namespace kov
