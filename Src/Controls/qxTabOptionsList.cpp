// qxTabOptionsList - scroll panel with fading thumb.
#include "qxTabOptionsList.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

constexpr double kBarWidth = 10;
constexpr double kContentInset = 5;

int32_t RoundHalfEven(double v)
{
    return std::isfinite(v) ? int32_t(std::nearbyint(std::clamp(v, -1e9, 1e9))) : 0;
}

}  // namespace

// --- inner container -------------------------------------------------------------------------

namespace qxTabOptionsList {

void TFrameContainer::FitChildren()
{
    TRect u = kEmptyRect;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        const TRect r = GetChild(i)->GetBoundsRect();
        if (r.Right > r.Left && r.Bottom > r.Top)
            u = UnionRect(u, r);
    }
    if (u.Right <= u.Left || u.Bottom <= u.Top)
        SetSize(Width(), 0);
    else
        SetSize(u.Right - u.Left, u.Bottom - u.Top);
}

void TFrameContainer::ChildAdded(TFrameControl* child)
{
    const int32_t codes[] = {fcDestroy, fcResize, fcMoved};
    child->GetEvents()->AddCodes(codes, this);
    TFrameControl::ChildAdded(child);
    FitChildren();
}

void TFrameContainer::ChildRemoved(TFrameControl* child)
{
    child->GetEvents()->RemoveHandler(this);
    TFrameControl::ChildRemoved(child);
    FitChildren();
}

void TFrameContainer::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto* c = dynamic_cast<TFrameControl*>(sender);
    if (c && c->Parent() == this && (code == fcResize || code == fcMoved || code == fcDestroy)) {
        if (code != fcDestroy)
            FitChildren();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace qxTabOptionsList

// --- model -----------------------------------------------------------------------------------

void TFrameVTabScrollBar::SetParams(double position, double pageSize)
{
    if (!(pageSize >= 0 && pageSize <= 1)) {
        position = 0;
        pageSize = 1;
    } else {
        position = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    }
    Position = position;
    PageSize = pageSize;
    Change(nullptr);
}

void TFrameVTabScrollBar::SetPageStep(double step)
{
    PageStep = std::isfinite(step) ? std::clamp(step, 0.0, 1.0) : 0.0;
}

// --- thumb -----------------------------------------------------------------------------------

TVerticalScroll::TVerticalScroll(TDrawFrame* frame, TFrameVTabScrollBar* model)
    : TFrameControl(frame), Model(model)
{
    Model->GetEvents()->Add(fcResize, this);
    Model->GetEvents()->Add(fcChange, this);
    Model->GetEvents()->Add(fcDestroy, this);
    SetSize(Model->Width(), Model->Height());
}

void TVerticalScroll::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Model && sender == Model) {
        if (code == fcDestroy)
            Model = nullptr;
        else if (code == fcResize)
            SetSize(Model->Width(), Model->Height());
        else if (code == fcChange && Frame())
            Frame()->Invalidate();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

int32_t TVerticalScroll::ThumbHeight() const
{
    return Model ? RoundHalfEven(Height() * Model->PageSize) : Height();
}

int32_t TVerticalScroll::ThumbTop() const
{
    return Model ? RoundHalfEven((Height() - ThumbHeight()) * Model->Position) : 0;
}

void TVerticalScroll::SetHot(bool hot)
{
    if (hot == Hot)
        return;
    Hot = hot;
    if (Frame())
        Frame()->Invalidate();
    const int64_t now = GetTickMs64();
    if (!Fading) {
        FadeStart = now;
        Fading = true;
        QueueUpdate();
    } else {
        // Start the new fade from the colour the running one reached.
        FadeStart = 2 * now - FadeTime - FadeStart;
    }
}

TColor32 TVerticalScroll::CurrentColor()
{
    if (!Fading)
        return Hot ? HotColor : NormalColor;
    const double t = std::clamp(double(GetTickMs64() - FadeStart) / FadeTime, 0.0, 1.0);
    const TColor32 from = Hot ? NormalColor : HotColor, to = Hot ? HotColor : NormalColor;
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t((from >> shift) & 255), b = int32_t((to >> shift) & 255);
        out |= TColor32(std::clamp(a + RoundHalfEven((b - a) * t), 0, 255)) << shift;
    }
    return out;
}

