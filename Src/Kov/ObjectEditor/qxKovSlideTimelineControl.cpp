// qxKovSlideTimelineControl - the slide timeline control: theme, lines, painting, scrolling,
// the cursor and playback (the numbers are in qxKovSlideTimeline.cpp).
#include "qxKovSlideTimeline.h"
#include "ObjectEditorBackEnd.h"
#include "KovDocMediaKeys.h"
#include "KovDocTextObjectKeys.h"
#include "KovShowDocument.h"

#include "KovObjectEditorCommands.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlide.h"
#include "qxKovSlideView3D.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxControlPictures.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxCaseFolding.h"
#include "qxFileAccessorIntf.h"
#include "KovObjectUtils.h"
#include "qxKovEditorMusicPlayer.h"
#include "qxKovMusicUtils.h"
#include "qxKovSlideEditorTracks.h"
#include "qxKovWaveForm.h"
#include "qxStream.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameHint.h"
#include "qxFrameList.h"
#include "qxFormServices.h"
#include "qxFrameMediaControls.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxMenuServices.h"
#include "qxStdFrameControls.h"
#include "qxStyledScrollBar.h"
#include "qxVectorGlyphs.h"
#include "qxStringUtils.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Draws a slide's keyframes as rows of marks over a time axis and lets the user move a cursor,
// play the slide and edit the marks. Rebuild turns the tree's selected objects into TObjectLine
// rows, and each row keeps one TKeyFrameMark per keyframe. SetCursorTime is the hub: it moves the
// tracker, stores the position, sets the view's time and reselects marks unless a lock counter is
// raised. Mark selection is cached behind dirty flags, written out by CommitSelection and passed
// to the property list by SyncPropList. Edits change the keyframes first, then the stored
// selection and slide times, and are committed to the editor source last.
int32_t GSlideTimelineMarkScale = 100;

namespace {

// Pixels per millisecond. At or below this the axis counts as having no usable scale, and neither
// the visible ranges nor the slide's own time markers are painted.
constexpr double kTimelineTinyScale = 0.0001;
constexpr int32_t kTimelineLabelBand = 32;
constexpr int32_t kMaxTimelineLines = 100000;  // more selected objects than any slide holds
constexpr int32_t kTimelineStripFrameWidth = 22;  // a frame of the large media strip
// Used twice: as the longest hold of the clock while the music gets ready, and as the largest gap
// at which the music's own position is believed.
constexpr double kMusicCatchUpMs = 500;
constexpr int32_t kPlayWaitFrames = 30;  // frames playing waits at most for the view's slide  // a music clock this far from ours has not seeked yet

// Header buttons in order: type (the button's name), the large media strip's symbol (-1: a
// glyph of ours), and the editor command whose text is the hint.
struct TTimelineButtonDef {
    // Type becomes the button's name as text, and ButtonClicked turns that text back into the
    // number to pick the action.
    int32_t Type;
    int32_t Symbol;
    int32_t HintCommand, HintKind;
};
// The order here is the order from left to right, and a button's slot in Buttons is its place in
// this table counted from 1. Inserting or moving an entry therefore shifts the slots after it.
constexpr TTimelineButtonDef kTimelineButtons[] = {
    {1, mlPlay, 202, 0},     {0, mlStop, 203, 0}, {11, mlSound, 157, 2}, {8, mlPrevious, 154, 0},
    {9, mlNext, 155, 0},     {5, -1, 151, 0},     {4, -1, 150, 0},
};

// A media button drawing a plus or minus of its own over the strip's background.
class TTimelineGlyphButton : public TFrameMediaButton {
public:
    using TFrameMediaButton::TFrameMediaButton;
    // The base class paints the face first and the glyph is centred on top. A pressed, enabled
    // button moves the glyph one pixel right and down: a 10-pixel glyph on a 24-pixel button sits
    // at 7, and at 8 while pressed.
    void Paint(TDrawSurfaceEx* surface) override
    {
        TFrameMediaButton::Paint(surface);
        if (!Glyph)
            return;
        const int32_t d = Pressed && IsEnabled() ? 1 : 0;
        const int32_t x = (Width() - Glyph->Params.Width) / 2 + d;
        const int32_t y = (Height() - Glyph->Params.Height) / 2 + d;
        surface->DrawImageAt(IsEnabled() ? Glyph.Get() : Dimmed.Get(), {0, 0, Width(), Height()},
                             x, y);
    }
    TRef<TImage> Glyph, Dimmed;
};

// The glyph of the add (plus) and delete (minus) point buttons.
TRef<TImage> TimelinePointGlyph(bool plus, int32_t side, TColor32 color)
{
    // Both shapes are drawn in a box of 10 units. The minus is a bar 2 units high, so its image
    // gets a fifth of the side as height, and at least one pixel so that a tiny side still gives
    // an image.
    const UnicodeString path = plus ? u"M 4 0 h 2 v 4 h 4 v 2 h -4 v 4 h -2 v -4 h -4 v -2 h 4 z"
                                    : u"M 0 4 h 10 v 2 h -10 z";
    return RenderPathImage(path, side, plus ? side : std::max(1, side / 5), color);
}

TColor32 WithAlpha(TColor32 c, uint32_t a)
{
    return (c & 0x00FFFFFF) | (a << 24);
}

// Vertical 1-pixel dashes (4 on, 4 off) from y0 to y1 at x, phased on the control's origin.
void PaintDashLine(TDrawSurfaceEx* s, int32_t x, int32_t y0, int32_t y1, TColor32 color)
{
    // Starts at the multiple of 8 at or below y0, so dashes line up between calls with different
    // y0. With y0 = 13 the first dash would be 8 to 12 and is dropped, and drawing begins at 16.
    // The double modulo keeps this right for a negative y0: -3 starts at -8.
    for (int32_t y = y0 - (((y0 % 8) + 8) % 8); y < y1; y += 8) {
        const int32_t top = std::max(y, y0), bottom = std::min(y + 4, y1);
        if (top < bottom)
            s->FillRect({x, top, x + 1, bottom}, color);
    }
}

// Times that round to the same millisecond count as equal throughout the timeline. The clamp keeps
// the result within the range of int64_t, which SetCursorTime casts it to for the label.
double TimelineRoundMs(double t)
{
    return std::nearbyint(std::clamp(t, -4e18, 4e18));
}

}  // namespace

// ---- theme

TSlideTimeLineTheme::TSlideTimeLineTheme(TControlStyles* styles)
{
    // Styles and StylesSerial record what this theme was built from. SlideTimeLineThemeOf compares
    // both before it hands the theme out again.
    Styles = styles;
    StylesSerial = styles ? styles->Serial : 0;
    static_cast<TSlideTimelineMetrics&>(*this) =
        MakeSlideTimelineMetrics(styles ? styles->ScaleX : 1.0, GSlideTimelineMarkScale);
    // These colours stand when there is no style set; with one, all four are replaced by its
    // colours at full opacity.
    TColor32 w = 0xFFF0F0F0, s = 0xFF3399FF, t = 0xFF000000, field = 0xFFFFFFFF;
    if (styles) {
        Dark = styles->IsDark();
        w = WithAlpha(styles->DefFone, 255);
        s = WithAlpha(styles->SelFone, 255);
        t = Color3ToColor32(styles->DefFont.Colors.Color, 255);
        field = WithAlpha(styles->TxtFone, 255);
    }
    WindowColor = w;
    FieldColor = field;
    // The line colours come from the inverse of the field colour at rising opacity (32, 64, 160 of
    // 255), so they contrast with the field on both dark and light styles.
    const TColor32 inverse = InvertColor32(field);
    LineColor = WithAlpha(inverse, 32);
    FrameColor = WithAlpha(inverse, 64);
    MarkOutline = WithAlpha(inverse, 160);
    if (Dark) {
        MarkColor = BlendColor32(s, w, 96);
        MarkSelColor = BlendColor32(s, t, 64);
    } else {
        MarkColor = BlendColor32(w, s, 96);
        MarkSelColor = s;
    }
}

// Takes over only the mark fields of the new metrics; row and header heights stay as they were, so
// no line needs a new layout. The cached mark bitmaps are dropped because they were made for the
// old size. False means nothing changed and the caller can skip repainting.
bool TSlideTimeLineTheme::SetMarkScale(int32_t percent)
{
    if (percent == MarkScale)
        return false;
    const TSlideTimelineMetrics m = MakeSlideTimelineMetrics(Scale, percent);
    MarkScale = m.MarkScale;
    MarkWidth = m.MarkWidth;
    MarkHeight = m.MarkHeight;
    for (TRef<TImage>& b : MarkBitmaps)
        b.Reset();
    return true;
}

// Returns a borrowed pointer: the style item's object list owns the theme. A changed serial makes
// the old entry fail the match, so a new theme is built and appended while the older one stays in
// the list. Null styles give null, and the timeline then makes a theme of its own.
TSlideTimeLineTheme* SlideTimeLineThemeOf(TControlStyles* styles)
{
    if (!styles)
        return nullptr;
    // The style item belongs to the store, which style sets of several scales may share: each
    // style set finds its own theme there.
    TStyleItem* item = styles->FindStyle(u"TSlideTimeLineTheme");
    for (const TRef<TRefObject>& o : item->GetObjects())
        if (auto* t = dynamic_cast<TSlideTimeLineTheme*>(o.Get());
            t && t->Styles == styles && t->StylesSerial == styles->Serial)
            return t;
    auto theme = New<TSlideTimeLineTheme>(styles);
    TSlideTimeLineTheme* raw = theme.Get();
    item->GetObjects().push_back(std::move(theme));
    return raw;
}

// ---- music players


int64_t TClockMusicPlayer::Now()
{
    // A Clock function, when set, replaces the program's ticks, so time can be driven from
    // outside.
    return Clock ? Clock() : GetTickMs64();
}

// Leaves the clock paused at ms. Position stays there until Resume is called.
void TClockMusicPlayer::Start(double ms)
{
    Base = ms;
    Paused = true;
}

void TClockMusicPlayer::Pause()
{
    if (Paused)
        return;
    // Position must be read while Paused is still false; once it is true, Position returns the old
    // Base and the time played since Resume would be lost.
    Base = Position();
    Paused = true;
}

void TClockMusicPlayer::Resume()
{
    // A running clock is left alone, since taking a new StartTick without folding the elapsed time
    // into Base would make the position jump back.
    if (!Paused)
        return;
    StartTick = Now();
    Paused = false;
}

// Base plus the ticks since Resume. Start(2000), Resume at tick 500 and a call at tick 800 give
// 2300.
double TClockMusicPlayer::Position()
{
    return Paused ? Base : Base + double(Now() - StartTick);
}

namespace {

// The slide's music as the editor plays it: a copy of the project taken at each start, played
// once, in order and without the slides' end actions (TObjectEditorMusicPlayer). The clock
// stands still while the music readies itself and runs on the program's ticks without one (no
// project, or a sound track it cannot read).
class TShowMusicPlayer : public TSlideTimelinePlayer {
public:
    TShowMusicPlayer() : Music(New<TObjectEditorMusicPlayer>()) {}
    void Dispose() override
    {
        Music.Reset();
        TSlideTimelinePlayer::Dispose();
    }
    // Only remembers what to play; Start hands it to the music. The project is a borrowed pointer
    // and has to be alive when Start runs, while the file accessor is held by a reference.
    void Prepare(TIniFile* project, const TShowTimes& times, TFileAccessorIntf* files) override
    {
        Project = project;
        Times = times;
        Files = TRef<TFileAccessorIntf>::Share(files);
    }
    // The clock is set whether or not there is music, so playback without a project, or with one
    // Play refuses, still has a position to run from. It remains paused until Resume.
    void Start(double ms) override
    {
        Clock.Start(ms);
        Held = false;
        if (Project && Music->Play(Project, Times, Files.Get()))
            Music->Seek(ms);
        else
            Music->Stop(false);
    }
    void Pause() override
    {
        Clock.Pause();
        Held = false;
        Music->SetPaused(true);
    }
    // The music is released first and only then asked whether it still waits. If it does, the
    // clock stays paused, Held is set and Poll starts the clock later.
    void Resume() override
    {
        Music->SetPaused(false);
        Held = Music->Waiting();
        HeldAt = GetTickMs64();
        if (!Held)
            Clock.Resume();
    }
    // A held player counts as running. Otherwise TSlideTimeline::Update would call Resume on each
    // frame, which would renew HeldAt and keep pushing the waiting limit away.
    bool IsPaused() override { return Clock.Paused && !Held; }
    // Must be called regularly while playing, because it is the place where a hold ends. The music
    // is polled first so that Waiting reflects its present state.
    void Poll() override
    {
        Music->Poll();
        // Music that is slow to get ready never stops the slide for long.
        if (Held && (!Music->Waiting() || GetTickMs64() - HeldAt > kMusicCatchUpMs)) {
            Held = false;
            Clock.Resume();
        }
    }
    // The music's own position once it plays and stays near the clock; else the clock's.
    double Position() override
    {
        // With the clock at 1000, music at 1400 is 400 away and wins, while music at 200 is 800
        // away and the clock's 1000 is returned. During a hold the paused clock gives the start
        // position.
        const double c = Clock.Position();
        if (!Music->HasPlayer() || Held || Music->Paused())
            return c;
        const double p = double(Music->GetPosition());
        return std::fabs(p - c) < kMusicCatchUpMs ? p : c;
    }

    TIniFile* Project = nullptr;  // borrowed from the editor's source
    TShowTimes Times;             // the editor's slides' end times
    TRef<TFileAccessorIntf> Files;
    TRef<TObjectEditorMusicPlayer> Music;
    TClockMusicPlayer Clock;
    bool Held = false;  // resumed, the clock waits for the music to be ready
    int64_t HeldAt = 0;  // program ticks, ms
};

}  // namespace

// The player the timeline falls back on when the back end has no player factory or the factory
// returns null.
TRef<TSlideTimelinePlayer> CreateShowMusicPlayer()
{
    return New<TShowMusicPlayer>();
}

// ---- TClipBox

void TClipBox::GetClientRect(TRect& r)
{
    // The box has no client area of its own. It serves to hold LinesHost and to clip the lines to
    // the space LayoutParts gives it.
    r = TRect{};
}

int32_t TClipBox::HitTest(int32_t, int32_t)
{
    return 0;
}

// ---- TObjectLine

TObjectLine::TObjectLine(TDrawFrame* frame, TSlideTimeline* timeline)
    : TFrameControl(frame), Timeline(timeline), Theme(timeline->Theme)
{
}

// SelectedLine is cleared first so that the timeline never keeps a pointer to a disposed line. The
// vectors are emptied after the base class has disposed the control, as they only list the marks
// and keyframes.
void TObjectLine::Dispose()
{
    if (Timeline && Timeline->SelectedLine == this)
        Timeline->SelectedLine = nullptr;
    Selected = false;
    TFrameControl::Dispose();
    Marks.clear();
    ShownFrames.clear();
}

// The area starts one pixel above the line so that the top edge of the selection frame, painted at
// y = -1, falls inside it and covers the separator of the row above.
void TObjectLine::GetClientRect(TRect& r)
{
    r = {0, -1, Width(), Height()};
}

