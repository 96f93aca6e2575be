// qxFrameEdit - the framed single-line edit, its style and the repeat of held buttons.
#include "qxFrameEdit.h"
#include "qxControlsCommon.h"
#include "qxStdFrameEdit.h"
#include "qxControlStyles.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// One-pixel outline on the bitmap's edge: c1 on the top and left, c2 on the bottom and right.
void EditFrameOutline(TDirectBitmap* b, TColor32 c1, TColor32 c2)
{
    const int32_t w = b->Width(), h = b->Height();
    auto px = [&](int32_t x, int32_t y, TColor32 c) {
        reinterpret_cast<uint32_t*>(b->Row(y))[x] = c;
    };
    for (int32_t x = 0; x < w; ++x) {
        px(x, h - 1, c2);
        px(x, 0, c1);
    }
    // The columns are written after the rows and so decide the corners: top right ends up c2,
    // bottom left c1.
    for (int32_t y = 0; y < h; ++y) {
        px(w - 1, y, c2);
        px(0, y, c1);
    }
}

// Clips r to the bitmap, so a rectangle reaching outside writes only its inner pixels and an empty
// or inverted one writes none.
void EditFillRect(TDirectBitmap* b, const TRect& r, TColor32 c)
{
    for (int32_t y = std::max(0, r.Top); y < std::min(b->Height(), r.Bottom); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->Row(y));
        for (int32_t x = std::max(0, r.Left); x < std::min(b->Width(), r.Right); ++x)
            row[x] = c;
    }
}

TRect InsetBy(const TRect& r, int32_t d)
{
    return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d};
}

}  // namespace

// --- style -------------------------------------------------------------------------------------

TEditStyle* EditStyleOf(TControlStyles* styles)
{
    TStyleItem* item = styles->FindStyle(u"edit");
    const float scale = float(styles->ScaleX);
    // A cached style is returned as it is; the colours below are read from styles only when the
    // item has none for this scale.
    if (TEditStyle* s = FindCachedStyle<TEditStyle>(item, scale))
        return s;
    TEditStyle* s = CreateCustomStyle<TEditStyle>(item, scale);
    s->FrameColor = styles->TxtFrameColor;
    s->Fill = styles->TxtFone;
    s->DlgFill = styles->DefFone;
    s->Light = styles->Light3D;
    s->Shadow = styles->Shadow3D;
    s->Text = SetColor32Alpha(Color3ToColor32(styles->TxtFont.Colors.Color, 255), 255);
    s->SelFone = styles->Store->ReadColor(u"selfone", styles->SelFone);
    return s;
}

// Lays out a probe size, then adds what the text rectangle lacks. With a drop-down button and text
// 100 x 16 the probe is 110 x 24; its button takes 18 and leaves 82 for the text, so the width
// becomes 128. One correction is enough because the button's width depends on the height alone,
// which the probe already has right.
TSize TEditStyle::GetOuterSize(int32_t textW, int32_t textH, int32_t kind)
{
    TEditLayout l;
    int32_t w = textW + 10, h = textH + 8;
    Layout(l, w, h, kind);
    w += textW - l.TextRect.Width();
    h += textH - l.TextRect.Height();
    TEditLayout check;
    Layout(check, w, h, kind);
    KOV_ASSERT(check.TextRect.Width() == textW);
    return {w, h};
}

void TEditStyle::Layout(TEditLayout& l, int32_t w, int32_t h, int32_t kind)
{
    l = TEditLayout();
    l.PartCount = (kind >= 0 && kind <= 2) ? kind + 1 : 1;
    l.Parts[0].Rect = {0, 0, w, h};
    l.TextRect = {5, 4, w - 5, h - 4};
    l.InnerRect = {2, 2, w - 2, h - 2};
    if (l.PartCount < 2)
        return;
    // An edit of 128 x 24 gets b = 18: the button spans 108 to 126 across and 2 to 22 down, and
    // the text ends at 105 instead of 123.
    const int32_t b = h - 6;
    const TRect button{std::max(2, w - 2 - b), 2, w - 2, h - 2};
    l.TextRect.Right -= b;
    l.InnerRect.Right -= b;
    if (kind == ebDropDown) {
        l.Parts[1].Rect = button;
        return;
    }
    // The half rounds down: at h = 25 each button is 10 high, the upper from 2 to 12 and the lower
    // from 13 to 23, which leaves row 12 between them.
    const int32_t half = (h - 4) / 2;
    l.Parts[2].Rect = {button.Left, 2, button.Right, 2 + half};
    l.Parts[1].Rect = {button.Left, h - 2 - half, button.Right, h - 2};
}

