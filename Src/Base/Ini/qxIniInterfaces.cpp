// qxIniInterfaces - buffered UTF-8 text savers, and the writers they serve.
#include "qxIniInterfaces.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <algorithm>

namespace kov {

namespace {

// Writes gather in FBuffer up to FPos, and the virtual FlushBuffer is called whenever room runs
// out; the copying loops rely on it leaving some free. The stream saver makes room by writing its
// fixed block out and starting again at zero, while the memory saver keeps its bytes and moves to
// larger storage. Disposal goes through the virtual Finish, so a subclass's last bytes are dealt
// with before its storage goes.
constexpr int32_t kIniSaverSpaceBlock = 96;
constexpr uint8_t kIniSaverSpaces[kIniSaverSpaceBlock + 1] =
    "                                                                                                ";
constexpr int32_t kBytesSaverFirstCapacity = 4096;

}  // namespace

void TTextSaver::Dispose()
{
    try {
        Finish();
    } catch (...) {
        // The caller that wanted to know called Finish itself; here the object must go.
    }
    TRefObject::Dispose();
}

void TTextSaver::Finish() {}

void TTextSaver::Write(TTextWriter* writer)
{
    writer->Write(this);
}

void TTextSaver::WriteBOM()
{
    static constexpr uint8_t kBOM[3] = {0xEF, 0xBB, 0xBF};
    WriteBytes(kBOM);
}

void TTextSaver::WriteIndent(int32_t n)
{
    // An indent of 200 goes out as pieces of 96, 96 and 8.
    while (n > 0) {
        const int32_t piece = std::min(n, kIniSaverSpaceBlock);
        WriteBytes(std::span<const uint8_t>(kIniSaverSpaces, piece));
        n -= piece;
    }
}

void TTextSaver::WriteText(const UnicodeString& text, int32_t start, int32_t count)
{
    if (start < 1)
        start = 1;
    const int32_t length = int32_t(text.size());
    if (start > length || count <= 0)
        return;
    // With 10 characters and start 8, at most 3 remain. Subtracting from length keeps a huge count
    // from overflowing.
    count = std::min(count, length - start + 1);
    while (count > 0) {
        // A memory saver starts with capacity 0, so its first write gets its buffer here.
        if (FPos >= FCapacity)
            FlushBuffer();
        int32_t offset = FPos;
        const int32_t done = EncodeUTF8(text, start, count,
                                        std::span<uint8_t>(FBuffer, size_t(FCapacity)), offset,
                                        FCapacity);
        FPos = offset;
        start += done;
        count -= done;
        if (count > 0 && done == 0)
            FlushBuffer();  // the next character's bytes did not fit
    }
}

void TTextSaver::WriteLine(const UnicodeString& text)
{
    WriteText(text);
    NewLine();
}

void TTextSaver::NewLine()
{
    // With a single free byte the slower path puts CR at the end of this buffer and LF after the
    // flush.
    if (FCapacity - FPos >= 2) {
        FBuffer[FPos] = 13;
        FBuffer[FPos + 1] = 10;
        FPos += 2;
        return;
    }
    static constexpr uint8_t kCRLF[2] = {13, 10};
    WriteBytes(kCRLF);
}

void TTextSaver::WriteBytes(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    const int32_t size = int32_t(data.size());
    if (start < 0)
        start = 0;
    if (start >= size || count <= 0)
        return;
    count = std::min(count, size - start);
    while (count > 0) {
        if (FPos >= FCapacity)
            FlushBuffer();
        const int32_t piece = std::min(count, FCapacity - FPos);
        KOV_ASSERT(piece > 0);
        std::memcpy(FBuffer + FPos, data.data() + start, size_t(piece));
        FPos += piece;
        start += piece;
        count -= piece;
    }
}

TStreamTextSaver::TStreamTextSaver(TStream* stream, bool ownsStream)
    : TTextSaver(true), FStream(stream), FOwnsStream(stream && ownsStream),
      FStorage(size_t(kBlockSize))
{
    SetBuffer(FStorage.data(), kBlockSize);
}

void TStreamTextSaver::Dispose()
{
    TTextSaver::Dispose();  // finishes: flushes and lets go of the stream
    if (FOwnsStream) {
        // Finishing failed before the stream was freed.
        FOwnsStream = false;
        FreeAndNil(FStream);
    }
}

void TStreamTextSaver::FlushBuffer()
{
    const int32_t n = FPos;
    // Reset before writing, so that after a failed write a second Finish does not send the same
    // bytes again.
    FPos = 0;
    if (n <= 0 || !FStream)
        return;
    // A short write is an error: the text would be cut without a word.
    if (FStream->Write(std::span<const uint8_t>(FStorage.data(), size_t(n)), 0, n) != n)
        throw EStreamWriteError();
}

void TStreamTextSaver::Finish()
{
    if (FPos > 0)
        FlushBuffer();
    if (FOwnsStream) {
        // Cleared before the stream is freed, so Dispose does not free it a second time.
        FOwnsStream = false;
        FreeAndNil(FStream);
    }
    FStream = nullptr;
}

void TBytesTextSaver::FlushBuffer()
{
    size_t capacity = FStorage.empty() ? size_t(kBytesSaverFirstCapacity) : FStorage.size() * 2;
    if (capacity > size_t(kMaxByteStringLength))
        capacity = size_t(kMaxByteStringLength);
    // Once the storage has reached the length limit and is full, doubling gains nothing and the
    // write fails here.
    if (capacity <= size_t(FPos))
        throw EByteStringTooLong();
    FStorage.resize(capacity);
    // Resizing may move the storage, so the base needs the new address; FPos stays, as the old
    // bytes were carried over.
    SetBuffer(FStorage.data(), int32_t(capacity));
}

void TBytesTextSaver::Finish()
{
    if (FCapacity == 0)
        return;  // already finished (or nothing written)
    FTextLength = FPos;
    FStorage.resize(size_t(FPos));
    FStorage.shrink_to_fit();
    FPos = 0;
    SetBuffer(FStorage.data(), 0);
}

TByteString TBytesTextSaver::Text() const
{
    TByteString text;
    // Before Finish the storage is larger than the text, so FPos gives the length; afterwards FPos
    // is 0 and the saved length counts.
    const int32_t n = FCapacity == 0 ? FTextLength : FPos;
    text.SetBuffer(FStorage.data(), n);
    return text;
}

}  // namespace kov
