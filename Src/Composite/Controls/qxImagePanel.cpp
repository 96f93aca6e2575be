// qxImagePanel - a panel showing one picture fitted and centred.
#include "qxImagePanel.h"
#include "qxControlsCommon.h"
#include "SysDevDrawer.h"
#include "SysImageUtils.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"

namespace kov {

// Paints one picture, scaled to the panel and centred, over a plain background. FImage holds the
// source and FFitted a scaled copy, which Fitted makes on first need when PictureRect or Paint
// asks. Clear and Resize drop the copy, so any new way of changing the picture or the size must
// drop it too, or the old scaling stays on screen.
TImagePanel::TImagePanel(TDrawFrame* frame) : TFrameControl(frame) {}

void TImagePanel::Dispose()
{
    FFitted.Reset();
    FImage.Reset();
    TFrameControl::Dispose();
}

bool TImagePanel::LoadImage(const UnicodeString& fileName)
{
    // Clearing first means that a failed load leaves no earlier picture behind.
    Clear();
    try {
        FImage = LoadImageFromFile(fileName);
    } catch (const std::exception&) {
        FImage.Reset();  // an unreadable file shows the plain background
    }
    Invalidate();
    return bool(FImage);
}

void TImagePanel::SetImage(TImage* image)
{
    Clear();
    if (image)
        FImage = TRef<TImage>::Share(image);
    Invalidate();
}

void TImagePanel::Clear()
{
    FFitted.Reset();
    FImage.Reset();
    Invalidate();
}

TColor32 TImagePanel::FaceColor()
{
    TControlStyles* s = GetStyles();
    // The top byte is forced to full alpha: 0x00C0C0C0 becomes 0xFFC0C0C0.
    return s ? (s->DlgFone | 0xFF000000u) : 0xFFF0F0F0u;
}

TImage* TImagePanel::Fitted()
{
    // A panel without area or picture yields null, and the next call tries again.
    if (!FFitted && FImage && Width() > 0 && Height() > 0)
        FFitted = MakeThumbnailImage(FImage.Get(), false, Width(), Height(), true, u"");
    return FFitted.Get();
}

TRect TImagePanel::PictureRect()
{
    TImage* f = Fitted();
    if (!f)
        return {};
    const int32_t w = f->Params.Width, h = f->Params.Height;
    // An 80 x 60 copy in a 200 x 100 panel lands at {60, 20, 140, 80}.
    const int32_t x = w < Width() ? (Width() - w) / 2 : 0;
    const int32_t y = h < Height() ? (Height() - h) / 2 : 0;
    return {x, y, x + w, y + h};
}

void TImagePanel::Paint(TDrawSurfaceEx* surface)
{
    const TColor32 face = FaceColor();
    const TRect whole{0, 0, Width(), Height()};
    const TRect pic = PictureRect();
    if (pic.IsEmpty()) {
        surface->FillRect(whole, face);
        return;
    }
    // The four bands around the picture, then the picture.
    surface->FillRect({0, 0, Width(), pic.Top}, face);
    surface->FillRect({0, pic.Bottom, Width(), Height()}, face);
    surface->FillRect({0, pic.Top, pic.Left, pic.Bottom}, face);
    surface->FillRect({pic.Right, pic.Top, Width(), pic.Bottom}, face);
    // The copy exists here: a non-empty rectangle can only come from PictureRect having obtained
    // it.
    surface->DrawImageAt(FFitted.Get(), whole, pic.Left, pic.Top);
}

void TImagePanel::Resize()
{
    // The source stays, so each new size is scaled from the original and not from an earlier copy.
    FFitted.Reset();
    Invalidate();
    TFrameControl::Resize();
}

TImagePanel* CreateImagePanel(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TImagePanel(frame), name);
}

}  // namespace kov