// The caption fills the name column less a margin on both sides. The max keeps its right edge from
// passing left of x when the column is very narrow.
void TObjectLine::Resize()
{
    if (Caption && Timeline) {
        const int32_t x = ScaleX(8);
        Caption->SetBoundsRect({x, 0, std::max(x, Timeline->Axis.NameWidth - ScaleX(4)),
                                Height()});
    }
    TFrameControl::Resize();
}

void TObjectLine::SetSelected(bool on)
{
    if (Selected == on)
        return;
    Selected = on;
    Invalidate();
}

// CaptionsShown is noted even before a caption exists, and SetProps reads it when it creates one.
// A hidden caption also loses its text, and ScrollTo treats an empty text as a reason to load the
// name again.
void TObjectLine::SetCaptionsVisible(bool on)
{
    CaptionsShown = on;
    if (!Caption)
        return;
    Caption->SetText(on && Props ? Props->Name.ToUnicode() : UnicodeString());
    Caption->SetVisible(on);
}

void TObjectLine::Paint(TDrawSurfaceEx* s)
{
    if (!Timeline || !Props || !Theme)
        return;
    const int32_t w = Width(), h = Height();
    const int32_t nameWidth = Timeline->Axis.NameWidth;
    // The visible range is cut off at the name column. The extra pixel on x1 makes the end time's
    // own pixel part of the bar, so a range of zero length still shows as one pixel.
    if (Timeline->Axis.PixelsPerMs > kTimelineTinyScale) {
        int32_t start = 0, end = 0;
        Props->GetVisibleRange(start, end);
        const int32_t x0 = std::max(Timeline->TimeToX(start), nameWidth);
        const int32_t x1 = Timeline->TimeToX(end) + 1;
        if (x1 > x0) {
            const TColor32 fill = Theme->Dark ? RGBAToColor32(96, 160, 255, 48)
                                              : RGBAToColor32(32, 0, 255, 24);
            s->FillRect({x0, 0, x1, h - 1}, fill);
            // The left edge is drawn only if the real start is right of the name column; a start
            // scrolled under the column would otherwise show a false edge at the cut.
            if (Timeline->TimeToX(start) >= nameWidth)
                s->FillRect({x0, 0, x0 + 1, h - 1}, Theme->LineColor);
            s->FillRect({x1 - 1, 0, x1, h - 1}, Theme->LineColor);
        }
    }
    s->FillRect({0, h - 1, w, h}, Theme->LineColor);
    // With a single line a frame would say nothing, since GetSelectedLine then returns that line
    // whatever the tree has focused.
    if (Selected && Timeline->GetLineCount() > 1) {
        s->FillRect({0, -1, w, 0}, Theme->FrameColor);
        s->FillRect({0, 0, 1, h - 1}, Theme->FrameColor);
        s->FillRect({w - 1, 0, w, h - 1}, Theme->FrameColor);
        s->FillRect({0, h - 1, w, h}, Theme->FrameColor);
    }
}

// ---- TSlideTimeline

TSlideTimeline::TSlideTimeline(TDrawFrame* frame, bool waveformAllowed,
                               TSlideTimeLineTheme* theme)
    : TFrameControl(frame), WaveformAllowed(waveformAllowed)
{
    // The back end may supply the player. It can also return null, so the result is tested again
    // before the built-in player is made.
    if (const auto& makePlayer = ObjectEditorBackEnd().MusicPlayer)
        MusicPlayer = makePlayer();
    if (!MusicPlayer)
        MusicPlayer = CreateShowMusicPlayer();
    SnapDistance = ScaleX(3);
    // Theme is a plain pointer, normally owned by the style store. ThemeRef holds a theme only in
    // the case where no style set could supply one.
    Theme = theme ? theme : SlideTimeLineThemeOf(GetStyles());
    if (!Theme) {
        ThemeRef = New<TSlideTimeLineTheme>(nullptr);
        Theme = ThemeRef.Get();
    }
    // The audio strip, hidden until the waveform button shows it; three rows to start with.
    Tracks = CreateSlideTrackList(this, u"Tracks");
    Tracks->SetRowHeight(Theme->LineHeight);
    Tracks->LineColor = Theme->LineColor;
    Tracks->OnResize = [this](int32_t h, bool) { TracksHeightChanged(h); };
    Tracks->SetVisible(false);
    // Room for the divider and three rows. LayoutParts still limits this to what the control's
    // height allows.
    TracksHeight = Tracks->DividerHeight + 3 * Tracks->RowHeight;
    ClipBox = HandToParent(new TClipBox(CreateChildFrame()), u"ClipBox");
    // The box starts one pixel above the header's lower end and LinesHost sits at y = 1 inside it,
    // so line y = 0 falls right at the header's end. The spare pixel gives the first line room for
    // its frame's top edge.
    ClipBox->SetPosition(0, Theme->HeaderHeight - 1);
    LinesHost = HandToParent(new TFrameControl(ClipBox->CreateChildFrame()), u"LinesHost");
    LinesHost->SetPosition(0, 1);
    // Stays the last child of LinesHost. InsertLine puts a new last line before it, so appending
    // works through the same insert call as any other position.
    LinesAnchor = HandToParent(new TFrameControl(LinesHost->CreateChildFrame()), u"LinesAnchor");
    MakeButtons();
    // The cursor goes over the lines: the last child paints last.
    Tracker = HandToParent(new TSmartTracker(CreateChildFrame()), u"Tracker");
    Tracker->Color = Theme->CursorColor;
    Tracker->SetBoundsRect({0, 0, 2, std::max(Height(), 1)});
    // The name column must be at least as wide as the row of buttons above it, so this has to
    // follow MakeButtons.
    Axis.NameWidth = std::max(ButtonsEnd, 200);
    Axis.Reset(0);
    SetCursorTime(0);
    // No slide yet: the header's buttons wait for one.
    Disabled = true;
    for (TFrameMediaButton* b : Buttons)
        if (b)
            b->SetEnabled(false);
    BuildMenu();
}

// The player is paused and both bound controls are unsubscribed from while this object is still
// whole. The lists are emptied before the base class disposes the children, so nothing here points
// at a line that is already gone.
void TSlideTimeline::Dispose()
{
    // The window may have freed the view already: playing stops without telling it.
    Playing = false;
    if (MusicPlayer)
        MusicPlayer->Pause();
    SetObjectsTree(nullptr);
    SetSlideView(nullptr);
    PropList = {};
    HasPropList = false;
    Lines.clear();
    Objects.clear();
    SelectedLine = nullptr;
    MusicPlayer.Reset();
    TFrameControl::Dispose();
}

void TSlideTimeline::MakeButtons()
{
    int32_t x = ScaleX(4);
    int32_t index = 0;
    const TColor32 glyphColor =
        Theme->Dark ? 0xFFE0E0E0 : 0xFF303030;
    for (const TTimelineButtonDef& def : kTimelineButtons) {
        // Counted before the skip below, so the slots of the later buttons are the same with and
        // without the waveform button.
        ++index;
        if (def.Type == 11 && !WaveformAllowed)
            continue;
        TFrameMediaButton* b = nullptr;
        if (def.Symbol >= 0) {
            b = CreateMediaButton(CreateChildFrame(), 1);
            b->SetImageIndex(def.Symbol);
        } else {
            auto* g = new TTimelineGlyphButton(CreateChildFrame());
            HandToParent(g, u"");
            TRef<TImage> strip = GetControlPicture(u"MediaLarge");
            if (strip) {
                // The number of frames comes from the strip's width: 220 pixels at 22 per frame
                // are 10 frames. At least one is passed on, also for a strip narrower than a
                // frame.
                const int32_t count =
                    std::max(strip->Params.Width / kTimelineStripFrameWidth, 1);
                const TControlStyles* st = g->GetStyles();
                g->SetImage(ScaleButtonStrip(strip.Get(), count,
                                             st ? float(st->ScaleX) : 1.0f), count);
            }
            // The normal background as the symbol: nothing but the button's face.
            g->SetImageIndex(-2);
            const int32_t side = std::max(ScaleX(10), 3);
            // The plus belongs to type 4 and the minus to type 5, the two entries without a
            // symbol. The dimmed image is the same shape at alpha 96.
            g->Glyph = TimelinePointGlyph(def.Type == 4, side, glyphColor);
            g->Dimmed = TimelinePointGlyph(def.Type == 4, side, WithAlpha(glyphColor, 96));
            b = g;
        }
        // This name is the only link from a button to its action: ButtonOfType and ButtonClicked
        // both read the type from it.
        b->SetName(IntToStr(def.Type));
        SetControlHint(b, CommandText(def.HintCommand, def.HintKind, true));
        // A button that has no size after its image was set gets a square one, because the
        // centring and the running x below depend on its width and height.
        if (b->Width() <= 0 || b->Height() <= 0)
            b->SetSize(ScaleX(24), ScaleX(24));
        b->SetPosition(x, (Theme->HeaderHeight - b->Height()) / 2);
        b->GetEvents()->Add(fcClick, this);
        Buttons[index] = b;
        if (def.Type == 1)
            PlayButton = b;
        // A wider gap after these types separates the groups of buttons; the others stand close
        // together.
        const bool wide = def.Type == 0 || def.Type == 4 || def.Type == 9 || def.Type == 10 ||
                          def.Type == 11;
        x += b->Width() + (wide ? ScaleX(6) : ScaleX(2));
    }
    ButtonsEnd = x;
}

// Null for a type that was not created, as for the waveform button when waveforms are not allowed.
TFrameMediaButton* TSlideTimeline::ButtonOfType(int32_t type) const
{
    for (TFrameMediaButton* b : Buttons)
        if (b && b->GetName() == IntToStr(type))
            return b;
    return nullptr;
}

void TSlideTimeline::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Tested before anything else because the tree test below reads ObjectsTree->List, which must
    // not be touched on a tree that is being destroyed.
    if (code == fcDestroy && sender && (sender == ObjectsTree || sender == SlideView)) {
        // A bound control goes first: forget it (its events go with it).
        if (sender == ObjectsTree)
            ObjectsTree = nullptr;
        else
            SlideView = nullptr;
        return;
    }
    if (ObjectsTree && sender == ObjectsTree->List && code == fcChange) {
        TreeChanged();
        return;
    }
    // The scroll bar's events end here, including mouse events; only a change has an effect.
    if (ScrollBar && sender == ScrollBar) {
        if (code == fcChange)
            ScrollBarChanged();
        return;
    }
    if (code == fcClick)
        for (TFrameMediaButton* b : Buttons)
            if (b && sender == b) {
                ButtonClicked(b);
                return;
            }
    TFrameControl::HandleEvent(sender, code, param);
}

void TSlideTimeline::MouseEvent(TMouseEx& mouse)
{
    HandleMouse(nullptr, mouse);
    TFrameControl::MouseEvent(mouse);
}

void TSlideTimeline::HandleMouse(TObjectLine* line, TMouseEx& mouse)
{
    // Selecting a line or moving the cursor runs foreign handlers, so the timeline holds a
    // reference to itself until the event is done.
    auto keep = TRef<TSlideTimeline>::Share(this);
    const bool ctrl = (mouse.Shift & ssCtrl) != 0, shift = (mouse.Shift & ssShift) != 0;
    // Ctrl keeps the repaints of the view for the whole event.
    struct TLock {
        TSlideTimeline* T;
        bool On;
        ~TLock()
        {
            if (On)
                --T->UpdateLock;
        }
    } lock{this, ctrl};
    if (ctrl)
        ++UpdateLock;
    // Taken from the screen position because the event may come from a line, whose own coordinates
    // start elsewhere.
    const int32_t x = mouse.ScreenPos.X - ClientToScreen(0, 0).X;
    const bool timeButton = mouse.Button == fbLeft || mouse.Button == fbRight;
    const uint8_t buttonBit = mouse.Button == fbLeft ? ssLeft : mouse.Button == fbRight ? ssRight
                                                                                       : ssMiddle;
    if (mouse.Kind == fkDown) {
        // Must be read before SelectInTree and MoveCursor, as both can change the selected line or
        // the cursor time that make up the range's first corner.
        const TPoint anchor = shift ? GetCursorAnchor() : TPoint{-1, 0};
        if (line)
            line->SelectInTree();
        // True when another mouse button is already down; a second press then does not start a new
        // cursor drag.
        const bool otherHeld = (mouse.Shift & (ssLeft | ssRight | ssMiddle) & ~buttonBit) != 0;
        if (!otherHeld && timeButton && x >= Axis.NameWidth && !Disabled) {
            const double t = TimelineRoundMs(XToTime(mouse.ScreenPos.X, true));
            if (shift) {
                CursorDrag = false;
                SetPlaying(false);
                // The lock stops SetCursorTime from selecting just the mark at t and committing
                // that; SelectRange makes and commits the whole selection right after.
                ++UpdateLock;
                MoveCursor(t, true);
                --UpdateLock;
                SelectRange(anchor, GetCursorAnchor(), ctrl);
            } else {
                CursorDrag = true;
                SetFocus();
                // Noted before playing stops, so that releasing the left button can carry on with
                // it.
                WasPlaying = Playing;
                SetPlaying(false);
                MoveCursor(t, true);
            }
        } else {
            SetFocus();
            // A press in the name column does not move the cursor, but setting the same time again
            // reselects the mark under it on the line that has just been focused.
            SetCursorTime(CursorTime);
        }
    } else if (mouse.Kind == fkMove) {
        if (CursorDrag && (mouse.Shift & (ssLeft | ssRight)) != 0) {
            SetPlaying(false);
            MoveCursor(TimelineRoundMs(XToTime(mouse.ScreenPos.X, true)), false);
        } else {
            // The button was released without this control hearing of it, so the drag ends here.
            CursorDrag = false;
        }
    } else if (mouse.Kind == fkUp && timeButton && CursorDrag) {
        CursorDrag = false;
        // Only the left button resumes playing. The right button drags the cursor as well, but its
        // release opens the menu at the new time.
        if (mouse.Button == fbLeft && WasPlaying)
            SetPlaying(true);
        WasPlaying = false;
        if (mouse.Button == fbRight)
            PopupMenuAt(mouse.ScreenPos);
    }
}

void TObjectLine::MouseEvent(TMouseEx& mouse)
{
    if (Timeline) {
        // Handling the press can focus another object in the tree and rebuild the lines, which may
        // free this one; the reference keeps it valid for the base call below.
        auto keep = TRef<TObjectLine>::Share(this);
        Timeline->HandleMouse(this, mouse);
    }
    TFrameControl::MouseEvent(mouse);
}

void TSlideTimeline::ButtonClicked(TFrameMediaButton* button)
{
    const int32_t type = StrToIntDef(button->GetName(), -1);
    // The view's updates are held back until the whole action is done. EndUpdate has to follow on
    // the normal and the exception path, and SlideView is tested again each time because the
    // action may have unbound it.
    if (SlideView)
        SlideView->BeginUpdate();
    auto keep = TRef<TSlideTimeline>::Share(this);
    try {
        switch (type) {
        case 1: SetPlaying(!Playing); break;
        case 0: Stop(); break;
        case 11: ToggleWaveform(); break;
        default: {
            // Previous, next, delete and add keyframe.
            const int32_t id = type == 8 ? 154 : type == 9 ? 155 : type == 5 ? 151
                             : type == 4 ? 150 : 0;
            if (id)
                ExecuteCommand(true, id);
            break;
        }
        }
    } catch (...) {
        if (SlideView)
            SlideView->EndUpdate();
        throw;
    }
    if (SlideView)
        SlideView->EndUpdate();
}

