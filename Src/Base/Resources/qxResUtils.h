// qxResUtils - named resources wherever they are kept: resource sources and the container.
//
// A resource source lists and reads named byte blocks of three kinds: icon groups, icons and
// blocks of a custom type. TQxResSource reads the system's own resource container files
// (".qxres": byte blocks with an INI index at the end); the program's compiled-in resources
// come in through the base back end's OpenResSource (winResUtils). Reading icons out of a
// source is the imaging library's (qxResIconGroup). Containers may be hostile: every offset and length is
// checked against the file's size and allocations are capped, and failures are results (false,
// nothing, empty data), never exceptions of this module. A source is used by one thread at a
// time; the hook is set while the program starts.
#pragma once
#include "SysObj.h"
#include "qxStream.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;

// The kinds of TResType.
constexpr int32_t kResIconGroup = 0;
constexpr int32_t kResIcon = 1;

struct TResType {
    int32_t Kind = kResIconGroup;  // kResIconGroup, kResIcon, any other value a custom type
    UnicodeString Name;            // the custom type's name; ignored for the two icon kinds
};

// The names of the resources of one kind.
class TResList : public TRefObject {
public:
    explicit TResList(const TResType& resType) : ResType(resType) {}
    // Appends name; its index.
    int32_t Add(const UnicodeString& name);
    int32_t Count() const { return int32_t(Names.size()); }

    std::vector<UnicodeString> Names;
    const TResType ResType;
};

// A memory stream holding one resource's bytes.
class TMemStream : public TMemoryStream {};

class TResSource : public TRefObject {
public:
    // The name at index of the kind's listing; empty when there is none.
    virtual UnicodeString GetResourceName(const TResType& resType, int32_t index);
    // The names of the kind's resources; nothing when the source cannot list them. The caller
    // owns the list.
    virtual TRef<TResList> ListResources(const TResType& resType, int32_t maxCount) = 0;
    // The resource's bytes; empty when it is missing.
    virtual void LoadResourceData(std::vector<uint8_t>& data, const TResType& resType,
                                  const UnicodeString& name) = 0;
    // The bytes as a stream at position 0; nothing when the resource is missing or empty. The
    // caller owns the stream.
    virtual TRef<TMemStream> LoadResourceStream(const TResType& resType,
                                                const UnicodeString& name);

    UnicodeString Name;  // what the source reads, where the source keeps it
};

// The largest index a container may have, and the largest resource read from one.
constexpr uint32_t kMaxResIndexBytes = 16u << 20;
constexpr int32_t kMaxResourceBytes = 256 << 20;

// A resource container file:
//   "QXRES0", then entries (a 32-bit length L and L bytes), then the index (INI text: one
//   section per kind, "icogrp", "icon" or the custom type's name, each key a resource name and
//   its value the decimal offset of the entry's length field), then the index's length as an
//   unsigned 32-bit value in the last four bytes; every integer little-endian. Names that
//   begin with a digit or "_" are stored with one more "_" in front.
class TQxResSource : public TResSource {
public:
    // Closes first, then opens stream as a container; false (and closed) when it is none.
    // ownsStream: the caller's reference is handed over (and released on failure); otherwise
    // the source takes a reference of its own. Raises only what the stream raises on an I/O
    // error.
    bool Open(TStream* stream, bool ownsStream);
    // Frees the index, then releases the stream.
    void Close();
    bool IsOpen() const { return FStream != nullptr; }
    TStream* Stream() const { return FStream; }
    TIniFile* Index() const { return FIndex; }

    // Every name of the kind's section (a missing section is made empty); maxCount is not used.
    // Nothing when closed.
    TRef<TResList> ListResources(const TResType& resType, int32_t maxCount) override;
    // The entry's bytes when the index holds an offset above 0 and the entry lies before the
    // file's end; empty otherwise. name must not be empty (assertion).
    void LoadResourceData(std::vector<uint8_t>& data, const TResType& resType,
                          const UnicodeString& name) override;
    void Dispose() override;

    // The index section of a kind, and the index key of a resource name.
    static UnicodeString SectionOf(const TResType& resType);
    static UnicodeString KeyOf(const UnicodeString& name);

private:
    TStream* FStream = nullptr;
    TIniFile* FIndex = nullptr;
    int64_t FSize = 0;
};

// The source for a file: a ".qxres" file (any case) opens as a container; any other file,
// and a container that does not open, goes to the base back end's OpenResSource (empty until
// winResUtils puts the program's module resources there at start-up). Nothing when no source
// takes the file. The caller owns the source.
TRef<TResSource> OpenResSource(const UnicodeString& fileName);

// Splits "file,N" at the last ",": index = N (0 when N is no number, or without a comma); the
// result is the file part expanded with ExpandPath (an empty part stays empty).
UnicodeString SplitResPath(const UnicodeString& path, int32_t& index);

}  // namespace kov
