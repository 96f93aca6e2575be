// qxKovEngineParts - the slide sets the engine draws from, and the table of the engine's parts.
#include "qxKovEngineParts.h"
#include "qyExceptions.h"

namespace kov {

TEngineParts EngineParts;

void TEngineSlideSet::Dispose()
{
    FreeAll();
    TRefObject::Dispose();
}

void TEngineSlideSet::Add(TEngineSlideEntry entry)
{
    KOV_ASSERT(Count() < kCapacity);
    Items.push_back(std::move(entry));
}

void TEngineSlideSet::FreeAll()
{
    // Popping from the back gives the last-first release; clearing the vector would leave the
    // order to the library.
    while (!Items.empty())
        Items.pop_back();
}

const TEngineSlideEntry* TEngineSlideSet::Get(int32_t i) const
{
    return i >= 0 && i < Count() ? &Items[size_t(i)] : nullptr;
}

bool TEngineSlideSet::Covers(double t) const
{
    for (const TEngineSlideEntry& e : Items)
        if (e.Start + e.TransitionIn <= t && t <= e.End)
            return true;
    // Inside a transition no slide stands alone, so both must be here: with A ending at 5000, B
    // starting there and 1000 ms transitions, 5500 lies in both windows and counts 2.
    int32_t inside = 0;
    for (const TEngineSlideEntry& e : Items)
        if (e.Start <= t && t <= e.End + e.TransitionOut)
            ++inside;
    return inside >= 2;
}

}  // namespace kov
