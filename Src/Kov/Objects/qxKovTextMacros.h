// qxKovTextMacros - the text object's answers to the macros of its lines.
//
// The macro parser of text lines: slide number and count from the slide and its
// host, image facts (path, size, EXIF, IPTC) from the slide's image objects and their files.
// Main thread or the slide loader, one slide at a time, like the tree.
#pragma once
#include "SysDefs.h"
#include "qxTextImage.h"
#include <cstdint>

namespace kov {

class TKovText;

// What a text answers for one macro: "<%SlideIndex%>" the slide's index plus 1,
// "<%SlidesCount%>" the number of slides; an image suffix the value of image number (below 1:
// the slide's main image). Empty when there is nothing to answer.
void GetMacroValue(TKovText& text, const UnicodeString& macro, int32_t number,
                   UnicodeString& value);

// The lines of text with their macros expanded into out; lines without one pass unchanged.
void ExpandTextMacros(TKovText& text, const TTextLines& lines, TTextLines& out);

}  // namespace kov