// Binding does not rebuild anything. TreeRevision = -1 makes the next change event count as a
// change of content even if the root is the same.
void TSlideTimeline::SetObjectsTree(TKovObjectTree* tree)
{
    if (tree == ObjectsTree)
        return;
    if (ObjectsTree) {
        ObjectsTree->GetEvents()->Remove(fcDestroy, this);
        if (ObjectsTree->List)
            ObjectsTree->List->GetEvents()->Remove(fcChange, this);
    }
    ObjectsTree = tree;
    TreeRevision = -1;
    if (tree) {
        tree->GetEvents()->Add(fcDestroy, this);
        if (tree->List)
            tree->List->GetEvents()->Add(fcChange, this);
    }
}

void TSlideTimeline::SetSlideView(TSlideView3D* view)
{
    if (view == SlideView)
        return;
    // FollowedView is the view whose destroy event this timeline subscribed to, so the
    // subscription is removed only from that one. A view that announced its own end has already
    // set SlideView to null and is not touched.
    if (SlideView && FollowedView == SlideView)
        SlideView->GetEvents()->Remove(fcDestroy, this);
    SlideView = view;
    FollowedView = view;
    if (view)
        view->GetEvents()->Add(fcDestroy, this);
}

void TSlideTimeline::SetPropList(const TTimelinePropListLink& link)
{
    // Both flags are raised so that the new property list is filled on the next sync, whichever
    // tab it shows.
    PropList = link;
    HasPropList = true;
    ObjectsChanged = KeyFramesChanged = true;
}

void TSlideTimeline::PropListTabChanged()
{
    SyncPropList(false);
}

void TSlideTimeline::Refresh()
{
    // Rebuilding under the lock keeps the mark selection loaded from the objects; without it the
    // final SetCursorTime would replace it with the mark at the cursor.
    ++UpdateLock;
    try {
        Rebuild(false);
    } catch (...) {
        --UpdateLock;
        throw;
    }
    --UpdateLock;
}

void TSlideTimeline::SetMarkScale(int32_t percent)
{
    if (!Theme->SetMarkScale(percent))
        return;
    for (TObjectLine* l : Lines)
        l->Invalidate();
}

// Only the number on the cursor's label depends on this. Setting the same time again redraws the
// label, and the lock keeps the selected marks as they are.
void TSlideTimeline::SetGlobalKeyFrameTime(bool on)
{
    if (GlobalTime == on)
        return;
    GlobalTime = on;
    ++UpdateLock;
    SetCursorTime(CursorTime);
    --UpdateLock;
    Invalidate();
}

void TSlideTimeline::SetWaveformShown(bool on)
{
    if (on != WaveformShown)
        ToggleWaveform();
}

void TSlideTimeline::ToggleWaveform()
{
    // The layout comes first because it makes the strip visible and gives it a size. RefreshTracks
    // then fills it, having skipped that while the strip was hidden.
    WaveformShown = WaveformAllowed ? !WaveformShown : false;
    LayoutParts();
    RefreshTracks();
}

void TSlideTimeline::RefreshTracks()
{
    // A hidden strip is not loaded. ToggleWaveform calls this again when the strip appears, so
    // skipping loses nothing.
    if (!Tracks || !WaveformShown)
        return;
    if (!StripStore)
        StripStore = CreateProgramWaveFormStore();
    // A fresh model each time: the strip keeps copies of the items, never the old model.
    auto tracks = New<TTrackListAuto>();
    TIniFile* doc = EditorSource ? EditorSource->GetProjectIni() : nullptr;
    if (doc) {
        // Linked clips are placed by the slides' start times (of no more slides than a show holds).
        const int32_t n = std::clamp(EditorSource->GetProjectSlideCount(), 0, kMaxShowSlides);
        tracks->SetSlideCount(n);
        for (int32_t i = 0; i < n; ++i)
            tracks->SlideTimes[size_t(i)] = EditorSource->GetSlideStartTime(i);
        if (TIniObject* music = FindMusicObject(TIniFile::FindSection(doc, u"Main")))
            tracks->LoadFromIni(music, false);
    }
    // StripTracks keeps the model referenced after this method returns. Without a project or a
    // music object the model is empty and the strip is cleared by it.
    StripTracks = tracks;
    Tracks->SetTracks(StripTracks.Get(), StripStore.Get());
}

void TSlideTimeline::TracksHeightChanged(int32_t h)
{
    // LayoutParts may cut the requested height. Reading the strip's real height back keeps the
    // limit, rather than the overshoot, as the remembered value.
    TracksHeight = h;
    LayoutParts();
    if (Tracks)
        TracksHeight = Tracks->Height();
}

// ---- slide data

bool TSlideTimeline::EditorNotifying() const
{
    return TKovEditorSrc::IsNotifying(EditorSource);
}

// The editor's timing goes before the slide's own field when there is a source. The result is
// never negative and is 0 without a slide, which the rest of the control takes as nothing to play
// or edit.
double TSlideTimeline::GetSlideDuration() const
{
    if (!SlideProps)
        return 0;
    if (EditorSource) {
        TKovSlideTimes t;
        EditorSource->GetSlideTiming(t, SlideIndex);
        return std::max(0, t.Duration);
    }
    return std::max(0, SlideProps->Duration);
}

// The slide's start within the whole show. The cursor and the marks use times within the slide,
// while the player and the audio strip use show times, so this is added or subtracted where they
// meet.
double TSlideTimeline::GetSlideStart() const
{
    if (EditorSource)
        return EditorSource->GetSlideStartTime(SlideIndex);
    return SlideView ? SlideView->BaseTime : 0;
}

double TSlideTimeline::GetTimeOffset() const
{
    return GlobalTime && SlideView ? SlideView->BaseTime : 0;
}

void TSlideTimeline::Commit(int32_t kind)
{
    if (EditorSource)
        EditorSource->CommitChange(kind);
}

// ---- layout and time axis

void TSlideTimeline::Resize()
{
    LayoutParts();
    TFrameControl::Resize();
}

void TSlideTimeline::LayoutParts()
{
    int32_t a = 0;
    // The strip wants its remembered height and at least 26, but leaves 57 for the rest. Unscaled,
    // a wish of 100 in a control 140 high becomes 83, and in one 50 high it becomes 0, which hides
    // the strip.
    if (WaveformShown)
        a = std::max(0, std::min(std::max(ScaleY(26), TracksHeight), Height() - ScaleY(57)));
    const int32_t clipY = ClipBox->GetPosition().Y;
    const int32_t clipH = std::max(0, Height() - clipY - a);
    ClipBox->SetSize(Width(), clipH);
    if (ClipBox->Frame())
        ClipBox->Frame()->SetClip({0, 0, Width(), clipH}, true);
    if (Tracks) {
        Tracks->SetBoundsRect({0, Height() - a, Width(), Height()});
        Tracks->SetVisible(a > 0);
    }
    Tracker->SetSize(2, std::max(Height(), 1));
    // Applies the cursor's position again after the size change.
    Tracker->SetX(Tracker->X);
    // The scale follows the new width first. ScrollIntoView without a line then only pulls the
    // offset back into range for the new height.
    UpdateScale();
    ScrollIntoView(nullptr);
    for (TObjectLine* l : Lines)
        l->SetSize(Width(), Theme->LineHeight);
    PlaceTracks();
}

void TSlideTimeline::PlaceTracks()
{
    if (!Tracks || !Tracks->GetVisible())
        return;
    const double start = GetSlideStart(), duration = GetSlideDuration();
    // The strip works in show time, so its span starts at the slide's start, while the layout
    // passes the pixels of the slide's own 0 and duration.
    Tracks->SetTimeSpan(start, start + duration);
    Tracks->SetLayout(Axis.NameWidth, TimeToX(0), TimeToX(duration));
}

void TSlideTimeline::UpdateScale()
{
    // The audio strip follows the slide's times and the axis whatever changed: a strip shown
    // before the slide was loaded had no time span and stayed empty.
    PlaceTracks();
    // A false result ends the method, so the marks are not placed again on every layout pass.
    if (!Axis.Fit(Width()))
        return;
    // The cursor keeps its time and only its pixel moves, so the marks' selection must stay and
    // nothing needs to be written to the mirrored slide. Both locks are undone on the exception
    // path as well.
    ++UpdateLock;
    SuppressStore = true;
    try {
        SetCursorTime(CursorTime);
    } catch (...) {
        SuppressStore = false;
        --UpdateLock;
        throw;
    }
    SuppressStore = false;
    --UpdateLock;
    for (TObjectLine* l : Lines) {
        l->PlaceMarks();
        l->Invalidate();
    }
    // The first call used the old scale; the strip has to follow the one that Fit has just set.
    PlaceTracks();
    Invalidate();
}

double TSlideTimeline::XToTime(double x, bool screen)
{
    if (screen)
        x -= ClientToScreen(0, 0).X;
    return Axis.XToTime(x);
}

// ---- lines

void TSlideTimeline::LayoutLines(int32_t from)
{
    int32_t y = 0;
    if (from > 0 && from <= int32_t(Lines.size())) {
        const TObjectLine* prev = Lines[size_t(from - 1)];
        y = prev->GetPosition().Y + prev->Height();
    } else {
        from = 0;
    }
    for (size_t i = size_t(from); i < Lines.size(); ++i) {
        TObjectLine* l = Lines[i];
        // Index has to match the position in Lines: range selection and stepping between rows use
        // it to find the neighbours.
        l->Index = int32_t(i);
        l->SetBoundsRect({0, y, Width(), y + Theme->LineHeight});
        l->PlaceMarks();
        y += Theme->LineHeight;
    }
    // The height of all lines together; scrolling takes its limits from it.
    LinesHeight = y;
}

// The new frame goes in before the frame of the line now at i, so the child order stays the same
// as the order of Lines. i may equal the number of lines but not exceed it. The properties are set
// before the layout, because the layout places the marks they create.
void TSlideTimeline::InsertLine(int32_t i, TKovObjectProps* props)
{
    TDrawFrame* f = nullptr;
    if (i < int32_t(Lines.size()))
        f = LinesHost->Frame()->InsertChildBefore(Lines[size_t(i)]->Frame());
    else
        f = LinesHost->Frame()->InsertChildBefore(LinesAnchor->Frame());
    auto* line = HandToParent(new TObjectLine(f, this), u"Line");
    Lines.insert(Lines.begin() + i, line);
    SetProps(line, props);
    LayoutLines(i);
}

bool TSlideTimeline::SetProps(TObjectLine* line, TKovObjectProps* props)
{
    if (!line->Caption) {
        line->Caption = HandToParent(new TFrameCaption(line->CreateChildFrame()), u"Caption");
        line->Caption->SetMouseTransparent(true);
        line->Caption->SetEllipsis(true);
        line->Caption->SetCentered(2);
        line->Resize();
    }
    // Both the pointer and the GUID must match before the line counts as showing the same object;
    // a match of the pointer alone could be another object at a reused address. True tells Rebuild
    // that the line did not change.
    if (props && line->Props == props && line->Guid.SameBytes(props->GUID)) {
        if (line->CaptionsShown)
            line->Caption->SetText(props->Name.ToUnicode());
        line->LoadSelection(false);
        line->Invalidate();
        return true;
    }
    line->Props = props;
    line->Guid = props ? props->GUID : TByteString();
    line->Caption->SetText(line->CaptionsShown && props ? props->Name.ToUnicode()
                                                         : UnicodeString());
    // The reset clears selection left from the previous object before the new object's stored
    // selection is read.
    line->LoadSelection(true);
    line->Invalidate();
    return false;
}

// Compares GUIDs rather than pointers, so the same object held by a newly built tree does not
// count as a change.
bool TSlideTimeline::UpdateSelectedObject()
{
    SelectedProps = ObjectsTree ? ObjectsTree->GetFocusedProps() : nullptr;
    const TByteString guid = SelectedProps ? SelectedProps->GUID : TByteString();
    const bool changed = !guid.SameBytes(SelectedGuid);
    SelectedGuid = guid;
    return changed;
}

void TSlideTimeline::Rebuild(bool scrollToSelected)
{
    // Stopping comes first, while the old lines are complete, because SetPlaying stores the cursor
    // and may reselect marks on them.
    SetPlaying(false);
    const bool disabled = !SlideProps || GetSlideDuration() <= 0;
    if (disabled != Disabled) {
        Disabled = disabled;
        for (TFrameMediaButton* b : Buttons)
            if (b)
                b->SetEnabled(!disabled);
    }
    UpdateSelectedObject();
    if (SlideProps) {
        // Restores the stored cursor while lines and objects still belong to the old state.
        // UpdateLock keeps the marks from being reselected, and CursorLock keeps the cursor's
        // object and the property list from being worked out of stale lines.
        ++UpdateLock;
        ++CursorLock;
        SetCursorTime(StoredTrackPos());
        --CursorLock;
        --UpdateLock;
    }
    Objects.clear();
    // Objects are taken only from a tree that shows this very slide; with any other root the list
    // stays empty and all lines go.
    if (ObjectsTree && SlideProps && ObjectsTree->Root == SlideProps)
        ObjectsTree->CollectSelected(Objects);
    if (int32_t(Objects.size()) > kMaxTimelineLines)
        Objects.resize(size_t(kMaxTimelineLines));
    if (Objects.size() < Lines.size()) {
        for (size_t i = Objects.size(); i < Lines.size(); ++i) {
            // A freed line takes its selected marks with it, so the collected keyframes are marked
            // stale before it goes.
            if (Lines[i]->Selected)
                SelectionDirty = true;
            Free(Lines[i]);
        }
        Lines.resize(Objects.size());
        LayoutLines(0);
        LinesChanged = true;
    }
    // The axis starts from the slide's duration and is then widened by each object's first and
    // last keyframe, so marks outside the slide remain reachable. This relies on the keyframes
    // being sorted by time.
    Axis.Reset(GetSlideDuration());
    SelectedLine = nullptr;
    for (size_t i = 0; i < Objects.size(); ++i) {
        TKovObjectProps* p = Objects[i];
        if (i < Lines.size()) {
            if (!SetProps(Lines[i], p))
                LinesChanged = true;
        } else {
            InsertLine(int32_t(i), p);
            LinesChanged = true;
        }
        TObjectLine* line = Lines[i];
        const bool selected = !SelectedGuid.IsEmpty() && line->Guid.SameBytes(SelectedGuid);
        if (selected)
            SelectedLine = line;
        line->SetSelected(selected);
        if (p->KeyFrames.Count() > 0)
            Axis.Widen(p->KeyFrames.Get(0)->Time,
                       p->KeyFrames.Get(p->KeyFrames.Count() - 1)->Time);
    }
    if (Lines.size() != Objects.size())
        AssertFailed("slide timeline lines out of step with the objects", __FILE__, __LINE__);
    UpdateScale();
    ScrollIntoView(scrollToSelected ? SelectedLine : nullptr);
    // A locked rebuild keeps the loaded mark selection and only works out the cursor's object.
    // Otherwise the cursor is set once more to select the mark under it, with the property list
    // locked so that it is updated a single time by the call below.
    if (UpdateLock > 0) {
        TrackCursorObject();
    } else {
        ++PropListLock;
        SetCursorTime(CursorTime);
        --PropListLock;
    }
    SyncPropList(!EditorSource || !EditorNotifying());
    Invalidate();
}

