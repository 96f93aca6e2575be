// qxIniUndoUtils - the small parts of the undo state file: variable-length integers and the
// section-name list with its runs of numbered names.
//
// Integers are unsigned base-128, least significant group first, every byte but the last with
// bit 7 set. A 32-bit field takes at most 4 bytes (values below 2^28), a 64-bit one at most 9
// (values below 2^63). The name list is a count, then one entry per name: the length and the
// bytes, 0x00 0x00 for an empty name, or 0x00 and a count R for R names that each continue the
// number of the name before ("Slide3" then a run of 2 is Slide3, Slide4, Slide5). Pure
// functions: any thread.
#pragma once
#include "qxByteString.h"
#include "qxStream.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

// The undo state file holds what its own writer cannot have written: it was cut or damaged
// behind the undo's back. The message says what was found and where.
KOV_EXCEPTION(EIniUndoError, EStreamError)

constexpr int32_t kMaxVarint32Bytes = 4;
constexpr int32_t kMaxVarint64Bytes = 9;
// The largest value a 32-bit field holds (2^28 - 1).
constexpr int32_t kMaxVarint32Value = (1 << 28) - 1;

// Puts value at buffer[pos, limit) and moves pos past it; false (pos unchanged) for a
// negative value or one that does not fit before limit.
bool EncodeVarint(uint8_t* buffer, int32_t& pos, int32_t limit, int64_t value);
// Appends value (0 or more: assertion) to out.
void AppendVarint(std::vector<uint8_t>& out, int64_t value);
// Reads a value at buffer[pos, limit) and moves pos past it; false (pos unchanged) when it is
// not terminated within its byte limit or before limit.
bool DecodeVarint32(const uint8_t* buffer, int32_t& pos, int32_t limit, int32_t& value);
bool DecodeVarint64(const uint8_t* buffer, int32_t& pos, int32_t limit, int64_t& value);

// The same on a stream at its position. WriteVarint raises EStreamWriteError when the stream
// takes fewer bytes; the readers look at most 4 or 9 bytes ahead, leave the position just
// after the value and raise EIniUndoError when it is not terminated within them.
void WriteVarint(TStream& stream, int64_t value);
int32_t ReadVarint32(TStream& stream);
int64_t ReadVarint64(TStream& stream);

// The name that continues name's number: its prefix before the trailing decimal digits and
// that number plus one, without leading zeros ("Slide09" gives "Slide10", "x" gives nothing).
// False when name does not end in a digit.
bool NextNumberedName(const TByteString& name, TByteString& next);

// Appends the count and the entries of names, numbered rows as runs.
void EncodeSectionNames(std::span<const TByteString> names, std::vector<uint8_t>& out);

enum class TNameListResult { Done, NeedMore, Damaged };
// Reads a name list from bytes (the count, then entries until the count is reached). maxCount
// caps the count (a larger one is Damaged). NeedMore: the bytes end inside the list; consumed
// receives the bytes the list takes when Done.
TNameListResult DecodeSectionNames(std::span<const uint8_t> bytes, int32_t maxCount,
                                   std::vector<TByteString>& names, int32_t& consumed);

}  // namespace kov