bool TEditStyle::RenderPart(TRef<TImage>& image, UnicodeString& key, int32_t part, int32_t w,
                            int32_t h, int32_t kind, float fade, bool pressed, bool enabled)
{
    const int32_t alpha = std::clamp(int32_t(std::lround(fade * 256.0f)), 0, 256);
    const UnicodeString k = u"DefEditTh:" + IntToStr(w) + u"," + IntToStr(h) + u"," +
                            IntToStr(alpha) + u"," + (pressed ? u"T" : u"F") +
                            (enabled ? u"T" : u"F");
    if (image && key == k)
        return false;
    image.Reset();
    key.clear();
    if (w <= 0 || h <= 0)
        return true;
    auto bmp = New<TDirectBitmap>(w, h, A8R8G8B8);
    auto hot = [&](TColor32 c) { return alpha > 0 ? BlendColor32(c, SelFone, alpha) : c; };
    if (part == 0) {
        const TColor32 f = enabled ? hot(FrameColor) : Shadow;
        EditFrameOutline(bmp.Get(), f, f);
        EditFillRect(bmp.Get(), {1, 1, w - 1, h - 1}, Fill);
    } else {
        if (!enabled)
            EditFrameOutline(bmp.Get(), Light, Light);
        else if (pressed)
            EditFrameOutline(bmp.Get(), Shadow, Light);
        else
            EditFrameOutline(bmp.Get(), hot(Light), hot(Shadow));
        const int32_t inset = kind == ebSpin ? 1 : 2;
        const TRect fill = InsetBy({0, 0, w, h}, inset);
        EditFillRect(bmp.Get(), fill, DlgFill);
        const TRect r = InsetBy(fill, inset);
        const int32_t H = r.Height();
        // The arrow has n + 1 rows. In a spin button of 18 x 10, r is 14 x 6 and n = 2: the lower
        // arrow has rows 5, 3 and 1 wide from y = 4, the upper one rows 1, 3 and 5 wide from y =
        // 3. When H is below 2, n is negative and no arrow is drawn.
        const int32_t n = std::min(std::max(2, H / 4), H - 2);
        const int32_t off = pressed ? 1 : 0;
        int32_t y0 = off + (r.Top + r.Bottom - n) / 2;
        if (part == 2)
            --y0;
        const TColor32 c = enabled ? Text : AverageColor32(Text, DlgFill);
        for (int32_t i = 0; i <= n; ++i) {
            const int32_t width = part == 1 ? (n - i) * 2 + 1 : 2 * i + 1;
            const int32_t x = off + (r.Left + r.Right - width) / 2;
            EditFillRect(bmp.Get(), {x, y0 + i, x + width, y0 + i + 1}, c);
        }
    }
    image = CreateImageFromBitmap(bmp.Get(), true, k);
    key = k;
    return true;
}

// --- edit --------------------------------------------------------------------------------------

TFrameEdit::TFrameEdit(TDrawFrame* frame) : TFrameControl(frame)
{
    TControlStyles* styles = ControlStylesOf(this);
    Style = EditStyleOf(styles);
    Font = styles->Store->GetItemState(u"edit", u"def", float(styles->ScaleX))->Font;
    Editor = CreateEditText(CreateChildFrame(), u"");
    TEvents* ev = Editor->GetEvents();
    ev->Add(fcChange, this);
    ev->Add(fcMouseEvent, this);
    ev->Add(fcMouseLeave, this);
}

UnicodeString TFrameEdit::GetText() const
{
    return Editor->GetText();
}

void TFrameEdit::SetText(const UnicodeString& text)
{
    Editor->SetText(text);
}

void TFrameEdit::SetButtonKind(int32_t kind)
{
    if (kind < 0 || kind > 2)
        kind = ebNone;
    if (kind == ButtonKind)
        return;
    ButtonKind = kind;
    Relayout();
}

void TFrameEdit::SetAutoHeight(bool flag)
{
    if (flag == AutoHeight)
        return;
    AutoHeight = flag;
    if (flag)
        AdjustSize(Width());
}

bool TFrameEdit::FadeRunning()
{
    for (int32_t i = 0; i < 3; ++i)
        if (Fades[i].Active)
            return true;
    return false;
}

bool TFrameEdit::RenderParts()
{
    bool changed = false;
    for (int32_t i = 0; i < 3; ++i) {
        // Slots past PartCount may still hold images from a kind with more buttons; Paint draws
        // whatever image a slot has, so they must go.
        if (i >= Layout.PartCount) {
            if (Images[i]) {
                Images[i].Reset();
                ImageKeys[i].clear();
                changed = true;
            }
            continue;
        }
        const TRect& r = Layout.Parts[i].Rect;
        // PressedPart stays set when the pointer slides off the held button, but the button is
        // rendered pressed only with the pointer on it.
        changed |= Style->RenderPart(Images[i], ImageKeys[i], i, r.Width(), r.Height(),
                                     ButtonKind, Fades[i].GetValue(),
                                     i == PressedPart && i == HotPart, IsEnabled());
    }
    return changed;
}

