// Tool buttons, labels and the comment field made from item definitions: icons through the hook
// or a file, rescaled to the size asked at the screen scale, the gap after an icon, widths,
// clicks and text changes reaching the bar.
#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameToolBar.h"
#include "qxFrameToolControls.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"
#include <cstdlib>

namespace kov {
namespace {

// Makes tool controls from definition strings and checks the icon, gap and width they end up with.
// TToolCase supplies a bar on a 400 by 40 host and a 32 by 32 picture on disk. A button's
// definition starts with name, icon size and width, so "known,16,-1" asks for a 16 pixel icon and
// a fitted width. Makers are called directly with the bar and a child frame, or through
// AddItemFromFactory where the item needs an index and an id on the bar.
struct TToolCase {
    explicit TToolCase(float ppi = 96) : T(ppi)
    {
        Host = CreateFramePanel(T.Root->CreateChildFrame(), u"bar");
        Host->SetBoundsRect({0, 0, 400, 40});
        Bar = new TToolBarHelper(Host, u"top-left", true);
        Free(Bar);
        const std::string png = (Temp.Path() / "icon32.png").string();
        // Needs ImageMagick's convert on the path. This is an EXPECT because ASSERT returns from
        // the function, which googletest does not support in a constructor.
        EXPECT_EQ(std::system(("convert -size 32x32 xc:blue '" + png + "'").c_str()), 0);
        Icon = UTF8ToUnicode(png);
    }
    // Looks at direct children only; null means the caption shows no icon, which the tests take as
    // the sign that none was loaded.
    TFrameImage* IconOf(TFrameCaption* caption)
    {
        for (int32_t i = 0; i < caption->ChildCount(); ++i)
            if (auto* image = dynamic_cast<TFrameImage*>(caption->GetChild(i)))
                return image;
        return nullptr;
    }
    test::TFixedTree T;
    test::TTempFolder Temp;
    TFramePanel* Host = nullptr;
    TToolBarHelper* Bar = nullptr;
    UnicodeString Icon;
};

TEST(ToolControls, IconsAreRescaledToTheScaledSize)
{
    for (float ppi : {96.0f, 144.0f}) {
        SCOPED_TRACE(ppi);
        TToolCase c(ppi);
        // At 144 ppi the scale is 144 / 96 = 1.5, so the icon size 16 becomes 24 and the default
        // width 24 becomes 36. The 32 pixel source matches neither size, so the picture must
        // really be rescaled.
        auto* button = static_cast<TFrameButton*>(
            CreateToolButton(*c.Bar, c.Host->CreateChildFrame(), c.Icon + u",16"));
        TFrameImage* image = c.IconOf(button->GetCaption());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), ppi == 96 ? 16 : 24);
        // The gap is built together with the icon but shown only once there is text beside it.
        TFrameControl* gap = button->GetCaption()->FindControl(u"spacer", false);
        ASSERT_TRUE(gap);
        EXPECT_FALSE(gap->GetVisible()) << "no text yet: no gap";
        EXPECT_EQ(button->Width(), ppi == 96 ? 24 : 36) << "the default width, scaled";
    }
}

TEST(ToolControls, DefinitionsWithoutIconsAndFittedWidths)
{
    TToolCase c;
    int hooked = 0;
    c.Bar->OnLoadIcon = [&](const UnicodeString& name, int32_t) -> TRef<TImage> {
        ++hooked;
        return name == u"known" ? LoadImageFromFile(c.Icon) : TRef<TImage>();
    };
    // The empty first field means no icon is wanted, so neither a picture nor its gap is made.
    auto* plain = static_cast<TFrameButton*>(
        CreateToolButton(*c.Bar, c.Host->CreateChildFrame(), u",16,30"));
    EXPECT_EQ(c.IconOf(plain->GetCaption()), nullptr);
    EXPECT_EQ(plain->GetCaption()->FindControl(u"spacer", false), nullptr);
    EXPECT_EQ(hooked, 0) << "an empty name asks nobody";
    auto* speed = static_cast<TFrameSpeedButton*>(
        CreateToolSpeedButton(*c.Bar, c.Host->CreateChildFrame(), u"known,16,-1,1"));
    EXPECT_TRUE(c.IconOf(speed->GetCaption()));
    EXPECT_EQ(speed->Width(), speed->GetPreferredWidth()) << "fitted to its content";
    // The hook has no such picture and the size is not a number, yet the button is still made and
    // fitted to its content.
    auto* missing = static_cast<TFrameButton*>(
        CreateToolButton(*c.Bar, c.Host->CreateChildFrame(), u"nowhere.png,x,-1"));
    EXPECT_EQ(c.IconOf(missing->GetCaption()), nullptr) << "no picture: no icon";
    EXPECT_EQ(missing->Width(), missing->GetPreferredWidth());
    c.Bar->OnLoadIcon = nullptr;

    // A label's definition is just its width.
    TFrameControl* label = CreateLabelItem(*c.Bar, c.Host->CreateChildFrame(), u"70");
    EXPECT_EQ(label->Width(), 70);
}

