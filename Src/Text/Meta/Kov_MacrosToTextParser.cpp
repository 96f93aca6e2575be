// Kov_MacrosToTextParser - expands the macros of slide texts.
#include "Kov_MacrosToTextParser.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Replaces macros in a slide text with values fetched through OnGetValue. Parse first handles the
// two slide macros, then those made of a head, an optional image number and one of these suffixes.
// The file and folder suffixes all ask for the full path, and PathValue cuts out the wanted part;
// other values are used as delivered, except that Exif date and time are split. The position of a
// suffix in this table is its mt constant, so the order must match those constants.
const char16_t* const kMacroSuffixes[] = {
    u".PathNameExt%>", u".FileNameExt%>", u".PathName%>", u".FileName%>", u".FolderPath%>",
    u".FolderName%>", u".Width%>", u".Height%>", u".Exif.Date%>", u".Exif.Time%>",
    u".Exif.Comment%>", u".Exif.Description%>", u".IPTC.DocumentTitle%>",
    u".IPTC.SpecialInstructions%>", u".IPTC.AuthorByline%>", u".IPTC.AuthorTitle%>",
    u".IPTC.City%>", u".IPTC.Sublocation%>", u".IPTC.ProvinceState%>", u".IPTC.Country%>",
    u".IPTC.OTR%>", u".IPTC.Headline%>", u".IPTC.Credits%>", u".IPTC.Source%>",
    u".IPTC.Copyright%>", u".IPTC.CaptionDescription%>", u".IPTC.CaptionWriter%>",
};

// Parallel to the fifteen IPTC suffixes above, in the same order: the document title maps to 5,
// the caption writer to 122.
constexpr uint8_t kIPTCDatasets[] = {5, 40, 80, 85, 90, 92, 95, 101, 103, 105, 110, 115, 116,
                                     120, 122};

// Changes ASCII letters alone and keeps the length, so a position found in the lowered copy is
// valid in the original text.
UnicodeString LowerASCII(UnicodeString s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return s;
}

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// A decimal integer with an optional sign, within 32 bits; -1 otherwise.
int32_t MacroNumber(const UnicodeString& s)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    // Nothing left, or a lone sign. A macro without a number, such as <%mainimg.Width%>, therefore
    // asks for number -1.
    if (i == s.size())
        return -1;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return -1;
        v = v * 10 + (s[i] - u'0');
        // Checked after each digit, so a long number cannot overflow v. The limit itself passes
        // because it is the magnitude of the smallest 32-bit value; without a minus it is refused
        // below.
        if (v > 2147483648LL)
            return -1;
    }
    v = negative ? -v : v;
    return v >= -2147483648LL && v <= 2147483647 ? int32_t(v) : -1;
}

// One trailing separator is ignored, so a/pics/ gives pics, just as a/b.jpg gives b.jpg.
UnicodeString FileNameExtOf(const UnicodeString& path)
{
    size_t end = path.size();
    if (end > 0 && IsSeparator(path[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !IsSeparator(path[start - 1]))
        --start;
    return path.substr(start, end - start);
}

// Where the extension starts (its "."), or npos.
size_t ExtensionAt(const UnicodeString& path)
{
    // Searches from the end and stops at a separator, so the dot in a.b/c belongs to the folder
    // and is not an extension.
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1]))
            return UnicodeString::npos;
        if (path[i - 1] == u'.')
            return i - 1;
    }
    return UnicodeString::npos;
}

// The suffix is the table index. In a/b.jpg the path name is a/b and the file name is b; a suffix
// without a case here gets the full path.
UnicodeString PathValue(int32_t suffix, const UnicodeString& path)
{
    switch (suffix) {
    case mtFileNameExt:
        return FileNameExtOf(path);
    case mtPathName: {
        const size_t dot = ExtensionAt(path);
        return dot == UnicodeString::npos ? path : path.substr(0, dot);
    }
    case mtFileName: {
        const UnicodeString name = FileNameExtOf(path);
        const size_t dot = ExtensionAt(name);
        return dot == UnicodeString::npos ? name : name.substr(0, dot);
    }
    // For a/b/c.jpg the result is a/b/. Leaving out the last character makes a/b/ yield its parent
    // a/.
    case mtFolderPath: {
        // Up to and including the last separator before the last character.
        for (size_t i = path.size() >= 1 ? path.size() - 1 : 0; i > 0; --i)
            if (IsSeparator(path[i - 1]))
                return path.substr(0, i);
        return UnicodeString();
    }
    // Takes the text between the last two separators: x/pics/a.jpg gives pics. With fewer than
    // two, as in pics/a.jpg, the result is empty.
    case mtFolderName: {
        size_t last = UnicodeString::npos, before = UnicodeString::npos;
        for (size_t i = 0; i < path.size(); ++i)
            if (IsSeparator(path[i])) {
                before = last;
                last = i;
            }
        if (before == UnicodeString::npos)
            return UnicodeString();
        return path.substr(before + 1, last - before - 1);
    }
    default:
        return path;
    }
}

}  // namespace

