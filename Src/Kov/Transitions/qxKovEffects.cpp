// qxKovEffects - the transition catalogue: entries, slide transitions and times.
#include "qxKovEffects.h"
#include "KovDocTransitionKeys.h"
#include "TransitionsSeam.h"
#include "qxKovEffectData.h"
#include "qxKovEffectsPriv.h"
#include "qxCaseFolding.h"
#include "qxDateUtils.h"
#include "qxFileCopyUtils.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace kov {

// A path function set in the seam takes the place of the usual expansion, which moves both effect
// file names below along with it.
UnicodeString ExpandEffectPath(const UnicodeString& path)
{
    const TTransitionsSeam& seam = TransitionsSeam().Get();
    return seam.ExpandPath ? seam.ExpandPath(path) : ExpandPath(path);
}

void ImportEffectResourceFolder(const UnicodeString& source, const UnicodeString& target)
{
    const TTransitionsSeam& seam = TransitionsSeam().Get();
    // The seam receives the paths unexpanded; only the direct copy expands them. A source folder
    // that does not exist is passed over without an error.
    if (seam.ImportResourceFolder) {
        seam.ImportResourceFolder(source, target);
        return;
    }
    const UnicodeString from = ExpandEffectPath(source);
    if (DirectoryExists(from))
        CopyFolderTree(from, ExpandEffectPath(target), false, true, true);
}

namespace effects {

// Gives the form in which names are compared and looked up. Positions count from 1, so the call
// covers the whole string, and an empty string passes a length of 0.
UnicodeString Fold(const UnicodeString& s)
{
    return FoldCasePart(s, 1, int32_t(s.size()));
}

UnicodeString FoldBytes(const TByteString& bytes)
{
    // Names are ASCII nearly always: lowered as they are widened, without a second string.
    const uint8_t* p = bytes.Data();
    const int32_t n = bytes.Length();
    UnicodeString s(size_t(n), u'\0');
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        // One byte outside ASCII drops the work done so far and folds the whole name as Unicode,
        // since such a character cannot be lowered byte by byte.
        if (b >= 0x80)
            return Fold(bytes.ToUnicode());
        // The unsigned subtraction tests both ends of the range at once: 'A' gives 0, 'Z' gives
        // 25, and '@' wraps round to 255. 'Q' (81) gives 16, so it becomes 113, 'q'.
        s[size_t(i)] = char16_t(uint8_t(b - 'A') < 26 ? b + 32 : b);
    }
    return s;
}

// Empty pieces are dropped but blanks are kept: "a,,b," gives "a" and "b", while "a, b" gives "a"
// and " b". An empty text gives no names.
std::vector<UnicodeString> SplitNames(const UnicodeString& text, char16_t separator)
{
    std::vector<UnicodeString> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == UnicodeString::npos)
            end = text.size();
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

UnicodeString NewGuidText()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

UnicodeString ItemValue(TIniList* list, const UnicodeString& key)
{
    return TIniItem::GetValue(TIniList::FindKey(list, key));
}

// Anything that is not one whole finite number counts as revision 0, the same as a missing
// revision. "1.5" gives 1.5, while "1.5b" and "1,5" give 0. std::from_chars ignores the locale, so
// the result does not depend on the user's decimal separator.
double RevisionOf(const UnicodeString& text)
{
    const UnicodeString t = Trim(text);
    if (t.empty() || t.size() > 64)
        return 0;
    std::string ascii;
    for (char16_t c : t) {
        // Refused before the cast: cutting a wide character down to a char could turn it into a
        // digit.
        if (c > 0x7F)
            return 0;
        ascii += char(c);
    }
    double x = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), x);
    // The isfinite test is needed because from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(x))
        return 0;
    return x;
}

}  // namespace effects

using effects::Fold;



namespace {

// The name of a slide's transition object.
constexpr char16_t kSlideEffectName[] = u"TheEffect";

// What a reference's "ref" names, read as stored. The virtual names are ASCII; a name with
// other characters could fold onto one of them, so it is left to the entry's own reading.
enum class TRefName { Other, Default, DefOwnTime, Quick, NotAscii };

TRefName ClassifyRef(const TByteString& ref)
{
    const uint8_t* p = ref.Data();
    const int32_t n = ref.Length();
    // Ten characters hold the longest name looked for, "defowntime". Longer text is still read to
    // its end, so that a late byte of 0x80 or above gives NotAscii and not Other.
    char low[10];
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b >= 0x80)
            return TRefName::NotAscii;
        if (i < int32_t(sizeof low))
            low[i] = char(uint8_t(b - 'A') < 26 ? b + 32 : b);
    }
    // Must come before the view is built, because only the first ten bytes were stored. An empty
    // "ref" passes this test and ends as Other.
    if (n > int32_t(sizeof low))
        return TRefName::Other;
    const std::string_view name(low, size_t(n));
    return name == "default"      ? TRefName::Default
           : name == "defowntime" ? TRefName::DefOwnTime
           : name == "quick"      ? TRefName::Quick
                                  : TRefName::Other;
}

// Whether bytes are ASCII and equal word (lower case) ignoring case; nullopt when they hold
// other bytes.
std::optional<bool> AsciiSameText(const TByteString& bytes, std::string_view word)
{
    const uint8_t* p = bytes.Data();
    const int32_t n = bytes.Length();
    // Starting with the length test also guards word[i] below: with unequal lengths, word is not
    // indexed at all. The loop still runs on after a mismatch, as a later byte of 0x80 or above
    // has to give nullopt.
    bool same = size_t(n) == word.size();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b >= 0x80)
            return std::nullopt;
        if (same && char(uint8_t(b - 'A') < 26 ? b + 32 : b) != word[size_t(i)])
            same = false;
    }
    return same;
}

}  // namespace

