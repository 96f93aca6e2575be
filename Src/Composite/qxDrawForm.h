// qxDrawForm - the draw surface over a device drawer, and the form whose client area is drawn
// through it.
//
// TDevDrawSurface clips every operation against its clip and the drawer's update rectangle and
// runs a form's paint cycle (begin, invalidate, the form's drawing, end, present). TDrawForm
// asks the chain of surface factories for its surface when it is made (GL when wanted and
// available, the CPU drawer otherwise), keeps the surface's bounds in step with the window and
// turns paint requests into paint cycles. The last draw form to go ends the application. Main
// thread only; the form owns its surface, the surface its drawer.
#pragma once
#include "SysDevDrawer.h"
#include "qxDrawSurface.h"
#include "qxForms.h"
#include "qxDevDrawer.h"
#include <functional>

namespace kov {

class TDrawForm;

class TDevDrawSurface : public TDrawSurfaceEx {
public:
    // Takes a reference to drawer (must be given).
    explicit TDevDrawSurface(TDevDrawer* drawer);
    void Dispose() override;

    bool IsVisible(const TRect& r) override;
    void FillRect(const TRect& r, TColor32 color, double value = 0) override;
    // Only image text elements draw ("Wrong TextElement type: " for others).
    void DrawText(TTextElement* element, TPoint pos, const TRect& clip) override;
    void DrawImageAt(TImage* image, const TRect& clip, int32_t x, int32_t y) override;
    void DrawImage(TImage* image, const TRect& clip, TImageDrawParams& params) override;

    // Presents r (client pixels) through the drawer; nothing for an empty r.
    virtual void Refresh(const TRect& r);
    virtual void SetBounds(uintptr_t window, const TRect& r);
    // One paint cycle over r: the callback draws; the painted area is presented.
    virtual void Paint(const TRect& r);

    // r in drawer pixels, cut to the drawer: added to the area to repaint.
    void InvalidateArea(const TRect& r);
    // The clip cut to the drawer's update rectangle; false (and an empty r) when nothing.
    bool GetPaintArea(TRect& r);
    void SetPaintCallback(std::function<void(TDevDrawSurface*)> callback)
    {
        FPaintCallback = std::move(callback);
    }

    TDevDrawer* Drawer() const { return FDrawer.Get(); }
    TImageDrawParams DrawParams;
    TFontParams DefaultFont;

protected:
    TRef<TDevDrawer> FDrawer;

private:
    TRect PaintLimit() const;  // clip x the drawer's update rectangle
    std::function<void(TDevDrawSurface*)> FPaintCallback;
};

class TDrawForm : public TQxForm {
public:
    explicit TDrawForm(bool want3D, TFormFactoryProc factory = nullptr);
    void Dispose() override;

    void Paint(const TRect& rect) override;
    void Notify(uint8_t kind) override;
    void CloseQuery(uint8_t& action) override;
    using TQxForm::Resized;

    virtual void Moved();
    // The surface follows the client size; with repaint, the whole surface repaints.
    virtual void Resized(bool repaint);
    virtual void PaintContent(TDevDrawSurface* surface) = 0;

    // The form's surface (nil while none); the form takes a reference.
    void SetSurface(TDevDrawSurface* surface);
    TDevDrawSurface* Surface() const { return FSurface.Get(); }
    bool IsHardwareDrawn();
    void SetHardwareDrawn(bool on);

private:
    TRef<TDevDrawSurface> FSurface;
};

}  // namespace kov
