// File masks: the grammar of compound texts, matching and the time a hostile mask may take.
#include "qxFileMasks.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <chrono>

namespace kov::filemasktest {
namespace {

// A faulty text throws out of SetMask before anything is returned, so this helper suits valid
// masks only.
TRef<TCompoundFileMask> Compound(const UnicodeString& text)
{
    auto m = New<TCompoundFileMask>();
    m->SetMask(text);
    return m;
}

struct MatchCase {
    const char16_t* Mask;
    const char16_t* Name;
    bool Matches;
    const char* Why;
};
// Where a row has a bar, the patterns before it include names and those after it exclude them.
// With nothing before the bar every name is included, so "|*.tmp" takes x.jpg and refuses x.TMP.
constexpr MatchCase kMatches[] = {
    {u"", u"anything.at.all", true, "the empty text matches every name"},
    {u"*.jpg,*.jpeg;*.png,*.bmp,*.gif", u"Photo.JPG", true, "case is ignored"},
    {u"*.jpg,*.jpeg;*.png,*.bmp,*.gif", u"a.b.png", true, "the star spans dots"},
    {u"*.jpg,*.jpeg;*.png,*.bmp,*.gif", u"photo.jpgx", false, "the literal ends the name"},
    {u"*.jpg,*.jpeg;*.png,*.bmp,*.gif", u"png", false, "a dot is needed"},
    {u"*.*", u"readme", true, "a first dot matches the end of a dotless name"},
    {u"*.*", u"a.b", true, "two parts"},
    {u"*.*", u".", true, "a lone dot"},
    {u"*.", u"readme", true, "star-dot matches a dotless name"},
    {u"*.", u"name.", true, "and a name ending in a dot"},
    {u"*.", u"a.b", false, "but not a name with an extension"},
    {u"name.", u"name", true, "a final dot at the end of the name"},
    {u"?", u".", true, "question mark takes a dot"},
    {u"?", u"ab", false, "exactly one character"},
    {u"a?c", u"ac", false, "the question mark needs a character"},
    {u"a?c", u"abc", true, "control case"},
    {u"|*.tmp", u"x.jpg", true, "exclude only: everything else"},
    {u"|*.tmp", u"x.TMP", false, "excluded, any case"},
    {u"*.jpg |*.tmp", u"x.jpg", true, "include and exclude"},
    {u"*.jpg |*.tmp", u"x.png", false, "not included"},
    {u"\"ab\"c", u"ABC", true, "quotes split literals only"},
    {u"\"ab \"", u"ab ", true, "quotes keep a trailing blank"},
    {u"**x", u"abx", true, "a run of stars"},
    {u"*a*a*b", u"aaaab", true, "backtracking finds the span"},
    {u"*a*a*b", u"aaaa", false, "and fails without the b"},
    {u"*.jpg;;,*.png", u"a.png", true, "a run of separators"},
    {u"*.jpg;", u"a.jpg", true, "a final separator"},
    {u"*.jpg|", u"a.jpg", true, "a final exclude prefix"},
};

TEST(FileMasks, CompoundMasksMatchByTheirPatterns)
{
    for (const MatchCase& c : kMatches) {
        SCOPED_TRACE(c.Why);
        // Each row gets a new mask object, so nothing is carried over from the row before.
        EXPECT_EQ(Compound(c.Mask)->Matches(c.Name), c.Matches)
            << UnicodeToUTF8(c.Mask) << " against " << UnicodeToUTF8(c.Name);
    }
}

struct FaultCase {
    const char16_t* Mask;
    const char* Message;  // empty: valid
    const char* Why;
};
// Positions count from 1 over the whole text, blanks included. In "*.jpg, ,*.png" the first comma
// is at 6, the blank at 7 and the refused comma at 8. Some messages carry no position, and the
// blanks around them are part of the comparison.
constexpr FaultCase kFaults[] = {
    {u"*.jpg |*.tmp", "", "prefix after a blank"},
    {u"*.jpg;;,*.png", "", "separators in a run"},
    {u"*.jpg;", "", "separator last"},
    {u"*.jpg|", "", "prefix last"},
    {u"*.jpg;|*.tmp", "Incorrect Exclude File Mask Prefix \"|\" at pos: 7", "prefix after a separator"},
    {u"||x", "Incorrect Exclude File Mask Prefix \"|\" at pos: 2", "prefix after a prefix"},
    {u"|*.tmp|*.bak", "Duplicate Exclude File Mask Prefix \"|\" at pos: 7", "a second prefix"},
    {u";*.jpg", "Incorrect separator \";\" at pos: 1", "separator first"},
    {u"  ,x", "Incorrect separator \",\" at pos: 3", "blanks before a first separator"},
    {u"*.jpg, ,*.png", "Incorrect separator \",\" at pos: 8", "a blank cuts the separator run"},
    {u"|;x", "Incorrect separator \";\" at pos: 2", "separator after the prefix"},
    {u"*.jpg; ", "File Mask Expected", "only blanks after a separator"},
    {u"   ", "File Mask Expected", "only blanks"},
    {u"\"a.b\"", " Incorrect File Mask: Brace hasn't been closed ", "a dot in quotes"},
    {u"\"*\"", " Incorrect File Mask: Brace hasn't been closed ", "a star in quotes"},
};

TEST(FileMasks, CompoundFaultsNameTheirPlace)
{
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.Why);
        auto m = New<TCompoundFileMask>();
        if (!*c.Message) {
            EXPECT_NO_THROW(m->SetMask(c.Mask));
            continue;
        }
        // Caught by hand because the wording is compared, not just the type of the exception.
        try {
            m->SetMask(c.Mask);
            // Reached only when the text was accepted. The failure is recorded and the checks
            // after the block still run.
            ADD_FAILURE() << "no fault for " << UnicodeToUTF8(c.Mask);
        } catch (const EFileMaskParsing& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // The text is kept: setting it again does nothing, raises nothing.
        EXPECT_EQ(m->Mask, UnicodeString(c.Mask));
        // A Mask equal to the text is therefore no proof that the text was parsed without fault.
        EXPECT_NO_THROW(m->SetMask(c.Mask));
    }
}

TEST(FileMasks, SingleMaskRefusesASecondPatternAndKeepsLeadingBlanks)
{
    auto m = New<TSingleFileMask>();
    try {
        // The first pattern takes five characters, so the separator that a single mask refuses
        // stands at 6.
        m->SetMask(u"*.jpg;*.png");
        ADD_FAILURE() << "accepted two patterns";
    } catch (const EFileMaskParsing& e) {
        EXPECT_STREQ(e.what(), "Incorrect Single File Mask Format at pos: 6");
    }
    // The object is used again after its failure. Blanks alone give no parts, and a single mask
    // without parts matches nothing, not even the empty name, whereas an empty compound text
    // matches every name.
    m->SetMask(u"   ");
    EXPECT_EQ(m->FirstPart, nullptr);
    EXPECT_FALSE(m->Matches(u"   "));
    EXPECT_FALSE(m->Matches(u""));
    // Once a pattern follows, the leading blank belongs to the literal, so the name must begin
    // with one too.
    m->SetMask(u" a*");
    EXPECT_TRUE(m->Matches(u" Ab"));
    EXPECT_FALSE(m->Matches(u"ab"));
    // Without a star the literal has to cover the whole name, so a longer name fails.
    m->SetMask(u"Style.XML");
    EXPECT_TRUE(m->Matches(u"style.xml"));
    EXPECT_FALSE(m->Matches(u"style.xml.bak"));
}

TEST(FileMasks, PartsOfAPatternFollowItsCharacters)
{
    auto m = New<TSingleFileMask>();
    // The two stars become one part, the quotes cut the literal into x, ab and c, and the dot is
    // numbered from 0.
    m->SetMask(u"**x\"ab\"c.?");
    std::vector<std::string> kinds;
    // A part of some other type would add nothing to the list, and the comparison below would then
    // fail for the missing entry.
    for (TMaskPart* p = m->FirstPart; p; p = p->Next) {
        if (auto* e = dynamic_cast<TEqualPart*>(p))
            kinds.push_back("=" + UnicodeToUTF8(e->Text));
        else if (dynamic_cast<TAnyChars*>(p))
            kinds.push_back("*");
        else if (dynamic_cast<TSingleChar*>(p))
            kinds.push_back("?");
        else if (auto* d = dynamic_cast<TDotChar*>(p))
            kinds.push_back("." + std::to_string(d->DotIndex));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"*", "=x", "=ab", "=c", ".0", "?"}));
}

