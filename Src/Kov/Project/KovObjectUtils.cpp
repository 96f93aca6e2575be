// KovObjectUtils - the video clip store, and what publishing needs to know about, or change in, a
// whole project document.
#include "KovObjectUtils.h"
#include "KovDocClipKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxCaseFolding.h"
#include "qxFrameOptionsUtils.h"
#include "qxIniUndo.h"
#include "qxKovUtils.h"
#include "qxKovVideoTrackHelper.h"
#include "qxStrings.h"
#include "qxIni.h"
#include "qxVideoSourceFactory.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

namespace kov {

namespace {

// Documents built in memory are not bounded by the parser's nesting limit: the walk is.
constexpr int32_t kMaxMuteDepth = 256;

// An object block keeps its type as the value of its own item, so names such as "Track1" or
// "Item1" play no part in the test.
bool IsType(TIniObject* obj, const char16_t* type)
{
    return TIniItem::ValueEquals(obj, type, false);
}

// Mutes at every level: an object that is itself a video or audio is muted and then searched too,
// since it can hold further ones.
void MuteLevel(TIniList* container, int32_t depth)
{
    // The top level is depth 0, so blocks at depths 0 to 255 are handled and deeper ones keep the
    // flag they have.
    if (!container || depth >= kMaxMuteDepth)
        return;
    for (TIniObject* o = container->GetFirstObject(); o; o = container->GetNextObject(o)) {
        // The continue also passes over whatever lies below a keyframe block, not just the block
        // itself.
        if (IsType(o, u"KeyPoint"))
            continue;
        if (IsType(o, u"Video") || IsType(o, u"Audio"))
            WriteDoc(o, DocKey::ClipMute, true);
        MuteLevel(o, depth + 1);
    }
}

TIniObject* AddObject(TIniList* parent, const UnicodeString& name, const UnicodeString& type)
{
    return TIniObject::Create(parent, name, type);
}

// Video and audio objects are the two kinds that can refer to a clip of "Tracks" by its id.
bool IsClipUser(TIniObject* obj)
{
    return IsType(obj, u"Video") || IsType(obj, u"Audio");
}

// Clip ids are found without regard to case.
UnicodeString ClipKey(const UnicodeString& clipGuid)
{
    // Every id must go through here both when a map is filled and when it is searched; "AB12" and
    // "ab12" then share one entry.
    return LowerCase(clipGuid);
}

// Appends a copy of block after the last object block of target.
void AddObjectCopy(TIniList* target, TIniObject* block)
{
    // The clone belongs to this function until Insert accepts it, hence the Free when Insert
    // answers false.
    TIniItem* copy = block->Clone();
    const TObjectList* objects = target->ObjectList();
    const int32_t n = TObjectList::GetCount(objects);
    // Objects at positions 3 and 5 put the copy at 6, behind any keys that stand between them. A
    // target without objects takes it where its keys would be inserted.
    const int32_t pos = n > 0 ? TObjectList::GetObject(objects, n - 1)->Index() + 1
                              : target->KeyInsertPos();
    if (!target->Insert(pos, copy))
        Free(copy);
}

// Calls visit for every object block below list, each before its children, keyframe blocks
// skipped with what is below them unless withKeyPoints; visit answers false to stop.
template <class F>
bool WalkClipObjects(TIniList* list, bool withKeyPoints, F&& visit, int32_t depth = 0)
{
    // True means "not stopped", so an absent list or one past the depth limit lets the rest of the
    // walk go on.
    if (!list || depth >= kMaxObjectDepth)
        return true;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        if (!withKeyPoints && IsType(o, u"KeyPoint"))
            continue;
        // A false from visit is handed up through every level, so the remaining siblings of all
        // the parents are left unvisited as well.
        if (!visit(o) || !WalkClipObjects(o, withKeyPoints, visit, depth + 1))
            return false;
    }
    return true;
}

// The clips of "Tracks" and the video and audio objects of the slides, built for one pass:
// each clip with its first user and the user marked as its master, each object with its slide.
class TClipTables {
public:
    // Users are held as positions rather than pointers because Objects is a vector that still
    // grows while they are recorded. -1 means none so far.
    struct TClip {
        TIniObject* Clip;
        int32_t FirstUser = -1;   // positions in Objects
        int32_t MasterUser = -1;
        int32_t Users = 0;
    };
    struct TObject {
        TIniObject* Obj;
        int32_t SlideIndex;  // from 0
    };
    std::vector<TClip> Clips;
    std::vector<TObject> Objects;

