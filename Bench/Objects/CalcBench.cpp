// Expressions of modifiers against muParser: evaluating a compiled wobble, and compiling it.
#include "qxCalc.h"
#include "qxCalcUtils.h"
#include <benchmark/benchmark.h>
#include <muParser.h>
#include <string>

namespace {

using namespace kov;

constexpr const char* kWobble = "value+20*Sin(T*Pi*4)*Lerp(1,0,T)";
// The same in muParser's spelling: its functions are lower case, and it has no Pi or Lerp.
constexpr const char* kWobbleMu = "value+20*sin(T*Pi*4)*Lerp(1,0,T)";

// The two inputs of the expression. ResolveWobble hands these getters to the compiler, and the
// evaluation loop then writes their Value fields before each run, so the expression is compiled
// once and fed new numbers.
struct TWobbleVars {
    TRef<TValueGetter> Value = New<TValueGetter>("value");
    TRef<TValueGetter> T = New<TValueGetter>("T");
};

TRef<TCalcFunc> ResolveWobble(void* context, std::string_view source, int32_t start,
                              int32_t length)
{
    // The cast is unchecked, so Context has to point to a TWobbleVars, as CompileWobble sets it.
    auto* v = static_cast<TWobbleVars*>(context);
    const std::string_view name = source.substr(size_t(start), size_t(length));
    if (name == "value")
        return v->Value;
    if (name == "T")
        return v->T;
    // An empty reference is the answer for every name but the two inputs; the comparison is exact,
    // so "t" is not T.
    return {};
}

bool CompileWobble(TWobbleVars& vars, CalcProgram& program)
{
    CalcParser p;
    p.Resolver = &ResolveWobble;
    p.Context = &vars;
    p.Source = kWobble;
    return CompileExpression(p, program);
}

// Lerp(1,0,T) comes to 1 - T. With value 100 and T 0.125 the sine is at its peak of 1, so the
// muParser expression gives 100 + 20 * 1 * 0.875 = 117.5.
double MuLerp(double a, double b, double t) { return (b - a) * t + a; }

void SetUpMuParser(mu::Parser& p, double& value, double& t)
{
    // Variables are bound by address: Eval reads whatever the caller's doubles hold at that
    // moment, so both must outlive the parser.
    p.DefineVar("value", &value);
    p.DefineVar("T", &t);
    p.DefineConst("Pi", 3.141592653589793);
    p.DefineFun("Lerp", &MuLerp);
    p.SetExpr(kWobbleMu);
}

void BM_CalcEvaluateWobble(benchmark::State& state)
{
    TWobbleVars vars;
    CalcProgram program;
    if (!CompileWobble(vars, program)) {
        state.SkipWithError("compile failed");
        return;
    }
    CalcStack stack;
    double t = 0, sum = 0;
    for (auto _ : state) {
        vars.Value->Value = 100;
        vars.T->Value = t;
        // Ten million iterations of 1e-7 carry T from 0 to about 1, the whole fade of the wobble.
        t += 1e-7;
        // The one stack serves all iterations, so it is emptied before Top is read as this run's
        // result.
        stack.Clear();
        RunProgram(program, stack);
        sum += stack.Top;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcEvaluateWobble)->Iterations(10'000'000);

void BM_MuParserEvaluateWobble(benchmark::State& state)
{
    double value = 100, t = 0, sum = 0;
    mu::Parser p;
    SetUpMuParser(p, value, t);
    p.Eval();  // parses and builds the bytecode
    for (auto _ : state) {
        value = 100;
        t += 1e-7;
        sum += p.Eval();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuParserEvaluateWobble)->Iterations(10'000'000);

void BM_CalcCompileWobble(benchmark::State& state)
{
    TWobbleVars vars;
    CalcProgram program;
    for (auto _ : state)
        benchmark::DoNotOptimize(CompileWobble(vars, program));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcCompileWobble);

void BM_MuParserCompileWobble(benchmark::State& state)
{
    double value = 100, t = 0;
    mu::Parser p;
    SetUpMuParser(p, value, t);
    for (auto _ : state) {
        // Setting the expression again discards the bytecode; without it, later passes would only
        // evaluate. The time per pass therefore includes one evaluation.
        p.SetExpr(kWobbleMu);
        benchmark::DoNotOptimize(p.Eval());  // muParser parses at the first evaluation
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuParserCompileWobble);

}  // namespace
