// qxFrameLiteTabs - light tab strip.
#include "qxFrameLiteTabs.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Draws and drives a single row of equally wide tabs. Child captions show the text and let the
// mouse through, while the strip paints bodies, indicator lines and separators itself from a theme
// kept per style set. Boundary is the one source of tab edges: Layout, HitTest and DrawTab all ask
// it, so captions, clicks and painting agree. A mouse event runs through HitTest into HotIndex,
// and a left press goes on to SetTabIndex, which lays out, repaints and fires Change. Code that
// alters the captions or the selected tab must run Layout again.
TColor32 Mix(TColor32 a, TColor32 b, int32_t num, int32_t den)
{
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t x = int32_t((a >> shift) & 255), y = int32_t((b >> shift) & 255);
        out |= TColor32(x + (y - x) * num / den) << shift;
    }
    return out;
}

}  // namespace

TLiteTabsTheme::TLiteTabsTheme(TControlStyles* styles) : Styles(styles)
{
    TStylesStore* st = styles->Store;
    auto ramp = [st](double t) { return st->RampColor(t); };
    const TColor32 sel = styles->SelFone;
    if (styles->IsDark()) {
        SelectedBody = ramp(0.25);
        HotBody = styles->DlgFone;
        NormalBody = ramp(0.08);
        SelectedLine = sel;
        HotLine = ramp(0.2);
        SelectedSeparator = ramp(0.2);
        NormalLine = ramp(0.2);
        BarColor = ramp(0.5);
    } else {
        SelectedBody = styles->TxtFone;
        HotBody = ramp(0.2);
        NormalBody = styles->DefFone;
        SelectedLine = sel;
        HotLine = Mix(styles->DefFone, sel, 1, 2);
        SelectedSeparator = ramp(0.2);
        NormalLine = ramp(0.15);
        // Three eighths of the way from the selection colour to DefFone: a channel going from 0 to
        // 255 becomes 255 * 96 / 256 = 95.
        BarColor = Mix(sel, styles->DefFone, 96, 256);
    }
}

TRef<TLiteTabsTheme> GetLiteTabsTheme(TControlStyles* styles)
{
    if (!styles)
        return {};
    TStyleItem* item = styles->FindStyle(u"LiteTabs");
    // A theme whose Styles is another set is passed over, so the lookup hands out colours only for
    // the set asked for. If none matches, one is built and stored on the item, where later strips
    // find it.
    for (const TRef<TRefObject>& o : item->GetObjects())
        if (auto* t = dynamic_cast<TLiteTabsTheme*>(o.Get()); t && t->Styles == styles)
            return TRef<TLiteTabsTheme>::Share(t);
    auto theme = New<TLiteTabsTheme>(styles);
    item->GetObjects().push_back(theme);
    return theme;
}

TFrameLiteTabs::TFrameLiteTabs(TDrawFrame* frame) : TFrameControl(frame)
{
    Theme = GetLiteTabsTheme(GetStyles());
    LeftMargin = RightMargin = Scale(3);
}

void TFrameLiteTabs::Dispose()
{
    // The vector merely borrows the captions, so it is emptied before the base class disposal and
    // no later loop can walk stale pointers.
    Captions.clear();
    Theme.Reset();
    TFrameControl::Dispose();
}

void TFrameLiteTabs::SetTheme(TRef<TLiteTabsTheme> theme)
{
    // Null means back to the style set's shared theme, not no theme.
    if (!theme)
        theme = GetLiteTabsTheme(GetStyles());
    if (theme.Get() == Theme.Get())
        return;
    Theme = theme;
    if (Frame())
        Frame()->Invalidate();
}

TFrameCaption* TFrameLiteTabs::AddTab(const UnicodeString& caption)
{
    auto* c = HandToParent(new TFrameCaption(CreateChildFrame()), u"");
    c->SetMouseTransparent(true);
    Captions.push_back(c);
    if (!caption.empty())
        c->SetText(caption);
    // Listening starts after the first SetText, so the initial text does not run Layout through
    // HandleEvent; the explicit call below does it once.
    c->GetEvents()->Add(fcChange, this);
    Layout();
    if (Frame())
        Frame()->Invalidate();
    Change(nullptr);
    return c;
}

void TFrameLiteTabs::AddTabs(const std::vector<UnicodeString>& captions)
{
    for (const UnicodeString& c : captions)
        AddTab(c);
}