    // The clips must be indexed before the slides are walked, because AddUser resolves each
    // object's clip id against FClipByGuid at once.
    explicit TClipTables(const TSectionLookup& lookup)
    {
        FTracks = lookup(u"Tracks");
        for (TIniObject* o = FTracks ? FTracks->GetFirstObject() : nullptr; o;
             o = FTracks->GetNextObject(o)) {
            if (!IsType(o, u"VideoClip"))
                continue;
            // Of clips sharing an id the first is the one lookups find.
            FClipByGuid.emplace(ClipKey(ReadClipGuid(o)), int32_t(Clips.size()));
            // The map entry above took the size before this push, which is the position the clip
            // gets here.
            Clips.push_back({o});
        }
        // Without clips no object can be a user, so Objects stays empty and the slides are not
        // read at all.
        if (Clips.empty())
            return;
        // Slides are numbered from 1 without gaps: with Slide1, Slide2 and Slide4 the walk ends at
        // 3. The lookup must therefore give null for a slide that does not exist; one that creates
        // sections on demand would keep the loop running.
        for (int32_t n = 1; n < std::numeric_limits<int32_t>::max(); ++n) {
            TIniList* slide = lookup(u"Slide" + IntToStr(n));
            if (!slide)
                break;
            WalkClipObjects(slide, false, [this, n](TIniObject* o) {
                if (IsClipUser(o))
                    AddUser(o, n - 1);
                return true;
            });
        }
    }
    TIniList* Tracks() const { return FTracks; }
    // The object whose "GUID" is guid (the first of several); -1 when none.
    int32_t ObjectByGuid(const UnicodeString& guid) const
    {
        // Object ids are matched exactly as stored, unlike clip ids, which are lowercased first.
        const auto it = FObjectByGuid.find(guid);
        return it == FObjectByGuid.end() ? -1 : it->second;
    }
    UnicodeString GuidOf(int32_t object) const
    {
        return ReadObjectGuid(Objects[size_t(object)].Obj);
    }

private:
    // Objects arrive in slide order and, within a slide, parents before children, so the first
    // user recorded for a clip is the earliest one in the show.
    void AddUser(TIniObject* o, int32_t slideIndex)
    {
        const int32_t pos = int32_t(Objects.size());
        Objects.push_back({o, slideIndex});
        const UnicodeString guid = ReadObjectGuid(o);
        // An object is entered even when it plays no clip, so that a clip's stored master id can
        // still be traced to it. Of several with one id the first stays.
        FObjectByGuid.emplace(guid, pos);
        const UnicodeString clipGuid = ReadClipGuid(o);
        if (clipGuid.empty())
            return;
        const auto it = FClipByGuid.find(ClipKey(clipGuid));
        if (it == FClipByGuid.end())
            return;
        TClip& clip = Clips[size_t(it->second)];
        // When clips share an id only the first of them is in the map, so it gathers all the users
        // and the others stay at 0.
        ++clip.Users;
        // The first object carrying the master flag wins; later ones with the flag still count as
        // users.
        if (clip.MasterUser < 0 && ReadDoc(o, DocKey::ClipMaster))
            clip.MasterUser = pos;
        if (clip.FirstUser < 0)
            clip.FirstUser = pos;
    }

    TIniList* FTracks = nullptr;
    std::unordered_map<UnicodeString, int32_t> FClipByGuid;
    std::unordered_map<UnicodeString, int32_t> FObjectByGuid;
};

bool PictureNeedsMediaLibraries(const UnicodeString& picture)
{
    // The extension is compared with its dot and in lower case, so "Photo.TIFF" matches ".tiff",
    // while ".jpg" or a name without an extension gives false.
    const UnicodeString ext = LowerCase(ExtractFileExt(picture));
    for (const char16_t* e : {u".tif", u".tiff", u".webp", u".avif", u".heic", u".heif"})
        if (ext == e)
            return true;
    return false;
}

}  // namespace

// Only direct children of the list are looked at; a music block nested inside another object is
// not found.
TIniObject* FindMusicObject(TIniList* list)
{
    if (!list)
        return nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (IsType(o, u"Music"))
            return o;
    return nullptr;
}

void RemoveMusicObject(TIniList* list)
{
    // The search starts over after each removal, as the freed object can't be used to step to the
    // next one. If Detach fails the loop must end, or the same object would be found forever.
    while (TIniObject* music = FindMusicObject(list)) {
        if (!music->Detach())
            break;
        Free(music);
    }
}

