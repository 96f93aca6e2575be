// qyZLib - the base of the zlib stream classes, their errors and the zlib result checks.
#include "qyZLib.h"
#include <zlib.h>

namespace kov {

const char* ZLibResultText(int code)
{
    switch (code) {
    case Z_NEED_DICT: return "need dictionary";
    case Z_STREAM_END: return "stream end";
    case Z_OK: return "";
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "";
    }
}

int CheckCompressResult(int code)
{
    if (code < 0)
        throw EZCompressionError(ZLibResultText(code));
    return code;
}

int CheckDecompressResult(int code)
{
    if (code < 0)
        throw EZDecompressionError(ZLibResultText(code));
    return code;
}

const char* ZLibVersionText()
{
    // zlib only checks the first digit and the record's size, so the interface version we
    // were written against serves every 1.x library.
    return "1.2.11";
}

TCustomZStream::TCustomZStream(TStream& strm)
    : FStrm(&strm), FZ(std::make_unique<z_stream>()), FBuffer(new uint8_t[kBufferSize])
{
    FStrmPos = FStartPos = strm.GetPosition();
}

void TCustomZStream::DoProgress()
{
    if (OnProgress)
        OnProgress(*this);
}

void TCustomZStream::Dispose()
{
    FBuffer.reset();
    FZ.reset();
    TStream::Dispose();
}

}  // namespace kov
