// qxFrameColorControls - the colour picker's pages and edits.
//
// So far the rules under them: the hexadecimal text of the colour edits (the six-digit
// "RRGGBB" form, no "#", that the hex edit shows, reads and rewrites when it loses focus), the
// preset grid's key navigation and the checkerboard under the swatches. Pure functions; any
// thread.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>

namespace kov {

// The hex edit's text of a colour: "RRGGBB" in upper case; alpha is ignored.
UnicodeString ColorHexText(TColor32 color);
// The colour the hex edit's text stands for: the colour texts' parser over "#" and the text,
// all four bytes (0 for a text it does not read).
TColor32 ColorFromHexText(const UnicodeString& text);
// The text the hex edit shows after losing focus: text itself when it already is the written
// form of its colour (ignoring case), else that written form. Any length and alphabet.
UnicodeString NormalizeColorHexText(const UnicodeString& text);

class TImage;

// The preset grid's cell after a navigation key (End, Home, Left, Right, Up, Down) at cell
// index of a columns x rows grid, limited to the grid; -1 for any other key.
int32_t PresetKeyIndex(int32_t index, uint16_t key, int32_t columns, int32_t rows);

// The checker cell of a swatch: 4 pixels when it is narrower or lower than 24, else 8.
int32_t CheckerCellSize(int32_t width, int32_t height);
// An opaque width x height checkerboard: white where the cell column and row have the same
// parity, second elsewhere. The caller owns it; nil for an empty size.
TRef<TImage> MakeCheckerImage(int32_t width, int32_t height, int32_t cell, TColor32 second);

}  // namespace kov
