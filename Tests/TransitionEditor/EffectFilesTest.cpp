// Transition documents, packages and the preview projects: the preview builders on project
// text, export and import through temporary folders.
#include "ProjectBackEnd.h"
#include "BadMedia.h"
#include "IniTestDoc.h"
#include "KovShowModel.h"
#include "KovLangTexts.h"
#include "kovEffectFiles.h"
#include "qxFileUnzipper.h"
#include "qxFileZipper.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovResourceManager.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kov {
namespace {

using test::IniDocFromText;
using test::TinyJpeg;

// Five slides; slides 3 and 4 carry music, a video, macros and an end action.
constexpr std::string_view kPreviewProject =
    "[Main]\nopt_repeat=0\nopt_logo=1\n"
    "object Music:Music\n  object a:Sound\n  end\nend\n"
    "object TheEffect:AnEffect\n  time=1500\nend\n"
    "[Times]\nopt_slidescount=5\nopt_synchpos1=3000\nopt_synchpos2=10000\n"
    "opt_synchpos3=14000\nopt_synchpos4=20000\nopt_synchpos5=26000\n"
    "[Slide1]\nmark=one\n"
    "[Slide3]\nmark=three\nPers_EndAction=stop\n"
    "object Music:Music\nend\n"
    "object Container:Root\n"
    "  object t:Text\n    Text=<%SlideIndex%> of <%SlidesCount%>\n  end\n"
    "  object v:Video\n    Mute=0\n    object inner:Video\n    end\n  end\n"
    "end\n"
    "[Slide4]\nmark=four\nPers_EndAction=next\n"
    "object TheEffect:AnEffect\n  ref=wipe\nend\n"
    "object Container:Root\n"
    "  object t:Text\n    Text=<%SlideIndex%>/<%SlidesCount%>\n  end\n"
    "end\n"
    "[effect_abc]\nCoverMode=1\n"
    "[effectx]\nkept=no\n";
// Its slides' times as the editor holds them, given apart from the document: slide 4 a second
// longer than its "Times" say, so that a preview that read the document would show it.
const TShowTimes kPreviewTimes{{3000, 10000, 14000, 21000, 27000}};

TIniList* Root(TIniFile* doc, const char16_t* slide)
{
    TIniSection* s = TIniFile::FindSection(doc, slide);
    return s ? s->FindObject(u"Container") : nullptr;
}

UnicodeString Key(TIniList* list, const UnicodeString& key)
{
    return TIniList::ReadString(list, key, u"<none>");
}

TIniList* Effect(TIniFile* doc, const char16_t* slide)
{
    TIniSection* s = TIniFile::FindSection(doc, slide);
    return s ? s->FindObject(u"TheEffect") : nullptr;
}

TEST(SlidePreview, ASlideAfterOthersPlaysWithItsPredecessor)
{
    TRef<TIniFile> project = IniDocFromText(kPreviewProject);
    TRef<TIniFile> x = IniDocFromText("[X]\nref=page\ntime=800\n");
    TRef<TShowModel> show = BuildSlidePreviewProject(project.Get(), kPreviewTimes, 3,
                                                     TIniFile::FindSection(x.Get(), u"X"));
    TRef<TIniFile> doc = show->Doc;
    // The editor's times, not the document's: the preview's times are those it wrote.
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos1", -1), 4000);
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos2", -1), 11000);
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", -1), 2);
    EXPECT_EQ(show->Times.Ends, (std::vector<int32_t>{4000, 11000}));
    EXPECT_EQ(doc->ReadString(u"Slide1", u"mark", u""), u"three");
    EXPECT_EQ(doc->ReadString(u"Slide2", u"mark", u""), u"four");
    // The predecessor enters quickly, the slide with the transition watched.
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide1"), u"ref"), u"quick");
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide1"), u"stdidx"), u"3");
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide2"), u"ref"), u"page");
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide2"), u"time"), u"800");
    // Music gone, videos muted at every depth, macros for the slides' own numbers.
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Music"), nullptr);
    TIniList* video = Root(doc.Get(), u"Slide1")->FindObject(u"v");
    EXPECT_EQ(Key(video, u"Mute"), u"1");
    EXPECT_EQ(Key(video->FindObject(u"inner"), u"Mute"), u"1");
    EXPECT_EQ(Key(Root(doc.Get(), u"Slide1")->FindObject(u"t"), u"Text"), u"3 of 5");
    EXPECT_EQ(Key(Root(doc.Get(), u"Slide2")->FindObject(u"t"), u"Text"), u"4/5");
    EXPECT_EQ(doc->ReadString(u"Slide1", u"Pers_EndAction", u"x"), u"");
    EXPECT_EQ(doc->ReadString(u"Slide2", u"Pers_EndAction", u"x"), u"");
    // The project's "Main" as a looping preview without music; its transition slides copied.
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_repeat", u""), u"repeat");
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_logo", u""), u"0");
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_syncmode", u""), u"1");
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music"), nullptr);
    EXPECT_NE(TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"TheEffect"), nullptr);
    EXPECT_EQ(doc->ReadString(u"effect_abc", u"CoverMode", u""), u"1");
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"effectx"), nullptr);
    // The project itself is untouched.
    EXPECT_EQ(project->ReadString(u"Slide3", u"Pers_EndAction", u""), u"stop");
    EXPECT_NE(TIniFile::FindSection(project.Get(), u"Main")->FindObject(u"Music"), nullptr);
}

