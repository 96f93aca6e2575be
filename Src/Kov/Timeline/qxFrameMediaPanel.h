// qxFrameMediaPanel - the small transport bar under a video or sound preview: a play button, an
// optional second media button, the position as text, a position slider and the length as text.
//
// Not a player: the owner subscribes to the play button's Click (13) and the slider's Change
// (1), drives playback and reports the position back with SetTimes. Main thread only; the
// parent control owns the panel, the panel its buttons, captions and slider.
#pragma once
#include "qxFrameControls.h"
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include <cstdint>

namespace kov {

class TFrameMediaButton;
class TFrameMediaTracker;
class TImage;
class TFramePanel;

class TFrameMediaPanel : public TFrameControl {
public:
    // buttonKind: the media buttons' strip (0 small, 1 large).
    TFrameMediaPanel(TDrawFrame* frame, int32_t buttonKind);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;

    // Position and length in ms; the slider follows (0 for a length below 1 ms), the texts and
    // the layout too. Fires Change (1).
    void SetTimes(int64_t position, int64_t duration);
    // A press on the position text brings the position back to 0.
    void SetTimeClickable(bool flag);
    void Layout();
    void RemoveSecondButton();

    TFrameMediaButton* PlayButton = nullptr;
    TFrameMediaButton* SecondButton = nullptr;
    TFramePanel* PositionCaption = nullptr;
    TFrameMediaTracker* Tracker = nullptr;
    TFramePanel* DurationCaption = nullptr;
    int64_t Position = 0;
    int64_t Duration = 0;
    bool TimeClickable = false;
    bool NoBackground = false;
    bool ShortTime = false;
    int32_t LeftMargin = 6, RightMargin = 6;
    UnicodeString PositionText, DurationText;  // the captions' texts
    // Layers of the panel's own background, drawn one over the other across the whole panel;
    // empty: the flat face. Background is their picture at the panel's size, remade on the
    // first paint after a resize (reset it after changing the layers).
    TNinePatchList BackgroundParts;
    TRef<TImage> Background;

private:
    void PlainCaptionFont();
};

// A panel on owner's child frame with its name set; the caller's parent owns it.
TFrameMediaPanel* CreateMediaPanel(TFrameControl* owner, const UnicodeString& name,
                                   int32_t buttonKind);

}  // namespace kov
