// StylePageTimeItem - the "Time Settings" group of the style and theme property lists: how
// long a style runs, as a speed in percent (slider and number) or as a total duration.
//
// The three controls are coupled: changing one sets the other two, and the item fires
// kStyleTimeChanged on itself after every such step. Speed S (percent) and duration D (ms) are
// related by S = 100 x BaseDuration / D; the panel reads the result as a speed factor. The list
// owns the item. Main thread only.
#pragma once
#include "StylePageItems.h"
#include <cstdint>

namespace kov {

class TFrameMediaTracker;
class TFrameTimeEdit;

// The slider map: position 0..1 to percent 25..400, 100 in the middle (truncated).
int32_t StyleSpeedFromSlider(double position);
// Its inverse: percent to slider position (0 at 25 % and below, 1 at 400 % and above).
double StyleSliderFromSpeed(double speed);

class TStyleTimeListItem : public TFrameStylePropListItem {
public:
    TStyleTimeListItem(TFrameList* list, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void EnabledChanged() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // The style's own duration; a positive one also fills an empty duration field.
    void SetBaseDuration(int32_t ms);
    // The coupling step: the duration is ms; source (one of the three controls, or nil for
    // none) keeps what the user typed. Fires kStyleTimeChanged.
    using TFrameStylePropListItem::Update;
    void Update(int32_t ms, TFrameControl* source);
    // BaseDuration / duration, at least 0.01; 1.0 while no duration is shown.
    double GetSpeedFactor();
    // Moves the slider to factor x 100 percent and couples from there.
    void SetSpeedFactor(double factor);
    // Moves the slider to position (0..1) and couples from there.
    void SetSliderPosition(double position);
    void SetReadOnly(bool flag);
    int64_t GetDuration();

    TFrameGroupPanel* Group = nullptr;
    TFrameCaption* SpeedCaption = nullptr;
    TFrameMediaTracker* SpeedSlider = nullptr;
    TFrameEdit* SpeedEdit = nullptr;
    TFrameCaption* PercentLabel = nullptr;
    TFrameCaption* DurationCaption = nullptr;
    TFrameTimeEdit* DurationEdit = nullptr;
    TFrameCaption* SecondsLabel = nullptr;
    int32_t BaseDuration = 0;
    UnicodeString LastSpeedText;
    int64_t LastDuration = 0;
    bool DurationKnown = false;  // the theme list's: the base came from a finished build

private:
    void SliderChanged();
    void SpeedChanged();
    void DurationChanged();
    int32_t DurationForSpeed(double speed) const;
    int32_t FQuiet = 0;
};

}  // namespace kov
