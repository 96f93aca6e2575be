// The comment-font page on form services without a window: the defaults of an empty project,
// the style words written by OK, the preview drawing the sample lines in the chosen colour and
// without shadow when it is off, and Cancel after the shadow dialog putting every
// "Comment_Shadow" key back while the "all slides" flag stays as it came in.
#include "ControlLibTestUtil.h"
#include "KovProject.h"
#include "KovShadowFrame.h"
#include "KovTextFontFrame.h"
#include "qxBitmap.h"
#include "SliderRowsTestSupport.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxUTF8.h"

namespace kov {
namespace {

// The whole document as bytes, so that two states can be compared without naming the keys that
// might have changed.
TByteString FontPageProjectText(TKovProject* p)
{
    TByteString b;
    p->Document()->SaveToEscapedText(b);
    return b;
}

// Builds the page on scripted services and loads it from the project. Build comes before Load,
// since the rows must exist before they can take values.
struct TFontPageHost {
    explicit TFontPageHost(TKovProject* project)
    {
        Services = New<test::TScriptedServices>(4);
        Page = CreateDialogForm<TKovTextFontFrame>(Services->RootControl);
        Page->Build(project, false);
        Page->Load();
    }
    ~TFontPageHost()
    {
        // The form is freed while Services still lives, within one frame update. Page points to
        // that form and is not valid after this.
        BeginFrameUpdate();
        Services->RootControl->FreeChildren();
        EndFrameUpdate();
    }
    // The spec is the full row name with its default after the last colon, so a changed default
    // makes the row not found, and the marker text then fails the comparison.
    UnicodeString Row(const char16_t* spec)
    {
        UnicodeString text = u"<no row>";
        Page->Options->ForEachProp(
            [&](TOptionsProp* p, bool& stop) {
                if (p->GetName() == spec) {
                    text = p->GetText();
                    stop = true;
                }
            },
            true);
        return text;
    }
    // Grey pixels of the preview that are not white: the black shadow over the white ground.
    int32_t ShadowPixels()
    {
        TDirectBitmap* bmp = Page->Preview.Get();
        std::vector<TFColorA> row(size_t(bmp->Width()));
        int32_t n = 0;
        for (int32_t y = 0; y < bmp->Height(); ++y) {
            bmp->GetPixels32(row, 0, 0, y, bmp->Width());
            for (const TFColorA& p : row)
                if (p.r < 235 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12)
                    ++n;
        }
        return n;
    }
    // Pixels of the preview near colour (each channel within 60).
    int32_t PixelsNear(uint8_t r, uint8_t g, uint8_t b)
    {
        TDirectBitmap* bmp = Page->Preview.Get();
        if (!bmp)
            return -1;
        std::vector<TFColorA> row(size_t(bmp->Width()));
        int32_t n = 0;
        for (int32_t y = 0; y < bmp->Height(); ++y) {
            bmp->GetPixels32(row, 0, 0, y, bmp->Width());
            for (const TFColorA& p : row)
                if (std::abs(p.r - r) < 60 && std::abs(p.g - g) < 60 && std::abs(p.b - b) < 60)
                    ++n;
        }
        return n;
    }
    TRef<test::TScriptedServices> Services;
    TKovTextFontFrame* Page = nullptr;
};

TEST(GuiCommentFontPage, AnEmptyProjectShowsTheDefaults)
{
    auto project = New<TKovProject>();
    TFontPageHost h(project.Get());
    // The project holds no keys, so each row must show the default named in its own spec; 16777215
    // is 0xFFFFFF, white.
    const std::pair<const char16_t*, const char16_t*> want[] = {
        {u"::Comment_FontName:Arial", u"Arial"},   {u"::Comment_Align:Center", u"Center"},
        {u"::Comment_FontColor:16777215", u"16777215"}, {u"::Comment_LinesSpacing:0", u"0"},
        {u"::Comment_LineHeight:4", u"4"},         {u"::Comment_Offset:3", u"3"},
        {u"::Comment_Position:Top", u"Top"},       {u"::Comment_ShadowEnable:1", u"1"},
    };
    for (const auto& [spec, value] : want)
        EXPECT_EQ(h.Row(spec), value);
    EXPECT_EQ(h.Page->StyleText(), u"");
    EXPECT_TRUE(h.Page->ShadowButton->IsEnabled());
}

TEST(GuiCommentFontPage, BoldAndUnderlineAreWrittenAsWords)
{
    auto project = New<TKovProject>();
    // Written in lower case on purpose of the check below: the style is recognised anyway and
    // shown as Italic.
    project->WriteString(u"::Comment_FontStyle:", u"italic");
    TFontPageHost h(project.Get());
    EXPECT_EQ(h.Page->StyleText(), u"Italic");
    h.Page->ItalicRow->SetText(u"0");
    h.Page->UnderlineRow->SetText(u"1");
    h.Page->BoldRow->SetText(u"1");
    h.Page->Save();
    // The words come in a fixed order, bold first, although underline was switched on before it.
    EXPECT_EQ(project->ReadString(u"::Comment_FontStyle:"), u"Bold,Underline");
}

TEST(GuiCommentFontPage, PreviewDrawsTheLinesInTheChosenColour)
{
    auto project = New<TKovProject>();
    project->WriteString(u"::Comment_FontName:", u"DejaVu Sans");
    project->WriteString(u"::Comment_LineHeight:", u"8");
    TFontPageHost h(project.Get());
    ASSERT_TRUE(h.Page->Preview);
    // Taken before the colour changes, so the red pixels counted later can only come from the new
    // setting.
    EXPECT_EQ(h.PixelsNear(220, 20, 20), 0);
    // The low byte is red, so 255 means (255, 0, 0).
    h.Page->ColorRow->SetText(u"255");  // red as a decimal colour
    // The change event is sent by hand after SetText, as an edit in the field would send it, and
    // the page then draws the preview again.
    h.Page->HandleEvent(h.Page->ColorRow->GetEditor(), fcChange, nullptr);
    EXPECT_GT(h.PixelsNear(255, 0, 0), 20) << "text pixels in red";
    // Red text blended with the white ground keeps its red channel at 255, so the text's edges are
    // not taken for shadow.
    const int32_t dark = h.ShadowPixels();
    EXPECT_GT(dark, 20) << "the shadow";
    h.Page->ShadowRow->SetText(u"0");
    h.Page->HandleEvent(h.Page->ShadowRow->GetEditor(), fcChange, nullptr);
    EXPECT_FALSE(h.Page->ShadowButton->IsEnabled());
    EXPECT_EQ(h.ShadowPixels(), 0) << "no shadow drawn";
}

TEST(GuiCommentFontPage, CancelAfterTheShadowDialogPutsTheShadowKeysBack)
{
    test::TScriptedFormsScope scope;
    auto project = New<TKovProject>();
    project->WriteString(u"::Comment_ShadowDistance:", u"1.5");
    project->WriteString(u"::Comment_ShadowAngle:", u"30");
    const TByteString before = FontPageProjectText(project.Get());
    // Cancel runs first, on the untouched project, and must leave the same bytes behind; the pass
    // with OK may then change it for good.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        int32_t shadowRuns = 0;
        // Called for each dialog that opens: first for the page, then again from within the page's
        // button click for the shadow dialog, told apart by the type of the form.
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            TFrameControl* top = s->RootControl->GetChild(0);
            if (auto* shadow = dynamic_cast<TKovShadowFrame*>(top)) {
                ++shadowRuns;
                shadow->DistanceEdit->SetText(u"40");
                shadow->AngleEdit->SetText(u"200");
                s->Close(true);
                return;
            }
            auto* page = dynamic_cast<TKovTextFontFrame*>(top);
            ASSERT_TRUE(page);
            page->HandleEvent(page->ShadowButton, fcClick, nullptr);
            // The shadow dialog has written to the project while the page is still open, which is
            // why Cancel must put the keys back. The 40 typed there is stored as 4.
            EXPECT_EQ(project->ReadString(u"::Comment_ShadowDistance:"), u"4");
            page->AllSlidesRow->SetText(u"1");
            // On the Cancel pass the flag's row is ticked too, but without the OK click it must
            // not reach the caller.
            if (ok)
                page->HandleEvent(page->OkButton, fcClick, nullptr);
            s->Close(ok);
        };
        bool allSlides = false;
        EXPECT_EQ(ShowCommentFontOptions(project.Get(), nullptr, allSlides), ok);
        EXPECT_EQ(shadowRuns, 1);
        EXPECT_EQ(allSlides, ok) << "Cancel leaves the flag";
        if (!ok) {
            EXPECT_TRUE(FontPageProjectText(project.Get()).SameBytes(before));
        }
    }
    // The value from the second pass stayed, so the keys are put back on Cancel only.
    EXPECT_EQ(project->ReadString(u"::Comment_ShadowAngle:"), u"200");
}

// The line spacing, size and offset fields drop a slider down over their ranges.
TEST(GuiCommentFontPage, NumberFieldsOpenASliderOverTheirRange)
{
    auto project = New<TKovProject>();
    TFontPageHost h(project.Get());
    // The defaults 0, 4 and 3 lie inside their ranges. Spacing may go below zero, down to -100,
    // while the line height starts at 1.5 and so cannot reach zero.
    const test::TSliderRowCase rows[] = {
        {u"::Comment_LinesSpacing:0", -100, 200, 0, u"0"},
        {u"::Comment_LineHeight:4", 1.5, 25, 1, u"4"},
        {u"::Comment_Offset:3", 0, 50, 2, u"3"},
    };
    test::ExpectSliderRows(h.Page->Options, rows);
}

}  // namespace
}  // namespace kov
