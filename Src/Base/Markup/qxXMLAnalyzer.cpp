// qxXMLAnalyzer - the streaming XML tokenizer, and the loading of a stream into an element.
#include "qxXMLAnalyzer.h"
#include "qxTextReader2.h"
#include <cstring>
#include <fmt/format.h>

namespace kov {

namespace {

inline bool XAIsBlank(char16_t c)
{
    return c == 9 || c == 10 || c == 13 || c == 32;
}

// The characters a name may start with (below 256).
inline bool XAIsNameStart(char16_t c)
{
    // The gaps at 215 and 247 leave out the multiplication and division signs, which sit among the
    // Latin-1 letters.
    return c == u':' || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z') ||
           (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || (c >= 248 && c <= 255);
}

// Every unit from 256 up is accepted, surrogate halves included, so characters stored as two units
// can stand inside a name.
inline bool XAIsNameChar(char16_t c)
{
    return XAIsNameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 183 ||
           c >= 256;
}

// Where an attribute may start inside a tag.
inline bool XAIsAttributeStart(char16_t c)
{
    return XAIsNameStart(c) || (c >= 256 && c <= 55203);
}

}  // namespace

EXMLError::EXMLError(std::string_view text, int64_t position)
    : TCommonException(fmt::format("{} at character {}", text, position)), Position(position)
{
}

// Makes room and reads more characters behind Limit. Unconsumed characters move to the front of
// Buffer, so any raw pointer into it is stale after a call; the scanners therefore keep offsets
// from Pos, which stay valid. BaseOffset grows by what Pos loses, so absolute positions do not
// change.
bool TXMLAnalyzer::Refill()
{
    if (!ReadChars)
        return false;
    const int32_t tail = Limit - Pos;
    if (!Buffer) {
        Buffer = std::make_unique_for_overwrite<char16_t[]>(size_t(kInitialBuffer));
        Capacity = kInitialBuffer;
    } else if (tail >= Capacity) {
        // One token fills the whole buffer: it grows, up to a bound.
        if (Capacity >= kMaxBuffer)
            Fail("XML token too long", 0);
        auto bigger = std::make_unique_for_overwrite<char16_t[]>(size_t(Capacity) * 2);
        std::memcpy(bigger.get(), Buffer.get() + Pos, size_t(tail) * sizeof(char16_t));
        Buffer = std::move(bigger);
        Capacity *= 2;
        BaseOffset += Pos;
        TokenStart -= Pos;
        Pos = 0;
        Limit = tail;
    }
    if (Pos > 0) {
        std::memmove(Buffer.get(), Buffer.get() + Pos, size_t(tail) * sizeof(char16_t));
        BaseOffset += Pos;
        // TokenStart follows the move and turns negative once the start of the last token has been
        // dropped, which GetAttribute tests for.
        TokenStart -= Pos;
        Pos = 0;
        Limit = tail;
    }
    const int32_t before = Limit;
    const bool ok = ReadChars(std::span<char16_t>(Buffer.get(), size_t(Capacity)), Limit);
    if (Limit > Capacity)
        Limit = Capacity;
    // A read that adds nothing counts as the end of the input; otherwise Need would call again
    // forever.
    return ok && Limit > before;
}

// The offset counts from Pos, so a scanner can point at the character it was looking at: with
// BaseOffset 65536, Pos 10 and offset 3 the error names character 65549.
void TXMLAnalyzer::Fail(const char* text, int32_t offset)
{
    throw EXMLError(text, BaseOffset + Pos + offset);
}

// Records the token and moves Pos behind it. The characters stay in Buffer only until a later
// Refill, so their text must be fetched before the next NextToken.
TXMLTokenKind TXMLAnalyzer::Token(int32_t length, TXMLTokenKind kind)
{
    TokenStart = Pos;
    TokenLength = length;
    Pos += length;
    TokenKind = kind;
    return kind;
}

// Works on an offset and leaves Pos alone, so the token being scanned stays whole in Buffer. The
// result is the offset of the first character that is not blank, or of the end of the input.
int32_t TXMLAnalyzer::SkipBlanks(int32_t offset)
{
    while (Need(offset) && XAIsBlank(At(offset)))
        ++offset;
    return offset;
}

// InTag decides whether the next characters are attributes or content, so it has to be right
// before each call. The same xtEnd stands for a closed element and for the end of the input;
// CheckEndTag tells them apart by TagName and TokenKind.
TXMLTokenKind TXMLAnalyzer::NextToken()
{
    if (InTag)
        return ScanInTag();
    if (!Need(0))
        return xtEnd;
    if (At(0) == u'<')
        return ScanMarkup();
    // Character data up to the next "<" among the characters buffered now.
    const char16_t* b = Buffer.get() + Pos;
    const int32_t avail = Limit - Pos;
    int32_t n = 1;
    // Stopping at Limit instead of refilling keeps long text from growing the buffer, but one run
    // of text may arrive as several xtText tokens.
    while (n < avail && b[n] != u'<')
        ++n;
    return Token(n, xtText);
}

TXMLTokenKind TXMLAnalyzer::ScanInTag()
{
    const int32_t off = SkipBlanks(0);
    Pos += off;  // blanks between attributes belong to no token
    if (!Need(0))
        return xtEnd;
    const char16_t c = At(0);
    // The ">" that ends the attributes yields no token of its own; scanning goes straight on with
    // the content.
    if (c == u'>') {
        InTag = false;
        ++Pos;
        return NextToken();
    }
    if (c == u'/') {
        if (!Need(1) || At(1) != u'>')
            Fail("Analyzer Error", 1);
        InTag = false;
        // TagName still holds the name from the start tag, so CheckEndTag accepts this xtEnd as
        // the end of that element.
        return Token(2, xtEnd);
    }
    if (!XAIsAttributeStart(c))
        Fail("Analyzer Error", 0);
    // name, blanks, "=", blanks, a quoted value
    int32_t i = 1;
    while (Need(i) && XAIsNameChar(At(i)))
        ++i;
    i = SkipBlanks(i);
    if (!Need(i) || At(i) != u'=')
        Fail("Analyzer Error", i);
    i = SkipBlanks(i + 1);
    if (!Need(i) || (At(i) != u'"' && At(i) != u'\''))
        Fail("Analyzer Error", i);
    const char16_t quote = At(i);
    ++i;
    // The offset i survives a refill, so the search goes on where it stopped, while b must be
    // taken anew because Buffer may have moved. Only the opening quote character ends the value;
    // "<", ">" and the other quote may stand in it.
    for (;;) {
        if (Pos + i >= Limit && !Need(i))
            Fail("Analyzer Error", i);  // the value is never closed
        // Scan the buffered part in one go.
        const char16_t* b = Buffer.get() + Pos;
        while (Pos + i < Limit && b[i] != quote)
            ++i;
        if (Pos + i < Limit)
            break;
    }
    return Token(i + 1, xtAttribute);
}

TXMLTokenKind TXMLAnalyzer::ScanMarkup()
{
    if (!Need(1))
        Fail("Analyzer Error", 0);
    const char16_t c1 = At(1);
    if (c1 == u'!') {
        // Comments must be tested first: "-" is a name character, so "<!--" would otherwise be
        // scanned as a declaration.
        if (Need(3) && At(2) == u'-' && At(3) == u'-')
            return ScanComment();
        if (Need(2) && At(2) == u'[')
            return ScanCDATA();
        if (Need(2) && XAIsNameChar(At(2)))
            return ScanDeclaration();
        Fail("Anayzer Error", 1);
    }
    if (c1 == u'?')
        return ScanInstruction();
    if (c1 == u'/' || (c1 < 256 && XAIsNameStart(c1)))
        return ScanTag();
    Fail("Analyzer Error", 1);
}

// A tag without attributes is one token up to its ">". With attributes the token stops before the
// first of them: <a x="1"> gives "<a " as xtStartTag with length 3, then x="1" as xtAttribute with
// length 5.
TXMLTokenKind TXMLAnalyzer::ScanTag()
{
    const bool isEnd = At(1) == u'/';
    const int32_t nameStart = isEnd ? 2 : 1;
    if (!Need(nameStart) || !(At(nameStart) < 256 && XAIsNameStart(At(nameStart))))
        Fail("Analyzer Error", nameStart);
    int32_t i = nameStart + 1;
    while (Need(i) && XAIsNameChar(At(i)))
        ++i;
    // A copy is needed because the name is asked for after later tokens have moved the buffer on.
    TagName.assign(Buffer.get() + Pos + nameStart, size_t(i - nameStart));
    if (!Need(i) || !(XAIsBlank(At(i)) || At(i) == u'/' || At(i) == u'>'))
        Fail("Aalyzer Error", i);
    i = SkipBlanks(i);
    if (!Need(i))
        Fail("Analyzer Error", i);  // the input ends inside the tag
    const char16_t c = At(i);
    if (c == u'/') {
        if (isEnd)
            Fail("Analyzer Error", i);
        i = SkipBlanks(i + 1);
        if (!Need(i) || At(i) != u'>')
            Fail("Analyzer Error", i);
        InTag = false;
        return Token(i + 1, xtEmptyTag);
    }
    if (c == u'>') {
        InTag = false;
        return Token(i + 1, isEnd ? xtEnd : xtStartTag);
    }
    if (isEnd || !XAIsAttributeStart(c))
        Fail("Analyzer Error", i);
    InTag = true;  // the attributes follow as tokens of their own
    return Token(i, xtStartTag);
}

TXMLTokenKind TXMLAnalyzer::ScanComment()
{
    // Ends after a ">" preceded by two "-", or at the end of the input.
    int32_t i = 4;
    for (;;) {
        // An unclosed comment is no error: all that remains becomes the token.
        if (Pos + i >= Limit && !Need(i))
            return Token(Limit - Pos, xtComment);
        const char16_t* b = Buffer.get() + Pos;
        const int32_t avail = Limit - Pos;
        for (; i < avail; ++i)
            if (b[i] == u'>' && b[i - 1] == u'-' && b[i - 2] == u'-')
                return Token(i + 1, xtComment);
    }
}

TXMLTokenKind TXMLAnalyzer::ScanCDATA()
{
    static constexpr char16_t kOpen[] = u"<![CDATA[";
    for (int32_t k = 0; k < 9; ++k)
        if (!Need(k) || At(k) != kOpen[k])
            Fail("Analyzer Error", k);
    int32_t i = 9;
    for (;;) {
        if (Pos + i >= Limit && !Need(i)) {
            // An unclosed section is accepted up to the end of the input unless its last character
            // is "]": "<![CDATA[ab" gives a token of 11 units, while "<![CDATA[ab]" raises an
            // error.
            if (i > 9 && At(i - 1) == u']')
                Fail("Analyzer Error", i);  // the input ends inside "]]>"
            return Token(Limit - Pos, xtCDATA);
        }
        const char16_t* b = Buffer.get() + Pos;
        const int32_t avail = Limit - Pos;
        // The shortest section, "<![CDATA[]]>", has its ">" at offset 11, so no earlier one can
        // close it.
        for (; i < avail; ++i)
            if (b[i] == u'>' && i >= 11 && b[i - 1] == u']' && b[i - 2] == u']')
                return Token(i + 1, xtCDATA);
    }
}

TXMLTokenKind TXMLAnalyzer::ScanDeclaration()
{
    // "<!NAME ... [ internal subset ] >": the subset may hold declarations, comments and
    // processing instructions; quoted literals may hold any character.
    int32_t i = 2;
    bool inSubset = false, subsetSeen = false, subsetClosed = false;
    for (;;) {
        if (!Need(i))
            Fail("Analyzer Error", i);
        const char16_t c = At(i);
        // Literals are skipped before any bracket is looked at, so a ">" or "]" between quotes
        // ends nothing.
        if (c == u'"' || c == u'\'') {
            if (subsetClosed)
                Fail("Analyzer Error", i);
            ++i;
            while (Need(i) && At(i) != c)
                ++i;
            if (!Need(i))
                Fail("Analyzer Error", i);
            ++i;
            continue;
        }
        if (!inSubset) {
            if (c == u'>')
                return Token(i + 1, xtDeclaration);
            // Once the subset is closed, only blanks may come before the final ">".
            if (subsetClosed) {
                if (!XAIsBlank(c))
                    Fail("Analyzer Error", i);
            } else if (c == u'[') {
                if (subsetSeen)
                    Fail("Analyzer Error", i);
                inSubset = subsetSeen = true;
            } else if (c == u']') {
                Fail("Analyzer Error", i);
            }
            ++i;
            continue;
        }
        if (c == u']') {
            inSubset = false;
            subsetClosed = true;
            ++i;
            continue;
        }
        if (c == u'[' || c == u'>')
            Fail("Analyzer Error", i);
        if (c != u'<') {
            ++i;
            continue;
        }
        // A nested markup declaration, comment or instruction.
        if (Need(i + 3) && At(i + 1) == u'!' && At(i + 2) == u'-' && At(i + 3) == u'-') {
            // Nested comments get their own loop because an apostrophe in one, as in "don't",
            // would otherwise open a literal.
            i += 4;
            for (;;) {
                if (!Need(i))
                    Fail("Analyzer Error", i);
                if (At(i) == u'>' && At(i - 1) == u'-' && At(i - 2) == u'-')
                    break;
                ++i;
            }
            ++i;
            continue;
        }
        ++i;
        for (;;) {
            if (!Need(i))
                Fail("Analyzer Error", i);
            const char16_t d = At(i);
            if (d == u'>')
                break;
            if (d == u'<')
                Fail("Analyzer Error", i);
            if (d == u'"' || d == u'\'') {
                ++i;
                while (Need(i) && At(i) != d)
                    ++i;
                if (!Need(i))
                    Fail("Analyzer Error", i);
            }
            ++i;
        }
        ++i;
    }
}

TXMLTokenKind TXMLAnalyzer::ScanInstruction()
{
    // Ends after "?>", or at the end of the input.
    int32_t i = 3;
    for (;;) {
        if (Pos + i >= Limit && !Need(i))
            return Token(Limit - Pos, xtInstruction);
        const char16_t* b = Buffer.get() + Pos;
        const int32_t avail = Limit - Pos;
        for (; i < avail; ++i)
            if (b[i] == u'>' && b[i - 1] == u'?')
                return Token(i + 1, xtInstruction);
    }
}

// The name is filled in even when the result is false; the result only tells whether the current
// token opens an element.
bool TXMLAnalyzer::GetTagName(UnicodeString& name)
{
    name = TagName;
    return TokenKind == xtStartTag || TokenKind == xtEmptyTag;
}

bool TXMLAnalyzer::CheckEndTag(const UnicodeString& name)
{
    return name == TagName && (TokenKind == xtEnd || TokenKind == xtEmptyTag);
}

// Splits the current token again, since ScanInTag keeps only its bounds. The value is the raw text
// between the quotes, so references such as &amp; stay as written.
bool TXMLAnalyzer::GetAttribute(UnicodeString& name, UnicodeString& value)
{
    name.clear();
    value.clear();
    // The token may have left Buffer through a refill; both strings are then returned empty.
    if (!Buffer || TokenStart < 0 || TokenStart + TokenLength > Limit)
        return false;
    const char16_t* b = Buffer.get() + TokenStart;
    const int32_t end = TokenLength;
    int32_t p = 0;
    while (p < end && XAIsBlank(b[p]))
        ++p;
    const int32_t nameStart = p;
    while (p < end && XAIsNameChar(b[p]))
        ++p;
    name.assign(b + nameStart, size_t(p - nameStart));
    while (p < end && XAIsBlank(b[p]))
        ++p;
    if (p < end && b[p] == u'=') {
        ++p;
        while (p < end && XAIsBlank(b[p]))
            ++p;
        if (p >= end) {
            KOV_ASSERT_MSG(TokenKind != xtAttribute, " Attribute Error ");
            return false;
        }
        const char16_t quote = b[p++];
        const int32_t valueStart = p;
        while (p < end && b[p] != quote)
            ++p;
        value.assign(b + valueStart, size_t(p - valueStart));
    }
    return TokenKind == xtAttribute;
}

// Copies the whole token, so comments and CDATA sections, which also come through here, keep their
// opening and closing marks in Text.
void TXMLAnalyzer::FillText(TXMLText* node)
{
    node->Text.assign(Buffer.get() + TokenStart, size_t(TokenLength));
}

void TXMLAnalyzer::FillComment(TXMLText* node)
{
    FillText(node);
}

void TXMLAnalyzer::FillCDATA(TXMLText* node)
{
    FillText(node);
}

int32_t LoadXML(TStream* stream, TXMLElement* element, const TXMLProgressEvent& onProgress)
{
    if (!element)
        return 3;
    TRef<TStreamReader> reader = New<TStreamReader>();
    reader->Open(stream);
    if (!reader->SetConverter(reader->Detect(), TReaderState{}))
        return 1;
    TRef<TXMLAnalyzer> analyzer = New<TXMLAnalyzer>();
    analyzer->OnProgress = onProgress;
    if (onProgress) {
        // Raw pointers are enough in both callbacks, because reader and analyzer are held by this
        // function until the parse is over.
        TXMLAnalyzer* a = analyzer.Get();
        reader->OnProgress = [a](TStream*, int64_t position, int64_t size) {
            if (a->OnProgress)
                a->OnProgress(a, position, size);
        };
    }
    TStreamReader* r = reader.Get();
    analyzer->ReadChars = [r](std::span<char16_t> buffer, int32_t& limit) {
        // The size passed is that of the whole buffer, not of the free part behind limit.
        return r->ReadChars(buffer, limit, int32_t(buffer.size()));
    };
    return analyzer->Parse(element) ? 0 : 2;
}

}  // namespace kov
