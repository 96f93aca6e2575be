// qxInputTypes - shift states, shortcuts, wheel records, key names and shortcut texts.
#include "qxInputTypes.h"
#include "qxByteStringUtils.h"
#include "qxCaseFolding.h"
#include "qyExceptions.h"
#include <array>
#include <fmt/format.h>

namespace kov {

namespace {

// Translates between key codes, key names and shortcut texts, and decides which receiver gets a
// wheel turn. The names sit in one table of 256 entries, built on the first lookup and chained by
// hash so that a code can be found by its long or its short name. ShortCutToText and
// TextToShortCut rest on KeyCodeToName and KeyNameToCode and share one list of modifier words, so
// what the first writes the second can read. The wheel functions keep no state of their own: the
// claim is stored in the record the caller passes along.
constexpr int32_t kKeyNameBuckets = 127;

// One key code's names and its links in the two chains. The links are codes, not pointers, so one
// byte is enough and code 0 is free to mean the end.
struct TKeyNameEntry {
    UnicodeString LongName;
    UnicodeString ShortName;
    uint8_t NextLong = 0;  // the next code of the same long-name bucket; 0 ends the chain
    uint8_t NextShort = 0;
};

// The names of the key codes 0-255 and two hash chains to find a code by name. Built once and
// never changed afterwards, so readers need no lock.
class TKeyNameTable {
public:
    TKeyNameTable();
    // The code is not checked here: it must be below 256, which KeyCodeToName makes sure of before
    // it asks.
    const TKeyNameEntry& Entry(uint32_t code) const { return FEntries[code]; }
    uint16_t Find(const UnicodeString& name) const;

private:
    void Register(uint32_t code, const char* longName, const char* shortName = nullptr);
    static uint32_t BucketOf(const UnicodeString& name);
    // The member pointer picks the link to follow, so one routine serves both the long-name and
    // the short-name chains.
    void Unlink(std::array<uint8_t, kKeyNameBuckets>& buckets, uint8_t TKeyNameEntry::*next,
                const UnicodeString& name, uint8_t code);

