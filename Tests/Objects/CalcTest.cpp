/*
 * Checks the expression calculator from text to value, and the cubic curve solvers that
 * QSplineGraph is measured against. Compile runs the parser on a text with x and y bound to value
 * getters and returns the outcome with a printed command list, which the compiler tests compare.
 * The run tests keep the program, put numbers into the getters and run it on a CalcStack, whose
 * Top is the result. Other tests cover the shared function table while threads read it, runs that
 * must not allocate, and the curve solver that keeps its path between calls.
 */
#include "CountingNew.h"
#include "CurveLinearInterpolation.h"
#include "KovTest.h"
#include "qxCalc.h"
#include "qxCalcSplines.h"
#include "qxCalcUtils.h"
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kov;

namespace {

// "x" and "y" are variables of the test; every other name goes to the function table.
struct TVars {
    TRef<TValueGetter> X = New<TValueGetter>("x");
    TRef<TValueGetter> Y = New<TValueGetter>("y");
};

// The name arrives as a range of the source text. An empty result is no error: the parser then
// tries the function table and reports an unknown name if that fails too. The match is exact, so a
// capital X is no variable.
TRef<TCalcFunc> ResolveVars(void* context, std::string_view source, int32_t start, int32_t length)
{
    auto* v = static_cast<TVars*>(context);
    const std::string_view name = source.substr(size_t(start), size_t(length));
    if (name == "x")
        return v->X;
    if (name == "y")
        return v->Y;
    return {};
}

struct TCompiled {
    bool Ok = false;
    int32_t Error = 0;
    std::string Detail;
    std::string Listing;
};

// The program refers to the very getters in vars, so a test can compile once and then set Value
// before a run. vars must therefore outlive the use of the program's values.
TCompiled Compile(TVars& vars, const std::string& text, CalcProgram* keep = nullptr)
{
    CalcParser p;
    p.Resolver = &ResolveVars;
    p.Context = &vars;
    p.Source = text;
    CalcProgram program;
    TCompiled r;
    r.Ok = CompileExpression(p, program);
    r.Error = p.ErrorCode;
    r.Detail = p.ErrorDetail;
    // Taken before the move below, which may leave program without its commands.
    r.Listing = ListCalcProgram(program);
    if (keep)
        *keep = std::move(program);
    return r;
}

// Detail depends on Error: for kCalcExpected it says what should have come, for an unknown name or
// a bad number it quotes the text, and for a division by zero it is empty.
struct CompileCase {
    const char* Text;
    const char* Listing;  // nullptr when the compile fails
    int32_t Error;
    const char* Detail;
};

// In the listings csub c stands for c - top and cdiv c for c / top, so constants fold through
// them: (3-x)+1 is 4-x, csub 4, and (1-x)-1 is 0-x, a plain neg. An exponent of 2.0000001 counts
// as 2 and turns Power into Sqr, 2.1 does not. After x the parser looks for an operator, so 1e
// there is an unknown name, while at the start it is a broken number.
const CompileCase kCompileCases[] = {
    {"2+3*4", "load 14\n", 0, ""},
    {"-(2)", "load -2\n", 0, ""},
    {"--x", "call x\n", 0, ""},
    {"x-3", "call x\naddc -3\n", 0, ""},
    {"3-x", "call x\ncsub 3\n", 0, ""},
    {"6/x", "call x\ncdiv 6\n", 0, ""},
    {"x/4", "call x\nmulc 0.25\n", 0, ""},
    {"x*1", "call x\n", 0, ""},
    {"x*-1", "call x\nneg\n", 0, ""},
    {"-x+2", "call x\ncsub 2\n", 0, ""},
    {"(x*2)*3", "call x\nmulc 6\n", 0, ""},
    {"(x+1)+2", "call x\naddc 3\n", 0, ""},
    {"(3-x)+1", "call x\ncsub 4\n", 0, ""},
    {"(1-x)-1", "call x\nneg\n", 0, ""},
    {"(2/x)*3", "call x\ncdiv 6\n", 0, ""},
    {"x*y", "call x\ncall y\nmul\n", 0, ""},
    {"x-y/2", "call x\ncall y\nmulc 0.5\nsub\n", 0, ""},
    {"Sin(Pi/2)", "load 1\n", 0, ""},
    {"Power(x,2)", "call x\ncall(1) Sqr\n", 0, ""},
    {"Power(x,2.0000001)", "call x\ncall(1) Sqr\n", 0, ""},
    {"Power(x,2.1)", "call x\nload 2.1\ncall(2) Power\n", 0, ""},
    {"Rnd", "call Rnd\n", 0, ""},
    {"max(x, 1)", "call x\nload 1\ncall(2) Max\n", 0, ""},
    {"  1e3 ", "load 1000\n", 0, ""},
    {"5.", "load 5\n", 0, ""},
    {"x/0", nullptr, kCalcDivisionByZero, ""},
    {"1/0", nullptr, kCalcDivisionByZero, ""},
    {"1e", nullptr, kCalcInvalidNumber, "1e"},
    {"1e+", nullptr, kCalcInvalidNumber, "1e+"},
    {".5", nullptr, kCalcExpected, "Expression"},
    {"2^3", nullptr, kCalcExpected, "Operator"},
    {"Max(1)", nullptr, kCalcExpected, ","},
    {"Max 1", nullptr, kCalcExpected, "("},
    {"Max(1,2", nullptr, kCalcExpected, ")"},
    {"Pi()", nullptr, kCalcExpected, "Operator"},
    {"(x+1", nullptr, kCalcExpected, "Operator or \")\""},
    {"", nullptr, kCalcExpected, "Expression"},
    {"x+", nullptr, kCalcExpected, "Expression"},
    {"nosuch+1", nullptr, kCalcUnknownName, "nosuch"},
    {"x 1e", nullptr, kCalcUnknownName, "1e"},
    {"\xc3\xa9", nullptr, kCalcExpected, "Expression"},
};

TEST(CalcCompiler, CompilesToTheShortestCommandList)
{
    // Declared first and so destroyed last, after vars and the programs have given up their
    // references.
    test::TLeakCheck leaks;
    TVars vars;
    for (const CompileCase& c : kCompileCases) {
        SCOPED_TRACE(c.Text);
        const TCompiled r = Compile(vars, c.Text);
        if (!c.Listing) {
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Error, c.Error);
            EXPECT_EQ(r.Detail, c.Detail);
            EXPECT_EQ(r.Listing, "") << "a failed compile leaves no program";
            continue;
        }
        EXPECT_TRUE(r.Ok) << r.Error << " " << r.Detail;
        EXPECT_EQ(r.Listing, c.Listing);
    }
}

