// Helpers of the GUI tests that run the SDL application (offscreen driver).
#pragma once
#include "KovTest.h"
#include "SDLApplication.h"
#include "qxApplication.h"
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kov::test {

// Makes the program's SDL application for the test and frees it at the end.
class GuiAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplicationProc();
        FApp = dynamic_cast<TSDLApplication*>(Application);
        ASSERT_NE(FApp, nullptr) << "SDL video did not start (SDL_VIDEODRIVER=offscreen?)";
        FSavedShow = ShowAppException;
        ShowAppException = &GuiAppTest::Record;
        Reported().clear();
    }
    void TearDown() override
    {
        ShowAppException = FSavedShow;
        if (Application)
            Free(Application);
    }
    // Posts f to the main thread (any thread may call this).
    void Post(std::function<void()> f)
    {
        auto* call = new TCall{std::move(f)};
        auto run = [](void* data, int32_t, TRefObject*) {
            auto* c = static_cast<TCall*>(data);
            auto f = std::move(c->F);
            delete c;
            f();
        };
        FRun = run;
        ASSERT_NE(Application->PostCall(TCallMethod::Of(FRun), call, 0, nullptr), nullptr);
    }
    // Handles what is waiting now.
    void Pump() { FApp->ProcessMessages(0, 0); }

    static std::vector<std::string>& Reported()
    {
        static std::vector<std::string> r;
        return r;
    }
    static void Record(const std::exception& e) { Reported().push_back(e.what()); }

    struct TCall {
        std::function<void()> F;
    };
    TSDLApplication* FApp = nullptr;
    void (*FSavedShow)(const std::exception&) = nullptr;
    void (*FRun)(void*, int32_t, TRefObject*) = nullptr;
};

}  // namespace kov::test
