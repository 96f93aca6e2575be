// Key names, shortcut texts and wheel claims.
#include "KovTest.h"
#include "qxInputTypes.h"
#include <thread>
#include <vector>

namespace kov {
namespace {

// Checks the conversions between key codes, key names and shortcut texts, the matching of
// shortcuts against pressed keys, and how one wheel movement goes to a single receiver. Tables of
// cases drive the name and text tests: a row holds the input, the expected result and a Why text
// that SCOPED_TRACE adds to the report when the row fails. The two directions of key naming have
// separate tables and are then checked against each other over the 16-bit codes. The shortcut
// tests build on that naming, since the last word of a shortcut text is read as a key name.
struct NameCase {
    uint32_t Code;
    bool Short;
    const char16_t* Name;
    const char* Why;
};
// The rows with # pin the form of unnamed codes: upper-case hexadecimal padded to two digits, so 5
// gives #05 and 256 gives #100. Code 0x10021 loses its upper half first, which leaves 0x21 = 33,
// PgUp.
constexpr NameCase kNames[] = {
    {33, true, u"PgUp", "short name wanted and there"},
    {33, false, u"PageUp", "long name in display form"},
    {8, false, u"BackSpace", "underscore dropped, next letter kept"},
    {8, true, u"BkSpc", "short name"},
    {91, true, u"LWin", "no short name: the long one"},
    {219, true, u"LeftBracket", "no short name for 219"},
    {191, false, u"QuestionMark", "two words"},
    {21, false, u"Hangul", "the later name replaces Kana"},
    {25, false, u"Kanji", "the later name replaces Hanja"},
    {96, true, u"Num0", "keypad short name"},
    {96, false, u"Numpad0", "keypad long name"},
    {65, true, u"A", "letters"},
    {57, true, u"9", "digits"},
    {135, false, u"F24", "last function key"},
    {0x3A, true, u"#3A", "unnamed code in hexadecimal"},
    {0, true, u"#00", "code 0 has no name"},
    {5, false, u"#05", "two digits at least"},
    {256, true, u"#100", "beyond the table"},
    {0x10021, true, u"PgUp", "only the low 16 bits count"},
    {0x1234, false, u"#1234", "wide codes"},
};

TEST(KeyNames, CodesHaveTheirNames)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(KeyCodeToName(c.Code, c.Short), UnicodeString(c.Name));
    }
}

struct CodeCase {
    const char16_t* Name;
    // 0 is the expected answer for a text that names no key.
    uint16_t Code;
    const char* Why;
};
// #10053 would become 0x53, the S key, if its value were cut to 16 bits, so the row demands 0. The
// plus key needs the word Plus because + separates the words of a shortcut text.
constexpr CodeCase kCodes[] = {
    {u"pageup", 33, "long names without case"},
    {u"PGUP", 33, "short names without case"},
    {u"#21", 33, "hexadecimal"},
    {u"#2a", 0x2A, "lower-case hex digits"},
    {u"Hangul", 21, "renamed code"},
    {u"Kana", 0, "the replaced name is gone"},
    {u"Hanja", 0, "the replaced name is gone"},
    {u"", 0, "empty"},
    {u"#", 0, "no digits"},
    {u"#2G", 0, "not a hex digit"},
    {u"#10053", 0, "beyond 16 bits is no key, not S"},
    {u"#FFFF", 0xFFFF, "largest code"},
    {u"Plus", 187, "the plus key"},
    {u"+", 0, "a plus sign is not a key name"},
    {u"Ctrl", 17, "short name of CONTROL"},
    {u"Shift", 16, "long name"},
    {u"Nope", 0, "unknown"},
};

TEST(KeyNames, NamesGiveTheirCodes)
{
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(KeyNameToCode(c.Name), c.Code);
    }
}

TEST(KeyNames, EveryCodeReadsBackFromItsNames)
{
    // Starts at 1 because 0 also means "no such key", so reading it back would prove nothing.
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        // ASSERT stops at the first bad code; with EXPECT a broken table could report 2 * 65535
        // failures.
        ASSERT_EQ(KeyNameToCode(KeyCodeToName(code, true)), code) << code;
        ASSERT_EQ(KeyNameToCode(KeyCodeToName(code, false)), code) << code;
    }
}

TEST(KeyNames, TheTableIsBuiltOnceWhateverThreadComesFirst)
{
    // Threads race to the first use; every one sees the whole table.
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed. A vector of bool would pack
    // neighbours into shared memory and make these writes race.
    std::vector<int> ok(8, 0);
    for (size_t i = 0; i < ok.size(); ++i)
        threads.emplace_back([&ok, i] {
            ok[i] = KeyNameToCode(u"PgDn") == 34 && KeyCodeToName(219, true) == u"LeftBracket";
        });
    // Joining makes the threads' writes visible to the checks below, and destroying a thread that
    // is still joinable would end the program.
    for (auto& t : threads)
        t.join();
    for (int v : ok)
        EXPECT_EQ(v, 1);
}

