// qyZlibPack - streams that pack what is written to them in the zlib format or as raw deflate.
//
// TZCompressionStream writes the zlib format (RFC 1950) onto a target stream, TDeflateStream
// raw deflate (RFC 1951, as the packed show stores it). Not the pack method of qyDeflate, which
// shares the class name TDeflateStream. The packed data are complete only after Finish (or the
// release of the stream, which finishes quietly: a caller that must know whether the last bytes
// reached the target calls Finish). The target is borrowed for the stream's life. One thread.
#pragma once
#include "qyZLib.h"
#include <cstdint>

namespace kov {

class TZCompressionStream : public TCustomZStream {
public:
    using TStream::Read;
    using TStream::Write;

    // level 0..3: none, fastest, zlib's default, best. Raises EZCompressionError when zlib
    // cannot be initialised.
    TZCompressionStream(TStream& target, uint8_t level);
    void Dispose() override;

    // The bytes taken in so far.
    int64_t GetPosition() override;
    // Raises "Invalid ZStream operation!" unless pos is the current position.
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override { return -1; }
    void SetSize(int64_t) override;  // raises "Invalid ZStream operation!"
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;  // raises
    // Packs the bytes; raises EStreamWriteError when the target takes fewer bytes than given.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

    // Completes the packed data on the target; later calls do nothing. Raises like Write.
    void Finish();

protected:
    TZCompressionStream(TStream& target, uint8_t level, int windowBits);

private:
    void FlushBuffer(int32_t count);
    bool FFinished = false;
};

class TDeflateStream : public TZCompressionStream {
public:
    TDeflateStream(TStream& target, uint8_t level);
};

}  // namespace kov