void TSlideTimeline::TreeChanged()
{
    if (!ObjectsTree)
        return;
    if (SlideView)
        SlideView->BeginUpdate();
    // Runs on both the normal and the exception path. It records the revision that has been dealt
    // with and ends the view's update begun above.
    auto finish = [this] {
        TreeRevision = ObjectsTree ? ObjectsTree->ChangeCount : -1;
        if (SlideView)
            SlideView->EndUpdate();
    };
    try {
        // Another slide or another source needs a full rebuild. It runs under the lock so that the
        // selection stored with the new slide is shown as it is.
        if (SlideProps != ObjectsTree->Root || TreeSource != EditorSource) {
            SlideProps = ObjectsTree->Root;
            TreeSource = EditorSource;
            ++UpdateLock;
            Rebuild(true);
            --UpdateLock;
        } else if (SlideProps && !EditorNotifying()) {
            // With an unchanged revision the objects are the same, so only the stored cursor is
            // taken over, and not while playing, when the cursor runs ahead of the stored value.
            if (ObjectsTree->ChangeCount == TreeRevision) {
                if (!Playing)
                    SetCursorTime(StoredTrackPos());
            } else {
                Rebuild(true);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// A single line counts as selected even if the tree's focus is on another object, so commands work
// on it without a focused row.
TObjectLine* TSlideTimeline::GetSelectedLine() const
{
    return Lines.size() == 1 ? Lines[0] : SelectedLine;
}

int32_t TSlideTimeline::IndexOfSelectedObject() const
{
    if (SelectedGuid.IsEmpty())
        return -1;
    for (size_t i = 0; i < Objects.size(); ++i)
        if (Objects[i]->GUID.SameBytes(SelectedGuid))
            return int32_t(i);
    return -1;
}

bool TSlideTimeline::GetSelectedObjectType(uint8_t& type) const
{
    const TObjectLine* l = GetSelectedLine();
    if (!l || !l->Props)
        return false;
    type = l->Props->Type;
    return true;
}

bool TSlideTimeline::GetIsComment(bool& flag) const
{
    const TObjectLine* l = GetSelectedLine();
    if (!l || !l->Props || l->Props->Type != kotText)
        return false;
    // Asking makes no key: a text that does not say is no comment.
    flag = ReadDoc(l->Props->Node, DocKey::IsComment);
    return true;
}

void TSlideTimeline::SetIsComment(bool flag)
{
    TObjectLine* l = GetSelectedLine();
    if (!l || !l->Props || l->Props->Type != kotText)
        return;
    // The qualifier picks the free function; without it the name would find this method instead.
    kov::SetIsComment(l->Props, flag);
    Commit(0);
}

// True only if all lines agree on one of the two modes. A mixture or another mode gives false and
// leaves cover untouched. With no lines the result is true with cover set to false.
bool TSlideTimeline::GetFitMode(bool& cover) const
{
    bool have = false, value = false;
    for (const TObjectLine* l : Lines) {
        if (!l->Props)
            continue;
        // As the line's object is drawn: a missing or unknown word places it inside.
        const int32_t mode = ReadFitMode(l->Props->Node);
        if (mode != DocKey::kFitCover && mode != DocKey::kFitPlaceInto)
            return false;
        const bool v = mode == DocKey::kFitCover;
        if (have && v != value)
            return false;
        have = true;
        value = v;
    }
    cover = value;
    return true;
}

void TSlideTimeline::SetFitMode(bool cover)
{
    for (TObjectLine* l : Lines)
        if (l->Props && l->Props->Node)
            WriteFitMode(l->Props->Node, cover ? DocKey::kFitCover : DocKey::kFitPlaceInto);
    Commit(0);
}

// Looks only at keyframes that hold the group. With such keys at 1000, 2000 and 3000, time 500
// gives the first, 3500 the last, 2000.4 the middle one and 1500 none. Before the first and after
// the last key the end key is returned, so editing there works on it. The keyframes must be in
// time order.
TKovKeyFrame* TSlideTimeline::KeyFrameAtTime(TKovObjectProps* props, double t, int32_t group)
{
    if (!props)
        return nullptr;
    const double r = TimelineRoundMs(t);
    TKovKeyFrame *first = nullptr, *last = nullptr;
    for (int32_t i = 0; i < props->KeyFrames.Count(); ++i) {
        TKovKeyFrame* k = props->KeyFrames.Get(i);
        if (!k->KeysGroup(group))
            continue;
        if (!first)
            first = k;
        last = k;
        if (TimelineRoundMs(k->Time) == r)
            return k;
    }
    if (!first)
        return nullptr;
    if (r < TimelineRoundMs(first->Time))
        return first;
    if (r > TimelineRoundMs(last->Time))
        return last;
    return nullptr;
}

// One line without a matching keyframe makes this false, as does having no lines.
// ResetPositionAtCursor relies on it to change either all lines or none.
bool TSlideTimeline::HasKeyFramesAtCursor()
{
    if (Lines.empty())
        return false;
    for (TObjectLine* l : Lines)
        if (!KeyFrameAtTime(l->Props, CursorTime, 1))
            return false;
    return true;
}

void TSlideTimeline::ResetPositionAtCursor()
{
    if (!HasKeyFramesAtCursor())
        return;
    for (TObjectLine* l : Lines)
        if (TKovKeyFrame* k = KeyFrameAtTime(l->Props, CursorTime, 1)) {
            k->SetParam(1, 0);
            k->SetParam(2, 0);
        }
    Commit(0);
}

// ---- scrolling

int32_t TSlideTimeline::ScrollOffset() const
{
    // The inverse of the position ScrollTo sets: LinesHost rests at y = 1, which is offset 0.
    return 1 - LinesHost->GetPosition().Y;
}

// Sets the offset as given, without limiting it; ScrollIntoView does that beforehand.
void TSlideTimeline::ScrollTo(int32_t y)
{
    LinesHost->SetPosition(0, 1 - y);
    const int32_t visible = ClipBox->Height() - 1;
    if (ScrollLock == 0) {
        const TSlideTimelineScroll s =
            SlideTimelineScroll(LinesHeight, ClipBox->Height(), y, Theme->LineHeight);
        if (s.Shown) {
            if (!ScrollBar) {
                ScrollBar = CreateStyledScrollBar(ClipBox->CreateChildFrame(), 2, u"ScrollBar");
                ScrollBar->GetEvents()->Add(fcChange, this);
                ScrollBar->GetEvents()->Add(fcMouseEvent, this);
            }
            const int32_t bw = ScrollBar->Width() > 0 ? ScrollBar->Width() : ScaleX(16);
            ScrollBar->SetBoundsRect({ClipBox->Width() - bw, 0, ClipBox->Width(), visible});
            // Setting the bar's parameters may report a change, which would come back here through
            // ScrollBarChanged. The raised lock makes that call return at once.
            ++ScrollLock;
            ScrollBar->SetParams(float(s.Position), float(s.Page), false);
            --ScrollLock;
            ScrollBar->SetSmallStep(float(s.SmallStep));
            ScrollBar->SetLargeStep(float(s.LargeStep));
        } else if (ScrollBar) {
            Free(ScrollBar);
            ScrollBar = nullptr;
        }
    }
    // Finds the first and last line touching the visible band. If there is none, first ends up
    // past the last line and last at -1, so loops over the range do nothing. PrepareSnap later
    // takes snap marks only from these lines.
    int32_t first = int32_t(Lines.size()), last = -1;
    for (size_t i = 0; i < Lines.size(); ++i) {
        const int32_t top = Lines[i]->GetPosition().Y, bottom = top + Lines[i]->Height();
        if (bottom >= y && top <= y + visible) {
            first = std::min(first, int32_t(i));
            last = int32_t(i);
        }
    }
    for (size_t i = 0; i < Lines.size(); ++i) {
        const bool in = int32_t(i) >= first && int32_t(i) <= last;
        // Lines in view whose caption is empty are loaded again although they already count as
        // shown, which covers a line that has only just received its caption.
        if (in != Lines[i]->CaptionsShown || (in && Lines[i]->Caption &&
                                              Lines[i]->Caption->GetText().empty()))
            Lines[i]->SetCaptionsVisible(in);
    }
    FirstVisible = first;
    LastVisible = last;
}

void TSlideTimeline::ScrollIntoView(TObjectLine* line)
{
    const int32_t visible = ClipBox->Height() - 1;
    int32_t offset = ScrollOffset();
    if (line) {
        const int32_t top = line->GetPosition().Y, bottom = top + line->Height();
        // The bottom is tested before the top, so a line taller than the view ends up with its top
        // showing. With 50 visible pixels at offset 0, a line from 80 to 100 moves the offset to
        // 50.
        if (bottom > offset + visible)
            offset = bottom - visible;
        if (top < offset)
            offset = top;
    } else if (LinesHeight - offset < visible) {
        offset = std::max(0, LinesHeight - visible);
    }
    offset = std::max(0, std::min(offset, std::max(0, LinesHeight - visible)));
    ScrollTo(offset);
}

void TSlideTimeline::ScrollBarChanged()
{
    if (ScrollLock > 0 || !ScrollBar)
        return;
    const int32_t visible = ClipBox->Height() - 1;
    int32_t offset = ScrollOffset();
    if (LinesHeight > visible)
        offset = int32_t(std::lround(double(LinesHeight - visible) * ScrollBar->Position()));
    ScrollTo(offset);
}

// ---- cursor

double TSlideTimeline::StoredTrackPos() const
{
    if (!SlideProps)
        return 0;
    // A stored cursor outside the slide (or no number) is brought back into it.
    const double t = TIniItem::GetFloat(SlideProps->FindValue(u"$trackpos"), 0);
    return std::isfinite(t) ? std::clamp(t, 0.0, GetSlideDuration()) : 0;
}

// Always writes to the shown slide's own node. SuppressStore holds back only the second copy, in
// the tree's mirror of the slide.
void TSlideTimeline::StoreTrackPos(double t)
{
    if (!SlideProps)
        return;
    if (SlideProps->Node)
        SlideProps->ForceValue(u"$trackpos")->SetFloat(t);
    if (SuppressStore || !ObjectsTree)
        return;
    if (TKovObjectProps* mirror = ObjectsTree->MirrorRoot; mirror && mirror != SlideProps &&
                                                            mirror->Node)
        mirror->ForceValue(u"$trackpos")->SetFloat(t);
}

// Does not limit t to the slide; MoveCursor does that for callers that need it. Keyframes may lie
// outside the slide, and stepping to them comes straight here. A time that is no finite number
// becomes 0.
void TSlideTimeline::SetCursorTime(double t)
{
    if (!std::isfinite(t))
        t = 0;
    // The view is given a new time only on a real move, so repeated calls that just refresh the
    // label or the selection do not touch it.
    const bool moved = std::fabs(CursorTime - t) > 0.0001;
    CursorTime = t;
    // With a name column of 200, 0.1 pixels per millisecond and no axis offset, 1500 ms lies at
    // 350. The clamp keeps far-off times within a sane pixel range.
    const double x = double(Axis.NameWidth) + t * Axis.PixelsPerMs + Axis.TimeOffsetX;
    Tracker->SetX(std::clamp(x, -1e6, 1e6));
    Tracker->SetLabel(int64_t(TimelineRoundMs(t + GetTimeOffset())),
                      Width() - kTimelineLabelBand - Tracker->GetPosition().X,
                      kTimelineLabelBand);
    // Nothing is stored per frame while playing. SetPlaying(false) clears Playing before it calls
    // this method, and that call stores the final position.
    if (!Playing) {
        if (OnChange)
            OnChange(u"time");
        StoreTrackPos(t);
    }
    if (moved && SlideView)
        SlideView->SetTime(t);
    // Follows only in calls that may store, so a plain change of scale does not change which
    // object counts as being at the cursor.
    if (CursorLock == 0 && !SuppressStore)
        TrackCursorObject();
    // Moving the cursor by hand selects the selected line's mark at t (and nothing on the
    // other lines); the selection's commit syncs the property list.
    if (UpdateLock == 0 && !Lines.empty() && !EditorNotifying()) {
        TObjectLine* current = GetSelectedLine();
        for (TObjectLine* l : Lines) {
            if (l == current)
                l->SelectAtTime(t);
            else
                l->SelectOnly(nullptr);
        }
        CommitSelection(true);
    } else if (CursorLock == 0) {
        SyncPropList(false);
    }
}

// The result tells whether t itself was within the slide, before it was limited. With a duration
// of 5000, t = 5016 puts the cursor at 5000 and returns false, which is how Update notices the
// end. No number goes to 0 and also gives false.
bool TSlideTimeline::MoveCursor(double t, bool force)
{
    const double d = GetSlideDuration();
    const bool inside = t >= 0 && t <= d;
    const double c = std::isnan(t) ? 0 : std::clamp(t, 0.0, d);
    if (force || std::fabs(c - CursorTime) > 0.00001)
        SetCursorTime(c);
    return inside;
}

// CursorObject is set only if the one line shown is selected and the cursor is on a keyframe, at
// or beyond the first or last one, or the object has a single keyframe. Between two keyframes it
// stays empty, and ShowSelectionInView then passes no main object.
void TSlideTimeline::TrackCursorObject()
{
    CursorObject = TByteString();
    if (Lines.size() != 1 || !SelectedLine || !SelectedLine->Props)
        return;
    const TKovKeyFrameList& k = SelectedLine->Props->KeyFrames;
    const int32_t n = k.Count();
    if (n == 0)
        return;
    const double r = TimelineRoundMs(CursorTime);
    bool on = false;
    if (n == 1) {
        on = true;
    } else if (r <= TimelineRoundMs(k.Get(0)->Time) ||
               r >= TimelineRoundMs(k.Get(n - 1)->Time)) {
        on = true;
    } else {
        // The first and last keyframes were covered by the test above, so only those between them
        // are compared.
        for (int32_t i = 1; i < n - 1 && !on; ++i)
            on = TimelineRoundMs(k.Get(i)->Time) == r;
    }
    if (on)
        CursorObject = SelectedGuid;
}

void TSlideTimeline::ShowSelectionInView()
{
    if (SlideView) {
        if (!Objects.empty()) {
            int32_t main = -1;
            if (!CursorObject.IsEmpty())
                for (size_t i = 0; i < Objects.size(); ++i)
                    if (Objects[i] == SelectedProps)
                        main = int32_t(i);
            SlideView->SetSelection(Objects, main);
        } else {
            SlideView->ClearSelection();
        }
    }
    // Remembered so that SyncPropList can tell when the cursor moved on to or off a keyframe and
    // the view's selection needs an update.
    LastCursorObject = CursorObject;
}


void TSlideTimeline::SyncPropList(bool force)
{
    // Returns before any flag is read or cleared, so changes made under the lock are still pending
    // for the next sync.
    if (PropListLock > 0)
        return;
    // Has to be worked out before LinesChanged is cleared below; the view is updated from it at
    // the end.
    const bool objectsChanged = LinesChanged || !CursorObject.SameBytes(LastCursorObject);
    CollectSelectedKeyFrames();
    ObjectsChanged = ObjectsChanged || LinesChanged;
    LinesChanged = false;
    if (HasPropList) {
        // Only the active tab is filled. The other tab's flag stays raised until
        // PropListTabChanged calls this again. A forced sync with nothing new refreshes the shown
        // values and marks the other tab stale, as its values may have changed too.
        const int32_t tab = PropList.ActiveTab ? PropList.ActiveTab() : 0;
        if (tab == 0) {
            if (ObjectsChanged) {
                ObjectsChanged = false;
                if (PropList.SetObjects)
                    PropList.SetObjects(Objects);
            } else if (force) {
                if (PropList.RefreshStaticValues)
                    PropList.RefreshStaticValues();
                KeyFramesChanged = true;
            }
        } else if (tab == 1) {
            if (KeyFramesChanged) {
                KeyFramesChanged = false;
                if (PropList.SetKeyFrames)
                    PropList.SetKeyFrames(SelectedKeyFrames);
            } else if (force) {
                if (PropList.RefreshAnimatedValues)
                    PropList.RefreshAnimatedValues();
                ObjectsChanged = true;
            }
        }
    }
    if (objectsChanged)
        ShowSelectionInView();
}

void TSlideTimeline::RefreshPropList()
{
    if (HasPropList && PropList.RefreshKeyFrameTime)
        PropList.RefreshKeyFrameTime();
}

// ---- playback

void TSlideTimeline::QueueTick()
{
    // The flag asks Update for another frame; QueueUpdate alone would schedule just this one.
    KeepUpdating = true;
    QueueUpdate();
}

void TSlideTimeline::SetPlaying(bool on)
{
    if (on == Playing)
        return;
    // A slide without duration cannot start playing. Stopping is never refused.
    if (on && (!SlideProps || GetSlideDuration() <= 0))
        return;
    Playing = on;
    if (SlideView)
        SlideView->SetPlaying(on);
    if (PlayButton)
        PlayButton->SetImageIndex(on ? mlPause : mlPlay);
    Tracker->SetSmooth(on);
    if (on) {
        if (MusicPlayer) {
            // The slides' times as the editor holds them, not walked again from the
            // document's "Times".
            TShowTimes times;
            const int32_t count = EditorSource ? EditorSource->GetSlideCount() : 0;
            times.Ends.reserve(size_t(std::max(count, 0)));
            // The start of slide n, counted from 0, is the end of slide n - 1. Starts of 0, 3000
            // and 8000 thus give ends of 3000 and 8000, and asking for the start at count supplies
            // the last slide's end.
            for (int32_t n = 1; n <= count; ++n)
                times.Ends.push_back(EditorSource->GetSlideStartTime(n));
            MusicPlayer->Prepare(EditorSource ? EditorSource->GetProjectIni() : nullptr, times,
                                 SlideView ? SlideView->Accessor : nullptr);
            // The player runs in show time, so the slide's start is added here and subtracted
            // again in Update. The built-in player stays paused after Start until Update resumes
            // it.
            MusicPlayer->Start(TimelineRoundMs(CursorTime + GetSlideStart()));
        }
        // The time Stop returns to. When playing was started within a millisecond of the slide's
        // end, that is 0 instead.
        PlayStart = std::fabs(CursorTime - GetSlideDuration()) < 1 ? 0 : CursorTime;
        PlayWaitFrames = 0;
        QueueTick();
        if (OnChange)
            OnChange(u"time");
        return;
    }
    // Playing is already false here, so this call stores the cursor and selects the mark beneath
    // it, which the calls during playback left out.
    SetCursorTime(CursorTime);
    if (MusicPlayer)
        MusicPlayer->Pause();
}

void TSlideTimeline::Update()
{
    KeepUpdating = false;
    if (Playing && MusicPlayer) {
        // The music waits until the view's slide is ready at the shown time (its pictures
        // loaded), a few frames at most, so a slide that never reports ready still plays.
        if (MusicPlayer->IsPaused()) {
            TKovSlide* slide = SlideView ? SlideView->GetSlide() : nullptr;
            // Counts the frames waited. The music is resumed as soon as the slide is ready, on the
            // 31st frame at the latest, and at once if there is no slide to wait for.
            if (!slide || ++PlayWaitFrames > kPlayWaitFrames ||
                slide->IsReadyAt(SlideView->BaseTime + SlideView->SlideTime))
                MusicPlayer->Resume();
        }
        MusicPlayer->Poll();
        const double t = MusicPlayer->Position() - GetSlideStart();
        // A position past the end leaves the cursor on the last moment and stops playing. This
        // stop keeps the cursor there; going back to PlayStart is left to Stop.
        if (MoveCursor(t, true))
            KeepUpdating = true;
        else
            SetPlaying(false);
    }
    if (KeepUpdating)
        QueueUpdate();
    TFrameControl::Update();
}

// Works in two steps: while playing it returns to where playing began, and when already stopped it
// goes to the slide's start.
void TSlideTimeline::Stop()
{
    if (Playing) {
        SetPlaying(false);
        MoveCursor(PlayStart, true);
    } else {
        MoveCursor(0, true);
    }
}

// ---- painting

void TSlideTimeline::Paint(TDrawSurfaceEx* s)
{
    const int32_t w = Width(), h = Height();
    const int32_t nw = Axis.NameWidth, hh = Theme->HeaderHeight;
    s->FillRect({0, 0, std::min(nw, w), h}, BlendColor32(Theme->WindowColor, 0xFF000000, 16));
    s->FillRect({nw, 0, w, hh}, Theme->WindowColor);
    s->FillRect({0, hh - 1, w, hh}, Theme->LineColor);
    s->FillRect({nw, hh, w, h}, Theme->FieldColor);
    // The background is painted in any case; the markers below need a slide and a usable scale.
    if (Axis.PixelsPerMs <= kTimelineTinyScale || !SlideProps)
        return;
    TKovSlideTimes times;
    if (EditorSource) {
        EditorSource->GetSlideTiming(times, SlideIndex);
    } else {
        times.Duration = SlideProps->Duration;
        times.InEffect = SlideProps->InEffect;
        times.OutEffect = SlideProps->OutEffect;
    }
    const double d = std::max(0, times.Duration);
    // Both effects are limited to the slide, so an effect longer than the slide marks all of it
    // and no more. For a duration of 5000 an out effect of 1000 shades 4000 to 5000.
    const double in = std::clamp(double(times.InEffect), 0.0, d);
    const double out = std::clamp(double(times.OutEffect), 0.0, d);
    auto band = [&](double t0, double t1) {
        const int32_t x0 = std::max(TimeToX(t0), nw), x1 = TimeToX(t1) + 1;
        if (x1 > x0)
            s->FillRect({x0, hh - 10, x1, hh}, Theme->LineColor);
    };
    if (in > 0)
        band(0, in);
    if (out > 0)
        band(d - out, d);
    const TColor32 dash = Theme->Dark ? 0x40FFFFFF : 0x40000000;
    // Only the slide's start and end get a line through the header; the effect limits are dashed
    // below it. A position at or left of the name column's edge is not drawn.
    auto anchor = [&](double t, bool header) {
        const int32_t x = TimeToX(t);
        if (x <= nw)
            return;
        if (header)
            s->FillRect({x, 0, x + 1, hh}, Theme->FrameColor);
        PaintDashLine(s, x, hh, h, dash);
    };
    anchor(0, true);
    if (in > 0)
        anchor(in, false);
    if (out > 0)
        anchor(d - out, false);
    anchor(d, true);
}

// ---- TKeyFrameMark

TKeyFrameMark::TKeyFrameMark(TDrawFrame* frame, TObjectLine* line) : TFrameControl(frame), Line(line)
{
}

// The timeline holds plain pointers to marks while one is pressed or dragged, so the mark takes
// itself out of both places before it goes.
void TKeyFrameMark::Dispose()
{
    TSlideTimeline* t = Line ? Line->Timeline : nullptr;
    if (!t)
        AssertFailed("keyframe mark outside a slide timeline's line", __FILE__, __LINE__);
    else if (t->PressedMark == this)
        t->PressedMark = nullptr;
    if (t)
        std::erase(t->DraggedMarks, this);
    TFrameControl::Dispose();
}

// A mark without a keyframe, as DeleteSelectedKeyFrames leaves it for a moment, reports
// kNoMarkTime.
double TKeyFrameMark::Time() const
{
    return KeyFrame ? KeyFrame->Time : kNoMarkTime;
}

void TKeyFrameMark::Place()
{
    if (!Line || !Line->Timeline || !KeyFrame)
        return;
    const TSlideTimeLineTheme* th = Line->Theme;
    // One pixel of the line is left out for the separator at its bottom, and the mark is centred
    // in the rest. The lower limit of 1 keeps the height valid on a very flat line.
    const int32_t h = std::min(th->MarkHeight, std::max(Line->Height() - 1, 1));
    SetBoundsRect({0, 0, th->MarkWidth, h});
    SetPosition(Line->Timeline->TimeToX(Time()) - th->MarkWidth / 2,
                (std::max(Line->Height() - 1, 1) - h) / 2);
}

void TKeyFrameMark::SetSnapHighlight(bool on)
{
    if (SnapHighlight == on)
        return;
    SnapHighlight = on;
    Invalidate();
}

void TKeyFrameMark::Paint(TDrawSurfaceEx* s)
{
    if (!Line || !Line->Theme || !Line->Timeline)
        return;
    const TSlideTimeLineTheme* th = Line->Theme;
    const int32_t w = Width(), h = Height();
    // The name column covers marks left of the axis.
    const int32_t left = std::max(0, Line->Timeline->Axis.NameWidth - GetPosition().X);
    if (left >= w)
        return;
    // Overlap goes before the selection, so a selected mark that hides another still shows red.
    const TColor32 fill = Overlap    ? RGBAToColor32(255, 100, 100, 255)
                          : Selected ? th->MarkSelColor
                                     : th->MarkColor;
    s->FillRect({left, 1, w, h - 1}, th->MarkOutline);
    s->FillRect({std::max(left, 1), 2, w - 1, h - 2}, fill);
    // The middle column runs one pixel further up and down than the body and points at the exact
    // time.
    if (w / 2 >= left) {
        s->FillRect({w / 2, 0, w / 2 + 1, 1}, th->MarkOutline);
        s->FillRect({w / 2, h - 1, w / 2 + 1, h}, th->MarkOutline);
    }
    if (SnapHighlight) {
        const TColor32 red = 0xFFFF0000;
        s->FillRect({left, 1, w, 2}, red);
        s->FillRect({left, 2, std::max(left, 1), h - 2}, red);
        s->FillRect({w - 1, 2, w, h - 2}, red);
        s->FillRect({left, h - 2, w, h - 1}, red);
    }
}

void TKeyFrameMark::KeyEvent(TKeyboardData& key)
{
    // Escape is tried before the base class sees the key, because the pressed mark has the focus
    // during a drag. Any other key left unhandled goes on to the timeline's shortcuts.
    if (key.Kind == kdKeyDown && key.Key == vkEscape && Line && Line->Timeline &&
        Line->Timeline->CancelMarkDrag()) {
        key.Handled = true;
        return;
    }
    TFrameControl::KeyEvent(key);
    if (!key.Handled && Line && Line->Timeline)
        Line->Timeline->HandleKey(key);
}

void TKeyFrameMark::MouseEvent(TMouseEx& mouse)
{
    TSlideTimeline* tl = Line ? Line->Timeline : nullptr;
    if (!tl) {
        TFrameControl::MouseEvent(mouse);
        return;
    }
    // Focusing an object in the tree can rebuild the lines and free this mark or its line, so both
    // are held until the event is finished.
    auto keep = TRef<TKeyFrameMark>::Share(this);
    auto keepLine = TRef<TObjectLine>::Share(Line);
    // For the whole event the cursor's moves must neither reselect marks, which the code below
    // does itself, nor write to the mirrored slide on each drag step. TRelease undoes both on
    // every way out.
    ++tl->UpdateLock;
    tl->SuppressStore = true;
    struct TRelease {
        TSlideTimeline* T;
        ~TRelease()
        {
            T->SuppressStore = false;
            --T->UpdateLock;
        }
    } release{tl};
    const bool ctrl = (mouse.Shift & ssCtrl) != 0, shift = (mouse.Shift & ssShift) != 0;
    const bool leftHeld = (mouse.Shift & ssLeft) != 0;
    // A click does store the cursor in the mirror, unlike a drag step, so the suppression is
    // lifted for this move. The line is focused before the cursor is set to the mark's time.
    auto moveCursorHere = [&] {
        tl->SuppressStore = false;
        Line->SelectInTree();
        tl->SetCursorTime(Time());
        tl->SuppressStore = true;
    };
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        // A second press while a drag runs ends it without committing.
        if (tl->PressedMark && tl->PressedMark->Dragging)
            tl->EndDrag(tl->PressedMark, false);
        tl->PressedMark = this;
        // ClickMode is what the release will do: 0 nothing, 1 deselect this mark, 2 select it
        // alone. Changes to an already selected mark wait for the release, so a group of selected
        // marks can be dragged by any of them.
        ClickMode = 0;
        if (shift) {
            tl->SuppressStore = false;
            // Read before the line is focused and the cursor moved, since the anchor consists of
            // exactly those two. Clearing Target below means that a Shift press cannot start a
            // drag.
            const TPoint anchor = tl->GetCursorAnchor();
            Line->SelectInTree();
            tl->SetCursorTime(Time());
            tl->SelectRange(anchor, {Line->Index, int32_t(TimelineRoundMs(Time()))}, ctrl);
            Target = nullptr;
            tl->SuppressStore = true;
        } else {
            if (ctrl)
                ClickMode = 1;
            if (ClickMode == 0) {
                if (!Selected)
                    tl->SelectOnlyMark(this);
                else
                    ClickMode = 2;
            } else if (!Selected) {
                Line->SetMarkSelected(this, true);
                ClickMode = 0;
            }
            tl->CommitSelection(true);
            // Prefers the object with the same GUID in the view's slide, so that DragTo can keep
            // that copy's keyframes sorted as well; without one the line's own object is used.
            Target = Line->Props;
            if (tl->SlideView && Line->Props)
                if (TKovSlide* slide = tl->SlideView->GetSlide(); slide && slide->Props)
                    if (TKovObjectProps* p = slide->Props->FindInTree(Line->Props->GUID))
                        Target = p;
            PressX = mouse.ScreenPos.X;
            // The distance from the pointer to the mark's centre. A mark 9 wide pressed at 1 gives
            // 3, which is added to the pointer during the drag so that the mark does not jump
            // under it.
            GrabOffset = Width() / 2 - mouse.Pos.X;
            SetFocus();  // Escape cancels the drag
            moveCursorHere();
        }
        Dragging = false;
        // The largest int is the agreed value for no position: Snap then finds no point and only
        // clears a highlight left from before.
        int32_t far = 2147483647;
        double t = 0;
        tl->Snap(far, t);
    } else if (mouse.Kind == fkDown && mouse.Button == fbRight) {
        // A right press during a drag cancels it and puts the times back.
        if (tl->PressedMark && tl->PressedMark->Dragging) {
            tl->EndDrag(tl->PressedMark, false);
        } else {
            if (!Selected) {
                tl->SelectOnlyMark(this);
                tl->CommitSelection(true);
            }
            moveCursorHere();
        }
    } else if (mouse.Kind == fkUp && mouse.Button == fbLeft) {
        // Cleared first, so that nothing called below still finds a pressed mark. Starting a drag
        // has set ClickMode to 0, so a drag ends in the last branch and never as a click.
        tl->PressedMark = nullptr;
        if (ClickMode == 1) {
            Line->SetMarkSelected(this, false);
            tl->CommitSelection(true);
        } else if (ClickMode == 2) {
            tl->SelectOnlyMark(this);
            tl->CommitSelection(true);
        } else if (Dragging) {
            tl->EndDrag(this, true);
        }
        ClickMode = 0;
    } else if (mouse.Kind == fkUp && mouse.Button == fbRight) {
        tl->PressedMark = nullptr;
        tl->PopupMenuAt(mouse.ScreenPos);
    } else if (mouse.Kind == fkMove && leftHeld && Target && tl->PressedMark == this) {
        // A move within the snap distance is still a click (Ctrl still toggles on release).
        if (!Dragging && std::abs(mouse.ScreenPos.X - PressX) > tl->SnapDistance) {
            ClickMode = 0;
            // DragStart must be noted before the first DragTo, because the shift of all dragged
            // marks is measured from it. PrepareSnap is called once, while all marks are still at
            // their old times.
            DragStart = Time();
            tl->PrepareSnap(this);
            Dragging = true;
        }
        if (Dragging) {
            // The pixel is worked out from the rounded time so that Snap compares a pixel with the
            // time that belongs to it. Snap may replace both x and t.
            double t = TimelineRoundMs(tl->XToTime(mouse.ScreenPos.X + GrabOffset, true));
            int32_t x = tl->TimeToX(t);
            tl->Snap(x, t);
            SetPosition(x - Width() / 2, GetPosition().Y);
            tl->DragTo(this, t);
        }
    } else if (mouse.Kind == fkMove && !leftHeld) {
        tl->PressedMark = nullptr;
    }
    TFrameControl::MouseEvent(mouse);
}

// ---- object lines: marks and their selection

void TObjectLine::SyncMarks(bool reset)
{
    // Fits the number of marks to the object's keyframes; types that have none get none. Marks are
    // reused by position, so after this call mark i shows keyframe i.
    const int32_t n = Props && !TypeHasNoKeyFrames(Props->Type) ? Props->KeyFrames.Count() : 0;
    bool changed = reset || int32_t(ShownFrames.size()) != n;
    while (int32_t(Marks.size()) > n) {
        TKeyFrameMark* m = Marks.back();
        // Taken out of the list before it is freed, so that no loop over Marks can meet it.
        // Deselecting it first marks the line's and the timeline's selection as stale.
        Marks.pop_back();
        if (m->Selected)
            SetMarkSelected(m, false);
        Free(m);
    }
    while (int32_t(Marks.size()) < n) {
        auto* m = HandToParent(new TKeyFrameMark(CreateChildFrame(), this), u"Mark");
        Marks.push_back(m);
    }
    ShownFrames.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        TKovKeyFrame* k = Props->KeyFrames.Get(i);
        if (ShownFrames[size_t(i)] != k)
            changed = true;
        ShownFrames[size_t(i)] = k;
        Marks[size_t(i)]->Index = i;
        Marks[size_t(i)]->KeyFrame = k;
    }
    PlaceMarks();
    // If any position now shows another keyframe, the old selection says nothing about the new
    // ones and is dropped.
    if (changed)
        SelectOnly(nullptr);
}

void TObjectLine::RebindSorted()
{
    if (!Props)
        return;
    // The selection is remembered by keyframe, not by mark. If a selected keyframe at 1000 is
    // moved past an unselected one at 2000, mark 0 now shows the other keyframe and loses the
    // selection, while mark 1 shows the moved one and gets it.
    std::vector<TKovKeyFrame*> selected;
    for (const TKeyFrameMark* m : Marks)
        if (m->Selected)
            selected.push_back(m->KeyFrame);
    const int32_t n = std::min(int32_t(Marks.size()), Props->KeyFrames.Count());
    ShownFrames.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        TKeyFrameMark* m = Marks[size_t(i)];
        m->KeyFrame = Props->KeyFrames.Get(i);
        ShownFrames[size_t(i)] = m->KeyFrame;
        const bool on = std::find(selected.begin(), selected.end(), m->KeyFrame) != selected.end();
        if (m->Selected != on) {
            m->Selected = on;
            m->Invalidate();
        }
    }
    // The stored selection consists of indices, and these change with the order even when the same
    // keyframes remain selected.
    SelectionDirty = true;
    if (Timeline)
        Timeline->SelectionDirty = true;
    PlaceMarks();
}

void TObjectLine::PlaceMarks()
{
    for (size_t i = 0; i < Marks.size(); ++i) {
        TKeyFrameMark* m = Marks[i];
        m->Place();
        // Another mark at the same pixel and millisecond: both show red.
        bool overlap = false;
        for (size_t j = 0; j < Marks.size() && !overlap; ++j)
            overlap = j != i && Marks[j]->GetPosition().X == m->GetPosition().X &&
                      TimelineRoundMs(Marks[j]->Time()) == TimelineRoundMs(m->Time());
        if (overlap != m->Overlap) {
            m->Overlap = overlap;
            m->Invalidate();
        }
    }
}

// The line's flag means its text has to be built again, the timeline's that the collected
// keyframes are out of date. Setting both here lets callers select marks without thinking of
// either.
void TObjectLine::SetMarkSelected(TKeyFrameMark* mark, bool on)
{
    if (!mark || mark->Selected == on)
        return;
    mark->Selected = on;
    SelectionDirty = true;
    if (Timeline)
        Timeline->SelectionDirty = true;
    mark->Invalidate();
}

void TObjectLine::SelectOnly(TKeyFrameMark* mark)
{
    // Skipped if the cached text is valid and empty and no mark is wanted, as nothing can be
    // selected then. This keeps clearing many lines cheap.
    if (SelectionDirty || !SelectionText.empty() || mark)
        for (TKeyFrameMark* m : Marks)
            SetMarkSelected(m, m == mark);
    if (SelectedMarkCount() == 0) {
        // The timeline is marked stale only if the text held something, so that CommitSelection
        // writes the now empty selection to the object.
        if (!SelectionText.empty() && Timeline)
            Timeline->SelectionDirty = true;
        SelectionText.clear();
        SelectionDirty = false;
    }
}

int32_t TObjectLine::SelectedMarkCount() const
{
    int32_t n = 0;
    for (const TKeyFrameMark* m : Marks)
        n += m->Selected ? 1 : 0;
    return n;
}

// Before the first mark the first is taken and after the last the last. For marks at 1000 and
// 3000, time 200 selects the first, 4000 the second and 2000 neither.
void TObjectLine::SelectAtTime(double t)
{
    TKeyFrameMark* hit = nullptr;
    const size_t n = Marks.size();
    for (size_t i = 0; i < n && !hit; ++i) {
        TKeyFrameMark* m = Marks[i];
        if (std::fabs(m->Time() - t) <= 0.0001 || (i == 0 && t < m->Time()) ||
            (i == n - 1 && t > m->Time()))
            hit = m;
    }
    for (TKeyFrameMark* m : Marks)
        SetMarkSelected(m, m == hit);
}

int32_t TObjectLine::IndexOfTime(double t, int32_t group) const
{
    const double r = TimelineRoundMs(t);
    // A negative group means any keyframe, with an exact match only. The search runs from the end,
    // so of several marks at one millisecond the last is found.
    if (group < 0) {
        for (int32_t i = int32_t(Marks.size()) - 1; i >= 0; --i)
            if (TimelineRoundMs(Marks[size_t(i)]->Time()) == r)
                return i;
        return -1;
    }
    // With a group the rules are those of KeyFrameAtTime: only keyframes holding the group count,
    // and times outside their span give the nearest end.
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < int32_t(Marks.size()); ++i) {
        const TKovKeyFrame* k = Marks[size_t(i)]->KeyFrame;
        if (!k || !k->KeysGroup(group))
            continue;
        if (TimelineRoundMs(k->Time) == r)
            return i;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return -1;
    if (r < TimelineRoundMs(Marks[size_t(first)]->Time()))
        return first;
    if (r > TimelineRoundMs(Marks[size_t(last)]->Time()))
        return last;
    return -1;
}

TKeyFrameMark* TObjectLine::MarkAtTime(double t, int32_t group) const
{
    const int32_t i = IndexOfTime(t, group);
    return i >= 0 ? Marks[size_t(i)] : nullptr;
}

std::vector<int32_t> ParseSelFrames(const UnicodeString& text, int32_t count)
{
    std::vector<int32_t> picked;
    int32_t prev = -1;
    size_t start = 0;
    const std::u16string_view all(text.data(), text.size());
    while (start <= all.size() && !all.empty()) {
        size_t end = all.find(u',', start);
        if (end == std::u16string_view::npos)
            end = all.size();
        const int32_t v = StrToIntDef(Trim(UnicodeString(all.substr(start, end - start))), -1);
        // Accepts only indices that rise and lie below count. With count 5, "0,2,2,1,5" gives 0
        // and 2. Text that is no number becomes -1 and fails too, since prev begins at -1.
        // LoadSelection depends on the rising order.
        if (v > prev && v < count) {
            picked.push_back(v);
            prev = v;
        }
        start = end + 1;
    }
    return picked;
}

void TObjectLine::LoadSelection(bool reset)
{
    // The marks must match the keyframes first, because the stored indices are checked against
    // their number.
    SyncMarks(reset);
    UnicodeString text;
    if (Props)
        Props->GetSelFrames(text);
    SelectionText = text;
    int32_t next = 0;  // marks below next are settled
    for (int32_t v : ParseSelFrames(text, int32_t(Marks.size()))) {
        for (int32_t i = next; i < v; ++i)
            SetMarkSelected(Marks[size_t(i)], false);
        SetMarkSelected(Marks[size_t(v)], true);
        next = v + 1;
    }
    for (int32_t i = next; i < int32_t(Marks.size()); ++i)
        SetMarkSelected(Marks[size_t(i)], false);
    // Builds the cached text anew from the marks, so that entries dropped in parsing are gone from
    // it. The object's own text is not written here; CommitSelection does that when the two
    // differ.
    SelectionDirty = true;
    GetSelectionText();
}

UnicodeString TObjectLine::GetSelectionText()
{
    if (!SelectionDirty)
        return SelectionText;
    UnicodeString s;
    for (const TKeyFrameMark* m : Marks)
        if (m->Selected) {
            if (!s.empty())
                s += u",";
            // Uses the keyframe's own index where there is one, because that is what the stored
            // selection refers to.
            s += IntToStr(m->KeyFrame ? m->KeyFrame->Index : m->Index);
        }
    SelectionText = s;
    SelectionDirty = false;
    return s;
}

void TObjectLine::SelectInTree()
{
    // Only asks the tree for the focus. SelectedLine itself is set by Rebuild, so it may still
    // name the old line when this returns.
    if (!Timeline || !Timeline->ObjectsTree || Timeline->SelectedLine == this || Guid.IsEmpty())
        return;
    Timeline->ObjectsTree->FocusObject(Guid);
}

// ---- the keyframe selection of the timeline

void TSlideTimeline::SelectOnlyMark(TKeyFrameMark* mark)
{
    for (TObjectLine* l : Lines)
        l->SelectOnly(mark && mark->Line == l ? mark : nullptr);
}

void TSlideTimeline::CommitSelection(bool mirror)
{
    if (SelectionDirty) {
        // With mirror set, the selection is also copied to the object of the same GUID in the
        // editor's root. Callers that commit a change right afterwards pass false.
        TKovObjectProps* saved = mirror && EditorSource ? EditorSource->GetRootProps() : nullptr;
        for (TObjectLine* l : Lines) {
            if (!l->Props)
                continue;
            const UnicodeString text = l->GetSelectionText();
            UnicodeString stored;
            l->Props->GetSelFrames(stored);
            if (text != stored)
                l->Props->SetSelFrames(text);
            if (saved)
                if (TKovObjectProps* p = saved->FindInTree(l->Props->GUID); p && p != l->Props)
                    p->SetSelFrames(text);
        }
    }
    // SelectionDirty is not cleared above: this call collects the keyframes and clears it, or
    // leaves it raised while the property list is locked.
    SyncPropList(false);
}

void TSlideTimeline::CollectSelectedKeyFrames()
{
    if (!SelectionDirty)
        return;
    SelectedKeyFrames.clear();
    for (TObjectLine* l : Lines) {
        // Called for its side effect of refreshing the line's cached text. The lines are walked in
        // order, so the collected keyframes run by row and then by mark.
        l->GetSelectionText();
        for (TKeyFrameMark* m : l->Marks)
            if (m->Selected && m->KeyFrame)
                SelectedKeyFrames.push_back(m->KeyFrame);
    }
    SelectedCount = int32_t(SelectedKeyFrames.size());
    KeyFramesChanged = true;
    SelectionDirty = false;
}

TPoint TSlideTimeline::GetCursorAnchor() const
{
    const TObjectLine* l = GetSelectedLine();
    if (!l)
        return {-1, 0};
    // X is the row and Y the cursor in milliseconds; a row of -1 means there is no anchor and
    // SelectRange does nothing. The clamp keeps the time within int32_t.
    return {l->Index, int32_t(std::clamp(TimelineRoundMs(CursorTime), -2e9, 2e9))};
}

void TSlideTimeline::SelectRange(TPoint a, TPoint b, bool add)
{
    if (a.X < 0 || b.X < 0)
        return;
    // The points are swapped as a whole to put the times in order, and the rows are ordered
    // separately below. A range from row 3 at 500 to row 1 at 2000 covers rows 1 to 3 between 500
    // and 2000, ends included.
    if (b.Y < a.Y)
        std::swap(a, b);
    const int32_t first = std::min(a.X, b.X), last = std::max(a.X, b.X);
    for (int32_t i = 0; i < int32_t(Lines.size()); ++i) {
        TObjectLine* l = Lines[size_t(i)];
        if (i < first || i > last) {
            if (!add)
                l->SelectOnly(nullptr);
            continue;
        }
        for (TKeyFrameMark* m : l->Marks) {
            const double r = TimelineRoundMs(m->Time());
            const bool in = r >= a.Y && r <= b.Y;
            // With add set, marks outside the range keep their state instead of being deselected.
            if (in || !add)
                l->SetMarkSelected(m, in);
        }
    }
    CommitSelection(true);
}

// ---- dragging marks

void TSlideTimeline::PrepareSnap(TKeyFrameMark* mark)
{
    // Prepares a drag: snap points are the slide's start and end, the limits of its effects, and
    // the unselected marks of other lines in view. The other selected marks move along, so they
    // are listed in DraggedMarks with their starting times and offer no snap point.
    SnapHighlightIndex = -1;
    SnapPoints.clear();
    DraggedMarks.clear();
    TKovSlideTimes times;
    if (EditorSource) {
        EditorSource->GetSlideTiming(times, SlideIndex);
    } else if (SlideProps) {
        times.Duration = SlideProps->Duration;
        times.InEffect = SlideProps->InEffect;
        times.OutEffect = SlideProps->OutEffect;
    }
    for (const double t : {0.0, double(times.InEffect), double(times.Duration - times.OutEffect),
                           double(times.Duration)})
        SnapPoints.push_back({0, t, {}});
    for (int32_t i = 0; i < int32_t(Lines.size()); ++i) {
        TObjectLine* l = Lines[size_t(i)];
        const bool inView = i >= FirstVisible && i <= LastVisible;
        for (TKeyFrameMark* m : l->Marks) {
            if (m == mark)
                continue;
            if (m->Selected) {
                m->DragStart = m->Time();
                DraggedMarks.push_back(m);
            } else if (inView && l != mark->Line && m->KeyFrame) {
                SnapPoints.push_back({0, m->Time(), {m}});
            }
        }
    }
    // Sorting by time brings points of equal time together, so comparing each with the last one
    // kept is enough to merge them.
    std::stable_sort(SnapPoints.begin(), SnapPoints.end(),
                     [](const TSnapPoint& a, const TSnapPoint& b) { return a.Time < b.Time; });
    std::vector<TSnapPoint> kept;
    for (TSnapPoint& p : SnapPoints) {
        // Points at the same millisecond become one, and their marks are joined so that all of
        // them light up on a snap. A point first added by the slide itself has no marks and takes
        // over none.
        if (!kept.empty() && TimelineRoundMs(p.Time) <= TimelineRoundMs(kept.back().Time)) {
            if (!kept.back().Marks.empty())
                kept.back().Marks.insert(kept.back().Marks.end(), p.Marks.begin(), p.Marks.end());
            continue;
        }
        kept.push_back(std::move(p));
    }
    for (TSnapPoint& p : kept)
        p.X = TimeToX(p.Time);
    // Runs of three or more points on one pixel keep their first and last.
    SnapPoints.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool inner = i > 0 && i + 1 < kept.size() && kept[i - 1].X == kept[i].X &&
                           kept[i + 1].X == kept[i].X;
        if (!inner)
            SnapPoints.push_back(std::move(kept[i]));
    }
}

