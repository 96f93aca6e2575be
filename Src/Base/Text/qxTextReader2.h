// qxTextReader2 - the characters of a byte stream as UTF-16, whatever its encoding.
//
// A reader detects the encoding from the first 512 bytes, attaches a converter for it and
// delivers UTF-16 code units in chunks, keeping a position in characters and in bytes. When
// the converter meets bytes it cannot decode, the encoding is detected again from there and
// another converter goes on; when none fits, the text ends at that byte. A byte-order mark is
// delivered as U+FEFF. Used by parsers that pull text (the XML reader). One thread at a time;
// the reader owns its converter, the stream stays the caller's.
#pragma once
#include "SysObj.h"
#include "qxTextConverter.h"
#include <cstdint>
#include <functional>
#include <span>

namespace kov {

class TStream;

// Called after every read from the stream: the stream, its position and its size.
using TReaderProgressEvent = std::function<void(TStream* stream, int64_t position, int64_t size)>;

class TCustomReader : public TRefObject {
public:
    // Position of the next character to deliver.
    int64_t CharPos = 0;
    int64_t BytePos = 0;
    int32_t Pending = 0;
    TReaderProgressEvent OnProgress;  // empty: none
    TRef<TCustomConverter> Converter;  // empty before SetConverter and after the text ended

    // Takes over a state: the reader, its converter and the source go there.
    virtual void SetState(const TReaderState& state) = 0;
    // Detaches and drops the converter; the state goes to zero.
    virtual void Close();
    // Goes to a position in UTF-16 units by reading from the start or from here; false (and
    // the position unchanged) when the text does not reach it or there is no converter.
    virtual bool Seek(int64_t charPos) = 0;
    // Writes units to dest from index count on until count reaches max or the text ends;
    // detects again where the converter fails. False only when the converter chosen then
    // fails at once too. Without a converter nothing is delivered and the result is true.
    virtual bool ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max);
    // Reads bytes of the source into buffer[offset, offset + count); the bytes read.
    virtual int32_t ReadBytes(std::span<uint8_t> buffer, int32_t offset, int32_t count) = 0;
    // A converter for the bytes from the source's position on, or an empty handle; skip is a
    // class left out (the one that just failed there).
    virtual TRef<TCustomConverter> Detect(const TConverterClass* skip = nullptr) = 0;

    // Drops the previous converter; attaches the given one at state. False for none.
    bool SetConverter(TRef<TCustomConverter> converter, const TReaderState& state);
    TReaderState GetState() const { return {CharPos, BytePos, Pending}; }

    void Dispose() override;
};

class TStreamReader : public TCustomReader {
public:
    TStream* Stream = nullptr;  // not owned; must live while the reader reads it

    // Closes, then keeps stream. Byte positions are the stream's own offsets: detection looks
    // at the bytes from its current position, the zero state reads from offset 0.
    void Open(TStream* stream);

    void SetState(const TReaderState& state) override;
    void Close() override;
    bool Seek(int64_t charPos) override;
    int32_t ReadBytes(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    TRef<TCustomConverter> Detect(const TConverterClass* skip = nullptr) override;
};

}  // namespace kov
