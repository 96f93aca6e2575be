// JpegExif - the EXIF block of a JPEG file: camera facts as numbers and display texts.
#include "JpegExif.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {
namespace {

// Unwinds the reading when the data end; never leaves this module.
struct TExifStop {};

constexpr int32_t kExifBufferSize = 1024;
// Where the APP1 segment is looked for: 16-bit words from byte 2 to byte 67, then bytes.
constexpr int32_t kExifWordScanEnd = 68;
// This comes to 2068, which is also the size of the head buffer that LoadFromStream keeps on the
// stack.
constexpr int32_t kExifByteScanEnd = kExifWordScanEnd + 2000;

// Reads the stream through a 1024-byte window; a read past the data raises TExifStop.
class TExifByteReader {
public:
    explicit TExifByteReader(TStream& s) : FStream(s) {}

    int64_t Position() const { return FPos; }
    // Only the number changes here. The stream itself is moved by the next Fill, so a seek to a
    // bad offset does no harm until something is read there.
    void Seek(int64_t pos) { FPos = pos; }

    // Copies what the window holds, then refills at the new position until n bytes are delivered.
    // With the window at 0 to 1023, a read of 12 bytes at 1020 takes 4, then 8 more after a Fill
    // at 1024. When TExifStop is raised, dest may be partly written.
    void Read(uint8_t* dest, size_t n)
    {
        while (n > 0) {
            if (FPos < 0)
                throw TExifStop();
            // FBufLen starts at 0, so the very first read lands here too.
            if (FPos < FBufStart || FPos >= FBufStart + FBufLen)
                Fill();
            const size_t at = size_t(FPos - FBufStart);
            const size_t take = std::min(n, size_t(FBufLen) - at);
            std::memcpy(dest, FBuf + at, take);
            dest += take;
            n -= take;
            FPos += int64_t(take);
        }
    }
    // Up to n bytes; the count read.
    size_t ReadSome(uint8_t* dest, size_t n)
    {
        size_t got = 0;
        try {
            // Reading single bytes keeps got exact when the data end. One larger Read would raise
            // without telling how much had arrived.
            for (; got < n; ++got)
                Read(dest + got, 1);
        } catch (const TExifStop&) {
        }
        return got;
    }

private:
    void Fill()
    {
        FStream.SetPosition(FPos);
        // A stream that does not land on the wanted position counts as ended. The old window is
        // still intact at this point, because its start and length change only below.
        if (FStream.GetPosition() != FPos)
            throw TExifStop();
        FBufStart = FPos;
        FBufLen = 0;
        // A stream may deliver less than asked, so reading goes on until the window is full or
        // nothing more comes. A short window is fine; only an empty one ends the reading.
        while (FBufLen < kExifBufferSize) {
            const int32_t n = FStream.Read(std::span<uint8_t>(FBuf, kExifBufferSize), FBufLen,
                                           kExifBufferSize - FBufLen);
            if (n <= 0)
                break;
            FBufLen += n;
        }
        if (FBufLen == 0)
            throw TExifStop();
    }

    TStream& FStream;
    uint8_t FBuf[kExifBufferSize];
    int64_t FBufStart = 0;
    int32_t FBufLen = 0;
    int64_t FPos = 0;
};

struct TExifEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    // Kept undecoded beside Value: Text copies short texts straight from it, and Rational takes it
    // as an offset.
    uint8_t Raw[4] = {};
    uint32_t Value = 0;  // by type: the first byte, the first word, or the whole field
};

// Indexed by the orientation minus 1, unlike the two tables below, which are indexed by the value
// itself.
const char16_t* const kExifOrientationTexts[8] = {
    u"Normal",          u"Mirrored",         u"Rotated 180",
    u"Rotated 180, mirrored", u"Rotated 90 left, mirrored", u"Rotated 90 right",
    u"Rotated 90 right, mirrored", u"Rotated 90 left"};
const char16_t* const kExifProgramTexts[9] = {
    u"Unknown",           u"Manual Control", u"Normal Program",
    u"Aperture Priority", u"Shutter Priority", u"Creative Program",
    u"Action Program",    u"Portrait Mode",  u"Landscape Mode"};
const char16_t* const kExifMeteringTexts[8] = {
    u"Unknown",    u"Average", u"Center Weighted Average", u"Spot",
    u"Multi Spot", u"Pattern", u"Partial",                 u"Other"};

UnicodeString ExifLightSourceText(uint8_t v)
{
    switch (v) {
    case 1: return u"Daylight";
    case 2: return u"Flourescent";
    case 3: return u"Tungsten";
    case 10: return u"Flash";
    case 17: return u"Standard Light A";
    case 18: return u"Standard Light B";
    case 19: return u"Standard Light C";
    case 20: return u"D55";
    case 21: return u"D65";
    case 22: return u"D75";
    case 255: return u"Other";
    default: return u"Unknown";
    }
}

