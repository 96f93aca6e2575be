// qxICCUtils - ICC profiles through the colour engine: descriptions, profile files, bitmap
// transforms.
#include "qxICCUtils.h"
#include "SysBitmap.h"
#include "SysLcms2Api.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "winColorDirectory.h"
#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kov {
namespace {

// Uses Little CMS to convert bitmap rectangles, read profile descriptions and test whether a
// profile file is usable. A conversion maps both pixel formats to engine codes through one table,
// clips the rectangle, opens both profiles, builds a transform and runs it row by row, with
// helpers that undo and redo premultiplication around it. Profile handles and transforms live
// within one call and are released before it returns. LoadIccProfileFile tests against
// SRGBProfile, so the built-in profiles must exist before it can accept a file.
struct TIccFormatEntry {
    // Holds the address of the global format pointer, not its value, so a lookup sees what the
    // pointer holds at that moment.
    TPixelFormat* const* Format;
    int32_t Lcms;
};

// Each format by its real layout (names give the channels from the highest bits down, so
// "A8R8G8B8" lies in memory as blue, green, red, alpha).
const TIccFormatEntry kIccFormats[] = {
    {&R8G8B8, TYPE_BGR_8},
    {&B8G8R8, TYPE_RGB_8},
    {&A8R8G8B8, TYPE_BGRA_8},
    {&A8B8G8R8, TYPE_RGBA_8},
    {&X8B8G8R8, TYPE_RGBA_8},  // the padding byte travels as alpha
    {&A8r8g8b8, TYPE_BGRA_8_PREMUL},
    {&A8b8g8r8, TYPE_RGBA_8_PREMUL},
    {&A16R16G16B16, TYPE_BGRA_16},  // 16-bit integer channels, as the pixel converters read them
};

int32_t IccBytesPerPixel(uint32_t lcmsType)
{
    // Extra channels count too: TYPE_BGRA_8 gives (3 + 1) * 1 = 4, TYPE_BGRA_16 gives (3 + 1) * 2
    // = 8 and TYPE_BGR_8 gives 3.
    return int32_t((T_CHANNELS(lcmsType) + T_EXTRA(lcmsType)) * T_BYTES(lcmsType));
}

// Makes the alpha of w pixels from p on opaque (a source without alpha).
void IccOpaqueAlpha(uint8_t* p, int32_t w, uint32_t lcmsType)
{
    const int32_t size = IccBytesPerPixel(lcmsType);
    // Alpha is the fourth channel in the table's layouts that have one, hence bytes 6 and 7 with
    // 16-bit channels and byte 3 with 8-bit ones.
    if (T_BYTES(lcmsType) == 2) {
        for (int32_t i = 0; i < w; ++i, p += size) {
            p[6] = 0xFF;
            p[7] = 0xFF;
        }
    } else {
        for (int32_t i = 0; i < w; ++i, p += size)
            p[3] = 0xFF;
    }
}

// Straight colours from premultiplied 4-byte pixels (alpha in byte 3), rounded, at most 255.
void IccUnpremultiply(uint8_t* dest, const uint8_t* src, int32_t w)
{
    for (int32_t i = 0; i < w; ++i, dest += 4, src += 4) {
        const int a = src[3];
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
        // colour above its alpha, such as 200 at 100, would give 510 and is held at 255. Zero
        // alpha gives black instead of a division by zero.
        for (int c = 0; c < 3; ++c)
            dest[c] = a == 0 ? 0 : uint8_t(std::min(255, (src[c] * 255 + a / 2) / a));
        dest[3] = uint8_t(a);
    }
}

void IccPremultiply(uint8_t* dest, const uint8_t* src, int32_t w)
{
    for (int32_t i = 0; i < w; ++i, dest += 4, src += 4) {
        const int a = src[3];
        // The 127 rounds to nearest: 128 at alpha 128 gives 16511 / 255 = 64, which undoes the
        // example in IccUnpremultiply.
        for (int c = 0; c < 3; ++c)
            dest[c] = uint8_t((src[c] * a + 127) / 255);
        dest[3] = uint8_t(a);
    }
}

}  // namespace

int32_t LcmsFormatOfPixelFormat(TPixelFormat* format)
{
    if (!format)
        return -1;
    // Formats match by identity, not by layout: another format object with the same channels is
    // not found.
    for (const TIccFormatEntry& e : kIccFormats)
        if (*e.Format == format)
            return e.Lcms;
    return -1;
}

bool IsLcmsPixelFormat(TPixelFormat* format) { return LcmsFormatOfPixelFormat(format) != -1; }