TEST(SlidePreview, TheFirstSlidePlaysAlone)
{
    TRef<TIniFile> project = IniDocFromText(kPreviewProject);
    TRef<TIniFile> doc = BuildSlidePreviewProject(project.Get(), kPreviewTimes, 0, nullptr)->Doc;
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", -1), 1);
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos1", -1), 3000);
    EXPECT_EQ(doc->ReadString(u"Slide1", u"mark", u""), u"one");
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide1"), u"ref"), u"default") << "made when missing";
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"Slide2"), nullptr);
}

TEST(SlidePreview, HostileProjectTextGivesAPreviewAllTheSame)
{
    struct Case { std::string_view Text; TShowTimes Times; int32_t Index; const char* Why; };
    const Case cases[] = {
        {"", {}, 0, "empty project"},
        {"", {}, 7, "slides missing"},
        {"[Times]\nopt_synchpos0=-2147483648\nopt_synchpos1=2147483647\n", {{2147483647}}, 1,
         "positions whose difference overflows"},
        {"", {{2147483647, 0}}, 2, "times running backwards"},
        {"[Slide1]\nobject TheEffect:NotAnEffect\nend\n", {{1000}}, -5, "negative index"},
        {"[Slide2]\nobject Container:Root\n  object v:video\n  end\nend\n", {{1000, 2000}},
         2147483647, "largest index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> project = IniDocFromText(c.Text);
        TRef<TShowModel> show = BuildSlidePreviewProject(project.Get(), c.Times, c.Index, nullptr);
        ASSERT_TRUE(show);
        EXPECT_NE(Effect(show->Doc.Get(), u"Slide1"), nullptr);
        for (int32_t end : show->Times.Ends)
            EXPECT_GE(end, 0) << "as the document's reader takes them";
    }
    TRef<TIniFile> project = IniDocFromText(
        "[Times]\nopt_synchpos0=-2147483648\nopt_synchpos1=2147483647\n");
    TRef<TIniFile> doc = BuildSlidePreviewProject(project.Get(), {{2147483647}}, 1, nullptr)->Doc;
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos1", 0), 2147483647) << "clamped";
}

TEST(DefaultPreview, TwoSamplePicturesMeetThroughTheDefaultTransition)
{
    TRef<TIniFile> project = IniDocFromText(kPreviewProject);
    TRef<TIniFile> doc = BuildDefaultPreviewProject(project.Get(), 5000)->Doc;
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos1", -1), 5000);
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos2", -1), 11500);
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", -1), 2);
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide1"), u"ref"), u"quick");
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide2"), u"ref"), u"default");
    EXPECT_EQ(Key(Effect(doc.Get(), u"Slide2"), u"stdidx"), u"0");
    for (int32_t n : {1, 2}) {
        SCOPED_TRACE(n);
        const UnicodeString slide = u"Slide" + IntToStr(n);
        TIniList* root = Root(doc.Get(), slide.c_str());
        ASSERT_NE(root, nullptr);
        TIniObject* image = root->FindObject(u"slide" + IntToStr(n));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(TIniItem::GetValue(image), u"Image");
        EXPECT_EQ(Key(image, u"ReplaceWithEffectBuffer"), IntToStr(n));
        EXPECT_EQ(Key(image, u"ImageName"), u"IAmRandomFileName");
        EXPECT_EQ(Key(image, u"FitMode"), u"Cover");
        EXPECT_EQ(Key(image, u"GUID").size(), 38u);
        EXPECT_NE(image->FindObject(u"KeyPoint1"), nullptr);
    }
    EXPECT_EQ(doc->ReadString(u"effect_abc", u"CoverMode", u""), u"1");
}

TEST(DefaultPreview, AProjectWithoutCatalogueTakesTwoSeconds)
{
    TRef<TIniFile> project = IniDocFromText("[Main]\n");
    TRef<TIniFile> doc = BuildDefaultPreviewProject(project.Get(), 5000)->Doc;
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos2", -1), 12000);
}

// ---- documents and packages ----

namespace fs = std::filesystem;

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

UnicodeString U16(const fs::path& p)
{
    return UTF8ToUnicode(p.string());
}

// The files below a store, relative names in order.
std::vector<std::string> FilesBelowStore(const fs::path& store)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(store))
        if (e.is_regular_file())
            names.push_back(fs::relative(e.path(), store).string());
    std::sort(names.begin(), names.end());
    return names;
}

