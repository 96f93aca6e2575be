// SysPng - the PNG decoder: chunks, filters, interlacing and gamma, read into memory.
//
// TPNGObject reads a whole PNG file from a stream into chunk objects and a decoded image: 8
// bits per stored sample (16-bit samples keep their high byte), colour samples already passed
// through the file's gamma, a separate alpha plane, the palette and the transparency table.
// The PNG store turns that into a bitmap; nothing else reads it. Reading only: there is no
// writing path. A TPNGObject belongs to the thread that reads it; the chunk-class registry is
// filled by the module's start-up step and only read afterwards, from any thread.
#pragma once
#include "SysDefs.h"
#include "qyExceptions.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace kov {

class TStream;
class TPNGObject;

// Every error of the decoder; the subclasses carry the decoder's fixed texts.
KOV_EXCEPTION(EPngError, TCommonException)
KOV_EXCEPTION(EPNGInvalidFileHeader, EPngError)
KOV_EXCEPTION(EPNGIHDRNotFirst, EPngError)
KOV_EXCEPTION(EPngInvalidIHDR, EPngError)
KOV_EXCEPTION(EPNGSizeExceeds, EPngError)
KOV_EXCEPTION(EPNGUnknownCompression, EPngError)
KOV_EXCEPTION(EPNGUnknownInterlace, EPngError)
KOV_EXCEPTION(EPNGUnknownCriticalChunk, EPngError)
KOV_EXCEPTION(EPNGInvalidPalette, EPngError)
KOV_EXCEPTION(EPNGMissingMultipleIDAT, EPngError)
KOV_EXCEPTION(EPNGZLIBError, EPngError)
KOV_EXCEPTION(EPNGNoImageData, EPngError)
KOV_EXCEPTION(EPngUnexpectedEnd, EPngError)
KOV_EXCEPTION(EPNGHeaderNotPresent, EPngError)

// The largest image the decoder makes buffers for, in pixels: as large as the largest bitmap.
constexpr int64_t kMaxPngPixels = int64_t(1) << 27;
// Ancillary chunks larger than this are passed over instead of being kept in memory.
constexpr uint32_t kMaxPngChunkData = 64u << 20;
// At most this many chunks are kept; ancillary chunks past it are passed over.
constexpr size_t kMaxPngChunks = 4096;
// An inflated zTXt text is cut at this size.
constexpr size_t kMaxPngTextBytes = 1u << 20;

// A chunk as read: its type and data bytes. The base class keeps unknown ancillary chunks raw.
class TChunk {
public:
    explicit TChunk(TPNGObject* owner) : Owner(owner) {}
    virtual ~TChunk() = default;
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    // Reads size data bytes and the CRC (not checked). Data cut short by the end of the
    // stream is kept as far as it arrived; a missing CRC raises EStreamReadError. False stops
    // the reading of the file.
    virtual bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size);

    std::vector<uint8_t> Data;
    uint32_t DataSize = 0;
    TPNGObject* Owner;  // borrowed: the image owns the chunk
    std::string Name;   // the chunk type, as read

protected:
    // The generic read (data, then CRC).
    void ReadData(TStream& stream, uint32_t size);
};

// The image header and the decoded image it holds.
class TChunkIHDR final : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;

    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    uint8_t CompressionMethod = 0;
    uint8_t FilterMethod = 0;
    uint8_t InterlaceMethod = 0;

    // Bits one pixel takes in the pixel buffer: the depth (8 for 16) for grey, palette and
    // grey with alpha; 24 (blue, green, red) for the colour types 2 and 6.
    int32_t StoredBits() const;
    // Bytes of one row of the pixel buffer: ((StoredBits x Width + 31) div 32) x 4.
    size_t RowStride() const { return FRowStride; }
    // Row y of the image, top row 0; y must be below Height.
    uint8_t* Row(uint32_t y) const { return FPixels.Data + size_t(y) * FRowStride; }
    // Row y of the alpha plane (Width bytes); null for colour types other than 4 and 6.
    uint8_t* AlphaRow(uint32_t y) const
    {
        return FAlpha.Data ? FAlpha.Data + size_t(y) * Width : nullptr;
    }
    bool HasAlphaPlane() const { return FAlpha.Data != nullptr; }

    // The palette: 256 entries of blue, green, red, 0, filled by PLTE.
    uint8_t Palette[256][4] = {};

