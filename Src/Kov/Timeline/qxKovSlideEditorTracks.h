// qxKovSlideEditorTracks - the audio strip under the object editor's slide timeline: one row
// per sound track with the waveform of every item that overlaps the edited slide, on the slide
// timeline's time scale, the parts before and after the slide shaded, a divider above that
// drags the strip's height and a scroll bar when the rows do not fit.
//
// It only shows; the object editor calls Rebuild after every change of the project's sound.
// Main thread only. The model and the waveform store are borrowed (set together, or neither)
// and must outlive the strip or be replaced; the rows are the strip's children.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qxKovMusicUtils.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TDivPanel;
class TFrameCaption;
class TFramePanel;
class TFrameScrollBar;
class TSlideEditorTrack;
class TSlideTrackList;
class TTrackList;
class TWaveFormData;
class TWaveFormStore;

// One item's waveform in a row.
class TSlideTrackWave : public TFrameControl {
public:
    TSlideTrackWave(TDrawFrame* frame, TSlideEditorTrack* row);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    // The waveform's change (event 1): ready, its row lays the wave out again and it repaints.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Listens to the data's changes (nil: none).
    void SetData(TRef<TWaveFormData> data);

    TSlideEditorTrack* Row;
    TTrackFile Item;  // a copy
    TRef<TWaveFormData> Data;  // set through SetData
    int32_t DrawOffset = -1;  // -1: draws nothing
};

class TSlideEditorTrack : public TFrameControl {
public:
    TSlideEditorTrack(TDrawFrame* frame, TSlideTrackList* list, int32_t index);
    void Paint(TDrawSurfaceEx* surface) override;
    // Caption and waves from track.
    void UpdateFrom(TTrackFileList* track);
    void LayoutAt(int32_t y);

    TSlideTrackList* List;
    int32_t Index;
    TFrameCaption* Caption = nullptr;
    TFramePanel* ShadeBefore = nullptr;
    TFramePanel* ShadeAfter = nullptr;
    std::vector<TSlideTrackWave*> Waves;  // children
};

class TDivPanel : public TFrameControl {
public:
    TDivPanel(TDrawFrame* frame, TSlideTrackList* list);
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    int32_t HitTestEvent(TMouseEx& mouse) override;

    TSlideTrackList* List;
    TColor32 Color = 0xFFD0D0D0;
    int32_t DragBase = 0;
    bool Dragging = false;
};

class TSlideTrackList : public TFrameControl {
public:
    explicit TSlideTrackList(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Both make the rows when the strip gets room to show them.
    void Resize() override;
    void VisibleChanged() override;
    void MouseEvent(TMouseEx& mouse) override;

    // Shows another model; nil for either clears both.
    void SetTracks(TTrackList* tracks, TWaveFormStore* store);
    void SetTimeSpan(double startMs, double endMs);
    void SetLayout(int32_t timeLeft, int32_t slideStartX, int32_t slideEndX);
    // Row height rint(base x zoom), at least 20 scaled pixels.
    void SetZoom(double zoom);
    void SetRowHeight(int32_t pixels);
    void SetFullView(bool flag);
    void Rebuild();

    int32_t TimeToX(double ms) const;
    double PixelsPerMs() const;
    int32_t BaseRowHeight();
    int32_t MinRowHeight();
    int32_t RowCount() const { return int32_t(Rows.size()); }

    TFramePanel* Content = nullptr;
    TFrameScrollBar* ScrollBar = nullptr;
    TDivPanel* Divider = nullptr;
    TTrackList* Tracks = nullptr;
    TWaveFormStore* Store = nullptr;
    bool FullView = false;  // the opposite of the waveform's compact look
    std::vector<TSlideEditorTrack*> Rows;
    int32_t ContentHeight = 0;
    int32_t DividerHeight = 2;
    int32_t RowHeight = 25;
    double Zoom = 1;
    int32_t TimeLeft = 0, SlideStartX = 0, SlideEndX = 0;
    double SpanStart = 0, SpanEnd = 0, Span = 0, InvSpan = 0;
    bool Shown = false;
    UnicodeString DefaultCaption;
    TColor32 LineColor = 0xFFB0B0B0;
    std::function<void(int32_t newHeight, bool live)> OnResize;
    int32_t TileRequests = 0;  // how often a waveform was asked of the store

private:
    friend class TSlideEditorTrack;
    void LayoutRows();
    void UpdateScroll();
};

// A strip on parent's next child frame named name; the parent owns it.
TSlideTrackList* CreateSlideTrackList(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
