// Seams in start-up tests: takes the listed seams out while it lives and puts each back as it
// was, so a test sees what a program's wiring installs, not what the test main installed.
#pragma once
#include "qxSeam.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kov::test {

class TSeamsTakenOut {
public:
    template <class... TServices>
    explicit TSeamsTakenOut(TSeamSlot<TServices>&... slots)
    {
        (Take(slots), ...);
    }
    ~TSeamsTakenOut()
    {
        for (auto it = FPutBack.rbegin(); it != FPutBack.rend(); ++it)
            (*it)();
    }
    TSeamsTakenOut(const TSeamsTakenOut&) = delete;
    TSeamsTakenOut& operator=(const TSeamsTakenOut&) = delete;

    // The names of the seams taken out that are installed (installed == true) or not now.
    std::vector<std::string> Named(bool installed) const
    {
        std::vector<std::string> names;
        for (const auto& [name, isInstalled] : FSeams)
            if (isInstalled() == installed)
                names.push_back(name);
        return names;
    }

private:
    template <class TServices>
    void Take(TSeamSlot<TServices>& slot)
    {
        FPutBack.push_back([&slot, saved = slot.Get(), was = slot.Installed()] {
            if (was)
                slot.Install(saved);
            else
                slot.Remove();
        });
        FSeams.emplace_back(slot.Name(), [&slot] { return slot.Installed(); });
        slot.Remove();
    }

    std::vector<std::function<void()>> FPutBack;
    std::vector<std::pair<std::string, std::function<bool()>>> FSeams;
};

}  // namespace kov::test