namespace effects {

bool IsReferenceType(const TByteString& type)
{
    // "AnEffect" in any case, read as bytes. Every byte of it is a letter, so setting the 0x20
    // bit (lower case) matches exactly that letter in either case and nothing else.
    if (type.Length() != 8)
        return false;
    // Both sides are loaded by memcpy, so the comparison holds for either byte order and for data
    // at any address.
    uint64_t bytes, word;
    std::memcpy(&bytes, type.Data(), 8);
    std::memcpy(&word, "aneffect", 8);
    return (bytes | 0x2020202020202020ull) == word;
}

// Whether a stored name is exactly name (the names asked for are ASCII; a name stored in
// another case is found again by the lookup).
bool SameName(const TByteString& stored, std::u16string_view name)
{
    if (size_t(stored.Length()) != name.size())
        return false;
    const uint8_t* p = stored.Data();
    for (size_t i = 0; i < name.size(); ++i)
        if (char16_t(p[i]) != name[i])
            return false;
    return true;
}

// A key item of a list remembered by pointer and position, and the bytes its value had when it
// was read. Nothing is held: the item counts as the same only while the list still has that
// very pointer at that position under that name, so a freed item is never touched.
struct TCachedKey {
    TIniItem* Item = nullptr;
    int32_t Index = -1;
    TByteString Bytes;
    bool Known = false;  // Bytes were read from Item

    TIniItem* Get(TIniList* list, std::u16string_view name)
    {
        // The order of the tests matters: the pointer is compared with what the list holds now
        // before Item->Name() reads through it. A key that was not found is not remembered as
        // absent, so it is searched for again on each call.
        if (Item && Index >= 0 && Index < list->Count() && list->Items(Index) == Item &&
            SameName(Item->Name(), name))
            return Item;
        // The item may be another one now, so the bytes recorded earlier no longer count and the
        // next Unchanged answers false.
        Known = false;
        Item = TIniList::FindKey(list, name);
        Index = Item ? Item->Index() : -1;
        return Item;
    }
    // Whether the value is the one read last time; records it when not.
    bool Unchanged(TIniItem* item)
    {
        // A missing item is recorded as empty bytes, so a key that is absent and one with an empty
        // value look alike here.
        const TByteString now = item ? item->Value() : TByteString();
        if (Known && now.SameBytes(Bytes) && now.Length() == Bytes.Length())
            return true;
        Bytes = now;
        Known = true;
        return false;
    }
};

}  // namespace effects

using effects::TCachedKey;

// Answers an entry has worked out before, each kept with the bytes or pointers it was derived
// from. Every use compares those with the present document, so an edit made behind the entry's
// back is noticed without any notification.
struct TEffectProp::TPropCache {
    TCachedKey Ref;            // "ref" of a reference
    TByteString NameBytes;     // the object's name as last folded
    bool NameKnown = false;
    UnicodeString Name;
    // The stored entry a reference resolves to, and what it was resolved against.
    TIniObject* TargetRoot = nullptr;
    // Compared along with the root pointer: adding or removing an entry changes the count and
    // forces a new lookup.
    int32_t TargetRootCount = -1;
    TByteString TargetRefBytes;
    TIniObject* TargetObj = nullptr;  // not held; nil: resolved to nothing stored
    int32_t TargetIndex = -1;         // its position among the root's object blocks
    TByteString TargetType;           // its type when resolved
    bool TargetIsReference = false;   // the name found a stored reference: counts as missing
    bool TargetKnown = false;
    TByteString KindBytes;
    bool KindKnown = false;
    // Tells which of two sources KindBytes came from, the "ref" or an entry's type; a change of
    // source refreshes Kind.
    bool KindFromRef = false;  // Kind is the "ref" text, not a stored entry's type
    UnicodeString Kind;
    TCachedKey Time;     // a reference's own "time"
    TCachedKey Checked;  // "checked" of an entry without check keys
};

// The cache is built on first use in storage inside the entry itself, without a separate
// allocation. It must therefore be destroyed by an explicit destructor call in Dispose, not by
// delete.
TEffectProp::TPropCache& TEffectProp::Cache()
{
    // Stops the build when a new field makes the cache larger than the space reserved for it;
    // kPropCacheBytes then has to grow too.
    static_assert(sizeof(TPropCache) <= kPropCacheBytes && alignof(TPropCache) <= 8);
    if (!FCache)
        FCache = new (FCacheSpace) TPropCache();
    return *FCache;
}

// Looks in the entry's own object only and does not follow a reference, which is why GetCheckState
// uses it for catalogue entries alone.
TIniItem* TEffectProp::FindCheckedItem()
{
    return Cache().Checked.Get(Obj, DocKey::EffectChecked.Name);
}

UnicodeString GetEffectStoreFileName()
{
    return ExpandEffectPath(u"%effects%/effectstore.ini");
}

UnicodeString GetUserEffectsFileName()
{
    return ExpandEffectPath(u"%effects%/effectuser.ini");
}

// ---- TEffectProp: names, kinds and values ----

TEffectProp::TEffectProp(TIniObject* obj, TKOVEffectManager* owner) : Owner(owner), Obj(obj)
{
    // The entry takes its own reference to the object, given back in Dispose, so the object
    // outlives its removal from the catalogue while an entry still wraps it.
    KOV_ASSERT(obj != nullptr && owner != nullptr);
    TRefObject::AddRef(obj);
}

void TEffectProp::Dispose()
{
    if (FCache)
        FCache->~TPropCache();
    FCache = nullptr;
    // The field is cleared before the reference is given back, so nothing run by Free can reach
    // the object through this entry.
    TIniObject* obj = Obj;
    Obj = nullptr;
    Free(obj);
    TRefObject::Dispose();
}

bool TEffectProp::CatalogueReadOnly()
{
    return Owner->ReadOnly;
}

// A reference uses the check keys of its target, or the single key "checked" when it has no
// target. A catalogue entry that lists none gets an empty list and is handled by its plain flag.
// The result is kept until the next call, so SetNameAndKind, Assign and CopyFrom call this again
// after changing the entry.
void TEffectProp::ReloadCheckKeys()
{
    if (IsReference()) {
        TEffectProp* target = Target();
        FCheckKeys =
            target ? effects::SplitNames(
                         effects::ItemValue(target->Obj, DocKey::EffectCheckKeys.Name), u',')
                   : std::vector<UnicodeString>{DocKey::EffectChecked.Name};
    } else {
        FCheckKeys =
            effects::SplitNames(effects::ItemValue(Obj, DocKey::EffectCheckKeys.Name), u',');
    }
    FCheckKeysRead = true;
}

