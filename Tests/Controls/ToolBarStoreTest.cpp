// The tool bar store on a recording factory: layouts reuse, swap, move, hide and drop items;
// a line whose item cannot be made takes no position; captions through redirection keys; the
// item factory's choice of kinds.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxIni.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"

namespace kov {
namespace {

// Turns store texts into UTF-8 for comparing and printing. Tests write numbered lines such as
// "b,1" into an INI section through TStoreCase::Load, the store fills the bar with items from
// ItemFactory's makers, and Ids reads the bar back as one string such as "b a ". Made gets one
// entry per control built, which tells a reused item from a new one.
std::string StoreText(const UnicodeString& s)
{
    return UnicodeToUTF8(s);
}

// Doc precedes Store, so the document outlives the store that reads from it. The factory captures
// this, so a case must stay where it was built.
struct TStoreCase {
    test::TFixedTree T;
    TFramePanel* TopHost = CreateFramePanel(T.Root->CreateChildFrame(), u"top");
    TFramePanel* BottomHost = CreateFramePanel(T.Root->CreateChildFrame(), u"bottom");
    TRef<TIniFile> Doc = New<TIniFile>();
    TRef<TToolBarStore> Store;
    std::vector<UnicodeString> Made;
    TToolBarHelper* Top = nullptr;
    TToolBarHelper* Bottom = nullptr;

