// qxPlayerDialogs - the player's message box and input box, as hooks.
#include "qxPlayerDialogs.h"
#include "DrawBackEnd.h"
#include "qxDrawFormServices.h"
#include "qxFrameInputBox.h"
#include "qxFrameMessageBox.h"
#include "qxUTF8.h"
#include "winShellExecUtils.h"
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kov {

// Shows the player's message and input boxes, choosing at each call who answers. A function placed
// in the back-end table comes first, even in a headless run; otherwise PlayerHeadless selects the
// terminal or the control library. The library path also falls back to the terminal when SDL video
// cannot start or no form services are installed. The table is one static object made on first
// use, so a change to it takes effect at the next box.
TPlayerBackEnd& PlayerBackEnd()
{
    static TPlayerBackEnd backEnd;
    return backEnd;
}
bool PlayerHeadless = false;

// The static_cast needs a pointer that was a TQxForm* when it became void*. A form with several
// bases must be converted to TQxForm* first, or the address may be wrong. Default and Escape stay
// 0, so Enter and Esc both give the single Ok button.
void ShowShellMessage(void* owner, const UnicodeString& text)
{
    TMessageBoxRequest box;
    box.Text = text;
    box.Caption = u"Error";
    box.Buttons = {u"Ok"};
    box.Icon = kMsgIconError;
    ShowMessageBox(static_cast<TQxForm*>(owner), box);
}

namespace {

std::string Utf8(const UnicodeString& s)
{
    return UnicodeToUTF8(s);
}

// The text with carriage returns made line feeds (the system's texts break lines with CR).
std::string BoxText(const UnicodeString& s)
{
    std::string text = Utf8(s);
    // Replacing single bytes is sound in UTF-8: the bytes of a multi-byte character are all 0x80
    // or above, so none equals a carriage return.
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
    if (const auto& box = PlayerBackEnd().MessageBox)
        return box(owner, request);
    return PlayerHeadless ? TerminalMessageBox(request) : SDLMessageBox(owner, request);
}

bool InputQuery(TQxForm* owner, const TInputQueryRequest& request, UnicodeString& text)
{
    if (const auto& query = PlayerBackEnd().InputQuery)
        return query(owner, request, text);
    return PlayerHeadless ? TerminalInputQuery(request, text)
                          : SDLInputQuery(owner, request, text);
}

int32_t TerminalMessageBox(const TMessageBoxRequest& request)
{
    std::string line = Utf8(request.Caption) + ": " + BoxText(request.Text);
    // Caption "Error", text "No file" and buttons Yes and No print as "Error: No file [Yes | No]".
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
    // tcgetattr comes last, so hide is true only when saved holds real settings to put back.
    const bool hide = request.Password && isatty(STDIN_FILENO) &&
                      tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // Echo is restored before the result is looked at, so end of input also leaves the terminal as
    // it was. The line feed stands in for the Enter that was not echoed.
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // A cancel leaves the caller's text untouched, whereas an empty line confirms and replaces it
    // with an empty text.
    if (!got)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    text = UTF8ToUnicode(line);
    return true;
}

int32_t SDLMessageBox(TQxForm* owner, const TMessageBoxRequest& request)
{
    if (!EnsureSDLVideo() || !DrawBackEnd().FormServices)
        return TerminalMessageBox(request);
    TIconRef icon;
    if (request.Icon >= 1 && request.Icon <= 4)
        GetMessageIcon(icon, request.Icon);
    // A nil owner, or a form that is not a TServiceForm, gives nil services.
    auto* form = dynamic_cast<TServiceForm*>(owner);
    return kov::ShowMessageBox(form ? form->Services : nullptr, request.Text, request.Caption,
                               request.Buttons, icon, request.Default, request.Escape);
}

bool SDLInputQuery(TQxForm* owner, const TInputQueryRequest& request, UnicodeString& text)
{
    if (!EnsureSDLVideo() || !DrawBackEnd().FormServices)
        return TerminalInputQuery(request, text);
    auto* form = dynamic_cast<TServiceForm*>(owner);
    return kov::InputQuery(form ? form->Services : nullptr, text, u"", request.Label,
                           request.Caption, request.OkText, request.CancelText,
                           request.Password);
}

}  // namespace kov
