// qxPresetStore - named presets (a display name and a block of data) kept in two INI files.
#include "qxPresetStore.h"
#include "qxKovEffects.h"
#include "qxKovEffectsPriv.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include <algorithm>

namespace kov {

// Stores named presets in a pair of INI documents and offers lookup by id, lookup by name, editing
// and a sorted view. Both documents are loaded when the store is built and stay in memory; edits
// change them there and set the Modified flag of that index, which Save and Dispose use to decide
// what to write. Lookup by id asks the shared document first, while lookup by name asks the user's
// first. The static helpers accept a null section, so a missing group passes through them as "not
// found". The sorter holds just an order of indices into a section and reads names and ids through
// it.
UnicodeString UserPresetFolder;
UnicodeString SharedPresetFolder;

namespace {

const char16_t* PresetFieldKey(int32_t field)
{
    // An unknown field number gives null, which the callers answer with an empty result or false
    // before they touch a document.
    return field == kPresetFieldName ? u"name" : field == kPresetFieldData ? u"data" : nullptr;
}

TIniObject* FindPresetObject(TIniSection* section, const UnicodeString& id)
{
    const int32_t index = TPresetStore::IndexOfPresetId(section, id);
    return index >= 0 ? TPresetStore::GetPreset(section, index) : nullptr;
}

UnicodeString PresetFileName(const UnicodeString& folder, const UnicodeString& name)
{
    UnicodeString expanded = ExpandEffectPath(folder);
    return IncludeTrailingBackslash(expanded) + name + u".ini";
}

}  // namespace

TRef<TPresetStore> CreatePresetStore(const UnicodeString& name)
{
    // The folders are read at this moment; changing them later does not move a store that already
    // exists.
    return New<TPresetStore>(PresetFileName(UserPresetFolder, name),
                             PresetFileName(SharedPresetFolder, name));
}

TPresetStore::TPresetStore(const UnicodeString& file0, const UnicodeString& file1)
{
    FileNames[0] = file0;
    FileNames[1] = file1;
    // Each index gets a document even when its file is missing, so a first preset can be added to
    // an empty store. Loading leaves Modified false, so opening a store causes no write.
    for (int32_t i : {1, 0}) {
        Docs[i] = New<TIniFile>().Detach();
        if (FileExists(FileNames[i]))
            Docs[i]->LoadFromFile(FileNames[i]);
    }
}

void TPresetStore::Dispose()
{
    for (int32_t i : {1, 0}) {
        if (!Docs[i])
            continue;
        // The try block is inside the loop, so a failure on the shared file still lets the user's
        // file be written and both documents be freed.
        try {
            Save(i);
        } catch (const std::exception&) {
            // Nothing to tell at the end; the user's changes stay unsaved as before.
        }
        FreeAndNil(Docs[i]);
    }
    TRefObject::Dispose();
}

TIniFile* TPresetStore::Doc(int32_t index) const
{
    // The one range check on the index: the other methods use FileNames[index] or Modified[index]
    // only after a document or section came back from here.
    return index == 0 || index == 1 ? Docs[index] : nullptr;
}

bool TPresetStore::Save(int32_t index)
{
    TIniFile* doc = Doc(index);
    // An unchanged document counts as success, a bad index as failure.
    if (!doc || !Modified[index])
        return doc != nullptr;
    ForceDirectories(ExtractFilePath(FileNames[index], false));
    const bool ok = doc->SaveToFile(FileNames[index]);
    if (ok)
        Modified[index] = false;
    return ok;
}

TIniSection* TPresetStore::GetSection(int32_t index, const UnicodeString& group, bool create)
{
    TIniFile* doc = Doc(index);
    if (!doc || group.empty())
        return nullptr;
    // Making a section does not set Modified; the caller that goes on to change it must do so.
    return create ? doc->ForceSection(group) : TIniFile::FindSection(doc, group);
}

TIniSection* TPresetStore::FindSection(int32_t index, const UnicodeString& group)
{
    return GetSection(index, group, false);
}

TByteString TPresetStore::ReadPresetField(const UnicodeString& group, const UnicodeString& id,
                                          int32_t field)
{
    const char16_t* key = PresetFieldKey(field);
    if (!key)
        return TByteString();
    // The first document that holds the id decides, even if it lacks the field: a shared preset
    // without "data" gives an empty result, and the user's copy is not asked.
    for (int32_t i : {1, 0}) {
        if (TIniObject* preset = FindPresetObject(FindSection(i, group), id))
            return TIniItem::GetRawValue(TIniList::FindKey(preset, key));
    }
    return TByteString();
}

UnicodeString TPresetStore::ReadPresetText(const UnicodeString& group, const UnicodeString& id,
                                           int32_t field)
{
    const char16_t* key = PresetFieldKey(field);
    if (!key)
        return UnicodeString();
    for (int32_t i : {1, 0}) {
        if (TIniObject* preset = FindPresetObject(FindSection(i, group), id))
            return effects::ItemValue(preset, key);
    }
    return UnicodeString();
}

UnicodeString TPresetStore::GetPresetField(const UnicodeString& group, const UnicodeString& name,
                                           int32_t field)
{
    const char16_t* key = PresetFieldKey(field);
    if (!key)
        return UnicodeString();
    // The reverse of the order used for ids, so a user preset hides a shared one of the same name.
    for (int32_t i : {0, 1}) {
        TIniSection* section = FindSection(i, group);
        const int32_t index = IndexOfPresetName(section, name);
        if (index >= 0)
            return effects::ItemValue(GetPreset(section, index), key);
    }
    return UnicodeString();
}

UnicodeString TPresetStore::AddPreset(int32_t index, const UnicodeString& group,
                                      const UnicodeString& name)
{
    TIniSection* section = GetSection(index, group, true);
    if (!section)
        return UnicodeString();
    const UnicodeString id = effects::NewGuidText();
    // Searched by name, because the new id cannot be in the section yet. With duplicate names the
    // last one is found and gets the id.
    const int32_t existing = IndexOfPresetName(section, name);
    if (existing >= 0) {
        // The caller keeps the new id: it must reach the file, or it is gone after a restart.
        GetPreset(section, existing)->SetName(id);
    } else {
        // A new preset starts with its name alone; "data" reads as empty until SetPresetField
        // writes it.
        TIniObject* preset = TIniObject::Create(section, id, UnicodeString());
        TIniList::WriteString(preset, u"name", name);
    }
    Modified[index] = true;
    return id;
}

bool TPresetStore::RenamePreset(int32_t index, const UnicodeString& group,
                                const UnicodeString& id, const UnicodeString& name)
{
    TIniSection* section = GetSection(index, group, true);
    if (!section)
        return false;
    // An unknown id is not an error: the preset is made under the caller's id, so this can also
    // add one. Other presets with the same name are not looked for.
    TIniObject* preset = FindPresetObject(section, id);
    if (!preset)
        preset = TIniObject::Create(section, id, UnicodeString());
    TIniList::WriteString(preset, u"name", name);
    Modified[index] = true;
    return true;
}

bool TPresetStore::SetPresetField(int32_t index, const UnicodeString& group,
                                  const UnicodeString& id, int32_t field,
                                  const UnicodeString& value)
{
    const char16_t* key = PresetFieldKey(field);
    // Looks the group up without creating it, so a failed call leaves the document as it was.
    TIniObject* preset = FindPresetObject(FindSection(index, group), id);
    if (!preset || !key)
        return false;
    TIniList::WriteString(preset, key, value);
    Modified[index] = true;
    return true;
}

bool TPresetStore::DeletePreset(int32_t index, const UnicodeString& group,
                                const UnicodeString& id)
{
    TIniObject* preset = FindPresetObject(FindSection(index, group), id);
    if (!preset)
        return false;
    // Pointers to this preset are dead after this, and a sorter over the section needs a new Sort
    // before it is read again.
    Free(preset);
    Modified[index] = true;
    return true;
}

int32_t TPresetStore::GetPresetCount(TIniSection* section)
{
    return section ? TObjectList::GetCount(section->ObjectList()) : 0;
}

TIniObject* TPresetStore::GetPreset(TIniSection* section, int32_t index)
{
    return section ? TObjectList::GetObject(section->ObjectList(), index) : nullptr;
}

UnicodeString TPresetStore::GetPresetId(TIniSection* section, int32_t index)
{
    TIniObject* preset = GetPreset(section, index);
    return preset ? preset->GetName() : UnicodeString();
}

UnicodeString TPresetStore::GetPresetName(TIniSection* section, int32_t index)
{
    return effects::ItemValue(GetPreset(section, index), u"name");
}

int32_t TPresetStore::IndexOfPresetId(TIniSection* section, const UnicodeString& id)
{
    // An empty id never matches, so a caller holding no id gets -1 and not some unnamed object.
    if (!section || id.empty())
        return -1;
    TIniObject* preset = section->FindObject(id);
    return preset ? preset->ObjectIndex() : -1;
}

int32_t TPresetStore::IndexOfPresetName(TIniSection* section, const UnicodeString& name)
{
    // Counts down, so the last of several equal names wins. With three presets it visits 2, 1, 0;
    // with none the body does not run. The comparison is exact, including case.
    for (int32_t i = GetPresetCount(section); i-- > 0;) {
        if (GetPresetName(section, i) == name)
            return i;
    }
    return -1;
}

TPresetListSorter::TPresetListSorter(TIniSection* section) : Section(section) {}

void TPresetListSorter::Sort()
{
    Count = TPresetStore::GetPresetCount(Section);
    // Names are copied once so that the comparisons need not search the section again. The max
    // keeps a negative count from turning into a huge size.
    std::vector<UnicodeString> names(size_t(std::max(Count, 0)));
    Order.resize(names.size());
    for (int32_t i = 0; i < Count; ++i) {
        Order[size_t(i)] = i;
        names[size_t(i)] = TPresetStore::GetPresetName(Section, i);
    }
    // Indices are sorted and the section keeps its order. std::sort is not stable, so equal names
    // are settled by index. "Item 10", "Item 2", "Item 2" give Order 1, 2, 0, and position 0 then
    // reads preset 1.
    std::sort(Order.begin(), Order.end(), [&](int32_t a, int32_t b) {
        const int32_t r = CompareNatural(names[size_t(a)], names[size_t(b)]);
        return r != 0 ? r < 0 : a < b;
    });
}

UnicodeString TPresetListSorter::GetName(int32_t i)
{
    // Count is 0 until Sort has run, so before that each position gives an empty text.
    if (i < 0 || i >= Count)
        return UnicodeString();
    return TPresetStore::GetPresetName(Section, Order[size_t(i)]);
}

UnicodeString TPresetListSorter::GetId(int32_t i)
{
    if (i < 0 || i >= Count)
        return UnicodeString();
    // Goes through the same Order as GetName, so one position gives the name and the id of the
    // same preset.
    return TPresetStore::GetPresetId(Section, Order[size_t(i)]);
}

}  // namespace kov
