// qxKovPack - the writer of the packed show.
#include "qxKovPack.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStreamUtils.h"
#include "qyFileStream.h"
#include "qyTypes.h"
#include "qyZlibPack.h"
#include <memory>

namespace kov {

namespace {

// Level index of the compression streams that is zlib's default level.
constexpr uint8_t kPackDeflateLevel = 2;

}  // namespace

TKovPack::TKovPack(const UnicodeString& fileName, const UnicodeString& version)
    : FIndex(New<TIniFile>()), FVersion(version), FFileName(fileName), FKey(kKovPackKey)
{
    FStream = New<TFileStream>(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               CREATE_ALWAYS);
}

TKovPack::~TKovPack() = default;

void TKovPack::Dispose()
{
    try {
        Finish();
    } catch (const std::exception&) {
        // Release cannot report: builders that must know call Finish first.
    }
    // Finish moves FStream out only once the trailer is written, so after a failed Finish the file
    // is still held here and has to be let go.
    FStream = nullptr;
    FIndex = nullptr;
    TRefObject::Dispose();
}

// Returns the bytes that reached dest, so a result below count is the caller's only sign of a
// cancel, an early end of source or a short write. Entries and the index both pass through here,
// so OnProgress and BytesCopied cover the index text too, and a cancel during Finish makes it
// raise EKovPackError.
int64_t TKovPack::CopyData(TStream& dest, TStream& source, int64_t count)
{
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopyBlock);
    const std::span<uint8_t> buf(buffer.get(), kCopyBlock);
    int64_t copied = 0;
    bool cancel = false;
    while (copied < count) {
        if (OnProgress) {
            OnProgress(*this, copied, count, cancel);
            if (cancel)
                return copied;
        }
        // The last block is cut to what is left: a count of 600000 goes as 262144, 262144 and
        // 75712 bytes.
        const int32_t want = int32_t(std::min<int64_t>(kCopyBlock, count - copied));
        const int32_t got = source.Read(buf, want);
        if (got <= 0)
            break;
        BytesCopied += got;
        const int32_t put = dest.Write(buf, got);
        copied += put;
        if (put != got)
            return copied;
    }
    // Also reached when source ended early, with copied still below count. A cancel set in this
    // last call has no effect.
    if (OnProgress)
        OnProgress(*this, copied, count, cancel);
    return copied;
}

bool TKovPack::AppendCoded(TStream& stream, int32_t method, int64_t& start, int64_t& size)
{
    KOV_ASSERT_MSG(FStream, "entry added to a finished packed show");
    start = FStream->GetPosition();
    TRef<TDeflateStream> packer;
    if (method == kPackMethodDeflate)
        packer = New<TDeflateStream>(*FStream, kPackDeflateLevel);
    // Deflating wraps the target and scrambling wraps the source, so a single copy loop serves all
    // methods. An unknown method is copied as it is.
    TStream& dest = packer ? static_cast<TStream&>(*packer) : *FStream;
    TRef<TStream> scrambler;
    if (method == kPackMethodScramble)
        scrambler = New<TCryptStream>(stream, false, FKey);
    TStream& source = scrambler ? *scrambler : stream;
    const int64_t count = source.GetSize() - source.GetPosition();
    if (CopyData(dest, source, count) < count)
        return false;  // the packer finishes quietly as it goes
    // The packer may still hold output, so it has to finish before the file position is taken as
    // the end of the entry.
    if (packer)
        packer->Finish();
    size = FStream->GetPosition() - start;
    return true;
}

TIniSection* TKovPack::AddStream(TStream& stream, const UnicodeString& name, int32_t method)
{
    const int64_t oldPos = stream.GetPosition();
    // Puts the caller's position back on every way out, exceptions included. The destructor
    // swallows errors because one leaving it would end the program.
    struct TRestore {
        TStream& S;
        int64_t Pos;
        ~TRestore()
        {
            try {
                S.SetPosition(Pos);
            } catch (const std::exception&) {
            }
        }
    } restore{stream, oldPos};
    stream.SetPosition(0);
    int64_t start = 0, size = 0;
    if (!AppendCoded(stream, method, start, size))
        return nullptr;
    // The index is touched only after a complete copy, so a failed attempt to replace an entry
    // leaves the earlier one reachable.
    TIniSection* section = FIndex->ForceSection(EscapePackName(name));
    TIniList::ForceKey(section, u"_ps")->SetInt64(start);
    TIniList::ForceKey(section, u"_sz")->SetInt64(size);
    // A reused section may still carry the method of the entry it replaces. A stored entry is
    // marked by having no "_pm", so all such keys are removed, duplicates included.
    if (method != kPackMethodStore)
        TIniList::ForceKey(section, u"_pm")->SetInteger(method);
    else
        while (TIniItem* pm = TIniList::FindKey(section, u"_pm"))
            Free(pm);
    return section;
}

TIniSection* TKovPack::AddFile(const UnicodeString& fileName, const UnicodeString& name,
                               int32_t method)
{
    auto file = New<TFileStream>(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    return AddStream(*file, name, method);
}

void TKovPack::Finish()
{
    if (!FStream)
        return;
    // The index will start here. The position is recorded twice, as "strucpos" in the index and as
    // the first trailer field, and the reader compares the two.
    const int64_t p = FStream->GetPosition();
    FIndex->WriteString(u"$protection$", u"kovversion", FVersion);
    // Only the low 32 bits are kept, as a signed number: position 3000000000 is written as
    // -1294967296. The reader narrows its own value in the same way before comparing, so both
    // casts must stay alike.
    FIndex->WriteString(u"$protection$", u"strucpos", IntToStr(int32_t(uint32_t(uint64_t(p)))));
    if (AllowModify)
        FIndex->WriteString(u"$protection$", u"allowmodify", u"1");
    auto text = New<TMemoryStream>();
    if (!FIndex->SaveToStream(text.Get(), true))
        throw EKovPackError("the index of the packed show could not be written");
    text->SetPosition(0);
    int64_t start = 0, size = 0;
    if (!AppendCoded(*text, kPackMethodDeflate, start, size))
        throw EKovPackError("the index of the packed show could not be written");
    // The trailer is the index position, the marker and the length up to behind the marker. With p
    // = 1000 and a packed index of 200 bytes, p is stored at 1200, the marker at 1208, and the
    // last field, at 1212, holds 1212.
    FStream->WriteInt64(p);
    if (FStream->Write(std::span(kPackMarker), 4) != 4)
        throw EStreamWriteError("the end of the packed show could not be written");
    FStream->WriteInt64(FStream->GetPosition());
    TRef<TFileStream> file = std::move(FStream);
    file->Close();
}

}  // namespace kov
