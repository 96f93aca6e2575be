// SVG path text and hostile path records: the bytes, taken as UTF-16 units, are read as path
// text (both relative-pair rules) and the points filled and stroked into a small bitmap under a
// transform taken from the input; then the raw bytes are read as path points (floats of any
// value, every kind the record knows) and drawn the same way. Nothing may raise or write
// outside the bitmap, and a stop position never lies past the end of the text.
#include "FuzzCommon.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxRasterizerUtils.h"
#include "qxSvgUtils.h"
#include "ImagingStartup.h"
#include <cstring>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps()});
    return 0;
}

namespace {

void DrawAll(TRasterHelper* h, const TPathData& p)
{
    h->DrawPath(p, false);
    h->DrawPath(p, true);
    h->StrokePath(p, 1.5f, true);
    h->StrokePath(p, 3.0f, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UnicodeString text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    auto h = New<TRasterHelper>();
    h->Color = 0x80FF8040;
    for (bool chained : {false, true}) {
        TPathData p;
        const int32_t r = ParseSvgPath(text, p, chained);
        if (r < 0 || size_t(r) > text.size() + 1)
            fuzz::FuzzFail("stop position outside the text");
        float scale = 1;
        if (size >= 4)
            std::memcpy(&scale, data + size - 4, 4);
        h->BeginPaint(48, 40, 0);
        h->SetTransform(Matrix3Multiply(Matrix3Scale(scale, scale), Matrix3Translate(3, -2)));
        DrawAll(h.Get(), p);
        h->ResetTransform();
        h->EndPaint();
    }
    // The bytes as points: x, y and a kind chosen from the known ones.
    TPathData raw;
    constexpr int32_t kKinds[] = {pkMoveTo, pkLineTo, pkQuadratic, pkCubic, pkClose};
    for (size_t i = 0; i + 9 <= size && raw.Count < 4096; i += 9) {
        float x, y;
        std::memcpy(&x, data + i, 4);
        std::memcpy(&y, data + i + 4, 4);
        AddPathPoint(raw, x, y, kKinds[data[i + 8] % 5]);
    }
    auto premul = New<TDirectBitmap>(33, 17, A8r8g8b8);
    h->BeginPaint(premul.Get());
    h->ClipRect = {2, 3, 30, 15};
    DrawAll(h.Get(), raw);
    h->EndPaint();
    return 0;
}
