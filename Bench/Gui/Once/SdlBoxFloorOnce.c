/* The floor of the message box benchmark: the same window made bare, COUNT times one after
 * the other: an SDL window of the box's size filled on the CPU and put on the screen once; for
 * each it prints the microseconds from the call that makes the window to the end of that first
 * present, then destroys it.
 *   kov_sdl_box_floor_once COUNT WIDTH HEIGHT */
#include <SDL2/SDL.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    const int w = argc > 3 ? atoi(argv[2]) : 250;
    const int h = argc > 3 ? atoi(argv[3]) : 130;
    /* The window's own X11 image, as the form's CPU surface uses, not a renderer's texture. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    for (int i = 0; i < count; ++i) {
        const Uint64 start = SDL_GetPerformanceCounter();
        SDL_Window* window = SDL_CreateWindow("Question", SDL_WINDOWPOS_CENTERED,
                                              SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_HIDDEN);
        if (!window)
            return 1;
        SDL_ShowWindow(window);
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface)
            return 1;
        SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0xFA, 0xFA, 0xFA));
        const SDL_Rect row = {0, h * 2 / 3, w, h - h * 2 / 3};
        SDL_FillRect(surface, &row, SDL_MapRGB(surface->format, 0xEF, 0xEF, 0xEF));
        if (SDL_UpdateWindowSurface(window) != 0)
            return 1;
        const Uint64 end = SDL_GetPerformanceCounter();
        printf("%lld\n", (long long)((end - start) * 1000000 / SDL_GetPerformanceFrequency()));
        fflush(stdout);
        SDL_DestroyWindow(window);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    SDL_Quit();
    return 0;
}
