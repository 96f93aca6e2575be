// KovObjectUtilsLite - finding a moved project's files, and mapping file names of object trees.
#include "KovObjectUtilsLite.h"
#include "KovDocMediaKeys.h"
#include "KovDocImageKeys.h"
#include "KovProjectMacros.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovUtils.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kov {

namespace {

// A hostile name may have thousands of parts: only this many trailing ones are tried, each a
// look-up on the disk.
constexpr size_t kMaxTrailingParts = 32;

// Swaps one character for one, so the length never changes. The saved-folder test in
// ResolveMovedFile relies on that when it cuts a prefix of a given length and converts it
// afterwards.
UnicodeString NativeSlashes(UnicodeString s)
{
    for (char16_t& c : s)
        if (c == u'\\')
            c = u'/';
    return s;
}

// Empty and "." parts are dropped, so "a//./b/" gives "a" and "b". A ".." part is kept, because
// the caller has to see it.
std::vector<UnicodeString> SplitParts(const UnicodeString& path)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    // Runs one step past the last character, so that a final part with no delimiter after it is
    // closed too.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsPathDelimiter(path[i])) {
            if (i > start) {
                UnicodeString part = path.substr(start, i - start);
                if (part != u".")
                    parts.push_back(std::move(part));
            }
            start = i + 1;
        }
    }
    return parts;
}

bool IsConvertiblePicture(const UnicodeString& name)
{
    const UnicodeString ext = LowerCase(ExtractFileExt(name));
    return ext == u".png" || ext == u".bmp";
}

}  // namespace

UnicodeString ObjectFilesLastFolder;

// The table is filled on the first call and holds pointers to the section's own items. Exact
// spelling is tried first, so keys "A.png" and "a.png" stay distinct; "A.PNG" misses the table and
// falls through to the section's own lookup.
TIniItem* TFilesMapping::Find(const UnicodeString& name)
{
    if (!FSection)
        return nullptr;
    if (!FBuilt) {
        FBuilt = true;
        // The last key of a name counts, as the section's own lookup has it.
        for (int32_t i = 0; i < FSection->Count(); ++i)
            if (TIniItem* item = FSection->Items(i); item->IsKey())
                FExact[item->GetName()] = item;
    }
    if (auto it = FExact.find(name); it != FExact.end())
        return it->second;
    return TIniList::FindKey(FSection, name);
}

namespace {

// Only the folder's answer is remembered; the file itself is asked for each time. A folder created
// after it was first found missing stays missing for the life of the cache. A path with no folder
// part goes straight to the file check.
bool ExistsThrough(const UnicodeString& path, TMovedFileCache* cache)
{
    if (cache) {
        const UnicodeString dir = ExtractFilePath(path, false);
        if (!dir.empty()) {
            // Inserts a placeholder and tells in the same lookup whether the folder is new, so the
            // disk is asked once per folder.
            auto [it, fresh] = cache->FolderExists.try_emplace(dir, false);
            if (fresh)
                it->second = DirectoryExists(dir);
            if (!it->second)
                return false;
        }
    }
    return FileExists(path);
}

}  // namespace

UnicodeString ResolveMovedFile(const UnicodeString& name, const UnicodeString& projectFile,
                               bool force)
{
    return ResolveMovedFile(name, projectFile, force, nullptr);
}