void MuteAllClips(TIniList* container)
{
    MuteLevel(container, 0);
}

// The new file becomes the only soundtrack: music goes from the slides and from "Main", every clip
// is muted, and a single Music block with one track and one item is built. That block must be
// added after RemoveMusicObject has run on "Main", which would otherwise take it out again.
void ReplaceSoundtrack(TIniFile* project, const UnicodeString& soundFile, int32_t durationMs)
{
    if (!project)
        return;
    for (int32_t n = 1;; ++n) {
        TIniSection* slide = TIniFile::FindSection(project, u"Slide" + IntToStr(n));
        if (!slide)
            break;
        RemoveMusicObject(slide);
        MuteAllClips(slide);
    }
    TIniSection* main = project->ForceSection(u"Main");
    RemoveMusicObject(main);
    TIniObject* music = AddObject(main, u"Music", u"Music");
    TIniObject* options = AddObject(music, u"MusicOptions", u"TMusicOptions");
    TIniList::WriteString(options, u"IsRepeat", u"0");
    TIniObject* track = AddObject(music, u"Track1", u"TMusicTrack");
    TIniList::WriteString(track, u"IsRepeat", u"0");
    TIniList::WriteString(track, u"IsMute", u"0");
    TIniList::WriteString(track, u"Locked", u"0");
    TIniObject* item = AddObject(track, u"Item1", u"TMusicItem");
    const char16_t* fileKey = DocKey::FileName.Name;
    // The item plays from time 0 at volume 100 with no fades, cross or pause; together with the
    // "0" for IsRepeat above, it sounds once from start to end.
    const std::pair<const char16_t*, UnicodeString> keys[] = {
        {fileKey, soundFile}, {DocKey::ClipDuration.Name, IntToStr(durationMs)},
        {u"StartTime", u"0"}, {u"CrossMode", u"0"}, {u"Cross", u"0"}, {u"Pause", u"0"},
        {u"FadeIn", u"0"}, {u"FadeOut", u"0"}, {DocKey::MusicItemVolume.Name, u"100"},
    };
    for (const auto& [key, value] : keys)
        TIniList::WriteString(item, key, value);
    WriteNewObjectGuid(item);
    // Objects linked to a clip can take their settings from the clip, as SlideHasAudibleVideo does
    // through ResolveClipNode, so muting the objects on the slides alone would not be enough. A
    // project without "Tracks" has nothing to mute here.
    if (TIniSection* tracks = TIniFile::FindSection(project, u"Tracks"))
        for (TIniObject* o = tracks->GetFirstObject(); o; o = tracks->GetNextObject(o))
            if (IsType(o, u"VideoClip"))
                WriteDoc(o, DocKey::ClipMute, true);
}


// ---- The video clip store ----

TSectionLookup DocumentSectionLookup(TIniFile* doc)
{
    // The lambda keeps the bare pointer, so the document must outlive the lookup. A missing
    // section gives null, which is what ends the slide loop of TClipTables.
    return [doc](const UnicodeString& name) -> TIniList* {
        return TIniFile::FindSection(doc, name);
    };
}

TIniObject* FindClipByCaption(TIniList* store, const UnicodeString& caption)
{
    if (!store)
        return nullptr;
    for (TIniObject* o = store->GetFirstObject(); o; o = store->GetNextObject(o))
        if (IsType(o, u"VideoClip") &&
            TIniItem::ValueEquals(FindDocKey(o, DocKey::ClipCaption), caption, false))
            return o;
    return nullptr;
}

// Both results are cleared first, so a negative index, one past the last clip or an absent store
// leaves two empty strings.
void GetClipByIndex(TIniList* store, int32_t index, UnicodeString& caption,
                    UnicodeString& clipGuid)
{
    caption.clear();
    clipGuid.clear();
    if (!store || index < 0)
        return;
    for (TIniObject* o = store->GetFirstObject(); o; o = store->GetNextObject(o)) {
        if (!IsType(o, u"VideoClip"))
            continue;
        // Only video clips are counted. With index 1 the first clip tests 1 and leaves 0, and the
        // second tests 0 and is the answer.
        if (index-- == 0) {
            caption = ReadDoc(o, DocKey::ClipCaption);
            clipGuid = ReadClipGuid(o);
            return;
        }
    }
}

