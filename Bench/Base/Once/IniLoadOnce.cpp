// Loads one INI file into a document and exits: the cold load of a project as a freshly
// started program does it, timed from outside by the benchmark rows that start this program.
// Prints the number of top-level items so that the work cannot be left out.
#include "OsText.h"
#include "Startup.h"
#include "SysObj.h"
#include "qxIni.h"
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    kov::StartModules(kov::BaseModuleSteps());
    kov::NoLeakReport = true;
    kov::SetLiveObjectList(false);  // as the programs run
    int32_t count = -1;
    {
        auto doc = kov::New<kov::TIniFile>();
        if (doc->LoadFromFile(kov::FromOsText(argv[1])))
            count = doc->Count();
    }
    std::printf("%d\n", count);
    kov::FinishModules();
    return count < 0 ? 1 : 0;
}
