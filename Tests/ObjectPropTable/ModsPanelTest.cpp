// The modifiers and filters panel: template menus from a fixture "mods.ini", blocks made from
// chosen templates, and the entry commands (disable, delete, reorder, expand) with their change
// notifications.
#include "qxKovObjectEditorMods.h"

#include "ControlLibTestUtil.h"
#include "ObjectsTestSupport.h"
#include "PropTableTestSupport.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxStdFrameControls.h"
#include "qxFrameEdit.h"
#include "qxIni.h"
#include "qxKovObjectFilters.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include <fstream>
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Besides the templates the menus offer, this holds blocks they must leave out: P1 inside the Mods
// block, Odd of an unknown type, and a Mod in the Filters section. The empty group has to show up
// as an empty submenu.
constexpr const char* kModsIni =
    "[Speed]\n"
    "object Speed:Mods\n  object P1:SpeedPreset\n    x1=1\n  end\nend\n"
    "object Wave:Mod\n  fn=T*T\nend\n"
    "object Ease:Group\n  object Ease#InOut:Mod\n    fn=T\n  end\n  object Empty:Group\n  end\nend\n"
    "[Pos]\nobject Smoothing:Mod\n  fn=smooth\n  Smooth=50\nend\n"
    "[Valuemods]\nobject Half:Mod\n  fn=value*0.5\nend\nobject Odd:Other\nend\n"
    "[Filters]\nobject Sepia:Filter\n  Color=155,130,99\nend\nobject Half:Mod\nend\n";

// A "mods.ini" for one test.
class TModsFile {
public:
    // The stream is closed at the end of its statement, so the file is complete before its name is
    // set.
    explicit TModsFile(const std::string& text)
    {
        const auto path = Folder.Path() / "mods.ini";
        std::ofstream(path) << text;
        SetModsIniFileName(path.u16string());
    }
    // The name is global and is cleared here. The destructor's body runs before Folder is
    // destroyed, so the name never points into a deleted folder.
    ~TModsFile() { SetModsIniFileName(UnicodeString()); }
    TTempFolder Folder;
};

// Commands of a menu level as text: "command" or "caption>[...]" for a submenu.
std::string ModsOutline(const TMenuDesc* menu)
{
    // Goes down into submenus by calling itself, so an empty group comes out as "Empty>[]". Plain
    // items show their command and not their caption, which keeps the result free of language
    // texts.
    std::string out;
    for (const TMenuItemDesc& item : menu->Items) {
        if (!out.empty())
            out += ",";
        if (item.IsSeparator())
            out += "-";
        else if (item.SubMenu)
            out += UnicodeToUTF8(item.Caption) + ">[" + ModsOutline(item.SubMenu) + "]";
        else
            out += item.Command;
    }
    return out;
}

std::string Menu(int32_t group, int32_t blur = 3)
{
    // BuildModsMenu hands over ownership, and Adopt takes it so that the menu is released on
    // return. The title carries the group number even when there is no such group, for example
    // "filter:-1".
    auto menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(group, u"Base", blur));
    EXPECT_EQ(menu->Title, u"filter:" + IntToStr(group));
    return ModsOutline(menu.Get());
}