UnicodeString ResolveMovedFile(const UnicodeString& name, const UnicodeString& projectFile,
                               bool force, TMovedFileCache* cache)
{
    if (name.empty() || name[0] == u'%')
        return name;
    // A cache for this call alone: the candidates tried below often share a folder, and the rest
    // of the code needs no null test.
    TMovedFileCache once;
    if (!cache)
        cache = &once;
    // Hides the file API's function of the same name, so every existence check below goes through
    // the cache.
    auto FileExists = [cache](const UnicodeString& path) { return ExistsThrough(path, cache); };
    // The candidates are appended to this without a separator, so it has to keep its trailing
    // delimiter.
    const UnicodeString folder =
        projectFile.empty() ? UnicodeString() : ExtractFilePath(NativeSlashes(projectFile), true);
    const int32_t rootLength = PathRootLength(name);
    const bool rooted = rootLength > 0;
    // Drives and shares name nothing on this system: only a "/"-rooted name may exist as it is.
    const bool local = rootLength == 1;
    // With force this test is put off until the folder searches have failed, so a copy below the
    // project's folder wins over the stored place.
    if (local && !force && FileExists(name))
        return name;
    if (!folder.empty()) {
        // Below the folder the project was last saved in: the same place below this one.
        if (!cache->PreviousRead) {
            // A flag of its own, since an empty folder is also a valid answer and must not be read
            // again for each name.
            cache->PreviousRead = true;
            cache->Previous =
                IncludeTrailingBackslash(NativeSlashes(GetProgData()->GetSavedProjectFolder()));
            cache->PreviousFolded = FoldCaseFileName(cache->Previous);
        }
        const UnicodeString& previous = cache->Previous;
        // With previous "/old/show/" and folder "/new/", "/old/show/img/a.png" becomes
        // "/new/img/a.png". The trailing delimiter keeps "/old/show2/a.png" from matching, and the
        // size test rules out an empty previous or a bare "/", which would fit any "/"-rooted
        // name.
        if (rooted && previous.size() > 1 && name.size() > previous.size() &&
            FoldCaseFileName(NativeSlashes(name.substr(0, previous.size()))) ==
                cache->PreviousFolded) {
            const UnicodeString candidate =
                folder + NativeSlashes(name.substr(previous.size()));
            if (FileExists(candidate))
                return candidate;
        }
        // The name's trailing parts below the project's folder, the longest first: a project
        // moved with its subfolders finds them, one moved alone finds files beside it.
        const std::vector<UnicodeString> parts = SplitParts(name.substr(size_t(rootLength)));
        // A ".." could lead the joined path out of the project's folder, so such a name skips this
        // search; the later steps still run.
        bool refused = false;
        for (const UnicodeString& p : parts)
            refused = refused || p == u"..";
        const size_t longest = std::min(parts.size(), kMaxTrailingParts);
        // For "/x/img/a.png" this tries "x/img/a.png", "img/a.png" and "a.png" below the folder. A
        // name of 40 parts starts with its last 32. k is unsigned, so the loop has to end at 1 and
        // not count below 0.
        for (size_t k = refused ? 0 : longest; k >= 1; --k) {
            UnicodeString candidate = folder;
            for (size_t i = parts.size() - k; i < parts.size(); ++i) {
                candidate += parts[i];
                if (i + 1 < parts.size())
                    candidate += u'/';
            }
            if (FileExists(candidate))
                return candidate;
        }
    }
    // The folder an imported transition came from.
    if (!ObjectFilesLastFolder.empty()) {
        // Only the bare file name is tried, directly in that folder. It is empty for a name that
        // ends in a slash.
        const UnicodeString title = ExtractFileName(NativeSlashes(name));
        const UnicodeString candidate =
            IncludeTrailingBackslash(NativeSlashes(ObjectFilesLastFolder)) + title;
        if (!title.empty() && title != u".." && FileExists(candidate))
            return candidate;
    }
    if (local && force && FileExists(name))
        return name;
    // A picture whose converted copy was kept instead.
    if (IsConvertiblePicture(name)) {
        // The suffix follows the full name, extension included: "a.png" becomes
        // "a.png_kovconv_.qxgfx". It is looked for beside the original, then directly in the
        // project's folder.
        const UnicodeString converted = name + u"_kovconv_" + u".qxgfx";
        if (local && FileExists(converted))
            return converted;
        if (!folder.empty()) {
            const UnicodeString beside = folder + ExtractFileName(NativeSlashes(converted));
            if (FileExists(beside))
                return beside;
        }
    }
    return name;
}