TEST(CalcCompiler, CompilesOnlyTheAskedRange)
{
    TVars vars;
    CalcParser p;
    p.Source = "(1+2)*4";
    CalcProgram program;
    // Start 1 and count 3 pick 1+2 out of the parentheses; read as start and end they would pick
    // 1+, which does not compile.
    ASSERT_TRUE(CompileExpression(p, 1, 3, program));
    EXPECT_EQ(ListCalcProgram(program), "load 3\n");
    ASSERT_TRUE(CompileExpression(p, -5, 1000, program)) << "start and count are clamped";
    EXPECT_EQ(ListCalcProgram(program), "load 12\n");
}

TEST(CalcCompiler, RefusesNestingDeeperThanItsLimitWithoutExhaustingTheStack)
{
    TVars vars;
    // Nesting this deep must come back as an ordinary kCalcExpected. Parentheses and calls are
    // tried separately, as both take the parser deeper, and 200 levels must still pass: the limit
    // lies between 200 and 5000.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    TCompiled r = Compile(vars, deep);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, kCalcExpected);
    std::string calls;
    for (int i = 0; i < 5000; ++i)
        calls += "Abs(";
    calls += "x" + std::string(5000, ')');
    r = Compile(vars, calls);
    EXPECT_EQ(r.Error, kCalcExpected);
    const std::string ok = std::string(200, '(') + "x" + std::string(200, ')');
    EXPECT_TRUE(Compile(vars, ok).Ok);
}

