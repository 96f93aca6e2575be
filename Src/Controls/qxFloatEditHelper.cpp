// qxFloatEditHelper - drag-to-change numeric edits.
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxStdFrameEdit.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxMenuServices.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qxLocal.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Lets the number in a text edit be changed by dragging a handle, by wheel and keys, and by a
// slider that exists while the edit has the focus. The edit's text is the value itself: a change
// reads it with GetValue and writes it back with SetValue. One helper per edit sits in the edit's
// tag list and hears the edit, its inner editor, the mouse hook, the slider and the preset menu
// through HandleEvent. Dragging, Final and DragShift describe a change while it is being written,
// so code run by the write can read them. The slider pointer is cleared during such writes to stop
// slider and text from answering each other.
constexpr int32_t kHorizontalResizeCursor = 1;
constexpr uint8_t kDoubleClickKind = 3;
constexpr int32_t kArrowDelay = 250, kArrowInterval = 25;
// Numbers beyond this are no value a field shows; they saturate here.
constexpr double kFloatEditLimit = 1e300;
// Also serves as a mark: BuildPresetMenu offers no item for a number that ended here.
constexpr int32_t kMenuSaturated = 2147483647;

double Saturate(double v, double fallback)
{
    // NaN has to be caught first, as clamp would pass it through; infinities end at the limit.
    if (std::isnan(v))
        return fallback;
    return std::clamp(v, -kFloatEditLimit, kFloatEditLimit);
}

int32_t MenuNumber(double v)
{
    if (std::isnan(v))
        return 0;
    // Clamped before the cast, because converting a double outside the range of int32_t is
    // undefined.
    return int32_t(std::clamp(std::nearbyint(v), -double(kMenuSaturated), double(kMenuSaturated)));
}

UnicodeString IntText(int32_t v)
{
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

// False while the control's parent is freeing its children (it is no longer listed): the
// parent frees it then, nobody else may.
bool ListedByParent(TFrameControl* c)
{
    TFrameControl* p = c->Parent();
    return p && c->Index() >= 0 && c->Index() < p->ChildCount() && p->GetChild(c->Index()) == c;
}

bool HasFocusWithin(TFrameEdit* edit)
{
    // The focus may sit on the edit or on its inner editor, and moving between the two must not
    // count as leaving.
    return edit->Focused() || (edit->Editor && edit->Editor->Focused());
}

}  // namespace

// --- mouse hook ------------------------------------------------------------------------------

TMouseHook::TMouseHook(TDrawFrame* frame, TFrameControl* host) : TFrameControl(frame), Host(host)
{
    // The hook follows its host's size through events. Without a host it stays inert, and HitTest
    // answers 0 everywhere.
    if (Host) {
        SetWheelEnabled(Host->WheelEnabled());
        SetSize(Host->Width(), Host->Height());
        Host->GetEvents()->Add(fcResize, this);
        Host->GetEvents()->Add(fcDestroy, this);
    }
}

