// qxTextVectorizer - the text back end's table and font keys.
#include "qxTextVectorizer.h"
#include "TextBackEnd.h"
#include "qxTextElement.h"
#include <atomic>

namespace kov {

namespace {

// Keeps the process-wide pointer to the text back end in use and creates vectorizers and font
// threads through its table, giving null where the table has no such function. Until a selection
// is made, the pointer leads to a table with neither. ParseFontKey stands apart and needs no back
// end.
std::atomic<const TTextBackEnd*> GTextBackEnd{&kNoTextBackEnd};

}  // namespace

const TTextBackEnd kNoTextBackEnd = {"none", nullptr, nullptr};

const TTextBackEnd& CurrentTextBackEnd()
{
    return *GTextBackEnd.load(std::memory_order_acquire);
}

void SelectTextBackEnd(const TTextBackEnd& backEnd)
{
    // Only the address is kept, so the table must outlive its use. Release here pairs with the
    // acquire load, so a reader sees the table's contents complete.
    GTextBackEnd.store(&backEnd, std::memory_order_release);
}

TRef<TVectorizer> CreateVectorizer()
{
    const TTextBackEnd& backEnd = CurrentTextBackEnd();
    return backEnd.CreateVectorizer ? backEnd.CreateVectorizer() : nullptr;
}

TRef<TFontThread> CreateFontThread()
{
    const TTextBackEnd& backEnd = CurrentTextBackEnd();
    return backEnd.CreateFontThread ? backEnd.CreateFontThread() : nullptr;
}

void ParseFontKey(const UnicodeString& key, UnicodeString& name, uint8_t& style)
{
    style = 0;
    const size_t colon = key.find(u':');
    name = key.substr(0, colon);
    // Without a colon the whole key is the name and style stays 0.
    if (colon == UnicodeString::npos)
        return;
    const size_t end = key.find(u':', colon + 1);
    const UnicodeString styles = key.substr(colon + 1, end == UnicodeString::npos
                                                           ? UnicodeString::npos
                                                           : end - colon - 1);
    size_t at = 0;
    // "Bold, Italic" yields 1, then 2, so style 3. After the last item at is one past the size,
    // which ends the loop; a trailing comma gives one empty word that matches nothing.
    for (int item = 0; item < 4 && at <= styles.size(); ++item) {
        size_t comma = styles.find(u',', at);
        if (comma == UnicodeString::npos)
            comma = styles.size();
        size_t s = at;
        while (s < comma && (styles[s] == u' ' || styles[s] == u'\t'))
            ++s;
        const UnicodeString word = styles.substr(s, comma - s);
        if (word == u"Bold")
            style |= 1;
        else if (word == u"Italic")
            style |= 2;
        else if (word == u"Underline")
            style |= 4;
        else if (word == u"StrikeOut")
            style |= 8;
        at = comma + 1;
    }
}

}  // namespace kov
