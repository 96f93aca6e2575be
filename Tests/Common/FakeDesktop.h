// A stand-in desktop for the screen module: given monitors (with their own work areas when
// wanted) and a pointer position, while the object lives.
#pragma once
#include "qyScreen.h"
#include <utility>
#include <vector>

namespace kov::test {

class TFakeDesktop {
public:
    // Work areas equal to the monitors' bounds unless workAreas gives them.
    explicit TFakeDesktop(std::vector<TRect> monitors, std::vector<TRect> workAreas = {})
        : FSaved(DisplayAPI)
    {
        Current() = this;
        Monitors = std::move(monitors);
        WorkAreas = workAreas.empty() ? Monitors : std::move(workAreas);
        DisplayAPI.Count = [] { return int32_t(Current()->Monitors.size()); };
        DisplayAPI.Info = [](int32_t index, TDisplayInfo& info) {
            if (index < 0 || size_t(index) >= Current()->Monitors.size())
                return false;
            info.Bounds = Current()->Monitors[size_t(index)];
            info.WorkArea = Current()->WorkAreas[size_t(index)];
            return true;
        };
        DisplayAPI.CursorPos = [](TPoint& p) {
            p = Current()->Cursor;
            return true;
        };
        DisplayAPI.AllowScreenSaver = [](bool) { return true; };
        GetScreen()->EnumerateMonitors();
    }
    ~TFakeDesktop()
    {
        DisplayAPI = FSaved;
        Current() = nullptr;
        GetScreen()->EnumerateMonitors();
    }
    std::vector<TRect> Monitors;
    std::vector<TRect> WorkAreas;
    TPoint Cursor{};

private:
    static TFakeDesktop*& Current()
    {
        static TFakeDesktop* current = nullptr;
        return current;
    }
    TDisplayAPI FSaved;
};

}  // namespace kov::test
