// qxKovVideoTrackHelper - video clips shared by video objects across slides.
#include "qxKovVideoTrackHelper.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocTimeKeys.h"
#include "qxIni.h"
#include "qxStrings.h"
#include "qxVideoSourceFactory.h"
#include "qyExceptions.h"

namespace kov {

// The link keys ClipGuid, ClipMaster, ClipMasterId and ClipCaption are not in this list, so
// copying settings in either direction cannot relink an object or rename a clip.
const char16_t* const kClipKeys[12] = {
    DocKey::FileName.Name,      DocKey::LoadFromDisk.Name,  DocKey::ClipDuration.Name,
    DocKey::StartVideoTime.Name, DocKey::StartKovTime.Name, DocKey::ClipMute.Name,
    DocKey::ClipReverse.Name,   DocKey::FpsMultiplier.Name, DocKey::UseSpeeds.Name,
    DocKey::Speeds.Name,        DocKey::DoDenoise.Name,     DocKey::DenoiseStrength.Name,
};

namespace {

void CheckArgs(TVideoClipProject* project, TIniList* object)
{
    KOV_ASSERT_MSG(project != nullptr && object != nullptr,
                   "qxKovVideoTrackHelper: no project or no object");
}

UnicodeString Text(TIniList* node, const char16_t* key)
{
    return TIniItem::GetValue(TIniList::FindKey(node, key));
}

void SetText(TIniList* node, const char16_t* key, const UnicodeString& value)
{
    TIniItem::SetValue(TIniList::ForceKey(node, key), value);
}

// The clip block the object is linked to. Null covers an object without a GUID, a GUID no block
// carries, and a project without "Tracks"; callers treat these alike.
TIniList* ClipOf(TVideoClipProject* project, TIniList* object)
{
    return FindVideoClip(project->Tracks(), Text(object, DocKey::ClipGuid.Name));
}

bool IsVideoObject(TIniItem* item)
{
    return item && item->Kind() == TIniItemKind::Object &&
           TIniItem::ValueEquals(item, u"Video", false);
}

// Every video object below list whose "ClipGUID" is guid loses its master flag.
void ClearMasters(TIniList* list, const UnicodeString& guid)
{
    for (int32_t i = 0; i < list->Count(); ++i) {
        TIniItem* item = list->Items(i);
        // Other kinds are skipped before the cast, which relies on the item being a list.
        if (item->Kind() != TIniItemKind::Object && item->Kind() != TIniItemKind::Section)
            continue;
        auto* child = static_cast<TIniList*>(item);
        if (IsVideoObject(child) &&
            TIniItem::ValueEquals(TIniList::FindKey(child, DocKey::ClipGuid.Name), guid, false))
            SetText(child, DocKey::ClipMaster.Name, u"0");
        // Descends into every object and section, including video objects themselves, so nested
        // objects are reached at any depth.
        ClearMasters(child, guid);
    }
}

}  // namespace

// Whether the object is master is decided by comparing the clip's ClipMasterId with the object's
// ObjectGuid; the object's own ClipMaster flag is not consulted. The caption is cleared first, so
// an unlinked object returns it empty.
int32_t GetClipState(TVideoClipProject* project, TIniList* object, UnicodeString& caption)
{
    CheckArgs(project, object);
    caption.clear();
    TIniList* clip = ClipOf(project, object);
    if (!clip)
        return 0;
    caption = Text(clip, DocKey::ClipCaption.Name);
    return TIniItem::ValueEquals(TIniList::FindKey(clip, DocKey::ClipMasterId.Name),
                                 Text(object, DocKey::ObjectGuid.Name), false)
               ? 1
               : 2;
}

bool CopyClipKey(TIniList* destination, TIniList* source, const char16_t* key)
{
    TIniItem* s = TIniList::FindKey(source, key);
    const TByteString value = TIniItem::GetRawValue(s);
    TIniItem* d = TIniList::FindKey(destination, key);
    if (value.IsEmpty()) {
        if (!d || TIniItem::GetRawValue(d).IsEmpty())
            return false;
        TIniItem::SetValue(d, u"");
        return true;
    }
    // Equal values are not written again, so true means a real change. CopyKeyToClip relies on
    // this to report "Tracks" only when needed.
    if (d && TIniItem::GetRawValue(d).Compare(value) == 0)
        return false;
    TIniItem::SetValue(TIniList::ForceKey(destination, key), TIniItem::GetValue(s));
    return true;
}

bool CopyClipKeys(TIniList* destination, TIniList* source)
{
    bool changed = false;
    for (const char16_t* key : kClipKeys)
        changed = CopyClipKey(destination, source, key) || changed;
    return changed;
}

// Brings the clip's shared settings into the object. False means either that nothing differed or
// that there is no clip, so the result does not tell whether the object is linked.
bool SyncFromClip(TVideoClipProject* project, TIniList* object)
{
    CheckArgs(project, object);
    TIniList* clip = ClipOf(project, object);
    return clip && CopyClipKeys(object, clip);
}

bool CopyKeyFromClip(TVideoClipProject* project, TIniList* object, const char16_t* key)
{
    CheckArgs(project, object);
    TIniList* clip = ClipOf(project, object);
    return clip && CopyClipKey(object, clip, key);
}

// The opposite direction to CopyKeyFromClip. Other objects linked to the clip are not touched
// here; their own copies follow when SyncFromClip or CopyKeyFromClip runs for them.
bool CopyKeyToClip(TVideoClipProject* project, TIniList* object, const char16_t* key)
{
    CheckArgs(project, object);
    TIniList* clip = ClipOf(project, object);
    if (!clip || !CopyClipKey(clip, object, key))
        return false;
    project->TracksChanged();
    return true;
}

void DetachFromClip(TVideoClipProject* project, TIniList* object)
{
    CheckArgs(project, object);
    // The settings must be copied before the GUID is emptied, because the clip is found through
    // it. The object then goes on with the values it had while linked. The clip block itself stays
    // in "Tracks".
    if (TIniList* clip = ClipOf(project, object))
        CopyClipKeys(object, clip);
    SetText(object, DocKey::ClipGuid.Name, u"");
    SetText(object, DocKey::ClipMaster.Name, u"0");
}

void CreateVideoClip(TVideoClipProject* project, TIniList* object, int32_t startSlideIndex)
{
    CheckArgs(project, object);
    TIniList* tracks = project->Tracks();
    KOV_ASSERT_MSG(tracks != nullptr, "qxKovVideoTrackHelper: no Tracks section");
    // Made before the new block exists, so the name is checked against the other clips only. For
    // "movies/intro.mp4" it is "intro", or "intro (2)" if that caption is taken, and the block is
    // named "VidClip_intro (2)".
    const UnicodeString caption = MakeClipCaption(object, tracks, false);
    TIniObject* clip = TIniObject::Create(tracks, u"VidClip_" + caption, u"VideoClip");
    // This fills the shared settings only; identity, master, caption and start slide are set one
    // by one below.
    CopyClipKeys(clip, object);
    SetText(clip, DocKey::ClipMasterId.Name, Text(object, DocKey::ObjectGuid.Name));
    TGUID g;
    CreateGUID(g);
    const UnicodeString guid = GUIDToString(g);
    SetText(clip, DocKey::ClipGuid.Name, guid);
    // The same new GUID in both blocks forms the link, and it replaces any link the object had
    // before.
    SetText(object, DocKey::ClipGuid.Name, guid);
    SetText(clip, DocKey::ClipCaption.Name, caption);
    SetText(clip, DocKey::StartSlideIdx.Name, IntToStr(startSlideIndex));
    // Reported last, when the new block is complete.
    project->TracksChanged();
}

// An unlinked object gets a clip of its own, and startSlideIndex matters only in that case.
// Otherwise the master flag moves here from whichever linked object holds it.
void MakeClipMaster(TVideoClipProject* project, TIniList* object, int32_t startSlideIndex)
{
    CheckArgs(project, object);
    const UnicodeString guid = Text(object, DocKey::ClipGuid.Name);
    if (guid.empty()) {
        CreateVideoClip(project, object, startSlideIndex);
        return;
    }
    if (TIniItem::GetBool(TIniList::FindKey(object, DocKey::ClipMaster.Name), false))
        return;
    TIniList* top = object;
    // Climbs to the root so that objects sharing the clip on other slides are covered too.
    while (top->Parent())
        top = top->Parent();
    // Clearing comes first because this object carries the same GUID and would lose a flag set
    // earlier.
    ClearMasters(top, guid);
    SetText(object, DocKey::ClipMaster.Name, u"1");
}

// clipIndex counts "VideoClip" blocks only, in the order ListVideoClips returns them. With blocks
// clip, other, clip, index 1 picks the third block. The clip's settings are not copied here.
void LinkToClip(TVideoClipProject* project, TIniList* object, int32_t clipIndex)
{
    CheckArgs(project, object);
    TIniList* tracks = project->Tracks();
    UnicodeString guid;
    int32_t seen = 0;
    const int32_t n = TObjectList::GetCount(tracks ? tracks->ObjectList() : nullptr);
    for (int32_t i = 0; i < n; ++i) {
        TIniObject* o = TObjectList::GetObject(tracks->ObjectList(), i);
        if (!o || !TIniItem::ValueEquals(o, u"VideoClip", false))
            continue;
        if (seen++ == clipIndex) {
            guid = Text(o, DocKey::ClipGuid.Name);
            break;
        }
    }
    // An index that matches no clip leaves guid empty, so the object ends up unlinked. A newly
    // linked object does not start as master.
    SetText(object, DocKey::ClipMaster.Name, u"0");
    SetText(object, DocKey::ClipGuid.Name, guid);
}

TRef<TStringList> ListVideoClips(TVideoClipProject* project)
{
    KOV_ASSERT_MSG(project != nullptr, "qxKovVideoTrackHelper: no project");
    TRef<TStringList> list = New<TStringList>();
    TIniList* tracks = project->Tracks();
    const int32_t n = TObjectList::GetCount(tracks ? tracks->ObjectList() : nullptr);
    for (int32_t i = 0; i < n; ++i) {
        TIniObject* o = TObjectList::GetObject(tracks->ObjectList(), i);
        // The same filter as in LinkToClip; the two must stay alike, or a position in this list
        // would select a different clip there.
        if (o && TIniItem::ValueEquals(o, u"VideoClip", false))
            list->Add(Text(o, DocKey::ClipCaption.Name));
    }
    return list;
}

}  // namespace kov