void TVerticalScroll::Update()
{
    if (Fading) {
        QueueUpdate();
        if (Frame())
            Frame()->Invalidate();
    }
    TFrameControl::Update();
}

void TVerticalScroll::Paint(TDrawSurfaceEx* surface)
{
    const TColor32 c = CurrentColor();
    if (Fading && GetTickMs64() - FadeStart >= FadeTime)
        Fading = false;
    const int32_t top = ThumbTop();
    surface->FillRect({0, top, Width(), top + ThumbHeight()}, c);
}

void TVerticalScroll::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TVerticalScroll>::Share(this);
    TFrameControl::MouseEvent(mouse);
    if (!Model)
        return;
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        const int32_t top = ThumbTop(), y = mouse.Pos.Y;
        if (y < top) {
            Model->SetParams(Model->Position - Model->PageStep, Model->PageSize);
        } else if (y >= top + ThumbHeight()) {
            Model->SetParams(Model->Position + Model->PageStep, Model->PageSize);
        } else {
            DragStartPoint = mouse.ScreenPos;
            DragStartPosition = Model->Position;
            Dragging = true;
        }
    } else if (mouse.Kind == fkDown) {
        if (Dragging) {
            Dragging = false;
            Model->SetParams(DragStartPosition, Model->PageSize);
        }
        return;
    } else if (mouse.Kind == fkUp) {
        Dragging = false;
    } else if (mouse.Kind == fkMove && Dragging) {
        // With no free travel (content a few pixels taller than the panel) a drag moves
        // nothing rather than dividing by zero.
        const int32_t travel = Height() - RoundHalfEven(Height() * Model->PageSize);
        if (travel > 0)
            Model->SetParams(DragStartPosition +
                                 double(mouse.ScreenPos.Y - DragStartPoint.Y) / travel,
                             Model->PageSize);
    }
    SetHot(true);
}

void TVerticalScroll::MouseLeave()
{
    SetHot(false);
    TFrameControl::MouseLeave();
}

// --- panel -----------------------------------------------------------------------------------