// Replaces x and t by those of the nearest snap point within SnapDistance pixels, and leaves them
// alone if there is none. The point's exact time is taken, so a snapped mark lands on it and not
// on the time its pixel would give.
void TSlideTimeline::Snap(int32_t& x, double& t)
{
    int32_t winner = -1;
    if (x != 2147483647) {
        // The time at the middle of pixel x. Several points may lie within reach when the scale is
        // small, and the one closest in time wins. The difference is taken in 64 bits so that a
        // far-off x cannot overflow.
        const double m = (XToTime(x - 1, false) + XToTime(x + 1, false)) / 2;
        double best = 0;
        for (int32_t i = 0; i < int32_t(SnapPoints.size()); ++i) {
            const TSnapPoint& p = SnapPoints[size_t(i)];
            if (std::abs(int64_t(p.X) - x) > SnapDistance)
                continue;
            const double d = std::fabs(p.Time - m);
            if (winner < 0 || d < best) {
                winner = i;
                best = d;
            }
        }
    }
    // Marks are repainted only when the winner changes, so moving along one snap point costs
    // nothing.
    if (winner != SnapHighlightIndex) {
        if (SnapHighlightIndex >= 0 && SnapHighlightIndex < int32_t(SnapPoints.size()))
            for (TKeyFrameMark* m : SnapPoints[size_t(SnapHighlightIndex)].Marks)
                m->SetSnapHighlight(false);
        if (winner >= 0)
            for (TKeyFrameMark* m : SnapPoints[size_t(winner)].Marks)
                m->SetSnapHighlight(true);
        SnapHighlightIndex = winner;
    }
    if (winner >= 0) {
        x = SnapPoints[size_t(winner)].X;
        t = SnapPoints[size_t(winner)].Time;
    }
}