TFrameCaption* TFrameLiteTabs::GetCaption(int32_t index) const
{
    return index >= 0 && index < GetTabCount() ? Captions[size_t(index)] : nullptr;
}

void TFrameLiteTabs::SetTabIndex(int32_t index)
{
    if (index == TabIndex)
        return;
    // The index is stored unclamped. A value outside the tabs, such as -1, matches no tab in
    // Layout or DrawTab and so leaves nothing selected.
    TabIndex = index;
    Layout();
    if (Frame())
        Frame()->Invalidate();
    Change(nullptr);
}

void TFrameLiteTabs::SetIndicatorAtBottom(bool flag)
{
    IndicatorAtBottom = flag;
    if (Frame())
        Frame()->Invalidate();
}

int32_t TFrameLiteTabs::Boundary(int32_t i)
{
    // With width 307, margins of 3 and three tabs the span is 300 and the edges are 3, 103, 203
    // and 303. The pixel taken off keeps a column for the last tab's right separator. The count is
    // at least 1 to avoid dividing by zero, and the product is 64-bit so it cannot overflow.
    const int32_t n = std::max(GetTabCount(), 1);
    return LeftMargin +
           int32_t(int64_t(Width() - LeftMargin - RightMargin - 1) * i / n);
}

void TFrameLiteTabs::Layout()
{
    const int32_t c = Scale(4), h = Height();
    for (int32_t i = 0; i < GetTabCount(); ++i) {
        TFrameCaption* cap = Captions[size_t(i)];
        const int32_t a = Boundary(i), e = Boundary(i + 1);
        const int32_t w = std::max(std::min(cap->GetPreferredWidth(), e - a - 2 * c - 1), 0);
        const int32_t ch = cap->GetHeightForWidth(w);
        // The selected caption moves one pixel away from its indicator line: up when the line is
        // at the bottom, down when it is at the top.
        const int32_t o = i == TabIndex ? (IndicatorAtBottom ? -1 : 1) : 0;
        const int32_t x = a + 1 + (e - a - 1 - w) / 2, y = (h - ch) / 2 + o;
        cap->SetBoundsRect({x, y, x + w, y + ch});
    }
}

void TFrameLiteTabs::Resize()
{
    TFrameControl::Resize();
    Layout();
}

int32_t TFrameLiteTabs::HitTest(int32_t x, int32_t y)
{
    if (!IsEnabled() || y < 0 || y >= Height())
        return 0;
    for (int32_t i = 0; i < GetTabCount(); ++i) {
        // The last tab also owns the closing separator column, just as DrawTab paints it.
        const int32_t a = Boundary(i), e = Boundary(i + 1) + (i == GetTabCount() - 1 ? 1 : 0);
        if (x >= a && x < e)
            return i + 1;
    }
    return 0;
}

int32_t TFrameLiteTabs::GetPreferredWidth()
{
    int32_t widest = 0;
    // Each caption adds the same padding that Layout takes off. For three tabs whose widest text
    // is 40 at scale 1, 49 * 3 + 7 = 154, and Layout then finds exactly 40 pixels per caption.
    for (TFrameCaption* c : Captions)
        widest = std::max(widest, c->GetPreferredWidth() + 2 * Scale(4) + 1);
    return LeftMargin + RightMargin + GetTabCount() * widest + 1;
}

void TFrameLiteTabs::MouseEvent(TMouseEx& mouse)
{
    // SetTabIndex fires Change, and a handler may drop the last other reference; this one keeps
    // the strip alive for the base call at the end.
    auto keep = TRef<TFrameLiteTabs>::Share(this);
    const int32_t hot = HitTest(mouse.Pos.X, mouse.Pos.Y) - 1;
    if (hot != HotIndex) {
        HotIndex = hot;
        if (Frame())
            Frame()->Invalidate();
    }
    if (IsLeftPressAlone(mouse) && !mouse.Captured && hot >= 0)
        SetTabIndex(hot);
    TFrameControl::MouseEvent(mouse);
}

void TFrameLiteTabs::MouseLeave()
{
    if (HotIndex != -1) {
        HotIndex = -1;
        if (Frame())
            Frame()->Invalidate();
    }
    TFrameControl::MouseLeave();
}

