// qyZipArchiver - zip files held in a stream: read the directory, extract, update in place.
#include "qyZipArchiver.h"
#include "OsText.h"
#include "qxStream.h"
#include "qxStreamUtils.h"
#include "qxTempManager.h"
#include "qxZipTypes.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyStreamUtils.h"
#include "qyZLib.h"
#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <memory>

namespace kov {

namespace {

constexpr int32_t kZipHeaderBufferSize = 65536;
// A local header whose final sizes might pass 4 GiB gets its zip64 field from the start, so
// that the header keeps its length when it is written again.
constexpr int64_t kZipReserveZip64From = 0xFFFFFFFFLL - 0x1000000;

// Method words and the names of their pack and unpack methods.
struct TZipMethodName {
    uint16_t Word;
    const char16_t* Pack;
    const char16_t* Unpack;
};
constexpr TZipMethodName kZipMethodNames[] = {
    {0, u"Store", u"Restore"},
    {8, u"Deflate", u"Inflate"},
    {9, u"Deflate64", u"Inflate64"},
    {12, u"BZip2Pack", u"BZip2Unpack"},
    {1032, u"Deflate", u"Inflate"},
    {1544, u"Deflate", u"Inflate"},
    {2056, u"Deflate", u"Inflate"},
};

uint16_t ZipArcRd16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t ZipArcRd32(const uint8_t* p)
{
    return uint32_t(ZipArcRd16(p)) | uint32_t(ZipArcRd16(p + 2)) << 16;
}
void ZipArcWr32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void ZipArcWr64(uint8_t* p, uint64_t v)
{
    ZipArcWr32(p, uint32_t(v));
    ZipArcWr32(p + 4, uint32_t(v >> 32));
}

bool ZipArcReadAt(TStream& s, int64_t pos, uint8_t* dest, int32_t count)
{
    s.SetPosition(pos);
    return count <= 0 || s.ReadUpTo({dest, size_t(count)}) == size_t(count);
}

void ZipArcWriteAll(TStream& s, const uint8_t* src, int32_t count, const char* what)
{
    if (s.Write(std::span<const uint8_t>(src, size_t(count)), count) != count)
        throw EArchiveError(what);
}

// Hands on at most the declared size of an entry; what the method would give beyond it is
// left unread.
class TZipSizeCapStream final : public TFilterStream {
public:
    using TStream::Read;
    using TStream::Write;

    TZipSizeCapStream(TStream* source, int64_t size) : TFilterStream(source), FLeft(size) {}