// Settles for each clip which object is its master, in three steps: an object carrying the master
// flag, else the object the clip already names, else its first user. Only the clips are written,
// never the objects, which is why ReconcileProjectClips marks just "Tracks" for undo.
bool ReconcileClipMasters(const TSectionLookup& lookup)
{
    TClipTables tables(lookup);
    bool changed = false;
    for (const TClipTables::TClip& clip : tables.Clips) {
        int32_t user = -1;
        if (clip.MasterUser >= 0) {
            WriteDoc(clip.Clip, DocKey::ClipMasterId, tables.GuidOf(clip.MasterUser));
            // A flagged master counts as a change without comparing the id with the one stored
            // before.
            changed = true;
            user = clip.MasterUser;
        } else {
            const UnicodeString masterId = ReadDoc(clip.Clip, DocKey::ClipMasterId);
            // The test for an empty id keeps a clip that names no master from matching an object
            // whose own id is empty.
            const int32_t named = masterId.empty() ? -1 : tables.ObjectByGuid(masterId);
            // The named object still masters the clip only when it plays this very clip.
            if (named >= 0 &&
                TIniItem::GetRawValue(
                    TIniList::FindKey(tables.Objects[size_t(named)].Obj, DocKey::ClipGuid.Name))
                        .Compare(TIniItem::GetRawValue(
                            TIniList::FindKey(clip.Clip, DocKey::ClipGuid.Name))) == 0)
                user = named;
        }
        // Reached when no object is flagged and the named one is gone or plays another clip; the
        // earliest user in the show takes over.
        if (user < 0 && clip.FirstUser >= 0) {
            WriteDoc(clip.Clip, DocKey::ClipMasterId, tables.GuidOf(clip.FirstUser));
            changed = true;
            user = clip.FirstUser;
        }
        // A clip nobody plays is left as it is here; RemoveOrphanClips decides about it.
        if (user < 0)
            continue;
        const int32_t slide = tables.Objects[size_t(user)].SlideIndex;
        // The slide index counts from 0, so a master on "Slide3" stores 2. The old value must be
        // read before the write below, or a move would never be noticed.
        if (ReadDoc(clip.Clip, DocKey::StartSlideIdx) != slide)
            changed = true;
        WriteDoc(clip.Clip, DocKey::StartSlideIdx, slide);
    }
    return changed;
}

// The answer tells only whether a clip was removed; new masters given on the way are not reported
// by it.
bool RemoveOrphanClips(const TSectionLookup& lookup)
{
    // A clip whose master object was deleted still plays on its other slides: it gets a new
    // master first, and only clips nobody plays go.
    ReconcileClipMasters(lookup);
    TClipTables tables(lookup);
    // Users are summed per id because only the first of several clips sharing an id has them. With
    // 3 users on the first and 0 on its twin, both see 3 and both stay.
    std::unordered_map<UnicodeString, int32_t> usersByGuid;
    for (const TClipTables::TClip& clip : tables.Clips)
        usersByGuid[ClipKey(ReadClipGuid(clip.Clip))] += clip.Users;
    bool deleted = false;
    for (const TClipTables::TClip& clip : tables.Clips) {
        const UnicodeString guid = ReadClipGuid(clip.Clip);
        // A clip without an id can't be referred to by any object, so it goes too.
        if (!guid.empty() && usersByGuid[ClipKey(guid)] > 0)
            continue;
        // The clip is freed only once it is out of its list, so the list never holds a dead
        // pointer. A clip that can't be detached stays.
        if (clip.Clip->Detach()) {
            Free(clip.Clip);
            deleted = true;
        }
    }
    return deleted;
}

void CollectUsedClips(TIniList* container, TIniList* store, TIniList* target)
{
    if (!target || !store)
        return;
    // The store is only read, as the target receives clones. Objects with no clip id, or with one
    // the store doesn't hold, add nothing.
    WalkClipObjects(container, false, [store, target](TIniObject* o) {
        if (IsClipUser(o)) {
            const UnicodeString guid = ReadClipGuid(o);
            if (TIniList* clip = guid.empty() ? nullptr : FindVideoClip(store, guid))
                AddObjectCopy(target, static_cast<TIniObject*>(clip));
        }
        return true;
    });
}

