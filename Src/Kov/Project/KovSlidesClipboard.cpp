// KovSlidesClipboard - slides copied and pasted between projects through the system clipboard.
#include "KovSlidesClipboard.h"
#include "KovObjectUtils.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxIniClipboard.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovMusicUtils.h"
#include "qxKovResourceManager.h"
#include "qxKovUtils.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kov {

namespace {

// A name usable as one folder name: no separators, no control characters, not "." or "..".
bool PlainFolderName(const UnicodeString& name)
{
    // An empty name is refused too, because a paste builds "Transitions/" + name + "/" and needs a
    // real folder level there.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c < 32 || c == 127 || c == u'/' || c == u'\\' || c == u':')
            return false;
    return true;
}

// Views a document as a transition catalogue. An entry added through it lands in doc itself, which
// is how a copy fills the clipboard document.
TRef<TKOVEffectManager> CatalogueOver(TIniFile* doc)
{
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
    catalogue->VirtualEntries = false;
    return catalogue;
}

// The transition entry of name from a catalogue file into clip's new custom entry.
bool CopyTransitionFromFile(const UnicodeString& file, const UnicodeString& name,
                            TEffectProp* entry)
{
    if (file.empty() || !FileExists(file))
        return false;
    // Declared before the catalogue, so it is destroyed after it: the catalogue works on this
    // document until the function returns.
    auto doc = New<TIniFile>();
    if (!doc->LoadFromFile(file))
        return false;
    TRef<TKOVEffectManager> catalogue = CatalogueOver(doc.Get());
    TEffectProp* found = catalogue->FindStoredEffect(name);
    if (!found)
        return false;
    // found belongs to the catalogue of this local document, so its content has to be copied
    // before returning.
    entry->CopyFrom(found, true);
    return true;
}

// A slide's effect may be a reference to a stored entry. The target's name is preferred then,
// since the catalogues are searched by stored name. Empty means the slide has no effect.
UnicodeString SlideTransitionName(TKovProject* project, int32_t track, int32_t index)
{
    TEffectProp* ref = project->Effects->GetSlideEffect(track, index);
    if (!ref)
        return {};
    if (TEffectProp* target = ref->StoredTarget())
        if (target != ref)
            return target->GetName();
    return ref->GetName();
}

}  // namespace

void CopySlideTransition(TKovProject* project, int32_t track, int32_t index, TIniFile* clipboard)
{
    const UnicodeString name = SlideTransitionName(project, track, index);
    if (name.empty())
        return;
    TRef<TKOVEffectManager> catalogue = CatalogueOver(clipboard);
    // Looked up first, so two slides with the same transition share one entry in the clipboard
    // document.
    TEffectProp* entry = catalogue->FindStoredEffect(name);
    if (!entry) {
        TEffectProp* own = project->Effects->FindStoredEffect(name);
        // The entry is made before its source is known, because CopyTransitionFromFile fills an
        // existing entry. The project's own transition wins, then the store's file, then the
        // user's.
        TEffectProp* made = catalogue->AddCustomEffect();
        if (own) {
            made->CopyFrom(own, true);
        } else if (!CopyTransitionFromFile(GetEffectStoreFileName(), name, made) &&
                   !CopyTransitionFromFile(GetUserEffectsFileName(), name, made)) {
            // No source had the transition: the blank entry goes again, so that the clipboard
            // document does not keep it.
            catalogue->DeleteEffect(made);
            return;
        }
        made->Uncheck();
        entry = catalogue->FindStoredEffect(name);
    }
    if (!entry)
        return;
    const UnicodeString resources = project->GetResourcesFolder();
    TIniSection* clips = TIniFile::FindSection(clipboard, u"Tracks");
    // Runs for an entry that was already there as well as for a new one.
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        RewriteToResourceForm(entry->GetEffectObject(v, false), clips, resources);
}

