// Fuzz target: any bytes as the settings document the object editor reads its layout and
// options from. Reading never raises, every value stays within its bounds (grid colours keep
// any alpha they were stored with), after one write and read the record is a fixed point of
// writing and reading, and the window laid out from it at any size keeps its panes' minimums.
#include "FuzzCommon.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxKovObjectEditorSettings.h"
#include <algorithm>
#include <cmath>

namespace {

void CheckEditorSettingsBounds(const kov::TObjectEditorSettings& s)
{
    using namespace kov;
    for (int32_t v : {s.TimelineH, s.TracksH, s.PropsW, s.PropsDiv})
        if (v < 0 || v > kMaxEditorPaneSize)
            fuzz::FuzzFail("a pane size out of range");
    if (s.KFScale < kMinKFScale || s.KFScale > kMaxKFScale || s.WaveformScale < kMinWaveformScale ||
        s.WaveformScale > kMaxWaveformScale)
        fuzz::FuzzFail("a scale out of range");
    if (s.CloseWindowMode > 2 || s.ActiveTab < 0 || s.ActiveTab > 1)
        fuzz::FuzzFail("an unknown mode");
    if (s.Grid.HorCellNumber < 1 || s.Grid.VertCellNumber < 1 ||
        s.Grid.HorCellNumber > kMaxGridCells || s.Grid.VertCellNumber > kMaxGridCells)
        fuzz::FuzzFail("a grid without cells");
    // The cell and the offsets are taken as read, but always as finite numbers.
    if (!std::isfinite(s.Grid.Cell) || !std::isfinite(s.Grid.OffsetX) ||
        !std::isfinite(s.Grid.OffsetY))
        fuzz::FuzzFail("a grid size that is no number");
    for (const kov::UnicodeString* t : {&s.Scale, &s.Pos, &s.PropModes, &s.ShadowPos})
        if (t->size() > kMaxEditorSettingText)
            fuzz::FuzzFail("a text beyond its cap");
}

kov::TObjectEditorSettings EditorSettingsRoundTrip(const kov::TObjectEditorSettings& s)
{
    auto doc = kov::New<kov::TIniFile>();
    auto store = kov::New<kov::TIniOptionsStore>();
    store->Ini = doc.Get();
    kov::WriteObjectEditorSettings(store.Get(), s, true);
    return kov::ReadObjectEditorSettings(store.Get(), true);
}

// The panes from the stored sizes at a few window sizes, the tiny and the huge among them.
void CheckEditorLayout(const kov::TObjectEditorSettings& s)
{
    using namespace kov;
    constexpr int32_t kSizes[][2] = {{0, 0}, {1, 1}, {200, 150}, {1280, 1024}, {100000, 100000}};
    for (const auto& size : kSizes) {
        TObjectEditorLayoutInput in;
        in.Width = size[0];
        in.Height = size[1];
        in.PropsW = s.PropsW;
        in.TimelineH = s.TimelineH;
        in.PropsDiv = s.PropsDiv;
        const TObjectEditorLayout r = ComputeObjectEditorLayout(in);
        if (r.RightPanel.Width() < in.MinPropsW || r.Timeline.Height() < in.MinTimelineH ||
            r.PropList.Height() < in.MinPropsDiv)
            fuzz::FuzzFail("a pane below its minimum");
        if (r.RightPanel.Width() > std::max(in.MinPropsW, in.Width))
            fuzz::FuzzFail("the property column wider than the window");
        if (r.ObjectsTree.Top != r.PropList.Bottom + 1)
            fuzz::FuzzFail("the objects tree not under the property list");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    auto stream = fuzz::FuzzStream(data, size);
    if (!doc->LoadFromStream(stream.Get()))
        return 0;
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    const TObjectEditorSettings s = ReadObjectEditorSettings(store.Get(), true);
    CheckEditorSettingsBounds(s);
    CheckEditorLayout(s);
    const TObjectEditorSettings once = EditorSettingsRoundTrip(s);
    CheckEditorSettingsBounds(once);
    if (!(EditorSettingsRoundTrip(once) == once))
        fuzz::FuzzFail("writing and reading changed the record");
    return 0;
}
