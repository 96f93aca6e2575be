// qxVirtFileResSys - the stream over a file reached through a resource root.
#include "qxVirtFileResSys.h"
#include "qxFileLinker.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

constexpr uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A new file at path holding the whole content of source, positioned at pos.
TRef<TFileStream> CopyIntoNewFile(const UnicodeString& path, TFileStream* source, int64_t pos)
{
    ForceDirectories(ExtractFilePath(path, false));
    auto out = New<TFileStream>(path, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_ALWAYS);
    if (source) {
        const int64_t keep = source->GetPosition();
        source->SetPosition(0);
        out->CopyFrom(*source, source->GetSize());
        source->SetPosition(keep);
    }
    out->SetPosition(pos);
    return out;
}

}  // namespace

TVirtualStream::TVirtualStream(TVirtFileSystem* root, const UnicodeString& fileName,
                               const UnicodeString& linkName)
    : FRoot(TRef<TVirtFileSystem>::Share(root)), FFileName(fileName), FLinkName(linkName)
{
    KOV_ASSERT(root);
    if (FileExists(FFileName))
        OpenInner(false);
}

void TVirtualStream::Dispose()
{
    FInner.Reset();
    FRoot.Reset();
    TStream::Dispose();
}

const UnicodeString& TVirtualStream::RootPath() const
{
    return FRoot->RootPath;
}

void TVirtualStream::OpenInner(bool writable)
{
    const int64_t pos = FInner ? FInner->GetPosition() : FPendingPos;
    FInner.Reset();
    if (FileExists(FFileName)) {
        FInner = New<TFileStream>(FFileName,
                                  writable ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ,
                                  kShareAll, OPEN_EXISTING);
    } else if (writable) {
        // A name nobody held: its file and folders are made now, at the first write. A stale
        // link file beside it (its target is gone) would make the new file a target of nobody.
        if (FileExists(FFileName + kLinkExt))
            DeleteFileForced(FFileName + kLinkExt);
        ForceDirectories(ExtractFilePath(FFileName, false));
        FInner = New<TFileStream>(FFileName, GENERIC_READ | GENERIC_WRITE, kShareAll,
                                  CREATE_ALWAYS);
    }
    FWritable = writable;
    // The reopened file goes on where the reader was, so a write lands where it was meant.
    if (FInner)
        FInner->SetPosition(pos);
    FPendingPos = pos;
}

void TVirtualStream::BeforeWrite()
{
    // Once writable, this stream's name has left any group it was in.
    if (FWritable)
        return;
    const UnicodeString& root = FRoot->RootPath;
    if (!FLinkName.empty()) {
        // Written through a link: the link name leaves the group and gets a file of its own
        // holding a copy of the shared content; the other names keep the old one.
        {
            auto linker = New<TFileLinker>(root, RelativeToRoot(root, FFileName), false);
            linker->RemoveLink(FLinkName);
        }
        const int64_t pos = GetPosition();
        FInner = CopyIntoNewFile(root + FLinkName, FInner.Get(), pos);
        FFileName = root + FLinkName;
        FLinkName.clear();
        FWritable = true;
        return;
    }
    if (!FInner || !FileExists(FFileName + kLinkExt))
        return;
    const UnicodeString rel = RelativeToRoot(root, FFileName);
    if (rel.empty())
        return;
    {
        auto linker = New<TFileLinker>(root, rel, false);
        if (linker->Count() == 0)
            return;
        // Other names share this file: the first of them takes the old content and serves the
        // rest; this name keeps a file of its own.
        linker->RemoveLink(rel);
    }
    if (!FileExists(FFileName)) {
        // The file was handed on: this stream still reads the old bytes through its open
        // handle, and the name's new file starts as a copy of them, so a write in the middle
        // changes only what it writes. Clear and assign empty it first.
        const int64_t pos = GetPosition();
        FInner = CopyIntoNewFile(FFileName, FInner.Get(), pos);
        FWritable = true;
    }
}

void TVirtualStream::PrepareWrite()
{
    if (FRoot->ReadOnly)
        throw EFileAccessError(u"read-only resource folder: " + FFileName);
    BeforeWrite();
    if (!FWritable)
        OpenInner(true);
}

int64_t TVirtualStream::GetPosition()
{
    return FInner ? FInner->GetPosition() : FPendingPos;
}

void TVirtualStream::SetPosition(int64_t pos)
{
    if (FInner)
        FInner->SetPosition(pos);
    else
        FPendingPos = pos < 0 ? 0 : pos;
}

int64_t TVirtualStream::GetSize()
{
    return FInner ? FInner->GetSize() : 0;
}

void TVirtualStream::SetSize(int64_t newSize)
{
    PrepareWrite();
    FInner->SetSize(newSize);
}

void TVirtualStream::Clear()
{
    PrepareWrite();
    FInner->Clear();
}

void TVirtualStream::LoadFromStream(TStream& source)
{
    PrepareWrite();
    FInner->Clear();
    FInner->LoadFromStream(source);
}

int32_t TVirtualStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    return FInner ? FInner->Read(buffer, offset, count) : 0;
}

int32_t TVirtualStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    PrepareWrite();
    return FInner ? FInner->Write(buffer, offset, count) : 0;
}

}  // namespace kov
