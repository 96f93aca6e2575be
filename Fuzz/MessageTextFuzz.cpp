// Message box texts (file names and error texts of any origin): the bytes, taken as UTF-16
// units, are split into paragraphs and each paragraph is wrapped on a measure of per-character
// advances the input chooses. Paragraphs hold no breaks or control characters and keep every
// other character; lines cover their paragraph in order, end only before a word that follows a
// blank, fit the wrap width unless one word alone is wider, take as many words as fit, and
// measure each character at most twice. Nothing may raise.
#include "FuzzCommon.h"
#include "qxMessageText.h"
#include <cstring>

using namespace kov;

namespace {

bool IsBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

void CheckSplit(const UnicodeString& text, const std::vector<UnicodeString>& paragraphs)
{
    if (paragraphs.empty())
        fuzz::FuzzFail("no paragraph");
    size_t kept = 0, breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsBreak(text[i])) {
            ++kept;
            continue;
        }
        ++breaks;
        if (i + 1 < text.size() && IsBreak(text[i + 1]) && text[i + 1] != text[i])
            ++i;
    }
    if (paragraphs.size() != breaks + 1)
        fuzz::FuzzFail("a paragraph count other than the breaks plus one");
    size_t total = 0;
    for (const UnicodeString& p : paragraphs) {
        total += p.size();
        for (char16_t c : p)
            if (c < 32 || c == 127)
                fuzz::FuzzFail("a control character left in a paragraph");
    }
    if (total != kept)
        fuzz::FuzzFail("characters lost or added by the split");
}

void CheckWrap(const UnicodeString& p, int32_t wrap, const uint8_t* advances)
{
    const int32_t n = int32_t(p.size());
    auto advance = [&](int32_t i) { return int64_t(advances[p[size_t(i)] & 0xFF]); };
    int64_t measured = 0;
    auto measure = [&](int32_t start, int32_t count) -> int32_t {
        if (start < 0 || count < 0 || start + count > n)
            fuzz::FuzzFail("a measured range outside the paragraph");
        measured += count;
        int64_t w = 0;
        for (int32_t i = start; i < start + count; ++i)
            w += advance(i);
        return int32_t(w);
    };
    const std::vector<TMessageLine> lines = WrapMessageParagraph(p, wrap, measure);
    if (n == 0) {
        if (lines.size() != 1 || lines[0].Start != 0 || lines[0].Count != 0)
            fuzz::FuzzFail("an empty paragraph is not one empty line");
        return;
    }
    if (measured > 2 * int64_t(n))
        fuzz::FuzzFail("characters measured more than twice");
    auto wordStart = [&](int32_t i) { return i > 0 && i < n && p[size_t(i)] > 32 && p[size_t(i - 1)] <= 32; };
    auto width = [&](int32_t start, int32_t end) {
        int64_t w = 0;
        for (int32_t i = start; i < end; ++i)
            w += advance(i);
        return w;
    };
    int32_t at = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const TMessageLine& l = lines[k];
        if (l.Start != at || l.Count <= 0)
            fuzz::FuzzFail("lines do not cover the paragraph in order");
        const int32_t end = l.Start + l.Count;
        if (end < n && !wordStart(end))
            fuzz::FuzzFail("a line ends inside a word");
        // More than one word on the line: the line fits the wrap width.
        bool several = false;
        for (int32_t i = l.Start + 1; i < end; ++i)
            several = several || wordStart(i);
        if (several && width(l.Start, end) > wrap)
            fuzz::FuzzFail("a line of several words wider than the wrap width");
        // Greedy: the next word would not have fitted.
        if (end < n) {
            int32_t next = end + 1;
            while (next < n && !wordStart(next))
                ++next;
            if (width(l.Start, end) <= wrap && width(l.Start, next) <= wrap)
                fuzz::FuzzFail("a line that could have taken the next word");
        }
        at = end;
    }
    if (at != n)
        fuzz::FuzzFail("lines do not reach the end of the paragraph");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes pick the wrap width (negative and zero widths included) and the
    // advances: character c advances by (c & 0xFF) % (spread + 1) pixels.
    const int32_t wrap = int16_t(data[0] | data[1] << 8);
    const int32_t spread = data[2] % 40;
    data += 3;
    size -= 3;
    uint8_t advances[256];
    for (int32_t c = 0; c < 256; ++c)
        advances[c] = uint8_t(spread ? (c * 7 + 3) % (spread + 1) : 0);
    UnicodeString text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    const std::vector<UnicodeString> paragraphs = SplitMessageParagraphs(text);
    CheckSplit(text, paragraphs);
    for (const UnicodeString& p : paragraphs)
        CheckWrap(p, wrap, advances);
    const UnicodeString stripped = StripAmpersands(text);
    size_t amps = 0;
    for (char16_t c : text)
        amps += c == u'&';
    if (stripped.size() + amps != text.size() || stripped.find(u'&') != UnicodeString::npos)
        fuzz::FuzzFail("ampersands left or other characters lost");
    return 0;
}
