// qxFileUnzipper - unpacks every entry of a zip file into a destination folder.
#include "qxFileUnzipper.h"
#include "OsText.h"
#include "qxArchive.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextScanner2.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyZipArchiver.h"
#include <fmt/format.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace kov {

namespace {

constexpr int32_t kUnzipperCopyChunk = 1048576;

// Whether an archive path stays below the folder it is unpacked into: no empty, "." or ".."
// component (so no absolute name either), no NUL.
bool UnzipperPathStaysInside(const UnicodeString& path)
{
    size_t start = 0;
    for (;;) {
        const size_t sep = path.find_first_of(u"\\/", start);
        const UnicodeString part = path.substr(start, sep == UnicodeString::npos ? sep : sep - start);
        if (part.empty() || part == u"." || part == u".." ||
            part.find(u'\0') != UnicodeString::npos)
            return false;
        if (sep == UnicodeString::npos)
            return true;
        start = sep + 1;
    }
}

void CollectUnzipperItems(TArchItem& folder, std::vector<TArchItem*>& files,
                          std::vector<TArchItem*>& folders)
{
    for (int32_t i = 0; i < folder.GetCount(); ++i) {
        TArchItem* item = folder.GetItem(i);
        if (item->IsFolder()) {
            folders.push_back(item);
            CollectUnzipperItems(*item, files, folders);
        } else {
            files.push_back(item);
        }
    }
}

}  // namespace

TRef<TStream> TFileUnzipper::OpenInputStream(const UnicodeString& fileName)
{
    if (SourceStream)
        return SourceStream;
    return New<TFileStream>(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

void TFileUnzipper::UnzipToFolder(const UnicodeString& archiveName,
                                  const UnicodeString& destFolder)
{
    TRef<TStream> input = OpenInputStream(archiveName);
    auto callBack = New<TDefaultCallBack>();
    auto archive = New<TZipArchive>();
    archive->SetStream(input.Get());
    archive->CallBack = callBack.Get();
    archive->Open();

    std::vector<TArchItem*> files, folders;
    CollectUnzipperItems(*archive, files, folders);
    // Refused before anything is written: a name must not lead out of the folder.
    for (const auto* list : {&folders, &files})
        for (TArchItem* item : *list)
            if (!UnzipperPathStaysInside(item->FullPath))
                throw EArchiveError(fmt::format(
                    "The entry \"{}\" would be written outside the destination folder",
                    ToOsText(item->FullPath)));

    const UnicodeString dest = IncludeTrailingBackslash(destFolder);
    const auto outputPath = [&](const TArchItem& item) {
        UnicodeString path = item.FullPath;
        std::replace(path.begin(), path.end(), u'\\', PathDelim);
        return dest + path;
    };
    for (TArchItem* folder : folders)
        if (!ForceDirectories(outputPath(*folder)))
            throw EFileError(fmt::format("Cannot create the folder \"{}\"",
                                         ToOsText(outputPath(*folder))));

    const auto failed = [](TDefaultCallBack& cb, const UnicodeString& message) {
        throw EArchiveError(ToOsText(cb.Item->FullPath) + ": " + ToOsText(message));
    };
    callBack->OnDataError = failed;
    callBack->OnHeaderError = failed;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kUnzipperCopyChunk]);
    int32_t index = 0;
    callBack->OnPutData = [&](TDefaultCallBack& cb, TStream& source) {
        const UnicodeString path = outputPath(*cb.Item);
        bool cancel = false;
        if (OnFileProgress)
            OnFileProgress(*this, path, index++, int32_t(files.size()), cancel);
        if (cancel) {
            cb.SetAborted(true);
            return;
        }
        const UnicodeString folder = ExtractFilePath(path, false);
        if (!folder.empty() && !ForceDirectories(folder))
            throw EFileError(fmt::format("Cannot create the folder \"{}\"", ToOsText(folder)));
        // Replaced whole: a longer old file must not keep its tail.
        auto out = New<TFileStream>(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        const std::span<uint8_t> buf(chunk.get(), kUnzipperCopyChunk);
        for (int64_t left = cb.Item->Size; left > 0;) {
            const int32_t got =
                source.Read(buf, int32_t(std::min<int64_t>(left, kUnzipperCopyChunk)));
            if (got <= 0)
                break;
            if (out->Write(buf, got) != got)
                throw EStreamWriteError();
            left -= got;
        }
        out->Close();
    };
    archive->Select();
    archive->Extract();
}

bool LoadTextFileLines(const UnicodeString& fileName, TStringList& list)
{
    TRef<TFileStream> in = OpenFileStreamRead(fileName);
    if (!in)
        return false;
    TRef<TTextScanner> scanner = OpenTextScanner(in.Get(), false);
    scanner->Reset();
    int64_t start = 0, length = 0;
    while (ReadLine(*scanner, start, length)) {
        UnicodeString line;
        scanner->GetText(start, length, line);
        list.Add(line);
    }
    return true;
}

}  // namespace kov
