// The menu model without a display: descriptions (selection, separator tidying, the default
// item, shortcut texts, deep copies, click handlers), bar entries and their update lock, command
// ids and the rows of drawn menus.
#include "KovTest.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include <string>

namespace kov {
namespace {

// Records each click: the tag it was subscribed with, the sender's title and selection.
class TClickLog : public TEventHandler {
public:
    // Appends code:title:command:tag; for one click, such as 5:m:b:7;. The selection has to be
    // read here, during the call, because Click restores it once the handlers have run. The title
    // is narrowed character by character, so menus logged this way need ASCII titles.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        auto* d = static_cast<TMenuDesc*>(param);
        Log += std::to_string(code) + ":" + std::string(d->Title.begin(), d->Title.end()) + ":" +
               d->GetSelectedCommand() + ":" + std::to_string(d->GetSelectedTag()) + ";";
        EXPECT_EQ(sender, d);
    }
    // Grows over all clicks and is never cleared, so a test compares the whole history and also
    // notices a call too many.
    std::string Log;
};

// Services whose bar and popups only count.
class TCountingServices : public TMenuServices {
public:
    class TItem : public TMainMenuItem {
    public:
        void EntryStateChanged() override { ++States; }
        void MenuChanged() override { ++Menus; }
        int32_t States = 0, Menus = 0;
    };
    // Sets only the caption and ignores the other two arguments. The entry's Index and its share
    // of the menu, which the tests check, are left to the base class.
    TMainMenuItem* CreateMainItem(TMainMenuItem*, const UnicodeString& caption,
                                  TMenuDesc*) override
    {
        auto* item = new TItem;
        item->Caption = caption;
        return item;
    }
    void ShowPopup(int32_t, int32_t, TMenuDesc* menu) override { Shown.push_back(menu->Title); }
    // Counts the requests instead of building a bar, which lets the tests see when the update lock
    // holds them back.
    void Rebuild() override { ++Rebuilds; }
    int32_t Rebuilds = 0;
    std::vector<UnicodeString> Shown;
};

// Writes a menu in the notation that MakeMenu reads: item a, a separator and item b give "a|b".
// Separators are recognised by their caption "-".
UnicodeString Captions(const TMenuDesc& m)
{
    UnicodeString s;
    for (const TMenuItemDesc& i : m.Items)
        s += i.Caption == u"-" ? u"|" : i.Caption;
    return s;
}

// Each letter becomes both caption and command. The caller owns the returned menu, and the tests
// adopt it into a TRef so that it is released at the end.
TMenuDesc* MakeMenu(const char16_t* spec)
{
    // One letter per item, "|" for a separator.
    auto* m = new TMenuDesc(u"m");
    for (const char16_t* p = spec; *p; ++p) {
        if (*p == u'|')
            m->AddSeparator();
        else
            m->AddItem(UnicodeString(1, *p), UnicodeString(1, *p));
    }
    return m;
}

TEST(MenuDesc, SelectionIsEmptyOutsideAClick)
{
    auto m = TRef<TMenuDesc>::Adopt(MakeMenu(u"ab"));
    // The value comes first and the index second, as in the other item setters here: tag 7 goes to
    // item 1, b.
    m->SetItemTag(7, 1);
    EXPECT_EQ(m->GetSelectedTag(), -1);
    EXPECT_EQ(m->GetSelectedCommand(), "");
    auto log = New<TClickLog>();
    m->AddClickHandler(log.Get(), false, 5);
    m->Click(1);
    EXPECT_EQ(log->Log, "5:m:b:7;");
    EXPECT_EQ(m->Selected, -1) << "restored after the handlers";
    // Handlers run even when the index has no item. They then see an empty command and tag -1, so
    // a handler must be ready for both.
    m->Click(9);
    EXPECT_EQ(log->Log, "5:m:b:7;5:m::-1;") << "an index outside the list selects nothing";
}

TEST(MenuDesc, DeletingTidiesSeparators)
{
    struct TCase {
        const char16_t* Items;
        int32_t Index;
        const char16_t* Left;
        const char* Why;
    };
    // Index counts separators too, so index 2 of a|b|c is b. Removing it leaves a||c, which is
    // tidied to a|c. Removing a from a||b leaves ||b, and both leading separators go.
    const TCase cases[] = {
        {u"a|b|c", 2, u"a|c", "the only item between two separators leaves one"},
        {u"a|b", 0, u"b", "a separator that comes to lead goes"},
        {u"a|b", 2, u"a", "a separator left at the end goes"},
        {u"a||b", 0, u"b", "each deletion tidies again"},
        {u"a|b|c", 1, u"ab|c", "deleting a separator needs no tidying"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto m = TRef<TMenuDesc>::Adopt(MakeMenu(c.Items));
        EXPECT_TRUE(m->DeleteItem(c.Index, true));
        UnicodeString want;
        for (const char16_t* p = c.Left; *p; ++p)
            want += *p;
        EXPECT_EQ(Captions(*m), want);
    }
    auto m = TRef<TMenuDesc>::Adopt(MakeMenu(u"a|b"));
    EXPECT_TRUE(m->DeleteItem(0, false));
    EXPECT_EQ(Captions(*m), u"|b") << "without tidying";
    // Two entries are left, the separator and b, so 2 is just past the end. An index out of range
    // is answered with false, not with an exception.
    EXPECT_FALSE(m->DeleteItem(2, true));
    EXPECT_FALSE(m->DeleteItem(-1, true));
}

TEST(MenuDesc, TheDefaultItemFollowsDeletionsAndInsertions)
{
    auto m = TRef<TMenuDesc>::Adopt(MakeMenu(u"abcd"));
    m->SetDefaultItem(2);
    // The default is c, at 2 in abcd. Without a the list is bcd and c is at 1, so the index
    // changes in order to stay with the same item.
    m->DeleteItem(0, false);
    EXPECT_EQ(m->DefaultItem, 1) << "an item before it goes: it moves down";
    // Item d had index 3 and sits one lower since a was deleted.
    m->DeleteItem(3 - 1, false);
    EXPECT_EQ(m->DefaultItem, 1) << "an item after it goes: unchanged";
    m->InsertItem(0, u"x", u"x");
    EXPECT_EQ(m->DefaultItem, 2) << "an item inserted before it";
    m->DeleteItem(2, false);
    EXPECT_EQ(m->DefaultItem, -1) << "the default item itself goes";
    // Two items, x and b, remain, so 99 is cut to 1, the last index. Any default left over from
    // before is gone, as the previous check shows.
    m->SetDefaultItem(99);
    EXPECT_EQ(m->DefaultItem, m->Count() - 1);
    m->SetDefaultItem(-5);
    EXPECT_EQ(m->DefaultItem, -1);
    // Inserting at Count() appends, and one further is refused.
    EXPECT_FALSE(m->InsertItem(m->Count() + 1, u"y", u"y"));
    EXPECT_TRUE(m->InsertItem(m->Count(), u"y", u"y"));
}

TEST(MenuDesc, ShortCutTextsAreParsedOrClear)
{
    auto m = TRef<TMenuDesc>::Adopt(MakeMenu(u"ab"));
    m->SetShortCutText(u"Ctrl+Shift+S", 0);
    const TShortCut sc = TMenuDesc::UnpackShortCut(m->Items[0].ShortCut);
    EXPECT_EQ(sc.Key, 'S');
    EXPECT_EQ(sc.Modifiers, ssCtrl | ssShift);
    // The packed value keeps the key in its low 16 bits and the mask in its top byte. It is made
    // unsigned first so that the shift cannot bring in sign bits.
    EXPECT_EQ(uint32_t(m->Items[0].ShortCut) >> 24, 15u) << "the mask";
    // Item 0 still holds Ctrl+Shift+S here, so this shows that a bad text removes an earlier
    // shortcut instead of leaving it active.
    m->SetShortCutText(u"Ctrl+Nonsense", 0);
    EXPECT_EQ(m->Items[0].ShortCut, 0) << "unparsable: cleared";
    m->SetShortCutText(u"F5", 99);
    EXPECT_EQ(m->Items[1].ShortCut & 0xFFFF, vkF1 + 4) << "a high index means the last item";
    m->SetShortCutText(u"F6", -1);
    EXPECT_EQ(m->Items[1].ShortCut & 0xFFFF, vkF1 + 4) << "a negative index changes nothing";
    auto empty = New<TMenuDesc>(u"e");
    empty->SetShortCutText(u"F5", 0);  // nothing to set, no fault
    EXPECT_EQ(empty->Count(), 0);
}

TEST(MenuDesc, AssignCopiesSubmenusDeeply)
{
    auto src = TRef<TMenuDesc>::Adopt(MakeMenu(u"ab"));
    // Created with new and not released in this test, because SetSubMenu takes the menu over. The
    // tree becomes src, then sub under b, then subsub under deep.
    auto* sub = new TMenuDesc(u"sub");
    sub->AddItem(u"deep", u"deep");
    auto* subsub = new TMenuDesc(u"subsub");
    subsub->AddTagItem(u"deeper", 42);
    sub->SetSubMenu(subsub, 0);
    src->SetSubMenu(sub, 1);
    src->SetItemCheck(3, 0);
    auto copy = New<TMenuDesc>(u"copy");
    // Gives copy an item of its own to show that Assign replaces the list: the count must be 2,
    // not 3.
    copy->AddItem(u"old", u"old");
    copy->Assign(src.Get());
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->Items[0].CheckState, 3);
    TMenuDesc* c1 = copy->Items[1].SubMenu;
    ASSERT_NE(c1, nullptr);
    EXPECT_NE(c1, sub) << "a new description";
    EXPECT_EQ(c1->Title, u"sub");
    ASSERT_NE(c1->Items[0].SubMenu, nullptr);
    EXPECT_NE(c1->Items[0].SubMenu, subsub);
    EXPECT_EQ(c1->Items[0].SubMenu->Items[0].Tag, 42);
    // Drops the source tree. A copy that had only borrowed the submenu pointers would read freed
    // memory in the next check.
    src.Reset();
    EXPECT_EQ(c1->Items[0].SubMenu->Items[0].Caption, u"deeper") << "outlives its source";
}

TEST(MenuDesc, AnAllSubmenusHandlerHearsNestedClicks)
{
    auto m = TRef<TMenuDesc>::Adopt(MakeMenu(u"a"));
    auto* sub = new TMenuDesc(u"s");
    sub->AddItem(u"x", u"x");
    auto* subsub = new TMenuDesc(u"t");
    subsub->AddItem(u"y", u"y");
    sub->SetSubMenu(subsub, 0);
    m->SetSubMenu(sub, 0);
    auto all = New<TClickLog>();
    auto top = New<TClickLog>();
    m->AddClickHandler(all.Get(), true, 1);
    m->AddClickHandler(top.Get(), false, 2);
    // A null handler must do no harm: the clicks below run after it was passed in.
    m->AddClickHandler(nullptr, true, 3);
    // The click happens two levels below m, where the handler was added. The log shows title t, so
    // the handler receives the menu that was clicked, not the one it subscribed to.
    subsub->Click(0);
    sub->Click(0);
    EXPECT_EQ(all->Log, "1:t:y:0;1:s:x:0;");
    // Added with false, this handler hears only clicks on m itself, and m is never clicked here.
    EXPECT_EQ(top->Log, "");
}

TEST(MenuDesc, FindsCommandsAndSetsSubmenusByCommand)
{
    auto m = TRef<TMenuDesc>::Adopt(new TMenuDesc(u"m"));
    m->AddItem(u"Open", u"Open")->AddItem(u"Stra\u00DFe", u"Stra\u00DFe");
    int32_t i = -1;
    // The last argument asks for a comparison without case; with false the same text is not found.
    EXPECT_TRUE(m->FindCommand(u"open", i, true));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(m->FindCommand(u"open", i, false));
    EXPECT_EQ(m->IndexOfCommand(u"Stra\u00DFe", false), 1) << "non-ASCII commands round-trip";
    auto* sub = new TMenuDesc(u"s");
    // A second reference keeps the menu alive for the check after it is handed over. A count of 1
    // then means that the handed-over reference was released.
    auto watch = TRef<TMenuDesc>::Share(sub);
    m->SetSubMenuByCommand(u"missing", sub);
    EXPECT_EQ(watch->RefCount(), 1) << "no such item: the submenu is freed";
}

TEST(MainMenu, InsertingOutOfRangeFreesAHandedOverMenu)
{
    auto s = New<TCountingServices>();
    auto* given = new TMenuDesc(u"g");
    auto watch = TRef<TMenuDesc>::Share(given);
    // The bar is empty, so 0 is the only valid position. The final true hands the menu over, which
    // obliges the call to release it even though it fails.
    EXPECT_EQ(s->InsertMainItem(1, u"File", given, true), nullptr);
    EXPECT_EQ(watch->RefCount(), 1) << "freed";
    auto kept = New<TMenuDesc>(u"k");
    EXPECT_EQ(s->InsertMainItem(-1, u"File", kept.Get(), false), nullptr);
    EXPECT_EQ(kept->RefCount(), 1) << "not handed over: untouched";
    TMainMenuItem* a = s->AddMainItem(u"A", kept.Get(), false);
    EXPECT_EQ(kept->RefCount(), 2) << "shared";
    // Inserting in front moves A from 0 to 1, and deleting B moves it back. Index must follow each
    // change, because callers address entries by position.
    TMainMenuItem* b = s->InsertMainItem(0, u"B", nullptr, false);
    EXPECT_EQ(b->Index, 0);
    EXPECT_EQ(a->Index, 1);
    s->DeleteMainItem(0);
    EXPECT_EQ(a->Index, 0);
    // Destroying the services must release the entries, and with them the reference that A held on
    // kept.
    s.Reset();
    EXPECT_EQ(kept->RefCount(), 1) << "the entries went with the services";
}

TEST(MainMenu, OneRebuildPerOutermostEndUpdate)
{
    auto s = New<TCountingServices>();
    s->AddMainItem(u"A", nullptr, false);
    EXPECT_EQ(s->Rebuilds, 1) << "unlocked: at once";
    s->BeginUpdate();
    // The lock counts its nesting: the first EndUpdate only goes back one level, and the second
    // makes one rebuild for the three changes made in between.
    s->BeginUpdate();
    s->AddMainItem(u"B", nullptr, false);
    s->GetMainItem(0)->SetHidden(true);
    s->DeleteMainItem(1);
    s->EndUpdate();
    EXPECT_EQ(s->Rebuilds, 1);
    s->EndUpdate();
    EXPECT_EQ(s->Rebuilds, 2);
    s->BeginUpdate();
    s->EndUpdate();
    EXPECT_EQ(s->Rebuilds, 2) << "nothing changed";
    s->SetMainMenuHidden(true);
    EXPECT_EQ(s->Rebuilds, 3);
    s->SetMainMenuHidden(true);
    EXPECT_EQ(s->Rebuilds, 3);
    // Every BeginUpdate has been matched by now, so one more EndUpdate has no lock to end and must
    // throw.
    EXPECT_THROW(s->EndUpdate(), EAssertionFailed);
}

TEST(MainMenu, EntriesTellTheirPlatformItemOnlyOfChanges)
{
    auto s = New<TCountingServices>();
    // The cast is valid because CreateMainItem above makes nothing but TItem.
    auto* item = static_cast<TCountingServices::TItem*>(s->AddMainItem(u"A", nullptr, false));
    // Setting the value an entry already has must not notify it. Two real changes follow, so
    // States ends at 2.
    item->SetCaption(u"A");
    item->SetDisabled(false);
    EXPECT_EQ(item->States, 0);
    item->SetCaption(u"B");
    item->SetDisabled(true);
    EXPECT_EQ(item->States, 2);
    item->SetMenu(nullptr, false);
    EXPECT_EQ(item->Menus, 1);
}

TEST(MenuIds, GivenBackIdsAreReusedLowestFirstAndZeroNever)
{
    // Holding the references keeps all 300 ids in use, so only the two items reset below give
    // theirs back.
    std::vector<TRef<TQxMenuItem>> items;
    for (int32_t i = 0; i < 300; ++i)
        items.push_back(New<TQxMenuItem>());
    for (const auto& it : items)
        EXPECT_NE(it->CommandId, 0);
    // The ids are copied before the reset because the items cannot be asked afterwards. The checks
    // use min and max, so they do not rely on ids rising in the order of creation.
    const uint16_t third = items[2]->CommandId, first = items[0]->CommandId;
    items[2].Reset();
    items[0].Reset();
    EXPECT_FALSE(MenuIdUsed(first));
    auto again = New<TQxMenuItem>();
    EXPECT_EQ(again->CommandId, std::min(first, third)) << "lowest first";
    auto next = New<TQxMenuItem>();
    EXPECT_EQ(next->CommandId, std::max(first, third));
    ReserveMenuIds(5000, 5002);
    EXPECT_TRUE(MenuIdUsed(5001));
    ReserveMenuIds(7, 3);  // empty range: nothing
    EXPECT_TRUE(MenuIdUsed(0)) << "0 stays taken";
}

TEST(QxMenu, RowsLeaveHiddenItemsOutAndSeparatorsIn)
{
    auto m = New<TQxMenu>();
    m->AddItem()->SetCaption(u"a");
    m->AddItem()->SetCaption(u"-");
    m->AddItem()->SetCaption(u"b");
    m->ItemAt(2)->SetFlags(mfHidden);
    m->AddItem()->SetCaption(u"c");
    // Rows is filled here from the item list: of a, -, b and c the hidden b is left out, so c is
    // row 2 but still item 3.
    m->Populate();
    // ASSERT, because the checks below index Rows and would read past its end if it were shorter.
    ASSERT_EQ(m->Rows.size(), 3u);
    EXPECT_TRUE(m->Rows[1]->IsSeparator());
    EXPECT_EQ(m->Rows[2]->Caption, u"c");
    EXPECT_EQ(m->Count(), 4) << "a hidden item keeps its place in the list";
    TQxMenuItem* found = nullptr;
    auto* sub = new TQxMenu;
    TQxMenuItem* deep = sub->AddItem();
    m->ItemAt(0)->SetSubMenu(sub);
    // The search starts at the top menu and must go down into the submenu of item 0.
    EXPECT_TRUE(m->FindCommand(deep->CommandId, found));
    EXPECT_EQ(found, deep);
    EXPECT_THROW(m->ItemAt(4), EAssertionFailed);
}

TEST(QxMenu, StripAcceleratorKeepsDoubledAmpersandsAndDropsATrailingOne)
{
    struct TCase {
        const char16_t* In;
        const char16_t* Out;
        int32_t Accel;
    };
    // Accel is the position in the stripped text: "Save &As" becomes "Save As" with the A at 5. In
    // "&a&b" the first marker counts and the second is only removed. -1 means no accelerator.
    const TCase cases[] = {
        {u"&File", u"File", 0},       {u"Save &As", u"Save As", 5}, {u"A&&B", u"A&B", -1},
        {u"Trailing&", u"Trailing", -1}, {u"&", u"", -1},           {u"&a&b", u"ab", 0},
    };
    for (const TCase& c : cases) {
        // -2 is neither a position nor the -1 for none, so an accelerator that was never written
        // fails the check.
        int32_t a = -2;
        EXPECT_EQ(StripAccelerator(c.In, &a), c.Out) << std::string(c.In, c.In + 3);
        EXPECT_EQ(a, c.Accel);
    }
    // Half of a surrogate pair, with no partner after it. It counts as one unit, so the result is
    // that unit plus x, and the accelerator is at 1.
    UnicodeString lone(1, char16_t(0xD800));
    lone += u"&x";
    int32_t a = -2;
    EXPECT_EQ(StripAccelerator(lone, &a).size(), 2u) << "a lone surrogate passes through";
    EXPECT_EQ(a, 1);
}

}  // namespace
}  // namespace kov
