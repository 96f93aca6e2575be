// qxKOVStyleStorage - one style store: the index "styles.ini", the styles' folders, packages.
#include "qxKOVStyleStorage.h"
#include "qxXMLTemplates.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxDOM.h"
#include "qxFileCopyUtils.h"
#include "qxFileMasks.h"
#include "qxFileUnzipper.h"
#include "qxFileZipper.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qxXMLUtils.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "winShellFolders.h"
#include <algorithm>

namespace kov {

// Keeps a list of styles in step with their folders on disk. The ini index is the record;
// Templates lists its usable entries, parsed on demand, and Infos caches their fields position by
// position. Lookups build a text key from chosen fields of a section, an element or an info and
// compare it without regard to case. Changes edit the index in memory, mark the caches stale and
// reach the disk through SaveIndex. Packages are packed and unpacked through a temporary folder,
// and an import installs its styles one at a time before a single save.
int32_t SupportedStyleVersion = 34;

namespace {

// Holds a reference of its own, so the default style stays alive until SetDefaultStyle replaces it
// or the finishing step passes null.
TRef<TKovTemplate> GDefaultStyle;

// The colon is added only once the key has text. Name "Pan" with an empty subtype gives "Pan:",
// while an empty name with subtype "Basic" gives "Basic".
void AddKeyPart(UnicodeString& key, const UnicodeString& part)
{
    if (!key.empty())
        key += u':';
    key += part;
}

// The order is fixed as name, subtype, aspect, GUID, however the bits were combined. Section,
// template and info keys all come through here, which is what makes them comparable with each
// other.
template <class Get>
UnicodeString BuildStyleKey(int32_t bits, Get get)
{
    UnicodeString key;
    if (bits & kStyleKeyName)
        AddKeyPart(key, get(kStyleKeyName));
    if (bits & kStyleKeySubtype)
        AddKeyPart(key, get(kStyleKeySubtype));
    if (bits & kStyleKeyAspect)
        AddKeyPart(key, get(kStyleKeyAspect));
    if (bits & kStyleKeyGUID)
        AddKeyPart(key, get(kStyleKeyGUID));
    return key;
}

UnicodeString SectionValue(TIniList* section, const char16_t* key)
{
    return TIniItem::GetValue(TIniList::FindKey(section, key));
}

// The entry's "minorversion" is within what this program reads (a missing one counts).
bool SectionVersionOk(TIniList* section)
{
    // An entry marked 34 passes and one marked 35 does not, as long as SupportedStyleVersion is
    // 34.
    TIniItem* item = TIniList::FindKey(section, u"minorversion");
    return !item || TIniItem::GetInteger(item, SupportedStyleVersion) <= SupportedStyleVersion;
}

// The trailing separator is taken off first, so callers may pass a folder path just as they build
// it.
bool IsLink(const UnicodeString& path)
{
    UnicodeString target;
    bool junction = false;
    return ResolveReparsePoint(ExcludeTrailingBackslash(path), target, junction);
}

// Files that never travel in packages.
bool IsPackageExcluded(const UnicodeString& name)
{
    static constexpr const char16_t* kExcluded[] = {u".kovf", u".kovstyle", u".kovtheme",
                                                   u".effsrc"};
    const UnicodeString ext = ExtractFileExt(name);
    return std::any_of(std::begin(kExcluded), std::end(kExcluded),
                       [&](const char16_t* e) { return SameText(ext, e); });
}

// A missing folder and a failed listing both give an empty list; a listing that breaks off halfway
// is thrown away rather than returned in part. CopyFolder reads an empty list as failure.
std::vector<TFileParams> ListEntries(const UnicodeString& folder)
{
    std::vector<TFileParams> entries;
    if (!DirectoryExists(folder))
        return entries;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            entries.push_back(p);
            return true;
        });
    } catch (const std::exception&) {
        entries.clear();
    }
    return entries;
}

// Pairs with EnumFolder's records: links are never followed.
bool IsLinkEntry(const TFileParams& p) { return (p.Attributes & 0x400) != 0; }

// GUID texts are ASCII: folding their letters is all a case-blind lookup needs.
UnicodeString GUIDLookupKey(const UnicodeString& guid)
{
    UnicodeString key = guid;
    // Lower and upper case letters lie 32 apart, so "a" (97) becomes "A" (65). Digits, hyphens and
    // braces fall outside the range and stay as they are.
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return key;
}

// Only makes up a path, with a new GUID so that two runs do not meet. The caller creates the
// folder and has to delete it on each way out.
UnicodeString NewTempFolder()
{
    TGUID g;
    CreateGUID(g);
    return GetTempFolder(true) + GUIDToString(g) + u"/";
}

}  // namespace

// ---- free routines ----

