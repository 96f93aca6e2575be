// qxTextScanner2 - text files of any size read line by line without loading them.
#include "qxTextScanner2.h"
#include "qxUnicodeConverter.h"
#include "qxStream.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <vector>

namespace kov {

namespace {

// Finds lines and character runs in a stream through one buffered window, and decodes a range only
// when its text is asked for. ReadLine drives SkipUntil, CurrentChar and Skip, which move
// BufferPos and call FillBuffer when the window runs out; GetText then turns a start and a byte
// count into UTF-16 through the scanner's DecodeText. Positions and lengths are byte offsets in
// the stream, mark included. FillBuffer sets the stream position before it reads, so GetText may
// move the stream between two scanning steps.
constexpr uint32_t kScannerUTF8CodePage = 65001;  // the process's 8-bit text
constexpr int32_t kScannerShortRead = 1025;       // ranges read through the stack buffer

UnicodeString ScannerErrorText(const TTextScanner& scanner, const char* what)
{
    const std::string text = scanner.ClassName() + what;
    return UnicodeString(text.begin(), text.end());
}

}  // namespace

// ---- TTextScanner -----------------------------------------------------------------------

TTextScanner::TTextScanner(TStream* stream, bool ownsStream, int64_t bomLength)
    : Stream(stream), OwnsStream(ownsStream), BomLength(bomLength)
{
}

// Goes through UTF-16 and back; s8 is filled from whatever GetText left in its string, also when
// the result is false.
bool TTextScanner::GetUTF8Text(int64_t start, int64_t count, std::string& s8)
{
    UnicodeString s;
    const bool ok = GetText(start, count, s);
    s8 = UnicodeToUTF8(s);
    return ok;
}

bool TTextScanner::Skip(int64_t n)
{
    const int64_t old = GetPosition();
    SetPosition(old + n);
    // SetPosition clamps a target outside the text, so a position other than the one asked for
    // means the step was too long, and the old one is restored.
    if (GetPosition() == old + n)
        return true;
    SetPosition(old);
    return false;
}

void TTextScanner::Dispose()
{
    TStream* stream = Stream;
    Stream = nullptr;
    if (OwnsStream)
        Free(stream);
    TRefObject::Dispose();
}

// ---- TBufferedScanner -------------------------------------------------------------------

bool TBufferedScanner::FillBuffer(int64_t pos)
{
    BufferPos = 0;
    // The window starts no earlier than the end of the mark: with a 3-byte mark, position 0
    // becomes 3. A position past the end becomes the size, which reads nothing and sets AtEnd.
    BufferStart = pos > BomLength ? pos : BomLength;
    if (!Buffer)
        Buffer = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    BufferSize = 0;
    if (Stream) {
        const int64_t size = Stream->GetSize();
        if (size >= 0 && BufferStart > size)
            BufferStart = size > BomLength ? size : BomLength;
        Stream->SetPosition(BufferStart);
        const int32_t n = Stream->Read(std::span<uint8_t>(Buffer.get(), kBufferSize), 0, kBufferSize);
        BufferSize = n > 0 ? n : 0;
    }
    AtEnd = BufferSize == 0;
    return BufferSize > 0;
}

bool TBufferedScanner::EnsureByte()
{
    if (BufferPos < BufferSize)
        return true;
    return FillBuffer(BufferStart + BufferPos);
}

void TBufferedScanner::SetPosition(int64_t pos)
{
    // The position just behind the window counts as outside. The refill it causes sets AtEnd when
    // no bytes follow, so a final line break does not lead ReadLine to one more empty line.
    if (pos >= BufferStart && pos < BufferStart + BufferSize)
        BufferPos = int32_t(pos - BufferStart);
    else
        FillBuffer(pos);
}

void TBufferedScanner::Reset()
{
    HasError = false;
    FillBuffer(BomLength);
}

bool TBufferedScanner::GetText(int64_t start, int64_t count, UnicodeString& s)
{
    if (count <= 0)
        return DecodeText({}, 0, 0, s);
    if (count > kMaxScannerTextBytes) {
        s.clear();
        // Only ErrorText is set here, not HasError, so ReadLine can still go on.
        ErrorText = ScannerErrorText(*this, ".GetText: Text Too Long");
        return false;
    }
    // A range wholly inside the window is decoded in place; one that is only partly inside is read
    // again from the stream in full.
    if (Buffer && start >= BufferStart && start + count <= BufferStart + BufferSize)
        return DecodeText(std::span<const uint8_t>(Buffer.get(), size_t(BufferSize)),
                          int32_t(start - BufferStart), int32_t(count), s);
    if (!Stream)
        return DecodeText({}, 0, 0, s);
    Stream->SetPosition(start);
    if (count <= kScannerShortRead) {
        uint8_t bytes[kScannerShortRead];
        int32_t n = Stream->Read(std::span<uint8_t>(bytes), 0, int32_t(count));
        if (n < 0)
            n = 0;
        // Near the end of the stream n may be less than count; the bytes that came are decoded as
        // the whole range.
        return DecodeText(std::span<const uint8_t>(bytes, size_t(n)), 0, n, s);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    int32_t n = Stream->Read(std::span<uint8_t>(bytes), 0, int32_t(count));
    if (n < 0)
        n = 0;
    return DecodeText(std::span<const uint8_t>(bytes.data(), size_t(n)), 0, n, s);
}

// ---- TAnsiScanner and TUTF8Scanner ------------------------------------------------------

bool TAnsiScanner::SkipUntil(const TCharSet& set)
{
    if (AtEnd)
        return false;
    for (;;) {
        if (!EnsureByte())
            return false;
        const uint8_t* b = Buffer.get();
        // In UTF-8 the bytes of a multi-byte character are all 0x80 or higher, so testing single
        // bytes below 0x80 cannot match in the middle of a character.
        for (int32_t i = BufferPos; i < BufferSize; ++i)
            if (b[i] < 0x80 && set.HasByte(b[i])) {
                BufferPos = i;
                return true;
            }
        BufferPos = BufferSize;
    }
}

bool TAnsiScanner::SkipWhile(const TCharSet& set)
{
    if (AtEnd)
        return false;
    for (;;) {
        if (!EnsureByte())
            return false;
        const uint8_t* b = Buffer.get();
        // A byte of 0x80 or higher ends the run whatever the set holds. False means that the text
        // ended inside the run.
        for (int32_t i = BufferPos; i < BufferSize; ++i)
            if (b[i] >= 0x80 || !set.HasByte(b[i])) {
                BufferPos = i;
                return true;
            }
        BufferPos = BufferSize;
    }
}

uint8_t TAnsiScanner::CurrentChar()
{
    // The end gives 0, as a zero byte in the text does; AtEnd tells them apart.
    if (!EnsureByte())
        return 0;
    return Buffer[size_t(BufferPos)];
}

bool TAnsiScanner::DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                              UnicodeString& s)
{
    if (count < 1) {
        s.clear();
        return true;
    }
    s = CodePageToUnicode(data, offset, count, kScannerUTF8CodePage);
    return true;
}

// Copies the bytes without decoding, so invalid sequences pass through unreported. The count is
// first cut to what the stream holds: with 100 bytes, start 90 and count 50 it becomes 10, and
// reading those 10 is success.
bool TUTF8Scanner::GetUTF8Text(int64_t start, int64_t count, std::string& s8)
{
    s8.clear();
    if (!Stream || count <= 0)
        return count <= 0;
    const int64_t size = Stream->GetSize();
    if (size >= 0 && count > size - start)
        count = size - start > 0 ? size - start : 0;
    if (count > kMaxScannerTextBytes) {
        ErrorText = ScannerErrorText(*this, ".GetText: Text Too Long");
        return false;
    }
    if (count <= 0)
        return true;
    Stream->SetPosition(start);
    s8.resize(size_t(count));
    const int32_t n = Stream->Read(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(s8.data()), s8.size()), 0, int32_t(count));
    s8.resize(size_t(n > 0 ? n : 0));
    return n == count;
}