void TMouseHook::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Host && sender == Host) {
        // The host is going away, so the pointer is dropped before anything else can read it.
        if (code == fcDestroy)
            Host = nullptr;
        else if (code == fcResize)
            SetSize(Host->Width(), Host->Height());
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

int32_t TMouseHook::HitTest(int32_t x, int32_t y)
{
    if (!Host)
        return 0;
    // With a host 100 wide and side margins of 10, x from 10 to 89 hits; the border outside is
    // left to whatever lies beneath.
    return x >= Margins.Left && x < Host->Width() - Margins.Right && y >= Margins.Top &&
                   y < Host->Height() - Margins.Bottom
               ? 1
               : 0;
}

// --- repeat ----------------------------------------------------------------------------------

TRepeatClickHelper::TRepeatClickHelper(TFrameControl* control, int32_t delay, int32_t interval)
    : Control(control), Delay(delay), Interval(std::max(interval, 1))
{
    // Interval was raised to at least 1 above because HandleEvent divides by it.
    const int32_t codes[] = {fcMouseEvent, fcUpdate, fcDestroy};
    Control->GetEvents()->AddCodes(codes, this);
    Control->AddTag(this);
}

void TRepeatClickHelper::Dispose()
{
    if (Control) {
        // The member is cleared first, so a call that comes back in from RemoveTag finds no
        // control.
        TFrameControl* c = Control;
        Control = nullptr;
        c->RemoveTag(this);
    }
    TEventHandler::Dispose();
}

void TRepeatClickHelper::Fire(int32_t count)
{
    // OnRepeat takes the place of the click and receives the whole count; without it one click is
    // fired, whatever the count.
    if (OnRepeat)
        OnRepeat(this, count);
    else if (Control)
        Control->FireEvent(fcClick, nullptr);
}

void TRepeatClickHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (!Control || sender != Control)
        return;
    if (code == fcDestroy) {
        Control = nullptr;
        return;
    }
    // A handler called from Fire may let go of this helper or end the control. The reference keeps
    // the members valid until the return, and Control is tested again after such calls.
    auto keep = TRef<TRepeatClickHelper>::Share(this);
    if (code == fcMouseEvent) {
        TMouseEx& m = *static_cast<TMouseEx*>(param);
        if (IsLeftPressAlone(m) && !m.Captured) {
            Pressed = true;
            // The press itself counts as the first repeat. The clock starts after it, so a slow
            // handler does not use up the delay.
            Fire(1);
            PressTime = GetTickMs64();
            NextDue = Delay;
            if (Control)
                Control->QueueUpdate();
        } else if (m.Kind == fkMove && m.Captured && m.CaptureButton == fbLeft) {
            // Leaving the control with the button held pauses the repeats, and coming back needs a
            // new update request, since the chain of updates stopped meanwhile.
            const bool in = Control->HitTest(m.Pos.X, m.Pos.Y) != 0;
            if (in != Pressed) {
                Pressed = in;
                if (in)
                    Control->QueueUpdate();
            }
        } else if (IsLeftRelease(m)) {
            Pressed = false;
        }
        if (Control)
            Control->SetEnabled(Pressed);
    } else if (code == fcUpdate && Pressed) {
        const int64_t e = GetTickMs64() - PressTime;
        if (e >= NextDue) {
            // Late updates catch up in one call. With delay 250, interval 25 and 310 ms gone, the
            // repeats due at 250, 275 and 300 give n = 3, and NextDue becomes 325.
            const int64_t n = (e - NextDue) / Interval + 1;
            NextDue += n * Interval;
            Fire(int32_t(std::min<int64_t>(n, 1 << 30)));
        }
        // Asking again from within the update keeps the repeats running; once Pressed is false no
        // further request is made.
        if (Control)
            Control->QueueUpdate();
    }
}

// --- helper ----------------------------------------------------------------------------------

TFloatEditHelper::TFloatEditHelper(TFrameEdit* edit, TFrameControl* popupHost)
{
    KOV_ASSERT_MSG(edit, "qxFloatEditHelper: no edit");
    Edit = edit;
    PopupHost = popupHost;
    // A host given by the caller is kept for good; otherwise FindSliderHost looks again whenever
    // the slider is made or placed.
    HostGiven = popupHost != nullptr;
    if (!PopupHost)
        PopupHost = FindSliderHost();
    const int32_t codes[] = {fcFocusChanged, fcDestroy, fcResize, fcMouseEvent, fcBubbleKey};
    edit->GetEvents()->AddCodes(codes, this);
    if (edit->Editor) {
        const int32_t editorCodes[] = {fcMouseEvent, fcChange};
        edit->Editor->GetEvents()->AddCodes(editorCodes, this);
    }
    edit->AddTag(this);
    // Rewrites the text as the helper formats numbers; text that is no number becomes
    // DefaultValue.
    SetValue(GetValue());
}

void TFloatEditHelper::Dispose()
{
    FreeSlider();
    if (Edit) {
        // Cleared before RemoveTag, so that calls arriving from there find no edit.
        TFrameEdit* e = Edit;
        Edit = nullptr;
        e->RemoveTag(this);
    }
    TEventHandler::Dispose();
}

void TFloatEditHelper::SetRange(double min, double max, uint8_t flags)
{
    Min = Saturate(min, 0);
    Max = Saturate(max, 0);
    // An empty or reversed range drops the flags, which turns off bounding and the link with the
    // slider, where Max - Min is a divisor. A later valid range must bring its flags along.
    Flags = Min < Max ? flags : 0;
}

