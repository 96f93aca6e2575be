// VumExifJpegUtils - walks the marker segments of a JPEG stream and Photoshop resource blocks.
//
// The parser hands out the segments whose markers the caller asked for, with their offsets
// and payloads, without decoding the picture; it can find the end-of-image marker behind the
// compressed data. APP13 segments written by image editors hold Photoshop image resource
// blocks, which an enumerator lists; a block of type 0x0404 may hold IPTC-IIM data. Metadata
// readers use it. Objects belong to one thread at a time; segments and blocks are
// reference-counted and live as long as someone holds them. Damaged data end a walk quietly;
// only a stream that does not start with a start-of-image marker raises.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <bitset>
#include <cstdint>
#include <string>

namespace kov {

class TStream;
class TMemoryStream;
class TAdobeApp13Enumerator;

// "JPEG header is not valid"
KOV_EXCEPTION(EInvalidJPEGHeader, TCommonException)

using TJPEGMarkers = std::bitset<256>;

inline constexpr uint8_t kJpegMarkerSOI = 0xD8;
inline constexpr uint8_t kJpegMarkerEOI = 0xD9;
inline constexpr uint8_t kJpegMarkerSOS = 0xDA;
inline constexpr uint8_t kJpegMarkerAPP1 = 0xE1;
inline constexpr uint8_t kJpegMarkerAPP13 = 0xED;

// Markers with no length field: 0x00, 0x01 and 0xD0 to 0xD9 (RST0-7, SOI, EOI).
bool JpegMarkerHasLength(uint8_t marker);

// A segment: its marker and payload (without marker and length).
class TUserJPEGSegment : public TRefObject {
public:
    TUserJPEGSegment(uint8_t marker, TRef<TMemoryStream> data);
    uint8_t Marker() const { return FMarker; }
    TMemoryStream& Data() const { return *FData; }

    // True for an APP13 segment of at least 20 bytes that starts with "Photoshop 3.0" and a
    // zero byte (header length 14) or with "Adobe_Photoshop2.5:" (19).
    bool IsAdobeApp13(int32_t& headerLength) const;
    // The resource blocks of the segment; yields nothing for another kind of segment.
    TRef<TAdobeApp13Enumerator> GetAdobeApp13Enumerator();

private:
    uint8_t FMarker;
    TRef<TMemoryStream> FData;
};

// A segment found in a stream.
class TFoundJPEGSegment : public TUserJPEGSegment {
public:
    TFoundJPEGSegment(uint8_t marker, TRef<TMemoryStream> data, int64_t offset);
    int64_t Offset() const { return FOffset; }  // the stream position of the marker's 0xFF
    int64_t OffsetOfData() const { return FOffset + 4; }
    // Payload plus marker (and length field, for markers with one).
    int64_t TotalSize() const;

private:
    int64_t FOffset;
};

class TJPEGHeaderParser : public TRefObject {
public:
    // Use CreateJPEGHeaderParser.
    TJPEGHeaderParser(TRef<TStream> stream, const TJPEGMarkers& wanted, bool ownsStream);
    // The next wanted segment in file order; false at the end of the walk.
    bool MoveNext();
    // The segment MoveNext found; null before the first call and after the end.
    TRef<TFoundJPEGSegment> GetCurrent() const { return FCurrent; }

private:
    bool SearchEndOfImage();
    void EndWalk();

    TRef<TFoundJPEGSegment> FCurrent;
    uint8_t FLastMarker = 0;
    TJPEGMarkers FWanted;
    int64_t FNextPos = 0;
    int64_t FStartPos = 0;
    TRef<TStream> FStream;
    bool FOwnsStream;
};

// A parser over the stream from its current position. The parser holds a reference to the
// stream while it walks; with ownsStream it drops it when the walk ends, otherwise the caller
// keeps the stream alive as long as the parser. Raises EInvalidJPEGHeader "JPEG header is not
// valid" when the stream does not start with 0xFF 0xD8 there.
TRef<TJPEGHeaderParser> CreateJPEGHeaderParser(TRef<TStream> stream, const TJPEGMarkers& wanted,
                                               bool ownsStream);

// A Photoshop image resource block.
class TAdobeBlock : public TRefObject {
public:
    TAdobeBlock();
    // Reads one block (big-endian) from the stream's position; a block cut off by the end of
    // the stream keeps what arrived.
    void LoadFromStream(TStream& stream);
    // Type 0x0404, more than 4 data bytes, the first one 0x1C (the IPTC-IIM tag marker).
    bool HasIPTCData() const;

    std::string Signature;  // normally "8BIM"
    uint16_t TypeID = 0;
    std::string Name;
    TRef<TMemoryStream> Data;
};

class TAdobeApp13Enumerator : public TRefObject {
public:
    TAdobeApp13Enumerator(TRef<TMemoryStream> data, int64_t start);
    bool MoveNext();
    TRef<TAdobeBlock> GetCurrent() const { return FCurrent; }

private:
    TRef<TAdobeBlock> FCurrent;
    int64_t FNextPos;
    TRef<TMemoryStream> FData;
};

}  // namespace kov