namespace {
// Sorts props' keyframes by time, leaving the list's changed state as it was.
void SortKeepingChanged(TKovObjectProps* props)
{
    if (!props)
        return;
    // A preview during a drag must not look like an edit: CommitKeyFrameOrder and the saving of
    // times go by this flag.
    const bool changed = props->KeyFrames.IsChanged();
    props->SortKeyFrames();
    if (!changed)
        props->KeyFrames.MarkChanged(false);
}
}  // namespace

void TSlideTimeline::DragTo(TKeyFrameMark* mark, double t)
{
    // The shift is measured from the drag's start and applied to each mark's own DragStart, so
    // steps do not add up rounding errors. A mark dragged from 1000 to 1300 takes another selected
    // one from 2000 to 2300.
    const double delta = t - mark->DragStart;
    TObjectLine* prev = nullptr;
    // DraggedMarks is filled line by line, so a change of line means the previous one is complete
    // and can be sorted once. The pressed mark's own line is left out and handled at the end, when
    // its keyframe has its new time.
    auto finishLine = [&](TObjectLine* l) {
        if (!l || l == mark->Line)
            return;
        SortKeepingChanged(l->Props);
        l->PlaceMarks();
        l->Invalidate();  // the visible interval follows the keyframes
    };
    for (TKeyFrameMark* r : DraggedMarks) {
        if (r->Line != prev) {
            finishLine(prev);
            prev = r->Line;
        }
        if (r->KeyFrame) {
            const bool changed = r->Line->Props && r->Line->Props->KeyFrames.IsChanged();
            r->KeyFrame->SetTime(r->DragStart + delta);
            if (r->Line->Props && !changed)
                r->Line->Props->KeyFrames.MarkChanged(false);
        }
        r->SetPosition(TimeToX(r->DragStart + delta) - r->Width() / 2, r->GetPosition().Y);
    }
    finishLine(prev);
    if (mark->KeyFrame)
        mark->KeyFrame->SetTime(t);
    if (mark->Target) {
        SortKeepingChanged(mark->Target);
        // When Target is the view's copy, the line's own keyframes need sorting as well.
        if (mark->Target != mark->Line->Props)
            SortKeepingChanged(mark->Line->Props);
    }
    // The cursor follows the dragged mark, which also brings the view to that time.
    SetCursorTime(t);
    mark->Line->PlaceMarks();
    mark->Line->Invalidate();
    RefreshPropList();
}

