// qxMustacheTemplates - the mustache subset of the export's HTML page.
#include "qxMustacheTemplates.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <span>

namespace kov {

namespace {

// Expands a page template in one pass over its bytes: Execute starts Render, which copies literal
// text to Output, asks GetValue for value tags and calls itself for each section whose
// surroundings are printed. FindTag supplies the tags, and the shared position moves only forward.
// A switched-off section is still scanned for its closing tag but adds no text and asks no
// callback. Load a template before Execute, and save or read the result after it. Names and
// results pass through DecodeText, the rest stays bytes.
constexpr char kBom[] = "\xEF\xBB\xBF";

// Accepts partial writes and goes on with the remainder; only a write of nothing or a negative
// count fails.
bool WriteAll(TStream& s, const uint8_t* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const int32_t piece = int32_t(std::min<size_t>(size - done, 1 << 30));
        const int32_t n = s.Write(std::span<const uint8_t>(data + done, size_t(piece)), 0, piece);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Templates come from users: bytes that are not UTF-8 read as the ANSI code page, as the INI
// reader does, instead of failing the page.
UnicodeString DecodeText(std::string_view bytes)
{
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    UnicodeString text;
    if (TryUTF8ToUnicode(data, 0, int32_t(data.size()), text))
        return text;
    return CodePageToUnicode(data, 0, int32_t(data.size()), 0);
}

}  // namespace

bool TMustacheParser::LoadFromFile(const UnicodeString& path)
{
    Template.clear();
    TRef<TStream> s;
    try {
        s = ReadFile(path);
    } catch (const std::exception&) {
        return false;
    }
    return s && LoadFromStream(*s);
}

bool TMustacheParser::LoadFromStream(TStream& stream)
{
    Template.clear();
    try {
        const int64_t n = stream.GetSize() - stream.GetPosition();
        // A stream already at its end loads as an empty template and counts as success; a position
        // beyond the end fails.
        if (n <= 0)
            return n == 0;
        if (n > int64_t(1) << 30)
            return false;  // no page template is a gigabyte
        std::string bytes(size_t(n), '\0');
        const size_t got =
            stream.ReadUpTo(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        if (got != bytes.size())
            return false;
        Template = std::move(bytes);
        return true;
    } catch (const std::exception&) {
        Template.clear();
        return false;
    }
}

bool TMustacheParser::HasBom() const
{
    return Template.size() >= 3 && Template.compare(0, 3, kBom) == 0;
}

UnicodeString TMustacheParser::GetValue(const UnicodeString& name)
{
    UnicodeString value;
    if (OnValue)
        OnValue(name, value);
    return value;
}

bool TMustacheParser::IsSectionOn(const UnicodeString& name)
{
    return OnSection ? OnSection(name) : false;
}

void TMustacheParser::Execute(int32_t start)
{
    Output.clear();
    // The mark is skipped here because SaveToStream writes it itself.
    size_t pos = start < 0 ? (HasBom() ? 3 : 0) : size_t(start);
    if (pos > Template.size())
        pos = Template.size();
    Render(pos, nullptr, true, 0);
}

UnicodeString TMustacheParser::GetResult() const
{
    return DecodeText(Output);
}

// On entry pos and tagLen describe the previous tag, and the search starts behind it. On success
// pos is at the opening braces, tagLen includes both pairs, and the name is trimmed: "Hi {{ name
// }}!" from 0 gives pos 3, tagLen 10, nameStart 6, nameLen 4. Without a complete tag pos becomes
// the template's end.
bool TMustacheParser::FindTag(size_t& pos, size_t& tagLen, size_t& nameStart,
                              size_t& nameLen) const
{
    const size_t len = Template.size();
    const size_t from = pos + tagLen;
    tagLen = 0;
    const size_t open = from < len ? Template.find("{{", from) : std::string::npos;
    if (open == std::string::npos) {
        pos = len;
        return false;
    }
    pos = open;
    const size_t close = Template.find("}}", open + 2);
    if (close == std::string::npos) {
        pos = len;
        return false;
    }
    tagLen = close - pos + 2;
    size_t a = open + 2, b = close;
    // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being trimmed where
    // char is signed.
    while (a < b && uint8_t(Template[a]) < 0x21)
        ++a;
    while (b > a && uint8_t(Template[b - 1]) < 0x21)
        --b;
    nameStart = a;
    nameLen = b - a;
    return true;
}

// Handles one nesting level, until the closing tag named by section or the template's end; section
// is null at the top, where closing tags are simply dropped. The caller resumes at the pos left
// here.
void TMustacheParser::Render(size_t& pos, const std::string* section, bool emit, int32_t depth)
{
    // mark is the start of the literal text not yet copied.
    size_t mark = pos, tagLen = 0, nameStart = 0, nameLen = 0;
    while (FindTag(pos, tagLen, nameStart, nameLen)) {
        if (emit)
            Output.append(Template, mark, pos - mark);
        if (nameLen > 0) {
            const char kind = Template[nameStart];
            const std::string rest = Template.substr(nameStart + 1, nameLen - 1);
            if (kind == '/') {
                if (section && rest == *section) {
                    pos += tagLen;
                    return;
                }
            } else if ((kind == '#' || kind == '^') && emit) {
                pos += tagLen;
                const UnicodeString name = DecodeText(rest);
                // At depth 63 no further section opens and IsSectionOn is not asked. The inverted
                // case repeats the depth test below, since on is false there and would otherwise
                // switch it on.
                const bool on = depth + 1 < kMaxMustacheDepth && IsSectionOn(name);
                Render(pos, &rest, kind == '#' ? on : !on && depth + 1 < kMaxMustacheDepth,
                       depth + 1);
                mark = pos;
                // The nested call already moved pos past the closing tag; an old length would make
                // FindTag skip text.
                tagLen = 0;
                continue;
            } else if (kind != '!' && emit) {
                // The value goes straight to Output and is not scanned again, so braces inside it
                // stay as text.
                Output += UnicodeToUTF8(
                    GetValue(DecodeText(std::string_view(Template).substr(nameStart, nameLen))));
            }
        }
        mark = pos + tagLen;
    }
    // Copies what follows the last tag, including an opening "{{" that is never closed.
    if (emit && mark < Template.size())
        Output.append(Template, mark, std::string::npos);
}

bool TMustacheParser::SaveToStream(TStream& stream)
{
    try {
        if (HasBom() && !WriteAll(stream, reinterpret_cast<const uint8_t*>(kBom), 3))
            return false;
        // An exception from the stream becomes false; bytes written before it are not taken back.
        return WriteAll(stream, reinterpret_cast<const uint8_t*>(Output.data()), Output.size());
    } catch (const std::exception&) {
        return false;
    }
}

bool TMustacheParser::SaveToFile(const UnicodeString& path)
{
    TRef<TStream> s;
    try {
        s = WriteFile(path, true);
    } catch (const std::exception&) {
        return false;
    }
    return s && SaveToStream(*s);
}

}  // namespace kov