struct RunCase {
    const char* Text;
    double X, Y;
    double Result;
};

// Round takes halves to the even neighbour, 2.5 to 2 and 3.5 to 4. Ceil holds its result in the
// range of a 32-bit integer, as the rows with 1e300 show. The last row by hand: Sin(0.125*Pi*4) is
// 1 and Lerp(1,0,0.125) is 0.875, giving 5 + 20 * 0.875 = 22.5.
const RunCase kRunCases[] = {
    {"x*y+1", 3, 4, 13},
    {"x-y-1", 10, 4, 5},
    {"x/y/2", 12, 3, 2},
    {"-x*-y", 2, 5, 10},
    {"3-x", 1, 0, 2},
    {"6/x", 4, 0, 1.5},
    {"Lerp(10,20,x)", 0.25, 0, 12.5},
    {"Min(x,y)", 2, 2, 2},
    {"Max(x,y)", 1, 2, 2},
    {"Round(x)", 2.5, 0, 2},
    {"Round(x)", 3.5, 0, 4},
    {"Ceil(x)", -0.5, 0, 0},
    {"Ceil(x)", 1e300, 0, 2147483647.0},
    {"Ceil(x)", -1e300, 0, -2147483648.0},
    {"Frac(x)", -1.25, 0, -0.25},
    {"Trunc(x)", -1.75, 0, -1},
    {"ArcTan2(x,y)", 1, 0, 1.5707963267948966},
    {"Hypot(x,y)", 3, 4, 5},
    {"Power(x,y)", 2, 10, 1024},
    {"Sqr(x)+Sqrt(y)", 3, 16, 13},
    {"Cotan(x)", 0.5, 0, 1 / std::tan(0.5)},
    {"x+20*Sin(y*Pi*4)*Lerp(1,0,y)", 5, 0.125, 5 + 20 * 1 * 0.875},
};

TEST(CalcRun, GivesTheValuesOfTheExpressions)
{
    TVars vars;
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.Text);
        CalcProgram program;
        ASSERT_TRUE(Compile(vars, c.Text, &program).Ok);
        vars.X->Value = c.X;
        vars.Y->Value = c.Y;
        CalcStack stack;
        ASSERT_TRUE(RunProgram(program, stack));
        EXPECT_EQ(stack.Count, 1);
        // The tolerance grows with results above 1 and is 1e-12 below that.
        EXPECT_NEAR(stack.Top, c.Result, 1e-12 * std::max(1.0, std::fabs(c.Result)));
    }
}

TEST(CalcRun, FailsOnArithmeticFaultsAndRecoversAfterThem)
{
    TVars vars;
    // Several rows hide the fault from the final value: by the usual rules for infinity
    // Min(1/(x-x),5) would end in 5 and 2/(x*1e308*10) in 0. A run must therefore notice the fault
    // itself and not judge by the result alone.
    struct {
        const char* Text;
        double X;
    } faults[] = {{"1/(x-x)", 3},           {"Sqrt(x)", -1},
                  {"Power(x,1000)", 10},     {"ArcSin(x)", 2},
                  {"Min(1/(x-x),5)", 1},     {"1/(1/(x-x))", 1},
                  {"ArcTan(x*1e308*10)", 1}, {"x*1e308*10*0", 1},
                  {"2/(x*1e308*10)", 1},     {"Lerp(x*1e308*10,0,0)", 1}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.Text);
        CalcProgram program;
        ASSERT_TRUE(Compile(vars, f.Text, &program).Ok) << "faults that need a variable compile";
        vars.X->Value = f.X;
        CalcStack stack;
        EXPECT_FALSE(RunProgram(program, stack));
    }
    CalcProgram program;
    ASSERT_TRUE(Compile(vars, "x+1", &program).Ok);
    vars.X->Value = 1;
    CalcStack stack;
    EXPECT_TRUE(RunProgram(program, stack)) << "a fault does not stick to later runs";
    EXPECT_EQ(stack.Top, 2);
}

