// qxKovUtils - the walker that finds the file keys of a project's object blocks.
#include "qxKovUtils.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocTextKeys.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxVideoSourceFactory.h"
#include "qyFileUtils.h"
#include <string_view>

namespace kov {

namespace {

// A project open walks every object of every slide: the names are made into texts once.
struct TScanNames {
    const UnicodeString ImageName = DocKey::ImageName.Name;
    const UnicodeString FileName = DocKey::FileName.Name;
    const UnicodeString Text = DocKey::kTextObjectType;
    const UnicodeString ReplaceWithEffectBuffer = DocKey::EffectBuffer.Name;
    const UnicodeString MusicItem = u"TMusicItem";
    const UnicodeString SoundComment = u"TSoundComment";
    const UnicodeString Video = u"Video";
    const UnicodeString Audio = u"Audio";
    const UnicodeString ClipGUID = DocKey::ClipGuid.Name;
};

// The static is built on the first call and the same instance is handed out afterwards, so a
// reference kept during a scan stays valid.
const TScanNames& ScanNames()
{
    static const TScanNames names;
    return names;
}

// Whether the stored value begins with the ASCII prefix, letters compared without case.
bool StartsWithAsciiText(const TByteString& value, std::string_view prefix)
{
    // The length is tested first so that GetByte is not asked for a byte past the end. A value
    // shorter than the prefix cannot match.
    if (value.Length() < int32_t(prefix.size()))
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const uint8_t c = value.GetByte(int32_t(i));
        const uint8_t p = uint8_t(prefix[i]);
        // Both directions are tested, so either side may hold the capital: 't' (116) becomes 116 -
        // 97 + 65 = 84, which is 'T'. Bytes that are not ASCII letters must be equal.
        if (c != p && !(c >= 'a' && c <= 'z' && c - 'a' + 'A' == p) &&
            !(c >= 'A' && c <= 'Z' && c - 'A' + 'a' == p))
            return false;
    }
    return true;
}

}  // namespace

// The folder part is cut off before the dot is searched, so a dot in a folder name is not taken
// for an extension. "a.b/pic.tar.gz" gives "pic.tar", "a.b/pic" gives "pic" and ".gif" gives an
// empty title.
UnicodeString ExtractFileTitle(const UnicodeString& path)
{
    const UnicodeString name = path.substr(path.find_last_of(u"/\\") == UnicodeString::npos
                                               ? 0
                                               : path.find_last_of(u"/\\") + 1);
    const size_t dot = name.rfind(u'.');
    return dot == UnicodeString::npos ? name : name.substr(0, dot);
}

void TKovFileScanner::ScanObjects(TIniList* container, TIniList* clipStore, bool useLoadFromDisk)
{
    ScanLevel(container, clipStore, useLoadFromDisk, 0);
}

void TKovFileScanner::ScanLevel(TIniList* container, TIniList* clipStore, bool useLoadFromDisk,
                                int32_t depth)
{
    if (!container || depth >= kMaxObjectDepth)
        return;
    const TScanNames& k = ScanNames();
    // The next object is asked for after obj was reported and its children were walked, so a
    // callback must leave obj in its container.
    for (TIniObject* obj = container->GetFirstObject(); obj; obj = container->GetNextObject(obj)) {
        // A picture name takes precedence: an object that has both keys is reported for its
        // "ImageName" and its "FileName" is not looked at.
        if (TIniItem* image = TIniList::FindKey(obj, k.ImageName)) {
            bool report;
            // A text object names a picture file only when its Rasterize value is set. The tests
            // for generated pictures below are not applied to it.
            if (TIniItem::ValueEquals(obj, k.Text, false)) {
                report = ReadDoc(obj, DocKey::Rasterize);
            } else {
                // Generated pictures are named by their parameters, not by a file.
                report = !StartsWithAsciiText(image->Value(), "PresetedMask:") &&
                         !StartsWithAsciiText(image->Value(), "TextWithSize:") &&
                         TIniItem::GetInteger(TIniList::FindKey(obj, k.ReplaceWithEffectBuffer),
                                              0) == 0;
            }
            if (report)
                ProcessFileKey(obj, image, false, false);
        } else if (TIniItem* file = TIniList::FindKey(obj, k.FileName)) {
            if (TIniItem::ValueEquals(obj, k.MusicItem, false)) {
                ProcessFileKey(obj, file, false, false);
            } else if (TIniItem::ValueEquals(obj, k.SoundComment, false)) {
                // A slide's own sound; "error" marks a recording that failed, no file.
                if (!IsFailedRecording(TIniItem::GetValue(file)))
                    ProcessFileKey(obj, file, false, false);
            } else if (TIniItem::ValueEquals(obj, k.Video, false) ||
                       TIniItem::ValueEquals(obj, k.Audio, false)) {
                TIniItem* clipId = TIniList::FindKey(obj, k.ClipGUID);
                // An empty clip id counts as no link, so the object's own file is reported.
                if (!clipId || clipId->Value().IsEmpty()) {
                    const bool fromDisk =
                        useLoadFromDisk &&
                        ReadDoc(obj, DocKey::LoadFromDisk);
                    ProcessFileKey(obj, file, fromDisk, false);
                } else if (TIniList* clip = FindVideoClip(clipStore, TIniItem::GetValue(clipId))) {
                    // A linked object plays its clip's file; one whose clip is gone plays nothing.
                    if (TIniItem* clipFile = TIniList::FindKey(clip, k.FileName)) {
                        // For a linked object the flag comes from the clip, the block whose file
                        // is reported, and not from obj.
                        const bool fromDisk =
                            useLoadFromDisk &&
                            ReadDoc(clip, DocKey::LoadFromDisk);
                        // LinkedBy() has to answer obj during this one report. It is cleared on
                        // both ways out, because an exception from the callback would otherwise
                        // leave it set for later reports.
                        FLinkedBy = obj;
                        try {
                            ProcessFileKey(static_cast<TIniObject*>(clip), clipFile, fromDisk,
                                           IsNumberedPicture(obj));
                        } catch (...) {
                            FLinkedBy = nullptr;
                            throw;
                        }
                        FLinkedBy = nullptr;
                    }
                }
            }
        }
        // Children are walked whatever the type of obj and whether or not it was reported.
        ScanLevel(obj, clipStore, useLoadFromDisk, depth + 1);
    }
}

void TKovFileScanner::ProcessFileKey(TIniObject* obj, TIniItem* key, bool loadFromDisk,
                                     bool hasImageIndex)
{
    if (!OnFile)
        return;
    // The callback gets a copy, so a name it edits without setting changed is dropped.
    UnicodeString name = TIniItem::GetValue(key);
    bool changed = false;
    OnFile(this, obj, name, changed, loadFromDisk, hasImageIndex);
    if (!changed)
        return;
    // Objects the editor named after their picture follow a moved or replaced file.
    if (ExtractFileTitle(TIniItem::GetValue(key)) == obj->GetName())
        obj->SetName(ExtractFileTitle(name));
    // The key is written last because the title test above reads the old name from it. An object
    // "beach" with "pics/beach.jpg" replaced by "new/sea.png" is renamed "sea"; one called "Logo"
    // keeps its name.
    TIniItem::SetValue(key, name);
}

}  // namespace kov
