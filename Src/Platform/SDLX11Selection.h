// SDLX11Selection - the X clipboard's text as another program holds it, read on a connection of
// our own.
//
// SDL reads a selection another client owns by asking for it and pumping its events for about
// a second: an owner slower than that (a loaded machine, a large text) gave nothing, and SDL
// then took the clipboard over with empty text. It never reads a text sent in parts (INCR),
// which owners use for texts beyond the server's request size. Here the text is asked for on a
// connection and window of our own and waited for on the connection's socket, up to a limit
// meant for a loaded machine, part by part when the owner sends it so; SDL's events are pumped
// meanwhile, so the program's windows keep answering the window manager. Text this program put
// stays SDL's to serve and to read, as before. Main thread only.
#pragma once
#include <string>

namespace kov {

enum class TX11ClipboardOwner {
    NotX11,       // SDL's video does not run on X11, or no connection of our own could be made
    Nobody,       // the clipboard selection has no owner
    ThisProgram,  // SDL holds it for this program
    Other,        // another client holds it
};

// Who holds the CLIPBOARD selection now (one round trip to the server).
TX11ClipboardOwner X11ClipboardOwner();
// Tells the module that SDL has just taken the clipboard for this program
// (SDL_SetClipboardText): its window is known as this program's from then on.
void NoteX11ClipboardTaken();
// The clipboard's text from its owner as UTF-8: asked for as UTF8_STRING, else as STRING
// (Latin-1, converted). False when there is no owner, the owner refuses both, its answer is not
// 8-bit text, runs beyond kMaxX11ClipboardBytes, or does not come within the limit. An owner
// that missed the limit once is given a short one until it answers again, so a hung program
// does not stall every look at the clipboard.
bool ReadX11ClipboardText(std::string& utf8);
// Whether another owner took the clipboard since the last call (any program's copy, this
// one's too), as the server told the connection of our own; false where it cannot tell (no
// XFixes, no connection yet). Takes the connection's waiting events without blocking.
bool TakeX11ClipboardOwnerChange();
// Closes the connection of our own (module end); the next use opens it again.
void CloseX11Selection();

// The most a text read from another program may take.
inline constexpr size_t kMaxX11ClipboardBytes = size_t(256) << 20;
// How long the owner may take to answer (and, sending in parts, between two parts), and the
// limit of an owner that missed it last time (milliseconds).
inline constexpr int kX11SelectionWaitMs = 10000;
inline constexpr int kX11StuckOwnerWaitMs = 1000;

}  // namespace kov