UnicodeString StyleKeyFromSection(TIniList* section, int32_t bits)
{
    // The default branch serves the GUID bit, the only other one BuildStyleKey asks for.
    return BuildStyleKey(bits, [&](int32_t bit) {
        switch (bit) {
        case kStyleKeyName: return SectionValue(section, u"name");
        case kStyleKeySubtype: return SectionValue(section, u"subtype");
        case kStyleKeyAspect: return SectionValue(section, u"aspect");
        default: return SectionValue(section, u"GUID");
        }
    });
}

UnicodeString StyleKeyFromTemplate(TXMLElement* element, int32_t bits)
{
    return BuildStyleKey(bits, [&](int32_t bit) {
        switch (bit) {
        case kStyleKeyName: return GetAttribute(element, u"name");
        case kStyleKeySubtype: return GetAttribute(element, u"subtype");
        case kStyleKeyAspect: return GetAttribute(element, u"aspect");
        default: return GetAttribute(element, u"guid");
        }
    });
}

UnicodeString StyleKeyFromInfo(const TStyleInfo& info, int32_t bits)
{
    // Reads the copied fields, not the index, so ChangeField can alter an info first and learn the
    // key the style would have afterwards.
    return BuildStyleKey(bits, [&](int32_t bit) {
        switch (bit) {
        case kStyleKeyName: return info.Name;
        case kStyleKeySubtype: return info.Subtype;
        case kStyleKeyAspect: return info.Aspect;
        default: return info.GUID;
        }
    });
}

TStyleInfo ReadStyleInfo(TIniList* section)
{
    KOV_ASSERT_MSG(section, "ReadStyleInfo: no section");
    TStyleInfo info;
    info.FileName = SectionValue(section, u"filename");
    info.Name = SectionValue(section, u"name");
    info.GUID = SectionValue(section, u"GUID");
    info.Subtype = SectionValue(section, u"subtype");
    info.Author = SectionValue(section, u"author");
    const UnicodeString tags = SectionValue(section, u"tags");
    size_t start = 0;
    // "a,b" gives "a" and "b", and "a," gives "a" and an empty tag, because start may equal the
    // length once. Without the test for empty text, a style with no tags would get one empty tag.
    while (!tags.empty() && start <= tags.size()) {
        const size_t comma = std::min(tags.find(u',', start), tags.size());
        info.Tags.push_back(tags.substr(start, comma - start));
        start = comma + 1;
    }
    info.Aspect = SectionValue(section, u"aspect");
    // The comment is taken raw and unescaped here because WriteEntry stores it through
    // EscapeIniText; the two must change together.
    if (TIniItem* comment = TIniList::FindKey(section, u"comment"))
        info.Comment = UnescapeIniText(TIniItem::GetRawValue(comment));
    info.Count = TIniItem::GetInteger(TIniList::FindKey(section, u"count"), 0);
    // Only the exact text "1" counts as fixed, which is what WriteEntry writes for true.
    info.Fixed = SectionValue(section, u"fixed") == u"1";
    info.HighPriority = TIniItem::GetInteger(TIniList::FindKey(section, u"highpriority"), 0);
    return info;
}

bool CheckStyleVersion(TXMLElement* element)
{
    const UnicodeString text = Trim(GetAttribute(element, u"minorversion"));
    // INT32_MIN stands for "no number", so a missing or unreadable version counts as acceptable,
    // just as SectionVersionOk accepts an entry without one.
    const int32_t v = StrToIntDef(text, INT32_MIN);
    return v == INT32_MIN || v <= SupportedStyleVersion;
}

// The result is in macro form with a trailing backslash; it has to go through StylePathToNative
// before any file call.
UnicodeString StyleFolderOf(TXMLElement* element)
{
    return u"%store%\\Slide Styles\\" + GetAttribute(element, u"guid") + u"\\";
}

UnicodeString StyleInfoFolder(const TStyleInfo& info)
{
    return ExtractFilePath(StylePathToNative(info.FileName), true);
}

// Tags, Aspect, Fixed and HighPriority are not filled in, so a key built from this info with the
// aspect bit does not carry the template's aspect. A null template gives a default info.
TStyleInfo TemplateToStyleInfo(TKovTemplate* templ)
{
    TStyleInfo info;
    if (!templ)
        return info;
    info.Name = templ->GetName();
    info.GUID = templ->GetGUID();
    info.FileName = templ->FileName;
    info.Subtype = templ->GetSubtype();
    info.Author = templ->GetAuthor();
    info.Comment = templ->GetComment();
    info.Count = templ->GetImageCount();
    return info;
}

