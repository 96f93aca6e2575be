// qxKovEffectSync - moving and reconciling entries between catalogues: assigning an entry to a
// slide, synchronising by revision, refreshing slides' copies, copying, duplicating, copying
// settings, pruning keys and stamping revisions.
#include "qxKovEffects.h"
#include "KovDocTransitionKeys.h"
#include "qxKovEffectData.h"
#include "qxKovEffectsPriv.h"
#include "qxCaseFolding.h"
#include "qxDateUtils.h"
#include "qxIni.h"
#include "qyClock.h"
#include "qyTypes.h"

namespace kov {

using effects::Fold;

namespace {

// A stand-alone scratch section, freed at the end of the scope.
TRef<TIniSection> NewScratchSection()
{
    return TRef<TIniSection>::Adopt(new TIniSection());
}

// After dst took src's keys: every variant section of dst is made again as a copy of src's
// section of the same variant id, in dst's own store of sections.
void TakeVariantSections(TEffectProp* dst, TEffectProp* src)
{
    // Expects dst's keys to be the new ones already, since the variants are listed from dst and
    // then looked up by id in both entries.
    if (dst->Owner->ReadOnly)
        return;
    const int32_t count = dst->GetVariantCount();
    for (int32_t i = 0; i < count; ++i) {
        TIniItem* key = dst->GetVariantSlide(i);
        const UnicodeString id = TIniItem::GetValue(key);
        if (id.empty())
            continue;
        TIniSection* from = src->GetEffectObjectByName(id, false);
        TIniSection* old = dst->GetEffectObjectByName(id, false);
        if (old && old == from)
            continue;  // one document: the section is already the newer one
        // The old section goes even when src has none for this id, so content of the replaced
        // revision does not stay behind the new keys.
        if (old)
            Free(old);
        if (!from)
            continue;
        if (TIniSection* to = dst->GetEffectObjectByName(id, true))
            to->Assign(from);
    }
}

// Reads the key from the entry's own object, not through the entry's GetValue.
UnicodeString OwnValue(TEffectProp* p, const UnicodeString& key)
{
    return TIniItem::GetValue(TIniList::FindKey(p->Obj, key));
}

}  // namespace

// Works in two stages: first this catalogue's own entry of that name is brought to src's revision,
// then the slide's entry is rewritten from src and linked to that name. A read-only catalogue
// stops before the slide's entry is written.
void TKOVEffectManager::SetSlideEffect(int32_t track, int32_t slide, TEffectProp* src,
                                       bool withVariants)
{
    if (!src)
        return;
    // A reference that leads nowhere is replaced by "default" from src's own catalogue; when that
    // is missing too, nothing changes.
    if (src->IsReference() && !src->Target()) {
        src = src->Owner->FindEffect(u"default");
        if (!src)
            return;
    }
    TEffectProp* source = src->Target();
    TEffectProp* own = FindEffect(src->GetName());
    // The revisions are compared as text for any difference, so an own entry with a newer revision
    // is replaced as well as one with an older revision.
    if (source && (!own || own->GetValue(DocKey::EffectRevision.Name) !=
                                  src->GetValue(DocKey::EffectRevision.Name))) {
        // Holds the user's check marks across CopyFrom. For an entry just added it stays empty.
        TRef<TIniSection> scratch = NewScratchSection();
        if (own)
            own->SaveCheckState(scratch.Get());
        else
            own = AddCustomEffect();
        if (own) {
            own->CopyFrom(source, true);
            own->LoadCheckState(scratch.Get());
        }
    }
    TEffectProp* p = GetSlideEffect(track, slide);
    if (!p || ReadOnly)
        return;
    // Name, smoothness and time are read before the slide's entry is cleared, and written back
    // after Assign has brought in src's keys.
    const UnicodeString name = src->GetName();
    const UnicodeString smoothline = src->GetValue(DocKey::EffectSmoothness.Name);
    // An entry given without a time of its own (its catalogue names none) takes this document's
    // default time: an empty time would read as a transition of no length.
    UnicodeString time = src->GetValue(DocKey::EffectTime.Name);
    if (time.empty())
        time = GetDefaultTimeText();
    p->ClearObject();
    p->Assign(src, withVariants);
    p->SetValue(DocKey::EffectRef.Name, name);
    // The project's default transition runs for the project's default time: a time of its own
    // would make it the default with an own time ("defowntime") to some readers and not to
    // others.
    if (Fold(name) != u"default")
        p->SetValue(DocKey::EffectTime.Name, time);
    else if (TIniItem* own = FindDocKey(p->Obj, DocKey::EffectTime))
        Free(own);
    p->SetValue(DocKey::EffectSmoothness.Name, smoothline);
    // The keys under the entry have been replaced, so the reference state is reset and the check
    // keys are reloaded before GetCheckState is asked.
    p->RefState = 0;
    p->ReloadCheckKeys();
    // A slide that was just given a transition should not end up with it unchecked.
    if (p->GetCheckState() == kEffectUnchecked)
        p->SetChecked(kEffectPartlyChecked);
    // Sent last, so whoever reacts to the notice sees the finished entry.
    Data->SlideChanged(track, slide);
}

// Entries are paired by name, and the one with the lower revision takes the other's content; equal
// revisions and entries found in one catalogue alone are left as they are. The result is a bit
// set: 1 when a changed, 2 when b changed, 3 for both. An entry at revision 5 in a and 3 in b is
// copied to b and adds 2.
int32_t TKOVEffectManager::SynchronizeEffects(TKOVEffectManager* a, TKOVEffectManager* b)
{
    if (!a || !b || a == b)
        return 0;
    int32_t result = 0;
    const int32_t count = a->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TEffectProp* ea = a->GetEffect(i);
        if (!ea)
            continue;
        TEffectProp* eb = b->FindEffect(ea->GetName());
        if (!eb)
            continue;
        const double ra = ea->GetRevision(), rb = eb->GetRevision();
        if (rb < ra) {
            eb->Assign(ea, false);
            // Has to follow Assign, because it lists the variants from the keys just taken over.
            TakeVariantSections(eb, ea);
            // The two directions differ on purpose of state: an entry updated in b ends unchecked,
            // while one updated in a gets its saved marks back.
            eb->SetChecked(kEffectUnchecked);
            result |= 2;
        } else if (ra < rb) {
            // The check state is kept by variant id, so checked variants stay checked.
            TRef<TIniSection> scratch = NewScratchSection();
            ea->SaveCheckState(scratch.Get());
            ea->Assign(eb, false);
            TakeVariantSections(ea, eb);
            ea->LoadCheckState(scratch.Get());
            result |= 1;
        }
    }
    return result;
}

