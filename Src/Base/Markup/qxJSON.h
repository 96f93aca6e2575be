// qxJSON - the system's JSON document model, its writer and the builder of parsed text.
//
// A tree of reference-counted items whose scalar values are held as UTF-8 text. One container
// class serves objects and arrays: a container is an object once a member carries a name, an
// array otherwise (an empty one counts as both). Members are found by name through a hash
// index, and by dotted key paths ("a.b.c"). The writer prints compactly or indented, with or
// without quotation marks around member names. Missing members and paths are results (nothing
// or the getters' defaults), never errors.
//
// Ownership: a new item belongs to its creator's handle; putting it into a list hands it to
// the list; Extract and Detach hand it back; freeing a container frees its members. Pointers
// returned by lookups are borrowed for as long as the tree holds the item. A tree belongs to
// one thread at a time.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include "qxJSONParser.h"
#include "qxMaps.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

class TStream;
class TJSONList;

// Value kinds, as stored in TJSONValue and reported by GetKind.
enum TJSONKind : uint8_t {
    jkNull = 0,
    jkBoolean = 1,  // text "1" or "0"
    jkString = 2,   // the string's UTF-8 bytes, unescaped
    jkInteger = 3,  // decimal text
    jkFloat = 4,    // float text
    jkArray = 5,
    jkObject = 6,
};

// Writer flags.
constexpr uint8_t jwIndent = 1;     // line breaks (LF) and 2 spaces per level
constexpr uint8_t jwBareNames = 2;  // member names without quotation marks where they read back

// The base of every node, and the null value itself.
class TJSONItem : public TRefObject {
public:
    TJSONList* Owner = nullptr;  // the list that holds the item; not owned
    int32_t Index = 0;           // the item's position in Owner
    TByteString Text;            // the value's text (see TJSONKind)

    virtual TJSONList* GetList() const { return nullptr; }
    virtual TJSONKind GetKind() const { return jkNull; }
    // A new, unattached deep copy.
    virtual TRef<TJSONItem> Clone() const;

    // Removes the item from its owner list and hands the list's reference to the caller
    // (empty when the item is in no list).
    TRef<TJSONItem> Detach();
    // An item freed while still in a list leaves the list first.
    void Dispose() override;

    // Readers; each accepts nothing and then answers as for an empty value. The typed getters
    // parse the stored text whatever the kind ("12" as a string reads as integer 12).
    static TJSONKind Kind(const TJSONItem* item);
    static TJSONList* AsList(const TJSONItem* item);
    static TByteString GetName(const TJSONItem* item);  // empty without owner or name
    static TByteString GetText(const TJSONItem* item);
    static UnicodeString GetString(const TJSONItem* item);
    static int32_t GetInteger(const TJSONItem* item, int32_t def);
    static double GetFloat(const TJSONItem* item, double def);
    static bool GetBoolean(const TJSONItem* item, bool def);
    static bool IsArray(const TJSONItem* item);   // an array, or an object without members
    static bool IsObject(const TJSONItem* item);  // an object, or an array without members
    static TRef<TJSONItem> Clone(const TJSONItem* item);
};

// A scalar value: boolean, string, integer or float.
class TJSONValue : public TJSONItem {
public:
    TJSONValue(const TByteString& text, TJSONKind kind);
    TJSONKind GetKind() const override { return FKind; }
    TRef<TJSONItem> Clone() const override;

private:
    TJSONKind FKind;
};

// An object or an array; it owns its list.
class TJSONObject : public TJSONItem {
public:
    TJSONObject();
    TJSONList* List;  // created with the object, owned by it

    TJSONList* GetList() const override { return List; }
    TJSONKind GetKind() const override;
    TRef<TJSONItem> Clone() const override;
    // Clears the container and fills it with clones of source's members: by name when source
    // is an object, without names when it is an array.
    void CopyFrom(const TJSONItem* source);
    void Dispose() override;
};

// The members of a container. Members with no name (an empty entry, or an index beyond the
// name table) are array elements.
class TJSONList : public TRefObject {
public:
    static constexpr int32_t kInlineItems = 8;  // the first capacity, held in the list itself

    TJSONObject* Owner = nullptr;  // the container that owns the list
    TJSONItem** Items = FInline;   // the members, each holding the list's reference
    int32_t Capacity = kInlineItems;
    int32_t Count = 0;
    TIDList Names;  // member names by index; looked up through its hash index when long

