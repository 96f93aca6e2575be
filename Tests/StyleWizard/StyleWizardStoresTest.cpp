// The create-style dialog's stores and its description editor: coinciding folders, free
// default names, trimmed names, refused texts and overwrites, hostile descriptions that still
// save only into a fresh style folder of the user store, and the memo's one line per element.
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "StyleWizardStores.h"
#include "StylesTestSupport.h"
#include "qxDOM.h"
#include "qxFrameMemo.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxXMLTemplates.h"

namespace kov::test {
namespace {

// One picture on one slide of one second. Slide1 is the only slide section, so a description that
// links to Slide2 or Slide3 points at something this project lacks.
const char* kProject =
    "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Container:Root\n"
    "  object A:Image\n    ImageIndex=1\n    ImageName=/p/a.png\n  end\nend\n"
    "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n";

// Puts the attributes into the template tag unchanged, so the caller has to escape them for XML.
// The body links to Slide1, which the test project has, and a text without a name attribute tests
// the default name.
std::string Described(const std::string& attributes)
{
    return "<template type=\"Slide\" " + attributes +
           "><body><slide name=\"Slide1\" settime=\"True\" repeat=\"True\">"
           "<sectionlink section=\"Slide1\"/></slide></body></template>";
}

TEST(StyleWizardStores, CoincidingFoldersLeaveTheBuiltInStoreEmpty)
{
    TStoreFolder folder;
    TStyleSpec spec;
    WriteStyle(folder.Store(), spec);
    // With the index entry in place, a store that reads this folder counts one style, so a count
    // of 0 below means that the folder was not read.
    WriteBytes(folder.Store() / "styles.ini", IndexEntry(spec, folder.Store()));
    const UnicodeString user = U(folder.Store().string());
    // The same folder, the same folder with a trailing slash, and one that holds no store. The
    // first two must be recognised as the user's, or the style would be listed twice.
    struct TCase {
        UnicodeString BuiltIn;
        int32_t BuiltInCount;
    } cases[] = {
        {user, 0},
        {user + u"/", 0},
        {U((folder.Root() / "elsewhere").string()), 0},
    };
    for (const TCase& c : cases) {
        auto stores = New<TStyleStorageHelper>(c.BuiltIn, user, u"buttons", u"12.0");
        // Both stores exist even when the built-in one is empty, so the positions 0 and 1 stay
        // valid.
        ASSERT_EQ(stores->Count(), 2);
        EXPECT_EQ(stores->GetBuiltInStore()->GetCount(), c.BuiltInCount) << S8(c.BuiltIn);
        EXPECT_EQ(stores->GetUserStore()->GetCount(), 1);
        EXPECT_EQ(stores->GetUserStore()->ButtonsFolder, u"buttons");
        EXPECT_EQ(stores->GetBuiltInStore()->VersionText, u"12.0");
        EXPECT_TRUE(stores->UserStyleExists(U(spec.GuidText)));
        EXPECT_FALSE(stores->UserStyleExists(u""));
        // Positions outside 0 and 1 give null on either side.
        EXPECT_EQ(stores->GetStore(2), nullptr);
        EXPECT_EQ(stores->GetStore(-1), nullptr);
    }
    // A count of 0 could also come from a folder without styles. The empty index path shows that
    // the coinciding folder was left out on purpose.
    auto same = New<TStyleStorageHelper>(user, user, u"", u"");
    EXPECT_TRUE(same->GetBuiltInStore()->IndexPath.empty()) << "coinciding folders: no index";
}

TEST(StyleWizardStores, ParsingRefusesTextsWithoutADescription)
{
    struct TCase {
        const char* Text;
        bool Parsed;
    } cases[] = {
        {"<template name=\"x\"><body/></template>", true},
        {"<root><template/></root>", false},  // not top-level
        {"<other/>", false},
        {"not xml at all <<<", false},
        {"", false},
        {"<template name=\"x\"", false},
    };
    for (const TCase& c : cases) {
        // Fresh for every text, so a message from the case before cannot be taken for this one's.
        UnicodeString message;
        TRef<TXMLElement> e = ParseStyleDescription(U(c.Text), message);
        EXPECT_EQ(bool(e), c.Parsed) << c.Text;
        // Result and message exclude each other: a parsed text leaves the message empty, and each
        // refusal fills it.
        EXPECT_EQ(message.empty(), c.Parsed) << c.Text;
    }
}

// The editor on a windowless tree, saving into a temporary user store.
class GuiStyleEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host = HandToParent(new TFrameControl(Tree.Root->CreateChildFrame()), u"host");
        Host->SetSize(300, 200);
        Editor = New<TStyleEditorHelper>(Host);
        Stores = New<TStyleStorageHelper>(U((Folder.Root() / "builtin").string()),
                                          U(Folder.Store().string()), u"", u"12.0");
        Editor->SetStorages(Stores.Get());
        // Name, category and author used where the description gives none. The empty name leaves
        // the editor to find a free one.
        Editor->SetDefaults(u"", u"User Styles", u"Me");
        Project = IniDocFromText(kProject);
        // The editor works on a copy, so whatever a save does to it cannot reach Project, which a
        // later test loads from again.
        auto copy = New<TIniFile>();
        copy->Assign(Project.Get());
        Editor->Project = ShowModelOf(copy.Get());
    }
    void TearDown() override { Editor.Reset(); }
    // Clears the memo first, so the text replaces the previous one instead of being put in front
    // of it. Returns the GUID as SaveStyle leaves it.
    UnicodeString Save(const std::string& text)
    {
        Editor->Memo->Clear();
        Editor->Memo->InsertText({0, 0}, U(text));
        // Starts with a value that is not empty, so a refused save is seen to clear it and not
        // merely to leave it untouched.
        UnicodeString guid = u"stale";
        Editor->SaveStyle(guid);
        return guid;
    }
    // Looks the style up in the user store by its GUID. Any field other than name and subtype
    // yields the author, and an unknown GUID yields a text that no test expects.
    std::string Saved(const UnicodeString& guid, const char16_t* field)
    {
        TStyleInfo info;
        if (!Stores->GetUserStore()->FindStyle(guid, info, kStyleKeyGUID))
            return "<none>";
        // The views compare the characters; comparing the pointers would depend on where the
        // literals happen to lie.
        if (std::u16string_view(field) == u"name")
            return S8(info.Name);
        if (std::u16string_view(field) == u"subtype")
            return S8(info.Subtype);
        return S8(info.Author);
    }

