// qxPlayerWindow - the player's window: a form whose close request asks the player, and the
// window side of TPlayerMain over it (caption, cursor hiding through the mouse monitor, full
// screen, keep-awake, deferred updates, terminating the loop, placement).
//
// The show panel is not part of it: the engine's viewer fills the form and is handed in as a
// TPlayerViewer. Main thread only.
#pragma once
#include "MainUnit.h"
#include "qxForms.h"
#include "qxKovShowViewer.h"
#include <functional>

namespace kov {

class TCallHandle;
class TMouseMonitor;

// A form whose close request (title-bar button, window manager) goes to the player.
class TPlayerForm : public TQxForm {
public:
    using TQxForm::TQxForm;
    void CloseQuery(uint8_t& action) override;
    TPlayerMain* Main = nullptr;  // borrowed; nil: the form closes
};

class TPlayerFormWindow : public TPlayerWindow, public TPlaceTarget {
public:
    // form must outlive the window object. noMouse: the "-nomouse" switch.
    TPlayerFormWindow(TPlayerForm* form, bool noMouse);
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
    TPlayerForm* FForm;
    TMouseMonitor* FMonitor = nullptr;  // owned
    TPlayerMain* FMain = nullptr;
    TPlayerViewer* FViewer = nullptr;
    TCallHandle* FUpdateCall = nullptr;
    int32_t FCursorKind = 0;
};

}  // namespace kov
