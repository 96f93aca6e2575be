// qxKovEffects - the transition catalogue: entries, slide transitions, variants, check state
// and the copying and merging of entries between catalogues.
//
// A catalogue (TKOVEffectManager) sits on one INI document reached through its data source:
// the store, the user's catalogue or a project. It lists the entries of the root object block
// by index and name, adds the virtual entries "default", "defowntime" and "quick", wraps each
// entry in a TEffectProp, and reads and writes each slide's transition object with its time.
// Not the renderers: the show engine picks those from the entries it gets here. No locks: a
// catalogue, its entries and its document are used by one thread at a time, and every project
// and show source holds a catalogue of its own.
//
// Ownership: the catalogue owns its data source, its cached entries and its virtual entries;
// the entries it returns are borrowed and stay valid until ClearCache or the catalogue's end.
// Entries hold one reference on their INI object. Names of entries compare without case, by
// the system's Unicode folding.
#pragma once
#include "SysObj.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TEffectManagerData;
class TIniItem;
class TIniList;
class TIniObject;
class TIniSection;
class TKOVEffectManager;
class TObjectList;
namespace effects {
struct TCachedKey;
}

// Option keys whose lengths multiply past this give an entry no variants; so do more option
// fields, or a longer field list, than these (every walk over the variants costs variants x
// fields).
inline constexpr int64_t kMaxEffectVariants = 65536;
inline constexpr int32_t kMaxOptionFields = 64;
inline constexpr size_t kMaxOptionFieldText = 4096;

// Check states.
inline constexpr int32_t kEffectUnchecked = 0;
inline constexpr int32_t kEffectPartlyChecked = 1;
inline constexpr int32_t kEffectChecked = 2;

// The path with its macros expanded ("%effects%"), through the transitions seam
// (TransitionsSeam.h); empty when it names nothing.
UnicodeString ExpandEffectPath(const UnicodeString& path);
// Brings the resource folder source (an entry's folder, may be written with macros) into the
// folder target, through the transitions seam.
void ImportEffectResourceFolder(const UnicodeString& source, const UnicodeString& target);

// "%effects%\effectstore.ini" and "%effects%\effectuser.ini", expanded.
UnicodeString GetEffectStoreFileName();
UnicodeString GetUserEffectsFileName();

// One entry of a catalogue: a stored entry, a virtual entry or a slide's transition object
// (a reference, kind "AnEffect", naming another entry in its key "ref").
class TEffectProp : public TRefObject {
public:
    // Takes a reference on obj.
    TEffectProp(TIniObject* obj, TKOVEffectManager* owner);

    int32_t RefState = 0;  // 0 not known, 1 reference, -1 not
    TKOVEffectManager* Owner;
    TIniObject* Obj;

    void Dispose() override;
    // The variant section of variant index; with create a missing one is made with the default
    // content. Nil when the variant has no variant key. Borrowed from the document.
    virtual TIniSection* GetEffectObject(int32_t index, bool create);
    // Section "effect_" + id, made empty when missing and create is set.
    virtual TIniSection* GetEffectObjectByName(const UnicodeString& id, bool create);
    virtual int32_t GetTime();
    // This object gets a copy of every item of src's object (keeping its own name and type);
    // with variants, src's variant sections are copied over this entry's of the same index.
    virtual void Assign(TEffectProp* src, bool withVariants);
    virtual void Save();  // nothing here; user entries write their source file
    // Writes the background keys of the entry into section.
    virtual void WriteBackground(TIniList* section);
    virtual void SetNameAndKind(const UnicodeString& name, const UnicodeString& kind);

    bool IsReference();
    bool IsLocal();
    // Case-folded; for a reference its "ref". Valid until the entry's next call.
    const UnicodeString& GetName();
    const UnicodeString& GetKind();  // valid until the entry's next call
    // The stored or virtual entry a reference names (never itself a reference: a reference to
    // a reference counts as missing); this entry when it is no reference; nil when missing.
    TEffectProp* Target();
    // The stored entry a reference names, under the same rule; this entry when no reference.
    TEffectProp* StoredTarget();

    TIniItem* FindValueItem(const UnicodeString& key, bool create);
    UnicodeString GetValue(const UnicodeString& key);
    bool SetValue(const UnicodeString& key, const UnicodeString& text);
    int32_t GetStdIndex();
    void CopyFrom(TEffectProp* src, bool withVariants);
    void ClearObject();
    double GetRevision();  // "revision" as a number, 0 when missing or unreadable

