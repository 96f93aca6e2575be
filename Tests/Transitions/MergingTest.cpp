// Copying and merging entries between the store, the user's catalogue and a project.
#include "CatalogueTestSupport.h"
#include "qxKovUserEffects.h"
#include "qyFileUtils.h"
#include <fstream>

namespace kov {
namespace {

using test::CatalogueDoc;
using test::CatalogueOver;
using test::Key;

// A custom entry "Slider" with two option fields of two choices each: four variants.
std::string SliderEntry(std::string_view revision, std::string_view extra = "")
{
    // A variant key has one group per option field, in sectionfield order, with a single 1 marking
    // the choice, and the last field varies fastest. So slide_10_01 is the first dir with the
    // second speed, 0 * 2 + 1 = variant 1, and its value s1 names the section [effect_s1]. The
    // tests rely on variant i having the id "s" followed by i.
    std::string s =
        "  object Slider:custom\n"
        "    caption=Slider\n"
        "    sectionfield=dir,speed\n"
        "    dir=11\n"
        "    speed=11\n"
        "    key=checked\n"
        "    slide_10_10=s0\n"
        "    slide_10_01=s1\n"
        "    slide_01_10=s2\n"
        "    slide_01_01=s3\n"
        "    userprops=1\n"
        "    prop1=id:Softness;type:int\n"
        "    Softness=10\n"
        "    revision=";
    s += revision;
    s += "\n";
    s += extra;
    s += "  end\n";
    return s;
}

// Makes the sections [effect_s0] to [effect_s3] that the slide_ values of SliderEntry point at.
// Look becomes the given word plus the variant number, such as store2, so catalogues given
// different words let a test tell which document a variant's content came from.
std::string VariantSections(std::string_view look)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s += "[effect_s" + std::to_string(i) + "]\nLook=";
        s += look;
        s += std::to_string(i) + "\n";
    }
    return s;
}

// Members are initialised in declaration order, so each document has to stay declared above the
// catalogue built over it. The root times differ, 2000 in the store and 1000 in the project, which
// shows from which side an inherited time was taken.
struct MergeFixture : testing::Test {
    test::TTempFolder Folder;
    TRef<TIniFile> StoreDoc = CatalogueDoc(
        "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
        "  object Fade:fade\n    caption=Fade\n    revision=45000\n  end\n" +
        SliderEntry("45000.25") + "end\n" + VariantSections("store"));
    TRef<TKOVEffectManager> Store = CatalogueOver(StoreDoc.Get());
    // Slide1 starts as a reference to default without a time of its own, and Slide2 starts empty.
    // No entry is stored under the project's root, so any stored entry a test finds there was put
    // in by the call under test.
    TRef<TIniFile> ProjectDoc = CatalogueDoc(
        "[Main]\nobject TheEffect:AnEffect\n  time=1000\nend\n[Times]\nopt_slidescount=2\n"
        "[Slide1]\nobject TheEffect:AnEffect\n  ref=default\nend\n[Slide2]\n");
    TRef<TKOVEffectManager> Project = CatalogueOver(ProjectDoc.Get());

    // The user's catalogue in Folder, Slider's variants in its source file.
    TRef<TIniFile> UserDoc;
    TRef<TKOVEffectManager> User;
    // Builds the user's catalogue the way user transitions are kept: the entry goes into UserDoc,
    // its variant sections only into slider/slider.effsrc below the base folder. A test has to
    // call this before it touches User. The revision given here is weighed against the 45000.25
    // that a project copy takes from the store.
    void MakeUser(std::string_view revision, std::string_view look)
    {
        const UnicodeString base = Folder.Path().u16string() + u"/";
        ForceDirectories(base + u"slider");
        ASSERT_TRUE(CatalogueDoc("[Main]\nminorversion=34\n" + VariantSections(look))
                        ->SaveToFile(base + u"slider/slider.effsrc"));
        UserDoc = CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n" + SliderEntry(revision) +
                               "end\n");
        User = New<TKOVUserEffectManager>(new TIniEffectManagerData(UserDoc.Get()), base);
    }
    // The result is null when the project has no section of that name, so a test may write through
    // it only after an assignment has copied the variants in.
    TIniSection* ProjectSection(const char16_t* name)
    {
        return TIniFile::FindSection(ProjectDoc.Get(), name);
    }
};

