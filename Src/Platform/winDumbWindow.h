// winDumbWindow - a hidden window owned by an object, for services that need a window without
// showing one.
//
// The window is made on first use (CreateHandle or SetBounds) through the window-API table, is
// a popup tool window and never shows. Its messages reach the object's WndProc. It belongs to
// the thread that made it (the main thread); windows of this class are made one at a time.
#pragma once
#include "SysObj.h"
#include "winWndAPI.h"
#include <cstdint>

namespace kov {

// A message as WndProc gets it; WndProc sets Result.
struct TDumbMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

class TDumbWindow : public TRefObject {
public:
    // Destroys the window when it exists and takes the subclassing back.
    void Dispose() override;
    // The base answers with the table's default handling.
    virtual void WndProc(TDumbMessage& msg);

    // Makes the window when there is none (registering the class "TDumbWindow" on first use).
    void CreateHandle();
    // Makes the window when needed and places it at r, still hidden.
    void SetBounds(const TRect& r);
    void DestroyHandle();
    TWndHandle Handle() const { return FHandle; }

private:
    int32_t Thunk(const THookMethodRecord& rec);
    static intptr_t InitialWndProc(TWndHandle window, uint32_t msg, uintptr_t wParam,
                                   intptr_t lParam);

    TWndHandle FHandle = 0;       // 0 until made, and again once destroyed
    TWndHandle FThunkHandle = 0;  // the window the thunk is bound to
    TWndProc FPreviousProc = nullptr;
};

}  // namespace kov
