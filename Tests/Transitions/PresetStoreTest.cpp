// The preset store: two files, natural-order lists, and which file is written.
#include "CatalogueTestSupport.h"
#include "qxPresetStore.h"
#include "qyFileUtils.h"
#include <filesystem>

namespace kov {
namespace {

// Folder has to stay the first member because both paths are built from it. Neither file exists at
// the start, so a test that wants shared presets calls WriteShared before Open.
struct PresetFixture : testing::Test {
    test::TTempFolder Folder;
    UnicodeString UserFile = Folder / "user/TextAnimation/TextAnimation.ini";
    UnicodeString SharedFile = Folder / "shared/TextAnimation/TextAnimation.ini";
    void WriteShared(std::string_view text)
    {
        ForceDirectories(ExtractFilePath(SharedFile, false));
        ASSERT_TRUE(test::CatalogueDoc(text)->SaveToFile(SharedFile));
    }
    // A store writes its changed documents when its last reference goes, so tests that check the
    // files keep it in an inner block.
    TRef<TPresetStore> Open() { return New<TPresetStore>(UserFile, SharedFile); }
};

TEST_F(PresetFixture, CreatePresetStoreJoinsTheFoldersAndTheName)
{
    // One folder is given without a closing slash and the other with one; both must give a
    // correctly joined path.
    UserPresetFolder = Folder / "user/TextAnimation";
    SharedPresetFolder = Folder / "shared/TextAnimation/";
    TRef<TPresetStore> store = CreatePresetStore(u"TextAnimation");
    // These are globals, so they are emptied before the checks and no later test inherits them.
    // The store has its own file names by then: index 0 is the user's file, 1 the shared one.
    UserPresetFolder.clear();
    SharedPresetFolder.clear();
    EXPECT_EQ(store->FileNames[0], UserFile);
    EXPECT_EQ(store->FileNames[1], SharedFile);
}

TEST_F(PresetFixture, APresetInBothFilesIsReadFromTheSharedFile)
{
    WriteShared("[TextGlyphStyle]\nobject {ID}\n  name=Shared\n  data=s\nend\n");
    TRef<TPresetStore> store = Open();
    // The user's file has no {ID} yet, so this rename creates the preset there and the id exists
    // in both files. A read by id then prefers the shared one, and ids match without regard to
    // case.
    EXPECT_TRUE(store->RenamePreset(0, u"TextGlyphStyle", u"{ID}", u"Mine"));
    EXPECT_EQ(store->ReadPresetText(u"TextGlyphStyle", u"{id}", kPresetFieldName), u"Shared");
    EXPECT_EQ(store->ReadPresetText(u"TextGlyphStyle", u"{ID}", kPresetFieldData), u"s");
    EXPECT_EQ(store->ReadPresetText(u"TextGlyphStyle", u"{none}", kPresetFieldName), u"");
    EXPECT_EQ(store->ReadPresetField(u"TextGlyphStyle", u"{ID}", kPresetFieldData).Length(), 1);
}

TEST_F(PresetFixture, FieldsByNameComeFromTheUserFileFirst)
{
    WriteShared("[TextGlyphStyle]\nobject {A}\n  name=Both\n  data=shared\nend\n"
                "object {B}\n  name=OnlyShared\n  data=s2\nend\n");
    TRef<TPresetStore> store = Open();
    const UnicodeString old = store->AddPreset(0, u"TextGlyphStyle", u"Both");
    store->SetPresetField(0, u"TextGlyphStyle", old, kPresetFieldData, u"older");
    const UnicodeString mine = u"{M}";
    // AddPreset cannot make a second preset called Both, since it reuses the existing one and only
    // changes its id. Renaming an id that is not there creates one, which gives the user's file
    // two of that name.
    store->RenamePreset(0, u"TextGlyphStyle", mine, u"Both");
    store->SetPresetField(0, u"TextGlyphStyle", mine, kPresetFieldData, u"user");
    const struct {
        const char16_t* Name;
        int32_t Field;
        const char16_t* Want;
    } cases[] = {
        {u"Both", kPresetFieldData, u"user"},  // the user's, and the last of that name
        {u"Both", kPresetFieldName, u"Both"},
        {u"OnlyShared", kPresetFieldData, u"s2"},
        {u"both", kPresetFieldData, u""},  // names compare exactly
        {u"Missing", kPresetFieldName, u""},
        {u"Both", 7, u""},
    };
    // A lookup by name goes the other way round from one by id: the user's file comes first, and
    // the shared file only serves names missing there. An unknown name, section or field number
    // gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(store->GetPresetField(u"TextGlyphStyle", c.Name, c.Field), c.Want)
            << c.Field;
    EXPECT_EQ(store->GetPresetField(u"Other", u"Both", kPresetFieldData), u"");
}

TEST_F(PresetFixture, AddingAnExistingNameGivesItANewIdThatSurvivesAReload)
{
    UnicodeString first, second;
    {
        TRef<TPresetStore> store = Open();
        first = store->AddPreset(0, u"TextGlyphStyle", u"Wave");
        // This puts the first id on disk, so the reload below shows that the second one replaced
        // it in the file too.
        ASSERT_TRUE(store->Save(0));
        second = store->AddPreset(0, u"TextGlyphStyle", u"Wave");
        EXPECT_NE(first, second);
        EXPECT_EQ(TPresetStore::GetPresetCount(store->FindSection(0, u"TextGlyphStyle")), 1)
            << "no second preset";
        EXPECT_TRUE(store->Modified[0]);
    }
    TRef<TPresetStore> reloaded = Open();
    EXPECT_EQ(reloaded->ReadPresetText(u"TextGlyphStyle", second, kPresetFieldName), u"Wave");
    EXPECT_EQ(reloaded->ReadPresetText(u"TextGlyphStyle", first, kPresetFieldName), u"");
}

TEST_F(PresetFixture, ListsSortInNaturalOrderAndKeepFileOrderForEqualNames)
{
    TRef<TPresetStore> store = Open();
    const UnicodeString a = store->AddPreset(0, u"G", u"Style 10");
    const UnicodeString b = store->AddPreset(0, u"G", u"Style 2");
    // The made-up id {C} gives a second preset named Style 2, which AddPreset would not do.
    const UnicodeString c = store->RenamePreset(0, u"G", u"{C}", u"Style 2") ? u"{C}" : u"";
    TRef<TPresetListSorter> sorter = New<TPresetListSorter>(store->FindSection(0, u"G"));
    sorter->Sort();
    ASSERT_EQ(sorter->Count, 3);
    // Digits compare as numbers, so 2 comes before 10, where a plain text comparison would put
    // Style 10 first. The two equal names keep their file order, {C} being the later one.
    EXPECT_EQ(sorter->GetId(0), b);
    EXPECT_EQ(sorter->GetId(1), c);
    EXPECT_EQ(sorter->GetId(2), a);
    EXPECT_EQ(sorter->GetName(2), u"Style 10");
    EXPECT_EQ(sorter->GetName(3), u"");
    // The file order is Style 10, Style 2, Style 2, so the last match has index 2. In sorted order
    // it would be 1, which shows that the sorter leaves the section as it was.
    EXPECT_EQ(TPresetStore::IndexOfPresetName(store->FindSection(0, u"G"), u"Style 2"), 2)
        << "the last of that name";
}

TEST_F(PresetFixture, FieldsAndDeletionChangeOnlyExistingPresets)
{
    TRef<TPresetStore> store = Open();
    // Setting a field never creates a preset, unlike a rename. A miss must leave neither an empty
    // section nor a set Modified flag, or the file would be written for nothing.
    EXPECT_FALSE(store->SetPresetField(0, u"G", u"{X}", kPresetFieldData, u"d"));
    EXPECT_EQ(store->FindSection(0, u"G"), nullptr) << "nothing created";
    EXPECT_FALSE(store->Modified[0]);
    const UnicodeString id = store->AddPreset(0, u"G", u"P");
    // The data holds = and ; characters, which have to come back unchanged from a key=value
    // document.
    EXPECT_TRUE(store->SetPresetField(0, u"G", id, kPresetFieldData, u"x=1;y=2"));
    EXPECT_EQ(store->ReadPresetText(u"G", id, kPresetFieldData), u"x=1;y=2");
    EXPECT_TRUE(store->DeletePreset(0, u"G", id));
    EXPECT_FALSE(store->DeletePreset(0, u"G", id));
    EXPECT_EQ(TPresetStore::GetPresetCount(store->FindSection(0, u"G")), 0);
    EXPECT_EQ(TPresetStore::GetPresetCount(nullptr), 0);
    EXPECT_EQ(TPresetStore::GetPresetId(nullptr, 0), u"");
    EXPECT_EQ(TPresetStore::IndexOfPresetId(nullptr, id), -1);
}

TEST_F(PresetFixture, OnlyChangedDocumentsAreWritten)
{
    WriteShared("[G]\nobject {S}\n  name=Shared\nend\n");
    // Taken before any store is opened, so a rewrite of the shared file by either block below
    // would show as a later time.
    const auto sharedTime = std::filesystem::last_write_time(Folder.Path() / "shared/TextAnimation/TextAnimation.ini");
    {
        TRef<TPresetStore> store = Open();
        EXPECT_EQ(store->ReadPresetText(u"G", u"{S}", kPresetFieldName), u"Shared");
    }
    EXPECT_FALSE(FileExists(UserFile)) << "read only: no file written";
    {
        TRef<TPresetStore> store = Open();
        store->AddPreset(0, u"G", u"Mine");
    }
    EXPECT_TRUE(FileExists(UserFile)) << "written at the end, its folder made";
    EXPECT_EQ(std::filesystem::last_write_time(Folder.Path() / "shared/TextAnimation/TextAnimation.ini"),
              sharedTime);
}

}  // namespace
}  // namespace kov
