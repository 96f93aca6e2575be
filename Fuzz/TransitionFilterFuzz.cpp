// Fuzz target: transition renderers made from fuzzed descriptions (type, option flags, integer
// and float parameters, rectangle, duration, softness) and drawn at fuzzed phases into a
// recording controller whose grid cuts the rectangle into up to 3 x 3 cells. No assertion,
// hang or unbounded allocation; every piece a cell receives is finite and lies in the cell, and
// every 3D place is finite.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "SysObj.h"
#include "qxDrawFilter.h"
#include "qxKovTypes2.h"
#include "qxTriController.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace kov;

// Triangles one run may hand its cells: the largest mosaic at a few phases stays far below.
constexpr int64_t kMaxTriangles = 4'000'000;

// Hands out values from the front of the input. A read never fails: once the bytes run out it
// gives zeros, so a short input still describes a whole run.
class TReader {
public:
    TReader(const uint8_t* d, size_t n) : FData(d), FSize(n) {}
    template <class T>
    T Get()
    {
        T v{};
        if (FPos + sizeof(T) <= FSize) {
            // Copied rather than cast, since FPos can be at an address unaligned for T.
            std::memcpy(&v, FData + FPos, sizeof(T));
            FPos += sizeof(T);
        } else {
            // Too few bytes for this type drop the rest: with 3 left, an int32_t reads as 0 and so
            // does a following uint8_t.
            FPos = FSize;
        }
        return v;
    }

private:
    const uint8_t* FData;
    size_t FSize, FPos = 0;
};

class TCheckTile : public TEffTile {
public:
    using TEffTile::TEffTile;
    // Points into the owning controller, which sets it in CreateTile before the tile can count, so
    // all tiles share one total.
    int64_t* Count = nullptr;
    bool Open = false;
    void BeginDraw(bool, uint8_t) override
    {
        if (Open)
            fuzz::FuzzFail("a second batch on one tile");
        Open = true;
    }
    void Check(const TSepVertex& v, bool inCell)
    {
        // Must come before the bounds test, where comparisons with NaN are false and would let it
        // pass.
        if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.W))
            fuzz::FuzzFail("a non-finite vertex reached a cell");
        if (!inCell)
            return;
        const auto* c = static_cast<const TEffController*>(Owner);
        // Cell i lies between edges i and i + 1, so each axis has one more edge than cells.
        const float l = c->ColumnEdges()[size_t(Index.X)], r = c->ColumnEdges()[size_t(Index.X) + 1];
        const float t = c->RowEdges()[size_t(Index.Y)], b = c->RowEdges()[size_t(Index.Y) + 1];
        // The tolerance grows with the coordinates, as float rounding does: edges 0, 400, 0 and
        // 300 allow about 0.4, a cell near the origin about 0.001.
        const double slack = 1e-3 * (1 + std::max({std::fabs(l), std::fabs(r), std::fabs(t),
                                                   std::fabs(b)}));
        if (v.X < l - slack || v.X > r + slack || v.Y < t - slack || v.Y > b + slack)
            fuzz::FuzzFail("a piece outside its cell");
    }
    void AddTriangle(TTriVertices v) override
    {
        if (!Open)
            fuzz::FuzzFail("a triangle outside a batch");
        for (const TSepVertex& p : v)
            Check(p, true);
        ++*Count;
    }
    void AddColorTriangle(TTriVertices, TTriColors) override { ++*Count; }
    void AddTexturedTriangle(TTriVertices s, TTriVertices d) override
    {
        // Textured corners need only be finite; they are not held to the cell.
        for (int k = 0; k < 3; ++k) {
            Check(s[k], false);
            Check(d[k], false);
        }
        ++*Count;
    }
    void Check3D(const TEffVertex3D& v)
    {
        if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z))
            fuzz::FuzzFail("a non-finite 3D vertex reached a cell");
    }
    void AddColorTriangle3D(TTriVertices3D v, TTriColors) override
    {
        for (const TEffVertex3D& p : v)
            Check3D(p);
        ++*Count;
    }
    void AddTexturedTriangle3D(TTriVertices s, TTriVertices3D d) override
    {
        for (int k = 0; k < 3; ++k) {
            Check(s[k], false);
            Check3D(d[k]);
        }
        ++*Count;
    }
    void EndDraw() override
    {
        if (!Open)
            fuzz::FuzzFail("an end without a batch");
        Open = false;
    }
};

