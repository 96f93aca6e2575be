// KovThirdSlide3 - the show overlay.
#include "KovThirdSlide3.h"
#include "KovDocShowKeys.h"
#include "qxKovEngineParts.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "Dev3DApp2.h"
#include "KovAnchorPositions.h"
#include "KovThirdSlide3Grade.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysLock.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxCaseFolding.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Lays dialogs, a logo and the navigation panel over a playing show and routes the mouse to them.
// CreateShowOverlay reads the show document and fills the flat Images list, logo first, then the
// panel's pictures, which are found again by index. Draw paints the dialogs, then the images in up
// to two runs with different views, with the letterbox bars beneath the panel. Update moves the
// fades along by the clock, and MouseEvent asks the dialogs before the panel, whose action wins.
// Changed and ChildChanged record what has altered since the last Draw, which clears both.
void PaintLetterbox(TDrawItem* rootItem, TDrawer& drawer)
{
    (EngineParts.PaintLetterbox ? EngineParts.PaintLetterbox : &PaintRootLetterbox)(rootItem,
                                                                                    drawer);
}

}  // namespace

// Draws a run of the overlay's images with the view it is drawn with.
class TOverlayImageRun : public TDrawItem {
public:
    TOverlayImageRun(TThirdSlide* owner, size_t from, size_t to, bool bars)
        : FOwner(owner), FFrom(from), FTo(to), FBars(bars)
    {
    }
    bool Draw(TDrawer& drawer) override
    {
        // The bars go first, so the panel's pictures lie on top of them. The count starts again at
        // 0 in each TThirdSlide::Draw.
        if (FBars && FOwner->RootItem) {
            PaintLetterbox(FOwner->RootItem, drawer);
            ++FOwner->LastBarsPainted;
        }
        FOwner->DrawImages(drawer, FFrom, FTo);
        return true;
    }

private:
    TThirdSlide* FOwner;
    // The run covers the images from FFrom up to but not including FTo.
    size_t FFrom, FTo;
    bool FBars;
};

