// Double clicks counted on the X server's clock, not on the time the program read the presses.
#include "KovTest.h"
#include "SDLX11Clicks.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(ServerClicks, RunsFollowTheButtonTheTimeAndThePlace)
{
    struct TPress {
        uint8_t Button;
        uint32_t Time;
        int32_t X, Y;
        uint8_t Count;
    };
    const TPress presses[] = {
        {1, 1000, 10, 10, 1},
        {1, 1080, 11, 10, 2},   // 80 ms later, a pixel away: a double click
        {1, 1300, 11, 11, 3},   // and a triple
        {1, 1801, 11, 11, 1},   // past the double-click time: a new run
        {3, 1850, 11, 11, 1},   // another button starts its own run
        {1, 1900, 11, 11, 1},   // and so does the first one again
        {1, 1950, 60, 11, 1},   // too far away
        {1, 2450, 60, 11, 2},   // exactly the double-click time: still a run
        {1, 0xFFFFFFF0u, 0, 0, 1},
        {1, 0x00000020u, 0, 0, 2},  // the server's clock wrapped between them
    };
    TServerClickCounter counter(500, 32);
    for (const TPress& p : presses)
        EXPECT_EQ(counter.Press(p.Button, p.Time, p.X, p.Y), p.Count)
            << "press at " << p.Time << " of button " << int(p.Button);
}

// The X event of a press, as SDL hands it out before its own mouse event.
SDL_Event WmEventOf(SDL_SysWMmsg& msg, int type, unsigned button, Time time)
{
    msg = {};
    msg.subsystem = SDL_SYSWM_X11;
    msg.msg.x11.event.type = type;
    msg.msg.x11.event.xbutton.button = button;
    msg.msg.x11.event.xbutton.time = time;
    msg.msg.x11.event.xbutton.x = 40;
    msg.msg.x11.event.xbutton.y = 30;
    SDL_Event e{};
    e.type = SDL_SYSWMEVENT;
    e.syswm.msg = &msg;
    return e;
}

SDL_Event DownOf(uint8_t button, uint8_t sdlClicks)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.clicks = sdlClicks;
    e.button.x = 40;
    e.button.y = 30;
    return e;
}

// SDL read the second press of a quick double click late (the program was busy) and called it a
// single click; its server time makes it the double click it was.
TEST(ServerClicks, TheServerTimeOfAPressDecidesOverSDLsCount)
{
    SDL_SysWMmsg msg;
    const Time start = 5'000'000;
    NoteX11ButtonPress(WmEventOf(msg, ButtonPress, 1, start));
    SDL_Event first = DownOf(SDL_BUTTON_LEFT, 1);
    CountClicksByServerTime(first);
    EXPECT_EQ(first.button.clicks, 1);
    NoteX11ButtonPress(WmEventOf(msg, ButtonRelease, 1, start + 40));  // no press: ignored
    NoteX11ButtonPress(WmEventOf(msg, ButtonPress, 4, start + 60));    // the wheel: no click
    NoteX11ButtonPress(WmEventOf(msg, ButtonPress, 1, start + 80));
    SDL_Event second = DownOf(SDL_BUTTON_LEFT, 1);
    CountClicksByServerTime(second);
    EXPECT_EQ(second.button.clicks, 2);
    // A mouse event with no X press noted before it (another video driver, events not asked
    // for) keeps SDL's count.
    SDL_Event unnoted = DownOf(SDL_BUTTON_LEFT, 2);
    CountClicksByServerTime(unnoted);
    EXPECT_EQ(unnoted.button.clicks, 2);
    // A noted press of another button is not this event's.
    NoteX11ButtonPress(WmEventOf(msg, ButtonPress, 3, start + 100));
    SDL_Event left = DownOf(SDL_BUTTON_LEFT, 1);
    CountClicksByServerTime(left);
    EXPECT_EQ(left.button.clicks, 1);
}

}  // namespace
}  // namespace kov