// The text must be 38 characters: braces at 0 and 37, hyphens at 9, 14, 19 and 24, and hex digits
// of either case between them. Index section names and package GUIDs pass this test before they
// become part of a folder path.
bool IsStyleGUIDText(const UnicodeString& text)
{
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const char16_t c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Accepts one path component only. "a/b", "c:" and ".." are refused, since joined to a folder they
// could lead somewhere else.
bool IsSafeFolderName(const UnicodeString& text)
{
    if (text.empty() || text == u"." || text == u"..")
        return false;
    return std::none_of(text.begin(), text.end(), [](char16_t c) {
        return c < 32 || c == u'/' || c == u'\\' || c == u':' || c == u'|' || c == 127;
    });
}

// The pointer is borrowed and is null while no default style is set; a later SetDefaultStyle may
// release the object behind it.
TKovTemplate* GetDefaultStyle() { return GDefaultStyle.Get(); }

void SetDefaultStyle(TKovTemplate* style)
{
    GDefaultStyle = style ? TRef<TKovTemplate>::Share(style) : TRef<TKovTemplate>();
}

// ---- the store ----

TKOVStyleStorage::TKOVStyleStorage(const UnicodeString& indexPath) : Index(New<TIniFile>())
{
    // The path is kept as given, macros included, and is resolved at each use, so a changed macro
    // takes effect at the next call.
    IndexPath = indexPath;
    std::replace(IndexPath.begin(), IndexPath.end(), u'/', u'\\');
    Refresh();
}

// The cached templates and the index are released here, and the base call comes last, when no
// member is needed any more.
void TKOVStyleStorage::Dispose()
{
    Templates.clear();
    GUIDPositions.clear();
    Infos.clear();
    Index.Reset();
    TRefObject::Dispose();
}

// Ends with a separator, which callers rely on when they append a GUID directly. An empty index
// path gives an empty folder, and callers test for that before building a path from it.
UnicodeString TKOVStyleStorage::GetStoreFolder() const
{
    if (IndexPath.empty())
        return {};
    return ExtractFilePath(StylePathToNative(IndexPath), true);
}

// Has to run before a template is read, as GetTemplate and WriteEntry do. A store with an empty
// text leaves the value set earlier in place.
void TKOVStyleStorage::UseReaderTexts()
{
    // The style reader hands them to the project reader of the styles' source projects.
    if (!ButtonsFolder.empty())
        StyleButtonsFolder = ButtonsFolder;
    if (!VersionText.empty())
        StyleVersionText = VersionText;
}

// Keeps the message for the caller as well as logging it. Messages is emptied by LoadIndex and
// ImportPackage, so it tells about the latest of those runs and what followed.
void TKOVStyleStorage::Refuse(const UnicodeString& message)
{
    Messages.push_back(message);
    GetLog()->WriteLine(u"Styles: " + message);
}

// True only when the index was read again and holds at least one usable style. False covers an
// unchanged file, a missing one and one without usable styles, so it does not mean that nothing
// changed.
bool TKOVStyleStorage::Refresh()
{
    const UnicodeString path = IndexPath.empty() ? UnicodeString() : StylePathToNative(IndexPath);
    TFileParams now;
    if (path.empty() || !GetFileParams(path, now)) {
        Index->Clear();
        Templates.clear();
        PositionsStale = true;
        InfosStale = true;
        return false;
    }
    // Size and modification time down to the millisecond decide whether the file is read again.
    // LoadIndex and SaveIndex record both, so the store's own writes do not cause a reload.
    const TSystemTime& a = now.Modified;
    const TSystemTime& b = IndexParams.Modified;
    if (now.Size == IndexParams.Size && a.Year == b.Year && a.Month == b.Month &&
        a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second &&
        a.Milliseconds == b.Milliseconds)
        return false;
    return LoadIndex(IndexPath);
}

void TKOVStyleStorage::Prune()
{
    InfosStale = true;
    const UnicodeString folder = GetStoreFolder();
    TSectionList* sections = Index->SectionList();
    // Counts down so that freeing a section does not shift the ones still to be visited.
    for (int32_t i = TObjectList::GetCount(sections) - 1; i >= 0; --i) {
        TIniSection* section = sections->GetSection(i);
        const UnicodeString name = section->GetName();
        // Only a GUID names a style folder: any other section would send the probe (and later
        // deletions) elsewhere.
        if (!IsStyleGUIDText(name)) {
            Refuse(u"index section \"" + name + u"\" is no style GUID; dropped");
            Free(section);
            continue;
        }
        // An entry lives only as long as its folder holds "source.kov". Just the index entry goes;
        // nothing on disk is touched. Without a store folder there is nothing to probe, and the
        // entry stays.
        if (!folder.empty() && !FileExists(folder + name + u"/source.kov"))
            Free(section);
    }
}

bool TKOVStyleStorage::LoadIndex(const UnicodeString& path)
{
    Messages.clear();
    const UnicodeString native = StylePathToNative(path);
    // The file's stamp is taken before reading. Should the file change in between, the recorded
    // stamp is the older one and the next Refresh reads again.
    IndexParams = TFileParams();
    GetFileParams(native, IndexParams);
    try {
        Index->LoadFromFile(native);
    } catch (const std::exception& e) {
        Index->Clear();
        Refuse(u"index " + native + u" cannot be read");
    }
    // Pruning first means the loop below meets only sections with a GUID for a name. Entries
    // skipped by that loop stay in the index, so a style of a newer version is not lost at the
    // next save.
    Prune();
    DefaultStyle = TIniList::ReadString(Index.Get(), u"default", UnicodeString());
    Templates.clear();
    PositionsStale = true;
    InfosStale = true;
    TSectionList* sections = Index->SectionList();
    const int32_t n = TObjectList::GetCount(sections);
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* section = sections->GetSection(i);
        if (!SectionVersionOk(section))
            continue;
        const UnicodeString guid = StyleKeyFromSection(section, kStyleKeyGUID);
        // Section name and GUID value must agree, because templates, infos and folders are all
        // found through one or the other.
        if (!SameText(guid, section->GetName())) {
            Refuse(u"index entry " + section->GetName() + u" names another GUID; skipped");
            continue;
        }
        const UnicodeString file = StylePathToNative(SectionValue(section, u"filename"));
        // The duplicate test comes last for a reason: its first call rebuilds the stale position
        // map from the empty list, after which adding to both list and map keeps them in step.
        if (!file.empty() && FileExists(file) && IndexOfGUID(guid) < 0) {
            // Only the GUID is stored; the template itself is parsed when GetTemplate first asks
            // for it.
            Templates.push_back({guid, {}});
            GUIDPositions.emplace(GUIDLookupKey(guid), int32_t(Templates.size() - 1));
        }
    }
    return !Templates.empty();
}