// A slide may refer to default without the project storing an entry for it, so only the ref is
// written. The second argument counts slides from zero, which makes 1 the empty [Slide2].
TEST_F(MergeFixture, AssigningTheStoreDefaultCopiesNothing)
{
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"default"), true);
    EXPECT_EQ(Project->StoredCount(), 0);
    EXPECT_EQ(Key(Project->GetSlideEffect(0, 1)->Obj, u"ref"), u"default");
}

TEST_F(MergeFixture, AssigningAMissingCustomEntryCopiesItWithItsVariants)
{
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"Slider"), true);
    // The document spells the name Slider, yet the lookup by slider succeeds and the slide's ref
    // is expected in lower case.
    TEffectProp* copy = Project->FindStoredEffect(u"slider");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), u"custom");
    EXPECT_EQ(copy->GetValue(u"revision"), u"45000.25");
    // The variant sections have to arrive in the project's own document along with the entry, or
    // its slide_ keys would name sections that the project lacks.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Key(ProjectSection((u"effect_s" + IntToStr(i)).c_str()), u"Look"),
                  u"store" + IntToStr(i));
    TEffectProp* slide = Project->GetSlideEffect(0, 1);
    EXPECT_EQ(Key(slide->Obj, u"ref"), u"slider");
    // The Slider entry has no time key, so 2000 comes from the root of the store. It is written
    // into the slide as a key of its own, so the project's 1000 does not apply.
    EXPECT_EQ(Key(slide->Obj, u"time"), u"2000") << "the time of the entry it was given";
    EXPECT_GE(slide->GetCheckState(), kEffectPartlyChecked);
    EXPECT_EQ(slide->GetValue(u"caption"), u"Slider");
}

TEST_F(MergeFixture, AnEntryWithoutATimeTakesTheProjectsDefaultTime)
{
    // A catalogue (a style's, a theme's) whose root names no time.
    TRef<TIniFile> doc = CatalogueDoc("[Main]\nobject TheEffect:AnEffect\n" +
                                      SliderEntry("45000.25") + "end\n" + VariantSections("s"));
    TRef<TKOVEffectManager> untimed = CatalogueOver(doc.Get());
    Project->SetSlideEffect(0, 1, untimed->FindEffect(u"Slider"), true);
    TEffectProp* slide = Project->GetSlideEffect(0, 1);
    // Neither the entry nor its root gives a time here, so the project's root supplies 1000. The
    // first check reads the key stored in the slide, the second the resolved time, and both have
    // to agree.
    EXPECT_EQ(Key(slide->Obj, u"time"), u"1000");
    EXPECT_EQ(slide->GetTime(), 1000);
}

TEST_F(MergeFixture, ADifferentRevisionTextCopiesAgainButKeepsTheCheckState)
{
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"Slider"), true);
    TEffectProp* copy = Project->FindStoredEffect(u"slider");
    TIniList::WriteString(copy->Obj, u"dir", u"10");  // only the first direction in the pool
    TIniList::WriteString(copy->Obj, u"Softness", u"99");
    // The same time, written differently.
    TIniList::WriteString(Store->FindEffect(u"slider")->Obj, u"revision", u"45000.250");
    // The revisions 45000.25 and 45000.250 are equal as numbers, so the copy made here shows that
    // assignment compares their text. The entry is updated in place: the test goes on reading
    // through the copy pointer it took before.
    Project->SetSlideEffect(0, 0, Store->FindEffect(u"Slider"), true);
    EXPECT_EQ(copy->GetValue(u"Softness"), u"10") << "copied again";
    EXPECT_EQ(copy->GetValue(u"revision"), u"45000.250");
    // With dir=10 and speed=11 the project copy had variants 0 (10_10) and 1 (10_01) enabled.
    // Their ids s0 and s1 carry that choice over the new copy, which gives 1100 even though the
    // incoming entry enables all four.
    EXPECT_EQ(Key(copy->Obj, u"checked"), u"1100") << "the project copy's pool, by variant id";
    const int32_t before = Project->StoredCount();
    Project->SetSlideEffect(0, 0, Store->FindEffect(u"Slider"), true);
    EXPECT_EQ(Project->StoredCount(), before) << "equal revisions: nothing new";
}

