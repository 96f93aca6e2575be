// qxIni - the hierarchical INI document: lines, sections, object blocks, lookups and paths.
//
// A document (TIniFile) holds top-level lines and sections; sections and object blocks hold
// lines and further object blocks. Every line of the text is one item, comments and blank
// lines included, so a document read and written back keeps its lines in order. Names and
// values are UTF-8 byte strings; the text accessors convert at the boundary. Lookups by name
// ignore case and return the last match in document order. The text form itself (scanner,
// builder, savers) is qxIniParser2 and qxIniInterfaces; this module holds the tree, its
// loading and saving entry points and the escaped one-line form.
//
// Ownership: a list holds one reference to each child. Adding an item hands the caller's
// reference to the list (`list->Add(new TIniItem)`); Detach and Extract hand it back. Freeing
// an item detaches it first, so Free(item) removes a key from its list. Lookups return
// borrowed pointers, valid while the item stays in its list. A document is used by one thread
// at a time; nothing here takes a lock.
//
// Operations that accept a missing (nil) item or list are static members taking it as the
// first argument: TIniItem::GetInteger(TIniList::FindKey(section, u"Width"), 0).
//
// A document read from text keeps its lines in a compact form until they are asked for. A
// short list makes only the items a lookup or an index asks for, in place; a longer one makes
// all of them, with its lookup table, at its first lookup. Writing and counting need no items.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include "qxIniInterfaces.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace kov {

struct TCommaList;
class TIniItem;
class TIniList;
class TIniObject;
class TIniSection;
class TIniFile;
class TObjectList;
class TSectionList;
class TStream;
class TIniTreeBuilder;
class TIniWriterWalk;

struct TIniRawBlock;
class TIniLineStore;

// One child of a list in compact form: where its name and value lie in the list's loaded
// text, a child item already made (a list, or a line asked for on its own), or an object block
// not yet made (its lines in the load's line store). Plain data of 12 bytes; only the lists
// and their builder use it.
struct TIniRawLine {
    static constexpr uint16_t kChild = 0xFFFF;    // NameLength: the entry is a child item
    static constexpr uint16_t kEndLine = 0xFFFE;  // NameLength: a text line "end"
    static constexpr uint16_t kLong = 0xFFFD;     // a length too big for 16 bits: measured again
    static constexpr uint16_t kBlock = 0xFFFC;    // NameLength: an object block not yet made
    uint32_t NameStart = 0;
    uint32_t ValueStart = 0;
    uint16_t NameLength = 0;   // 0 for a text line
    uint16_t ValueLength = 0;

    // A key (nameLength > 0) or text line; lengths of 0 or less are empty.
    static TIniRawLine Make(int32_t nameStart, int32_t nameLength, int32_t valueStart,
                            int32_t valueLength);
    // The name's and value's lengths in the text the line was made from.
    int32_t NameLengthIn(const TByteString& text) const;
    int32_t ValueLengthIn(const TByteString& text) const;
    bool IsKey() const { return NameLength > 0 && NameLength != kBlock && NameLength < kEndLine; }

    static TIniRawLine ForChild(TIniItem* child) { return ForPointer(child, kChild); }
    bool IsChild() const { return NameLength == kChild; }
    TIniItem* Child() const { return static_cast<TIniItem*>(Pointer()); }

    static TIniRawLine ForBlock(TIniRawBlock* block) { return ForPointer(block, kBlock); }
    bool IsBlock() const { return NameLength == kBlock; }
    TIniRawBlock* Block() const { return static_cast<TIniRawBlock*>(Pointer()); }

private:
    static TIniRawLine ForPointer(void* p, uint16_t marker)
    {
        TIniRawLine r;
        static_assert(sizeof(p) == 2 * sizeof(int32_t));
        std::memcpy(reinterpret_cast<char*>(&r), &p, sizeof(p));
        r.NameLength = marker;
        return r;
    }
    void* Pointer() const
    {
        void* p;
        std::memcpy(&p, reinterpret_cast<const char*>(this), sizeof(p));
        return p;
    }
};

