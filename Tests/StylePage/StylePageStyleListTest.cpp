// The style list of the Styles page on a windowless tree: its entries over a fixture store,
// the selection kept across refills, the bold names and what it reports.
#include "StylePageQueue.h"
#include "StylePageStyleList.h"
#include "StylePageTestSupport.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxTextServices.h"
#include "qyStringUtils.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// A store of styles "name/aspect" in their categories; '!' after a name marks high priority.
struct TListStore {
    struct TSpec {
        const char* Name;
        const char* Aspect;
        const char* Category;
        bool High;
    };
    explicit TListStore(std::initializer_list<TSpec> specs)
    {
        std::string index;
        int n = 0;
        for (const TSpec& s : specs) {
            test::TStyleSpec spec;
            // GUIDs count from 1 in the order of the specs, so a test can name its fourth style as
            // Guid(4).
            spec.GuidText = test::Guid(++n);
            spec.Name = s.Name;
            spec.Aspect = s.Aspect;
            spec.Subtype = s.Category;
            test::WriteStyle(Folder.Store(), spec);
            index += test::IndexEntry(spec, Folder.Store()) + (s.High ? "highpriority=1\r\n" : "");
        }
        // The index is complete before the storage is given its path, so the storage cannot meet a
        // half written one.
        test::WriteBytes(Folder.Store() / "styles.ini", index);
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
    }
    test::TStoreFolder Folder;
    // Declared after Folder, so this reference is released before the folder goes.
    TRef<TKOVStyleStorage> Store;
};

struct TStyleListTree {
    TStyleListTree()
    {
        Panel = CreateStylePanel(Tree.Root.Get(), u"styles");
        Panel->SetBoundsRect({0, 0, 300, 280});
    }
    // Names of the entries in order; dividers as "-", the selected entry with '*'.
    std::string Entries()
    {
        std::string s;
        TFrameList* list = Panel->GetList();
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            TFrameListItem* item = list->GetItem(i);
            // The entry's type tells a style from a divider; a divider must be passed over before
            // its caption is asked for.
            if (!dynamic_cast<TFrameStyleListItem*>(item)) {
                s += "- ";
                continue;
            }
            s += test::S8(GetStyleListItemHelper(item)->NameCaption->GetText());
            s += item->IsSelected() ? "* " : " ";
        }
        return s;
    }
    test::TFixedTree Tree;
    TFrameKOVStylePanel* Panel = nullptr;
};

TEST(StylePageStyleList, FillsOneEntryPerNameAndKeepsTheSelection)
{
    // Seven specs make five entries in "Cat": the two Alphas share one, and "other" belongs to
    // another category. The category is asked for as "CAT" and matches both "Cat" and "cat".
    TListStore s({{"delta", "16:9", "Cat", false},
                  {"Alpha", "16:9", "Cat", true},
                  {"echo", "16:9", "cat", false},
                  {"Alpha", "4:3", "Cat", true},
                  {"beta", "16:9", "Cat", true},
                  {"Bravo", "16:9", "Cat", false},
                  {"other", "16:9", "Other", false}});
    TStyleListTree t;
    int changes = 0;
    t.Panel->OnChange = [&](TFrameKOVStylePanel*) { ++changes; };
    t.Panel->FillStyles(u"CAT", s.Store.Get(), false);
    EXPECT_EQ(t.Entries(), "- Alpha* beta Bravo delta echo - ")
        << "high priority first, variants as one entry, the first entry selected";
    // The test asks for at least one report and leaves their exact number open.
    EXPECT_GT(changes, 0) << "the new selection is reported";
    // Guid(4) is the 4:3 Alpha, which comes ahead of the 16:9 one although that stands earlier in
    // the index as Guid(2).
    EXPECT_EQ(test::S8(t.Panel->GetSelectedName()), test::Guid(4))
        << "the variants' entry is named by the first after sorting";

    // A refill keeps the selected style; a GUID in any case finds it.
    ASSERT_TRUE(t.Panel->SelectByName(UpperCase(test::U(test::Guid(6)))));
    t.Panel->FillStyles(u"cat", s.Store.Get(), false);
    // Guid(6) is Bravo; without a kept selection the refill would show the star at Alpha.
    EXPECT_EQ(t.Entries(), "- Alpha beta Bravo* delta echo - ");
    EXPECT_FALSE(t.Panel->SelectByName(test::U(test::Guid(7)))) << "not in this category";

    // Another category: its first entry; no store: an empty list.
    t.Panel->FillStyles(u"Other", s.Store.Get(), false);
    EXPECT_EQ(t.Entries(), "- other* - ");
    t.Panel->FillStyles(u"Other", nullptr, false);
    // Without a store even the dividers are missing, while a category with no styles still shows
    // both of them.
    EXPECT_EQ(t.Entries(), "");
    EXPECT_EQ(t.Panel->GetSelectedName(), u"");
    t.Panel->FillStyles(u"Nothing", s.Store.Get(), false);
    EXPECT_EQ(t.Entries(), "- - ") << "an empty category selects nothing";
    EXPECT_EQ(t.Panel->GetSelectedName(), u"");
}

