// FFMpegUtils2 - FFmpeg error codes as text and metadata values.
#include "FFMpegUtils2.h"
#include "OsText.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace kov {

UnicodeString FFErrorText(const UnicodeString& name, int32_t code)
{
    UnicodeString text;
    char buf[AV_ERROR_MAX_STRING_SIZE + 64] = {};
    // FFmpeg knows its own tags and the C library's errno values; anything else it calls
    // "Unknown error" or leaves to its own fallback, which we spell ourselves.
    if (code < 0 && LoadFFMpeg(0) && FF.av_strerror(code, buf, sizeof buf) == 0 &&
        std::strncmp(buf, "Unknown error", 13) != 0)
        text = UTF8ToUnicode(buf);
    else
        text = u"Error number " + UTF8ToUnicode(std::to_string(code)) + u" occurred";
    return name.empty() ? text : name + u": " + text;
}

UnicodeString FFDictValue(const AVDictionary* dict, const UnicodeString& key,
                          const UnicodeString& def)
{
    if (!dict || !LoadFFMpeg(0))
        return def;
    const AVDictionaryEntry* e = FF.av_dict_get(dict, UnicodeToUTF8(key).c_str(), nullptr, 0);
    // Tags come from the file as it is: malformed UTF-8 reads as replacement characters.
    return e && e->value ? FromOsText(e->value) : def;
}

// TFFVideoFormatConvertor

namespace {
// swscale's vector loops write whole vectors past a row's last pixel: rows of the own buffer
// are padded to this many bytes.
constexpr int kFFSwsRowAlign = 64;
}  // namespace

TFFVideoFormatConvertor::TFFVideoFormatConvertor(int32_t dstFormat, int32_t flags)
{
    SetTarget(dstFormat, flags);
}

void TFFVideoFormatConvertor::Dispose()
{
    if (FBuffer)
        FF.av_free(FBuffer);
    FBuffer = nullptr;
    if (FContext)
        FF.sws_freeContext(FContext);
    FContext = nullptr;
    TRefObject::Dispose();
}

void TFFVideoFormatConvertor::SetTarget(int32_t format, int32_t flags)
{
    if (format == FDstFormat && flags == FFlags)
        return;
    FDstFormat = format;
    FFlags = flags;
    FLastSrcFormat = -1;
    FDstWidth = FDstHeight = 0;
}

bool TFFVideoFormatConvertor::SetSize(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0 || FDstFormat < 0 || !LoadFFMpeg(0))
        return false;
    if (w == FDstWidth && h == FDstHeight && FBuffer)
        return true;
    const int size = FF.av_image_get_buffer_size(AVPixelFormat(FDstFormat), w, h,
                                                  kFFSwsRowAlign);
    if (size <= 0)
        return false;  // a size FFmpeg refuses (too large for its checks)
    if (!FBuffer || FBufferSize < size) {
        FF.av_free(FBuffer);
        FBufferSize = 0;
        FBuffer = static_cast<uint8_t*>(FF.av_malloc(size_t(size)));
        if (!FBuffer)
            return false;
        FBufferSize = size;
    }
    int linesize[4] = {};
    uint8_t* data[4] = {};
    if (FF.av_image_fill_arrays(data, linesize, FBuffer, AVPixelFormat(FDstFormat), w, h,
                               kFFSwsRowAlign) < 0)
        return false;
    for (int i = 0; i < 8; ++i) {
        FDstData[i] = i < 4 ? data[i] : nullptr;
        FDstLinesize[i] = i < 4 ? linesize[i] : 0;
    }
    FDstWidth = w;
    FDstHeight = h;
    FLastSrcFormat = -1;
    return true;
}

void TFFVideoFormatConvertor::UseExternalBuffer(int32_t w, int32_t h)
{
    if (FBuffer) {
        FF.av_free(FBuffer);
        FBuffer = nullptr;
        FBufferSize = 0;
    } else if (w == FDstWidth && h == FDstHeight) {
        return;
    }
    FDstWidth = w;
    FDstHeight = h;
    FLastSrcFormat = -1;
}

void TFFVideoFormatConvertor::SetPlane(int32_t index, uint8_t* data, int32_t linesize)
{
    KOV_ASSERT(index >= 0 && index < 8);
    FDstData[index] = data;
    FDstLinesize[index] = linesize;
}

bool TFFVideoFormatConvertor::Convert(const AVFrame* frame, int32_t srcFormat)
{
    if (!frame || srcFormat < 0 || FDstFormat < 0 || FDstWidth <= 0 || FDstHeight <= 0 ||
        !LoadFFMpeg(0))
        return false;
    // The source must hold the rows and columns the conversion reads.
    if (frame->width < FDstWidth || frame->height < FDstHeight)
        return false;
    if (srcFormat != FLastSrcFormat || FDstWidth != FLastWidth || FDstHeight != FLastHeight) {
        FContext = FF.sws_getCachedContext(FContext, FDstWidth, FDstHeight,
                                           AVPixelFormat(srcFormat), FDstWidth, FDstHeight,
                                           AVPixelFormat(FDstFormat), FFlags, nullptr, nullptr,
                                           nullptr);
        FLastSrcFormat = srcFormat;
        FLastWidth = FDstWidth;
        FLastHeight = FDstHeight;
    }
    if (!FContext)
        return false;
    FF.sws_scale(FContext, frame->data, frame->linesize, 0, FDstHeight, FDstData, FDstLinesize);
    return true;
}

bool IsPackedAlphaFormat(int32_t format)
{
    switch (format) {
    case AV_PIX_FMT_ARGB: case AV_PIX_FMT_RGBA: case AV_PIX_FMT_ABGR: case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_RGBA64BE: case AV_PIX_FMT_RGBA64LE:
    case AV_PIX_FMT_BGRA64BE: case AV_PIX_FMT_BGRA64LE:
    case AV_PIX_FMT_GBRAP: case AV_PIX_FMT_GBRAP16BE: case AV_PIX_FMT_GBRAP16LE:
    case AV_PIX_FMT_YUVA422P12BE: case AV_PIX_FMT_YUVA422P12LE:
    case AV_PIX_FMT_YUVA444P12BE: case AV_PIX_FMT_YUVA444P12LE:
        return true;
    default:
        return false;
    }
}

bool IsAlphaFormat(int32_t format)
{
    // FFmpeg's own description says which formats carry alpha; this covers the planar
    // YUVA and GBRAP families whatever their numbers in the library at hand.
    if (format < 0 || !LoadFFMpeg(0))
        return false;
    const AVPixFmtDescriptor* d = FF.av_pix_fmt_desc_get(AVPixelFormat(format));
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_PAL) &&
           !(d->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

int32_t AspectKindOf(float a)
{
    if (a == 0)
        return 0;
    if (std::fabs(a - 16.0 / 9.0) < 0.001)
        return 1;
    if (std::fabs(a - 4.0 / 3.0) < 0.001)
        return 2;
    return 0;
}

}  // namespace kov
