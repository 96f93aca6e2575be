// qxKovEffectVariants - option fields, variant sections, check state and the renderer's
// effect section of a catalogue entry.
#include "qxKovEffects.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxKovEffectData.h"
#include "qxKovEffectsPriv.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qyTypes.h"
#include <algorithm>
#include <set>

namespace kov {

using effects::Fold;

namespace {

// One user property definition: its number N (key "propN"), its text and its id.
struct TUserPropDef {
    int32_t Number;
    UnicodeString Definition;
    UnicodeString Id;
};

// The value of the pair named "id" in "name:value;name:value"; empty when none.
UnicodeString UserPropId(const UnicodeString& definition)
{
    UnicodeString id;
    // Only the first colon splits a pair, so "id:a:b" gives "a:b". The loop runs on after a match,
    // so the last "id" wins: "type:color;id:tint;id:glow" gives "glow".
    for (const UnicodeString& pair : effects::SplitNames(definition, u';')) {
        const size_t colon = pair.find(u':');
        if (colon != UnicodeString::npos && SameText(pair.substr(0, colon), u"id"))
            id = pair.substr(colon + 1);
    }
    return id;
}

// The user properties 1 .. userprops of an entry, in number order. The keys of the object are
// walked once, so a huge "userprops" costs nothing beyond the keys that exist.
std::vector<TUserPropDef> UserPropDefs(TIniObject* obj)
{
    std::vector<TUserPropDef> defs;
    const int32_t count = TIniItem::GetInteger(FindDocKey(obj, DocKey::EffectUserPropCount), 0);
    if (count <= 0)
        return defs;
    const UnicodeString prefix = DocKey::EffectUserProp.Name;
    const size_t p = prefix.size();
    const int32_t items = obj->Count();
    for (int32_t i = 0; i < items; ++i) {
        TIniItem* item = obj->Items(i);
        if (!item->IsKey())
            continue;
        const UnicodeString name = item->GetName();
        // One to ten characters must follow the prefix, as many digits as an int32_t can need. The
        // bare prefix and longer keys are passed over before a digit is read.
        if (name.size() < p + 1 || name.size() > p + 10 || !SameText(name.substr(0, p), prefix))
            continue;
        int32_t n = 0;
        bool digits = true;
        for (size_t k = p; k < name.size(); ++k) {
            if (name[k] < u'0' || name[k] > u'9') {
                digits = false;
                break;
            }
            n = n * 10 + (name[k] - u'0');
            if (n > count)
                break;
        }
        // A leading zero is refused because only the number is kept: "prop07" would otherwise
        // count as property 7, although its key is not named "prop7".
        if (!digits || n < 1 || n > count || name[p] == u'0')
            continue;
        // The last key of a name is the one lookups find.
        defs.erase(std::remove_if(defs.begin(), defs.end(),
                                  [n](const TUserPropDef& d) { return d.Number == n; }),
                   defs.end());
        defs.push_back({n, TIniItem::GetValue(item), {}});
    }
    std::sort(defs.begin(), defs.end(),
              [](const TUserPropDef& a, const TUserPropDef& b) { return a.Number < b.Number; });
    // Empty definitions are dropped only after duplicates are settled. When "prop2" is filled
    // first and empty later, the later key has already removed the earlier one, so property 2 is
    // left out instead of coming back with its old text.
    std::vector<TUserPropDef> kept;
    for (TUserPropDef& d : defs) {
        if (d.Definition.empty())
            continue;
        d.Id = UserPropId(d.Definition);
        kept.push_back(std::move(d));
    }
    return kept;
}

// A check key value rewritten for a state: 0 all "0", 2 all "1", 1 only the first "1" kept
// (the first character set when there was none).
UnicodeString RewriteCheckValue(UnicodeString value, int32_t state)
{
    // An empty value becomes one character, so that the fill below and value[0] at the end have
    // something to write on.
    if (value.empty())
        value = u"0";
    if (state == kEffectUnchecked || state == kEffectChecked) {
        std::fill(value.begin(), value.end(), state == kEffectChecked ? u'1' : u'0');
        return value;
    }
    // Traced for the partly checked state: "0110" becomes "0100", and "000", where no "1" is seen,
    // becomes "100". The length is kept, since each character stands for one choice.
    bool seen = false;
    for (char16_t& c : value) {
        if (c == u'1' && !seen)
            seen = true;
        else
            c = u'0';
    }
    if (!seen)
        value[0] = u'1';
    return value;
}

}  // namespace

// Read from the entry a reference leads to, not from the slide's own object. An empty result has
// two meanings: the entry is not custom, or it is custom with a single variant. GetVariantCount
// tells them apart, with 0 in the first case and 1 in the second.
std::vector<UnicodeString> TEffectProp::GetOptionFields()
{
    TEffectProp* target = Target();
    if (!target || !SameText(TIniItem::GetValue(target->Obj), u"custom"))
        return {};
    const UnicodeString value = effects::ItemValue(target->Obj, DocKey::EffectOptionFields.Name);
    if (SameText(value, DocKey::kNoOptionFields))
        return {};
    return effects::SplitNames(value, u',');
}

// The count is the product of the option values' lengths, one character per choice: "110" and "01"
// give 3 x 2 = 6 variants. A field whose key is absent adds no factor, while one with an empty
// value makes the whole count 0.
int32_t TEffectProp::GetVariantCount()
{
    TEffectProp* target = Target();
    if (!target || !SameText(TIniItem::GetValue(target->Obj), u"custom"))
        return 0;
    // Walks over the variants cost variants x fields: hostile option lists give no variants.
    if (effects::ItemValue(target->Obj, DocKey::EffectOptionFields.Name).size() >
        kMaxOptionFieldText)
        return 0;
    const std::vector<UnicodeString> fields = GetOptionFields();
    if (fields.size() > size_t(kMaxOptionFields))
        return 0;
    int64_t count = 1;
    for (const UnicodeString& field : fields) {
        TIniItem* option = TIniList::FindKey(target->Obj, field);
        if (!option)
            continue;
        // The product is tested after each factor, so it is within the limit whenever the next
        // length is multiplied in.
        count *= int64_t(TIniItem::GetRawValue(option).Length());
        if (count == 0 || count > kMaxEffectVariants)
            return 0;  // no choices, or more variants than any entry may have
    }
    return int32_t(count);
}

// Finds the key whose value is the id of a variant's section. The index is split into one choice
// per option field, the last field changing fastest. With lengths 3 and 2, index 3 gives 3 % 2 = 1
// for the last field ("01"), then 1 % 3 = 1 for the first ("010"), hence the key "slide_010_01".
// The index must be below GetVariantCount, since what remains after the first field is not tested.
TIniItem* TEffectProp::GetVariantSlide(int32_t index)
{
    TEffectProp* target = Target();
    if (!target || index < 0)
        return nullptr;
    const std::vector<UnicodeString> fields = GetOptionFields();
    if (fields.empty()) {
        if (index != 0)
            return nullptr;
        TIniItem* key = TIniList::FindKey(target->Obj, DocKey::kOneVariantSlide);
        // A single variant without its key gets one on first use, with the entry's own name as the
        // section id. In a read-only catalogue the key stays missing and the result is nil.
        if (!key && !CatalogueReadOnly()) {
            key = TIniList::ForceKey(target->Obj, DocKey::kOneVariantSlide);
            TIniItem::SetValue(key, target->Obj->GetName());
        }
        return key;
    }
    std::vector<UnicodeString> groups(fields.size());
    int64_t rest = index;
    for (size_t f = fields.size(); f-- > 0;) {
        TIniItem* option = TIniList::FindKey(target->Obj, fields[f]);
        if (!option)
            return nullptr;
        const int64_t n = TIniItem::GetRawValue(option).Length();
        if (n <= 0)
            return nullptr;
        const int64_t choice = rest % n;
        rest /= n;
        groups[f].assign(size_t(n), u'0');
        groups[f][size_t(choice)] = u'1';
    }
    UnicodeString name = u"slide";
    for (const UnicodeString& g : groups)
        name += u"_" + g;
    return TIniList::FindKey(target->Obj, name);
}

// The variant's key gives the id, and the section is named "effect_" plus that id. Only a section
// made here gets the default content; one that is found keeps what it holds.
TIniSection* TEffectProp::GetEffectObject(int32_t index, bool create)
{
    if (IsReference()) {
        TEffectProp* target = Target();
        return target && target != this ? target->GetEffectObject(index, create) : nullptr;
    }
    TIniItem* key = GetVariantSlide(index);
    if (!key)
        return nullptr;
    const UnicodeString name = u"effect_" + TIniItem::GetValue(key);
    TIniSection* section = Owner->Data->GetSection(name, false);
    if (!section && create && !CatalogueReadOnly()) {
        section = Owner->Data->GetSection(name, true);
        AddDefaultVariantContent(section);
    }
    // Reported for a section that was merely found as well, so even a call with create off can
    // mark one as changed.
    if (section)
        Owner->Data->SectionChanged(section->GetName());
    return section;
}

// Goes by the section id itself instead of a variant index. A section created this way stays
// empty, unlike one made by GetEffectObject.
TIniSection* TEffectProp::GetEffectObjectByName(const UnicodeString& id, bool create)
{
    const UnicodeString name = u"effect_" + id;
    TIniSection* section = Owner->Data->GetSection(name, create && !CatalogueReadOnly());
    if (section)
        Owner->Data->SectionChanged(section->GetName());
    return section;
}

// Gives a new variant something to show: a Root container with one image per effect buffer, each
// with a start and an end key point. An existing Root is reused, so a section never gets a second
// one here.
void AddDefaultVariantContent(TIniList* section)
{
    WriteDoc(section, DocKey::CoverMode, true);
    TIniObject* container = nullptr;
    for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o)) {
        if (SameText(TIniItem::GetValue(o), u"Root")) {
            container = o;
            break;
        }
    }
    if (!container)
        container = TIniObject::Create(section, u"Container", u"Root");
    const UnicodeString bufferName =
        GetTranslation(u"Objects", u"M_Obj_EffectBufferName", u"Effect buffer ");
    for (int32_t buffer : {2, 1}) {
        TIniObject* image = TIniObject::Create(container, bufferName + IntToStr(buffer), u"Image");
        WriteDoc(image, DocKey::EffectBuffer, buffer);
        WriteDoc(image, DocKey::Antialiased, false);
        WriteFitMode(image, DocKey::kFitPlaceInto);
        WriteNewObjectGuid(image);
        TIniObject::Create(image, u"KeyPoint1", u"KeyPoint");
        TIniObject* end = TIniObject::Create(image, u"KeyPoint2", u"KeyPoint");
        WriteDoc(end, DocKey::KeyOrigin, DocKey::kKeyOriginSlideEnd);
        // Only buffer 1 gets an end position of its own. The end point of buffer 2 is left without
        // that key.
        if (buffer == 1)
            WriteDoc(end, DocKey::KeyPosition, u"0,200");
    }
    WriteDoc(section, DocKey::ScaleMode, 1);
}

