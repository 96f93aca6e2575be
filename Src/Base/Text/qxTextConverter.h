// qxTextConverter - the encodings a text reader decodes, and the test of which one a text is in.
//
// A converter pulls bytes through its ReadProc into a 32 KiB buffer and delivers UTF-16 code
// units: UTF-16 little-endian, UTF-16 big-endian and UTF-8. Detection first applies the UTF-16
// test (DetectUnicodeText), then asks the converter classes of the registry in registration
// order. A byte-order mark is delivered as the character U+FEFF, never skipped.
//
// Not a code-page converter: 8-bit text other than UTF-8 is not read here. A converter belongs
// to the one reader it is attached to; the registry may be used from any thread (it locks).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kov {

// How far a reader or converter has come. The UTF-16 units delivered are CharPos + Pending.
struct TReaderState {
    int64_t CharPos = 0;  // units of complete characters delivered
    int64_t BytePos = 0;  // bytes consumed
    int32_t Pending = 0;  // 1 while a high surrogate is out and its low one not yet
};

// Result bits of the UTF-16 test, as Windows' IsTextUnicode reports them.
constexpr uint32_t kTextUnicodeASCII16 = 0x0001;      // every unit is a zero-extended byte
constexpr uint32_t kTextUnicodeStatistics = 0x0002;   // most units have a zero high byte
constexpr uint32_t kTextUnicodeControls = 0x0004;     // CR, LF, tab, blank or U+3000 units
constexpr uint32_t kTextUnicodeSignature = 0x0008;    // the first unit is U+FEFF
constexpr uint32_t kTextUnicodeLEMask = 0x000F;
constexpr uint32_t kTextUnicodeReverseSignature = 0x0080;
constexpr uint32_t kTextUnicodeBEMask = 0x00F0;       // the same four findings, byte-swapped
constexpr uint32_t kTextUnicodeIllegalChars = 0x0100;  // U+FFFF, an embedded U+FFFE, CR LF bytes
constexpr uint32_t kTextUnicodeOddLength = 0x0200;
constexpr uint32_t kTextUnicodeNotUnicodeMask = 0x0F00;

// Tests whether data[start, start + count) (clipped to the data) is UTF-16 text. The result
// holds the little-endian bits (0x000F) or the byte-swapped ones (0x00F0), never both: a
// leading FEFF keeps only the former, a leading FFFE only the latter; without a mark any
// not-Unicode finding gives 0, else the little-endian bits when there are any. When the low
// byte of tests is not 0 the result is masked by tests. Fewer than 2 bytes give 0.
uint32_t DetectUnicodeText(std::span<const uint8_t> data, int32_t start, int32_t count,
                           uint16_t tests);

class TCustomConverter;

// A converter class as detection sees it: one constant record per class.
struct TConverterClass {
    const char* Name;
    // 0: not this encoding, 1: possibly, 2: surely.
    int32_t (*Detect)(std::span<const uint8_t> data, int32_t start, int32_t count);
    TRef<TCustomConverter> (*Create)();
};

// Fills buffer[offset, offset + count) as far as the source goes; returns the bytes read.
using TConverterReadProc =
    std::function<int32_t(std::span<uint8_t> buffer, int32_t offset, int32_t count)>;

class TCommonConverter : public TRefObject {
public:
    int64_t CharPos = 0;
    int64_t BytePos = 0;
    int32_t Pending = 0;
    TConverterReadProc ReadProc;  // empty while detached: the converter reads nothing

    // Empties the buffer, zeroes the state and detaches.
    virtual void Reset() = 0;
    // Called with the bytes detection looked at; the converters here need nothing from them.
    virtual void Prepare(std::span<const uint8_t> data, int32_t start, int32_t count) = 0;
    // Writes units to dest from index count on until count reaches max (cut to dest's size).
    // False when the bytes are not of this encoding (nothing of the bad sequence consumed);
    // true otherwise, also when the text has ended.
    virtual bool ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max) = 0;
    virtual const TConverterClass& GetClass() const = 0;

    TReaderState GetState() const { return {CharPos, BytePos, Pending}; }
    // Takes over a state; the buffered bytes are dropped, as the bytes now come from there.
    virtual void SetState(const TReaderState& state);
};

class TCustomConverter : public TCommonConverter {
public:
    static constexpr int32_t kBufferSize = 32768;

    TCustomConverter();
    void Reset() override;
    void Prepare(std::span<const uint8_t> data, int32_t start, int32_t count) override {}
    void SetState(const TReaderState& state) override;
    // Moves the unread bytes to the front and reads more behind them; the bytes read.
    virtual int32_t Refill();

protected:
    std::unique_ptr<uint8_t[]> Buffer;
    int32_t BufPos = 0;
    int32_t BufSize = 0;
};

// UTF-16, least significant byte first.
class TUnicodeConverter : public TCustomConverter {
public:
    static const TConverterClass ClassInfo;  // Detect: 2 when the UTF-16 test finds LE text
    bool ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max) override;
    const TConverterClass& GetClass() const override { return ClassInfo; }
};

// UTF-16, most significant byte first.
class TBEConverter : public TCustomConverter {
public:
    static const TConverterClass ClassInfo;  // Detect: 2 when the UTF-16 test finds BE text
    bool ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max) override;
    const TConverterClass& GetClass() const override { return ClassInfo; }
};

// UTF-8, the system's form (three-byte surrogates) and four-byte sequences alike.
class TUTF8Converter : public TCustomConverter {
public:
    // Detect: 2 for a mark EF BB BF or valid text with multi-byte sequences, 1 for ASCII
    // only, 0 for invalid sequences or control bytes making up 0.5 % or more.
    static const TConverterClass ClassInfo;
    bool ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max) override;
    const TConverterClass& GetClass() const override { return ClassInfo; }
};

// The converter classes that take part in detection, in registration order.
class TRegisterConverter : public TRefObject {
public:
    // Leaves the class out of detection; its index, -1 when it is not registered or already
    // left out.
    virtual int32_t Exclude(const TConverterClass& cls);
    // Takes the last entry of the class back in; its index or -1.
    virtual int32_t Include(const TConverterClass& cls);
    virtual void IncludeAll();

    // The last entry of the class, -1 when there is none or it is left out.
    int32_t IndexOf(const TConverterClass& cls) const;
    // The new entry's index, -1 when IndexOf finds the class.
    int32_t Add(const TConverterClass& cls);
    int32_t Count() const;

    // The classes detection asks now, in order, leaving out skip.
    std::vector<const TConverterClass*> Included(const TConverterClass* skip) const;

private:
    int32_t IndexOfLocked(const TConverterClass& cls) const;
    mutable std::mutex FLock;
    std::vector<const TConverterClass*> FItems;
    std::vector<uint8_t> FExcluded;  // 1 while the entry is left out of detection
};

// The registry; created by the first registration, null before it and after the module ends.
TRegisterConverter* TextConverterRegistry();
// Registers a class for detection; its index, -1 when it is registered already.
int32_t RegisterTextConverter(const TConverterClass& cls);

// A new converter for the encoding the bytes show (Prepare already called), or an empty
// handle: the UTF-16 test first, then every included registered class but skip in order (the
// first sure answer wins, else the first possible one).
TRef<TCustomConverter> DetectConverter(std::span<const uint8_t> data, int32_t start,
                                       int32_t count, const TConverterClass* skip = nullptr);

// Module start-up (registers the UTF-8 converter) and end (frees the registry).
void InitTextConverterModule();
void FinishTextConverterModule();

}  // namespace kov