TFrameScrollPanel::TFrameScrollPanel(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameScrollPanel::Dispose()
{
    if (Background && OwnsBackground)
        Free(Background);
    Background = nullptr;
    TFrameControl::Dispose();
}

int32_t TFrameScrollPanel::GutterWidth()
{
    return ShowGutter ? ScaleX(kBarWidth) : 0;
}

TDrawFrame* TFrameScrollPanel::CreateChildFrame()
{
    if (!Content) {
        Content = HandToParent(new qxTabOptionsList::TFrameContainer(
                                   TFrameControl::CreateChildFrame()),
                               u"");
        Content->SetBoundsRect({0, 0, Width() - ScaleX(kContentInset), 0});
        Content->GetEvents()->Add(fcResize, this);
        Content->GetEvents()->Add(fcMoved, this);
        Content->GetEvents()->Add(fcMouseEvent, this);
        Content->GetEvents()->Add(fcDestroy, this);
    }
    return Content->CreateChildFrame();
}

bool TFrameScrollPanel::ScrollingNeeded() const
{
    return Content && Content->Height() > Height();
}

void TFrameScrollPanel::SetColor(TColor32 color)
{
    Color = color;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameScrollPanel::SetBackground(TImage* image, bool owned)
{
    if (image != Background) {
        if (Background && OwnsBackground)
            Free(Background);
        Background = image;
    }
    OwnsBackground = owned;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameScrollPanel::Paint(TDrawSurfaceEx* surface)
{
    if (Color >> 24)
        surface->FillRect({0, 0, Width(), Height()}, Color);
    if (Background)
        surface->DrawImageAt(Background, {0, 0, Width(), Height()}, 0, 0);
}

void TFrameScrollPanel::Resize()
{
    TFrameControl::Resize();
    LayoutContent();
}

void TFrameScrollPanel::LayoutContent()
{
    if (!Content)
        return;
    Content->SetSize(std::max(Width() - GutterWidth(), 0), Content->Height());
    const TPoint at = Content->GetPosition();
    if (ScrollingNeeded()) {
        const int32_t bottom = at.Y + Content->Height();
        if (bottom < Height())
            Content->SetPosition(at.X, at.Y + Height() - bottom);
    } else {
        Content->SetPosition(0, 0);
    }
    UpdateBar();
    Clip();
}

void TFrameScrollPanel::UpdateBar()
{
    if (Height() <= 0 || !Content)
        return;
    const bool needed = ScrollingNeeded();
    if (needed && !Model) {
        Model = HandToParent(new TFrameVTabScrollBar(TFrameControl::CreateChildFrame()), u"");
        Thumb = HandToParent(new TVerticalScroll(Model->CreateChildFrame(), Model), u"");
        if (const TControlStyles* s = GetStyles()) {
            Thumb->HotColor = s->Shadow3D | 0xFF000000;
            Thumb->NormalColor = (s->Shadow3D & 0xFFFFFF) | 0x40000000;
        }
        Model->GetEvents()->Add(fcChange, this);
        Model->GetEvents()->Add(fcDestroy, this);
        ApplyOffset();
    }
    if (!Model)
        return;
    FHearModel = false;
    Model->SetBoundsRect({Content->GetPosition().X + Content->Width(), 0,
                          Content->GetPosition().X + Content->Width() + ScaleX(kBarWidth),
                          Height()});
    Model->SetEnabled(needed);
    Model->SetVisible(needed);
    if (Thumb) {
        Thumb->ContentHeight = Content->Height();
        Thumb->ViewHeight = Height();
    }
    if (needed) {
        const double range = double(Content->Height() - Height());
        Model->SetParams(-Content->GetPosition().Y / range, double(Height()) / Content->Height());
        Model->SetPageStep(Model->PageSize < 1 ? Model->PageSize / (1 - Model->PageSize) : 0);
    } else {
        Model->SetParams(0, 1);
    }
    FHearModel = true;
}

void TFrameScrollPanel::ApplyOffset()
{
    if (!Content || !Model)
        return;
    const int32_t range = std::max(Content->Height() - Height(), 0);
    Content->SetPosition(Content->GetPosition().X, -RoundHalfEven(range * Model->Position));
    Clip();
}

void TFrameScrollPanel::Clip()
{
    if (!Content || !Content->Frame())
        return;
    const TPoint at = Content->GetPosition();
    Content->Frame()->SetClip({-at.X, -at.Y, Content->Width() - at.X, Height() - at.Y}, true);
}

void TFrameScrollPanel::Wheel(int32_t notches)
{
    if (!Model || !Model->IsEnabled() || notches == 0 || !Content)
        return;
    const double range = double(Content->Height() - Height());
    const double step = WheelStep > 0 && range > 0 ? WheelStep / range : Model->PageStep * 0.1;
    Model->SetParams(Model->Position + (notches > 0 ? -step : step), Model->PageSize);
}

void TFrameScrollPanel::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel)
        Wheel(mouse.WheelData.GetDelta());
    TFrameControl::MouseEvent(mouse);
}

void TFrameScrollPanel::ScrollIntoView(const TRect& screenRect)
{
    if (!ScrollingNeeded() || !Model)
        return;
    const TPoint tl = ScreenToClient(screenRect.Left, screenRect.Top);
    const TPoint br = ScreenToClient(screenRect.Right, screenRect.Bottom);
    if (tl.X >= 0 && tl.Y >= 0 && br.X <= Content->Width() && br.Y <= Height())
        return;
    int32_t y = Content->GetPosition().Y;
    if (tl.Y < 0)
        y -= tl.Y;
    else if (br.Y > Height())
        y -= br.Y - Height();
    const double range = double(Content->Height() - Height());
    Model->SetParams(-y / range, Model->PageSize);
}

void TFrameScrollPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Model && sender == Model) {
        if (code == fcDestroy) {
            Model = nullptr;
            Thumb = nullptr;
        } else if (code == fcChange && FHearModel) {
            ApplyOffset();
        }
        return;
    }
    if (Content && sender == Content) {
        switch (code) {
        case fcDestroy: Content = nullptr; break;
        case fcResize:
            UpdateBar();
            ApplyOffset();
            Clip();
            break;
        case fcMoved: Clip(); break;
        case fcMouseEvent: {
            auto* m = static_cast<TMouseEx*>(param);
            if (m && m->Kind == fkWheel)
                Wheel(m->WheelData.GetDelta());
            break;
        }
        default: break;
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TFrameScrollPanel* CreateScrollPanel(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameScrollPanel(frame), name);
}

}  // namespace kov