// Prunes before writing, so entries whose "source.kov" has gone do not reach the file. Throws when
// the file cannot be written; the changes in memory then remain.
void TKOVStyleStorage::SaveIndex()
{
    const UnicodeString native = StylePathToNative(IndexPath);
    Prune();
    ForceDirectories(ExtractFilePath(native, false));
    if (!Index->SaveToFile(native))
        throw EFileWriteError(u"The style index " + native + u" cannot be written");
    // Recording the new stamp keeps Refresh from taking this write for an outside change.
    IndexParams = TFileParams();
    GetFileParams(native, IndexParams);
}

int32_t TKOVStyleStorage::IndexOfGUID(const UnicodeString& guid) const
{
    // The map is rebuilt on demand after the list changed. Code that adds or removes entries must
    // set PositionsStale, since erasing entry 2 moves entry 3 to position 2.
    if (PositionsStale) {
        GUIDPositions.clear();
        // When a GUID occurs twice, emplace keeps the first position.
        for (size_t i = 0; i < Templates.size(); ++i)
            GUIDPositions.emplace(GUIDLookupKey(Templates[i].GUID), int32_t(i));
        PositionsStale = false;
    }
    const auto it = GUIDPositions.find(GUIDLookupKey(guid));
    return it == GUIDPositions.end() ? -1 : it->second;
}

void TKOVStyleStorage::GetStyleInfo(int32_t index, TStyleInfo& info)
{
    const TStyleInfo* kept = StyleInfoAt(index);
    info = kept ? *kept : TStyleInfo();
}

// The pointer leads into Infos and holds only until the cache is rebuilt; use GetStyleInfo for a
// copy that lasts. An index out of range gives null.
const TStyleInfo* TKOVStyleStorage::StyleInfoAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    // All infos are read in one go, so a loop over the styles costs one pass. The size test also
    // catches a list that changed without the flag. An entry whose section has gone keeps a
    // default info.
    if (InfosStale || Infos.size() != Templates.size()) {
        Infos.assign(Templates.size(), TStyleInfo());
        for (size_t i = 0; i < Templates.size(); ++i)
            if (TIniSection* section = TIniFile::FindSection(Index.Get(), Templates[i].GUID))
                Infos[i] = ReadStyleInfo(section);
        InfosStale = false;
    }
    return &Infos[size_t(index)];
}

TIniSection* TKOVStyleStorage::FindStyleSection(const UnicodeString& key, int32_t bits)
{
    // Sections are named by their GUID (the load refuses others): a GUID key is one lookup.
    if (bits == kStyleKeyGUID) {
        TIniSection* section = TIniFile::FindSection(Index.Get(), key);
        if (section && SameText(StyleKeyFromSection(section, bits), key))
            return section;
    }
    // The first match wins. This walks the whole index, including entries LoadIndex left out of
    // Templates, so a style may be found here and still have no template.
    TSectionList* sections = Index->SectionList();
    const int32_t n = TObjectList::GetCount(sections);
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* section = sections->GetSection(i);
        if (SameText(StyleKeyFromSection(section, bits), key))
            return section;
    }
    return nullptr;
}

// When nothing matches, info is left as the caller passed it.
bool TKOVStyleStorage::FindStyle(const UnicodeString& key, TStyleInfo& info, int32_t bits)
{
    TIniSection* section = FindStyleSection(key, bits);
    if (section)
        info = ReadStyleInfo(section);
    return section != nullptr;
}

