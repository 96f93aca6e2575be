// qxFrameHint - control hints.
#include "qxFrameHint.h"
#include "DrawBackEnd.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxTextElement.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

bool IsHintBlank(char16_t c)
{
    // Tabs and line breaks count as blanks as well as the space; a no-break space (160) does not,
    // so words joined by one stay together.
    return c < 33;
}

// start is 1-based. Without a frame or a text element the width is 0, which WrapText takes as
// fitting any positive maximum.
int32_t HintTextWidth(TFrameControl* control, const UnicodeString& text, int32_t start,
                      int32_t count, const TFontParams& font)
{
    if (count <= 0 || !control->Frame())
        return 0;
    TRef<TTextElement> e = control->Frame()->CreateTextElement(text, start, count, font, 0);
    return e ? e->GetWidth() : 0;
}

}  // namespace

// --- the hint object -------------------------------------------------------------------------

TFrameControlHint::TFrameControlHint(TFrameControl* control, bool attach)
    : Control(control), FormServices(FormServicesOf(control))
{
    if (!control)
        return;
    if (attach) {
        // The old hint goes first, so FindControlHint can meet only one. AddTag must come before
        // Free: the tags' reference keeps this object alive when the creator's is dropped.
        RemoveControlHint(control);
        control->AddTag(this);
        Free(this);  // the tags hold the hint from now on
        SubscribeHoverEvents(this, control);
    } else {
        // Only destruction is watched here, so that Control can't dangle; the hover events are
        // left to the creator.
        control->GetEvents()->Add(fcDestroy, this);
    }
}

void TFrameControlHint::Dispose()
{
    if (State == 2) {
        State = 0;
        CloseForm();
    }
    Lines.clear();
    // An attached hint is released only by its control's tags, which have let it go already.
    Control = nullptr;
    TEventHandler::Dispose();
}

void TFrameControlHint::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    switch (code) {
    case fcDestroy:
        // Hide runs while Control is still set, because StopWaiting needs it to take the fcUpdate
        // subscription back. A hint may watch several controls, and only the loss of its own
        // clears the pointer.
        Hide();
        if (sender == Control)
            Control = nullptr;
        break;
    case fcMouseEvent: {
        auto* c = dynamic_cast<TFrameControl*>(sender);
        if (!c || !param)
            break;
        const auto& mouse = *static_cast<const TMouseEx*>(param);
        // Moves over a focused control hide the hint like a press does. A move while the popup is
        // up falls through: it updates the position and time but leaves the popup where it stands.
        if (mouse.Kind != fkMove || c->Focused()) {
            Hide();
            break;
        }
        // The first move places the hint too: a control that appears under a resting pointer
        // (a window opened by a key) gets one move only, and its hint stood at the screen's
        // corner, over the menu bar.
        ScreenPos = mouse.ScreenPos;
        double scale = 1;
        if (Control)
            if (TControlStyles* s = Control->GetStyles())
                scale = s->ScaleX;
        // Puts the popup 16 scaled units below the pointer: a scale of 1.25 gives 20 pixels.
        ScreenPos.Y += int32_t(std::nearbyint(float(16 * float(scale))));
        // Only the first move starts the wait; later ones just push LastMoveTime forward, which
        // restarts the delay. Without a Control nothing can be subscribed and the state stays
        // idle.
        if (State == 0 && StartWaiting())
            State = 1;
        LastMoveTime = GetTickMs64();
        break;
    }
    case fcMouseLeave:
        if (dynamic_cast<TFrameControl*>(sender))
            Hide();
        break;
    case fcUpdate:
        if (sender == Control && State == 1) {
            if (!FormServices)
                FormServices = FormServicesOf(Control);
            // The comparison below is strict: with a Delay of 1000 the hint is still waiting at
            // 1000 ms and shows at the first update after that.
            if (!FormServices || !FormServices->IsActive())
                Hide();
            else if (GetTickMs64() - LastMoveTime > Delay)
                ShowHint();
        }
        // Each check asks for the next one. Hide and ShowHint have cleared Subscribed by now if
        // they ran, and that ends the polling.
        if (Subscribed && Control)
            Control->QueueUpdate();
        break;
    default: break;
    }
}

void TFrameControlHint::ShowHint()
{
    // The state becomes 2 even if no popup can be made, so the hint isn't tried again until
    // something hides it. StopWaiting asserts Subscribed, which holds because this is reached only
    // from state 1.
    State = 2;
    StopWaiting();
    TControlStyles* s = Control->GetStyles();
    const TColor32 text = s && s->InfoState ? s->InfoState->FrameColor : 0xFF000000;
    const TColor32 back = s ? s->InfoFone : 0xFFFFFFE1;
    HintForm = THintForm::Create(this, ScreenPos.X, ScreenPos.Y, text, back, Lines);
    if (HintForm && HintForm->FormServices)
        HintForm->FormServices->ShowPopup(FormServices);
}

