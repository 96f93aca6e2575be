// Text from anywhere: many threads at once, and text and font names that are not what anyone
// meant.
#include "KovTest.h"
#include "qxImageTextElement.h"
#include "FTVectorizer.h"
#include "HBTextElement.h"
#include "TextTestUtil.h"
#include "qxImage.h"
#include "qxBitmap.h"
#include <thread>
#include <vector>

namespace kov {
namespace {

using test::Font;

// What one thread computes for a line: widths, carets, glyphs, image bytes and outlines.
struct TLineResult {
    int32_t Width = 0;
    std::vector<int32_t> Carets;
    std::vector<uint32_t> Glyphs;
    std::vector<uint8_t> Pixels;
    std::vector<float> Outline;
    // Compares all members, floats bit for bit in effect, so a field added later joins the check
    // by itself.
    bool operator==(const TLineResult&) const = default;
};

// Takes one line through three routes: layout, rendering to an image, and outlines. The element
// and the vectorizer are made anew per call, while FontUtils is shared, so threads that run this
// meet in the shared font code.
TLineResult Compute(const UnicodeString& text, const TFontParams& font)
{
    TLineResult r;
    auto e = New<THBTextElement>(font, 0);
    e->InsertText(1, text, 1, int32_t(text.size()));
    r.Width = e->GetWidth();
    // A line of n characters has n + 1 caret places, hence the "<=".
    for (int32_t i = 0; i <= e->Length(); ++i)
        r.Carets.push_back(e->GetCharEdges(i).Second);
    for (int32_t i = 0; i < e->GetGlyphCount(); ++i)
        r.Glyphs.push_back(e->GetGlyphInfo(i).GlyphId);
    TPoint origin;
    // Rendering may give no image; Pixels then stays empty, which still compares properly.
    if (TRef<TImage> img = FontUtils->RenderText(font, text, 1, int32_t(text.size()), origin)) {
        TBitmap* b = img->GetBitmap();
        // One row at four bytes per pixel. The buffer is reused, so each row is copied to the
        // result before the next overwrites it.
        std::vector<uint8_t> row(size_t(b->Width()) * 4);
        for (int32_t y = 0; y < b->Height(); ++y) {
            b->GetPixels(row, 0, 0, y, b->Width());
            r.Pixels.insert(r.Pixels.end(), row.begin(), row.end());
        }
    }
    TRef<TVectorizer> v = CreateVectorizer();
    TRef<TTextElementEx> line = v->CreateLine(font, text);
    for (int32_t i = 0; i < line->GetGlyphCount(); ++i) {
        TPath path;
        v->GetGlyphOutline(line->GetGlyphInfo(i), path);
        for (int32_t k = 0; k < path.Count; ++k) {
            r.Outline.push_back(path.Points[size_t(k)].X);
            r.Outline.push_back(path.Points[size_t(k)].Y);
        }
    }
    return r;
}

TEST(TextThreads, EightThreadsMatchOneThread)
{
    const std::vector<std::pair<UnicodeString, TFontParams>> lines = {
        {u"The quick brown fox", Font(u"DejaVu Sans", 11)},
        {u"\u0633\u0644\u0627\u0645 world", Font(u"DejaVu Sans", 14, fsBold)},
        {u"Mixed \u4E2D\u6587 text", Font(u"Liberation Sans", 12)},
        {u"\u05E9\u05DC\u05D5\u05DD 123", Font(u"Arial", 10, fsItalic)},
    };
    // The expected results come from this thread alone, before the others start.
    std::vector<TLineResult> want;
    for (const auto& [text, font] : lines)
        want.push_back(Compute(text, font));
    // All eight slots exist before the threads do. Each thread appends only to its own slot and
    // the outer vector doesn't grow, so no lock is needed.
    std::vector<std::vector<TLineResult>> got(8);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes it while the thread runs.
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < lines.size(); ++i) {
                    // Thread 1 takes the lines as 1, 2, 3, 0, so different fonts are in use at the
                    // same moment.
                    const size_t k = (i + t) % lines.size();  // each thread its own order
                    TLineResult r = Compute(lines[k].first, lines[k].second);
                    // The first two rounds are compared inside the thread; the last is kept and
                    // compared after the join.
                    if (round == 2)
                        got[t].push_back(r);
                    else
                        EXPECT_TRUE(r == want[k]);
                }
        });
    // Joining must come before got is read, and before the vectors the threads refer to go away.
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < got.size(); ++t)
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(got[t][i] == want[(i + t) % lines.size()]) << t << " " << i;
}

