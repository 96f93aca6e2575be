// VideoNavBar - the video-style navigation bar: play/pause, optional backward and forward
// buttons, a seek track with its knob, the time text, a mute button and a volume slider, and
// an optional square exit button drawn into a second bitmap.
//
// Laid out for a given width and scale; reports seeking and volume itself and pauses a playing
// show while its knob is dragged. A bar that cannot fit its track (TooSmall) draws nothing and
// ignores the mouse. The time glyphs are the text layer's default font ("Arial", 72) rendered
// once per size. Main thread only.
#pragma once
#include "CustomNavBar.h"
#include "qxNinePatchUtils.h"
#include <array>

namespace kov {

class TTextProducer;

// Below this scale the fit check gives up halving: the bar is too small.
constexpr double kMinVideoBarScale = 1.0 / 64;

class TVideoNavBar : public TCustomNavBar {
public:
    enum TBtnState : uint8_t { bs_Normal = 0, bs_Hover = 1, bs_Click = 2 };
    // Repaint flags.
    enum : int32_t {
        kvfPlay = 1, kvfButtons = 2, kvfTrack = 4, kvfMute = 8, kvfVolume = 16, kvfExit = 32
    };

    TVideoNavBar();
    void Dispose() override;

    // An empty folder means bare file names; any other must end in a separator (assertion).
    void Load(TIniFile* ini, const UnicodeString& folder) override;
    void SetButtons(std::span<const int32_t> values) override;
    void MouseEvent(int32_t button, uint8_t shift, int32_t x, int32_t y, uint8_t kind) override;
    void SetTime(double time) override;
    void SetVolume(double volume) override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    void SetScale(double scale) override;
    void PaintAll() override;

    // Layout of the current width and scale.
    int32_t ScaledHeight() const;
    int32_t BtnWidth() const;
    int32_t KnobWidth() const;
    int32_t TrackStart() const;
    int32_t TrackEnd() const;
    int32_t DigitsEnd() const;
    int32_t VolumeStart() const;
    int32_t VolumeEnd() const;
    int32_t MuteX() const;
    int32_t KnobCenterX() const;
    int32_t VolumeKnobCenterX() const;
    double PositionInLoop() const;
    // The time text as shown ("00:30 / 01:00").
    UnicodeString TimeText() const;

    int32_t BarWidth = 0, BarHeight = 0;
    double Scale = 1.0;
    int32_t BtnW = 0, BtnH = 0, DigitW = 0, DigitH = 0, TrackHeight = 0, VolumeLength = 0;
    int32_t KnobW = 0, KnobH = 0;
    int32_t LeftSpace = 0, ButtonsTrackSpace = 0, TrackDigitsSpace = 0, DigitsSoundBtnSpace = 0,
            SoundBtnTrackSpace = 0, RightSpace = 0;
    int32_t TrackLineLeft = 0, TrackLineRight = 0, BgLeft = 0, BgRight = 0;
    double Time = -1, Duration = 0, Volume = -1, SavedVolume = 0;
    uint8_t SeekDragging = 0, VolumeDragging = 0;
    int32_t SeekGrab = 0, VolumeGrab = 0;
    std::vector<uint8_t> States;  // 0 play/pause, 1 mute, 2 exit, 3 + k enabled button k
    uint8_t PausedShown = 0, PausedBeforeDrag = 0, ShowHours = 0;
    int32_t LastKnobX = -1, LastSeconds = -1;
    uint8_t TooSmall = 0;
    // Glyph sets rendered so far (each load and size renders them once).
    int32_t GlyphRenders = 0;

private:
    void FreeAll();
    int32_t Scaled(int32_t v) const;
    void FitCheck();
    bool Band(int32_t y, int32_t h) const;
    int32_t StateFlags(bool clickOnly) const;
    void ResetStates();
    void SeekTo(int32_t x);
    bool VolumeTo(int32_t x);  // true when the volume crossed 0
    void Press(int32_t x, int32_t y);
    void Move(int32_t x, int32_t y);
    void Release(int32_t x, int32_t y);
    void Repaint(int32_t flags);
    void Restore(int32_t x0, int32_t x1);
    void DrawPicture(const std::array<TNinePatch, 7>& set, int32_t index, const TRect& r);
    const std::array<TNinePatch, 7>& SetOf(uint8_t state) const;
    void MakeGlyphs();
    void DropCaches();

    TRef<TIniFile> FIni;
    UnicodeString FFolder;
    TNinePatch FTrackLine, FBackground, FKnob;
    std::array<TNinePatch, 7> FNormal, FHover, FClick;
    TRef<TSysBitmap> FBackgroundCache, FTrackCache;
    std::vector<TRef<TSysBitmap>> FGlyphs;  // "0".."9", ":", " / "
    bool FGlyphsTried = false;
    bool FForce = false;
};

}  // namespace kov
