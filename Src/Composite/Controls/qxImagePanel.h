// qxImagePanel - a panel that shows one picture fitted and centred on the button-face colour
// (the picture preview of the file dialogs).
//
// The picture is scaled to fit the panel with its aspect kept (a smaller one keeps its own
// size); the fitted copy is kept until the panel's size changes. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxColors.h"

namespace kov {

class TImage;

class TImagePanel : public TFrameControl {
public:
    explicit TImagePanel(TDrawFrame* frame);
    void Dispose() override;

    // Clears, then decodes the file; true when a picture came out.
    bool LoadImage(const UnicodeString& fileName);
    // Shows image (the panel takes a reference of its own); nil clears.
    void SetImage(TImage* image);
    // Drops the picture and its fitted copy and repaints.
    void Clear();
    TImage* Image() const { return FImage.Get(); }
    // Where the fitted picture goes (panel pixels); empty without one.
    TRect PictureRect();
    // The background: the style set's dialog face, light grey without styles.
    TColor32 FaceColor();

    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;

private:
    TImage* Fitted();
    TRef<TImage> FImage;
    TRef<TImage> FFitted;
};

// An image panel on frame (one a parent control gave out); the tree owns it.
TImagePanel* CreateImagePanel(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov
