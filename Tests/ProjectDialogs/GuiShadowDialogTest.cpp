// The drop-shadow dialog on form services without a window, over one and two sections: the
// distance in tenths with its slider following, mixed angles left alone, the colour's alpha in
// the opacity, presets put into the rows, and the modal run's Cancel putting the section back
// with one call of the change callback.
#include "ControlLibTestUtil.h"
#include "KovShadowFrame.h"
#include "ProgramTypes.h"
#include "qxFrameOptionsList.h"
#include "qxFrameRoundAngle.h"
#include "qxIni.h"
#include "qxMenuServices.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "qxDrawFrameUtils.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qyTypes.h"
#include <cstring>
#include <numbers>

namespace kov {
namespace {

// Builds an ini document from a literal. Each char is widened to one UTF-16 unit, so the literals
// must stay plain ASCII. The tests mostly write \\n, which reaches the loader as a backslash and
// an n and becomes a line break there. A text that does not load fails the test, but the document
// is still returned.
TRef<TIniFile> Doc(const char* text)
{
    auto ini = New<TIniFile>();
    TByteString b;
    b.SetUnicode(UnicodeString(text, text + strlen(text)));
    EXPECT_TRUE(ini->LoadFromEscapedText(b));
    return ini;
}

// Holds everything one dialog needs without a window. Dialog is a bare pointer: the form hangs
// under RootControl and is freed with its children. Ini owns the sections the dialog edits, so it
// has to outlive the dialog.
struct TShadowDialogHost {
    TShadowDialogHost(const char* text, int32_t sections, TShadowKind kind = TShadowKind::Object)
    {
        Ini = Doc(text);
        Services = New<test::TScriptedServices>(3);
        Dialog = CreateDialogForm<TKovShadowFrame>(Services->RootControl);
        Dialog->Build(kind, u"");
        // The sections are named o1, o2 and so on, the same names that Get puts together for
        // reading.
        for (int32_t i = 1; i <= sections; ++i)
            Dialog->AddSection(Ini->ForceSection(u"o" + IntToStr(i)));
        Dialog->Reload();
        // Hooked up only after Build, AddSection and Reload, so that Changes counts from zero for
        // what a test does and not for the first filling of the rows.
        Dialog->OnChange = [this](TKovShadowFrame*) { ++Changes; };
    }
    ~TShadowDialogHost()
    {
        // This body runs before the members are destroyed, so the dialog goes while Services and
        // Ini are still alive.
        BeginFrameUpdate();
        Services->RootControl->FreeChildren();
        EndFrameUpdate();
    }
    // The row's text as the user types it; the editor reports the change itself.
    void Type(TOptionsProp* row, const UnicodeString& text) { row->SetText(text); }
    UnicodeString Get(int32_t section, const char16_t* key)
    {
        // The marker default tells a key that was never written from one written as empty text.
        return Ini->ReadString(u"o" + IntToStr(section), key, u"<none>");
    }
    TRef<TIniFile> Ini;
    TRef<test::TScriptedServices> Services;
    TKovShadowFrame* Dialog = nullptr;
    int32_t Changes = 0;
};

TEST(GuiShadowDialog, DistanceShowsInTenthsAndTheSliderFollows)
{
    // One section and two sections with equal values must behave alike: a shared value is shown as
    // if there were one section.
    for (int32_t n : {1, 2}) {
        SCOPED_TRACE(n);
        TShadowDialogHost h("[o1]\\nShadowDistance=1.5\\n[o2]\\nShadowDistance=1.5\\n", n);
        EXPECT_EQ(h.Dialog->DistanceEdit->GetText(), u"15");
        double pos = 0;
        ASSERT_TRUE(TryLocalStrToFloat(h.Dialog->DistanceSlider->GetText(), pos));
        // The slider does not run in proportion to the distance: 15 tenths stand at about 43.7,
        // while position 50 gives 24.3 tenths further down.
        EXPECT_NEAR(pos, 43.70, 0.01);
        h.Type(h.Dialog->DistanceEdit, u"20");
        EXPECT_EQ(h.Changes, 1);
        // Typing reports a change but the sections get their values only here. The 20 tenths are
        // divided by ten again and stored as 2, without a decimal part.
        h.Dialog->SaveToSections();
        for (int32_t s = 1; s <= n; ++s)
            EXPECT_EQ(h.Get(s, u"ShadowDistance"), u"2");
        // The slider moved by the user puts its value into the edit.
        h.Type(h.Dialog->DistanceSlider, u"50");
        EXPECT_EQ(h.Dialog->DistanceEdit->GetText(), u"24.3");
    }
}

TEST(GuiShadowDialog, DifferingAnglesShowEmptyAndSurviveASave)
{
    TShadowDialogHost h("[o1]\\nShadowAngle=30\\nShadowSize=4\\n"
                        "[o2]\\nShadowAngle=60\\nShadowSize=4\\n",
                        2);
    // An empty row stands for values that differ, 30 and 60 here. The size is 4 in both sections,
    // so it is shown.
    EXPECT_EQ(h.Dialog->AngleEdit->GetText(), u"");
    EXPECT_EQ(h.Dialog->SizeEdit->GetText(), u"4");
    h.Type(h.Dialog->SizeEdit, u"8");
    h.Dialog->SaveToSections();
    // Saving skips the row left empty, so each section keeps its own angle, while the typed size
    // goes to both.
    EXPECT_EQ(h.Get(1, u"ShadowAngle"), u"30");
    EXPECT_EQ(h.Get(2, u"ShadowAngle"), u"60");
    EXPECT_EQ(h.Get(1, u"ShadowSize"), u"8");
    EXPECT_EQ(h.Get(2, u"ShadowSize"), u"8");
}

TEST(GuiShadowDialog, ColourAlphaAndOpacityFollowEachOther)
{
    TShadowDialogHost h("[o1]\\nShadowColor=0,0,0\\nShadowOpacity=100\\n", 1);
    // Opacity 100 means alpha 255, and a fully opaque colour is shown without the alpha part.
    EXPECT_EQ(h.Dialog->ColorRow->GetText(), u"#000000");
    // A colour chosen in the colour dialog reaches the row as the button's change.
    h.Dialog->ColorRow->SetText(u"#102030,128");
    h.Dialog->HandleEvent(h.Dialog->ColorRow->GetEditor(), fcChange, nullptr);
    // 128 / 255 = 0.50196, shown as a percentage with one decimal: 50.2.
    EXPECT_EQ(h.Dialog->OpacityEdit->GetText(), u"50.2");
    h.Dialog->SaveToSections();
    // The section keeps the colour as decimal red, green and blue (0x10 = 16, 0x20 = 32, 0x30 =
    // 48). The alpha is left out, as it lives in the opacity.
    EXPECT_EQ(h.Get(1, u"ShadowColor"), u"16,32,48");
    // Reading back must not lose a step of alpha to the rounding: 50.2 % of 255 is 128.01, which
    // gives 128 again.
    h.Dialog->Reload();
    EXPECT_EQ(h.Dialog->ColorRow->GetText(), u"#102030,128") << "alpha 128 again";
    h.Type(h.Dialog->OpacityEdit, u"100");
    EXPECT_EQ(h.Dialog->ColorRow->GetText(), u"#102030");
}

TEST(GuiShadowDialog, AnglesTurnTheDialAndPresetsFillTheRows)
{
    // The comment kind reads its keys with the Comment_ prefix; 90 degrees is a quarter turn, pi /
    // 2 on the dial.
    TShadowDialogHost h("[o1]\\nComment_ShadowAngle=90\\n", 1, TShadowKind::Comment);
    EXPECT_NEAR(h.Dialog->Dial->GetAngle(), std::numbers::pi / 2, 1e-9);
    EXPECT_FALSE(h.Dialog->Shadow3DRow->Line->GetVisible()) << "3D only for objects";
    TDSPresetParams p;
    // The colour is packed as alpha, red, green, blue: alpha 0x80 is 128 and red is 255, which the
    // checks on Opacity and Red below rely on.
    p.Color = 0x80FF0000;
    p.Angle = 135;
    // A preset holds the distance in tenths, like the row, not in the unit of the section.
    p.Distance = 20;
    p.Size = 3.5;
    p.Curve.SetPresetIndex(4);
    h.Dialog->ApplyPreset(p);
    // Several rows are filled by the preset, yet the owner hears of one change.
    EXPECT_EQ(h.Changes, 1);
    EXPECT_EQ(h.Dialog->AngleEdit->GetText(), u"135");
    EXPECT_NEAR(h.Dialog->Dial->GetAngle(), 3 * std::numbers::pi / 4, 1e-9);
    const TDSPresetParams back = h.Dialog->CurrentPresetParams();
    EXPECT_EQ(back.Color, 0x80FF0000u);
    EXPECT_EQ(back.Distance, 20);
    EXPECT_EQ(back.Size, 3.5);
    EXPECT_EQ(back.Curve.PresetIndex, 4);
    const TShadowDialogParams sp = h.Dialog->GetShadowParams();
    EXPECT_EQ(sp.Red, 255);
    EXPECT_EQ(sp.SpreadIndex, 4);
    // The alpha of 128 comes out as the rounded 50.2 and not as 50.196, hence the narrow
    // tolerance.
    EXPECT_NEAR(sp.Opacity, 50.2, 1e-9);
}

TEST(GuiShadowDialog, SpreadIconsDrawTheirCurves)
{
    const TColor32 border = 0xFF808080, back = 0xFFFFFFFF, bar = 0xFF0000FF;
    // Reads a single pixel and packs it as 0xAARRGGBB, so that it can be compared directly with
    // the TColor32 values above.
    auto pixel = [](TImage* image, int32_t x, int32_t y) {
        std::vector<TFColorA> c(1);
        image->GetDirectBitmap()->GetPixels32(c, 0, x, y, 1);
        return TColor32(c[0].a) << 24 | TColor32(c[0].r) << 16 | TColor32(c[0].g) << 8 | c[0].b;
    };
    TRef<TImage> linear = MakeSpreadIcon(0, border, back, bar);
    EXPECT_EQ(pixel(linear.Get(), 0, 0), border);
    EXPECT_EQ(pixel(linear.Get(), 2, 29), bar) << "level 0: the bar's foot only";
    // Rows count from the top, so row 27 lies above the foot at row 29 and must still show the
    // background.
    EXPECT_EQ(pixel(linear.Get(), 2, 27), back);
    EXPECT_EQ(pixel(linear.Get(), 29, 2), bar) << "level 255 reaches row 2";
    EXPECT_EQ(pixel(linear.Get(), 29, 1), back);
    // Index -1 means no curve, so the lower right pixel stays background.
    TRef<TImage> none = MakeSpreadIcon(-1, border, back, bar);
    EXPECT_EQ(pixel(none.Get(), 29, 29), back) << "the empty frame";

    TShadowDialogHost h("[o1]\\nShadowSpreadIndex=3\\n", 1);
    ASSERT_TRUE(h.Dialog->SpreadImage);
    // The pointers are compared, not the pixels: the dialog shows one of its ready icons and does
    // not draw a new one.
    EXPECT_EQ(h.Dialog->SpreadImage->GetImage(), h.Dialog->SpreadIcons[3].Get());
    h.Dialog->SpreadRow->SetText(u"5");
    h.Dialog->HandleEvent(h.Dialog->SpreadRow, fcChange, nullptr);
    EXPECT_EQ(h.Dialog->SpreadImage->GetImage(), h.Dialog->SpreadIcons[5].Get());
}

TEST(GuiShadowDialog, UpAndDownStepTheNumbers)
{
    TShadowDialogHost h("[o1]\\nShadowAngle=89.5\\nShadowDistance=1.5\\n", 1);
    TKovShadowFrame* d = h.Dialog;
    // Sends a key-down as the row's editor would and returns Handled, which says whether the
    // dialog used the key.
    auto press = [&](TOptionsProp* row, uint16_t key) {
        TKeyboardData k{key, 0, kdKeyDown, false};
        d->HandleEvent(row->GetEditor(), fcKeyEvent, &k);
        return k.Handled;
    };
    EXPECT_TRUE(press(d->AngleEdit, vkUp));
    // A step is one whole unit and keeps the fraction: 89.5 becomes 90.5.
    EXPECT_EQ(d->AngleEdit->GetText(), u"90.5");
    EXPECT_NEAR(d->Dial->GetAngle(), 90.5 / 180 * std::numbers::pi, 1e-9) << "the dial follows";
    EXPECT_TRUE(press(d->DistanceEdit, vkDown));
    // The step counts in the row's own tenths: 1.5 is shown as 15 and goes down to 14.
    EXPECT_EQ(d->DistanceEdit->GetText(), u"14");
    double pos = 0;
    ASSERT_TRUE(TryLocalStrToFloat(d->DistanceSlider->GetText(), pos));
    EXPECT_NEAR(pos, d->DistanceScale.ToSlider(14), 1e-4) << "the slider follows";
    EXPECT_FALSE(press(d->AngleEdit, vkLeft)) << "other keys pass";
    EXPECT_GE(h.Changes, 2);
}

TEST(GuiShadowDialog, PresetMenuSavesAppliesAndDeletes)
{
    TShadowDialogHost h("[o1]\\nShadowAngle=30\\nShadowDistance=2\\n", 1);
    TKovShadowFrame* d = h.Dialog;
    int32_t asked = 0, confirmed = 0;
    // The name comes in as the proposal and goes out as the user's choice; returning true accepts
    // it.
    d->AskPresetName = [&](UnicodeString& name) {
        ++asked;
        EXPECT_EQ(name, u"Preset 1") << "the proposal";
        name = u"Mine";
        return true;
    };
    d->ConfirmPreset = [&](const UnicodeString&) {
        ++confirmed;
        return true;
    };
    // Command 1 saves the current rows as a preset, 1000 applies the first preset and 2000 deletes
    // it after asking.
    d->PresetCommand(1);
    ASSERT_EQ(d->Presets->Presets.size(), 1u);
    EXPECT_EQ(d->Presets->Presets[0]->Params.Angle, 30);
    EXPECT_EQ(d->Presets->Presets[0]->Params.Distance, 20);
    TMenuDesc* menu = d->BuildPresetMenu();
    // Stops the test on a wrong count, since the items are indexed right below. Their tags are the
    // numbers PresetCommand takes.
    ASSERT_EQ(menu->Count(), 4);
    EXPECT_EQ(menu->Items[0].Tag, 1);
    EXPECT_TRUE(menu->Items[1].SubMenu);
    EXPECT_EQ(menu->Items[3].Caption, u"Mine");
    EXPECT_EQ(menu->Items[3].Tag, 1000);
    // The caller owns the menu it was given and has to release it.
    TRefObject::Release(menu);
    // Moves the angle away from the saved 30, so that applying the preset has something to bring
    // back.
    h.Type(d->AngleEdit, u"90");
    d->PresetCommand(1000);
    EXPECT_EQ(d->AngleEdit->GetText(), u"30") << "the preset applied";
    d->PresetCommand(2000);
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(d->Presets->Presets.empty());
    EXPECT_EQ(asked, 1);
}

TEST(GuiShadowDialog, CancelPutsTheSectionBackAndReportsOnce)
{
    test::TScriptedFormsScope scope;
    auto ini = Doc("[o]\\nComment_ShadowDistance=1.5\\nComment_ShadowAngle=30\\n");
    TIniList* section = ini->ForceSection(u"o");
    int32_t changes = 0, afterRun = -1;
    // Both runs share one section, so the order matters: Cancel must leave 1.5 behind for the
    // second run, while OK leaves 3.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            auto* d = dynamic_cast<TKovShadowFrame*>(s->RootControl->GetChild(0));
            ASSERT_TRUE(d);
            d->DistanceEdit->SetText(u"30");
            d->SaveToSections();  // the live preview writes as the user goes
            // Taken before the close, to tell the change made by typing from the one Cancel adds.
            afterRun = changes;
            s->Close(ok);
        };
        changes = 0;
        EXPECT_EQ(ShowShadowDialog(nullptr, TShadowKind::Comment, section,
                                   [&](TKovShadowFrame*) { ++changes; }),
                  ok);
        EXPECT_EQ(afterRun, 1);
        EXPECT_EQ(changes, ok ? 1 : 2) << "Cancel reports once more";
        EXPECT_EQ(ini->ReadString(u"o", u"Comment_ShadowDistance", u""), ok ? u"3" : u"1.5");
        EXPECT_EQ(ini->ReadString(u"o", u"Comment_ShadowAngle", u""), u"30");
    }
}

