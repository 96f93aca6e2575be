// qxFrameControlHelpers - anchors: chosen sides of a control kept at fixed distances from the
// same sides of a host control, whatever moves or resizes.
//
// The anchor hears both controls; distances are measured in root coordinates, so host and
// control need not be parent and child. Moving or resizing the control by anyone else makes
// its new distances the margins. Main thread only; the caller keeps the anchor (often as one of
// the control's tags); a destroyed host or control is forgotten.
#pragma once
#include "qxEvents.h"
#include <cstdint>

namespace kov {

class TFrameControl;

// Anchor sides.
enum : uint8_t { asLeft = 1, asTop = 2, asRight = 4, asBottom = 8, asAll = 15 };

class TFrameAnchor : public TEventHandler {
public:
    TFrameAnchor(TFrameControl* host, TFrameControl* control, uint8_t sides);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Margins 0: with all four sides the control fills the host.
    void AlignClient() { SetMargins(0, 0, 0, 0); }
    void ApplyMargins();
    void MeasureMargins();

    TFrameControl* Host = nullptr;  // not owned
    TFrameControl* Control = nullptr;
    uint8_t Sides = 0;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

private:
    void Forget();
    bool FApplying = false;
};

// A new anchor (the caller's reference) holding control's sides at their current distances.
TRef<TFrameAnchor> AnchorControl(TFrameControl* host, TFrameControl* control, uint8_t sides);

}  // namespace kov