// Revisions play no part here: an entry of the same name is overwritten even if newer, a missing
// one is added, and entries that dst alone has are kept.
void TKOVEffectManager::CopyEffects(TKOVEffectManager* src, TKOVEffectManager* dst,
                                    bool withVariants)
{
    if (!src || !dst || src == dst || dst->ReadOnly)
        return;
    const int32_t count = src->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TEffectProp* e = src->GetEffect(i);
        if (!e)
            continue;
        TEffectProp* d = dst->FindEffect(e->GetName());
        if (!d)
            d = dst->AddCustomEffect();
        if (d)
            d->CopyFrom(e, withVariants);
    }
}

void TKOVEffectManager::RefreshSlideEffects()
{
    const int32_t tracks = Data->GetTrackCount();
    for (int32_t track = 0; track < tracks; ++track) {
        const int32_t slides = GetSlideCount(track);
        for (int32_t slide = 0; slide < slides; ++slide) {
            TEffectProp* p = GetSlideEffect(track, slide);
            if (!p || !SameText(p->GetKind(), u"custom"))
                continue;
            TEffectProp* entry = FindEffect(p->GetName());
            // A strictly newer revision is needed, so slides already up to date are not rewritten
            // and send no notice.
            if (entry && entry->GetRevision() > p->GetRevision())
                RefreshSlideEffect(track, slide, entry);
        }
    }
}

