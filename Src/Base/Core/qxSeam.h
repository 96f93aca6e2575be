// qxSeam - the slot of one library's seam: the one interface through which a library asks the
// program that uses it for what only a higher library or the program has.
//
// A library names what it asks in one struct of function members (TPlatformSeam, ...), each
// member with its documented default where it is optional, and keeps the installed copy in a
// TSeamSlot. A program installs each seam whole, once, at one place (its wiring function),
// before the first use; tests install a whole test double the same way (TSeamScope). Reading
// a seam is lock-free: it is installed on the main thread before any thread asks.
#pragma once
#include "qyExceptions.h"
#include <string>
#include <utility>

namespace kov {

template <class TServices>
class TSeamSlot {
public:
    // name: the seam's name in messages ("platform seam (TPlatformSeam)").
    explicit TSeamSlot(const char* name) : FName(name) {}

    void Install(TServices services)
    {
        FServices = std::move(services);
        FInstalled = true;
    }
    // Back to the struct's defaults, not installed (tests; the program's end).
    void Remove()
    {
        FServices = TServices{};
        FInstalled = false;
    }
    bool Installed() const { return FInstalled; }
    const char* Name() const { return FName; }

    // The installed seam, or the struct's defaults where none is (an optional seam).
    const TServices& Get() const { return FServices; }
    // The installed seam; raises EAssertionFailed naming the seam when the program installed
    // none (a required seam).
    const TServices& Required() const
    {
        if (!FInstalled)
            throw EAssertionFailed(std::string("the ") + FName +
                                   " is not installed: the program's wiring installs it");
        return FServices;
    }

private:
    const char* FName;
    TServices FServices{};
    bool FInstalled = false;
};

// Installs a seam for a scope and puts back what was there (tests: a whole test double).
template <class TServices>
class TSeamScope {
public:
    TSeamScope(TSeamSlot<TServices>& slot, TServices services)
        : FSlot(slot), FSaved(slot.Get()), FWasInstalled(slot.Installed())
    {
        slot.Install(std::move(services));
    }
    ~TSeamScope()
    {
        if (FWasInstalled)
            FSlot.Install(std::move(FSaved));
        else
            FSlot.Remove();
    }
    TSeamScope(const TSeamScope&) = delete;
    TSeamScope& operator=(const TSeamScope&) = delete;

private:
    TSeamSlot<TServices>& FSlot;
    TServices FSaved;
    bool FWasInstalled;
};

}  // namespace kov