void TFloatEditHelper::SetMouseHook(TMouseHook* hook)
{
    // The old hook is only detached here, not freed; passing null leaves the helper without one.
    if (MouseHook)
        MouseHook->GetEvents()->RemoveHandler(this);
    MouseHook = hook;
    if (MouseHook) {
        MouseHook->GetEvents()->Add(fcMouseEvent, this);
        MouseHook->GetEvents()->Add(fcDestroy, this);
    }
}

double TFloatEditHelper::GetValue()
{
    if (!Edit)
        return DefaultValue;
    UnicodeString t = Edit->GetText();
    size_t a = 0, b = t.size();
    while (a < b && t[a] <= 0x20)
        ++a;
    while (b > a && t[b - 1] <= 0x20)
        --b;
    double v = 0;
    if (!TryLocalStrToFloat(t.substr(a, b - a), v))
        v = DefaultValue;
    v = Saturate(v, DefaultValue);
    // std::clamp needs its bounds in order, hence the test of the range as well as of the flag.
    if ((Flags & feClampText) && Min < Max)
        v = std::clamp(v, Min, Max);
    return v;
}

UnicodeString TFloatEditHelper::GetText(char16_t separator)
{
    return FloatToLocalStr(GetValue(), Decimals, separator);
}

void TFloatEditHelper::SetValue(double v)
{
    if (!Edit)
        return;
    Edit->SetText(FloatToLocalStr(Saturate(v, DefaultValue), std::clamp(Decimals, 0, 15)));
}

void TFloatEditHelper::SetValueClamped(double v)
{
    // Limits the value before it is written, whereas SetValue writes it unbounded and leaves the
    // limits to the next GetValue.
    if ((Flags & feClampText) && Min < Max)
        v = std::clamp(v, Min, Max);
    SetValue(v);
}

void TFloatEditHelper::Reset()
{
    if (OnReset)
        OnReset(this);
    else
        SetValue(DefaultValue);
}

void TFloatEditHelper::BuildPresetMenu(TMenuDesc* menu)
{
    if (MenuBuilder) {
        MenuBuilder(this, menu);
        return;
    }
    bool any = false;
    int32_t last = 0;
    for (double v : {Min, DefaultValue, Max}) {
        const int32_t n = MenuNumber(v);
        // Numbers must rise, so repeats vanish: Min 0, default 0 and Max 100 give the items 0 and
        // 100.
        if (n == kMenuSaturated || n == -kMenuSaturated || (any && n <= last))
            continue;
        menu->AddItem(IntText(n), IntText(n));
        any = true;
        last = n;
    }
}

void TFloatEditHelper::PresetChosen(TMenuDesc* menu)
{
    if (MenuChosen) {
        MenuChosen(this, menu);
        return;
    }
    const std::string c = menu->GetSelectedCommand();
    if (c.empty())
        return;
    // The built-in items hold whole numbers as plain digits, so no local decimal separator comes
    // into play.
    SetValue(std::strtod(c.c_str(), nullptr));
}

void TFloatEditHelper::HookMouse(TMouseEx& m)
{
    if (!Edit || !Edit->IsEnabled())
        return;
    m.Cursor = kHorizontalResizeCursor;
    DragShift = m.Shift;
    auto keep = TRef<TFloatEditHelper>::Share(this);
    if (m.Kind == fkDown && m.Button == fbLeft && !m.Captured) {
        DragStart = m.ScreenPos;
        // Moves are counted from this value and not from the text of the previous move, so
        // rounding in the text does not add up over a drag.
        DragStartValue = GetValue();
        Dragging = true;
    } else if (m.Kind == fkMove) {
        if (Dragging && m.Captured && m.CaptureButton == fbLeft) {
            // One pixel is one unit: pressed at X 400 with value 10, the mouse at 425 gives 35.
            double v = double(m.ScreenPos.X - DragStart.X) + DragStartValue;
            if ((Flags & feBoundDrag) && (v < Min || v > Max)) {
                v = std::clamp(v, Min, Max);
                // The drag starts anew at the limit, so turning back acts at once. With Max 100, a
                // drag from 90 that is 30 pixels out gives 120, cut to 100; going back 5 pixels
                // gives 95, where the old start would still give 115.
                DragStart = m.ScreenPos;
                DragStartValue = v;
            }
            SetValue(v);
        } else {
            // A move without the captured left button means the drag is over, even if its release
            // was not seen here.
            Dragging = false;
        }
    } else if (m.Kind == fkUp) {
        if (Dragging) {
            Dragging = false;
            // The release writes the same value once more with Final set, marking the end of the
            // drag.
            Final = true;
            SetValue(GetValue());
            Final = false;
        }
    } else if (m.Kind == kDoubleClickKind) {
        Dragging = false;
        Reset();
    } else if (m.Kind == fkDown && m.Button == fbMiddle) {
        Dragging = false;
        Reset();
    } else if (m.Kind == fkDown && m.Button == fbRight) {
        Dragging = false;
        if (TFormServices* fs = MouseHook ? FormServicesOf(MouseHook) : nullptr) {
            auto* menu = new TMenuDesc(u"");
            BuildPresetMenu(menu);
            menu->AddClickHandler(this, false, fcClick);
            menu->Add(fcDestroy, this);
            // Stored before PopupMenu, so events the menu sends during that call are already
            // recognised in HandleEvent.
            FOpenMenu = menu;
            PopupMenu(fs, menu, m.ScreenPos.X, m.ScreenPos.Y, true);
        }
    } else if (m.Kind == fkDown) {
        Dragging = false;
    }
    DragShift = 0;
}