TRef<TKOVEffectManager> CatalogueOver(TIniFile* doc, const fs::path& base)
{
    auto c = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
    c->VirtualEntries = false;
    c->SetBasePath(U16(base) + u"/");
    return c;
}

// A catalogue entry of kind "custom" with one slide showing picture.
std::string CustomEntry(const std::string& name, const std::string& caption,
                        const std::string& extra)
{
    return "  object " + name + ":custom\n    caption=" + caption +
           "\n    group=GroupCustom\n    checked=1\n    slide_1=s" + name + "\n" + extra +
           "  end\n";
}

std::string EffectSection(const std::string& name, const std::string& picture)
{
    return "[effect_s" + name + "]\nobject Container:Root\n  object pic:Image\n    ImageName=" +
           picture + "\n  end\nend\n";
}

UnicodeString SlidePicture(TEffectProp* e)
{
    TIniSection* s = e ? e->GetEffectObject(0, false) : nullptr;
    TIniObject* root = s ? s->FindObject(u"Container") : nullptr;
    TIniObject* pic = root ? root->FindObject(u"pic") : nullptr;
    return pic ? TIniList::ReadString(pic, u"ImageName", u"") : u"<none>";
}

struct EffectFiles : ::testing::Test {
    fs::path Dir;
    void SetUp() override
    {
        Dir = fs::temp_directory_path() /
              ("kov-effectfiles-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(Dir / "locked", fs::perms::owner_all, ec);
        fs::remove_all(Dir, ec);
    }

    // Three user transitions in the user store Dir/user: u1 and u3 with a picture each in the
    // store, u2 of a newer format.
    TRef<TIniFile> UserDoc()
    {
        WriteBytes(Dir / "user/Transitions/u1/a.jpg", TinyJpeg("picture one"));
        WriteBytes(Dir / "elsewhere/a.jpg", TinyJpeg("picture three"));
        return IniDocFromText(
            "[Main]\nobject TheEffect:AnEffect\n  time=2000\n" +
            CustomEntry("u1", "One/..", "") +
            CustomEntry("u2", "Two", "    minorversion=35\n") +
            CustomEntry("u3", "Three", "    minorversion=34\n") + "end\n" +
            EffectSection("u1", "%store%/Transitions/u1/a.jpg") +
            EffectSection("u2", "%store%/Transitions/u2/b.jpg") +
            EffectSection("u3", (Dir / "elsewhere/a.jpg").string()));
    }
};

TEST_F(EffectFiles, ExportWritesTheCurrentFormatsOnly)
{
    TRef<TIniFile> user = UserDoc();
    auto catalogue = CatalogueOver(user.Get(), Dir / "user");
    std::vector<TEffectProp*> entries;
    for (int32_t i = 0; i < catalogue->StoredCount(); ++i)
        entries.push_back(catalogue->GetEffect(i));
    entries.push_back(nullptr);
    const UnicodeString package = U16(Dir / "out.koveff");
    EXPECT_EQ(ExportTransitionFile(entries, kNewestEffectFormat, package), 2);
    auto unzipper = New<TFileUnzipper>();
    unzipper->UnzipToFolder(package, U16(Dir / "unpacked"));
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(Dir / "unpacked"))
        top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"u1", "u3"}));
    // The caption names the document, made safe for a file name.
    EXPECT_TRUE(fs::exists(Dir / "unpacked/u1/One_.kovf"));
    EXPECT_TRUE(fs::exists(Dir / "unpacked/u3/Three.kovf"));
    EXPECT_EQ(ReadBytes(Dir / "unpacked/u1/a.jpg"), TinyJpeg("picture one"));
    EXPECT_EQ(ReadBytes(Dir / "unpacked/u3/a.jpg"), TinyJpeg("picture three"));
}

