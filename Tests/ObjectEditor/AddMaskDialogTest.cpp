// The add-mask dialog without a display: the name its rows make, the rows of each kind, the
// linked size, the zero check, the mode switch, Cancel and the preview's regeneration.
#include "qxKovAddMaskDialog.h"

#include "ControlLibTestUtil.h"
#include "ObjectsTestSupport.h"
#include "ProjectTestSupport.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxUTF8.h"
#include <string>

namespace kov::test {
namespace {

// The tests drive the add-mask dialog by setting the text of its rows and reading back the preset
// name that its options format to. Each world builds one dialog in a fixed tree, starts it and
// then loads a name, so a test begins from either the defaults of the given purpose or the preset
// it names. The purpose picks the mask family, and with it the default kind and values. Some tests
// also call the free functions that classify names, choose the purpose and hand the result to the
// caller.
struct TMaskDialogWorld {
    TProgramEnv Env;
    TFixedTree Ui;
    TAddMaskComponent* Dialog = nullptr;

    explicit TMaskDialogWorld(int32_t purpose = kamOpacity, const UnicodeString& name = {})
    {
        Ui.Root->SetSize(380, 473);
        Dialog = new TAddMaskComponent(Ui.Root.Get(), false, purpose);
        Free(Dialog);  // the tree holds it
        Dialog->Start(true, false);
        Dialog->LoadFromName(name);
    }
    UnicodeString Name() { return FormatPresetMaskName(Dialog->GetOptions()); }
};

TEST(AddMaskDialog, TheDefaultsMakeTheNineFieldsOfAnOpacityMask)
{
    TMaskDialogWorld w;
    // After the prefix come width, height and kind, then the values; here kind 1 with values 50
    // and 50.
    EXPECT_EQ(w.Name(), u"PresetedMask:1024:1024:1:50:50:0:0:0:0");
    TMaskDialogWorld d(kamDisplacement);
    EXPECT_EQ(d.Name(), u"PresetedMask:1024:1024:4:200:5:0:0:0:0") << "CircleWaves";
}

TEST(AddMaskDialog, SizesThatAreNoWholeNumberGiveTheirDefaults)
{
    struct {
        const char16_t* Text;
        int32_t Width;
        const char* Why;
    } const cases[] = {
        {u"", 1024, "emptied"},      {u"0", 1, "0: at least 1"},     {u"1", 1, "1 stays"},
        {u"abc", 1024, "no number"}, {u"300", 300, "a number"},     {u"2.5", 3, "the row rounds"},
        {u"1000000000", 1024, "huge: no bigger than the row allows"},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each text, so a fallback to 1024 cannot be mixed up with a value left
        // by the case before.
        TMaskDialogWorld w;
        w.Dialog->WidthRow->SetText(c.Text);
        EXPECT_EQ(w.Dialog->GetOptions().Width, c.Width) << c.Why;
    }
}

TEST(AddMaskDialog, ALinkedSizeCopiesEitherWay)
{
    TMaskDialogWorld w;
    w.Dialog->WidthRow->SetText(u"300");
    EXPECT_EQ(w.Dialog->HeightRow->GetText(), u"1024") << "not linked yet";
    w.Dialog->LinkRow->SetText(u"1");
    w.Dialog->WidthRow->SetText(u"300");
    EXPECT_EQ(w.Dialog->HeightRow->GetText(), u"300");
    w.Dialog->HeightRow->SetText(u"200");
    EXPECT_EQ(w.Dialog->WidthRow->GetText(), u"200");
}

TEST(AddMaskDialog, TheZeroCheckNeedsAnOffsetOtherThanZero)
{
    // The value after 10 and 5 is 0, so the check box starts disabled.
    TMaskDialogWorld w(kamDisplacement, u"PresetedMask:512:512:3:10:5:0:0:0:0");
    ASSERT_EQ(w.Dialog->GetKind(), kpmkWave);
    TFrameControl* check = w.Dialog->ZeroRow->GetEditor();
    EXPECT_FALSE(check->IsEnabled());
    // The order makes the box switch on, off, stay off and switch on again, so both directions are
    // covered.
    for (const char16_t* t : {u"5", u"0", u"x", u"12"}) {
        w.Dialog->Value3Row->SetText(t);
        // Looking at the first character is enough for these four texts only; "0.5" or "-5" would
        // need real parsing.
        const bool number = t[0] >= u'1' && t[0] <= u'9';
        EXPECT_EQ(check->IsEnabled(), number) << UnicodeToUTF8(t);
    }
}

TEST(AddMaskDialog, EachKindShowsItsRows)
{
    struct {
        uint8_t Kind;
        uint32_t Lines;
    } const cases[] = {
        {kpmkType1, 1u << 3 | 1u << 5},
        {kpmkType2, 1u << 3},
        {kpmkLens, 1u << 3},
        {kpmkWave, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7},
        {kpmkCircleWaves, 1u << 5 | 1u << 6},
        {kpmkPlasmaWaves, 1u << 3 | 1u << 5 | 1u << 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddMaskValueLines(c.Kind), c.Lines) << int(c.Kind);
        TMaskDialogWorld w(kamOpacity,
                           u"PresetedMask:64:64:" + IntToStr(c.Kind) + u":10:20:0:0:0:0");
        ASSERT_EQ(w.Dialog->GetKind(), c.Kind);
        for (int32_t i = 3; i < 8; ++i)
            EXPECT_EQ(w.Dialog->Lines[i]->GetVisible(), ((c.Lines >> i) & 1) != 0)
                << int(c.Kind) << " line " << i;
    }
}

TEST(AddMaskDialog, SwitchingTheModeSetsTheFamilysValues)
{
    TMaskDialogWorld w(kamChooseMode);
    ASSERT_TRUE(w.Dialog->Lines[0]->GetVisible()) << "the mode row shows";
    struct {
        int32_t Mode;
        uint8_t Kind;
        const char16_t* V1;
        const char16_t* V2;
    } const cases[] = {
        {kmmDisplacement, kpmkCircleWaves, u"200", u"5"},
        {kmmGradient, kpmkPlasmaWaves, u"40", u"50"},
        {kmmChromaDisplacement, kpmkLens, u"200", u"5"},
        {kmmOpacity, kpmkType2, u"50", u"50"},
    };
    // One dialog runs through all the modes, so each switch has to replace the values left by the
    // one before, such as 40 and 50 by 200 and 5.
    for (const auto& c : cases) {
        w.Dialog->ModeRow->SetText(IntToStr(c.Mode));
        EXPECT_EQ(w.Dialog->GetMaskMode(), c.Mode);
        EXPECT_EQ(w.Dialog->GetKind(), c.Kind) << c.Mode;
        EXPECT_EQ(w.Dialog->Value1Row->GetText(), c.V1) << c.Mode;
        EXPECT_EQ(w.Dialog->Value2Row->GetText(), c.V2) << c.Mode;
    }
}

TEST(AddMaskDialog, ANameThatIsNoPresetKeepsTheFamilysDefaults)
{
    EXPECT_TRUE(IsPresetMaskName(u"PresetedMask:1:1:0"));
    EXPECT_FALSE(IsPresetMaskName(u"presetedmask:1:1:0")) << "exact case";
    EXPECT_FALSE(IsPresetMaskName(u"mask.png"));
    EXPECT_TRUE(IsDisplacementPresetMask(u"PresetedMask:64:64:2:1:1:0:0:0:0"));
    EXPECT_FALSE(IsDisplacementPresetMask(u"PresetedMask:64:64:5:1:1:0:0:0:0"));
    TMaskDialogWorld w(kamOpacity, u"/pictures/mask.png");
    EXPECT_EQ(w.Name(), u"PresetedMask:1024:1024:1:50:50:0:0:0:0");
}

TEST(AddMaskDialog, ARetypedValueKeepsThePreview)
{
    TMaskDialogWorld w(kamOpacity, u"PresetedMask:64:64:1:50:50:0:0:0:0");
    // Opening already makes a preview, so later checks count from here.
    const int32_t made = w.Dialog->PreviewsMade;
    EXPECT_GE(made, 1);
    // "50.00" reads as 50 again. The preview follows the resulting mask, not the text of the row.
    w.Dialog->Value1Row->SetText(u"50.00");
    EXPECT_EQ(w.Dialog->PreviewsMade, made) << "the same mask";
    w.Dialog->Value1Row->SetText(u"30");
    EXPECT_EQ(w.Dialog->PreviewsMade, made + 1);
}

TEST(AddMaskDialog, OkGivesTheNameAndCancelStillReportsTheMode)
{
    // Codes 1 to 3 decide alone: code 2 stays opacity even with a displacement name. Code 0 goes
    // by the kind in the name, and the unlisted code 7 with an ordinary file name ends as opacity.
    struct {
        int32_t Code;
        const char16_t* Name;
        int32_t Purpose;
    } const purposes[] = {
        {1, u"", kamChooseMode},
        {2, u"PresetedMask:64:64:2:1:1:0:0:0:0", kamOpacity},
        {3, u"", kamDisplacement},
        {0, u"PresetedMask:64:64:2:1:1:0:0:0:0", kamDisplacement},
        {0, u"PresetedMask:64:64:1:1:1:0:0:0:0", kamOpacity},
        {7, u"x.png", kamOpacity},
    };
    for (const auto& c : purposes)
        EXPECT_EQ(AddMaskPurpose(c.Code, c.Name), c.Purpose) << c.Code;
    TMaskDialogWorld w(kamChooseMode);
    w.Dialog->ModeRow->SetText(u"1");
    UnicodeString name = u"keep.png";
    // A value no mode uses here, so the check shows that Cancel really wrote the mode.
    int32_t mode = -1;
    EXPECT_FALSE(AddMaskDialogResult(w.Dialog, false, name, mode));
    EXPECT_EQ(name, u"keep.png") << "Cancel keeps the name";
    EXPECT_EQ(mode, kmmDisplacement) << "and reports the mode";
    w.Dialog->WidthRow->SetText(u"256");
    EXPECT_TRUE(AddMaskDialogResult(w.Dialog, true, name, mode));
    // The height stays 1024 because the sizes are not linked; 4, 200 and 5 came with the switch to
    // displacement.
    EXPECT_EQ(name, u"PresetedMask:256:1024:4:200:5:0:0:0:0");
}

}  // namespace
}  // namespace kov::test