void TFrameEdit::Relayout()
{
    Style->Layout(Layout, Width(), Height(), ButtonKind);
    Editor->SetBoundsRect(Layout.TextRect);
    Baseline = Layout.TextRect.Top + Editor->Baseline;
    if (RenderParts())
        Invalidate();
}

void TFrameEdit::SetFadeTarget(int32_t part, bool hot)
{
    TFadeValue& f = Fades[part];
    // Mouse events come through here again and again with the same target; without this return
    // each one would restart the fade.
    if (f.Rising == hot)
        return;
    const bool wasRunning = f.Active;
    const TEditPartRect& p = Layout.Parts[part];
    f.Start(hot, hot ? p.FadeInMs : p.FadeOutMs);
    if (!wasRunning && RenderParts())
        Invalidate();
    if (f.Active) {
        QueueUpdate();
        Invalidate();
    }
}

void TFrameEdit::UpdateBoxFade()
{
    SetFadeTarget(0, Focused() || BoxHot || EditorHot);
}

void TFrameEdit::Paint(TDrawSurfaceEx* surface)
{
    if (FadeRunning())
        RenderParts();
    for (int32_t i = 0; i < 3; ++i)
        if (Images[i]) {
            const TRect& r = Layout.Parts[i].Rect;
            surface->DrawImageAt(Images[i].Get(), r, r.Left, r.Top);
        }
}

int32_t TFrameEdit::HitTestEvent(TMouseEx& mouse)
{
    // Without the focus the edit reports no hit for the wheel, so scrolling with the pointer over
    // it does not reach it.
    if (mouse.Kind == fkWheel && !Focused())
        return 0;
    return TFrameControl::HitTestEvent(mouse);
}

void TFrameEdit::MouseEvent(TMouseEx& mouse)
{
    // Click below runs listeners that may let go of the edit, while its members are still used
    // afterwards; this reference holds it until the end.
    auto keep = TRef<TFrameEdit>::Share(this);
    if (!IsEnabled()) {
        HotPart = 0;
        // A button held while the edit is being disabled must not stay pressed, as no release is
        // handled past this block.
        if (PressedPart >= 0) {
            PressedPart = -1;
            if (RenderParts())
                Invalidate();
        }
        return;
    }
    // Part 0 covers the whole box and is tested first, so a button containing the pointer
    // overrides it. Outside all parts HotPart is 0 as well, and only BoxHot tells the difference.
    HotPart = 0;
    for (int32_t i = 0; i < Layout.PartCount; ++i) {
        const bool in = PointInRect(Layout.Parts[i].Rect, mouse.Pos.X, mouse.Pos.Y);
        if (in)
            HotPart = i;
        if (i == 0)
            BoxHot = in;
    }
    UpdateBoxFade();
    for (int32_t i = 1; i < 3; ++i) {
        if (i < Layout.PartCount)
            SetFadeTarget(i, HotPart == i);
        else
            Fades[i] = TFadeValue();
    }
    bool render = false;
    // Any mouse event without the left button down ends a press, even if the release itself never
    // came here; the fkUp branch below then finds PressedPart at -1.
    if (PressedPart >= 0 && (mouse.Shift & ssLeft) == 0) {
        PressedPart = -1;
        render = true;
    }
    if (mouse.Kind == fkMove && PressedPart >= 0)
        render = true;
    if (render && RenderParts())
        Invalidate();
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && mouse.Captured == 0) {
        // Set before Click, because TRepeatHelper takes the part to repeat from HotPart and stops
        // once PressedPart differs from it. The click comes with the press, not the release.
        PressedPart = HotPart;
        if (RenderParts())
            Invalidate();
        Click();
    } else if (mouse.Kind == fkUp && mouse.Button == fbLeft && PressedPart >= 0) {
        PressedPart = -1;
        if (RenderParts())
            Invalidate();
    }
    TFrameControl::MouseEvent(mouse);
}

void TFrameEdit::MouseLeave()
{
    // PressedPart is kept, so the repeat of a held button pauses here and can go on when the
    // pointer returns.
    HotPart = -1;
    BoxHot = false;
    SetFadeTarget(0, Focused() || EditorHot);
    for (int32_t i = 1; i < Layout.PartCount; ++i)
        SetFadeTarget(i, false);
    TFrameControl::MouseLeave();
}