struct ShortCutCase {
    const char16_t* Text;
    bool Ok;
    uint16_t Key;
    uint8_t Modifiers;
    // The text expected after parsing and writing back, with the modifiers in a fixed order. Rows
    // with Ok false hold nullptr, and the test leaves them before it reads this field.
    const char16_t* Normal;
    const char* Why;
};
constexpr ShortCutCase kShortCuts[] = {
    {u"Ctrl+Shift+S", true, 'S', ssCtrl | ssShift, u"Shift+Ctrl+S", "words in any order"},
    {u"Shift+Ctrl+s", true, 'S', ssCtrl | ssShift, u"Shift+Ctrl+S", "key name without case"},
    {u"Ctrl+#53", true, 'S', ssCtrl, u"Ctrl+S", "key by number"},
    {u"Shift+Ctrl+PageUp", true, 33, ssCtrl | ssShift, u"Shift+Ctrl+PgUp", "short name shown"},
    {u"Cmd+Alt+F4", true, 115, ssCmd | ssAlt, u"Cmd+Alt+F4", "all words"},
    {u"Ctrl+LeftBracket", true, 219, ssCtrl, u"Ctrl+LeftBracket", "no short name"},
    {u"Ctrl+Plus", true, 187, ssCtrl, u"Ctrl+Plus", "the plus key"},
    {u"F5", true, 116, 0, u"F5", "no modifiers"},
    {u"Ctrl+Ctrl+X", true, 'X', ssCtrl, u"Ctrl+X", "a word twice"},
    {u"ctrl+S", false, 0, 0, nullptr, "modifier words are case-sensitive"},
    {u"Ctrl++", false, 0, 0, nullptr, "a plus sign is not a key"},
    {u"Ctrl+", false, 0, 0, nullptr, "no key"},
    {u"+S", false, 0, 0, nullptr, "empty modifier word"},
    {u"Ctrl+Nope", false, 0, 0, nullptr, "unknown key"},
    {u"Meta+S", false, 0, 0, nullptr, "unknown word"},
    {u"", false, 0, 0, nullptr, "empty"},
    {u"+", false, 0, 0, nullptr, "a lone plus"},
};

TEST(ShortCutText, ParsesAndNormalizesShortCuts)
{
    for (const ShortCutCase& c : kShortCuts) {
        SCOPED_TRACE(c.Why);
        // Starts from non-zero values so that a field left unwritten shows up: F5, for one, must
        // end with Modifiers 0.
        TShortCut sc{1, 2, 3};
        EXPECT_EQ(TextToShortCut(c.Text, sc), c.Ok);
        // Stands before the branch on Ok because the mask is expected even when the text is
        // refused.
        EXPECT_EQ(sc.Mask, kModifierBits);
        if (!c.Ok) {
            EXPECT_EQ(NormalizeShortCutText(c.Text, u"fallback"), u"fallback");
            continue;
        }
        EXPECT_EQ(sc.Key, c.Key);
        EXPECT_EQ(sc.Modifiers, c.Modifiers);
        EXPECT_EQ(NormalizeShortCutText(c.Text, u"fallback"), UnicodeString(c.Normal));
    }
}

TEST(ShortCutText, KeyZeroHasNoText)
{
    // The modifier is not written alone either: Ctrl with key 0 gives an empty text.
    EXPECT_EQ(ShortCutToText(MakeShortCut(0, ssCtrl, 0x0F)), u"");
}

TEST(ShortCuts, MatchIgnoresButtonsButNotExtraModifiers)
{
    const TShortCut ctrlS = MakeShortCut('S', ssCtrl, 0xFF);
    EXPECT_EQ(ctrlS.Mask, 0x0F) << "mask keeps the modifier bits only";
    EXPECT_TRUE(ShortCutMatches(ctrlS, 'S', ssCtrl));
    // Button bits lie outside the mask, so holding mouse buttons does not stop a match.
    EXPECT_TRUE(ShortCutMatches(ctrlS, 'S', ssCtrl | ssLeft | ssMiddle));
    EXPECT_FALSE(ShortCutMatches(ctrlS, 'S', ssCtrl | ssShift));
    EXPECT_FALSE(ShortCutMatches(ctrlS, 'T', ssCtrl));
    EXPECT_FALSE(ShortCutMatches(MakeShortCut(0, 0, 0), 0, 0)) << "no shortcut matches nothing";
    const TShortCut anyShift = MakeShortCut('S', ssCtrl, ssCtrl);
    EXPECT_TRUE(ShortCutMatches(anyShift, 'S', ssCtrl | ssShift)) << "Shift not compared";
    // The two functions split a shift state without overlap: 0x7F is 0x0F for the modifiers plus
    // 0x70 for the rest.
    EXPECT_EQ(KeyModifiersOf(0x7F), 0x0F);
    EXPECT_EQ(ShiftStateModifiers(0x7F), 0x70);
}

TEST(WheelParams, TheFirstReceiverTakesTheDelta)
{
    auto first = New<TRefObject>();
    auto second = New<TRefObject>();
    TWheelParams w = MakeWheelParams(-2, 3, nullptr);
    EXPECT_EQ(w.GetDelta(), -2);
    EXPECT_EQ(w.DeltaH, 3);
    EXPECT_EQ(w.Flag, 0);
    EXPECT_EQ(w.TakeDeltaY(first.Get()), -2.0f);
    EXPECT_EQ(w.TakeDeltaY(second.Get()), 0.0f);
    // A claim covers both axes: nobody has asked for X yet, but second gets 0 because first took
    // Y.
    EXPECT_EQ(w.TakeDeltaX(second.Get()), 0.0f);
    EXPECT_EQ(w.TakeDeltaY(first.Get()), -2.0f) << "the claimant asks again";
    EXPECT_EQ(w.TakeDeltaX(first.Get()), 3.0f);
    EXPECT_TRUE(TryClaimWheel(w, nullptr)) << "nil may always look";
    TWheelParams claimed = MakeWheelParams(1, 0, second.Get());
    EXPECT_EQ(claimed.TakeDeltaY(first.Get()), 0.0f) << "made with a claimant";
}

}  // namespace
}  // namespace kov
