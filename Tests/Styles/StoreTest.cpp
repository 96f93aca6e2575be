// The style store over a temporary folder: its index, identity keys, the version gate,
// pruning, refreshing, deleting, renaming and re-categorising, and the migration of the
// folders of an older installation.
#include "StylesTestSupport.h"
#include "KovStyleMigration.h"
#include "qxStyleUtilsEx.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplates.h"
#include "qxIni.h"

namespace kov::test {
namespace {

// Each test gets a fresh object and with it an empty store folder. The tests first write styles
// and an index by hand, then call Open() to read them, and compare the files on disk with what the
// store reports.
class StyleStore : public testing::Test {
protected:
    // The number n gives the GUID, which is also the name of the style's folder, so two styles in
    // one test need different numbers. An empty version leaves the attribute out of "style.xml".
    TStyleSpec Spec(int n, const std::string& name, const std::string& version = "34")
    {
        TStyleSpec s;
        s.GuidText = Guid(n);
        s.Name = name;
        s.Version = version;
        return s;
    }
    // The index of the Parts' fixture: a default, a newer entry, one without a version, one
    // whose folder lacks "source.kov", a priority and a two-line comment.
    std::string WriteFixture()
    {
        const TStyleSpec a = Spec(1, "Alpha"), b = Spec(2, "Beta", "35"), c = Spec(3, "Gamma", ""),
                         d = Spec(4, "Delta");
        for (const TStyleSpec& s : {a, b, c, d})
            WriteStyle(Folder.Store(), s);
        // Only the source project goes; Delta's "style.xml" and its index section stay, so the
        // missing file alone has to get the entry dropped.
        fs::remove(Folder.Store() / d.GuidText / "source.kov");
        // Gamma's empty version makes the searched line exactly 15 characters with its CR LF.
        // Replacing it leaves the entry with no version line at all, rather than an empty one.
        std::string c3 = IndexEntry(c, Folder.Store());
        c3.replace(c3.find("minorversion=\r\n"), 15, "highpriority=7\r\n");
        std::string a1 = IndexEntry(a, Folder.Store());
        // The file receives a backslash followed by n, and a doubled backslash; the store has to
        // turn them into a line break and a single backslash.
        a1.replace(a1.find("comment=\r\n"), 10, "comment=first\\nsecond \\\\ line\r\n");
        // The byte order mark is a literal of its own because a hex escape takes every hex digit
        // that follows, and the d and e of "default" are such digits. The default line has to
        // stand before the first section.
        const std::string text = "\xEF\xBB\xBF" "default=" + Guid(3) + "\r\n\r\n" + a1 +
                                 IndexEntry(b, Folder.Store()) + c3 +
                                 IndexEntry(d, Folder.Store());
        WriteBytes(Folder.Store() / "styles.ini", text);
        return text;
    }
    // Reads the index as it is on disk at this moment, so a test writes its files first.
    TRef<TKOVStyleStorage> Open() { return New<TKOVStyleStorage>(Folder.IndexPath()); }
    // Taken from the disk and not from an open store, so it shows what was really written.
    std::string IndexText() { return ReadBytes(Folder.Store() / "styles.ini"); }

