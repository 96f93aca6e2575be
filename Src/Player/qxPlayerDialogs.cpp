// qxPlayerDialogs - the player's message box and input box, as hooks.
#include "qxPlayerDialogs.h"
#include "qxDrawFormServices.h"
#include "qxFrameMessageBox.h"
#include "qxUTF8.h"
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kov {

TShowMessageBoxFunc ShowMessageBoxHook;
TInputQueryFunc InputQueryHook;
bool PlayerHeadless = false;

namespace {

std::string Utf8(const UnicodeString& s)
{
    return UnicodeToUTF8(s);
}

// The text with carriage returns made line feeds (the system's texts break lines with CR).
std::string BoxText(const UnicodeString& s)
{
    std::string text = Utf8(s);
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

bool EnsureSDLVideo()
{
    return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

int32_t ShowMessageBox(TQxForm* owner, const TMessageBoxRequest& request)
{
    if (ShowMessageBoxHook)
        return ShowMessageBoxHook(owner, request);
    return PlayerHeadless ? TerminalMessageBox(request) : SDLMessageBox(owner, request);
}

bool InputQuery(TQxForm* owner, const TInputQueryRequest& request, UnicodeString& text)
{
    if (InputQueryHook)
        return InputQueryHook(owner, request, text);
    return PlayerHeadless ? TerminalInputQuery(request, text) : SDLInputQuery(request, text);
}

int32_t TerminalMessageBox(const TMessageBoxRequest& request)
{
    std::string line = Utf8(request.Caption) + ": " + BoxText(request.Text);
    if (!request.Buttons.empty()) {
        line += " [";
        for (size_t i = 0; i < request.Buttons.size(); ++i)
            line += (i ? " | " : "") + Utf8(request.Buttons[i]);
        line += "]";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return request.Escape;
}

bool TerminalInputQuery(const TInputQueryRequest& request, UnicodeString& text)
{
    std::fprintf(stderr, "%s: %s ", Utf8(request.Caption).c_str(), Utf8(request.Label).c_str());
    std::fflush(stderr);
    termios saved{};
    const bool hide = request.Password && isatty(STDIN_FILENO) &&
                      tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!got)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    text = UTF8ToUnicode(line);
    return true;
}

int32_t SDLMessageBox(TQxForm* owner, const TMessageBoxRequest& request)
{
    if (!EnsureSDLVideo() || !FormServicesAllocator)
        return TerminalMessageBox(request);
    TIconRef icon;
    if (request.Icon >= 1 && request.Icon <= 4)
        GetMessageIcon(icon, request.Icon);
    auto* form = dynamic_cast<TServiceForm*>(owner);
    return kov::ShowMessageBox(form ? form->Services : nullptr, request.Text, request.Caption,
                               request.Buttons, icon, request.Default, request.Escape);
}

bool SDLInputQuery(const TInputQueryRequest& request, UnicodeString& text)
{
    if (!EnsureSDLVideo())
        return TerminalInputQuery(request, text);
    const std::string title = Utf8(request.Caption) + " - " + Utf8(request.Label);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 420, 72, SDL_WINDOW_SHOWN);
    if (!window)
        return TerminalInputQuery(request, text);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_StartTextInput();
    UnicodeString typed = text;
    int result = -1;  // -1 running, 0 cancelled, 1 confirmed
    while (result < 0) {
        if (renderer) {
            // A grey form with one white line; every typed character is a dark square (the
            // text itself is never drawn, so it cannot be read off the screen).
            SDL_SetRenderDrawColor(renderer, 0xE0, 0xE0, 0xE0, 0xFF);
            SDL_RenderClear(renderer);
            const SDL_Rect line{12, 20, 396, 32};
            SDL_SetRenderDrawColor(renderer, 0xFF, 0xFF, 0xFF, 0xFF);
            SDL_RenderFillRect(renderer, &line);
            SDL_SetRenderDrawColor(renderer, 0x30, 0x30, 0x30, 0xFF);
            const int shown = std::min<int>(int(typed.size()), 38);
            for (int i = 0; i < shown; ++i) {
                const SDL_Rect dot{20 + i * 10, 32, 6, 8};
                SDL_RenderFillRect(renderer, &dot);
            }
            const SDL_Rect caret{20 + shown * 10, 26, 1, 20};
            SDL_RenderFillRect(renderer, &caret);
            SDL_RenderPresent(renderer);
        }
        SDL_Event e;
        if (!SDL_WaitEvent(&e))
            break;
        switch (e.type) {
        case SDL_QUIT:
            result = 0;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE &&
                e.window.windowID == SDL_GetWindowID(window))
                result = 0;
            break;
        case SDL_TEXTINPUT:
            typed += UTF8ToUnicode(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                result = 1;
            else if (e.key.keysym.sym == SDLK_ESCAPE)
                result = 0;
            else if (e.key.keysym.sym == SDLK_BACKSPACE && !typed.empty()) {
                typed.pop_back();
                if (!typed.empty() && typed.back() >= 0xD800 && typed.back() < 0xDC00)
                    typed.pop_back();
            }
            break;
        default:
            break;
        }
    }
    SDL_StopTextInput();
    if (renderer)
        SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (result != 1)
        return false;
    text = typed;
    return true;
}

}  // namespace kov