// A clip already in the target wins over one with the same id in the source and is not
// overwritten.
void MergeClips(TIniList* source, TIniList* target)
{
    if (!source || !target || source == target)
        return;
    for (TIniObject* o = source->GetFirstObject(); o; o = source->GetNextObject(o)) {
        const UnicodeString guid = ReadClipGuid(o);
        bool held = false;
        // The target is searched anew for each source clip, copies just added included, so an id
        // that occurs twice in the source is copied once.
        for (TIniObject* t = target->GetFirstObject(); t && !held; t = target->GetNextObject(t))
            held = TIniItem::ValueEquals(TIniList::FindKey(t, DocKey::ClipGuid.Name), guid, false);
        if (!held)
            AddObjectCopy(target, o);
    }
}

// An empty clipGuid means any video or audio object will do. With checkPictures an image in one of
// the formats of PictureNeedsMediaLibraries counts as well, whatever the id.
bool UsesClip(TIniList* container, const UnicodeString& clipGuid, bool checkPictures)
{
    bool found = false;
    WalkClipObjects(container, false, [&](TIniObject* o) {
        if (IsClipUser(o))
            found = clipGuid.empty() || TIniItem::ValueEquals(
                                            TIniList::FindKey(o, DocKey::ClipGuid.Name), clipGuid,
                                            false);
        else if (checkPictures && IsType(o, u"Image"))
            found = PictureNeedsMediaLibraries(ReadImageName(o));
        // Each visit overwrites found, so the walk has to stop at the first true or a later object
        // would reset it.
        return !found;
    });
    return found;
}

// -1 stands for no answer: no "Main" section to be found, or no slide that uses the clip.
double GetClipStartTime(const TShowModel* show, const UnicodeString& clipGuid)
{
    TIniFile* project = show ? show->Doc.Get() : nullptr;
    if (!TIniFile::FindSection(project, u"Main"))
        return -1;
    // The number of slides comes from the times, so a missing slide section is passed over rather
    // than ending the search.
    for (int32_t n = 1; n <= show->Times.Count(); ++n) {
        TIniSection* slide = project->FindSectionNumbered(u"Slide", n);
        if (slide && UsesClip(slide, clipGuid, false))
            return EndOfSlide(show->Times, n - 1);
    }
    return -1;
}

bool SlideHasAudibleVideo(TIniList* container, TIniList* store)
{
    bool found = false;
    // Keyframe blocks are walked here too, unlike in the other walks over clip users.
    WalkClipObjects(container, true, [&](TIniObject* o) {
        // A GIF is passed over as having no sound, whatever its mute flag says.
        if (!IsClipUser(o) || LowerCase(ExtractFileExt(ReadFileName(o))) == u".gif")
            return true;
        TIniList* source = ResolveClipNode(o, store);
        // Sound counts only at normal speed: a clip that is not muted but has a multiplier of 2,
        // or uses speeds, is not audible. The settings are read from the node ResolveClipNode
        // gives for the object, not from the object directly.
        found = !ReadDoc(source, DocKey::ClipMute) &&
                ReadClipNumber(source, DocKey::FpsMultiplier) == 1 &&
                !ReadDoc(source, DocKey::UseSpeeds);
        return !found;
    });
    return found;
}

bool ProjectHasAudibleVideo(TIniFile* project)
{
    if (!project)
        return false;
    TIniSection* tracks = TIniFile::FindSection(project, u"Tracks");
    for (int32_t n = 1;; ++n) {
        TIniSection* slide = project->FindSectionNumbered(u"Slide", n);
        if (!slide)
            break;
        if (SlideHasAudibleVideo(slide, tracks))
            return true;
    }
    // The variants of a custom transition are slides of their own.
    TIniObject* effect = GetTransitionObject(TIniFile::FindSection(project, u"Main"), false);
    for (TIniObject* c = effect ? effect->GetFirstObject() : nullptr; c;
         c = effect->GetNextObject(c)) {
        if (!IsType(c, u"custom"))
            continue;
        for (int32_t i = 0; i < c->Count(); ++i) {
            TIniItem* key = c->Items(i);
            // rfind with position 0 can match only at the start of the name, so this is a test for
            // the prefix. Each such key holds the name of a variant's section.
            if (!key->IsKey() || key->GetName().rfind(DocKey::kVariantSlidePrefix, 0) != 0)
                continue;
            TIniSection* variant = FindEffectSection(project, TIniItem::GetValue(key));
            if (variant && SlideHasAudibleVideo(variant, tracks))
                return true;
        }
    }
    return false;
}