std::vector<UnicodeString> TEffectProp::GetCheckKeys()
{
    return CheckKeys();
}

// With several check keys, one key without any "1" makes the whole entry unchecked: "111" and
// "000" give unchecked. "111" and "101" give partly checked, and only keys that are "1" throughout
// give checked.
int32_t TEffectProp::GetCheckState()
{
    if (CheckKeys().empty()) {
        if (!IsReference()) {
            // The catalogue asks this of every entry for every default slide: read the bytes.
            return ReadDoc(FindCheckedItem(), DocKey::EffectChecked) ? kEffectChecked
                                                                          : kEffectUnchecked;
        }
        // A reference goes through GetValue, because its flag may be its own or come from the
        // entry it names.
        return ParseDoc(GetValue(DocKey::EffectChecked.Name), DocKey::EffectChecked)
                   ? kEffectChecked
                   : kEffectUnchecked;
    }
    int32_t state = kEffectChecked;
    for (const UnicodeString& key : CheckKeys()) {
        const UnicodeString value = GetValue(key);
        const bool first = !value.empty() && value[0] == u'1';
        const bool zeroLater = value.size() > 1 && value.find(u'0', 1) != UnicodeString::npos;
        const bool oneLater = value.size() > 1 && value.find(u'1', 1) != UnicodeString::npos;
        if (first && !zeroLater)
            continue;  // all "1"
        if (!first && !oneLater)
            return kEffectUnchecked;  // all "0" or empty
        state = kEffectPartlyChecked;
    }
    return state;
}