    // Indexed by key code. Entry 0 stays without names, because Register accepts only 1 to 255.
    std::array<TKeyNameEntry, 256> FEntries;
    std::array<uint8_t, kKeyNameBuckets> FLongBuckets{};
    std::array<uint8_t, kKeyNameBuckets> FShortBuckets{};
};

// "BACK_SPACE" is shown as BackSpace: the first letter kept, the rest in lower case, an
// underscore dropped and the letter after it kept.
UnicodeString DisplayName(const char* registered)
{
    UnicodeString out;
    bool keep = true;
    for (const char* p = registered; *p; ++p) {
        if (*p == '_') {
            keep = true;
            continue;
        }
        // Only A to Z are lowered, so digits pass unchanged: "NUMPAD0" becomes Numpad0 and "F10"
        // stays F10.
        char c = *p;
        if (!keep && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        out.push_back(char16_t(c));
        keep = false;
    }
    return out;
}

UnicodeString Ascii(const char* s)
{
    UnicodeString out;
    for (; *s; ++s)
        out.push_back(char16_t(*s));
    return out;
}

uint32_t TKeyNameTable::BucketOf(const UnicodeString& name)
{
    // Find compares without regard to case but looks in a single bucket, so it relies on this hash
    // giving spellings that differ only in case the same value.
    return HashUnicodeTextPart(name, 1, int32_t(name.size())) % kKeyNameBuckets;
}

void TKeyNameTable::Unlink(std::array<uint8_t, kKeyNameBuckets>& buckets,
                           uint8_t TKeyNameEntry::*next, const UnicodeString& name, uint8_t code)
{
    // The bucket comes from the name the code was registered under, so this must run before the
    // entry's name is replaced. Holding the address of the link, not the code in it, lets the head
    // and a middle link be changed in the same way.
    uint8_t* link = &buckets[BucketOf(name)];
    while (*link) {
        if (*link == code) {
            *link = FEntries[code].*next;
            FEntries[code].*next = 0;
            return;
        }
        link = &(FEntries[*link].*next);
    }
}

void TKeyNameTable::Register(uint32_t code, const char* longName, const char* shortName)
{
    KOV_ASSERT_MSG(code >= 1 && code <= 255 && longName && *longName, "Invalid key name");
    const auto c = uint8_t(code);
    TKeyNameEntry& e = FEntries[c];
    // A code named again leaves its former chains first, so no chain holds a code twice.
    if (!e.LongName.empty())
        Unlink(FLongBuckets, &TKeyNameEntry::NextLong, e.LongName, c);
    if (!e.ShortName.empty())
        Unlink(FShortBuckets, &TKeyNameEntry::NextShort, e.ShortName, c);
    // A code registered again without a short name loses the one it had.
    e.ShortName = shortName ? Ascii(shortName) : UnicodeString();
    if (!e.ShortName.empty()) {
        uint8_t& head = FShortBuckets[BucketOf(e.ShortName)];
        e.NextShort = head;
        head = c;
    }
    e.LongName = DisplayName(longName);
    uint8_t& head = FLongBuckets[BucketOf(e.LongName)];
    // The new code goes in front of the chain: it takes over the old head as its successor, then
    // becomes the head itself.
    e.NextLong = head;
    head = c;
}

TKeyNameTable::TKeyNameTable()
{
    struct TName {
        uint8_t Code;
        const char* Long;
        const char* Short;
    };
    // Codes 21 and 25 appear twice and the later row wins: 21 ends as Hangul and 25 as Kanji, and
    // the names Kana and Hanja then find nothing.
    static constexpr TName kNames[] = {
        {3, "BREAK", nullptr}, {8, "BACK_SPACE", "BkSpc"}, {9, "TAB", nullptr},
        {12, "CLEAR", nullptr}, {13, "ENTER", nullptr}, {16, "SHIFT", nullptr},
        {17, "CONTROL", "Ctrl"}, {18, "MENU", "Alt"}, {19, "PAUSE", nullptr},
        {20, "CAPS_LOCK", "Caps"}, {21, "KANA", nullptr}, {21, "HANGUL", nullptr},
        {23, "JUNJA", nullptr}, {24, "FINAL", nullptr}, {25, "HANJA", nullptr},
        {25, "KANJI", nullptr}, {27, "ESCAPE", "Esc"}, {28, "CONVERT", nullptr},
        {29, "NONCONVERT", nullptr}, {30, "ACCEPT", nullptr}, {31, "MODECHANGE", nullptr},
        {32, "SPACE", nullptr}, {33, "PAGE_UP", "PgUp"}, {34, "PAGE_DOWN", "PgDn"},
        {35, "END", nullptr}, {36, "HOME", nullptr}, {37, "LEFT", nullptr},
        {38, "UP", nullptr}, {39, "RIGHT", nullptr}, {40, "DOWN", nullptr},
        {41, "SELECT", nullptr}, {42, "PRINT", nullptr}, {43, "EXECUTE", nullptr},
        {44, "SNAPSHOT", "PrnScr"}, {45, "INSERT", "Ins"}, {46, "DELETE", "Del"},
        {47, "HELP", nullptr}, {91, "L_WIN", nullptr}, {92, "R_WIN", nullptr},
        {93, "APPS", "Mnu"}, {106, "MULTIPLY", "Mul"}, {107, "ADD", nullptr},
        {108, "SEPARATOR", nullptr}, {109, "SUBTRACT", "Sub"}, {110, "DECIMAL", nullptr},
        {111, "DIVIDE", "Div"}, {144, "NUM_LOCK", "Num"}, {145, "SCROLL_LOCK", "Scroll"},
        {186, "SEMICOLON", nullptr}, {187, "PLUS", nullptr}, {188, "COMMA", nullptr},
        {189, "MINUS", nullptr}, {190, "PERIOD", nullptr}, {191, "QUESTION_MARK", "Question"},
        {192, "TILDE", nullptr}, {219, "LEFT_BRACKET", nullptr}, {220, "BACK_SLASH", nullptr},
        {221, "RIGHT_BRACKET", nullptr}, {222, "QUOTES", nullptr},
    };
    for (const TName& n : kNames)
        Register(n.Code, n.Long, n.Short);
    char name[16];
    char shortName[8];
    for (int i = 0; i <= 9; ++i) {
        // format_to_n writes no terminator, so one byte is held back for it and the zero goes
        // where the output ended.
        fmt::format_to_n(name, sizeof name - 1, "NUMPAD{}", i).out[0] = 0;
        fmt::format_to_n(shortName, sizeof shortName - 1, "Num{}", i).out[0] = 0;
        Register(uint32_t(96 + i), name, shortName);
    }
    for (int i = 0; i <= 9; ++i) {
        const char digit[2] = {char('0' + i), 0};
        // The key codes of digits and letters equal their character codes, so "A" is registered as
        // 65.
        Register(uint32_t('0' + i), digit);
    }
    for (int i = 0; i < 26; ++i) {
        const char letter[2] = {char('A' + i), 0};
        Register(uint32_t('A' + i), letter);
    }
    for (int i = 1; i <= 24; ++i) {
        fmt::format_to_n(name, sizeof name - 1, "F{}", i).out[0] = 0;
        // F1 is 112 and F24 is 135, which stays below NumLock at 144.
        Register(uint32_t(111 + i), name);
    }
}

// Walks the long names first and the short ones only when none fits: "Subtract" is found in the
// first loop, "Sub" in the second, both giving 109. 0 can mean "not found" because no name is
// registered for it.
uint16_t TKeyNameTable::Find(const UnicodeString& name) const
{
    const uint32_t bucket = BucketOf(name);
    for (uint8_t c = FLongBuckets[bucket]; c; c = FEntries[c].NextLong)
        if (SameText(FEntries[c].LongName, name))
            return c;
    for (uint8_t c = FShortBuckets[bucket]; c; c = FEntries[c].NextShort)
        if (SameText(FEntries[c].ShortName, name))
            return c;
    return 0;
}

const TKeyNameTable& KeyNames()
{
    // Built by the first caller on whatever thread; others wait for it.
    static const TKeyNameTable table;
    return table;
}

// The order here is the order of the words in a written shortcut. The parser uses the same list
// but takes the words in any order.
constexpr struct {
    uint8_t Bit;
    const char16_t* Word;
} kModifierWords[] = {{ssCmd, u"Cmd"}, {ssShift, u"Shift"}, {ssAlt, u"Alt"}, {ssCtrl, u"Ctrl"}};

}  // namespace

float TWheelParams::TakeDeltaX(TRefObject* receiver)
{
    // The claim covers the whole record, even when this delta is 0. The receiver that took DeltaX
    // can still take DeltaY, while another one gets 0 for both.
    return TryClaimWheel(*this, receiver) ? DeltaX : 0.0f;
}

float TWheelParams::TakeDeltaY(TRefObject* receiver)
{
    return TryClaimWheel(*this, receiver) ? DeltaY : 0.0f;
}

TShortCut MakeShortCut(uint16_t key, uint8_t modifiers, uint8_t mask)
{
    return {key, uint8_t(modifiers & kModifierBits), uint8_t(mask & kModifierBits)};
}

bool ShortCutMatches(const TShortCut& sc, uint16_t key, TShiftState shift)
{
    // With Ctrl+S (modifiers 8, mask 15), a shift state of 0x18, Ctrl with the left button, gives
    // 8 and matches; 0x0A, Shift with Ctrl, does not. A modifier bit outside Mask could never
    // match.
    return sc.Key != 0 && sc.Key == key && (shift & sc.Mask) == sc.Modifiers;
}

TWheelParams MakeWheelParams(int32_t delta, int32_t deltaH, TRefObject* claimant)
{
    TWheelParams w;
    w.Claimant = claimant;
    w.Delta = delta;
    w.DeltaH = deltaH;
    w.DeltaX = float(deltaH);
    w.DeltaY = float(delta);
    return w;
}

bool TryClaimWheel(TWheelParams& wheel, TRefObject* receiver)
{
    if (!wheel.Claimant)
        wheel.Claimant = receiver;
    // A nil receiver may read the deltas without claiming: an unclaimed record stays unclaimed for
    // the next receiver.
    return wheel.Claimant == receiver || !receiver;
}

UnicodeString KeyCodeToName(uint32_t code, bool shortName)
{
    // The cut comes before the range test, so 0x10053 is named as 0x53, "S".
    code &= 0xFFFF;
    if (code >= 1 && code <= 255) {
        const TKeyNameEntry& e = KeyNames().Entry(code);
        if (shortName && !e.ShortName.empty())
            return e.ShortName;
        if (!e.LongName.empty())
            return e.LongName;
    }
    // A code without a name lands here too: 226 gives "#E2", 7 gives "#07" and 300 gives "#12C".
    const std::string hex = fmt::format("#{:02X}", code);
    return UnicodeString(hex.begin(), hex.end());
}

uint16_t KeyNameToCode(const UnicodeString& name)
{
    if (name.empty())
        return 0;
    if (name[0] == u'#') {
        uint32_t value = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            const char16_t c = name[i];
            uint32_t digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else
                return 0;
            // The value is at most 0xFFFF before each step, so the product cannot overflow 32
            // bits. "#53" gives 5 * 16 + 3 = 83, the code of S; "#" alone gives 0.
            value = value * 16 + digit;
            // A number past the 16 bits of a key code names no key (cutting it would turn
            // "#10053" into S).
            if (value > 0xFFFF)
                return 0;
        }
        return uint16_t(value);
    }
    return KeyNames().Find(name);
}

UnicodeString ShortCutToText(const TShortCut& sc)
{
    if (sc.Key == 0)
        return {};
    UnicodeString text;
    // Key 33 with modifiers 0x0A (Shift 2 and Ctrl 8) gives "Shift+Ctrl+PgUp". Mask is not part of
    // the text.
    for (const auto& m : kModifierWords) {
        if (sc.Modifiers & m.Bit) {
            text += m.Word;
            text += u'+';
        }
    }
    return text + KeyCodeToName(sc.Key, true);
}

bool TextToShortCut(const UnicodeString& text, TShortCut& sc)
{
    // Set before any check, so a failed parse leaves Key 0, though modifier words read before the
    // failure may remain in Modifiers.
    sc = {0, 0, kModifierBits};
    if (text.empty())
        return false;
    size_t wordStart = 0;
    // The last character is never a separator: "Ctrl++" ends in the key name "+".
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'+')
            continue;
        const std::u16string_view word(text.data() + wordStart, i - wordStart);
        bool known = false;
        for (const auto& m : kModifierWords) {
            // Case matters here, unlike in the key name: "ctrl+S" fails while "Ctrl+s" parses. A
            // repeated word only sets its bit again.
            if (word == m.Word) {
                sc.Modifiers |= m.Bit;
                known = true;
                break;
            }
        }
        if (!known)
            return false;
        wordStart = i + 1;
    }
    // The last word is always looked up as a key, so "Ctrl" alone is key 17 without modifiers.
    sc.Key = KeyNameToCode(text.substr(wordStart));
    return sc.Key != 0;
}

UnicodeString NormalizeShortCutText(const UnicodeString& text, const UnicodeString& fallback)
{
    TShortCut sc;
    // Parsing and writing again settles order and spelling: "Ctrl+Shift+PageUp" becomes
    // "Shift+Ctrl+PgUp".
    return TextToShortCut(text, sc) ? ShortCutToText(sc) : fallback;
}

}  // namespace kov
