// qyZlibUnpack - streams that unpack zlib-format and raw deflate data as they are read.
//
// TZDecompressionStream unpacks the zlib format (RFC 1950) from a source stream, TInflateStream
// raw deflate (RFC 1951, as the packed show stores it), and TInflator unpacks one whole raw
// deflate stream from a source onto a target in one call. Not the pack methods of qyInflate,
// which share the class name TInflateStream. The source is borrowed for the stream's life and
// is read from where it stood when the stream was made. One thread at a time.
#pragma once
#include "qyZLib.h"
#include <cstdint>
#include <exception>
#include <functional>

namespace kov {

class TZDecompressionStream : public TCustomZStream {
public:
    using TStream::Read;
    using TStream::Write;

    // Raises EZDecompressionError when zlib cannot be initialised.
    explicit TZDecompressionStream(TStream& source);
    void Dispose() override;

    // The bytes delivered so far.
    int64_t GetPosition() override;
    // Seek(pos, from the beginning): 0 restarts the data, a larger value skips forward.
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override { return -1; }
    void SetSize(int64_t) override {}
    // A source that ends early gives a short read; corrupt data raises EZDecompressionError.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    // Raises EZDecompressionError "Invalid ZStream operation!".
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

    // origin 0: from the beginning, 1: from the current position, 2: from the end. Only
    // restarting (0 from the beginning), staying, skipping forward and skipping to the end
    // (0 from the end) are possible; anything else raises "Invalid ZStream operation!".
    // A skip that the data cannot satisfy raises EStreamReadError. Returns the bytes delivered.
    int64_t Seek(int64_t offset, int origin);

protected:
    TZDecompressionStream(TStream& source, int windowBits);

private:
    void Skip(int64_t count, bool toEnd);
    bool FEnded = false;  // zlib reported the end of the data
};

class TInflateStream : public TZDecompressionStream {
public:
    // size: the unpacked size when the caller knows it, else -1; GetSize reports it.
    TInflateStream(TStream& source, int64_t size);

    // The position last set; reads do not move it.
    int64_t GetPosition() override { return FCachedPosition; }
    // Nothing when pos is the position last set; else as TZDecompressionStream.
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override { return FSize; }
    // Raises EZDecompressionError "Invalid ZStream operation!".
    void SetSize(int64_t) override;

private:
    int64_t FSize;
    int64_t FCachedPosition = 0;
};

// Unpacks one raw deflate stream at a time through zlib's call-back inflater.
class TInflator : public TRefObject {
public:
    static constexpr int32_t kBufferSize = 32768;

    // Called with the inflater after every read from the source and write to the target.
    std::function<void(TInflator&)> OnProgress;

    // Reads raw deflate from source's position and writes the unpacked bytes to target.
    // A truncated source or a target that takes fewer bytes raises EZDecompressionError
    // "buffer error", corrupt data "data error". Errors of the streams pass through.
    void Inflate(TStream& source, TStream& target);

private:
    static unsigned InputCallback(void* self, unsigned char** buf);
    static int OutputCallback(void* self, unsigned char* buf, unsigned len);

    TStream* FSource = nullptr;
    TStream* FTarget = nullptr;
    uint8_t* FInput = nullptr;
    std::exception_ptr FError;  // raised inside a call-back, passed on after zlib returns
};

}  // namespace kov
