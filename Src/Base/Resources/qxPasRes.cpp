// qxPasRes - data compiled into the program: read-only streams over its blocks, the table of
// the program's compiled-in resources, and the reader of CreateResourceStream.
#include "qxPasRes.h"
#include "BaseBackEnd.h"
#include "qxCaseFolding.h"
#include "qxResUtils.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace kov {

namespace {

// Serves data blocks built into the program as streams. InitPasResModule hooks
// CompiledResourceStream into the back end; it looks a name up in the registered tables, opens the
// block as a TPasRes and copies the payload into a TResourceStream, while an unknown name goes on
// to the previous hook. TPasRes parses a part's header in SelectPart and afterwards reads only
// between FStartPos and FEndPos. The table list is shared and guarded by one lock.
int32_t PasResLE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

std::mutex& CompiledTablesLock()
{
    // Built on first use, so a table registered from another file's static initialiser finds the
    // lock ready; the list below works the same way.
    static std::mutex lock;
    return lock;
}
// The registered tables, the latest last; under CompiledTablesLock.
std::vector<std::span<const TCompiledResource>>& CompiledTables()
{
    static std::vector<std::span<const TCompiledResource>> tables;
    return tables;
}

TCreateResourceStreamFunc gPreviousCreateResourceStream = nullptr;

TRef<TResourceStream> CompiledResourceStream(const UnicodeString& name, int resourceType)
{
    const TCompiledResource* res = FindCompiledResource(name, resourceType);
    if (!res)
        return gPreviousCreateResourceStream ? gPreviousCreateResourceStream(name, resourceType)
                                             : TRef<TResourceStream>();
    TRef<TPasRes> block = OpenCompiledResource(*res);
    const int64_t size = block->GetSize();
    // A resource that is found but empty or over the limit ends here with nothing; the previous
    // reader is asked only for names the tables lack.
    if (size <= 0 || size > kMaxResourceBytes)
        return {};
    auto s = New<TResourceStream>();
    s->SetSize(size);
    block->Read(std::span<uint8_t>(s->Data(), size_t(size)), 0, int32_t(size));
    s->SetPosition(0);
    return s;
}

}  // namespace

// ---- TPasRes ----

TPasRes::TPasRes(TPasResReader reader, const UnicodeString&, int32_t partCount)
    : FReader(reader), FPartCount(partCount < 2 ? 1 : partCount)
{
    KOV_ASSERT(reader);
    // FCurrentPart starts at -1, so this call is not skipped as a repeat.
    SelectPart(0);
}

void TPasRes::SelectPart(int32_t part)
{
    if (part == FCurrentPart || part < 0 || part >= FPartCount)
        return;
    FCurrentPart = part;
    uint8_t head[8];
    FReader(head, part, 0, 8);
    const int32_t a = PasResLE32(head), b = PasResLE32(head + 4);
    const int64_t size = std::max(a, 0);
    int64_t header = a >= 1 ? 8 : 0;
    FPartName.clear();
    if (b >= 1) {
        if (b <= kMaxPasResNameBytes) {
            std::vector<uint8_t> name(static_cast<size_t>(b));
            FReader(name.data(), part, 8, b);
            if (!TryUTF8ToUnicode(name, 0, b, FPartName))
                FPartName.clear();
        }
        // Steps over the name and its padding even when the name was too long to be read. A 5-byte
        // name gives (8 + 5 + 3) / 4 * 4 = 16, so a 10-byte payload runs from 16 up to 26.
        if (a > 0)
            header = (8 + int64_t(b) + 3) / 4 * 4;
    }
    // Positions stay inside 32 bits whatever the header claims.
    const int64_t end = std::min<int64_t>(size + header, INT32_MAX);
    FStartPos = int32_t(std::min(header, end));
    FEndPos = int32_t(end);
    FReadPos = FStartPos;
}

void TPasRes::SetPosition(int64_t pos)
{
    // Callers count from the payload's start, FReadPos from the block's. With a payload from 16 to
    // 26, position 4 becomes 20 and position 50 stops at 26.
    if (pos <= 0)
        FReadPos = FStartPos;
    else
        FReadPos = int32_t(std::min<int64_t>(int64_t(FStartPos) + pos, FEndPos));
}

