// The slide clipboard form of transition slides: a copied slide pastes into another with the
// same items, and foreign, empty or damaged clipboard texts leave the slide as it is.
#include "ClipbrdTestScope.h"
#include "IniTestDoc.h"
#include "kovCustomEffectControls.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// Copies one section of a small document to the clipboard, pastes it over another and reads the
// document back. Only effect_b has the key kept, so losing it shows that the slide was replaced,
// and finding it shows that a refused paste changed nothing. Each clipboard text is tried on a
// fresh document, since a paste that succeeds would spoil it for the next. The clipboard scope has
// to exist before the first copy or paste.
constexpr std::string_view kSlides =
    "[effect_a]\nobject Pic:Image\n  x=1\nend\ntime=300\n[effect_b]\nkept=1\n";

TEST(SlideClipboard, ACopiedSlidePastesIntoAnotherKeepingItsName)
{
    test::TClipbrdScope clip(New<TProcessClipbrd>());
    TRef<TIniFile> doc = test::IniDocFromText(kSlides);
    TIniSection* a = TIniFile::FindSection(doc.Get(), u"effect_a");
    TIniSection* b = TIniFile::FindSection(doc.Get(), u"effect_b");
    ASSERT_TRUE(a && b);
    CopySlideToClipboard(a);
    const std::string text = UnicodeToUTF8(Clipbrd()->GetText());
    // With position 0, rfind looks for a match at the very start only, so this checks a prefix.
    EXPECT_EQ(text.rfind("effsection\r\n[effect_a]", 0), 0u) << text;
    EXPECT_TRUE(IsEffectOnClipboard());
    ASSERT_TRUE(PasteSlideFromClipboard(b));
    EXPECT_EQ(UnicodeToUTF8(b->GetName()), "effect_b");
    EXPECT_EQ(doc->ReadString(u"effect_b", u"time", u""), u"300");
    // "gone" is the default that ReadString gives back for a missing key: a paste replaces the
    // content of the slide and does not merge into it.
    EXPECT_EQ(doc->ReadString(u"effect_b", u"kept", u"gone"), u"gone");
    EXPECT_EQ(TObjectList::GetCount(b->ObjectList()), 1) << "the object block came along";
}

TEST(SlideClipboard, OtherTextsLeaveTheSlideAlone)
{
    test::TClipbrdScope clip(New<TProcessClipbrd>());
    struct PasteCase { std::string Text; bool Pasted; const char* Why; };
    const PasteCase kCases[] = {
        {"", false, "empty clipboard"},
        {"[effect_x]\r\ntime=5\r\n", false, "no header"},
        {"effsection\r\n", false, "no section"},
        {"EFFSECTION\r\n[x]\r\ntime=5\r\n", true, "the header in capitals"},
        {"effsection\r\n" + std::string(200, '[') + "\r\n", false, "junk"},
    };
    for (const PasteCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> doc = test::IniDocFromText(kSlides);
        TIniSection* b = TIniFile::FindSection(doc.Get(), u"effect_b");
        Clipbrd()->SetText(UTF8ToUnicode(c.Text));
        EXPECT_EQ(PasteSlideFromClipboard(b), c.Pasted);
        EXPECT_EQ(doc->ReadString(u"effect_b", u"kept", u"gone"), c.Pasted ? u"gone" : u"1");
    }
    // Both calls accept a null section; the paste answers false.
    EXPECT_FALSE(PasteSlideFromClipboard(nullptr));
    CopySlideToClipboard(nullptr);
}

}  // namespace
}  // namespace kov