    TFixedTree Tree;
    TStoreFolder Folder;
    TFrameControl* Host = nullptr;
    TRef<TStyleEditorHelper> Editor;
    TRef<TStyleStorageHelper> Stores;
    TRef<TIniFile> Project;
};

TEST_F(GuiStyleEditor, NamesAreFreeTrimmedAndDefaulted)
{
    const UnicodeString first = Save(Described("subtype=\"A\""));
    // The category differs from the first, yet the name still moves on to "MyStyle 2": a default
    // name has to be free in the whole store, not just in its category.
    const UnicodeString second = Save(Described("subtype=\"B\""));
    // An empty name attribute is treated like a missing one, and the numbering goes on with 3.
    const UnicodeString third = Save(Described("name=\"\" subtype=\"C\""));
    EXPECT_EQ(Saved(first, u"name"), "MyStyle");
    EXPECT_EQ(Saved(second, u"name"), "MyStyle 2");
    EXPECT_EQ(Saved(third, u"name"), "MyStyle 3");
    // Trimming comes before the check for empty: the category consists of spaces only and so gets
    // the default.
    const UnicodeString trimmed = Save(Described("name=\"  Trim me \" subtype=\"  \""));
    EXPECT_EQ(Saved(trimmed, u"name"), "Trim me");
    EXPECT_EQ(Saved(trimmed, u"subtype"), "User Styles") << "an empty category: the default";
    EXPECT_EQ(Saved(trimmed, u"author"), "Me");
    // An author given in the text wins over the default one.
    const UnicodeString own = Save(Described("name=\"Own\" subtype=\"S\" author=\"Ann\""));
    EXPECT_EQ(Saved(own, u"author"), "Ann");
}