void TSlideTimeline::EndDrag(TKeyFrameMark* mark, bool commit)
{
    // Target is cleared at the end, so a second call for the same drag does nothing. Presses
    // without a Target, such as Shift presses, return here too.
    if (!mark || !mark->Target)
        return;
    auto keep = TRef<TKeyFrameMark>::Share(mark);
    const bool wasDragging = mark->Dragging;
    mark->Dragging = false;
    int32_t far = 2147483647;
    double t = 0;
    Snap(far, t);
    if (commit) {
        CommitKeyFrameOrder();
        CommitChange();
    } else if (wasDragging) {
        // Put the times back here too: without an editor source nothing reloads them.
        for (TKeyFrameMark* r : DraggedMarks)
            if (r->KeyFrame)
                r->KeyFrame->SetTime(r->DragStart);
        if (mark->KeyFrame)
            mark->KeyFrame->SetTime(mark->DragStart);
        for (TObjectLine* l : Lines) {
            SortKeepingChanged(l->Props);
            l->PlaceMarks();
        }
        // The view's copy is not among the lines' objects, so the loop above did not sort it.
        if (mark->Target && mark->Line && mark->Target != mark->Line->Props)
            SortKeepingChanged(mark->Target);
        RevertChange();
    }
    DraggedMarks.clear();
    mark->Target = nullptr;
}

void TSlideTimeline::CommitKeyFrameOrder()
{
    for (TObjectLine* l : Lines) {
        // Only lines with a selection can have been moved by a drag; the others are skipped. A
        // raised dirty flag counts as a possible selection.
        if (l->Marks.empty() || !l->Props || (!l->SelectionDirty && l->SelectionText.empty()))
            continue;
        for (size_t i = 1; i < l->Marks.size(); ++i)
            if (l->Marks[i]->Time() < l->Marks[i - 1]->Time()) {
                l->Props->KeyFramesChanged(true);
                l->RebindSorted();
                l->Props->SetSelFrames(l->GetSelectionText());
                break;
            }
        if (l->SelectedMarkCount() > 0 && !l->Props->KeyFrames.IsChanged())
            l->Props->KeyFrames.MarkChanged(true);
    }
    // If the slide's times were adjusted, SyncSlideTimes has already had them saved through the
    // slide. Otherwise the times of the selected keyframes are saved one by one.
    if (!SyncSlideTimes())
        for (TObjectLine* l : Lines)
            if (l->Props && l->Props->KeyFrames.IsChanged())
                for (TKeyFrameMark* m : l->Marks)
                    if (m->Selected && m->KeyFrame)
                        m->KeyFrame->SaveTime();
}

bool TSlideTimeline::SyncSlideTimes()
{
    if (!EditorSource)
        return false;
    const bool changed = EditorSource->UpdateScaleTimes(SlideIndex);
    if (changed && SlideProps)
        SlideProps->SaveTimes(true, false);
    return changed;
}

// True whenever a mark is pressed, even if it has not been dragged yet, so Escape is used up by
// the press. PressedMark is cleared before EndDrag runs.
bool TSlideTimeline::CancelMarkDrag()
{
    if (!PressedMark)
        return false;
    TKeyFrameMark* m = PressedMark;
    PressedMark = nullptr;
    EndDrag(m, false);
    return true;
}

void TSlideTimeline::CommitChange()
{
    if (EditorSource)
        EditorSource->CommitChange(0);
}

void TSlideTimeline::RevertChange()
{
    if (EditorSource)
        EditorSource->RevertChanges();
}

void TSlideTimeline::KeyEvent(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && key.Key == vkEscape && CancelMarkDrag()) {
        key.Handled = true;
        return;
    }
    TFrameControl::KeyEvent(key);
    if (!key.Handled)
        HandleKey(key);
}

// ---- keyframe commands

bool TSlideTimeline::ExecuteCommand(bool execute, int32_t id)
{
    // Serves two kinds of calls. Without execute it only tells whether the command is available,
    // which the menu needs; with execute it checks the same conditions again, because shortcuts
    // and buttons come here without asking first.
    const bool hasDuration = SlideProps && GetSlideDuration() > 0;
    bool enabled = false;
    switch (id) {
    case 150: enabled = hasDuration; break;
    case 152: {
        CollectSelectedKeyFrames();
        // Cloning needs exactly one selected keyframe as its model.
        enabled = !Playing && hasDuration && SelectedKeyFrames.size() == 1;
        break;
    }
    case 151:
        // One line with a selected mark and at least two marks is enough, since an object's only
        // keyframe cannot be deleted.
        for (const TObjectLine* l : Lines)
            if (l->Marks.size() >= 2 && l->SelectedMarkCount() > 0)
                enabled = !Playing;
        break;
    case 156: enabled = Lines.size() >= 2; break;
    case 153: enabled = hasDuration; break;
    case 206: enabled = hasDuration; break;
    case 154:
    case 155: enabled = true; break;
    default: return false;
    }
    if (!execute)
        return enabled;
    switch (id) {
    case 150:
        // The result stays enabled while playing or with no lines, though nothing is added then.
        if (enabled && !Playing && !Lines.empty())
            AddKeyFrame(false);
        return enabled;
    case 152: return enabled && AddKeyFrame(true);
    case 151: return !Playing && DeleteSelectedKeyFrames();
    case 156:
        if (enabled)
            SelectVerticalLine();
        return enabled;
    case 153:
        if (enabled) {
            if (OnShiftDialog)
                OnShiftDialog();
            else
                ShowShiftDialog(FormServicesOf(this));
        }
        return enabled;
    case 206:
        if (enabled) {
            if (Playing)
                Stop();
            else
                SetPlaying(true);
        }
        return enabled;
    default: StepKeyFrame(id == 154 ? -1 : 1, 0); return true;
    }
}

void TSlideTimeline::BuildMenu()
{
    if (!Menu) {
        auto helper = New<qxKovObjectEditorControls::TMenuHelper>(this, true);
        Menu = helper.Get();  // the timeline's tag keeps it
        Menu->CallbackData = this;
        // The menu keeps the timeline as a plain pointer, so the callback holds a reference while
        // a command runs.
        Menu->Callback = [](void* data, bool execute, int32_t id, uint8_t&) {
            auto* timeline = static_cast<TSlideTimeline*>(data);
            auto keep = TRef<TSlideTimeline>::Share(timeline);
            return timeline->ExecuteCommand(execute, id);
        };
    } else {
        Menu->Menu->Clear();
    }
    struct TItem {
        int32_t Id;
        const char16_t* Keys;
    };
    // A null Keys marks a separator, while an empty text is a command without a shortcut. These
    // texts are only shown; the keys themselves are handled in HandleKey, and the two have to be
    // kept in step.
    static constexpr TItem kItems[] = {{150, u"Ins"},    {152, u"Alt+Ins"}, {151, u"Ctrl+Del"},
                                       {0, nullptr},     {156, u""},        {153, u"Ctrl+E"},
                                       {206, u"Ctrl+P"}};
    for (const TItem& item : kItems) {
        if (!item.Keys) {
            Menu->AddSeparator();
            continue;
        }
        Menu->AddCommand(CommandText(item.Id, kcmdMenu, false), item.Id);
        Menu->SetShortcutText(item.Keys);
    }
}

bool TSlideTimeline::PopupMenuAt(TPoint at)
{
    if (!Menu)
        return false;
    Menu->FormServices = FormServicesOf(this);
    auto keep = TRef<TSlideTimeline>::Share(this);
    return Menu->Popup(at, true);
}

bool TSlideTimeline::AddKeyFrame(bool clone)
{
    TObjectLine* line = GetSelectedLine();
    if (!line || !line->Props || line->Props->Type == kotAudio ||
        TypeHasNoKeyFrames(line->Props->Type))
        return false;
    return AddKeyFrameAt(line, CursorTime, clone);
}