bool TKOVStyleStorage::StyleExists(const UnicodeString& key, int32_t bits)
{
    TStyleInfo info;
    return FindStyle(key, info, bits);
}

// Loads the template on first use and keeps it. A failed load leaves the entry empty, so the next
// call tries again. The pointer is borrowed: WriteEntry, ChangeField and DeleteStyle may drop the
// store's reference.
TKovTemplate* TKOVStyleStorage::GetTemplate(const UnicodeString& key, int32_t bits)
{
    TIniSection* section = FindStyleSection(key, bits);
    if (!section)
        return nullptr;
    // A section can exist without a list entry, for instance when its version is too new or its
    // file was missing at load.
    const int32_t i = IndexOfGUID(SectionValue(section, u"GUID"));
    if (i < 0)
        return nullptr;
    TEntry& entry = Templates[size_t(i)];
    if (!entry.Template) {
        const UnicodeString file = SectionValue(section, u"filename");
        UseReaderTexts();
        entry.Template = LoadXMLTemplate(file);
        if (entry.Template)
            entry.Template->SetFileName(file);
    }
    return entry.Template.Get();
}

UnicodeString TKOVStyleStorage::GetIndexName() const
{
    return ChangeFileExt(ExtractFileName(NormalizeSlashes(IndexPath)), u"");
}

// Adds to whatever the list already holds and compares with that too, so one list can gather
// several stores. The result counts only the new subtypes; "Basic" and "basic" are one.
int32_t TKOVStyleStorage::CollectSubtypes(std::vector<UnicodeString>& list)
{
    int32_t added = 0;
    TSectionList* sections = Index->SectionList();
    const int32_t n = TObjectList::GetCount(sections);
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* section = sections->GetSection(i);
        TIniItem* item = TIniList::FindKey(section, u"subtype");
        if (!item || !SectionVersionOk(section))
            continue;
        const UnicodeString subtype = TIniItem::GetValue(item);
        if (std::none_of(list.begin(), list.end(),
                         [&](const UnicodeString& s) { return SameText(s, subtype); })) {
            list.push_back(subtype);
            ++added;
        }
    }
    return added;
}

// Puts a style into both the list and the index, in memory only; the caller saves. An entry with
// the same GUID is replaced in place and keeps its position.
void TKOVStyleStorage::WriteEntry(TXMLElement* element, const UnicodeString& xmlPath)
{
    const UnicodeString guid = GetAttribute(element, u"guid");
    UseReaderTexts();
    auto templ = New<TXMLKOVTemplate>(element, xmlPath, true);
    if (const int32_t i = IndexOfGUID(guid); i >= 0) {
        Templates[size_t(i)].Template = templ;
    } else {
        Templates.push_back({guid, templ});
        PositionsStale = true;
    }
    InfosStale = true;
    TIniSection* section = Index->ForceSection(guid);
    // Clearing drops the keys that are not written below, such as "highpriority".
    section->Clear();
    UnicodeString file = xmlPath;
    std::replace(file.begin(), file.end(), u'/', u'\\');
    TIniList::WriteString(section, u"filename", file);
    TIniList::WriteString(section, u"name", GetAttribute(element, u"name"));
    // Must equal the section's name, or LoadIndex skips the entry.
    TIniList::WriteString(section, u"GUID", guid);
    TIniList::WriteString(section, u"subtype", GetAttribute(element, u"subtype"));
    TIniList::WriteString(section, u"author", GetAttribute(element, u"author"));
    TIniList::WriteString(section, u"tags", GetAttribute(element, u"tags"));
    TIniList::WriteString(section, u"aspect", GetAttribute(element, u"aspect"));
    TIniList::WriteString(section, u"comment", EscapeIniText(templ->GetComment()).ToUnicode());
    TIniList::WriteString(section, u"minorversion", GetAttribute(element, u"minorversion"));
    TIniList::WriteString(section, u"count", IntToStr(templ->GetImageCount()));
    TIniList::WriteString(section, u"fixed", templ->IsFixed() ? u"1" : u"0");
}

// Zero means go ahead: either no style has this identity or the callback agreed. Without a
// callback, an existing style is kept. The key must have been built with kStyleIdentity.
int32_t TKOVStyleStorage::ConfirmOverwrite(const UnicodeString& key)
{
    TStyleInfo info;
    if (!FindStyle(key, info, kStyleIdentity))
        return 0;
    if (OnConfirmOverwrite && OnConfirmOverwrite(*this, info.Name))
        return 0;
    return kStyleExists;
}

// Gives the same folder twice: stored is the text for the index, with backslashes, and native is
// the path for file calls. Both end with a separator.
void TKOVStyleStorage::StyleFolderIn(const UnicodeString& guid, UnicodeString& stored,
                                     UnicodeString& native)
{
    // The user's store keeps the macro form so its index travels; any other store names its
    // own folder.
    const UnicodeString macro = u"%store%\\Slide Styles\\" + guid + u"\\";
    const UnicodeString own = GetStoreFolder();
    const UnicodeString viaMacro = StylePathToNative(macro);
    if (!own.empty() && !SameFileName(ExtractFilePath(ExcludeTrailingBackslash(viaMacro), true),
                                      own)) {
        native = own + guid + u"/";
        stored = native;
        std::replace(stored.begin(), stored.end(), u'/', u'\\');
    } else {
        native = IncludeTrailingBackslash(viaMacro);
        stored = macro;
    }
}

