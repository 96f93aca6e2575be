// qxMessageText - the text rules of the message box: paragraphs and greedy word wrap.
//
// Pure functions over UTF-16 text; the caller measures. A paragraph break is CR LF, LF CR, a
// lone CR or a lone LF; other control characters read as blanks. Words are runs of characters
// above 32, so a line break falls only after blanks. Any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

struct TMessageLine {
    int32_t Start = 0;  // 0-based
    int32_t Count = 0;
};

// The paragraphs of text, in order; an empty text is one empty paragraph. Control characters
// other than the breaks become spaces.
std::vector<UnicodeString> SplitMessageParagraphs(const UnicodeString& text);

// The width in pixels of text[start .. start + count - 1] (0-based).
using TMeasureRangeFunc = std::function<int32_t(int32_t start, int32_t count)>;

// The lines of one paragraph wrapped at wrapWidth: each line is as many whole words as fit,
// with the blanks after its last word; a word wider than wrapWidth stands alone, unbroken.
// Every character is measured once (segment by segment), so the work grows linearly with the
// text. An empty paragraph is one empty line.
std::vector<TMessageLine> WrapMessageParagraph(const UnicodeString& text, int32_t wrapWidth,
                                             const TMeasureRangeFunc& measure);

// Text with every "&" removed.
UnicodeString StripAmpersands(const UnicodeString& text);

}  // namespace kov
