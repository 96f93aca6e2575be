// SysPixelConvert - converters between any two pixel formats, a row of pixels at a time.
//
// GetConverter finds the converter for a pair of registry formats, making it on first use: a
// block move for one format to itself, a byte shuffler when every channel of both formats is
// 8 bits wide, a bit-field repacker otherwise. Hand-written converters for frequent pairs are
// registered at start-up, before anyone asks. Converters are kept in their source format's
// list and live as long as it (until the imaging modules finish): the pointers handed out are
// borrowed, never freed by callers. Lookups take no lock; any thread may convert.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxColors.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TPixelConverter : public TRefObject {
public:
    // Convert count pixels from src, starting at byte srcOffset, into dst starting at element
    // dstIndex. Both ranges must lie inside the spans (assertion failures otherwise).
    virtual void Convert8(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                          int32_t srcOffset, int32_t count) = 0;
    virtual void Convert16(std::span<uint16_t> dst, std::span<const uint8_t> src,
                           int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
    virtual void Convert24(std::span<TFColor> dst, std::span<const uint8_t> src,
                           int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
    virtual void Convert32(std::span<TFColorA> dst, std::span<const uint8_t> src,
                           int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
    virtual void Convert64(std::span<uint64_t> dst, std::span<const uint8_t> src,
                           int32_t dstIndex, int32_t srcOffset, int32_t count) = 0;
};

// A converter bound to one pair of formats.
class TConvertOperator : public TPixelConverter {
public:
    TPixelFormat* DestFormat = nullptr;    // null until bound
    TPixelFormat* SourceFormat = nullptr;  // null until bound
    TConvertOperator* Next = nullptr;      // next converter of the source format's list
    int32_t ChainDepth = 0;                // converters after this one in the list

    void Convert8(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                  int32_t srcOffset, int32_t count) override;
    void Convert16(std::span<uint16_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                   int32_t srcOffset, int32_t count) override;
    void Convert24(std::span<TFColor> dst, std::span<const uint8_t> src, int32_t dstIndex,
                   int32_t srcOffset, int32_t count) override;
    void Convert32(std::span<TFColorA> dst, std::span<const uint8_t> src, int32_t dstIndex,
                   int32_t srcOffset, int32_t count) override;
    void Convert64(std::span<uint64_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                   int32_t srcOffset, int32_t count) override;

    // Converts count pixels from src into dst. Raw rows: the caller guarantees room for count
    // pixels of each format. dst may equal src when both formats have the same pixel size.
    virtual void Convert(void* dst, const void* src, int32_t count) = 0;

    // Called once when bound, before anyone else can see it.
    virtual void Bound() {}

private:
    void CheckedConvert(void* dst, size_t dstBytes, size_t dstIndexBytes,
                        std::span<const uint8_t> src, int32_t srcOffset, int32_t count);
};

class TDirectConvertor final : public TConvertOperator {
public:
    explicit TDirectConvertor(int32_t bytesPerPixel) : BytesPerPixel(bytesPerPixel) {}
    void Convert(void* dst, const void* src, int32_t count) override;
    int32_t BytesPerPixel;
};

// How a byte shuffler moves bytes: mapped pairs, constant bytes, pixel strides.
struct TConvertByte {
    std::vector<int32_t> SourceIndex, DestIndex;  // mapped channels
    int32_t MappedCount = 0;
    std::vector<int32_t> ConstIndex, ConstValue;  // destination bytes of constant channels
    int32_t ConstCount = 0;
    int32_t SourceChannels = 0, DestChannels = 0;  // the strides in bytes
};

class TByteConvertor final : public TConvertOperator {
public:
    TByteConvertor(TCommonPixelFormat* source, TCommonPixelFormat* dest);
    void Convert(void* dst, const void* src, int32_t count) override;
    TConvertByte Table;

private:
    // 4-byte to 4-byte pixels move as 32-bit words: each group of bytes that moves by the same
    // distance is one mask and one shift.
    int32_t FWordGroups = 0;
    uint32_t FWordMask[4] = {};
    int32_t FWordShift[4] = {};  // positive: left, negative: right
    uint32_t FWordConst = 0;
};

// Bit-field repacking through lookup tables.
struct TBitConvert {
    std::vector<TPixValue> SourceChannels, DestChannels;
    int32_t SourceStride = 0, DestStride = 0;  // bytes
    int32_t TableIndex[5] = {-1, -1, -1, -1, -1};  // per kind; -1: none
    uint32_t Constant[5] = {};                     // per kind
    std::vector<uint32_t> Lookup;                  // every kind's table, one after the other
};

class TBitConvertor final : public TConvertOperator {
public:
    TBitConvertor(TCommonPixelFormat* source, TCommonPixelFormat* dest);
    void Convert(void* dst, const void* src, int32_t count) override;
    TBitConvert Table;

private:
    struct TSourceField {
        int32_t Shift = 0;
        uint64_t Mask = 0;
        int32_t Bits = 0;
        bool Present = false;
    };
    struct TDestField {
        int32_t Shift = 0;
        uint64_t Mask = 0;
        uint8_t Kind = 0;
    };
    TSourceField FSource[5];         // per kind: the later channel of the kind
    std::vector<TDestField> FDest;  // per destination channel
    int32_t FDestKindBits[5] = {};  // per kind: the later destination channel's width
};

// Grey or alpha bytes into colour pixels: three equal bytes, or a 16-bit colour pixel.
class TAYtoRGBConvertor final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
    void Bound() override;

private:
    int32_t FDestBytes = 3;
    std::vector<uint16_t> FPacked;  // 16-bit destinations: the pixel of each grey value
};

class TRGBToRGBA final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
};
class TRGBAToRGB final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
};
class TR5G6B5ToBGR8 final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
};
class TX1R5G5B5ToBGR8 final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
};
// Straight to premultiplied alpha: alpha 255 unchanged, 0 all zero, else (c x a) shr 8.
class TBGRAToPremulBGRA final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
};
// Premultiplied to straight alpha: alpha 0 and 255 unchanged, else (c x (65280 div a)) shr 8,
// at most 255.
class TPremulBGRAToBGRA final : public TConvertOperator {
public:
    void Convert(void* dst, const void* src, int32_t count) override;
};

// The converter from source to dest, made when missing; null when either is null. Throws
// EPixelFormatError for a pair no converter can handle (bit fields in pixels wider than
// 64 bits). The result is borrowed for the rest of the run.
TConvertOperator* GetConverter(TPixelFormat* dest, TPixelFormat* source);
// Binds a new converter to the pair and puts it in front of the source's list, so it is found
// before any other for the pair. Takes over the reference.
void RegisterConverter(TPixelFormat* dest, TPixelFormat* source,
                       TRef<TConvertOperator> converter);

// Start-up step: fills the shared formats and registers the hand-written converters. End: frees every format and converter.
void InitPixelConvertModule();
void FinishPixelConvertModule();

}  // namespace kov
