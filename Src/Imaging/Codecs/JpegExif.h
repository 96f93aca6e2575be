// JpegExif - the EXIF block of a JPEG file: camera facts as numbers and display texts.
//
// TExif reads the APP1 EXIF segment near the start of a JPEG file (its TIFF structure in
// either byte order) and keeps a fixed set of values: descriptions and names, date-times,
// exposure values, orientation, flash and light source. It only reads. A plain object, not
// reference-counted: the caller makes it, loads it, reads the fields and drops it; one thread
// at a time. Damaged or missing data never raise: reading stops where the data end.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TStream;

// Directories hold at most this many entries that are looked at; the rest is passed over.
constexpr int32_t kMaxExifEntries = 1000;
// Text values longer than this give nothing.
constexpr uint32_t kMaxExifTextBytes = 10000;

class TExif {
public:
    // Reads the file's EXIF block. A file that does not exist leaves the fields as they were;
    // one that exists but cannot be opened too.
    void LoadFromFile(const UnicodeString& path);
    // Clears every field, then reads the EXIF block of the JPEG data from position 0 of the
    // stream (borrowed for the call). The stream's position afterwards is undefined.
    void LoadFromStream(TStream& stream);
    // Only when ExifFound: the decimal ISOSpeed, or "Auto" for 0. Otherwise text stays as it is.
    void ISOText(UnicodeString& text) const;

    UnicodeString ImageDescription;
    UnicodeString Make;
    UnicodeString Model;
    uint8_t Orientation = 0;  // the EXIF orientation, 1 to 8; 0 when not given
    UnicodeString OrientationText;
    UnicodeString Copyright;
    bool ExifFound = false;  // an APP1 EXIF segment was found
    UnicodeString DateTime;
    UnicodeString DateTimeOriginal;
    UnicodeString DateTimeDigitized;
    UnicodeString UserComment;
    UnicodeString ExposureTime;  // a fraction, then " seconds"
    UnicodeString FocalLength;   // a fraction, then " mm"
    UnicodeString FNumber;
    UnicodeString ShutterSpeed;
    UnicodeString Aperture;
    UnicodeString MaxAperture;
    uint8_t ExposureProgram = 0;
    UnicodeString ExposureProgramText;
    uint32_t PixelWidth = 0;
    uint32_t PixelHeight = 0;
    uint32_t XResolution = 0;  // the numerator of the rational only
    uint32_t YResolution = 0;
    uint8_t MeteringMode = 0;
    UnicodeString MeteringModeText;
    uint8_t LightSource = 0;
    UnicodeString LightSourceText;
    uint8_t Flash = 0;
    UnicodeString FlashText;
    uint16_t ISOSpeed = 0;
    UnicodeString Software;
    UnicodeString Artist;
    UnicodeString CompressedBitsPerPixel;

private:
    void Clear();
};

}  // namespace kov
