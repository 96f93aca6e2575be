// qxFrameDragDropUtils - the small window that follows the mouse during an in-app drag and shows
// the drag image, with a program-wide pool of idle windows, and the program's default drag image.
//
// A drag window makes no window of its own: its form services (kind 6) hand the image to the
// form services' overlay, which the form under the pointer paints with its alpha. Windows are
// reused from the pool because drags start often. Main thread only.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TFormServices;
class TImage;

class TDragForm : public TRefObject {
public:
    // Takes the caller's reference of image (nil allowed) as the pending image.
    explicit TDragForm(TImage* image);
    // Returns the window to the pool and drops a pending image.
    void Dispose() override;

    // Drops the pending image, takes the caller's reference of image (nil allowed) and applies
    // it: a window that exists gets it, a nil or empty image hides the window.
    void SetImage(TImage* image);
    // Moves the centre to (x, y) in screen pixels; shown or hidden as before.
    void MoveTo(int32_t x, int32_t y);
    // Shows at the current centre when hidden; an empty image never shows.
    void Show();
    void Hide();
    bool IsVisible();

    TFormServices* Form = nullptr;  // the window, taken from the pool; nil until needed
    TRef<TImage> PendingImage;      // until the window takes it
    TPoint Centre;
    TSize Size;

private:
    void ApplyImage();
    void UpdateBounds();
    void DoMove(bool show);
};

// The default drag image, decoded anew on each call (the caller owns it).
TRef<TImage> GetDefaultDragImage();
// Frees the form held in form and clears it; true when there was one.
bool FreeDragForm(TDragForm*& form);
// Idle windows in the pool (for tests).
int32_t DragFormPoolCount();

void InitDragDropUtilsModule();
void FinishDragDropUtilsModule();

}  // namespace kov
