// qxFPReadGIF - the GIF reader: frames decoded one at a time into 32-bit bitmaps.
#include "qxFPReadGIF.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>

namespace kov {
namespace {

constexpr int32_t kGifTrailer = ';';
constexpr int32_t kGifImage = ',';
constexpr int32_t kGifExtension = '!';
constexpr int32_t kGifReadFailed = -1;
constexpr int32_t kGifMaxCodes = 4096;
const char* const kGifUnknownType = "Unknown/Unsupported GIF image type";
const char* const kGifFrameTooLarge = "GIF frame larger than its image data can fill";
// Frames up to this many pixels are made whatever follows them (a cut file still shows a frame
// of its size); only larger ones must be within reach of their data.
constexpr int64_t kGifAlwaysFramePixels = int64_t(1) << 20;

// The most indexes `bytes` bytes of LZW data can hold. Codes take at least 3 bits; until the
// table is full each string is at most one index longer than the one before (k codes give at
// most k (k + 1) / 2 indexes); after that a 12-bit code gives at most 4096.
int64_t GifMostIndexes(int64_t bytes)
{
    const int64_t codes = bytes * 8 / 3;
    const int64_t growing = std::min<int64_t>(codes, kGifMaxCodes);
    int64_t most = growing * (growing + 1) / 2;
    if (codes > kGifMaxCodes)
        most += (bytes * 8 / 12) * kGifMaxCodes;
    return most;
}

bool GifReadByte(TStream& s, uint8_t& b) { return s.ReadUpTo({&b, 1}) == 1; }

void GifWarning(const char16_t* text) { GetLog()->WriteLine(text); }

// Moves past count bytes; false when the data end first.
bool GifSkip(TStream& s, int64_t count)
{
    const int64_t size = s.GetSize();
    if (size >= 0) {
        const int64_t to = s.GetPosition() + count;
        s.SetPosition(std::min(to, size));
        return to <= size;
    }
    uint8_t scratch[256];
    while (count > 0) {
        const size_t n = s.ReadUpTo({scratch, size_t(std::min<int64_t>(count, 256))});
        if (n == 0)
            return false;
        count -= int64_t(n);
    }
    return true;
}

// Walks sub-blocks to their zero terminator; false when the data end first.
bool GifSkipSubBlocks(TStream& s)
{
    for (;;) {
        uint8_t size;
        if (!GifReadByte(s, size))
            return false;
        if (size == 0)
            return true;
        if (!GifSkip(s, size))
            return false;
    }
}

bool GifSignatureOk(const uint8_t* h)
{
    return std::memcmp(h, "GIF", 3) == 0 &&
           (std::memcmp(h + 3, "87a", 3) == 0 || std::memcmp(h + 3, "89a", 3) == 0);
}

// The image data's sub-blocks as one run of bytes.
class TGifDataReader {
public:
    explicit TGifDataReader(TStream& s) : FStream(s) {}

    // The next data byte; false when the sub-blocks (or the stream) end.
    bool Next(uint8_t& b)
    {
        if (FAt == FLen && !Refill())
            return false;
        b = FBuf[FAt++];
        return true;
    }
    // Skips what is left of the data, up to and with the terminator.
    void SkipRest()
    {
        if (!FEnded)
            GifSkipSubBlocks(FStream);
        FEnded = true;
    }

private:
    bool Refill()
    {
        if (FEnded)
            return false;
        uint8_t size;
        if (!GifReadByte(FStream, size) || size == 0) {
            FEnded = true;
            return false;
        }
        // A sub-block longer than the stream is cut to what is there.
        FLen = FStream.ReadUpTo({FBuf, size});
        if (FLen < size)
            GifWarning(u"GIFWarning: OutOfData! ");
        FAt = 0;
        if (FLen == 0) {
            FEnded = true;
            return false;
        }
        return true;
    }