// Compares the whole outline for each group, so the order, the separators and the targets are
// checked together with the templates offered.
TEST(ModsMenu, OffersTheTemplatesOfEachGroup)
{
    TModsFile mods(kModsIni);
    // The speed part is the same for each group but for its target, so "%" stands in for the
    // target and with() fills it in.
    const std::string speed = "Speed.Wave:%,Ease>[Speed.Ease.Ease#InOut:%,Empty>[]]";
    auto with = [&speed](const char* target) {
        std::string s = speed;
        // Replaces until no "%" is left, so the target itself must not hold one or the loop would
        // not end. With "Pos.t" the text begins "Speed.Wave:Pos.t,Ease>[".
        for (size_t at; (at = s.find('%')) != std::string::npos;)
            s.replace(at, 1, target);
        return s;
    };
    struct Case { int32_t Group; int32_t Blur; std::string Outline; const char* Why; };
    // A group with one parameter lists its value templates directly; with more, each parameter
    // gets a submenu that repeats them with its own target. Blur has as many parameters as the
    // last argument says, here 1, and so falls under the first rule.
    const Case kCases[] = {
        {0, 3, with("Opacity.t") + ",-,Valuemods.Half:Opacity", "one parameter: no submenus"},
        {1, 3, with("Pos.t") + ",Pos.Smoothing:Pos.,-,Base.X>[Valuemods.Half:Pos.X],"
                "Base.Y>[Valuemods.Half:Pos.Y],Base.Z>[Valuemods.Half:Pos.Z]",
         "Pos adds its own section"},
        {2, 3, with("Scale.t") + ",-,Base.X>[Valuemods.Half:Scale.X],Base.Y>[Valuemods.Half:Scale.Y]",
         "the scale's two parameters"},
        {5, 1, with("Blur.t") + ",-,Valuemods.Half:Blur", "blur cut to one parameter"},
        {6, 3, with("Color.t") + ",-,Filters.Sepia", "filters, without a target"},
        {8, 3, "", "no such group"},
        {-1, 3, "", "no such group"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(Menu(c.Group, c.Blur), c.Outline);
    }
}

TEST(ModsMenu, ASpeedSectionWithoutTemplatesGivesNoSeparatorAndNoPosItems)
{
    // Here Speed holds a block but nothing to offer. The separator then has nothing to divide, and
    // Smoothing from the Pos section is left out as well.
    TModsFile mods("[Speed]\nobject Speed:Mods\nend\n[Pos]\nobject Smoothing:Mod\nend\n"
                   "[Valuemods]\nobject Half:Mod\nend\n");
    EXPECT_EQ(Menu(0), "Valuemods.Half:Opacity");
    EXPECT_EQ(Menu(1), "Base.X>[Valuemods.Half:Pos.X],Base.Y>[Valuemods.Half:Pos.Y],"
                       "Base.Z>[Valuemods.Half:Pos.Z]");
}

TEST(ModsMenu, MissingOrHostileFilesGiveEmptyMenus)
{
    {
        TModsFile none("");
        // Points the name at a path that does not exist; the destructor of the fixture still
        // clears it at the end of the block.
        SetModsIniFileName(u"/nonexistent/mods.ini");
        EXPECT_EQ(Menu(6), "");
    }
    // Groups nested deeper than the cap stop there; a huge section stops at the item cap.
    std::string deep = "[Speed]\n";
    // Opens 40 groups, each inside the one before, with the only template in the innermost. The
    // loop below closes them all again.
    for (int i = 0; i < 40; ++i)
        deep += "object G" + std::to_string(i) + ":Group\n";
    deep += "object Deep:Mod\nend\n";
    for (int i = 0; i < 40; ++i)
        deep += "end\n";
    deep += "[Valuemods]\n";
    for (int i = 0; i < 5000; ++i)
        deep += "object M" + std::to_string(i) + ":Mod\nend\n";
    TModsFile mods(deep);
    const std::string outline = Menu(0);
    EXPECT_EQ(outline.find("Deep"), std::string::npos);
    // A level with n items has n - 1 commas, so the commas follow the number of items. Without the
    // cap the 5000 value templates would give thousands.
    EXPECT_LT(std::count(outline.begin(), outline.end(), ','), kMaxModsMenuItems + 2);
}

TEST(ModsMenu, CaptionsComeFromTheLanguage)
{
    // Each entry is section, key and text. A plain template is looked up in Objects under
    // "filter_" and its name, while "Ease#InOut" is split at the "#" into the section Ease and the
    // key InOut.
    TLanguageFixture lang({{u"Objects", u"filter_Wave", u"Waves"},
                           {u"Ease", u"InOut", u"Gentle"}});
    TModsFile mods(kModsIni);
    auto menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(0, u"Base", 3));
    EXPECT_EQ(menu->Items[0].Caption, u"Waves");
    EXPECT_EQ(menu->Items[1].Caption, u"Ease") << "no text: the name";
    EXPECT_EQ(menu->Items[1].SubMenu->Items[0].Caption, u"Gentle");
}

