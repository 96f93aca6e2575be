// qxFileLinker - one file known under several names inside a resource root.
#include "qxFileLinker.h"
#include "qxVirtFileResSys.h"
#include "qxNameProbe.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <string>

namespace kov {

namespace {

// Takes its argument by value, so the caller's name keeps its "/" and only the text written out
// changes.
UnicodeString WithBackslashes(UnicodeString s)
{
    for (char16_t& c : s)
        if (c == u'/')
            c = u'\\';
    return s;
}

// Removes the folder of path and each parent in turn while it is empty, never the root itself
// nor anything outside it.
void RemoveEmptyFoldersUpTo(const UnicodeString& rootPath, const UnicodeString& path)
{
    UnicodeString folder = ExtractFilePath(path, false);
    const UnicodeString root = ExcludeTrailingBackslash(rootPath);
    // The delimiter test keeps the climb inside the root: with root "/r/store", the folder
    // "/r/store2/a" has the same first characters, but "2" follows them, so the loop ends. The
    // size test stops at the root itself.
    while (folder.size() > root.size() && SameFileName(folder.substr(0, root.size()), root) &&
           IsPathDelimiter(folder[root.size()])) {
        // A folder that cannot be removed ends the climb, since its parent still holds it.
        if (!RemoveDir(folder))
            return;
        folder = ExtractFilePath(folder, false);
    }
}

// The key "item" and a number.
UnicodeString ItemKey(size_t number)
{
    // The text is plain ASCII, so widening it char by char is enough.
    std::string s = "item" + std::to_string(number);
    return UnicodeString(s.begin(), s.end());
}

// Writes item1.. as INI text (UTF-8 with a byte-order mark, CR LF); the values are clean
// relative names, which hold no line breaks.
void WriteItems(TStream& stream, const std::vector<UnicodeString>& items)
{
    std::string text = "\xEF\xBB\xBF";
    for (size_t i = 0; i < items.size(); ++i) {
        // Numbers run from 1 without gaps, because Load stops at the first missing key and would
        // not see anything after a gap.
        text += UnicodeToUTF8(ItemKey(i + 1));
        text += '=';
        text += UnicodeToUTF8(WithBackslashes(items[i]));
        text += "\r\n";
    }
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t done = 0;
    while (done < text.size()) {
        // Write counts in int32_t, so the text goes out in pieces of at most 1 MiB; 2.5 MiB takes
        // three writes. A piece written short raises instead of leaving a cut list unnoticed.
        const int32_t chunk = int32_t(std::min<size_t>(text.size() - done, 1 << 20));
        if (stream.Write(std::span<const uint8_t>(p + done, size_t(chunk)), 0, chunk) != chunk)
            throw EStreamWriteError("short write of a link list");
        done += size_t(chunk);
    }
}

// A missing file, a failed load, an EFileError and a refused item all give an empty name, which
// FollowLinks takes as the end of the chain.
UnicodeString ReadLinkItemFromFile(const UnicodeString& linkFile)
{
    if (!FileExists(linkFile))
        return {};
    auto doc = New<TIniFile>();
    try {
        if (!doc->LoadFromFile(linkFile))
            return {};
    } catch (const EFileError&) {
        return {};
    }
    const UnicodeString item = TIniList::ReadString(doc.Get(), u"item1", UnicodeString());
    UnicodeString clean;
    if (!CleanRelativeName(item, clean))
        return {};
    return clean;
}

// Writes a link file naming target (none when empty) beside its place and renames it over, so
// a worker resolving the name meanwhile reads the old link or the new one, never half of one.
void WriteLinkFile(const UnicodeString& linkFile, const UnicodeString& target)
{
    const UnicodeString temp = linkFile + u"~";
    {
        // The stream lives in this inner scope so that it is released before the rename below.
        auto out = New<TFileStream>(temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    CREATE_ALWAYS);
        std::vector<UnicodeString> items;
        if (!target.empty())
            items.push_back(target);
        try {
            WriteItems(*out, items);
        } catch (...) {
            // Released first, so the unfinished file is no longer held open when it is deleted.
            out.Reset();
            FileAPI->DeleteFile(temp);
            throw;
        }
    }
    // Until this succeeds linkFile is untouched; on failure only the temporary file is removed,
    // and the caller gets an exception.
    if (!FileAPI->MoveFileEx(temp, linkFile, MOVEFILE_REPLACE_EXISTING)) {
        FileAPI->DeleteFile(temp);
        throw EFileAccessError(u"cannot write " + linkFile);
    }
}

}  // namespace

UnicodeString ReadLinkItem(const UnicodeString& linkFile)
{
    UnicodeString remembered;
    // The probe is given the serial before the file is read, and the same serial goes back with
    // the item that was read.
    uint64_t serial = 0;
    if (ProbeLinkItem(linkFile, remembered, serial))
        return remembered;
    const UnicodeString item = ReadLinkItemFromFile(linkFile);
    RememberLinkItem(linkFile, item, serial);
    return item;
}

UnicodeString FollowLinks(const UnicodeString& rootPath, const UnicodeString& name,
                          int32_t& missing)
{
    const UnicodeString root = IncludeTrailingBackslash(NormalizeSlashes(rootPath));
    UnicodeString current = name;
    std::unordered_set<UnicodeString> seen;
    // Names are compared case-folded, so a chain that returns to a name in another case still
    // counts as a loop.
    seen.insert(FoldCaseFileName(current));
    for (int32_t step = 0;; ++step) {
        const TNameProbe probe = ProbeName(current);
        if (probe.File)
            return current;
        // With a linking to b, b to c, and c a file, this counts a and b and ends at 2. A direct
        // link gives 1, and Load relies on that difference.
        ++missing;
        if (step >= kMaxLinkChain || !probe.Link)
            return current;  // too long, or no link: ends as missing
        const UnicodeString item = ReadLinkItem(current + kLinkExt);
        // The link file was missing, unreadable or named something outside the root, so the chain
        // stops at the name that has no file.
        if (item.empty())
            return current;
        UnicodeString next = root + item;
        if (!seen.insert(FoldCaseFileName(next)).second)
            return current;  // a loop: ends as missing
        current = std::move(next);
    }
}

TFileLinker::TFileLinker(const UnicodeString& rootPath, const UnicodeString& fileName,
                         bool readOnly)
    : FReadOnly(readOnly)
{
    // Set before the name is checked: the trailing separator makes the prefix comparison below end
    // at a folder boundary, and the size test refuses the root itself.
    FRootPath = IncludeTrailingBackslash(NormalizeSlashes(rootPath));
    const UnicodeString name = StoreMacroToVirtualPath(fileName);
    UnicodeString clean;
    if (IsVirtualRelative(name)) {
        KOV_ASSERT_MSG(CleanRelativeName(name, clean), "TFileLinker.Create: AFileName Error");
        FFileName = FRootPath + clean;
    } else {
        KOV_ASSERT_MSG(CleanAbsoluteName(name, clean) && clean.size() > FRootPath.size() &&
                           SameFileName(clean.substr(0, FRootPath.size()), FRootPath),
                       "TFileLinker.Create: AFileName Error");
        FFileName = clean;
    }
    // A name that is a real file is its own target. Otherwise FTargetFile stays empty, which tells
    // Load to follow the links.
    if (FileExists(FFileName))
        FTargetFile = FFileName;
    FLoaded = Load();
}

void TFileLinker::Dispose()
{
    // Decided before ClearItems, after which every group would look empty. A list that Load
    // created merely to hold the group, and that was never saved, is removed again.
    const bool deleteList = FItems.empty() || (FListCreated && !FSaved);
    CloseList();
    if (deleteList && !FTargetFile.empty() && FileExists(FTargetFile + kLinkExt)) {
        try {
            DeleteFileForced(FTargetFile + kLinkExt);
        } catch (const EFileError&) {
            // Releasing must not raise; the empty list is harmless and read as no links.
        }
    }
    ClearItems();
    TRefObject::Dispose();
}

const UnicodeString& TFileLinker::GetItem(int32_t index) const
{
    KOV_ASSERT(index >= 0 && index < Count());
    return FItems[size_t(index)];
}

const UnicodeString& TFileLinker::GetTarget() const
{
    return FTargetFile.empty() ? FFileName : FTargetFile;
}

void TFileLinker::ClearItems()
{
    FItems.clear();
    FItemSet.clear();
}

bool TFileLinker::AppendItem(const UnicodeString& name)
{
    // The set answers whether a name is listed without a scan, while the vector keeps the order,
    // which matters because RemoveTarget promotes the first item. Both must change together.
    if (!FItemSet.insert(name).second)
        return false;
    FItems.push_back(name);
    return true;
}

void TFileLinker::CloseList()
{
    // Gives up the exclusive hold on the group. It has to come before the list file is deleted or
    // created anew.
    FListStream.Reset();
}

// Trouble opening the list surfaces as an exception; every path that returns gives true.
bool TFileLinker::Load()
{
    CloseList();
    ClearItems();
    FListCreated = false;
    // Reached through a link that points at another link: the opened name joins the group
    // (after the names already listed), so the next save points it straight at the target.
    UnicodeString opened;
    if (FTargetFile.empty()) {
        int32_t missing = 0;
        FTargetFile = FollowLinks(FRootPath, FFileName, missing);
        if (missing > 1)
            opened = RelativeToRoot(FRootPath, FFileName);
    }
    // A chain that ends nowhere has no group to guard or write.
    if (!FileExists(FTargetFile)) {
        if (!opened.empty())
            AppendItem(opened);
        return true;
    }
    const UnicodeString list = FTargetFile + kLinkExt;
    const uint32_t access = FReadOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    if (FileExists(list)) {
        FListStream = New<TFileStream>(list, access, 0, OPEN_EXISTING);
        auto doc = New<TIniFile>();
        if (doc->LoadFromStream(FListStream.Get())) {
            // Refused and repeated items are skipped without ending the loop: if item2 climbs out
            // of the root, item1 and item3 are kept and become item1 and item2 at the next save.
            for (size_t i = 1;; ++i) {
                TIniItem* key = TIniList::FindKey(doc.Get(), ItemKey(i));
                if (!key)
                    break;
                UnicodeString clean;
                if (CleanRelativeName(TIniItem::GetValue(key), clean))
                    AppendItem(clean);
            }
        }
    } else if (!FReadOnly) {
        ForceDirectories(ExtractFilePath(list, false));
        // Even an empty list is created, so that there is a file to hold open. A read-only linker
        // creates none.
        FListStream = New<TFileStream>(list, access, 0, CREATE_ALWAYS);
        FListCreated = true;
    }
    // Nothing is written here; the name waits in FPending for the next Save.
    if (!opened.empty() && AppendItem(opened))
        FPending.push_back(opened);
    return true;
}

bool TFileLinker::AddLink(const UnicodeString& name)
{
    if (!FLoaded && !(FLoaded = Load()))
        return false;
    const UnicodeString n = NormalizeSlashes(name);
    KOV_ASSERT_MSG(IsVirtualRelative(n), "TFileLinker.AddLink: AFilName is absolute");
    UnicodeString clean;
    if (!CleanRelativeName(n, clean))
        return false;
    if (!AppendItem(clean))
        return false;
    // Queued before Save, which writes link files only for pending names unless the target has
    // moved.
    FPending.push_back(clean);
    Save();
    return true;
}

bool TFileLinker::RemoveLink(const UnicodeString& name)
{
    if (!FLoaded && !(FLoaded = Load()))
        return false;
    const UnicodeString n = NormalizeSlashes(name);
    KOV_ASSERT_MSG(IsVirtualRelative(n), "TFileLinker.RemoveLink: AFileName is Absolute");
    UnicodeString clean;
    if (!CleanRelativeName(n, clean))
        return false;
    // Checked first because the target is not one of FItems.
    if (SameFileName(FRootPath + clean, FTargetFile)) {
        RemoveTarget();
        return true;
    }
    if (FItemSet.count(clean) == 0)
        return false;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == clean)
            return RemoveLinkAt(int32_t(i));
    return false;
}

