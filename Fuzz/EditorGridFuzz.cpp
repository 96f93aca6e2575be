// Fuzz target: the editor grid's settings in a fuzzed settings document, and the snapping on a
// fuzzed outline. Reading gives a grid with cells; writing and reading is a fixed point; a snap
// that answers true moves each direction by less than the snapping distance.
#include "FuzzCommon.h"
#include "KovEditorGrid.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include <cmath>
#include <cstring>

namespace {

float FuzzFloat(const uint8_t*& p, const uint8_t* end)
{
    int16_t v = 0;
    if (end - p >= 2) {
        std::memcpy(&v, p, 2);
        p += 2;
    }
    return float(v) / 8;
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
    if (size > 1 << 16)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    TEditorGridSettings s;
    ReadGridSettings(s, store.Get());
    if (s.HorCellNumber < 1 || s.VertCellNumber < 1 || s.HorCellNumber > kMaxGridCells ||
        s.VertCellNumber > kMaxGridCells)
        fuzz::FuzzFail("a grid without cells");
    if (!std::isfinite(s.Cell) || !std::isfinite(s.OffsetX) || !std::isfinite(s.OffsetY))
        fuzz::FuzzFail("a grid size that is no number");
    auto out = New<TIniFile>();
    auto outStore = New<TIniOptionsStore>();
    outStore->Ini = out.Get();
    WriteGridSettings(outStore.Get(), s);
    TEditorGridSettings back;
    ReadGridSettings(back, outStore.Get());
    if (!(back == s))
        fuzz::FuzzFail("writing and reading changed the grid");

    // The tail of the input as an outline in view pixels, with the settings just read.
    const uint8_t* p = data + size / 2;
    const uint8_t* end = data + size;
    TGridSnapFrame f;
    for (auto& c : f.Object)
        c = {FuzzFloat(p, end), FuzzFloat(p, end)};
    const float w = std::fabs(FuzzFloat(p, end)), h = std::fabs(FuzzFloat(p, end));
    f.Slide[0] = {0, 0};
    f.Slide[1] = {w, 0};
    f.Slide[2] = {w, h};
    f.Slide[3] = {0, h};
    f.SlideSize = {w, h};
    f.ScaleX = std::fabs(FuzzFloat(p, end));
    f.ScaleY = std::fabs(FuzzFloat(p, end));
    s.Cell = std::fmod(s.Cell, 100000.0f);
    float dx = 0, dy = 0;
    const bool snaps = GridSnapDisplacement(f, s, size & 1, size & 2, dx, dy);
    if (snaps && !(std::fabs(dx) < kGridSnapDistance && std::fabs(dy) < kGridSnapDistance))
        fuzz::FuzzFail("a snap beyond the snapping distance");
    if (!snaps && (dx != 0 || dy != 0))
        fuzz::FuzzFail("a refused snap with a displacement");
    return 0;
}
