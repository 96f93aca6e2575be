// VumExifIPTC - the IPTC-IIM datasets of a JPEG file: caption, headline, by-lines, keywords.
//
// Finds the IPTC block in the Photoshop resource blocks of a JPEG's APP13 segments, parses its
// datasets into nine record sections and answers single, repeated and paired values, dates and
// coded values. Text is UTF-8 when the envelope says so, Windows-1252 otherwise. Only reads.
// One thread at a time.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include <cstdint>
#include <vector>

namespace kov {

class TStream;

// A malformed dataset header.
KOV_EXCEPTION(EInvalidIPTCData, TCommonException)

// One dataset.
struct TIPTCTag {
    uint8_t Dataset = 0;
    std::vector<uint8_t> Data;
};

// One IIM record (1 .. 9).
struct TIPTCSection {
    uint8_t RecordNumber = 0;
    bool Sorted = true;  // tags in ascending dataset order
    bool Modified = false;
    std::vector<TIPTCTag> Tags;  // file order

    TIPTCTag& AddTag(size_t index, uint8_t dataset);
    TIPTCTag& AddTagAtEnd(uint8_t dataset) { return AddTag(Tags.size(), dataset); }
    const TIPTCTag* FindTag(uint8_t dataset) const;
    void DeleteTag(size_t index);
    void Clear();
};

class TIPTCData : public TRefObject {
public:
    TIPTCData();

    // Clears, then reads datasets from the stream's position until something else starts.
    // Raises EInvalidIPTCData for a bad record number or size field and EStreamReadError when
    // the data end early; the tags read so far stay.
    void LoadFromStream(TStream& stream);
    // The first IPTC block of the JPEG's APP13 segments; cleared when there is none. Raises
    // EInvalidJPEGHeader when the stream is no JPEG, and as LoadFromStream.
    void LoadFromJPEG(TStream& stream);
    // Raises the file's open error, then as LoadFromJPEG.
    void LoadFromJPEGFile(const UnicodeString& path);

    // Record 2 unless named.
    UnicodeString GetString(uint8_t dataset) const;
    UnicodeString GetEnvelopeString(uint8_t dataset) const;
    std::vector<UnicodeString> GetRepeated(uint8_t dataset) const;
    static UnicodeString FirstTrimmed(const std::vector<UnicodeString>& values);
    void GetRepeatedToList(uint8_t dataset, std::vector<UnicodeString>& list, bool clear) const;
    void GetKeywords(std::vector<UnicodeString>& list) const;
    // "a=b" for each index of the two repeated datasets, the shorter padded with empty texts.
    void GetPairs(uint8_t a, uint8_t b, std::vector<UnicodeString>& list, bool clear) const;
    void GetBylineValues(std::vector<UnicodeString>& list) const;
    void GetContentLocationValues(std::vector<UnicodeString>& list) const;
    // Days since 30 December 1899 of a YYYYMMDD value; 0 when missing or not a valid date.
    int32_t GetDate(uint8_t record, uint8_t dataset) const;
    int32_t ActionAdvised() const;
    char16_t ImageOrientation() const;
    int32_t Urgency() const;
    int32_t EnvelopePriority() const;
    bool IsEmpty() const;
    void Clear();

    bool AssumeUTF8 = false;
    bool UTF8Encoded = true;
    TIPTCSection Sections[9];

private:
    UnicodeString Decode(uint8_t record, const TIPTCTag& tag) const;
    const TIPTCTag* Find(uint8_t record, uint8_t dataset) const;
};

}  // namespace kov
