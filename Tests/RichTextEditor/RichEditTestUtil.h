// Helpers of the rich text editor's tests: a readable dump of a store's text and styles.
#pragma once
#include "RichTextStore.h"
#include "qxUTF8.h"
#include <fmt/format.h>
#include <string>

namespace kov::richedit::test {

// The style of a run as "Face size [BIUS] #RRGGBB [on #RRGGBB]"; colours -1 show as "auto".
inline std::string StyleText(const TTextStyle* s)
{
    if (!s || !s->Font)
        return "?";
    std::string bits;
    const char* names = "BIUS";
    for (int k = 0; k < 4; ++k)
        if (s->Font->HasStyleBit(k))
            bits += names[k];
    const auto color = [](TTextColor c) {
        return c < 0 ? std::string("auto") : fmt::format("#{:06X}", c);
    };
    std::string out = fmt::format("{} {:g}", s->Font->Params.Name, s->Font->Params.Size);
    if (!bits.empty())
        out += " " + bits;
    out += " " + color(s->Color);
    if (s->BackColor >= 0)
        out += " on " + color(s->BackColor);
    return out;
}

// Paragraphs joined by "|"; a "<style>" tag before each run whose style differs from the run
// before it. Line breaks show as "\n", tabs as "\t".
inline std::string Dump(const RichTextStore::TTextStore* store)
{
    std::string out, last;
    for (int32_t b = 0; b < store->BlockCount(); ++b) {
        if (b > 0)
            out += "|";
        for (const RichTextStore::TTextRun* run : store->GetBlock(b)->RunList) {
            const std::string st = StyleText(run->Style.Get());
            if (st != last)
                out += "<" + st + ">";
            last = st;
            for (char16_t c : run->Text) {
                if (c == u'\u2028')
                    out += "\\n";
                else
                    out += UnicodeToUTF8(UnicodeString(1, c));
            }
        }
    }
    return out;
}

// The text alone, paragraphs joined by "|".
inline std::string PlainText(const RichTextStore::TTextStore* store)
{
    std::string out;
    for (int32_t b = 0; b < store->BlockCount(); ++b) {
        if (b > 0)
            out += "|";
        for (const RichTextStore::TTextRun* run : store->GetBlock(b)->RunList)
            out += UnicodeToUTF8(run->Text);
    }
    return out;
}

}  // namespace kov::richedit::test