// Slides are served from the project's slide list and every other name from the document, where
// ForceSection is used. Only "Slide" followed by digits alone counts as a slide, in any case of
// letters: "slide12" does, while "Slide" and "Slides" go to the document.
TIniList* TCBWrapper::GetSection(const UnicodeString& name)
{
    if (!Project)
        return nullptr;
    if (name.size() > 5 && SameText(name.substr(0, 5), u"Slide") &&
        name.find_first_not_of(u"0123456789", 5) == UnicodeString::npos) {
        int32_t n = 0;
        // Names count from 1 and the list from 0. Null for a number past the last slide is what
        // ends the walk in TClipTables; digits too large for an int32_t give null as well.
        if (!TryParseInt(name.substr(5), n) || n < 1 || n > Project->Slides->GetCount())
            return nullptr;
        return Project->Slides->GetItem(n - 1)->GetSection();
    }
    return Project->Document()->ForceSection(name);
}

TSectionLookup TCBWrapper::Lookup()
{
    // The lookup captures this, so the wrapper must be kept alive while it is used, as
    // ReconcileProjectClips does with its local reference.
    return [this](const UnicodeString& name) { return GetSection(name); };
}

bool ReconcileProjectClips(TKovProject* project)
{
    if (!project)
        return false;
    auto wrapper = New<TCBWrapper>(project);
    const bool changed = ReconcileClipMasters(wrapper->Lookup());
    if (changed && project->Undo)
        project->Undo->MarkSectionChanged(u"Tracks");
    return changed;
}

namespace {

// The open project as the clip helpers see it.
class TProjectClipAccess final : public TVideoClipProject {
public:
    // The project is borrowed, so an access object must not outlive it; the callers below keep
    // theirs on the stack for a single call.
    explicit TProjectClipAccess(TKovProject* project) : FProject(project) {}
    TIniList* Tracks() override { return FProject->Document()->ForceSection(u"Tracks"); }
    void TracksChanged() override
    {
        if (FProject->Undo)
            FProject->Undo->MarkSectionChanged(u"Tracks");
    }

private:
    TKovProject* FProject;
};

}  // namespace

// An object that already has a clip id is left untouched and gives false.
bool CreateClipFromObject(TKovProject* project, TIniList* obj, int32_t slideIndex)
{
    KOV_ASSERT_MSG(project && obj, "KovObjectUtils: CreateClipFromObject needs both");
    if (!ReadClipGuid(obj).empty())
        return false;
    TProjectClipAccess access(project);
    // A negative slide index creates the clip for slide 0, but then no slide is marked for undo
    // below.
    CreateVideoClip(&access, obj, std::max(0, slideIndex));
    // Written after the creation, so the flag ends up false whatever the call leaves in it.
    // ReconcileClipMasters would take a set flag as the choice of master.
    WriteDoc(obj, DocKey::ClipMaster, false);
    if (project->Undo && project->Slides && slideIndex >= 0 &&
        slideIndex < project->Slides->GetCount())
        project->Undo->MarkSlideChanged(slideIndex);
    return true;
}

std::vector<UnicodeString> GetVideoClipNames(TKovProject* project)
{
    KOV_ASSERT_MSG(project, "KovObjectUtils: GetVideoClipNames needs a project");
    TProjectClipAccess access(project);
    const TRef<TStringList> list = ListVideoClips(&access);
    std::vector<UnicodeString> names;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        names.push_back(list->GetString(i));
    return names;
}

void LinkObjectToClip(TKovProject* project, TIniList* obj, int32_t clipIndex)
{
    KOV_ASSERT_MSG(project && obj, "KovObjectUtils: LinkObjectToClip needs both");
    TProjectClipAccess access(project);
    // The link comes first, so that the sync works on the clip the object has just been tied to.
    LinkToClip(&access, obj, clipIndex);
    SyncFromClip(&access, obj);
}

void UnlinkObjectClip(TKovProject* project, TIniList* obj)
{
    KOV_ASSERT_MSG(project && obj, "KovObjectUtils: UnlinkObjectClip needs both");
    TProjectClipAccess access(project);
    DetachFromClip(&access, obj);
}

// Copies from the object to its clip, key by key over kClipKeys. An object without a clip id has
// nowhere to store them and is left alone.
void StoreObjectInClip(TKovProject* project, TIniList* obj)
{
    KOV_ASSERT_MSG(project && obj, "KovObjectUtils: StoreObjectInClip needs both");
    if (ReadClipGuid(obj).empty())
        return;
    TProjectClipAccess access(project);
    for (const char16_t* key : kClipKeys)
        CopyKeyToClip(&access, obj, key);
}

}  // namespace kov
