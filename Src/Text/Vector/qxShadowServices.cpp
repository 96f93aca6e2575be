// qxShadowServices - the shadow hooks.
#include "qxShadowServices.h"
#include "TextSeam.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include <mutex>

namespace kov {

namespace {

// Holds the one process-wide shadow generator and lets other code swap or fetch it, forwards the
// reading of shadow names to the text seam, and tracks changes to a name record. The lock and the
// slot are function statics, built on first use, so start-up order does not matter.
// SetShadowGenerator and GetShadowGenerator touch the slot only under that lock.
std::mutex& ShadowHookLock()
{
    static std::mutex lock;
    return lock;
}

TShadowGenerator*& CurrentShadowGenerator()
{
    static TShadowGenerator* current = nullptr;  // holds a reference
    return current;
}

}  // namespace

void ReadShadowName(const UnicodeString& name, TShadowNameFields& params)
{
    if (const auto& read = TextSeam().Get().ReadShadowName)
        read(name, params);
}

void TShadowNameFields::SetField13(int32_t v)
{
    // Dirty is only ever raised here, so an equal value leaves an earlier change marked.
    Dirty |= Field13 != v;
    Field13 = v;
}

void TShadowNameFields::SetRect(const TRectF& r)
{
    Dirty |= Rect.Left != r.Left || Rect.Top != r.Top || Rect.Right != r.Right ||
             Rect.Bottom != r.Bottom;
    Rect = r;
}

void TShadowNameFields::SetMargin(const TPointF& m)
{
    Dirty |= Margin.X != m.X || Margin.Y != m.Y;
    Margin = m;
}

void TShadowNameFields::SetOpacity(uint8_t v)
{
    Dirty |= Opacity != v;
    Opacity = v;
}

void SetShadowGenerator(TShadowGenerator* generator)
{
    // Counted before the swap, so installing the generator that is already there cannot drop its
    // last reference.
    TRefObject::AddRef(generator);
    TShadowGenerator* old;
    {
        std::lock_guard lock(ShadowHookLock());
        old = CurrentShadowGenerator();
        CurrentShadowGenerator() = generator;
    }
    // Released after the lock is gone: a destructor that asked for the generator would otherwise
    // block on the mutex its own thread holds.
    Free(old);
}

TRef<TShadowGenerator> GetShadowGenerator()
{
    // The reference is taken under the lock, or another thread could swap out and free the
    // generator between the read and the count.
    std::lock_guard lock(ShadowHookLock());
    return TRef<TShadowGenerator>::Share(CurrentShadowGenerator());
}

}  // namespace kov