bool TFrameControlHint::StartWaiting()
{
    // The test keeps a second call from adding the handler to the event list twice.
    if (!Subscribed && Control) {
        Control->GetEvents()->Add(fcUpdate, this);
        Control->QueueUpdate();
        Subscribed = true;
    }
    return Subscribed;
}

void TFrameControlHint::StopWaiting()
{
    KOV_ASSERT_MSG(Subscribed, "");
    Subscribed = false;
    if (Control)
        Control->GetEvents()->Remove(fcUpdate, this);
}

void TFrameControlHint::CloseForm()
{
    // Both links are cut before Close, since closing can free the form and its Dispose would
    // otherwise reach back into this hint.
    if (THintForm* f = HintForm) {
        HintForm = nullptr;
        f->Hint = nullptr;
        if (f->FormServices)
            f->FormServices->Close(true);
    }
}

void TFrameControlHint::Hide()
{
    if (State == 2) {
        // Set before closing, so a Hide that arrives while the form closes finds nothing to do.
        State = 0;
        CloseForm();
    } else if (State == 1) {
        StopWaiting();
        State = 0;
    }
}

// For "ab  cd" and pos 1 this gives wordEnd 3 and pos 5, then 7 and 7, then false with wordEnd 7.
bool NextHintWord(const UnicodeString& text, int32_t& wordEnd, int32_t& pos)
{
    const auto n = int32_t(text.size());
    while (pos <= n && IsHintBlank(text[size_t(pos - 1)]))
        ++pos;
    if (pos > n) {
        // One past the text, which lets WrapText tell by lineStart < e whether an unfinished line
        // remains.
        wordEnd = pos;
        return false;
    }
    wordEnd = pos;
    while (wordEnd <= n && !IsHintBlank(text[size_t(wordEnd - 1)]))
        ++wordEnd;
    pos = wordEnd;
    while (pos <= n && IsHintBlank(text[size_t(pos - 1)]))
        ++pos;
    return true;
}

// Greedy: it measures from lineStart to the end of each further word and remembers the last end
// that fitted. With characters 10 wide and maxWidth 65, "aaa bb cc" measures 30, 60, then 90, so
// "aaa bb" becomes a line and "cc" is scanned again for the next.
bool TFrameControlHint::WrapText(const UnicodeString& text, int32_t maxWidth)
{
    if (!Control)
        return false;
    Lines.clear();
    TFontParams font;
    if (TControlStyles* s = Control->GetStyles())
        font = s->DefFont;
    int32_t lineStart = 1, e = 1, p = 1;
    int32_t fitWidth = 0, fitEnd = 1, fitNext = 1;
    for (;;) {
        if (!NextHintWord(text, e, p)) {
            // After an overlong last word lineStart equals e, and no empty line is added.
            if (lineStart < e)
                Lines.push_back(text.substr(size_t(lineStart - 1)));
            return true;
        }
        const int32_t w = HintTextWidth(Control, text, lineStart, e - lineStart, font);
        // Strictly less: a line exactly maxWidth wide is broken.
        if (w < maxWidth) {
            fitEnd = e;
            fitNext = p;
            fitWidth = w;
            continue;
        }
        // Goes back to the last fit, so the word that overflowed opens the next line. When not
        // even the first word fitted, fitWidth is 0 and that word is taken whole, so the loop
        // always advances.
        if (fitWidth > 0) {
            e = fitEnd;
            p = fitNext;
        }
        Lines.push_back(text.substr(size_t(lineStart - 1), size_t(e - lineStart)));
        fitWidth = 0;
        lineStart = p;
    }
}

// --- the popup -------------------------------------------------------------------------------

