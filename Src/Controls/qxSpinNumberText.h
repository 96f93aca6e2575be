// qxSpinNumberText - the number texts of numeric fields: strict readers of integer and decimal
// texts and the formatter that gives a value its shown decimals and separator.
//
// Pure functions of their arguments; any thread. Nothing raises: unreadable text gives false.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// An optional sign and decimal digits, for a decimal also one "." with digits on either side
// and an exponent. Out of range (int32; a non-finite double) and texts of more than 64
// characters are false, value untouched.
bool TryParseIntText(const UnicodeString& text, int32_t& value);
bool TryParseDecimalText(const UnicodeString& text, double& value);
// v with at least decimals and at most max(decimals, maxDecimals) digits after separator (no
// separator for decimals < 1). Magnitudes from 1e15 on are held at the largest plain number, so
// the text never takes exponent form.
UnicodeString FormatSpinNumber(double v, int32_t decimals, int32_t maxDecimals,
                               char16_t separator);

}  // namespace kov
