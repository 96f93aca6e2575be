// The keys every object block has: an identity reads as written whatever its form, and a block
// without one gets a new one only where the table says.
#include "IniTestDoc.h"
#include "KovDocObjectKeys.h"
#include "KovTest.h"
#include "qxIni.h"
#include <string>

namespace kov {
namespace {

bool IsNewGuidText(const UnicodeString& s)
{
    if (s.size() != 38 || s.front() != u'{' || s.back() != u'}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const char16_t c = s[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

TEST(ObjectKeys, AnIdentityReadsAsWrittenAndANewOneIsMadeOnlyForNone)
{
    struct TCase {
        const char* Line;
        const char16_t* Read;  // as stored; nullptr: the block has none
        bool KeyAfterFill;     // the key is there after FillEmptyObjectGuid
    };
    const TCase cases[] = {
        {nullptr, u"", false},  // no key: a music block keeps none when a project opens
        {"GUID=", u"", true},
        {"GUID={5A3E0000-0000-4000-8000-000000000004}",
         u"{5A3E0000-0000-4000-8000-000000000004}", true},
        {"GUID=5a3e0000-0000-4000-8000-000000000004", u"5a3e0000-0000-4000-8000-000000000004",
         true},
        {"GUID={not a guid", u"{not a guid", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line ? c.Line : "(missing)");
        const std::string text = "[Slide1]\nobject A:Image\n" +
                                 (c.Line ? "  " + std::string(c.Line) + "\n" : std::string()) +
                                 "end\n";
        const bool none = std::u16string_view(c.Read).empty();
        TRef<TIniFile> doc = test::IniDocFromText(text);
        TIniList* block = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"A");
        ASSERT_TRUE(block);
        EXPECT_EQ(ReadObjectGuid(block), c.Read);
        // Opening a project: only a key that is there and empty is filled.
        EXPECT_EQ(FillEmptyObjectGuid(block), none && c.KeyAfterFill);
        EXPECT_EQ(FindDocKey(block, DocKey::ObjectGuid) != nullptr, c.KeyAfterFill);
        const UnicodeString afterFill = ReadObjectGuid(block);
        EXPECT_TRUE(none && c.KeyAfterFill ? IsNewGuidText(afterFill) : afterFill == c.Read);
        // Loading a block as an object of a slide: every block ends with an identity, kept once
        // it has one, and loading it again keeps it.
        TRef<TIniFile> fresh = test::IniDocFromText(text);
        TIniList* loaded = TIniFile::FindSection(fresh.Get(), u"Slide1")->FindObject(u"A");
        const UnicodeString first = EnsureObjectGuid(loaded);
        EXPECT_TRUE(none ? IsNewGuidText(first) : first == c.Read);
        EXPECT_EQ(ReadObjectGuid(loaded), first);
        EXPECT_EQ(EnsureObjectGuid(loaded), first);
    }
}

TEST(ObjectKeys, ACopyGetsANewIdentityAndNilBlocksHaveNone)
{
    TRef<TIniFile> doc = test::IniDocFromText("[Slide1]\nobject A:Image\n  GUID={a}\nend\n");
    TIniList* block = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"A");
    const UnicodeString first = WriteNewObjectGuid(block);
    EXPECT_TRUE(IsNewGuidText(first));
    EXPECT_EQ(ReadObjectGuid(block), first);
    const UnicodeString second = WriteNewObjectGuid(block);
    EXPECT_NE(second, first);
    EXPECT_EQ(block->Count(), 1) << "the one key rewritten";
    EXPECT_EQ(ReadObjectGuid(nullptr), u"");
    EXPECT_EQ(WriteNewObjectGuid(nullptr), u"");
    EXPECT_EQ(EnsureObjectGuidItem(nullptr), nullptr);
    EXPECT_FALSE(FillEmptyObjectGuid(nullptr));
}

}  // namespace
}  // namespace kov