TEST(CalcRun, AConstantFoldThatWouldFaultStaysACallSoTheRunFails)
{
    TVars vars;
    // Folding Sqrt(-1) would fault during the compile, so the call is left in the program and the
    // run reports it. A division by a constant zero is handled differently: 1/0 is refused by the
    // compiler.
    const TCompiled r = Compile(vars, "Sqrt(-1)");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Listing, "load -1\ncall(1) Sqrt\n");
    CalcProgram program;
    Compile(vars, "Sqrt(-1)", &program);
    CalcStack stack;
    EXPECT_FALSE(RunProgram(program, stack));
}

TEST(CalcRun, AnEmptyProgramLeavesTheStackAsItIs)
{
    CalcStack stack;
    stack.Push(7);
    EXPECT_TRUE(RunProgram(CalcProgram{}, stack));
    EXPECT_EQ(stack.Count, 1);
    EXPECT_EQ(stack.Top, 7);
}

// A function that raises, as a function of the program's caller might.
class TRaisingFunc : public TCalcFunc {
public:
    TRaisingFunc() : TCalcFunc("Raise", 1, false) {}
    void Calc(CalcStack&) override { throw std::runtime_error("raised"); }
};

TEST(CalcRun, PreparedAndHandMadeCommandsRunAlike)
{
    TVars vars;
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.Text);
        CalcProgram prepared;
        ASSERT_TRUE(Compile(vars, c.Text, &prepared).Ok);
        CalcProgram handMade;
        // Copies op, number and function but puts 0 in the second field, whatever the compiler
        // stored there. The run must work without that preparation and give exactly the same
        // value.
        for (const CalcCommand& cmd : prepared.Commands)
            handMade.Commands.push_back({cmd.Op, 0, cmd.Number, cmd.Func});
        vars.X->Value = c.X;
        vars.Y->Value = c.Y;
        CalcStack a, b;
        ASSERT_TRUE(RunProgram(prepared, a));
        ASSERT_TRUE(RunProgram(handMade, b));
        EXPECT_EQ(a.Count, b.Count);
        EXPECT_EQ(a.Top, b.Top);
    }
}

TEST(CalcRun, AFunctionThatRaisesFailsTheRun)
{
    CalcProgram program;
    program.Commands.push_back({kCalcLoad, 0, 2, {}});
    // The argument count is added to the call's op code, so this calls a function of one argument,
    // which is the 2 loaded before.
    program.Commands.push_back({kCalcCall + 1, 0, 0, New<TRaisingFunc>()});
    CalcStack stack;
    EXPECT_FALSE(RunProgram(program, stack));
    program.Commands.pop_back();
    // The failed run may have left values behind; cleared, the stack shows the second run alone.
    stack.Clear();
    EXPECT_TRUE(RunProgram(program, stack)) << "the machine is usable afterwards";
    EXPECT_EQ(stack.Top, 2);
}

TEST(CalcRun, AllocatesNothingOnceTheStackHasGrown)
{
    TVars vars;
    CalcProgram program;
    // The first QSplineGraph has constant control points and takes the specialised form, the
    // second has x among them and takes the general one; the nested Max and Min need a deeper
    // stack.
    ASSERT_TRUE(Compile(vars, "x+20*Sin(y*Pi*4)*Lerp(1,0,y)+QSplineGraph(y,0.25,0.1,0.25,1)+"
                              "QSplineGraph(y,x,0.1,0.25,1)+Max(x,Min(y,(x*y)+(y*x)))",
                        &program)
                    .Ok);
    CalcStack stack;
    // This first run lets the stack grow to the depth it needs, so the counter is read after it.
    // Clear in the loop then has to keep that room.
    ASSERT_TRUE(RunProgram(program, stack));
    const int64_t before = test::ThreadAllocations();
    for (int i = 0; i < 10000; ++i) {
        vars.X->Value = i * 0.001;
        vars.Y->Value = (i % 1000) * 0.001;
        stack.Clear();
        ASSERT_TRUE(RunProgram(program, stack));
    }
    EXPECT_EQ(test::ThreadAllocations(), before);
}