// An object block read from text whose list object is not made yet: its header ("object
// name:type") as ranges of the text and its counts, followed in the line store by its Count
// lines. Most object blocks of a big document are never looked into; this costs 32 bytes
// where a list object costs some hundred.
struct TIniRawBlock {
    uint32_t NameStart = 0;
    uint32_t NameLength = 0;
    uint32_t TypeStart = 0;
    uint32_t TypeLength = 0;
    int32_t Count = 0;
    int32_t NamedCount = 0;
    int32_t KeyInsertPos = 0;
    uint32_t HasBlocks = 0;  // 1 when some of its lines are object blocks
    TIniRawLine* Lines() { return reinterpret_cast<TIniRawLine*>(this + 1); }
    const TIniRawLine* Lines() const { return reinterpret_cast<const TIniRawLine*>(this + 1); }
};
static_assert(sizeof(TIniRawBlock) % alignof(TIniRawLine) == 0);

// The compact lines of the object blocks of one load, in large pieces that never move: one
// allocation for many blocks instead of one per block, and pieces the system may back with
// large pages. Counted: every list whose compact lines lie here, or who holds blocks of it,
// keeps it alive. Only the lists and their builder use it.
class TIniLineStore {
public:
    // A store whose pieces suit a text of textBytes; the caller holds the one reference.
    static TIniLineStore* Create(int64_t textBytes);
    static void AddRef(TIniLineStore* store);
    static void Release(TIniLineStore* store);  // nil-safe
    // Room for a block and count lines after it; the block is zeroed, the lines are not.
    TIniRawBlock* NewBlock(int32_t count);
    // The bytes of the pieces, for the memory figures.
    size_t Bytes() const { return FBytes; }

private:
    explicit TIniLineStore(size_t pieceBytes) : FPieceBytes(pieceBytes) {}
    ~TIniLineStore();

    std::atomic<int32_t> FRefs{1};
    size_t FPieceBytes;
    size_t FBytes = 0;
    struct TPiece {
        void* Memory;
        size_t MappedBytes;  // 0: from the heap
    };
    std::vector<TPiece> FPieces;
    char* FNext = nullptr;
    char* FEnd = nullptr;
};

// The class of a node, for lookups by class: a lookup for a class also finds its subclasses.
enum class TIniItemKind : uint8_t { Item, List, Object, Section, File };

// One line of a document: a key (name and value), a comment, a blank line or other text.
class TIniItem : public TTextWriter {
public:
    static constexpr TIniItemKind kKind = TIniItemKind::Item;
    TIniItem() : TIniItem(kKind) {}

    TIniList* Parent() const { return FParent; }  // nil while detached
    int32_t Index() const { return FIndex; }      // position in Parent; 0 while detached
    const TByteString& Name() const { return FName; }    // empty for text lines
    const TByteString& Value() const { return FValue; }  // as stored, no escaping undone
    TIniItemKind Kind() const { return FKind; }
    // Whether the item is a T or a subclass of T.
    template <class T>
    bool Is() const
    {
        return KindIs(FKind, T::kKind);
    }
    static bool KindIs(TIniItemKind kind, TIniItemKind wanted);

    UnicodeString GetName() const;
    void SetName(const UnicodeString& text);
    // Renames; the item keeps its position in its parent, and the parent's lookups, key
    // position and object lists follow the new name.
    void SetNameBytes(const TByteString& bytes);

    // Typed values. The readers take a nil item and give the default (empty text) for it;
    // unreadable text gives the default too. SetValue does nothing for a nil item; a value must
    // not hold line breaks (escape it with EscapeIniText).
    static UnicodeString GetValue(const TIniItem* item);
    static void SetValue(TIniItem* item, const UnicodeString& text);
    static TByteString GetRawValue(const TIniItem* item);
    static int32_t GetInteger(const TIniItem* item, int32_t def);
    static int64_t GetInt64(const TIniItem* item, int64_t def);
    static double GetFloat(const TIniItem* item, double def);  // "." decimal point, any locale
    // Exactly "1" is true and exactly "0" false; anything else gives def.
    static bool GetBool(const TIniItem* item, bool def);
    // The value split at separator into list (empty for a nil item).
    static void GetValueList(const TIniItem* item, TCommaList& list, uint8_t separator);
    // The value against text, by code point, ignoring case unless caseSensitive.
    static bool ValueEquals(const TIniItem* item, const UnicodeString& text, bool caseSensitive);
    // The position of the first of values equal to the value (ignoring case when ignoreCase),
    // else def.
    static int32_t IndexOfValue(const TIniItem* item, std::span<const UnicodeString> values,
                                bool ignoreCase, int32_t def);

