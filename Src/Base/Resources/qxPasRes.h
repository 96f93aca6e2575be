// qxPasRes - data compiled into the program: read-only streams over its blocks, the table of
// the program's compiled-in resources, and the reader of CreateResourceStream.
//
// A compiled-in block holds parts, each a payload size, a name length, the UTF-8 name, zero
// bytes up to a multiple of four and the payload (integers little-endian). Each resource of
// the program is one block of one part, read through a reader function that the build
// generates beside the block (tools/respack). The libraries and programs that carry resources
// register their tables while the program starts; the tables are read from any thread
// afterwards. A TPasRes is used by one thread at a time; what it reads is the caller's.
#pragma once
#include "qxStream.h"
#include <cstdint>
#include <span>

namespace kov {

// Copies count bytes of part, from offset on, to dest.
using TPasResReader = void (*)(uint8_t* dest, int32_t part, int32_t offset, int32_t count);

// A read-only stream over one part of a compiled-in block.
class TPasRes : public TStream {
public:
    using TStream::Read;
    using TStream::Write;

    // reader must be given (assertion); a part count below 2 is 1. Part 0 is selected; the
    // name is read from the part's header (the argument is not used).
    TPasRes(TPasResReader reader, const UnicodeString& name, int32_t partCount);

    // Shows part (only when it differs from the current one and is below PartCount).
    void SelectPart(int32_t part);
    int32_t PartCount() const { return FPartCount; }
    int32_t CurrentPart() const { return FCurrentPart; }
    const UnicodeString& PartName() const { return FPartName; }

    int64_t GetPosition() override { return FReadPos - FStartPos; }
    // Below 0 is the start; past the end is the end.
    void SetPosition(int64_t pos) override;
    int64_t GetSize() override { return FEndPos - FStartPos; }
    // Read-only: the assertion "TPasRes is Read Only".
    void SetSize(int64_t newSize) override;
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

private:
    TPasResReader FReader;
    int32_t FPartCount = 1;
    int32_t FCurrentPart = -1;
    UnicodeString FPartName;
    int32_t FEndPos = 0;
    int32_t FStartPos = 0;
    int32_t FReadPos = 0;
};

// The longest part name read; a longer one reads as no name.
constexpr int32_t kMaxPasResNameBytes = 4096;

// Windows resource type numbers, which the compiled-in resources keep.
constexpr int32_t kResourceTypeIcon = 3;
constexpr int32_t kResourceTypeIconGroup = 14;

// One compiled-in resource.
struct TCompiledResource {
    const char* Name;  // compared without case; numbers as their decimal text
    int32_t Type;      // kResourceTypeRawData, kResourceTypeIconGroup, kResourceTypeIcon, ...
    TPasResReader Reader;
};

// The reader's body for a block in memory: bytes past the block's end read as zeros.
void CopyCompiledBlock(std::span<const uint8_t> block, uint8_t* dest, int32_t offset,
                       int32_t count);

// Start-up: adds a table of the program's resources (it must live for the whole run); later
// tables come first when names repeat. Unregistering takes it out again.
void RegisterCompiledResources(std::span<const TCompiledResource> table);
void UnregisterCompiledResources(std::span<const TCompiledResource> table);
// The resource named name (without case) of type; null when there is none.
const TCompiledResource* FindCompiledResource(const UnicodeString& name, int32_t type);
// Calls visit for every resource of type, the latest table first, until it answers false.
void ForEachCompiledResource(int32_t type, bool (*visit)(const TCompiledResource&, void*),
                             void* context);
// A stream over a resource's block; the caller owns it.
TRef<TPasRes> OpenCompiledResource(const TCompiledResource& resource);

// Start-up: puts the reader of compiled-in resources by name in the base back end
// (ResourceStream, behind CreateResourceStream); the end puts the previous one back.
void InitPasResModule();
void FinishPasResModule();

}  // namespace kov