namespace {

int32_t RoundEven(double v)
{
    // NaN gives 0; other values are held to the int32_t range before the cast, where a larger one
    // would be undefined.
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// The view that shows size, aspect kept, centred in the saved view's pixels; cover fills them.
TDrawView CentredView(const TDrawView& saved, TSizeF size, bool cover)
{
    TDrawView v = saved;
    const TRect& p = saved.PixelRect;
    const double vw = p.Width(), vh = p.Height();
    // Written as negated comparisons so that a NaN size is caught too. The view returned then has
    // a zero SceneSize, and the divisions below are not reached.
    if (!(size.Width > 0) || !(size.Height > 0) || vw <= 0 || vh <= 0) {
        v.SceneSize = {0, 0};
        return v;
    }
    const double sx = vw / size.Width, sy = vh / size.Height;
    // The smaller factor shows everything, the larger leaves no margin. For 1024 x 768 in 1920 x
    // 1200 the factors are 1.875 and 1.5625: fitting gives 1600 x 1200 starting at 160, covering
    // gives 1920 x 1440 starting at -120.
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const double w = size.Width * s, h = size.Height * s;
    const double left = p.Left + (vw - w) * 0.5, top = p.Top + (vh - h) * 0.5;
    v.Visible = {float(left), float(top), float(left + w), float(top + h)};
    v.SceneSize = size;
    return v;
}

TBmpData FillBmpData(TImage* image, const TBitmapDrawParams& params, const TRect& rect)
{
    TBmpData d;
    // The record takes a reference of its own, so the caller may let go of the image.
    d.Image = TRef<TImage>::Share(image);
    d.Params = params;
    d.X = float(rect.Left);
    d.Y = float(rect.Top);
    const double iw = image ? image->Params.Width : 0, ih = image ? image->Params.Height : 0;
    // The axes hold the scale per image pixel: an image 200 wide in a rectangle 100 wide gives
    // 0.5. A missing or empty image gives 0 instead of a division by zero.
    d.AxisX = {iw > 0 ? float(rect.Width() / iw) : 0.0f, 0};
    d.AxisY = {0, ih > 0 ? float(rect.Height() / ih) : 0.0f};
    return d;
}

int32_t AnchorOfLogoPosition(int32_t code)
{
    // Codes 0 to 3 are the sides and 5 to 8 the corners, each clockwise; 4 and unknown codes mean
    // the centre.
    switch (code) {
    case 0: return kapLeft;
    case 1: return kapTop;
    case 2: return kapRight;
    case 3: return kapBottom;
    case 5: return kapLeftTop;
    case 6: return kapRightTop;
    case 7: return kapRightBottom;
    case 8: return kapLeftBottom;
    default: return kapCenter;
    }
}


// Adds the logo to the overlay (nothing when the accessor gives no picture).
void AddLogo(TThirdSlide* o, const UnicodeString& fileName, int32_t anchor, float offset,
             float opacity, double size, TColorProfile* displayProfile)
{
    TRef<TImage> image = o->FileAccessor->GetImage(fileName);
    if (!image)
        return;
    TBitmap* bitmap = nullptr;
    try {
        bitmap = image->GetBitmap();
    } catch (const TCommonException&) {
        return;
    }
    // Checked before the height is used as a divisor below.
    if (!bitmap || bitmap->Width() < 1 || bitmap->Height() < 1)
        return;
    if (!ColorManagementOff.load()) {
        TRef<TColorTransform> t =
            CreateColorTransform(image->Store() ? image->Store()->ColorProfile.Get() : nullptr,
                                 displayProfile);
        if (t) {
            // A table the grade pass applies, not a conversion of every pixel.
            o->LogoLut = NewIdentityLogoLut();
            // Running the identity table through the transform records its effect on colours, and
            // DrawImages hands the logo to GradeLogo when the table exists. If the transform
            // fails, the table is dropped and the logo is drawn without it.
            if (!t->Transform(o->LogoLut.Get()))
                o->LogoLut.Reset();
        }
    }
    const double showH = o->ShowRect.Height();
    // size is a percentage of the show's height: 10 in a show 720 high gives 72, and a 1000 x 500
    // bitmap then becomes 144 wide.
    const double targetH = showH * size / 100;
    const double targetW = targetH * bitmap->Width() / bitmap->Height();
    int32_t w = bitmap->Width(), h = bitmap->Height();
    // Halved while at least twice the shown size; a size of 0 would otherwise never stop.
    while (2 * targetW <= w && 2 * targetH <= h && (w > 1 || h > 1)) {
        // Rounding up keeps both sides at 1 or more. For a target of 144 x 72, 1000 x 500 goes to
        // 500 x 250 and then 250 x 125, where 2 * 144 exceeds 250 and the loop ends.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    if (w != bitmap->Width() || h != bitmap->Height()) {
        const bool alpha = bitmap->PixelFormat() == A8R8G8B8;
        TRef<TSysBitmap> small =
            CreateSysBitmap(w, h, alpha ? A8R8G8B8 : R8G8B8);
        StretchBitmapBilinear(small.Get(), bitmap);
        image = CreateImageFromBitmap(small.Get(), true, fileName);
    }
    o->LogoImage = image;
    const int32_t height = RoundEven(showH * size / 100);
    // The width follows from the rounded height and the image actually used, which may be the
    // reduced one, so the shape on screen matches its pixels.
    const int32_t width = RoundEven(double(image->Params.Width) * height / image->Params.Height);
    TPointF pos, dir;
    GetAnchorOffsets(anchor, offset, pos, dir);
    const TRect rect = AnchorRect(pos, dir, o->ShowRect, width, height);
    TBitmapDrawParams params;
    params.Opacity = opacity;
    // Remembered so that DrawImages can tell which record the colour table applies to.
    o->LogoIndex = o->AddImage(image.Get(), params, rect);
}

}  // namespace

TThirdSlide::TThirdSlide(TClock clock) : FClock(std::move(clock))
{
    // Uses the member, as the parameter has already been moved from. Detector and fades thus run
    // on the same clock.
    IdleDetector = New<TMouseMoveDetector>(FClock);
    Changed = 1;
}

void TThirdSlide::Dispose()
{
    Dialogs.clear();
    // The panel's callbacks hold this overlay by plain pointer and write to Images, so the panel
    // is let go before the list is cleared.
    NavPanel.Reset();
    Images.clear();
    LogoImage.Reset();
    LogoLut.Reset();
    LogoLutTexture.Reset();
    IdleDetector.Reset();
    TDrawItem::Dispose();
}

uint32_t TThirdSlide::Now() const { return FClock ? FClock() : SysTickCount(); }

int32_t TThirdSlide::AddImage(TImage* image, const TBitmapDrawParams& params, const TRect& rect)
{
    Images.push_back(FillBmpData(image, params, rect));
    // Records are appended or replaced in place and cleared only by Dispose, so an index handed
    // out here keeps its meaning.
    return int32_t(Images.size()) - 1;
}

void TThirdSlide::ReplaceImage(int32_t index, TImage* image, const TBitmapDrawParams& params,
                               const TRect& rect)
{
    // An index outside the list is ignored, which also covers the placeholder indexes set by
    // CreateShowOverlay.
    if (index < 0 || index >= int32_t(Images.size()))
        return;
    Images[size_t(index)] = FillBmpData(image, params, rect);
}

void TThirdSlide::OnNavImage(TImage* image, const TBitmapDrawParams& params, const TRect& rect,
                             int32_t& index, bool second)
{
    // A first picture takes the panel's present opacity, so under auto-hide it starts invisible
    // instead of flashing up.
    if (index == -1) {
        TBitmapDrawParams p = params;
        p.Opacity = PanelOpacity;
        index = AddImage(image, p, rect);
    } else {
        // A replacement keeps the drawing parameters of the main panel picture, so a repaint in
        // mid-fade does not jump and the exit picture fades with the bar. Without a valid main
        // picture it keeps its own.
        const int32_t keep = PanelImageIndex >= 0 && PanelImageIndex < int32_t(Images.size())
                                 ? PanelImageIndex
                                 : index;
        const TBitmapDrawParams p =
            keep >= 0 && keep < int32_t(Images.size()) ? Images[size_t(keep)].Params : params;
        ReplaceImage(index, image, p, rect);
    }
    (second ? PanelSecondImageIndex : PanelImageIndex) = index;
    Changed = 1;
}

void TThirdSlide::DrawImages(TDrawer& drawer, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < Images.size(); ++i) {
        TBmpData& d = Images[i];
        if (!d.Image)
            continue;
        if (HidePanel && (int32_t(i) == PanelImageIndex || int32_t(i) == PanelSecondImageIndex))
            continue;
        // A copy, so the stored parameters stay as they are while the logo is graded.
        TBitmapDrawParams p = d.Params;
        if (int32_t(i) == LogoIndex && LogoLut)
            GradeLogo(*this, drawer, p);
        drawer.DrawBitmap(d.Image.Get(), {d.X, d.Y, 0}, d.Origin, {d.AxisX.X, 0, 0},
                          {0, d.AxisY.Y, 0}, p);
    }
}

