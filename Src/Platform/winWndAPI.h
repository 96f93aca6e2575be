// winWndAPI - the platform layer's window calls as one replaceable table, over SDL2.
//
// Framework code makes, shows, sizes and names windows, and reads and sends messages, only
// through WndAPI, so a test or a later platform can stand a subclass in. Windows are SDL2
// windows (always able to carry a GL context); their handle is the SDL window id. Each window
// has a window procedure (its class's, or one a subclasser installed) that DispatchMessage and
// SendMessage call, as window systems with message queues do. SDL's window events become the
// classic messages (WM_SIZE, WM_CLOSE, ...); input and other SDL events reach the procedure of
// their window as WM_SDLEVENT with the SDL event in TMsg.Event. Everything runs on the main
// thread (SDL's rule for windows) except PostMessage and SendNotifyMessage, which any thread
// may call.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

using TWndHandle = uintptr_t;  // an SDL window id; 0 for none
using TWndProc = intptr_t (*)(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// Messages the table produces or knows.
enum : uint32_t {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_SHOWWINDOW = 0x0018,
    WM_CANCELMODE = 0x001F,
    WM_USER = 0x0400,
    WM_APP = 0x8000,
    WM_SDLEVENT = 0x8001,  // an SDL event in TMsg.Event, for input translation
};
// WM_SIZE kinds (wParam).
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// Styles the table understands.
enum : uint32_t {
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_BORDER = 0x00800000,  // with WS_POPUP: a popup menu
    WS_CAPTION = 0x00C00000,
    WS_THICKFRAME = 0x00040000,  // a window with a caption is resizable only with it
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_TOOLWINDOW = 0x00000080,
};
// GetWindowLongPtr / SetWindowLongPtr indexes.
enum : int32_t {
    GWLP_WNDPROC = -4,
    GWLP_HWNDPARENT = -8,
    GWLP_ID = -12,
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
    GWLP_USERDATA = -21,
};
// PeekMessage removal.
enum : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };
// MessageBox buttons and answers.
enum : uint32_t { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4 };
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct TWndClass {
    UnicodeString Name;
    TWndProc Proc = nullptr;
};

struct TWndCreateParams {
    UnicodeString ClassName;
    UnicodeString Caption;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    TWndHandle Parent = 0;
};

// A message as the queue hands it out. Event holds the SDL event of WM_SDLEVENT.
struct TMsg {
    TWndHandle Window = 0;
    uint32_t Message = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    uint32_t Time = 0;  // SDL ticks
    alignas(8) uint8_t Event[64] = {};
};

// The table. The default instance answers through SDL2; subclasses may replace any call.
class TWndAPI {
public:
    virtual ~TWndAPI() = default;

    // The class's number (from 1), 0 when the name is empty or taken.
    virtual uint16_t RegisterClass(const TWndClass& cls);
    virtual bool UnregisterClass(const UnicodeString& name);
    // A new window of a registered class; its procedure gets WM_CREATE with createParam in
    // lParam before this returns. 0 on failure (unknown class, no video).
    virtual TWndHandle CreateWindow(const TWndCreateParams& params, void* createParam);
    // Sends WM_DESTROY, then the window goes.
    virtual bool DestroyWindow(TWndHandle window);
    // state: Hide 0, Maximize 1, Minimize 2, Restore 3, Show 4, ShowDefault 5,
    // ShowMaximized 6, ShowMinimized 7, ShowMinNoActive 8, ShowNA 9, ShowNoActivate 10,
    // ShowNormal 11. Without immediate, a hidden window only remembers the state for its next
    // showing.
    virtual bool ShowWindow(TWndHandle window, int32_t state, bool immediate);
    virtual intptr_t CallWindowProc(TWndProc proc, TWndHandle window, uint32_t msg,
                                    uintptr_t wParam, intptr_t lParam);
    // WM_CLOSE destroys the window; everything else answers 0.
    virtual intptr_t DefWindowProc(TWndHandle window, uint32_t msg, uintptr_t wParam,
                                   intptr_t lParam);
    // Waits for the next message for filter (0: any) in first .. last (both 0: any); false
    // for WM_QUIT.
    virtual bool GetMessage(TMsg& msg, TWndHandle filter, uint32_t first, uint32_t last);
    virtual bool PeekMessage(TMsg& msg, TWndHandle filter, uint32_t first, uint32_t last,
                             uint32_t remove);
    // Queues a message; window 0 is a message for the thread (WM_QUIT). Any thread.
    virtual bool PostMessage(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // Calls the window's procedure now; from another thread, through the queue, waiting.
    virtual intptr_t SendMessage(TWndHandle window, uint32_t msg, uintptr_t wParam,
                                 intptr_t lParam);
    // Like SendMessage on the main thread; from another thread queued without waiting.
    virtual bool SendNotifyMessage(TWndHandle window, uint32_t msg, uintptr_t wParam,
                                   intptr_t lParam);
    // No character messages are made here (text input comes as SDL events): false.
    virtual bool TranslateMessage(const TMsg& msg);
    virtual intptr_t DispatchMessage(const TMsg& msg);
    virtual int32_t GetWindowText(UnicodeString& text, TWndHandle window);
    virtual bool SetWindowText(TWndHandle window, const UnicodeString& text);
    virtual intptr_t GetWindowLongPtr(TWndHandle window, int32_t index);
    virtual intptr_t SetWindowLongPtr(TWndHandle window, int32_t index, intptr_t value);
    // The window's rectangle on the desktop (the normal one while minimized).
    virtual bool GetWindowBounds(TRect& r, TWndHandle window);
    virtual int32_t MessageBox(TWndHandle window, const UnicodeString& text,
                               const UnicodeString& caption, uint32_t type);
    // The same number for the same name during the run, from 0xC000 up.
    virtual uint32_t RegisterWindowMessage(const UnicodeString& name);
    virtual bool IsWindow(TWndHandle window);
    // Moves and sizes the window without showing, activating or raising it.
    virtual bool SetWindowBounds(TWndHandle window, const TRect& r);
};

// The table every caller uses; points at the SDL table from the start. (The main thread is the
// base library's: IsMainThread of qyThreads2.)
extern TWndAPI* WndAPI;

// What a window hook's handler gets: the message as the window procedure got it.
struct THookMethodRecord {
    TWndHandle Window = 0;
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
};
// A subclassing handler: a 32-bit result, sign-extended into the window procedure's.
using THookMethod = TMethod<int32_t(const THookMethodRecord& rec)>;

// Window subclassing by method (main thread; the window must exist: assertion failures
// otherwise). Messages of the window go to handler first; SubclassWindow answers the procedure
// it replaced, which the handler may forward to (CallWindowProc). UnsubclassWindow takes that
// procedure back: when somebody subclassed the window again on top, messages keep passing
// through until the procedure can be put back. WM_DESTROY reaches the handler once, and the
// window is unhooked after it.
TWndProc SubclassWindow(TWndHandle window, const THookMethod& handler);
void UnsubclassWindow(TWndHandle window, TWndProc previous);
// Calls handler with the message; 0 for an empty handler.
intptr_t CallHookMethod(const THookMethod& handler, TWndHandle window, uint32_t msg,
                        uintptr_t wParam, intptr_t lParam);

// Module start-up (the wake-up event) and end (destroys windows still open).
void InitWndAPIModule();
void FinishWndAPIModule();

}  // namespace kov
