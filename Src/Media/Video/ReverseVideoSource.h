// ReverseVideoSource - TReverseSource: frames of an inner source fetched cheaply in falling
// order. Runs of 20 frames are decoded forward once and kept raw (8-bit YUV 4:2:0) in memory.
//
// Owns the inner source. One thread at a time. Frame n is the inner's frame n; which frame to
// ask for when playing backwards is the caller's business.
#pragma once
#include "SysObj.h"
#include "qxVideoSource.h"
#include <cstdint>
#include <vector>

namespace kov {

class TBitmap;
class TDirectBitmap;

// A planar 8-bit YUV 4:2:0 picture: Y of Width x Height, U and V of the rounded-up halves.
class TSimpleYUV : public TYUVImage {
public:
    // Throws EBitmapError / EBitmapTooLarge for sizes the bitmaps refuse.
    TSimpleYUV(int32_t width, int32_t height);
    void Dispose() override;
    TBitmap* LockPlane(int32_t kind) override;  // 0 Y, 1 U, 2 V; null for the others
    bool UnlockPlane(int32_t, TBitmap*) override { return true; }
    void Changed() override {}
    TDirectBitmap* Plane(int32_t i) const { return FPlanes[i].Get(); }

private:
    TRef<TDirectBitmap> FPlanes[3];
};

// The planes of image packed into a 24- or 32-bit bitmap: the Y, U and V bytes of each pixel in
// its first three bytes (each chroma sample shared by 2 x 2 pixels), as they are, not turned
// into colours. False for a bitmap that cannot be written row by row.
bool PlanesToPacked24(const TSimpleYUV* image, TBitmap* bitmap);

constexpr int32_t kReverseRunLength = 20;
// The raw frames of one run may take at most this many bytes; larger pictures are refused
// before anything is allocated.
constexpr int64_t kMaxReverseRunBytes = int64_t(1) << 30;

class TReverseMonitor : public TRefObject {
public:
    explicit TReverseMonitor(TFrameSource* inner);  // inner must be given (assertion)
    void Dispose() override;
    // Frame n as a new picture the caller owns; a blank picture when the inner has no frame n;
    // null when the picture is too large for a run.
    TRef<TSimpleYUV> GetFrame(int32_t n);
    TFrameSource* Inner() const { return FInner.Get(); }
    int32_t RunsDecoded = 0;  // for tests: how many runs were decoded

private:
    struct TEntry {
        int32_t Frame = -1;
        int64_t Offset = 0;
    };
    TRef<TFrameSource> FInner;
    std::vector<uint8_t> FFrames;
    TEntry FEntries[kReverseRunLength];
    int64_t FrameBytes() const;
};

class TReverseSource : public TFrameSource {
public:
    explicit TReverseSource(TFrameSource* inner);
    void Dispose() override;
    bool DecodeFrame(int32_t index) override;
    bool ReadYUV(TYUVImage* image) override;
    bool ReadBitmap(TBitmap* bitmap) override;
    TReverseMonitor* Monitor() const { return FMonitor.Get(); }

private:
    TRef<TReverseMonitor> FMonitor;
    TRef<TSimpleYUV> FCurrent;
};

}  // namespace kov
