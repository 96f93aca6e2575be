// Helpers of the GUI tests that run the SDL application (offscreen driver).
#pragma once
#include "KovTest.h"
#include "GuiSeam.h"
#include "SDLApplication.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxForms.h"
#include <optional>
#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace kov::test {

// Makes the program's SDL application for the test and frees it at the end.
class GuiAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        FApp = dynamic_cast<TSDLApplication*>(Application);
        ASSERT_NE(FApp, nullptr) << "SDL video did not start (SDL_VIDEODRIVER=offscreen?)";
        TGuiSeam seam = GuiSeam().Get();
        seam.ShowException = &GuiAppTest::Record;
        FShow.emplace(GuiSeam(), seam);
        Reported().clear();
    }
    void TearDown() override
    {
        FShow.reset();
        if (Application)
            Free(Application);
    }
    // Posts f to the main thread (any thread may call this).
    void Post(std::function<void()> f)
    {
        auto* call = new TCall{std::move(f)};
        ASSERT_NE(Application->PostCall(TCallMethod::Of(kRunCall), call, 0, nullptr), nullptr);
    }
    // Handles what is waiting now.
    void Pump() { FApp->ProcessMessages(0, 0); }
    // Handles events as they come until done() holds; done()'s last answer. By default it waits up
    // to 20 seconds, a bound in time rather than in rounds: rounds pass quickly while events stream
    // in, a loaded machine is slow to answer, and a done() that holds ends the wait at once. With
    // tries it waits at most that many times waitMs.
    template <class F>
    bool PumpUntil(F done, int tries = -1, int waitMs = 20)
    {
        if (tries >= 0) {
            for (int i = 0; i < tries && !done(); ++i) {
                SDL_WaitEventTimeout(nullptr, waitMs);
                Pump();
            }
            return done();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            SDL_WaitEventTimeout(nullptr, waitMs);
            Pump();
        }
        return done();
    }
    // Has xdotool type text into the window with the keyboard focus, delayMs between keys (it
    // types a letter the layout lacks through a spare key it maps for that press), while the
    // window reads its events: as they come (readMs 0), or as a busy window does, every readMs.
    // True when xdotool typed it all.
    bool TypeWithXdotool(const std::string& text, int delayMs, int readMs)
    {
        const std::string delay = std::to_string(delayMs);
        const char* argv[] = {"xdotool", "type", "--delay", delay.c_str(), text.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ))
            return false;
        int status = 0;
        for (;;) {
            if (readMs > 0)
                SDL_Delay(uint32_t(readMs));
            else
                SDL_WaitEventTimeout(nullptr, 5);
            Pump();
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (ended < 0)
                return false;
        }
    }
    // Lets what pushed events set off run to its end (the repaints they ask for included).
    void Settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }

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
    std::optional<TSeamScope<TGuiSeam>> FShow;  // the GUI seam with the exceptions recorded
    // Runs and frees a posted TCall. One for every post, never written: any thread may post.
    static void RunCall(void* data, int32_t, TRefObject*)
    {
        auto* c = static_cast<TCall*>(data);
        auto f = std::move(c->F);
        delete c;
        f();
    }
    static inline void (*const kRunCall)(void*, int32_t, TRefObject*) = &RunCall;
};

// The colour (0xRRGGBB) of a pixel of the form's window surface; 0 without a window.
inline uint32_t WindowPixel(TQxForm* form, int32_t x, int32_t y)
{
    SDL_Window* w = SDL_GetWindowFromID(uint32_t(form->Controller->ExistingHandle()));
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s)
        return 0;
    uint32_t v = 0;
    SDL_LockSurface(s);
    const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch +
                    x * s->format->BytesPerPixel;
    std::memcpy(&v, p, size_t(s->format->BytesPerPixel));
    SDL_UnlockSurface(s);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A test form on a real X server: the Xvfb server of Tests/RunOnXvfb.sh, which the test command
// marks with KOV_XVFB_TEST (skipped elsewhere). Pixels are read from the window, so forms draw
// without 3D; the test's Form is freed at the end.
class XvfbFormTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        if (Form)
            Free(Form);
        Form = nullptr;
        Pump();
        DrawFormsWith3D = true;
        GuiAppTest::TearDown();
    }
    TDrawFormServices* Form = nullptr;
};

}  // namespace kov::test