TEST_F(EffectFiles, ExportThenImportGivesEqualEntriesAndMedia)
{
    TRef<TIniFile> user = UserDoc();
    auto source = CatalogueOver(user.Get(), Dir / "user");
    const UnicodeString package = U16(Dir / "out.koveff");
    ASSERT_EQ(ExportTransitionFile({source->GetEffect(0), source->GetEffect(2)},
                                   kNewestEffectFormat, package),
              2);
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "store");
    EXPECT_EQ(ImportTransitionFile(package, u"12.04", target.Get(), U16(Dir / "store"), nullptr),
              u"u1,u3");
    for (const char16_t* name : {u"u1", u"u3"}) {
        SCOPED_TRACE(UnicodeToUTF8(name));
        TEffectProp* a = source->FindStoredEffect(name);
        TEffectProp* b = target->FindStoredEffect(name);
        ASSERT_NE(b, nullptr);
        for (const char16_t* key : {u"caption", u"group", u"minorversion", u"slide_1"})
            EXPECT_EQ(a->GetValue(key), b->GetValue(key)) << UnicodeToUTF8(key);
        EXPECT_EQ(b->GetCheckState(), 0) << "imported unchecked";
        const UnicodeString ref = SlidePicture(b);
        EXPECT_EQ(ref, u"%store%/Transitions/" + UnicodeString(name) + u"/a.jpg");
    }
    EXPECT_EQ(ReadBytes(Dir / "store/Transitions/u1/a.jpg"), TinyJpeg("picture one"));
    EXPECT_EQ(ReadBytes(Dir / "store/Transitions/u3/a.jpg"), TinyJpeg("picture three"));
}

// Writes a package of the given documents (paths inside the package) through the zipper.
UnicodeString MakePackage(const fs::path& dir, const std::vector<std::pair<std::string,
                                                                          std::string>>& files)
{
    for (const auto& [path, text] : files)
        WriteBytes(dir / "pack" / path, text);
    const UnicodeString package = U16(dir / "in.koveff");
    auto zipper = New<TFileZipper>();
    EXPECT_TRUE(zipper->ZipFolder(package, U16(dir / "pack"), false));
    return package;
}

std::string OneEntryDoc(const std::string& name, const std::string& group)
{
    return "[Main]\nminorversion=34\nobject TheEffect:AnEffect\n  time=2000\n  object " + name +
           ":custom\n    caption=" + name + "\n    group=" + group + "\n    slide_1=s" + name +
           "\n  end\nend\n" + EffectSection(name, "%store%/Transitions/" + name + "/p.jpg");
}

TEST_F(EffectFiles, APackageImportsDocumentsBeforeSources)
{
    const UnicodeString package = MakePackage(Dir, {{"B/B.effsrc", OneEntryDoc("B", "Mine")},
                                                    {"A/A.kovf", OneEntryDoc("A", "Mine")},
                                                    {"A/p.jpg", TinyJpeg("pa")}});
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "store");
    EXPECT_EQ(ImportTransitionFile(package, u"12.04", target.Get(), U16(Dir / "store"), nullptr),
              u"A,B");
    EXPECT_EQ(ReadBytes(Dir / "store/Transitions/a/p.jpg"), TinyJpeg("pa"))
        << UnicodeToUTF8(SlidePicture(target->FindStoredEffect(u"A")));
    // B's picture is not in the package: its reference stays as it was, nothing copied.
    EXPECT_EQ(SlidePicture(target->FindStoredEffect(u"B")), u"%store%/Transitions/B/p.jpg");
}

TEST_F(EffectFiles, TheTranslatedCustomGroupImportsAsTheKey)
{
    ProjectBackEnd().LangText = [](const UnicodeString& section, const UnicodeString& key,
                      const UnicodeString& def) {
        return section == u"Effects" && key == u"GroupCustom" ? UnicodeString(u"Eigene") : def;
    };
    WriteBytes(Dir / "T/x/doc.kovf", OneEntryDoc("x", "Eigene"));
    WriteBytes(Dir / "T/y/doc.kovf", OneEntryDoc("y", "Other"));
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "store");
    for (const char* doc : {"T/x/doc.kovf", "T/y/doc.kovf"})
        ImportTransitionDocument(U16(Dir / doc), u"12.04", target.Get(), U16(Dir / "store"),
                                 nullptr);
    ProjectBackEnd().LangText = nullptr;
    EXPECT_EQ(target->FindStoredEffect(u"x")->GetValue(u"group"), u"GroupCustom");
    EXPECT_EQ(target->FindStoredEffect(u"y")->GetValue(u"group"), u"Other");
}