// The command is a path through the sections and groups of the file, with the target after the
// colon. What it finds is copied into the keyframe under a fresh id, and that id is returned.
TEST(ApplyModCommand, AddsTheTemplateAsABlockOfTheKeyframe)
{
    TModsFile mods(kModsIni);
    auto doc = IniDocFromText("[S]\nobject K:KeyPoint\nTime=0\nend\n");
    TIniObject* key = TIniFile::FindSection(doc.Get(), u"S")->GetFirstObject();
    const UnicodeString sepia = ApplyModCommand(key, u"Filters.Sepia");
    // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(sepia.size(), 38u);
    EXPECT_EQ(sepia.front(), u'{');
    TIniObject* block = key->FindObject(u"Sepia");
    ASSERT_TRUE(block);
    EXPECT_EQ(Std(block->Value()), "Filter");
    EXPECT_EQ(TIniList::ReadString(block, u"id", u""), sepia);
    EXPECT_EQ(TIniList::FindKey(block, u"dst"), nullptr) << "filters have no target";
    EXPECT_EQ(TIniList::ReadString(block, u"Color", u""), u"155,130,99");

    // The path goes from Speed to the group Ease and on to its template "Ease#InOut"; ":Pos.t"
    // becomes the new block's dst.
    const UnicodeString wave = ApplyModCommand(key, u"Speed.Ease.Ease#InOut:Pos.t");
    ASSERT_FALSE(wave.empty());
    EXPECT_NE(wave, sepia) << "every block gets a fresh id";
    TIniObject* ease = key->FindObject(u"Ease");
    ASSERT_TRUE(ease) << "a \"#\" template takes its group's name";
    EXPECT_EQ(Std(ease->Value()), "Mod");
    EXPECT_EQ(TIniList::ReadString(ease, u"dst", u""), u"Pos.t");
    EXPECT_EQ(TIniList::ReadString(ease, u"fn", u""), u"T");

    struct Case { const char16_t* Command; const char* Why; };
    // Each path breaks at a different step, and each must give an empty id back and not throw. The
    // empty id is how callers such as TemplateWorks see that no block was made.
    const Case kCases[] = {
        {u"Speed.Nothing:Pos.t", "no such template"}, {u"Nowhere.Wave", "no such section"},
        {u"Speed", "a section alone"}, {u"", "empty"}, {u"Speed..Wave", "an empty step"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ApplyModCommand(key, c.Command), u"");
    }
    // A missing keyframe is refused the same way as a bad command.
    EXPECT_EQ(ApplyModCommand(nullptr, u"Filters.Sepia"), u"");
}

TEST(ApplyModCommand, CopyObjectBlocksCopiesEveryBlockInOrder)
{
    auto doc = IniDocFromText("[S]\nobject A:KeyPoint\nx=1\nobject M:Mod\nfn=T\nend\n"
                              "object F:Filter\nk=2\nend\nend\nobject B:KeyPoint\nend\n");
    TIniList* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniObject* a = s->FindObject(u"A");
    TIniObject* b = s->FindObject(u"B");
    // The target comes first and the source second. Only the nested blocks are copied, with their
    // own keys.
    CopyObjectBlocks(b, a);
    TIniObject* first = b->GetFirstObject();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), u"M");
    EXPECT_EQ(TIniList::ReadString(first, u"fn", u""), u"T");
    TIniObject* second = b->GetNextObject(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetName(), u"F");
    EXPECT_EQ(Std(second->Value()), "Filter");
    EXPECT_EQ(TIniList::FindKey(b, u"x"), nullptr) << "keys of the source's own block stay";
}