// Removes each entry that matches, so a key of few fields can take several styles. With whole
// unset, only "source.kov" and "style.xml" go and other files stay. True means an entry was
// removed. The index is saved even when nothing matched.
bool TKOVStyleStorage::DeleteStyle(const UnicodeString& key, int32_t bits, bool whole)
{
    bool result = false;
    TSectionList* sections = Index->SectionList();
    for (int32_t i = TObjectList::GetCount(sections) - 1; i >= 0; --i) {
        TIniSection* section = sections->GetSection(i);
        if (!SameText(StyleKeyFromSection(section, bits), key))
            continue;
        const UnicodeString guid = section->GetName();
        // Only the store's own folder of that GUID is touched, whatever "filename" says.
        const UnicodeString store = GetStoreFolder();
        if (IsStyleGUIDText(guid) && !store.empty()) {
            const UnicodeString folder = store + guid + u"/";
            if (IsLink(folder)) {
                FileAPI->DeleteFile(ExcludeTrailingBackslash(folder));  // the link, not its target
            } else if (whole && DirectoryExists(folder)) {
                // The first pass leaves the ".kovlnk" files for the second, which needs their
                // names: "a.jpg.kovlnk" leads to DeleteResource for "a.jpg" before the link file
                // itself goes.
                for (const TFileParams& p : ListEntries(folder)) {
                    if (SameText(ExtractFileExt(p.Name), u".kovlnk"))
                        continue;
                    // Only a real subfolder goes to DeleteFolder; a linked one is handled as a
                    // plain entry so that its target's content is left alone.
                    if (p.IsFolder && !IsLinkEntry(p))
                        DeleteFolder(folder + p.Name);
                    else
                        FileAPI->DeleteFile(folder + p.Name);
                }
                for (const TFileParams& p : ListEntries(folder)) {
                    if (!SameText(ExtractFileExt(p.Name), u".kovlnk"))
                        continue;
                    // A failure here is swallowed so that the remaining link files and the entry
                    // are still removed.
                    try {
                        DeleteResource(folder + ChangeFileExt(p.Name, u""));
                    } catch (const std::exception&) {
                    }
                    FileAPI->DeleteFile(folder + p.Name);
                }
                RemoveDir(folder);
            } else if (!whole) {
                FileAPI->DeleteFile(folder + u"source.kov");
                FileAPI->DeleteFile(folder + u"style.xml");
            }
        }
        if (const int32_t t = IndexOfGUID(guid); t >= 0) {
            Templates.erase(Templates.begin() + t);
            PositionsStale = true;
        }
        InfosStale = true;
        Free(section);
        result = true;
    }
    SaveIndex();
    return result;
}

bool TKOVStyleStorage::ChangeField(const UnicodeString& key, int32_t bits, const char16_t* field,
                                   const UnicodeString& value)
{
    const bool isName = UnicodeString(field) == u"name";
    // The GUIDs are copied first because DeleteStyle may erase list entries during the loop. Each
    // one is looked up again, and a style deleted meanwhile is passed over.
    std::vector<UnicodeString> guids;
    for (const TEntry& e : Templates)
        guids.push_back(e.GUID);
    bool result = false;
    for (const UnicodeString& guid : guids) {
        const int32_t index = IndexOfGUID(guid);
        if (index < 0)
            continue;
        TStyleInfo info;
        GetStyleInfo(index, info);
        if (!SameText(StyleKeyFromInfo(info, bits), key))
            continue;
        // Any field other than "name" is treated as the subtype here, so a further field needs its
        // own case.
        UnicodeString& current = isName ? info.Name : info.Subtype;
        // A change of case only, "pan" to "Pan", skips the clash check, where the style would find
        // itself, but is still written below.
        if (!SameText(current, value)) {
            current = value;
            const UnicodeString identity = StyleKeyFromInfo(info, kStyleIdentity);
            if (StyleExists(identity, kStyleIdentity)) {
                // On refusal, styles already changed in this loop keep their new value and are
                // saved, yet the result is false.
                if (ConfirmOverwrite(identity) != 0) {
                    SaveIndex();
                    return false;
                }
                DeleteStyle(identity, kStyleIdentity, true);
            }
        }
        TIniList::WriteString(Index->ForceSection(guid), field, value);
        InfosStale = true;
        // The style file is rewritten only in this store's folder of the style, never through
        // a link.
        UnicodeString stored, folder;
        StyleFolderIn(guid, stored, folder);
        const UnicodeString file = StylePathToNative(info.FileName);
        if (FileExists(file) && SameFileName(ExtractFilePath(file, true), folder) &&
            !IsLink(file) && !IsLink(folder)) {
            if (TRef<TXMLElement> element = LoadXMLElementFromFile(file, u"template")) {
                SetTextAttribute(element.Get(), field, value);
                WriteStyleXML(element.Get(), file);
            }
        }
        // Looked up afresh, since deleting a clashing style may have moved the positions.
        if (const int32_t t = IndexOfGUID(guid); t >= 0)
            Templates[size_t(t)].Template.Reset();  // read again with the new value
        result = true;
    }
    SaveIndex();
    return result;
}

