// Fuzz target: the expression compiler on any bytes, then a run of what it compiled. Compiling
// never crashes and either fails with an error code and an empty program or gives a program that
// runs to exactly one value (or reports an arithmetic fault).
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "qxCalc.h"
#include "qxCalcUtils.h"
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace kov;

TValueGetter* gX = nullptr;
TValueGetter* gT = nullptr;

TRef<TCalcFunc> ResolveNames(void*, std::string_view source, int32_t start, int32_t length)
{
    const std::string_view name = source.substr(size_t(start), size_t(length));
    if (name == "x" || name == "value")
        return TRef<TCalcFunc>::Share(gX);
    if (name == "T")
        return TRef<TCalcFunc>::Share(gT);
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
    gX = New<TValueGetter>("x").Detach();
    gT = New<TValueGetter>("T").Detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CalcParser p;
    p.Resolver = &ResolveNames;
    p.Source.assign(reinterpret_cast<const char*>(data), size);
    CalcProgram program;
    const bool ok = CompileExpression(p, program);
    if (ok != (p.ErrorCode == kCalcNoError))
        kov::fuzz::FuzzFail("the result and the error code disagree");
    if (!ok) {
        if (!program.Empty())
            kov::fuzz::FuzzFail("a failed compile left commands");
        return 0;
    }
    (void)ListCalcProgram(program);
    for (double x : {0.0, 0.5, -3.0}) {
        gX->Value = x;
        gT->Value = x;
        CalcStack stack;
        if (RunProgram(program, stack) && stack.Count != 1)
            kov::fuzz::FuzzFail("a compiled expression left other than one value");
    }
    return 0;
}
