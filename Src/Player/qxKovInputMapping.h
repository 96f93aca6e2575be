// qxKovInputMapping - the player's keys and mouse clicks turned into player commands, by the
// options of the show.
//
// Built from the show's document each time a show opens and then only read (main thread). The
// command records are the objects' action records: Command is the player command kind, Number
// its parameter, Text its text.
#pragma once
#include "SysObj.h"
#include "qxActionStrings.h"
#include <cstdint>

namespace kov {

class TIniFile;

// Player command kinds (the action codes of objects where they agree).
enum : int32_t {
    kpcNone = 0, kpcExit = 1, kpcPrevSlide = 2, kpcNextSlide = 3, kpcHelp = 4, kpcPause = 5,
    kpcPrint = 6, kpcGotoSlide = 7, kpcOpenWebSite = 8, kpcWriteEmail = 9, kpcRunApp = 10,
    kpcRunAppAndExit = 11, kpcRunShow = 12, kpcStop = 13, kpcRunShowAndReturn = 14,
    kpcExitCode1 = 16, kpcGotoTime = 19
};

namespace qxKovInputMapping {
// Tells whether the pointer has moved more than kMoveTolerance pixels (city-block distance)
// from the first position it was shown.
class TMouseMoveDetector : public TRefObject {
public:
    static constexpr int32_t kMoveTolerance = 5;
    bool Moved(int32_t x, int32_t y);

private:
    bool FHasFirst = false;
    int32_t FX = 0, FY = 0;
};
}  // namespace qxKovInputMapping

// One binding of a key code, chained with the code's other bindings; a binding frees the rest
// of its chain.
class TKeyMap : public TRefObject {
public:
    // Puts the new binding in front of the chain at head (which then holds it).
    static TKeyMap* Create(TKeyMap*& head, uint8_t keyKind, uint8_t modValue, uint8_t modMask);
    void Dispose() override;
    // This binding or a later one of the chain whose kind equals keyKind and whose modifier
    // bits match; nil when none. Borrowed from the map.
    TKeyMap* Find(uint8_t shift, uint8_t keyKind);

    TKeyMap* Next = nullptr;  // owned
    uint8_t ModMask = 0;
    uint8_t ModValue = 0;
    uint8_t KeyKind = 0;
    ObjectAction Command;
};

class TInputMappingClass : public TRefObject {
public:
    // ini may be nil (every option at its default). slideCount: the show's slide count as its
    // loader read it (the model's times; below 0 counts as 0), the slide "End" goes to.
    // screenSaver: the show plays as a screen saver (any input ends it).
    TInputMappingClass(TIniFile* ini, int32_t slideCount, bool screenSaver = false);
    void Dispose() override;

    // The binding of a key event; borrowed from the map. A screen-saver show answers its exit
    // binding for every key event.
    TKeyMap* FindKey(uint8_t shift, int32_t key, uint8_t keyKind);
    // The command of a mouse record (kinds 0 move, 1 down, 2 up, 3 double click).
    void MouseCommand(ObjectAction& command, uint8_t shift, int32_t x, int32_t y,
                      int32_t button, uint8_t kind);

    TKeyMap* Keys[256] = {};
    ObjectAction LeftClick, RightClick, DoubleClick;
    TRef<qxKovInputMapping::TMouseMoveDetector> MoveDetector;
    bool ControlAllowed = true;
    bool ScreenSaverShow = false;
    TKeyMap* ExitBinding = nullptr;  // owned

private:
    void Bind(int32_t key, int32_t command, int32_t number = 0, uint8_t modValue = 0);
};

// "Exit", "Next slide", "Prev. slide", "Help", "Pause", "Go to first" (exactly, with case);
// anything else is the empty command.
ObjectAction ParseMouseCommand(const UnicodeString& name);

}  // namespace kov