bool TKOVStyleStorage::SetSubtype(const UnicodeString& key, int32_t bits,
                                  const UnicodeString& subtype)
{
    return ChangeField(key, bits, u"subtype", subtype);
}

// The key has the form "name:subtype", such as "Pan:Basic", and covers each style with that pair,
// whatever its aspect.
bool TKOVStyleStorage::RenameStyle(const UnicodeString& key, const UnicodeString& name)
{
    return ChangeField(key, kStyleKeyName | kStyleKeySubtype, u"name", name);
}

// ---- packages ----

bool TKOVStyleStorage::ExportStyles(const UnicodeString& keys, int32_t bits,
                                    const UnicodeString& packagePath)
{
    std::vector<UnicodeString> list;
    size_t start = 0;
    // Splits at the bars and drops empty pieces: "A||B" gives "A" and "B". With no key left,
    // nothing is created on disk.
    while (start <= keys.size()) {
        const size_t bar = std::min(keys.find(u'|', start), keys.size());
        if (bar > start)
            list.push_back(keys.substr(start, bar - start));
        start = bar + 1;
    }
    if (list.empty())
        return false;
    const UnicodeString package = StylePathToNative(packagePath);
    ForceDirectories(ExtractFilePath(package, false));
    const UnicodeString temp = NewTempFolder();
    ForceDirectories(temp);
    int32_t collected = 0;
    for (const UnicodeString& key : list) {
        // One key may match several styles, and each gets a folder named by its GUID in the
        // package.
        for (int32_t i = 0; i < GetCount(); ++i) {
            TStyleInfo info;
            GetStyleInfo(i, info);
            if (!SameText(StyleKeyFromInfo(info, bits), key) || !IsStyleGUIDText(info.GUID))
                continue;
            ++collected;
            UnicodeString stored, folder;
            StyleFolderIn(info.GUID, stored, folder);
            const UnicodeString target = temp + info.GUID + u"/";
            ForceDirectories(target);
            // Files only; links are left behind (they may lead out of the store).
            for (const TFileParams& p : ListEntries(folder))
                if (!p.IsFolder && !IsLinkEntry(p) && !IsPackageExcluded(p.Name))
                    CopySingleFile(folder + p.Name, target + p.Name, false, true, true);
        }
    }
    bool result = false;
    if (collected > 0) {
        auto zipper = New<TFileZipper>();
        try {
            result = zipper->ZipFolder(package, temp, false);
        } catch (const std::exception& e) {
            DeleteFolder(temp);
            throw;
        }
    }
    DeleteFolder(temp);
    return result && collected > 0;
}

namespace {

// The folder must end with a separator, as names are appended directly. The depth limit bounds the
// recursion for deeply nested packages; anything below level 32 is ignored.
void ListStyleFiles(const UnicodeString& folder, std::vector<UnicodeString>& list, int32_t depth,
                    const TSingleFileMask& styleFile)
{
    if (depth > 32)
        return;
    for (const TFileParams& p : ListEntries(folder)) {
        if (IsLinkEntry(p))
            continue;
        if (p.IsFolder)
            ListStyleFiles(folder + p.Name + u"/", list, depth + 1, styleFile);
        else if (styleFile.Matches(p.Name))
            list.push_back(folder + p.Name);
    }
}

}  // namespace