TEST(FileMasks, StarsThatCannotMatchFailInPolynomialTime)
{
    const UnicodeString name(300, u'a');
    auto m = New<TSingleFileMask>();
    // The eight letters of the mask can be placed among the 300 of the name in more than 10^15
    // ways, and the missing b defeats each of them. A matcher that tries them one by one would not
    // come back.
    m->SetMask(u"*a*a*a*a*a*a*a*a*b");
    // A steady clock is not moved when the system time is set, so the measured span stays true.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(m->Matches(name));
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0);
    // A backtracking matcher takes years here; a loaded, sanitized run takes milliseconds.
    EXPECT_LT(ms.count(), 250.0);
    // With a b at the end the same mask matches, so the refusal above came from searching the name
    // and not from giving up on the mask.
    EXPECT_TRUE(m->Matches(name + u"b"));
}

TEST(FileMasks, OverlongPatternsAreRefused)
{
    UnicodeString text;
    // The loop runs kMaxMaskParts + 1 times, and each question mark is a part of its own, so the
    // text is one part over the limit. Stars would not serve here, because a run of them becomes a
    // single part.
    for (int32_t i = 0; i <= kMaxMaskParts; ++i)
        text += u"?";
    auto m = New<TCompoundFileMask>();
    EXPECT_THROW(m->SetMask(text), EFileMaskParsing);
}

}  // namespace
}  // namespace kov::filemasktest