    void SetInteger(int32_t n);
    void SetInt64(int64_t n);
    void SetFloat(double x);  // up to 16 decimals, trailing zeros removed: 0.5, 3
    void SetBool(bool b);     // "1" or "0"

    // Removes the item from its parent, handing the parent's reference to the caller; false
    // when it had no parent.
    bool Detach();

    void Dispose() override;
    void Write(TTextSaver* saver) override;  // WriteLevel(saver, 0)
    // The node's text form at an indentation of level spaces.
    virtual void WriteLevel(TTextSaver* saver, int32_t level);
    // Whether list is this list or lies inside it.
    virtual bool Encloses(const TIniList* list) const;
    // Called when the item has entered (true) or is leaving (false) its parent.
    virtual void Attached(bool added);
    // A detached copy; the caller owns it.
    virtual TIniItem* Clone() const;
    // A named line that is not a list.
    virtual bool IsKey() const;

protected:
    explicit TIniItem(TIniItemKind kind) : FKind(kind) {}
    void SetValueBytes(const TByteString& bytes) { FValue = bytes; }

private:
    friend class TIniList;
    friend class TIniTreeBuilder;

    TIniList* FParent = nullptr;
    TIniItem* FNextInHash = nullptr;  // next of the parent's hash chain
    TByteString FName;
    TByteString FValue;
    int32_t FIndex = 0;
    const TIniItemKind FKind;
    mutable uint8_t FListFlags = 0;  // TIniList's own bits, kept where there is room
    uint16_t FHashTag = 0;  // the top of the name's hash while in the parent's hash chains
};

// A node with ordered children: the base of sections, object blocks and the document.
class TIniList : public TIniItem {
public:
    static constexpr TIniItemKind kKind = TIniItemKind::List;
    TIniList() : TIniList(kKind) {}

    int32_t Count() const { return FCount; }
    // The child at index, 0 <= index < Count (the caller's duty).
    TIniItem* Items(int32_t index);
    // Where new keys go (just after the last key) and, in a list without object blocks, new
    // object blocks.
    int32_t KeyInsertPos() const { return FKeyInsertPos; }
    // Children with a non-empty name.
    int32_t NamedCount() const { return FNamedCount; }
    // The object-block children in document order; nil while there are none.
    TObjectList* ObjectList() const;

    // Insert(Count, item); the new position, or -1 when refused.
    int32_t Add(TIniItem* item);
    // Puts item at index, taking it out of its old parent first (the reference moves with it).
    // Refused (false) for a nil item, an index outside 0..Count, an item that encloses this
    // list, and a section put into anything but a document. Moving a child to where it already
    // is changes nothing and gives true.
    bool Insert(int32_t index, TIniItem* item);
    // Removes the child at index and hands the list's reference to the caller; nil when index
    // is outside 0..Count-1.
    TIniItem* Extract(int32_t index);
    // Frees every child (drops the list's reference), its lookups and its object list.
    virtual void Clear();
    // Clear, then copies of source's children (a list's own name and value are kept); a source
    // that is not a list is written as text and read back. A nil source leaves the list empty.
    virtual void Assign(TTextWriter* source);