// On return, keys lists the installed styles, separated by commas. A package that cannot be
// unpacked leaves keys empty, the index untouched and the reason in Messages.
void TKOVStyleStorage::ImportPackage(UnicodeString& keys, const UnicodeString& packagePath)
{
    keys.clear();
    Messages.clear();
    const UnicodeString temp = NewTempFolder();
    ForceDirectories(temp);
    try {
        auto unzipper = New<TFileUnzipper>();
        unzipper->UnzipToFolder(StylePathToNative(packagePath), temp);
    } catch (const std::exception& e) {
        DeleteFolder(temp);
        Refuse(u"the package " + packagePath + u" cannot be unpacked: " +
               UTF8ToUnicode(e.what()));
        return;
    }
    std::vector<UnicodeString> files;
    auto styleFile = New<TSingleFileMask>();
    styleFile->SetMask(u"style.xml");
    ListStyleFiles(temp, files, 0, *styleFile);
    bool stopped = false;
    int32_t installed = 0;
    const int32_t n = int32_t(files.size());
    for (int32_t i = 0; i < n; ++i) {
        UnicodeString key;
        // A style that throws is reported and passed over, so one bad style does not end the
        // import. Only kStyleStop does that.
        int32_t r = kStyleSkip;
        try {
            r = InstallStyle(i, n, files[size_t(i)], key);
        } catch (const std::exception& e) {
            Refuse(u"style " + files[size_t(i)] + u" not installed: " + UTF8ToUnicode(e.what()));
            continue;
        }
        if (r == kStyleStop) {
            stopped = true;
            break;
        }
        if ((r == kStyleInstall || r == kStyleReplace) && !key.empty()) {
            keys += key + u",";
            ++installed;
        }
    }
    // Styles copied before a Stop still need their entries on disk.
    if (!stopped || installed > 0)
        SaveIndex();
    DeleteFolder(temp);
    // Takes off the last comma: "A,B," becomes "A,B".
    if (!keys.empty())
        keys.pop_back();
}

// Installs one unpacked style and returns the decision, which ImportPackage acts on. The checks of
// GUID, version and conflict come before any change to the store, and the entry is written only
// after the files are copied.
int32_t TKOVStyleStorage::InstallStyle(int32_t position, int32_t count,
                                       const UnicodeString& styleFile, UnicodeString& key)
{
    TRef<TXMLElement> element = LoadXMLElementFromFile(styleFile, u"template");
    if (!element)
        throw EFileOpenError(u"no style in " + styleFile);
    const UnicodeString guid = GetAttribute(element.Get(), u"guid");
    // The GUID comes from the package and is about to name a folder, so it is tested before any
    // path is built from it.
    if (!IsStyleGUIDText(guid)) {
        Refuse(u"style \"" + GetAttribute(element.Get(), u"name") + u"\" has no valid GUID (\"" +
               guid + u"\"); skipped");
        key.clear();
        return kStyleSkip;
    }
    if (!CheckStyleVersion(element.Get())) {
        if (OnInstallConflict)
            OnInstallConflict(*this, kStyleNewerNotice, position, count,
                              GetAttribute(element.Get(), u"name"));
        return kStyleTooNew;
    }
    int32_t decision = kStyleInstall;
    TStyleInfo existing;
    // Looks for the same identity first and then for the same GUID. For a style found by neither,
    // key is left holding the GUID.
    key = StyleKeyFromTemplate(element.Get(), kStyleIdentity);
    bool found = FindStyle(key, existing, kStyleIdentity);
    if (!found) {
        key = StyleKeyFromTemplate(element.Get(), kStyleKeyGUID);
        found = FindStyle(key, existing, kStyleKeyGUID);
    }
    // Without a callback, an existing style wins and the new one is skipped. A stop or skip from
    // the callback is returned unchanged.
    if (found)
        decision = OnInstallConflict
                       ? OnInstallConflict(*this, kStyleExists, position, count, existing.Name)
                       : kStyleSkip;
    if (decision != kStyleInstall && decision != kStyleReplace)
        return decision;
    if (decision == kStyleReplace)
        DeleteStyle(key, kStyleIdentity, true);
    UnicodeString stored, folder;
    StyleFolderIn(guid, stored, folder);
    // Has to come before the folder is created or filled, or the files would land in the link's
    // target.
    if (IsLink(folder)) {
        Refuse(u"style folder " + folder + u" is a link; style not installed");
        return kStyleSkip;
    }
    ForceDirectories(folder);
    if (!CopyFolder(ExtractFilePath(styleFile, true), folder))
        return kStyleSkip;
    // In the user's store the file becomes "%store%\Slide Styles\{GUID}\style.xml". Detach gives
    // the element up, so it must not be used after this call.
    WriteEntry(element.Detach(), stored + ExtractFileName(styleFile));
    return decision;
}

// Copies the files and subfolders and leaves links out. A source that is empty or cannot be listed
// gives false.
bool TKOVStyleStorage::CopyFolder(const UnicodeString& source, const UnicodeString& target)
{
    const std::vector<TFileParams> entries = ListEntries(source);
    bool ok = !entries.empty();
    const UnicodeString src = IncludeTrailingBackslash(source);
    const UnicodeString dst = IncludeTrailingBackslash(target);
    for (const TFileParams& p : entries) {
        if (IsLinkEntry(p))
            continue;
        if (p.IsFolder) {
            // The call stands before "&& ok" so that it runs even after an earlier failure and the
            // other subfolders are still copied.
            ok = CopyFolder(src + p.Name, dst + p.Name) && ok;
        } else {
            ForceDirectories(dst);
            if (IsLink(dst + p.Name))
                FileAPI->DeleteFile(dst + p.Name);  // never write through a link
            CopySingleFile(src + p.Name, dst + p.Name, false, false, true);
        }
    }
    return ok;
}

}  // namespace kov
