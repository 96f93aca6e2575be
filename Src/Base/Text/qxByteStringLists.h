// qxByteStringLists - separated fields, lines and key lists over byte strings.
//
// TCommaList views a byte string as fields separated by one byte (the text is shared, not
// copied; up to five separators live in the count itself, so a short value allocates
// nothing). FindLineEnd and NextLine walk a byte string line by line. TByteStringList is a
// growable list of byte strings; TPListParser reads "key=value;key=value" text against an
// ordered key table. SetDelimitedField replaces one field of a separated text. All are plain
// values owned by their holder, for one thread at a time.
#pragma once
#include "SysDefs.h"
#include "qxByteString.h"
#include <cstdint>
#include <vector>

namespace kov {

// A byte string seen as fields separated by one byte.
struct TCommaList {
    TByteString Text;  // the text viewed (shared)
    // The separator positions: with bit 31 set, up to five positions packed in bits 0-29, six
    // bits each from the lowest, each as position + 1 (positions 0-62), a zero group ending
    // them; 0 = no separator; otherwise the number of positions held in Positions.
    int32_t Count = 0;
    std::vector<int32_t> Positions;  // size = capacity (8, then doubled)

    void Clear();
    void Split(const TByteString& text, uint8_t separator);
    void SplitUnicode(const UnicodeString& s, uint8_t separator);  // Split of the UTF-8 form
    // 0 for an empty text, else separators + 1.
    int32_t GetCount() const;
    // The position of separator i; -1 when there is none.
    int32_t GetSeparatorPos(int32_t i) const;
    // Field i spans from 0 or the byte after separator i - 1 to separator i or the end; true
    // when it is not empty. For an empty text or i outside 0..separators: pos is 0 (i < 0) or
    // the text's length, len 0, false.
    bool GetRange(int32_t i, int32_t& pos, int32_t& len) const;
    UnicodeString GetUnicode(int32_t i) const;  // empty when GetRange is false
    UnicodeString GetUnicodeDef(int32_t i, const UnicodeString& def) const;
    // The field as a byte string (shared when it is the whole text); empty when missing.
    TByteString GetBytes(int32_t i) const;
    int32_t GetIntDef(int32_t i, int32_t def) const;
    double GetFloatDef(int32_t i, double def) const;
    // Exactly "0" gives false, exactly "1" true, anything else def.
    bool GetBoolDef(int32_t i, bool def) const;

private:
    int32_t SeparatorCount() const;
    void AddSeparator(int32_t pos);
};

// False (len 0) when pos is at or beyond the end of s; else len = the bytes from pos to the
// first CR or LF or to the end, and true.
bool FindLineEnd(const TByteString& s, int32_t pos, int32_t& len);
// Steps from the line [pos, pos + len) over the break that ends it (CR LF and LF CR are one
// break, CR CR and LF LF two) and measures the next line; false when the line ended at the end
// of s. The line must end at a break or at the end of s (the caller's duty).
bool NextLine(const TByteString& s, int32_t& pos, int32_t& len);

// A growable list of byte strings; Items.size() is the capacity (16 at first, then doubled).
struct TByteStringList {
    std::vector<TByteString> Items;
    int32_t Count = 0;

    int32_t GetCount() const { return Items.empty() ? 0 : Count; }
    int32_t AddEmpty();  // returns the new index
    int32_t Add(const TByteString& s);
};

// Reads "key=value;key=value" text against a fixed, ordered key table into slots.
struct TPListParser {
    TByteStringList Keys;
    // The slot of each key; empty while every key's slot equals its position.
    std::vector<int32_t> Slots;

    // Slots must rise strictly from key to key (the caller's duty).
    void AddKey(const UnicodeString& name, int32_t slot);
    // Resets values to one empty entry per slot, then reads the pairs of text: keys must come
    // in the table's order (a key may repeat; the later value wins), blanks around keys and
    // values are ignored, an empty value leaves its slot empty. Returns the number of pairs
    // read, or -(start of the failing pair + 1) for a pair without separator or an unknown key.
    int32_t Parse(TByteStringList& values, const TByteString& text, uint8_t separator,
                  uint8_t pairSeparator) const;

private:
    int32_t SlotOf(int32_t key) const;
};

// Replaces field `index` of text (fields separated by separator) by value; when text has
// `index` fields or fewer, separators are added to reach it. False for index < 0 (text left).
bool SetDelimitedField(TByteString& text, int32_t index, const TByteString& value,
                       uint8_t separator);

}  // namespace kov