    int64_t Left() const { return FLeft; }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override
    {
        count = int32_t(std::min<int64_t>(count, FLeft));
        if (count <= 0)
            return 0;
        const int32_t got = Source->Read(buffer, offset, count);
        if (got > 0)
            FLeft -= got;
        return got;
    }
    void Reset() override {}

private:
    int64_t FLeft;
};

// What an update changes on an item, kept to be put back when the update fails.
struct TZipItemMemo {
    TArchItem* Item;
    int64_t Size, PackedSize;
    uint8_t State;
    uint16_t Attributes;
};

}  // namespace

// Where an entry's data lie: its local header, read once, and the bytes after it that belong
// to the entry.
struct TZipEntryWindow {
    bool Valid = false;  // the local header is there and sound
    uint8_t Header[kZipLocalHeaderSize] = {};
    int64_t DataStart = 0, DataEnd = 0;
};

namespace {

// The windows of the selected files, in the order of entries (others stay invalid). An entry's
// bytes run from its local header to the end of its packed data; where the packed size is
// unknown or lies beyond the stream, to the next local header (or the stream's end). Raises
// EArchiveBroken when two windows overlap: entries that share bytes make a few kilobytes unpack
// to gigabytes, and no zip writer makes them.
std::vector<TZipEntryWindow> EntryWindows(TStream& stream,
                                          const std::vector<TRef<TZipItem>>& entries)
{
    const int64_t streamSize = stream.GetSize();
    std::vector<int64_t> starts;
    for (const auto& e : entries)
        if (e->LocalOffset >= 0)
            starts.push_back(e->LocalOffset);
    std::sort(starts.begin(), starts.end());
    std::vector<TZipEntryWindow> windows(entries.size());
    std::vector<std::pair<size_t, int64_t>> used;  // entry index, first byte
    for (size_t i = 0; i < entries.size(); ++i) {
        const TZipItem& e = *entries[i];
        const TArchItem& item = *e.Item;
        if (!(item.State & asSelected) || item.IsFolder())
            continue;
        TZipEntryWindow& w = windows[i];
        if (e.LocalOffset < 0 || e.LocalOffset > streamSize - kZipLocalHeaderSize ||
            !ZipArcReadAt(stream, e.LocalOffset, w.Header, kZipLocalHeaderSize) ||
            ZipArcRd32(w.Header) != kZipLocalSig)
            continue;
        w.DataStart = e.LocalOffset + kZipLocalHeaderSize + ZipArcRd16(w.Header + 26) +
                      ZipArcRd16(w.Header + 28);
        if (w.DataStart > streamSize)
            continue;
        const int64_t room = streamSize - w.DataStart;
        if (item.PackedSize > 0 && item.PackedSize <= room) {
            w.DataEnd = w.DataStart + item.PackedSize;
        } else if (item.PackedSize == 0 && item.Size == 0) {
            w.DataEnd = w.DataStart;
        } else {
            const auto next = std::upper_bound(starts.begin(), starts.end(), e.LocalOffset);
            w.DataEnd = next != starts.end() && *next >= w.DataStart ? *next : streamSize;
        }
        w.Valid = true;
        used.emplace_back(i, e.LocalOffset);
    }
    std::sort(used.begin(), used.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    size_t reach = 0;  // of the windows so far, the one that ends last
    for (size_t k = 1; k < used.size(); ++k) {
        if (windows[used[k - 1].first].DataEnd > windows[used[reach].first].DataEnd)
            reach = k - 1;
        const size_t before = used[reach].first, at = used[k].first;
        if (used[k].second < windows[before].DataEnd)
            throw EArchiveBroken(fmt::format(
                "The entries \"{}\" and \"{}\" share bytes of the archive",
                ToOsText(entries[before]->Item->FullPath), ToOsText(entries[at]->Item->FullPath)));
    }
    return windows;
}

}  // namespace

TZipArchive::TZipArchive()
{
    KOV_ASSERT_MSG(ZipStructureClass.Create, "the zip record modules were not started");
    FStructure = ZipStructureClass.Create();
    for (const TZipMethodName& m : kZipMethodNames) {
        if (TPackStreamClass p = FindPackMethod(m.Pack))
            FPackMethods.emplace_back(m.Word, p);
        if (TUnpackStreamClass u = FindUnpackMethod(m.Unpack))
            FUnpackMethods.emplace_back(m.Word, u);
    }
    PrepareStructure(*FStructure);
}

void TZipArchive::Dispose()
{
    TArchive::Dispose();
    FStructure.Reset();
}

void TZipArchive::PrepareStructure(TZipStructure& structure)
{
    structure.CallBack = CallBack;
    structure.OnCreateItem = [this](const UnicodeString& name, bool isFolder) {
        return CreateItemForEntry(name, isFolder);
    };
    structure.OnClearItems = [this] { TArchive::Clear(); };
}

TPackStreamClass TZipArchive::PackMethod(uint16_t word) const
{
    for (const auto& [w, cls] : FPackMethods)
        if (w == word)
            return cls;
    return nullptr;
}

TUnpackStreamClass TZipArchive::UnpackMethod(uint16_t word) const
{
    for (const auto& [w, cls] : FUnpackMethods)
        if (w == word)
            return cls;
    return nullptr;
}

void TZipArchive::SetFileName(const UnicodeString& name)
{
    FFileName = name;
    KOV_ASSERT_MSG(false, "Zip Files are not supported, use Streams");
}

TArchItem* TZipArchive::AddItem(const UnicodeString& path, int64_t size)
{
    TArchItem* item = TArchive::AddItem(path, size);
    FStructure->AddEntry(item);
    return item;
}

void TZipArchive::Clear()
{
    if (FStructure)
        FStructure->Clear();
    TArchive::Clear();
}

TArchItem* TZipArchive::CreateItemForEntry(const UnicodeString& name, bool isFolder)
{
    return FindItem(name, isFolder ? TFindItemMode::Folder : TFindItemMode::Add);
}

// ---- Progress ----

void TZipArchive::RemoveProgress(int64_t position, bool& abort)
{
    CallBack->TotalProgress->SetPosition(position + FProcessed);
    abort = CallBack->Aborted;
}

void TZipArchive::RollbackProgress(int64_t position, bool& abort)
{
    CallBack->TotalProgress->SetPosition(position);
    abort = false;
}

void TZipArchive::PackProgress(TPackStream& stream)
{
    const int64_t pos = stream.GetPosition();
    CallBack->ItemProgress->SetPosition(pos);
    if (CallBack->Item && CallBack->Item->NewDataSize > 0)
        CallBack->TotalProgress->SetPosition(pos + FProcessed);
    if (CallBack->Aborted)
        throw EArchiveAbort("User aborted");
}

void TZipArchive::UnpackProgress(TUnpackStream& stream)
{
    const int64_t pos = stream.GetPosition();
    CallBack->ItemProgress->SetPosition(pos);
    CallBack->TotalProgress->SetPosition(pos + FProcessed);
    if (CallBack->Aborted)
        throw EArchiveAbort("User aborted");
}

// ---- Open and extract ----

void TZipArchive::Open()
{
    CheckCallBack();
    KOV_ASSERT_MSG(FStream, "the zip archive has no stream");
    Clear();
    if (FStream->GetSize() == 0)
        return;  // a new archive
    PrepareStructure(*FStructure);
    FStructure->Load(*FStream);
}

void TZipArchive::Extract()
{
    CheckCallBack();
    KOV_ASSERT_MSG(FStream, "the zip archive has no stream");
    auto crc = New<TCrc32Stream>(nullptr);
    auto password = New<TZipPasswordStream>(FStream);
    password->SetPassword(FPassword);
    int64_t total = 0;
    for (const auto& entry : FStructure->Entries)
        if ((entry->Item->State & asSelected) && !entry->Item->IsFolder())
            total += std::max<int64_t>(entry->Item->Size, 0);
    // The list may not change under the walk: the user's handlers could add items.
    const std::vector<TRef<TZipItem>> entries = FStructure->Entries;
    const std::vector<TZipEntryWindow> windows = EntryWindows(*FStream, entries);
    TArchiveProgress& progress = *CallBack->TotalProgress;
    progress.Stage = TArchiveStage::Extracting;
    progress.SetTotal(total);
    FProcessed = 0;
    progress.SetPosition(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        TArchItem& item = *entries[i]->Item;
        if (!(item.State & asSelected))
            continue;
        if (!item.IsFolder())
            ExtractEntry(*entries[i], windows[i], *crc, *password);
        // This item only: a folder's entry comes before its files, which are still to come.
        item.State &= uint8_t(~asSelected);
    }
    CallBack->Item = nullptr;
    // An error event on the last entry asks to stop as much as one on any other.
    if (CallBack->Aborted)
        throw EArchiveAbort("User aborted");
}

void TZipArchive::ExtractEntry(TZipItem& entry, const TZipEntryWindow& window, TCrc32Stream& crc,
                               TZipPasswordStream& password)
{
    TArchItem& item = *entry.Item;
    if (!window.Valid) {
        CallBack->HeaderError(&item, u"Error in local file header");
        return;
    }
    const uint8_t* header = window.Header;
    // The method sees only the entry's own bytes: a damaged entry cannot read on into others.
    auto source = New<TPartialStream>(*FStream, window.DataStart, window.DataEnd - window.DataStart,
                                      false);
    // The methods read 1 MiB at a time: the window passes such reads on whole.
    source->SetProgressHandler([](TPartialStream&) {}, TPartialStream::kMaxChunkSize);
    TStream* packed = source.Get();
    if (item.Attributes() & aaEncrypted) {
        password.Source = source.Get();
        password.Reset();
        const uint16_t localFlags = ZipArcRd16(header + 6);
        password.Check = (localFlags & kZipFlagDescriptor) ? ZipArcRd16(header + 10) >> 8
                                                           : uint16_t(ZipArcRd32(header + 14) >> 24);
        if (!password.ReadHeader()) {
            CallBack->DataError(&item, u"Wrong password");
            return;
        }
        packed = &password;
    }
    const uint16_t method = ZipArcRd16(header + 8);
    const TUnpackStreamClass cls = UnpackMethod(method);
    if (!cls)
        throw EArchiveError("unsupported method");
    TRef<TUnpackStream> unpack = cls(*packed, item.Size);
    unpack->OnProgress = [this](TUnpackStream& s) { UnpackProgress(s); };
    // The user reads no further than the declared size, however far the data would go.
    auto capped = New<TZipSizeCapStream>(unpack.Get(), std::max<int64_t>(item.Size, 0));
    crc.Source = capped.Get();
    crc.Reset();
    CallBack->Item = &item;
    CallBack->ItemProgress->Stage = TArchiveStage::Extracting;
    CallBack->ItemProgress->SetTotal(unpack->GetSize());
    bool longer = false;
    try {
        CallBack->PutData(&item, crc);
        // Data that go on after the declared size are a lie of the directory (or a bomb).
        if (!CallBack->Aborted && capped->Left() == 0) {
            uint8_t more = 0;
            longer = unpack->Read(std::span<uint8_t>(&more, 1), 1) > 0;
        }
    } catch (const EZLibError& e) {
        crc.Source = nullptr;
        throw EArchiveBroken(fmt::format("{}: {}", ToOsText(item.FullPath), e.what()));
    }
    crc.Source = nullptr;
    if (CallBack->Aborted)
        throw EArchiveAbort("User aborted");
    FProcessed += std::max<int64_t>(item.Size, 0);
    CallBack->TotalProgress->SetPosition(FProcessed);
    if (longer)
        CallBack->DataError(&item, u"The data are longer than the entry's size");
    else if (crc.GetCRC() != entry.CRC)
        CallBack->DataError(&item, u"CRC doesn' match");
    else
        CallBack->DataChecked(&item);
}

// ---- Update ----

void TZipArchive::Update(int8_t level)
{
    CheckCallBack();
    KOV_ASSERT_MSG(FStream, "the zip archive has no stream");
    TRef<TZipStructure> next = ZipStructureClass.Create();
    PrepareStructure(*next);
    next->UseUTF8 = FStructure->UseUTF8;
    next->Comment = FStructure->Comment;
    PrepareStructure(*FStructure);

    // The bytes of an entry run from its local header to the next entry's header or the
    // directory, so that data descriptors of any form and padding go with it.
    const int64_t streamSize = FStream->GetSize();
    const int64_t directoryStart =
        FStructure->BlockOffset >= 0 && FStructure->BlockLength > 0 ? FStructure->BlockOffset
                                                                    : streamSize;
    std::vector<int64_t> starts;
    for (const auto& e : FStructure->Entries)
        if (e->LocalOffset >= 0)
            starts.push_back(e->LocalOffset);
    std::sort(starts.begin(), starts.end());
    const auto blockEnd = [&](int64_t offset) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
        int64_t end = it != starts.end() ? *it : directoryStart;
        if (end <= offset)
            end = streamSize;  // an entry placed after the directory
        return std::min(end, streamSize);
    };