    TStoreCase()
    {
        TopHost->SetBoundsRect({0, 0, 400, 40});
        BottomHost->SetBoundsRect({0, 50, 400, 90});
        TIniList::WriteString(Doc->ForceSection(u"Settings"), u"localkey_b", u"KeyB");
        // An empty key before the comma, a default text after it; localkey_b above has a key and
        // no default.
        TIniList::WriteString(Doc->ForceSection(u"Settings"), u"localkey_c", u",Text of c");
        Store = New<TToolBarStore>(TIniFile::FindSection(Doc.Get(), u"Settings"));
        // Every id makes a panel, except "bad", which cannot be made.
        Store->ItemFactory = [this](const UnicodeString& id, const UnicodeString&,
                                    UnicodeString&) -> TToolItemMaker {
            // An empty maker tells the store that the item cannot be made.
            if (id == u"bad")
                return {};
            return [this](TToolBarHelper& h, TDrawFrame* f, const UnicodeString&) {
                Made.push_back(h.Name());
                TFramePanel* p = CreateFramePanel(f, u"");
                p->SetSize(30, 10);
                return p;
            };
        };
        Top = Store->AddToolBar(u"top-left", TopHost, 0, 0);
        Bottom = Store->AddToolBar(u"bottom-left", BottomHost, 0, 0);
    }
    void Load(TToolBarHelper* bar, std::initializer_list<const char16_t*> lines)
    {
        TIniSection* section = Doc->ForceSection(u"Layout");
        // Clearing matters when a layout gets shorter: after five lines and then two, item3 to
        // item5 would otherwise still be read.
        section->Clear();
        int n = 0;
        for (const char16_t* line : lines)
            TIniList::WriteString(section, u"item" + IntToStr(++n), line);
        Store->LoadToolBar(bar->Name(), section, u"item");
    }
    static std::string Ids(TToolBarHelper* bar)
    {
        std::string ids;
        for (int32_t i = 0; i < bar->GetCount(); ++i)
            ids += StoreText(bar->GetItemId(i)) + " ";
        return ids;
    }
};

TEST(ToolBarStore, LayoutsSwapMoveHideAndDrop)
{
    TStoreCase c;
    c.Load(c.Top, {u"b,1", u"a,1"});
    TFrameControl* a = c.Top->FindItem(u"a");
    TFrameControl* b = c.Top->FindItem(u"b");
    ASSERT_EQ(TStoreCase::Ids(c.Top), "b a ");
    c.Load(c.Top, {u"a,1", u"b,1"});
    EXPECT_EQ(TStoreCase::Ids(c.Top), "a b ");
    EXPECT_EQ(c.Top->FindItem(u"a"), a) << "swapped, not made again";
    EXPECT_EQ(c.Top->FindItem(u"b"), b);
    EXPECT_EQ(c.Made.size(), 2u);

    // Moving to another bar makes the item anew: the third entry in Made names the bottom bar, and
    // the top bar loses its "a".
    c.Load(c.Bottom, {u"a,1"});
    EXPECT_EQ(TStoreCase::Ids(c.Top), "b ") << "an id lives on one bar";
    EXPECT_EQ(TStoreCase::Ids(c.Bottom), "a ");
    EXPECT_EQ(c.Made.back(), u"bottom-left");

    // A 0 after the id hides an item, and the bar drops it rather than keeping it invisible. A
    // repeated id such as separator gets one item per line.
    c.Load(c.Top, {u"b,0", u"separator,1", u"separator,1", u"x,1", u"gap,1"});
    EXPECT_EQ(TStoreCase::Ids(c.Top), "separator separator x gap ") << "hidden b removed";
    TFrameControl* second = c.Top->GetItemControl(1);
    // A search by id alone could match the first separator for both lines; the second line must
    // find the one already at index 1.
    c.Load(c.Top, {u"separator,1", u"separator,1"});
    EXPECT_EQ(TStoreCase::Ids(c.Top), "separator separator ") << "unlisted items dropped";
    EXPECT_EQ(c.Top->GetItemControl(1), second) << "found at its own line: reused";

    TIniSection* gappy = c.Doc->ForceSection(u"Gappy");
    TIniList::WriteString(gappy, u"item1", u"p,1");
    TIniList::WriteString(gappy, u"item3", u"q,1");
    c.Store->LoadToolBar(u"top-left", gappy, u"item");
    EXPECT_EQ(TStoreCase::Ids(c.Top), "p ") << "the layout ends at the first gap";
    c.Store->LoadToolBar(u"nobody", gappy, u"item");  // nothing happens
}

TEST(ToolBarStore, ALineWhoseItemCannotBeMadeTakesNoPosition)
{
    TStoreCase c;
    c.Load(c.Top, {u"x,1", u"a,1"});
    // The bad line leaves the position at 0, where "a" is placed; x then lies behind the last
    // placed item and is removed. Had the line counted, x could have kept index 0.
    c.Load(c.Top, {u"bad,1", u"a,1"});
    EXPECT_EQ(TStoreCase::Ids(c.Top), "a ") << "x, unlisted, does not survive behind the gap";
}

TEST(ToolBarStore, CaptionsThroughRedirectionKeys)
{
    TStoreCase c;
    UnicodeString text;
    c.Store->TranslateItem(text, u"a", u"given");
    EXPECT_EQ(text, u"given") << "no redirection: the caller's default";
    // The lookup goes by the redirected key, or by the id when that key is empty, then falls back
    // to the redirection's default and last to the caller's text. For b only the last is left.
    c.Store->TranslateItem(text, u"b", u"given");
    EXPECT_EQ(text, u"given") << "under KeyB, which no language file has";
    c.Store->TranslateItem(text, u"c", u"given");
    EXPECT_EQ(text, u"Text of c") << "under the id, with the redirection's default";
    c.Load(c.Top, {u"c,1"});
    EXPECT_TRUE(c.Store->IsItemEnabled(u"c"));
    // The setters return the control they found, or null when the id is on no bar, as the hint for
    // "none" shows.
    EXPECT_EQ(c.Store->SetItemEnabled(u"c", false), c.Top->FindItem(u"c"));
    EXPECT_FALSE(c.Store->IsItemEnabled(u"c"));
    EXPECT_EQ(c.Store->SetItemHint(u"none", u"x"), nullptr);
}

TEST(ToolBarStore, TheFactorysChoiceOfKinds)
{
    using K = TToolItemKind;
    // Id and bar decide together: publish gets its own kind on a top bar but is a plain tool
    // button at the bottom, and cut changes from speed button to tool button. Bar names match in
    // any case, as TOP-right shows, while undo and Undo differ.
    const struct {
        const char16_t* Id;
        const char16_t* Bar;
        K Kind;
    } rows[] = {
        {u"separator", u"top-left", K::Separator},   {u"spacer", u"statusbar-left", K::Spacer},
        {u"textcomment", u"top-left", K::Comment},   {u"publish", u"TOP-right", K::PublishButton},
        {u"publish", u"bottom-left", K::ToolButton}, {u"drive", u"bottom-left", K::DriveChooser},
        {u"filelistsize", u"top-left", K::SizeSlider}, {u"SlideLabel", u"top-left", K::Label},
        {u"cut", u"top-right", K::SpeedButton},      {u"undo", u"bottom-left", K::SpeedButton},
        {u"Undo", u"bottom-left", K::ToolButton},    {u"cut", u"bottom-left", K::ToolButton},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ToolItemKindFor(row.Id, row.Bar), row.Kind)
            << StoreText(row.Id) << " on " << StoreText(row.Bar);

    auto doc = New<TIniFile>();
    TIniList::WriteString(doc->ForceSection(u"Defs"), u"cut", u"cut.png,16");
    auto helper = New<TToolControlHelper>(TIniFile::FindSection(doc.Get(), u"Defs"));
    UnicodeString extra;
    // CreateItem only returns a maker and fills extra with the id's definition; no control is
    // built here, so no bar is needed.
    EXPECT_TRUE(helper->CreateItem(u"separator", u"top-left", extra));
    EXPECT_TRUE(helper->CreateItem(u"cut", u"top-left", extra));
    EXPECT_EQ(extra, u"cut.png,16");
    EXPECT_TRUE(helper->CreateItem(u"drive", u"bottom-left", extra));
    EXPECT_TRUE(helper->CreateItem(u"filelistsize", u"top-left", extra));
}

}  // namespace
}  // namespace kov