const std::vector<UnicodeString>& TEffectProp::CheckKeys()
{
    if (!FCheckKeysRead)
        ReloadCheckKeys();
    return FCheckKeys;
}

bool TEffectProp::IsReference()
{
    // 0 means not yet known, 1 a reference, -1 a catalogue entry. Code that can change the
    // object's type has to set it back to 0, as SetNameAndKind does.
    if (RefState == 0)
        RefState = effects::IsReferenceType(Obj->Value()) ? 1 : -1;
    return RefState == 1;
}

bool TEffectProp::IsLocal()
{
    return effects::ItemValue(Obj, u"islocal") == u"1";
}

// For a reference this is the folded "ref", the name of the entry it points to, and not the name
// of the slide's object. The result refers into the cache and changes with it, so copy it before
// altering the entry.
const UnicodeString& TEffectProp::GetName()
{
    TPropCache& c = Cache();
    if (IsReference()) {
        TIniItem* ref = c.Ref.Get(Obj, DocKey::EffectRef.Name);
        // Unchanged stands first because it also records the new bytes; behind a short-circuited
        // test it could be skipped.
        if (!c.Ref.Unchanged(ref) || !c.NameKnown) {
            c.Name = effects::FoldBytes(TIniItem::GetRawValue(ref));
            c.NameKnown = true;
        }
        c.NameBytes = TByteString();
        return c.Name;
    }
    // Forgets the "ref" bytes, so that an entry that later turns into a reference folds its name
    // anew instead of keeping the object's.
    c.Ref.Known = false;
    const TByteString& name = Obj->Name();
    if (!c.NameKnown || !name.SameBytes(c.NameBytes) || name.Length() != c.NameBytes.Length()) {
        c.NameBytes = name;
        c.Name = effects::FoldBytes(name);
        c.NameKnown = true;
    }
    return c.Name;
}

TEffectProp* TEffectProp::StoredTarget()
{
    if (!IsReference())
        return this;
    // One step only: a stored block that is itself a reference counts as missing. It is
    // tested on the block before any entry is made for it, so that no lookup recurses.
    TPropCache& c = Cache();
    TIniObject* root = Owner->GetRootObject();
    TObjectList* objects = root->ObjectList();
    const int32_t rootCount = TObjectList::GetCount(objects);
    TIniItem* refItem = c.Ref.Get(Obj, DocKey::EffectRef.Name);
    const TByteString refBytes = refItem ? refItem->Value() : TByteString();
    // An earlier answer is reused while the root, its number of entries and the "ref" bytes are
    // the same and the found block still stands at its old position. That check only compares
    // pointers, so a block that was freed is not read.
    const bool same = c.TargetKnown && c.TargetRoot == root && c.TargetRootCount == rootCount &&
                      refBytes.SameBytes(c.TargetRefBytes) &&
                      refBytes.Length() == c.TargetRefBytes.Length() &&
                      (!c.TargetObj || TObjectList::GetObject(objects, c.TargetIndex) == c.TargetObj);
    if (!same) {
        c.TargetObj = nullptr;
        c.TargetIndex = -1;
        c.TargetRoot = root;
        c.TargetRootCount = rootCount;
        c.TargetRefBytes = refBytes;
        c.TargetKnown = true;
        // Names compare ignoring case: the folded name finds the same block.
        TIniObject* obj = refBytes.IsEmpty() ? nullptr : root->FindObject(GetName());
        // Set for any block found and taken back when the block is a proper entry. What remains
        // true is a name that leads to another reference, which Target must not replace with a
        // virtual entry.
        c.TargetIsReference = obj != nullptr;
        if (obj && !effects::IsReferenceType(obj->Value())) {
            c.TargetIsReference = false;
            c.TargetObj = obj;
            c.TargetIndex = obj->ObjectIndex();
            c.TargetType = obj->Value();
        }
    }
    if (!c.TargetObj)
        return nullptr;
    // Reached only when the block is known to be in place, so reading its type is valid. A changed
    // type can have turned the entry into a reference, which then gives nil.
    const TByteString& type = c.TargetObj->Value();
    if (type.Length() != c.TargetType.Length() || !type.SameBytes(c.TargetType)) {
        c.TargetKnown = false;  // its type changed: resolve again next time
        return effects::IsReferenceType(type) ? nullptr
                                              : Owner->StoredEffectAt(objects, c.TargetIndex);
    }
    return Owner->StoredEffectAt(objects, c.TargetIndex);
}

// Resolves a slide's reference in a fixed order: the stored entry first, then a virtual one if the
// manager offers them. Nil means that the name leads nowhere or to another reference. A catalogue
// entry is its own target.
TEffectProp* TEffectProp::Target()
{
    if (!IsReference())
        return this;
    if (TEffectProp* stored = StoredTarget())
        return stored;
    // Valid only after StoredTarget has run, because that call fills the flag.
    if (Cache().TargetIsReference)
        return nullptr;  // a reference to a reference
    return Owner->VirtualEntries ? Owner->VirtualEffectFolded(GetName()) : nullptr;
}

// A reference has the type of the stored entry it names; with none, its kind is the "ref" text. A
// slide set to "default" thus has the kind "default", which SetSlideEffectTime relies on. The text
// keeps its stored case, so callers fold it or use SameText.
const UnicodeString& TEffectProp::GetKind()
{
    TPropCache& c = Cache();
    TIniObject* from = Obj;
    TEffectProp* stored = nullptr;
    if (IsReference()) {
        stored = StoredTarget();
        if (!stored) {
            // The kind is the "ref" text itself.
            TIniItem* ref = c.Ref.Get(Obj, DocKey::EffectRef.Name);
            const TByteString bytes = ref ? ref->Value() : TByteString();
            if (!c.KindKnown || !c.KindFromRef || !bytes.SameBytes(c.KindBytes) ||
                bytes.Length() != c.KindBytes.Length()) {
                c.KindBytes = bytes;
                c.Kind = TIniItem::GetValue(ref);
                c.KindKnown = true;
                c.KindFromRef = true;
            }
            return c.Kind;
        }
        from = stored->Obj;
    }
    const TByteString& type = from->Value();
    if (!c.KindKnown || c.KindFromRef || !type.SameBytes(c.KindBytes) ||
        type.Length() != c.KindBytes.Length()) {
        c.KindBytes = type;
        // The stored entry has its kind's text already: slides naming the same entry share it.
        c.Kind = stored ? stored->GetKind() : TIniItem::GetValue(from);
        c.KindKnown = true;
        c.KindFromRef = false;
    }
    return c.Kind;
}