uint32_t LcmsTransformFlags(bool blackPointCompensation, int32_t precalcKind, bool nullTransform)
{
    uint32_t flags = 0;
    if (blackPointCompensation)
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    if (nullTransform)
        flags |= cmsFLAGS_NULLTRANSFORM;
    // Kinds other than 1 to 3 add no flag and leave the optimisation to the engine's default.
    switch (precalcKind) {
    case 1: flags |= cmsFLAGS_NOOPTIMIZE; break;
    case 2: flags |= cmsFLAGS_HIGHRESPRECALC; break;
    case 3: flags |= cmsFLAGS_LOWRESPRECALC; break;
    default: break;
    }
    return flags;
}

void GetDisplayProfilePath(UnicodeString& path)
{
    path.clear();
    GetSystemColorProfilePath(path, 0);
}

UnicodeString GetIccProfileDescription(std::span<const uint8_t> data)
{
    TLcmsDll* lcms = GetLcms(false);
    void* h = OpenProfileFromBytes(lcms, data, 0, 2147483647);
    if (!h)
        return {};
    char buf[1000];
    cmsUInt32Number n = lcms->Api().GetProfileInfoASCII(h, cmsInfoDescription, "eng", "us", buf,
                                                          sizeof buf);
    lcms->Api().CloseProfile(h);
    n = std::min<cmsUInt32Number>(n, sizeof buf);
    // The engine's count includes the terminating zero, which goes here with the other trailing
    // control characters: a four-letter name arrives as 5 and leaves as 4. The cast keeps bytes
    // from 128 up from looking negative and being cut off.
    while (n > 0 && uint8_t(buf[n - 1]) < 32)
        --n;
    return UnicodeString(buf, buf + n);
}

TRef<TColorProfile> LoadIccProfileFile(const UnicodeString& path)
{
    TLcmsDll* lcms = GetLcms(false);
    if (!lcms || !lcms->IsLoaded())
        return {};
    std::vector<uint8_t> bytes;
    try {
        TRef<TFileStream> f = OpenFileStreamRead(path);
        if (!f)
            return {};
        const int64_t size = f->GetSize();
        // The upper bound also keeps the casts to int32_t below exact.
        if (size < 0 || size >= kMaxIccProfileFileSize)
            return {};
        bytes.resize(size_t(size));
        if (size > 0 && f->Read(bytes, int32_t(size)) != int32_t(size))
            return {};
    } catch (const TCommonException&) {
        return {};
    }
    const TLcmsEntryPoints& api = lcms->Api();
    api.SetAdaptationState(0.0);
    void* profile = OpenProfileFromBytes(lcms, bytes, 0, 2147483647);
    if (!profile)
        return {};
    // With no built-in sRGB profile there is nothing to test against, so valid stays false and the
    // file is refused.
    void* srgb = SRGBProfile ? OpenProfileFromBytes(lcms, SRGBProfile->Data, 0, 2147483647)
                             : nullptr;
    bool valid = false;
    if (srgb) {
        // Opening is not proof enough. Both sides are declared as 8-bit BGR, so a profile for
        // another colour model, such as CMYK, fails here. Only the creation matters; no pixel is
        // converted.
        if (cmsHTRANSFORM t = api.CreateTransform(profile, TYPE_BGR_8, srgb, TYPE_BGR_8,
                                                  INTENT_PERCEPTUAL, 0)) {
            api.DeleteTransform(t);
            valid = true;
        }
        api.CloseProfile(srgb);
    }
    api.CloseProfile(profile);
    if (!valid)
        return {};
    // The path becomes the name of a new profile, but bytes recognised as sRGB give the shared
    // built-in one instead.
    return ProfileFromData(std::move(bytes), path);
}

