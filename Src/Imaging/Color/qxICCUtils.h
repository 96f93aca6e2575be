// qxICCUtils - ICC profiles through the colour engine: descriptions, profile files, bitmap
// transforms.
//
// Converts bitmaps (or rectangles of them) from one ICC profile to another with Little CMS,
// reads a profile's description and checks profile files chosen by the user. The pixel layout
// of each bitmap is honoured: channel order, alpha (copied through, or made opaque when the
// source has none) and premultiplied alpha; 16-bit channels as 16-bit integers. Nothing here
// raises: what cannot be done answers false, nil or empty. Any thread; each call opens and
// closes its own engine objects.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>

namespace kov {

class TColorProfile;
class TPixelFormat;
class TSysBitmap;

// Profile files of this size or larger are refused unread.
constexpr int64_t kMaxIccProfileFileSize = 8388608;

// The engine's pixel type of a format; -1 for formats it does not take.
int32_t LcmsFormatOfPixelFormat(TPixelFormat* format);
bool IsLcmsPixelFormat(TPixelFormat* format);
// Transform flags: black-point compensation, precalculation kind (0 none, 1 no optimisation,
// 2 high-resolution, 3 low-resolution precalculation), null transform.
uint32_t LcmsTransformFlags(bool blackPointCompensation, int32_t precalcKind, bool nullTransform);

// The display's profile path (GetSystemColorProfilePath): the display's profile file, else the
// sRGB file; empty when no file can be had.
void GetDisplayProfilePath(UnicodeString& path);
// The description of the profile in the bytes, without trailing control characters; empty
// when it cannot be read.
UnicodeString GetIccProfileDescription(std::span<const uint8_t> data);
// A colour profile for an ICC file the engine can transform from into sRGB; nil when the file
// is missing, too large or no usable profile. The caller owns it.
TRef<TColorProfile> LoadIccProfileFile(const UnicodeString& path);
// Converts the rectangle destRect of dest from the pixels of source at sourceOrigin, from the
// source profile to the destination profile (both as ICC bytes). dest and source may be one
// bitmap. The rectangle is clipped against both bitmaps. False (dest untouched) for formats
// the engine does not take, an empty rectangle, profiles that do not open or a transform the
// engine refuses.
bool TransformBitmapRect(TSysBitmap* dest, const TSysBitmap* source, const TRect& destRect,
                         TPoint sourceOrigin, std::span<const uint8_t> destProfile,
                         std::span<const uint8_t> sourceProfile, int32_t precalcKind);

// Start-up: compares our pixel type codes with the engine's, reporting mismatches to the
// debugger output.
void InitICCUtilsModule();

}  // namespace kov
