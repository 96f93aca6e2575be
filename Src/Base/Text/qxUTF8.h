// qxUTF8 - the system's own UTF-8: UTF-16 text to 8-bit text and back.
//
// Each UTF-16 unit is encoded by itself, in 1, 2 or 3 bytes, so a character beyond the Basic
// Multilingual Plane becomes two 3-byte sequences and a lone surrogate survives the round trip.
// Decoding takes that form and standard 4-byte sequences too. This is not the UTF-8 handed to
// the OS (OsText.h), which is standard. Pure functions; any thread.
//
// Parts: (S, Start, Count) on UTF-16 text uses a 1-based Start (below 1 counts as 1) and cuts
// Count to what remains; a byte array is a span with 0-based positions, Start below 0 counting
// as 0. An empty part gives an empty result.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

// What ScanUTF8 found.
enum class TUTF8Class : int32_t {
    Empty = 0,      // nothing to scan
    Ascii = 1,      // only bytes below 0x80
    MultiByte = 2,  // valid, with multi-byte sequences
    Invalid = 3,    // a byte that cannot stand where it stands
    Truncated = 4,  // a sequence cut off by the limit
};

// Bytes the part needs in the system's UTF-8 (1, 2 or 3 per unit).
int32_t UTF8Length(const UnicodeString& s, int32_t start, int32_t count);

std::string UnicodeToUTF8(const UnicodeString& s);
std::string UnicodeToUTF8Part(const UnicodeString& s, int32_t start, int32_t count);
// Exactly UTF8Length bytes; empty for a count of 0 or less.
std::vector<uint8_t> UnicodeToUTF8Bytes(const UnicodeString& s, int32_t start, int32_t count);

// Streaming encoder: writes units of the part into buffer from offset, up to the smaller of
// limit and the buffer's size, never splitting a unit's sequence. Advances offset past the
// bytes written and returns the units consumed (0 at once for start < 1 or offset < 0); the
// caller continues with the rest.
int32_t EncodeUTF8(const UnicodeString& s, int32_t start, int32_t count, std::span<uint8_t> buffer,
                   int32_t& offset, int32_t limit);

// Validates data[pos, limit) (limit cut to the data's size, pos below 0 counting as 0) and
// counts the UTF-16 units it decodes to (a 4-byte sequence counts two). On Invalid pos is left
// on the offending sequence's first byte, on Truncated on the cut sequence's first byte, and
// otherwise at the limit. Overlong forms, encoded surrogates and values above U+10FFFF pass.
TUTF8Class ScanUTF8(std::span<const uint8_t> data, int32_t& pos, int32_t& units, int32_t limit);

// Decoders that raise EAssertionFailed "Invalid UTF8 Char" on a malformed sequence,
// "Not Enought UTF8 Data" on one cut off by the end of the part and "Invalud Unicode Range" on
// a 4-byte value above U+10FFFF. For untrusted bytes use TryUTF8ToUnicode.
UnicodeString UTF8ToUnicode(std::string_view s8);
// A 1-based part of 8-bit text.
UnicodeString UTF8ToUnicodePart(std::string_view s8, int32_t start, int32_t count);
// A 0-based part of a byte array.
UnicodeString UTF8BytesToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count);

// The decoder for untrusted bytes: false (result empty) when the part is malformed, cut off or
// holds a value above U+10FFFF; true otherwise, also for an empty part.
bool TryUTF8ToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count,
                      UnicodeString& result);

}  // namespace kov