bool TThirdSlide::Draw(TDrawer& drawer)
{
    LastBarsPainted = 0;
    const TDrawView saved = drawer.CurrentView();
    // A show that sets no design size uses its own size, fixed at the first Draw.
    if (DesignSize.Width == 0 && DesignSize.Height == 0)
        DesignSize = {ShowRect.Width(), ShowRect.Height()};
    // Older dialogs come first, so the newest lies on top. Each is fitted to the viewport by its
    // own native size.
    for (TRef<TKovDialog>& dialog : Dialogs) {
        const TDrawView view = CentredView(saved, dialog->NativeSize, false);
        drawer.DrawItem(dialog.Get(), view);
        // Update leaves a dialog alone until this is set, so the time needed for its first drawing
        // does not use up the fade.
        dialog->Drawn = 1;
    }
    const TDrawView design =
        CentredView(saved, {float(DesignSize.Width), float(DesignSize.Height)}, false);
    // The panel's records and what follows them draw in the panel's view, after the bars.
    size_t panelFrom = Images.size();
    if (!HidePanel) {
        // Finds the earliest panel picture, where the list is split: with the logo at 0 and the
        // panel at 1 and 2, the runs are 0 to 1 and 1 to 3. Placeholder indexes fail the range
        // test, which leaves one run without a panel.
        for (int32_t idx : {PanelImageIndex, PanelSecondImageIndex})
            if (idx >= 0 && idx < int32_t(Images.size()) && Images[size_t(idx)].Image)
                panelFrom = std::min(panelFrom, size_t(idx));
    }
    if (panelFrom > 0) {
        TRef<TOverlayImageRun> run = New<TOverlayImageRun>(this, 0, panelFrom, false);
        drawer.DrawItem(run.Get(), design);
    }
    if (panelFrom < Images.size()) {
        TDrawView panel;
        // With WndBottom the panel's container is the window, so its rectangles are in window
        // pixels and the scene has to be the window's size, not the show's.
        if (WndBottom && WindowSize.Width > 0 && WindowSize.Height > 0) {
            // Window pixels over the whole viewport.
            panel = saved;
            const TRect& p = saved.PixelRect;
            panel.Visible = {float(p.Left), float(p.Top), float(p.Right), float(p.Bottom)};
            panel.SceneSize = {float(WindowSize.Width), float(WindowSize.Height)};
        } else {
            panel = CentredView(saved, {float(ShowRect.Width()), float(ShowRect.Height())},
                                FitFlag != 0);
        }
        TRef<TOverlayImageRun> run = New<TOverlayImageRun>(this, panelFrom, Images.size(), true);
        drawer.DrawItem(run.Get(), panel);
    } else if (RootItem) {
        // No panel picture is drawn, so the bars are painted here and do not go missing.
        PaintLetterbox(RootItem, drawer);
        ++LastBarsPainted;
    }
    Changed = 0;
    ChildChanged = 0;
    return true;
}