// A catalogue entry has no transition time of its own: "time" is looked up in the root, where all
// entries share it. Other keys, and every key of a reference, are looked up in the object itself.
TIniItem* TEffectProp::FindValueItem(const UnicodeString& key, bool create)
{
    if (!IsReference()) {
        const UnicodeString timeKey = DocKey::EffectTime.Name;
        const bool isTime = create ? key == timeKey : SameText(key, timeKey);
        if (isTime) {
            TIniList* root = Obj->Parent();
            if (!root)
                return nullptr;  // a virtual entry has no time of its own
            return create ? TIniList::ForceKey(root, timeKey) : TIniList::FindKey(root, timeKey);
        }
    }
    return create ? TIniList::ForceKey(Obj, key) : TIniList::FindKey(Obj, key);
}

// For a reference the first place that has the key wins: the slide's object, the stored entry,
// then the root. The caption is the exception and comes from the target alone. A slide without its
// own "time" and without a stored entry thus reads the root's "time".
UnicodeString TEffectProp::GetValue(const UnicodeString& key)
{
    if (IsReference()) {
        if (SameText(key, DocKey::EffectCaption.Name)) {
            TEffectProp* target = Target();
            return target ? target->GetValue(key) : UnicodeString();
        }
        // Tests for the key and not for its text, so an empty value on the slide still hides the
        // entry's.
        if (TIniItem* own = TIniList::FindKey(Obj, key))
            return TIniItem::GetValue(own);
        if (TEffectProp* stored = StoredTarget())
            return stored->GetValue(key);
        return effects::ItemValue(Owner->GetRootObject(), key);
    }
    if (SameText(key, DocKey::EffectTime.Name)) {
        // The virtual "defowntime" entry lies outside the root and has no parent to read from, so
        // it asks the manager for the default time.
        if (GetName() == u"defowntime")
            return Owner->GetDefaultTimeText();
        return Obj->Parent() ? effects::ItemValue(Obj->Parent(), DocKey::EffectTime.Name)
                             : UnicodeString();
    }
    return effects::ItemValue(Obj, key);
}

bool TEffectProp::SetValue(const UnicodeString& key, const UnicodeString& text)
{
    if (CatalogueReadOnly())
        return false;
    if (IsReference()) {
        // Caption and group belong to the catalogue entry, so they are written there as well as on
        // the slide. Any other key set through a reference stays with the slide and does not
        // affect others using the same entry.
        if (SameText(key, DocKey::EffectCaption.Name) || SameText(key, DocKey::EffectGroup.Name)) {
            if (TEffectProp* stored = StoredTarget())
                stored->SetValue(key, text);
        }
        TIniItem::SetValue(TIniList::ForceKey(Obj, key), text);
        return true;
    }
    TIniItem::SetValue(FindValueItem(key, true), text);
    Owner->Changed();
    return true;
}

// Writes to the object itself, without sending "time" to the root or a caption to the stored
// entry. Unlike SetValue it does not call Owner->Changed; SetChecked does that once after its last
// key.
void TEffectProp::SetOwn(const UnicodeString& key, const UnicodeString& text)
{
    if (!CatalogueReadOnly())
        TIniItem::SetValue(TIniList::ForceKey(Obj, key), text);
}

// "default" follows the manager's time, "quick" is 0, and other references use their own "time".
// The two modes based on the project default give 0 when no catalogue entry is checked.
// ReferenceTime repeats these rules without an entry, so the two must be changed together.
int32_t TEffectProp::GetTime()
{
    if (IsReference()) {
        const UnicodeString& name = GetName();
        if (name == u"default")
            return Owner->HasCheckedEffect() ? Owner->GetDefaultTime() : 0;
        if (name == u"quick")
            return 0;
        TIniItem* own = Cache().Time.Get(Obj, DocKey::EffectTime.Name);
        if (name == u"defowntime") {
            if (!Owner->HasCheckedEffect())
                return 0;
            if (own)
                return ReadDoc(own, DocKey::EffectTime);
            // Asking for the time writes to the document here: the slide receives the default time
            // as it is now, so a later change of the default no longer moves this slide.
            TIniItem::SetValue(TIniList::ForceKey(Obj, DocKey::EffectTime.Name),
                               Owner->GetDefaultTimeText());
            return Owner->GetDefaultTime();
        }
        return ReadDoc(own, DocKey::EffectTime);
    }
    return Owner->GetDefaultTime();
}

int32_t TEffectProp::GetStdIndex()
{
    if (IsReference()) {
        if (TEffectProp* stored = StoredTarget())
            return stored->GetStdIndex();
        const UnicodeString name = GetName();
        // Used only when no stored entry has the name: the three virtual names have fixed numbers,
        // and any other name gives 2.
        return name == u"default" ? 0 : name == u"defowntime" ? 1 : name == u"quick" ? 3 : 2;
    }
    return ReadDoc(Obj, DocKey::EffectStdIndex);
}

double TEffectProp::GetRevision()
{
    return effects::RevisionOf(GetValue(DocKey::EffectRevision.Name));
}

void TEffectProp::SetNameAndKind(const UnicodeString& name, const UnicodeString& kind)
{
    if (CatalogueReadOnly())
        return;
    if (IsReference()) {
        // The referenced entry takes the name and kind; the slide's object keeps its own name
        // and type, so the slide still finds its transition, and follows by its "ref".
        if (TEffectProp* stored = StoredTarget())
            stored->SetNameAndKind(name, kind);
        // Comes after the stored entry was renamed, because StoredTarget still needs the old "ref"
        // to find it. The check keys are reloaded since the "ref" may now lead to another entry.
        TIniItem::SetValue(TIniList::ForceKey(Obj, DocKey::EffectRef.Name), Fold(name));
        ReloadCheckKeys();
        return;
    }
    Obj->SetName(name);
    TIniItem::SetValue(Obj, kind);
    // The new kind may differ from the old one in being a reference, so the remembered answer is
    // dropped.
    RefState = 0;
    Owner->Changed();
}

