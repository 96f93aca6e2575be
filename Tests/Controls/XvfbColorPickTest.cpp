// The screen reader the colour pipette samples with, under a real X server (RunOnXvfb.sh): a
// pure red window of the test reads back as (255, 0, 0), and rectangles partly or wholly off
// the screen are clipped or refused instead of ending the program.
#include "qyScreen.h"
#include "SysBitmap.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>

namespace kov {
namespace {

TEST(XvfbColorPick, ReadsTheScreenUnderARedWindow)
{
    KOV_SKIP_WITHOUT_XVFB();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* w = SDL_CreateWindow("red", 100, 120, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(w);
    TFColor seen;
    for (int i = 0; i < 100; ++i) {
        SDL_Surface* s = SDL_GetWindowSurface(w);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 0));
        SDL_UpdateWindowSurface(w);
        SDL_WaitEventTimeout(nullptr, 20);
        int x = 0, y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        TRef<TSysBitmap> b = CaptureScreenRect({x + 30, y + 20, x + 31, y + 21});
        ASSERT_TRUE(b);
        ASSERT_EQ(b->Width(), 1);
        seen = b->Row24(0)[0];
        if (seen.r == 255 && seen.g == 0 && seen.b == 0)
            break;
    }
    EXPECT_EQ(seen.r, 255);
    EXPECT_EQ(seen.g, 0);
    EXPECT_EQ(seen.b, 0);
    TRef<TSysBitmap> edge = CaptureScreenRect({-5, -5, 3, 2});
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->Width(), 3);
    EXPECT_EQ(edge->Height(), 2);
    EXPECT_FALSE(CaptureScreenRect({5000, 5000, 5001, 5001}));
    EXPECT_FALSE(CaptureScreenRect({10, 10, 10, 20}));
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace kov