void TThirdSlide::Update(double showTime)
{
    if (CurrentDialog >= 0 && CurrentDialog < int32_t(Dialogs.size()) &&
        Dialogs[size_t(CurrentDialog)]->Drawn) {
        TKovDialog* d = Dialogs[size_t(CurrentDialog)].Get();
        // Fading out is over once less than one percent is left; the dialog is then removed
        // instead of drawn again.
        if (Closing && d->Opacity < 1.0f) {
            CloseDialog(CurrentDialog);
        } else {
            const uint32_t now = Now();
            // The times are taken here, at the first Update after the dialog was drawn, not when
            // the fade was asked for.
            if (FadePending) {
                DialogFadeStart = now;
                DialogFadeEnd = now + 200;
                FadePending = 0;
            }
            double progress = 100;
            // The signed difference still works when the tick counter wraps: now 0xFFFFFFF6
            // against an end of 10 gives -20, so the fade is still running. 50 ms into the 200 ms
            // give 25, an opacity of 25 when opening and 75 when closing.
            if (int32_t(now - DialogFadeEnd) < 0)
                progress = std::clamp(double(int32_t(now - DialogFadeStart)) /
                                          double(DialogFadeEnd - DialogFadeStart) * 100,
                                      0.0, 100.0);
            CurrentDialogOpacity = float(Closing ? 100 - progress : progress);
            // Changes too small to see do not ask for a redraw.
            if (std::fabs(CurrentDialogOpacity - d->Opacity) > 0.001f) {
                d->Opacity = CurrentDialogOpacity;
                ChildChanged = 1;
            }
        }
    }
    if (!NavPanel)
        return;
    NavPanel->Update(showTime);
    if (!AutoHide)
        return;
    const uint32_t now = Now();
    double progress = 100;
    // Progress stays at 100 when no fade is running, so the panel rests fully shown or fully
    // hidden.
    if (int32_t(PanelFadeEnd - now) > 0 && int32_t(PanelFadeEnd - PanelFadeStart) > 0)
        progress = std::clamp(double(int32_t(now - PanelFadeStart)) /
                                  double(int32_t(PanelFadeEnd - PanelFadeStart)) * 100,
                              0.0, 100.0);
    // While the pointer is over the panel it does not count as idle, so the panel stays shown
    // however long the pointer rests.
    if (NavPanel->MouseOver)
        IdleDetector->SetIdle(false);
    const bool idle = IdleDetector->IsIdle();
    if (idle != bool(PanelHidden)) {
        PanelHidden = idle;
        const int32_t e = PanelHidden ? HideFadeMs : ShowFadeMs;
        // A turn in mid-fade continues from the opacity reached. With hiding 30 percent done and a
        // 500 ms show fade, the end lies 150 ms ahead and the start 350 ms back, so the next
        // progress is 70, the same opacity as before. After a finished fade the full time is used.
        PanelFadeEnd = now + uint32_t(RoundEven(e * progress / 100));
        PanelFadeStart = PanelFadeEnd - uint32_t(e);
        return;
    }
    PanelOpacity = float(PanelHidden ? 100 - progress : progress);
    // These are the panel's own indexes, which are -1 until a picture has been added.
    for (int32_t idx : {NavPanel->MainIndex, NavPanel->SecondIndex})
        if (idx >= 0 && idx < int32_t(Images.size()) &&
            std::fabs(Images[size_t(idx)].Params.Opacity - PanelOpacity) > 0.001f) {
            Images[size_t(idx)].Params.Opacity = PanelOpacity;
            ChildChanged = 1;
        }
}

