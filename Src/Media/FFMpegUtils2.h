// FFMpegUtils2 - FFmpeg error codes as text, metadata values, and the conversion of decoded
// frames to one fixed pixel format.
//
// Any thread; a convertor is used by one thread at a time. Needs the FFmpeg libraries loaded
// (LoadFFMpeg) for anything but the error text's fallback.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

struct AVDictionary;
struct AVFrame;
struct SwsContext;

namespace kov {

// name + ": " + the text of an FFmpeg error code (name may be empty); codes FFmpeg has no text
// for read "Error number <code> occurred".
UnicodeString FFErrorText(const UnicodeString& name, int32_t code);
// The value of key in an FFmpeg dictionary, from UTF-8; def when absent.
UnicodeString FFDictValue(const AVDictionary* dict, const UnicodeString& key,
                          const UnicodeString& def);

// A reusable swscale conversion of frames into one target pixel format at the target's size
// (the source is taken to have that size: it changes the format, never the size). The
// context and buffer are made again only when the source format, target or size changes.
class TFFVideoFormatConvertor : public TRefObject {
public:
    // dstFormat and flags as FFmpeg's AVPixelFormat and SWS_* values; -1: no target yet.
    TFFVideoFormatConvertor(int32_t dstFormat, int32_t flags);
    void Dispose() override;
    void SetTarget(int32_t format, int32_t flags);
    // The destination is an own buffer of w x h; false for a size that is not positive or
    // cannot be allocated.
    bool SetSize(int32_t w, int32_t h);
    // The destination is the caller's planes (SetPlane), which must hold w x h pixels.
    void UseExternalBuffer(int32_t w, int32_t h);
    void SetPlane(int32_t index, uint8_t* data, int32_t linesize);
    // Converts frame (of format srcFormat) into the destination; false without a target, size
    // or context.
    bool Convert(const AVFrame* frame, int32_t srcFormat);
    uint8_t* const* DstData() const { return FDstData; }
    const int32_t* DstLinesize() const { return FDstLinesize; }
    int32_t DstWidth() const { return FDstWidth; }
    int32_t DstHeight() const { return FDstHeight; }
    int32_t DstFormat() const { return FDstFormat; }

private:
    uint8_t* FBuffer = nullptr;
    int32_t FBufferSize = 0;
    int32_t FFlags = 0;
    SwsContext* FContext = nullptr;
    int32_t FLastSrcFormat = -1;
    int32_t FLastWidth = 0, FLastHeight = 0;
    uint8_t* FDstData[8] = {};
    int32_t FDstLinesize[8] = {};
    int32_t FDstWidth = 0, FDstHeight = 0;
    int32_t FDstFormat = -1;
};

// Pixel formats with an alpha channel (the still decoder keeps their alpha), and the packed or
// planar ones a video source sends to a BGRA picture.
bool IsAlphaFormat(int32_t format);
bool IsPackedAlphaFormat(int32_t format);
// 1 for a display aspect of 16:9, 2 for 4:3 (within 0.001), else 0.
int32_t AspectKindOf(float displayAspect);

}  // namespace kov