// A list of entries over the filter blocks of one keyframe.
struct TPanelFixture {
    // The text given has to close its own blocks; the "end" added here closes the keyframe around
    // them.
    explicit TPanelFixture(std::string_view blocks)
    {
        Doc = IniDocFromText("[S]\nobject K:KeyPoint\n" + std::string(blocks) + "end\n");
        Key = TIniFile::FindSection(Doc.Get(), u"S")->GetFirstObject();
        // The list now belongs to the control tree, so List is a plain pointer that nobody here
        // deletes.
        List = HandToParent(new TKovModPropsList(Tree.Root->CreateChildFrame()), u"mods");
        List->SetSize(300, 10);
        // Records the codes only. Tests that need the index or the state at the time of the call
        // put their own handler here.
        List->OnChange = [this](int32_t code, TKovModProps*, int32_t) { Codes.push_back(code); };
    }
    // Entry i is of category cats[i].
    void Fill(std::initializer_list<int32_t> cats)
    {
        // The entries go before the filters they show. Tests call Fill again after each move,
        // because the entries have to be built from the new order of the blocks.
        List->Clear();
        Filters.clear();
        auto cat = cats.begin();
        for (TIniObject* o = Key->GetFirstObject(); o; o = Key->GetNextObject(o)) {
            TRef<TObjectFilter> f = CreateFilter(o);
            EXPECT_TRUE(f) << UnicodeToUTF8(o->GetName());
            // A filter made from a block still has to be bound to it; the entries change the block
            // through the filter's Node.
            f->Bind(o);
            Filters.push_back(f);
            // Blocks beyond the given categories count as filters, so Fill({}) makes them all
            // filters.
            List->AddChain(f.Get(), true, cat == cats.end() ? kmcFilter : *cat++);
        }
        List->Layout();
    }
    std::string Order() const
    {
        // Reads the blocks from the document and not from the list, with a space after each name,
        // the last one too.
        std::string s;
        for (TIniObject* o = Key->GetFirstObject(); o; o = Key->GetNextObject(o))
            s += UnicodeToUTF8(o->GetName()) + " ";
        return s;
    }
    std::vector<bool> Enabled(TKovModProps* entry)
    {
        // Separators are skipped, so the result has one value for each command in menu order.
        auto menu = TRef<TMenuDesc>::Adopt(entry->BuildOptionsMenu());
        std::vector<bool> out;
        for (const TMenuItemDesc& item : menu->Items)
            if (!item.IsSeparator())
                out.push_back(!item.Disabled);
        return out;
    }
    TFixedTree Tree;
    TRef<TIniFile> Doc;
    TIniObject* Key = nullptr;
    TKovModPropsList* List = nullptr;
    std::vector<TRef<TObjectFilter>> Filters;
    std::vector<int32_t> Codes;
};

// The two Levels blocks share a name and differ only in their id.
constexpr const char* kFourFilters =
    "object Invert:Filter\nid={A}\nend\nobject Levels:Filter\nid={B}\nend\n"
    "object HSL:Filter\nid={C}\nend\nobject Levels:Filter\nid={D}\nend\n";

TEST(ModsPanel, DisablingTwiceLeavesNoDisableKey)
{
    TPanelFixture f(kFourFilters);
    f.Fill({});
    TKovModProps* e = f.List->GetEntry(1);
    TIniObject* block = e->Object->Node;
    ASSERT_TRUE(e->ApplyOption(kmoDisable));
    EXPECT_EQ(TIniList::ReadString(block, u"Disable", u""), u"1");
    EXPECT_TRUE(e->IsDisabled());
    // Changing an entry also writes a revision into its block.
    EXPECT_EQ(TIniList::ReadString(block, u"$rev", u""), u"1") << "the revision is raised";
    ASSERT_TRUE(e->ApplyOption(kmoDisable));
    // Enabling removes the key instead of writing 0, so the block is as it was before as far as
    // this key goes.
    EXPECT_EQ(TIniList::FindKey(block, u"Disable"), nullptr);
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnEntryChanged, kmnEntryChanged}));
}