// The presets file lies in a folder that is gone (or may not be written): closing the dialog
// still works, and the shadow rows were taken.
TEST(GuiShadowDialog, APresetsFileThatCannotBeWrittenDoesNotStopTheClose)
{
    test::TScriptedFormsScope scope;
    // The path is a global that other tests see too. The checks in the test body are EXPECTs, so a
    // failed one still reaches the line that restores it.
    const UnicodeString saved = ShadowOptionsFile;
    ShadowOptionsFile = u"/nonexistent-kov-folder/apr_shadows.ini";
    auto ini = Doc("[o]\nComment_ShadowDistance=1.5\n");
    TIniList* section = ini->ForceSection(u"o");
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        auto* d = dynamic_cast<TKovShadowFrame*>(s->RootControl->GetChild(0));
        ASSERT_TRUE(d);
        d->DistanceEdit->SetText(u"30");
        s->Close(true);
    };
    // The script never saves, so the value found afterwards was written by closing with OK. A null
    // change callback is accepted too.
    EXPECT_TRUE(ShowShadowDialog(nullptr, TShadowKind::Comment, section, nullptr));
    EXPECT_EQ(ini->ReadString(u"o", u"Comment_ShadowDistance", u""), u"3");
    test::TScriptedServices::Script = nullptr;
    ShadowOptionsFile = saved;
}

}  // namespace
}  // namespace kov
