// qxCalcSplines - the easing curve "QSplineGraph" of expressions.
//
// QSplineGraph(x, x1, y1, x2, y2) is the y of the cubic Bezier easing curve from (0,0) to (1,1)
// with control points (x1,y1) and (x2,y2) at abscissa x. A call with constant control points
// compiles to a function of x alone that keeps its curve and solver path; it belongs to the one
// program that asked for it. The general form solves on a curve of its own call, so any thread
// may call it.
#pragma once
#include "qxCalcUtils.h"
#include <string>

namespace kov {

class TCubicBezier;

class TQSplineGraph : public TMathFunc {
public:
    explicit TQSplineGraph(std::string name) : TMathFunc(std::move(name), 5, true) {}
    void Calc(CalcStack& stack) override;
    bool Specialise(CalcStack& constArgs, TRef<TCalcFunc>& out) override;
};

class TQSplineGraph_opt : public TCalcFunc {
public:
    TQSplineGraph_opt(std::string name, TRef<TCubicBezier> curve);
    void Calc(CalcStack& stack) override;
    void Dispose() override;

private:
    TRef<TCubicBezier> FCurve;
};

// Registers a TQSplineGraph under the name (the modifiers use "QSplineGraph").
void RegisterSplineGraph(const std::string& name);

}  // namespace kov