    // Lives as long as the test, and with it the resource roots that its constructor sets and its
    // destructor frees.
    TStoreFolder Folder;
};

TEST_F(StyleStore, LoadsTheFixtureIndex)
{
    WriteFixture();
    TRef<TKOVStyleStorage> store = Open();
    EXPECT_EQ(S8(store->DefaultStyle), Guid(3));
    ASSERT_EQ(store->GetCount(), 2) << "35 is skipped, a missing version listed, Delta pruned";
    TStyleInfo a, c;
    store->GetStyleInfo(0, a);
    // Positions count listed entries only. The file holds Alpha, Beta, Gamma, Delta, so with Beta
    // skipped Gamma is at 1.
    store->GetStyleInfo(1, c);
    EXPECT_EQ(S8(a.Name), "Alpha");
    EXPECT_EQ(S8(a.Comment), "first\r\nsecond \\ line");
    EXPECT_EQ(a.Tags, (std::vector<UnicodeString>{u"a", u"b"}));
    EXPECT_EQ(a.Count, 1);
    EXPECT_FALSE(a.Fixed);
    EXPECT_EQ(S8(c.Name), "Gamma");
    EXPECT_EQ(c.HighPriority, 7);
    EXPECT_FALSE(store->StyleExists(U(Guid(4)), kStyleKeyGUID));
    EXPECT_TRUE(store->StyleExists(U(Guid(2)), kStyleKeyGUID)) << "in the index, not listed";
    EXPECT_EQ(S8(store->GetIndexName()), "styles");

    // The key differs from the stored "Alpha:Cat:16:9" in letter case only. The aspect brings a
    // colon of its own, so a key cannot be split at each colon.
    TKovTemplate* t = store->GetTemplate(u"alpha:CAT:16:9", kStyleIdentity);
    ASSERT_TRUE(t);
    // Compares pointers: the identity and the GUID must lead to the same loaded object.
    EXPECT_EQ(t, store->GetTemplate(U(Guid(1)), kStyleKeyGUID)) << "loaded once";
    EXPECT_EQ(t->GetSlideCount(), 1);
    // Both listed styles are in "Cat", which the list already holds in another letter case, so the
    // expected result is 0.
    std::vector<UnicodeString> subtypes = {u"cat"};
    EXPECT_EQ(store->CollectSubtypes(subtypes), 0) << "compared without case";
}

TEST_F(StyleStore, IdentityKeys)
{
    TStyleInfo info;
    info.Name = u"N";
    info.Subtype = u"S";
    info.Aspect = u"4:3";
    info.GUID = u"{G}";
    // The rows show what the bits select: 2 is common to the third and fourth and gives the
    // category, which leaves 1 for the name and 8 for the GUID. No bits give an empty key.
    const struct {
        int32_t Bits;
        const char* Key;
    } rows[] = {{kStyleIdentity, "N:S:4:3"}, {kStyleKeyGUID, "{G}"}, {1 | 2, "N:S"},
                {2 | 8, "S:{G}"}, {0, ""}};
    for (const auto& row : rows)
        EXPECT_EQ(S8(StyleKeyFromInfo(info, row.Bits)), row.Key) << row.Bits;
    info.Name.clear();
    EXPECT_EQ(S8(StyleKeyFromInfo(info, 1 | 2)), "S") << "no leading colon";
    EXPECT_FALSE(IsStyleGUIDText(u"..\\..\\x"));
    // Length, braces and dashes are right and one digit is a slash, so a check of the shape alone
    // would let it through. The text names a folder, where a slash would start another path level.
    EXPECT_FALSE(IsStyleGUIDText(u"{00000000-0000-0000-0000-00000000000/}"));
    EXPECT_TRUE(IsStyleGUIDText(U(Guid(5))));
}

TEST_F(StyleStore, SavingAfterLoadingIsByteIdenticalAndRefreshSeesChanges)
{
    const std::string fixture = WriteFixture();
    fs::remove(Folder.Store() / Guid(4) / "style.xml");
    // Without Delta the index holds nothing the prune drops.
    const std::string kept = fixture.substr(0, fixture.find("[" + Guid(4)));
    WriteBytes(Folder.Store() / "styles.ini", kept);
    TRef<TKOVStyleStorage> store = Open();
    store->SaveIndex();
    // Equality covers the byte order mark, the escaped comment, Gamma's missing version line and
    // the section of Beta, which is not listed. Saving must therefore write back entries that the
    // store hides.
    EXPECT_EQ(IndexText(), kept);

    EXPECT_FALSE(store->Refresh()) << "unchanged";
    // Searched with the bracket, since the default line at the top holds the same GUID. Alpha and
    // Beta remain, and as Beta is not listed the count is 1.
    WriteBytes(Folder.Store() / "styles.ini", kept.substr(0, kept.find("[" + Guid(3))));
    EXPECT_TRUE(store->Refresh());
    EXPECT_EQ(store->GetCount(), 1);
    fs::remove(Folder.Store() / "styles.ini");
    // False does not mean that nothing changed: with the index file gone, the list is emptied all
    // the same.
    EXPECT_FALSE(store->Refresh());
    EXPECT_EQ(store->GetCount(), 0);
}

TEST_F(StyleStore, DeleteWholePartialAndNothing)
{
    WriteFixture();
    // A link file in Alpha's folder stands for a file the resource folders hold.
    const fs::path alpha = Folder.Store() / Guid(1);
    WriteBytes(alpha / "media.jpg.kovlnk", "link");
    TRef<TKOVStyleStorage> store = Open();
    // With true as the last argument the whole folder goes, the link file and the media included,
    // and the index section with it.
    ASSERT_TRUE(store->DeleteStyle(u"Alpha:Cat:16:9", kStyleIdentity, true));
    EXPECT_FALSE(fs::exists(alpha));
    EXPECT_EQ(store->GetCount(), 1);
    EXPECT_EQ(IndexText().find(Guid(1)), std::string::npos);

    const fs::path gamma = Folder.Store() / Guid(3);
    ASSERT_TRUE(store->DeleteStyle(U(Guid(3)), kStyleKeyGUID, false));
    EXPECT_FALSE(fs::exists(gamma / "style.xml"));
    EXPECT_FALSE(fs::exists(gamma / "source.kov"));
    EXPECT_TRUE(fs::exists(gamma / "p1.jpg")) << "partial: only the two style files";

    // Nothing matches: the index is still written (the line added by hand goes).
    WriteBytes(Folder.Store() / "styles.ini", IndexText() + "stray=1\r\n");
    // False tells that no style matched, not that the index file was left alone.
    EXPECT_FALSE(store->DeleteStyle(u"nobody", kStyleIdentity, true));
    EXPECT_EQ(IndexText().find("stray"), std::string::npos);
}

TEST_F(StyleStore, RenameAndRecategoriseRewriteTheStyleFile)
{
    WriteFixture();
    // Its category differs from Gamma's, so the two clash only after Gamma has been moved and then
    // renamed.
    TStyleSpec other = Spec(5, "Other");
    other.Subtype = "Moved";
    WriteStyle(Folder.Store(), other);
    WriteBytes(Folder.Store() / "styles.ini",
               IndexText() + IndexEntry(other, Folder.Store()));
    TRef<TKOVStyleStorage> store = Open();
    ASSERT_EQ(store->GetCount(), 3);

    // The key leaves out the aspect and still finds the style.
    ASSERT_TRUE(store->RenameStyle(u"Alpha:Cat", u"A & <b>"));
    // Looks at the raw bytes, where "&" and "<" must be written as character references. The
    // searched text stops before ">", so the form of that one is left open.
    EXPECT_NE(ReadBytes(Folder.Store() / Guid(1) / "style.xml").find("name=\"A &#x26; &#x3C;b"),
              std::string::npos);
    EXPECT_EQ(S8(store->GetTemplate(U(Guid(1)), kStyleKeyGUID)->GetName()), "A & <b>");
    // Puts Gamma into the category of Other. From here on, the name "Other" would give both the
    // same identity.
    ASSERT_TRUE(store->SetSubtype(U(Guid(3)), kStyleKeyGUID, u"Moved"));
    EXPECT_NE(ReadBytes(Folder.Store() / Guid(3) / "style.xml").find("subtype=\"Moved\""),
              std::string::npos);
    EXPECT_NE(IndexText().find("subtype=Moved"), std::string::npos);

    // Renaming onto an existing identity: refused without the owner's yes, done with it.
    const std::string before = ReadBytes(Folder.Store() / Guid(3) / "style.xml");
    EXPECT_FALSE(store->RenameStyle(u"Gamma:Moved", u"Other")) << "no owner to ask: refused";
    store->OnConfirmOverwrite = [](TKOVStyleStorage&, const UnicodeString&) { return false; };
    EXPECT_FALSE(store->RenameStyle(u"Gamma:Moved", u"Other"));
    // Compared after both refusals, so neither may have touched the style file.
    EXPECT_EQ(ReadBytes(Folder.Store() / Guid(3) / "style.xml"), before);
    EXPECT_TRUE(fs::exists(Folder.Store() / Guid(5)));
    store->OnConfirmOverwrite = [](TKOVStyleStorage&, const UnicodeString&) { return true; };
    // The renamed style keeps its own folder and GUID; the one that held the identity before
    // leaves the index.
    EXPECT_TRUE(store->RenameStyle(u"Gamma:Moved", u"Other"));
    EXPECT_TRUE(fs::exists(Folder.Store() / Guid(3)));
    EXPECT_FALSE(store->StyleExists(U(Guid(5)), kStyleKeyGUID));
}

// The entries read by position are kept between reads: every change of the index shows.
TEST_F(StyleStore, EntriesByPositionFollowEveryChange)
{
    WriteFixture();
    TRef<TKOVStyleStorage> store = Open();
    // A new TStyleInfo for each call, so a position past the end reads as ":" and not as what an
    // earlier call left behind.
    auto at = [&](int32_t i) {
        TStyleInfo info;
        store->GetStyleInfo(i, info);
        return S8(info.Name) + ":" + S8(info.Subtype);
    };
    ASSERT_EQ(at(0) + " " + at(1), "Alpha:Cat Gamma:Cat");
    ASSERT_TRUE(store->RenameStyle(u"Alpha:Cat", u"First"));
    EXPECT_EQ(at(0), "First:Cat") << "renamed";
    ASSERT_TRUE(store->SetSubtype(U(Guid(3)), kStyleKeyGUID, u"Moved"));
    EXPECT_EQ(at(1), "Gamma:Moved") << "moved to another category";
    ASSERT_TRUE(store->DeleteStyle(U(Guid(1)), kStyleKeyGUID, true));
    EXPECT_EQ(at(0), "Gamma:Moved") << "the next entry takes the deleted one's place";
    EXPECT_EQ(at(1), ":") << "past the end: empty";
    const std::string text = IndexText();
    // "Gamma" and "Again" have the same length, so the replacement alone would keep the size of
    // the file; the added line end makes it two bytes longer.
    WriteBytes(Folder.Store() / "styles.ini",
               text.substr(0, text.find("name=Gamma")) + "name=Again" +
                   text.substr(text.find("name=Gamma") + 10) + "\r\n");
    ASSERT_TRUE(store->Refresh());
    EXPECT_EQ(at(0), "Again:Moved") << "read again from a changed file";
}

TEST_F(StyleStore, ConfirmOverwrite)
{
    WriteFixture();
    TRef<TKOVStyleStorage> store = Open();
    // Zero means the caller may write: either the identity is free or the owner agreed. A taken
    // identity without an owner to ask gives kStyleExists.
    EXPECT_EQ(store->ConfirmOverwrite(u"nobody"), 0);
    EXPECT_EQ(store->ConfirmOverwrite(u"Alpha:Cat:16:9"), kStyleExists);
    // The handler receives the bare name and not the whole key, or this comparison would fail and
    // the result below would not be 0.
    store->OnConfirmOverwrite = [](TKOVStyleStorage&, const UnicodeString& name) {
        return name == u"Alpha";
    };
    EXPECT_EQ(store->ConfirmOverwrite(u"Alpha:Cat:16:9"), 0);
}

TEST(StyleMigration, TheThreeCases)
{
    TTempFolder temp;
    const fs::path styles = temp.Path() / "old/styles", effects = temp.Path() / "old/effects";
    WriteBytes(styles / "userstyles_v9.ini", "[x]\r\n");
    WriteBytes(styles / Guid(1) / "style.xml", "<template/>");
    WriteBytes(effects / "effectuser.ini", "[e]\r\n");
    const UnicodeString s = U(styles.string()), e = U(effects.string());

    const fs::path both = temp.Path() / "both";
    // The old index arrives under the new name "styles.ini", the style folders beside it, and the
    // effects in "Transitions".
    EXPECT_TRUE(MigrateOldStyleIndex(s, e, U(both.string())));
    EXPECT_TRUE(fs::exists(both / "Slide Styles/styles.ini"));
    EXPECT_FALSE(fs::exists(both / "Slide Styles/userstyles_v9.ini"));
    EXPECT_TRUE(fs::exists(both / "Slide Styles" / Guid(1) / "style.xml"));
    EXPECT_TRUE(fs::exists(both / "Transitions/effectuser.ini"));
    EXPECT_TRUE(fs::exists(styles / "userstyles_v9.ini")) << "the old folders stay";

    EXPECT_FALSE(MigrateOldStyleIndex(s, e, U(both.string()))) << "done before: nothing";

    // Without the old index the styles are not taken over, though the style's folder is still
    // there; the effects alone are enough for true. A new target is needed because the first one
    // counts as done.
    fs::remove(styles / "userstyles_v9.ini");
    const fs::path only = temp.Path() / "only";
    EXPECT_TRUE(MigrateOldStyleIndex(s, e, U(only.string())));
    EXPECT_FALSE(fs::exists(only / "Slide Styles"));
    EXPECT_TRUE(fs::exists(only / "Transitions/effectuser.ini"));
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The file kinds a style asks for need no start-up; the migration the studio's wiring hands the
// settings import moves the old folders' user styles.
TEST(StyleFiles, KindsAndTheOldFoldersMigrationWorkWithoutAStartUp)
{
    // A bare name is enough, and the letter case of the extension does not matter.
    EXPECT_TRUE(StyleIsVideoFile(u"clip.MP4"));
    EXPECT_TRUE(StyleIsImageFile(u"a.jpg"));
    EXPECT_FALSE(StyleIsVideoFile(u"a.jpg"));
    TTempFolder temp;
    WriteBytes(temp.Path() / "styles/userstyles_v9.ini", "[x]\r\n");
    // The effects folder is empty here, so the index of the styles alone must be enough for the
    // migration to succeed.
    fs::create_directories(temp.Path() / "effects");
    EXPECT_TRUE(MigrateOldStyleIndex(U((temp.Path() / "styles").string()),
                                     U((temp.Path() / "effects").string()),
                                     U((temp.Path() / "new").string())));
    EXPECT_TRUE(fs::exists(temp.Path() / "new/Slide Styles/styles.ini"));
}

}  // namespace
}  // namespace kov::test
