// qxFrameOptionsUtils - option stores: values named by key specs over INI documents.
//
// A key spec is ":section:key:default" or ":section:key=match:default" (the default may be
// left out). A store turns a spec into a raw read or write of one section and key; the
// program object, the project and each slide are stores, and option pages load and save their
// rows through them. Not the option lists themselves. Main thread only; a store holds no state
// besides the document or list it borrows (which must outlive it).
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TIniFile;
class TIniList;

// The fields of a key spec. Valid: exactly 3 or 4 ":"-separated fields and an empty first one.
struct TKeySpec {
    bool Valid = false;
    UnicodeString Section;
    UnicodeString KeyPart;  // still holds "=match" when there is one
    UnicodeString Default;
};
TKeySpec ParseKeySpec(const UnicodeString& spec);
// "key = match": the key without trailing blanks and controls, the match without leading
// ones; false (key = the whole part) when there is no "=".
bool SplitKeyMatch(const UnicodeString& keyPart, UnicodeString& key, UnicodeString& match);
// The default field of a valid spec; empty otherwise.
UnicodeString GetKeySpecDefaultText(const UnicodeString& spec);

class TOptionsStore : public TRefObject {
public:
    // The stored raw value (escapes kept), empty when missing.
    virtual UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) = 0;
    virtual void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                          const UnicodeString& value) = 0;
    // Spec resolution: an empty stored value reads as the default; with a match the value
    // reads "1" when it equals the match exactly, else "0". Writing with a match stores the
    // match for "1" and nothing otherwise. Invalid specs read empty and write nothing.
    virtual UnicodeString ReadValue(const UnicodeString& spec);
    virtual void WriteValue(const UnicodeString& spec, const UnicodeString& value);

    UnicodeString ReadSpec(const UnicodeString& spec) { return ReadValue(spec); }
    void WriteSpec(const UnicodeString& spec, const UnicodeString& value)
    {
        WriteValue(spec, value);
    }
    UnicodeString ReadString(const UnicodeString& spec) { return ReadValue(spec); }
    int32_t ReadInt(const UnicodeString& spec);  // 0 when not a decimal integer
    double ReadFloat(const UnicodeString& spec);  // 0 when not a number ("." point)
    bool ReadBool(const UnicodeString& spec);     // exactly "1"
    void WriteString(const UnicodeString& spec, const UnicodeString& text)
    {
        WriteValue(spec, text);
    }
    void WriteInt(const UnicodeString& spec, int32_t value);
    void WriteFloat(const UnicodeString& spec, double value);  // at most 16 decimals, trimmed
    void WriteBool(const UnicodeString& spec, bool value);
    void WriteDefault(const UnicodeString& spec);
};

// Over a whole document; without one it reads empty and writes nothing.
class TIniOptionsStore : public TOptionsStore {
public:
    TIniFile* Ini = nullptr;  // borrowed
    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override;
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override;
};

// Over one section or object block: only specs with an empty section are served.
class TItemOptionsStore : public TOptionsStore {
public:
    TIniList* List = nullptr;  // borrowed
    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override;
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override;
};

// Parsing helpers shared by the project modules: a whole decimal integer (optional sign,
// surrounding blanks allowed) that fits 32 bits.
bool TryParseInt(const UnicodeString& text, int32_t& value);
int32_t ParseIntDef(const UnicodeString& text, int32_t def);

}  // namespace kov
