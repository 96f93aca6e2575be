// qxTextScanner2 - text files of any size read line by line without loading them.
//
// A scanner keeps a window of 32 KiB of a stream and moves a byte position through it in the
// stream's own encoding: it skips over characters of sets (only characters below 0x80 can
// match) and converts any byte range to UTF-16 on demand. TAnsiScanner reads the process's
// 8-bit text (UTF-8), TUTF8Scanner UTF-8 with a mark, TUTF16Scanner UTF-16 of either byte
// order; DetectTextScanner picks one from the byte-order mark. Positions are stream offsets.
// Conversion failures are reported through HasError and ErrorText, never raised. One thread at
// a time; a scanner frees its stream only when it owns it.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kov {

class TStream;
struct TCharSet;

// The longest range GetText and GetUTF8Text convert at once; longer ones fail (a line of a
// damaged or hostile file must not allocate without bound).
constexpr int64_t kMaxScannerTextBytes = 64 * 1024 * 1024;

class TTextScanner : public TRefObject {
public:
    // Nothing is read until the first operation; call Reset before the first scan.
    TTextScanner(TStream* stream, bool ownsStream, int64_t bomLength);

    TStream* Stream;
    bool OwnsStream;
    int64_t BomLength;  // bytes of the byte-order mark; the text starts there
    bool AtEnd = false;     // the last refill found no more bytes
    bool HasError = false;  // a conversion failed (stays set until Reset)
    UnicodeString ErrorText;

    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t pos) = 0;
    // Clears HasError and loads the window at the first byte after the mark.
    virtual void Reset() = 0;
    // Moves on to the first character in (SkipUntil) or not in (SkipWhile) the set; true when
    // it stopped on one, false at the end of the text.
    virtual bool SkipUntil(const TCharSet& set) = 0;
    virtual bool SkipWhile(const TCharSet& set) = 0;
    // The bytes [start, start + count) as UTF-16.
    virtual bool GetText(int64_t start, int64_t count, UnicodeString& s) = 0;
    // The same range as UTF-8 (the system's form).
    virtual bool GetUTF8Text(int64_t start, int64_t count, std::string& s8);
    // The character at the position when below 0x80; 0 at the end of the text.
    virtual uint8_t CurrentChar() = 0;
    // Moves by n bytes; false (and the position kept) when the text ends before.
    virtual bool Skip(int64_t n);
    // Converts data[offset, offset + count) in the scanner's encoding.
    virtual bool DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                            UnicodeString& s) = 0;

    void Dispose() override;
};

class TBufferedScanner : public TTextScanner {
public:
    static constexpr int32_t kBufferSize = 32768;
    using TTextScanner::TTextScanner;

    int64_t BufferStart = 0;  // stream offset of the first buffered byte
    std::unique_ptr<uint8_t[]> Buffer;  // allocated at the first refill
    int32_t BufferSize = 0;
    int32_t BufferPos = 0;

    int64_t GetPosition() override { return BufferStart + BufferPos; }
    void SetPosition(int64_t pos) override;
    void Reset() override;
    bool GetText(int64_t start, int64_t count, UnicodeString& s) override;

protected:
    // Loads the window at pos (not before the text's start; back to the stream's end when it
    // ends earlier); true when bytes were read.
    bool FillBuffer(int64_t pos);
    // Refills from the position when it has reached the end of the window; false at the end.
    bool EnsureByte();
};

// The process's 8-bit text (UTF-8 here; bytes that are no UTF-8 become U+FFFD).
class TAnsiScanner : public TBufferedScanner {
public:
    using TBufferedScanner::TBufferedScanner;
    bool SkipUntil(const TCharSet& set) override;
    bool SkipWhile(const TCharSet& set) override;
    uint8_t CurrentChar() override;
    bool DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                    UnicodeString& s) override;
};

// UTF-8. A damaged byte sets HasError with ".GetText: Invalid Input Data Char", a range that
// ends inside a sequence ".GetText: Not Enought Data for Text Conversion" (after the class name).
class TUTF8Scanner : public TAnsiScanner {
public:
    using TAnsiScanner::TAnsiScanner;
    // The stream's own bytes, unchanged.
    bool GetUTF8Text(int64_t start, int64_t count, std::string& s8) override;
    bool DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                    UnicodeString& s) override;
};

// UTF-16. An odd byte count sets ErrorText to ".GetText: Invalid Text Conversion Len" (after
// the class name) but leaves HasError alone.
class TUTF16Scanner : public TBufferedScanner {
public:
    TUTF16Scanner(TStream* stream, bool ownsStream, int64_t bomLength, bool bigEndian);
    bool BigEndian;

    bool SkipUntil(const TCharSet& set) override;
    bool SkipWhile(const TCharSet& set) override;
    uint8_t CurrentChar() override;
    bool DecodeText(std::span<const uint8_t> data, int32_t offset, int32_t count,
                    UnicodeString& s) override;

private:
    // Makes sure two bytes are buffered at the position; false at the end of the text.
    bool EnsureUnit();
    char16_t UnitAt(int32_t i) const;
};

// A scanner for stream (DetectTextScanner); empty for no stream. With ownsStream the scanner
// (or, when none is made, this function) takes over the caller's reference to the stream.
TRef<TTextScanner> OpenTextScanner(TStream* stream, bool ownsStream);
// Chooses by the byte-order mark: EF BB BF UTF-8, FF FE UTF-16 LE, FE FF UTF-16 BE, else
// TAnsiScanner.
TRef<TTextScanner> DetectTextScanner(TStream* stream, bool ownsStream);
// The next line: its start and length in bytes (without the break: CR LF and LF CR are one
// break, CR CR and LF LF two); false at the end of the text or while HasError is set.
bool ReadLine(TTextScanner& scanner, int64_t& lineStart, int64_t& lineLength);

}  // namespace kov