// Entries can only change places with others of the same category. The menu greys out the moves
// that would leave that range, and ApplyOption refuses them too.
TEST(ModsPanel, MovesStayInTheirRange)
{
    TPanelFixture f(kFourFilters);
    // The first entry is the group's time modifier: the others move among themselves.
    f.Fill({kmcTimeModifier, kmcValueModifier, kmcValueModifier, kmcValueModifier});
    // Menu items: disable, delete, front one, back one, front, back.
    EXPECT_EQ(f.Enabled(f.List->GetEntry(0)),
              (std::vector<bool>{true, true, false, false, false, false}))
        << "alone in its range";
    // First of the three value modifiers: it cannot go further forward, although the time modifier
    // stands before it.
    EXPECT_EQ(f.Enabled(f.List->GetEntry(1)),
              (std::vector<bool>{true, true, false, true, false, true}));
    EXPECT_EQ(f.Enabled(f.List->GetEntry(3)),
              (std::vector<bool>{true, true, true, false, true, false}))
        << "BackOne on the last movable entry is disabled";
    EXPECT_FALSE(f.List->GetEntry(3)->ApplyOption(kmoBackOne));
    EXPECT_FALSE(f.List->GetEntry(0)->ApplyOption(kmoBack));
    EXPECT_TRUE(f.Codes.empty()) << "a refused move notifies nothing";
    // "Front" on the second of the three movable entries puts it first of them.
    ASSERT_TRUE(f.List->GetEntry(2)->ApplyOption(kmoFront));
    // HSL passes the first Levels and stops behind Invert, which belongs to the other category.
    EXPECT_EQ(f.Order(), "Invert HSL Levels Levels ");
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnEntryChanged}));
    // Entry 1 is now HSL. Moving it back by one puts it behind the first Levels again, and after
    // the next Fill entry 1 is that Levels block.
    f.Fill({kmcTimeModifier, kmcValueModifier, kmcValueModifier, kmcValueModifier});
    ASSERT_TRUE(f.List->GetEntry(1)->ApplyOption(kmoBackOne));
    EXPECT_EQ(f.Order(), "Invert Levels HSL Levels ");
    f.Fill({kmcTimeModifier, kmcValueModifier, kmcValueModifier, kmcValueModifier});
    ASSERT_TRUE(f.List->GetEntry(1)->ApplyOption(kmoBack));
    EXPECT_EQ(f.Order(), "Invert HSL Levels Levels ");
    EXPECT_EQ(TIniList::ReadString(f.Key->FindObject(u"Levels"), u"id", u""), u"{B}")
        << "the moved block went last";
    // One code for each of the three moves made; the two refused ones added none.
    EXPECT_EQ(f.Codes.size(), 3u);
}

TEST(ModsPanel, DeleteNotifiesThenRemovesTheBlock)
{
    TPanelFixture f(kFourFilters);
    f.Fill({});
    bool blockThereWhenNotified = false;
    // Replaces the fixture's handler, so it has to record the code itself.
    f.List->OnChange = [&](int32_t code, TKovModProps*, int32_t) {
        f.Codes.push_back(code);
        blockThereWhenNotified = f.Key->FindObject(u"HSL") != nullptr;
    };
    ASSERT_TRUE(f.List->GetEntry(2)->ApplyOption(kmoDelete));
    // Whoever is notified can still read the block that is about to go.
    EXPECT_TRUE(blockThereWhenNotified);
    EXPECT_EQ(f.Order(), "Invert Levels Levels ");
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnEntryChanged}));
    // Deleting takes the block out of the keyframe but leaves the entry in the list until the next
    // Fill, so a second delete has to be refused.
    EXPECT_FALSE(f.List->GetEntry(2)->ApplyOption(kmoDelete)) << "its block is gone";
}

TEST(ModsPanel, EntriesOpenByTheirStateAndToggleIt)
{
    // The first block has no state key and the second has "state=0", which gives one open entry
    // and one closed.
    TPanelFixture f("object Levels:Filter\nid={A}\nend\nobject Levels:Filter\nid={B}\nstate=0\n"
                    "end\n");
    f.Fill({});
    TKovModProps* open = f.List->GetEntry(0);
    TKovModProps* closed = f.List->GetEntry(1);
    EXPECT_EQ(open->ExpandState, 2) << "no \"state\": expanded";
    EXPECT_EQ(closed->ExpandState, 1);
    EXPECT_EQ(closed->Arrow->Glyph->GetText(), u"\u25B8");
    EXPECT_EQ(open->Arrow->Glyph->GetText(), u"\u25BE");
    ASSERT_GT(open->RowsShown, 0) << "levels have parameters";
    // Taken while the entry is closed, as the base for checking that opening makes it taller.
    const int32_t collapsedHeight = closed->Height();
    EXPECT_GT(open->Height(), collapsedHeight + 6);
    closed->ToggleExpanded();
    // The state is written to the block itself, so it is still there when the entries are built
    // again.
    EXPECT_EQ(TIniList::ReadString(closed->Object->Node, u"state", u""), u"1");
    EXPECT_EQ(closed->ExpandState, 2);
    EXPECT_GT(closed->Height(), collapsedHeight);
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnExpanded}));
    // Opening one entry has to make the list taller as well: its height is the sum of both
    // entries.
    EXPECT_EQ(f.List->Height(), open->Height() + closed->Height());
    // The caption: hovering highlights the arrow, leaving restores it, a click toggles.
    TMouseEx move;
    closed->Caption->MouseEvent(move);
    EXPECT_TRUE(closed->Arrow->Highlighted());
    closed->Caption->MouseLeave();
    EXPECT_FALSE(closed->Arrow->Highlighted());
    TMouseEx press;
    // Only the press of the left button toggles; the default event above counted as a move.
    press.Kind = fkDown;
    press.Button = 1;
    closed->Caption->MouseEvent(press);
    EXPECT_EQ(closed->ExpandState, 1);
    EXPECT_EQ(TIniList::ReadString(closed->Object->Node, u"state", u""), u"0");
}

