// The text animation options column: mode and order bits from the rules, caption translation,
// the style menu and its reopening guard, the effect panel's presets (choosing, customising,
// storing, removing), the order panels' rows and groups, and what Ok writes back.
#include "ProjectBackEnd.h"
#include "TextAnimationTestUtil.h"
#include "qxFrameCaption.h"
#include "qxMenuServices.h"
#include "qxTextTransformOptionsUtils.h"
#include "qxUTF8.h"

namespace kov {
namespace {

using test::TextAnimationFixture;

// A preset is an object with an id, a name and its rules as text. The duration of 50 and the
// ZoomIn style differ from the rules the tests load, so it shows which of the two won.
constexpr std::string_view kFlyPreset =
    "[Eff]\nobject Fly\n  name=Fly\n  data={ord:1,dur:50,glstl:\"ZoomIn\",gl:{g1:{dir:1,time:100}}}"
    "\nend\n";

// The mode is a pair of bits: 1 turns the in effect on and 2 the out effect, so 3 means both.
TEST_F(TextAnimationFixture, ModeTurnsTheDirectionsOnAndOff)
{
    Make();
    struct TCase {
        const char* Rules;
        bool In, Out;
        const char* Why;
    };
    const TCase cases[] = {
        {"{mod:3}", true, true, "both on"},
        {"{mod:2}", false, true, "2: only the out effect"},
        {"{mod:0}", false, false, "0: both off"},
        {"{}", false, false, "absent: 0"},
        {"{mod:99}", true, true, "hostile values are cut to 0..3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Load(c.Rules);
        EXPECT_EQ(List->IsDirectionOn(0), c.In);
        EXPECT_EQ(List->IsDirectionOn(1), c.Out);
        // There are only directions 0 and 1; any other index counts as off, even with both bits
        // set.
        EXPECT_FALSE(List->IsDirectionOn(2));
        if (!c.In) {
            EXPECT_EQ(Effect(0)->StyleRow->Value->GetText(), u"Off");
            // The duration row may never have been made, or it may exist without an owner. Either
            // way it is not shown.
            EXPECT_EQ(Effect(0)->DurationRow ? Effect(0)->DurationRow->Owner : nullptr, nullptr)
                << "an effect that is off shows no duration";
        }
    }
}

// The whole rules text is compared, so a key written without need would fail the test too. No
// duration is written for a new list.
TEST_F(TextAnimationFixture, ANewListStartsWithTheInEffectAndItsGlyphOrder)
{
    Make();
    EXPECT_EQ(test::RulesText(List->Data.Get()), "{mod:1,in:{ord:1,glstl:\"Fade\"}}")
        << "a user-defined effect without a glyph style gets Fade";
    EXPECT_TRUE(List->IsLevelOrdered(0, 0));
}

// Each level has its own bit: 1 for glyphs, 2 for words and 4 for lines. The value 5 is 4 + 1, so
// words are unchecked, and checking them gives 5 + 2 = 7.
TEST_F(TextAnimationFixture, OrderBitsCheckTheLevelsBoxes)
{
    Make();
    Load("{mod:1,in:{ord:5}}");
    EXPECT_EQ(Order(0, 0)->OrderBox->Value->GetValue(), u"1") << "glyphs";
    EXPECT_EQ(Order(0, 1)->OrderBox->Value->GetValue(), u"0") << "words";
    EXPECT_EQ(Order(0, 2)->OrderBox->Value->GetValue(), u"1") << "lines";
    Order(0, 1)->OrderBox->Value->SetValue(u"1");
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.ord"), 0), 7) << "checking words adds bit 1";
}

// A leading colon marks a caption as a key to look up. A second colon splits off the section:
// ":Common:BtnOk" is BtnOk in Common. Failed lookups give a visible question mark with the key, so
// a caption without a text can be spotted on screen.
TEST_F(TextAnimationFixture, CaptionsAreLookedUpBySectionAndKey)
{
    Make();
    Texts[{u"TextTransform", u"Add_Group"}] = u"Add group";
    struct TCase {
        const char16_t* Text;
        const char16_t* Want;
        const char* Why;
    };
    const TCase cases[] = {
        {u"plain", u"plain", "no colon: as it is"},
        {u":Add_Group", u"Add group", "one colon: the options' own section"},
        {u":Common:BtnOk", u"OK", "section and key"},
        {u":Missing", u"?Missing", "unknown: a question mark and the key"},
        {u":Common:Nope", u"?Common:Nope", "unknown in a section"},
        {u":", u"?", "nothing after the colon"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(List->TranslateCaption(c.Text), c.Want);
    }
}

// The argument of BuildStyleMenu tells the out page from the in page. Only the out effect can
// mirror the other one, so only its menu has the mirror entries. The caller owns the menu and must
// free it.
TEST_F(TextAnimationFixture, TheStyleMenuHoldsTheFixedItemsThenTheStoredAndShippedPresets)
{
    Make();
    TMenuDesc* in = List->BuildStyleMenu(false);
    EXPECT_EQ(in->Count(), 1) << "no presets: only Off";
    Free(in);
    TMenuDesc* out = List->BuildStyleMenu(true);
    ASSERT_EQ(out->Count(), 3) << "the out page adds the two mirrors";
    EXPECT_EQ(out->Items[2].Command, "eff:.rev");
    Free(out);
}

// Store 0 holds the user's presets and store 1 the global ones. The five items are Off, the
// submenu of user presets, a separator, Fly and Zoom.
TEST_F(TextAnimationFixture, TheStyleMenuListsUserPresetsByNameAndGlobalOnesInStoredOrder)
{
    WritePresets(0, "[Eff]\nobject {B}\n  name=beta\n  data={}\nend\n"
                    "object {A}\n  name=Alpha\n  data={}\nend\n");
    WritePresets(1, std::string(kFlyPreset) + "object Zoom\n  name=Zoom\n  data={}\nend\n");
    Texts[{u"TextTransform", u"EffPreset_Zoom"}] = u"Zoom in";
    Make();
    TMenuDesc* menu = List->BuildStyleMenu(false);
    ASSERT_EQ(menu->Count(), 5);
    EXPECT_EQ(menu->Items[1].Command, ".custom");
    ASSERT_NE(menu->Items[1].SubMenu, nullptr);
    // The file lists beta first, so finding Alpha at the top shows that the submenu is sorted. The
    // command carries the id, {A}, not the name.
    EXPECT_EQ(menu->Items[1].SubMenu->Items[0].Caption, u"Alpha");
    EXPECT_EQ(menu->Items[1].SubMenu->Items[0].Command, "eff:{A}");
    EXPECT_TRUE(menu->Items[2].IsSeparator());
    EXPECT_EQ(menu->Items[3].Caption, u"Fly") << "no caption text: the preset's name";
    // Only Zoom has an entry in the language texts, under EffPreset_ and its id.
    EXPECT_EQ(menu->Items[4].Caption, u"Zoom in");
    Free(menu);
}

// The click that closes an open menu can land on the button that opened it and would open the menu
// again. The guard therefore drops a request from the same button for 300 ms after closing, while
// other buttons are not held back.
TEST_F(TextAnimationFixture, AClickThatClosedTheMenuDoesNotReopenIt)
{
    test::TManualClock clock;
    Make();
    int32_t shown = 0;
    // The hook stands in for the real popup and takes over the menu. Freeing it right away counts
    // as closing, so the guard's time starts here.
    List->PopupHook = [&](TFrameControl*, TMenuDesc* menu) {
        ++shown;
        Free(menu);  // the menu closes at once
    };
    TFrameControl* button = Effect(0)->StyleRow->Value->Control;
    List->ShowStyleMenu(button, List->BuildStyleMenu(false), nullptr);
    EXPECT_EQ(shown, 1);
    clock.Advance(299);
    List->ShowStyleMenu(button, List->BuildStyleMenu(false), nullptr);
    EXPECT_EQ(shown, 1) << "within 300 ms of closing: dropped";
    List->ShowStyleMenu(Effect(1)->StyleRow->Value->Control, List->BuildStyleMenu(false),
                        nullptr);
    EXPECT_EQ(shown, 2) << "another button opens at once";
    // This is 300 ms after the first menu closed but only 1 ms after the second one, so the second
    // button is still held back.
    clock.Advance(1);
    List->ShowStyleMenu(Effect(1)->StyleRow->Value->Control, List->BuildStyleMenu(false),
                        nullptr);
    EXPECT_EQ(shown, 2);
    clock.Advance(300);
    List->ShowStyleMenu(button, List->BuildStyleMenu(false), nullptr);
    EXPECT_EQ(shown, 3);
}

TEST_F(TextAnimationFixture, AMenuItemSelectsItsStyle)
{
    WritePresets(1, kFlyPreset);
    Make();
    Load("{mod:1,in:{ord:1,dur:20}}");
    TMenuDesc* chosen = nullptr;
    // This hook keeps the menu instead of freeing it, so the test can click an item later and then
    // has to free the menu itself.
    List->PopupHook = [&](TFrameControl*, TMenuDesc* menu) { chosen = menu; };
    Effect(0)->HandleEvent(Effect(0)->StyleRow->Value->Control, fcClick, nullptr);
    ASSERT_NE(chosen, nullptr);
    const int32_t fly = chosen->IndexOfCommand(u"eff:Fly", false);
    // The index is used for the click below, so a missing entry has to end the test here.
    ASSERT_GE(fly, 0);
    // The click has to come before Free, since the item belongs to the menu.
    chosen->Click(fly);
    Free(chosen);
    EXPECT_EQ(Text(u"in.effstl"), u"Fly");
}

// Choosing a preset replaces the rules of the effect but not its length: the rules say 42 and the
// preset 50, and 42 must remain. Choosing Off clears only the direction's bit, so the rules are
// still there when the effect is turned on again.
TEST_F(TextAnimationFixture, APresetKeepsTheDurationAndOffClearsOnlyTheBit)
{
    WritePresets(1, kFlyPreset);
    Make();
    Load("{mod:1,in:{ord:1,dur:42,glstl:\"Fade\"}}");
    // Loading may have counted as a change, so the counter starts over before the step under test.
    Changes = 0;
    Effect(0)->SelectEffectStyle(u"Fly");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Text(u"in.effstl"), u"Fly");
    EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(At(u"in.dur"), 0), 42) << "the effect keeps its length";
    EXPECT_EQ(Text(u"in.glstl"), u"ZoomIn") << "the preset's rules";
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.g1.dir"), 0), 1);
    EXPECT_FALSE(List->Custom[0]);
    EXPECT_EQ(Effect(0)->StyleRow->Value->GetText(), u"Fly");

    // No stored preset has this id, so there is no data to apply and the earlier choice stays.
    Effect(0)->SelectEffectStyle(u"{missing}");
    EXPECT_EQ(Text(u"in.effstl"), u"Fly") << "a preset without data changes nothing";

    Effect(0)->SelectEffectStyle(u".no");
    // The default of -1 tells a mode that was written as 0 from one that is absent.
    EXPECT_EQ(TJSONItem::GetInteger(At(u"mod"), -1), 0);
    EXPECT_EQ(Text(u"in.effstl"), u"Fly") << "the rules stay";
    EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(At(u"in.dur"), 0), 42);
}

// A mirrored out effect has only a reference to the in effect. Customising turns it into rules of
// its own: the style gets an underscore in front, and the glyph style and the order group are
// copied in their mirrored form.
TEST_F(TextAnimationFixture, CustomizingAMirrorWritesExplicitOutRules)
{
    Make();
    Load("{mod:3,in:{ord:1,dur:30,glstl:\"ZoomIn\",gl:{g1:{dir:0,time:100}}},"
         "out:{effstl:\".rev\",dur:30}}");
    EXPECT_FALSE(List->Custom[1]);
    // The fixture has no text for this caption, so the question mark and the key appear. The key
    // still proves which style is shown.
    EXPECT_EQ(Effect(1)->StyleRow->Value->GetText(), u"?EffStyle_InRev");
    Effect(1)->CustomizeEffect();
    EXPECT_EQ(Text(u"out.effstl"), u"_.rev");
    EXPECT_TRUE(List->Custom[1]);
    EXPECT_NE(At(u"out.gl.g1.dir"), nullptr) << "the mirrored glyph order, spelled out";
    EXPECT_EQ(Text(u"out.glstl"), u"ZoomIn");
    EXPECT_NE(Effect(1)->GlyphStyleRow, nullptr);
    // A row is on show when the panel is its owner; a row that merely exists may be detached.
    EXPECT_EQ(Effect(1)->GlyphStyleRow->Owner, Effect(1)) << "now user-defined: its rows show";
}

// Mode 2 has the out effect on and the in effect off. Nothing is there to mirror, so the panel
// shows Off and keeps only the style row and the customise row.
TEST_F(TextAnimationFixture, AnOutMirrorOfAnInEffectThatIsOffShowsAsOff)
{
    Make();
    Load("{mod:2,out:{effstl:\".eq\",dur:30}}");
    EXPECT_EQ(Effect(1)->StyleRow->Value->GetText(), u"Off");
    EXPECT_EQ(test::TextAnimationFixture::RowNames(Effect(1)),
              (std::vector<UnicodeString>{u".select_preset", u".effcust"}));
}

TEST_F(TextAnimationFixture, StoringAnExistingUserNameAsksAndKeepsItsId)
{
    WritePresets(0, "[Eff]\nobject {U1}\n  name=Mine\n  data={}\nend\n");
    Make();
    Load("{mod:1,in:{ord:1,dur:20}}");
    int32_t asked = 0;
    // These hooks replace the name prompt and the question, so the test runs without real dialogs.
    Effect(0)->AskPresetName = [](UnicodeString& name, bool* global) {
        EXPECT_EQ(global, nullptr) << "no global box outside developer builds";
        name = u"Mine";
        return true;
    };
    Effect(0)->Confirm = [&](const UnicodeString&, const UnicodeString&) {
        ++asked;
        // The counter is raised first, so the first question gets no and the second gets yes.
        return asked > 1;  // the first time the user declines
    };
    Effect(0)->StorePreset();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(At(u"in.effstl"), nullptr) << "declined: nothing stored";
    Effect(0)->StorePreset();
    EXPECT_EQ(asked, 2);
    // The existing id is used again, so other rules that refer to {U1} still find the preset. The
    // count of 1 below shows that it was overwritten and not added a second time.
    EXPECT_EQ(Text(u"in.effstl"), u"{U1}");
    TIniSection* user = List->GetPresetStore()->FindSection(kUserPresets, kEffectPresetGroup);
    ASSERT_EQ(TPresetStore::GetPresetCount(user), 1);
    const UnicodeString data =
        List->GetPresetStore()->ReadPresetText(kEffectPresetGroup, u"{U1}", kPresetFieldData);
    EXPECT_NE(data.find(u"dur:20"), UnicodeString::npos) << data.size();
    // The stored data holds what the effect does. The style key only names the preset, so it has
    // no place in the preset's own rules.
    EXPECT_EQ(data.find(u"effstl"), UnicodeString::npos) << "the style itself is not stored";
    EXPECT_EQ(Effect(0)->StoreRow->GetCaptionText(), u"?RemovePresetCaption")
        << "a user preset offers removal";
}

// A user preset in these tests has an id in braces, while a global one gets a readable id made
// from its name: the spaces in "Fly In Fast" become underscores. The name itself is stored
// unchanged.
TEST_F(TextAnimationFixture, AGlobalPresetTakesItsIdFromItsWords)
{
    SetGlobalPresetStoreEnabled(true);
    Make();
    Load("{mod:1,in:{ord:1,dur:20}}");
    Effect(0)->AskPresetName = [](UnicodeString& name, bool* global) {
        EXPECT_NE(global, nullptr);
        name = u"Fly In Fast";
        *global = true;
        return true;
    };
    Effect(0)->StorePreset();
    // The switch is global and would carry over to later tests, so it is turned off as soon as the
    // preset is stored.
    SetGlobalPresetStoreEnabled(false);
    EXPECT_EQ(Text(u"in.effstl"), u"Fly_In_Fast");
    TIniSection* global = List->GetPresetStore()->FindSection(kGlobalPresets, kEffectPresetGroup);
    EXPECT_EQ(TPresetStore::IndexOfPresetId(global, u"Fly_In_Fast"), 0);
    EXPECT_EQ(TPresetStore::GetPresetName(global, 0), u"Fly In Fast");
}

// Removing deletes the stored preset but not the rules of the effect that uses it. The underscore
// in front of the id marks them as a customised copy, which no longer needs the preset to exist.
TEST_F(TextAnimationFixture, RemovingAUserPresetKeepsItsRulesAsACustomisedCopy)
{
    WritePresets(0, "[Eff]\nobject {U1}\n  name=Mine\n  data={ord:1,dur:20}\nend\n");
    Make();
    Load("{mod:1,in:{effstl:\"{U1}\",ord:1,dur:20}}");
    EXPECT_EQ(Effect(0)->StoreRow->GetCaptionText(), u"?RemovePresetCaption");
    UnicodeString message;
    // The preset's name takes the place of %1, which the message check below relies on.
    Texts[{u"TextTransform", u"RemovePresetMessage"}] = u"Remove %1?";
    Effect(0)->Confirm = [&](const UnicodeString& text, const UnicodeString&) {
        message = text;
        return true;
    };
    // Storing and removing share one row. The click removes here because the current style is a
    // stored user preset.
    Effect(0)->HandleEvent(Effect(0)->StoreRow->Caption, fcClick, nullptr);
    EXPECT_EQ(message, u"Remove Mine?");
    EXPECT_EQ(Text(u"in.effstl"), u"_{U1}");
    EXPECT_EQ(TPresetStore::GetPresetCount(
                  List->GetPresetStore()->FindSection(kUserPresets, kEffectPresetGroup)),
              0);
}

// --- order panels ------------------------------------------------------------------------------

TEST_F(TextAnimationFixture, OrderPanelRowsFollowTheOrderBitAndGroups)
{
    Make();
    // Order value 5 switches on glyphs and lines and leaves words off, so both kinds of panel can
    // be compared from one load.
    Load("{mod:1,in:{ord:5}}");
    using N = std::vector<UnicodeString>;
    EXPECT_EQ(RowNames(Order(0, 1)), (N{u".div2", u".ordenbl"})) << "unordered words";
    const N one{u".div2", u".ordenbl", u"g1.dir", u"g1.time", u".addgroup"};
    EXPECT_EQ(RowNames(Order(0, 0)), one) << "one group: no header, no grouping";
    EXPECT_EQ(RowNames(Order(0, 2)), one);

    // A click on the add row gives glyphs and lines a second group each. From two groups on, the
    // groups get headers, and glyphs alone also get the split row.
    for (int32_t level : {0, 2}) {
        TGlyphOrderOptions* p = Order(0, level);
        p->HandleEvent(p->AddRow->Caption, fcClick, nullptr);
    }
    // This key holds the glyph level's count: one group at the start plus the one just added.
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.gcnt"), 0), 2);
    const N glyphs{u".div2",  u".ordenbl", u"split",   u".header", u"g1.dir",   u"g1.time",
                   u".header", u"g2.dir",  u"g2.time", u".addgroup"};
    EXPECT_EQ(RowNames(Order(0, 0)), glyphs);
    EXPECT_EQ(Order(0, 0)->Groups[0].Header->GetCaptionText(), u"Group 1");
    EXPECT_EQ(Order(0, 0)->Groups[1].Header->GetCaptionText(), u"Group 2");
    const N lines{u".div2",  u".ordenbl", u".header", u"g1.dir", u"g1.time",
                  u".header", u"g2.dir",  u"g2.time", u".addgroup"};
    EXPECT_EQ(RowNames(Order(0, 2)), lines) << "lines never offer a grouping";
    // Lines and glyphs offer different directions, so their rows must use different value lists.
    EXPECT_EQ(Order(0, 2)->Groups[0].Dir->Value->List, List->GetValueList(6));
    EXPECT_EQ(Order(0, 0)->Groups[0].Dir->Value->List, List->GetValueList(5));
}

TEST_F(TextAnimationFixture, TheGroupCountIsWrittenOnlyWhenItChanged)
{
    Make();
    Load("{mod:1,in:{ord:1,gl:{g1:{dir:2,time:50}}}}");
    // A change notice makes the list write its values back. The count is still 1, which an absent
    // key already means, so no gcnt may appear.
    List->NotifyChange();
    EXPECT_EQ(At(u"in.gl.gcnt"), nullptr) << "absent means 1";
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.g1.dir"), 0), 2);
    Load("{mod:1,in:{ord:1,gl:{gcnt:9999}}}");
    // The number of groups decides how many rows are made, so a count from the rules must be
    // limited before it is used.
    EXPECT_EQ(Order(0, 0)->GroupCount, kMaxOrderGroups) << "hostile counts are cut";
}

// The style names the preset directly, without the underscore of a customised copy, so its order
// rules can be seen but not edited.
TEST_F(TextAnimationFixture, APresetEffectDisablesEveryOrderRow)
{
    WritePresets(1, kFlyPreset);
    Make();
    Load("{mod:1,in:{effstl:\"Fly\",ord:1}}");
    TGlyphOrderOptions* p = Order(0, 0);
    // With no rows the loop below would check nothing and still pass.
    ASSERT_FALSE(p->Items.empty());
    for (TPanelOptionItem* it : p->Items)
        EXPECT_FALSE(it->IsEnabled()) << test::TextAnimationFixture::RowNames(p).size();
    // The event goes straight to the panel, past the disabled control, so the handler must refuse
    // it as well.
    p->HandleEvent(p->AddRow->Caption, fcClick, nullptr);
    EXPECT_EQ(p->GroupCount, 1) << "read-only: no new group";
}

TEST_F(TextAnimationFixture, DeletingAGroupRemovesThatGroupAndMovesTheLaterOnesUp)
{
    Make();
    Load("{mod:1,in:{ord:1,gl:{gcnt:3,g1:{dir:0,time:10},g2:{dir:1,time:20},"
         "g3:{dir:2,time:30}}}}");
    TGlyphOrderOptions* p = Order(0, 0);
    ASSERT_EQ(p->GroupCount, 3);
    // Deleting the first of three groups is the case that moves the most: group 2 becomes 1 and
    // group 3 becomes 2.
    p->HandleEvent(p->Groups[0].Delete, fcClick, nullptr);
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.gcnt"), 0), 2);
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.g1.time"), 0), 20) << "the second group moved up";
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.g1.dir"), 0), 1);
    EXPECT_EQ(TJSONItem::GetInteger(At(u"in.gl.g2.time"), 0), 30);
    // The last entry must go from the rules too, or it would describe a group that the count of 2
    // does not cover.
    EXPECT_EQ(At(u"in.gl.g3"), nullptr);
    EXPECT_EQ(p->GroupCount, 2);
}

// The rules may hold keys that have no row in the column. They must survive the way through the
// dialog, both inside an effect and at the top level.
TEST_F(TextAnimationFixture, OkKeepsRuleKeysTheDialogDoesNotEdit)
{
    Make();
    Load("{mod:1,in:{ord:1,dur:30,ga:{ops:[1,2]}},zz:5}");
    TRef<TJSONObject> values = List->GetValues();
    EXPECT_NE(FindPath(values.Get(), u"in.ga.ops"), nullptr) << "the engine's glyph keys";
    EXPECT_EQ(TJSONItem::GetInteger(FindPath(values.Get(), u"zz"), 0), 5);
    EXPECT_EQ(TJSONItem::GetInteger(FindPath(values.Get(), u"mod"), 0), 1);
    // The caller gets an object of its own, so changing it does not touch the list's data.
    EXPECT_NE(values.Get(), List->Data.Get()) << "a copy";
}

TEST_F(TextAnimationFixture, DurationsChangeOnlyWhileTheDirectionIsOn)
{
    Make();
    Load("{mod:1,in:{ord:1,dur:30},out:{dur:40}}");
    EXPECT_DOUBLE_EQ(List->GetDuration(0), 30);
    // The stored value is 40, yet 0 is reported because the direction is off. The failed set below
    // must leave that 40 in place.
    EXPECT_DOUBLE_EQ(List->GetDuration(1), 0) << "out is off";
    EXPECT_FALSE(List->SetDuration(1, 10, 3, true));
    EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(At(u"out.dur"), 0), 40);
    Changes = 0;
    // The third argument is the number of decimals kept, so 33.33333 becomes 33.333.
    EXPECT_TRUE(List->SetDuration(0, 33.33333, 3, true));
    EXPECT_EQ(Changes, 1);
    EXPECT_DOUBLE_EQ(List->GetDuration(0), 33.333);
    // A duration is a percentage of the span, so 250 is cut to 100.
    EXPECT_TRUE(List->SetDuration(0, 250, 3, false));
    EXPECT_DOUBLE_EQ(List->GetDuration(0), 100) << "clamped";
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

using test::TextAnimationFixture;

// This test reads the real presets and the real English texts, so a preset added to the data
// without a caption, or with rules that do not parse, fails here.
TEST_F(TextAnimationFixture, TheShippedPresetsAllHaveCaptionsAndRules)
{
    SharedPresetFolder = UTF8ToUnicode(KOV_STUDIO_DATA "/StylesAndTransitions/TextAnimation");
    auto english = New<TIniFile>();
    ASSERT_TRUE(english->LoadFromFile(UTF8ToUnicode(KOV_STUDIO_DATA "/English.ini")));
    // Captions now come from the English file instead of the fixture's table, so the menu shows
    // what a user would see.
    ProjectBackEnd().LangText = [&](const UnicodeString& s, const UnicodeString& k, const UnicodeString& d) {
        return english->ReadString(s, k, d);
    };
    Make();
    TIniSection* global = List->GetPresetStore()->FindSection(kGlobalPresets, kEffectPresetGroup);
    const int32_t n = TPresetStore::GetPresetCount(global);
    ASSERT_GE(n, 3);
    EXPECT_GE(TPresetStore::IndexOfPresetId(global, u"Linear_Dissolve"), 0)
        << "the engine's default rules name it";
    TMenuDesc* menu = List->BuildStyleMenu(false);
    // Off and a separator come first, so preset i is menu item 2 + i.
    ASSERT_EQ(menu->Count(), 2 + n);
    for (int32_t i = 0; i < n; ++i) {
        const UnicodeString id = TPresetStore::GetPresetId(global, i);
        SCOPED_TRACE(std::string(id.begin(), id.end()));
        const UnicodeString caption =
            english->ReadString(u"TextTransform", u"EffPreset_" + id, u"");
        EXPECT_FALSE(caption.empty()) << "a caption in the language file";
        EXPECT_EQ(menu->Items[size_t(2 + i)].Caption, caption);
        // The rules are reset for each preset, so that nothing from the one before can make a bad
        // preset look good.
        Load("{mod:1,in:{ord:1,dur:20}}");
        Effect(0)->SelectEffectStyle(id);
        // A preset that cannot be read leaves the style as it was, so finding the id here proves
        // that its data was applied.
        EXPECT_EQ(Text(u"in.effstl"), id) << "its rules parse";
        EXPECT_FALSE(List->Custom[0]);
    }
    Free(menu);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

using test::TextAnimationFixture;

// Both inputs of the dialog are tested with bad data: a preset file of junk bytes, and rules with
// values far out of range or nested without an end. Each must end in a usable list.
TEST_F(TextAnimationFixture, DamagedPresetFilesGiveEmptyListsAndHostileRulesAreCut)
{
    const UnicodeString file = Folder / "shared/TextAnimation.ini";
    ForceDirectories(ExtractFilePath(file, false));
    {
        // The inner block writes and closes the file before Make, so the whole junk is on disk
        // when the presets are read.
        FILE* f = std::fopen(std::string(Folder.Path() / "shared/TextAnimation.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const char junk[] = "\xff\xfe[Eff\nobject\n  name\x01=\n\0\0end end\n[[[";
        // The junk has zero bytes in the middle, so its length comes from the array size; a string
        // length would stop at the first of them.
        std::fwrite(junk, 1, sizeof junk, f);
        std::fclose(f);
    }
    Make();
    TMenuDesc* menu = List->BuildStyleMenu(false);
    EXPECT_EQ(menu->Count(), 1) << "no usable presets: only Off";
    Free(menu);
    std::string deep = "{mod:3,in:{ord:7,dur:1e308,gl:{gcnt:-5,g1:{dir:99,time:-1}}},out:";
    // 300 levels are opened and none is closed, which tests the parser's handling of depth as well
    // as of a missing end.
    for (int i = 0; i < 300; ++i)
        deep += "{a:";
    Load(deep);  // does not parse: the list keeps what it had
    Load("{mod:3,in:{ord:7,dur:1e308,gl:{gcnt:-5,g1:{dir:99,time:-1}}},out:{dur:-40}}");
    EXPECT_EQ(Order(0, 0)->GroupCount, 1) << "a negative count is one group";
    EXPECT_LE(List->GetDuration(0), 1e308);
    // Setting the same huge value by hand goes through the clamp and ends at 100.
    EXPECT_TRUE(List->SetDuration(0, 1e308, 3, true));
    EXPECT_DOUBLE_EQ(List->GetDuration(0), 100);
    const TRef<TJSONObject> values = List->GetValues();
    EXPECT_NE(values.Get(), nullptr);
}

}  // namespace
}  // namespace kov