TEST_F(MergeFixture, SynchronisingANewerProjectUpdatesAndUnchecksTheUserEntry)
{
    // The user's entry starts at 45000.5, ahead of the project copy's 45000.25. Raising the copy
    // to 45001 below is what turns the project into the newer side.
    MakeUser("45000.5", "user");
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"Slider"), true);
    TEffectProp* copy = Project->FindStoredEffect(u"slider");
    TIniList::WriteString(copy->Obj, u"revision", u"45001");
    TIniList::WriteString(ProjectSection(u"effect_s2"), u"Look", u"project2");
    TEffectProp* user = User->FindEffect(u"slider");
    // All four variants are checked beforehand so that the unchecked state after the update can
    // only come from the synchronisation.
    TIniList::WriteString(user->Obj, u"checked", u"1111");
    // The result tells which side changed: 2 for the second catalogue, 1 for the first and 0 for
    // neither. Here 45001 beats 45000.5, so the user's entry is rewritten.
    EXPECT_EQ(TKOVEffectManager::SynchronizeEffects(Project.Get(), User.Get()), 2);
    EXPECT_EQ(user->GetValue(u"revision"), u"45001");
    EXPECT_EQ(user->GetCheckState(), kEffectUnchecked);
    // Variant 2 is slide_01_10 with the id s2. Passing false asks for an existing section, so
    // project2 must already have been written to the entry's source, while the catalogue document
    // itself stays without [effect_s2].
    TIniSection* userVariant = user->GetEffectObject(2, false);
    ASSERT_NE(userVariant, nullptr);
    EXPECT_EQ(Key(userVariant, u"Look"), u"project2") << "in the entry's source file";
    EXPECT_EQ(TIniFile::FindSection(UserDoc.Get(), u"effect_s2"), nullptr);
    // The caller saves the user catalogue when bit 2 is set.
    const UnicodeString userFile = Folder.Path().u16string() + u"/effectuser.ini";
    ASSERT_TRUE(User->Data->SaveToFile(userFile));
    TRef<TIniFile> saved = New<TIniFile>();
    ASSERT_TRUE(saved->LoadFromFile(userFile));
    EXPECT_EQ(CatalogueOver(saved.Get())->FindEffect(u"slider")->GetValue(u"revision"), u"45001");
    // Both sides now carry revision 45001, so a second run finds nothing to do. Without the copied
    // revision each run would update the entry again.
    EXPECT_EQ(TKOVEffectManager::SynchronizeEffects(Project.Get(), User.Get()), 0);
}

TEST_F(MergeFixture, SynchronisingANewerUserEntryUpdatesTheProjectKeepingItsChecks)
{
    MakeUser("45000.5", "user");
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"Slider"), true);
    TEffectProp* copy = Project->FindStoredEffect(u"slider");
    // With speed still at 11, dir=10 leaves variants 0 and 1 enabled, in line with the 1100
    // written to checked on the next line. The update from the user's entry must not widen this to
    // all four.
    TIniList::WriteString(copy->Obj, u"dir", u"10");
    TIniList::WriteString(copy->Obj, u"checked", u"1100");
    EXPECT_EQ(TKOVEffectManager::SynchronizeEffects(Project.Get(), User.Get()), 1);
    EXPECT_EQ(copy->GetValue(u"revision"), u"45000.5");
    // The user's catalogue document has no variant sections, so user3 can only have been read from
    // the entry's source file.
    EXPECT_EQ(Key(ProjectSection(u"effect_s3"), u"Look"), u"user3");
    EXPECT_EQ(Key(copy->Obj, u"checked"), u"1100");
    // The project now holds 45000.5 against the store's 45000.25. The store is passed first, so an
    // update of its entry is reported as 1.
    EXPECT_EQ(TKOVEffectManager::SynchronizeEffects(Store.Get(), Project.Get()), 1)
        << "the store is older: the store's entry is updated";
}