// With linkedBy given, obj is the clip block and the linking object decides the kind, so the
// "ImageName" test is skipped: a clip linked by an "Audio" object counts as sound.
uint8_t MediaKindOf(TIniObject* obj, TIniObject* linkedBy)
{
    if (!obj)
        return 0;
    if (!linkedBy && TIniList::FindKey(obj, DocKey::ImageName.Name))
        return kMediaPicture;
    TIniObject* owner = linkedBy ? linkedBy : obj;
    if (TIniItem::ValueEquals(owner, u"Video", false))
        return kMediaVideo;
    for (const char16_t* type : {u"Audio", u"TMusicItem", u"TSoundComment"})
        if (TIniItem::ValueEquals(owner, type, false))
            return kMediaSound;
    return 0;
}

TObjectFilesScanner::TObjectFilesScanner(TIniList* clipStore, TIniList* filesSection,
                                         const UnicodeString& projectFile)
    : ClipStore(clipStore), FilesSection(filesSection), ProjectFile(projectFile),
      FMapping(filesSection)
{
    Scanner = New<TKovFileScanner>();
    Scanner->OnFile = [this](TKovFileScanner*, TIniObject* obj, UnicodeString& name,
                             bool& changed, bool loadFromDisk, bool) {
        HandleFile(obj, name, changed, loadFromDisk);
    };
}

void TObjectFilesScanner::Dispose()
{
    // The callback captures a raw this, so it is cut before the reference goes; another holder of
    // the scanner could otherwise call into a disposed object.
    if (Scanner)
        Scanner->OnFile = nullptr;
    Scanner.Reset();
    TRefObject::Dispose();
}

// Called by the walker for each file key. Relocating takes precedence over mapping, so one walk
// never does both; collecting comes last and therefore lists the name as rewritten.
void TObjectFilesScanner::HandleFile(TIniObject* obj, UnicodeString& name, bool& changed,
                                     bool loadFromDisk)
{
    // Clips read from disk at play time are neither moved, mapped nor listed.
    if (loadFromDisk)
        return;
    if (name.empty() || name[0] == u'%') {
        // Folder macros are listed as they are, never moved or mapped.
    } else if (Relocate) {
        const UnicodeString candidate = ResolveName(name, ForceRelocate);
        // A difference in letter case alone leaves the stored spelling and does not count as a
        // change.
        if (!SameText(candidate, name)) {
            name = candidate;
            changed = true;
        }
    } else if (FilesSection) {
        // The shared mapping is used only if it was built over the present FilesSection. Otherwise
        // the scanner's own serves, and is replaced first when FilesSection has been reassigned.
        TFilesMapping* mapping = Mapping && Mapping->Section() == FilesSection ? Mapping
                                                                                : &FMapping;
        if (mapping->Section() != FilesSection)
            FMapping = TFilesMapping(FilesSection);
        if (TIniItem* key = mapping->Find(name)) {
            name = TIniItem::GetValue(key);
            changed = true;
        }
    }
    if (!CollectMode)
        return;
    // Each pass through here adds one kind and one name, which keeps both lists matched by index.
    FileKinds.push_back(MediaKindOf(obj, Scanner->LinkedBy()));
    // The atlas marker goes into the list only; the object's key keeps its plain name.
    if (GifAtlas && obj && TIniItem::ValueEquals(obj, u"Image", false) &&
        SameText(ExtractFileExt(name), u".gif") &&
        ReadDoc(obj, DocKey::AnimEnable))
        FFileList.push_back(ChangeFileExt(name, u".gif|framesatlas"));
    else
        FFileList.push_back(name);
}

std::vector<UnicodeString> TObjectFilesScanner::GetFiles(TIniList* container)
{
    FFileList.clear();
    FileKinds.clear();
    CollectMode = true;
    Relocate = false;
    Scanner->ScanObjects(container, ClipStore, UseLoadFromDisk);
    CollectMode = false;
    return std::exchange(FFileList, {});
}

