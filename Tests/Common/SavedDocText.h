// The text of a document as a file holds it: keys starting with "$" are the views' own and never
// reach a file, and blanks at the end of a line do not survive reading the file back (nor an
// undo state). Compares documents across undo and redo.
#pragma once
#include "qxIni.h"
#include "qxStream.h"
#include <string>

namespace kov::test {

// saved, when given, tells whether the document could be written.
inline std::string SavedDocText(TIniFile* doc, bool* saved = nullptr)
{
    auto s = New<TMemoryStream>();
    const bool ok = doc->SaveToStream(s.Get(), false);
    if (saved)
        *saved = ok;
    const std::string text(reinterpret_cast<const char*>(s->Content().data()),
                           s->Content().size());
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const size_t indent = text.find_first_not_of(' ', start);
        if (indent >= end || text[indent] != '$') {
            size_t last = end;
            while (last > start && (text[last - 1] == '\n' || text[last - 1] == '\r'))
                --last;
            while (last > start && text[last - 1] == ' ')
                --last;
            out.append(text, start, last - start);
            out += '\n';
        }
        start = end;
    }
    return out;
}

}  // namespace kov::test