bool TFileLinker::RemoveLinkAt(int32_t index)
{
    if (!FLoaded && !(FLoaded = Load()))
        return false;
    if (index < 0 || index >= Count())
        return false;
    // Built while the entry still exists, since the erasures below destroy it.
    const UnicodeString link = FRootPath + FItems[size_t(index)];
    if (FileExists(link + kLinkExt)) {
        DeleteFileForced(link + kLinkExt);
        RemoveEmptyFoldersUpTo(FRootPath, link + kLinkExt);
    }
    // The set goes first, as its key is read from the vector entry that the next line removes.
    FItemSet.erase(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    if (FItems.empty()) {
        CloseList();
        if (FileExists(FTargetFile + kLinkExt))
            DeleteFileForced(FTargetFile + kLinkExt);
        // Once the last link is gone, a target under the top folder "Mirror" goes too:
        // "Mirror/a.png" is deleted, while "a.png" or "Pics/a.png" stays as an ordinary file.
        const UnicodeString rel = RelativeToRoot(FRootPath, FTargetFile);
        const size_t cut = rel.find(u'/');
        if (cut != UnicodeString::npos && SameText(rel.substr(0, cut), u"Mirror"))
            RemoveTarget();
    } else {
        Save();
    }
    return true;
}

void TFileLinker::RemoveTarget()
{
    if (!FLoaded && !(FLoaded = Load()))
        return;
    CloseList();
    // Kept aside because FTargetFile is about to name the new target.
    const UnicodeString removed = FTargetFile;
    if (!FItems.empty()) {
        const UnicodeString first = FRootPath + FItems.front();
        ForceDirectories(ExtractFilePath(first, false));
        // The copy comes before any deletion, so a failure here costs no file. With target t and
        // links a and b, t is copied to a, a's list then names b, b's link file names a, and only
        // after that is t deleted.
        if (CopySingleFile(FTargetFile, first, true, true, true) != cfCopied)
            return;  // the group stays as it was
        FItemSet.erase(FItems.front());
        FItems.erase(FItems.begin());
        FTargetFile = first;
        // The first name is a file now; its own link file would shadow nothing but is stale.
        if (FileExists(first + kLinkExt))
            DeleteFileForced(first + kLinkExt);
        // Makes Save rewrite every remaining link file. The stale link file had to go before that,
        // because Save puts the new list under the same name.
        FTargetChanged = true;
        Save();
        if (FileExists(removed))
            DeleteFileForced(removed);
        if (FileExists(removed + kLinkExt))
            DeleteFileForced(removed + kLinkExt);
    } else {
        if (FileExists(FTargetFile))
            DeleteFileForced(FTargetFile);
        if (FileExists(FTargetFile + kLinkExt))
            DeleteFileForced(FTargetFile + kLinkExt);
    }
    if (!RelativeToRoot(FRootPath, removed).empty())
        RemoveEmptyFoldersUpTo(FRootPath, removed);
}

void TFileLinker::Save()
{
    if (FReadOnly)
        return;
    // The linker's own handle is open without sharing, so it is released before the list is opened
    // again.
    CloseList();
    const UnicodeString list = FTargetFile + kLinkExt;
    if (FItems.empty()) {
        if (FileExists(list))
            DeleteFileForced(list);
        FPending.clear();
        return;
    }
    ForceDirectories(ExtractFilePath(list, false));
    // Stays open after writing, so the group is held again until CloseList.
    FListStream = New<TFileStream>(list, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    WriteItems(*FListStream, FItems);
    // From now on Dispose keeps a list that still has items, even one that Load created.
    FSaved = true;
    // Each link's own file names the target. Only the names that are new, or every name when
    // the target moved, are written: a group of thousands stays linear to edit.
    const UnicodeString targetRel = RelativeToRoot(FRootPath, FTargetFile);
    const std::vector<UnicodeString>& names = FTargetChanged ? FItems : FPending;
    for (const UnicodeString& item : names) {
        const UnicodeString linkFile = FRootPath + item + kLinkExt;
        ForceDirectories(ExtractFilePath(linkFile, false));
        WriteLinkFile(linkFile, targetRel);
    }
    // Reached only when every link file was written; after an exception the names stay pending and
    // the next Save writes them again.
    FPending.clear();
    FTargetChanged = false;
}

}  // namespace kov