    std::vector<TStreamBlock> removals;
    std::vector<TZipItem*> copied;
    for (const auto& e : FStructure->Entries) {
        TArchItem& item = *e->Item;
        const bool deleted = item.State & asDeleted;
        const bool replaced = (item.State & asNewData) && !(item.Attributes() & aaAdded);
        if ((deleted || replaced) && e->LocalOffset >= 0) {
            uint8_t header[kZipLocalHeaderSize];
            if (e->LocalOffset > streamSize - kZipLocalHeaderSize ||
                !ZipArcReadAt(*FStream, e->LocalOffset, header, kZipLocalHeaderSize))
                throw EArchiveBroken("Is Archive Broken");
            removals.push_back({e->LocalOffset, blockEnd(e->LocalOffset) - e->LocalOffset});
        }
        if (deleted)
            continue;
        if (item.IsFolder() && (item.Attributes() & aaAdded))
            continue;  // new folders are implied by their files' names
        copied.push_back(next->CopyEntry(*e));
    }
    // Every kept entry moves down by the bytes removed before it.
    std::sort(removals.begin(), removals.end(),
              [](const TStreamBlock& a, const TStreamBlock& b) { return a.Offset < b.Offset; });
    for (TZipItem* e : copied) {
        if (e->LocalOffset < 0)
            continue;
        int64_t shift = 0, covered = -1;
        for (const TStreamBlock& r : removals) {
            if (r.Offset >= e->LocalOffset)
                break;
            const int64_t from = std::max(r.Offset, covered);
            const int64_t to = std::min(r.Offset + r.Length, e->LocalOffset);
            if (to > from)
                shift += to - from;
            covered = std::max(covered, r.Offset + r.Length);
        }
        e->LocalOffset -= shift;
    }

