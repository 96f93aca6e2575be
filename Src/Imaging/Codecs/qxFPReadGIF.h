// qxFPReadGIF - the GIF reader: frames decoded one at a time into 32-bit bitmaps.
//
// TFPReaderGif reads GIF files (versions 87a and 89a): the first frame (ReadImage), the
// following ones (ReadNextFrame) or skips them (SkipFrame), and tells its users the
// animation data: the "NETSCAPE2.0" loop count and each frame's graphic control block (delay,
// disposal, transparency). Frames are decoded as the file stores them (their own rectangle,
// not composed onto the logical screen): composing with the disposal methods is the user's
// task. A reader belongs to one thread at a time; the bitmaps it returns belong to the caller.
// Damaged image data fail the frame (a fully transparent bitmap) and never raise; a wrong
// signature, sizes beyond the largest bitmap and frames far larger than the data that follow
// them could fill raise catchable errors.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TBitmap;
class TStream;

// "Unknown/Unsupported GIF image type": a frame read from data that are no GIF.
KOV_EXCEPTION(EGifError, TCommonException)

// The base of the image readers of this module (not the run-time library's class of the name).
class TFPCustomImageReader : public TRefObject {
public:
    enum TProgressStage : uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };
    // sender, stage, percent, redraw, rectangle, message, in/out continue.
    using TProgressEvent = std::function<void(TRefObject* sender, TProgressStage stage,
                                              uint8_t percent, bool redraw, const TRect& rect,
                                              const UnicodeString& msg, bool& cont)>;
    TProgressEvent OnProgress;

    // Calls OnProgress when set; cont stays true otherwise.
    virtual void Progress(TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                          const UnicodeString& msg, bool& cont);
    // Decodes the first picture of the stream into a new bitmap (null when none was made).
    virtual void ReadImage(TStream& stream, TRef<TBitmap>& bitmap) = 0;
    // Whether the stream's data are of this reader's format; the position is kept.
    virtual bool CheckFormat(TStream& stream) = 0;
};

// A palette of A8R8G8B8 colours.
class TFPPalette : public TRefObject {
public:
    virtual void Clear();
    virtual void Add(TColor32 color);
    // Grows the array to n entries when n exceeds Count; Count becomes n (0 when negative).
    void SetCount(int32_t n);

    std::vector<TColor32> Colors;
    int32_t Count = 0;
};

class TFPReaderGif : public TFPCustomImageReader {
public:
    TFPReaderGif();

    void ReadImage(TStream& stream, TRef<TBitmap>& bitmap) override;
    bool CheckFormat(TStream& stream) override;
    // The next frame after the stream's position. False at the trailer or when the frame's data
    // are damaged; the bitmap made for a damaged frame is still returned, fully transparent.
    bool ReadNextFrame(TStream& stream, TRef<TBitmap>& bitmap);
    // Moves the stream past the next frame without decoding it; false at the trailer or when
    // the data end first.
    bool SkipFrame(TStream& stream);
    // Each pixel of the bitmap (Width x Height, A8R8G8B8) from the index buffer and the palette,
    // the rows of an interlaced frame in their four passes.
    virtual bool FillBitmap(TBitmap& bitmap);

    // The 13 header bytes, the 9 bytes of the current image descriptor and the 6 bytes of the
    // last graphic control block, as read.
    uint8_t Header[13] = {};
    uint8_t ImageDescriptor[9] = {};
    uint8_t GraphicControl[6] = {};

    uint16_t ScreenWidth() const { return uint16_t(Header[6] | Header[7] << 8); }
    uint16_t ScreenHeight() const { return uint16_t(Header[8] | Header[9] << 8); }
    uint16_t FrameLeft() const { return uint16_t(ImageDescriptor[0] | ImageDescriptor[1] << 8); }
    uint16_t FrameTop() const { return uint16_t(ImageDescriptor[2] | ImageDescriptor[3] << 8); }
    // Hundredths of a second, and the disposal method (bits 2-4 of the packed byte).
    uint16_t Delay() const { return uint16_t(GraphicControl[2] | GraphicControl[3] << 8); }
    uint8_t Disposal() const { return uint8_t((GraphicControl[1] >> 2) & 7); }

    bool Animated = false;
    int32_t LoopCount = 1;  // 0: endless
    bool HasNetscapeBlock = false;
    bool Transparent = false;
    bool HasGraphicControl = false;
    int32_t Width = 0;   // the current frame's size
    int32_t Height = 0;
    bool Interlaced = false;
    uint8_t BitsPerPixel = 0;
    uint8_t TransparentIndex = 0;
    TColor32 SavedColor = 0;  // the palette colour that was made transparent

    TRef<TFPPalette> LocalPalette;
    TRef<TFPPalette> GlobalPalette;
    TFPPalette* Palette = nullptr;  // the one the current frame uses (one of the two)

private:
    int32_t ReadBlockType(TStream& stream);
    // Reads blocks up to the next image descriptor's marker; false at the trailer (the stream
    // is left on it) or when reading fails.
    bool FindNextImage(TStream& stream);
    void ReadPalette(TStream& stream, TFPPalette& palette, int32_t sizeField);
    // dataBytes: what the stream holds after the frame's colour table (-1: unknown).
    void PrepareFrame(int64_t dataBytes);
    bool DecodeFrame(TStream& stream);
    // Descriptor, colour table, preparation, bitmap and decoding of the frame whose ","
    // was just read; true when the frame decoded.
    bool ReadFrame(TStream& stream, TRef<TBitmap>& bitmap);
    void RestoreTransparentColor();
    bool ProgressSays(TProgressStage stage, uint8_t percent, const TRect& rect);

    std::vector<uint8_t> FPixels;  // Width x (Height + 1) palette indexes
    TFPPalette* FTransparentPalette = nullptr;  // where SavedColor was taken from
};

}  // namespace kov