TEST_F(GuiStyleEditor, RefusedTextsAndOverwritesSaveNothing)
{
    // Saved before the refusing callback is installed, so the first case below meets a style with
    // the same name and category.
    const UnicodeString kept = Save(Described("name=\"Same\" subtype=\"S\""));
    ASSERT_FALSE(kept.empty());
    const auto tree = TreeOf(Folder.Root());
    bool asked = false;
    // Returning false declines the overwrite. The flag proves that the store asked instead of
    // dropping the save silently.
    Stores->GetUserStore()->OnConfirmOverwrite = [&](TKOVStyleStorage&, const UnicodeString&) {
        asked = true;
        return false;
    };
    struct TCase {
        std::string Text;
        // Whether the editor is to explain itself. Users who decline an overwrite know the reason,
        // so that case leaves the message empty.
        bool Message;
    } cases[] = {
        {Described("name=\"Same\" subtype=\"S\""), false},  // the user's own refusal
        {"<slide/>", true},
        {"just words", true},
        {"<template name=\"NoBody\"><slide/></template>", true},
    };
    for (const TCase& c : cases) {
        // Save starts from a stale GUID, so an empty one here means that the refusal cleared it.
        EXPECT_EQ(Save(c.Text), u"") << c.Text;
        EXPECT_EQ(Editor->Message.empty(), !c.Message) << c.Text;
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(TreeOf(Folder.Root()), tree);
    EXPECT_EQ(Saved(kept, u"name"), "Same");
}

TEST_F(GuiStyleEditor, TypedFoldersNeverNameWhereTheStyleGoes)
{
    // Must exist before the snapshot, as the typed file name below points into it and the folder
    // has to stay as it is.
    fs::create_directories(Folder.Root() / "outside");
    const auto outside = TreeOf(Folder.Root() / "outside");
    // The text tries a path in the category, the GUID and the file name. They may be stored as
    // data, but the folder is chosen from a new GUID.
    const UnicodeString guid = Save(Described(
        "name=\"a/b\\c:&lt;&amp;&quot;\" subtype=\"..\\..\\x\" guid=\"..\\x\" "
        "filename=\"" + (Folder.Root() / "outside" / "evil.kov").string() + "\""));
    ASSERT_FALSE(guid.empty());
    EXPECT_TRUE(IsStyleGUIDText(guid)) << S8(guid);
    EXPECT_NE(guid, u"..\\x");
    // The style's folder is named by the returned GUID and lies directly in the user store.
    EXPECT_TRUE(fs::exists(Folder.Store() / S8(guid) / "style.xml"));
    EXPECT_EQ(TreeOf(Folder.Root() / "outside"), outside);
    // The entities are decoded once and the characters not allowed in file names survive, because
    // the name never becomes part of a path.
    EXPECT_EQ(Saved(guid, u"name"), "a/b\\c:<&\"");
    // Links to sections the project lacks, and very many slides: a safe save all the same.
    std::string many = "<template name=\"Many\"><body>";
    // The remainder makes the links run through Slide1, Slide2 and Slide3, so two of every three
    // point at sections the project does not have.
    for (int i = 0; i < 10000; ++i)
        many += "<slide><sectionlink section=\"Slide" + std::to_string(i % 3 + 1) + "\"/></slide>";
    // The last slide links to Main, which is not a slide, and to a name that is no section at all.
    many += "<slide><sectionlink section=\"Main\"/><sectionlink section=\"..\\x\"/></slide>"
            "</body></template>";
    const UnicodeString manyGuid = Save(many);
    // An empty GUID would fail this check too, so it also proves that the save went through; the
    // editor's message is printed if it did not.
    EXPECT_TRUE(IsStyleGUIDText(manyGuid)) << S8(Editor->Message);
    EXPECT_EQ(TreeOf(Folder.Root() / "outside"), outside);
    // Checks the start of every path below the root: anything created beside the two expected
    // folders fails.
    for (const std::string& p : TreeOf(Folder.Root()))
        EXPECT_TRUE(p.rfind("Slide Styles", 0) == 0 || p.rfind("outside", 0) == 0) << p;
}

TEST_F(GuiStyleEditor, TheMemoShowsOneLinePerElement)
{
    const fs::path file = Folder.Root() / "style.xml";
    // The blank lines and uneven spaces are there to be dropped: the memo lays the elements out by
    // depth and not as the file has them.
    WriteBytes(file, "<template name=\"Shown\">\n\n   <body>  <slide repeat=\"True\">"
                     "<sectionlink section=\"Slide1\"/></slide></body>\n</template>\n");
    ASSERT_TRUE(Editor->LoadStyle(U(file.string()), ShowModelOf(Project.Get()).Get()));
    Editor->ShowText();
    // Two spaces per level. An element with children takes one line to open and one to close, a
    // childless one a single line: three pairs and one link make seven lines.
    const std::vector<std::string> want = {
        "<template name=\"Shown\">", "  <body>", "    <slide repeat=\"True\">",
        "      <sectionlink section=\"Slide1\"/>", "    </slide>", "  </body>", "</template>"};
    // Stops the test on a wrong count, so the loop below does not ask for lines that are not
    // there.
    ASSERT_EQ(Editor->Memo->GetLineCount(), int32_t(want.size())) << S8(Editor->Memo->GetText());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(S8(Editor->Memo->GetLine(int32_t(i))), want[i]);
    EXPECT_EQ(Editor->Memo->Caret.Para, 0);
    // What the memo shows saves back as the same style.
    UnicodeString guid;
    // The file lay outside the store, so this save files the text as a style of the user store,
    // where the name is looked up.
    Editor->SaveStyle(guid);
    EXPECT_EQ(Saved(guid, u"name"), "Shown");
    // A file without a description: nothing to show, and a nil project does nothing.
    WriteBytes(file, "<other/>");
    EXPECT_FALSE(Editor->LoadStyle(U(file.string()), ShowModelOf(Project.Get()).Get()));
    // After the failed load this empties the memo, so the text of the style shown before does not
    // remain.
    Editor->ShowText();
    EXPECT_EQ(S8(Editor->Memo->GetText()), "");
    EXPECT_FALSE(Editor->LoadStyle(U(file.string()), nullptr));
}

TEST_F(GuiStyleEditor, TheMemoFollowsTheHost)
{
    // The size changes after the editor was created, so the memo must follow the resize and not
    // just the first layout.
    Host->SetSize(400, 300);
    const int32_t m = Host->ScaleX(10);
    // The scaled margin applies to the left, the top and the right; the bottom reaches the host's
    // edge. At a scale of 1 the memo would span 10, 10 to 390, 300.
    EXPECT_RECT(Editor->Memo->GetBoundsRect(), m, m, 400 - m, 300);
    Editor->SetVisible(false);
    EXPECT_FALSE(Editor->IsVisible());
}

}  // namespace
}  // namespace kov::test