void TThirdSlide::SetWindowSize(TSize size)
{
    WindowSize = size;
    // A panel placed in the show's rectangle does not depend on the window, so only the
    // window-placed one is resized.
    if (NavPanel && WndBottom)
        NavPanel->SetContainer({0, 0, size.Width, size.Height});
}

bool TThirdSlide::IsModal() const
{
    for (const TRef<TKovDialog>& d : Dialogs)
        if (d->DialogPause)
            return true;
    return false;
}

int32_t TThirdSlide::GetCursorState()
{
    if (!NavPanel || IdleDetector->IsIdle())
        return 0;
    return NavPanel->MouseOver ? 2 : 1;
}

void TThirdSlide::MouseEvent(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                             ObjectAction& action, TKovObject*& hitObject, bool& handled)
{
    action = ObjectAction{};
    hitObject = nullptr;
    // Only moves, presses and releases reach the dialogs, topmost first, so a covered dialog gets
    // the event only if those above it report no hit.
    if (kind <= 2)
        for (size_t i = Dialogs.size(); i-- > 0;) {
            TKovDialog* d = Dialogs[i].Get();
            const int32_t nw = RoundEven(d->NativeSize.Width), nh = RoundEven(d->NativeSize.Height);
            const int32_t ww = WindowSize.Width, wh = WindowSize.Height;
            if (nw <= 0 || nh <= 0 || ww <= 0 || wh <= 0)
                continue;
            int32_t fw, fh;
            // Repeats in window pixels the fit Draw uses, then undoes it. In a 1920 x 1080 window
            // a 400 x 300 dialog fills 1440 x 1080 starting at 240, so x 960 becomes 200 in the
            // dialog.
            if (double(ww) / wh > double(nw) / nh) {
                fw = RoundEven(double(nw) * wh / nh);
                fh = wh;
            } else {
                fw = ww;
                fh = RoundEven(double(nh) * ww / nw);
            }
            // A very narrow shape can round to 0, which would be a divisor below.
            if (fw <= 0 || fh <= 0)
                continue;
            const int32_t dx = RoundEven((x - (ww - fw) * 0.5) / fw * nw);
            const int32_t dy = RoundEven((y - (wh - fh) * 0.5) / fh * nh);
            TKovObject* hit = TKovSlide::HandleMouse(d, shift & 16, float(dx), float(dy), button,
                                                     kind, action, true);
            if (hit) {
                hitObject = hit;
                ChildChanged = 1;
                break;
            }
        }
    // Told of each event, whatever its kind or the dialogs' answer, before the panel handles it.
    IdleDetector->Moved(x, y);
    // Kept apart from action, so that a dialog's action survives when the panel produces none.
    ObjectAction local;
    if (NavPanel) {
        if (kind == 1)
            NavPanel->MouseDown(button, shift, x, y, local);
        else if (kind == 0)
            NavPanel->MouseMove(shift, x, y, local);
        else if (kind == 2)
            NavPanel->MouseUp(button, shift, x, y, local);
        // Double clicks, wheels and the rest are not the panel's.
    }
    // The panel wins over a dialog beneath the same point; even mere hovering, kacOverNavPanel,
    // replaces the dialog's action and hit.
    if (local.Command != kacNone) {
        action = local;
        hitObject = nullptr;
    }
    handled = hitObject != nullptr || (NavPanel && NavPanel->MouseOver) ||
              local.Command != kacNone;
}

