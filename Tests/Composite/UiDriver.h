// Drives a form of the real program as a user would: mouse and key records are pushed as SDL
// events into the window of a service form, so they travel the whole routing (SDL input, the
// form, the frame tree, focus and key bubbling). A script of steps runs inside a modal run: each
// step is a posted call, taken up by the modal loop after the input of the step before it.
// Works under the offscreen driver and under Xvfb.
#pragma once
#include "GuiTestUtil.h"
#include "qxDrawFormServices.h"
#include <SDL2/SDL.h>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kov::test {

class TUiDriver {
public:
    // post runs a call on the main thread's loop (GuiAppTest::Post).
    explicit TUiDriver(std::function<void(std::function<void()>)> post) : FPost(std::move(post))
    {
    }
    // A retry still waiting on its timer comes to nothing.
    ~TUiDriver()
    {
        std::lock_guard guard(FLife->Lock);
        FLife->Alive = false;
    }
    TUiDriver(const TUiDriver&) = delete;
    TUiDriver& operator=(const TUiDriver&) = delete;

    // The SDL window of services; 0 for none. The functions below push into a window by id.
    static uint32_t WindowOf(TFormServices* s)
    {
        auto* d = dynamic_cast<TDrawFormServices*>(s);
        return d && d->ServiceForm ? uint32_t(d->ServiceForm->Controller->ExistingHandle()) : 0;
    }
    // The id of the first shown window titled title; 0 when there is none.
    static uint32_t WindowTitled(const char* title)
    {
        for (uint32_t id = 1; id < 256; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                if ((SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
                    SDL_strcmp(SDL_GetWindowTitle(w), title) == 0)
                    return id;
        return 0;
    }
    static void Move(uint32_t win, int32_t x, int32_t y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = win;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void Button(uint32_t win, int32_t x, int32_t y, bool down,
                       uint8_t button = SDL_BUTTON_LEFT)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = win;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void Click(uint32_t win, int32_t x, int32_t y)
    {
        Move(win, x, y);
        Button(win, x, y, true);
        Button(win, x, y, false);
    }
    static void Drag(uint32_t win, TPoint from, TPoint to)
    {
        Move(win, from.X, from.Y);
        Button(win, from.X, from.Y, true);
        Move(win, (from.X + to.X) / 2, (from.Y + to.Y) / 2);
        Move(win, to.X, to.Y);
        Button(win, to.X, to.Y, false);
    }
    static void Key(uint32_t win, SDL_Keycode sym, SDL_Scancode sc)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = win;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = sc;
            SDL_PushEvent(&e);
        }
    }
    static void Enter(uint32_t win) { Key(win, SDLK_RETURN, SDL_SCANCODE_RETURN); }
    static void Escape(uint32_t win) { Key(win, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }
    // Text longer than one text event holds goes as several, split between characters.
    static void Type(uint32_t win, const char* utf8)
    {
        const size_t room = sizeof(SDL_TextInputEvent::text) - 1;
        size_t length = SDL_strlen(utf8);
        while (length > 0) {
            size_t n = length < room ? length : room;
            while (n < length && n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80)
                --n;  // a continuation byte starts the next piece's character
            if (n == 0)
                n = length < room ? length : room;  // not UTF-8: cut anywhere
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = win;
            SDL_memcpy(e.text.text, utf8, n);
            e.text.text[n] = 0;
            SDL_PushEvent(&e);
            utf8 += n;
            length -= n;
        }
    }
    static void Wheel(uint32_t win, int32_t x, int32_t y, float dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = win;
        e.wheel.preciseY = dy;
        e.wheel.y = int(dy);
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        SDL_PushEvent(&e);
    }
    // A close request of the window manager (the close box).
    static void CloseBox(uint32_t win)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = win;
        SDL_PushEvent(&e);
    }

    // Runs steps one by one inside the next modal run (or the test's pumping): each step gets
    // a posted call of its own after the events the previous step pushed were handled. A step
    // returning false is tried again a millisecond or so later (waiting for a window to show,
    // say), at most maxTries times in all; then the test fails and the application is ended.
    // The post function must accept calls from any thread (GuiAppTest::Post does).
    void Script(std::vector<std::function<bool()>> steps, int32_t maxTries = 20000)
    {
        auto state = std::make_shared<TState>();
        state->Steps = std::move(steps);
        state->TriesLeft = maxTries;
        Next(state);
    }

private:
    struct TState {
        std::vector<std::function<bool()>> Steps;
        size_t Index = 0;
        int32_t TriesLeft = 0;
    };
    void Next(std::shared_ptr<TState> st)
    {
        FPost([this, st] {
            if (st->Index >= st->Steps.size())
                return;
            if (--st->TriesLeft < 0) {
                // Never hang the test program: fail, and end the loops that wait.
                ADD_FAILURE() << "step " << st->Index << " of the script never succeeded";
                Application->Terminate();
                return;
            }
            if (st->Steps[st->Index]()) {
                ++st->Index;
                Next(st);
            } else {
                Later(st);
            }
        });
    }
    // A step that has to wait is tried again from a timer, never posted again at once: a loop
    // that handles the queue until it is empty (a playing show's frame loop pumps it between
    // frames) would otherwise never get back to its own work while the script waits.
    void Later(std::shared_ptr<TState> st)
    {
        struct TRetry {
            std::shared_ptr<TLife> Life;
            TUiDriver* Driver;
            std::shared_ptr<TState> State;
        };
        auto* retry = new TRetry{FLife, this, st};
        const SDL_TimerID timer = SDL_AddTimer(
            1,
            [](Uint32, void* data) -> Uint32 {
                // SDL's timer thread: the driver may be gone (its test ended meanwhile).
                std::unique_ptr<TRetry> r(static_cast<TRetry*>(data));
                std::lock_guard guard(r->Life->Lock);
                if (r->Life->Alive)
                    r->Driver->Next(r->State);
                return 0;
            },
            retry);
        if (timer == 0) {
            delete retry;
            SDL_Delay(1);
            Next(st);
        }
    }
    struct TLife {
        std::mutex Lock;
        bool Alive = true;
    };
    std::shared_ptr<TLife> FLife = std::make_shared<TLife>();
    std::function<void(std::function<void()>)> FPost;
};

}  // namespace kov::test