bool TSlideTimeline::AddKeyFrameAt(TObjectLine* line, double t, bool clone)
{
    if (!line || !line->Props || !SlideProps || !std::isfinite(t))
        return false;
    TKovKeyFrame* templ = nullptr;
    if (clone) {
        CollectSelectedKeyFrames();
        if (SelectedKeyFrames.size() != 1)
            return false;
        templ = SelectedKeyFrames[0];
    }
    // A new keyframe goes to the cursor unless a mark is there already. On the last mark it goes
    // to the slide's end: marks at 0 and 1000 in a slide of 5000 give 5000. On an earlier mark it
    // goes halfway to the next, here 500.
    double b = TimelineRoundMs(t);
    const int32_t i = line->IndexOfTime(t, -1);
    const int32_t n = int32_t(line->Marks.size());
    if (i >= 0) {
        const double here = TimelineRoundMs(line->Marks[size_t(i)]->Time());
        if (i == n - 1) {
            const double d = GetSlideDuration();
            if (d > here)
                b = d;
            else if (i > 0)
                b = std::trunc((here + TimelineRoundMs(line->Marks[size_t(i - 1)]->Time())) / 2);
            else
                b = 0;
        } else {
            b = std::trunc((here + TimelineRoundMs(line->Marks[size_t(i + 1)]->Time())) / 2);
        }
    }
    if (clone) {
        // The time that 32 scaled pixels cover. A clone is placed no further than this from the
        // cursor: at 0.1 pixels per millisecond, 32 pixels are 320 ms, so a copy made at 1000 and
        // meant for 5000 lands at 1320.
        const double g = TimelineRoundMs(XToTime(TimeToX(0) + ScaleX(32), false));
        if (std::fabs(t - b) > g)
            b = b > t ? TimelineRoundMs(t) + g : TimelineRoundMs(t) - g;
    }
    SlideProps->CalcAtTime(b, true);
    TKovKeyFrame* k = line->Props->AddKeyFrame(b, templ);
    if (!k)
        return false;
    // The model's child objects are copied as clones, so the two keyframes do not share any.
    if (templ && templ->Node && k->Node)
        for (int32_t c = 0; c < templ->Node->Count(); ++c)
            if (auto* child = dynamic_cast<TIniObject*>(templ->Node->Items(c)))
                k->Node->Add(child->Clone());
    line->Props->KeyFramesChanged(false);
    // The new keyframe alone is selected.
    line->SyncMarks(true);
    for (TKeyFrameMark* m : line->Marks)
        if (m->KeyFrame == k)
            SelectOnlyMark(m);
    CommitSelection(false);
    // The order matters: the selection and the slide's times must be in place before the change is
    // committed, and the cursor moves to the new keyframe only afterwards.
    SyncSlideTimes();
    CommitChange();
    SetCursorTime(b);
    Invalidate();
    return true;
}

bool TSlideTimeline::DeleteSelectedKeyFrames()
{
    CollectSelectedKeyFrames();
    int32_t left = SelectedCount;
    std::vector<TIniObject*> blocks;
    bool deleted = false;
    for (TObjectLine* l : Lines) {
        if (left <= 0)
            break;
        if (!l->Props)
            continue;
        bool lost = false, unselectedAfter = false;
        // Runs from the last mark to the first, so the index tests below still hold after a
        // deletion.
        for (int32_t i = int32_t(l->Marks.size()) - 1; i >= 0 && left > 0; --i) {
            TKeyFrameMark* m = l->Marks[size_t(i)];
            if (!m->Selected) {
                unselectedAfter = true;
                continue;
            }
            --left;
            // Each object keeps at least one keyframe. The first mark goes only if an unselected
            // one after it stays: with all three marks selected, 2 and 1 are deleted and 0
            // remains, but with only 0 selected it is deleted.
            if ((i > 0 || unselectedAfter) && m->KeyFrame && l->Props->KeyFrames.Count() > 1) {
                if (TIniObject* block = m->KeyFrame->RemovableNode())
                    blocks.push_back(block);
                l->SetMarkSelected(m, false);
                TKovKeyFrame* k = m->KeyFrame;
                // The mark lets go of its keyframe before that is freed; until LoadSelection fits
                // the marks again it reports no time.
                m->KeyFrame = nullptr;
                Free(k);
                lost = true;
            }
        }
        if (lost) {
            deleted = true;
            // The blocks leave the object now; the keyframes that stay are renumbered.
            for (TIniObject* b : blocks)
                if (b->Parent() == l->Props->Node)
                    l->Props->Node->Extract(b->Index());
            // The indices have to be renumbered before the remaining selection is written as text,
            // and LoadSelection then reads that text back for the new set of marks.
            l->Props->RenumberKeyPoints();
            l->Props->KeyFramesChanged(false);
            const UnicodeString keep = [&] {
                UnicodeString s;
                for (const TKeyFrameMark* m : l->Marks)
                    if (m->Selected && m->KeyFrame)
                        s += (s.empty() ? u"" : u",") + IntToStr(m->KeyFrame->Index);
                return s;
            }();
            l->Props->SetSelFrames(keep);
            l->LoadSelection(true);
        }
    }
    CommitSelection(false);
    if (!deleted)
        return false;
    CommitChange();
    SetCursorTime(CursorTime);
    // The extracted blocks are held until the change has been committed and the cursor set, and
    // are freed only then.
    for (TIniObject* b : blocks)
        Free(b);
    Invalidate();
    return true;
}

bool TSlideTimeline::StepKeyFrame(int32_t dt, int32_t dline)
{
    TObjectLine* line = GetSelectedLine();
    if (!line)
        return false;
    const double before = CursorTime;
    double e = TimelineRoundMs(CursorTime);
    const int32_t n = int32_t(line->Marks.size());
    // Goes to the nearest mark strictly before the cursor, or to 0 if there is none. With marks at
    // 1000 and 3000, a step back from 2000 gives 1000 and from 1000 gives 0. A step forward
    // mirrors this: from 3000 in a slide of 5000 it gives 5000.
    if (dt < 0) {
        int32_t i = 0;
        while (i < n && TimelineRoundMs(line->Marks[size_t(i)]->Time()) < e)
            ++i;
        if (i > 0)
            e = TimelineRoundMs(line->Marks[size_t(i - 1)]->Time());
        else
            e = std::min(n > 0 ? line->Marks[0]->Time() : 0.0, 0.0);
    } else if (dt > 0) {
        int32_t i = 0;
        while (i < n && TimelineRoundMs(line->Marks[size_t(i)]->Time()) <= e)
            ++i;
        if (i < n)
            e = TimelineRoundMs(line->Marks[size_t(i)]->Time());
        else
            e = std::max(GetSlideDuration(), n > 0 ? line->Marks[size_t(n - 1)]->Time() : 0.0);
    }
    if (dline != 0 && !Lines.empty()) {
        // The row changes by one and stops at the first and last line. The time above was taken
        // from the old row's marks, and the result below speaks of the time alone, so a step
        // between rows returns false.
        const int32_t to = std::clamp(line->Index + (dline < 0 ? -1 : 1), 0,
                                      int32_t(Lines.size()) - 1);
        if (Lines[size_t(to)] != SelectedLine)
            Lines[size_t(to)]->SelectInTree();
    }
    SetCursorTime(e);
    return std::fabs(CursorTime - before) > 0.0001;
}

void TSlideTimeline::SelectVerticalLine()
{
    // Selects on each line the mark exactly at the cursor; lines without one lose their selection.
    for (TObjectLine* l : Lines)
        l->SelectOnly(l->MarkAtTime(CursorTime, -1));
    CommitSelection(true);
}

bool TSlideTimeline::HandleKey(TKeyboardData& key)
{
    if (key.Kind != kdKeyDown)
        return false;
    // The keyframe commands' shortcuts while the timeline has the keys.
    const TShiftState mods = key.Shift & kModifierBits;
    int32_t id = 0;
    if (key.Key == vkInsert && mods == 0)
        id = 150;
    else if (key.Key == vkInsert && mods == ssAlt)
        id = 152;
    else if (key.Key == vkDelete && mods == ssCtrl)
        id = 151;
    else if (key.Key == 'E' && mods == ssCtrl)
        id = 153;
    else if (key.Key == 'P' && mods == ssCtrl)
        id = 206;
    else if ((key.Key == vkLeft || key.Key == vkRight) && mods == ssCtrl)
        id = key.Key == vkLeft ? 154 : 155;
    if (id) {
        // The key counts as handled even if the command was not available at the moment, so it
        // does not go on to another control.
        ExecuteCommand(true, id);
        key.Handled = true;
        return true;
    }
    if (mods != 0)
        return false;
    switch (key.Key) {
    case vkLeft: StepKeyFrame(-1, 0); break;
    case vkRight: StepKeyFrame(1, 0); break;
    case vkUp: StepKeyFrame(0, -1); break;
    case vkDown: StepKeyFrame(0, 1); break;
    case vkDelete: DeleteSelectedKeyFrames(); break;
    default: return false;
    }
    key.Handled = true;
    return true;
}

void TSlideTimeline::ApplyShift(double delta, bool final, bool selectedOnly)
{
    if (!std::isfinite(delta))
        delta = 0;
    for (TObjectLine* l : Lines) {
        for (TKeyFrameMark* m : l->Marks) {
            // With selectedOnly the selected marks move; without it the unselected ones do, which
            // is all of them as FinishShift sets it only when something is selected.
            if (m->Selected != selectedOnly || !m->KeyFrame)
                continue;
            const double t = m->KeyFrame->Time + delta;
            // A preview moves just the drawn mark. The keyframe's time is written and saved only
            // on the final call, so a cancelled preview has nothing to undo in the data.
            m->SetPosition(TimeToX(t) - m->Width() / 2, m->GetPosition().Y);
            if (final) {
                m->KeyFrame->SetTime(t);
                m->KeyFrame->SaveTime();
            }
        }
        if (final && l->Props) {
            // A shift of some marks can change the order, so the keyframes are updated first and
            // the marks then bound to the new order.
            l->Props->KeyFramesChanged(true);
            l->RebindSorted();
        }
        l->Invalidate();
    }
    if (SlideView)
        SlideView->Invalidate();
}

bool TSlideTimeline::FinishShift(const UnicodeString& text, bool ok)
{
    CollectSelectedKeyFrames();
    const bool selectedOnly = SelectedCount > 0;
    bool valid = false;
    const int64_t v = ShiftTextValue(text, valid);
    if (!ok || !valid) {
        // Cancelled or unreadable input shifts by 0, which puts the marks back at their keyframes'
        // times; PlaceMarks then also works out the overlaps again.
        ApplyShift(0, false, selectedOnly);
        for (TObjectLine* l : Lines)
            l->PlaceMarks();
        return false;
    }
    // Limits the shift to a million milliseconds either way, about 17 minutes.
    const double d = std::clamp(double(v), -1e6, 1e6);
    ApplyShift(d, true, selectedOnly);
    CommitSelection(false);
    SyncSlideTimes();
    CommitChange();
    return true;
}


// ---- the undo steps of property-list edits

UnicodeString TSlideTimeline::KeyFramesKey(std::span<TKovKeyFrame* const> frames)
{
    // Builds a text such as "A.0:A.2" from each keyframe's object GUID and index. The same frames
    // in the same order give the same key, which is what lets repeated edits of one property be
    // merged. A null frame adds ".-1".
    UnicodeString s;
    for (const TKovKeyFrame* k : frames) {
        if (!s.empty())
            s += u":";
        if (k && k->Owner)
            s += k->Owner->GUID.ToUnicode();
        s += u"." + IntToStr(k ? k->Index : -1);
    }
    return s;
}

namespace {
// The keyframe of the saved tree that matches k (same object GUID, same index); nil without.
TKovKeyFrame* SavedKeyFrame(TKovObjectProps* savedRoot, const TKovKeyFrame* k)
{
    if (!savedRoot || !k || !k->Owner || !k->Node)
        return nullptr;
    // The root is compared first, and only if it is not the owner is the tree below it searched.
    TKovObjectProps* p = savedRoot->GUID.SameBytes(k->Owner->GUID)
                             ? savedRoot
                             : savedRoot->FindInTree(k->Owner->GUID);
    TKovKeyFrame* s = p ? p->KeyFrames.Get(k->Index) : nullptr;
    return s && s->Node ? s : nullptr;
}

// Returns the first child object whose "id" has this value, or null, also for a null block.
TIniObject* ChildWithId(TIniObject* block, const UnicodeString& id)
{
    if (!block)
        return nullptr;
    for (int32_t i = 0; i < block->Count(); ++i)
        if (auto* o = dynamic_cast<TIniObject*>(block->Items(i)))
            if (TIniItem::GetValue(TIniList::FindKey(o, u"id")) == id)
                return o;
    return nullptr;
}
}  // namespace

void TSlideTimeline::PropListChanged(int32_t kind, const UnicodeString& name,
                                     const UnicodeString& text,
                                     std::span<TKovKeyFrame* const> frames)
{
    if (kind == 4) {
        RevertChange();
        return;
    }
    // Without an editor source nothing can be committed, but a change of kind 0 still has to bring
    // the keyframes into order.
    if (!EditorSource) {
        if (kind == 0)
            CommitKeyFrameOrder();
        return;
    }
    if (kind == 1 && !name.empty()) {
        const UnicodeString key = name + u":" + KeyFramesKey(frames);
        if (EditorSource->CanMergeChange(key)) {
            TKovObjectProps* saved = EditorSource->GetRootProps();
            // All pairs are found before anything is copied. If one keyframe has no saved
            // counterpart the list is emptied and the edit is committed as a new keyed change, so
            // a merge never covers only some of the frames.
            std::vector<std::pair<TKovKeyFrame*, TKovKeyFrame*>> pairs;
            for (TKovKeyFrame* k : frames) {
                TKovKeyFrame* s = SavedKeyFrame(saved, k);
                if (!s) {
                    pairs.clear();
                    break;
                }
                pairs.push_back({k, s});
            }
            // A merged edit is copied into the saved keyframes and announced, without a keyed
            // commit of its own.
            if (!pairs.empty()) {
                for (auto& [k, s] : pairs)
                    s->Node->Assign(k->Node);
                EditorSource->NotifyChange(7);
                return;
            }
        }
        EditorSource->CommitKeyedChange(key, 7);
        return;
    }
    if (kind == 3 && !name.empty() && !text.empty()) {
        const UnicodeString key = name + u":" + text + u":" + KeyFramesKey(frames);
        // Works like the merge above, but copies just the child block whose id is text, and only
        // in the first frame. If either side lacks that block, the edit is committed under its key
        // instead.
        if (EditorSource->CanMergeChange(key) && !frames.empty()) {
            TIniObject* edited = frames[0] ? ChildWithId(frames[0]->Node, text) : nullptr;
            TKovKeyFrame* s = SavedKeyFrame(EditorSource->GetRootProps(), frames[0]);
            TIniObject* target = s ? ChildWithId(s->Node, text) : nullptr;
            if (edited && target) {
                target->Assign(edited);
                EditorSource->NotifyChange(0);
                return;
            }
        }
        EditorSource->CommitKeyedChange(key, 0);
        return;
    }
    // Changes that were not keyed end here. Kind 0 may have changed keyframe times, so the order
    // and the selection's indices are settled before the commit.
    if (kind == 0)
        CommitKeyFrameOrder();
    CommitChange();
}

// Creates the control in a new child frame and hands it to the parent, so the returned pointer is
// borrowed. The second control is not used. A null theme makes the timeline look one up from its
// styles.
TSlideTimeline* CreateSlideTimeline(TFrameControl* parent, TFrameControl*, bool waveformAllowed,
                                    TSlideTimeLineTheme* theme)
{
    return HandToParent(new TSlideTimeline(parent->CreateChildFrame(), waveformAllowed, theme),
                        u"SlideTimeline");
}

}  // namespace kov