UnicodeString ExifFlashText(uint8_t v)
{
    switch (v) {
    case 1: return u"Flash";
    case 5: return u"Flash No Strobe";
    case 7: return u"Flash Strobe";
    case 25: return u"Flash (Auto)";
    default: return u"No Flash";
    }
}

// Widens each char to one UTF-16 unit, which is right for plain ASCII such as formatted numbers,
// not for UTF-8.
UnicodeString ExifAscii(const std::string& s) { return UnicodeString(s.begin(), s.end()); }

// A user comment starts with an 8-byte character code; the code "ASCII" (and its three zero
// bytes) goes, and the rest is trimmed of blanks at both ends.
UnicodeString ExifUserComment(UnicodeString s)
{
    // The length is given because the zeros in the literal would otherwise end the string after
    // "ASCII".
    static const UnicodeString code(u"ASCII\0\0\0", 8);
    if (s.compare(0, 8, code) != 0)
        return s;
    s.erase(0, 8);
    const size_t first = s.find_first_not_of(u' ');
    if (first == UnicodeString::npos)
        return {};
    // For "  Sea side " the first non-blank is at 2 and the last at 9, so 8 characters are kept.
    return s.substr(first, s.find_last_not_of(u' ') - first + 1);
}

class TExifParser {
public:
    // The reader is shared with LoadFromStream, so each read here moves the position of the
    // directory loop as well. Base is where the TIFF header starts; offsets inside the block count
    // from there.
    TExifParser(TExifByteReader& r, int64_t base, bool bigEndian)
        : R(r), Base(base), BigEndian(bigEndian)
    {
    }

    uint16_t Word(const uint8_t* p) const
    {
        // The bytes 01 12 give 274 in big-endian order and 4609 in little-endian order, whatever
        // the byte order of the machine.
        return BigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t Long(const uint8_t* p) const
    {
        return BigEndian ? ReadUInt32BE(p, 0)
                         : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24;
    }
    uint16_t ReadWord()
    {
        uint8_t b[2];
        R.Read(b, 2);
        return Word(b);
    }
    uint32_t ReadLong()
    {
        uint8_t b[4];
        R.Read(b, 4);
        return Long(b);
    }

    TExifEntry ReadEntry()
    {
        // An entry is 12 bytes: tag, type, count and a 4-byte field holding the value or its
        // offset. Reading it whole leaves the position at the next entry, which Text and Rational
        // rely on when they seek back.
        uint8_t b[12];
        R.Read(b, 12);
        TExifEntry e;
        e.Tag = Word(b);
        e.Type = Word(b + 2);
        e.Count = Long(b + 4);
        std::memcpy(e.Raw, b + 8, 4);
        // Short values stand at the start of the field, so the type decides how much is decoded.
        // The big-endian bytes 00 06 00 00 are 6 as a word but would be 393216 as a long.
        switch (e.Type) {
        case 1: e.Value = e.Raw[0]; break;
        case 3: e.Value = Word(e.Raw); break;
        default: e.Value = Long(e.Raw); break;
        }
        return e;
    }

    // The text of an entry; the reading position is kept.
    UnicodeString Text(const TExifEntry& e)
    {
        // A count of 0 is an empty text (and no bytes to copy: an empty vector's data() may
        // be null, which memcpy may not get).
        if (e.Count == 0 || e.Count > kMaxExifTextBytes)
            return {};
        std::vector<uint8_t> bytes(e.Count);
        // Texts of up to 4 bytes stand in the field itself; for longer ones the field is an offset
        // from Base.
        if (e.Count <= 4) {
            std::memcpy(bytes.data(), e.Raw, e.Count);
        } else {
            const int64_t back = R.Position();
            R.Seek(Base + Long(e.Raw));
            // ReadSome does not raise at the end of the data, so a text that is cut off keeps the
            // bytes it has and the directory loop can go on.
            const size_t got = R.ReadSome(bytes.data(), bytes.size());
            bytes.resize(got);
            R.Seek(back);
        }
        while (!bytes.empty() && bytes.back() == 0)
            bytes.pop_back();
        UnicodeString s;
        // UTF-8 is tried first; the code page conversion is used only when that fails.
        if (!TryUTF8ToUnicode(bytes, 0, int32_t(bytes.size()), s))
            s = CodePageToUnicode(bytes, 0, int32_t(bytes.size()), 0);
        // Trailing blanks and control characters go; leading ones stay.
        while (!s.empty() && s.back() <= u' ')
            s.pop_back();
        return s;
    }

    // The rational at the entry's offset: numerator and denominator; the position is kept.
    std::pair<uint32_t, uint32_t> Rational(const TExifEntry& e)
    {
        // Two longs never fit the 4-byte field, so it is taken as an offset whatever the entry's
        // type. If the data end here, TExifStop skips the seek back and ends the whole load.
        const int64_t back = R.Position();
        R.Seek(Base + Long(e.Raw));
        const uint32_t num = ReadLong();
        const uint32_t den = ReadLong();
        R.Seek(back);
        return {num, den};
    }

    // Two decimals, then one trailing zero gone ("2.80" -> "2.8"); empty for a zero
    // denominator, which is no number.
    UnicodeString Decimal(const TExifEntry& e)
    {
        const auto [num, den] = Rational(e);
        if (den == 0)
            return {};
        std::string s = FormatFloatFixed(double(num) / double(den), 2);
        // Only one zero goes, so 4/1 becomes "4.0" and 125/100 stays "1.25".
        if (!s.empty() && s.back() == '0')
            s.pop_back();
        return ExifAscii(s);
    }

    UnicodeString Fraction(const TExifEntry& e)
    {
        auto [num, den] = Rational(e);
        if (den == 1000000)
            return u"0";
        // Reduces only when the numerator divides the denominator: 10/1250 becomes 1/125, while
        // 3/10 and 50/1 stay as they are. The test for 0 prevents a modulo by zero.
        if (num != 0 && den % num == 0) {
            den /= num;
            num = 1;
        }
        return ExifAscii(std::to_string(num) + "/" + std::to_string(den));
    }

    // The stored value is the base-2 logarithm of the reciprocal of the time: 7/1 gives 2^7 = 128
    // and so "1/128 seconds".
    UnicodeString Shutter(const TExifEntry& e)
    {
        const auto [num, den] = Rational(e);
        if (den == 0)
            return {};
        const double s = double(num) / double(den);
        if (s > 16000 && s < 65535)
            return {};
        if (s < 65535) {
            const double t = std::pow(2.0, s);
            // From an exponent of 1024 on, the power overflows a double to infinity, which gives
            // an empty text.
            if (!std::isfinite(t))
                return {};
            return u"1/" + ExifAscii(FormatFloatFixed(t, 0)) + u" seconds";
        }
        return u"1 seconds";
    }

    TExifByteReader& R;
    int64_t Base;
    bool BigEndian;
};

}  // namespace