void TKOVEffectManager::RefreshSlideEffect(int32_t track, int32_t slide, TEffectProp* entry)
{
    TEffectProp* p = GetSlideEffect(track, slide);
    if (!p || !entry || ReadOnly || entry == p)
        return;
    // Tested here as well because the method can be called without the loop above. Entry revision
    // 8 against 7 on the slide refreshes; 7 against 7 does nothing.
    if (!SameText(p->GetName(), entry->GetName()) || !(entry->GetRevision() > p->GetRevision()))
        return;
    // Check marks, time and smoothness belong to the slide and must be saved before the object is
    // overwritten below.
    TRef<TIniSection> checks = NewScratchSection();
    p->SaveCheckState(checks.Get());
    TRef<TIniSection> own = NewScratchSection();
    for (const char16_t* key : {DocKey::EffectTime.Name, DocKey::EffectSmoothness.Name}) {
        // A key the slide does not have is not saved, so the catalogue entry's value stands for it
        // after the refresh.
        if (TIniItem* item = TIniList::FindKey(p->Obj, key))
            TIniList::WriteString(own.Get(), key, TIniItem::GetValue(item));
    }
    const UnicodeString name = entry->GetName();
    p->Obj->Assign(entry->Obj);
    // Written after Assign, which replaced the slide's keys with the entry's own; this restores
    // the link by name.
    WriteDoc(p->Obj, DocKey::EffectRef, name);
    // The check keys must match the new object before the saved marks are loaded into them.
    p->ReloadCheckKeys();
    p->LoadCheckState(checks.Get());
    for (int32_t i = 0; i < own->Count(); ++i) {
        TIniItem* item = own->Items(i);
        // An empty saved value is skipped, leaving the one that came from the catalogue entry.
        if (item->IsKey() && !item->Name().IsEmpty() && !item->Value().IsEmpty())
            TIniList::WriteString(p->Obj, item->GetName(), TIniItem::GetValue(item));
    }
    Data->SlideChanged(track, slide);
}

// Copies the resource folder and the keys, then gives the copy's variants new ids and sections of
// their own. Returns null for a null entry, a reference without a target, or when no entry could
// be added.
TEffectProp* TKOVEffectManager::DuplicateEffect(TEffectProp* entry, const UnicodeString& caption)
{
    if (!entry)
        return nullptr;
    entry = entry->Target();
    if (!entry)
        return nullptr;
    const UnicodeString folderA = GetEffectFolder(entry->GetName());
    TEffectProp* created = entry->Owner->AddCustomEffect();
    if (!created)
        return nullptr;
    // The folder depends on the entry's name, which exists only once the new entry has been added.
    const UnicodeString folderB = GetEffectFolder(created->GetName());
    ImportEffectResourceFolder(folderA, folderB);
    created->Assign(entry, false);
    const int32_t count = created->GetVariantCount();
    for (int32_t i = 0; i < count; ++i) {
        TIniItem* key = created->GetVariantSlide(i);
        if (!key)
            continue;
        // Assign brought over the original's ids. Both entries live in one catalogue, so with the
        // same ids they would share variant sections, and editing one would change the other.
        const UnicodeString id = effects::NewGuidText();
        TIniItem::SetValue(key, id);
        TIniSection* dst = created->GetEffectObjectByName(id, true);
        if (!dst)
            continue;
        // Found by position, because the copy's key already carries the new id; both entries list
        // their variants in the same order. A variant without a section gets default content.
        if (TIniSection* src = entry->GetEffectObject(i, false))
            dst->Assign(src);
        else
            AddDefaultVariantContent(dst);
    }
    // Set last, since Assign brought the original's caption with the other keys.
    created->SetValue(DocKey::EffectCaption.Name, caption);
    return created;
}

