// qxUnicodeConverter - the lenient UTF-8 decoder of the text scanners.
//
// Decodes as much of a byte range as forms whole sequences and tells where it stopped, so a
// caller can tell a damaged byte from a range that ends inside a sequence. Following bytes are
// not checked strictly and overlong forms pass. Not the validating decoder of qxUTF8. Pure
// functions; any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <span>

namespace kov {

// Decodes data[pos, end) (end cut to the data's size) into s. Pos is left where decoding
// stopped: at end, before a sequence that runs past end (the result stays true), or before an
// invalid first byte (80..BF, F8..FF) or a value above U+10FFFF (the result is false). A
// following byte outside 80..BF ends its value early, but the whole sequence is passed. Values
// from U+10000 on become surrogate pairs.
bool DecodeUTF8Part(std::span<const uint8_t> data, int32_t& pos, int32_t end, UnicodeString& s);

// The surrogate pair of a code point from U+10000 to U+10FFFF; any other value fails the
// assertion "Illegal char range for surrogates".
void CodePointToSurrogates(uint32_t codePoint, char16_t& high, char16_t& low);

}  // namespace kov
