// qxSvgUtils - SVG path data read into the vector layer's path record.
//
// Reads the path text of icons and generated shapes (move, line, horizontal, vertical,
// quadratic, cubic, their smooth forms and close; no arcs). Not a document reader: only the
// text of one "d" attribute. Any thread; the path is the caller's.
#pragma once
#include "SysDefs.h"
#include "qxPathData.h"
#include <cstdint>

namespace kov {

// Appends the points of the path text to path. 0 when the whole text was read; otherwise the
// 1-based position of the character that could not be read, or, for a command letter not
// allowed where it stands, the position just after it. Points read before the stop stay.
// chained: each relative pair of a segment is relative to the pair before (the SVG rule, false,
// makes all of them relative to the segment's start). Never throws on bad text.
int32_t ParseSvgPath(const UnicodeString& text, TPathData& path, bool chained = false);

}  // namespace kov
