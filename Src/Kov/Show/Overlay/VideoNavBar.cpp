// VideoNavBar - the video-style navigation bar.
#include "VideoNavBar.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

namespace {

// Lays out, paints and handles input for a bar with a play button, extra buttons, a seek track, a
// time text, a mute button and a volume slider, plus an exit button in its own bitmap. Load reads
// sizes and pictures, SetHeight or SetScale picks a scale that fits, and SetButtons creates the
// button states and paints. Mouse, time and volume calls then change fields, collect flags for the
// affected parts and hand them to Repaint. Drawing and hit tests share the same position methods,
// which keeps them in step.
const char16_t* const kGlyphTexts[12] = {u"0", u"1", u"2", u"3", u"4", u"5",
                                         u"6", u"7", u"8", u"9", u":", u" / "};

int32_t IniNum(TIniList* s, const UnicodeString& key, int32_t lo = 0, int32_t hi = kMaxNavBarSide)
{
    return std::clamp(TIniItem::GetInteger(TIniList::FindKey(s, key), 0), lo, hi);
}

// Two numbers; anything but exactly two gives (0, 0).
TPoint IniPair(TIniList* s, const UnicodeString& key)
{
    const std::vector<UnicodeString> v = SplitSkinValues(TIniItem::GetValue(TIniList::FindKey(s, key)));
    if (v.size() != 2)
        return {0, 0};
    return {std::clamp(SkinInt(v[0], 0), 0, kMaxNavBarSide),
            std::clamp(SkinInt(v[1], 0), 0, kMaxNavBarSide)};
}

// trunc / round of a double into int32, saturated; NaN gives 0.
int32_t TruncSat(double v)
{
    // NaN is the one value unequal to itself. The clamp works in double because casting a value
    // outside the int32 range is undefined.
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
int32_t RoundSat(double v)
{
    if (!(v == v))
        return 0;
    // In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// Keeps the last two digits: 7 gives "07" and 123 gives "23". v must not be negative, which
// ClockText ensures.
UnicodeString TwoDigits(int64_t v)
{
    UnicodeString s;
    s += char16_t(u'0' + (v / 10) % 10);
    s += char16_t(u'0' + v % 10);
    return s;
}

// 3725 seconds give "01:02:05" with hours and "02:05" without, where whole hours drop out. Hours
// wrap at 100.
UnicodeString ClockText(int64_t seconds, bool hours)
{
    if (seconds < 0)
        seconds = 0;
    UnicodeString s;
    if (hours)
        s = TwoDigits(seconds / 3600 % 100) + u":";
    return s + TwoDigits(seconds / 60 % 60) + u":" + TwoDigits(seconds % 60);
}

// Whole seconds, cut toward zero: 1999 ms give 1. The clamp keeps the cast to int64 defined for
// huge values.
int64_t ShownSeconds(double ms)
{
    if (!std::isfinite(ms))
        return 0;
    return int64_t(std::clamp(std::trunc(ms * 0.001), -1e15, 1e15));
}

}  // namespace

TVideoNavBar::TVideoNavBar() = default;

void TVideoNavBar::Dispose()
{
    FreeAll();
    FIni.Reset();
    TCustomNavBar::Dispose();
}

// Load calls this first, so pictures of an earlier skin do not stay behind.
void TVideoNavBar::FreeAll()
{
    for (TNinePatch* p : {&FTrackLine, &FBackground, &FKnob})
        NinePatchFree(*p);
    for (auto* set : {&FNormal, &FHover, &FClick})
        for (TNinePatch& p : *set)
            NinePatchFree(p);
    DropCaches();
    ButtonNames.clear();
}

// The cached parts are drawn for one layout, so this must follow a change of size, scale, time
// format or button count. With Bitmap gone, the next Repaint that draws builds a new one and fills
// in the whole bar.
void TVideoNavBar::DropCaches()
{
    FBackgroundCache.Reset();
    FTrackCache.Reset();
    FGlyphs.clear();
    FGlyphsTried = false;
    Bitmap.Reset();
    SecondBitmap.Reset();
    LastKnobX = LastSeconds = -1;
}

// Takes sizes and pictures from the skin and puts Scale back to 1. It paints nothing; the bar has
// no bitmap until a later call reaches Repaint.
void TVideoNavBar::Load(TIniFile* ini, const UnicodeString& folder)
{
    KOV_ASSERT(ini);
    FreeAll();
    // File names are appended to folder as they stand, so it must be empty or end in a slash.
    KOV_ASSERT_MSG(folder.empty() || folder.back() == u'/' || folder.back() == u'\\',
                   "Path delimiter nof found!");
    FIni = TRef<TIniFile>::Share(ini);
    FFolder = folder;
    TIniList* common = TIniFile::FindSection(ini, u"Common");
    TIniList* pix = TIniFile::FindSection(ini, u"Pixel positions");
    TIniList* track = TIniFile::FindSection(ini, u"Trackbar");
    TIniList* buttons = TIniFile::FindSection(ini, u"Buttons");
    RecommendedScale = float(TIniItem::GetFloat(TIniList::FindKey(common, u"DefaultScale"), 10));
    const TPoint bar = IniPair(pix, u"BarSize");
    BarWidth = bar.X;
    BarHeight = bar.Y;
    TrackHeight = IniNum(pix, u"TrackHeight");
    VolumeLength = IniNum(pix, u"VolumeControlLength");
    const TPoint btn = IniPair(pix, u"BtnSize");
    BtnW = btn.X;
    BtnH = btn.Y;
    const TPoint digit = IniPair(pix, u"DigitSize");
    DigitW = digit.X;
    DigitH = digit.Y;
    LeftSpace = IniNum(pix, u"LeftSpace");
    ButtonsTrackSpace = IniNum(pix, u"ButtonsTrackSpace");
    TrackDigitsSpace = IniNum(pix, u"TrackDigitsSpace");
    DigitsSoundBtnSpace = IniNum(pix, u"DigitsSoundBtnSpace");
    SoundBtnTrackSpace = IniNum(pix, u"SoundBtnTrackSpace");
    RightSpace = IniNum(pix, u"RightSpace");
    BgLeft = IniNum(common, u"BgLeft");
    BgRight = IniNum(common, u"BgRight");
    TrackLineLeft = IniNum(common, u"TrackLineLeft");
    TrackLineRight = IniNum(common, u"TrackLineRight");
    Scale = 1.0;
    TooSmall = 0;
    KOV_ASSERT_MSG(OnLoadImage, "TVideoNavBar: no picture loader");
    auto picture = [&](TIniList* s, const UnicodeString& key) {
        TRef<TSysBitmap> b;
        const UnicodeString file = TIniItem::GetValue(TIniList::FindKey(s, key));
        if (!file.empty())
            OnLoadImage(this, FFolder + file, b);
        // An oversized picture is dropped and then treated like one that was not loaded.
        if (b && (b->Width() > kMaxNavPictureSide || b->Height() > kMaxNavPictureSide))
            b.Reset();
        return b;
    };
    NinePatchLoad(FBackground, picture(common, u"flnm_back").Get(), BgLeft, 0, BgRight, 0);
    NinePatchLoad(FTrackLine, picture(track, u"flnm_Line").Get(), TrackLineLeft, 0,
                  TrackLineRight, 0);
    TRef<TSysBitmap> knob = picture(track, u"flnm_Polzun");
    NinePatchLoad(FKnob, knob.Get(), 0, 0, 0, 0);
    // The knob's size comes from its picture, not from the skin's numbers; without a picture it is
    // 0 and the knob takes no room on the track.
    KnobW = knob ? knob->Width() : 0;
    KnobH = knob ? knob->Height() : 0;
    const UnicodeString strips[3] = {u"flnm_Normal", u"flnm_Hover", u"flnm_Click"};
    std::array<TNinePatch, 7>* sets[3] = {&FNormal, &FHover, &FClick};
    for (int32_t s = 0; s < 3; ++s) {
        // A strip holds seven pictures side by side: with BtnW 40, picture 3 spans x 120 to 160.
        // Repaint uses 0 and 1 for play, 2 and 3 for mute, 4 and 5 for the extra buttons and 6 for
        // exit.
        TRef<TSysBitmap> strip = picture(buttons, strips[s]);
        for (int32_t i = 0; i < 7; ++i)
            NinePatchLoadRect((*sets[s])[size_t(i)], strip.Get(),
                              {i * BtnW, 0, (i + 1) * BtnW, BtnH}, 0, 0, 0, 0);
    }
    ButtonNames = {u"backward", u"forward"};
}

// Pictures and digits scale, but the gaps between them are added unscaled in the position methods
// below. At Scale 0.5 a width of 41 becomes 20, as 20.5 rounds to even.
int32_t TVideoNavBar::Scaled(int32_t v) const { return RoundSat(double(v) * Scale); }
int32_t TVideoNavBar::ScaledHeight() const { return Scaled(BarHeight); }
int32_t TVideoNavBar::BtnWidth() const { return Scaled(BtnW); }
int32_t TVideoNavBar::KnobWidth() const { return Scaled(KnobW); }

// The + 1 is the play button. Two extra buttons of scaled width 40 with gaps of 10 and 10 give 3 *
// 40 + 20 = 140.
int32_t TVideoNavBar::TrackStart() const
{
    return int32_t(EnabledButtons.size() + 1) * BtnWidth() + LeftSpace + ButtonsTrackSpace;
}

// The right part is laid out backwards from the bar's right edge: volume slider, mute button, then
// the time text, which ends here.
int32_t TVideoNavBar::DigitsEnd() const
{
    return BarWidth - RightSpace - Scaled(VolumeLength) - SoundBtnTrackSpace - BtnWidth() -
           DigitsSoundBtnSpace;
}

// The time text gets 12 digit widths, or 18 with hours, so a change of ShowHours moves the end of
// the track.
int32_t TVideoNavBar::TrackEnd() const
{
    return DigitsEnd() - Scaled(DigitW) * (ShowHours ? 18 : 12);
}

int32_t TVideoNavBar::MuteX() const { return DigitsEnd() + DigitsSoundBtnSpace; }
int32_t TVideoNavBar::VolumeStart() const { return BarWidth - RightSpace - Scaled(VolumeLength); }
int32_t TVideoNavBar::VolumeEnd() const { return BarWidth - RightSpace; }

// Time beyond Duration wraps, as in a loop: 250 s with a Duration of 100 s is 50 s, and Time equal
// to Duration is 0. A negative Time comes back unchanged.
double TVideoNavBar::PositionInLoop() const
{
    if (std::fabs(Duration) < 0.000001 || !std::isfinite(Duration) || !std::isfinite(Time))
        return 0;
    const double q = std::trunc(Time / Duration);
    return q > 0 ? Time - q * Duration : Time;
}

// Maps the time to the knob's centre, which stays half a knob inside the track's ends. For a track
// from 100 to 320, a knob 20 wide and a quarter of Duration, x is 100 + 200 / 4 + 10 = 160. SeekTo
// is the reverse.
int32_t TVideoNavBar::KnobCenterX() const
{
    const int32_t ks = KnobWidth();
    // A Duration near zero or not finite puts the knob at the start instead of dividing by it;
    // !(Time >= 0) catches NaN as well as negative times.
    if (std::fabs(Duration) < 0.000001 || !std::isfinite(Duration) || !(Time >= 0))
        return TrackStart() + ks / 2;
    return TruncSat(PositionInLoop() * (TrackEnd() - ks - TrackStart()) / Duration +
                    TrackStart()) +
           ks / 2;
}

int32_t TVideoNavBar::VolumeKnobCenterX() const
{
    const int32_t ks = KnobWidth();
    // A volume outside 0..1, or NaN, puts the knob at the start.
    if (!(Volume >= 0 && Volume <= 1))
        return VolumeStart() + ks / 2;
    return RoundSat((VolumeEnd() - ks - VolumeStart()) * Volume + VolumeStart()) + ks / 2;
}

UnicodeString TVideoNavBar::TimeText() const
{
    return ClockText(ShownSeconds(PositionInLoop()), ShowHours) + u" / " +
           ClockText(ShownSeconds(Duration), ShowHours);
}

// FitCheck reads BarWidth but runs from SetHeight and SetScale, so a width set before either of
// them is the one that gets checked.
void TVideoNavBar::SetWidth(int32_t width)
{
    BarWidth = std::clamp(width, 0, kMaxNavBarSide);
    DropCaches();
}

void TVideoNavBar::SetHeight(int32_t height)
{
    if (BarHeight <= 0) {
        // No height to scale from: nothing can be drawn.
        TooSmall = 1;
        return;
    }
    // Relative to the skin's own height: 30 for a BarHeight of 60 gives 0.5. FitCheck may lower it
    // further, so the bar can end up less high than asked.
    Scale = double(height) / BarHeight;
    FitCheck();
}

void TVideoNavBar::PaintAll()
{
    Repaint(kvfPlay | kvfButtons | kvfTrack | kvfMute | kvfVolume | (IsOverExitArea ? kvfExit : 0));
}

void TVideoNavBar::SetScale(double scale)
{
    Scale = scale;
    FitCheck();
}

// Either lowers Scale until the knob has more than 100 pixels of travel or sets TooSmall, which
// makes painting and input return early. The caches go first because they belong to the old scale.
void TVideoNavBar::FitCheck()
{
    DropCaches();
    if (!std::isfinite(Scale) || Scale <= 0 || Scale > 64) {
        TooSmall = 1;
        return;
    }
    TooSmall = !(TrackStart() + KnobWidth() < TrackEnd());
    if (TooSmall)
        return;
    // Halving shrinks the buttons, digits and volume slider, so the track gains room at both ends.
    // With the track from 300 to 400 and a knob of 20, 420 < 400 fails and Scale 1 becomes 0.5.
    while (!(TrackStart() + KnobWidth() + 100 < TrackEnd())) {
        // The unscaled gaps may leave no room at any scale: give up below the last scale.
        if (Scale < kMinVideoBarScale) {
            TooSmall = 1;
            return;
        }
        Scale *= 0.5;
    }
    const int64_t h = ScaledHeight();
    if (BarWidth < 1 || h < 1 || h > kMaxNavBarSide || int64_t(BarWidth) * h > kMaxNavBarPixels)
        TooSmall = 1;
}

void TVideoNavBar::SetButtons(std::span<const int32_t> values)
{
    if (TooSmall)
        return;
    TCustomNavBar::SetButtons(values.subspan(0, std::min<size_t>(values.size(), kMaxNavObjects)));
    // Play is at 0, mute at 1, exit at 2 and the extra buttons start at 3. StateFlags, the mouse
    // methods and Repaint rely on this order.
    States.assign(3 + EnabledButtons.size(), bs_Normal);
    if (GetDuration)
        Duration = GetDuration(this);
    // Duration is in milliseconds, so hours show from exactly one hour upwards.
    ShowHours = Duration >= 3600000;
    // The track's length changed with the buttons: the caches follow.
    DropCaches();
    Repaint(IsOverExitArea ? 63 : 31);
}

// Tests a band of height h centred on the bar, both edges included: a bar 60 high and h 20 accept
// y from 20 to 40.
bool TVideoNavBar::Band(int32_t y, int32_t h) const
{
    const int32_t H = ScaledHeight();
    return y >= (H - h) / 2 && y <= (H + h) / 2;
}

// Names the parts that now look hovered or clicked. Callers must read this before ResetStates, or
// those parts would not be repainted in their normal look.
int32_t TVideoNavBar::StateFlags(bool clickOnly) const
{
    int32_t flags = 0;
    for (size_t i = 0; i < States.size(); ++i) {
        if (States[i] == bs_Normal || (clickOnly && States[i] != bs_Click))
            continue;
        flags |= i == 0 ? kvfPlay : i == 1 ? kvfMute : i == 2 ? kvfExit : kvfButtons;
    }
    return flags;
}

void TVideoNavBar::ResetStates() { std::fill(States.begin(), States.end(), bs_Normal); }

void TVideoNavBar::SeekTo(int32_t x)
{
    const int32_t ks = KnobWidth(), half = ks / 2;
    const int32_t ts = TrackStart(), te = TrackEnd();
    // A grab within half a knob of the centre keeps its offset, so the knob does not jump; one
    // farther off brings the centre to the pointer.
    int64_t c = (SeekGrab + half < 0 || SeekGrab > half) ? x : int64_t(x) - SeekGrab;
    // std::max keeps the bounds in order, as std::clamp requires, when the track is shorter than
    // the knob.
    c = std::clamp<int64_t>(c, ts + half, std::max(ts + half, te - half));
    const double span = te - ts - ks;
    // A track from 100 to 320 with a knob 20 wide has a span of 200, so a centre at 210 gives (210
    // - 110) / 200, half of Duration.
    if (span > 0)
        Time = double(c - ts - half) / span * Duration;
}

// Returns true when the volume crosses between zero and nonzero, since the mute button then needs
// its other picture. A slider without travel leaves Volume alone; testing the span first also
// keeps the clamp's bounds in order.
bool TVideoNavBar::VolumeTo(int32_t x)
{
    const int32_t ks = KnobWidth(), half = ks / 2;
    const int32_t vs = VolumeStart(), ve = VolumeEnd();
    const double span = ve - vs - ks;
    if (!(span > 0))
        return false;
    int64_t c = (VolumeGrab + half < 0 || VolumeGrab > half) ? x : int64_t(x) - VolumeGrab;
    c = std::clamp<int64_t>(c, vs + half, ve - half);
    const double old = Volume;
    Volume = std::clamp(double(c - vs - half) / span, 0.0, 1.0);
    return (old == 0) != (Volume == 0);
}

// States is empty until SetButtons has run, and the handlers index it, hence the early return.
void TVideoNavBar::MouseEvent(int32_t button, uint8_t, int32_t x, int32_t y, uint8_t kind)
{
    if (TooSmall || States.empty())
        return;
    if (kind == 1 && button == 1)
        Press(x, y);
    else if (kind == 0)
        Move(x, y);
    else if (kind == 2 && button == 1)
        Release(x, y);
}

// Starts a drag or a click. OnClick receives -1 for play, -2 for exit and an index from 0 for the
// extra buttons.
void TVideoNavBar::Press(int32_t x, int32_t y)
{
    int32_t flags = StateFlags(false);
    ResetStates();
    const int32_t bw = BtnWidth(), bh = Scaled(BtnH), H = ScaledHeight();
    if (IsOverExitArea && IsOverExitArea(this)) {
        // Over the exit area x and y are measured in a square of side H with the button centred in
        // it, the same layout Repaint draws into SecondBitmap.
        const int32_t l = (H - bw) / 2, t = (H - bh) / 2;
        if (x >= l && x < l + bw && y >= t && y < t + bh) {
            States[2] = bs_Click;
            if (OnClick)
                OnClick(this, -2);
            flags |= kvfExit;
        }
        Repaint(flags);
        return;
    }
    if (Band(y, Scaled(TrackHeight))) {
        if (x >= TrackStart() && x <= TrackEnd()) {
            SeekDragging = 1;
            // Playback pauses for the length of the drag, and the state before it is kept so that
            // Release resumes only what was playing.
            PausedBeforeDrag = PausedShown;
            PausedShown = 1;
            // The offset from the knob's centre is what SeekTo subtracts later; Time itself first
            // changes on a move or the release.
            SeekGrab = x - KnobCenterX();
            if (!PausedBeforeDrag && OnPlayPause)
                OnPlayPause(this);
        } else if (x >= VolumeStart() && x <= VolumeEnd()) {
            VolumeGrab = x - VolumeKnobCenterX();
            VolumeDragging = 1;
            return;
        }
    }
    if (Band(y, bh)) {
        const int32_t count = int32_t(EnabledButtons.size());
        if (x >= LeftSpace && x < LeftSpace + bw) {
            States[0] = bs_Click;
            // Flipped here so the picture changes at once; SetTime later takes the real state from
            // IsPlaying when that is set.
            PausedShown = !PausedShown;
            if (OnClick)
                OnClick(this, -1);
            flags |= kvfPlay;
        } else if (x >= MuteX() && x < MuteX() + bw) {
            States[1] = bs_Click;
            // Muting stores the volume so that the next press on the button can bring it back.
            if (Volume != 0) {
                SavedVolume = Volume;
                Volume = 0;
            } else {
                Volume = SavedVolume;
            }
            if (OnVolume)
                OnVolume(this, Volume);
            flags |= kvfMute | kvfVolume;
        } else if (bw > 0 && x >= LeftSpace + bw && x < TrackStart() - ButtonsTrackSpace) {
            // The - 1 skips the play button: LeftSpace 10, bw 40 and x 95 give 85 / 40 = 2, so k
            // is 1. The bw > 0 test above protects the division.
            const int32_t k = (x - LeftSpace) / bw - 1;
            if (k >= 0 && k < count) {
                States[size_t(3 + k)] = bs_Click;
                if (OnClick)
                    OnClick(this, k);
                flags |= kvfButtons;
            }
        }
    }
    Repaint(flags);
}

void TVideoNavBar::Move(int32_t x, int32_t y)
{
    // A held button keeps its click look, and moves are ignored until the release resets it.
    for (uint8_t s : States)
        if (s == bs_Click)
            return;
    int32_t flags = StateFlags(false);
    ResetStates();
    if (SeekDragging) {
        SeekTo(x);
        if (OnSeek)
            OnSeek(this, Time);
        flags |= kvfTrack;
    }
    if (VolumeDragging) {
        if (VolumeTo(x))
            flags |= kvfMute;
        if (OnVolume)
            OnVolume(this, Volume);
        flags |= kvfVolume;
    }
    const int32_t bw = BtnWidth(), bh = Scaled(BtnH), H = ScaledHeight();
    if (IsOverExitArea && IsOverExitArea(this)) {
        const int32_t l = (H - bw) / 2, t = (H - bh) / 2;
        if (x >= l && x < l + bw && y >= t && y < t + bh) {
            States[2] = bs_Hover;
            flags |= kvfExit;
        }
    } else if (Band(y, bh) && !SeekDragging && !VolumeDragging) {
        // Not reached during a drag, so buttons the pointer passes over do not light up.
        const int32_t count = int32_t(EnabledButtons.size());
        if (x >= LeftSpace && x < LeftSpace + bw) {
            States[0] = bs_Hover;
            flags |= kvfPlay;
        } else if (x >= MuteX() && x < MuteX() + bw) {
            States[1] = bs_Hover;
            flags |= kvfMute;
        } else if (bw > 0 && x >= LeftSpace + bw && x < TrackStart() - ButtonsTrackSpace) {
            const int32_t k = (x - LeftSpace) / bw - 1;
            if (k >= 0 && k < count) {
                States[size_t(3 + k)] = bs_Hover;
                flags |= kvfButtons;
            }
        }
    }
    Repaint(flags);
}

void TVideoNavBar::Release(int32_t x, int32_t y)
{
    int32_t flags = StateFlags(false);
    ResetStates();
    if (SeekDragging) {
        // Undoes the pause made in Press; OnPlayPause is called a second time when playback was
        // running before the drag.
        PausedShown = PausedBeforeDrag;
        flags |= kvfPlay;
        if (!PausedBeforeDrag && OnPlayPause)
            OnPlayPause(this);
    }
    const bool exitArea = IsOverExitArea && IsOverExitArea(this);
    const bool inTrackBand = Band(y, Scaled(TrackHeight)) && !exitArea;
    if ((inTrackBand || SeekDragging) && x >= TrackStart() && x <= TrackEnd()) {
        SeekTo(x);
        if (OnSeek)
            OnSeek(this, Time);
        flags |= kvfTrack;
    }
    if ((inTrackBand || VolumeDragging) && x >= VolumeStart() && x <= VolumeEnd()) {
        if (VolumeTo(x))
            flags |= kvfMute;
        if (OnVolume)
            OnVolume(this, Volume);
        flags |= kvfVolume;
    }
    // Cleared after the handlers, so a SetTime or SetVolume made from them cannot move the value
    // being dragged, and before Repaint, which chooses the play picture by SeekDragging.
    SeekDragging = VolumeDragging = 0;
    Repaint(flags);
}

void TVideoNavBar::SetTime(double time)
{
    if (TooSmall)
        return;
    const uint8_t oldPaused = PausedShown;
    if (IsPlaying)
        PausedShown = !IsPlaying(this);
    // During a seek drag the pointer decides Time, so the value passed in is dropped.
    if ((time == Time && PausedShown == oldPaused) || SeekDragging)
        return;
    const int32_t oldKnob = KnobCenterX();
    const int64_t oldSeconds = ShownSeconds(PositionInLoop());
    Time = time;
    int32_t flags = 0;
    // The track is repainted when the knob moves to another pixel or the shown second changes, so
    // frequent calls mostly draw nothing.
    if (KnobCenterX() != oldKnob || ShownSeconds(PositionInLoop()) != oldSeconds)
        flags |= kvfTrack;
    if (PausedShown != oldPaused)
        flags |= kvfPlay;
    Repaint(flags);
}

// Takes a volume from outside and flags the parts that look different. The call is ignored while
// the slider is dragged, and the value is stored without clamping.
void TVideoNavBar::SetVolume(double volume)
{
    if (TooSmall || !std::isfinite(volume) || volume == Volume || VolumeDragging)
        return;
    const double old = Volume;
    const int32_t oldKnob = VolumeKnobCenterX();
    Volume = volume;
    int32_t flags = 0;
    if ((old == 0) != (volume == 0))
        flags |= kvfMute;
    if (VolumeKnobCenterX() != oldKnob)
        flags |= kvfVolume;
    Repaint(flags);
}

const std::array<TNinePatch, 7>& TVideoNavBar::SetOf(uint8_t state) const
{
    return state == bs_Click ? FClick : state == bs_Hover ? FHover : FNormal;
}

void TVideoNavBar::DrawPicture(const std::array<TNinePatch, 7>& set, int32_t index, const TRect& r)
{
    if (index >= 0 && index < 7)
        NinePatchDraw(Bitmap.Get(), r, set[size_t(index)]);
}

// Erases a part before it is redrawn by copying full-height columns from x0 up to, but not
// including, x1 out of the background cache. Bitmap must exist, and the cache must have its size.
void TVideoNavBar::Restore(int32_t x0, int32_t x1)
{
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    if (!FBackgroundCache) {
        FBackgroundCache = CreateSysBitmap(w, h, A8R8G8B8);
        NinePatchDraw(FBackgroundCache.Get(), {0, 0, w, h}, FBackground);
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w);
    if (x0 >= x1)
        return;
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(FBackgroundCache->Row32(y) + x0, x1 - x0, Bitmap->Row32(y) + x0);
}

// Renders the twelve pieces of the time text, all or none: after a failure the list is empty and
// Repaint leaves the text out.
void TVideoNavBar::MakeGlyphs()
{
    // Set before the work, so a failure is not tried again on each paint; DropCaches permits a new
    // attempt.
    FGlyphsTried = true;
    FGlyphs.clear();
    const int32_t dh = Scaled(DigitH);
    // A digit height of 0 gives no time text.
    if (dh <= 0)
        return;
    ++GlyphRenders;
    for (const char16_t* text : kGlyphTexts) {
        TRef<TVectorText> vt = CreateVectorText(DefaultFontParams, {text});
        if (!vt) {
            FGlyphs.clear();
            return;
        }
        const TSizeF size = vt->GetBitmapSize(1.0, 0);
        if (!(size.Height > 0) || !std::isfinite(size.Height)) {
            FGlyphs.clear();
            return;
        }
        auto producer = New<TTextProducer>();
        producer->SetVectorText(vt.Get(), false);
        TRef<TImage> image;
        try {
            // The factor brings the text to the scaled digit height: 24 pixels from a natural
            // height of 48 is 0.5.
            image = producer->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, double(dh) / size.Height);
        } catch (const TCommonException&) {
            image.Reset();
        }
        TSysBitmap* b = image ? GetImageSysBitmap(image.Get(), true, false, false) : nullptr;
        if (!b) {
            FGlyphs.clear();
            return;
        }
        TRef<TSysBitmap> copy = CreateSysBitmap(b->Width(), b->Height(), A8R8G8B8);
        copy->CopyRect({0, 0, b->Width(), b->Height()}, b, {0, 0}, 0);
        FGlyphs.push_back(copy);
    }
}

// Redraws the flagged parts, each by restoring its background first, and reports through the paint
// callbacks. It works from fields the callers have already updated, so they call it last.
void TVideoNavBar::Repaint(int32_t flags)
{
    if (flags == 0 || TooSmall)
        return;
    const int32_t H = ScaledHeight();
    if (BarWidth < 1 || H < 1 || H > kMaxNavBarSide ||
        int64_t(BarWidth) * H > kMaxNavBarPixels)
        return;
    if (!Bitmap || Bitmap->Width() != BarWidth || Bitmap->Height() != H) {
        Bitmap = CreateSysBitmap(BarWidth, H, A8R8G8B8);
        FBackgroundCache.Reset();
        FTrackCache.Reset();
        Restore(0, BarWidth);
        // A new bitmap shows every part.
        flags |= IsOverExitArea ? 63 : 31;
        FForce = true;
    }
    const int32_t bw = BtnWidth(), bh = Scaled(BtnH), btnTop = (H - bh) / 2;
    const int32_t th = Scaled(TrackHeight), trackTop = (H - th) / 2;
    const int32_t ks = KnobWidth(), kh = Scaled(KnobH);
    const int32_t count = int32_t(EnabledButtons.size());
    if (flags & kvfPlay) {
        Restore(LeftSpace, LeftSpace + bw);
        // The drag itself pauses playback, but the button goes on showing the state from before
        // it.
        const bool paused = SeekDragging ? PausedBeforeDrag : PausedShown;
        DrawPicture(SetOf(States.empty() ? 0 : States[0]), paused ? 0 : 1,
                    {LeftSpace, btnTop, LeftSpace + bw, btnTop + bh});
    }
    if (flags & kvfButtons) {
        Restore(LeftSpace + bw, LeftSpace + bw * (count + 1));
        for (int32_t k = 0; k < count; ++k) {
            // The clamp limits the choice to pictures 4 and 5 whatever index was enabled.
            const int32_t name = std::clamp(EnabledButtons[size_t(k)], 0, 1);
            const int32_t x = LeftSpace + (k + 1) * bw;
            DrawPicture(SetOf(States[size_t(3 + k)]), 4 + name, {x, btnTop, x + bw, btnTop + bh});
        }
    }
    if (flags & kvfTrack) {
        const int32_t ts = TrackStart(), te = TrackEnd();
        const int32_t knob = KnobCenterX();
        // The flag may be set for the time text alone, so line and knob are skipped while the knob
        // stays on its pixel.
        if (knob != LastKnobX || !FTrackCache || FForce) {
            Restore(ts, te + 1);
            if (!FTrackCache && te > ts && th > 0) {
                FTrackCache = CreateSysBitmap(te - ts, th, A8R8G8B8);
                NinePatchDraw(FTrackCache.Get(), {0, 0, te - ts, th}, FTrackLine);
            }
            if (FTrackCache)
                NavBlendRect(Bitmap.Get(), ts, trackTop, FTrackCache.Get(),
                             {0, 0, FTrackCache->Width(), FTrackCache->Height()},
                             {0, 0, BarWidth, H});
            const int32_t kx = knob - ks / 2, ky = (H - kh) / 2;
            NinePatchDraw(Bitmap.Get(), {kx, ky, kx + ks, ky + kh}, FKnob);
            LastKnobX = knob;
        }
        const int32_t seconds = int32_t(std::clamp<int64_t>(ShownSeconds(PositionInLoop()), 0,
                                                            std::numeric_limits<int32_t>::max()));
        if (seconds != LastSeconds || !FGlyphsTried || FForce) {
            const int32_t de = DigitsEnd();
            Restore(te, de + DigitsSoundBtnSpace);
            if (!FGlyphsTried)
                MakeGlyphs();
            if (FGlyphs.size() == 12) {
                const UnicodeString text = TimeText();
                std::vector<TSysBitmap*> run;
                int64_t width = 0;
                for (size_t i = 0; i < text.size(); ++i) {
                    int32_t g = -1;
                    if (text[i] >= u'0' && text[i] <= u'9')
                        g = text[i] - u'0';
                    else if (text[i] == u':')
                        g = 10;
                    else if (text.compare(i, 3, u" / ") == 0) {
                        g = 11;
                        // Together with the loop's own step this passes over the three characters
                        // of the separator, which is one glyph.
                        i += 2;
                    }
                    if (g < 0)
                        continue;
                    run.push_back(FGlyphs[size_t(g)].Get());
                    width += FGlyphs[size_t(g)]->Width();
                }
                // Centres the text in its field: te 500, a space of 10, de 700 and a width of 150
                // give 510 + 40 / 2 = 530.
                int64_t x = int64_t(te) + TrackDigitsSpace +
                            (int64_t(de) - width - te - TrackDigitsSpace) / 2;
                const int32_t y = (H - Scaled(DigitH)) / 2;
                for (TSysBitmap* g : run) {
                    if (x > BarWidth)
                        break;
                    NavBlendRect(Bitmap.Get(), int32_t(x), y, g, {0, 0, g->Width(), g->Height()},
                                 {0, 0, BarWidth, H});
                    x += g->Width();
                }
            }
            LastSeconds = seconds;
        }
    }
    if (flags & kvfMute) {
        const int32_t mx = MuteX();
        Restore(mx, mx + bw);
        DrawPicture(SetOf(States.size() > 1 ? States[1] : 0), Volume != 0 ? 2 : 3,
                    {mx, btnTop, mx + bw, btnTop + bh});
    }
    if (flags & kvfVolume) {
        const int32_t vs = VolumeStart(), ve = VolumeEnd();
        Restore(vs, ve + 1);
        NinePatchDraw(Bitmap.Get(), {vs, trackTop, ve, trackTop + th}, FTrackLine);
        const int32_t kx = VolumeKnobCenterX() - ks / 2, ky = (H - kh) / 2;
        NinePatchDraw(Bitmap.Get(), {kx, ky, kx + ks, ky + kh}, FKnob);
    }
    if (flags & kvfExit) {
        // DropCaches releases this bitmap when the scale changes, so one of the old height is not
        // reused.
        if (!SecondBitmap)
            SecondBitmap = CreateSysBitmap(H, H, A8R8G8B8);
        // Refilled so that nothing of the previous state's picture remains.
        SecondBitmap->FillRect({0, 0, H, H}, 0);
        const int32_t l = (H - bw) / 2, t = (H - bh) / 2;
        if (States.size() > 2)
            NinePatchDraw(SecondBitmap.Get(), {l, t, l + bw, t + bh}, SetOf(States[2])[6]);
    }
    FForce = false;
    if (OnPaint)
        OnPaint(this, {0, 0, Bitmap->Width(), Bitmap->Height()});
    if ((flags & kvfExit) && OnPaintSecond)
        OnPaintSecond(this, {0, 0, H, H});
}

}  // namespace kov