// Shows which ways of setting a parameter count as an edit. Each report carries the index of the
// parameter, here 0 for the first row and 1 for the second.
TEST(ModsPanel, AParameterEditNotifiesItsIndex)
{
    TPanelFixture f("object Levels:Filter\nid={A}\nend\n");
    f.Fill({});
    TKovModProps* e = f.List->GetEntry(0);
    ASSERT_GT(e->RowsShown, 0);
    std::vector<int32_t> indexes;
    f.List->OnChange = [&](int32_t code, TKovModProps*, int32_t index) {
        f.Codes.push_back(code);
        indexes.push_back(index);
    };
    e->Rows[0]->SetValueText(u"12");
    EXPECT_TRUE(f.Codes.empty()) << "setting a text applies nothing";
    e->Rows[0]->ApplyValue(u"12", false);
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnParamChanged}));
    EXPECT_EQ(indexes, (std::vector<int32_t>{0}));
    // Setting the text of the edit control goes the way of typing and is applied at once, unlike
    // SetValueText on the row, which only shows a value.
    e->Rows[0]->Edit->SetText(u"20");  // as if typed
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnParamChanged, kmnParamChanged}));
    UnicodeString stored;
    e->Object->GetParamText(stored, 0);
    EXPECT_EQ(stored, u"20");
    f.Codes.clear();
    indexes.clear();
    // Entering a row reports its index without changing a value.
    e->Rows[1]->Edit->SetFocus();
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnParamFocused}));
    EXPECT_EQ(indexes, (std::vector<int32_t>{1}));
    EXPECT_THROW(f.List->AddChain(nullptr, true, kmcFilter), EAssertionFailed);
}

// What the colour button's swatch reports: a colour picked in the open dialog (state 1), or how
// the dialog closed (2 Ok, 3 cancelled, its colour already put back by the swatch).
void SwatchReports(TColorDlgHelper* swatch, uint8_t state, TColor32 color)
{
    // The state and the colour have to be in place before the event is fired, since the row's
    // handler gets nothing else to go by. The state returns to 0 afterwards, so each call is one
    // complete report.
    swatch->DialogState = state;
    swatch->SetColor(color);
    swatch->FireEvent(fcChange, nullptr);
    swatch->DialogState = 0;
}