TEST(ToolControls, ItemsMadeBeforeTheIconCallBackGetTheirIconsAfter)
{
    TToolCase c;
    const UnicodeString definition = u"known,16";
    // The item is built while OnLoadIcon is unset, so its name leads to no picture. LoadToolIcons
    // later gets the definition back by the item's id and asks the hook.
    c.Bar->AddItemFromFactory(
        0,
        [&](TToolBarHelper& h, TDrawFrame* f, const void*) {
            return CreateToolSpeedButton(h, f, definition);
        },
        u"early", nullptr);
    auto* button = static_cast<TFrameSpeedButton*>(c.Bar->GetItemControl(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(c.IconOf(button->GetCaption()), nullptr) << "no call-back yet: no icon";
    int asked = 0;
    c.Bar->OnLoadIcon = [&](const UnicodeString& name, int32_t) -> TRef<TImage> {
        ++asked;
        return name == u"known" ? LoadImageFromFile(c.Icon) : TRef<TImage>();
    };
    const auto definitionOf = [&](const UnicodeString& id) {
        return id == u"early" ? definition : UnicodeString();
    };
    LoadToolIcons(*c.Bar, definitionOf);
    EXPECT_TRUE(c.IconOf(button->GetCaption()));
    EXPECT_EQ(asked, 1);
    // An item that already has its icon is passed over, so the call can be repeated and asked
    // stays at 1.
    LoadToolIcons(*c.Bar, definitionOf);
    EXPECT_EQ(asked, 1) << "an item that shows its icon keeps it";
}

TEST(ToolControls, CaptionsShowTheGapAndClicksReachTheBar)
{
    TToolCase c;
    const int32_t index = c.Bar->AddItemFromFactory(
        0,
        [&](TToolBarHelper& h, TDrawFrame* f, const void*) {
            return CreateToolButton(h, f, c.Icon + u",16,24");
        },
        u"open", nullptr);
    ASSERT_EQ(index, 0);
    // The item's id arrives as the key, and the text written through the reference becomes the
    // caption; that text in turn makes the gap visible.
    c.Bar->OnTranslate = [](UnicodeString& text, const UnicodeString& key,
                            const UnicodeString&) { text = key == u"open" ? u"Open" : u""; };
    c.Bar->UpdateCaptions();
    auto* button = static_cast<TFrameButton*>(c.Bar->GetItemControl(0));
    EXPECT_EQ(button->GetCaption()->GetText(), u"Open");
    EXPECT_TRUE(button->GetCaption()->FindControl(u"spacer", false)->GetVisible());
    int clicks = 0;
    // Adds only clicks reported for index 0, so a wrong index fails the test just as a missing
    // click does.
    c.Bar->OnClick = [&](TToolBarHelper&, int32_t i) { clicks += i == 0; };
    button->Click();
    EXPECT_EQ(clicks, 1) << "the maker subscribed the bar to the button's clicks";
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(ToolControls, TheCommentFieldFollowsItsLabelAndReportsChanges)
{
    test::TFixedTree t;
    TFramePanel* host = CreateFramePanel(t.Root->CreateChildFrame(), u"bottom");
    host->SetBoundsRect({0, 0, 400, 40});
    auto store = New<TToolBarStore>(nullptr);
    auto items = New<TToolControlHelper>(nullptr);
    // Joins the two halves: the store handles layouts and captions, the helper picks the maker for
    // an id on a bar.
    store->ItemFactory = [&items](const UnicodeString& id, const UnicodeString& bar,
                                  UnicodeString& extra) { return items->CreateItem(id, bar, extra); };
    TToolBarHelper* bar = store->AddToolBar(u"bottom-left", host, 0, 0);
    auto doc = New<TIniFile>();
    TIniList::WriteString(doc->ForceSection(u"L"), u"item1", u"textcomment,1");
    store->LoadToolBar(u"bottom-left", TIniFile::FindSection(doc.Get(), u"L"), u"item");
    auto* comment = dynamic_cast<TFrameToolComment*>(store->FindItem(u"textcomment"));
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Edit->Width(), 120);
    ASSERT_TRUE(store->SetItemCaption(u"textcomment", u"Comment:"));
    UnicodeString caption;
    store->GetItemCaption(caption, u"textcomment");
    EXPECT_EQ(caption, u"Comment:");
    // With a label 50 wide, for example, the edit starts at 60, and the preferred width checked
    // next is 120 + 10 + 50 = 180.
    EXPECT_EQ(comment->Edit->GetPosition().X, comment->Label->Width() + 10) << "label, gap, edit";
    EXPECT_EQ(comment->GetPreferredWidth(), 120 + 10 + comment->Label->GetPreferredWidth());

    struct TChangeCounter : TEventHandler {
        int Changes = 0;
        void HandleEvent(TRefObject*, int32_t code, void*) override { Changes += code == fcChange; }
    };
    auto counter = New<TChangeCounter>();
    // Listens on the bar, not on the edit, so a count proves that the change was passed on.
    bar->GetEvents()->Add(fcChange, counter.Get());
    EXPECT_EQ(store->SetCommentText(u"textcomment", u"a note"), comment);
    EXPECT_EQ(comment->Edit->GetText(), u"a note");
    // Kept for comparison instead of a fixed number: the test asks for at least one report of the
    // first change and for none after the second call.
    const int after = counter->Changes;
    store->SetCommentText(u"textcomment", u"a note");
    EXPECT_EQ(counter->Changes, after) << "the same text is not set again";
    EXPECT_GE(after, 1) << "a text change reaches the bar's listeners";
}

}  // namespace
}  // namespace kov