// Writes into the object of this entry alone. For a reference the new values are built from those
// GetValue finds, possibly the catalogue entry's, but are stored with the slide.
void TEffectProp::SetChecked(int32_t state)
{
    if (CatalogueReadOnly())
        return;
    // Partly checked is never skipped as "no change": "0110" already has that state and still has
    // to be cut down to "0100".
    if (state != kEffectPartlyChecked && state == GetCheckState())
        return;
    if (CheckKeys().empty()) {
        SetOwn(DocKey::EffectChecked.Name, state != kEffectUnchecked ? u"1" : u"0");
    } else {
        for (const UnicodeString& key : CheckKeys())
            SetOwn(key, RewriteCheckValue(GetValue(key), state));
    }
    if (!IsReference())
        Owner->Changed();
}

// Splits the index as GetVariantSlide does and asks whether every chosen character is "1". With
// option values "110" and "01", index 3 picks the second character of both and is checked; index 2
// picks the "0" of "01" and is not.
bool TEffectProp::IsVariantChecked(int32_t index)
{
    if (!SameText(GetKind(), u"custom") || index < 0 || index >= GetVariantCount())
        return false;
    const std::vector<UnicodeString> fields = GetOptionFields();
    if (fields.empty())
        return IsReference() || IsChecked();
    TEffectProp* target = Target();
    int64_t rest = index;
    for (size_t f = fields.size(); f-- > 0;) {
        TIniItem* option = TIniList::FindKey(target->Obj, fields[f]);
        if (!option) {
            if (rest != 0)
                return false;
            continue;
        }
        const TByteString value = TIniItem::GetRawValue(option);
        const int64_t n = value.Length();
        if (n <= 0)
            return false;
        const int64_t choice = rest % n;
        rest /= n;
        if (value.GetByte(int32_t(choice)) != '1')
            return false;
    }
    return true;
}

