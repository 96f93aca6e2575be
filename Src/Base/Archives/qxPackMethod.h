// qxPackMethod - pack methods, found by name: write-only streams that pack onto a target.
//
// A pack method turns the bytes written to it into packed bytes on a target stream, with no
// header, trailer, length or checksum of its own. Methods register by name at start-up
// ("Store" here, "Deflate" in qyDeflate) and are looked up without regard to case, so that an
// archive format binds its method numbers to whatever methods are present. The registry is
// filled at start-up and only read afterwards. A method stream belongs to one thread; its
// target is borrowed for the stream's life.
#pragma once
#include "qxStream.h"
#include <cstdint>
#include <functional>

namespace kov {

KOV_EXCEPTION(EPackError, TCommonException)

class TPackStream : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    // Called with the stream as the method moves data; unassigned by default.
    std::function<void(TPackStream&)> OnProgress;
    virtual void DoProgress();
    // Raises EPackError "Invalid Operation".
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    // Completes the packed data on the target; later calls do nothing. The release of the
    // stream finishes quietly; callers that must see a failure call Finish first.
    virtual void Finish() {}
};

// The "class" of a pack method: makes a method stream on target at target's position.
// level: -1 (the method's default) to 5 (best); methods without levels ignore it.
using TPackStreamClass = TRef<TPackStream> (*)(TStream& target, int8_t level);

// "Store": the packed form is the data itself.
class TStoreStream final : public TPackStream {
public:
    using TStream::Read;
    using TStream::Write;

    TStoreStream(TStream& target, int8_t level);
    static TRef<TPackStream> Create(TStream& target, int8_t level);

    int64_t GetPosition() override { return FPosition; }
    // The next write lands at the target's starting position + pos.
    void SetPosition(int64_t pos) override { FPosition = pos; }
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override { FSize = newSize; }
    // Raises EPackError when the target takes fewer bytes than given.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

private:
    TStream* FTarget;
    int64_t FPosition = 0;
    int64_t FBase;
    int64_t FSize = 0;
};

// Appends a method; a name already present adds a second entry that lookups never reach.
void RegisterPackMethod(const UnicodeString& name, TPackStreamClass cls);
// The first method registered under the name (case-insensitive), or null.
TPackStreamClass FindPackMethod(const UnicodeString& name);

// Start-up and finalisation of the module (the start-up table): registers "Store"; empties
// the registry.
void InitPackMethodModule();
void FinishPackMethodModule();

}  // namespace kov
