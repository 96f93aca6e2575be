// GeneratorNames - the number fields of generated image names ("Shadow: ", "Button: ",
// "PresetedMask:"): splitting a name into ":" fields and reading a field as a number.
//
// Names come from documents: every reader answers whether the whole field was a number and
// never throws. Pure functions, any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <vector>

namespace kov {

// The fields of text from index start on, separated by ":". With restField > 0 the field of
// that index (0-based) takes the rest of the text, colons included, and no more are split.
std::vector<UnicodeString> SplitNameFields(const UnicodeString& text, size_t start,
                                           int32_t restField);
// A decimal integer (optional sign, digits only) that fits 32 bits.
bool TryParseNameInt(const UnicodeString& field, int32_t& value);
// A finite decimal number with "." as the point (an exponent is allowed), as a double.
bool TryParseNameFloat(const UnicodeString& field, double& value);
// The field without leading blanks.
UnicodeString SkipLeadingSpaces(const UnicodeString& field);

}  // namespace kov