    // The last key (not a section or object block) named name, ignoring case; nil for a nil
    // list, an empty name or no match.
    static TIniItem* FindKey(TIniList* list, std::u16string_view name);
    // The stored value of the key FindKey finds, into value, without making the key's item in
    // a short list still in its compact form (readers that look at many small blocks once
    // allocate nothing); false, value untouched, when FindKey finds none.
    static bool FindKeyValue(TIniList* list, std::u16string_view name, TByteString& value);
    // FindKey, else a new empty key named name inserted at KeyInsertPos; nil for a nil list or
    // an empty name.
    static TIniItem* ForceKey(TIniList* list, std::u16string_view name);
    // The same with the name given as bytes[start, start + count).
    static TIniItem* FindKeyBytes(TIniList* list, const TByteString& bytes, int32_t start = 0,
                                  int32_t count = kWholeRest);
    static TIniItem* ForceKeyBytes(TIniList* list, const TByteString& bytes, int32_t start = 0,
                                   int32_t count = kWholeRest);
    // The last child that is a T named name (ignoring case); nil for an empty name.
    template <class T = TIniItem>
    T* FindItem(std::u16string_view name)
    {
        return static_cast<T*>(FindItemOf(name, T::kKind));
    }
    // The same with the name given as length characters of text from 1-based start (no copy).
    template <class T = TIniItem>
    T* FindItemPart(const UnicodeString& text, int32_t start, int32_t length)
    {
        return static_cast<T*>(FindItemOf(NamePart(text, start, length), T::kKind));
    }
    // The last T named prefix followed by the decimal text of number: the prefix compared
    // ignoring case, the digits exactly ("Track" and 3 find "track3", not "Track03").
    template <class T = TIniItem>
    T* FindItemNumbered(std::u16string_view prefix, int32_t number)
    {
        return static_cast<T*>(FindNumberedOf(prefix, number, T::kKind, false));
    }
    TIniItem* FindKeyNumbered(std::u16string_view prefix, int32_t number);
    // FindKeyNumbered, else a new key named prefix and digits at KeyInsertPos.
    TIniItem* ForceKeyNumbered(std::u16string_view prefix, int32_t number);
    TIniObject* FindObject(std::u16string_view name);
    // Among the object blocks named name (the last first), the first of type typeName
    // (ignoring case).
    TIniObject* FindObjectOfType(std::u16string_view name, std::u16string_view typeName);
    TIniObject* GetFirstObject() const;
    // The object block after obj (a child of this list), nil at the end.
    TIniObject* GetNextObject(const TIniObject* obj) const;

    // The key's text, or def when the list or the key is missing.
    static UnicodeString ReadString(TIniList* list, const UnicodeString& key,
                                    const UnicodeString& def);
    static bool ReadBool(TIniList* list, const UnicodeString& key, bool def);
    // Sets the value of ForceKey(key); nothing for a nil list.
    static void WriteString(TIniList* list, const UnicodeString& key, const UnicodeString& value);

    // Follows a path of names joined by separator: "Slide3:Image:File" is key File of object
    // block Image of section Slide3 (on a document the first name is a section, elsewhere an
    // object block; an empty name is the first object block, or the document for a section).
    // A path ending in the separator gives the container reached. With create, missing
    // sections, object blocks and the key are made; without it a missing part gives nil.
    TIniItem* ResolvePath(const UnicodeString& path, char16_t separator, bool create);
    TIniItem* ForcePath(const UnicodeString& path);  // ResolvePath(path, ':', true)

    // Clears the list, then reads min(maxBytes, bytes left) bytes of UTF-8 text (no
    // byte-order mark detection) into it, as part of a document (no sections). False, the list
    // left empty, when fewer bytes arrive, when there are more than kMaxIniTextBytes or when
    // the text nests too deep. Raises what the stream raises.
    bool LoadItemsFromStream(TStream* stream, int64_t maxBytes);
    // Writes the children (not the list's own line) at level 0; false when writing raised.
    bool SaveItemsToSaver(TTextSaver* saver);
    // Makes the item objects of every line of the list and of the lists below it now: for a
    // document kept for the whole run, whose later lookups should then allocate nothing.
    void MakeAllItems();
    // Calls visit(context, name, value) with the name and value (as stored) of every key line
    // of list and of the object blocks below it, in document order; lines still in compact
    // form are read where they lie and nothing is made. False when visit answered false (the
    // walk stops there) or blocks lie more than maxDepth levels below list; true for nil.
    using TKeyVisitor = bool (*)(void* context, std::span<const uint8_t> name,
                                 std::span<const uint8_t> value);
    static bool VisitKeys(const TIniList* list, int32_t maxDepth, TKeyVisitor visit,
                          void* context);

