// YUVImage - video pictures whose planes are textures of a 3D screen, written in place by the
// video sources through plane locks.
//
// Not a converter: the planes hold the decoder's samples as they are; the video frame draw
// turns them into colour in a pixel shader. The source locks, writes and unlocks the planes on
// the extractor's worker thread while the drawing thread may draw them: the image's monitor
// serialises locking, unlocking, committing and release (never taken by the draw, which only
// binds the textures). Each lock also takes the 3D layer's renderer lock for the upload.
// The textures belong to the image.
#pragma once
#include "Dev3DApp2.h"
#include "qxVideoSource.h"
#include <cstdint>

namespace kov {

class T3DYUV;

// A texture whose content comes only from locking its level 0, writing and unlocking: it never
// loads anything by itself, and making it ready only marks it so.
class TYUVLockTexture : public TCustomTexture {
public:
    // A texture of kind on screen for a width x height plane of owner (borrowed: the owner
    // frees its textures before it goes).
    TYUVLockTexture(T3DScreen* screen, T3DYUV* owner, uint8_t kind, int32_t width,
                    int32_t height);
    void FillBitmap(TSysBitmap* bitmap) override;  // nothing
    void Upload() override;                        // marks it ready
    T3DYUV* Owner() const { return FOwner; }

private:
    T3DYUV* FOwner = nullptr;
};

// The plane formats.
class TVideoTexture : public TYUVLockTexture {  // one 8-bit channel: Y, U, V
public:
    TVideoTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height);
};
class TCbCrTexture : public TYUVLockTexture {  // two 8-bit channels: U in red, V in green
public:
    TCbCrTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height);
};
class T16BitTexture : public TYUVLockTexture {  // one 16-bit channel: deep Y, U, V
public:
    T16BitTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height);
};
class TRGBATexture : public TYUVLockTexture {  // BGRA: the picture of an RGBA source
public:
    TRGBATexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height);
};
class TGrayScaleTexture : public TYUVLockTexture {  // RGB565 grey: the packed plane
public:
    TGrayScaleTexture(T3DScreen* screen, T3DYUV* owner, int32_t width, int32_t height);
};

// For a picture side n: the side of the region a plane lock covers, the smaller of the next
// power of two not below n and n + 8 (1920 -> 1928, 256 -> 256, 250 -> 256); 0 for n < 1.
int32_t YUVPaddedSize(int32_t n);
// The side of a chroma plane: half the picture side, rounded up (as the sources write it).
inline int32_t YUVChromaSize(int32_t n) { return n > 0 ? n / 2 + n % 2 : 0; }

// Writes a and b (n bytes each) to out as a0 b0 a1 b1 ... (2 n bytes).
void InterleaveBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t n);

// Plane numbers of every TYUVImage: 0 Y, 1 U, 2 V, 3 the packed plane, 4 the RGBA plane.
//
// 8-bit planar pictures keep U and V in one two-channel texture by default (one filtered
// fetch of both where three single-channel planes need two: the drawing is bound by texture
// fetches on a software rasterizer). The sources still lock, write and unlock U and V as
// planes of their own: those locks hand out copies kept by the image, and the texture is
// written from both once both were unlocked (or at Changed, when only one was written).
class T3DYUV : public TYUVImage {
public:
    // Planes on screen (must outlive the image) for a width x height picture: the luma
    // texture and the chroma pair, or three plane textures when sixteenBit or without
    // packChroma, or one RGBA texture when rgba, or the packed grey plane when the engine has
    // no planar textures. Sizes that make no texture leave the planes without device
    // textures: every lock then answers none.
    T3DYUV(T3DScreen* screen, int32_t width, int32_t height, bool rgba, bool sixteenBit,
           bool packChroma = true);
    // Every plane must be unlocked (assertion); frees the textures.
    void Dispose() override;

    // Plane n's bitmap over the lock region (0, 0, PaddedWidth, PaddedHeight), half of it
    // rounded up for U and V; none when the plane does not exist or the texture cannot be
    // locked. A plane number outside 0..4 is an assertion failure. The bitmap belongs to the
    // image until UnlockPlane.
    TBitmap* LockPlane(int32_t kind) override;
    // Pads the written plane's edges (8-bit planes 0..2) and uploads it (U and V of a chroma
    // pair: once both are unlocked, then false when that upload fails). false when bitmap is
    // not plane n's locked bitmap or the upload fails; the lock is given back either way.
    bool UnlockPlane(int32_t kind, TBitmap* plane) override;
    // Uploads a chroma pair of which only one plane was written since its last upload;
    // everything else is on the device already (uploads happen at unlock). Counts commits.
    void Changed() override;

    // The plane textures (nil when absent; with a chroma pair, 1 is the pair and 2 nil);
    // borrowed for the image's life.
    TYUVLockTexture* Plane(int32_t kind) const;
    // U and V in one two-channel texture (Plane(1)).
    bool PackedChroma() const { return FPackedChroma; }
    int32_t LockCount() const { return FLockCount; }
    int32_t CommitCount() const { return FCommits; }
    int32_t PaddedWidth() const { return FPaddedWidth; }
    int32_t PaddedHeight() const { return FPaddedHeight; }
    bool SixteenBit() const { return FSixteenBit; }
    bool Rgba() const { return DirectPlane; }

    // Called with the image when it is disposed; the caller's data rides along.

private:
    // Plane kind's (1 U, 2 V) copy of a chroma pair, made holding neutral chroma.
    TSysBitmap* ChromaCopy(int32_t kind);
    bool UploadChromaPair();

    TYUVLockTexture* FPlanes[5] = {};  // owned
    TRef<TSysBitmap> FLocked[5];
    TRef<TSysBitmap> FChromaCopy[2];  // with a chroma pair: U and V as last written
    uint8_t FChromaPending = 0;       // with a chroma pair: bit k: plane k written since the
                                      // pair's last upload
    bool FPackedChroma = false;
    int32_t FLockCount = 0;
    int32_t FCommits = 0;
    int32_t FPaddedWidth = 0, FPaddedHeight = 0;
    bool FSixteenBit = false;
};

}  // namespace kov