// A slide keeps its own copy of the entry's keys, which goes stale when the stored entry changes.
// The refresh brings in the newer settings but must leave what belongs to the slide: time,
// smoothline, ref and checks.
TEST_F(MergeFixture, RefreshingASlideKeepsItsTimeSmoothlineAndChecks)
{
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"Slider"), true);
    TEffectProp* slide = Project->GetSlideEffect(0, 1);
    TIniList::WriteString(slide->Obj, u"time", u"700");
    TIniList::WriteString(slide->Obj, u"smoothline", u"3");
    TRef<TIniSection> checksBefore = TRef<TIniSection>::Adopt(new TIniSection());
    slide->SaveCheckState(checksBefore.Get());
    TEffectProp* entry = Project->FindStoredEffect(u"slider");
    TIniList::WriteString(entry->Obj, u"Softness", u"55");
    // The refresh depends on this step: 45002 is above the 45000.25 the slide was given. With the
    // revision left alone, the new Softness would have no newer entry to travel with.
    TIniList::WriteString(entry->Obj, u"revision", u"45002");
    Project->RefreshSlideEffects();
    EXPECT_EQ(Key(slide->Obj, u"Softness"), u"55");
    EXPECT_EQ(Key(slide->Obj, u"revision"), u"45002");
    EXPECT_EQ(Key(slide->Obj, u"time"), u"700");
    EXPECT_EQ(Key(slide->Obj, u"smoothline"), u"3");
    EXPECT_EQ(Key(slide->Obj, u"ref"), u"slider");
    TRef<TIniSection> checksAfter = TRef<TIniSection>::Adopt(new TIniSection());
    slide->SaveCheckState(checksAfter.Get());
    // Only the number of saved checks is compared, not which variants they name.
    EXPECT_EQ(checksAfter->NamedCount(), checksBefore->NamedCount());
    EXPECT_GE(slide->GetCheckState(), kEffectPartlyChecked);
    // An older entry changes nothing.
    TIniList::WriteString(entry->Obj, u"revision", u"1");
    TIniList::WriteString(entry->Obj, u"Softness", u"1");
    Project->RefreshSlideEffects();
    EXPECT_EQ(Key(slide->Obj, u"Softness"), u"55");
}

TEST_F(MergeFixture, DuplicatingGivesFreshVariantIdsAndImportsTheResourceFolder)
{
    const UnicodeString base = Folder.Path().u16string() + u"/store";
    Store->SetBasePath(base);
    ForceDirectories(base + u"/slider");
    // The stream is a temporary and closes at the end of this statement, so the picture is
    // complete on disk before the duplication copies the folder.
    std::ofstream(Folder.Path() / "store/slider/pic.png") << "picture";
    TEffectProp* copy = Store->DuplicateEffect(Store->FindEffect(u"Slider"), u"Slider 2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetValue(u"caption"), u"Slider 2");
    EXPECT_EQ(copy->GetVariantCount(), 4);
    std::vector<UnicodeString> ids;
    for (int32_t i = 0; i < 4; ++i) {
        const UnicodeString id = TIniItem::GetValue(copy->GetVariantSlide(i));
        // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces. Fresh ids keep
        // the duplicate from sharing sections with the original, where an edit to one would change
        // both.
        EXPECT_EQ(id.size(), 38u);
        for (const char16_t* old : {u"s0", u"s1", u"s2", u"s3"})
            EXPECT_NE(id, old);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0);
        ids.push_back(id);
        // Order matters as well as content: variant i of the duplicate must hold what variant i of
        // the original held, now under its new id.
        EXPECT_EQ(Key(TIniFile::FindSection(StoreDoc.Get(), u"effect_" + id), u"Look"),
                  u"store" + IntToStr(i));
    }
    EXPECT_TRUE(FileExists(base + u"/" + copy->GetName() + u"/pic.png"));
}

TEST_F(MergeFixture, DuplicatingAnEntryWithoutSectionsGivesDefaultContent)
{
    TEffectProp* solo = Store->AddCustomEffect();
    TEffectProp* copy = Store->DuplicateEffect(solo, u"Copy");
    ASSERT_NE(copy, nullptr);
    // The false asks for an existing section, so the duplication itself must have made it,
    // although the original had none to copy.
    TIniSection* variant = copy->GetEffectObject(0, false);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(Key(variant, u"ScaleMode"), u"1");
    EXPECT_NE(TIniItem::GetValue(copy->GetVariantSlide(0)),
              TIniItem::GetValue(solo->GetVariantSlide(0)));
}