TEST(TextBadInput, OddTextLaysOutWithoutHarm)
{
    // One letter with 100,000 accents, all of which belong to a single character for the reader.
    UnicodeString marks = u"a";
    marks.append(100000, u'\u0301');
    // Steps through override, pop, and isolate with an x. The isolates are not closed, so 666 of
    // them pile up, far more than the 125 levels the Unicode bidi algorithm allows.
    UnicodeString bidi;
    for (int i = 0; i < 2000; ++i)
        bidi += (i % 3 == 0) ? u"\u202E" : (i % 3 == 1 ? u"\u202C" : u"\u2067x");
    // The zero character is built by count, because a literal would end at it.
    const UnicodeString cases[] = {
        u"\xD800", u"\xDC00x\xD800", u"a\xDBFF\xDBFF\xDFFFz", u"\u202B\u202E\u202D\u202A",
        u"\u200F\u200E\u061C", marks, bidi, UnicodeString(1, u'\0') + u"x",
        u"\uFFFF\uFFFE\U0010FFFF",
    };
    TRef<TVectorizer> v = CreateVectorizer();
    for (const UnicodeString& text : cases) {
        for (const int32_t dir : {0, 2, 4}) {
            auto e = New<THBTextElement>(Font(u"DejaVu Sans", 12), dir);
            e->InsertText(1, text, 1, int32_t(text.size()));
            // Length counts UTF-16 units, so halves of surrogate pairs must be neither dropped nor
            // merged.
            EXPECT_EQ(e->Length(), int32_t(text.size()));
            EXPECT_GE(e->GetWidth(), 0);
            // Samples the glyphs: the step of 997 keeps a line of 100,000 glyphs to about a
            // hundred outlines.
            for (int32_t i = 0; i < e->GetGlyphCount(); i += 997) {
                TPath path;
                EXPECT_TRUE(v->GetGlyphOutline(e->GetGlyphInfo(i), path));
            }
            int32_t index = 0;
            e->FindNearestCaret(3, index);
        }
        TPoint origin;
        // Asks for 50 characters although several texts are shorter, so a count beyond the end is
        // tested too.
        FontUtils->RenderText(Font(u"DejaVu Sans", 12), text, 1, 50, origin);
    }
}

TEST(TextBadInput, LongLinesLayOut)
{
    // Ten megabytes of mostly Latin text, and a megabyte that changes script every few
    // characters (each change is a run of its own).
    struct Case {
        UnicodeString Chunk;
        size_t Bytes;
    };
    const Case cases[] = {
        {UnicodeString(997, u'x') + u" \u05E9\u05DC ", 10u << 20},
        {u"Lorem ipsum \u05E9\u05DC\u05D5\u05DD \u4E2D ", 1u << 20},
    };
    for (const Case& c : cases) {
        UnicodeString big;
        // Two bytes per UTF-16 unit: ten megabytes are 5,242,880 units, and the first chunk of
        // 1001 fits 5237 times.
        while ((big.size() + c.Chunk.size()) * 2 <= c.Bytes)
            big += c.Chunk;
        auto e = New<THBTextElement>(Font(u"DejaVu Sans", 10), 0);
        e->InsertText(1, big, 1, int32_t(big.size()));
        EXPECT_EQ(e->Length(), int32_t(big.size()));
        EXPECT_GT(e->GetWidth(), 0);
        // Ligatures may make fewer glyphs than characters; half leaves room for that but still
        // catches a line cut short.
        EXPECT_GE(e->GetGlyphCount(), e->Length() / 2);
    }
}

// A name that matches no font must still lead to one that can draw: a height above zero, a width,
// and an outline with points for the letter a.
TEST(TextBadInput, OddFontNamesResolveToSomeFace)
{
    const UnicodeString names[] = {
        u"", UnicodeString(3, u'\0'), UnicodeString(10000, u'x'), u"\xD800\xDFFF\xDC00",
        u"sans-serif:bold", u"Arial,Bold", u"../../etc/passwd", u"No Such Family At All",
    };
    TRef<TVectorizer> v = CreateVectorizer();
    for (const UnicodeString& name : names) {
        const TFontParams f = Font(name, 12);
        EXPECT_GT(GetFontMetrics(f).Height, 0);
        auto e = New<THBTextElement>(f, 0);
        e->InsertText(1, u"abc", 1, 3);
        EXPECT_GT(e->GetWidth(), 0);
        TPath path;
        EXPECT_TRUE(v->GetGlyphOutline(e->GetGlyphInfo(0), path));
        EXPECT_GT(path.Count, 0);
    }
}

}  // namespace
}  // namespace kov