void TFloatEditHelper::SliderMouse(TRefObject* sender, TMouseEx& m)
{
    if (!Slider || !Edit || !Edit->IsEnabled())
        return;
    // Kept for SliderChanged, which has no mouse data of its own; events from the edit or its
    // editor reset it.
    SliderShift = sender == Slider ? m.Shift : 0;
    if (m.Kind == fkDown && m.Button == fbMiddle) {
        Reset();
    } else if (m.Kind == fkWheel && !m.Captured && m.WheelData.GetDelta() != 0 &&
               !(sender == Edit->Editor && Edit->ButtonKind == ebSpin)) {
        // Over the text of a spin edit the wheel is its spin helper's.
        SetValue(GetValue() + (m.WheelData.GetDelta() > 0 ? Step : -Step));
        // Reading applies the limits and the second write shows them: with feClampText, Max 100
        // and Step 5, a step up from 100 writes 105, then 100.
        SetValue(GetValue());
    }
}

void TFloatEditHelper::FreeSlider()
{
    if (!Slider)
        return;
    TFrameMediaTracker* s = Slider;
    // Forgotten before the slider is freed, so events raised on the way find none. The arrows are
    // the slider's children and need no freeing of their own.
    Slider = nullptr;
    ArrowImages[0] = ArrowImages[1] = nullptr;
    s->GetEvents()->RemoveHandler(this);
    if (ListedByParent(s))
        Free(s);
}

TFrameControl* TFloatEditHelper::FindSliderHost() const
{
    if (HostGiven || !Edit)
        return PopupHost;
    // Whether an ancestor clips may change after the helper is made: an options list clips
    // only while its scroll bar shows, and a slider above it then drew over the controls
    // around the list once its lines were scrolled.
    TFrameControl* host = nullptr;
    // The walk stops at the nearest clipping ancestor, else at the topmost one; an edit without a
    // parent gives null and so no slider.
    for (TFrameControl* c = Edit->Parent(); c; c = c->Parent()) {
        host = c;
        if (c->Frame() && c->Frame()->GetClipping())
            break;
    }
    return host;
}

void TFloatEditHelper::FocusChanged()
{
    if (!Edit)
        return;
    if (!HasFocusWithin(Edit)) {
        FreeSlider();
    } else if (!Slider) {
        MakeSlider();
    }
    // Runs on gaining and on losing the focus, so typed text ends up formatted, and within the
    // range where feClampText is set.
    SetValue(GetValue());
}

