// qxKovInputMapping - the player's keys and mouse clicks turned into player commands, by the
// options of the show.
#include "qxKovInputMapping.h"
#include "KovDocShowKeys.h"
#include "qxIni.h"
#include <algorithm>
#include <cstdlib>

namespace kov {

namespace {

// Turns key events and mouse records into player commands from tables filled once by the
// TInputMappingClass constructor. Bind puts each key binding at the front of the chain for its key
// code; FindKey picks the chain by code and TKeyMap::Find matches the event kind and modifiers.
// MouseCommand tests for an exit first and only then looks at the clicks. A screen-saver show
// bypasses the key table and answers with ExitBinding.
constexpr uint8_t kKeyDown = 1;
constexpr uint8_t kModifierMask = 2 | 4 | 8;  // Shift, Alt and Ctrl; Cmd takes no part

ObjectAction MakeCommand(int32_t command, int32_t number = 0)
{
    ObjectAction a;
    a.Command = command;
    a.Number = number;
    return a;
}

}  // namespace

// The first position is stored and never updated, so slow drift adds up. From (100,100), a pointer
// at (103,102) is 5 away and still counts as resting; (103,103) is 6 away and has moved.
bool qxKovInputMapping::TMouseMoveDetector::Moved(int32_t x, int32_t y)
{
    if (!FHasFirst) {
        FHasFirst = true;
        FX = x;
        FY = y;
        return false;
    }
    // Widened to 64 bits so that the difference of two extreme coordinates cannot overflow.
    return std::llabs(int64_t(x) - FX) + std::llabs(int64_t(y) - FY) > kMoveTolerance;
}

TKeyMap* TKeyMap::Create(TKeyMap*& head, uint8_t keyKind, uint8_t modValue, uint8_t modMask)
{
    auto* map = new TKeyMap();
    map->KeyKind = keyKind;
    map->ModValue = modValue;
    map->ModMask = modMask;
    map->Next = head;
    head = map;
    return map;
}

void TKeyMap::Dispose()
{
    // Iteratively, so a long chain cannot exhaust the stack.
    TKeyMap* next = std::exchange(Next, nullptr);
    // Each binding is cut from its successor before it is freed, so its own Dispose finds no chain
    // left to walk.
    while (next) {
        TKeyMap* after = std::exchange(next->Next, nullptr);
        Free(next);
        next = after;
    }
    TRefObject::Dispose();
}

// The newest binding is tested first and wins when several match. Bits outside ModMask are
// ignored.
TKeyMap* TKeyMap::Find(uint8_t shift, uint8_t keyKind)
{
    for (TKeyMap* map = this; map; map = map->Next)
        if (map->KeyKind == keyKind && (shift & map->ModMask) == map->ModValue)
            return map;
    return nullptr;
}

ObjectAction ParseMouseCommand(const UnicodeString& name)
{
    if (name == u"Exit")
        return MakeCommand(kpcExit);
    if (name == u"Next slide")
        return MakeCommand(kpcNextSlide);
    if (name == u"Prev. slide")
        return MakeCommand(kpcPrevSlide);
    if (name == u"Help")
        return MakeCommand(kpcHelp);
    if (name == u"Pause")
        return MakeCommand(kpcPause);
    if (name == u"Go to first")
        return MakeCommand(kpcGotoSlide, 0);
    return {};
}

void TInputMappingClass::Bind(int32_t key, int32_t command, int32_t number, uint8_t modValue)
{
    // Keys[key] is indexed unchecked, so key must lie in 0 to 255. With modValue 0 the full mask
    // demands that no modifier is down: Shift (2) gives 2 & 14 = 2, which is not 0, so there is no
    // match.
    TKeyMap::Create(Keys[key], kKeyDown, modValue, kModifierMask)->Command =
        MakeCommand(command, number);
}

TInputMappingClass::TInputMappingClass(TIniFile* ini, int32_t slideCount, bool screenSaver)
{
    LeftClick = ParseMouseCommand(ReadDoc(ini, DocKey::LeftClick));
    RightClick = ParseMouseCommand(ReadDoc(ini, DocKey::RightClick));
    DoubleClick = ParseMouseCommand(ReadDoc(ini, DocKey::DoubleClick));
    ScreenSaverShow = screenSaver;
    if (ScreenSaverShow) {
        ExitBinding = new TKeyMap();
        ExitBinding->Command = MakeCommand(kpcExit);
    }
    // The detector's presence is itself the switch: MouseCommand tests for movement only when one
    // exists.
    if (ScreenSaverShow || ReadDoc(ini, DocKey::ExitOnMove))
        MoveDetector = New<qxKovInputMapping::TMouseMoveDetector>();
    ControlAllowed = ReadDoc(ini, DocKey::ControlAllowed);

    Bind(27, kpcExit);
    if (ControlAllowed) {
        for (int32_t key : {32, 19, 179})
            Bind(key, kpcPause);
        Bind(80, kpcPause, 0, 8);  // Ctrl+P
        Bind(178, kpcStop);
        for (int32_t key : {37, 33, 166, 177, 38})
            Bind(key, kpcPrevSlide);
        for (int32_t key : {39, 34, 167, 176, 40})
            Bind(key, kpcNextSlide);
        Bind(36, kpcGotoSlide, 0);
        Bind(35, kpcGotoSlide, std::max(slideCount, 0));
    }
    if (!ReadDoc(ini, DocKey::LockHelpKey))
        Bind(112, kpcHelp);
}

void TInputMappingClass::Dispose()
{
    // Freeing the head frees its whole chain, and the exchange leaves the table slot empty.
    for (TKeyMap*& head : Keys)
        Free(std::exchange(head, nullptr));
    MoveDetector.Reset();
    Free(std::exchange(ExitBinding, nullptr));
    TRefObject::Dispose();
}

TKeyMap* TInputMappingClass::FindKey(uint8_t shift, int32_t key, uint8_t keyKind)
{
    // Tested before the range check, so a key code outside the table ends a screen saver too.
    if (ScreenSaverShow)
        return ExitBinding;
    if (key < 0 || key > 255 || !Keys[key])
        return nullptr;
    return Keys[key]->Find(shift, keyKind);
}

void TInputMappingClass::MouseCommand(ObjectAction& command, uint8_t shift, int32_t x,
                                      int32_t y, int32_t button, uint8_t kind)
{
    if (ScreenSaverShow && shift != 0) {
        command.Command = kpcExit;
        return;
    }
    // Every record that gets here feeds the detector, whatever its kind. A click too far from the
    // first position therefore exits instead of running its own command.
    if (MoveDetector && MoveDetector->Moved(x, y)) {
        command.Command = kpcExit;
        return;
    }
    command.Command = kpcNone;
    // Single clicks act on button up (kind 2), not on button down. Records that match no case
    // leave kpcNone.
    if (kind == 2 && button == 1)
        command = LeftClick;
    else if (kind == 2 && button == 4)
        command = RightClick;
    else if (kind == 3 && button == 1)
        command = DoubleClick;
}

}  // namespace kov
