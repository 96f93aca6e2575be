// qxKovSlideMainPicture - the file of a slide's main picture.
#include "qxKovSlideMainPicture.h"
#include "qxIni.h"
#include <cstdint>
#include <limits>

namespace kov {

namespace {

struct TMainPictureSearch {
    int32_t MinIndex = std::numeric_limits<int32_t>::max();
    UnicodeString FileName;
    bool Found = false;
};

// Asked of every object of every slide when a show opens: made into texts once, and types
// compared where they are stored, without making texts of them.
struct TMainPictureNames {
    const UnicodeString KeyPoint = u"KeyPoint";
    const UnicodeString Image = u"Image";
    const UnicodeString Video = u"Video";
    const UnicodeString ImageIndex = u"ImageIndex";
    const UnicodeString ImageName = u"ImageName";
    const UnicodeString FileName = u"FileName";
};

const TMainPictureNames& MainPictureNames()
{
    static const TMainPictureNames names;
    return names;
}

// The document's nesting is bounded by the INI reader, so the walk's depth is too.
void CollectMainPicture(TIniList* list, TMainPictureSearch& search)
{
    const TMainPictureNames& k = MainPictureNames();
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        if (TIniItem::ValueEquals(obj, k.KeyPoint, false))
            continue;
        const bool image = TIniItem::ValueEquals(obj, k.Image, false);
        const bool video = !image && TIniItem::ValueEquals(obj, k.Video, false);
        if (image || video) {
            // A missing or unreadable number leaves the object unnumbered.
            constexpr int32_t kUnnumbered = -2147483647;
            // Keys are read as stored, without making their items.
            TByteString value;
            const int32_t index = TIniList::FindKeyValue(obj, k.ImageIndex, value)
                                      ? value.ToIntDef(kUnnumbered)
                                      : kUnnumbered;
            if (index != kUnnumbered && index <= search.MinIndex) {
                search.MinIndex = index;
                search.FileName =
                    TIniList::FindKeyValue(obj, image ? k.ImageName : k.FileName, value)
                        ? value.ToUnicode()
                        : UnicodeString();
                search.Found = true;
            }
        }
        CollectMainPicture(obj, search);
    }
}

}  // namespace

UnicodeString GetSlideMainPicture(TIniList* section)
{
    if (!section)
        return {};
    TMainPictureSearch search;
    CollectMainPicture(section, search);
    return search.Found ? search.FileName : UnicodeString();
}

}  // namespace kov
