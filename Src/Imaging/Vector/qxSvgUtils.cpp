// qxSvgUtils - SVG path data read into the vector layer's path record.
#include "qxSvgUtils.h"
#include <charconv>
#include <string>

namespace kov {

namespace {

// Turns path letters and numbers into path points in one forward pass. ParseSvgPath takes a
// command letter, or infers a repeated one, then asks the reader for the numbers that segment
// needs and appends each point as soon as it is complete. Both move the same Pos. Error means
// something only after Number or Pair has returned false, and ParseSvgPath then returns it as its
// own result. Text is a reference, so the string must outlive the reader.
struct TSvgReader {
    const UnicodeString& Text;
    size_t Pos = 0;
    int32_t Error = 0;  // 1-based position of the stop

    bool AtEnd() const { return Pos >= Text.size(); }
    void SkipWhite()
    {
        while (Pos < Text.size() && Text[Pos] <= 32)
            ++Pos;
    }
    static bool IsNumberChar(char16_t c)
    {
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' ||
               c == u'E';
    }
    // One number: the longest run of number characters converted as a whole.
    bool Number(float& value)
    {
        SkipWhite();
        const size_t start = Pos;
        std::string run;
        // The whole run is taken before converting, so a sign does not begin a new number: "10-5"
        // is one run, conversion stops at the minus, and Error is 3 when the run starts the text.
        while (Pos < Text.size() && IsNumberChar(Text[Pos]))
            run.push_back(char(Text[Pos++]));
        size_t skip = 0;
        if (!run.empty() && run[0] == '+')
            skip = 1;  // from_chars takes no plus sign; "+-1" still fails at the minus
        double v = 0;
        const char* first = run.data() + skip;
        const char* last = run.data() + run.size();
        auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
        if (skip && first != last && (*first == '-' || *first == '+'))
            ptr = first;  // one sign only
        // An empty run fails here too, with Error at the character found instead of a number. A
        // value out of range for a double is reported at its first character after any plus.
        if (run.size() == skip || ptr == first || ptr != last || ec != std::errc()) {
            // The stop is the first character the conversion did not take.
            const size_t bad = (ec == std::errc() && ptr != first) ? size_t(ptr - run.data())
                                                                    : skip;
            Error = int32_t(start + bad + 1);
            return false;
        }
        value = float(v);
        SkipWhite();
        // One comma at most belongs to a number; in "1,,2" the second comma makes the next Number
        // fail.
        if (Pos < Text.size() && Text[Pos] == u',')
            ++Pos;
        return true;
    }
    bool Pair(float& x, float& y) { return Number(x) && Number(y); }
};

}  // namespace

int32_t ParseSvgPath(const UnicodeString& text, TPathData& path, bool chained)
{
    TSvgReader r{text};
    // The current point starts at the origin whatever path already holds, so an opening "m" acts
    // as an absolute move.
    TPathPoint cur{0, 0, pkMoveTo};
    TPathPoint lastControl{0, 0, pkMoveTo};
    char16_t command = 0;
    int32_t prevKind = -1;  // kind of the last segment, -1 none
    bool expectCommand = true;
    for (;;) {
        r.SkipWhite();
        if (r.AtEnd())
            return 0;
        const char16_t c = text[r.Pos];
        char16_t letter = 0;
        switch (c) {
        case u'M': case u'm': case u'L': case u'l': case u'H': case u'h': case u'V':
        case u'v': case u'Q': case u'q': case u'C': case u'c': case u'S': case u's':
        case u'T': case u't': case u'Z': case u'z':
            letter = c;
            ++r.Pos;
            break;
        default:
            if (expectCommand || !((c >= u'0' && c <= u'9') || c == u'-' || c == u'.'))
                return int32_t(r.Pos + 1);
            // Implicit repetition: numbers after a move continue as lines.
            letter = command == u'M' ? u'L' : command == u'm' ? u'l' : command;
            break;
        }
        // Pos is already past an explicit letter here, so a refused "L" at the start of the text
        // returns 2.
        const int32_t afterLetter = int32_t(r.Pos + 1);
        if (expectCommand && letter != u'M' && letter != u'm')
            return afterLetter;
        const char16_t upper = letter >= u'a' ? char16_t(letter - 32) : letter;
        // A smooth segment needs a drawn one before it; after a move there is no control point to
        // mirror.
        if ((upper == u'S' || upper == u'T') &&
            !(prevKind == pkLineTo || prevKind == pkQuadratic || prevKind == pkCubic))
            return afterLetter;
        // Keeps the inferred letter, so numbers following "m" go on as "l".
        command = letter;
        if (upper == u'Z') {
            expectCommand = true;
            prevKind = pkClose;
            continue;
        }
        expectCommand = false;
        const bool relative = letter != upper;
        int32_t kind = pkLineTo;
        int32_t pairs = 1;
        bool reflect = false;
        switch (upper) {
        case u'M': kind = pkMoveTo; break;
        case u'Q': kind = pkQuadratic; pairs = 2; break;
        case u'T': kind = pkQuadratic; pairs = 2; reflect = true; break;
        case u'C': kind = pkCubic; pairs = 3; break;
        case u'S': kind = pkCubic; pairs = 3; reflect = true; break;
        default: break;
        }
        // The segment's points: pair k goes in with kind (kind - k), so a cubic writes 3, 2, 1.
        TPathPoint base = cur;
        TPathPoint previous = cur;  // the point before the one just read: the next control
        for (int32_t k = 0; k < pairs; ++k) {
            // Starting from the current point lets H keep Y and V keep X.
            TPathPoint p = cur;
            if (k == 0 && reflect) {
                // Mirrors the last control about the current point: after a curve ending at (10,
                // 0) with control (10, 10), this gives (10, -10). No text is consumed.
                p.X = 2 * cur.X - lastControl.X;
                p.Y = 2 * cur.Y - lastControl.Y;
            } else if (upper == u'H' || upper == u'V') {
                float v = 0;
                if (!r.Number(v))
                    return r.Error;
                if (upper == u'H')
                    p.X = relative ? base.X + v : v;
                else
                    p.Y = relative ? base.Y + v : v;
            } else {
                float x = 0, y = 0;
                if (!r.Pair(x, y))
                    return r.Error;
                p.X = relative ? base.X + x : x;
                p.Y = relative ? base.Y + y : y;
            }
            // For "M10 10 c1 1 2 2 3 3" the curve's points are 11, 12, 13 on both axes unchained,
            // but 11, 13, 16 chained.
            if (chained)
                base = p;
            previous = cur;
            p.Kind = kind == pkMoveTo ? pkMoveTo : kind - k;
            // Appended before the rest of the segment is read, so a cubic failing at its third
            // pair leaves two points, of kinds 3 and 2.
            AddPathPoint(path, p.X, p.Y, p.Kind);
            cur = p;
        }
        // For a curve this is its final control, including a mirrored one, so a run of T segments
        // can keep mirroring.
        lastControl = previous;
        prevKind = kind;
    }
}

}  // namespace kov
