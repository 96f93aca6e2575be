// qxXLib - libX11's calls, bound at run time.
#include "qxXLib.h"
#include <dlfcn.h>
#include <type_traits>

namespace kov {

// Loads libX11 on the first call and fills a table of function pointers, which later calls return
// unchanged. The static initialiser runs once even when several threads arrive together, and its
// outcome is final: after a failure each later call gives null without another try. Callers must
// test for null before using an entry.
const TXLib* XLib()
{
    static const TXLib* lib = []() -> const TXLib* {
        void* h = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return nullptr;
        // Static because the returned pointer has to outlive this lambda.
        static TXLib t;
        bool ok = true;
        auto bind = [&](auto& entry, const char* name) {
            // entry is deduced as a reference, which has to be stripped to get the pointer type
            // for the cast.
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(h, name));
            // One missing symbol keeps ok false for good, so a partly filled table is never handed
            // out.
            ok = ok && entry;
        };
        bind(t.OpenDisplay, "XOpenDisplay");
        bind(t.CloseDisplay, "XCloseDisplay");
        bind(t.DefaultScreenOf, "XDefaultScreen");
        bind(t.RootWindowOf, "XRootWindow");
        bind(t.DisplayWidthOf, "XDisplayWidth");
        bind(t.DisplayHeightOf, "XDisplayHeight");
        bind(t.DisplayWidthMMOf, "XDisplayWidthMM");
        bind(t.DisplayHeightMMOf, "XDisplayHeightMM");
        bind(t.InternAtom, "XInternAtom");
        bind(t.GetWindowProperty, "XGetWindowProperty");
        bind(t.ChangeProperty, "XChangeProperty");
        bind(t.DeleteProperty, "XDeleteProperty");
        bind(t.SetTransientForHint, "XSetTransientForHint");
        bind(t.TranslateCoordinates, "XTranslateCoordinates");
        bind(t.GetImage, "XGetImage");
        bind(t.GetInputFocus, "XGetInputFocus");
        bind(t.Flush, "XFlush");
        bind(t.Sync, "XSync");
        bind(t.Free, "XFree");
        bind(t.ConnectionNumberOf, "XConnectionNumber");
        bind(t.Pending, "XPending");
        bind(t.NextEvent, "XNextEvent");
        bind(t.CheckIfEvent, "XCheckIfEvent");
        bind(t.GetKeyboardMapping, "XGetKeyboardMapping");
        bind(t.XkbQueryExtension, "XkbQueryExtension");
        bind(t.XkbSelectEvents, "XkbSelectEvents");
        bind(t.XkbGetMap, "XkbGetMap");
        bind(t.XkbFreeKeyboard, "XkbFreeKeyboard");
        bind(t.ConvertCase, "XConvertCase");
        return ok ? &t : nullptr;  // unloading code is never worth it
    }();
    return lib;
}

}  // namespace kov
