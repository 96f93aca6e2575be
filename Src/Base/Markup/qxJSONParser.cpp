// qxJSONParser - the JSON tokenizer: text in, builder callbacks out.
#include "qxJSONParser.h"

namespace kov {

namespace {

// Every byte from 128 up passes, so a member name in multi-byte UTF-8 is accepted without being
// decoded.
inline bool JPIsIdentStart(uint8_t b)
{
    return b == '$' || b == '_' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 128;
}

inline bool JPIsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

inline int JPHexValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return 0;  // a digit that is no hexadecimal digit counts as 0
}

// The identifier at data[0, len) against a lower-case word, ignoring ASCII case.
inline bool JPSameWord(const uint8_t* data, int32_t len, const char* word)
{
    for (int32_t i = 0; i < len; ++i) {
        // The word ended before the identifier did: "nullx" stops here at i = 4, which also keeps
        // the loop from reading past the terminator.
        if (word[i] == 0)
            return false;
        uint8_t b = data[i];
        if (b >= 'A' && b <= 'Z')
            b = uint8_t(b + 32);
        if (b != uint8_t(word[i]))
            return false;
    }
    // Rejects a mere prefix: for "tru" the loop matches all three bytes, but word[3] is 'e' and
    // not the terminator.
    return word[len] == 0;
}

// The two boolean texts are built once, on first use, and handed out by reference, so reporting a
// boolean builds no new string.
const TByteString& JPByteText(char c)
{
    static const TByteString one = [] {
        TByteString s;
        s.SetBuffer("1", 1);
        return s;
    }();
    static const TByteString zero = [] {
        TByteString s;
        s.SetBuffer("0", 1);
        return s;
    }();
    return c == '1' ? one : zero;
}

}  // namespace

void TCustomJSONBuilder::AddValueStr(const TByteString& name, const UnicodeString& value,
                                     uint8_t kind)
{
    TByteString text;
    text.SetUnicode(value);
    AddValue(name, text, kind);
}

// Error is cleared neither here nor in Parse, so after a success it may still hold an older
// message; go by the result of Parse.
void TJSONParser::Init(const TByteString& text)
{
    Text = text;
    Pos = 0;
    Len = text.Length();
}

// Init has to come first, because Parse starts at Pos and does not rewind. Builder is set only
// while Run works and is reset on every way out, including an exception thrown by a callback, so
// no pointer to the caller's builder stays behind.
bool TJSONParser::Parse(TCustomJSONBuilder* builder)
{
    KOV_ASSERT(builder != nullptr);
    Builder = builder;
    bool ok = false;
    try {
        ok = Run();
    } catch (...) {
        Builder = nullptr;
        FClosers.clear();
        throw;
    }
    Builder = nullptr;
    FClosers.clear();
    return ok;
}

// The result is always false, so that callers can fail with a single return statement. Each byte
// becomes one UTF-16 unit, which suits ASCII messages only.
bool TJSONParser::Fail(const char* message)
{
    Error.clear();
    for (const char* p = message; *p; ++p)
        Error.push_back(char16_t(uint8_t(*p)));
    return false;
}

// Zero bytes and all other control characters up to 0x20 count as blanks, not just the four that
// JSON names.
void TJSONParser::SkipBlanks()
{
    const uint8_t* d = Text.Data();
    while (Pos < Len && d[Pos] <= 0x20)
        ++Pos;
}