    void Dispose() override;
    bool Encloses(const TIniList* list) const override;
    TIniItem* Clone() const override;
    bool IsKey() const override;
    // A new empty list of the same class; the caller owns it.
    virtual TIniList* CreateSame() const;

protected:
    explicit TIniList(TIniItemKind kind) : TIniItem(kind) {}
    ~TIniList() override;
    int32_t ListIndex() const { return FListIndex; }

private:
    friend class TIniItem;
    friend class TObjectList;
    friend class TIniObject;
    friend class TIniSection;
    friend class TIniFile;
    friend class TIniTreeBuilder;
    friend class TIniWriterWalk;

    struct TTable;  // the item objects and their hash chains, once made
    // Bits of FListFlags.
    static constexpr uint8_t kObjectsStale = 1;  // the object list must be made from children
    static constexpr uint8_t kRawExact = 2;      // FRaw has room for exactly FCount lines
    static constexpr uint8_t kRawInStore = 4;    // FRaw lies in FStore: not freed on its own
    bool ObjectListStale() const { return FListFlags & kObjectsStale; }

    bool IsCompact() const { return FRaw != nullptr; }
    // Makes the item objects of a list still in its compact form.
    void EnsureItems()
    {
        if (IsCompact())
            MakeItems();
    }
    void MakeItems();
    // The item of compact line index, made in place when it is not made yet.
    TIniItem* MakeLine(int32_t index);
    struct TNameQuery;  // what a lookup asks for
    // The last compact line that fits the query, made; nil when none (nothing else is made).
    TIniItem* ScanCompact(const TNameQuery& query);
    // The index of that line, made or not; -1 when none.
    int32_t ScanCompactIndex(const TNameQuery& query) const;
    TTable& Table() const;
    int32_t RawCapacity() const;
    // Makes room for one more compact line.
    void GrowRaw();
    void FreeRaw();
    void TrimRaw();
    void EnsureObjectList() const;
    TObjectList* ObjectListIfAny() const;
    // Appends one line or child of the compact form (see TIniTreeBuilder); makes an item when
    // the list is not compact over the same text.
    void AppendRaw(const TIniRawLine& line, const TByteString& text);
    void AppendRawChild(TIniItem* child, const TByteString& text);
    // Appends an object block of the store, not yet made (made at once when the list is not
    // compact over the same text).
    void AppendRawBlock(TIniRawBlock* block, TIniLineStore* store, const TByteString& text);
    // The list object of a block, its lines left in the store; the caller owns it.
    static TIniObject* MakeBlockObject(const TIniRawBlock* block, TIniLineStore* store,
                                       const TByteString& text);
    // Makes the object of every block among the compact lines, in place.
    void MakeBlockObjects();
    void NoteAppended(TIniItem* item, bool named, bool key);
    void AppendClonesOf(const TIniList* source);
    void BuildHash();
    void HashLink(TIniItem* item);
    void HashUnlink(TIniItem* item);
    TIniItem* LookUp(const TNameQuery& query);
    // length characters of text from 1-based start, clipped to text (empty when none is left).
    static std::u16string_view NamePart(const UnicodeString& text, int32_t start, int32_t length);
    TIniItem* FindItemOf(std::u16string_view name,
                         TIniItemKind kind);
    TIniItem* FindItemBytesOf(const TByteString& bytes, int32_t start, int32_t count,
                              TIniItemKind kind);
    TIniItem* FindNumberedOf(std::u16string_view prefix, int32_t number, TIniItemKind kind,
                             bool exactKind);
    void BuildFromWriter(TTextWriter* source, bool asDocument);
    struct TKeyWalk;