private:
    // A zeroed buffer whose pages are touched only when rows arrive. Large ones are mapped
    // with transparent huge pages: a 60 MB picture then costs tens of page faults, not fifteen
    // thousand.
    struct TZeroedBytes {
        TZeroedBytes() = default;
        TZeroedBytes(const TZeroedBytes&) = delete;
        TZeroedBytes& operator=(const TZeroedBytes&) = delete;
        ~TZeroedBytes() { Release(); }
        void Allocate(size_t size);  // std::bad_alloc when there is no memory
        void Release() noexcept;
        uint8_t* Data = nullptr;
        size_t Mapped = 0;  // bytes mapped; 0 for calloc memory
    };
    size_t FRowStride = 0;
    TZeroedBytes FPixels;
    TZeroedBytes FAlpha;
};

class TChunkIEND final : public TChunk {
public:
    using TChunk::TChunk;
};

// The palette; its entries live in the header's Palette.
class TChunkPLTE final : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
    int32_t Count = 0;
    // Entry index as blue, green, red, 0 (a 32-bit value, blue lowest); EPngError "There is
    // no such palette entry." for an index at or past Count.
    uint32_t Entry(int32_t index) const;
};

class TChunktRNS final : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
    bool SingleTransparent = false;
    uint8_t Alpha[256] = {};
};

class TChunkgAMA final : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
};

// The first image-data chunk decodes the data of every IDAT chunk that follows it directly.
class TChunkIDAT final : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
};

class TChunktIME final : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
    uint16_t Year = 0;
    uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunktEXt : public TChunk {
public:
    using TChunk::TChunk;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
    std::string Keyword;
    std::string Text;
};

class TChunkzTXt final : public TChunktEXt {
public:
    using TChunktEXt::TChunktEXt;
    bool LoadFromStream(TStream& stream, std::string_view name, uint32_t size) override;
};

// A chunk class as a value: its chunk type and how to make one.
struct TChunkClass {
    const char* Name;  // the 4-letter chunk type; empty for the generic class
    TChunk* (*Create)(TPNGObject* owner);
};

// Adds a class to the process-wide list (start-up only).
void RegisterChunkClass(const TChunkClass& cls);
// The first registered class of that chunk type (case matters), else the generic class.
const TChunkClass& ChunkClassFor(std::string_view name);
bool IsGenericChunkClass(const TChunkClass& cls);

// Start-up: registers the chunk classes; the end empties the list.
void InitPngModule();
void FinishPngModule();

class TPNGObject {
public:
    TPNGObject();
    ~TPNGObject();
    TPNGObject(const TPNGObject&) = delete;
    TPNGObject& operator=(const TPNGObject&) = delete;

    // Reads a whole PNG from the stream's position. Raises the EPngError family, or
    // EStreamReadError where a CRC or an image-data chunk's framing is cut off. A failed read
    // keeps the chunks made so far.
    void ReadFromStream(TStream& stream);

    uint32_t Width() const;   // 0 without a header
    uint32_t Height() const;
    bool HasHeader() const;
    // The header chunk; EPNGHeaderNotPresent without one.
    TChunkIHDR& Header() const;

    // The first chunk of exactly class T, else null; owned by this image.
    template <class T>
    T* FindChunk() const
    {
        for (const auto& c : Chunks) {
            const TChunk& chunk = *c;
            if (typeid(chunk) == typeid(T))
                return static_cast<T*>(c.get());
        }
        return nullptr;
    }

    // Row y of the decoded image (top row 0), and of its alpha plane (null without one).
    uint8_t* Row(uint32_t y) const { return Header().Row(y); }
    uint8_t* AlphaRow(uint32_t y) const { return Header().AlphaRow(y); }

    uint8_t InterlaceMethod = 0;
    std::vector<std::unique_ptr<TChunk>> Chunks;  // in file order; item 0 is the header
    uint8_t Gamma[256];  // identity until a gAMA chunk is read
    bool Cut = false;    // the file ended inside the image data: later rows stay zero

private:
    friend class TChunkIDAT;
    bool FIdatRead = false;
};

}  // namespace kov
