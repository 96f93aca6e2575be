// The main of every benchmark program: the modules start as in the programs, without the leak
// report.
#include "Startup.h"
#include "SysObj.h"
#include <benchmark/benchmark.h>
#ifdef KOV_BENCH_START_IMAGING
#include "ImagingStartup.h"
#endif

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kov::StartModules(kov::BaseModuleSteps());
#ifdef KOV_BENCH_START_IMAGING
    kov::StartModules(kov::ImagingModuleSteps());
#endif
    kov::NoLeakReport = true;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kov::FinishModules();
    return 0;
}