bool TUTF8Scanner::DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                              UnicodeString& s)
{
    if (count < 1) {
        s.clear();
        return true;
    }
    int32_t pos = offset;
    const int32_t end = offset + count;
    const bool ok = DecodeUTF8Part(data, pos, end, s);
    // Decoding that succeeds but stops before end means the range cuts a character in two. Either
    // failure sets HasError, which makes ReadLine return false until Reset.
    if (ok && pos == end)
        return true;
    HasError = true;
    ErrorText = ScannerErrorText(*this, ok ? ".GetText: Not Enought Data for Text Conversion"
                                           : ".GetText: Invalid Input Data Char");
    return false;
}

// ---- TUTF16Scanner ----------------------------------------------------------------------

TUTF16Scanner::TUTF16Scanner(TStream* stream, bool ownsStream, int64_t bomLength, bool bigEndian)
    : TBufferedScanner(stream, ownsStream, bomLength), BigEndian(bigEndian)
{
}

char16_t TUTF16Scanner::UnitAt(int32_t i) const
{
    // Needs i + 1 < BufferSize. The bytes 0D 00 give U+000D in little-endian order and U+0D00 in
    // big-endian.
    const uint8_t* b = Buffer.get() + i;
    return BigEndian ? char16_t(b[0] << 8 | b[1]) : char16_t(b[0] | b[1] << 8);
}

