// SysFFMpegImageLoader2 - the image loader of the stills the media layer decodes: TIFF, WebP,
// AVIF, HEIC and HEIF.
//
// The decoders live in the media library, above this one: they come through the imaging seam's
// StillDecoder; without it these files open as nothing. A store keeps the file's stream and
// the opened decoder until level 0 is asked for, decodes once under its level lock, and then
// drops both. Loaders run on the opening thread; level requests on any thread, one at a time
// per store.
#pragma once
#include "qxImage.h"
#include <cstdint>
#include <vector>

namespace kov {

class TStream;
class TSysBitmap;

// What the loader asks of a still decoder of the media layer.
class TStillImageDecoder : public TRefObject {
public:
    // Reads the container: true when a picture was found, its size, alpha and profile known.
    // stream is borrowed and must stay alive until Decode has run; flags: 0. Never raises for
    // bad data.
    virtual bool Open(TStream* stream, const UnicodeString& fileName, uint32_t flags) = 0;
    // Decodes the picture; false when it cannot.
    virtual bool Decode() = 0;
    // Writes the decoded picture into bitmap, which must be Width x Height in A8R8G8B8 (when
    // HasAlpha) or R8G8B8; false when it cannot.
    virtual bool DrawTo(TSysBitmap* bitmap) = 0;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool HasAlpha() const { return FHasAlpha; }
    // The embedded ICC profile's bytes; empty when there is none.
    const std::vector<uint8_t>& IccData() const { return FIccData; }

protected:
    int32_t FWidth = 0, FHeight = 0;
    bool FHasAlpha = false;
    std::vector<uint8_t> FIccData;
};


class TFFMpegBitmapStore : public TSysBitmapStore {
public:
    // Sized from the opened decoder, A8R8G8B8 when it has alpha, else R8G8B8. Holds a reference
    // of its own to the stream and the decoder until level 0 has been made.
    TFFMpegBitmapStore(const UnicodeString& name, TStream* stream, TStillImageDecoder* decoder,
                       const TLoadCallback& callback);
    void Dispose() override;

protected:
    // Level 0 only: decodes and draws, then drops the decoder and the stream (a picture that
    // fails to decode leaves level 0 missing, which the store reports).
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    TRef<TStream> FStream;
    TRef<TStillImageDecoder> FDecoder;
};

// The registry's loader (".tif", ".tiff", ".webp", ".avif", ".heic", ".heif"): null, with the
// stream back where it was, when no decoder is installed or it cannot open the stream or find
// a size. EBitmapTooLarge for pictures beyond the bitmap limits. The store's colour profile is
// the file's embedded one.
TRef<TBitmapStore> LoadFFMpegStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                   const TLoadCallback& callback);

// Start-up: registers the loader.
void InitFFMpegImageLoaderModule();

}  // namespace kov