    TArchiveProgress& progress = *CallBack->TotalProgress;
    int64_t newBytes = 0;
    for (TZipItem* e : copied)
        if ((e->Item->State & asNewData) && e->Item->NewDataSize > 0)
            newBytes += e->Item->NewDataSize;
    progress.Stage = TArchiveStage::Writing;
    progress.SetTotal(newBytes + next->DirectorySizeEstimate());
    FProcessed = 0;

    if (FStructure->BlockOffset >= 0 && FStructure->BlockLength > 0)
        removals.push_back({FStructure->BlockOffset, streamSize - FStructure->BlockOffset});

    // What the update changes on items, to be put back when it fails.
    std::vector<TZipItemMemo> memos;
    for (const auto& e : next->Entries) {
        TArchItem* i = e->Item.Get();
        memos.push_back({i, i->Size, i->PackedSize, i->State, i->Attributes()});
    }

    UnicodeString tempFolder;
    CreateTempFolder(tempFolder, true, false);
    TRef<TFileStream> journal;
    TRef<TStreamUtil> util;
    int64_t appendFrom = -1;
    const auto cleanUp = [&] {
        util.Reset();
        journal.Reset();
        DeleteTempFolder(tempFolder);
    };
    try {
        journal = New<TFileStream>(tempFolder + u"temp.tmp", GENERIC_READ | GENERIC_WRITE, 0,
                                   CREATE_ALWAYS);
        util = New<TStreamUtil>(*FStream, journal.Get());
        if (!removals.empty() && streamSize > 0) {
            int64_t removed = 0;
            for (const TStreamBlock& r : removals)
                removed += r.Length;
            util->OnProgress = [this](int64_t processed, int64_t, bool& abort) {
                RemoveProgress(processed, abort);
            };
            util->OnRollbackProgress = [this](int64_t processed, int64_t, bool& abort) {
                RollbackProgress(processed, abort);
            };
            progress.Total += removed;
            progress.Stage = TArchiveStage::Removing;
            util->RemoveBlocks(removals);
            progress.Stage = TArchiveStage::Writing;
            FProcessed = util->Total();
            progress.SetPosition(FProcessed);
        }
        // New data go at the end, whatever was there; a failure cuts the stream back to here.
        appendFrom = FStream->GetSize();
        FStream->SetPosition(appendFrom);
        WriteNewData(*next, level);
        PurgeDeletedTree();
        for (const auto& e : next->Entries)
            e->Item->SetAttributes(uint16_t(e->Item->Attributes() & ~aaAdded));
        FStructure = next;
        CallBack->Item = nullptr;
    } catch (...) {
        try {
            FStream->SetSize(appendFrom >= 0 ? appendFrom : FStream->GetSize());
            progress.SetTotal(FStream->GetSize());
            if (util)
                util->RollBack();
        } catch (...) {
            // The first failure is the one to report.
        }
        for (const TZipItemMemo& m : memos) {
            m.Item->Size = m.Size;
            m.Item->PackedSize = m.PackedSize;
            m.Item->State = m.State;
            m.Item->SetAttributes(m.Attributes);
        }
        CallBack->Item = nullptr;
        cleanUp();
        throw;
    }
    cleanUp();
}

void TZipArchive::WriteNewData(TZipStructure& target, int8_t level)
{
    std::unique_ptr<uint8_t[]> header(new uint8_t[kZipHeaderBufferSize]);
    const std::span<uint8_t> headerSpan(header.get(), kZipHeaderBufferSize);
    auto crc = New<TCrc32Stream>(nullptr);
    auto password = New<TZipPasswordStream>(FStream);
    password->SetPassword(FPassword);
    std::vector<std::pair<TZipItem*, int32_t>> written;  // entry, local header length
    for (const auto& entryRef : target.Entries) {
        TZipItem& entry = *entryRef;
        TArchItem& item = *entry.Item;
        if (!(item.State & asNewData))
            continue;
        crc->Reset();
        CallBack->Item = &item;
        CallBack->ItemProgress->Stage = TArchiveStage::Writing;
        CallBack->ItemProgress->SetTotal(item.NewDataSize);

        // Method and flag bits by the item's compression; -1 follows the level. The header
        // carries the zip method (8 for every deflate choice): the choice's level hint goes
        // into the flag bits, where other zip readers expect it.
        uint16_t word = 0, hint = 0;
        switch (item.Compression) {
        case -1: word = level < 1 ? 0 : 8; break;
        case 0: word = 0; break;
        case 1: word = 8; hint = 4; break;
        case 2: word = 1032; hint = 4; break;
        case 3: word = 8; break;
        default: word = 2056; hint = 2; break;
        }
        TPackStreamClass cls = PackMethod(word);
        if (!cls) {
            word = 0;
            cls = PackMethod(0);
        }
        KOV_ASSERT_MSG(cls, "Can't set packing method");
        entry.Method = uint16_t(word & 0xFF);
        // Bits of an earlier writer (encryption, data descriptor) describe bytes this write
        // does not produce: the flags are made anew.
        entry.Flags = uint16_t((target.NeedsUTF8Flag(entry.Name) ? kZipFlagUTF8 : 0) | hint);
        if (Encrypt)
            entry.Flags |= kZipFlagEncrypted | kZipFlagDescriptor;
        item.SetAttributes(Encrypt ? uint16_t(item.Attributes() | aaEncrypted)
                                   : uint16_t(item.Attributes() & ~aaEncrypted));
        entry.RawName.clear();
        entry.LocalOffset = FStream->GetPosition();
        item.Size = std::max<int64_t>(item.NewDataSize, 0);
        item.PackedSize = 0;
        entry.CRC = 0;
        entry.LocalZip64 = item.NewDataSize < 0 || item.NewDataSize >= kZipReserveZip64From;
        const int32_t headerLen = target.BuildLocalHeader(entry, headerSpan, 0,
                                                          kZipHeaderBufferSize);
        if (headerLen < 0)
            throw EArchiveError(fmt::format("The name \"{}\" is too long for a zip file",
                                            ToOsText(item.FullPath)));
        ZipArcWriteAll(*FStream, header.get(), headerLen, "Can't write local file header");
        written.emplace_back(&entry, headerLen);

        TStream* packTarget = FStream;
        if (Encrypt) {
            password->Source = FStream;
            password->Reset();
            password->Check = ZipArcRd16(header.get() + 10);
            packTarget = password.Get();
        }
        const int64_t start = FStream->GetPosition();
        TRef<TPackStream> pack = cls(*packTarget, level);
        pack->OnProgress = [this](TPackStream& s) { PackProgress(s); };
        crc->Source = pack.Get();
        CallBack->GetData(&item, *crc);
        // Stopping is noticed here too: the store method reports no progress of its own.
        if (CallBack->Aborted)
            throw EArchiveAbort("User aborted");
        if (item.NewDataSize > 0)
            FProcessed += item.NewDataSize;
        CallBack->TotalProgress->SetPosition(FProcessed);
        const int64_t unpacked = pack->GetSize();
        pack->Finish();
        crc->Source = nullptr;
        pack.Reset();
        if (Encrypt)
            password->Write(std::span<const uint8_t>(), 0);  // the header, when no data came
        entry.CRC = crc->GetCRC();
        item.PackedSize = FStream->GetPosition() - start;
        item.Size = unpacked;
        if (Encrypt) {
            uint8_t descriptor[24];
            ZipArcWr32(descriptor, kZipDescriptorSig);
            ZipArcWr32(descriptor + 4, entry.CRC);
            int32_t len = 16;
            if (entry.LocalZip64) {
                ZipArcWr64(descriptor + 8, uint64_t(item.PackedSize));
                ZipArcWr64(descriptor + 16, uint64_t(item.Size));
                len = 24;
            } else if (item.PackedSize >= 0xFFFFFFFF || item.Size >= 0xFFFFFFFF) {
                throw EArchiveError(fmt::format("\"{}\" grew past 4 GiB", ToOsText(item.FullPath)));
            } else {
                ZipArcWr32(descriptor + 8, uint32_t(item.PackedSize));
                ZipArcWr32(descriptor + 12, uint32_t(item.Size));
            }
            ZipArcWriteAll(*FStream, descriptor, len, "Can't write data descriptor");
        }
    }
    if (!Encrypt && !written.empty()) {
        const int64_t endPos = FStream->GetPosition();
        for (const auto& [entry, oldLen] : written) {
            const int32_t len = target.BuildLocalHeader(*entry, headerSpan, 0,
                                                        kZipHeaderBufferSize);
            // The header must keep its length: the data follow it.
            if (len != oldLen)
                throw EArchiveError("Can't update local file header");
            FStream->SetPosition(entry->LocalOffset);
            ZipArcWriteAll(*FStream, header.get(), len, "Can't update local file header");
        }
        FStream->SetPosition(endPos);
    }
    for (const auto& w : written)
        w.first->Item->ClearState(TArchStateKind::NewData);
    CallBack->Item = nullptr;
    target.WriteDirectory(*FStream);
}

}  // namespace kov