// Copies the object's content and, between two catalogue entries, the sections of the variants.
// The object goes first, because the variant keys used in the loop are looked up in the copied
// content.
void TEffectProp::Assign(TEffectProp* src, bool withVariants)
{
    if (!src || src == this || CatalogueReadOnly())
        return;
    Obj->Assign(src->Obj);
    if (withVariants && !IsReference() && !src->IsReference()) {
        const int32_t count = src->GetVariantCount();
        for (int32_t i = 0; i < count; ++i) {
            TIniSection* from = src->GetEffectObject(i, false);
            if (!from)
                continue;
            TIniSection* to = GetEffectObject(i, true);
            // Both entries can lead to one and the same section, which must not be assigned to
            // itself.
            if (to && to != from)
                to->Assign(from);
        }
    }
    ReloadCheckKeys();
    if (!IsReference())
        Owner->Changed();
}

void TEffectProp::CopyFrom(TEffectProp* src, bool withVariants)
{
    if (!src || src == this || CatalogueReadOnly())
        return;
    // Copies, not references: GetName and GetKind return text inside the source's cache, which can
    // change during the calls below.
    const UnicodeString name = src->GetName(), kind = src->GetKind();
    SetNameAndKind(name, kind);
    Assign(src, withVariants);
    // Assign replaces the content after the name and kind were set, so whether this is a reference
    // is worked out again before the check keys are read.
    RefState = 0;
    ReloadCheckKeys();
}

void TEffectProp::ClearObject()
{
    Obj->Clear();
}

void TEffectProp::Save() {}

// ---- TKOVEffectManager ----

namespace {
std::atomic<int64_t> gEffectManagerCount{0};
}

TKOVEffectManager::TKOVEffectManager(TEffectManagerData* data) : Data(data)
{
    KOV_ASSERT_MSG(data != nullptr, "There is no IniFile for EffectRuller");
    // fetch_add returns the count before the addition, hence the + 1: the first manager of the
    // process gets number 1. Relaxed order is enough, as the number only has to be unique and
    // guards no other data.
    Id = effects::NewGuidText() + u" " +
         IntToStr(int32_t(gEffectManagerCount.fetch_add(1, std::memory_order_relaxed) + 1));
}

// Releases the manager's entries first and its data last. The constructor adds no reference to the
// data, so the manager takes over the one its caller had.
void TKOVEffectManager::Dispose()
{
    delete FDefaultTime;
    FDefaultTime = nullptr;
    FreeAndNil(DefaultProp);
    FreeAndNil(DefOwnTimeProp);
    FreeAndNil(QuickProp);
    ClearCache();
    Props.clear();
    FreeAndNil(Data);
    TRefObject::Dispose();
}

int32_t TKOVEffectManager::GetSlideCount(int32_t track)
{
    return Data->GetSlideCount(track);
}

int32_t TKOVEffectManager::GetScreenWidth()
{
    return Data->GetScreenWidth();
}

int32_t TKOVEffectManager::GetScreenHeight()
{
    return Data->GetScreenHeight();
}

// The caller owns the new entry and has to store it in a slot that is freed later, or free it
// itself.
TEffectProp* TKOVEffectManager::CreateEffectProp(TIniObject* obj)
{
    TEffectProp* p = new TEffectProp(obj, this);
    AfterConstruction(p);
    return p;
}

void TKOVEffectManager::Changed()
{
    Data->Changed();
}

// Entries handed out earlier must not be used after this unless the user holds a reference. The
// slots in Props stay but are nil, and StoredEffectAt fills them again on demand. The three
// virtual entries are kept until Dispose.
void TKOVEffectManager::ClearCache()
{
    for (TEffectProp*& p : Props)
        FreeAndNil(p);
    for (std::vector<TEffectProp*>& list : SlideProps) {
        for (TEffectProp*& p : list)
            FreeAndNil(p);
    }
    SlideProps.clear();
}

TIniObject* TKOVEffectManager::GetRootObject()
{
    return Data->GetRootEffect();
}

int32_t TKOVEffectManager::StoredCount()
{
    return TObjectList::GetCount(GetRootObject()->ObjectList());
}

// A virtual name counts only while the catalogue has no entry called the same. With 5 stored
// entries, one of them "quick", the result is 5 + 2 = 7.
int32_t TKOVEffectManager::CountEntries(bool withVirtual)
{
    TIniObject* root = GetRootObject();
    int32_t n = TObjectList::GetCount(root->ObjectList());
    if (withVirtual) {
        for (const char16_t* name : {u"default", u"defowntime", u"quick"}) {
            if (!root->FindObject(name))
                ++n;
        }
    }
    return n;
}

int32_t TKOVEffectManager::GetCount()
{
    return CountEntries(VirtualEntries);
}

// Virtual entries follow the stored ones in a fixed order, leaving out names the catalogue has.
// With 5 stored entries including "quick", index 5 is "default", 6 is "defowntime" and 7 gives
// nil. Names and order must agree with CountEntries.
TEffectProp* TKOVEffectManager::GetEffect(int32_t index)
{
    if (index < 0)
        return nullptr;
    TIniObject* root = GetRootObject();
    TObjectList* objects = root->ObjectList();
    const int32_t stored = TObjectList::GetCount(objects);
    if (index < stored)
        return StoredEffectAt(objects, index);
    if (!VirtualEntries)
        return nullptr;
    int32_t rest = index - stored;
    for (const char16_t* name : {u"default", u"defowntime", u"quick"}) {
        if (root->FindObject(name))
            continue;
        if (rest-- == 0)
            return GetVirtualEffect(name);
    }
    return nullptr;
}

// Keeps one entry per position and uses it again while it still wraps the object found there. The
// entry holds a reference to that object, so equal pointers cannot mean a new object at an old
// address. When another object has moved to the position, the old entry is released and replaced.
TEffectProp* TKOVEffectManager::StoredEffectAt(TObjectList* objects, int32_t index)
{
    TIniObject* obj = TObjectList::GetObject(objects, index);
    if (!obj)
        return nullptr;
    if (size_t(index) < Props.size() && Props[size_t(index)] && Props[size_t(index)]->Obj == obj)
        return Props[size_t(index)];
    if (size_t(index) >= Props.size())
        Props.resize(size_t(index) + 1, nullptr);
    Free(Props[size_t(index)]);
    Props[size_t(index)] = CreateEffectProp(obj);
    return Props[size_t(index)];
}

