// StylePageTimeItem - the time settings of the style and theme property lists.
#include "StylePageTimeItem.h"
#include "qxColors.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameEdit.h"
#include "qxFrameGroupPanel.h"
#include "qxFrameMediaControls.h"
#include "qxFrameSpinEditHelper.h"
#include "qxKovTimeEdit.h"
#include "qxStdFrameEdit.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

namespace {

// Keeps slider, speed number and duration field showing one and the same playback time. The slider
// and speed handlers turn their input into milliseconds with DurationForSpeed, the duration
// handler passes its field on, and all end in Update, which writes the other two controls and
// fires the change event. FQuiet is above 0 while code writes to a control, so the resulting
// fcChange does not start another round. BaseDuration is the 100 % reference, so speed input gives
// a usable duration only after SetBaseDuration received a positive value. Resize and
// GetHeightForWidth add up the same heights and must change together.
constexpr int32_t kTimeEditWidth = 75;

// Limits v before the cast, because converting a double outside the int32_t range is undefined in
// C++.
int32_t ClampToInt(double v)
{
    // The negated test also catches NaN, which fails every ordered comparison; NaN becomes 0,
    // anything too low becomes -2147483647.
    if (!(v > -2147483647.0))
        return v != v ? 0 : -2147483647;
    if (v > 2147483647.0)
        return 2147483647;
    return int32_t(v);
}

}  // namespace

// Each quarter of the slider doubles the speed: 25 to 50, 50 to 100, 100 to 200, 200 to 400.
// Position 0.625 gives 100 + 400 * 0.125 = 150; position 0.125 gives 37.5, cut to 37.
int32_t StyleSpeedFromSlider(double p)
{
    double s;
    // Written as a negation so that NaN lands at 25 with the zero and negative positions.
    if (!(p > 0))
        s = 25;
    else if (p <= 0.25)
        s = 25 + 100 * p;
    else if (p <= 0.5)
        s = 50 + 200 * (p - 0.25);
    else if (p <= 0.75)
        s = 100 + 400 * (p - 0.5);
    else if (p <= 1)
        s = 200 + 800 * (p - 0.75);
    else
        s = 400;
    return int32_t(s);
}

// Uses the same four pieces as StyleSpeedFromSlider, so a change to one breakpoint has to be made
// in both. 150 gives 0.5 + 50 / 400 = 0.625; NaN gives 0.
double StyleSliderFromSpeed(double s)
{
    if (!(s > 25))
        return 0;
    if (s <= 50)
        return (s - 25) / 100;
    if (s <= 100)
        return 0.25 + (s - 50) / 200;
    if (s <= 200)
        return 0.5 + (s - 100) / 400;
    if (s <= 400)
        return 0.75 + (s - 200) / 800;
    return 1;
}

TStyleTimeListItem::TStyleTimeListItem(TFrameList* list, int32_t index)
    : TFrameStylePropListItem(list, index)
{
    Group = CreateGroupPanel(this);
    Group->SetInset(Gap() / 2);
    Group->SetColor(list->GetColor());
    Group->SetCaption(GetStyleText(u"Group_Time", u"?Time Settings"));

    SpeedCaption = CreateFrameCaption(Group->CreateChildFrame(), u"speedcaption");
    SpeedCaption->SetText(GetStyleText(u"TimeLabel", u"?Speed"));
    HyperlinkHelperOf(SpeedCaption);
    SpeedSlider = Named(CreateMediaTracker(Group->CreateChildFrame(), 1, 1), u"speedslider");
    SpeedEdit = Named(CreateFrameEdit(Group->CreateChildFrame()), u"speededit");
    SpeedEdit->SetButtonKind(ebSpin);
    SpeedEdit->Editor->Alignment = 2;  // centred
    TSpinEditHelper* spin = SpinEditHelperOf(SpeedEdit);
    spin->SetRange(1, 2147483647.0);
    spin->SetNumberKind(0);
    spin->StepSize = 1;
    PercentLabel = CreateFrameCaption(Group->CreateChildFrame(), u"percent");
    PercentLabel->SetText(u"%");

    DurationCaption = CreateFrameCaption(Group->CreateChildFrame(), u"durationcaption");
    DurationCaption->SetText(GetStyleText(u"TimeDuration", u"?Style duration"));
    HyperlinkHelperOf(DurationCaption);
    DurationEdit = CreateTimeEdit(Group, u"durationedit");
    SecondsLabel = CreateFrameCaption(Group->CreateChildFrame(), u"seconds");
    SecondsLabel->SetText(GetStyleText(u"Seconds1", u"?s"));

    // The start state is set before any handler is attached, so it triggers no coupling. Position
    // 0.5 and the text 100 are the same speed.
    SpeedSlider->SetPosition(0.5);
    SpeedEdit->SetText(u"100");
    LastSpeedText = u"100";
    for (TFrameControl* c : {static_cast<TFrameControl*>(SpeedSlider),
                             static_cast<TFrameControl*>(SpeedEdit),
                             static_cast<TFrameControl*>(DurationEdit)})
        c->GetEvents()->Add(fcChange, this);
    // The captions are watched for the reset click, the inner editors for the wheel.
    for (TFrameControl* c : {static_cast<TFrameControl*>(SpeedCaption),
                             static_cast<TFrameControl*>(DurationCaption),
                             static_cast<TFrameControl*>(SpeedEdit->Editor),
                             static_cast<TFrameControl*>(DurationEdit->Editor)})
        c->GetEvents()->Add(fcMouseEvent, this);
}

