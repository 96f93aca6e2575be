// KovMainPictureReplace - a new picture or video for a slide's main picture.
#include "KovMainPictureReplace.h"
#include "KovDocObjectKeys.h"
#include "qxIni.h"
#include "qxKovSlideViewIni.h"
#include "qxKovUtils.h"

namespace kov {

namespace {

// How a replacement reports: modes 0 and 3 tell whether anything was replaced and the last
// object's id, 1 only the id, 2 nothing.
enum class TReplaceMode : uint8_t { Picture = 0, Guid = 1, Quiet = 2, PictureOrVideo = 3 };

// Every public call in this unit ends here. The result is true only in the two picture modes, so
// false from Guid or Quiet does not mean that nothing changed. lastGuid is written only inside the
// callback, so it keeps the caller's value when no object matches.
bool RunMainPictureReplace(TIniList* container, TIniList* clipStore, const UnicodeString& newFile,
                           TReplaceMode mode, UnicodeString& lastGuid)
{
    bool replaced = false;
    FindMainImage(
        container,
        [&](TIniObject* obj) {
            SetObjectFile(obj, clipStore, newFile, u"", nullptr, true);
            replaced = mode == TReplaceMode::Picture || mode == TReplaceMode::PictureOrVideo;
            // Each matching object overwrites the id, so the last one visited wins. It is read
            // after the file is set, so it is the id the object carries from then on.
            if (mode != TReplaceMode::Quiet)
                lastGuid = ReadObjectGuid(obj);
        },
        -1);
    return replaced;
}

}  // namespace

bool ReplaceMainPicture(TIniList* container, TIniList* clipStore, const UnicodeString& newFile,
                        const UnicodeString&, UnicodeString& guid)
{
    return RunMainPictureReplace(container, clipStore, newFile, TReplaceMode::Picture, guid);
}

bool ReplaceMainPictureOrVideo(TIniList* container, TIniList* clipStore,
                               const UnicodeString& newFile, const UnicodeString&, int32_t,
                               UnicodeString& guid)
{
    return RunMainPictureReplace(container, clipStore, newFile, TReplaceMode::PictureOrVideo,
                                 guid);
}

bool ReplaceMainPictureAny(TIniList* container, TIniList* clipStore, const UnicodeString& newFile,
                           const UnicodeString& text2, UnicodeString& guid, int32_t number)
{
    // The second call runs only when the first changed no object, so no object is given the file
    // twice.
    return ReplaceMainPicture(container, clipStore, newFile, text2, guid) ||
           ReplaceMainPictureOrVideo(container, clipStore, newFile, text2, number, guid);
}

void ReplaceMainPictureGuid(UnicodeString& guid, TIniList* container, TIniList* clipStore,
                            const UnicodeString& newFile, const UnicodeString&, int32_t)
{
    // Starting from an empty local and assigning it at the end clears the caller's old id when
    // nothing matched.
    UnicodeString last;
    RunMainPictureReplace(container, clipStore, newFile, TReplaceMode::Guid, last);
    guid = last;
}

void ReplaceMainPictureQuiet(TIniList* container, TIniList* clipStore,
                             const UnicodeString& newFile, const UnicodeString&)
{
    // Only fills the reference parameter; Quiet mode never writes to it.
    UnicodeString unused;
    RunMainPictureReplace(container, clipStore, newFile, TReplaceMode::Quiet, unused);
}

}  // namespace kov