    // Children are either item objects (FTable) or, for a list read from text that has not
    // needed its table yet, compact lines (FRaw) over FRawText, some of them made items;
    // never both. Fields are few on purpose:
    // a big document has a list object for every object block. The object list, in FTable,
    // is made on first use: loading makes none.
    mutable TTable* FTable = nullptr;
    TIniRawLine* FRaw = nullptr;  // FCount lines
    TIniLineStore* FStore = nullptr;  // counted; where FRaw or its blocks lie, if anywhere
    TByteString FRawText;
    int32_t FCount = 0;
    int32_t FNamedCount = 0;
    int32_t FKeyInsertPos = 0;
    mutable int32_t FListIndex = 0;  // position in the parent's object list or section list
};

// An object block: "object name:type" ... "end". Value() is the type name.
class TIniObject : public TIniList {
public:
    static constexpr TIniItemKind kKind = TIniItemKind::Object;
    TIniObject() : TIniList(kKind) {}
    // A new object block. With a parent it is put after the parent's last object block (or at
    // its KeyInsertPos when there is none) and the parent holds the only reference: the
    // pointer is borrowed. Without a parent the caller owns it.
    static TIniObject* Create(TIniList* parent, const UnicodeString& name,
                              const UnicodeString& typeName);
    int32_t ObjectIndex() const;  // position in the parent's ObjectList

    void WriteLevel(TTextSaver* saver, int32_t level) override;
    void Attached(bool added) override;
    TIniList* CreateSame() const override;
};

// A section: "[name]" and the lines up to the next section header.
class TIniSection : public TIniList {
public:
    static constexpr TIniItemKind kKind = TIniItemKind::Section;
    // addBlank: the section starts with one blank line, before which later keys and object
    // blocks are put.
    explicit TIniSection(bool addBlank = false);
    int32_t SectionIndex() const { return ListIndex(); }  // position in the SectionList

    void WriteLevel(TTextSaver* saver, int32_t level) override;
    void Attached(bool added) override;
    TIniList* CreateSame() const override;

protected:
    explicit TIniSection(TIniItemKind kind) : TIniList(kind) {}
};

// The document.
class TIniFile : public TIniSection {
public:
    static constexpr TIniItemKind kKind = TIniItemKind::File;
    TIniFile();

    TSectionList* SectionList() const { return FSectionList; }
    // The last section named name (ignoring case); the document itself for an empty name; nil
    // for a nil document or no match.
    static TIniSection* FindSection(TIniFile* document, std::u16string_view name);
    // FindSection, else a new section named name with one blank line, at the end.
    TIniSection* ForceSection(std::u16string_view name);
    TIniSection* FindSectionNumbered(std::u16string_view prefix, int32_t number);

    // Values of section/key, or def when either is missing or the text does not parse.
    UnicodeString ReadString(const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def);
    int32_t ReadInteger(const UnicodeString& section, const UnicodeString& key, int32_t def);
    double ReadFloat(const UnicodeString& section, const UnicodeString& key, double def);
    bool ReadBool(const UnicodeString& section, const UnicodeString& key, bool def);
    // Sets section/key, making both when missing.
    void WriteString(const UnicodeString& section, const UnicodeString& key,
                     const UnicodeString& value);
    void WriteInteger(const UnicodeString& section, const UnicodeString& key, int32_t value);
    void WriteFloat(const UnicodeString& section, const UnicodeString& key, double value);
    void WriteBool(const UnicodeString& section, const UnicodeString& key, bool value);
    // The value of section/key split at separator (an empty list when missing).
    void ReadValueList(const UnicodeString& section, const UnicodeString& key, TCommaList& list,
                       uint8_t separator);

