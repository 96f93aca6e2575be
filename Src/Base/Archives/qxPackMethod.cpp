// qxPackMethod - pack methods, found by name: write-only streams that pack onto a target.
#include "qxPackMethod.h"
#include "qxCaseFolding.h"
#include <utility>
#include <vector>

namespace kov {

namespace {

std::vector<std::pair<UnicodeString, TPackStreamClass>>& PackMethodRegistry()
{
    // Built on first use, so registering does not depend on the order in which the program's
    // static objects are set up.
    static std::vector<std::pair<UnicodeString, TPackStreamClass>> registry;
    return registry;
}

}  // namespace

void TPackStream::DoProgress()
{
    if (OnProgress)
        OnProgress(*this);
}

int32_t TPackStream::Read(std::span<uint8_t>, int32_t, int32_t)
{
    throw EPackError("Invalid Operation");
}

// FBase stays fixed, and the stream's own positions count from it, so position 0 is where the
// target stood at this moment.
TStoreStream::TStoreStream(TStream& target, int8_t) : FTarget(&target), FBase(target.GetPosition())
{
}

TRef<TPackStream> TStoreStream::Create(TStream& target, int8_t level)
{
    return New<TStoreStream>(target, level);
}

int32_t TStoreStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count)
{
    // A request that clips to nothing returns 0 and does not count as a short write.
    count = ClipToBuffer(buffer.size(), offset, count);
    if (count <= 0)
        return 0;
    // The target may have been moved since the last write, or SetPosition called here. With FBase
    // 100 and FPosition 20 the data must land at 120.
    if (FTarget->GetPosition() != FBase + FPosition)
        FTarget->SetPosition(FBase + FPosition);
    const int32_t written = FTarget->Write(buffer, offset, count);
    // Position and size are brought up to date before the check below raises, so they count the
    // bytes the target did take.
    if (written > 0)
        FPosition += written;
    if (FPosition > FSize)
        FSize = FPosition;
    // A short write would silently lose packed data: the caller must hear of it.
    if (written != count)
        throw EPackError("The target of the packed data took fewer bytes than were written");
    return written;
}

void RegisterPackMethod(const UnicodeString& name, TPackStreamClass cls)
{
    PackMethodRegistry().emplace_back(name, cls);
}

TPackStreamClass FindPackMethod(const UnicodeString& name)
{
    for (const auto& [n, cls] : PackMethodRegistry())
        if (SameText(n, name))
            return cls;
    return nullptr;
}

void InitPackMethodModule()
{
    RegisterPackMethod(u"Store", &TStoreStream::Create);
}

void FinishPackMethodModule()
{
    PackMethodRegistry().clear();
}

}  // namespace kov