TEST_F(EffectFiles, AClashAnsweredOneKeepsTheExistingTransition)
{
    WriteBytes(Dir / "T/x/doc.kovf", OneEntryDoc("x", "New"));
    TRef<TIniFile> have = IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object x:custom\n    caption=Old\n"
        "    group=Kept\n  end\nend\n");
    auto target = CatalogueOver(have.Get(), Dir / "store");
    std::vector<UnicodeString> asked;
    auto clash = [&](const UnicodeString& name, const UnicodeString& caption) {
        asked.push_back(name + u"|" + caption);
        return 1;
    };
    EXPECT_EQ(ImportTransitionDocument(U16(Dir / "T/x/doc.kovf"), u"12.04", target.Get(),
                                       U16(Dir / "store"), clash),
              u"");
    EXPECT_EQ(asked, (std::vector<UnicodeString>{u"x|x"}));
    EXPECT_EQ(target->FindStoredEffect(u"x")->GetValue(u"group"), u"Kept");
    // Any other answer replaces it.
    EXPECT_EQ(ImportTransitionDocument(U16(Dir / "T/x/doc.kovf"), u"12.04", target.Get(),
                                       U16(Dir / "store"), [](auto&, auto&) { return 2; }),
              u"x");
    EXPECT_EQ(target->FindStoredEffect(u"x")->GetValue(u"group"), u"New");
}

TEST_F(EffectFiles, ADownloadTakesNoFileFromOutsideItsPackage)
{
    // References to the user's own files, absolute or climbing out of the package, stay
    // text; nothing of them lands in the store. The package's own picture is taken.
    WriteBytes(Dir / "secret.txt", "private");
    WriteBytes(Dir / "pkg/Transitions/x/own.jpg", TinyJpeg("own"));
    const std::string doc =
        "[Main]\nminorversion=34\nobject TheEffect:AnEffect\n  object x:custom\n"
        "    caption=x\n    slide_1=sx\n  end\nend\n"
        "[effect_sx]\nobject Container:Root\n"
        "  object a:Image\n    ImageName=" + (Dir / "secret.txt").string() + "\n  end\n"
        "  object b:Image\n    ImageName=%store%/../secret.txt\n  end\n"
        "  object c:Image\n    ImageName=%store%/Transitions/../../secret.txt\n  end\n"
        "  object pic:Image\n    ImageName=%store%/Transitions/x/own.jpg\n  end\n"
        "end\n";
    WriteBytes(Dir / "pkg/Transitions/x/doc.kovf", doc);
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "store");
    EXPECT_EQ(ImportTransitionDocument(U16(Dir / "pkg/Transitions/x/doc.kovf"), u"12.04",
                                       target.Get(), U16(Dir / "store"), nullptr),
              u"x");
    TEffectProp* x = target->FindStoredEffect(u"x");
    EXPECT_EQ(SlidePicture(x), u"%store%/Transitions/x/own.jpg");
    EXPECT_EQ(ReadBytes(Dir / "store/Transitions/x/own.jpg"), TinyJpeg("own"));
    TIniObject* root = x->GetEffectObject(0, false)->FindObject(u"Container");
    EXPECT_EQ(TIniList::ReadString(root->FindObject(u"a"), u"ImageName", u""),
              U16(Dir / "secret.txt"));
    EXPECT_EQ(TIniList::ReadString(root->FindObject(u"b"), u"ImageName", u""),
              u"%store%/../secret.txt");
    EXPECT_EQ(TIniList::ReadString(root->FindObject(u"c"), u"ImageName", u""),
              u"%store%/Transitions/../../secret.txt");
    for (const auto& e : fs::recursive_directory_iterator(Dir / "store"))
        EXPECT_NE(ReadBytes(e.path()), "private") << e.path();
}