TEST(CalcFunctions, AreFoundByNameInAnyCaseAsOneObject)
{
    const char* const kNames[] = {"Pi", "Sin", "Cos", "Tan", "Cotan", "ArcSin", "ArcCos",
                                  "ArcTan", "ArcTan2", "Hypot", "Sqrt", "Power", "Pow", "Sqr",
                                  "Abs", "Frac", "Round", "Trunc", "Ceil", "Lerp", "Rnd", "Min",
                                  "Max"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        TRef<TCalcFunc> f = FindFunction(name);
        ASSERT_NE(f, nullptr);
        std::string upper = name, lower = name;
        for (char& ch : upper)
            ch = char(std::toupper(uint8_t(ch)));
        for (char& ch : lower)
            ch = char(std::tolower(uint8_t(ch)));
        // Compared by pointer: a lookup must return the one registered object, not an equal one.
        EXPECT_EQ(FindFunction(upper).Get(), f.Get());
        EXPECT_EQ(FindFunction(lower).Get(), f.Get());
        // Rnd must not be folded, or a program would draw its number once during the compile and
        // repeat it from then on.
        EXPECT_EQ(f->Foldable, std::string(name) != "Rnd");
    }
    EXPECT_EQ(FindFunction("NoSuchFunction"), nullptr);
}

TEST(CalcFunctions, ASecondRegistrationIsFoundFirstAndLookupsNeverFailMeanwhile)
{
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // Looks up two functions registered beforehand while the main thread adds new ones; a
            // miss would mean that registering hides the table for a moment.
            while (!stop.load()) {
                if (FindFunction("sin") == nullptr || FindFunction("LERP") == nullptr)
                    ++misses;
            }
        });
    for (int i = 0; i < 200; ++i)
        RegisterFunction(New<TMathConst>("TestConst" + std::to_string(i), i));
    // The loop has already registered this name with the value 7; the lookup below must get the
    // newer 77.
    RegisterFunction(New<TMathConst>("TestConst7", 77));
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(misses.load(), 0);
    TVars vars;
    CalcProgram program;
    ASSERT_TRUE(Compile(vars, "testconst7", &program).Ok);
    EXPECT_EQ(ListCalcProgram(program), "load 77\n");
}

TEST(CalcSplines, QSplineGraphEasesAndSpecialisesOnConstantControlPoints)
{
    TVars vars;
    EXPECT_EQ(Compile(vars, "QSplineGraph(x,0.25,0.1,0.25,1)").Listing,
              "call x\ncall(1) QSplineGraph-opt(0.25:0.1;0.25:1)\n");
    EXPECT_EQ(Compile(vars, "QSplineGraph(x,y,0.1,0.25,1)").Listing,
              "call x\ncall y\nload 0.1\nload 0.25\nload 1\ncall(5) QSplineGraph\n");
    CalcProgram straight, eased, general;
    // Control points on the end points make the curve the straight line y = x.
    ASSERT_TRUE(Compile(vars, "QSplineGraph(x,0,0,1,1)", &straight).Ok);
    ASSERT_TRUE(Compile(vars, "QSplineGraph(x,0.25,0.1,0.25,1)", &eased).Ok);
    ASSERT_TRUE(Compile(vars, "QSplineGraph(x,y,0.1,0.25,1)", &general).Ok);
    // Gives the general form the 0.25 that the eased one has as a constant, so both describe one
    // curve.
    vars.Y->Value = 0.25;
    TRef<TCubicBezier> reference = New<TCubicBezier>();
    reference->P1 = {0.25f, 0.1f};
    reference->P2 = {0.25f, 1};
    reference->P3 = {1, 1};
    // Twenty steps of 0.05 need not add up to exactly 1; the margin keeps the end point in the
    // loop.
    for (double x = 0; x <= 1.0001; x += 0.05) {
        SCOPED_TRACE(x);
        vars.X->Value = x;
        CalcStack s1, s2, s3;
        ASSERT_TRUE(RunProgram(straight, s1));
        ASSERT_TRUE(RunProgram(eased, s2));
        ASSERT_TRUE(RunProgram(general, s3));
        EXPECT_NEAR(s1.Top, x, 1e-6);
        EXPECT_NEAR(s2.Top, reference->YAtX(x), 1e-6);
        EXPECT_EQ(s3.Top, s2.Top) << "the general form solves the same curve";
    }
}