// Gives the position among the stored entries. Virtual entries have none, so their names give -1
// unless the catalogue has an entry of that name.
int32_t TKOVEffectManager::IndexOfName(const UnicodeString& name)
{
    if (name.empty())
        return -1;
    TIniObject* obj = GetRootObject()->FindObject(name);
    return obj ? obj->ObjectIndex() : -1;
}

// For a reference this is the index of the entry it names, since GetName returns the "ref" text.
int32_t TKOVEffectManager::IndexOfEffect(TEffectProp* prop)
{
    return prop ? IndexOfName(prop->GetName()) : -1;
}

bool TKOVEffectManager::IsVirtualIndex(int32_t index)
{
    // Negative values count as virtual too, so the -1 from IndexOfName can be passed in directly.
    return index < 0 || index >= StoredCount();
}

TEffectProp* TKOVEffectManager::FindStoredEffect(const UnicodeString& name)
{
    const int32_t index = IndexOfName(name);
    return index >= 0 ? GetEffect(index) : nullptr;
}

TEffectProp* TKOVEffectManager::FindEffect(const UnicodeString& name)
{
    // Stored entries come first, so one named "quick" hides the virtual entry of that name.
    if (TEffectProp* stored = FindStoredEffect(name))
        return stored;
    return VirtualEntries ? GetVirtualEffect(name) : nullptr;
}

TEffectProp* TKOVEffectManager::MakeVirtual(const UnicodeString& name, const UnicodeString& group)
{
    // Made without a parent, which is how FindValueItem and GetValue recognise an entry that has
    // no root to take a time from. The name serves as the type too, so the entry's kind is
    // "default", "defowntime" or "quick".
    TIniObject* obj = TIniObject::Create(nullptr, name, name);
    WriteDoc(obj, DocKey::EffectCaption, name);
    WriteDoc(obj, DocKey::EffectGroup, group);
    TIniList::WriteString(obj, u"islocal", u"1");
    TEffectProp* p = CreateEffectProp(obj);
    Free(obj);  // the entry holds its own reference
    return p;
}

TEffectProp* TKOVEffectManager::GetVirtualEffect(const UnicodeString& name)
{
    return VirtualEffectFolded(Fold(name));
}

// Expects a name that is already folded and compares it exactly; GetVirtualEffect does the folding
// for other callers. Each entry is made on first request and then kept, and an unknown name gives
// nil.
TEffectProp* TKOVEffectManager::VirtualEffectFolded(const UnicodeString& folded)
{
    if (folded == u"default") {
        if (!DefaultProp)
            DefaultProp = MakeVirtual(u"default", u"GroupFromProjectOptions");
        return DefaultProp;
    }
    if (folded == u"defowntime") {
        if (!DefOwnTimeProp)
            DefOwnTimeProp = MakeVirtual(u"defowntime", u"GroupFromProjectOptions");
        return DefOwnTimeProp;
    }
    if (folded == u"quick") {
        if (!QuickProp)
            QuickProp = MakeVirtual(u"quick", u"GroupBasic");
        return QuickProp;
    }
    return nullptr;
}

UnicodeString TKOVEffectManager::GetDefaultTimeText()
{
    return effects::ItemValue(GetRootObject(), DocKey::EffectTime.Name);
}

int32_t TKOVEffectManager::GetDefaultTime()
{
    // The remembered key saves a search of the root on every call, and the value is still read
    // anew each time, so an edited default counts at once.
    if (!FDefaultTime)
        FDefaultTime = new effects::TCachedKey();
    return ReadDoc(FDefaultTime->Get(GetRootObject(), DocKey::EffectTime.Name), DocKey::EffectTime);
}

void TKOVEffectManager::SetDefaultTime(const UnicodeString& text)
{
    TIniList::WriteString(GetRootObject(), DocKey::EffectTime.Name, text);
    Changed();
}

bool TKOVEffectManager::HasCheckedEffect()
{
    // Only entries of the document count: a check on a virtual entry ("default" and the other
    // time modes) lives in memory alone, is never saved and gives the show nothing to draw, so
    // slides would show a transition time that neither plays nor survives a save.
    const int32_t count = StoredCount();
    // The engine asks for every slide: the entry found checked last time answers at once
    // while it stays checked.
    if (FCheckedIndex >= 0 && FCheckedIndex < count) {
        TEffectProp* p = GetEffect(FCheckedIndex);
        if (p && p->IsChecked())
            return true;
    }
    // The remembered entry is gone or no longer checked, so the search starts again from the first
    // one and remembers what it finds.
    FCheckedIndex = -1;
    for (int32_t i = 0; i < count; ++i) {
        TEffectProp* p = GetEffect(i);
        if (p && p->IsChecked()) {
            FCheckedIndex = i;
            return true;
        }
    }
    return false;
}

// The new entry has no option fields and so a single variant. The generated name is also that
// variant's id, so GetEffectObject(0, true) later makes the section "effect_" plus this name. No
// section is created here.
TEffectProp* TKOVEffectManager::AddCustomEffect()
{
    if (ReadOnly)
        return nullptr;
    const UnicodeString name = effects::NewGuidText();
    TIniObject* obj = TIniObject::Create(GetRootObject(), name, u"custom");
    WriteDoc(obj, DocKey::EffectCaption, u"TransitionEffectName");
    WriteDoc(obj, DocKey::EffectGroup, u"GroupCustom");
    TIniList::WriteString(obj, DocKey::kOneVariantSlide, name);
    WriteDoc(obj, DocKey::EffectCheckKeys, DocKey::EffectChecked.Name);
    const size_t index = size_t(obj->ObjectIndex());
    // Entries after the new one, if any, have moved: their slots are made again on demand.
    if (index < Props.size()) {
        for (size_t i = index; i < Props.size(); ++i)
            FreeAndNil(Props[i]);
    }
    // The slots must reach as far as the new index even when earlier entries were never asked for.
    if (index >= Props.size())
        Props.resize(index + 1, nullptr);
    Props[index] = CreateEffectProp(obj);
    Changed();
    return Props[index];
}

