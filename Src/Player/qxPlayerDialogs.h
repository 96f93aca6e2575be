// qxPlayerDialogs - the player's message box and input box.
//
// Both are the control library's own boxes (modal forms of the program); the input box masks
// what is typed with the password flag (Enter confirms, Esc cancels). In a headless run (no window may open) both talk on the
// terminal: the message box prints to standard error and takes its escape answer; the input
// box reads one line from standard input (not echoed on a terminal), and cancels at its end.
// Tests put their own answers into the player's back end (PlayerBackEnd). Main thread only.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TQxForm;

// Message box icons.
enum : int32_t { kMsgIconError = 1, kMsgIconWarning = 2, kMsgIconInfo = 4 };

struct TMessageBoxRequest {
    UnicodeString Text;
    UnicodeString Caption;
    std::vector<UnicodeString> Buttons;
    int32_t Icon = 0;
    int32_t Default = 0;  // the button Enter picks
    int32_t Escape = 0;   // the button Esc (or closing the box) picks
};

struct TInputQueryRequest {
    UnicodeString Caption;
    UnicodeString Label;
    bool Password = false;
    UnicodeString OkText;
    UnicodeString CancelText;
};

// The index of the chosen button. owner may be nil.
using TShowMessageBoxFunc = std::function<int32_t(TQxForm* owner, const TMessageBoxRequest&)>;
// True when confirmed; text holds the starting text and receives the typed one.
using TInputQueryFunc =
    std::function<bool(TQxForm* owner, const TInputQueryRequest&, UnicodeString& text)>;

// The player library's back-end table: the boxes it asks with. Not a seam: no program installs
// it; tests put their own answers in and empty it again.
struct TPlayerBackEnd {
    // Default (empty): the built-in message box below (the terminal's when headless).
    TShowMessageBoxFunc MessageBox = {};
    // Default (empty): the built-in input box below (the terminal's when headless).
    TInputQueryFunc InputQuery = {};
};
TPlayerBackEnd& PlayerBackEnd();
// Set by a headless run: the boxes use the terminal.
extern bool PlayerHeadless;

int32_t ShowMessageBox(TQxForm* owner, const TMessageBoxRequest& request);
// A message of the guarded shell (a refused command line) in the player's error box, owned by
// the form (a TQxForm) the shell was given; the player installs it as the services seam's
// ShellMessage. Main thread.
void ShowShellMessage(void* owner, const UnicodeString& text);
bool InputQuery(TQxForm* owner, const TInputQueryRequest& request, UnicodeString& text);

// The built-in boxes.
int32_t TerminalMessageBox(const TMessageBoxRequest& request);
bool TerminalInputQuery(const TInputQueryRequest& request, UnicodeString& text);
// The control library's own message box over owner (nil: centred on the screen).
int32_t SDLMessageBox(TQxForm* owner, const TMessageBoxRequest& request);
// The control library's input box over owner (nil: centred on the screen).
bool SDLInputQuery(TQxForm* owner, const TInputQueryRequest& request, UnicodeString& text);

}  // namespace kov
