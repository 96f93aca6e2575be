// qxFileZipper - packs every file below one or more folders into a new zip file.
#include "qxFileZipper.h"
#include "qxArchive.h"
#include "qxZipTypes.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyZipArchiver.h"
#include <algorithm>
#include <memory>
#include <unordered_map>

namespace kov {

namespace {

// Packing runs in two passes. The first lists the files below the given folders together with
// their archive names, and the archive file is created only if that list is not empty. The second
// turns the list into archive items and calls Update, which gets the data of an item through
// OnGetData; that callback reads the source file in chunks. Files and index tie an item back to
// its source, so both must stay unchanged while Update runs.
constexpr int32_t kZipperCopyChunk = 1048576;

struct TZipperFound {
    UnicodeString Path;
    UnicodeString Name;  // in the archive, "\" separators
    TFileParams Params;
};

// Every file below folder, depth first in name order; name is its archive path so far.
void CollectZipperFiles(const UnicodeString& folder, const UnicodeString& name,
                        std::vector<TZipperFound>& found, int depth)
{
    // Bounds the recursion: a listed folder is depth 0, and whatever lies deeper than the limit is
    // left out without an error.
    if (depth > kMaxArchivePathDepth)
        return;
    std::vector<TFileParams> entries;
    EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
        entries.push_back(p);
        return true;
    });
    // The listing is complete before a subfolder is entered. Only files are recorded, so an empty
    // folder leaves no trace in the archive.
    for (const TFileParams& e : entries) {
        const UnicodeString path = ConcatPath(folder, e.Name);
        const UnicodeString inArchive = name.empty() ? e.Name : name + u'\\' + e.Name;
        if (e.IsFolder) {
            // A linked folder is not followed: a link to a folder above would never end.
            if (!(e.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                CollectZipperFiles(path, inArchive, found, depth + 1);
        } else if (!(e.Attributes & FILE_ATTRIBUTE_SYSTEM)) {  // devices, pipes, sockets
            found.push_back({path, inArchive, e});
        }
    }
}

}  // namespace

bool TFileZipper::ZipFolder(const UnicodeString& archiveName, const UnicodeString& folder,
                            bool parentAsBase)
{
    return ZipFolders(archiveName, std::span<const UnicodeString>(&folder, 1), parentAsBase);
}

bool TFileZipper::ZipFolders(const UnicodeString& archiveName,
                             std::span<const UnicodeString> folders, bool parentAsBase)
{
    Files.clear();
    if (folders.empty())
        return false;
    // Names are relative to the first folder (or the folder that holds it); a later folder
    // outside it is named from its own name on, never with "..".
    const UnicodeString first = ExcludeTrailingBackslash(folders[0]);
    // With "/data/docs" as first folder, base is "/data/" when parentAsBase is set, giving
    // "docs\a.txt", and "/data/docs/" otherwise, giving plain "a.txt".
    const UnicodeString base = parentAsBase ? ExtractFilePath(first, true)
                                            : IncludeTrailingBackslash(first);
    std::vector<TZipperFound> found;
    for (const UnicodeString& f : folders) {
        if (!DirectoryExists(f))
            continue;  // a file contributes nothing
        const UnicodeString folder = ExcludeTrailingBackslash(f);
        UnicodeString name;
        const UnicodeString withSep = IncludeTrailingBackslash(folder);
        // Both sides end in a separator, so "/data/docs2" does not count as lying below
        // "/data/docs". The first folder itself equals base when parentAsBase is off and keeps an
        // empty name.
        if (withSep.size() > base.size() && SameFileName(withSep.substr(0, base.size()), base))
            name = ExcludeTrailingBackslash(withSep.substr(base.size()));
        else if (parentAsBase || folder != first)
            name = ExtractFileName(folder);
        std::replace(name.begin(), name.end(), u'/', u'\\');
        CollectZipperFiles(folder, name, found, 0);
    }
    // Tested before CREATE_ALWAYS below, so a false return leaves an existing archive of that name
    // untouched.
    if (found.empty())
        return false;

    auto file = New<TFileStream>(archiveName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 CREATE_ALWAYS);
    auto callBack = New<TDefaultCallBack>();
    auto archive = New<TZipArchive>();
    archive->Structure().UseUTF8 = UseUTF8;
    archive->SetStream(file.Get());
    archive->CallBack = callBack.Get();
    std::unordered_map<TArchItem*, int32_t> index;
    for (const TZipperFound& f : found) {
        TArchItem* item = archive->AddItem(f.Name, f.Params.Size);
        item->Compression = Compression;
        item->LastWrite = f.Params.Modified;
        item->LastAccess = f.Params.Accessed;
        item->Creation = f.Params.Created;
        index[item] = int32_t(Files.size());
        Files.push_back({f.Path, item});
    }
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kZipperCopyChunk]);
    callBack->OnGetData = [&](TDefaultCallBack& cb, TStream& target) {
        // The callback knows only the item; the map gives its position in Files, which serves as
        // both source path lookup and progress index.
        const auto it = index.find(cb.Item);
        if (it == index.end())
            return;
        const TZipFile& zf = Files[size_t(it->second)];
        bool cancel = false;
        if (OnFileProgress)
            OnFileProgress(*this, zf.Path, it->second, int32_t(Files.size()), cancel);
        if (cancel) {
            cb.SetAborted(true);
            return;
        }
        auto in = New<TFileStream>(zf.Path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        const std::span<uint8_t> buf(chunk.get(), kZipperCopyChunk);
        // Reads until the file ends, not up to the size noted when it was listed.
        for (;;) {
            const int32_t got = in->Read(buf, kZipperCopyChunk);
            if (got <= 0)
                break;
            // A short write counts as failure, since going on would leave a gap in the entry.
            if (target.Write(buf, got) != got)
                throw EStreamWriteError();
        }
    };
    try {
        archive->Update(Level);
        // Closed inside the try, so that an error raised here also removes the archive.
        file->Close();
    } catch (...) {
        file.Reset();
        try {
            // A failed delete is swallowed so that the caller gets the error that stopped the
            // packing.
            DeleteFileForced(archiveName);  // no half archive stays behind
        } catch (const EFileError&) {
        }
        throw;
    }
    return true;
}

}  // namespace kov
