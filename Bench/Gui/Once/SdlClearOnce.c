/* The floor of the studio's start benchmark: a bare SDL window of the given size cleared once
 * to grey through OpenGL; it stays open until the watcher ends it.
 *   kov_sdl_clear_once WIDTH HEIGHT */
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int w = argc > 2 ? atoi(argv[1]) : 1024;
    const int h = argc > 2 ? atoi(argv[2]) : 768;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          w, h, SDL_WINDOW_OPENGL);
    if (!window || !SDL_GL_CreateContext(window))
        return 1;
    void (*clearColor)(float, float, float, float) =
        (void (*)(float, float, float, float))SDL_GL_GetProcAddress("glClearColor");
    void (*clear)(unsigned) = (void (*)(unsigned))SDL_GL_GetProcAddress("glClear");
    if (!clearColor || !clear)
        return 1;
    for (;;) {
        clearColor(0.2f, 0.2f, 0.2f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        SDL_Event e;
        while (SDL_WaitEventTimeout(&e, 100))
            if (e.type == SDL_QUIT)
                return 0;
    }
}
