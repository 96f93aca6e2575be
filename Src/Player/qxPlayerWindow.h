// qxPlayerWindow - the player's window: a form whose close request asks the player, and the
// window side of TPlayerMain over it (caption, cursor hiding through the mouse monitor, full
// screen, keep-awake, deferred updates, terminating the loop, placement).
//
// The show panel is not part of it: the engine's viewer fills the form and is handed in as a
// TPlayerViewer. TPlayerDrawForm is the real window: a draw form with the 3D drawer that hands
// its keys, mouse records and wheel steps to the player. Main thread only.
#pragma once
#include "MainUnit.h"
#include "qxDrawFrameForm.h"
#include "qxForms.h"
#include "qxKovShowViewer.h"
#include <functional>

namespace kov {

class TCallHandle;
class TMouseMonitor;

// What a player's form asks when it is to close.
class TPlayerCloseTarget {
public:
    virtual ~TPlayerCloseTarget() = default;
    TPlayerMain* Main = nullptr;  // borrowed; nil: the form closes
};

// The player's window: the show panel paints through its 3D drawer; mouse records (client
// pixels) and wheel steps go to the player after the frame tree had them.
class TPlayerDrawForm : public TDrawFrameForm, public TPlayerCloseTarget {
public:
    explicit TPlayerDrawForm(TFormFactoryProc factory = nullptr);
    void CloseQuery(uint8_t& action) override;
    void MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                    uint8_t kind) override;
    bool MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel) override;
};

class TPlayerFormWindow : public TPlayerWindow, public TPlaceTarget {
public:
    // form must outlive the window object (a TPlayerDrawForm asks the player when it
    // closes). noMouse: the "-nomouse" switch.
    TPlayerFormWindow(TQxForm* form, bool noMouse);
    ~TPlayerFormWindow() override;
    // Both borrowed; they must outlive this object (or be unbound with nils).
    void Bind(TPlayerMain* main, TPlayerViewer* viewer);

    TQxForm* Form() override { return FForm; }
    void SetCaption(const UnicodeString& caption) override;
    void SetCursorHiding(int32_t mode, int32_t idleSeconds) override;
    bool CursorHidden() override;
    void KeepAwake() override;
    void ToggleFullScreen() override;
    void QueueUpdate() override;
    void Close() override;
    void Terminate(int32_t exitCode) override;

    TRect GetBounds() override;
    void SetBounds(const TRect& r) override;
    bool IsFullScreen() override;
    void SetFullScreen(bool on) override;
    void SetBorder(bool on) override;
    TSize BorderExtra() override;

    // The cursor over the show: 0 arrow, 4 hand, -1 none.
    int32_t CursorKind() const { return FCursorKind; }
    void SetCursorKind(int32_t kind);
    // On every check of the mouse monitor: the hand over objects with an action.
    void UpdateCursor();
    TMouseMonitor* Monitor() const { return FMonitor; }
    int32_t ExitCode = 0;
    // Ends the message loop; empty: the application's Terminate.
    std::function<void(int32_t exitCode)> OnTerminate;

private:
    void IdleChanged();
    void RunUpdate(void* data, int32_t value, TRefObject* obj);
    TQxForm* FForm;
    TMouseMonitor* FMonitor = nullptr;  // owned
    TPlayerMain* FMain = nullptr;
    TPlayerViewer* FViewer = nullptr;
    TCallHandle* FUpdateCall = nullptr;
    int32_t FCursorKind = 0;
};

}  // namespace kov
