// qyDeflate - the "Deflate" pack method: raw deflate (RFC 1951) onto a target stream.
//
// No zlib header, no checksum trailer: sizes and checksums are the caller's (the zip archive
// keeps CRC-32 beside the method). Data leave through a 1 MiB buffer, so the target is
// touched in large blocks. Not the zlib stream of qyZlibPack, which has the same class name:
// this one lives in namespace kov::qyDeflate. One thread; the target is borrowed.
#pragma once
#include "qxPackMethod.h"
#include <cstdint>
#include <memory>

struct z_stream_s;

namespace kov::qyDeflate {

class TDeflateStream final : public TPackStream {
public:
    using TStream::Read;
    using TStream::Write;

    static constexpr int32_t kBufferSize = 1048576;

    // level -1..5 gives zlib level default, 0, 1, 3, 5, 7, 9; values outside are clamped.
    TDeflateStream(TStream& target, int8_t level);
    static TRef<TPackStream> Create(TStream& target, int8_t level);
    void Dispose() override;

    // The unpacked bytes accepted so far (or as set; setting moves no packed data).
    int64_t GetPosition() override { return FPosition; }
    void SetPosition(int64_t pos) override { FPosition = pos; }
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override { FSize = newSize; }
    // Raises EZCompressionError for zlib failures and EPackError when the target takes
    // fewer bytes than given.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
    // Packs the whole of source from its start, 1 MiB at a time; the position of source is
    // left at its end.
    void LoadFromStream(TStream& source) override;
    void Finish() override;

private:
    void WriteOut(int32_t count);

    TStream* FTarget;
    int64_t FPosition = 0;
    int64_t FTargetPos;
    std::unique_ptr<z_stream_s> FZ;
    std::unique_ptr<uint8_t[]> FBuffer;
    int64_t FSize = 0;
    bool FFinished = false;
};

// Start-up of the module: registers "Deflate".
void InitDeflateModule();

}  // namespace kov::qyDeflate