// For a "custom" source the option fields and user property values are copied one by one. For
// other kinds the whole entry is copied, and dst's group and caption are put back afterwards.
// False is returned for a null argument alone.
bool TEffectProp::CopySettings(TEffectProp* src, TEffectProp* dst)
{
    if (!src || !dst)
        return false;
    // The stored entry says which fields exist; the values themselves are read from src.
    TEffectProp* t = src->StoredTarget();
    if (!t)
        t = src;
    if (SameText(src->GetKind(), u"custom")) {
        dst->SetValue(DocKey::EffectTime.Name, dst->GetValue(DocKey::EffectTime.Name));
        for (const UnicodeString& field : t->GetOptionFields())
            dst->SetValue(field, src->GetValue(field));
        TRef<TIniSection> defs = NewScratchSection();
        t->WriteUserProps(defs.Get());  // collects the ids of the user properties
        TIniObject* container = defs->FindObjectOfType(u"Container", u"Root");
        for (int32_t i = 0; container && i < container->Count(); ++i) {
            TIniItem* item = container->Items(i);
            const UnicodeString name = item->GetName();
            if (!item->IsKey() || name.empty())
                continue;
            const UnicodeString prefix = DocKey::EffectUserProp.Name;
            const size_t p = prefix.size();
            // A definition is the prefix followed directly by a digit; the prefix alone, or
            // followed by another character, is copied as a value. The size test must precede
            // name[p].
            if (name.size() > p && SameText(name.substr(0, p), prefix) && name[p] >= u'0' &&
                name[p] <= u'9')
                continue;  // a definition, not a value
            dst->SetValue(name, src->GetValue(name));
        }
        return true;
    }
    TIniItem* group = FindDocKey(dst->Obj, DocKey::EffectGroup);
    TIniItem* caption = FindDocKey(dst->Obj, DocKey::EffectCaption);
    // Presence is noted as flags, and the texts are copied out, because CopyFrom may replace the
    // keys these pointers refer to.
    const bool hadGroup = group != nullptr, hadCaption = caption != nullptr;
    const UnicodeString groupText = OwnValue(dst, DocKey::EffectGroup.Name);
    const UnicodeString captionText = OwnValue(dst, DocKey::EffectCaption.Name);
    dst->CopyFrom(src, false);
    // The lines below write to the object directly, so a read-only catalogue has to stop here.
    if (dst->Owner->ReadOnly)
        return true;
    // When dst had no group of its own, the one that came from src is removed, so a missing key
    // stays missing instead of becoming an empty one.
    if (hadGroup)
        WriteDoc(dst->Obj, DocKey::EffectGroup, groupText);
    else
        Free(FindDocKey(dst->Obj, DocKey::EffectGroup));
    if (hadCaption)
        WriteDoc(dst->Obj, DocKey::EffectCaption, captionText);
    else
        Free(FindDocKey(dst->Obj, DocKey::EffectCaption));
    return true;
}

// Names are matched without regard to case. An empty list keeps nothing, so the entry's object is
// emptied.
int32_t TEffectProp::RemoveKeysExcept(TEffectProp* entry, const std::vector<UnicodeString>& names)
{
    if (!entry)
        return 0;
    TRef<THashListIgnoreCase> kept = New<THashListIgnoreCase>(251);
    for (const UnicodeString& name : names)
        kept->GetOrAdd(name);
    int32_t removed = 0;
    // Runs from the end because freeing an item shortens the list; the items still to be visited
    // keep their positions.
    for (int32_t i = entry->Obj->Count(); i-- > 0;) {
        TIniItem* item = entry->Obj->Items(i);
        if (!kept->Exists(item->GetName())) {
            Free(item);
            ++removed;
        }
    }
    return removed;
}

TIniItem* TEffectProp::TouchRevision(TEffectProp* entry)
{
    if (!entry)
        return nullptr;
    TEffectProp* target = entry;
    // For a local entry the stamp goes to the stored entry of the same name, and to the entry
    // itself when there is none.
    if (entry->IsLocal()) {
        if (TEffectProp* stored = entry->Owner->FindStoredEffect(entry->GetName()))
            target = stored;
    }
    TSystemTime now;
    GetSystemTimeRec(now);
    TIniItem* item = TIniList::ForceKey(target->Obj, DocKey::EffectRevision.Name);
    // The time is stored as a number, so a later stamp is greater and wins the revision
    // comparisons made when catalogues are synchronised or slides refreshed.
    item->SetFloat(SystemTimeToDateTime(now));
    return item;
}

}  // namespace kov