// Value reads a scalar or opens a container, AfterValue expects a comma or the closer, and Member
// runs both after an opening bracket and after a comma. That sharing is what permits trailing
// commas: in "[1,]" the comma leads to Member, which finds "]" and closes the array. FClosers
// holds the bracket each open container needs, the innermost last.
bool TJSONParser::Run()
{
    // The parse is a loop over three states with an explicit stack of open containers, so
    // the depth of the text never becomes depth of the native stack.
    enum class TState { Value, AfterValue, Member };
    const uint8_t* d = Text.Data();
    TByteString name;
    TState state = TState::Value;
    FClosers.clear();
    for (;;) {
        switch (state) {
        case TState::Value: {
            SkipBlanks();
            if (Pos >= Len)
                return Fail("Wait for Value");
            const uint8_t c = d[Pos];
            if (c == '{' || c == '[') {
                // Tested before the builder is told: 512 open containers are accepted, and the
                // 513th bracket fails without a BeginContainer call.
                if (int32_t(FClosers.size()) >= kMaxJSONDepth)
                    return Fail("Nesting Too Deep");
                Builder->BeginContainer(name, c == '{');
                ++Pos;
                FClosers.push_back(c == '{' ? '}' : ']');
                state = TState::Member;
                break;
            }
            if (!ReadScalar(name))
                return false;
            state = TState::AfterValue;
            break;
        }
        case TState::AfterValue: {
            // With no container open the outermost value is complete. Pos stays directly behind
            // it, before any blanks or further text.
            if (FClosers.empty())
                return true;
            SkipBlanks();
            const uint8_t closer = FClosers.back();
            // An error leaves at once, without EndContainer for the containers still open, so a
            // builder can see more begins than ends.
            if (Pos >= Len || (d[Pos] != closer && d[Pos] != ','))
                return Fail(closer == '}' ? "Wait for \",\" or \"}\"" : "Wait for \",\" or \"]\"");
            if (d[Pos] == ',') {
                ++Pos;
                state = TState::Member;
            } else {
                Builder->EndContainer();
                ++Pos;
                FClosers.pop_back();
            }
            break;
        }
        case TState::Member: {
            SkipBlanks();
            const uint8_t closer = FClosers.back();
            if (Pos < Len && d[Pos] == closer) {
                Builder->EndContainer();
                ++Pos;
                FClosers.pop_back();
                state = TState::AfterValue;
                break;
            }
            if (closer == '}') {
                if (Pos >= Len)
                    return Fail("Wait for Ident or \"}\"");
                if (d[Pos] == '"') {
                    // The message set by ReadString is replaced here, so a broken member name is
                    // reported as such.
                    if (!ReadString(name))
                        return Fail("Wait Ident");
                } else {
                    int32_t start, length;
                    if (!ReadIdent(start, length))
                        return false;
                    name = Text.Copy(start, length);
                }
                SkipBlanks();
                if (Pos >= Len || d[Pos] != ':')
                    return Fail("Wait for \":\"");
                ++Pos;
            } else {
                if (Pos >= Len)
                    return Fail("Wait for Value or \"]\"");
                // Drops the name left by an enclosing object: in {"a":[1]} it is still "a" when
                // the array opens, and the 1 must be reported with an empty name.
                name.Clear();
            }
            state = TState::Value;
            break;
        }
        }
    }
}

// Relies on Run having skipped the blanks and checked that Pos is below Len. The first byte alone
// decides between string, number and word.
bool TJSONParser::ReadScalar(const TByteString& name)
{
    const uint8_t c = Text.Data()[Pos];
    if (c == '"') {
        TByteString s;
        if (!ReadString(s))
            return false;
        Builder->AddValue(name, s, 2);
        return true;
    }
    if (c == '+' || c == '-' || c == '.' || JPIsDigit(c)) {
        TByteString number;
        bool isFloat = false;
        if (!ReadNumber(number, isFloat))
            return false;
        Builder->AddValue(name, number, isFloat ? 4 : 3);
        return true;
    }
    int32_t start, length;
    if (!ReadIdent(start, length))
        return false;
    const uint8_t* word = Text.Data() + start;
    if (JPSameWord(word, length, "null"))
        Builder->AddValue(name, EmptyByteString, 0);
    else if (JPSameWord(word, length, "true"))
        Builder->AddValue(name, JPByteText('1'), 1);
    else if (JPSameWord(word, length, "false"))
        Builder->AddValue(name, JPByteText('0'), 1);
    else
        return Fail("Invaliv Value");
    return true;
}

bool TJSONParser::ReadIdent(int32_t& start, int32_t& length)
{
    SkipBlanks();
    if (Pos >= Len)
        return Fail("Wait for Ident");
    const uint8_t* d = Text.Data();
    start = Pos;
    if (!JPIsIdentStart(d[Pos]))
        return Fail("Wait for Ident");
    ++Pos;
    while (Pos < Len && (JPIsIdentStart(d[Pos]) || JPIsDigit(d[Pos])))
        ++Pos;
    length = Pos - start;
    return true;
}

