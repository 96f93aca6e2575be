// qxUnpackMethod - unpack methods, found by name: read-only streams that unpack from a source.
#include "qxUnpackMethod.h"
#include "qxCaseFolding.h"
#include <utility>
#include <vector>

namespace kov {

namespace {

std::vector<std::pair<UnicodeString, TUnpackStreamClass>>& UnpackMethodRegistry()
{
    // Built on first use, so another module can register from its own start-up code without
    // depending on initialisation order.
    static std::vector<std::pair<UnicodeString, TUnpackStreamClass>> registry;
    return registry;
}

}  // namespace

void TUnpackStream::DoProgress()
{
    if (OnProgress)
        OnProgress(*this);
}

int32_t TUnpackStream::Write(std::span<const uint8_t>, int32_t, int32_t)
{
    throw EUnpackError("Cannot write to read-only stream");
}

TRestoreStream::TRestoreStream(TStream& source, int64_t size)
    : TUnpackStream(size), FSource(&source), FBase(source.GetPosition())
{
}

TRef<TUnpackStream> TRestoreStream::Create(TStream& source, int64_t size)
{
    return New<TRestoreStream>(source, size);
}

int32_t TRestoreStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    // The source is only borrowed, so its position may have moved since the last read; it is put
    // back when it differs. With FBase 100 and 20 bytes already read, the next read starts at 120.
    if (FSource->GetPosition() != FBase + FPosition)
        FSource->SetPosition(FBase + FPosition);
    const int32_t got = FSource->Read(buffer, offset, count);
    // A zero or negative result leaves the position alone and reaches the caller unchanged.
    if (got > 0)
        FPosition += got;
    // Runs even when nothing was read, for instance at the end of the source.
    DoProgress();
    return got;
}

void RegisterUnpackMethod(const UnicodeString& name, TUnpackStreamClass cls)
{
    UnpackMethodRegistry().emplace_back(name, cls);
}

TUnpackStreamClass FindUnpackMethod(const UnicodeString& name)
{
    for (const auto& [n, cls] : UnpackMethodRegistry())
        if (SameText(n, name))
            return cls;
    return nullptr;
}

void InitUnpackMethodModule()
{
    RegisterUnpackMethod(u"ReStore", &TRestoreStream::Create);
}

void FinishUnpackMethodModule()
{
    UnpackMethodRegistry().clear();
}

}  // namespace kov
