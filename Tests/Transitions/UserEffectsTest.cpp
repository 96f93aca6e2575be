// User transitions: source files per entry, renames, saving and the seam.
#include "CatalogueTestSupport.h"
#include "TransitionsSeam.h"
#include "qxKovUserEffects.h"
#include "qyFileUtils.h"
#include <filesystem>
#include <optional>

namespace kov {
namespace {

using test::CatalogueDoc;
using test::Key;

// The catalogue is built from Folder and Doc, so both have to stay declared above it. The base
// path is passed without a closing slash; Base() adds it for comparison with the paths the
// catalogue gives out.
struct UserFixture : testing::Test {
    test::TTempFolder Folder;
    TRef<TIniFile> Doc = CatalogueDoc("");
    TRef<TKOVEffectManager> Cat = New<TKOVUserEffectManager>(
        new TIniEffectManagerData(Doc.Get()), Folder.Path().u16string());
    UnicodeString Base() const { return IncludeTrailingBackslash(Folder.Path().u16string()); }
};

TEST_F(UserFixture, NewEntrySourceFileLandsInItsLowerCaseFolder)
{
    // AddCustomEffect returns the base type. The cast holds because a user catalogue makes
    // TUserEffectProp entries, which the last test in this file checks.
    auto* entry = static_cast<TUserEffectProp*>(Cat->AddCustomEffect());
    const UnicodeString guid = entry->Obj->GetName();
    // Only ASCII letters are folded, by adding 32 ('A' is 65, 'a' is 97). Folder and file names
    // use this lower-case form, while the section name below keeps the GUID as it was written.
    UnicodeString lower = guid;
    for (char16_t& c : lower)
        c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    EXPECT_EQ(entry->GetSourceFileName(), Base() + lower + u"/" + lower + u".effsrc");
    EXPECT_EQ(Cat->GetBasePath(), Base());
    // Asking with true makes everything the entry still lacks: its folder, a source document with
    // a Main section, and the variant section inside it.
    TIniSection* variant = entry->GetEffectObject(0, true);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->GetName(), u"effect_" + guid);
    EXPECT_EQ(variant->NamedCount(), 0) << "user variants get no default content";
    EXPECT_TRUE(DirectoryExists(Base() + lower));
    ASSERT_NE(entry->Source, nullptr);
    EXPECT_NE(TIniFile::FindSection(entry->Source, u"Main"), nullptr);
    EXPECT_EQ(TIniFile::FindSection(Doc.Get(), u"effect_" + guid), nullptr)
        << "the catalogue document holds no variant sections";
}

TEST_F(UserFixture, SaveWritesTheSourceRunsTheHookAndRecordsMinorVersion)
{
    int hookRuns = 0;
    UnicodeString hookBase;
    // The optional lets the test end the scope before its checks. The counter and the path are
    // declared above it because the hook holds references to them.
    std::optional<TSeamScope<TTransitionsSeam>> seam;
    seam.emplace(TransitionsSeam(),
                 TTransitionsSeam{.NewEffectSourceMain =
                                      [](TIniSection* main, int32_t time) {
                                          TIniList::WriteString(main, u"minorversion", u"34");
                                          TIniList::WriteString(main, u"CustomEffTime",
                                                                IntToStr(time));
                                      },
                                  .PrepareEffectResources =
                                      [&](TEffectProp*, const UnicodeString& base) {
                                          ++hookRuns;
                                          hookBase = base;
                                      }});
    auto* entry = static_cast<TUserEffectProp*>(Cat->AddCustomEffect());
    // The entry's source has not been opened or made yet, so saving must neither run the hook nor
    // leave a file behind.
    entry->Save();
    EXPECT_EQ(hookRuns, 0) << "nothing loaded, nothing written";
    EXPECT_FALSE(FileExists(entry->GetSourceFileName()));
    // This call creates the source and so runs NewEffectSourceMain, which receives the default
    // time of 2000 found in the file further down.
    TIniList::WriteString(entry->GetEffectObject(0, true), u"CoverMode", u"1");
    entry->Save();
    seam.reset();
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(hookBase, Base());
    // The hook put minorversion into the source's Main section only. Saving copies it to the
    // catalogue entry.
    EXPECT_EQ(Key(entry->Obj, u"minorversion"), u"34");
    TRef<TIniFile> written = New<TIniFile>();
    ASSERT_TRUE(written->LoadFromFile(entry->GetSourceFileName()));
    EXPECT_EQ(written->ReadString(u"Main", u"CustomEffTime", u""), u"2000");
    EXPECT_EQ(written->ReadString(u"effect_" + entry->Obj->GetName(), u"CoverMode", u""), u"1");
}

TEST_F(UserFixture, RenamedEntryOpensTheFileOfItsNewName)
{
    ForceDirectories(Base() + u"other");
    TRef<TIniFile> other = CatalogueDoc("[Main]\n[effect_v1]\nFrom=other\n");
    ASSERT_TRUE(other->SaveToFile(Base() + u"other/other.effsrc"));
    auto* entry = static_cast<TUserEffectProp*>(Cat->AddCustomEffect());
    TIniList::WriteString(entry->Obj, u"slide_1", u"v1");
    // Loads a source under the entry's first name. If it stayed attached after the rename, the
    // entry would go on using the wrong file.
    ASSERT_NE(entry->GetEffectObject(0, true), nullptr);
    entry->SetNameAndKind(u"Other", u"custom");
    EXPECT_EQ(entry->Source, nullptr);
    // slide_1=v1 survives the rename and leads to [effect_v1]. With false nothing is created, so
    // the section must come from other/other.effsrc, the lower-case form of the new name.
    TIniSection* variant = entry->GetEffectObject(0, false);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(Key(variant, u"From"), u"other");
    EXPECT_EQ(entry->GetSourceFileName(), Base() + u"other/other.effsrc");
}

TEST_F(UserFixture, ReferenceAlwaysMakesTheMissingVariantSection)
{
    auto* entry = static_cast<TUserEffectProp*>(Cat->AddCustomEffect());
    Doc->WriteInteger(u"Times", u"opt_slidescount", 1);
    TIniObject* obj = TIniObject::Create(Doc->ForceSection(u"Slide1"), u"TheEffect", u"AnEffect");
    TIniList::WriteString(obj, u"ref", entry->Obj->GetName());
    TEffectProp* slide = Cat->GetSlideEffect(0, 0);
    ASSERT_NE(slide, nullptr);
    // Although false is passed, a slide that refers to a user entry gets its section made. The
    // next check shows where: in the source of the entry referred to, as the very same object.
    TIniSection* variant = slide->GetEffectObject(0, false);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(TIniFile::FindSection(entry->Source, variant->GetName()), variant);
}

TEST_F(UserFixture, OwnTimeOfAUserEntryWins)
{
    TEffectProp* entry = Cat->AddCustomEffect();
    EXPECT_EQ(entry->GetTime(), 2000);
    // The time key belongs to this entry alone, so the catalogue's default stays at 2000.
    TIniList::WriteString(entry->Obj, u"time", u"1500");
    EXPECT_EQ(entry->GetTime(), 1500);
    EXPECT_EQ(Cat->GetDefaultTime(), 2000);
}

TEST_F(UserFixture, HostileEntryNamesStayInsideTheBaseFolder)
{
    TEffectProp* entry = Cat->AddCustomEffect();
    entry->SetNameAndKind(u"../../escape", u"custom");
    const UnicodeString path = static_cast<TUserEffectProp*>(entry)->GetSourceFileName();
    // Each slash becomes an underscore, so "../../escape" shrinks to the single name
    // ".._.._escape", used for both folder and file.
    EXPECT_EQ(path, Base() + u".._.._escape/.._.._escape.effsrc");
    EXPECT_EQ(path.find(u"/../"), UnicodeString::npos) << "no parent step";
    EXPECT_EQ(path.find(u'/', Base().size()), path.rfind(u'/')) << "one folder below the base";
    // A bare ".." has no slash to replace and would name the parent folder, so it gets an
    // underscore in front. The file is then "_.." plus ".effsrc", which gives the three dots.
    entry->SetNameAndKind(u"..", u"custom");
    EXPECT_EQ(static_cast<TUserEffectProp*>(entry)->GetSourceFileName(),
              Base() + u"_../_...effsrc");
}

TEST_F(UserFixture, UnreadableSourceGivesNoVariantSections)
{
    TSeamScope<TTransitionsSeam> seam(
        TransitionsSeam(),
        {.OpenEffectSource = [](const UnicodeString&) { return TRef<TIniFile>(); }});
    auto* entry = static_cast<TUserEffectProp*>(Cat->AddCustomEffect());
    const UnicodeString path = entry->GetSourceFileName();
    ForceDirectories(ExtractFilePath(path, false));
    // The file has to exist for the seam to be asked to open it; with no file a new source would
    // be started. When the open gives null, even true must not produce a section.
    ASSERT_TRUE(CatalogueDoc("[Main]\n")->SaveToFile(path));
    EXPECT_EQ(entry->GetEffectObject(0, true), nullptr);
}

TEST(UserEffects, TheFactoriesMakeUserCatalogues)
{
    TRef<TIniFile> doc = CatalogueDoc("");
    // The factory returns a bare pointer, and Adopt takes over its reference. The base path gains
    // its closing slash here as well.
    TRef<TKOVEffectManager> cat = TRef<TKOVEffectManager>::Adopt(
        CreateUserEffectManagerAt(new TIniEffectManagerData(doc.Get()), u"/somewhere"));
    EXPECT_NE(dynamic_cast<TKOVUserEffectManager*>(cat.Get()), nullptr);
    EXPECT_EQ(cat->GetBasePath(), u"/somewhere/");
    EXPECT_NE(dynamic_cast<TUserEffectProp*>(cat->AddCustomEffect()), nullptr);
}

}  // namespace
}  // namespace kov
