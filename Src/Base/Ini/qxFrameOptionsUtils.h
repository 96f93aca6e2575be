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
#include <functional>
#include <memory>
#include <string>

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
// The same as UTF-8 bytes.
std::string GetKeySpecDefault(const UnicodeString& spec);

class TOptionsStore;

// A value a row edits that has a reading of its own (a key of the show document, bound by the
// library that declares it) rather than a key spec's: the row's text of what a store holds,
// and what a store is given for the text the row shows. Immutable; rows share it.
class TOptionBinding {
public:
    virtual ~TOptionBinding() = default;
    virtual UnicodeString ReadText(TOptionsStore& store) const = 0;
    virtual void WriteText(TOptionsStore& store, const UnicodeString& text) const = 0;
};
using TOptionBindingRef = std::shared_ptr<const TOptionBinding>;

// One row of an options page as the stores see it: what it is bound by (a binding, else the
// key spec that is its name; neither for rows no store touches) and its value as text. The
// page's row editors implement it.
class TOptionsRowAccess {
public:
    virtual UnicodeString GetRowName() = 0;
    virtual UnicodeString GetRowText() = 0;
    virtual void SetRowText(const UnicodeString& text) = 0;
    // The row's binding; nil for a row bound by its name or not at all.
    virtual const TOptionBinding* GetRowBinding() { return nullptr; }

protected:
    ~TOptionsRowAccess() = default;
};

// A page of such rows: visits the rows that carry a value, top to bottom and left to right,
// until visit sets its stop flag; false when it stopped.
using TOptionsRowVisit = std::function<void(TOptionsRowAccess& row, bool& stop)>;
class TOptionsRowSource {
public:
    virtual bool ForEachValueRow(const TOptionsRowVisit& visit) = 0;

protected:
    ~TOptionsRowSource() = default;
};

class TOptionsStore : public TRefObject {
public:
    // Whole pages: every bound value row loaded from, saved to, or compared with the store.
    void LoadOptions(TOptionsRowSource& page);
    void SaveOptions(TOptionsRowSource& page);
    bool IsModified(TOptionsRowSource& page);
    // One row each, through its binding or its name (rows with neither are left alone);
    // IsPropModified sets stop when the stored text differs from the row's.
    virtual void SaveProp(TOptionsRowAccess& row, bool& stop);
    virtual void LoadProp(TOptionsRowAccess& row, bool& stop);
    virtual void IsPropModified(TOptionsRowAccess& row, bool& stop);

    // The stored raw value (escapes kept), empty when missing.
    virtual UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) = 0;
    // Stores a raw value. The document's stores keep a value on its one line: CR LF, CR and
    // LF become one space, other characters below 32 are dropped, the rest is stored as it is.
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

// A value made fit for one line of a document, as the stores write it.
UnicodeString OptionValueLine(const UnicodeString& value);

// Parsing helpers shared by the project modules: a whole decimal integer (optional sign,
// surrounding blanks allowed) that fits 32 bits.
bool TryParseInt(const UnicodeString& text, int32_t& value);
int32_t ParseIntDef(const UnicodeString& text, int32_t def);

}  // namespace kov
