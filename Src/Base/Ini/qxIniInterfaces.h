// qxIniInterfaces - buffered UTF-8 text savers, and the writers they serve.
//
// A saver collects text in a buffer: UTF-16 text is encoded straight into it, bytes are copied
// in pieces, indentation comes from a fixed block of spaces. TStreamTextSaver hands full
// buffers to a stream; TBytesTextSaver keeps everything in memory. Not a text reader and not a
// formatter: the INI writers (qxIni) decide what goes where. A saver belongs to one thread for
// the time of one write; the caller owns it (New<>) and frees it, which finishes it.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kov {

class TStream;
class TTextSaver;

// Anything that can write itself as text.
class TTextWriter : public TRefObject {
public:
    // Writes the whole node through the saver; raises what the saver raises.
    virtual void Write(TTextSaver* saver) = 0;
};

// A buffered UTF-8 sink. Buffer[0, Pos) holds the bytes not yet flushed; Capacity is the
// buffer's size. Every write raises what FlushBuffer raises.
class TTextSaver : public TRefObject {
public:
    // Finishes the saver. Errors raised by finishing here are dropped: call Finish first to
    // learn about them.
    void Dispose() override;
    // Makes room: hands the buffered bytes on, or grows the buffer. Afterwards Pos < Capacity.
    virtual void FlushBuffer() = 0;
    // Completes the output (the stream saver flushes). Safe to call more than once.
    virtual void Finish();
    // writer->Write(this).
    virtual void Write(TTextWriter* writer);
    // The UTF-8 byte-order mark EF BB BF.
    virtual void WriteBOM();
    // n spaces (nothing for n <= 0).
    virtual void WriteIndent(int32_t n);
    // count characters of text from 1-based start (below 1 counts as 1; count cut to the text),
    // in the system's UTF-8.
    virtual void WriteText(const UnicodeString& text, int32_t start = 1, int32_t count = kWholeRest);
    // The whole text, then a line break.
    virtual void WriteLine(const UnicodeString& text);
    // CR LF.
    virtual void NewLine();
    // data[start, start + count), clipped to the span.
    virtual void WriteBytes(std::span<const uint8_t> data, int32_t start = 0,
                            int32_t count = kWholeRest);

    int32_t Pos() const { return FPos; }
    int32_t Capacity() const { return FCapacity; }

    // For the INI writers: when this saver writes bytes as they are (no escaping) and n bytes
    // fit the buffer, a place for exactly n bytes that the caller fills at once; else null and
    // the caller goes through the virtual writes.
    uint8_t* ReservePlain(int32_t n)
    {
        if (!FPlain || n > FCapacity - FPos)
            return nullptr;
        uint8_t* p = FBuffer + FPos;
        FPos += n;
        return p;
    }

protected:
    // plain: WriteText, WriteBytes and NewLine keep their base behaviour.
    explicit TTextSaver(bool plain) : FPlain(plain) {}
    // The subclass's storage; the base only fills it.
    void SetBuffer(uint8_t* buffer, int32_t capacity)
    {
        FBuffer = buffer;
        FCapacity = capacity;
    }
    uint8_t* FBuffer = nullptr;
    int32_t FPos = 0;
    int32_t FCapacity = 0;

private:
    const bool FPlain;
};

// Hands the text to a stream in blocks of 32768 bytes.
class TStreamTextSaver : public TTextSaver {
public:
    static constexpr int32_t kBlockSize = 32768;
    // ownsStream is kept only with a stream; the saver frees an owned stream when finished.
    TStreamTextSaver(TStream* stream, bool ownsStream);
    void Dispose() override;
    // Writes the buffered bytes; raises EStreamWriteError when the stream takes fewer.
    void FlushBuffer() override;
    // Flushes, frees an owned stream and forgets the stream.
    void Finish() override;

private:
    TStream* FStream;
    bool FOwnsStream;
    std::vector<uint8_t> FStorage;
};

// Collects the text in memory: the buffer grows to 4096 bytes, then doubles.
class TBytesTextSaver : public TTextSaver {
public:
    TBytesTextSaver() : TTextSaver(true) {}
    void FlushBuffer() override;
    // Cuts the buffer to the bytes written; Pos and Capacity become 0.
    void Finish() override;
    // The bytes written so far (after Finish: all of them), copied.
    TByteString Text() const;

protected:
    explicit TBytesTextSaver(bool plain) : TTextSaver(plain) {}

private:
    std::vector<uint8_t> FStorage;
    int32_t FTextLength = 0;  // after Finish
};

}  // namespace kov
