// The second options list over a key-value store and its JSON form: groups, change reports with
// their repeat flag, keys that are no options, defaults for empty values, JSON value kinds,
// containers made on the way, SetData and independent data copies.
#include "ControlLibTestUtil.h"
#include "qxFrameControlValues.h"
#include "qxFrameEdit.h"
#include "qxFrameJSONOptionsList.h"
#include "qxJSON.h"
#include "qxStdFrameControls.h"
#include "qyExceptions.h"
#include <map>

namespace kov {
namespace {

// A store of a map; the kinds written are kept.
class TMapList : public TFrameOptionsList2 {
public:
    using TFrameOptionsList2::TFrameOptionsList2;
    // A missing key reads as an empty string, the same as a key stored empty. The page answers
    // both with the item's default text.
    UnicodeString ReadValue(const UnicodeString& key) override
    {
        auto it = Store.find(key);
        return it == Store.end() ? UnicodeString() : it->second;
    }
    // Keeps the kind beside the value so that a test can check which one the page passed for a
    // key.
    void WriteValue(const UnicodeString& key, const UnicodeString& value, uint8_t kind) override
    {
        Store[key] = value;
        Kinds[key] = kind;
    }
    std::map<UnicodeString, UnicodeString> Store;
    std::map<UnicodeString, uint8_t> Kinds;
};

// Two edits ("size" and "name"), an unstored button and, in JSON pages, a list entry.
class TTwoEdits : public TOptionsList2Panel {
public:
    using TOptionsList2Panel::TOptionsList2Panel;
    // The item pointers are filled by AddItem, and further set-up of an item is done only when it
    // returns true.
    void BuildItems() override
    {
        if (AddItem(Size, oikEdit, u"size")) {
            Size->Value->SetKind(cvkInteger);
            // Shown when the store has no value for the key.
            Size->Value->DefaultText = u"12";
        }
        AddItem(Name, oikEdit, u"name");
        // The leading dot marks a key that is no option: the button appears on the page but is
        // left out of loading and saving. With the prefix "a." its full key is "a..store_preset".
        AddItem(Store, oikButton, u".store_preset");
    }
    TPanelOptionItem *Size = nullptr, *Name = nullptr, *Store = nullptr;
};

// A page with one item for each JSON value kind under test: an integer edit, a decimal edit and a
// button with a list of texts.
class TJSONPanel : public TJSONOptionsPanel {
public:
    using TJSONOptionsPanel::TJSONOptionsPanel;
    void BuildItems() override
    {
        if (AddItem(Size, oikEdit, u"size"))
            Size->Value->SetKind(cvkInteger);
        if (AddItem(Scale, oikEdit, u"scale"))
            Scale->Value->SetKind(cvkDecimal);
        // The text is split at the bar into the entries "in" and "out", held by Modes, a member of
        // the page.
        if (AddItem(Mode, oikButton, u"mode"))
            Mode->Value->SetList(Modes.AddFromText(u"in|out", u'|'));
    }
    TPanelOptionItem *Size = nullptr, *Scale = nullptr, *Mode = nullptr;
    TVariantList Modes;
};

// The cast is unchecked, so use it only on items added as oikEdit, after their value object has
// been made.
TEditValue* EditValueOf(TPanelOptionItem* it) { return static_cast<TEditValue*>(it->Value.Get()); }

TEST(OptionsList2, GroupsLoadSaveAndRepeatedChanges)
{
    test::TFixedTree tree;
    auto* list = HandToParent(new TMapList(tree.Root->CreateChildFrame()), u"");
    list->SetBoundsRect({0, 0, 300, 400});
    // The second argument is put before each item's key, so both pages can use the same item
    // names. The third is the group under which the page is shown.
    auto* always = HandToParent(new TTwoEdits(list, u"a.", -1), u"");
    auto* second = HandToParent(new TTwoEdits(list, u"b.", 1), u"");
    list->Store[u"a.name"] = u"Title";
    // Planted under the button's key: it must still be there unchanged after the save below.
    list->Store[u"a..store_preset"] = u"never";
    list->LoadValues();
    EXPECT_EQ(EditValueOf(always->Name)->Edit->GetText(), u"Title");
    EXPECT_EQ(EditValueOf(always->Size)->Edit->GetText(), u"12") << "empty: the default";
    EXPECT_TRUE(always->GetVisible()) << "group -1 shows under every group";
    EXPECT_FALSE(second->GetVisible());
    // Only visible pages count, so at first the total is the height of the page of group -1 alone.
    const int32_t one = list->TotalHeight;
    EXPECT_EQ(one, always->ContentHeight);
    list->SetGroup(1);
    EXPECT_TRUE(always->GetVisible());
    EXPECT_TRUE(second->GetVisible());
    // The gap is added between two visible pages, not after the last one.
    EXPECT_EQ(list->TotalHeight, one + list->Gap + second->ContentHeight);
    EXPECT_FALSE(list->ScrollBar && list->ScrollBar->GetVisible()) << "it fits: no scroll bar";

    std::vector<bool> repeats;
    list->OnChange = [&](TFrameOptionsList2*, TPanelOptionItem*, bool repeated) {
        repeats.push_back(repeated);
    };
    // The flag is true only when the same item was also the last one reported. Size, Size, Name,
    // Size gives false, true, false, false: the last change is new again because Name came
    // between.
    EditValueOf(always->Size)->Edit->SetText(u"13");
    EditValueOf(always->Size)->Edit->SetText(u"14");
    EditValueOf(always->Name)->Edit->SetText(u"Other");
    EditValueOf(always->Size)->Edit->SetText(u"15");
    EXPECT_EQ(repeats, (std::vector<bool>{false, true, false, false}));

    list->SaveValues();
    EXPECT_EQ(list->Store[u"a.size"], u"15");
    EXPECT_EQ(list->Kinds[u"a.size"], cvkInteger);
    EXPECT_EQ(list->Store[u"a..store_preset"], u"never") << "no option: neither read nor written";
    // Saving does not create a key for the second page's button either.
    EXPECT_EQ(list->Store.count(u"b..store_preset"), 0u);
    // No update is open here, so closing one is an error.
    EXPECT_THROW(list->EndUpdate(), EAssertionFailed);
}

TEST(OptionsList2, ScrollBarOnlyWhenTheContentIsTaller)
{
    test::TFixedTree tree;
    auto* list = HandToParent(new TMapList(tree.Root->CreateChildFrame()), u"");
    list->SetBoundsRect({0, 0, 300, 400});
    HandToParent(new TTwoEdits(list, u"a.", 0), u"");
    HandToParent(new TTwoEdits(list, u"b.", 0), u"");
    list->LoadValues();
    // The height is halved further down, so a total of 0 would make the rest of the test
    // meaningless.
    ASSERT_GT(list->TotalHeight, 0);
    EXPECT_FALSE(list->ScrollBar && list->ScrollBar->GetVisible());
    TMouseEx wheel;
    wheel.Kind = fkWheel;
    // A negative delta scrolls towards the end of the content.
    wheel.WheelData.Delta = -1;
    list->MouseEvent(wheel);  // ignored: everything fits
    EXPECT_EQ(list->Panels[0]->GetPosition().Y, 0);

    // Half the content height forces a bar. The pointer is tested before the bar is asked, as it
    // can be null while none has been needed.
    list->SetBoundsRect({0, 0, 300, list->TotalHeight / 2});
    ASSERT_TRUE(list->ScrollBar && list->ScrollBar->GetVisible()) << "taller content: a bar";
    EXPECT_LT(list->Panels[0]->Width(), 300) << "the panels leave room for the bar";
    list->MouseEvent(wheel);
    EXPECT_GT(list->ScrollBar->Position(), 0.0f);
    // Scrolling moves the pages up inside the list, so the first page gets a negative position.
    EXPECT_LT(list->Panels[0]->GetPosition().Y, 0) << "scrolled down";
}

TEST(JSONOptionList, KindsPathsDataAndCopies)
{
    test::TFixedTree tree;
    auto* list = HandToParent(new TJSONOptionList(tree.Root->CreateChildFrame()), u"");
    list->SetBoundsRect({0, 0, 300, 400});
    // The prefix is a path: with "glyph.deep." the item "size" stands for the member size of the
    // object deep inside glyph.
    auto* panel = HandToParent(new TJSONPanel(list, u"glyph.deep.", 0), u"");
    int32_t changes = 0;
    list->OnChange = [&](TFrameOptionsList2*, TPanelOptionItem*, bool) { ++changes; };
    list->SetData({});
    EXPECT_EQ(changes, 0) << "nil: nothing";

    TRef<TJSONObject> data = NewJSONObject();
    PutPath(data.Get(), u"glyph.deep.size", NewJSONInteger(20));
    list->SetData(data);
    // Loading the object sets the controls of the page, yet the owner hears of it once and not
    // once for each control.
    EXPECT_EQ(changes, 1) << "a new object: one report";
    EXPECT_EQ(EditValueOf(panel->Size)->Edit->GetText(), u"20");

    // Edits go straight into the JSON data; no SaveValues call is needed before looking them up.
    // Scale and mode are not in the object yet and are added by their first change.
    EditValueOf(panel->Size)->Edit->SetText(u"12");
    EditValueOf(panel->Scale)->Edit->SetText(u"0.5");
    panel->Mode->Value->SetValue(u"out");
    TJSONItem* size = FindPath(list->Data.Get(), u"glyph.deep.size");
    ASSERT_NE(size, nullptr);
    // The JSON kind follows the kind set on the item, so the typed text "12" becomes a number and
    // not a string.
    EXPECT_EQ(TJSONItem::Kind(size), jkInteger);
    EXPECT_EQ(TJSONItem::GetString(size), u"12");
    TJSONItem* scale = FindPath(list->Data.Get(), u"glyph.deep.scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(TJSONItem::Kind(scale), jkFloat);
    TJSONItem* mode = FindPath(list->Data.Get(), u"glyph.deep.mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(TJSONItem::Kind(mode), jkString) << "a list entry is a string";
    EXPECT_EQ(TJSONItem::GetString(mode), u"out");
    // The page's node is the object its prefix leads to, without the final dot.
    EXPECT_EQ(panel->GetNode(), FindPath(list->Data.Get(), u"glyph.deep"));
    // Asking for a node changes the data: each part of the path that is not there is added as an
    // object.
    EXPECT_NE(list->GetNode(u"made.on.the.way"), nullptr) << "missing containers are made";

    TRef<TJSONObject> copy = list->CreateDataCopy();
    EXPECT_NE(copy.Get(), list->Data.Get());
    EXPECT_EQ(TJSONItem::GetString(FindPath(copy.Get(), u"glyph.deep.size")), u"12");
    // Changes a nested member, which a copy of only the outer object would still share with the
    // list.
    PutPath(copy.Get(), u"glyph.deep.size", NewJSONInteger(99));
    EXPECT_EQ(TJSONItem::GetString(FindPath(list->Data.Get(), u"glyph.deep.size")), u"12")
        << "the copy is independent";
    // A page cannot exist without its list: the constructor itself throws.
    EXPECT_THROW(TJSONPanel(nullptr, u"x.", 0), EAssertionFailed);
}

}  // namespace
}  // namespace kov
