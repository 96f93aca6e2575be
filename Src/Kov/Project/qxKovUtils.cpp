// qxKovUtils - the walker that finds the file keys of a project's object blocks.
#include "qxKovUtils.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxVideoSourceFactory.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

bool TypeIs(TIniObject* obj, const char16_t* type)
{
    return TIniItem::ValueEquals(obj, type, false);
}

bool StartsWithText(const UnicodeString& value, const UnicodeString& prefix)
{
    return value.size() >= prefix.size() && SameText(value.substr(0, prefix.size()), prefix);
}

}  // namespace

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
    for (TIniObject* obj = container->GetFirstObject(); obj; obj = container->GetNextObject(obj)) {
        if (TIniItem* image = TIniList::FindKey(obj, u"ImageName")) {
            bool report;
            if (TypeIs(obj, u"Text")) {
                report = TIniItem::GetBool(TIniList::FindKey(obj, u"Rasterize"), false);
            } else {
                const UnicodeString v = TIniItem::GetValue(image);
                report = !StartsWithText(v, u"PresetedMask:") &&
                         !StartsWithText(v, u"TextWithSize:") &&
                         TIniItem::GetInteger(TIniList::FindKey(obj, u"ReplaceWithEffectBuffer"),
                                              0) == 0;
            }
            if (report)
                ProcessFileKey(obj, image, false, false);
        } else if (TIniItem* file = TIniList::FindKey(obj, u"FileName")) {
            if (TypeIs(obj, u"TMusicItem")) {
                ProcessFileKey(obj, file, false, false);
            } else if (TypeIs(obj, u"Video") || TypeIs(obj, u"Audio")) {
                const UnicodeString clipId = TIniList::ReadString(obj, u"ClipGUID", u"");
                if (clipId.empty()) {
                    const bool fromDisk =
                        useLoadFromDisk &&
                        TIniItem::GetBool(TIniList::FindKey(obj, u"LoadFromDisk"), false);
                    ProcessFileKey(obj, file, fromDisk, false);
                } else if (TIniList* clip = FindVideoClip(clipStore, clipId)) {
                    if (TIniItem* clipFile = TIniList::FindKey(clip, u"FileName")) {
                        const bool fromDisk =
                            useLoadFromDisk &&
                            TIniItem::GetBool(TIniList::FindKey(clip, u"LoadFromDisk"), false);
                        const bool hasIndex =
                            !TIniList::ReadString(obj, u"ImageIndex", u"").empty();
                        ProcessFileKey(static_cast<TIniObject*>(clip), clipFile, fromDisk,
                                       hasIndex);
                    }
                }
            }
        }
        ScanLevel(obj, clipStore, useLoadFromDisk, depth + 1);
    }
}

void TKovFileScanner::ProcessFileKey(TIniObject* obj, TIniItem* key, bool loadFromDisk,
                                     bool hasImageIndex)
{
    if (!OnFile)
        return;
    const UnicodeString old = TIniItem::GetValue(key);
    UnicodeString name = old;
    bool changed = false;
    OnFile(this, obj, name, changed, loadFromDisk, hasImageIndex);
    if (!changed)
        return;
    // Objects the editor named after their picture follow a moved or replaced file.
    if (ExtractFileTitle(old) == obj->GetName())
        obj->SetName(ExtractFileTitle(name));
    TIniItem::SetValue(key, name);
}

}  // namespace kov
