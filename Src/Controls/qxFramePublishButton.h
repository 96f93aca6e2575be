// qxFramePublishButton - the large publish button of the main window's top tool bars.
//
// A caption (icon child "frameimage", gap "spacer", white centred text) over state pictures
// made of two nine-patch layers per visual state (normal, hot, pressed, disabled), rendered
// once per state and size. Tool bars lay it out edge to edge. A click is a left press followed
// by a left release inside the button. Main thread only.
#pragma once
#include "SysBitmap.h"
#include "qxFrameControls.h"
#include "qxNinePatchUtils.h"
#include "qxTextServices.h"
#include <array>
#include <functional>

namespace kov {

class TFrameCaption;
class TImage;
class TToolBarHelper;

class TFramePublishButton : public TFrameControl {
public:
    explicit TFramePublishButton(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void Resize() override;

    // Fills the layers of a state (0 normal, 1 hot, 2 pressed, 3 disabled).
    std::function<void(TNinePatchList& layers, int32_t state)> StateLoader;
    bool AutoSize = false;  // the button takes the caption's size plus the padding
    TRect Padding{};

    TFrameCaption* GetCaption() const { return FCaption; }
    void SetImageGap(int32_t width);
    int32_t GetState() const { return FState; }
    void SetState(int32_t state);
    // How many state pictures were rendered (each state once per size).
    int32_t RenderCount() const { return FRenderCount; }
    // The grey blurred copy of the caption's text drawn under it.
    const TTextShadow& GetShadow() const { return FShadow; }
    void Realign();

private:
    TImage* StateBitmap(int32_t state);
    TFrameCaption* FCaption = nullptr;
    int32_t FState = 0;
    int32_t FLayoutLock = 0;
    bool FPressed = false;
    std::array<TNinePatchList, 4> FLayers;
    std::array<TRef<TImage>, 4> FBitmaps;
    int32_t FRenderCount = 0;
    TTextShadow FShadow;
};

// The program's own state pictures of the publish button (ours: a blue bar with a light rim).
void LoadPublishStateImages(TNinePatchList& layers, int32_t state);
// The item maker: a publish button 100 x 25 (scaled), not a tab stop, its clicks sent to the bar.
TFrameControl* CreatePublishItem(TToolBarHelper& helper, TDrawFrame* frame,
                                 const UnicodeString& definition);

}  // namespace kov
