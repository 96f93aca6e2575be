// Fuzz target: glyph-style JSON from project files and preset stores through the glyph
// animator. Nothing crashes, every draw record stays finite with its opacity in 0 .. 1, and a
// style written back reads back to the same text.
//
// Bytes: two bytes of progress and glyph size, then the style's JSON text.
#include "FuzzCommon.h"
#include "qxJSON.h"
#include "qxTextTransformUtils.h"
#include <cmath>
#include <cstdint>
#include <string>

namespace {

bool Finite(const kov::TGlyphDrawParams& p)
{
    const float v[] = {p.Opacity, p.X, p.Y, p.Z, p.PivotX, p.PivotY, p.AxisX.X, p.AxisX.Y,
                       p.AxisX.Z, p.AxisY.X, p.AxisY.Y, p.AxisY.Z, p.Blur};
    for (float f : v)
        if (!std::isfinite(f))
            return false;
    return true;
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
    if (size < 2)
        return 0;
    TRef<TJSONItem> json =
        ParseJSONString(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    auto animator = New<TGlyphAnimator>(json.Get());
    const float w = float(data[1] % 64), h = float(data[1] / 4);
    for (double p : {data[0] / 255.0, 0.0, 0.25, 0.5, 0.999, 1.0}) {
        animator->SetProgress(p);
        TGlyphDrawParams out;
        animator->ComputeDrawParams(out, 10, -3, w, h);
        if (!Finite(out))
            fuzz::FuzzFail("ComputeDrawParams: a value that is not finite");
        if (!(out.Opacity >= 0 && out.Opacity <= 1))
            fuzz::FuzzFail("ComputeDrawParams: opacity outside 0 .. 1");
    }
    TRef<TJSONItem> written = animator->ToJSON();
    auto again = New<TGlyphAnimator>(written.Get());
    TRef<TJSONItem> rewritten = again->ToJSON();
    std::string a, b;
    JSONToString(a, written.Get());
    JSONToString(b, rewritten.Get());
    if (a != b)
        fuzz::FuzzFail("ToJSON: the written style reads back differently");
    return 0;
}
