// qyStringUtils - code-page text, upper and lower case, and ordinal comparison.
//
// Code page 0 is the system's ANSI code page (Windows-1252 here, see GetStartupAnsiCodePage);
// 65001 is standard UTF-8. Upper and lower case follow the simple case mappings of Unicode 6.3,
// whatever the locale, and keep the length. Pure functions; any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov {

// Bytes data[start, start + count) (start below 0 counts as 0, count cut to the data) in the
// code page, to UTF-16. Bytes the code page does not define become U+FFFD; empty when the code
// page is unknown.
UnicodeString CodePageToUnicode(std::span<const uint8_t> data, int32_t start, int32_t count,
                                uint32_t codePage);
// The part (1-based start, count cut to the text) in the code page; characters it cannot hold
// become "?"; empty when the code page is unknown.
std::string UnicodeToCodePage(const UnicodeString& s, int32_t start, int32_t count,
                              uint32_t codePage);
// The text in the system's ANSI code page followed by one zero byte; empty text gives an empty
// array.
std::vector<uint8_t> UnicodeToAnsi(const UnicodeString& s);
std::vector<uint8_t> UnicodeToAnsiPart(const UnicodeString& s, int32_t start, int32_t count);

UnicodeString UpperCase(const UnicodeString& s);
UnicodeString UpperCasePart(const UnicodeString& s, int32_t start, int32_t count);
UnicodeString LowerCase(const UnicodeString& s);
UnicodeString LowerCasePart(const UnicodeString& s, int32_t start, int32_t count);

// With ignoreCase: CompareTextPart of the whole texts. Otherwise ordinal: the difference of the
// first UTF-16 units that differ, else length(a) - length(b).
int32_t CompareStr(const UnicodeString& a, const UnicodeString& b, bool ignoreCase);

}  // namespace kov
