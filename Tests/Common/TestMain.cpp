// The main of every test program: the modules start as in the programs, and no leak report
// is written (tests check the live-object list themselves).
#include "Startup.h"
#include "SysObj.h"
#include <gtest/gtest.h>
#ifdef KOV_TEST_START_IMAGING
#include "ImagingStartup.h"
#endif
#ifdef KOV_TEST_START_OBJECTS
#include "ObjectsStartup.h"
#endif
#ifdef KOV_TEST_START_3D
#include "Dev3DStartup.h"
#include "PlatformStartup.h"
#endif
#ifdef KOV_TEST_START_SCENE
#include "SceneStartup.h"
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    kov::StartModules(kov::BaseModuleSteps());
#ifdef KOV_TEST_START_IMAGING
    kov::StartModules(kov::ImagingModuleSteps());
#endif
#ifdef KOV_TEST_START_OBJECTS
    kov::StartModules(kov::ObjectsModuleSteps());
#endif
#ifdef KOV_TEST_START_3D
    kov::StartModules(kov::PlatformModuleSteps());
    kov::StartModules(kov::Dev3DModuleSteps());
#endif
#ifdef KOV_TEST_START_SCENE
    kov::StartModules(kov::SceneModuleSteps());
#endif
    kov::NoLeakReport = true;
    const int rc = RUN_ALL_TESTS();
    kov::FinishModules();
    return rc;
}