// For a custom entry the section gets one key per checked variant, named by the variant's id and
// not by its position. LoadCheckState can therefore find the variant again at another index. What
// the section held before is cleared.
void TEffectProp::SaveCheckState(TIniList* section)
{
    if (!section)
        return;
    section->Clear();
    if (!SameText(GetKind(), u"custom")) {
        // A built-in without check keys is checked by its plain flag (the project's default
        // dissolve): it is kept as well, or a copy over the entry loses the default.
        if (CheckKeys().empty())
            WriteDoc(section, DocKey::EffectChecked, GetCheckState() != kEffectUnchecked);
        for (const UnicodeString& key : CheckKeys())
            TIniList::WriteString(section, key, GetValue(key));
        return;
    }
    const int32_t count = GetVariantCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!IsVariantChecked(i))
            continue;
        if (TIniItem* key = GetVariantSlide(i)) {
            const UnicodeString id = TIniItem::GetValue(key);
            if (!id.empty())
                TIniList::WriteString(section, id, u"1");
        }
    }
}

// The counterpart of SaveCheckState. A variant whose id is not in the section becomes unchecked,
// so loading replaces the old state and does not add to it.
void TEffectProp::LoadCheckState(TIniList* section)
{
    if (!section || CatalogueReadOnly())
        return;
    if (!SameText(GetKind(), u"custom")) {
        // Without the key in the section the flag is left as it is, and the default survives a
        // section that never recorded it.
        if (CheckKeys().empty() && FindDocKey(section, DocKey::EffectChecked))
            SetChecked(ReadDoc(section, DocKey::EffectChecked) ? kEffectChecked
                                                                   : kEffectUnchecked);
        for (const UnicodeString& key : CheckKeys())
            SetOwn(key, TIniList::ReadString(section, key, u""));
        return;
    }
    // The variants give a single row of checks, which is not divided among several check keys;
    // such an entry is unchecked as a whole.
    if (CheckKeys().size() > 1) {
        SetChecked(kEffectUnchecked);
        return;
    }
    const int32_t count = GetVariantCount();
    // One character per variant in index order: with three variants and only the second one saved,
    // the value is "010".
    UnicodeString value(size_t(count), u'0');
    for (int32_t i = 0; i < count; ++i) {
        TIniItem* key = GetVariantSlide(i);
        const UnicodeString id = TIniItem::GetValue(key);
        if (!id.empty() && TIniList::ReadString(section, id, u"") == u"1")
            value[size_t(i)] = u'1';
    }
    // An entry without check keys has just the plain flag, which is set when at least one variant
    // was saved as checked.
    if (CheckKeys().empty())
        SetOwn(DocKey::EffectChecked.Name, value.find(u'1') != UnicodeString::npos ? u"1" : u"0");
    else
        SetOwn(CheckKeys()[0], value);
}