    TStream& FStream;
    uint8_t FBuf[256];
    size_t FAt = 0, FLen = 0;
    bool FEnded = false;
};

// The GIF LZW decoder: variable code length up to 12 bits, clear and end codes, 4096 table
// entries. Writes exactly `total` indexes or fails.
class TGifLzw {
public:
    bool Decode(TGifDataReader& in, int minCodeSize, uint8_t* out, size_t total)
    {
        const int clear = 1 << minCodeSize, end = clear + 1;
        for (int i = 0; i < clear; ++i) {
            FSuffix[i] = uint8_t(i);
            FFirst[i] = uint8_t(i);
            FLength[i] = 1;
        }
        // The tables start as after a clear code, whether or not the data begin with one.
        int next = clear + 2, codeSize = minCodeSize + 1, old = -1;
        uint32_t acc = 0;
        int bits = 0;
        size_t done = 0;
        while (done < total) {
            while (bits < codeSize) {
                uint8_t b;
                if (!in.Next(b)) {
                    GifWarning(u"GIFWarning: DecodeTooFewBits! ");
                    return false;
                }
                acc |= uint32_t(b) << bits;
                bits += 8;
            }
            const int code = int(acc & ((1u << codeSize) - 1));
            acc >>= codeSize;
            bits -= codeSize;
            if (code == clear) {
                next = clear + 2;
                codeSize = minCodeSize + 1;
                old = -1;
                continue;
            }
            if (code == end)
                return false;  // the data end before the last index
            if (old < 0) {
                if (code >= clear)
                    return false;  // the first code after a clear must be a root
                out[done++] = uint8_t(code);
                old = code;
                continue;
            }
            int emit = code;
            uint8_t first;
            if (code < next) {
                first = FFirst[code];
            } else if (code == next && next < kGifMaxCodes) {
                first = FFirst[old];  // the string of old plus its own first index
                emit = old;
            } else {
                GifWarning(u"GIFWarning: Code too large");
                return false;
            }
            // Writes the string of emit backwards from its end, cut to the picture.
            const size_t len = FLength[emit];
            size_t at = done + len - 1;
            for (int c = emit; c >= 0; c = c < clear ? -1 : FPrefix[c], --at)
                if (at < total)
                    out[at] = FSuffix[c];
            done += len;
            if (emit != code) {
                if (done < total)
                    out[done] = first;
                ++done;
            }
            if (next < kGifMaxCodes) {
                FPrefix[next] = uint16_t(old);
                FSuffix[next] = first;
                FFirst[next] = FFirst[old];
                FLength[next] = uint16_t(FLength[old] + 1);
                ++next;
                // (">=": with a minimum code size of 1 the first entry is already past it)
                if (next >= (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
            old = code;
        }
        return true;
    }

private:
    uint16_t FPrefix[kGifMaxCodes];
    uint8_t FSuffix[kGifMaxCodes];
    uint8_t FFirst[kGifMaxCodes];
    uint16_t FLength[kGifMaxCodes];
};

}  // namespace

// ---- TFPCustomImageReader, TFPPalette -------------------------------------------------------

void TFPCustomImageReader::Progress(TProgressStage stage, uint8_t percent, bool redraw,
                                    const TRect& rect, const UnicodeString& msg, bool& cont)
{
    if (OnProgress)
        OnProgress(this, stage, percent, redraw, rect, msg, cont);
}

void TFPPalette::Clear()
{
    std::vector<TColor32>().swap(Colors);
    Count = 0;
}

void TFPPalette::Add(TColor32 color)
{
    if (size_t(Count) >= Colors.size())
        Colors.resize(Colors.empty() ? 16 : Colors.size() * 2);
    Colors[size_t(Count++)] = color;
}

void TFPPalette::SetCount(int32_t n)
{
    if (n > Count && size_t(n) > Colors.size())
        Colors.resize(size_t(n));
    Count = std::max(n, 0);
}

// ---- TFPReaderGif ---------------------------------------------------------------------------

TFPReaderGif::TFPReaderGif()
    : LocalPalette(New<TFPPalette>()), GlobalPalette(New<TFPPalette>())
{
}

bool TFPReaderGif::CheckFormat(TStream& stream)
{
    const int64_t pos = stream.GetPosition();
    uint8_t h[13];
    const size_t got = stream.ReadUpTo({h, 13});
    stream.SetPosition(pos);
    return got == 13 && GifSignatureOk(h);
}

bool TFPReaderGif::ProgressSays(TProgressStage stage, uint8_t percent, const TRect& rect)
{
    bool cont = true;
    Progress(stage, percent, false, rect, {}, cont);
    return cont;
}

int32_t TFPReaderGif::ReadBlockType(TStream& s)
{
    uint8_t b;
    do {
        if (!GifReadByte(s, b))
            return kGifReadFailed;
    } while (b == 0);
    if (b != kGifExtension)
        return b;
    uint8_t label;
    if (!GifReadByte(s, label))
        return kGifReadFailed;
    switch (label) {
    case 0x01: {  // plain text: a header block, then sub-blocks
        uint8_t n;
        if (GifReadByte(s, n) && GifSkip(s, n))
            GifSkipSubBlocks(s);
        break;
    }
    case 0xF9: {
        uint8_t gc[6] = {};
        s.ReadUpTo({gc, 6});
        std::memcpy(GraphicControl, gc, 6);
        HasGraphicControl = true;
        break;
    }
    case 0xFF:
        for (;;) {
            uint8_t size;
            if (!GifReadByte(s, size) || size == 0)
                break;
            if (size != 11) {
                if (!GifSkip(s, size))
                    break;
                continue;
            }
            char name[11] = {};
            s.ReadUpTo({reinterpret_cast<uint8_t*>(name), 11});
            if (std::memcmp(name, "NETSCAPE2.0", 11) != 0)
                continue;
            HasNetscapeBlock = true;
            if (!GifReadByte(s, size) || size == 0)
                break;
            if (size != 3) {
                if (!GifSkip(s, size))
                    break;
                continue;
            }
            uint8_t loop[3] = {};
            s.ReadUpTo({loop, 3});
            if (loop[0] == 1) {
                Animated = true;
                LoopCount = loop[1] | loop[2] << 8;
                if (LoopCount == 65535)
                    LoopCount = 0;
            }
        }
        break;
    default:
        // Comments and extensions the reader has no use for: their sub-blocks are passed over,
        // so their bytes are never taken for block introducers.
        GifSkipSubBlocks(s);
        break;
    }
    return kGifExtension;
}

void TFPReaderGif::ReadPalette(TStream& s, TFPPalette& palette, int32_t sizeField)
{
    const int32_t n = 2 << sizeField;
    palette.SetCount(0);
    uint8_t rgb[3 * 256] = {};
    s.ReadUpTo({rgb, size_t(3 * n)});
    for (int32_t i = 0; i < n; ++i)
        palette.Add(RGBAToColor32(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255));
    if (n < 256) {
        palette.SetCount(256);
        std::fill(palette.Colors.begin() + n, palette.Colors.begin() + 256, TColor32(0));
    }
}

void TFPReaderGif::PrepareFrame(int64_t dataBytes)
{
    if (!GifSignatureOk(Header))
        throw EGifError(kGifUnknownType);
    BitsPerPixel = uint8_t((Header[10] & 7) + 1);
    TransparentIndex = Header[11];
    Width = ImageDescriptor[4] | ImageDescriptor[5] << 8;
    Height = ImageDescriptor[6] | ImageDescriptor[7] << 8;
    Interlaced = (ImageDescriptor[8] & 0x40) != 0;
    // Refused before anything is allocated for it: sizes beyond the bitmap limits, and frames
    // the rest of the file could not fill (a few bytes claiming a huge frame).
    CheckBitmapSize(Width, Height, 32);
    const int64_t pixels = int64_t(Width) * Height;
    if (dataBytes >= 0 && pixels > kGifAlwaysFramePixels && pixels > GifMostIndexes(dataBytes))
        throw EGifError(kGifFrameTooLarge);
    Transparent = Header[11] != 0;
    if (HasGraphicControl) {
        Transparent = (GraphicControl[1] & 1) != 0;
        if (Transparent)
            TransparentIndex = GraphicControl[4];
    }
    FPixels.assign(size_t(Width) * size_t(Height + 1), 0);
    // A file without any colour table still indexes 256 colours: the zero colour.
    if (Palette->Count < 256) {
        const int32_t had = Palette->Count;
        Palette->SetCount(256);
        std::fill(Palette->Colors.begin() + had, Palette->Colors.begin() + 256, TColor32(0));
    }
    if (Transparent) {
        SavedColor = Palette->Colors[TransparentIndex];
        Palette->Colors[TransparentIndex] = SetColor32Alpha(SavedColor, 0);
        FTransparentPalette = Palette;
    }
}

bool TFPReaderGif::DecodeFrame(TStream& s)
{
    uint8_t minCodeSize;
    if (!GifReadByte(s, minCodeSize))
        return false;
    TGifDataReader in(s);
    bool ok = false;
    // Code sizes outside 1..11 cannot be decoded (the clear code would pass the table).
    if (minCodeSize >= 1 && minCodeSize <= 11) {
        auto lzw = std::make_unique<TGifLzw>();
        ok = lzw->Decode(in, minCodeSize, FPixels.data(), size_t(Width) * size_t(Height));
    } else {
        GifWarning(u"GIFWarning: ClearCode too large");
    }
    // The rest of the data (the end code, the terminator) is passed over, so the next block
    // starts where it should.
    in.SkipRest();
    return ok;
}

bool TFPReaderGif::FillBitmap(TBitmap& bitmap)
{
    auto* direct = dynamic_cast<TDirectBitmap*>(&bitmap);
    if (!direct || direct->Width() != Width || direct->Height() != Height ||
        direct->PixelFormat()->BitsPerPixel != 32)
        return false;
    const TColor32* pal = Palette->Colors.data();
    static constexpr int32_t kStart[4] = {0, 4, 2, 1};
    static constexpr int32_t kStep[4] = {8, 8, 4, 2};
    int32_t src = 0;
    for (int32_t pass = 0; pass < (Interlaced ? 4 : 1); ++pass) {
        const int32_t start = Interlaced ? kStart[pass] : 0;
        const int32_t step = Interlaced ? kStep[pass] : 1;
        for (int32_t y = start; y < Height; y += step, ++src) {
            const uint8_t* idx = FPixels.data() + size_t(src) * size_t(Width);
            uint8_t* row = direct->Row(y);
            for (int32_t x = 0; x < Width; ++x) {
                const TColor32 c = pal[idx[x]];
                std::memcpy(row + 4 * x, &c, 4);
            }
        }
    }
    return true;
}

void TFPReaderGif::RestoreTransparentColor()
{
    if (Transparent && FTransparentPalette && FTransparentPalette->Count > TransparentIndex)
        FTransparentPalette->Colors[TransparentIndex] = SavedColor;
    FTransparentPalette = nullptr;
    Transparent = false;
}

bool TFPReaderGif::ReadFrame(TStream& s, TRef<TBitmap>& bitmap)
{
    uint8_t d[9] = {};
    s.ReadUpTo({d, 9});
    std::memcpy(ImageDescriptor, d, 9);
    if (d[8] & 0x80) {
        ReadPalette(s, *LocalPalette, d[8] & 7);
        Palette = LocalPalette.Get();
    } else {
        Palette = GlobalPalette.Get();
    }
    const int64_t size = s.GetSize();
    PrepareFrame(size >= 0 ? std::max<int64_t>(size - s.GetPosition(), 0) : -1);
    bitmap = New<TDirectBitmap>(Width, Height, A8R8G8B8);
    if (!DecodeFrame(s))
        return false;
    return FillBitmap(*bitmap);
}

void TFPReaderGif::ReadImage(TStream& s, TRef<TBitmap>& bitmap)
{
    bitmap.Reset();
    Animated = false;
    LoopCount = 1;
    HasGraphicControl = false;
    Transparent = false;
    FTransparentPalette = nullptr;
    LocalPalette->Clear();
    GlobalPalette->Clear();
    Palette = GlobalPalette.Get();
    std::vector<uint8_t>().swap(FPixels);
    if (!ProgressSays(psStarting, 0, {}))
        return;
    s.SetPosition(0);
    std::memset(Header, 0, sizeof Header);
    s.ReadUpTo({Header, 13});
    const int64_t size = s.GetSize();
    if (!ProgressSays(psRunning, uint8_t(size > 0 ? s.GetPosition() * 100 / size : 0), {}))
        return;
    if (Header[10] & 0x80)
        ReadPalette(s, *GlobalPalette, Header[10] & 7);
    bool haveImage = false;
    // Looking for a second image reads the blocks in front of it. The first frame's graphic
    // control data are kept and the stream goes back to the end of the first frame, so that
    // ReadNextFrame meets the second frame's blocks itself.
    int64_t afterFirst = -1;
    uint8_t firstControl[6] = {};
    bool firstHasControl = false;
    auto backToFirst = [&] {
        if (afterFirst < 0)
            return;
        std::memcpy(GraphicControl, firstControl, 6);
        HasGraphicControl = firstHasControl;
        s.SetPosition(afterFirst);
    };
    for (;;) {
        if (!FindNextImage(s)) {
            backToFirst();
            break;
        }
        if (haveImage) {
            Animated = true;
            backToFirst();
            break;
        }
        haveImage = true;
        if (!ReadFrame(s, bitmap))
            return;  // the bitmap stays fully transparent
        if (Animated)
            break;
        afterFirst = s.GetPosition();
        std::memcpy(firstControl, GraphicControl, 6);
        firstHasControl = HasGraphicControl;
    }
    ProgressSays(psEnding, 100, {0, 0, Width, Height});
}

bool TFPReaderGif::FindNextImage(TStream& s)
{
    for (;;) {
        const int32_t t = ReadBlockType(s);
        if (t == kGifReadFailed)
            return false;
        if (t == kGifTrailer) {
            // Left in front of the trailer, so the end stays visible to later calls.
            s.SetPosition(s.GetPosition() - 1);
            return false;
        }
        if (t == kGifImage)
            return true;
    }
}

bool TFPReaderGif::ReadNextFrame(TStream& s, TRef<TBitmap>& bitmap)
{
    bitmap.Reset();
    std::vector<uint8_t>().swap(FPixels);
    RestoreTransparentColor();
    HasGraphicControl = false;
    return FindNextImage(s) && ReadFrame(s, bitmap);
}

bool TFPReaderGif::SkipFrame(TStream& s)
{
    HasGraphicControl = false;
    if (!FindNextImage(s))
        return false;
    uint8_t d[9] = {};
    if (s.ReadUpTo({d, 9}) != 9)
        return false;
    std::memcpy(ImageDescriptor, d, 9);
    if ((d[8] & 0x80) && !GifSkip(s, 3 * (2 << (d[8] & 7))))
        return false;
    return GifSkip(s, 1) && GifSkipSubBlocks(s);
}

}  // namespace kov