// The first pass looks for the closing quote and notes whether a backslash occurred. Without one
// the bytes are copied straight from Text; otherwise a second pass decodes them through FScratch.
// On success Pos is behind the closing quote.
bool TJSONParser::ReadString(TByteString& s)
{
    SkipBlanks();
    const uint8_t* d = Text.Data();
    if (Pos >= Len || d[Pos] != '"')
        return Fail("Wait for String");
    const int32_t start = Pos + 1;
    int32_t p = start;
    bool escaped = false;
    for (;;) {
        while (p < Len && d[p] != '"' && d[p] != '\\')
            ++p;
        if (p >= Len) {
            Pos = Len;
            return Fail("Unterminated String");
        }
        if (d[p] == '"')
            break;
        escaped = true;
        if (p + 1 >= Len) {
            Pos = Len;
            return Fail("Wait for Escaped Char");
        }
        p += 2;  // the escaped byte is part of the string, whatever it is
    }
    Pos = p + 1;
    if (!escaped) {
        s = Text.Copy(start, p - start);
        return true;
    }
    FScratch.resize(size_t(p - start));  // unescaping never makes the text longer
    uint8_t* out = FScratch.data();
    int32_t n = 0;
    int32_t i = start;
    const int32_t end = p;
    while (i < end) {
        const uint8_t b = d[i];
        if (b != '\\') {
            out[n++] = b;
            ++i;
            continue;
        }
        const uint8_t e = d[i + 1];
        i += 2;
        switch (e) {
        case '0': out[n++] = 0; break;
        case 'a': out[n++] = 7; break;
        case 'b': out[n++] = 8; break;
        case 'e': out[n++] = 27; break;
        case 'f': out[n++] = 12; break;
        case 'n': out[n++] = 10; break;
        case 'r': out[n++] = 13; break;
        case 't': out[n++] = 9; break;
        case 'v': out[n++] = 11; break;
        case 'u': {
            if (end - i < 4)
                break;  // too short: the \u goes, the bytes after it stay
            const uint32_t v = uint32_t(JPHexValue(d[i]) << 12 | JPHexValue(d[i + 1]) << 8 |
                                        JPHexValue(d[i + 2]) << 4 | JPHexValue(d[i + 3]));
            i += 4;
            // The system's UTF-8: every UTF-16 unit on its own (at most 3 bytes for 6 in).
            if (v < 0x80) {
                out[n++] = uint8_t(v);
            } else if (v < 0x800) {
                out[n++] = uint8_t(0xC0 | v >> 6);
                out[n++] = uint8_t(0x80 | (v & 0x3F));
            } else {
                out[n++] = uint8_t(0xE0 | v >> 12);
                out[n++] = uint8_t(0x80 | ((v >> 6) & 0x3F));
                out[n++] = uint8_t(0x80 | (v & 0x3F));
            }
            break;
        }
        default: out[n++] = e; break;
        }
    }
    s.SetBuffer(out, n);
    return true;
}

// Checks the form only and keeps the number as text, so size and leading zeros do not matter.
// "+5", ".5" and "5." all pass. Reading stops at the first byte that does not fit: "12abc" yields
// 12 and leaves "abc" to the caller.
bool TJSONParser::ReadNumber(TByteString& number, bool& isFloat)
{
    SkipBlanks();
    if (Pos >= Len)
        return Fail("Wait for Number");
    const uint8_t* d = Text.Data();
    const int32_t start = Pos;
    int32_t p = Pos;
    isFloat = false;
    if (d[p] == '+' || d[p] == '-')
        ++p;
    int32_t digits = 0;
    while (p < Len && JPIsDigit(d[p]))
        ++p, ++digits;
    if (p < Len && d[p] == '.') {
        isFloat = true;
        ++p;
        while (p < Len && JPIsDigit(d[p]))
            ++p, ++digits;
    }
    // Digits on both sides of the point are counted together, so one side may be empty, but a lone
    // "-" or "." fails.
    if (digits == 0) {
        Pos = p;
        return Fail("Wait for Number");
    }
    if (p < Len && (d[p] == 'E' || d[p] == 'e')) {
        // An exponent alone makes the number a float: "1e3" is reported with kind 4 although it
        // has no point.
        isFloat = true;
        ++p;
        if (p < Len && (d[p] == '+' || d[p] == '-'))
            ++p;
        int32_t expDigits = 0;
        while (p < Len && JPIsDigit(d[p]))
            ++p, ++expDigits;
        if (expDigits == 0) {
            Pos = p;
            return Fail("Wait for Exponent");
        }
    }
    Pos = p;
    number = Text.Copy(start, p - start);
    return true;
}

}  // namespace kov
