// qxUnpackMethod - unpack methods, found by name: read-only streams that unpack from a source.
//
// An unpack method turns packed bytes read from a source stream back into the bytes that were
// packed. Methods register by name at start-up ("ReStore" here, "Inflate" in qyInflate) and
// are looked up without regard to case. The registry is filled at start-up and only read
// afterwards. A method stream belongs to one thread; its source is borrowed for its life.
#pragma once
#include "qxStream.h"
#include <cstdint>
#include <functional>

namespace kov {

KOV_EXCEPTION(EUnpackError, TCommonException)

class TUnpackStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    // Called with the stream after each read; unassigned by default.
    std::function<void(TUnpackStream&)> OnProgress;
    virtual void DoProgress();
    // The unpacked size given at creation (-1: unknown).
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t) override {}
    // Raises EUnpackError "Cannot write to read-only stream".
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

protected:
    explicit TUnpackStream(int64_t size) : FSize(size) {}
    int64_t FSize;
};

// The "class" of an unpack method: makes a method stream on source at source's position;
// size is the unpacked size when the caller knows it, else -1.
using TUnpackStreamClass = TRef<TUnpackStream> (*)(TStream& source, int64_t size);

// "ReStore": the packed form is the data itself; positions map straight onto the source.
class TRestoreStream final : public TUnpackStream {
public:
    using TStream::Read;
    using TStream::Write;

    TRestoreStream(TStream& source, int64_t size);
    static TRef<TUnpackStream> Create(TStream& source, int64_t size);

    int64_t GetPosition() override { return FPosition; }
    // The next read fetches from the source's starting position + pos.
    void SetPosition(int64_t pos) override { FPosition = pos; }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

private:
    TStream* FSource;
    int64_t FPosition = 0;
    int64_t FBase;
};

// Appends a method; a name already present adds a second entry that lookups never reach.
void RegisterUnpackMethod(const UnicodeString& name, TUnpackStreamClass cls);
// The first method registered under the name (case-insensitive), or null.
TUnpackStreamClass FindUnpackMethod(const UnicodeString& name);

// Start-up and finalisation of the module: registers "ReStore"; empties the registry.
void InitUnpackMethodModule();
void FinishUnpackMethodModule();

}  // namespace kov
