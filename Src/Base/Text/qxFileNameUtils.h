// qxFileNameUtils - names and numbers out of texts: a project name as a file name, version
// texts as numbers, lenient decimal numbers.
//
// Pure functions; any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// The text made safe for a file name: each of : ? " \ / | * < > and every control character
// becomes a blank, dropped when it is the first or last character; "." and ".." give "".
UnicodeString CleanFileName(const UnicodeString& text);

// Reads a version text ("3.10.2") into values[0..highIndex]: blanks before the first value are
// skipped, digits build the current value, a "." starts the next one (a leading "." leaves the
// first value 0), anything else ends the text, as does a blank after a value or a value beyond
// highIndex. Answers how many values were read; values beyond that are untouched. A negative
// highIndex reads nothing. Values wrap at 32 bits.
int32_t ParseVersionNumbers(const UnicodeString& text, uint32_t* values, int32_t highIndex);
// major * 100 + minor of a version text, the minor value divided by 10 until it is at most 99:
// 12.5 and 12.05 give 1205, 4.48 gives 448, 7 gives 700, 1.123 gives 112, "" gives 0.
uint32_t VersionToNumber(const UnicodeString& text);

// The text read as a decimal number with a point ("2.5", "-1e3", "+.5"); 0 when it is empty or
// is no such number as a whole ("2,5", "2.5x", "inf").
double StrToFloatOrZero(const UnicodeString& text);

}  // namespace kov
