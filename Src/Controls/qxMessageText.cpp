// qxMessageText - the text rules of the message box.
#include "qxMessageText.h"

namespace kov {

std::vector<UnicodeString> SplitMessageParagraphs(const UnicodeString& text)
{
    std::vector<UnicodeString> out;
    UnicodeString cur;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF and LF CR are one break; CR CR or LF LF are two.
            if (i + 1 < n && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c)
                ++i;
            out.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        cur.push_back((c < 32 || c == 127) ? u' ' : c);
    }
    out.push_back(std::move(cur));
    return out;
}

std::vector<TMessageLine> WrapMessageParagraph(const UnicodeString& text, int32_t wrapWidth,
                                             const TMeasureRangeFunc& measure)
{
    std::vector<TMessageLine> lines;
    const int32_t n = int32_t(text.size());
    if (n == 0) {
        lines.push_back({0, 0});
        return lines;
    }
    // Break candidates: the start of a word that follows a blank, and the end of the text.
    auto nextCandidate = [&](int32_t from) {
        int32_t i = from + 1;
        while (i < n && !(text[size_t(i)] > 32 && text[size_t(i - 1)] <= 32))
            ++i;
        return i;  // n at the end
    };
    int32_t start = 0;
    while (start < n) {
        int32_t end = nextCandidate(start);  // a line holds at least one candidate step
        int64_t width = measure(start, end - start);
        while (end < n) {
            const int32_t next = nextCandidate(end);
            const int64_t more = width + measure(end, next - end);
            if (more > wrapWidth || width > wrapWidth)
                break;
            width = more;
            end = next;
        }
        lines.push_back({start, end - start});
        start = end;
    }
    return lines;
}

UnicodeString StripAmpersands(const UnicodeString& text)
{
    UnicodeString out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (c != u'&')
            out.push_back(c);
    return out;
}

}  // namespace kov