bool TUTF16Scanner::EnsureUnit()
{
    if (BufferSize - BufferPos >= 2)
        return true;
    // One byte may be left when a unit straddles the window's end; refilling from that byte's
    // position brings both halves together.
    FillBuffer(BufferStart + BufferPos);
    if (BufferSize - BufferPos >= 2)
        return true;
    AtEnd = true;  // a single byte left at the end is no character
    return false;
}

bool TUTF16Scanner::SkipUntil(const TCharSet& set)
{
    if (AtEnd)
        return false;
    for (;;) {
        if (!EnsureUnit())
            return false;
        while (BufferPos + 1 < BufferSize) {
            const char16_t u = UnitAt(BufferPos);
            // The range test has to come before the cast: U+010A cut to a byte is 0x0A and would
            // pass for a line feed.
            if (u < 0x80 && set.HasByte(uint8_t(u)))
                return true;
            BufferPos += 2;
        }
    }
}

bool TUTF16Scanner::SkipWhile(const TCharSet& set)
{
    if (AtEnd)
        return false;
    for (;;) {
        if (!EnsureUnit())
            return false;
        while (BufferPos + 1 < BufferSize) {
            const char16_t u = UnitAt(BufferPos);
            if (u >= 0x80 || !set.HasByte(uint8_t(u)))
                return true;
            BufferPos += 2;
        }
    }
}

uint8_t TUTF16Scanner::CurrentChar()
{
    if (!EnsureUnit())
        return 0;
    const char16_t u = UnitAt(BufferPos);
    // 255 stands for every unit from U+0080 up, so none of them is mistaken for an ASCII
    // character.
    return u < 0x80 ? uint8_t(u) : 255;
}

bool TUTF16Scanner::DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                               UnicodeString& s)
{
    s.clear();
    if (count < 1)
        return true;
    // This also catches a read that ended on half a unit. Surrogates are copied unit by unit
    // without checking that they pair.
    if (count & 1) {
        ErrorText = ScannerErrorText(*this, ".GetText: Invalid Text Conversion Len");
        return false;
    }
    if (offset < 0 || offset + int64_t(count) > int64_t(data.size()))
        return false;
    const uint8_t* b = data.data() + offset;
    s.resize(size_t(count / 2));
    for (int32_t i = 0; i < count / 2; ++i)
        s[size_t(i)] = BigEndian ? char16_t(b[2 * i] << 8 | b[2 * i + 1])
                                 : char16_t(b[2 * i] | b[2 * i + 1] << 8);
    return true;
}

// ---- Routines ---------------------------------------------------------------------------

TRef<TTextScanner> OpenTextScanner(TStream* stream, bool ownsStream)
{
    if (!stream)
        return {};
    TRef<TTextScanner> scanner = DetectTextScanner(stream, ownsStream);
    // An owned stream is freed even when no scanner results, so the caller must not free it in
    // either case.
    if (!scanner && ownsStream)
        Free(stream);
    return scanner;
}

TRef<TTextScanner> DetectTextScanner(TStream* stream, bool ownsStream)
{
    uint8_t mark[3] = {};
    int32_t n = 0;
    if (stream) {
        stream->SetPosition(0);
        n = stream->Read(std::span<uint8_t>(mark), 0, 3);
    }
    // The count is tested with the bytes because a short stream leaves zeros in mark. Without a
    // known mark the text is scanned as 8-bit.
    if (n >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
        return New<TUTF8Scanner>(stream, ownsStream, 3);
    if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE)
        return New<TUTF16Scanner>(stream, ownsStream, 2, false);
    if (n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF)
        return New<TUTF16Scanner>(stream, ownsStream, 2, true);
    return New<TAnsiScanner>(stream, ownsStream, 0);
}

bool ReadLine(TTextScanner& scanner, int64_t& lineStart, int64_t& lineLength)
{
    static constexpr TCharSet kLineBreaks("\r\n");
    if (scanner.AtEnd || scanner.HasError)
        return false;
    const int64_t unit = dynamic_cast<TUTF16Scanner*>(&scanner) ? 2 : 1;
    lineStart = scanner.GetPosition();
    if (scanner.SkipUntil(kLineBreaks)) {
        lineLength = scanner.GetPosition() - lineStart;
        const uint8_t first = scanner.CurrentChar();
        scanner.Skip(unit);
        const uint8_t next = scanner.CurrentChar();
        // Two different break characters count as one break, two equal ones as two. In 8-bit
        // "a\r\n\r\nb" the first line is start 0, length 1, and the second start 3, length 0.
        if ((next == 13 || next == 10) && next != first)
            scanner.Skip(unit);
    } else {
        // The last line has no break; the failed search left the position at the end of the text,
        // so the difference is its length.
        lineLength = scanner.GetPosition() - lineStart;
    }
    return true;
}

}  // namespace kov