// The result is a separate section which the caller owns, so the user properties and background
// written below do not reach the catalogue. A variant section that does not exist yet is created
// there first.
TRef<TIniSection> TEffectProp::CreateEffectIni(int32_t index)
{
    TIniSection* source = GetEffectObject(index, true);
    if (!source)
        return nullptr;
    TRef<TIniSection> section = TRef<TIniSection>::Adopt(new TIniSection());
    section->SetNameBytes(source->Name());
    section->Assign(source);
    WriteUserProps(section.Get());
    WriteBackground(section.Get());
    return section;
}

// Definitions come from the referenced entry, values from GetValue on this one, so a slide's own
// setting wins over the entry's. Both go into the Root container.
void TEffectProp::WriteUserProps(TIniList* section)
{
    TEffectProp* target = Target();
    if (!section || !target)
        return;
    TIniObject* container = section->FindObjectOfType(u"Container", u"Root");
    if (!container)
        container = TIniObject::Create(section, u"Container", u"Root");
    std::set<UnicodeString> fields;
    for (const UnicodeString& f : GetOptionFields())
        fields.insert(Fold(f));
    for (const TUserPropDef& def : UserPropDefs(target->Obj)) {
        // Option fields are left out: they have already decided which variant is used. Both sides
        // are folded, as the names may differ in case.
        if (fields.count(Fold(def.Id)))
            continue;
        TIniList::WriteString(container, DocKey::EffectUserProp.Name + IntToStr(def.Number),
                              def.Definition);
        if (!def.Id.empty())
            TIniList::WriteString(container, def.Id, GetValue(def.Id));
    }
}

// A reference hands the work to its target, so background keys set on the slide's own object are
// not used while a target exists.
void TEffectProp::WriteBackground(TIniList* section)
{
    if (!section)
        return;
    if (IsReference()) {
        TEffectProp* target = Target();
        if (target && target != this) {
            target->WriteBackground(section);
            return;
        }
    }
    // With a default given, the key is always written, and the default also replaces a value that
    // is present but empty.
    auto copy = [&](const char16_t* key, const char16_t* def) {
        UnicodeString value = GetValue(key);
        if (value.empty() && def)
            value = def;
        if (!value.empty() || def)
            TIniList::WriteString(section, key, value);
    };
    // Must come before the switch: style 4 writes the same key again with the entry's own value.
    WriteDoc(section, DocKey::EffectBackground, DocKey::kEffectBgOwn);
    // The entry's values go over as they are written: the slide reads them as the entry did.
    const int32_t style = ReadDoc(FindValueItem(DocKey::BackgroundStyle.Name, false),
                                     DocKey::BackgroundStyle);
    switch (style) {
    case 1:
        WriteDoc(section, DocKey::BackgroundStyle, style);
        copy(DocKey::BackgroundColor.Name, u"0");
        break;
    case 2:
        WriteDoc(section, DocKey::BackgroundStyle, style);
        // Tests for the key, not for its text: a key with an empty value is copied, an absent one
        // is not made.
        if (FindValueItem(DocKey::BackgroundFile.Name, false))
            WriteDoc(section, DocKey::BackgroundFile, GetValue(DocKey::BackgroundFile.Name));
        copy(DocKey::BackgroundSize.Name, u"100");
        break;
    case 3:
        WriteDoc(section, DocKey::BackgroundStyle, style);
        copy(DocKey::BackgroundColor1.Name, u"16711680");
        copy(DocKey::BackgroundColor2.Name, u"0");
        copy(DocKey::BackgroundColorStyle.Name, u"1");
        break;
    case 4:
        WriteDoc(section, DocKey::BackgroundStyle, style);
        copy(DocKey::EffectBackground.Name, DocKey::kEffectBgFadeText);
        break;
    // Any other style leaves the section's own style key as it came with the variant.
    default:
        break;
    }
    copy(DocKey::TransparentBg.Name, u"0");
    WriteDoc(section, DocKey::CoverMode, true);
    WriteShowSize(section, {Owner->GetScreenWidth(), Owner->GetScreenHeight()});
}

}  // namespace kov