void TFrameLiteTabs::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange)
        for (TFrameCaption* c : Captions)
            if (c == sender) {
                // A caption whose text changed may want another width, so the captions are centred
                // again.
                Layout();
                return;
            }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameLiteTabs::DrawTab(TDrawSurfaceEx* s, int32_t i, int32_t top, int32_t bottom)
{
    const TLiteTabsTheme& t = *Theme;
    const int32_t n = GetTabCount();
    const bool selected = i == TabIndex, hot = i == HotIndex;
    const int32_t a = Boundary(i), e = Boundary(i + 1) + (i == n - 1 ? 1 : 0);
    const TControlStyles* st = GetStyles();
    const double sc = st ? st->ScaleX : 1.0;
    // The selected or hot line is twice as thick. At scale 1.5 a normal line rounds to 2 and a
    // selected one to 3; very small scales still give 1.
    const int32_t g = std::max(int32_t(std::nearbyint((selected || hot ? 2 : 1) * sc)), 1);
    TRect line{a, top, e + 1, top + g}, body{a + 1, top + g, e, bottom};
    if (IndicatorAtBottom) {
        line = {a, bottom - g, e + 1, bottom};
        body = {a + 1, top, e, bottom - g};
    }
    // Neighbours share separator columns: body.Right of one tab is body.Left - 1 of the next. A
    // normal tab therefore draws just its left one, and the last tab closes the row.
    auto separators = [&](TColor32 c, bool left, bool right) {
        if (left)
            s->FillRect({body.Left - 1, body.Top, body.Left, body.Bottom}, c);
        if (right)
            s->FillRect({body.Right, body.Top, body.Right + 1, body.Bottom}, c);
    };
    if (selected) {
        s->FillRect(body, t.SelectedBody);
        s->FillRect(line, t.SelectedLine);
        separators(t.SelectedSeparator, true, true);
        return;
    }
    // Tabs are painted from left to right, so without these tests a plain tab would paint over the
    // separator of a selected or hot neighbour.
    const bool leftBusy = i > 0 && (i - 1 == TabIndex || i - 1 == HotIndex);
    const bool rightBusy = i < n - 1 && (i + 1 == TabIndex || i + 1 == HotIndex);
    if (leftBusy)
        line.Left += 1;
    if (rightBusy)
        line.Right -= 1;
    if (hot) {
        s->FillRect(body, t.HotBody);
        s->FillRect(line, t.HotLine);
        separators(t.HotLine, !leftBusy, !rightBusy);
    } else if (Flat) {
        if (i > 0 && i < n - 1 && !leftBusy)
            separators(t.NormalLine, true, false);
    } else {
        s->FillRect(body, t.NormalBody);
        s->FillRect(line, t.NormalLine);
        separators(t.NormalLine, !leftBusy, i == n - 1 && !rightBusy);
    }
}

void TFrameLiteTabs::Paint(TDrawSurfaceEx* surface)
{
    if (!Theme)
        return;
    const int32_t w = Width(), h = Height();
    // A background with zero alpha, the default, is not painted.
    if (Theme->Background >> 24)
        surface->FillRect({0, 0, w, h}, Theme->Background);
    int32_t top = 0, bottom = h;
    if (BarHeight > 0) {
        if (IndicatorAtBottom) {
            surface->FillRect({0, 0, w, BarHeight}, Theme->BarColor);
            top = BarHeight;
        } else {
            surface->FillRect({0, h - BarHeight, w, h}, Theme->BarColor);
            bottom = h - BarHeight;
        }
    }
    // The selected tab spans the full height and covers the bar painted before it, so it seems to
    // open into the page; the others stop at the bar.
    for (int32_t i = 0; i < GetTabCount(); ++i)
        DrawTab(surface, i, i == TabIndex ? 0 : top, i == TabIndex ? h : bottom);
}

TFrameLiteTabs* CreateLiteTabs(TFrameControl* parent)
{
    return HandToParent(new TFrameLiteTabs(parent->CreateChildFrame()), u"");
}

TFrameLiteTabs* CreateLiteTabsBar(TFrameControl* parent)
{
    TFrameLiteTabs* bar = CreateLiteTabs(parent);
    bar->SetSize(bar->Width(), bar->ScaleY(24));
    bar->BarHeight = 1;
    bar->Flat = true;
    // These writes go into the theme object the new strip shares, so other strips using it take on
    // the bar look at their next paint.
    if (TLiteTabsTheme* t = bar->Theme.Get()) {
        TStylesStore* st = t->Styles->Store;
        t->SelectedBody = t->Styles->DlgFone;
        t->HotBody = st->RampColor(0.2);
        t->SelectedSeparator = t->BarColor;
        t->HotLine = st->RampColor(0.3);
        t->NormalLine = t->HotLine;
    }
    return bar;
}

}  // namespace kov
