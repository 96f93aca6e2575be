// qyZLib - the base of the zlib stream classes, their errors and the zlib result checks.
//
// TCustomZStream holds what a compressing and a decompressing stream over zlib share: the
// stream it packs onto or unpacks from (not owned: it must outlive this stream), a 64 KiB
// buffer and zlib's stream record. The result checks turn a negative zlib result into
// EZCompressionError or EZDecompressionError with zlib's standard text. A stream belongs to
// one thread at a time; the checks and the version text may be used from any thread.
#pragma once
#include "qxStream.h"
#include <cstdint>
#include <functional>
#include <memory>

struct z_stream_s;

namespace kov {

KOV_EXCEPTION(EZLibError, TCommonException)
KOV_EXCEPTION(EZCompressionError, EZLibError)
KOV_EXCEPTION(EZDecompressionError, EZLibError)

// The message of an invalid operation on a zlib stream (reading a packing stream, moving an
// unpacking stream backwards, ...).
inline constexpr const char* kInvalidZStreamOperation = "Invalid ZStream operation!";

// zlib's standard text of a result code ("stream end", "data error", ...); empty for 0.
const char* ZLibResultText(int code);
// Return code; raise EZCompressionError / EZDecompressionError with zlib's text when negative.
int CheckCompressResult(int code);
int CheckDecompressResult(int code);
// The zlib interface version the system initialises its streams with ("1.2.11").
const char* ZLibVersionText();

class TCustomZStream : public TStream {
public:
    static constexpr int32_t kBufferSize = 65536;

    // Called with this stream each time the buffer was exchanged with the other stream.
    std::function<void(TCustomZStream&)> OnProgress;
    virtual void DoProgress();
    void Dispose() override;

protected:
    // strm: the stream packed onto or unpacked from; borrowed for this stream's whole life.
    explicit TCustomZStream(TStream& strm);

    TStream* FStrm;      // not owned
    int64_t FStrmPos;    // where this stream last left FStrm
    int64_t FStartPos;   // FStrm's position when this stream was made
    std::unique_ptr<z_stream_s> FZ;
    std::unique_ptr<uint8_t[]> FBuffer;
};

}  // namespace kov
