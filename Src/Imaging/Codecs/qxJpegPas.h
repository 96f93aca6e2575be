// qxJpegPas - JPEG decoding through the IJG library (libjpeg-turbo): whole or scaled.
//
// TJpegLoader keeps a JPEG file in memory (TJPEGData) with what its header says, and decodes
// it into a new R8G8B8 bitmap at 1, 1/2, 1/4 or 1/8 of its size with the library's scaled
// decoding. Grey files come out in all 256 grey levels; CMYK and YCCK files are converted to
// RGB (inverted CMYK as Adobe writes it included). A scan damaged part way gives the rows
// before the damage; library errors that leave no picture raise EJpegError; nothing here
// asserts on file contents. A loader belongs to one thread at a time.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov {

class TStream;
class TSysBitmap;

// "JPEG error #<the library's message code>: <its text>".
KOV_EXCEPTION(EJpegError, TCommonException)

// A JPEG file larger than this is not kept in memory (refused).
constexpr int64_t kMaxJpegFileBytes = int64_t(512) << 20;

// Colour spaces of a file, as the loader sees them.
enum class TJpegColorSpace { Unknown, Gray, RGB, YCbCr, CMYK, YCCK };

class TJPEGData : public TRefObject {
public:
    std::vector<uint8_t> Bytes;  // the file from the stream position on
    int32_t Width = 0;
    int32_t Height = 0;
    TJpegColorSpace ColorSpace = TJpegColorSpace::Unknown;
    bool IsGray = false;
    bool IsCmyk = false;    // CMYK or YCCK: converted to RGB when decoded
    bool AdobeInverted = false;  // an Adobe marker: CMYK values are stored inverted
    bool NoRgb = false;     // a colour space the loader cannot turn into RGB (unknown)
    bool IsProgressive = false;
};

class TJpegLoader : public TRefObject {
public:
    TJpegLoader();

    // Copies min(maxBytes, what the stream holds from its position) bytes and reads the
    // header. Raises EJpegError for data the library refuses, EStreamError for a file beyond
    // kMaxJpegFileBytes.
    void LoadFromStream(TStream& stream, int64_t maxBytes);
    int32_t Width() const { return Data->Width; }
    int32_t Height() const { return Data->Height; }
    // The picture at 1 / 2^scaleShift (0..3) as a new R8G8B8 bitmap of the library's scaled
    // size (the size divided and rounded up). A file whose colour space cannot be turned into
    // RGB gives an opaque black bitmap of that size. A scan the library stops in after some
    // rows (a stray marker, data cut short) or that runs past the end of the file gives those
    // rows and grey below them, and says why in Damage; the library's other warnings are no
    // damage. Raises EJpegError for data that give no row and the bitmap errors for sizes
    // beyond the limits. The caller owns the bitmap.
    TRef<TSysBitmap> Decode(int32_t scaleShift);

    TRef<TJPEGData> Data;
    // Called with a percentage: 0 first, 100 at the end, and in between at most every 500 ms.
    std::function<void(int32_t percent)> Progress;
    bool BlockSmoothing = true;  // the library's block smoothing (progressive files)
    bool BestQuality = false;    // false: the fast integer DCT
    // After Decode: empty when the whole picture decoded, else the library's error that ended
    // it early ("JPEG error #<code>: <text>").
    std::string Damage;
};

}  // namespace kov
