// X server helpers of the main window's desktop cases: whether a window manager runs, and a drag
// from another program as a file manager makes it (files offered over the X server's
// drag-and-drop protocol, XDND version 5, to an SDL window, on a connection of its own). The
// drag runs a step at a time from the caller's pump, so the window's loop and the source answer
// each other on one thread. Kept out of the unity batches: the X headers' macros stay here.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace kov::test {

// Whether a window manager announces itself on the root window within ms.
bool WaitForWindowManager(int ms);

class TXdndDrag {
public:
    // Starts offering uris ("file:///..." lines of a "text/uri-list") to window at the screen
    // point (x, y), where the caller moved the pointer: enter, then position. Failure tells
    // when the server or the window could not be reached.
    TXdndDrag(SDL_Window* window, int x, int y, std::vector<std::string> uris);
    ~TXdndDrag();
    // Answers what the target sent: its status drops, its request for the data is served.
    // True once the target said it finished (or the drag failed).
    bool Step();
    // The target took the drop (its finish message said so).
    bool Accepted() const;
    std::string Failure;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

}  // namespace kov::test
