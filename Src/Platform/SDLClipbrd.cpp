// SDLClipbrd - the program's clipboard over SDL2: Unicode text shared with other programs.
#include "SDLClipbrd.h"
#include "SDLVideo.h"
#include "OsText.h"
#include <SDL2/SDL.h>

namespace kov {

UnicodeString TSDLClipbrd::GetText()
{
    if (!EnsureSDLVideo())
        return TProcessClipbrd::GetText();
    char* text = SDL_GetClipboardText();  // "" when there is none or it cannot be had
    UnicodeString result = text ? FromOsText(text) : UnicodeString();
    SDL_free(text);
    return result;
}

void TSDLClipbrd::SetText(const UnicodeString& text)
{
    if (!EnsureSDLVideo()) {
        TProcessClipbrd::SetText(text);
        return;
    }
    SDL_SetClipboardText(ToOsText(text).c_str());
    ++FSequence;
    FLastText = GetText();  // as the clipboard holds it (a zero character ends SDL's text)
}

int32_t TSDLClipbrd::GetSequenceNumber()
{
    if (!EnsureSDLVideo())
        return TProcessClipbrd::GetSequenceNumber();
    UnicodeString text = GetText();
    if (text != FLastText) {
        FLastText = std::move(text);
        ++FSequence;
    }
    return FSequence;
}

void InitSDLClipbrdModule()
{
    SetClipbrd(New<TSDLClipbrd>());
}

void FinishSDLClipbrdModule()
{
    SetClipbrd(nullptr);
}

}  // namespace kov