TEST(StylePageStyleList, HighlightedStylesShowInBold)
{
    TListStore s({{"a", "16:9", "C", false}, {"b", "16:9", "C", false}, {"c", "16:9", "C", false}});
    TStyleListTree t;
    t.Panel->FillStyles(u"C", s.Store.Get(), false);
    auto bold = [&] {
        std::string out;
        TFrameList* list = t.Panel->GetList();
        // Starts at 1 and stops before the last entry, because the dividers at both ends have no
        // style caption to ask for a font.
        for (int32_t i = 1; i + 1 < list->GetCount(); ++i) {
            TFontParams font;
            GetStyleListItemHelper(list->GetItem(i))->NameCaption->GetFont(font);
            out += (font.Style & fsBold) ? "B" : "n";
        }
        return out;
    };
    EXPECT_EQ(bold(), "nnn");
    // The list is untidy on purpose: a leading space, an empty part between two commas, the GUIDs
    // in reverse order and then in upper case. It must still pick out the first and third styles,
    // "BnB".
    const std::string guids = " " + test::Guid(3) + ",," + test::Guid(1);
    t.Panel->SetHighlighted(UpperCase(test::U(guids)));
    EXPECT_EQ(bold(), "BnB");
    t.Panel->FillStyles(u"C", s.Store.Get(), false);
    EXPECT_EQ(bold(), "BnB") << "a refill keeps the highlight";
    t.Panel->SetHighlighted(u"");
    EXPECT_EQ(bold(), "nnn");
}

TEST(StylePageStyleList, ReportsMenusAndDoubleClicks)
{
    TListStore s({{"a", "16:9", "C", false}, {"b", "16:9", "C", false}});
    TStyleListTree t;
    t.Panel->FillStyles(u"C", s.Store.Get(), false);
    std::vector<std::string> log;
    // The mouse pointer is null when the menu comes from the keyboard, which is how the log tells
    // the two apart. The selected name is read inside the callback, so the entry must be selected
    // before the menu is reported.
    t.Panel->OnMenu = [&](TFrameKOVStylePanel*, TMouseEx* m) {
        log.push_back(std::string(m ? "menu mouse " : "menu key ") +
                      test::S8(t.Panel->GetSelectedName()));
    };
    t.Panel->OnDoubleClick = [&](TFrameKOVStylePanel*) { log.push_back("double"); };
    // Entry 0 is a divider, so entry 2 is the second style, b, while the fill has selected a.
    TFrameListItem* second = t.Panel->GetList()->GetItem(2);
    // Five events, of which two may reach the log: the plain right button release and the plain
    // double click.
    const struct {
        uint8_t Kind;
        int32_t Button;
        TShiftState Shift;
    } mice[] = {
        {fkUp, fbRight, 0},            // the menu, on the entry selected first
        {fkUp, fbRight, ssCtrl},       // with a modifier: nothing
        {fkDoubleClick, fbLeft, 0},    // the double click
        {fkDoubleClick, fbLeft, ssShift},
        {fkDown, fbRight, 0},          // a press is no menu
    };
    for (const auto& m : mice) {
        TMouseEx mouse;
        mouse.Kind = m.Kind;
        mouse.Button = m.Button;
        mouse.Shift = m.Shift;
        // The event is fired straight at the entry, so no mouse position is needed.
        second->FireEvent(fcMouseEvent, &mouse);
    }
    TKeyboardData key;
    key.Key = vkApps;
    // The menu key names b as well, since the right click before it moved the selection there.
    t.Panel->BubbleKey(key);
    EXPECT_TRUE(key.Handled);
    EXPECT_EQ(log, (std::vector<std::string>{"menu mouse " + test::Guid(2), "double",
                                             "menu key " + test::Guid(2)}));
}

}  // namespace
}  // namespace kov