TRef<TIniFile> BuildSlidesClipboard(TKovProject* project, TTrackList* soundtrack)
{
    TSlides* slides = project->Slides;
    // The nil returned here is what makes CopySlides stop before it writes to the clipboard.
    if (slides->GetCount() == 0 || slides->GetSelectedCount() == 0)
        return {};
    auto doc = New<TIniFile>();
    const UnicodeString resources = project->GetResourcesFolder();
    doc->WriteString(u"Main", u"PathToProjectStore", resources);
    TIniSection* clipTracks = doc->ForceSection(u"Tracks");
    TIniSection* projectTracks = project->GetTracks(false);

    TRef<TTrackList> ownSoundtrack;
    // Counts the copied slides, not their positions: if slides 2 and 5 are selected, they become
    // "Slide1" and "Slide2". The numbers must have no gap, as a paste stops at the first one
    // missing.
    int32_t number = 0;
    for (int32_t track = 0; track < project->Effects->Data->GetTrackCount(); ++track) {
        for (int32_t i = 0; i < slides->GetCount(); ++i) {
            TSlide* slide = slides->GetItem(i);
            if (!slide->IsSelected())
                continue;
            ++number;
            // Summed in 64 bits, since two large int32_t values can overflow: 2000000000 +
            // 1000000000 is clamped to 2147483647 on the next line.
            const int64_t full = int64_t(slide->GetDuration()) + slides->GetEffectTime(i + 1, false);
            slide->SetFullTimeMeta(int32_t(std::clamp<int64_t>(full, INT32_MIN, INT32_MAX)));
            TIniSection* copy = doc->ForceSection(u"Slide" + IntToStr(number));
            copy->Assign(slide->GetSection());
            // Read from the slide's own section, so the id does not depend on what
            // StripTransientKeys removes from the copy.
            const UnicodeString id = TIniList::ReadString(slide->GetSection(), u"$slideid", u"");
            TKovProject::StripTransientKeys(copy);
            TIniList::WriteString(copy, u"CopiedSlideID", id);
            TIniList::WriteString(copy, u"CopiedSlideTime", IntToStr(slide->GetDuration()));
            RewriteToResourceForm(copy, projectTracks, resources);

            if (!slide->GetLinkedAudio().empty()) {
                // Linked sounds already in the copied section are removed first, as the object
                // created below is filled afresh from the sound-track model.
                while (TIniObject* old = copy->FindObjectOfType(u"Linked", u"Music"))
                    old->Detach() ? Free(old) : void();
                // Built at most once per call, for the first slide with linked audio, and kept for
                // the slides after it. When the caller passes a model, none is built.
                if (!soundtrack && !ownSoundtrack)
                    ownSoundtrack = TRef<TTrackList>::Adopt(slides->BuildSoundTracks());
                TTrackList* model = soundtrack ? soundtrack : ownSoundtrack.Get();
                TIniObject* linked = TIniObject::Create(copy, u"Linked", u"Music");
                // The callback picks the items by GUID, so that only sounds linked to this slide
                // are saved with it.
                model->SaveToIni(linked, [slide](TTrackFileList* t, int32_t item) {
                    return slide->IsLinkedItem(t->Items[size_t(item)].GUID);
                });
            }
            // Comes after the linked sounds are rebuilt, so the copy is searched in its final
            // form.
            CollectUsedClips(copy, projectTracks, clipTracks);
            CopySlideTransition(project, track, i, doc.Get());
        }
    }
    return doc;
}

bool CopySlides(TKovProject* project, TTrackList* soundtrack)
{
    TRef<TIniFile> doc = BuildSlidesClipboard(project, soundtrack);
    if (!doc)
        return false;
    CopyIniToClipboard(doc.Get(), kSlidesClipboardHeader);
    return true;
}

bool PasteSlides(TKovProject* project)
{
    auto doc = New<TIniFile>();
    if (!PasteIniFromClipboard(doc.Get(), kSlidesClipboardHeader))
        return false;
    return PasteSlidesFrom(project, doc.Get());
}