    // Variants and check state.
    std::vector<UnicodeString> GetOptionFields();
    int32_t GetVariantCount();
    TIniItem* GetVariantSlide(int32_t index);
    std::vector<UnicodeString> GetCheckKeys();
    int32_t GetCheckState();
    bool IsChecked() { return GetCheckState() != kEffectUnchecked; }
    void SetChecked(int32_t state);
    void Uncheck() { SetChecked(kEffectUnchecked); }
    bool IsVariantChecked(int32_t index);
    void SaveCheckState(TIniList* section);
    void LoadCheckState(TIniList* section);
    // A stand-alone copy of the variant section for the renderer, with the user properties and
    // the background; nil when the variant has no key. The caller owns it.
    TRef<TIniSection> CreateEffectIni(int32_t index);
    void WriteUserProps(TIniList* section);

    // Src's settings into dst, dst keeping its identity; true when both are given.
    static bool CopySettings(TEffectProp* src, TEffectProp* dst);
    // Frees every item of the entry's own object whose name is not among names (ignoring
    // case); the number freed.
    static int32_t RemoveKeysExcept(TEffectProp* entry, const std::vector<UnicodeString>& names);
    // Sets "revision" to now (UTC); the catalogue's stored entry of the same name for a local
    // entry. The revision item, nil for a nil entry.
    static TIniItem* TouchRevision(TEffectProp* entry);

    // Reads the check keys again (after the entry's keys were replaced).
    void ReloadCheckKeys();

protected:
    // Writes a key of the own object unless the catalogue is read-only.
    void SetOwn(const UnicodeString& key, const UnicodeString& text);
    bool CatalogueReadOnly();

private:
    // What the engine's repeated lookups read, checked against the document on every use
    // (the items it holds are counted, so a removed item is seen as gone, never freed).
    struct TPropCache;
    // The cache is made inside the entry (its size is checked where it is defined): a project
    // makes an entry for every slide, and this saves each of them an allocation.
    static constexpr size_t kPropCacheBytes = 320;
    alignas(8) unsigned char FCacheSpace[kPropCacheBytes];
    TPropCache* FCache = nullptr;  // in FCacheSpace once made
    TPropCache& Cache();
    TIniItem* FindCheckedItem();  // the own "checked" key
    // The keys whose values tell the check state ("key" of the entry, or of the entry a
    // reference names), read when first asked for: the engine makes an entry for every slide
    // and most are never asked.
    const std::vector<UnicodeString>& CheckKeys();
    std::vector<UnicodeString> FCheckKeys;
    bool FCheckKeysRead = false;
};

// The default content of a new variant section: two image objects over the effect buffers.
void AddDefaultVariantContent(TIniList* section);
// The object a slide section's transition is read from (GetSlideEffect's: the last object named
// "TheEffect"); nil when it has none.
TIniObject* FindSlideEffectObject(TIniSection* section);

class TKOVEffectManager : public TRefObject {
public:
    // Takes over data (assertion "There is no IniFile for EffectRuller" when nil).
    explicit TKOVEffectManager(TEffectManagerData* data);

    std::vector<TEffectProp*> Props;
    std::vector<std::vector<TEffectProp*>> SlideProps;
    TEffectProp* DefaultProp = nullptr;
    TEffectProp* DefOwnTimeProp = nullptr;
    TEffectProp* QuickProp = nullptr;
    TEffectManagerData* Data;
    bool ReadOnly = false;
    bool VirtualEntries = true;
    UnicodeString Id;

    void Dispose() override;
    virtual int32_t GetSlideCount(int32_t track);
    virtual int32_t GetScreenWidth();
    virtual int32_t GetScreenHeight();
    // A new entry object for obj; the caller holds its birth reference.
    virtual TEffectProp* CreateEffectProp(TIniObject* obj);
    virtual void Changed();
    virtual void ClearCache();
    virtual bool DeleteEffect(TEffectProp* prop);

