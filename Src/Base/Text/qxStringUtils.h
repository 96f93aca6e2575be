// qxStringUtils - searching, replacing, trimming and parsing UTF-16 text.
//
// Search and replace, character-set scans, "%N" message formatting, integer, hexadecimal and
// GUID parsing and comma-separated fields. Positions are 1-based; an End beyond the text is cut
// to its length and a Start below 1 counts as 1. Pure functions; any thread. Invalid integer
// text raises EConvertError (qyExceptions.h).
#pragma once
#include "SysDefs.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kov {

// A set of 8-bit characters. A UTF-16 character from 256 up is never in a set; one from 128
// to 255 is tested as "?" (it has no one-byte form in the process's 8-bit text, UTF-8).
struct TCharSet {
    uint64_t Bits[4] = {};

    constexpr TCharSet() = default;
    constexpr explicit TCharSet(std::string_view chars)
    {
        for (char c : chars)
            Add(uint8_t(c));
    }
    constexpr TCharSet& Add(uint8_t c)
    {
        Bits[c >> 6] |= uint64_t(1) << (c & 63);
        return *this;
    }
    constexpr TCharSet& AddRange(uint8_t first, uint8_t last)
    {
        for (unsigned c = first; c <= last; ++c)
            Add(uint8_t(c));
        return *this;
    }
    constexpr bool HasByte(uint8_t c) const { return (Bits[c >> 6] >> (c & 63)) & 1; }
    constexpr bool Has(char16_t c) const
    {
        return c < 0x80 ? HasByte(uint8_t(c)) : c < 0x100 && HasByte('?');
    }
};

// S with every occurrence of find (left to right, not overlapping) replaced; with ignoreCase
// the occurrences are found in the case-folded texts. An empty find leaves s as it is.
// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char16_t c);
UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& find,
                            const UnicodeString& replacement, bool ignoreCase);
// First occurrence of sub that starts at or after start and ends at or before end; 0 when
// there is none or sub is empty.
int32_t PosEx(const UnicodeString& sub, const UnicodeString& s, int32_t start, int32_t end);

// First position from start whose character is not in set; length + 1 when none.
int32_t SkipChars(const UnicodeString& s, const TCharSet& set, int32_t start);
// Forwards: first position in [start, end] not in set, else end + 1. Backwards: the last such
// position, else start - 1.
int32_t SkipCharsRange(const UnicodeString& s, const TCharSet& set, int32_t start, int32_t end,
                       bool backward);
// As SkipChars and SkipCharsRange, looking for characters that are in the set.
int32_t FindChars(const UnicodeString& s, const TCharSet& set, int32_t start);
int32_t FindCharsRange(const UnicodeString& s, const TCharSet& set, int32_t start, int32_t end,
                       bool backward);

// Without leading and trailing spaces (code 32 only).
UnicodeString Trim(const UnicodeString& s);
// Without trailing characters of code 32 or below.
UnicodeString TrimRight(const UnicodeString& s);

// "%N" placeholders replaced by args[N - 1]; "%%" gives "%". Inserted text is not scanned
// again; a number outside 1..args.size() inserts nothing.
UnicodeString FormatPercent(const UnicodeString& format, const TDynStringArray& args);

// Integer text: optional leading spaces and tabs, an optional sign, an optional base prefix
// ("$", "x", "X", "0x", "0X" hexadecimal, "&" octal, "%" binary), then digits and nothing
// else; shorter than 256 characters. Hexadecimal, octal and binary are two's complement of
// the result's width. The 32-bit forms keep the low 32 bits of a 64-bit value.
// Raise EConvertError "\"<text>\" is not a valid integer value".
int32_t StrToInt(const UnicodeString& s);
int64_t StrToInt64(const UnicodeString& s);
int32_t StrToIntDef(const UnicodeString& s, int32_t def);

// The next comma-separated field from pos: false when pos is past the end. With trim, tabs
// and spaces leave both ends while more than one character is left. Pos moves past the comma.
bool NextCommaField(const UnicodeString& s, int32_t& pos, int32_t& fieldStart,
                    int32_t& fieldLength, bool trim);
int32_t CountCommaFields(const UnicodeString& s, bool trim);
// One entry per trimmed field, by StrToInt (an invalid field raises EConvertError).
std::vector<int32_t> StrToIntArray(const UnicodeString& s);

// Reads text made of fields separated by fieldSeparator, each a name, nameSeparator and a
// value (the value runs to the field's end and may hold further name separators). Names are
// looked up in names, ignoring case, from the previous match onward: they must come in the
// table's order, any may be missing, a name may repeat (the later value wins). Blanks (spaces,
// tabs) around names and values are ignored; blank fields are skipped. values needs one entry
// per name; each is emptied first and gets the value of its field. Returns the number of fields
// read, or -(the 1-based number of the failing field) for a field without nameSeparator, an
// unknown name or one out of order.
int32_t ParseNamedFields(std::span<const char16_t* const> names, std::span<UnicodeString> values,
                         const UnicodeString& text, char16_t nameSeparator,
                         char16_t fieldSeparator);

// Count hexadecimal digits from start into value (32 bits, higher digits pushed out); false on
// any other character. The word and byte forms store the low bits, and only on success.
bool TryHexToInt(const UnicodeString& s, int32_t start, int32_t count, uint32_t& value);
bool TryHexToWord(const UnicodeString& s, int32_t start, int32_t count, uint16_t& value);
bool TryHexToByte(const UnicodeString& s, int32_t start, int32_t count, uint8_t& value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to a GUID; false for any other form.
bool StrToGUID(const UnicodeString& s, TGUID& guid);

// Natural order of names with numbers: "Style 2" before "Style 10". The texts are read as
// alternating runs of ASCII digits and of other characters. Two digit runs compare by value
// (equal values: the run with more leading zeros first, so "02" before "2"); other runs compare
// ignoring case, then by code unit, so names differing only in case are never equal (the upper
// case letter first). Negative, zero or positive as a sorts before, equal to or after b.
int32_t CompareNatural(const UnicodeString& a, const UnicodeString& b);

}  // namespace kov