// Plays the dialog through its reports alone, with no window. A live pick is stored at once, a
// cancel stores the old text again, and Ok ends in one ordinary change.
TEST(ModsPanel, AColourRowPreviewsLiveAndTakesItBackWhenCancelled)
{
    TPanelFixture f("object Colorization:Filter\nid={A}\nColor=155,130,99\nPreset=Sepia\nend\n");
    f.Fill({});
    TKovModProps* e = f.List->GetEntry(0);
    ASSERT_GE(e->RowsShown, 1);
    TPropPanel* row = e->Rows[0];
    ASSERT_TRUE(row->Swatch) << "a colour parameter gets the colour button";
    EXPECT_TRUE(row->ColorButton->GetVisible());
    EXPECT_FALSE(row->Edit->GetVisible()) << "no plain text for a colour";
    EXPECT_TRUE(row->Swatch->AllowAlpha);
    // 155, 130 and 99 are 9B, 82 and 63 in hex; a colour stored without alpha is opaque, hence FF
    // in front.
    EXPECT_EQ(row->Swatch->GetColor(), 0xFF9B8263u) << "the swatch shows the stored colour";
    auto* filter = dynamic_cast<TColorizationGenerator*>(e->Object.Get());
    ASSERT_TRUE(filter);
    auto stored = [e] {
        UnicodeString text;
        e->Object->GetParamText(text, 0);
        return UnicodeToUTF8(text);
    };

    // A live pick is stored (with its alpha) and read back by the filter: one code 2.
    SwatchReports(row->Swatch, 1, 0x80FF0000u);
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnLiveColor}));
    // Alpha 0x80 is written as 128 after the comma. An opaque colour gets no alpha part, as
    // "#00FF00" shows below.
    EXPECT_EQ(stored(), "#FF0000,128");
    EXPECT_EQ(filter->Color, 0x80FF0000u);
    // Cancel: the colour from before is stored again, and only code 4 follows.
    SwatchReports(row->Swatch, 3, 0xFF9B8263u);
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnLiveColor, kmnColorCancelled}));
    // The old text comes back as it was written; making it anew from the colour would give
    // "#9B8263".
    EXPECT_EQ(stored(), "155,130,99");
    EXPECT_EQ(filter->Color, 0xFF9B8263u);

    // Ok after a live pick: one code 2, then the normal change (code 3) with the final colour.
    f.Codes.clear();
    SwatchReports(row->Swatch, 1, 0xFF102030u);
    SwatchReports(row->Swatch, 2, 0xFF00FF00u);
    // Ok reports the ordinary change only, without another live code before it.
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{kmnLiveColor, kmnParamChanged}));
    EXPECT_EQ(stored(), "#00FF00");
    // Showing a stored text is no change.
    f.Codes.clear();
    row->SetValueText(u"#0000FF");
    EXPECT_TRUE(f.Codes.empty());
    EXPECT_EQ(row->Swatch->GetColor(), 0xFF0000FFu);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// Every command of a menu and its submenus.
void Commands(const TMenuDesc* menu, std::vector<UnicodeString>& out)
{
    // Appends to out without clearing it, so AllCommands can gather all groups in one list. An
    // item that opens a submenu adds only what is inside it.
    for (const TMenuItemDesc& item : menu->Items) {
        if (item.SubMenu)
            Commands(item.SubMenu, out);
        else if (!item.IsSeparator())
            out.push_back(UTF8ToUnicode(item.Command));
    }
}

// Applies command to a fresh keyframe of an image and loads it: whether the block it made
// bound as a working modifier or filter.
bool TemplateWorks(const UnicodeString& command, std::string& why)
{
    // The command is applied to the document before the objects are loaded, so the new block is
    // read and compiled in the same way as one in a saved slide.
    auto doc = IniDocFromText("[Slide]\nobject Container:Root\nobject I:Image\n"
                              "object K:KeyPoint\nTime=0\ngrps=255\nend\nend\nend\n");
    // The first object under the root is the image, and the first one under that is its keyframe.
    TIniObject* key = RootBlock(doc.Get())->GetFirstObject()->GetFirstObject();
    if (ApplyModCommand(key, command).empty()) {
        why = "no block";
        return false;
    }
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(RootBlock(doc.Get()), TKovSlideTimes{5000, 0, 0});
    TKovKeyFrame* frame = root->Children.at(0)->KeyFrames.Get(0);
    if (!frame) {
        why = "no keyframe";
        return false;
    }
    int32_t bound = frame->ModifierCount();
    // A modifier whose formula does not compile is still in the list but marked NotApplicable, so
    // counting alone would not catch it.
    for (TObjectFilter* f : frame->Modifiers)
        if (f->NotApplicable) {
            why = "a modifier that does not compile";
            return false;
        }
    // Filters hang together through Next, unlike the modifiers, and are counted here one by one.
    for (TObjectFilter* f = frame->Filters; f; f = f->Next) {
        ++bound;
        if (f->NotApplicable) {
            why = "a filter that cannot be used";
            return false;
        }
    }
    // One command has to give exactly one modifier or filter. A template that sets the keyframe's
    // Smooth value is the exception, since it may bind nothing and still work.
    if (bound != 1 && frame->Smooth == 0) {
        why = "bound " + std::to_string(bound);
        return false;
    }
    return true;
}