    // Clears the document and reads the file through the ReadFile hook. False, the document
    // left empty, for a missing file or when LoadFromStream fails; raises what the hook
    // raises for a file that exists but cannot be opened.
    bool LoadFromFile(const UnicodeString& fileName);
    // Clears the document and reads the rest of the stream: UTF-8 with a mark, UTF-16
    // little-endian with a mark, or text without a mark (UTF-8 when it decodes, else
    // Windows-1252). False, the document left empty, for a nil stream, more than
    // kMaxIniTextBytes, a short read or object blocks nested deeper than kMaxIniDepth.
    // Raises what the stream raises.
    bool LoadFromStream(TStream* stream);
    // Writes the document at the stream's position (UTF-8, CR LF, the byte-order mark when
    // withBOM); false for a nil stream or when writing raised (what was buffered is flushed
    // when the stream still takes it).
    bool SaveToStream(TStream* stream, bool withBOM);
    // Writes the document with a byte-order mark to a new file beside fileName (through the
    // WriteFile hook), checks every write, flushes it to the disk and renames it over
    // fileName. On any failure the new file is removed, fileName is left as it was and the
    // result is false. Raises what the hook raises when the new file cannot be made.
    bool SaveToFile(const UnicodeString& fileName);
    // The document's text in escaped one-line form (backslashes doubled, each CR LF "\n").
    bool SaveToEscapedText(TByteString& bytes);
    // Clears the document and reads text in escaped form; false, the document left empty, for
    // a backslash followed by anything but "n" or a backslash, or nesting too deep.
    bool LoadFromEscapedText(const TByteString& bytes);

    void Dispose() override;
    void Clear() override;
    void Assign(TTextWriter* source) override;
    void WriteLevel(TTextSaver* saver, int32_t level) override;
    TIniList* CreateSame() const override;

private:
    friend class TIniList;
    friend class TIniSection;
    bool BuildDocument(const TByteString& text);
    TSectionList* FSectionList;
};

// The object blocks of a list (or the sections of a document) in document order. Holds no
// references: the lists own their children.
class TObjectList : public TRefObject {
public:
    int32_t Count() const { return int32_t(FItems.size()); }
    // 0 for a nil list.
    static int32_t GetCount(const TObjectList* list);
    // The entry at index of an object list; nil for a nil list or an index outside
    // 0..Count-1. (A section list gives its entries through GetSection.)
    static TIniObject* GetObject(const TObjectList* list, int32_t index);

protected:
    friend class TIniList;
    friend class TIniObject;
    friend class TIniSection;
    friend class TIniFile;
    // Puts entry after the last entry whose position in the parent is not greater.
    void AddEntry(TIniList* entry);
    // mismatch: the assertion text when entry is not where its index says.
    void RemoveEntry(TIniList* entry, const char* mismatch);
    std::vector<TIniList*> FItems;
};

class TSectionList : public TObjectList {
public:
    // The section at index; nil outside 0..Count-1.
    TIniSection* GetSection(int32_t index) const;
};

// A saver that writes the escaped one-line form: backslashes doubled, line breaks as "\n".
class TValueTextSaver : public TBytesTextSaver {
public:
    TValueTextSaver() : TBytesTextSaver(false) {}
    void WriteText(const UnicodeString& text, int32_t start = 1,
                   int32_t count = kWholeRest) override;
    void NewLine() override;
    void WriteBytes(std::span<const uint8_t> data, int32_t start = 0,
                    int32_t count = kWholeRest) override;
};

// Which key lines a filtered write leaves out: the key's name as stored and the indentation
// of its line (0 for the keys of a section, 2 more for each object block around it).
using TIniKeyFilter = bool (*)(std::span<const uint8_t> name, int32_t level);
// The node's text form as Write gives it, without the key lines drop answers true for; the
// lines of lists still in compact form are read as they stand, nothing is made. Raises what
// the saver raises.
void WriteIniFiltered(TTextSaver* saver, TIniItem* node, TIniKeyFilter drop);

// Text as one INI value: each line break (CR LF, LF CR, CR or LF) becomes "\n", a backslash
// "\\", other characters below 32 (tab included) are dropped.
TByteString EscapeIniText(const UnicodeString& text);
// bytes[start, start + count) with "\\" made one backslash and "\n" CR LF; empty when a
// backslash is followed by anything else or ends the range.
TByteString UnescapeIniBytes(const TByteString& bytes, int32_t start = 0,
                             int32_t count = kWholeRest);
// UnescapeIniBytes of the whole value, as UTF-16 text.
UnicodeString UnescapeIniText(const TByteString& bytes);
// EscapeIniText undone on a value a user may have edited by hand: "\n" gives CR LF, "\\" one
// backslash, and a backslash that starts neither stays as it stands (nothing is refused).
UnicodeString UnescapeIniTextKeepingStrays(const UnicodeString& value);

}  // namespace kov