int64_t TStyleTimeListItem::GetDuration() { return DurationEdit->GetTime(); }

// A base of 10000 ms at 200 percent gives 10000 / 2 = 5000 ms. Zero, negative and NaN speeds count
// as 100, which also rules out a division by zero.
int32_t TStyleTimeListItem::DurationForSpeed(double speed) const
{
    if (!(speed > 0))
        speed = 100;
    return ClampToInt(std::trunc(BaseDuration / (speed * 0.01)));
}

// A duration already in the field is kept and the speed is worked out anew: with 5000 ms shown, a
// new base of 10000 gives 200 percent. A base of 0 or less is stored, but the controls stay as
// they are and no event fires.
void TStyleTimeListItem::SetBaseDuration(int32_t ms)
{
    BaseDuration = ms;
    if (ms <= 0)
        return;
    if (DurationEdit->GetTime() < 1) {
        ++FQuiet;
        DurationEdit->SetTime(ms);
        --FQuiet;
    }
    // Naming DurationEdit as the source leaves the field alone and refreshes only the two speed
    // controls.
    Update(ClampToInt(double(DurationEdit->GetTime())), DurationEdit);
}

void TStyleTimeListItem::Update(int32_t ms, TFrameControl* source)
{
    // A counter instead of a flag, so nested quiet sections do not end each other early.
    ++FQuiet;
    if (source != DurationEdit)
        DurationEdit->SetTime(ms);
    // Stays at 100 when the field is empty or ms is 0, which avoids dividing by zero.
    double speed = 100;
    if (DurationEdit->GetTime() >= 1 && ms != 0)
        speed = std::trunc(double(BaseDuration) / ms * 10000) * 0.01;
    if (source != SpeedEdit)
        SpeedEdit->SetText(IntToStr(ClampToInt(std::round(speed))));
    if (source != SpeedSlider)
        SpeedSlider->SetPosition(StyleSliderFromSpeed(speed));
    --FQuiet;
    // Fired after the controls agree and FQuiet is lowered again, so a listener reads matching
    // values.
    FireEvent(kStyleTimeChanged, nullptr);
    // Remembering the present contents lets SpeedChanged and DurationChanged ignore an fcChange
    // that brings nothing new.
    LastSpeedText = SpeedEdit->GetText();
    LastDuration = DurationEdit->GetTime();
}

// A base of 10000 with 4000 ms shown gives 2.5. If the base is still 0 while the field holds a
// duration, the quotient is 0 and the lower limit makes it 0.01.
double TStyleTimeListItem::GetSpeedFactor()
{
    const int64_t d = DurationEdit->GetTime();
    if (d <= 0)
        return 1.0;
    return std::max(0.01, double(BaseDuration) / double(d));
}

// Going through the slider limits the result to 25..400 percent: a factor of 8 ends at position 1,
// which is 400 percent.
void TStyleTimeListItem::SetSpeedFactor(double factor)
{
    SetSliderPosition(StyleSliderFromSpeed(factor * 100));
}

// The fcChange from SetPosition is silenced and SliderChanged called directly, so the coupling
// runs once.
void TStyleTimeListItem::SetSliderPosition(double position)
{
    ++FQuiet;
    SpeedSlider->SetPosition(position);
    --FQuiet;
    SliderChanged();
}

void TStyleTimeListItem::SetReadOnly(bool flag)
{
    SpeedEdit->Editor->SetReadOnly(flag);
    SpeedSlider->SetEnabled(!flag);
    DurationEdit->Editor->SetReadOnly(flag);
}

// The slider is passed as the source and so stays where the user put it, though the duration comes
// from a whole percentage.
void TStyleTimeListItem::SliderChanged()
{
    const int32_t speed = StyleSpeedFromSlider(SpeedSlider->Position);
    Update(DurationForSpeed(speed), SpeedSlider);
}

void TStyleTimeListItem::SpeedChanged()
{
    const UnicodeString text = SpeedEdit->GetText();
    if (text == LastSpeedText)
        return;
    // Text that is no number yields -1 and, like a negative one, is replaced by the spin helper's
    // value. A typed 0 counts as 100 but stays visible, since Update does not rewrite its source.
    int32_t speed = StrToIntDef(text, -1);
    if (speed < 0)
        speed = SpinEditHelperOf(SpeedEdit)->GetIntValue();
    if (speed == 0)
        speed = 100;
    Update(DurationForSpeed(speed), SpeedEdit);
}

void TStyleTimeListItem::DurationChanged()
{
    const int64_t d = DurationEdit->GetTime();
    if (d == LastDuration)
        return;
    Update(ClampToInt(double(d)), DurationEdit);
}

void TStyleTimeListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && (sender == SpeedSlider || sender == SpeedEdit ||
                             sender == DurationEdit)) {
        // Changes made by code end here and are not handed to the base class either.
        if (FQuiet)
            return;
        if (sender == SpeedSlider)
            SliderChanged();
        else if (sender == SpeedEdit)
            SpeedChanged();
        else
            DurationChanged();
        return;
    }
    if (code == fcMouseEvent && param) {
        auto* m = static_cast<TMouseEx*>(param);
        if ((sender == SpeedCaption || sender == DurationCaption) && IsLeftPressAlone(*m)) {
            // Back to the style's own duration, and so to 100 %.
            ++FQuiet;
            // DurationChanged does the coupling afterwards. If the field already held the base
            // duration, LastDuration matches and nothing fires.
            DurationEdit->SetTime(BaseDuration);
            --FQuiet;
            DurationChanged();
            return;
        }
        // The wheel over an editor without focus is passed on as the list's own mouse event.
        if (m->Kind == fkWheel && (sender == SpeedEdit->Editor || sender == DurationEdit->Editor) &&
            !static_cast<TFrameControl*>(sender)->Focused()) {
            if (TFrameList* list = GetList())
                list->FireEvent(fcMouseEvent, param);
        }
        return;
    }
    TFrameStylePropListItem::HandleEvent(sender, code, param);
}

void TStyleTimeListItem::EnabledChanged()
{
    TFrameStylePropListItem::EnabledChanged();
    if (!Group->Caption)
        return;
    if (IsEnabled())
        Group->SetFont(Group->GetGroupFont());
    else
        Group->Caption->SetTextColor(Color3ToColor32(TFColor{213, 223, 229}, 255));  // light grey
}

void TStyleTimeListItem::Resize()
{
    TFrameListItem::Resize();
    const TItemPadding p = GetPadding();
    const int32_t g = Gap();
    const int32_t w = std::max(0, Width() - p.Left - p.Right);
    const int32_t editW = ScaleX(kTimeEditWidth);
    const int32_t speedH = SpeedEdit->GetHeightForWidth(editW);
    const int32_t durH = DurationEdit->GetHeightForWidth(editW);
    const int32_t top = Group->GetCaptionHeight() + g;
    // The height is the caption, both rows and three gaps: one is inside top, two are added here.
    // GetHeightForWidth asks for the same sum.
    Group->SetBoundsRect({p.Left, p.Top, p.Left + w, p.Top + top + speedH + durH + 2 * g});
    // The two edits share one column; the captions fill what is left of it.
    const int32_t pctW = std::max(PercentLabel->GetPreferredWidth(),
                                  SecondsLabel->GetPreferredWidth());
    // With g = 8, w = 300, editW = 75 and pctW = 12 the column starts at 300 - 8 - 12 - 4 - 75 =
    // 201. In a narrow item it never moves left of two gaps.
    const int32_t editX = std::max(2 * g, w - g - pctW - g / 2 - editW);
    // The three gaps are the left margin and one on each side of the slider. A caption at this
    // limit leaves the slider a width of exactly 0.
    const int32_t capMax = std::max(0, editX - 3 * g);
    const int32_t speedCapW = std::min(SpeedCaption->GetPreferredWidth(), capMax);
    const int32_t durCapW = std::min(DurationCaption->GetPreferredWidth(), capMax);
    const int32_t y1 = top, y2 = top + speedH + g;
    SpeedEdit->SetBoundsRect({editX, y1, editX + editW, y1 + speedH});
    DurationEdit->SetBoundsRect({editX, y2, editX + editW, y2 + durH});
    auto center = [](TFrameCaption* c, int32_t x, int32_t cw, int32_t y, int32_t h) {
        const int32_t ch = c->GetHeightForWidth(cw);
        c->SetBoundsRect({x, y + (h - ch) / 2, x + cw, y + (h - ch) / 2 + ch});
    };
    center(SpeedCaption, g, speedCapW, y1, speedH);
    center(DurationCaption, g, durCapW, y2, durH);
    center(PercentLabel, editX + editW + g / 2, pctW, y1, speedH);
    center(SecondsLabel, editX + editW + g / 2, pctW, y2, durH);
    // The slider gets whatever lies between the speed caption and the edit column, down to
    // nothing.
    const int32_t sliderX = g + speedCapW + g;
    const int32_t sliderW = std::max(0, editX - g - sliderX);
    const int32_t sliderH = std::min(speedH, SpeedSlider->GetHeightForWidth(sliderW));
    SpeedSlider->SetBoundsRect(
        {sliderX, y1 + (speedH - sliderH) / 2, sliderX + sliderW, y1 + (speedH - sliderH) / 2 + sliderH});
}

int32_t TStyleTimeListItem::GetHeightForWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    const int32_t editW = ScaleX(kTimeEditWidth);
    return std::max(TFrameListItem::GetHeightForWidth(w),
                    p.Top + p.Bottom + Group->GetCaptionHeight() +
                        SpeedEdit->GetHeightForWidth(editW) +
                        DurationEdit->GetHeightForWidth(editW) + 3 * Gap());
}

}  // namespace kov
