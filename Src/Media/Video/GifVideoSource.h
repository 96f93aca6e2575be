// GifVideoSource - TGifVideoSource: a looping animated GIF played like a video clip, its
// frames composed with their delays, disposal methods and transparency into full-canvas
// A8R8G8B8 pictures, at any frame number.
//
// Only GIFs that carry the looping extension become videos; others stay still images. Every
// tenth frame keeps the canvas it starts from once reached (within a memory budget), so random
// access decodes at most ten frames. One thread at a time; the source owns its stream when
// told so.
#pragma once
#include "SysObj.h"
#include "qxVideoSource.h"
#include "qyTypes.h"
#include <cstdint>
#include <memory>

namespace kov {

class TBitmap;
class TStream;

// The canvas of a GIF video may have at most this many pixels.
constexpr int64_t kMaxGifCanvasPixels = int64_t(1) << 26;
// Canvases kept for random access take at most this many bytes together.
constexpr int64_t kMaxGifKeyCacheBytes = int64_t(256) << 20;
constexpr int32_t kGifEndlessFrames = 1000000;

class TGifVideoSource : public TFrameSource {
public:
    TGifVideoSource(TStream* stream, bool ownsStream, const UnicodeString& fileName);
    void Dispose() override;
    // Scans the file; false (the source is of no use) when it is no GIF, its first image does
    // not read or it does not loop.
    bool Load();

    bool DecodeFrame(int32_t index) override;  // stores the number; always true
    bool ReadYUV(TYUVImage* image) override;   // into the packed 32-bit plane
    bool ReadBitmap(TBitmap* bitmap) override;
    // The frame shown at ms (within one pass); at most the last.
    int32_t FrameIndexAtTime(double ms) const;
    // The frame a frame number shows, after the loops.
    int32_t FrameForNumber(int32_t number) const;
    int32_t LoopCount() const;
    int32_t ImageCount() const;
    int32_t ImagesDecoded() const;  // for tests: images read from the file so far

    const UnicodeString FileName;

protected:
    ~TGifVideoSource() override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    int32_t FRequested = 0;
    bool Compose(int32_t index);
};

TVideoSource* GifOpenVideo(TStream* stream, bool ownsStream, const UnicodeString& name,
                           const TVideoExtParams& ext);
bool GifAcceptVideo(const UnicodeString& name);
// A ".gif" file that opens, reads its first image and loops; fileSize receives the file's size
// whenever it opened (else 0).
bool IsAnimatedGifFile(const UnicodeString& fileName, int64_t& fileSize);
bool IsAnimatedGifFile(const UnicodeString& fileName);

void InitGifVideoSourceModule();
void FinishGifVideoSourceModule();

}  // namespace kov
