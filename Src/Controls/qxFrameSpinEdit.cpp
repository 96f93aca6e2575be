// qxFrameSpinEdit - spin edits over value sources and stand-alone spin buttons.
#include "qxFrameSpinEdit.h"
#include "qxControlsCommon.h"
#include "qxFrameEdit.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Provides an edit whose text is stepped and normalised by a value source, and a pair of buttons
// that repeat clicks while held. In the edit, clicks, the wheel and the arrow keys pass the
// current text through the source and write the result back; Commit compares it with LastText to
// decide whether to normalise and report a change. In the button pair, a press starts the timer,
// ticks raise clicks at a growing rate, and release stops it. The flag Repeated keeps the final
// click from counting twice.
uint8_t SpinButtonHeightMode = 0;

namespace {

constexpr int32_t kSpinFirstInterval = 100;
constexpr int32_t kSpinLastInterval = 10;
constexpr int32_t kSpinTicksPerStage = 16;

}  // namespace

UnicodeString TFrameSpinEdit::GetText()
{
    TFrameEditText* e = GetEditor();
    return e ? e->GetText() : UnicodeString();
}

void TFrameSpinEdit::SetText(const UnicodeString& text)
{
    if (TFrameEditText* e = GetEditor())
        e->SetText(text);
}

// --- spin edit ---------------------------------------------------------------------------------

TDefaultSpinEdit::TDefaultSpinEdit(TDrawFrame* frame, TSpinValueSource* source)
    : TFrameSpinEdit(frame), Source(source)
{
    if (source)
        AddTag(source);
    Edit = CreateFrameEdit(CreateChildFrame());
    Edit->SetButtonKind(ebSpin);
    // HandleEvent acts on the clicks only; a change sent by Edit goes on to the base class.
    Edit->GetEvents()->Add(fcChange, this);
    Edit->GetEvents()->Add(fcClick, this);
    Edit->Editor->GetEvents()->Add(fcMouseEvent, this);
    // The starting text counts as committed, so a first Commit without an edit reports nothing.
    LastText = Edit->GetText();
}

TFrameEditText* TDefaultSpinEdit::GetEditor()
{
    return Edit ? Edit->Editor : nullptr;
}

// Changes the text but leaves LastText alone, so the caller must follow with Commit to have the
// change reported. Any selection collapses to the caret.
void TDefaultSpinEdit::Step(int32_t part)
{
    if (!Source)
        return;
    TFrameEditText* e = Edit->Editor;
    const int32_t caret = e->Caret;
    UnicodeString text = Edit->GetText();
    Source->Step(part, text);
    Edit->SetText(text);
    e->Select(caret, caret);
}

void TDefaultSpinEdit::Commit()
{
    TFrameEditText* e = Edit->Editor;
    // Commit runs after every bubbled key, so unchanged text has to leave here without an event.
    if (e->GetText() == LastText)
        return;
    UnicodeString text = e->GetText();
    if (Source)
        Source->Normalize(text);
    const int32_t caret = e->Caret, anchor = e->Anchor;
    Edit->SetText(text);
    e->Select(caret, anchor);
    // Read back after normalising, so the next Commit compares with what the editor really holds.
    // Change follows even if normalising restored the earlier text.
    LastText = e->GetText();
    Change(nullptr);
}

void TDefaultSpinEdit::SetText(const UnicodeString& text)
{
    Edit->Editor->SetText(text);
    Commit();
}

void TDefaultSpinEdit::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Edit && code == fcClick) {
        if (!Source)
            return;
        TFrameEditText* e = Edit->Editor;
        const int32_t caret = e->Caret, anchor = e->Anchor;
        UnicodeString text = Edit->GetText();
        Source->Step(Edit->HotPart, text);
        Edit->SetText(text);
        e->Select(caret, anchor);
        // A click records its own result and reports it at once, without Normalize. Otherwise the
        // next Commit would report the same step again.
        LastText = e->GetText();
        Change(nullptr);
        return;
    }
    if (Edit && sender == Edit->Editor && code == fcMouseEvent) {
        auto* m = static_cast<TMouseEx*>(param);
        if (m && m->Kind == fkWheel && m->WheelData.Delta != 0) {
            // Zero was ruled out above, so a negative delta steps down and a positive one up.
            Step(m->WheelData.Delta < 1 ? 1 : 2);
            Commit();
        }
        return;
    }
    TFrameSpinEdit::HandleEvent(sender, code, param);
}

void TDefaultSpinEdit::BubbleKey(TKeyboardData& key)
{
    // The base class gets the key first; an arrow it has handled does not step.
    TFrameSpinEdit::BubbleKey(key);
    if (!key.Handled && key.Kind == kdKeyDown && (key.Key == vkUp || key.Key == vkDown)) {
        Step(key.Key == vkUp ? 2 : 1);
        key.Handled = true;
    }
    // Leaving a typed value with any key that reaches here normalises it.
    Commit();
}

