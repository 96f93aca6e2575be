/*
 * Turns RTF bytes into styled text in a text store. SetText loads the bytes; Parse checks the
 * opening word and lets ReadGroup walk the nested groups, passing text, hex escapes and control
 * words to their readers, which all advance the shared Pos. Flags tell whether the current group
 * belongs to the font table, color table or style sheet, and so whether text names a font,
 * separates colors, is dropped or reaches the store. Formatting words act on the store's
 * StyleFactory, and CodePage governs how bytes become characters.
 */
#include "RtfParser.h"
#include "RichTextStore.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "qxUTF8.h"
#include <algorithm>
#include <climits>

namespace kov {

using RichTextStore::TTextStore;

namespace {

constexpr int32_t kMaxFontNumber = 32767;
// Bounds what one run of escapes collects before it is handed on; ReadGroup picks up the remaining
// hex escapes as a new run.
constexpr int32_t kMaxEscapeRun = 256;
// A marker rather than a page to convert with: Convert replaces it by 437.
constexpr uint16_t kOemCodePage = 1;
constexpr uint16_t kCodePage1252 = 1252;

bool IsLetter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

int32_t HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Destinations whose text is not body text: their whole group is skipped.
bool IsSkippedDestination(const std::string& word)
{
    // Entries must be lower case, since ReadControlWord lowers the word before it asks.
    static const char* const kWords[] = {
        "info",    "pict",    "object",  "header",  "headerl",  "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "footnote", "fldinst", "themedata", "colorschememapping",
        "datastore", "latentstyles", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl",
        "generator", "filetbl", "revtbl", "pgdsctbl", "nonshppict", "shppict", "bkmkstart",
        "bkmkend",
    };
    for (const char* w : kWords)
        if (word == w)
            return true;
    return false;
}

}  // namespace

// Maps the number of an fcharset word to a code page, for example 204 to 1251. Numbers not listed,
// 0 among them, read as Windows-1252.
uint16_t CodePageOfCharset(int32_t charset)
{
    switch (charset) {
    case 1: return GetStartupAnsiCodePage();
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 238: return 1250;
    case 255: return kOemCodePage;
    default: return kCodePage1252;
    }
}

TRtfParser::TRtfParser(TTextStore* store)
{
    // A given store is shared with the caller; without one the parser fills a store of its own.
    Store = store ? TRef<TTextStore>::Share(store) : New<TTextStore>();
    InitTextFontParams(DefaultFont, "Times New Roman", 12, 0);
}

void TRtfParser::Dispose()
{
    Reset();
    Store.Reset();
    TRefObject::Dispose();
}

// FontChain holds the reference that FontEntry detached for each entry. FontTable and CurrentFont
// only borrow those pointers, so they are cleared before the entries are freed.
void TRtfParser::FreeFonts()
{
    // Iteratively: a chain of thousands of entries must not recurse.
    CurrentFont = nullptr;
    FontTable.clear();
    while (FontChain) {
        TRtfFontTableItem* item = FontChain;
        FontChain = item->Next;
        Free(item);
    }
}

void TRtfParser::Reset()
{
    Data.clear();
    Size = 0;
    Pos = 0;
    FreeFonts();
    ColorTable.clear();
}

void TRtfParser::SetText(std::span<const uint8_t> bytes)
{
    Reset();
    // Positions are 32-bit: longer data is cut (and then fails, its outer group never closing).
    const size_t n = std::min(bytes.size(), size_t(INT32_MAX));
    Data.assign(bytes.begin(), bytes.begin() + ptrdiff_t(n));
    Size = int32_t(n);
}

void TRtfParser::SetText(const std::string& bytes)
{
    SetText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

UnicodeString TRtfParser::Convert(std::span<const uint8_t> bytes) const
{
    uint32_t cp = CodePage == 0 ? GetStartupAnsiCodePage() : CodePage;
    if (cp == kOemCodePage)
        cp = 437;
    UnicodeString s = CodePageToUnicode(bytes, 0, int32_t(bytes.size()), cp);
    // A code page the system cannot convert reads as Windows-1252: the text is kept.
    if (s.empty() && !bytes.empty())
        s = CodePageToUnicode(bytes, 0, int32_t(bytes.size()), kCodePage1252);
    return s;
}

TRtfFontTableItem* TRtfParser::FontEntry(int32_t n, bool create)
{
    // Clamping bounds the table at 32768 slots whatever number the data names. The table is
    // sparse: creating entry 5 in an empty one makes six slots, the first five null.
    n = std::clamp(n, 0, kMaxFontNumber);
    if (size_t(n) < FontTable.size() && FontTable[size_t(n)])
        return FontTable[size_t(n)];
    if (!create)
        return nullptr;
    if (size_t(n) >= FontTable.size())
        FontTable.resize(size_t(n) + 1, nullptr);
    // The detached reference now belongs to FontChain, and FreeFonts gives it up.
    TRtfFontTableItem* item = New<TRtfFontTableItem>().Detach();
    item->Parser = this;
    item->Index = n;
    item->Next = FontChain;
    FontChain = item;
    FontTable[size_t(n)] = item;
    return item;
}

// Inside the font table the code page is kept with the font being described and takes effect when
// the f word selects that font. Elsewhere it applies at once to the bytes that follow.
void TRtfParser::SetTargetCodePage(int32_t codePage)
{
    if (Flags & dfFontTable) {
        if (CurrentFont)
            CurrentFont->CodePage = codePage;
    } else {
        CodePage = uint16_t(codePage);
    }
}

// True only when the outer group closes. On false, the store may already hold the text read up to
// that point.
bool TRtfParser::Parse(bool clear)
{
    if (Size <= 0)
        return false;
    FreeFonts();
    // Entry 0 exists from the start and each semicolon opens the next one. For a table of a
    // semicolon, red 255 and another semicolon, entry 0 stays automatic and the red lands in entry
    // 1.
    ColorTable.assign(1, kNoTextColor);
    if (clear)
        Store->Clear();
    Store->StyleFactory->SetFontParams(DefaultFont);
    CodePage = GetStartupAnsiCodePage();
    UnicodeSkip = 1;
    Flags = 0;
    Pos = 0;
    if (Size < 5 || Data[0] != '{' || Data[1] != '\\')
        return false;
    Pos = 2;
    std::string word;
    int32_t param = 0;
    bool hasParam = false;
    if (!ReadWord(word, param, hasParam) || word != "rtf")
        return false;
    // The outer brace is already behind Pos, so this is depth 1. Bytes after its closing brace are
    // not read.
    return ReadGroup(1) == TGroupEnd::Closed;
}

// Reads a control word at Pos (its first letter): the word, its number and one space.
bool TRtfParser::ReadWord(std::string& word, int32_t& param, bool& hasParam)
{
    word.clear();
    while (Pos < Size && IsLetter(Data[size_t(Pos)]) && word.size() < 32)
        word += char(Data[size_t(Pos++)]);
    // Words longer than any RTF word: the rest of the letters are dropped.
    while (Pos < Size && IsLetter(Data[size_t(Pos)]))
        ++Pos;
    if (word.empty())
        return false;
    hasParam = false;
    // A word without a number reports 1 with hasParam false, so callers for whom the difference
    // matters test hasParam.
    param = 1;
    bool negative = false;
    // A minus sign belongs to the number only when a digit follows; otherwise it stays in the data
    // as text.
    if (Pos + 1 < Size && Data[size_t(Pos)] == '-' && IsDigit(Data[size_t(Pos + 1)])) {
        negative = true;
        ++Pos;
    }
    if (Pos < Size && IsDigit(Data[size_t(Pos)])) {
        int64_t v = 0;
        while (Pos < Size && IsDigit(Data[size_t(Pos)])) {
            // Huge numbers stay at the 32-bit limit.
            v = std::min<int64_t>(v * 10 + (Data[size_t(Pos)] - '0'), INT32_MAX);
            ++Pos;
        }
        param = int32_t(negative ? -v : v);
        hasParam = true;
    }
    // One space ends the word and is not text; a second space is.
    if (Pos < Size && Data[size_t(Pos)] == ' ')
        ++Pos;
    return true;
}

// Skips to the closing brace of the current group (left at Pos), nested groups and escaped
// braces included.
void TRtfParser::SkipGroupRest()
{
    int32_t level = 0;
    while (Pos < Size) {
        const uint8_t c = Data[size_t(Pos)];
        if (c == '\\') {
            // Stepping over the escaped byte keeps an escaped brace out of the level count. This
            // can overshoot the end by one, hence the clamp after the loop.
            Pos += 2;
            continue;
        }
        if (c == '{') {
            ++level;
        } else if (c == '}') {
            if (level == 0)
                return;
            --level;
        }
        ++Pos;
    }
    Pos = std::min(Pos, Size);
}

// Starts just after an opening brace and, on Closed, leaves Pos on the matching closing brace for
// the caller to step over. TooDeep and Exhausted pass straight up and end the whole parse; the
// depth limit keeps hostile nesting from using up the stack.
TRtfParser::TGroupEnd TRtfParser::ReadGroup(int32_t depth)
{
    if (depth > kMaxDepth)
        return TGroupEnd::TooDeep;
    const uint8_t savedFlags = Flags;
    const auto finish = [&](TGroupEnd end) {
        // CurrentFont is dropped only by the group that opened the font table. Groups nested in it
        // were entered with the flag already set, so they leave it alone.
        if ((Flags & dfFontTable) && !(savedFlags & dfFontTable))
            CurrentFont = nullptr;
        Flags = savedFlags;
        return end;
    };
    while (Pos < Size) {
        const uint8_t c = Data[size_t(Pos)];
        switch (c) {
        case '{': {
            ++Pos;
            const TGroupEnd end = ReadGroup(depth + 1);
            if (end == TGroupEnd::TooDeep)
                return finish(end);
            if (end == TGroupEnd::Exhausted)
                return finish(end);
            ++Pos;  // its closing brace
            break;
        }
        case '}':
            return finish(TGroupEnd::Closed);
        case '\r':
        case '\n':
            ++Pos;
            break;
        case '\t':
            ++Pos;
            HandleText(u"\t");
            break;
        case '\\': {
            if (Pos + 1 >= Size) {
                Pos = Size;
                break;
            }
            const uint8_t n = Data[size_t(Pos + 1)];
            if (IsLetter(n)) {
                ++Pos;
                ReadControlWord();
            } else if (n == '\'') {
                ReadHexRun();
            } else if (n == '*') {
                // An asterisk marks a destination that a reader may ignore, and here it is skipped
                // whatever its word. Pos is left on the closing brace, which the next pass takes
                // as the end of this group.
                Pos += 2;
                SkipGroupRest();
            } else {
                Pos += 2;
                switch (n) {
                case '-': InsertChar(u'\u200B'); break;
                // The store has no keep-together mark: the plain characters go in.
                case '_': InsertChar(u'-'); break;
                case '~': InsertChar(u' '); break;
                // With CR LF after the backslash only the CR makes a break; the LF is then passed
                // over as a raw line end.
                case '\r':
                case '\n': InsertChar(u'\u2028'); break;
                case '\t':
                case '\\':
                case '{':
                case '}': InsertChar(char16_t(n)); break;
                default:
                    if (n >= 0x80) {
                        const uint8_t b = n;
                        HandleText(Convert({&b, 1}));
                    } else if (n >= 0x20) {
                        // Other escaped symbols stand for themselves; control characters are
                        // dropped.
                        InsertChar(char16_t(n));
                    }
                }
            }
            break;
        }
        default:
            // The byte at Pos is none of those that stop a text run, so at least one byte is
            // consumed and the loop advances.
            ReadTextRun();
        }
    }
    return finish(TGroupEnd::Exhausted);
}

void TRtfParser::ReadTextRun()
{
    const int32_t start = Pos;
    while (Pos < Size) {
        const uint8_t c = Data[size_t(Pos)];
        if (c == '\r' || c == '\n' || c == '\\' || c == '{' || c == '}')
            break;
        ++Pos;
    }
    HandleText(Convert({Data.data() + start, size_t(Pos - start)}));
}

// Single characters count only as body text: a par or tab word inside a font table, color table or
// style sheet leaves no trace.
void TRtfParser::InsertChar(char16_t c)
{
    if (Flags != 0)
        return;
    Store->InsertText(UnicodeString(1, c));
}

void TRtfParser::HandleText(const UnicodeString& text)
{
    if (text.empty())
        return;
    if (Flags & dfFontTable) {
        if (!CurrentFont)
            return;
        // Without a semicolon find gives npos and substr takes the whole text, so a name that
        // arrives in several runs is joined. What follows a semicolon in the same run is ignored.
        const size_t end = text.find(u';');
        std::string& name = CurrentFont->Name;
        name += UnicodeToUTF8(text.substr(0, end));
        size_t k;
        while ((k = name.find("  ")) != std::string::npos)
            name.erase(k, 1);
        if (name == " ")
            name.clear();
        return;
    }
    if (Flags & dfColorTable) {
        for (char16_t c : text)
            if (c == u';')
                ColorTable.push_back(kNoTextColor);
        return;
    }
    if (Flags & dfStyleSheet)
        return;
    Store->InsertText(text);
}

// Neighbouring escapes are converted together because one character may need two of them: 82 and
// a0 in code page 932 are the single character U+3042, and neither byte means that alone.
void TRtfParser::ReadHexRun()
{
    std::vector<uint8_t> bytes;
    while (int32_t(bytes.size()) < kMaxEscapeRun && Pos + 1 < Size && Data[size_t(Pos)] == '\\' &&
           Data[size_t(Pos + 1)] == '\'') {
        Pos += 2;
        const int32_t hi = Pos < Size ? HexValue(Data[size_t(Pos)]) : -1;
        const int32_t lo = Pos + 1 < Size ? HexValue(Data[size_t(Pos + 1)]) : -1;
        // Pos is already past the backslash and quote, so a malformed escape cannot be met again;
        // what follows is read as ordinary data.
        if (hi < 0 || lo < 0)
            break;
        bytes.push_back(uint8_t(hi << 4 | lo));
        Pos += 2;
    }
    HandleText(Convert(bytes));
}

void TRtfParser::ReadUnicode(int32_t first)
{
    // Numbers are signed 16-bit values, so -10179 becomes D83D. Directly following u words join
    // the same text, which lets a surrogate pair such as -10179 and -8704 reach the store in one
    // call as U+1F600.
    UnicodeString text(1, char16_t(uint32_t(first) & 0xFFFF));
    while (int32_t(text.size()) < kMaxEscapeRun) {
        // The fallback characters that stand for the Unicode one in older readers.
        for (int32_t k = 0; k < UnicodeSkip && Pos < Size; ++k) {
            const uint8_t c = Data[size_t(Pos)];
            if (c == '{' || c == '}')
                break;
            if (c == '\\') {
                // A hex escape counts as one fallback character although it takes four bytes.
                if (Pos + 3 < Size && Data[size_t(Pos + 1)] == '\'')
                    Pos += 4;
                else
                    break;  // a control word ends the fallback
            } else {
                ++Pos;
            }
        }
        // The number is checked before anything is consumed, so words such as ul or uc are left
        // for ReadControlWord.
        if (Pos + 2 < Size && Data[size_t(Pos)] == '\\' &&
            (Data[size_t(Pos + 1)] == 'u' || Data[size_t(Pos + 1)] == 'U') &&
            (IsDigit(Data[size_t(Pos + 2)]) ||
             (Data[size_t(Pos + 2)] == '-' && Pos + 3 < Size && IsDigit(Data[size_t(Pos + 3)])))) {
            ++Pos;
            std::string word;
            int32_t param = 0;
            bool hasParam = false;
            ReadWord(word, param, hasParam);
            text += char16_t(uint32_t(param) & 0xFFFF);
            continue;
        }
        break;
    }
    if (Flags == 0)
        Store->InsertText(text);
}

void TRtfParser::ReadControlWord()
{
    std::string word;
    int32_t param = 0;
    bool hasParam = false;
    if (!ReadWord(word, param, hasParam))
        return;
    word = Lower(word);
    auto& factory = *Store->StyleFactory;
    // A missing number, a negative one or one past the table gives the automatic color.
    const auto colorAt = [&](int32_t n) {
        return hasParam && n >= 0 && size_t(n) < ColorTable.size() ? ColorTable[size_t(n)]
                                                                   : kNoTextColor;
    };
    const auto setComponent = [&](int shift) {
        if (!(Flags & dfColorTable) || ColorTable.empty() || !hasParam)
            return;
        TTextColor& c = ColorTable.back();
        // A component left out of an entry is 0; an entry that names none stays automatic.
        if (c == kNoTextColor)
            c = 0;
        // Replaces one byte of the color and keeps the other two: red 18, green 52 and blue 86
        // build up 123456 in hex, in whatever order they come.
        c = (c & ~(0xFF << shift) & 0xFFFFFF) | (param & 0xFF) << shift;
    };
    // A bare b or b1 turns the attribute on and b0 turns it off.
    const bool on = !hasParam || param != 0;
    if (word == "rtf") {
    } else if (word == "ansi") {
        SetTargetCodePage(kCodePage1252);
    } else if (word == "ansicpg") {
        if (hasParam && param > 0 && param <= 65535)
            SetTargetCodePage(param);
    } else if (word == "fcharset") {
        if (hasParam)
            SetTargetCodePage(CodePageOfCharset(param));
    } else if (word == "fonttbl") {
        // Stays set until ReadGroup leaves the group that holds this word; the color table and
        // style sheet flags work the same way.
        Flags |= dfFontTable;
    } else if (word == "f") {
        const int32_t n = hasParam ? std::clamp(param, 0, kMaxFontNumber) : 0;
        if (Flags & dfFontTable) {
            CurrentFont = FontEntry(n, true);
        } else if (TRtfFontTableItem* font = FontEntry(n, false)) {
            std::string name = font->Name;
            if (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (name.empty())
                name = DefaultFont.Name;
            if (name.empty())
                name = "Times New Roman";
            factory.SetFontName(name);
            // An entry with a code page switches how the following bytes are converted; a negative
            // value leaves the current page in force.
            if (font->CodePage >= 0)
                CodePage = uint16_t(font->CodePage);
        } else {
            factory.SetFontName(DefaultFont.Name);
        }
    } else if (word == "fs") {
        // Sizes outside what layout can draw are brought to the nearer end.
        if (hasParam)
            factory.SetFontSize(float(std::clamp(param, 1, 32767)) / 2);
    } else if (word == "b") {
        factory.SetFontStyleBit(0, on);
    } else if (word == "i") {
        factory.SetFontStyleBit(1, on);
    } else if (word == "ul") {
        factory.SetFontStyleBit(2, on);
    } else if (word == "strike") {
        factory.SetFontStyleBit(3, on);
    } else if (word == "ulnone") {
        factory.SetFontStyleBit(2, false);
    } else if (word == "cf") {
        factory.SetColor(colorAt(param));
    } else if (word == "cb") {
        factory.SetBackColor(colorAt(param));
    } else if (word == "colortbl") {
        Flags |= dfColorTable;
    } else if (word == "red") {
        setComponent(16);
    } else if (word == "green") {
        setComponent(8);
    } else if (word == "blue") {
        setComponent(0);
    } else if (word == "line") {
        InsertChar(u'\u2028');
    } else if (word == "par" || word == "sect") {
        InsertChar(u'\r');
    } else if (word == "pard") {
        factory.SetFontParams(DefaultFont);
    } else if (word == "stylesheet") {
        Flags |= dfStyleSheet;
    } else if (word == "tab") {
        InsertChar(u'\t');
    } else if (word == "uc") {
        // The count of fallback characters that ReadUnicode passes over after each u word. A
        // missing, zero or negative number means none, and larger ones are cut to 16.
        UnicodeSkip = hasParam && param > 0 ? std::min(param, 16) : 0;
    } else if (word == "u") {
        if (hasParam)
            ReadUnicode(param);
    } else if (IsSkippedDestination(word)) {
        // A word that matches nothing is ignored, yet the rest of its group is still read as text,
        // so a destination without body text has to be listed in IsSkippedDestination.
        SkipGroupRest();
    }
}

}  // namespace kov
