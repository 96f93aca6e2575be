// qyStreamUtils - pass-through stream filters with CRC-32, and in-place removal of byte ranges.
//
// TFilterStream passes everything to a source stream; TCrc32Stream keeps the CRC-32 (the zip
// and PNG one) of every byte read or written through it. TStreamUtil cuts byte ranges out of a
// stream in place, closing up the rest, and journals what it does into a second stream so that
// an interrupted or unwanted removal can be undone to the exact former bytes. Sources and
// streams are borrowed for the user's life. One thread at a time.
#pragma once
#include "qxStream.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace kov {

class TFilterStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    // source may be null and set later; it must be set before the stream is used.
    explicit TFilterStream(TStream* source) : Source(source) {}

    TStream* Source;  // not owned

    int64_t GetPosition() override { return Source->GetPosition(); }
    void SetPosition(int64_t pos) override { Source->SetPosition(pos); }
    int64_t GetSize() override { return Source->GetSize(); }
    void SetSize(int64_t newSize) override { Source->SetSize(newSize); }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    // Makes the filter ready for new data.
    virtual void Reset() = 0;
};

class TCrc32Stream : public TFilterStream {
public:
    using TStream::Read;
    using TStream::Write;

    explicit TCrc32Stream(TStream* source) : TFilterStream(source) {}

    // The CRC-32 of the bytes since the last Reset.
    virtual uint32_t GetCRC() const { return ~FCrc; }
    // Stores value into the running register as it is (not inverted).
    virtual void SetCRC(uint32_t value) { FCrc = value; }
    // Reads from Source, then takes in the bytes that arrived.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    // Takes in all given bytes, then writes them to Source.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    void Reset() override { FCrc = 0xFFFFFFFF; }

    // The 256 entries of the reflected polynomial 0xEDB88320.
    static const uint32_t* Table();
    // The register after taking in data (register = ~crc of zip's convention).
    static uint32_t UpdateRegister(uint32_t reg, std::span<const uint8_t> data);

protected:
    uint32_t FCrc = 0xFFFFFFFF;
};

KOV_EXCEPTION(EStreamUtilAbort, TCommonException)

// A byte range of a stream.
struct TStreamBlock {
    int64_t Offset = 0;
    int64_t Length = 0;
};

class TStreamUtil : public TRefObject {
public:
    static constexpr int32_t kBufferSize = 1048576;

    // (processed, total, abort): set abort to stop the operation with EStreamUtilAbort.
    using TProgressFunc = std::function<void(int64_t processed, int64_t total, bool& abort)>;

    // stream: edited in place; rollbackStream: the journal. Both borrowed for this object's
    // life; the journal may be null when no removal is made.
    TStreamUtil(TStream& stream, TStream* rollbackStream);
    void Dispose() override;

    TProgressFunc OnProgress;          // during RemoveBlocks
    TProgressFunc OnRollbackProgress;  // during RollBack
    int64_t Processed() const { return FProcessed; }
    int64_t Total() const { return FTotal; }

    // Removes the ranges (any order; touching and overlapping ranges join); the bytes after
    // them close up and the stream becomes that much shorter. Time grows with the bytes after
    // the first range, not with the stream. A range beyond the stream's end is an assertion
    // failure "size of blocks is large than stream". Errors of the streams and
    // EStreamUtilAbort pass on; the stream is then in between, and RollBack repairs it.
    void RemoveBlocks(std::span<const TStreamBlock> blocks);
    // Undoes the last RemoveBlocks, finished or not: the stream gets back its former bytes and
    // size. Without a journal raises TCommonException "Rollback stream is not created".
    void RollBack();

private:
    struct TState;
    void Report(const TProgressFunc& handler, int64_t done, int64_t work);

    TStream* FStream;
    TStream* FRollbackStream;
    int64_t FProcessed = 0;
    int64_t FTotal = 0;
    std::unique_ptr<TState> FState;
};

}  // namespace kov
