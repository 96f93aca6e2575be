// qxFrameMessageBox - the program's own message box.
#include "qxFrameMessageBox.h"
#include "FrameControls.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxMessageText.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qxTextElement.h"
#include "qyScreen.h"
#include "qyExceptions.h"
#include <algorithm>
#include <climits>

namespace kov {

// Builds and runs a message box: an icon, wrapped text lines and an optional check box on one
// panel, with the buttons on a second panel below. CreateMessageBox starts the component, then
// adds the parts, and Realign recomputes every position and the client size as they arrive. A
// button click stores the button's index in Result and closes the form. ShowMessageBoxEx runs the
// form modally and turns the outcome into its return value.
int32_t MessageBoxWrapWidth = 420;

namespace {

// A line wider than this many wrap widths (one enormous word) is cut with an ellipsis rather
// than making a window wider than any screen.
constexpr int32_t kMaxLineInWrapWidths = 3;
// No screen shows more characters on one line; a longer one (a file name gone wrong, say) is
// cut before the caption has to fit it into its width.
constexpr size_t kMaxLineChars = 1000;

UnicodeString ShownLine(const UnicodeString& text, const TMessageLine& r)
{
    size_t n = size_t(r.Count);
    if (n <= kMaxLineChars)
        return text.substr(size_t(r.Start), n);
    // A line of 1500 code units keeps its first 1000, or 999 when the thousandth is the first half
    // of a surrogate pair, and then gets the ellipsis.
    n = kMaxLineChars;
    // Never leave half of a surrogate pair at the cut.
    if (n > 0 && text[size_t(r.Start) + n - 1] >= 0xD800 && text[size_t(r.Start) + n - 1] < 0xDC00)
        --n;
    return text.substr(size_t(r.Start), n) + u"\u2026";
}

// Forces the alpha byte to 255 and keeps the colour: 0x00C0C0C0 becomes 0xFFC0C0C0.
TColor32 Opaque(TColor32 c)
{
    return c | 0xFF000000u;
}

}  // namespace

void GetMessageIcon(TIconRef& icon, int32_t kind)
{
    // Cleared first, so both early returns leave the caller an empty icon, which SetIcon takes as
    // no icon.
    icon = TIconRef{};
    TRef<TIconUtils> utils = GetIconUtils();
    if (!utils)
        return;
    const UnicodeString location = utils->GetStockIconLocation(kind);
    if (location.empty())
        return;
    icon = GetFileIconRef(location, 0, 0);
}

TFrameMessageBox::TFrameMessageBox(TFrameControl* owner) : TFormComponent(owner, false) {}

void TFrameMessageBox::InitControls()
{
    TControlStyles* s = GetStyles();
    TextPanel = CreateFramePanel(CreateChildFrame(), u"");
    TextPanel->SetColor(s ? Opaque(s->DlgFone) : 0xFFF0F0F0u);
    ButtonPanel = CreateFramePanel(CreateChildFrame(), u"");
    ButtonPanel->SetColor(s ? Opaque(s->DefFone) : 0xFFFFFFFFu);
    Icon = CreateFrameImage(TextPanel->CreateChildFrame(), u"");
    // Zero width is how Realign and AddTextLine recognise that there is no icon, so it must hold
    // until SetIcon supplies an image.
    Icon->SetSize(0, 0);
    Owner->GetEvents()->Add(fcResize, this);
}

void TFrameMessageBox::SetIcon(const TIconRef& icon)
{
    if (!Icon)
        return;
    if (!icon.Image) {
        Icon->SetImage(nullptr, false, 2);
        Icon->SetSize(0, 0);
        return;
    }
    Icon->SetImage(icon.Image.Get(), true, 0);
    if (icon.Width > 0 && icon.Height > 0 &&
        (icon.Width != Icon->Width() || icon.Height != Icon->Height()))
        Icon->SetSize(icon.Width, icon.Height);
    Realign();
}

TFrameButton* TFrameMessageBox::AddButton(const UnicodeString& caption)
{
    TFrameButton* b = FrameButtonFactory(ButtonPanel->CreateChildFrame(), u"");
    b->SetAutoWidth(bsAtLeastDefault | bsFitCaption);
    b->GetCaption()->SetText(StripAmpersands(caption));
    // The button needs its final width before Realign, which adds up the button widths to find the
    // smallest box that holds them.
    b->AdjustSize(kPreferredWidth);
    b->GetEvents()->Add(fcClick, this);
    Buttons.push_back(b);
    Realign();
    return b;
}

void TFrameMessageBox::AddTextLine(const UnicodeString& text, int32_t wrapWidth)
{
    const UnicodeString clean = StripAmpersands(text);
    // One measured element for the paragraph; lines are found segment by segment on it.
    TFrameCaption* probe = CreateFrameCaption(TextPanel->CreateChildFrame(), u"");
    TFontParams font;
    probe->GetFont(font);
    TRef<TTextElement> element;
    if (!clean.empty() && probe->Frame())
        element = probe->Frame()->CreateTextElement(clean, 1, int32_t(clean.size()), font, 0);
    // The wrapping code counts from 0 and the text element from 1, hence the + 1. Without an
    // element each range measures 0.
    auto measure = [&](int32_t start, int32_t count) -> int32_t {
        return element ? element->MeasureRange(start + 1, count) : 0;
    };
    const std::vector<TMessageLine> ranges = WrapMessageParagraph(clean, wrapWidth, measure);
    element.Reset();
    // The division test keeps the multiplication from overflowing when wrapping is unlimited
    // (INT_MAX). Otherwise a wrap width of 420 gives a cap of 1260, and a very small one still
    // gets the scaled 250.
    int32_t cap = wrapWidth > INT_MAX / kMaxLineInWrapWidths
                      ? wrapWidth
                      : std::max(wrapWidth * kMaxLineInWrapWidths, ScaleX(250));
    if (MaxBoxWidth < INT_MAX) {
        // Room for the text column between the icon and the right margin; never below the
        // wrap width, which ordinary lines fill anyway.
        const int32_t column = Icon && Icon->Width() > 0
                                   ? ScaleX(24) + Icon->Width() + ScaleX(16)
                                   : ScaleX(16);
        // At scale 1 with a 32 wide icon the column starts at 24 + 32 + 16 = 72. A work area 1024
        // wide then leaves 1024 - 72 - 16 = 936, which replaces a cap of 1260.
        cap = std::min(cap, std::max(MaxBoxWidth - column - ScaleX(16), wrapWidth));
    }
    // The caption made for measuring becomes the first line; further lines create their own.
    TFrameCaption* line = probe;
    for (const TMessageLine& r : ranges) {
        if (!line)
            line = CreateFrameCaption(TextPanel->CreateChildFrame(), u"");
        line->SetText(ShownLine(clean, r));
        const int32_t w = std::min(line->GetPreferredWidth(), cap);
        // The height is asked for the capped width, since that is the width the caption will
        // really have.
        line->SetSize(w, line->GetHeightForWidth(w));
        Lines.push_back(line);
        line = nullptr;
    }
    Realign();
}

void TFrameMessageBox::AddControl(TFrameControl* control)
{
    Extras.push_back(control);
    Realign();
}

TFrameButton* TFrameMessageBox::GetButton(int32_t index) const
{
    return index >= 0 && index < int32_t(Buttons.size()) ? Buttons[size_t(index)] : nullptr;
}

// Lays out the whole box from the sizes of its buttons, lines, icon and extra controls. It does
// not read its own earlier result, so running it again with the same contents gives the same
// numbers. Before the panels exist it does nothing.
void TFrameMessageBox::Realign()
{
    if (!TextPanel || !ButtonPanel)
        return;
    const int32_t s8 = ScaleX(8), s10 = ScaleX(10), s15 = ScaleX(15), s16 = ScaleX(16),
                  s24 = ScaleX(24);
    int32_t buttonsWidth = 0;
    if (!Buttons.empty()) {
        buttonsWidth = 2 * s10 + (int32_t(Buttons.size()) - 1) * s8;
        for (TFrameButton* b : Buttons)
            buttonsWidth += b->Width();
    }
    int32_t t = 0, w = 0;
    for (TFrameCaption* c : Lines) {
        t += c->Height();
        w = std::max(w, c->Width());
    }
    // h is the height of the taller of text and icon, and the other one is centred against it.
    // With 20 of text beside a 32 high icon at scale 1, the icon sits at 24 and the text at 24 + 6
    // = 30.
    int32_t h = t, x = s16;
    if (Icon && Icon->Width() > 0) {
        h = std::max(t, Icon->Height());
        Icon->SetPosition(s24, s24 + (h - Icon->Height()) / 2);
        x = s24 + Icon->Width() + s16;
    }
    int32_t y = s24 + (h - t) / 2;
    for (TFrameCaption* c : Lines) {
        c->SetPosition(x, y);
        y += c->Height();
    }
    if (!Extras.empty()) {
        // Extra controls stack below the text and icon in the text column, after a gap of the
        // scaled 15 plus 1. Each one raises h, so the panel height below includes them.
        h += 1;
        for (TFrameControl* e : Extras) {
            e->SetPosition(x, s24 + s15 + h);
            w = std::max(w, e->Width());
            h += e->Height();
        }
    }
    int32_t m = std::max({ScaleX(250), buttonsWidth, x + w + s16});
    // Width and height are rounded up to even numbers, so 251 becomes 252.
    m += m & 1;
    int32_t f = h + 2 * s24;
    f += f & 1;
    TextPanel->SetBoundsRect({0, 0, m, f});
    int32_t bh = 0;
    if (!Buttons.empty()) {
        const int32_t first = Buttons.front()->Height();
        // About half a button height is left above and below: a first button 25 high gives 25 + 24
        // = 49, rounded up to 50, and the button is placed at 12.
        bh = first + (first & ~1);
        bh += bh & 1;
    }
    ButtonPanel->SetBoundsRect({0, f, m, f + bh});
    int32_t bx = m - s10;
    // Placed from the right edge backwards, so the last button added is the rightmost and the row
    // reads in the order of Buttons.
    for (auto it = Buttons.rbegin(); it != Buttons.rend(); ++it) {
        TFrameButton* b = *it;
        bx -= b->Width();
        b->SetPosition(bx, (bh - b->Height()) / 2);
        bx -= s8;
    }
    SetBoundsRect({0, 0, m, f + bh});
    if (FormServices)
        FormServices->SetClientSize(m, f + bh);
}

void TFrameMessageBox::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    if (code == fcResize && sender == Owner) {
        Realign();
    } else if (code == fcClick) {
        auto it = std::find(Buttons.begin(), Buttons.end(), sender);
        if (it == Buttons.end())
            return;
        // The result is the position in Buttons, which is the order of the AddButton calls and so
        // of the caller's button list.
        Result = int32_t(it - Buttons.begin());
        if (FormServices)
            FormServices->Close(true);
    }
}