void TDefaultSpinEdit::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameSpinEdit::ConstrainSize(w, h);
    w = std::max({w, Edit->GetPreferredWidth(), Edit->Editor->GetPreferredWidth()});
    // The height is asked for the width just settled, so the order of these two lines matters.
    h = std::max({h, Edit->GetHeightForWidth(w), Edit->Editor->GetHeightForWidth(w)});
}

void TDefaultSpinEdit::Resize()
{
    Edit->SetBoundsRect({0, 0, Width(), Height()});
    TFrameSpinEdit::Resize();
}

TFrameSpinEdit* CreateDefaultSpinEdit(TDrawFrame* frame, TSpinValueSource* source)
{
    return HandToParent(new TDefaultSpinEdit(frame, source), u"");
}

// --- spin button -------------------------------------------------------------------------------

TDefaultSpinButton::TDefaultSpinButton(TDrawFrame* frame) : TFrameSpinButton(frame)
{
    Timer.Init();
    Timer.SetHandler(TTimerMethod(this, &TDefaultSpinButton::TimerTick));
    for (TFrameButton** b : {&UpButton, &DownButton}) {
        *b = FrameButtonFactory(CreateChildFrame(), b == &UpButton ? u"up" : u"down");
        (*b)->SetAutoWidth(bsFitCaption);
        (*b)->SetAutoHeight(SpinButtonHeightMode);
        (*b)->SetTabStop(false);
        (*b)->GetEvents()->Add(fcClick, this);
        (*b)->GetEvents()->Add(fcMouseEvent, this);
    }
    SetTabStop(false);
    SetSize(UpButton->GetPreferredWidth(), 20);
    LayoutButtons();
}

void TDefaultSpinButton::Dispose()
{
    // Stopped before the base class lets go, so no tick reaches a control that is being disposed
    // of.
    Timer.Done();
    TFrameSpinButton::Dispose();
}

void TDefaultSpinButton::LayoutButtons()
{
    // An odd height leaves its last row uncovered: 21 gives two buttons of 10.
    const int32_t half = Height() / 2;
    UpButton->SetBoundsRect({0, 0, Width(), half});
    DownButton->SetBoundsRect({0, half, Width(), half + half});
}

void TDefaultSpinButton::Resize()
{
    LayoutButtons();
    TFrameSpinButton::Resize();
}

int32_t TDefaultSpinButton::GetPreferredWidth()
{
    return UpButton->GetPreferredWidth();
}

void TDefaultSpinButton::TimerTick(TTimerEvent*)
{
    // A click handler may drop the last reference to this control; this one keeps the members
    // valid until the tick ends.
    auto keep = TRef<TDefaultSpinButton>::Share(this);
    Click();
    Repeated = true;
    if (++Ticks >= kSpinTicksPerStage && Timer.Interval != kSpinLastInterval) {
        // From 100 this gives 40, then 16. The next result, 6.4, rounds to 6 and is raised to 10,
        // where the speeding up ends. The first stage lasts 16 x 100 ms, or 1.6 seconds.
        int32_t next = int32_t(std::lround(Timer.Interval / 2.5));
        if (next < 11)
            next = kSpinLastInterval;
        Ticks = 0;
        Timer.Stop();
        Timer.SetInterval(next);
        Timer.SetActive(true);
    }
}

void TDefaultSpinButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender != UpButton && sender != DownButton) {
        TFrameSpinButton::HandleEvent(sender, code, param);
        return;
    }
    if (code == fcMouseEvent) {
        auto* m = static_cast<TMouseEx*>(param);
        if (!m)
            return;
        if (m->Kind == fkDown && m->Button == fbLeft) {
            Repeated = false;
            // A press while the timer still runs keeps the speed already reached.
            if (!Timer.IsActive()) {
                Ticks = 0;
                Timer.SetInterval(kSpinFirstInterval);
                Timer.SetActive(true);
            }
            Direction = sender == UpButton ? 2 : 1;
        } else if (m->Kind == fkUp) {
            Timer.Stop();
        }
    } else if (code == fcClick) {
        auto keep = TRef<TDefaultSpinButton>::Share(this);
        // A press shorter than the first interval has had no tick, so the click is raised here.
        // After a longer hold the ticks have already raised theirs.
        if (!Repeated)
            Click();
        // Cleared after Click, so handlers can still read which way the step goes.
        Direction = 0;
    }
}

TFrameSpinButton* CreateDefaultSpinButton(TDrawFrame* frame)
{
    return HandToParent(new TDefaultSpinButton(frame), u"");
}

}  // namespace kov
