// qxCalcSplines - the easing curve "QSplineGraph" of expressions.
#include "qxCalcSplines.h"
#include "CurveLinearInterpolation.h"
#include <fmt/format.h>
#include <string>

namespace kov {

namespace {

TRef<TCubicBezier> MakeEasingCurve(float x1, float y1, float x2, float y2)
{
    TRef<TCubicBezier> curve = New<TCubicBezier>();
    curve->P0 = {0, 0};
    curve->P1 = {x1, y1};
    curve->P2 = {x2, y2};
    curve->P3 = {1, 1};
    return curve;
}

// At most 5 decimals, trailing zeros removed: "0.25", "1", "-0.33333".
std::string ShortNumber(double v)
{
    std::string s = fmt::format("{:.5f}", v);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

}  // namespace

// Each call solves on a curve of its own: one shared curve written by every call would race as
// soon as two threads (a preview and an export) evaluate at once.
void TQSplineGraph::Calc(CalcStack& stack)
{
    const CalcStack::Pair second = stack.PopPair();
    const CalcStack::Pair first = stack.PopPair();
    stack.Top = EasingCurveYAtX({first.X, first.Y}, {second.X, second.Y}, stack.Top);
}

bool TQSplineGraph::Specialise(CalcStack& constArgs, TRef<TCalcFunc>& out)
{
    if (constArgs.Count < 4)
        return false;
    const CalcStack::Pair second = constArgs.PopPair();
    const CalcStack::Pair first = constArgs.PopPair();
    const std::string name =
        fmt::format("QSplineGraph-opt({}:{};{}:{})", ShortNumber(first.X), ShortNumber(first.Y),
                    ShortNumber(second.X), ShortNumber(second.Y));
    out = New<TQSplineGraph_opt>(name, MakeEasingCurve(first.X, first.Y, second.X, second.Y));
    return true;
}

TQSplineGraph_opt::TQSplineGraph_opt(std::string name, TRef<TCubicBezier> curve)
    : TCalcFunc(std::move(name), 1, true), FCurve(std::move(curve))
{
}

void TQSplineGraph_opt::Calc(CalcStack& stack) { stack.Top = FCurve->YAtXCached(stack.Top); }

void TQSplineGraph_opt::Dispose()
{
    FCurve = {};
    TCalcFunc::Dispose();
}

void RegisterSplineGraph(const std::string& name)
{
    RegisterFunction(New<TQSplineGraph>(name));
}

}  // namespace kov