TMessageBoxParts CreateMessageBox(TFormServices* owner, const UnicodeString& text,
                                  const UnicodeString& caption, const UnicodeString& checkText,
                                  const std::vector<UnicodeString>& buttons, bool checked,
                                  const TIconRef& icon, int32_t defaultIndex,
                                  int32_t escapeIndex)
{
    TMessageBoxParts parts;
    // Boxes draw on the CPU surface: quick to open, and independent of the GPU's state.
    const bool saved3D = DrawFormsWith3D;
    DrawFormsWith3D = false;
    // DrawFormsWith3D is a global that other forms read too, so it is restored on both the normal
    // and the throwing path.
    try {
        parts.Services = CreateFormServices(3, true);
    } catch (...) {
        DrawFormsWith3D = saved3D;
        throw;
    }
    DrawFormsWith3D = saved3D;
    try {
        TFormServices* s = parts.Services;
        KOV_ASSERT_MSG(s->RootControl != nullptr, "form services without a root control");
        auto* box = new TFrameMessageBox(s->RootControl);
        Free(box);  // the root holds it
        parts.Box = box;
        box->Start(true, true);
        box->Realign();
        s->SetCaption(caption);
        // A box shown before any other window must not end the program when it closes.
        s->IsMainForm = false;
        // Without a text or a registered check box class no control is made, and ShowMessageBoxEx
        // tests the pointer before it writes the state back.
        if (!checkText.empty() && FrameControls().CheckBox) {
            TFrameCheckBox* cb = FrameCheckBoxFactory(box->TextPanel->CreateChildFrame(), u"");
            cb->GetCaption()->SetText(StripAmpersands(checkText));
            cb->SetChecked(checked);
            parts.CheckBox = cb;
            box->AddControl(cb);
        }
        // The icon and the work area width must be set before any text is added, because
        // AddTextLine computes its width cap from both and does not revisit finished lines.
        box->SetIcon(icon);
        TRect work{};
        if (GetScreen()->GetWorkAreaRect(work) && !work.IsEmpty())
            box->MaxBoxWidth = work.Width();
        for (size_t i = 0; i < buttons.size(); ++i) {
            TFrameButton* b = box->AddButton(buttons[i]);
            if (int32_t(i) == defaultIndex) {
                b->SetDefault(true);
                b->SetFocus();
            } else if (int32_t(i) == escapeIndex) {
                b->SetCancel(true);
            }
        }
        // An empty list still gets one button, with index 0, so a click on it returns 0.
        if (buttons.empty()) {
            TFrameButton* b = box->AddButton(u"Ok");
            if (defaultIndex == 0) {
                b->SetDefault(true);
                b->SetFocus();
            }
        }
        // A lone button becomes the cancel button as well, whatever escapeIndex is.
        if (box->Buttons.size() == 1)
            box->Buttons.front()->SetCancel(true);
        TControlStyles* styles = box->GetStyles();
        const double scale = styles ? styles->ScaleX : 1.0;
        // Scaled and rounded to the nearest pixel: 420 at 1.33 is 558.6, so 559. Very large
        // settings mean no wrapping and skip the conversion, which could exceed int32_t.
        const int32_t wrap = MessageBoxWrapWidth >= INT_MAX / 4
                                 ? INT_MAX
                                 : int32_t(MessageBoxWrapWidth * scale + 0.5);
        for (const UnicodeString& p : SplitMessageParagraphs(text))
            box->AddTextLine(p, wrap);
        // Centring waits until all text is in, since each added line can change the form's size.
        if (owner && owner->IsVisible())
            s->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            s->CenterOnScreen();
        // No button has this index, so it remains only if the form closes without a button click.
        box->Result = -1;
    } catch (...) {
        // A failure during setup frees the form before passing the exception on, so the caller
        // gets a complete box or nothing to clean up.
        Free(parts.Services);
        throw;
    }
    return parts;
}

