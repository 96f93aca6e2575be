// qxFrameColorControls - the colour picker's pages and edits.
//
// So far the hexadecimal text of the colour edits: the six-digit "RRGGBB" form (no "#") the
// hex edit shows, reads and rewrites when it loses focus. Pure functions; any thread.
#pragma once
#include "qxColors.h"

namespace kov {

// The hex edit's text of a colour: "RRGGBB" in upper case; alpha is ignored.
UnicodeString ColorHexText(TColor32 color);
// The colour the hex edit's text stands for: the colour texts' parser over "#" and the text,
// all four bytes (0 for a text it does not read).
TColor32 ColorFromHexText(const UnicodeString& text);
// The text the hex edit shows after losing focus: text itself when it already is the written
// form of its colour (ignoring case), else that written form. Any length and alphabet.
UnicodeString NormalizeColorHexText(const UnicodeString& text);

}  // namespace kov
