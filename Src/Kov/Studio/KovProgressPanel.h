// KovProgressPanel - a small panel with one line of text and a thin progress bar, laid over the
// middle of a window while a long operation runs (publishing, archiving, exporting the
// soundtrack). Callers create it, update it as the work advances and free it when done. Main
// thread only.
#pragma once
#include "qxCommFrameControls.h"

namespace kov {

class TFormComponent;
class TFormServices;
class TFrameCaption;
class TFrameSmallProgress;

class TProgressPanel : public TFramePanel {
public:
    // Made on a new child frame of parent, centred in it and following its resizes.
    explicit TProgressPanel(TFrameControl* parent);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // The label shows text (nil text: empty), the bar percent (clamped by the bar).
    void SetProgress(const UnicodeString* text, float percent);
    void SetProgress(const UnicodeString& text, float percent) { SetProgress(&text, percent); }
    // Centres the panel in its parent (offsets rounded toward zero; may be negative).
    void Centre();

    TFrameCaption* TextLabel = nullptr;  // children: the panel owns them
    TFrameSmallProgress* Bar = nullptr;
    int32_t StepCount = 0;
    TFormServices* FormServices = nullptr;

private:
    TFrameControl* FParentControl = nullptr;
};

// A panel on the component's client area; the component holds it (free it to take it away).
TProgressPanel* CreateProgressPanel(TFormComponent* owner);

}  // namespace kov
