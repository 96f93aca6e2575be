// qyZipEx - zip64: the structure that reads and writes zip64 records, and the extra fields.
//
// TZip64Structure finds the zip64 end records behind the classic end record and writes them
// (with zip64 extra fields in the central and local records) when offsets, sizes or the entry
// count no longer fit the classic fields. Its start-up makes it the structure class in use and
// registers the zip64 (id 1) and strong-encryption (id 23) extra fields. Same threading as
// qxZipTypes.
#pragma once
#include "qxZipTypes.h"

namespace kov {

class TZip64Structure : public TZipStructure {
public:
    static constexpr int kVersion = 40;
    static TRef<TZipStructure> Create();

    bool FindEndRecord(std::span<const uint8_t> buffer, int32_t& position, int64_t& offset,
                       int64_t& size) override;
    int32_t WriteEndRecord(int64_t offset, int64_t size, std::span<uint8_t> buffer,
                           int32_t position) override;
    int32_t WriteCentralExtra(const TZipItem& entry, std::span<uint8_t> buffer,
                              int32_t position) override;
    int32_t CentralExtraSize(const TZipItem& entry) const override;
    int32_t BuildLocalHeader(const TZipItem& entry, std::span<uint8_t> buffer, int32_t position,
                             int32_t end) override;
    int Version() const override { return kVersion; }
};

// Id 1: the 64-bit sizes and offset of an entry whose classic fields hold 0xFFFFFFFF.
struct TZip64ExtraField {
    static bool Parse(TZipItem& entry, std::span<const uint8_t> data);
};

// Id 23: recognised, nothing more (strong encryption is not supported).
struct TZipStrong {
    static bool Parse(TZipItem&, std::span<const uint8_t>) { return true; }
};

// Start-up of the module.
void InitZipExModule();

}  // namespace kov