// A bare document, as a download leaves it: only pictures below its own folder come into the
// store, and a picture only its owner may read stays so there. The user's files above it, by
// a full name or a store name reaching up, stay text, as does text named as a picture.
TEST_F(EffectFiles, ABareDocumentBringsOnlyPicturesFromBelowItsOwnFolder)
{
    const fs::path home = Dir / "home", own = home / "Downloads" / "x";
    WriteBytes(home / ".ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----");
    WriteBytes(home / "photo.jpg", TinyJpeg("the user's photo"));
    WriteBytes(own / "own.jpg", TinyJpeg("own"));
    WriteBytes(own / "words.jpg", "just words");
    for (const fs::path& p : {home / ".ssh/id_rsa", own / "own.jpg"})
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        const char* Object;
        std::string Name;
        bool Copied;
    } refs[] = {
        {"key", (home / ".ssh/id_rsa").string(), false},
        {"keyInStore", "%store%/.ssh/id_rsa", false},
        {"photo", (home / "photo.jpg").string(), false},
        {"words", (own / "words.jpg").string(), false},
        {"pic", (own / "own.jpg").string(), true},
    };
    std::string objects;
    for (const auto& r : refs)
        objects += "  object " + std::string(r.Object) + ":Image\n    ImageName=" + r.Name +
                   "\n  end\n";
    WriteBytes(own / "doc.kovf", "[Main]\nminorversion=34\nobject TheEffect:AnEffect\n"
                                 "  object x:custom\n    caption=x\n    slide_1=sx\n  end\nend\n"
                                 "[effect_sx]\nobject Container:Root\n" + objects + "end\n");
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "store");
    ASSERT_EQ(ImportTransitionDocument(U16(own / "doc.kovf"), u"12.04", target.Get(),
                                       U16(Dir / "store"), nullptr),
              u"x");
    TIniObject* root =
        target->FindStoredEffect(u"x")->GetEffectObject(0, false)->FindObject(u"Container");
    for (const auto& r : refs) {
        SCOPED_TRACE(r.Object);
        const UnicodeString ref =
            TIniList::ReadString(root->FindObject(UTF8ToUnicode(r.Object)), u"ImageName", u"");
        EXPECT_EQ(ref, r.Copied ? u"%store%/Transitions/x/own.jpg" : UTF8ToUnicode(r.Name));
    }
    EXPECT_EQ(FilesBelowStore(Dir / "store"), std::vector<std::string>{"Transitions/x/own.jpg"});
    EXPECT_EQ(fs::status(Dir / "store/Transitions/x/own.jpg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(EffectFiles, AHostilePackageIsRefusedAndWritesNothingOutside)
{
    // An entry climbing out of the unpacking folder: the safe unzipper refuses the archive.
    ASSERT_EQ(std::system(("cd '" + Dir.string() +
                           "' && python3 -c \"import zipfile; z=zipfile.ZipFile('bad.koveff','w'); "
                           "z.writestr('x/doc.kovf','[Main]'); "
                           "z.writestr('../../escaped.txt','evil')\"")
                              .c_str()),
              0);
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "store");
    EXPECT_ANY_THROW(ImportTransitionFile(U16(Dir / "bad.koveff"), u"12.04", target.Get(),
                                          U16(Dir / "store"), nullptr));
    EXPECT_EQ(target->StoredCount(), 0);
    EXPECT_FALSE(fs::exists(Dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(Dir.parent_path() / "escaped.txt"));
    // Not an archive at all.
    WriteBytes(Dir / "junk.koveff", "not a zip");
    EXPECT_ANY_THROW(ImportTransitionFile(U16(Dir / "junk.koveff"), u"12.04", target.Get(),
                                          U16(Dir / "store"), nullptr));
    // Documents that cannot be opened import nothing.
    EXPECT_EQ(ImportTransitionFile(U16(Dir / "missing.kovf"), u"12.04", target.Get(),
                                   U16(Dir / "store"), nullptr),
              u"");
    WriteBytes(Dir / "doc.txt", OneEntryDoc("x", "G"));
    EXPECT_EQ(ImportTransitionFile(U16(Dir / "doc.txt"), u"12.04", target.Get(),
                                   U16(Dir / "store"), nullptr),
              u"") << "another kind of file";
}

TEST_F(EffectFiles, AnUnwritableStoreIsReported)
{
    WriteBytes(Dir / "T/x/doc.kovf", OneEntryDoc("x", "G"));
    fs::create_directories(Dir / "locked");
    fs::permissions(Dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (::access((Dir / "locked").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as a user who may write anywhere";
    TRef<TIniFile> empty = IniDocFromText("[Main]\n");
    auto target = CatalogueOver(empty.Get(), Dir / "locked");
    EXPECT_THROW(ImportTransitionDocument(U16(Dir / "T/x/doc.kovf"), u"12.04", target.Get(),
                                          U16(Dir / "locked/store"), nullptr),
                 EFileWriteError);
}

TEST_F(EffectFiles, ACopyIntoTheStoreNeverTakesOtherBytesForTheFile)
{
    // Two sources of one file name, a third of the same bytes as the first, and a target
    // already holding other bytes of the same size.
    WriteBytes(Dir / "src/a/x.jpg", "AAAA");
    WriteBytes(Dir / "src/b/x.jpg", "BBBB");
    WriteBytes(Dir / "src/c/x.jpg", "AAAA");
    WriteBytes(Dir / "store/T/y.jpg", "old!");
    WriteBytes(Dir / "src/y.jpg", "new!");
    const UnicodeString store = U16(Dir / "store");
    struct Case { const char* From; const char16_t* Target; const char16_t* Kept; const char* Why; };
    const Case cases[] = {
        {"src/a/x.jpg", u"T/x.jpg", u"T/x.jpg", "a free name"},
        {"src/b/x.jpg", u"T/x.jpg", u"T/x_2.jpg", "another file of that name"},
        {"src/c/x.jpg", u"T/x.jpg", u"T/x.jpg", "the same bytes are reused"},
        {"src/y.jpg", u"T/y.jpg", u"T/y_2.jpg", "same size, other bytes"},
        {"src/b/x.jpg", u"T/x.jpg", u"T/x_2.jpg", "the second copy found again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(PlaceInStore(U16(Dir / c.From), store, c.Target), c.Kept);
    }
    EXPECT_EQ(ReadBytes(Dir / "store/T/x.jpg"), "AAAA");
    EXPECT_EQ(ReadBytes(Dir / "store/T/x_2.jpg"), "BBBB");
    EXPECT_EQ(ReadBytes(Dir / "store/T/y.jpg"), "old!") << "never overwritten";
    EXPECT_EQ(ReadBytes(Dir / "store/T/y_2.jpg"), "new!");
}

TEST_F(EffectFiles, AFailedCopyKeepsTheOldReference)
{
    WriteBytes(Dir / "src/x.jpg", "x");
    fs::create_directories(Dir / "locked");
    fs::permissions(Dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (::access((Dir / "locked").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as a user who may write anywhere";
    TRef<TIniFile> doc = IniDocFromText(
        "[S]\nobject Container:Root\n  object a:Image\n    ImageName=" +
        (Dir / "src/x.jpg").string() + "\n  end\nend\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    RebaseStoreReferences(s, nullptr, U16(Dir / "src"), U16(Dir / "locked"), nullptr);
    EXPECT_EQ(TIniList::ReadString(s->FindObject(u"Container")->FindObject(u"a"), u"ImageName",
                                   u""),
              U16(Dir / "src/x.jpg"));
}

// ---- gathering a transition's files ----

// An entry "e" whose slide shows the pictures a and b (full paths), with a background picture
// bfn of style bstyle.
struct TGatherCase {
    TRef<TIniFile> Doc;
    TRef<TKOVEffectManager> Catalogue;
    TEffectProp* Entry = nullptr;
    TGatherCase(const fs::path& a, const fs::path& b, int bstyle, const fs::path& bfn)
    {
        Doc = IniDocFromText(
            "[Main]\nobject TheEffect:AnEffect\n  object e:custom\n    slide_1=se\n"
            "    bstyle=" + std::to_string(bstyle) + "\n    bfn=" + bfn.string() +
            "\n  end\nend\n[effect_se]\nobject Container:Root\n"
            "  object a:Image\n    ImageName=" + a.string() + "\n  end\n"
            "  object b:Image\n    ImageName=" + b.string() + "\n  end\nend\n");
        Catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(Doc.Get()));
        Catalogue->VirtualEntries = false;
        Entry = Catalogue->FindStoredEffect(u"e");
    }
    UnicodeString Ref(const char16_t* object)
    {
        TIniSection* s = Entry->GetEffectObject(0, false);
        return TIniList::ReadString(s->FindObject(u"Container")->FindObject(object), u"ImageName",
                                    u"");
    }
};

TEST_F(EffectFiles, GatheringCopiesEachSourceOnceAndKeepsNamesApart)
{
    WriteBytes(Dir / "one/x.jpg", "first");
    WriteBytes(Dir / "two/x.jpg", "second");
    WriteBytes(Dir / "bg.png", "background");
    WriteBytes(Dir / "res/T/x.jpg", "stale");  // same size as "first", other bytes
    TGatherCase g(Dir / "one/x.jpg", Dir / "two/x.jpg", 2, Dir / "bg.png");
    auto manager = New<TKOVResourceManager>();
    manager->Folder = U16(Dir / "res");
    ProcessEffectFiles(manager.Get(), g.Entry, kResCopyFiles | kResRewriteRefs, u"T");
    EXPECT_EQ(g.Ref(u"a"), U16(Dir / "res/T/x.jpg"));
    EXPECT_EQ(g.Ref(u"b"), U16(Dir / "res/T/x_2.jpg")) << "another source of that name";
    EXPECT_EQ(ReadBytes(Dir / "res/T/x.jpg"), "first") << "a stale copy of equal size is renewed";
    EXPECT_EQ(ReadBytes(Dir / "res/T/x_2.jpg"), "second");
    EXPECT_EQ(g.Entry->GetValue(u"bfn"), U16(Dir / "res/T/bg.png"));
    EXPECT_EQ(manager->GetCount(), 3);
    // Again: nothing new, the copies are recognised as copies.
    ProcessEffectFiles(manager.Get(), g.Entry, kResCopyFiles | kResRewriteRefs, u"T");
    EXPECT_EQ(manager->GetCount(), 3);
    EXPECT_EQ(g.Ref(u"b"), U16(Dir / "res/T/x_2.jpg"));
    UnicodeString target;
    bool isNew = true;
    manager->MapFile(U16(Dir / "one/x.jpg"), target, isNew, u"T");
    EXPECT_FALSE(isNew);
    EXPECT_EQ(target, U16(Dir / "res/T/x.jpg"));
    // A name that merely looks like a copy's (same file name elsewhere) is a new source.
    manager->MapFile(U16(Dir / "three/x_2.jpg"), target, isNew, u"T");
    EXPECT_TRUE(isNew);
    EXPECT_EQ(target, U16(Dir / "res/T/x_2_2.jpg"));
}

TEST_F(EffectFiles, ABackgroundOfAnotherStyleIsLeftAlone)
{
    WriteBytes(Dir / "bg.png", "background");
    TGatherCase g(Dir / "none-a.jpg", Dir / "none-b.jpg", 1, Dir / "bg.png");
    EXPECT_TRUE(CollectEffectResources(g.Entry, kResCopyFiles | kResRewriteRefs,
                                       U16(Dir / "style")) == false);
    EXPECT_EQ(g.Entry->GetValue(u"bfn"), U16(Dir / "bg.png"));
    EXPECT_FALSE(fs::exists(Dir / "style/bg.png"));
    // Missing sources are not copied, their references still point at the copies' place.
    EXPECT_EQ(g.Ref(u"a"), U16(Dir / "style/none-a.jpg"));
}

TEST_F(EffectFiles, AFailedGatheringCopyKeepsTheReference)
{
    WriteBytes(Dir / "one/x.jpg", "first");
    fs::create_directories(Dir / "locked");
    fs::permissions(Dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (::access((Dir / "locked").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as a user who may write anywhere";
    TGatherCase g(Dir / "one/x.jpg", Dir / "one/x.jpg", 0, "");
    EXPECT_FALSE(CollectEffectResources(g.Entry, kResCopyFiles | kResRewriteRefs,
                                        U16(Dir / "locked")));
    EXPECT_EQ(g.Ref(u"a"), U16(Dir / "one/x.jpg"));
}

TEST_F(EffectFiles, RebaseMovesOnlyTheCopiesInsideTheOldFolder)
{
    auto manager = New<TKOVResourceManager>();
    UnicodeString inside, outside;
    bool isNew = false;
    manager->Folder = U16(Dir / "old.resources");
    manager->MapFile(u"/pics/a.jpg", inside, isNew, u"T");
    manager->Folder = U16(Dir / "kept");
    manager->MapFile(u"/pics/b.jpg", outside, isNew, u"T");
    manager->Rebase(U16(Dir / "OLD.resources"), U16(Dir / "new.resources"));
    manager->MapFile(u"/pics/a.jpg", inside, isNew, u"T");
    manager->MapFile(u"/pics/b.jpg", outside, isNew, u"T");
    EXPECT_EQ(inside, U16(Dir / "new.resources/T/a.jpg"));
    EXPECT_EQ(outside, U16(Dir / "kept/T/b.jpg"));
}

TEST_F(EffectFiles, APrefixIsReplacedWhateverItsCase)
{
    TGatherCase g(Dir / "Res/T/a.jpg", "/other/b.jpg", 2, Dir / "res/bg.png");
    WriteBytes(Dir / "res/bg.png", "bg");
    const std::string upper = (Dir / "RES").string();
    ReplaceEffectPathPrefix(g.Entry, UTF8ToUnicode(upper), u"%store%");
    EXPECT_EQ(g.Ref(u"a"), u"%store%/T/a.jpg");
    EXPECT_EQ(g.Ref(u"b"), u"/other/b.jpg");
}

TEST(EffectDocumentName, TheCaptionIsMadeSafe)
{
    struct Case { const char16_t* Caption; const char16_t* Name; const char* Why; };
    const Case cases[] = {
        {u"Page", u"Page", "a plain caption"},
        {u"", u"transition", "empty"},
        {u"..", u"transition", "dots only"},
        {u"../../etc/x", u"_.._etc_x", "climbing"},
        {u"a/b\\c:d", u"a_b_c_d", "separators"},
        {u"x\x01y", u"x_y", "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(EffectDocumentName(c.Caption), c.Name);
    }
}

}  // namespace
}  // namespace kov
