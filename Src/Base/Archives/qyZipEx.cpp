// qyZipEx - zip64: the structure that reads and writes zip64 records, and the extra fields.
#include "qyZipEx.h"
#include <cstring>

namespace kov {

namespace {

constexpr int32_t kZip64EndRecordSize = 56;
constexpr int32_t kZip64LocatorSize = 20;
constexpr int32_t kZip64LocalExtraSize = 20;  // id, length, both sizes

// Bytes are joined one at a time, so neither the alignment of p nor the byte order of the host
// matters. The cast comes before the shift because p[3] << 24 would otherwise be done in signed
// int.
uint32_t Z64Rd32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Z64Rd64(const uint8_t* p)
{
    return uint64_t(Z64Rd32(p)) | uint64_t(Z64Rd32(p + 4)) << 32;
}
void Z64Wr16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Z64Wr32(uint8_t* p, uint32_t v)
{
    Z64Wr16(p, v & 0xFFFF);
    Z64Wr16(p + 2, v >> 16);
}
void Z64Wr64(uint8_t* p, uint64_t v)
{
    Z64Wr32(p, uint32_t(v));
    Z64Wr32(p + 4, uint32_t(v >> 32));
}
// 0xFFFFFFFF itself counts as large: as a classic field value it is the marker that sends readers
// to the zip64 field, so a real size of 4294967295 must be stored there too.
bool Z64Large(int64_t v)
{
    return v >= 0xFFFFFFFF;
}
// A 64-bit count from the file; beyond the signed range it is a lie, shown as -1.
int64_t Z64Value(const uint8_t* p)
{
    const uint64_t v = Z64Rd64(p);
    return v > uint64_t(INT64_MAX) ? -1 : int64_t(v);
}

}  // namespace

TRef<TZipStructure> TZip64Structure::Create()
{
    return New<TZip64Structure>();
}

// Runs the classic search first, then looks in front of its result. On success with zip64,
// position is moved back to the zip64 end record, and offset and size are replaced; either can be
// -1 when the stored value exceeds the signed range.
bool TZip64Structure::FindEndRecord(std::span<const uint8_t> buffer, int32_t& position,
                                    int64_t& offset, int64_t& size)
{
    if (!TZipStructure::FindEndRecord(buffer, position, offset, size))
        return false;
    const uint8_t* b = buffer.data();
    const int32_t end = position;
    // Without room for both records or without a locator directly before the classic record, the
    // archive is plain zip and the classic values stand.
    if (end < kZip64EndRecordSize + kZip64LocatorSize ||
        Z64Rd32(b + end - kZip64LocatorSize) != kZip64LocatorSig)
        return true;
    // Searches backwards from the latest place a 56-byte record can start, so a longer record is
    // found as well. The locator's own offset is not consulted; the whole record must be in the
    // buffer.
    for (int32_t j = end - kZip64EndRecordSize - kZip64LocatorSize; j >= 0; --j) {
        if (Z64Rd32(b + j) != kZip64EndSig)
            continue;
        size = Z64Value(b + j + 40);
        offset = Z64Value(b + j + 48);
        position = j;
        return true;
    }
    return false;
}

int32_t TZip64Structure::WriteEndRecord(int64_t offset, int64_t size, std::span<uint8_t> buffer,
                                        int32_t position)
{
    // A count of 65535 or more does not fit the classic record either: readers then look
    // for the zip64 records.
    if (!Z64Large(offset) && !Z64Large(size) && EntryCount() < 0xFFFF)
        return TZipStructure::WriteEndRecord(offset, size, buffer, position);
    if (int64_t(buffer.size()) - position < kZip64EndRecordSize + kZip64LocatorSize)
        throw TCommonException("Buffer is too small");
    uint8_t* e = buffer.data() + position;
    Z64Wr32(e, kZip64EndSig);
    // The stored length leaves out the signature and the length field itself: 56 - 12 = 44.
    Z64Wr64(e + 4, kZip64EndRecordSize - 12);
    Z64Wr16(e + 12, 45);
    Z64Wr16(e + 14, 45);
    Z64Wr32(e + 16, 0);
    Z64Wr32(e + 20, 0);
    Z64Wr64(e + 24, uint64_t(EntryCount()));
    Z64Wr64(e + 32, uint64_t(EntryCount()));
    Z64Wr64(e + 40, uint64_t(size));
    Z64Wr64(e + 48, uint64_t(offset));
    uint8_t* l = e + kZip64EndRecordSize;
    Z64Wr32(l, kZip64LocatorSig);
    Z64Wr32(l + 4, 0);
    // The zip64 end record directly follows the directory, so its place is offset + size: a
    // directory of 1000 bytes at 5000000000 gives 5000001000.
    Z64Wr64(l + 8, uint64_t(offset + size));
    Z64Wr32(l + 16, 1);
    return kZip64EndRecordSize + kZip64LocatorSize +
           TZipStructure::WriteEndRecord(offset, size, buffer,
                                         position + kZip64EndRecordSize + kZip64LocatorSize);
}

int32_t TZip64Structure::CentralExtraSize(const TZipItem& entry) const
{
    // Each true adds 1. Size 5000000000, packed size 3000000000 and offset 6000000000 give n = 2,
    // hence 4 + 16 = 20 bytes.
    const int n = Z64Large(entry.Item->Size) + Z64Large(entry.Item->PackedSize) +
                  Z64Large(entry.LocalOffset);
    return n == 0 ? 0 : 4 + 8 * n;
}

int32_t TZip64Structure::WriteCentralExtra(const TZipItem& entry, std::span<uint8_t> buffer,
                                           int32_t position)
{
    const int32_t len = CentralExtraSize(entry);
    if (len == 0)
        return 0;
    // Room for the largest field, 4 + 3 * 8, is demanded even when fewer values will be written.
    if (int64_t(buffer.size()) - position < 28)
        throw TCommonException("Buffer is too small");
    uint8_t* x = buffer.data() + position;
    Z64Wr16(x, 1);
    Z64Wr16(x + 2, uint32_t(len - 4));
    int32_t at = 4;
    // The order must match the one Parse reads in, since nothing in the field tells which values
    // are present.
    for (int64_t v : {entry.Item->Size, entry.Item->PackedSize, entry.LocalOffset}) {
        if (!Z64Large(v))
            continue;
        Z64Wr64(x + at, uint64_t(v));
        at += 8;
    }
    return len;
}

int32_t TZip64Structure::BuildLocalHeader(const TZipItem& entry, std::span<uint8_t> buffer,
                                          int32_t position, int32_t end)
{
    const int32_t len = TZipStructure::BuildLocalHeader(entry, buffer, position, end);
    const bool zip64 = entry.LocalZip64 || Z64Large(entry.Item->Size) ||
                       Z64Large(entry.Item->PackedSize);
    if (len < 0 || !zip64)
        return len;
    end = std::min<int32_t>(end, int32_t(buffer.size()));
    // The base header is already in the buffer at this point; -1 tells the caller that the whole
    // does not fit.
    if (kZip64LocalExtraSize > end - position - len)
        return -1;
    uint8_t* h = buffer.data() + position;
    const bool descriptor = (entry.Flags & kZipFlagDescriptor) != 0;
    // With the zip64 field the classic fields say "see there", and the field holds both sizes.
    Z64Wr16(h + 4, 45);
    Z64Wr32(h + 18, 0xFFFFFFFF);
    Z64Wr32(h + 22, 0xFFFFFFFF);
    Z64Wr16(h + 28, kZip64LocalExtraSize);
    uint8_t* x = h + len;
    Z64Wr16(x, 1);
    Z64Wr16(x + 2, 16);
    // With a data descriptor the sizes come after the data, so zeros are stored here.
    Z64Wr64(x + 4, descriptor ? 0 : uint64_t(entry.Item->Size));
    Z64Wr64(x + 12, descriptor ? 0 : uint64_t(entry.Item->PackedSize));
    return len + kZip64LocalExtraSize;
}

// The classic values must already be in the entry, as they decide what is read. With size and
// offset at 0xFFFFFFFF but a packed size of 1000, bytes 0-7 go to the size and 8-15 to the offset.
// Bytes left over are ignored.
bool TZip64ExtraField::Parse(TZipItem& entry, std::span<const uint8_t> data)
{
    size_t at = 0;
    // Only the values whose classic field says "see the zip64 field" are there, in this order.
    const auto take = [&](int64_t& field) {
        if (at + 8 > data.size())
            throw EArchiveBroken("A zip64 extra field is shorter than the values it must hold");
        const int64_t v = Z64Value(data.data() + at);
        if (v < 0)
            throw EArchiveBroken("A zip64 extra field holds an impossible size or offset");
        field = v;
        at += 8;
    };
    TArchItem& item = *entry.Item;
    if (item.Size == 0xFFFFFFFF)
        take(item.Size);
    if (item.PackedSize == 0xFFFFFFFF)
        take(item.PackedSize);
    if (entry.LocalOffset == 0xFFFFFFFF)
        take(entry.LocalOffset);
    return true;
}

void InitZipExModule()
{
    RegisterExtraField(1, &TZip64ExtraField::Parse);
    RegisterExtraField(23, &TZipStrong::Parse);
    // A structure class of equal or higher version stays in use, so a second call does not replace
    // it.
    if (ZipStructureClass.Version < TZip64Structure::kVersion)
        ZipStructureClass = {&TZip64Structure::Create, TZip64Structure::kVersion};
}

}  // namespace kov