int32_t ShowMessageBoxEx(TFormServices* owner, const UnicodeString& text,
                         const UnicodeString& caption, const UnicodeString& checkText,
                         const std::vector<UnicodeString>& buttons, bool& checked,
                         const TIconRef& icon, int32_t defaultIndex, int32_t escapeIndex)
{
    TMessageBoxParts parts = CreateMessageBox(owner, text, caption, checkText, buttons, checked,
                                              icon, defaultIndex, escapeIndex);
    const TFormServicesScope guard(parts.Services);
    const bool ended = parts.Services->ShowModal(owner);
    // When ShowModal returns false, Result is ignored and the caller's escape index is returned.
    const int32_t result = ended ? parts.Box->Result : escapeIndex;
    // The check state is handed back however the box ended, not just after a button click.
    if (parts.CheckBox)
        checked = parts.CheckBox->GetChecked();
    return result;
}

int32_t ShowMessageBox(TFormServices* owner, const UnicodeString& text,
                       const UnicodeString& caption, const std::vector<UnicodeString>& buttons,
                       const TIconRef& icon, int32_t defaultIndex, int32_t escapeIndex)
{
    bool checked = false;
    // The empty check text suppresses the check box, so the local flag merely fills the reference
    // parameter.
    return ShowMessageBoxEx(owner, text, caption, u"", buttons, checked, icon, defaultIndex,
                            escapeIndex);
}

}  // namespace kov
