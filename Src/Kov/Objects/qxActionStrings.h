// qxActionStrings - the action texts of show objects ("nextslide", "gotoslide(3)",
// "openwebsite("...")") and the command records they stand for.
//
// Pure functions; any thread. What a command does is the show engine's business.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// Command codes of an object action.
enum : int32_t {
    kacNone = 0, kacExit = 1, kacPrevSlide = 2, kacNextSlide = 3, kacHelp = 4, kacPause = 5,
    kacPrint = 6, kacGotoSlide = 7, kacOpenWebSite = 8, kacWriteEmail = 9, kacRunApp = 10,
    kacRunAppAndExit = 11, kacRunPresentation = 12, kacStop = 13,
    kacRunPresentationAndReturn = 14, kacOpenDialog = 15, kacCloseDialog = 16,
    kacSaveSlide = 17, kacChangePrinter = 18
};

struct ObjectAction {
    int32_t Command = kacNone;
    int32_t Number = 0;
    UnicodeString Text;
};

void SetObjectAction(ObjectAction& action, int32_t command, int32_t number,
                     const UnicodeString& text);
// The parser kind (0-19; 0 for anything it does not know) and the argument cut from the text
// as written.
void ParseActionText(const UnicodeString& text, int32_t& kind, UnicodeString& argument);
// The command record of an action text; the empty record for anything unknown.
ObjectAction MakeObjectAction(const UnicodeString& text);

}  // namespace kov