void TFrameEdit::EnabledChanged()
{
    TFrameControl::EnabledChanged();
    Editor->SetReadOnly(!IsEnabled());
    // GetFont answers another colour when disabled, so users of the font must ask again; Relayout
    // then renders the parts with the new enabled flag.
    BroadcastFontChanged();
    Relayout();
}

void TFrameEdit::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    if (AutoHeight)
        h = GetHeightForWidth(w);
}

void TFrameEdit::Resize()
{
    // Done before the event, so that listeners see the new layout.
    Relayout();
    FireEvent(fcResize, nullptr);
}

void TFrameEdit::FocusChanged(bool focused)
{
    UpdateBoxFade();
    TFrameControl::FocusChanged(focused);
    // The box shows the focus, so its text field takes the keys: focus given to the box (a
    // dialog's first field) goes on to the field, as a click on it would.
    if (focused && Editor && ActiveControl() != Editor && Editor->IsEnabled())
        Editor->SetFocus();
}

void TFrameEdit::Update()
{
    // Each update of a running fade queues the next, and the chain ends by itself once no part is
    // fading.
    if (FadeRunning()) {
        QueueUpdate();
        Invalidate();
    }
    TFrameControl::Update();
}

void TFrameEdit::GetFont(TFontParams& font)
{
    font = Font;
    if (!IsEnabled()) {
        const TControlStyles* s = ControlStylesOf(this);
        font.Colors.Color = Color32ToColor3(s->Shadow3D);
    }
}

int32_t TFrameEdit::GetPreferredWidth()
{
    return Style->GetOuterSize(Editor->GetPreferredWidth(), Editor->Height(), ButtonKind).Width;
}

int32_t TFrameEdit::GetHeightForWidth(int32_t w)
{
    // The 8 is the 4 pixels Layout leaves above and below the text; the two must change together.
    return Editor->GetHeightForWidth(w) + 8;
}

void TFrameEdit::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Editor) {
        switch (code) {
        case fcChange:
            Change(param);
            return;
        case fcMouseEvent:
            EditorHot = true;
            HotPart = 0;
            UpdateBoxFade();
            return;
        case fcMouseLeave:
            EditorHot = false;
            HotPart = -1;
            UpdateBoxFade();
            return;
        default:
            break;
        }
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TFrameEdit* CreateFrameEdit(TDrawFrame* frame)
{
    return HandToParent(new TFrameEdit(frame), u"");
}

bool EditOfEditText(TFrameControl* control, TFrameEdit*& edit)
{
    edit = nullptr;
    if (!dynamic_cast<TFrameEditText*>(control))
        return false;
    edit = dynamic_cast<TFrameEdit*>(control->Parent());
    return true;
}

// --- repeat ------------------------------------------------------------------------------------

void TRepeatHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (!Edit || sender != Edit)
        return;
    const uint32_t now = uint32_t(GetTickMs64());
    // Active also swallows the clicks fired below, which come back here as fcClick and would
    // otherwise start the delay over.
    if (code == fcClick && !Active) {
        Part = Edit->HotPart;
        // Shifted so that the first repeat falls due after Delay: pressed at 10000 with 500 and
        // 100, LastFire is 10400, so the test below first holds at 10500 and next at 10600. The
        // unsigned difference is read as signed, so a time before LastFire counts as negative and
        // the counter may wrap.
        LastFire = now - uint32_t(Interval) + uint32_t(Delay);
        Active = true;
        Edit->QueueUpdate();
    } else if (code == fcUpdate && Active) {
        if (Edit->PressedPart != Part) {
            Active = false;
            return;
        }
        // With the pointer off the held button nothing fires, but LastFire stays, so on its return
        // a click comes at the next update if Interval has passed.
        if (Edit->PressedPart == Edit->HotPart && int32_t(now - LastFire) >= Interval) {
            LastFire = now;
            Edit->FireEvent(fcClick, nullptr);
        }
        Edit->QueueUpdate();
    }
}

TRepeatHelper* EnableEditRepeat(TFrameEdit* edit, int32_t delay, int32_t interval)
{
    TRepeatHelper* h = edit->FindTag<TRepeatHelper>();
    // The listeners are added once, on first use; later calls only change the timing.
    if (!h) {
        auto n = New<TRepeatHelper>();
        h = n.Get();
        h->Edit = edit;
        edit->AddTag(h);
        edit->GetEvents()->Add(fcClick, h);
        edit->GetEvents()->Add(fcUpdate, h);
    }
    h->Delay = delay != 0 ? delay : 500;
    h->Interval = interval != 0 ? interval : 100;
    return h;
}

}  // namespace kov
