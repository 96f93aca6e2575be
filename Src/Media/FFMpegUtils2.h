// FFMpegUtils2 - FFmpeg error codes as text, metadata values, the conversion of decoded frames
// to one fixed pixel format, and the copies of decoded frames into texture planes and bitmaps.
//
// Any thread; a convertor, a plane set and a target are used by one thread at a time. Needs the
// FFmpeg libraries loaded (LoadFFMpeg) for anything but the error text's fallback. The frame
// copies take the target's size as the frame's (they never scale): a frame smaller than its
// target is refused, a larger one gives its top-left part. They answer false for a missing
// frame, the format -1, a plane that cannot be locked or written, or a convertor that cannot
// be set up, and log nothing; the target is then left partly written or untouched.
#pragma once
#include "SysObj.h"
#include "qxBitmap.h"
#include "qyTypes.h"
#include <array>
#include <cstdint>

struct AVDictionary;
struct AVFrame;
struct SwsContext;

namespace kov {

class TYUVImage;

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

// The planes a frame copy writes into: Y, U and V (PlaneCount 3; U and V are (Width + 1) div 2
// by (Height + 1) div 2), or one packed plane (PlaneCount 1). The plane depth is the bits per
// pixel of plane 0: 8, or 16 for 16-bit samples. GreyLuma: plane 0 is a packed 16-bit plane
// that takes only the luma, as RGB565 grey (LumaTable).
struct TYUVPlaneSet {
    TBitmap* Planes[3] = {};  // borrowed from a locked image, or Own's
    int32_t PlaneCount = 0;
    int32_t Width = 0, Height = 0;
    bool GreyLuma = false;
    TRef<TBitmap> Own[3];  // the planes Init made, freed with the set

    // Three zeroed 8-bit planes of its own (Y8 row-pointer bitmaps) for a width x height
    // picture. Throws EBitmapError / EBitmapTooLarge for sizes the bitmaps refuse.
    void Init(int32_t width, int32_t height);
};

// The RGB565 grey of each luma byte: entry i is the grey of level 16 + i x 219 div 255.
extern const std::array<uint16_t, 256> LumaTable;

// A convertor argument is the caller's: made here when empty (and kept for the next call, whose
// target it is set to), freed by the caller. format is the frame's AVPixelFormat.
// The frame into planes: the common decoder formats (YUV420P, YUVJ420P, NV12, YUV420P10LE,
// P010LE) are copied directly, everything else goes through the convertor into YUV420P
// (8-bit planes) or YUV420P10LE (16-bit planes).
bool AVFrame2Tex(TYUVPlaneSet& planes, const AVFrame* frame, int32_t format,
                 TRef<TFFVideoFormatConvertor>& convertor);
// Locks image's planes into planes: its one packed plane (kind 4 when DirectPlane, else kind 3
// with GreyLuma) or the three planes 0, 1, 2; Width and Height are the image's. On failure the
// planes locked are given back at once. The planes are valid until UnlockYUVImage.
bool LockYUVImage(TYUVImage* image, TYUVPlaneSet& planes);
// Gives the locked planes back; true only when every unlock succeeds.
bool UnlockYUVImage(TYUVImage* image, TYUVPlaneSet& planes);
// The frame into the image's planes (AVFrame2Tex between lock and unlock).
bool FrameToYUVImage(TYUVImage* image, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor);
// The frame into the image's packed 32-bit plane as bytes B, G, R, A: BGRA, RGBA and ARGB
// frames directly, others through the convertor. False unless the image locks one kind-4 plane
// of 4-byte pixels (a picture of Y, U and V planes has no room for it).
bool FrameToBGRAImage(TYUVImage* image, const AVFrame* frame, int32_t format,
                      TRef<TFFVideoFormatConvertor>& convertor);
// The frame into a 24-bit (B, G, R) or 32-bit (B, G, R, 255) row-pointer or direct bitmap: the
// video-range decoder formats (YUV420P, NV12, YUV420P10LE, P010LE) through 8-bit rows and the
// BT.601 video-range converter, others (full-range YUVJ420P among them)
// through the convertor (straight into the rows when they lie top-down in one block whose
// pitch is a multiple of 64 bytes or more than the row rounded up to one).
bool FrameToBitmap24(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor);
bool FrameToBitmap32(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor);
// Tests and benchmarks: false keeps the bitmap copies' BT.601 conversion to its portable loop,
// true (the default) lets it use the processor's vector units where it has them. Either gives
// the same bytes.
void SetFrameBitmapSimd(bool on);

// Pixel formats with an alpha channel (the still decoder keeps their alpha), and the packed or
// planar ones a video source sends to a BGRA picture.
bool IsAlphaFormat(int32_t format);
bool IsPackedAlphaFormat(int32_t format);
// 1 for a display aspect of 16:9, 2 for 4:3 (within 0.001), else 0.
int32_t AspectKindOf(float displayAspect);

}  // namespace kov