std::vector<UnicodeString> AllCommands()
{
    // The same template appears once for each target it is offered for, so every group and
    // parameter is tried. The mods file has to be set before this is called.
    std::vector<UnicodeString> commands;
    for (int32_t group = 0; group < kObjectGroupCount; ++group) {
        auto menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(group, u"Base", 3));
        Commands(menu.Get(), commands);
    }
    return commands;
}

TEST(ShippedModsIni, EveryTemplateMakesAWorkingBlock)
{
    // Control: a broken template is caught by the check.
    {
        // The formula ends in an operator without its second operand. The inner block ends the
        // fixture, which clears the file name, before the shipped file is set below.
        TModsFile broken("[Valuemods]\nobject Bad:Mod\nfn=value+\nend\n");
        std::string why;
        EXPECT_FALSE(TemplateWorks(u"Valuemods.Bad:Opacity", why));
    }
    SetModsIniFileName(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data/Mods/mods.ini"));
    const std::vector<UnicodeString> commands = AllCommands();
    // A file that is not found gives empty menus, and the loop below would then pass without
    // checking anything.
    EXPECT_GT(commands.size(), 40u) << "speed, position, value and filter templates";
    size_t filters = 0, speeds = 0;
    for (const UnicodeString& command : commands) {
        SCOPED_TRACE(UnicodeToUTF8(command));
        std::string why;
        EXPECT_TRUE(TemplateWorks(command, why)) << why;
        // rfind with position 0 only matches at the start of the text, so this adds 1 for commands
        // of the Filters section.
        filters += command.rfind(u"Filters.", 0) == 0;
        speeds += command.rfind(u"Speed.Speed.", 0) == 0;
    }
    EXPECT_GE(filters, 7u);
    // Groups are numbered 0 to 7, so three presets in eight groups make at least 24 commands.
    EXPECT_GE(speeds, 3u * 8) << "three easing presets offered for each group";
    SetModsIniFileName(UnicodeString());
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(ModsPanel, NumericParametersApplyTheDragEditsValue)
{
    TFixedTree tree;
    TSlideFixture f;
    // The modifier declares one parameter of its own: pcount says how many there are, and pinfo0
    // gives the name, the type Float and the range 0 to 10 for Factor, which the formula uses.
    f.Load("object I:Image\nobject K:KeyPoint\nTime=0\ngrps=255\nobject Half:Mod\nid={H}\n"
           "dst=Opacity\nfn=value*Factor\nFactor=0.5\npcount=1\n"
           "pinfo0=name:Factor;id:Factor;type:Float;range:0,10\nend\nend\nend\n");
    TKovKeyFrame* frame = f.Child(0)->KeyFrames.Get(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->ModifierCount(), 1);
    // The panel gets a modifier loaded with its slide here, and not a filter made from a bare
    // block as in TPanelFixture.
    auto* list = HandToParent(new TKovModPropsList(tree.Root->CreateChildFrame()), u"mods");
    list->SetSize(300, 10);
    std::vector<int32_t> codes;
    list->OnChange = [&codes](int32_t code, TKovModProps*, int32_t) { codes.push_back(code); };
    list->AddChain(frame->Modifiers[0], true, kmcValueModifier);
    list->Layout();
    TKovModProps* e = list->GetEntry(0);
    ASSERT_EQ(e->RowsShown, 1);
    TPropPanel* row = e->Rows[0];
    EXPECT_EQ(row->Edit->GetText(), u"0.5");
    struct Case { const char16_t* Typed; const char16_t* Stored; const char* Why; };
    // Run in order on the same row, so each text changes the value the one before it left: 0.5
    // becomes 2.5, then 10, then 0. The declaration names no default, and 0 is stored for the
    // unreadable text, not the old value.
    const Case kCases[] = {
        {u"2,5", u"2.5", "a comma reads as the point; a point is stored"},
        {u"20", u"10", "clamped to the range"},
        {u"x", u"0", "unreadable: the default"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        row->Edit->SetText(c.Typed);
        UnicodeString stored;
        e->Object->GetParamText(stored, 0);
        EXPECT_EQ(UnicodeToUTF8(stored), UnicodeToUTF8(c.Stored));
    }
    // One report for each text, also for those that were clamped or could not be read.
    EXPECT_EQ(codes, (std::vector<int32_t>{kmnParamChanged, kmnParamChanged, kmnParamChanged}));
}

}  // namespace
}  // namespace kov::test