THintForm* THintForm::Create(TFrameControlHint* hint, int32_t x, int32_t y, TColor32 textColor,
                             TColor32 background, const std::vector<UnicodeString>& lines)
{
    // The hint draws on the CPU whatever the program's setting: the switch is restored below.
    const bool saved3D = DrawFormsWith3D;
    DrawFormsWith3D = false;
    TFormServices* services = nullptr;
    THintForm* form = nullptr;
    try {
        services = DrawBackEnd().FormServices ? CreateFormServices(5, false) : nullptr;
        if (services && services->RootControl) {
            form = new THintForm(services->RootControl);
            Free(form);  // the root holds it
            form->Start(true, true);
        }
    } catch (...) {
        // The switch is program-wide, so it has to be put back on this path too before the
        // exception leaves.
        DrawFormsWith3D = saved3D;
        if (services)
            Free(services);
        throw;
    }
    DrawFormsWith3D = saved3D;
    if (!form) {
        if (services)
            Free(services);
        return nullptr;
    }
    form->Hint = hint;
    // Closing a main form frees it: the popup goes away with its services when it closes.
    services->IsMainForm = true;
    form->SetFocus();
    // Two sibling panels make the border: the outer fills the form, and the inner, smaller by 2
    // and set at (1, 1), leaves a one-pixel edge of it showing.
    TFramePanel* outer = CreateFramePanel(form->CreateChildFrame(), u"");
    TFramePanel* inner = CreateFramePanel(form->CreateChildFrame(), u"");
    int32_t y0 = form->Scale(3);
    int32_t maxW = 0;
    for (const UnicodeString& line : lines) {
        TFrameCaption* c = CreateFrameCaption(inner->CreateChildFrame(), u"");
        c->SetCentered(2);
        TFontParams font;
        c->GetFont(font);
        font.Colors.Color = Color32ToColor3(textColor);
        font.Colors.Color2 = Color32ToColor3(background);
        c->SetFontFields(font, ffColor);
        c->SetText(line);
        const int32_t w = c->GetPreferredWidth();
        const int32_t h = c->GetHeightForWidth(w);
        c->SetSize(w, h);
        c->SetPosition(0, y0 - 1);
        maxW = std::max(maxW, w);
        y0 += h;
    }
    const int32_t cw = maxW + 2 * form->ScaleX(5);
    const int32_t ch = y0 + form->ScaleY(3);
    TRect bounds{x, y, x + cw + 2, y + ch + 2};
    // A one-pixel rectangle at the requested point picks the monitor, so a wide popup reaching
    // over a neighbouring screen can't change the choice.
    const int32_t monitor = WorkAreaMonitorOfRect({x, y, x + 1, y + 1}, true);
    FitRectToWorkArea(monitor, bounds);
    services->SetBoundsRect(bounds);
    TControlStyles* styles = form->GetStyles();
    outer->SetSize(cw + 2, ch + 2);
    outer->SetColor(styles ? styles->Shadow3D : 0xFF808080);
    inner->SetPosition(1, 1);
    inner->SetSize(cw, ch);
    inner->SetColor(background);
    // A second pass, because maxW is known only once every line is measured. All captions get the
    // same left edge: maxW 100 and cw 110 give x = 4.
    for (int32_t i = 0; i < inner->ChildCount(); ++i)
        if (auto* c = dynamic_cast<TFrameCaption*>(inner->GetChild(i)))
            c->SetPosition((cw - maxW) / 2 - 1, c->GetPosition().Y);
    return form;
}

void THintForm::Dispose()
{
    // Covers a popup closed by some other way than CloseForm: the hint keeps state 2, and its next
    // Hide finds no form and just goes idle.
    if (Hint) {
        Hint->HintForm = nullptr;
        Hint = nullptr;
    }
    TFormComponent::Dispose();
}

// --- lookup ----------------------------------------------------------------------------------

TFrameControlHint* FindControlHint(TFrameControl* control)
{
    return control ? control->FindTag<TFrameControlHint>() : nullptr;
}

TFrameControlHint* GetControlHint(TFrameControl* control)
{
    if (!control)
        return nullptr;
    if (TFrameControlHint* h = FindControlHint(control))
        return h;
    // The plain pointer stays valid after the constructor's Free because the control's tags hold
    // the hint.
    return new TFrameControlHint(control, true);
}

void RemoveControlHint(TFrameControl* control)
{
    if (TFrameControlHint* h = FindControlHint(control))
        control->RemoveTag(h);
}

TFrameControlHint* SetControlHint(TFrameControl* control, const UnicodeString& text,
                                  int32_t maxWidth)
{
    if (text.empty()) {
        RemoveControlHint(control);
        return nullptr;
    }
    TFrameControlHint* h = GetControlHint(control);
    if (!h)
        return nullptr;
    // The old lines are replaced, never added to; the unwrapped text also serves when wrapping
    // reports failure.
    if (maxWidth == kHintNoWrap || !h->WrapText(text, maxWidth)) {
        h->Lines.clear();
        h->Lines.push_back(text);
    }
    return h;
}

void SubscribeHoverEvents(TEventHandler* handler, TFrameControl* control)
{
    // fcUpdate is left out on purpose: StartWaiting adds it just for the length of a wait.
    static constexpr int32_t kCodes[] = {fcMouseEvent, fcMouseLeave, fcDestroy};
    control->GetEvents()->AddCodes(kCodes, handler);
}

}  // namespace kov
