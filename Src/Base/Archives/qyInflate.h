// qyInflate - the "Inflate" unpack method: raw deflate (RFC 1951) from a source stream.
//
// Packed data come in through a 1 MiB buffer. The stream remembers where it left the source,
// so another user may move the source between reads; moving the stream backwards unpacks the
// data again from the start. Not the zlib stream of qyZlibUnpack, which has the same class
// name: this one lives in namespace kov::qyInflate. One thread; the source is borrowed.
#pragma once
#include "qxUnpackMethod.h"
#include <cstdint>
#include <memory>

struct z_stream_s;

namespace kov::qyInflate {

class TInflateStream final : public TUnpackStream {
public:
    using TStream::Read;
    using TStream::Write;

    static constexpr int32_t kBufferSize = 1048576;

    // Raises EZDecompressionError when zlib cannot be initialised.
    TInflateStream(TStream& source, int64_t size);
    static TRef<TUnpackStream> Create(TStream& source, int64_t size);
    void Dispose() override;

    // The unpacked bytes delivered so far.
    int64_t GetPosition() override { return FPosition; }
    // Backwards restarts the data; forwards skips, stopping at the end of the data.
    void SetPosition(int64_t pos) override;
    // Corrupt data raise EZDecompressionError "data error", data that end early "buffer
    // error". After the end of the data every read returns 0.
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

private:
    TStream* FSource;
    int64_t FPosition = 0;
    int64_t FBase;
    std::unique_ptr<uint8_t[]> FInput;
    std::unique_ptr<z_stream_s> FZ;
    int64_t FSourcePos;
    bool FEnded = false;
};

// Start-up of the module: registers "Inflate".
void InitInflateModule();

}  // namespace kov::qyInflate
