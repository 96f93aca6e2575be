// Resource collection: style media copied once into a project's resources and the references
// pointed there (placeholders, references and files kept in place untouched), references
// turned back into the store form, unused files pruned on opening while what "Main" and the
// soundtrack play stays, and the resources folder carried to a new project name.
#include "StylesTestSupport.h"
#include "IniTestDoc.h"
#include "qxIni.h"
#include "KovProject.h"
#include "qxKovResourceManager.h"
#include "qxResourceCollect.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxVirtFileResSys.h"

namespace kov::test {
namespace {

// Builds a bare slide from object text that has no section header, so a test can hand a slide
// straight to the functions it checks. The parsed document is a temporary gone at the end of the
// statement, so the section returned must stand without it.
TRef<TIniSection> SlideOf(const std::string& objects)
{
    auto s = New<TIniSection>();
    s->Assign(IniDocFromText(objects).Get());
    return s;
}

std::string FileOf(TIniList* slide, const char* object)
{
    TIniObject* o = slide->FindObject(U(object));
    return o ? S8(TIniList::ReadString(o, u"ImageName", u"")) : "<none>";
}

TEST(ResourceCollect, StyleMediaAreCopiedOnceAndPointedAtTheResources)
{
    TStoreFolder store;
    WriteBytes(store.Store() / "{S}" / "logo.png", "logo bytes");
    WriteBytes(store.Store() / "{S}" / "kept.png", "kept");
    const fs::path resources = store.Root() / "show.resources";
    fs::create_directories(resources);
    // A and B name the same file. Pic counts as a placeholder through its ImageIndex, Reference
    // Image as a reference, and Own is held back by NotStoreImageFile=1 and lies outside the
    // store.
    TRef<TIniSection> slide = SlideOf((
        "object A:Image\n  ImageName=%store%\\Slide Styles\\{S}\\logo.png\nend\n"
        "object B:Image\n  ImageName=%store%\\Slide Styles\\{S}\\logo.png\nend\n"
        "object Pic:Image\n  ImageIndex=1\n  ImageName=%store%\\Slide Styles\\{S}\\kept.png\nend\n"
        "object Reference Image:Image\n  ImageName=%store%\\Slide Styles\\{S}\\kept.png\nend\n"
        "object Own:Image\n  NotStoreImageFile=1\n  ImageName=/elsewhere/own.png\nend\n"));
    auto vfs = New<TVirtFileSystem>(U(resources.string()));
    auto helper = New<TResourceHelper>();
    // The style folder is passed relative to the store and the file system is rooted at the
    // resources folder, so logo.png must land under the same relative path there.
    CopyStyleMedia(slide.Get(), nullptr, vfs.Get(), u"Slide Styles\\{S}", helper.Get());
    EXPECT_EQ(ReadBytes(resources / "Slide Styles" / "{S}" / "logo.png"), "logo bytes");
    EXPECT_FALSE(fs::exists(resources / "Slide Styles" / "{S}" / "kept.png"))
        << "placeholders and references are not copied";
    int handled = 0;
    // Counts the entries of the helper's table of used files: logo.png, named by A and B, makes
    // one entry, and the files left in place make none.
    helper->GetUsed()->ForEach([&](THashList*, TKeyItem*, bool&) { ++handled; });
    EXPECT_EQ(handled, 1) << "two references to one file: one copy";

    // The base equals the folder the slide text already names, so A and Pic must read exactly as
    // written above, while Own must keep its outside path instead of getting the base.
    RebaseStyleRefs(slide.Get(), nullptr, u"%store%\\Slide Styles\\{S}");
    EXPECT_EQ(FileOf(slide.Get(), "A"), "%store%\\Slide Styles\\{S}\\logo.png");
    EXPECT_EQ(FileOf(slide.Get(), "Pic"), "%store%\\Slide Styles\\{S}\\kept.png");
    EXPECT_EQ(FileOf(slide.Get(), "Own"), "/elsewhere/own.png");

    // The base ends in a slash because it is cut off as a prefix: base + "Slide Styles/x.png"
    // becomes "%store%\Slide Styles/x.png", the inner slash left as it was. B does not start with
    // the base and stays whole.
    const std::string base = resources.string() + "/";
    TRef<TIniSection> full = SlideOf(("object A:Image\n  ImageName=" + base +
                                             "Slide Styles/x.png\nend\n"
                                             "object B:Image\n  ImageName=/other/y.png\nend\n"));
    UnbaseStoreRefs(full.Get(), nullptr, U(base));
    EXPECT_EQ(FileOf(full.Get(), "A"), "%store%\\Slide Styles/x.png");
    EXPECT_EQ(FileOf(full.Get(), "B"), "/other/y.png");
}

TEST(ResourceCollect, PruningKeepsWhatAnySectionPlays)
{
    TTempFolder temp;
    const fs::path folder = temp.Path() / "show.resources";
    // Seven files: three are named by the document below, two are plain unused pictures, and
    // index.ini and the theme file are named nowhere yet must stay.
    for (const char* name : {"slide.png", "unused.png", "watermark.png", "song.mp3", "index.ini",
                             "sub/unused.jpg", "sub/theme.kovtheme"})
        WriteBytes(folder / name, "x");
    const std::string f = folder.string() + "/";
    // The names sit at different depths and under different keys: the watermark directly in Main,
    // the song in an item of a track as FileName, the slide's picture inside its Container. A
    // search that stops at the top objects would delete files still in use.
    TRef<TIniFile> doc = IniDocFromText((
        "[Main]\nobject Watermark:Image\n  ImageName=" + f + "watermark.png\nend\n"
        "object Music:Music\n  object Track1:TMusicTrack\n    object Item1:TMusicItem\n"
        "      FileName=" + f + "song.mp3\n    end\n  end\nend\n"
        "[Slide1]\nobject Container:Root\n  object P:Image\n    ImageName=" + f +
        "slide.png\n  end\nend\n"));
    PruneUnusedResources(doc.Get(), U(folder.string()));
    // The listing holds folders as well as files, so "sub" appears by itself. It survives because
    // the theme file is still in it.
    EXPECT_EQ(TreeOf(folder), (std::set<std::string>{"slide.png", "watermark.png", "song.mp3",
                                                      "index.ini", "sub", "sub/theme.kovtheme"}));

    // A document without sections uses nothing, so b.png goes, then the emptied "a", then the
    // root.
    auto empty = New<TIniFile>();
    const fs::path other = temp.Path() / "other.resources";
    WriteBytes(other / "a" / "b.png", "x");
    PruneUnusedResources(empty.Get(), U(other.string()));
    EXPECT_FALSE(fs::exists(other)) << "emptied folders go, the resources folder too";
}

TEST(ResourceCollect, TheResourcesFolderGoesWithANewName)
{
    TTempFolder temp;
    const fs::path old = temp.Path() / "old.kov";
    // The old project file has to exist for the first call: whether it is there decides between
    // copying the resources folder and moving it.
    WriteBytes(old, "[Main]\n");
    WriteBytes(temp.Path() / "old.resources" / "x.png", "x");
    ASSERT_TRUE(CarryResourceFolder(U(old.string()), U((temp.Path() / "new.kov").string())));
    EXPECT_EQ(ReadBytes(temp.Path() / "new.resources" / "x.png"), "x");
    EXPECT_TRUE(fs::exists(temp.Path() / "old.resources")) << "the old project still uses it";
    // With old.kov gone nothing needs the old folder any more, so the same call now moves it:
    // third.resources gets the file and old.resources disappears.
    fs::remove(old);
    ASSERT_TRUE(CarryResourceFolder(U(old.string()), U((temp.Path() / "third.kov").string())));
    EXPECT_EQ(ReadBytes(temp.Path() / "third.resources" / "x.png"), "x");
    EXPECT_FALSE(fs::exists(temp.Path() / "old.resources"));

    std::vector<UnicodeString> found;
    FindFilesByExt(U(temp.Path().string()), found, u".PNG");
    // One x.png in new.resources and one in third.resources. The search therefore goes into
    // subfolders, and ".PNG" matches ".png" whatever the case.
    EXPECT_EQ(found.size(), 2u);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// Saving under a new name carries the resources folder also when it holds only the media a
// style brought (no transition file the project's resource manager knows of).
TEST(ResourceCollect, SaveAsCarriesStyleMediaAlong)
{
    TTempFolder temp;
    const fs::path old = temp.Path() / "old.kov";
    WriteBytes(old, "[Main]\n");
    WriteBytes(temp.Path() / "old.resources" / "Slide Styles" / "{G}" / "logo.png", "logo");
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    // ChangeFileName is given just the new name, so the old one must be set first for the old
    // resources folder to be found.
    project->SetFileName(U(old.string()));
    project->ChangeFileName(U((temp.Path() / "new.kov").string()));
    EXPECT_EQ(ReadBytes(temp.Path() / "new.resources" / "Slide Styles" / "{G}" / "logo.png"),
              "logo");
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// When the main window closes: an unchecked transition no slide uses and a store also holds
// goes (with its folder of resources); a checked one, a used one and one only the project
// holds stay.
TEST(ResourceCollect, UnusedProjectTransitionsAvailableFromAStoreGo)
{
    TStoreFolder store;
    const fs::path storeFile = fs::path(S8(GetEffectStoreFileName()));
    // rfind with position 0 tests for a prefix, and any other result, npos included, means the
    // store file is elsewhere. The skip must come before the write below, which would otherwise
    // overwrite a transition store outside the temporary folder.
    if (S8(GetEffectStoreFileName()).rfind(store.Root().string(), 0) != 0)
        GTEST_SKIP() << "the transition store lies outside the test's folder";
    // The store holds a single effect, b, with the same name and kind as the project's b.
    WriteBytes(storeFile, "[Main]\nobject TheEffect:AnEffect\n  object b:custom\n"
                          "    caption=B\n  end\nend\n");
    TRef<TIniFile> doc = IniDocFromText("[Slide1]\nobject TheEffect:AnEffect\n  ref=d\nend\n"
                                        "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n");
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    const fs::path resources = store.Root() / "show.resources";
    catalogue->SetBasePath(U(resources.string() + "/"));
    // The cases by name: a is checked, b is unchecked and also in the store, c is unchecked and
    // absent from the store, d is unchecked but named by the ref of Slide1. Each gets its own
    // folder with one picture, so removal can be seen on disk too.
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
        TEffectProp* e = catalogue->AddCustomEffect();
        e->SetNameAndKind(name, u"custom");
        // The comparison goes through a string because two char16_t pointers would compare by
        // address, not by text.
        e->SetChecked(name == std::u16string(u"a") ? kEffectChecked : kEffectUnchecked);
        WriteBytes(resources / "Transitions" / S8(name) / "pic.png", "x");
    }
    // The result is the number of effects removed, here b alone.
    EXPECT_EQ(PruneProjectTransitions(catalogue.Get(), true), 1);
    std::vector<std::string> left;
    for (int32_t i = 0; i < catalogue->StoredCount(); ++i)
        left.push_back(S8(catalogue->GetEffect(i)->GetName()));
    // The remaining effects keep their order when b drops out of the middle.
    EXPECT_EQ(left, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_FALSE(fs::exists(resources / "Transitions" / "b"));
    EXPECT_TRUE(fs::exists(resources / "Transitions" / "c" / "pic.png"));
}

}  // namespace
}  // namespace kov::test