void TPasRes::SetSize(int64_t)
{
    AssertFailed(ClassName() + " is Read Only", __FILE__, __LINE__);
}

int32_t TPasRes::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count)
{
    const int32_t n = std::min(ClipToBuffer(buffer.size(), offset, count), FEndPos - FReadPos);
    if (n <= 0)
        return 0;
    FReader(buffer.data() + offset, FCurrentPart, FReadPos, n);
    FReadPos += n;
    return n;
}

int32_t TPasRes::Write(std::span<const uint8_t>, int32_t, int32_t)
{
    AssertFailed(ClassName() + " is Read Only", __FILE__, __LINE__);
}

// ---- The program's compiled-in resources ----

void CopyCompiledBlock(std::span<const uint8_t> block, uint8_t* dest, int32_t offset,
                       int32_t count)
{
    if (count <= 0)
        return;
    int32_t copied = 0;
    // With a block of 10 bytes, offset 8 and count 4 copy 2 bytes and zero the other 2; an offset
    // outside the block zeros all 4.
    if (offset >= 0 && size_t(offset) < block.size()) {
        copied = int32_t(std::min<size_t>(size_t(count), block.size() - size_t(offset)));
        std::memcpy(dest, block.data() + offset, size_t(copied));
    }
    std::memset(dest + copied, 0, size_t(count - copied));
}

void RegisterCompiledResources(std::span<const TCompiledResource> table)
{
    std::lock_guard lock(CompiledTablesLock());
    CompiledTables().push_back(table);
}

void UnregisterCompiledResources(std::span<const TCompiledResource> table)
{
    std::lock_guard lock(CompiledTablesLock());
    auto& tables = CompiledTables();
    for (auto it = tables.end(); it != tables.begin();) {
        --it;
        // Tables are matched by address, not content, and only the latest registration goes. The
        // loop must end after erase, which invalidates the iterator.
        if (it->data() == table.data()) {
            tables.erase(it);
            return;
        }
    }
}

void ForEachCompiledResource(int32_t type, bool (*visit)(const TCompiledResource&, void*),
                             void* context)
{
    // The lock is held while visit runs and is not recursive, so visit must not register,
    // unregister or look up resources.
    std::lock_guard lock(CompiledTablesLock());
    const auto& tables = CompiledTables();
    for (auto t = tables.rbegin(); t != tables.rend(); ++t)
        for (const TCompiledResource& r : *t)
            if (r.Type == type && !visit(r, context))
                return;
}

const TCompiledResource* FindCompiledResource(const UnicodeString& name, int32_t type)
{
    struct TFind {
        const UnicodeString& Name;
        const TCompiledResource* Found;
    } find{name, nullptr};
    // The lambda captures nothing so that it converts to a plain function pointer; its state
    // travels through context. The pointer returned refers to the registered table's own entry and
    // is used after the lock is released, so that table must stay alive.
    ForEachCompiledResource(
        type,
        [](const TCompiledResource& r, void* c) {
            auto* f = static_cast<TFind*>(c);
            if (!SameText(UTF8ToUnicode(r.Name), f->Name))
                return true;
            f->Found = &r;
            return false;
        },
        &find);
    return find.Found;
}

TRef<TPasRes> OpenCompiledResource(const TCompiledResource& resource)
{
    return New<TPasRes>(resource.Reader, UnicodeString(), 1);
}

void InitPasResModule()
{
    // Call once before FinishPasResModule: a second call would save CompiledResourceStream as its
    // own predecessor, and an unknown name would recurse without end.
    gPreviousCreateResourceStream = BaseBackEnd().ResourceStream;
    BaseBackEnd().ResourceStream = &CompiledResourceStream;
}

void FinishPasResModule()
{
    // A reader installed later is left in place. If it still calls CompiledResourceStream, names
    // not in the tables then give nothing.
    if (BaseBackEnd().ResourceStream == &CompiledResourceStream)
        BaseBackEnd().ResourceStream = gPreviousCreateResourceStream;
    gPreviousCreateResourceStream = nullptr;
}

}  // namespace kov
