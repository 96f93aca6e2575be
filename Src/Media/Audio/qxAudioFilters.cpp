// qxAudioFilters - the filter chain of mix items.
#include "qxAudioFilters.h"
#include "qxAudioSource.h"

namespace kov {

TAudioFilter::TAudioFilter(TRef<TAudioFilter> next, uint8_t kind, const UnicodeString& name)
    : Next(std::move(next)), Kind(kind), Name(name)
{
}

void TAudioFilter::Dispose()
{
    Next.Reset();
    TRefObject::Dispose();
}

TRef<TAudioSource> TAudioFilter::Apply(TRef<TAudioSource> source)
{
    return source;
}

}  // namespace kov
