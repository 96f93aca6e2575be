// SysVideoPreviewLoader - video files as images: one preview frame, upright, at its displayed
// aspect, framed by the back end's film strip.
//
// The loader opens a file through the video openers, takes the frame at half the video's
// length (at most 10 seconds in) and keeps it as YUV planes; level 0 is made from them on
// request, under the store's level lock. Not a player: nothing but that one frame is decoded.
// The store owns the frame and, until the frame is taken, the source.
#pragma once
#include "SysObj.h"
#include "qxImage.h"
#include "qxVideoSource.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;
class TStream;
class TSysBitmap;

// Each preview is decorated by the back end's FilmStrip (MediaBackEnd.h: AddFilmStrip of
// SysFilmStripFrame, which its start-up step puts in); without it previews stay plain.

// A decoded frame in planes of direct bitmaps: with HasAlpha (frames delivered as BGRA) one
// Width x Height A8R8G8B8 plane (DirectPlane), else Y (Width x Height) and U, V (rounded-up
// halves), one byte per sample. Planes start zero. Throws EBitmapError / EBitmapTooLarge for
// sizes the bitmaps refuse.
class TDirectYUVImage : public TYUVImage {
public:
    explicit TDirectYUVImage(const TVideoParams& params);
    void Dispose() override;
    // Plane kind (kinds above 2 mean plane 0); null for an absent plane. Borrowed from the
    // image until it goes.
    TBitmap* LockPlane(int32_t kind) override;
    // True when plane is the image's plane of that kind.
    bool UnlockPlane(int32_t kind, TBitmap* plane) override;
    void Changed() override {}
    TSysBitmap* Plane(int32_t index) const { return FPlanes[index].Get(); }

    const TVideoParams Params;
    const int32_t Rotation;  // NormalizeRotation(Params)
    const TSize DisplaySize;  // before rotation
    const bool RgbFrame;

private:
    TRef<TSysBitmap> FPlanes[3];
};

// The clockwise rotation 0..359: a negative rotation counts by its magnitude (-90 is 90).
int32_t NormalizeRotation(const TVideoParams& params);
// The shown size: the width follows the display aspect (4:3 or 16:9) when one is set, and with
// applyRotation the sides are exchanged for rotations of 90 and 270.
TSize DisplaySize(const TVideoParams& params, bool applyRotation);
// The frame as an A8R8G8B8 picture of its display size (before rotation): video-range YCbCr in
// BT.709 (BT.2020 with bt2020, then converted to sRGB), or the BGRA plane as it is. The caller
// owns it.
TRef<TDirectBitmap> YuvFrameToBitmap(const TDirectYUVImage* frame, bool bt2020);

// The store of a video's preview: A8R8G8B8 at the display size after rotation.
class TVideoPreviewImage : public TSysBitmapStore {
public:
    // source must be given (assertion); the store holds a reference to it until the frame is
    // taken.
    TVideoPreviewImage(const UnicodeString& name, TVideoSource* source,
                       const TLoadCallback& callback);
    void Dispose() override;
    // Takes the preview frame from the source and lets the source go; nothing once taken. A
    // frame the source cannot give stays all zero.
    void GrabFrame();
    TDirectYUVImage* Frame() const { return FFrame.Get(); }

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    TRef<TVideoSource> FSource;
    TRef<TDirectYUVImage> FFrame;
    bool FBt2020 = false;
};

// The registry loader: null (stream where it was, not released) when no video opener takes the
// stream or the video's size makes no picture. With ownsStream the stream goes with the source
// and the frame is taken on the first level request; otherwise it is taken now, while the
// caller's stream is there.
TRef<TBitmapStore> LoadVideoPreviewStore(TStream* stream, const UnicodeString& name,
                                         bool ownsStream, const TLoadCallback& callback);

void InitVideoPreviewLoaderModule();  // registers the loader for the video extensions

}  // namespace kov
