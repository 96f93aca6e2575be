// FFMpegImageDec - the decoder of TIFF, WebP, AVIF, HEIC and HEIF stills behind the image
// loader's still-decoder interface.
//
// HEIF files (".heic", ".heif", ".avif") go through libheif with its transformations off:
// the coded picture, tile grids composed, cut to its clean aperture and mirrored here as the
// container's properties say in their order (qxHeifUtils), with premultiplied colours made
// straight; not turned (the imaging library's orientation step turns it once, by the
// container's rotation). Everything else, and a HEIF file libheif
// cannot read, goes through FFmpeg: the first video stream's picture. A decoder is used by one
// thread at a time; it reads the borrowed stream given to Open until Decode has run.
#pragma once
#include "SysFFMpegImageLoader2.h"
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kov {

class TBitmap;
class TFFAVStream;
class TFFVideoFormatConvertor;
class TStream;
class TSysBitmap;

class TFFMpegStillImageDecoder : public TStillImageDecoder {
public:
    TFFMpegStillImageDecoder();
    void Dispose() override;

    // Closes first; true when a picture was found. Fills Width, Height, HasAlpha and the ICC
    // profile (a WebP's "ICCP" chunk, a TIFF's profile tag, a HEIF colour property). Never
    // raises for bad data; a failure leaves the decoder closed.
    bool Open(TStream* stream, const UnicodeString& fileName, uint32_t flags) override;
    // DecodeTiles and PaintTiles under the loader's names.
    bool Decode() override { return DecodeTiles(); }
    bool DrawTo(TSysBitmap* bitmap) override;
    // Decodes the picture; true when it was decoded.
    bool DecodeTiles();
    // Writes the decoded picture into bitmap, which must be Width x Height with 3- or 4-byte
    // pixels (alpha kept in 4-byte ones); false for another size or before DecodeTiles.
    bool PaintTiles(TBitmap* bitmap);
    // Frees everything Open and DecodeTiles made; sizes, alpha and profile back to empty.
    void Close();

private:
    bool OpenHeif(TStream* stream);
    bool OpenFFmpeg(TStream* stream, const UnicodeString& fileName);
    bool DecodeHeif();
    bool DecodeFFmpeg();
    bool DecodeWholeFile();
    void DecodePacket();    // FPacket into FFrame
    bool KeepFullFrame();   // drops a frame smaller than announced
    bool PaintHeif(TBitmap* bitmap);
    bool PaintYuvFrame(TSysBitmap* bitmap);

    struct THeifState;
    THeifState* FHeif = nullptr;  // owned; the libheif path
    // The FFmpeg path: one picture of one stream, or a WebP or TIFF file read whole.
    TRef<TFFAVStream> FFormat;
    TStream* FSource = nullptr;  // borrowed: the file read whole
    int64_t FSourceStart = 0;
    AVCodecContext* FCodec = nullptr;
    AVPacket* FPacket = nullptr;
    AVFrame* FScratch = nullptr;  // drains surplus output
    AVFrame* FFrame = nullptr;    // the decoded picture
    int32_t FStreamIndex = -1;
    TRef<TFFVideoFormatConvertor> FConverter;
};

// A new, closed decoder of the image loader's stills: the programs install it as the imaging
// seam's StillDecoder (and qxHeifUtils' GetHeifFileRotation as its HeifRotation).
TRef<TStillImageDecoder> CreateFFMpegStillDecoder();

}  // namespace kov