void TThirdSlide::ShowDialog(TKovSlide* slide)
{
    if (!slide)
        return;
    // Takes over the caller's reference, so a slide that is refused below is released on return.
    // The caller must not release it again.
    TRef<TKovSlide> taken = TRef<TKovSlide>::Adopt(slide);
    auto* dialog = dynamic_cast<TKovDialog*>(slide);
    if (!dialog || Closing)
        return;
    TRef<TKovDialog> held = TRef<TKovDialog>::Share(dialog);
    int32_t index = 0;
    // Asking for a dialog that is already open closes it, and the new copy is dropped; names thus
    // stay unique in the list.
    if (FindDialog(dialog->DialogName, index)) {
        StartClosingDialog(index);
        return;
    }
    Dialogs.push_back(held);
    Changed = 1;
    FadePending = 1;
    CurrentDialog = int32_t(Dialogs.size()) - 1;
}

void TThirdSlide::StartClosingDialog(int32_t index)
{
    // One dialog closes at a time; a second request is ignored until CloseDialog clears the flag.
    if (Closing)
        return;
    Closing = 1;
    FadePending = 1;
    // An index outside the list means the topmost dialog.
    CurrentDialog = index >= 0 && index < int32_t(Dialogs.size()) ? index
                                                                  : int32_t(Dialogs.size()) - 1;
}

void TThirdSlide::CloseDialog(int32_t index)
{
    // -1 means the topmost dialog. With no dialogs it stays -1 and the assertion below fails.
    if (index == -1)
        index = int32_t(Dialogs.size()) - 1;
    KOV_ASSERT_MSG(index >= 0 && index < int32_t(Dialogs.size()), "CloseDialog: no such dialog");
    Dialogs.erase(Dialogs.begin() + index);
    Changed = 1;
    Closing = 0;
}

TKovDialog* TThirdSlide::TopDialog() const
{
    return Dialogs.empty() ? nullptr : Dialogs.back().Get();
}

TKovDialog* TThirdSlide::FindDialog(const UnicodeString& name, int32_t& index) const
{
    for (size_t i = 0; i < Dialogs.size(); ++i)
        if (Dialogs[i]->DialogName == name) {
            index = int32_t(i);
            return Dialogs[i].Get();
        }
    // A miss also sets index to 0, so callers have to test the returned pointer, not the index.
    index = 0;
    return nullptr;
}