// The index must be that of an IPTC suffix; the subtraction makes the first of them entry 0.
uint8_t MacroIPTCDataset(int32_t suffixIndex)
{
    KOV_ASSERT(suffixIndex >= mtIPTCFirst && suffixIndex <= mtIPTCLast);
    return kIPTCDatasets[suffixIndex - mtIPTCFirst];
}

TMTParser::TMTParser()
{
    Suffixes.assign(std::begin(kMacroSuffixes), std::end(kMacroSuffixes));
}

// Needs OnGetValue to be set. Macro names match in any ASCII case, while the handler receives the
// spelling of the tables. The slide macros go first, so a macro in their values can still be
// expanded by the image loop that follows.
UnicodeString TMTParser::Parse(const UnicodeString& source)
{
    KOV_ASSERT(OnGetValue);
    UnicodeString text = source;
    // Each search goes on after the value just put in, so a value holding a macro text is
    // never expanded again (or for ever).
    for (const char16_t* macro : {u"<%SlideIndex%>", u"<%SlidesCount%>"}) {
        const UnicodeString key = LowerASCII(macro);
        size_t from = 0;
        for (;;) {
            // Lowered again in each round because the replacement has changed the text and its
            // positions.
            const size_t at = LowerASCII(text).find(key, from);
            if (at == UnicodeString::npos)
                break;
            UnicodeString value;
            OnGetValue(macro, 1, value);
            text.replace(at, key.size(), value);
            from = at + value.size();
        }
    }
    const UnicodeString head = u"<%mainimg";
    std::vector<UnicodeString> lowerSuffixes;
    for (const UnicodeString& s : Suffixes)
        lowerSuffixes.push_back(LowerASCII(s));
    size_t from = 0;
    for (;;) {
        UnicodeString lower = LowerASCII(text);
        const size_t d = lower.find(head, from);
        if (d == UnicodeString::npos)
            break;
        text.erase(d, head.size());
        // The copy is cut in step with the text, so positions found in it still fit the text.
        lower.erase(d, head.size());
        // Ensures progress if no suffix is found: the search resumes behind the removed head.
        from = d;
        // A suffix belongs to this macro only when no other macro starts before it; an
        // unterminated macro otherwise ate the text up to the next one.
        const size_t limit = lower.find(u"<%", d);
        size_t best = UnicodeString::npos;
        int32_t index = -1;
        for (size_t i = 0; i < lowerSuffixes.size(); ++i) {
            const size_t at = lower.find(lowerSuffixes[i], d);
            const bool beforeNext = limit == UnicodeString::npos || at < limit;
            // The earliest suffix wins, wherever it stands in the table. The closing %> is part of
            // the suffix, so .PathName%> does not match within .PathNameExt%>.
            if (at != UnicodeString::npos && at < best && beforeNext) {
                best = at;
                index = int32_t(i);
            }
        }
        // The macro is incomplete: its head is gone and the rest stays as plain text, so
        // <%mainimg2 abc becomes 2 abc.
        if (index < 0)
            continue;
        // With the head removed, the text from d to the suffix is the number: <%mainimg2.Width%>
        // has become 2.Width%>, best is d + 1 and the number is 2.
        const int32_t number = MacroNumber(text.substr(d, best - d));
        UnicodeString value;
        // Relies on the file and folder constants being consecutive. The handler is asked for the
        // full path, so it need not know how to cut one.
        if (index >= mtFileNameExt && index <= mtFolderName) {
            UnicodeString path;
            OnGetValue(Suffixes[mtPathNameExt], number, path);
            value = PathValue(index, path);
        } else {
            OnGetValue(Suffixes[size_t(index)], number, value);
            if (index == mtExifDate || index == mtExifTime) {
                // The value is taken as date, space, time. Without a space the date macro keeps
                // all of it and the time macro becomes empty.
                const size_t space = value.find(u' ');
                if (index == mtExifDate)
                    value = space == UnicodeString::npos ? value : value.substr(0, space);
                else
                    value = space == UnicodeString::npos ? UnicodeString()
                                                         : value.substr(space + 1);
            }
        }
        // Removes the number and the suffix together; the head was erased above.
        text.replace(d, best - d + Suffixes[size_t(index)].size(), value);
        from = d + value.size();
    }
    // The result is never empty: a text that expands to nothing comes back as one space.
    return text.empty() ? UnicodeString(u" ") : text;
}

}  // namespace kov