void TFloatEditHelper::MakeSlider()
{
    PopupHost = FindSliderHost();
    if (!PopupHost)
        return;
    Slider = CreateMediaTracker(PopupHost->CreateChildFrame(), 1.0f, 0.85f);
    Slider->NoTrack = true;
    // Side 0 is the left arrow and side 1 the right one; ArrowRepeat takes its direction from the
    // same number.
    for (int32_t side = 0; side < 2; ++side) {
        TFrameImage* back = CreateFrameImage(Slider->CreateChildFrame(), u"");
        back->SetImage(Slider->Thumb.Get(), false, 0);
        back->SetOpacity(128.0f / 255.0f);
        auto* repeat = new TRepeatClickHelper(back, kArrowDelay, kArrowInterval);
        repeat->OnRepeat = [this, side](TRepeatClickHelper*, int32_t n) {
            ArrowRepeat(side, n);
        };
        Free(repeat);  // the image's tag list holds it
        // The repeat helper sets the enabled state from Pressed after mouse events, so the image
        // starts out as not pressed.
        back->SetEnabled(false);
        const TSize size{Slider->ThumbWidth(), Slider->ThumbHeight()};
        if (size.Width > 0 && size.Height > 0) {
            TFrameImage* arrow = CreateFrameImage(back->CreateChildFrame(), u"");
            arrow->SetImage(MakeArrowBitmap(size, side == 1, 0xFF000000).Get(), true, 0);
        }
        ArrowImages[side] = back;
    }
    // Placed before the handlers are added, so the setup is not heard as a change by the user.
    PlaceSlider();
    Slider->GetEvents()->Add(fcChange, this);
    Slider->GetEvents()->Add(fcMouseEvent, this);
    Slider->GetEvents()->Add(fcDestroy, this);
}

void TFloatEditHelper::PlaceSlider()
{
    if (!Slider || !Edit || !PopupHost)
        return;
    // MakeSlider stores the new host first, so the PlaceSlider it calls finds the two equal and
    // does not come back here.
    if (FindSliderHost() != PopupHost) {
        // The clipping ancestor changed while the slider showed: it moves there.
        FreeSlider();
        MakeSlider();
        return;
    }
    const int32_t w = Edit->Width();
    Slider->SetSize(w, Slider->GetHeightForWidth(w));
    // Edit and host have different origins, so the edit's lower left corner goes through screen
    // coordinates.
    const TPoint screen = Edit->ClientToScreen(0, Edit->Height());
    const TPoint p = PopupHost->ScreenToClient(screen.X, screen.Y);
    Slider->SetPosition(p.X, p.Y);
    // The arrows sit outside the slider, overlapping it by one pixel: with a thumb 20 wide the
    // left one starts at -19.
    const int32_t s = Slider->ThumbWidth();
    if (ArrowImages[0])
        ArrowImages[0]->SetPosition(1 - s, 0);
    if (ArrowImages[1])
        ArrowImages[1]->SetPosition(Slider->Width() - 1, 0);
    SyncSlider();
}

void TFloatEditHelper::SyncSlider()
{
    if (!Slider || !(Flags & feBoundDrag) || !(Min < Max))
        return;
    TFrameMediaTracker* s = Slider;
    Slider = nullptr;  // the tracker's Change is not heard back
    // Maps the range to 0..1: with Min 20 and Max 120, the value 45 gives 0.25.
    s->SetPosition((GetValue() - Min) / (Max - Min));
    Slider = s;
}

void TFloatEditHelper::SliderChanged()
{
    if (!Slider || !(Flags & feBoundDrag))
        return;
    TFrameMediaTracker* s = Slider;
    DragShift = SliderShift;
    // Writes made while the thumb is held count as dragging; a change without tracking is final at
    // once.
    Dragging = s->Tracking;
    Final = !Dragging;
    Slider = nullptr;  // the editor's Change must not move the slider back
    SetValue(Min + double(s->Position) * (Max - Min));
    Slider = s;
    DragShift = 0;
    Dragging = false;
    Final = false;
}

void TFloatEditHelper::ArrowRepeat(int32_t side, int32_t count)
{
    // The factor is -1 for side 0 and +1 for side 1: three repeats on the right with Step 0.5 add
    // 1.5. The second write then shows the limits, as with the wheel.
    SetValue(GetValue() + double(count) * (2 * side - 1) * Step);
    SetValue(GetValue());
}

void TFloatEditHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Handlers run below may drop the last other reference to this helper.
    auto keep = TRef<TFloatEditHelper>::Share(this);
    if (FOpenMenu && sender == FOpenMenu) {
        if (code == fcDestroy)
            FOpenMenu = nullptr;
        else if (code == fcClick)
            PresetChosen(FOpenMenu);
        return;
    }
    if (MouseHook && sender == MouseHook) {
        if (code == fcDestroy)
            MouseHook = nullptr;
        else if (code == fcMouseEvent)
            HookMouse(*static_cast<TMouseEx*>(param));
        return;
    }
    if (Slider && sender == Slider) {
        if (code == fcDestroy) {
            Slider = nullptr;
            ArrowImages[0] = ArrowImages[1] = nullptr;
        } else if (code == fcChange) {
            SliderChanged();
        } else if (code == fcMouseEvent) {
            SliderMouse(sender, *static_cast<TMouseEx*>(param));
        }
        return;
    }
    // Tested after the menu, hook and slider, whose end must be noted even when the edit is
    // already gone.
    if (!Edit)
        return;
    if (sender == Edit) {
        switch (code) {
        case fcDestroy:
            // The slider is a child of the host and not of the edit, so it would outlive the edit.
            FreeSlider();
            Edit = nullptr;
            break;
        case fcFocusChanged:
            FocusChanged();
            break;
        case fcResize:
            PlaceSlider();
            break;
        case fcMouseEvent:
            SliderMouse(sender, *static_cast<TMouseEx*>(param));
            break;
        case fcBubbleKey: {
            auto& k = *static_cast<TKeyboardData*>(param);
            // A spin edit's own helper may have stepped already.
            if (k.Handled || k.Kind != kdKeyDown || k.Key <= 32 || !Edit->IsEnabled())
                break;
            double delta = 0;
            if (k.Key == vkUp)
                delta = Step;
            else if (k.Key == vkPrior)
                delta = LargeStep;
            else if (k.Key == vkDown)
                delta = -Step;
            else if (k.Key == vkNext)
                delta = -LargeStep;
            else
                break;
            // Limited before the write, so one write is enough here.
            SetValueClamped(GetValue() + delta);
            k.Handled = true;
            break;
        }
        default:
            break;
        }
        return;
    }
    // Typing moves the slider along; during SliderChanged the slider pointer is null and this does
    // nothing.
    if (sender == Edit->Editor) {
        if (code == fcMouseEvent)
            SliderMouse(sender, *static_cast<TMouseEx*>(param));
        else if (code == fcChange)
            SyncSlider();
    }
}

TFloatEditHelper* FloatEditHelperOf(TFrameEdit* edit, bool create, TFrameControl* popupHost)
{
    if (!edit)
        return nullptr;
    // A helper already there is returned as it is; popupHost counts only when one is made.
    if (auto* h = edit->FindTag<TFloatEditHelper>())
        return h;
    if (!create)
        return nullptr;
    auto* h = new TFloatEditHelper(edit, popupHost);
    Free(h);  // the edit's tag list holds it
    return h;
}

TFloatEditHelper* AttachDragHandle(TFrameEdit* edit, TFrameControl* handle, int32_t marginX,
                                   int32_t marginY, bool create)
{
    TFloatEditHelper* h = FloatEditHelperOf(edit, create, nullptr);
    // Without a handle the helper is returned with its present hook unchanged.
    if (!h || !handle)
        return h;
    // The hook is a child of the handle and covers it, taking the mouse inside the margins.
    auto* hook = HandToParent(new TMouseHook(handle->CreateChildFrame(), handle), u"");
    hook->Margins = {marginX, marginY, marginX, marginY};
    h->SetMouseHook(hook);
    return h;
}

TRef<TImage> MakeArrowBitmap(TSize size, bool pointingRight, TColor32 color)
{
    if (size.Width < 1 || size.Height < 1)
        return {};
    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, A8R8G8B8);
    // Leaves room around the triangle. A 20 by 20 bitmap gives m = 13: the left arrow's tip is at
    // x 3, and at k = 4 column 7 is filled from row 6 to 14. With a shorter side under 7, m is
    // negative and nothing is drawn.
    const int32_t m = std::min(size.Width, size.Height) - 7;
    const TFColorA c = Color32ToColorA(color);
    for (int32_t k = 0; k <= m; ++k) {
        const int32_t x = pointingRight ? size.Width - 4 - k : k + 3;
        if (x < 0 || x >= size.Width)
            continue;
        // Tall columns near the base are cut at the bitmap's top and bottom rows.
        for (int32_t y = std::max(size.Height / 2 - k, 0);
             y <= std::min(size.Height / 2 + k, size.Height - 1); ++y)
            b->Row32(y)[x] = c;
    }
    return ImageFromBitmap(b.Get(), true, u"Arrow");
}

}  // namespace kov