    // Readers; each accepts no list (0, nothing, empty, -1).
    static int32_t GetCount(const TJSONList* list);
    static TJSONItem* GetItem(const TJSONList* list, int32_t i);  // nothing outside the list
    static TByteString GetNameAt(const TJSONList* list, int32_t i);
    static int32_t IndexOf(TJSONList* list, const UnicodeString& name);  // -1 for an empty name
    static int32_t IndexOfBytes(TJSONList* list, const TByteString& name);
    static TJSONItem* FindByName(TJSONList* list, const UnicodeString& name);

    // Puts item (required) under name: it leaves any list it is in first; a member of the
    // same name is freed and the item takes its place; otherwise it is appended (under the
    // name when the name is not empty). Returns the member's position.
    int32_t Add(const TByteString& name, TRef<TJSONItem> item);
    int32_t AddNamed(const UnicodeString& name, TRef<TJSONItem> item);
    // Appends without a name; returns the position.
    int32_t AddItem(TRef<TJSONItem> item);
    // Inserts at i (0..Count) without a name; false (and the item dropped) for any other i.
    bool InsertItem(int32_t i, TRef<TJSONItem> item);
    // Removes the member at i and hands it to the caller; empty outside the list.
    TRef<TJSONItem> Extract(int32_t i);
    // The container under name, made (at the end) when missing or when a scalar is there.
    TJSONObject* ForceMember(const UnicodeString& name);
    // Frees every member; names and count go to empty.
    void Clear();

    void Dispose() override;

private:
    friend class TJSONItem;
    // Removes the member at i; the list's reference goes to the caller as a raw pointer.
    TJSONItem* ExtractRaw(int32_t i);
    void Store(int32_t i, TJSONItem* item);
    void GrowForOne();

    TJSONItem* FInline[kInlineItems] = {};
};

// Creation; each returns a new item the caller owns until it goes into a list.
TRef<TJSONObject> NewJSONObject();
TRef<TJSONObject> NewJSONArray();  // the same as NewJSONObject
TRef<TJSONItem> NewJSONNull();
TRef<TJSONValue> NewJSONString(const UnicodeString& s);
TRef<TJSONValue> NewJSONInteger(int32_t v);
TRef<TJSONValue> NewJSONFloat(double v, int32_t decimals);
TRef<TJSONValue> NewJSONBoolean(bool b);
TRef<TJSONValue> NewJSONValue(const TByteString& text, TJSONKind kind);

// Key paths: components separated by "."; empty components are skipped.
// The member the path leads to, whatever its kind; item itself for an empty path.
TJSONItem* FindPath(TJSONItem* item, const UnicodeString& path);
// The container the path leads to, made as needed (scalars in the way become empty
// containers); nothing when item is no container.
TJSONItem* ForcePath(TJSONItem* item, const UnicodeString& path);
// Cuts path at its last ".": forces the part before and leaves the part after in path. A
// path without "." is left as it is and item returned.
TJSONItem* ResolvePath(TJSONItem* item, UnicodeString& path);
// Stores value under path (containers made as needed) and returns it, borrowed; when no
// container or no name results, value is freed and nothing returned.
TJSONItem* PutPath(TJSONItem* item, const UnicodeString& path, TRef<TJSONItem> value);

// Writing. The text is UTF-8 without a byte-order mark. A number whose text reads back as no
// number (a float too large for a double is "INF") is written as null.
// The text of item; empty for nothing.
void JSONToBytes(TByteString& out, const TJSONItem* item, uint8_t flags);
// The text with flags jwBareNames.
void JSONToString(std::string& out, const TJSONItem* item);
// Writes through a 4 KiB buffer; false without a stream or when the stream took fewer bytes.
bool WriteJSONToStream(TStream* stream, const TJSONItem* item, uint8_t flags);
// Rewrites the file through the WriteFile hook; file errors raise as the hook raises them.
bool SaveJSONToFile(const UnicodeString& fileName, const TJSONItem* item, uint8_t flags);

// Turns the tokenizer's callbacks into a tree.
class TJSONBuilder : public TCustomJSONBuilder {
public:
    TJSONList* Current = nullptr;  // the list being filled; nothing at the top
    TJSONItem* Root = nullptr;     // the first item created: the result (owned until taken)
    int32_t Depth = 0;

    int32_t BeginContainer(const TByteString& name, bool isObject) override;
    void EndContainer() override;
    void AddValue(const TByteString& name, const TByteString& text, uint8_t kind) override;
    // Frees what was built and starts over.
    void Abort();
    // Hands the tree over to the caller.
    TRef<TJSONItem> TakeRoot();
    void Dispose() override;
};

// The tree of JSON text; nothing for empty or malformed text (the message is not kept).
TRef<TJSONItem> ParseJSON(const TByteString& text);
TRef<TJSONItem> ParseJSONString(std::string_view s8);

}  // namespace kov