UnicodeString TObjectFilesScanner::ResolveName(const UnicodeString& name, bool force)
{
    // One table for each value of force, because the same name can resolve differently. Answers
    // are not dropped when ProjectFile changes or files appear later.
    auto& known = FResolved[force ? 1 : 0];
    if (auto it = known.find(name); it != known.end())
        return it->second;
    UnicodeString resolved = ResolveMovedFile(name, ProjectFile, force, &FDisk);
    known.emplace(name, resolved);
    return resolved;
}

namespace {

// The names of the keys the file scanner reports (and of the one that sends it to the clip
// store), ignoring case as the lookups do; a name with other than ASCII letters is taken as
// maybe one of them.
enum class TScannedKey { None, File, Clip, Unsure };

TScannedKey ScannedKeyOf(std::span<const uint8_t> name)
{
    auto is = [name](std::string_view want) {
        if (name.size() != want.size())
            return false;
        // Setting bit 0x20 folds ASCII capitals onto small letters: "F" (0x46) becomes "f" (0x66).
        for (size_t i = 0; i < want.size(); ++i)
            if ((name[i] | 0x20) != (uint8_t(want[i]) | 0x20))
                return false;
        return true;
    };
    for (uint8_t c : name)
        if (c >= 0x80)
            return TScannedKey::Unsure;
    static const std::string imageName = [] {
        std::string ascii;
        for (const char16_t* c = DocKey::ImageName.Name; *c; ++c)
            ascii += char(*c);  // the table's names are ASCII
        return ascii;
    }();
    if (is(imageName) || is("filename"))
        return TScannedKey::File;
    if (is("clipguid"))
        return TScannedKey::Clip;
    return TScannedKey::None;
}

}  // namespace

bool TObjectFilesScanner::NamesStay(TIniList* container, bool force)
{
    // The visitor is a plain function without captures, so the scanner and the flag travel through
    // the context pointer.
    struct TCheck {
        TObjectFilesScanner* Self;
        bool Force;
    } check{this, force};
    // Trees nested deeper than this are left to the scan.
    constexpr int32_t kMaxCheckDepth = 250;
    return TIniList::VisitKeys(
        container, kMaxCheckDepth,
        [](void* context, std::span<const uint8_t> key, std::span<const uint8_t> value) {
            const auto& c = *static_cast<TCheck*>(context);
            switch (ScannedKeyOf(key)) {
            case TScannedKey::None:
                return true;
            case TScannedKey::File:
                break;
            // A clip's file keys lie in the store, outside container, so this check cannot judge
            // them and leaves the tree to the full scan.
            case TScannedKey::Clip:
            case TScannedKey::Unsure:
                return false;
            }
            if (value.empty() || value[0] == '%')
                return true;
            TByteString bytes;
            bytes.SetBuffer(reinterpret_cast<const char*>(value.data()), int32_t(value.size()));
            const UnicodeString name = bytes.ToUnicode();
            // The same comparison as in HandleFile, so both agree on what counts as a change. The
            // answers stay in FResolved, and a scan that follows does not search the disk again
            // for these names.
            return SameText(c.Self->ResolveName(name, c.Force), name);
        },
        &check);
}

void TObjectFilesScanner::RelocateFiles(TIniList* container, bool force)
{
    if (NamesStay(container, force))
        return;
    // HandleFile reads these flags during the walk. They are reset afterwards, or a later MapFiles
    // would relocate instead of mapping.
    Relocate = true;
    ForceRelocate = force;
    Scanner->ScanObjects(container, ClipStore, false);
    ForceRelocate = false;
    Relocate = false;
}

// Works through HandleFile's mapping branch, so Relocate must be off. Without a FilesSection the
// walk changes nothing.
void TObjectFilesScanner::MapFiles(TIniList* container)
{
    Scanner->ScanObjects(container, ClipStore, false);
}

}  // namespace kov
