// The main of every benchmark program: the modules start as in the programs, without the leak
// report.
#include "Startup.h"
#include "SysObj.h"
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kov::StartModules(kov::BaseModuleSteps());
    kov::NoLeakReport = true;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kov::FinishModules();
    return 0;
}