// The entry is found by name, so passing a slide's reference deletes the catalogue entry it names.
// A virtual entry that is not stored is refused. The manager's reference is released, so prop must
// not be used afterwards unless the caller holds one.
bool TKOVEffectManager::DeleteEffect(TEffectProp* prop)
{
    if (ReadOnly || !prop)
        return false;
    const int32_t index = IndexOfName(prop->GetName());
    if (index < 0)
        return false;
    // Also fills the slot at this index, so the erase below has an element to remove and the later
    // slots move down together with their objects.
    TEffectProp* entry = GetEffect(index);
    if (entry->Obj->Detach())
        Free(entry->Obj);  // the list's reference; the entry still holds its own
    Props.erase(Props.begin() + index);
    Free(entry);
    Changed();
    return true;
}

// A filled slot is returned without looking at the slide's section again, so it is right only
// while the slides keep their positions. Nil means that the track or slide is out of range or has
// no section.
TEffectProp* TKOVEffectManager::GetSlideEffect(int32_t track, int32_t slide)
{
    if (track < 0 || slide < 0 || track >= Data->GetTrackCount() || slide >= GetSlideCount(track))
        return nullptr;
    if (SlideProps.size() < size_t(Data->GetTrackCount()))
        SlideProps.resize(size_t(Data->GetTrackCount()));
    std::vector<TEffectProp*>& list = SlideProps[size_t(track)];
    if (size_t(slide) < list.size() && list[size_t(slide)])
        return list[size_t(slide)];
    TIniSection* section = Data->GetSlideSection(track, slide);
    if (!section)
        return nullptr;
    TIniObject* obj = FindSlideEffectObject(section);
    // Reading a slide without a transition adds one to the document, a reference to "default", so
    // that every entry has an object to work on.
    if (!obj) {
        obj = TIniObject::Create(section, u"TheEffect", u"AnEffect");
        WriteDoc(obj, DocKey::EffectRef, u"default");
    }
    if (size_t(slide) >= list.size())
        list.resize(size_t(slide) + 1, nullptr);
    list[size_t(slide)] = CreateEffectProp(obj);
    return list[size_t(slide)];
}

bool TKOVEffectManager::SlideEntryMade(int32_t track, int32_t slide) const
{
    // A negative number turns into a very large size_t and fails this test, so it counts as not
    // made.
    if (size_t(track) >= SlideProps.size())
        return false;
    const std::vector<TEffectProp*>& list = SlideProps[size_t(track)];
    return size_t(slide) < list.size() && list[size_t(slide)];
}

// True only for a slide that exists and has no entry yet. Out of range gives false, and the caller
// then goes through GetSlideEffect, which gives nil.
bool TKOVEffectManager::SlideEntryMissing(int32_t track, int32_t slide)
{
    if (track < 0 || slide < 0 || track >= Data->GetTrackCount() || slide >= GetSlideCount(track))
        return false;
    return !SlideEntryMade(track, slide);
}

namespace {

// A slide's transition object when it is a reference; nil otherwise.
TIniObject* SlideReferenceIn(TIniSection* section)
{
    TIniObject* obj = FindSlideEffectObject(section);
    return obj && effects::IsReferenceType(obj->Value()) ? obj : nullptr;
}

}  // namespace

TIniObject* FindSlideEffectObject(TIniSection* section)
{
    return section ? section->FindObject(kSlideEffectName) : nullptr;
}

bool TKOVEffectManager::ReferenceTime(TIniObject* obj, int32_t& ms)
{
    // TEffectProp::GetTime of a reference, read from the object itself. The cases that write
    // into the document ("defowntime" without its own time) and names that are not plain
    // ASCII are left to the entry.
    TByteString ref;
    TIniList::FindKeyValue(obj, DocKey::EffectRef.Name, ref);
    const TIniItem* time = TIniList::FindKey(obj, DocKey::EffectTime.Name);
    switch (ClassifyRef(ref)) {
    // Covers an empty "ref" as well as the name of a catalogue entry, just as GetTime ends with
    // the slide's own time for both.
    case TRefName::Other:
        ms = ReadDoc(time, DocKey::EffectTime);
        return true;
    case TRefName::Quick:
        ms = 0;
        return true;
    case TRefName::Default:
        ms = HasCheckedEffect() ? GetDefaultTime() : 0;
        return true;
    case TRefName::DefOwnTime:
        if (!HasCheckedEffect()) {
            ms = 0;
            return true;
        }
        if (time) {
            ms = ReadDoc(time, DocKey::EffectTime);
            return true;
        }
        // False means undecided, not a time of 0: ms is left alone and the caller has to make the
        // entry.
        return false;
    case TRefName::NotAscii:
        break;
    }
    return false;
}

bool TKOVEffectManager::ReferenceIsCustom(TIniObject* obj, TIniObject* root,
                                          bool rootMayHoldCustom, bool& custom)
{
    // TEffectProp::GetKind of a reference: the type of the stored entry it names when that is
    // no reference itself, else its "ref" text.
    TByteString ref;
    TIniList::FindKeyValue(obj, DocKey::EffectRef.Name, ref);
    if (ClassifyRef(ref) == TRefName::NotAscii)
        return false;
    // The dereference is valid because a "ref" with other than ASCII bytes has already returned
    // above, so AsciiSameText always has an answer here.
    if (!rootMayHoldCustom && !*AsciiSameText(ref, "custom")) {
        custom = false;  // neither the entry it names nor its own text is custom
        return true;
    }
    TIniObject* stored = ref.IsEmpty() ? nullptr : root->FindObject(ref.ToUnicode());
    // A "ref" that names an entry of type "custom" is custom. One that names nothing, or another
    // reference, is judged by its own text. A stored type outside ASCII gives no answer, and the
    // entry decides.
    const std::optional<bool> same = stored && !effects::IsReferenceType(stored->Value())
                                         ? AsciiSameText(stored->Value(), "custom")
                                         : AsciiSameText(ref, "custom");
    if (!same)
        return false;
    custom = *same;
    return true;
}

