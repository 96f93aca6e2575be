// TextBidi - bidi levels and character classes of a line (private to the text library).
//
// FriBidi resolves the levels of one paragraph line with a left-to-right base, the direction
// code's mark (U+202A..U+202E) standing in front of the text when it is not 0. Plain function;
// any thread.
#pragma once
#include <cstdint>
#include <vector>

namespace kov::textbidi {

// Character classes: right-to-left 2, left-to-right letters 1, European digits 5, Arabic-Indic
// digits 4, others 3.
enum : uint8_t { bcLTR = 1, bcRTL = 2, bcOther = 3, bcArabicDigit = 4, bcEuropeanDigit = 5 };

// levels and classes get one entry per UTF-16 unit (both units of a pair the same); lone
// surrogates count as U+FFFD.
void ResolveLevels(const char16_t* text, int32_t length, int32_t direction,
                   std::vector<uint8_t>& levels, std::vector<uint8_t>& classes);

}  // namespace kov::textbidi
