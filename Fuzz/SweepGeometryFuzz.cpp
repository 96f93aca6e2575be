// Fuzz target: the page-roll, clock-hand and broom generators with parameters from the input
// (any float, NaN and infinities included). Nothing may crash, hang or be undefined; every call
// emits a bounded number of triangles, shades stay within their range and a roll's vertices
// stay on its sheet.
//
// Input: byte 0 picks the generator; the rest is read as parameters, each one a mode byte and
// then either a raw 32-bit float or a 16-bit integer in quarter pixels (so that ordinary
// sizes are found as easily as hostile ones). Missing bytes read as 0.
#include "ArrowGenerator.h"
#include "BroomGenerator.h"
#include "FuzzCommon.h"
#include "RollTriangles3.h"
#include "SysObj.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using namespace kov;

class TParams {
public:
    TParams(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    float Float()
    {
        if (Byte() & 1) {
            uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
            float f;
            std::memcpy(&f, b, 4);
            return f;
        }
        const int16_t v = int16_t(uint16_t(Byte()) | uint16_t(Byte()) << 8);
        return float(v) / 4;
    }
    int32_t Int()
    {
        if (Byte() & 1) {
            uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
            int32_t v;
            std::memcpy(&v, b, 4);
            return v;
        }
        return int32_t(int8_t(Byte()));
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

void CheckShade(float w, float lo, float hi)
{
    if (!(w >= lo && w <= hi))
        fuzz::FuzzFail("a shade outside its range");
}

void FuzzRoll(TParams& p)
{
    const float left = p.Float(), top = p.Float(), right = p.Float(), bottom = p.Float();
    const int32_t code = p.Byte() % 10;
    const bool curl = p.Byte() & 1;
    const float depth = p.Float();
    auto roller = New<TRoller3>(left, top, right, bottom, code, curl, depth);
    roller->SetRadius(p.Float());
    roller->MaxAngle = p.Float();
    roller->ShadeFlat = p.Float();
    roller->ShadeEdge = p.Float();
    roller->Step = p.Int();

    // The strip walk: at most one strip per Step (at least 1) or per 50 pixels, plus the cuts
    // at the back-side line and the two corners.
    const double w = double(right) - left, h = double(bottom) - top;
    const double extent = roller->DirX * roller->DirY != 0 ? (w + h) / 2
                          : roller->DirY != 0              ? h
                                                           : w;
    const double strip = std::clamp<double>(roller->Step, 1, 50);
    const double bound = std::isfinite(extent) ? 2 * (std::fabs(extent) / strip + 4) : 0;
    if (bound > 2e6)
        return;  // legal but slow: millions of one-pixel strips
    const float lo = std::min(roller->ShadeFlat, roller->ShadeEdge);
    const float hi = std::max(roller->ShadeFlat, roller->ShadeEdge);
    const double tol = 1e-5 * (std::fabs(left) + std::fabs(right) + std::fabs(top) +
                               std::fabs(bottom)) + 1e-3;
    const double x0 = std::min(left, right) - tol, x1 = std::max(left, right) + tol;
    const double y0 = std::min(top, bottom) - tol, y1 = std::max(top, bottom) + tol;

    double count = 0;
    roller->OnTriangle = [&](const TSepVertex& a, const TSepVertex& b, const TSepVertex& c,
                             bool) {
        ++count;
        for (const TSepVertex* v : {&a, &b, &c}) {
            if (!(v->X >= x0 && v->X <= x1 && v->Y >= y0 && v->Y <= y1))
                fuzz::FuzzFail("a roll vertex off the sheet");
            CheckShade(v->W, lo - 1e-3f * std::fabs(lo), hi + 1e-3f * std::fabs(hi));
            roller->TransformPoint(v->X, v->Y);
        }
    };
    float start = 0, end = 0;
    roller->GetRange(start, end);
    for (float pos : {start, end, (start + end) / 2, p.Float()}) {
        count = 0;
        roller->Generate(pos);
        if (count > bound)
            fuzz::FuzzFail("more roll triangles than strips allow");
    }
    const int32_t cols = p.Byte() % 40, rows = p.Byte() % 40;
    int32_t cells = 0;
    roller->ForEachCell([&](int32_t col, int32_t row) {
        if (col < 0 || col >= cols || row < 0 || row >= rows)
            fuzz::FuzzFail("a cell outside the grid");
        ++cells;
    }, cols, rows);
    if (cells != cols * rows)
        fuzz::FuzzFail("cells missed");
}

void FuzzArrow(TParams& p)
{
    const float top = p.Float(), height = p.Float(), left = p.Float(), width = p.Float();
    const float cx = p.Float(), cy = p.Float(), soft = p.Float();
    auto arrow = New<TArrow>(top, height, left, width, cx, cy, soft);
    int32_t count = 0;
    arrow->OnTriangle = [&](const TSepVertex& a, const TSepVertex& b, const TSepVertex& c) {
        ++count;
        for (const TSepVertex* v : {&a, &b, &c})
            CheckShade(v->W, 0, 255);
    };
    for (int i = 0; i < 3; ++i) {
        count = 0;
        arrow->Generate(p.Float());
        if (count > 100000)
            fuzz::FuzzFail("too many clock triangles");
        CheckShade(arrow->Shade(p.Float(), p.Float()), 0, 255);
    }
}

void FuzzBroom(TParams& p)
{
    const int32_t option = p.Byte() % 8 + 1;
    const float top = p.Float(), height = p.Float(), left = p.Float(), width = p.Float();
    const float c = p.Float(), s = p.Float();
    TRef<TBroom> broom;
    switch (option) {
    case 1: broom = New<TBroomUp>(top, height, left, width, c, s); break;
    case 2: broom = New<TBroomRight>(top, height, left, width, c, s); break;
    case 3: broom = New<TBroomDown>(top, height, left, width, c, s); break;
    case 4: broom = New<TBroomLeft>(top, height, left, width, c, s); break;
    case 5: broom = New<TBroomUpRight>(top, height, left, width, c, s); break;
    case 6: broom = New<TBroomDownRight>(top, height, left, width, c, s); break;
    case 7: broom = New<TBroomDownLeft>(top, height, left, width, c, s); break;
    default: broom = New<TBroomUpLeft>(top, height, left, width, c, s); break;
    }
    int32_t count = 0;
    broom->OnTriangle = [&](const TSepVertex& a, const TSepVertex& b, const TSepVertex& d) {
        ++count;
        for (const TSepVertex* v : {&a, &b, &d})
            CheckShade(v->W, 0, 255);
    };
    float start = 0, end = 0;
    broom->GetRange(start, end);
    for (float a : {start, end, (start + end) / 2, p.Float()}) {
        count = 0;
        broom->Generate(a);
        if (count > 1000)
            fuzz::FuzzFail("too many broom triangles");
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
    TParams p(data, size);
    switch (p.Byte() % 3) {
    case 0: FuzzRoll(p); break;
    case 1: FuzzArrow(p); break;
    default: FuzzBroom(p); break;
    }
    return 0;
}
