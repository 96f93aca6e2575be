// qxStrings - TStringList, the system's list of strings with attached objects.
//
// A TStringList keeps UTF-16 strings in order, each with an optional object it does not own
// (ClearObjects frees them when asked). It can keep itself sorted and compare without regard
// to case (Unicode simple case folding, never the locale). Entries are made lazily: a grown
// list holds nil entries, read as empty strings, until one is written. IStrings hands a list of
// strings around without its class; TStrings owns a TStringList behind that interface. Not
// thread-safe: one thread at a time, or under the caller's lock.
#pragma once
#include "qxLists.h"
#include "qxSort.h"
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// One entry of a TStringList, owned by its list.
class TStringItem : public TRefObject {
public:
    const UnicodeString& Text() const { return FText; }
    TRefObject* Obj() const { return FObj; }  // not owned by the item
    virtual void SetText(const UnicodeString& s);
    virtual void SetObject(TRefObject* obj);
    // Copies the text and the object of source.
    virtual void Assign(const TStringItem& source);

private:
    UnicodeString FText;
    TRefObject* FObj = nullptr;
};

// A list of strings, whatever its class. Borrowed for the call wherever it is an argument.
class IStrings {
public:
    virtual int32_t GetCount() const = 0;
    virtual void SetCount(int32_t n) = 0;
    virtual void Clear() = 0;
    virtual int32_t Add(const UnicodeString& s) = 0;
    virtual bool Insert(int32_t index, const UnicodeString& s) = 0;
    virtual void Delete(int32_t index) = 0;
    // Takes the strings of source: a TStringList replaces its contents, a TStrings appends.
    virtual void Assign(IStrings& source) = 0;
    virtual UnicodeString GetString(int32_t index) = 0;
    virtual void SetString(int32_t index, const UnicodeString& s) = 0;

protected:
    ~IStrings() = default;
};

class TStringList : public TSorter, public IStrings {
public:
    TStringList();
    void Dispose() override;  // clears; the attached objects are not freed

    bool IgnoreCase() const { return FIgnoreCase; }
    bool Sorted() const { return FSorted; }
    // Switching Sorted on sorts at once.
    void SetSorted(bool value);
    // A sorted list is sorted again under the new comparison.
    void SetIgnoreCase(bool value);

    // The sorter: entries compare by CompareStrings, nil entries first. The value of
    // CompareWith, Find and FindInRange is a const UnicodeString*; the empty string finds only
    // nil entries.
    int32_t GetCount() const override;
    int32_t Compare(int32_t i, int32_t j) override;
    int32_t CompareWith(const void* value, int32_t i) override;
    void Exchange(int32_t i, int32_t j) override;
    // Clips the range to the list.
    void SortRange(int32_t lo, int32_t hi) override;

    virtual TStringItem* CreateItem();
    // With IgnoreCase, equal under case folding; otherwise equal unit for unit.
    virtual bool SameStrings(const UnicodeString& a, const UnicodeString& b);
    // With IgnoreCase, CompareStr ignoring case; otherwise -1, 0 or 1 by UTF-16 units.
    virtual int32_t CompareStrings(const UnicodeString& a, const UnicodeString& b);
    // Frees the entries from n on (not their objects) and makes the count n, new entries
    // nil. A negative n changes nothing.
    void SetCount(int32_t n) override;
    // The entry at index, made when it is nil; nil outside the list. Owned by the list.
    virtual TStringItem* GetItem(int32_t index);
    // The text at index; empty outside the list.
    UnicodeString GetString(int32_t index) override;
    // index must lie inside the list (assertion). Re-sorts a sorted list.
    void SetString(int32_t index, const UnicodeString& s) override;
    // Frees the entries, not their objects.
    void Clear() override;
    // With freeObjects, frees (drops one reference of) every attached object first.
    virtual void ClearObjects(bool freeObjects);
    // Copies texts and objects of source (nil: assertion).
    virtual void Assign(const TStringList* source);
    // Replaces the texts with source's; objects of the entries that remain stay.
    void Assign(IStrings& source) override { AssignFrom(source); }
    virtual void AssignFrom(IStrings& source);
    // Appends copies of source's entries (texts and objects; nil: assertion).
    virtual void AddStrings(const TStringList* source);
    // Appends source's texts.
    virtual void AppendFrom(IStrings& source);
    int32_t Add(const UnicodeString& s) override;
    // Appends, or inserts at the sorted position; the index, or -1 when the list is full.
    virtual int32_t AddObject(const UnicodeString& s, TRefObject* obj);
    // Inserts at 0..count; false for any other index. Re-sorts a sorted list.
    bool Insert(int32_t index, const UnicodeString& s) override;
    void Delete(int32_t index) override;
    // Removes the entry and returns its object (not freed); nil for a nil entry or a bad index.
    virtual TRefObject* ExtractObject(int32_t index);
    // Sorted: binary search. Unsorted: the first equal entry (a nil entry equals the empty
    // string). -1 when absent.
    virtual int32_t IndexOf(const UnicodeString& s);
    // Binary search, meaningful only while the list is sorted: true with a matching index, or
    // false with the insertion position.
    virtual bool FindText(const UnicodeString& s, int32_t& index);
    // The same within lo..hi, clipped to the list.
    virtual bool FindTextInRange(const UnicodeString& s, int32_t lo, int32_t hi, int32_t& index);

    TRefObject* GetObject(int32_t index) const;
    // index must lie inside the list (assertion).
    void SetObject(int32_t index, TRefObject* obj);

protected:
    TStringItem* Entry(int32_t index) const { return static_cast<TStringItem*>(FItems->Get(index)); }

    TList* FItems;
    bool FIgnoreCase = false;
    bool FSorted = false;
};

// An object that owns a TStringList and offers it as IStrings; Assign appends.
class TStrings : public TRefObject, public IStrings {
public:
    TStrings();
    void Dispose() override;

    TStringList* List() const { return FList; }

    int32_t GetCount() const override { return FList->GetCount(); }
    void SetCount(int32_t n) override { FList->SetCount(n); }
    void Clear() override { FList->Clear(); }
    int32_t Add(const UnicodeString& s) override { return FList->Add(s); }
    bool Insert(int32_t index, const UnicodeString& s) override { return FList->Insert(index, s); }
    void Delete(int32_t index) override { FList->Delete(index); }
    void Assign(IStrings& source) override { FList->AppendFrom(source); }
    UnicodeString GetString(int32_t index) override { return FList->GetString(index); }
    void SetString(int32_t index, const UnicodeString& s) override { FList->SetString(index, s); }

private:
    TStringList* FList;
};

}  // namespace kov