    int32_t GetCount();
    int32_t CountEntries(bool withVirtual);
    int32_t StoredCount();
    TEffectProp* GetEffect(int32_t index);
    TEffectProp* FindEffect(const UnicodeString& name);
    // The stored entry of that name, nil when none.
    TEffectProp* FindStoredEffect(const UnicodeString& name);
    TEffectProp* GetVirtualEffect(const UnicodeString& name);  // nil for other names
    int32_t IndexOfName(const UnicodeString& name);
    int32_t IndexOfEffect(TEffectProp* prop);
    bool IsVirtualIndex(int32_t index);
    TIniObject* GetRootObject();
    UnicodeString GetDefaultTimeText();
    int32_t GetDefaultTime();
    void SetDefaultTime(const UnicodeString& text);
    // Whether an entry of the document is checked (the pool of "default" slides); a check on
    // a virtual entry does not count.
    bool HasCheckedEffect();
    TEffectProp* AddCustomEffect();
    TEffectProp* GetSlideEffect(int32_t track, int32_t slide);
    // GetSlideEffect(track, slide)->GetTime(), 0 without an entry; the default time for a
    // negative slide. A slide whose entry is not made yet and whose transition object names
    // its entry in plain ASCII is read where it lies, without making the entry (a show asks
    // every slide's time once when it opens).
    int32_t GetSlideEffectTime(int32_t track, int32_t slide);
    // Whether the slide's entry is of kind "custom" (ignoring case); false without an entry.
    // Read without making the entry under the same rule as GetSlideEffectTime.
    bool IsCustomSlideEffect(int32_t track, int32_t slide);
    // GetSlideEffectTime and IsCustomSlideEffect of slides 0 .. count - 1 of track, the
    // slides' sections found together.
    std::vector<int32_t> GetSlideEffectTimes(int32_t track, int32_t count);
    std::vector<uint8_t> GetCustomSlideEffects(int32_t track, int32_t count);
    void SetSlideEffectTime(int32_t track, int32_t slide, int32_t ms);
    UnicodeString GetBasePath();
    void SetBasePath(const UnicodeString& path);
    UnicodeString GetEffectFolder(const UnicodeString& name);

    // Copying and merging.
    void SetSlideEffect(int32_t track, int32_t slide, TEffectProp* src, bool withVariants);
    // Bit 1: a was updated; bit 2: b was updated.
    static int32_t SynchronizeEffects(TKOVEffectManager* a, TKOVEffectManager* b);
    static void CopyEffects(TKOVEffectManager* src, TKOVEffectManager* dst, bool withVariants);
    void RefreshSlideEffects();
    void RefreshSlideEffect(int32_t track, int32_t slide, TEffectProp* entry);
    TEffectProp* DuplicateEffect(TEffectProp* entry, const UnicodeString& caption);

private:
    friend class TEffectProp;
    TEffectProp* MakeVirtual(const UnicodeString& name, const UnicodeString& group);
    // GetEffect of a stored index, with the root's object list at hand.
    TEffectProp* StoredEffectAt(TObjectList* objects, int32_t index);
    // GetVirtualEffect of a name already folded.
    TEffectProp* VirtualEffectFolded(const UnicodeString& folded);
    // Whether track and slide name a slide whose entry is not made yet.
    bool SlideEntryMissing(int32_t track, int32_t slide);
    bool SlideEntryMade(int32_t track, int32_t slide) const;  // no range check
    // A slide reference's time and whether its kind is "custom", read without an entry; false
    // when only the entry can tell.
    bool ReferenceTime(TIniObject* obj, int32_t& ms);
    // root is GetRootObject(); rootMayHoldCustom false when none of its entries is custom.
    bool ReferenceIsCustom(TIniObject* obj, TIniObject* root, bool rootMayHoldCustom,
                           bool& custom);
    // The sections of slides 0 .. count - 1 (no further than the slide count).
    std::vector<TIniSection*> SlideSectionsUpTo(int32_t track, int32_t count);
    int32_t FCheckedIndex = -1;  // the entry that last made HasCheckedEffect true
    effects::TCachedKey* FDefaultTime = nullptr;  // the root's "time"
};

// A user catalogue (qxKovUserEffects.h) over data, which it takes over; its base folder is
// folder, or (the first) that of GetUserEffectsFileName. The caller owns the result.
TKOVEffectManager* CreateUserEffectManager(TEffectManagerData* data);
TKOVEffectManager* CreateUserEffectManagerAt(TEffectManagerData* data, const UnicodeString& folder);

}  // namespace kov
