// Style and theme packages: what an export holds, installing into a store with the owner's
// answers, version notices, theme packages, and hostile packages and stores (nothing written
// or deleted outside the store and the temporary folders).
#include "StylesTestSupport.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleThemes.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <cstdio>
#include <vector>

namespace kov::test {
namespace {

// Runs a python3 script (zipfile is how the packages are made and read from outside).
std::string Python(const std::string& script)
{
    // The process id in the name keeps test programs running at the same time from overwriting
    // each other's script.
    const fs::path file = fs::temp_directory_path() / ("kovstyles-" + std::to_string(getpid()) +
                                                       ".py");
    WriteBytes(file, script);
    std::string out;
    // If the pipe can't be opened the output stays empty. The exit status of the script isn't
    // looked at either, so a script that fails shows up through missing output or a missing zip.
    if (FILE* p = popen(("python3 " + file.string()).c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    fs::remove(file);
    return out;
}

std::string ZipNames(const fs::path& zip)
{
    // The names are sorted, so the comparison doesn't depend on the order in which the export
    // wrote them.
    return Python("import zipfile\nfor n in sorted(zipfile.ZipFile('" + zip.string() +
                  "').namelist()):\n    print(n)\n");
}

// A zip of (name, text) entries written as they stand.
void MakeZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string script = "import zipfile\nz = zipfile.ZipFile('" + zip.string() + "', 'w')\n";
    // Raw strings carry backslashes through unchanged, as in the GUID "..\..\x"; a text with three
    // single quotes in a row would end the string early. The zipfile module stores names with ".."
    // or a leading slash as given, which the tests of refused packages need.
    for (const auto& [name, text] : entries)
        script += "z.writestr(zipfile.ZipInfo(r'''" + name + "'''), r'''" + text + "''')\n";
    // Closing writes the zip's directory; without it the archive would not be readable.
    script += "z.close()\n";
    Python(script);
}

class StylePackages : public testing::Test {
protected:
    StylePackages()
    {
        A.GuidText = Guid(1);
        A.Name = "Alpha";
        B.GuidText = Guid(2);
        B.Name = "Beta";
        B.Slides = {{'F', "", ""}, {'R', "", ""}};
        for (const TStyleSpec& s : {A, B})
            WriteStyle(Folder.Store(), s);
        // These files lie in the style's folder but must stay out of an export. The first also
        // serves later as proof that a skipped style was not touched.
        WriteBytes(Folder.Store() / Guid(1) / "left.kovf", "transition");
        WriteBytes(Folder.Store() / Guid(1) / "left.effsrc", "transition source");
        WriteBytes(Folder.Store() / Guid(1) / "sub/deeper.jpg", "not a style file");
        // The byte order mark stands once, before the first entry, so reading the index has to
        // cope with it.
        WriteBytes(Folder.Store() / "styles.ini", "\xEF\xBB\xBF" + IndexEntry(A, Folder.Store()) +
                                                      IndexEntry(B, Folder.Store()));
        // Opened after the folders and the index are in place, and before the export, which looks
        // up its styles here.
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
        Package = Folder.Root() / "out/two.kovstyle";
        // Styles are named by name, category and aspect joined with colons, and several of them
        // are separated by a bar.
        EXPECT_TRUE(Store->ExportStyles(u"Alpha:Cat:16:9|Beta:Cat:16:9", kStyleIdentity,
                                        U(Package.string())));
        // The second store gets its folder but no index file, so the first import into it has to
        // create one.
        fs::create_directories(Other.Path() / "Slide Styles");
        // The sentinel lies beside the store under the same root, so a write or a deletion that
        // strays out of the store can be noticed there.
        Sentinel = Folder.Root() / "sentinel";
        WriteBytes(Sentinel / "keep.txt", "keep");
    }
    // Each call opens a fresh storage on the same index, so a second call shows what was saved to
    // disk and not what an earlier object still remembers.
    TRef<TKOVStyleStorage> OtherStore()
    {
        return New<TKOVStyleStorage>(U((Other.Path() / "Slide Styles/styles.ini").string()));
    }

    TStoreFolder Folder;
    TTempFolder Other;
    TStyleSpec A, B;
    TRef<TKOVStyleStorage> Store;
    fs::path Package, Sentinel;
};

TEST_F(StylePackages, AnExportHoldsOnlyTheStylesFiles)
{
    const std::string g1 = Guid(1), g2 = Guid(2);
    EXPECT_EQ(ZipNames(Package), g1 + "/p1.jpg\n" + g1 + "/source.kov\n" + g1 + "/style.xml\n" +
                                     g2 + "/p1.jpg\n" + g2 + "/source.kov\n" + g2 + "/style.xml\n");
    // A key that matches no style makes the export fail before a file appears; an empty list of
    // keys fails as well.
    EXPECT_FALSE(Store->ExportStyles(u"nobody", kStyleIdentity,
                                     U((Folder.Root() / "none.kovstyle").string())));
    EXPECT_FALSE(fs::exists(Folder.Root() / "none.kovstyle"));
    EXPECT_FALSE(Store->ExportStyles(u"", kStyleIdentity, U(Package.string())));
}

TEST_F(StylePackages, ReimportIntoAnEmptyStoreIsEqual)
{
    TRef<TKOVStyleStorage> other = OtherStore();
    UnicodeString keys;
    other->ImportPackage(keys, U(Package.string()));
    // Styles that were new to the store are reported by GUID, separated by commas.
    EXPECT_EQ(S8(keys), Guid(1) + "," + Guid(2));
    ASSERT_EQ(other->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TStyleInfo mine, theirs;
        Store->GetStyleInfo(i, mine);
        other->GetStyleInfo(i, theirs);
        // Compares the styles position by position, so the order in the new index has to match the
        // first store as well as the content.
        EXPECT_EQ(StyleKeyFromInfo(mine, kStyleIdentity | kStyleKeyGUID),
                  StyleKeyFromInfo(theirs, kStyleIdentity | kStyleKeyGUID));
        EXPECT_EQ(mine.Count, theirs.Count);
        EXPECT_EQ(mine.Fixed, theirs.Fixed);
    }
    for (const char* file : {"style.xml", "source.kov", "p1.jpg"})
        EXPECT_EQ(ReadBytes(Other.Path() / "Slide Styles" / Guid(2) / file),
                  ReadBytes(Folder.Store() / Guid(2) / file));
    EXPECT_TRUE(fs::exists(Other.Path() / "Slide Styles/styles.ini"));
    TRef<TKOVStyleStorage> reread = OtherStore();
    EXPECT_EQ(reread->GetCount(), 2) << "the index was saved";
}

TEST_F(StylePackages, SkipThenReplaceKeysOnlyTheSecond)
{
    UnicodeString keys;
    std::vector<int32_t> asked;
    // Positions count from 0 within the package. Alpha at 0 is skipped and Beta at 1 is replaced,
    // so the question must come for each conflict and not once for the whole import.
    Store->OnInstallConflict = [&](TKOVStyleStorage&, int32_t code, int32_t position, int32_t count,
                                   const UnicodeString&) {
        EXPECT_EQ(code, kStyleExists);
        EXPECT_EQ(count, 2);
        asked.push_back(position);
        return position == 0 ? kStyleSkip : kStyleReplace;
    };
    Store->ImportPackage(keys, U(Package.string()));
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));
    // A replaced style is reported by its identity and not by its GUID, unlike a newly installed
    // one; the skipped Alpha isn't reported.
    EXPECT_EQ(S8(keys), "Beta:Cat:16:9");
    EXPECT_EQ(Store->GetCount(), 2);
    // The package doesn't contain this file, so it could not have come back from there.
    EXPECT_TRUE(fs::exists(Folder.Store() / Guid(1) / "left.kovf")) << "skipped: untouched";
}

TEST_F(StylePackages, StopAsTheFirstAnswerLeavesTheIndex)
{
    const std::string before = ReadBytes(Folder.Store() / "styles.ini");
    fs::remove(Folder.Store() / "styles.ini");
    WriteBytes(Folder.Store() / "styles.ini", before);
    // Filled beforehand to show that the import clears the result even when nothing is installed.
    UnicodeString keys = u"x";
    Store->OnInstallConflict = [](TKOVStyleStorage&, int32_t, int32_t, int32_t,
                                  const UnicodeString&) { return kStyleStop; };
    Store->ImportPackage(keys, U(Package.string()));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(ReadBytes(Folder.Store() / "styles.ini"), before) << "not rewritten";

    // Stop after an install: the style installed before keeps its entry.
    TRef<TKOVStyleStorage> other = OtherStore();
    UnicodeString both;
    other->ImportPackage(both, U(Package.string()));
    // Removing Alpha leaves just Beta in conflict. The import therefore installs Alpha without a
    // question and is stopped at Beta, so Alpha's GUID is the single key returned.
    other->DeleteStyle(U(Guid(1)), kStyleKeyGUID, true);
    other->OnInstallConflict = [](TKOVStyleStorage&, int32_t, int32_t, int32_t,
                                  const UnicodeString&) { return kStyleStop; };
    UnicodeString one;
    other->ImportPackage(one, U(Package.string()));
    EXPECT_EQ(S8(one), Guid(1));
    EXPECT_EQ(OtherStore()->GetCount(), 2) << "saved although the import stopped";
}

TEST_F(StylePackages, ANewerStyleIsNotInstalled)
{
    // The GUID is new to the store, so the notice is about version 35 and not about a style that
    // already exists.
    TStyleSpec newer = A;
    newer.GuidText = Guid(9);
    newer.Version = "35";
    const fs::path folder = WriteStyle(Other.Path() / "pkg", newer);
    std::vector<int32_t> codes;
    Store->OnInstallConflict = [&](TKOVStyleStorage&, int32_t code, int32_t, int32_t,
                                   const UnicodeString& name) {
        codes.push_back(code);
        EXPECT_EQ(S8(name), "Alpha");
        // Even the answer to install doesn't help: the code is a notice, and the call still
        // returns kStyleTooNew.
        return kStyleInstall;
    };
    UnicodeString key;
    EXPECT_EQ(Store->InstallStyle(0, 1, U((folder / "style.xml").string()), key), kStyleTooNew);
    EXPECT_EQ(codes, (std::vector<int32_t>{kStyleNewerNotice}));
    EXPECT_FALSE(fs::exists(Folder.Store() / Guid(9)));
}

TEST_F(StylePackages, HostilePackagesWriteNothingOutsideTheStore)
{
    // Takes in the whole root with the sentinel and the exported package, not just the store, so
    // stray files beside the store are seen too.
    const std::set<std::string> before = TreeOf(Folder.Root());
    const std::string index = ReadBytes(Folder.Store() / "styles.ini");
    const fs::path evil = Other.Path() / "evil.kovstyle";
    const std::string escape = "kovstyles-escape-" + std::to_string(getpid());
    // One name climbs out by a relative path, the other is absolute. The process id keeps
    // leftovers of other runs from being taken for an escape.
    for (const std::string& name : {"../" + escape + "/style.xml",
                                    "/tmp/" + escape + "-absolute/style.xml"}) {
        SCOPED_TRACE(name);
        // The first entry is harmless, so the empty key list shows that one bad name refuses the
        // whole archive and not just that entry.
        MakeZip(evil, {{"ok/style.xml", StyleXml(A)}, {name, StyleXml(A)}});
        Store->Messages.clear();
        UnicodeString keys;
        Store->ImportPackage(keys, U(evil.string()));
        EXPECT_TRUE(keys.empty());
        ASSERT_EQ(Store->Messages.size(), 1u);
        EXPECT_NE(S8(Store->Messages[0]).find("cannot be unpacked"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists("/tmp/" + escape + "-absolute"));
    // The relative name climbs one level from wherever it is unpacked, so the check looks in the
    // parent of a temporary folder.
    EXPECT_FALSE(fs::exists(Other.Path().parent_path() / escape));

    // A GUID that is a path is refused by name; the good style of the package installs.
    TStyleSpec bad = A;
    // Here the entry names are harmless and the path hides in the GUID inside the XML. The archive
    // therefore unpacks, and the refusal concerns this one style.
    bad.GuidText = "..\\..\\x";
    TStyleSpec good = A;
    good.GuidText = Guid(7);
    good.Name = "Good";
    MakeZip(evil, {{"a/style.xml", StyleXml(bad)}, {"a/source.kov", SourceKov(1)},
                   {Guid(7) + "/style.xml", StyleXml(good)}, {Guid(7) + "/source.kov",
                                                               SourceKov(1)}});
    UnicodeString keys;
    Store->ImportPackage(keys, U(evil.string()));
    EXPECT_EQ(S8(keys), Guid(7));
    ASSERT_EQ(Store->Messages.size(), 1u);
    EXPECT_NE(S8(Store->Messages[0]).find("..\\..\\x"), std::string::npos);
    std::set<std::string> after = TreeOf(Folder.Root());
    // Each path must have been there before, be the index, or start with the folder of the
    // installed style; rfind with position 0 tests for that beginning.
    for (const std::string& n : after) {
        if (n.rfind("Slide Styles/" + Guid(7), 0) != 0 && n != "Slide Styles/styles.ini") {
            EXPECT_TRUE(before.count(n)) << n;
        }
    }
    EXPECT_EQ(before.size() + 3, after.size()) << "the folder, its style.xml and source.kov";
}

TEST_F(StylePackages, LinksInTheStoreLeadNowhere)
{
    // A style folder that is a link to a folder outside, with an index entry of its own.
    TStyleSpec linked = A;
    linked.GuidText = Guid(3);
    linked.Name = "Linked";
    WriteStyle(Sentinel, linked);
    fs::create_directory_symlink(Sentinel / Guid(3), Folder.Store() / Guid(3));
    // The linked folder gets a proper entry, so the storage meets it as an ordinary style and has
    // to notice the link by itself.
    WriteBytes(Folder.Store() / "styles.ini", ReadBytes(Folder.Store() / "styles.ini") +
                                                  IndexEntry(linked, Folder.Store()));
    // Beta's style file is a link to a file outside.
    fs::remove(Folder.Store() / Guid(2) / "style.xml");
    WriteBytes(Sentinel / "outside.xml", StyleXml(B));
    fs::create_symlink(Sentinel / "outside.xml", Folder.Store() / Guid(2) / "style.xml");
    const std::set<std::string> before = TreeOf(Sentinel);
    const std::string outside = ReadBytes(Sentinel / "outside.xml");

    // A new storage is opened because the fixture's one read the index before the links were made.
    TRef<TKOVStyleStorage> store = New<TKOVStyleStorage>(Folder.IndexPath());
    // The rename succeeds although Beta's style file is a link; the target keeps its old bytes.
    EXPECT_TRUE(store->RenameStyle(u"Beta:Cat", u"Renamed"));
    EXPECT_EQ(ReadBytes(Sentinel / "outside.xml"), outside) << "never written through a link";
    EXPECT_TRUE(store->DeleteStyle(U(Guid(3)), kStyleKeyGUID, true));
    // symlink_status looks at the link itself. Following it would answer for the target, which is
    // meant to remain.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Folder.Store() / Guid(3))));
    EXPECT_EQ(TreeOf(Sentinel), before);
    // Installing over the linked file replaces the link, never what it points at.
    store->OnInstallConflict = [](TKOVStyleStorage&, int32_t, int32_t, int32_t,
                                  const UnicodeString&) { return kStyleReplace; };
    UnicodeString keys;
    store->ImportPackage(keys, U(Package.string()));
    // Replacing has to remove the link and create a file in its place; opening the old name for
    // writing would have followed it outside.
    EXPECT_FALSE(fs::is_symlink(Folder.Store() / Guid(2) / "style.xml"));
    EXPECT_EQ(ReadBytes(Sentinel / "outside.xml"), outside);
}

TEST(StyleIndexBadInput, ManyTinyStylesAndRefusedSections)
{
    TStoreFolder folder;
    std::string text;
    // None of these entries has a folder on disk, so a count of 0 is right even with ten thousand
    // well-formed sections.
    for (int i = 0; i < 10000; ++i)
        text += "[" + Guid(i) + "]\r\nfilename=x\r\nGUID=" + Guid(i) + "\r\n";
    // Joined to the store path, ".." names the root, where the next step puts a source.kov. A test
    // for the file's existence alone would therefore accept this entry, so the name itself has to
    // be refused.
    text += "[..]\r\nGUID=..\r\nfilename=../../etc/passwd\r\n";
    WriteBytes(folder.Store() / "styles.ini", text);
    fs::create_directories(folder.Root() / "source.kov");  // "../source.kov" would exist
    TRef<TKOVStyleStorage> store = New<TKOVStyleStorage>(folder.IndexPath());
    EXPECT_EQ(store->GetCount(), 0);
    ASSERT_FALSE(store->Messages.empty());
    EXPECT_NE(S8(store->Messages.back()).find("\"..\""), std::string::npos);
    // Deleting ".." would take the folder above the store with it; the call must fail and leave
    // the root's content in place.
    EXPECT_FALSE(store->DeleteStyle(u"..", kStyleKeyGUID, true));
    EXPECT_TRUE(fs::exists(folder.Root() / "source.kov"));
}

// ---- themes ----

TRef<TThemeItemEx> Theme(const char16_t* group, const char16_t* name,
                         std::vector<std::tuple<std::string, int, int, bool, bool>> entries)
{
    auto t = New<TThemeItemEx>(group, name);
    for (auto& [key, min, max, first, last] : entries) {
        TStyleThemeItem* s = t->AddStyle(U(key));
        s->Min = min;
        s->Max = max;
        s->IsFirst = first;
        s->IsLast = last;
    }
    return t;
}

TEST(Themes, EntriesReadAsWritten)
{
    // Both limits default to 1. "Min|3,Max|2" gives 3 and 3, because a Max below Min is raised to
    // it; Min 0 is raised to 1. Unknown words, a Max without a value and "Min|2|3" with its second
    // bar are ignored. On writing, a Min of 1 and a Max equal to Min are left out.
    const struct {
        const char* Item;
        int Min, Max;
        const char* Written;
    } rows[] = {
        {"K", 1, 1, "K"},
        {"K,Min|3,Max|2", 3, 3, "K,Min|3"},
        {"K,Max|4", 1, 4, "K,Max|4"},  // 1-4 stays 1-4
        {"K,min|2,Max|5", 2, 5, "K,Min|2,Max|5"},
        {"K,Min|0,Other|9,Max", 1, 1, "K"},
        {"K,Min|2|3", 1, 1, "K"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Item);
        auto doc = New<TIniFile>();
        TIniObject* obj = TIniObject::Create(doc->ForceSection(u"S"), u"T", u"theme");
        TIniList::WriteString(obj, u"Count", u"1");
        TIniList::WriteString(obj, u"Item1", U(row.Item));
        TRef<TThemeItemEx> t = ReadTheme(obj, u"T", u"G");
        ASSERT_EQ(t->GetStyleCount(), 1);
        EXPECT_EQ(t->GetStyle(0)->Min, row.Min);
        EXPECT_EQ(t->GetStyle(0)->Max, row.Max);
        // Writes back into the object just read, so Item1 must be replaced by its shortest form.
        WriteTheme(*t, obj);
        EXPECT_EQ(S8(TIniList::ReadString(obj, u"Item1", u"")), row.Written);
    }
}

// Each entry's Min comes from the document as it stands; their sum saturates rather than wraps.
TEST(Themes, TheLeastPictureCountSaturates)
{
    // The first row adds 3, 1 and 4 to 8. Three times 2147483647 would wrap in 32 bits, and a
    // wrapped total could look small or negative, so the sum stays at INT32_MAX.
    const struct {
        std::vector<const char*> Items;
        int32_t Total;
        const char* Why;
    } rows[] = {
        {{"a,Min|3", "b", "c,Min|4"}, 8, "an entry without Min counts one"},
        {{"a,Min|2147483647", "b"}, INT32_MAX, "the largest Min and one more"},
        {{"a,Min|2147483647", "b,Min|2147483647", "c,Min|2147483647"}, INT32_MAX, "three times"},
        {{}, 0, "no entries"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        auto doc = New<TIniFile>();
        TIniObject* obj = TIniObject::Create(doc->ForceSection(u"S"), u"T", u"theme");
        TIniList::WriteString(obj, u"Count", IntToStr(int32_t(row.Items.size())));
        for (size_t i = 0; i < row.Items.size(); ++i)
            TIniList::WriteString(obj, u"Item" + IntToStr(int32_t(i + 1)), U(row.Items[i]));
        EXPECT_EQ(ReadTheme(obj, u"T", u"G")->GetMinImageTotal(), row.Total);
    }
}

TEST(Themes, DocumentsFiltersAndRoundTrip)
{
    auto list = New<TStyleThemeManager>(34);
    // The folder is set before loading because the manager ties the themes it loads to it; the
    // filter by folder below depends on that.
    list->CurrentFolder = u"/f1";
    auto doc = New<TIniFile>();
    TIniSection* section = doc->ForceSection(u"Themes");
    TIniObject* g = TIniObject::Create(section, u"G", u"grouptheme");
    TRef<TThemeItemEx> a = Theme(u"G", u"A", {{"k1", 2, 3, true, false}, {"k2", 1, 1, false, false},
                                              {"k3", 1, 1, false, true}});
    a->Author = u"me";
    a->IsRandom = true;
    WriteTheme(*a, TIniObject::Create(g, u"A", u"theme"));
    TIniObject* b = TIniObject::Create(TIniObject::Create(section, u"H", u"grouptheme"), u"B",
                                       u"theme");
    WriteTheme(*Theme(u"H", u"B", {{"k9", 1, 1, false, false}}), b);
    // B has a single entry that was written as not first, so the IsFirst found further down can
    // come from this count alone.
    TIniList::WriteString(b, u"First", u"7");  // more than it has: all of them
    TIniList::WriteString(b, u"Caption", u"Bee");

    // The version is checked before anything is loaded: a missing one and 35 against the manager's
    // 34 both give 0, and an equal one loads both themes.
    EXPECT_EQ(list->LoadThemesFromDocument(doc.Get()), 0) << "no minorversion: no themes";
    TIniList::WriteString(section, u"minorversion", u"35");
    EXPECT_EQ(list->LoadThemesFromDocument(doc.Get()), 0) << "newer";
    TIniList::WriteString(section, u"minorversion", u"34");
    EXPECT_EQ(list->LoadThemesFromDocument(doc.Get()), 2);
    EXPECT_EQ(list->LoadThemes(section, false), 0) << "again without replace";
    // Loading with replace after changing the folder moves both themes to /f2, which is why the
    // filter for /f1 finds nothing later.
    list->CurrentFolder = u"/f2";
    EXPECT_EQ(list->LoadThemes(section, true), 2) << "with replace: read again";

    // The key is group and name joined with a bar, and upper and lower case don't matter.
    TThemeItemEx* ra = list->FindTheme(u"g|a");
    ASSERT_TRUE(ra);
    EXPECT_EQ(S8(ra->Author), "me");
    EXPECT_TRUE(ra->IsRandom);
    EXPECT_TRUE(ra->GetStyle(0)->IsFirst);
    EXPECT_TRUE(ra->GetStyle(2)->IsLast);
    EXPECT_FALSE(ra->GetStyle(1)->IsFirst || ra->GetStyle(1)->IsLast);
    // The least counts of the three entries add up as 2 + 1 + 1.
    EXPECT_EQ(ra->GetMinImageTotal(), 4);
    EXPECT_TRUE(list->FindTheme(u"H|B")->GetStyle(0)->IsFirst);

    // Filter 0 takes every theme, 1 a single theme by its key, 2 a group and 3 the folder the
    // themes were loaded from. The last three compare without regard to case, as "/F2" shows.
    const struct {
        int32_t Filter;
        const char16_t* Value;
        const char* Themes;
    } rows[] = {{0, u"", "A B "}, {1, u"h|b", "B "}, {2, u"g", "A "}, {3, u"/F2", "A B "},
                {3, u"/f1", ""},
                {2, u"none", ""}};
    for (const auto& row : rows) {
        auto out = New<TIniFile>();
        const bool any = list->SaveThemes(out.Get(), row.Filter, row.Value);
        // Reads the result with a new manager, which also shows that SaveThemes writes a version,
        // since a document without one loads no themes.
        auto back = New<TStyleThemeManager>(34);
        back->LoadThemesFromDocument(out.Get());
        std::string names;
        for (int32_t i = 0; i < back->GetThemeCount(); ++i)
            names += S8(back->GetTheme(i)->Name) + " ";
        EXPECT_EQ(names, row.Themes) << row.Filter;
        // The return value has to tell whether something was written, so a filter without a match
        // gives false.
        EXPECT_EQ(any, names.size() > 0);
        if (row.Filter == 0) {
            TThemeItemEx* again = back->FindTheme(u"G|A");
            ASSERT_TRUE(again);
            EXPECT_EQ(again->GetStyle(0)->Max, 3);
            EXPECT_TRUE(again->GetStyle(2)->IsLast);
            EXPECT_EQ(S8(back->FindTheme(u"H|B")->GetCaption()), "Bee");
        }
    }
    // The new group comes first and the name second. Z|A now sorts behind H|B, so the theme moves
    // from position 0 to 1 while the pointer to it stays valid.
    EXPECT_TRUE(list->RenameTheme(ra, u"Z", u"A"));
    EXPECT_EQ(list->GetTheme(1), ra) << "sorted under its new key";
    TThemeItemEx* out[1] = {nullptr};
    EXPECT_EQ(list->FindThemesInGroup(u"z", out, 1), 1);
}

TEST(ThemePackages, RoundTripRestoresThemesAndFolders)
{
    TStoreFolder folder;
    TRef<TThemeItemEx> t1 = Theme(u"G", u"T1", {{Guid(1), 2, 4, true, false}, {Guid(2), 1, 1,
                                                                              false, true}});
    TRef<TThemeItemEx> t2 = Theme(u"G", u"T2", {{Guid(1), 1, 1, false, false}});
    // Each theme has its own folder with the style folders below it. The spec's default GUID is
    // the one Guid(1) gives, as the names in the package show.
    for (const char* name : {"T1", "T2"}) {
        TStyleSpec s;
        WriteStyle(folder.Root() / "Themes/G" / name, s);
    }
    // T1's second style has no folder: the package is still written.
    const fs::path package = folder.Root() / "two.kovtheme";
    ASSERT_TRUE(ExportThemes({t1.Get(), t2.Get()}, U(package.string()), 34));
    const std::string names = ZipNames(package);
    EXPECT_NE(names.find("Themes.ini"), std::string::npos);
    EXPECT_NE(names.find("G/T1/" + Guid(1) + "/style.xml"), std::string::npos);

    TTempFolder other;
    auto list = New<TStyleThemeManager>(34);
    UnicodeString first;
    int asked = 0;
    // The question would be answered with yes, but nothing is installed yet, so it must not be
    // asked.
    ImportThemePackage(first, U(package.string()), *list, U(other.Path().string()),
                       [&](const UnicodeString&) { return ++asked, true; }, nullptr);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(S8(first), "G|T1");
    ASSERT_EQ(list->GetThemeCount(), 2);
    EXPECT_EQ(list->FindTheme(u"G|T1")->GetStyle(0)->Max, 4);
    // The entry whose folder was missing at export is still listed in the theme with its flags.
    EXPECT_TRUE(list->FindTheme(u"G|T1")->GetStyle(1)->IsLast);
    EXPECT_EQ(ReadBytes(other.Path() / "Themes/G/T2" / Guid(1) / "style.xml"),
              ReadBytes(folder.Root() / "Themes/G/T2" / Guid(1) / "style.xml"));
    // Again over the installed themes: asked, and a no installs nothing.
    ImportThemePackage(first, U(package.string()), *list, U(other.Path().string()),
                       [&](const UnicodeString&) { return ++asked, false; }, nullptr);
    // The package holds two themes, yet the count is 1: the no ends the import instead of leading
    // to a second question.
    EXPECT_EQ(asked, 1);
    // A newer package is refused with its version.
    auto older = New<TStyleThemeManager>(33);
    UnicodeString told;
    ImportThemePackage(first, U(package.string()), *older, U(other.Path().string()), nullptr,
                       [&](const UnicodeString& v) { told = v; });
    EXPECT_EQ(S8(told), "34");
    EXPECT_EQ(older->GetThemeCount(), 0);
}

TEST(ThemePackages, RefusedNamesSkipOnlyTheirTheme)
{
    TTempFolder temp;
    const fs::path package = temp.Path() / "bad.kovtheme";
    // Three themes with different fates: one in a group named "..", one whose entry has too many
    // bars, and one in order. The group name would lead out of the Themes folder if it were used
    // as a path.
    const std::string ini =
        "[Themes]\nminorversion=34\nobject ..:grouptheme\n  object T:theme\n    Count=1\n"
        "    Item1=" + Guid(1) + "\n  end\nend\nobject G:grouptheme\n  object Bad:theme\n"
        "    Count=1\n    Item1=a|b|c\n  end\n  object Good:theme\n    Count=1\n    Item1=" +
        Guid(1) + "\n  end\nend\n";
    MakeZip(package, {{"Themes.ini", ini}, {"G/Good/" + Guid(1) + "/style.xml", "<template/>"},
                      {"../T/" + Guid(1) + "/style.xml", "x"}});
    TTempFolder root;
    auto list = New<TStyleThemeManager>(34);
    UnicodeString first;
    std::vector<UnicodeString> messages;
    ImportThemePackage(first, U(package.string()), *list, U(root.Path().string()), nullptr,
                       nullptr, &messages);
    // The good theme isn't installed either, because the refusal comes while unpacking, before the
    // themes are looked at.
    EXPECT_EQ(list->GetThemeCount(), 0) << "an entry leaving the folder refuses the archive";
    ASSERT_EQ(messages.size(), 1u);

    // The same list without the escaping entry gets past unpacking, so now each theme is judged
    // for itself.
    MakeZip(package, {{"Themes.ini", ini}, {"G/Good/" + Guid(1) + "/style.xml", "<template/>"}});
    messages.clear();
    ImportThemePackage(first, U(package.string()), *list, U(root.Path().string()), nullptr,
                       nullptr, &messages);
    ASSERT_EQ(list->GetThemeCount(), 1);
    EXPECT_EQ(S8(first), "G|Good");
    // One message for each of the two refused themes.
    EXPECT_EQ(messages.size(), 2u);
    // The full list of paths shows that the refused themes left no folders and that Themes.ini was
    // not copied along.
    EXPECT_EQ(TreeOf(root.Path()),
              (std::set<std::string>{"Themes", "Themes/G", "Themes/G/Good",
                                     "Themes/G/Good/" + Guid(1),
                                     "Themes/G/Good/" + Guid(1) + "/style.xml"}));
}

}  // namespace
}  // namespace kov::test
