// qxKovSlideMainPicture - the file of a slide's main picture.
#include "qxKovSlideMainPicture.h"
#include "qxCaseFolding.h"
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

// The document's nesting is bounded by the INI reader, so the walk's depth is too.
void CollectMainPicture(TIniList* list, TMainPictureSearch& search)
{
    for (TIniObject* obj = list->GetFirstObject(); obj; obj = list->GetNextObject(obj)) {
        const UnicodeString type = TIniItem::GetValue(obj);
        if (SameText(type, u"KeyPoint"))
            continue;
        const bool image = SameText(type, u"Image");
        const bool video = !image && SameText(type, u"Video");
        if (image || video) {
            // A missing or unreadable number leaves the object unnumbered.
            constexpr int32_t kUnnumbered = -2147483647;
            const int32_t index =
                TIniItem::GetInteger(TIniList::FindKey(obj, u"ImageIndex"), kUnnumbered);
            if (index != kUnnumbered && index <= search.MinIndex) {
                search.MinIndex = index;
                search.FileName =
                    TIniList::ReadString(obj, image ? u"ImageName" : u"FileName", u"");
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
