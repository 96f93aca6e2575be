// qxKovObjectEditorSettings - the object editor's layout and options in the program settings
// ("ObjectEditor" section): one record, read and written in a fixed key order; and the
// window's panes computed from the stored sizes.
//
// Not the editor window: the host reads the record before the window takes it and writes it
// back from what the window holds at closing. Stored values out of range are clamped, values
// that are not numbers take the default. Main thread; the store is borrowed for the call.
#pragma once
#include "KovEditorGrid.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TOptionsStore;

struct TObjectEditorSettings {
    UnicodeString Scale;  // the zoom field's text
    UnicodeString Pos;    // window placement of the modal editor; empty: over the owner
    uint8_t CloseWindowMode = 0;
    bool GridEnabled = false;
    TEditorGridSettings Grid;  // as a store without grid keys gives it
    bool IgnoreNonSelected = false;
    bool HideSelectionOnDragging = true;
    bool SafeTVZone = false;
    bool GlobalKFTime = true;
    bool ShowWaveforms = false;
    int32_t WaveformScale = 100;  // percent of the waveform strip's height
    bool WaveformCompact = true;  // stored as "WaveformFullView" = not compact
    int32_t ActiveTab = 1;
    UnicodeString PropModes;  // the property list's units text
    UnicodeString ShadowPos;  // the shadow dialog's placement
    int32_t TimelineH = 200;
    int32_t TracksH = 100;
    int32_t PropsW = 300;
    int32_t PropsDiv = 400;
    int32_t KFScale = 100;    // keyframe marks, percent
    friend bool operator==(const TObjectEditorSettings&, const TObjectEditorSettings&) = default;
};

// Bounds of stored layout values (pixels and percents); the window applies its own limits on
// top when it lays itself out.
constexpr int32_t kMaxEditorPaneSize = 20000;
constexpr int32_t kMinKFScale = 25, kMaxKFScale = 1000;
constexpr int32_t kMinWaveformScale = 10, kMaxWaveformScale = 1000;
constexpr size_t kMaxEditorSettingText = 4096;  // longer texts are dropped

// Reads every key in the editor's order ("Pos" only with withPos); nil store: the defaults.
TObjectEditorSettings ReadObjectEditorSettings(TOptionsStore* store, bool withPos);
// Writes every key in the editor's order ("Pos" last, only with withPos); nil: nothing.
void WriteObjectEditorSettings(TOptionsStore* store, const TObjectEditorSettings& s,
                               bool withPos);

// "#RRGGBB" of the colour's red, green and blue.
UnicodeString EditorColorText(TColor32 c);

// Whether the modal editor's placement is worth storing: not when it covers its owner exactly
// (two empty rectangles are equal) or both are maximized, so it reopens over the owner.
bool ShouldStoreEditorPlacement(const TRect& editor, bool editorMaximized, const TRect& owner,
                                bool ownerMaximized);

// What the window's layout depends on, in pixels (the minimums already scaled).
struct TObjectEditorLayoutInput {
    int32_t Width = 0, Height = 0;
    int32_t TopHeight = 34, BottomHeight = 41;
    int32_t PropsW = 300, TimelineH = 200, PropsDiv = 300;
    int32_t MinPropsW = 280;       // ScaleX(280)
    int32_t MinTimelineH = 80;     // ScaleY(80)
    int32_t MinPropsDiv = 160;     // ScaleY(160)
    int32_t PropsDivReserve = 100; // ScaleY(100): kept for the objects tree
    int32_t SplitterH = 6;         // ScaleY(6)
    int32_t VertBarW = 16, HorzBarH = 16;
};
struct TObjectEditorLayout {
    TRect TopPanel, SlideView, HorzBar, VertBar, Corner;
    TRect RightPanel, PropList, PropsDivSplitter, ObjectsTree, PropsSplitter;
    TRect Timeline, TimelineSplitter, StatusBar;
};
// The panes' rectangles (the right column's children relative to the column).
TObjectEditorLayout ComputeObjectEditorLayout(const TObjectEditorLayoutInput& in);

}  // namespace kov