// Assigning a fresh object makes the initializers in the class the cleared state, so a new field
// needs no line here.
void TExif::Clear() { *this = TExif(); }

void TExif::LoadFromFile(const UnicodeString& path)
{
    if (!FileExists(path))
        return;
    TRef<TFileStream> f;
    // The fields are cleared only in LoadFromStream, so a failed open leaves them alone.
    try {
        f = OpenFileStreamRead(path);
    } catch (const TCommonException&) {
        return;
    }
    if (f)
        LoadFromStream(*f);
}

void TExif::LoadFromStream(TStream& stream)
{
    Clear();
    TExifByteReader r(stream);
    uint8_t head[kExifByteScanEnd];
    // A file shorter than the buffer is fine, but only the first have bytes are set. The searches
    // below must stay within that count.
    const size_t have = r.ReadSome(head, sizeof head);
    if (have < 2 || head[0] != 0xFF || head[1] != 0xD8)
        return;

    // The APP1 marker: first as a 16-bit word among bytes 2 to 67, then byte by byte in the
    // bytes up to 2067. The byte search starts at byte 2 too, so a marker at an odd place
    // among the first bytes is not missed.
    int64_t at = -1;
    for (size_t k = 2; k + 1 < std::min<size_t>(have, kExifWordScanEnd) && at < 0; k += 2)
        if (head[k] == 0xFF && head[k + 1] == 0xE1)
            at = int64_t(k);
    for (size_t k = 2; k + 1 < have && at < 0; ++k)
        if (head[k] == 0xFF && head[k + 1] == 0xE1)
            at = int64_t(k);
    if (at < 0)
        return;

    try {
        // The marker (2 bytes), the segment length (2) and the "Exif" signature (6), of which the
        // first five bytes are compared.
        uint8_t seg[10];
        r.Seek(at);
        r.Read(seg, 10);
        // An APP1 segment of another kind (XMP) is passed over once: EXIF may follow it.
        if (std::memcmp(seg + 4, "Exif\0", 5) != 0) {
            // The length is big-endian in every JPEG, whatever the TIFF byte order, and counts
            // itself but not the marker. A segment at 20 with length 16 is thus followed by one at
            // 38.
            at += 2 + (seg[2] << 8 | seg[3]);
            r.Seek(at);
            r.Read(seg, 10);
            // The new place was computed, not searched for, so the marker has to be checked again.
            if (seg[0] != 0xFF || seg[1] != 0xE1 || std::memcmp(seg + 4, "Exif\0", 5) != 0)
                return;
        }
        // Set before the directories are read, so it stays true when the data end later on.
        ExifFound = true;
        const int64_t base = at + 10;
        uint8_t tiff[8];
        r.Read(tiff, 8);
        // Only "MM" selects big-endian; anything else is read as little-endian.
        TExifParser p(r, base, tiff[0] == 'M' && tiff[1] == 'M');
        r.Seek(base + p.Long(tiff + 4));
        int32_t count = p.ReadWord();
        // A count of 0 is not trusted: up to 100 entries are tried, until tag 0 or the end of the
        // data.
        if (count == 0)
            count = 100;
        uint32_t subOffset = 0;
        for (int32_t i = 0; i < std::min(count, kMaxExifEntries); ++i) {
            const TExifEntry e = p.ReadEntry();
            switch (e.Tag) {
            // The break leaves only the switch; setting i to count is what ends the loop.
            case 0: i = count; break;
            case 270: ImageDescription = p.Text(e); break;
            case 271: Make = p.Text(e); break;
            case 272: Model = p.Text(e); break;
            case 305: Software = p.Text(e); break;
            case 306: DateTime = p.Text(e); break;
            case 315: Artist = p.Text(e); break;
            case 33432: Copyright = p.Text(e); break;
            case 274:
                Orientation = uint8_t(e.Value);
                OrientationText = Orientation >= 1 && Orientation <= 8
                                      ? kExifOrientationTexts[Orientation - 1]
                                      : u"Unknown";
                break;
            case 282: XResolution = p.Rational(e).first; break;
            case 283: YResolution = p.Rational(e).first; break;
            // Only remembered here, because the entries of this directory are still being read one
            // after another. 0 means that there is no second directory.
            case 34665: subOffset = e.Value; break;
            case 37510:
                // Fills the comment only while it is empty, whereas an entry in the second
                // directory replaces it.
                if (UserComment.empty())
                    UserComment = ExifUserComment(p.Text(e));
                break;
            default: break;
            }
        }
        if (subOffset == 0)
            return;
        r.Seek(base + subOffset);
        // Here a count of 0 really means no entries.
        count = p.ReadWord();
        for (int32_t i = 0; i < std::min(count, kMaxExifEntries); ++i) {
            const TExifEntry e = p.ReadEntry();
            switch (e.Tag) {
            case 0: i = count; break;
            case 33434: ExposureTime = p.Fraction(e) + u" seconds"; break;
            case 33437: FNumber = p.Decimal(e); break;
            case 34850:
                // The value is cut to 8 bits first, and the bound is tested on the result, so the
                // table index stays within 0 to 8.
                ExposureProgram = uint8_t(e.Value);
                ExposureProgramText =
                    ExposureProgram <= 8 ? kExifProgramTexts[ExposureProgram] : u"Unknown";
                break;
            case 34855: ISOSpeed = uint16_t(e.Value); break;
            case 36867: DateTimeOriginal = p.Text(e); break;
            case 36868: DateTimeDigitized = p.Text(e); break;
            case 37122: CompressedBitsPerPixel = p.Decimal(e); break;
            case 37377: ShutterSpeed = p.Shutter(e); break;
            case 37378: Aperture = p.Decimal(e); break;
            case 37381: MaxAperture = p.Decimal(e); break;
            case 37383:
                MeteringMode = uint8_t(e.Value);
                MeteringModeText =
                    MeteringMode <= 7 ? kExifMeteringTexts[MeteringMode] : u"Unknown";
                break;
            case 37384:
                LightSource = uint8_t(e.Value);
                LightSourceText = ExifLightSourceText(LightSource);
                break;
            case 37385:
                Flash = uint8_t(e.Value);
                FlashText = ExifFlashText(Flash);
                break;
            case 37386: FocalLength = p.Fraction(e) + u" mm"; break;
            case 37510: UserComment = ExifUserComment(p.Text(e)); break;
            // The size may be stored as a word or a long; Value is already decoded by type.
            case 40962: PixelWidth = e.Value; break;
            case 40963: PixelHeight = e.Value; break;
            default: break;
            }
        }
    } catch (const TExifStop&) {
        // The data end here: the fields read so far stay.
    }
}

void TExif::ISOText(UnicodeString& text) const
{
    if (!ExifFound)
        return;
    // ISOSpeed is also 0 when the file gives no such entry, so that shows as "Auto" too.
    text = ISOSpeed == 0 ? UnicodeString(u"Auto") : IntToStr(ISOSpeed);
}

}  // namespace kov