bool TransformBitmapRect(TSysBitmap* dest, const TSysBitmap* source, const TRect& destRect,
                         TPoint sourceOrigin, std::span<const uint8_t> destProfile,
                         std::span<const uint8_t> sourceProfile, int32_t precalcKind)
{
    TLcmsDll* lcms = GetLcms(false);
    if (!lcms || !lcms->IsLoaded() || !dest || !source)
        return false;
    const int32_t inFormat = LcmsFormatOfPixelFormat(source->PixelFormat());
    const int32_t outFormat = LcmsFormatOfPixelFormat(dest->PixelFormat());
    if (inFormat == -1 || outFormat == -1)
        return false;
    // Working copies for clipping to adjust; the row loop must use these and not destRect or
    // sourceOrigin. A destRect of 10, 20, 110, 70 starts as w = 100 and h = 50.
    int32_t x = destRect.Left, y = destRect.Top;
    int32_t w = destRect.Right - destRect.Left, h = destRect.Bottom - destRect.Top;
    int32_t sx = sourceOrigin.X, sy = sourceOrigin.Y;
    if (!ClipCopyRect(x, y, w, h, sx, sy, dest->Size(), source->Size()))
        return false;
    if (destProfile.empty() || sourceProfile.empty())
        return false;
    const TLcmsEntryPoints& api = lcms->Api();
    api.SetAdaptationState(0.0);
    void* in = OpenProfileFromBytes(lcms, sourceProfile, 0, 2147483647);
    void* out = OpenProfileFromBytes(lcms, destProfile, 0, 2147483647);
    bool done = false;
    if (in && out) {
        // The engine's optimised 8-bit paths lose premultiplied colours (Little CMS 2.14), so
        // premultiplied rows are made straight around a transform of straight pixels.
        const bool inPremul = T_PREMUL(uint32_t(inFormat)) != 0;
        const bool outPremul = T_PREMUL(uint32_t(outFormat)) != 0;
        // Only the premultiplied bit is cleared. Channel order, extra channel and sample size
        // stay, so pixel sizes taken from these types still fit the bitmaps' own rows.
        const uint32_t inType = uint32_t(inFormat) & ~uint32_t(PREMUL_SH(1));
        const uint32_t outType = uint32_t(outFormat) & ~uint32_t(PREMUL_SH(1));
        uint32_t flags = LcmsTransformFlags(false, precalcKind, false);
        const bool inAlpha = T_EXTRA(inType) > 0;
        const bool outAlpha = T_EXTRA(outType) > 0;
        // The engine leaves alpha alone unless told to copy it.
        if (inAlpha && outAlpha)
            flags |= cmsFLAGS_COPY_ALPHA;
        if (cmsHTRANSFORM t = api.CreateTransform(in, inType, out, outType, INTENT_PERCEPTUAL,
                                                  flags)) {
            const int32_t inSize = IccBytesPerPixel(inType);
            const int32_t outSize = IccBytesPerPixel(outType);
            // Four bytes a pixel are enough because both premultiplied formats in the table have
            // four 8-bit channels. The separate row also leaves the source's pixels as they were.
            std::vector<uint8_t> inRow(inPremul ? size_t(w) * 4 : 0);
            std::vector<uint8_t> outRow(outPremul ? size_t(w) * 4 : 0);
            for (int32_t i = 0; i < h; ++i) {
                // Columns become byte offsets: sx = 10 in a 4-byte format starts 40 bytes into the
                // row.
                const uint8_t* s = source->ScanLine(sy + i) + size_t(sx) * size_t(inSize);
                uint8_t* d = dest->ScanLine(y + i) + size_t(x) * size_t(outSize);
                if (inPremul) {
                    IccUnpremultiply(inRow.data(), s, w);
                    s = inRow.data();
                }
                uint8_t* target = outPremul ? outRow.data() : d;
                api.DoTransform(t, s, target, cmsUInt32Number(w));
                // Must come before premultiplying: the engine wrote no alpha, so outRow would
                // still hold its initial 0 there and IccPremultiply would turn the whole row
                // black.
                if (outAlpha && !inAlpha)
                    IccOpaqueAlpha(target, w, outType);
                if (outPremul)
                    IccPremultiply(d, target, w);
            }
            api.DeleteTransform(t);
            // DoTransform reports no result, so success means that the transform could be built
            // and the rows were run through it.
            done = true;
        }
    }
    if (in)
        api.CloseProfile(in);
    if (out)
        api.CloseProfile(out);
    return done;
}

void InitICCUtilsModule()
{
    struct TCheck {
        const char* Name;
        uint32_t Own, Engine;
    };
    const TCheck checks[] = {
        {"TYPE_BGR_8", 0x40419, TYPE_BGR_8},   {"TYPE_BGRA_8", 0x44499, TYPE_BGRA_8},
        {"TYPE_BGR_16", 0x4041A, TYPE_BGR_16}, {"TYPE_BGRA_16", 0x4449A, TYPE_BGRA_16},
        {"TYPE_RGBA_8", 0x40099, TYPE_RGBA_8}, {"TYPE_ABGR_8", 0x40499, TYPE_ABGR_8},
    };
    // The first mismatch is reported and ends the check; start-up carries on either way.
    for (const TCheck& c : checks)
        if (c.Own != c.Engine) {
            const std::string line =
                fmt::format("{} ? {:06X} = {:06X} : ", c.Name, c.Own, c.Engine);
            DebugOutput(UnicodeString(line.begin(), line.end()));
            DebugOutput(u"Some lcms Types Fail");
            return;
        }
}

}  // namespace kov