void TThirdSlide::CloseDialogsForNavigation()
{
    // Every pausing dialog but the topmost goes at once; the topmost fades out.
    bool topSeen = false;
    // Runs from the end, so that erasing does not shift the entries still to be visited.
    for (size_t i = Dialogs.size(); i-- > 0;) {
        if (!Dialogs[i]->DialogPause)
            continue;
        if (!topSeen) {
            topSeen = true;
            continue;
        }
        Dialogs.erase(Dialogs.begin() + ptrdiff_t(i));
        Changed = 1;
        // A fade under way is called off, as StartClosingDialog below does nothing while Closing
        // is set.
        Closing = 0;
    }
    // At most one pausing dialog is left by now, so the first one found is the former topmost.
    for (size_t i = 0; i < Dialogs.size(); ++i)
        if (Dialogs[i]->DialogPause) {
            StartClosingDialog(int32_t(i));
            break;
        }
}

TRef<TThirdSlide> CreateShowOverlay(const TShowOverlayParams& params)
{
    KOV_ASSERT_MSG(params.FileAccessor, "CreateShowOverlay: no file accessor");
    KOV_ASSERT_MSG(params.Ini, "CreateShowOverlay: no show document");
    auto o = New<TThirdSlide>(params.Clock);
    o->IsPlaying = params.IsPlaying;
    o->OnSeek = params.OnSeek;
    o->OnVolume = params.OnVolume;
    o->OnPlayPause = params.OnPlayPause;
    o->FileAccessor = params.FileAccessor;
    o->RootItem = params.RootItem;
    o->Ini = params.Ini;
    o->Duration = params.Duration;
    o->InitialVolume = params.Volume;
    o->WindowSize = params.WindowSize;
    TIniFile* ini = params.Ini;
    // A show without options gets neither logo nor panel.
    if (!TIniFile::FindSection(ini, u"Main"))
        return o;
    const TSize showSize = ReadShowSize(ini);
    o->ShowRect = {0, 0, showSize.Width, showSize.Height};
    const UnicodeString logo = ReadLogoFile(TIniFile::FindSection(ini, DocKey::kMainSection));
    if (!logo.empty()) {
        const int32_t pos = ReadDoc(ini, DocKey::LogoPosition);
        const float opacity = float(ReadDoc(ini, DocKey::LogoOpacity));
        const float offset = float(ReadDoc(ini, DocKey::LogoOffset));
        const double size = ReadDoc(ini, DocKey::LogoSize);
        // A size of 0 or less means no logo, and a large one is held to kMaxLogoSizePercent.
        if (size > 0)
            AddLogo(o.Get(), logo, AnchorOfLogoPosition(pos), offset, opacity,
                    std::min(size, kMaxLogoSizePercent), params.DisplayProfile);
    }
    // Past the end of Images, so the range checks in Draw and DrawImages find no panel picture
    // until OnNavImage stores a real index.
    o->PanelImageIndex = o->PanelSecondImageIndex = 999;
    if (params.PlainOverlay || params.NoPanel)
        return o;
    const TShowOptions options = params.Options ? *params.Options : ReadShowOptions(ini);
    if (options.HideCursor == 1 || !options.ControlPanel)
        return o;
    const UnicodeString navFile = ReadDoc(ini, DocKey::NavButtonsFile);
    const bool showBg = ReadDoc(ini, DocKey::NavBackground) != 0;
    const int32_t hue = ReadDoc(ini, DocKey::NavHue);
    const float viewScale = float(ReadDoc(ini, DocKey::NavViewScale));
    const bool useVideoScale = ReadDoc(ini, DocKey::NavUseVideoScale) != 0;
    const float navOffset = float(ReadDoc(ini, DocKey::NavOffset));
    // Stays the centre when the document's position matches none of the nine names.
    int32_t anchor = kapCenter;
    const UnicodeString cp = ReadDoc(ini, DocKey::NavPosition);
    for (int32_t i = 0; i < 9; ++i)
        if (SameText(cp, AnchorPositionNames[i]))
            anchor = i;
    // The count comes from the document, so it is capped before the loop; zero or a negative count
    // gives no buttons.
    const int32_t count =
        std::min(ReadDoc(ini, DocKey::NavButtonCount), kMaxNavObjects);
    std::vector<UnicodeString> buttons;
    // The document numbers the button keys from 1.
    for (int32_t i = 1; i <= count; ++i)
        buttons.push_back(ReadDoc(ini, DocKey::NavButton, i));
    TPointF pos, dir;
    GetAnchorOffsets(anchor, navOffset, pos, dir);
    o->AutoHide = ReadDoc(ini, DocKey::NavAutoHide) != 0;
    // An auto-hiding panel starts hidden. The idle detector and the opacity are set to match
    // below, so the first Update sees no change of state and starts no fade.
    o->PanelHidden = o->AutoHide;
    const int32_t interval = ReadDoc(ini, DocKey::NavHideDelay);
    // The document gives seconds, the detector counts milliseconds: 3 becomes 3000.
    o->IdleDetector->Interval = uint32_t(interval) * 1000;
    o->IdleDetector->SetIdle(true);
    o->HideFadeMs = ReadDoc(ini, DocKey::NavHideFade);
    o->ShowFadeMs = ReadDoc(ini, DocKey::NavShowFade);
    o->WndBottom = ReadDoc(ini, DocKey::NavWindowBottom) != 0;
    o->PanelOpacity = o->AutoHide ? 0 : 100;
    // The exit button is used only when the show runs full screen or in a window without a border.
    const bool exitButton = ReadDoc(ini, DocKey::NavExitButton) != 0 &&
                            (options.FullScreen != 0 ||
                             ReadDoc(ini, DocKey::WithoutBorder));
    auto panel = New<TNavPanel>();
    panel->Buttons = std::move(buttons);
    panel->Hue = hue;
    panel->ShowBackground = showBg;
    panel->PixelsPerInch = params.PixelsPerInch;
    const TRect container = o->WndBottom ? TRect{0, 0, o->WindowSize.Width, o->WindowSize.Height}
                                         : o->ShowRect;
    // Must come before Load, or the paints made while loading would be dropped.
    panel->SetPlacement(viewScale, pos, dir, container);
    // A plain pointer, because the overlay owns the panel: a counted reference in the panel's
    // callbacks would form a cycle and keep both alive.
    TThirdSlide* self = o.Get();
    panel->IsPlaying = [self] { return self->IsPlaying ? self->IsPlaying() : true; };
    panel->OnSeek = [self](double t) {
        if (self->OnSeek)
            self->OnSeek(t);
    };
    panel->OnVolume = [self](double v) {
        if (self->OnVolume)
            self->OnVolume(v);
    };
    panel->OnPlayPause = [self] {
        if (self->OnPlayPause)
            self->OnPlayPause();
    };
    panel->OnMainImage = [self](TImage* image, const TBitmapDrawParams& p, const TRect& r,
                                int32_t& index) { self->OnNavImage(image, p, r, index, false); };
    panel->OnSecondImage = [self](TImage* image, const TBitmapDrawParams& p, const TRect& r,
                                  int32_t& index) { self->OnNavImage(image, p, r, index, true); };
    panel->FileAccessor = params.FileAccessor;
    o->NavPanel = panel;
    // Comes last, since loading may paint at once through the callbacks set above. As the logo is
    // already in Images, the panel's pictures follow it, and Draw's split leaves the logo in the
    // design view.
    panel->Load(navFile, o->Duration, o->InitialVolume, useVideoScale, exitButton);
    return o;
}

}  // namespace kov