bool PasteSlidesFrom(TKovProject* project, TIniFile* doc)
{
    if (!TIniFile::FindSection(doc, u"Slide1"))
        return false;
    // Looking for the one number past the limit is enough. If it is missing, the loop over the
    // slides below ends there at the latest.
    if (doc->FindSectionNumbered(u"Slide", kMaxPastedSlides + 1))
        return false;  // more than a paste takes: refused whole rather than cut
    const UnicodeString source = doc->ReadString(u"Main", u"PathToProjectStore", u"");
    TIniSection* clipTracks = TIniFile::FindSection(doc, u"Tracks");
    const UnicodeString resources = project->GetResourcesFolder();

    // Transitions: entries the project lacks are copied, their files with them.
    {
        TRef<TKOVEffectManager> catalogue = CatalogueOver(doc);
        // Entries past the cap are left out, while too many slides refuse the whole paste.
        const int32_t entries = std::min(catalogue->StoredCount(), kMaxPastedTransitions);
        for (int32_t e = 0; e < entries; ++e) {
            TEffectProp* entry = catalogue->GetEffect(e);
            if (!entry || entry->IsReference())
                continue;
            // The entry's own spelling: its files go to a folder of that name.
            const UnicodeString name = entry->Obj ? entry->Obj->GetName() : entry->GetName();
            if (name.empty() || project->Effects->FindStoredEffect(name))
                continue;  // the project keeps its own entry of that name
            // Only a plain name may become a folder. An entry with another name is still added
            // below, but its references stay as they are.
            if (PlainFolderName(name)) {
                const UnicodeString folder = u"Transitions/" + name + u"/";
                auto remap = [&folder](const UnicodeString& rest) {
                    // For an entry "Fade", "Transitions/Fade/a.png" is kept, while "Images/a.png"
                    // becomes "Transitions/Fade/a.png". The size test asks for something after the
                    // folder part.
                    if (rest.size() > folder.size() && rest.compare(0, folder.size(), folder) == 0)
                        return rest;
                    return folder + ExtractFileName(rest);
                };
                for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
                    RebaseStoreReferences(entry->GetEffectObject(v, false), clipTracks, source,
                                          resources, remap);
            }
            // Copied after the re-basing, so that the project receives the new references.
            project->Effects->AddCustomEffect()->CopyFrom(entry, true);
        }
    }

    // All slides are built before the first is inserted, so they go in together and in clipboard
    // order.
    std::vector<TSlide*> pasted;
    for (int32_t n = 1;; ++n) {
        TIniSection* section = doc->FindSectionNumbered(u"Slide", n);
        if (!section)
            break;
        // Held by a TRef until it joins the list, so an exception on the way releases the
        // half-built slide.
        TRef<TSlide> slide = TSlide::CopyOf(project, section);
        TIniSection* own = slide->GetSection();
        // A missing or empty time gives 0, and a negative one is raised to 0: "3000" stays 3000,
        // "-500" becomes 0.
        const int32_t time = TIniList::ReadString(own, u"CopiedSlideTime", u"").empty()
                                 ? 0
                                 : std::max(0, TIniItem::GetInteger(
                                                   TIniList::FindKey(own, u"CopiedSlideTime"), 0));
        slide->SetDuration(time);
        // The key only carries the duration across the clipboard, so the pasted slide drops it
        // once it is read.
        if (TIniItem* key = TIniList::FindKey(own, u"CopiedSlideTime"))
            key->Detach() ? Free(key) : void();
        RebaseStoreReferences(own, clipTracks, source, resources, nullptr);
        RenewSlideGuids(slide.Get());
        TIniObject* music = nullptr;
        // Either the name or the value is enough for a match here, and the first match ends the
        // search.
        for (TIniObject* o = own->GetFirstObject(); o; o = own->GetNextObject(o))
            if (SameText(o->GetName(), u"Linked") || SameText(TIniItem::GetValue(o), u"Music")) {
                music = o;
                break;
            }
        if (music) {
            // Cloned before the original is freed. The clone is kept outside the slide's section
            // until its items join the project's soundtrack.
            auto copy = TRef<TIniObject>::Adopt(static_cast<TIniObject*>(music->Clone()));
            copy->SetName(u"Music");
            if (music->Detach())
                Free(music);
            // The items get new ids, and the slide is linked by the same new ids, so the two must
            // be set together.
            const UnicodeString ids = RenewMusicItemGUIDs(copy.Get());
            slide->SetLinkedAudio(ids);
            slide->LinkedMusic = copy.Detach();
        }
        pasted.push_back(slide.Detach());
    }
    if (pasted.empty())
        return false;

    // Done after the loops above, which resolve the transitions' and slides' references against
    // clipTracks.
    if (clipTracks)
        MergeClips(clipTracks, project->GetTracks(true));
    // The pasted slides' sounds join the project's soundtrack, linked by their new ids.
    for (TSlide* s : pasted) {
        if (!s->LinkedMusic)
            continue;
        TIniObject* target = project->GetMusicObject();
        TIniObject* linked = s->LinkedMusic;
        // Each round takes the first object again, so the loop relies on Add moving it out of
        // linked. A negative result stops it, and what remains is freed with linked.
        while (TIniObject* t = linked->GetFirstObject())
            if (target->Add(t) < 0)
                break;
        Free(linked);
        s->LinkedMusic = nullptr;
    }
    TSlides* slides = project->Slides;
    if (GetKovProgram()->TimelineLayout) {
        slides->InsertSlidesAtTime(pasted, slides->GetCurrentTime());
    } else {
        const int32_t current = slides->GetCurrentIndex();
        // With 10 slides, one selected and current index 3, the paste goes in at 3. With none or
        // several selected it goes in at 10, the end.
        const int32_t index =
            slides->GetSelectedCount() == 1 && current >= 0 ? current : slides->GetCount();
        slides->InsertSlides(pasted, index, true, true);
    }
    return true;
}

}  // namespace kov