TEST(CurveInterpolation, BothSolversAgreeOnTheCurveInAnyOrder)
{
    test::TLeakCheck leaks;
    TRef<TCubicBezier> line = New<TCubicBezier>();
    line->P1 = {0, 0};
    line->P2 = {1, 1};
    line->P3 = {1, 1};
    TRef<TCubicBezier> ease = New<TCubicBezier>();
    ease->P1 = {0.25f, 0.1f};
    ease->P2 = {0.25f, 1};
    ease->P3 = {1, 1};
    EXPECT_NEAR(ease->YAtX(0), 0, 1e-6);
    EXPECT_NEAR(ease->YAtX(1), 1, 1e-6);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(0, 1);
    std::vector<double> xs;
    // Three orders: scattered, rising and falling. YAtXCached keeps its path between calls, so an
    // answer that depended on the previous abscissa could show up in one of them.
    for (int i = 0; i < 500; ++i)
        xs.push_back(any(rng));
    for (int i = 0; i <= 500; ++i)
        xs.push_back(i / 500.0);  // a sweep, as playback asks
    for (int i = 500; i >= 0; --i)
        xs.push_back(i / 500.0);
    for (double x : xs) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(line->YAtX(x), x, 1e-6);
        EXPECT_NEAR(line->YAtXCached(x), x, 1e-6);
        EXPECT_NEAR(ease->YAtXCached(x), ease->YAtX(x), 1e-6);
    }
}

// Counts the curve evaluations, to see which calls reuse the cached path.
class TCountingCurve : public TCubicBezier {
public:
    TPointF PointAt(double t) const override
    {
        ++Calls;
        return TCubicBezier::PointAt(t);
    }
    mutable int Calls = 0;
};

TEST(CurveInterpolation, ANearbyAbscissaReusesTheCachedPath)
{
    TRef<TCountingCurve> c = New<TCountingCurve>();
    c->P1 = {0.25f, 0.1f};
    c->P2 = {0.25f, 1};
    c->P3 = {1, 1};
    // Fills the cached path; the count is reset after it, so the next check sees the second call
    // alone.
    c->YAtXCached(0.5);
    EXPECT_GT(c->Calls, 0);
    c->Calls = 0;
    c->YAtXCached(0.5);
    EXPECT_EQ(c->Calls, 0);
    c->YAtXCached(0.5000001);
    EXPECT_LE(c->Calls, 3) << "at most one new piece";
    c->Calls = 0;
    c->YAtXCached(0.9);
    EXPECT_GT(c->Calls, 0) << "a far abscissa walks up and down again";
}

TEST(CurveInterpolation, ACurveWhoseAbscissaStandsStillGivesFiniteValues)
{
    // The abscissa is 0 all along the curve, so no t leads to 0.5 and the slope is 0; a plain
    // division by that slope would give infinity or no number.
    TRef<TCubicBezier> c = New<TCubicBezier>();  // all four points (0, 0)
    EXPECT_TRUE(std::isfinite(c->YAtX(0.5)));
    EXPECT_TRUE(std::isfinite(c->YAtXCached(0.5)));
}

}  // namespace