TEST_F(MergeFixture, CopySettingsOfCustomAndBuiltInEntries)
{
    Project->SetSlideEffect(0, 1, Store->FindEffect(u"Slider"), true);
    TEffectProp* slide = Project->GetSlideEffect(0, 1);
    TIniList::WriteString(slide->Obj, u"dir", u"01");
    TIniList::WriteString(slide->Obj, u"Softness", u"77");
    TEffectProp* other = Project->GetSlideEffect(0, 0);
    EXPECT_TRUE(TEffectProp::CopySettings(slide, other));
    EXPECT_EQ(Key(other->Obj, u"dir"), u"01");
    EXPECT_EQ(Key(other->Obj, u"speed"), u"11");
    EXPECT_EQ(Key(other->Obj, u"Softness"), u"77");
    // The source slide carries 2000 from the store, but the target keeps the 1000 it inherited
    // from the project's root. Writing it as a key fixes that time in the slide.
    EXPECT_EQ(Key(other->Obj, u"time"), u"1000") << "the inherited time becomes its own";

    TEffectProp* wipe = Store->AddCustomEffect();
    wipe->SetNameAndKind(u"Wipe", u"wipe");
    TIniList::WriteString(wipe->Obj, u"caption", u"My wipe");
    TIniList::WriteString(wipe->Obj, u"group", u"Mine");
    // The target takes over the kind and the revision of the source, while its own caption and
    // group stay.
    EXPECT_TRUE(TEffectProp::CopySettings(Store->FindEffect(u"fade"), wipe));
    EXPECT_EQ(wipe->GetKind(), u"fade");
    EXPECT_EQ(Key(wipe->Obj, u"caption"), u"My wipe");
    EXPECT_EQ(Key(wipe->Obj, u"group"), u"Mine");
    EXPECT_EQ(Key(wipe->Obj, u"revision"), u"45000");
    EXPECT_FALSE(TEffectProp::CopySettings(nullptr, wipe));
}

TEST_F(MergeFixture, RemoveKeysExceptAndTouchRevision)
{
    TEffectProp* fade = Store->FindEffect(u"fade");
    // The entry has two keys, caption and revision. Names match without regard to case, so CAPTION
    // spares caption and one key goes. The empty list below then removes the last one, and a null
    // entry counts as 0 removed.
    EXPECT_EQ(TEffectProp::RemoveKeysExcept(fade, {u"CAPTION"}), 1);
    EXPECT_EQ(Key(fade->Obj, u"caption"), u"Fade");
    EXPECT_EQ(TEffectProp::RemoveKeysExcept(fade, {}), 1);
    EXPECT_EQ(fade->Obj->Count(), 0);
    EXPECT_EQ(TEffectProp::RemoveKeysExcept(nullptr, {}), 0);

    TIniItem* stamp = TEffectProp::TouchRevision(Store->FindEffect(u"quick"));
    ASSERT_NE(stamp, nullptr);
    EXPECT_GT(Store->FindEffect(u"quick")->GetRevision(), 45000.0);
    // A local entry with a stored namesake stamps the stored one.
    TEffectProp* local = Project->FindEffect(u"default");
    TEffectProp* storedDefault = Store->AddCustomEffect();
    storedDefault->SetNameAndKind(u"default", u"fade");
    TIniList::WriteString(local->Obj, u"islocal", u"1");
    TEffectProp* slide = Store->GetVirtualEffect(u"default");
    TEffectProp::TouchRevision(slide);
    EXPECT_GT(storedDefault->GetRevision(), 45000.0);
    EXPECT_EQ(TIniList::FindKey(slide->Obj, u"revision"), nullptr);
}

// ReadOnly is tested on the target. It has to be switched off again before the second call, or
// that copy would be refused as well.
TEST_F(MergeFixture, CopyEffectsCopiesEveryEntryUnlessReadOnly)
{
    Project->ReadOnly = true;
    TKOVEffectManager::CopyEffects(Store.Get(), Project.Get(), true);
    Project->ReadOnly = false;
    EXPECT_EQ(Project->StoredCount(), 0);
    TKOVEffectManager::CopyEffects(Store.Get(), Project.Get(), true);
    EXPECT_NE(Project->FindStoredEffect(u"fade"), nullptr);
    EXPECT_NE(Project->FindStoredEffect(u"slider"), nullptr);
    EXPECT_EQ(Key(ProjectSection(u"effect_s1"), u"Look"), u"store1");
}

}  // namespace
}  // namespace kov