class TCheckController : public TEffController {
public:
    // Never reset, so it adds up over every tile and phase of one input.
    int64_t Count = 0;
    TRect Clip;
    TRect GetClipRect() override { return Clip; }

protected:
    TRef<TEffTile> CreateTile(const TRect& rect, TPoint index) override
    {
        auto t = TRef<TCheckTile>::Adopt(new TCheckTile(this, rect, index));
        t->Count = &Count;
        return t;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local's initialiser runs once, so the modules start with the first input only.
    static bool started = [] {
        kov::fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
        return true;
    }();
    (void)started;
    TReader in(data, size);
    auto effect = TRef<TKovEffect>::Adopt(new TKovEffect(in.Get<int8_t>()));
    const uint16_t flags = in.Get<uint16_t>();
    // Gives 0 to 12 flags, lowest bit first: a count of 3 with the word 5 makes 1, 0, 1.
    const uint8_t flagCount = in.Get<uint8_t>() % 13;
    for (uint8_t i = 0; i < flagCount; ++i)
        effect->Flags.push_back((flags >> i) & 1);
    const uint8_t ints = in.Get<uint8_t>() % 5;
    for (uint8_t i = 0; i < ints; ++i)
        effect->IntParams.push_back(in.Get<int32_t>());
    // The floats are raw bit patterns, so NaN, infinities and negative values reach the factory
    // too.
    const uint8_t floats = in.Get<uint8_t>() % 4;
    for (uint8_t i = 0; i < floats; ++i)
        effect->FloatParams.push_back(in.Get<float>());
    TRect rect;
    rect.Left = in.Get<int32_t>();
    rect.Top = in.Get<int32_t>();
    rect.Right = in.Get<int32_t>();
    rect.Bottom = in.Get<int32_t>();
    const double duration = in.Get<float>();
    const double softness = in.Get<float>();
    // A null result counts as a refused description and ends the run normally.
    TRef<TDrawFilter> f = CreateTransitionFilter(rect, effect.Get(), duration, softness, nullptr);
    if (!f)
        return 0;
    // A grid over the rectangle (as floats), cut at fuzzed fractions.
    auto controller = TRef<TCheckController>::Adopt(new TCheckController);
    controller->Clip = rect;
    std::vector<float> cols{float(rect.Left)}, rows{float(rect.Top)};
    const uint8_t cuts = in.Get<uint8_t>();
    // Bits 0 and 1 give 0 to 2 inner cuts, 3 wrapping to 0. The width is taken in 64 bits because
    // opposite int32 extremes would overflow. A byte of 51 is a fifth: sides 100 and 200 are cut
    // at 120.
    for (int k = 0; k < (cuts & 3) % 3; ++k)
        cols.push_back(float(rect.Left + double(rect.Right - int64_t(rect.Left)) *
                                             (in.Get<uint8_t>() / 255.0)));
    // Bits 2 and 3 do the same for rows: cuts = 9 makes 2 columns by 3 rows.
    for (int k = 0; k < (cuts >> 2 & 3) % 3; ++k)
        rows.push_back(float(rect.Top + double(rect.Bottom - int64_t(rect.Top)) *
                                            (in.Get<uint8_t>() / 255.0)));
    cols.push_back(float(rect.Right));
    rows.push_back(float(rect.Bottom));
    // The drawer's grids run left to right and top to bottom, even for a reversed rectangle.
    std::sort(cols.begin(), cols.end());
    // Also orders the inner cuts, which come in any order. Equal edges stay, so a cell may have no
    // height.
    std::sort(rows.begin(), rows.end());
    controller->SetGrid(cols, int32_t(cols.size()) - 1, rows, int32_t(rows.size()) - 1);
    // Only the filter's rectangle is halved; the grid and clip keep the full one.
    if (cuts & 0x10)
        f->DrawRect = {rect.Left / 2, rect.Top / 2, rect.Right / 2, rect.Bottom / 2};
    const uint8_t phases = 1 + in.Get<uint8_t>() % 4;
    for (uint8_t k = 0; k < phases; ++k) {
        // Progress is any float, so phases may run backwards or lie outside 0 to 1.
        f->SetProgress(in.Get<float>());
        f->Draw(controller.Get());
        // A push filter is also drawn inverted; the second call pairs with the first so the next
        // phase starts from the usual state.
        if (auto* push = dynamic_cast<TPushFilter*>(f.Get())) {
            push->InvertForOutgoing();
            f->Draw(controller.Get());
            push->InvertForOutgoing();
        }
        // Tested between phases, so a phase's drawing finishes before its triangles are judged.
        if (controller->Count > kMaxTriangles)
            fuzz::FuzzFail("unbounded geometry");
    }
    return 0;
}