int32_t TKOVEffectManager::GetSlideEffectTime(int32_t track, int32_t slide)
{
    // A negative slide stands for the project default here and in SetSlideEffectTime.
    if (slide < 0)
        return GetDefaultTime();
    // A slide whose entry is not made is read where it lies when it can be.
    if (SlideEntryMissing(track, slide)) {
        int32_t ms = 0;
        TIniObject* obj = SlideReferenceIn(Data->GetSlideSection(track, slide));
        if (obj && ReferenceTime(obj, ms))
            return ms;
    }
    TEffectProp* p = GetSlideEffect(track, slide);
    return p ? p->GetTime() : 0;
}

bool TKOVEffectManager::IsCustomSlideEffect(int32_t track, int32_t slide)
{
    if (SlideEntryMissing(track, slide)) {
        bool custom = false;
        TIniObject* obj = SlideReferenceIn(Data->GetSlideSection(track, slide));
        // True is passed because the root was not searched: ReferenceIsCustom then looks the entry
        // up itself, which is slower for many slides but gives the same answer.
        if (obj && ReferenceIsCustom(obj, GetRootObject(), true, custom))
            return custom;
    }
    TEffectProp* p = GetSlideEffect(track, slide);
    return p && SameText(p->GetKind(), u"custom");
}

// The count is cut down to the slides the track has, so the list may be shorter than asked for.
// Callers compare each index with its size.
std::vector<TIniSection*> TKOVEffectManager::SlideSectionsUpTo(int32_t track, int32_t count)
{
    if (count <= 0 || track < 0 || track >= Data->GetTrackCount())
        return {};
    return Data->GetSlideSections(track, std::min(count, GetSlideCount(track)));
}

// Gives the same times as GetSlideEffectTime for each slide but fetches the sections in one call.
// The result always has count elements: asked for 5 on a track of 3 slides, the last two are 0. A
// negative count gives an empty list.
std::vector<int32_t> TKOVEffectManager::GetSlideEffectTimes(int32_t track, int32_t count)
{
    std::vector<int32_t> times(size_t(std::max(count, 0)), 0);
    const std::vector<TIniSection*> sections = SlideSectionsUpTo(track, count);
    for (int32_t i = 0; i < count; ++i) {
        // The sections reach no further than the slide count.
        if (size_t(i) < sections.size() && !SlideEntryMade(track, i)) {
            TIniObject* obj = SlideReferenceIn(sections[size_t(i)]);
            if (obj && ReferenceTime(obj, times[size_t(i)]))
                continue;
        }
        times[size_t(i)] = GetSlideEffectTime(track, i);
    }
    return times;
}

std::vector<uint8_t> TKOVEffectManager::GetCustomSlideEffects(int32_t track, int32_t count)
{
    std::vector<uint8_t> custom(size_t(std::max(count, 0)), 0);
    const std::vector<TIniSection*> sections = SlideSectionsUpTo(track, count);
    // The root's entries: when none is of kind "custom", a reference can be one only by its
    // own text. Nothing here changes the root meanwhile.
    TIniObject* root = sections.empty() ? nullptr : GetRootObject();
    bool rootMayHoldCustom = false;
    if (root) {
        TObjectList* entries = root->ObjectList();
        for (int32_t k = 0; !rootMayHoldCustom && k < TObjectList::GetCount(entries); ++k) {
            const std::optional<bool> same =
                AsciiSameText(TObjectList::GetObject(entries, k)->Value(), "custom");
            // A type outside ASCII cannot be judged from its bytes, so it counts as possibly
            // custom and the full lookup is kept.
            rootMayHoldCustom = !same || *same;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        bool is = false;
        if (size_t(i) < sections.size() && !SlideEntryMade(track, i)) {
            TIniObject* obj = SlideReferenceIn(sections[size_t(i)]);
            if (obj && ReferenceIsCustom(obj, root, rootMayHoldCustom, is)) {
                custom[size_t(i)] = is;
                continue;
            }
        }
        // Slides that already have an entry, and those that could not be decided from the section,
        // are asked one by one.
        custom[size_t(i)] = IsCustomSlideEffect(track, i);
    }
    return custom;
}

// Moves a slide between following the default time and having its own. With a default of 3000,
// setting 5000 on a "default" slide makes it "defowntime" with its own 5000; setting 3000 again
// makes it "default" and removes that time. A "quick" slide has no time and ignores the call, and
// other kinds just store the value.
void TKOVEffectManager::SetSlideEffectTime(int32_t track, int32_t slide, int32_t ms)
{
    if (slide < 0) {
        SetDefaultTime(IntToStr(ms));
        return;
    }
    TEffectProp* p = GetSlideEffect(track, slide);
    if (!p)
        return;
    // A folded copy, needed because the "ref" written below changes what GetKind returns.
    const UnicodeString kind = Fold(p->GetKind());
    if (kind == u"default") {
        if (ms == GetDefaultTime())
            return;
        p->SetValue(DocKey::EffectRef.Name, u"defowntime");
        p->SetValue(DocKey::EffectStdIndex.Name, DocText(DocKey::EffectStdIndex, 1));
        p->SetValue(DocKey::EffectTime.Name, IntToStr(ms));
    } else if (kind == u"defowntime") {
        if (ms == GetDefaultTime()) {
            p->SetValue(DocKey::EffectRef.Name, u"default");
            // SetValue tests for read-only itself, but removing the key directly does not, so it
            // is tested here.
            if (!ReadOnly)
                Free(FindDocKey(p->Obj, DocKey::EffectTime));
        } else {
            p->SetValue(DocKey::EffectTime.Name, IntToStr(ms));
        }
    } else if (kind != u"quick") {
        p->SetValue(DocKey::EffectTime.Name, IntToStr(ms));
    }
}

UnicodeString TKOVEffectManager::GetBasePath()
{
    return Data->GetBasePath();
}

void TKOVEffectManager::SetBasePath(const UnicodeString& path)
{
    Data->SetBasePath(path);
}

// The result always ends in "/". Without a base path it is relative, so "fade" gives "fade/";
// otherwise the base gets its closing separator first if it lacks one.
UnicodeString TKOVEffectManager::GetEffectFolder(const UnicodeString& name)
{
    const UnicodeString base = GetBasePath();
    if (base.empty())
        return name + u"/";
    return IncludeTrailingBackslash(base) + name + u"/";
}

}  // namespace kov
