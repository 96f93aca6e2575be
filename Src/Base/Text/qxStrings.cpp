// qxStrings - TStringList, the system's list of strings with attached objects.
#include "qxStrings.h"
#include "qyStringUtils.h"
#include <algorithm>

namespace kov {

// Keeps strings in a pointer list whose slots stay nil until something is written to them. Reads
// go through Entry and take nil as the empty string, while writes go through GetItem, which fills
// the slot first. The inherited sorter works by index through Compare, CompareWith and Exchange,
// and their outcome depends on the ignore-case flag. While the sorted flag is set, methods that
// store text insert at the searched position or sort again at the end, because binary search
// relies on that order. TStrings owns such a list.
void TStringItem::SetText(const UnicodeString& s)
{
    FText = s;
}

void TStringItem::SetObject(TRefObject* obj)
{
    FObj = obj;
}

void TStringItem::Assign(const TStringItem& source)
{
    SetText(source.FText);
    SetObject(source.FObj);
}

TStringList::TStringList() : FItems(New<TList>().Detach()) {}

// The entries are freed while FItems still exists for Clear to use; the sorter's own part is
// disposed last.
void TStringList::Dispose()
{
    if (FItems) {
        Clear();
        FreeAndNil(FItems);
    }
    TSorter::Dispose();
}

void TStringList::SetSorted(bool value)
{
    if (value == FSorted)
        return;
    FSorted = value;
    if (value)
        Sort();
}

void TStringList::SetIgnoreCase(bool value)
{
    if (value == FIgnoreCase)
        return;
    // The flag must change before Sort runs, because CompareStrings reads it for each comparison.
    FIgnoreCase = value;
    if (FSorted)
        Sort();
}

int32_t TStringList::GetCount() const
{
    return FItems->Count();
}

// A nil slot sorts before an entry whose text is empty, although both read as empty. CompareWith
// has to rank them the same way, or a search would miss its place.
int32_t TStringList::Compare(int32_t i, int32_t j)
{
    if (i == j)
        return 0;
    TStringItem* a = Entry(i);
    TStringItem* b = Entry(j);
    if (a && b)
        return CompareStrings(a->Text(), b->Text());
    if (!a && !b)
        return 0;
    return a ? 1 : -1;  // nil entries sort first
}

int32_t TStringList::CompareWith(const void* value, int32_t i)
{
    const UnicodeString& v = *static_cast<const UnicodeString*>(value);
    TStringItem* e = Entry(i);
    // The empty key equals nil slots and sorts before every real entry. With slots nil, "", "a" it
    // matches slot 0 and compares below slot 1.
    if (v.empty())
        return e ? -1 : 0;
    if (!e)
        return 1;
    return CompareStrings(v, e->Text());
}

void TStringList::Exchange(int32_t i, int32_t j)
{
    FItems->Exchange(i, j);
}

void TStringList::SortRange(int32_t lo, int32_t hi)
{
    // On an empty list hi becomes -1, below lo, so the range handed to the sorter is empty.
    TSorter::SortRange(std::max(lo, 0), std::min(hi, GetCount() - 1));
}

TStringItem* TStringList::CreateItem()
{
    return New<TStringItem>().Detach();
}

bool TStringList::SameStrings(const UnicodeString& a, const UnicodeString& b)
{
    if (FIgnoreCase)
        return CompareStr(a, b, true) == 0;
    return a == b;
}

int32_t TStringList::CompareStrings(const UnicodeString& a, const UnicodeString& b)
{
    if (FIgnoreCase)
        return CompareStr(a, b, true);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TStringList::SetCount(int32_t n)
{
    // A negative count would free every entry and then be refused by the list, leaving it
    // full of freed entries: it is refused before anything happens.
    if (n < 0)
        return;
    for (int32_t i = n; i < GetCount(); ++i)
        if (TStringItem* e = Entry(i)) {
            // The slot is set to nil before the entry is freed, so the list never holds a pointer
            // to a freed entry. When the list grows, the loop does not run.
            FItems->Put(i, nullptr);
            Free(e);
        }
    FItems->SetCount(n);
}

TStringItem* TStringList::GetItem(int32_t index)
{
    // The unsigned comparison rejects negative indexes as well: -1 becomes 4294967295, beyond any
    // count.
    if (uint32_t(index) >= uint32_t(GetCount()))
        return nullptr;
    TStringItem* e = Entry(index);
    if (!e) {
        e = CreateItem();
        FItems->Put(index, e);
    }
    return e;
}

UnicodeString TStringList::GetString(int32_t index)
{
    TStringItem* e = Entry(index);
    return e ? e->Text() : UnicodeString();
}

void TStringList::SetString(int32_t index, const UnicodeString& s)
{
    KOV_ASSERT(uint32_t(index) < uint32_t(GetCount()));
    GetItem(index)->SetText(s);
    // Sorting may move the entry, so index need not name this string afterwards.
    if (FSorted)
        Sort();
}

void TStringList::Clear()
{
    FItems->FreeAll();
}

void TStringList::ClearObjects(bool freeObjects)
{
    if (freeObjects) {
        for (int32_t i = 0; i < GetCount(); ++i) {
            TStringItem* e = Entry(i);
            if (e && e->Obj()) {
                TRefObject* obj = e->Obj();
                // The entry lets go of the object before it is freed. An object attached to two
                // entries is freed once for each, so it needs a reference for both.
                e->SetObject(nullptr);
                Free(obj);
            }
        }
    }
    Clear();
}

void TStringList::Assign(const TStringList* source)
{
    KOV_ASSERT(source != nullptr);
    const int32_t n = source->GetCount();
    SetCount(n);
    for (int32_t i = 0; i < n; ++i) {
        if (TStringItem* from = source->Entry(i)) {
            GetItem(i)->Assign(*from);
        } else if (TStringItem* to = Entry(i)) {
            to->SetText(UnicodeString());
            to->SetObject(nullptr);
        }
    }
    if (FSorted)
        Sort();
}

void TStringList::AssignFrom(IStrings& source)
{
    const int32_t n = source.GetCount();
    SetCount(n);
    for (int32_t i = 0; i < n; ++i) {
        UnicodeString s = source.GetString(i);
        // Empty text is written only over an existing entry, where old text must go; a nil slot
        // stays nil and needs no entry.
        if (!s.empty() || Entry(i))
            GetItem(i)->SetText(s);
    }
    if (FSorted)
        Sort();
}

void TStringList::AddStrings(const TStringList* source)
{
    KOV_ASSERT(source != nullptr);
    const int32_t n = source->GetCount();  // before growing: source may be this list
    const int32_t base = GetCount();
    if (!FItems->Grow(n))
        return;
    for (int32_t i = 0; i < n; ++i)
        if (TStringItem* from = source->Entry(i))
            GetItem(base + i)->Assign(*from);
    if (FSorted)
        Sort();
}

void TStringList::AppendFrom(IStrings& source)
{
    // Both counts are taken before growing. With 3 strings here and 2 in source, the new texts go
    // to slots 3 and 4.
    const int32_t n = source.GetCount();
    const int32_t base = GetCount();
    if (!FItems->Grow(n))
        return;
    for (int32_t i = 0; i < n; ++i) {
        UnicodeString s = source.GetString(i);
        if (!s.empty())
            GetItem(base + i)->SetText(s);
    }
    if (FSorted)
        Sort();
}

int32_t TStringList::Add(const UnicodeString& s)
{
    return AddObject(s, nullptr);
}

int32_t TStringList::AddObject(const UnicodeString& s, TRefObject* obj)
{
    int32_t index = GetCount();
    if (FSorted) {
        // FindText sets index to a match or to the insertion position, and either will do: a
        // duplicate is kept and goes in next to its equal. In the unsorted case index stays the
        // old count, which is the slot Grow adds.
        FindText(s, index);
        if (!FItems->Insert(index, nullptr))
            return -1;
    } else if (!FItems->Grow(1)) {
        return -1;
    }
    TStringItem* e = GetItem(index);
    e->SetText(s);
    e->SetObject(obj);
    return index;
}

bool TStringList::Insert(int32_t index, const UnicodeString& s)
{
    if (!FItems->Insert(index, nullptr))
        return false;
    GetItem(index)->SetText(s);
    if (FSorted)
        Sort();
    return true;
}

void TStringList::Delete(int32_t index)
{
    // The returned object is dropped without being freed, as the list does not own it.
    ExtractObject(index);
}

TRefObject* TStringList::ExtractObject(int32_t index)
{
    if (uint32_t(index) >= uint32_t(GetCount()))
        return nullptr;
    TStringItem* e = Entry(index);
    FItems->Delete(index);
    if (!e)
        return nullptr;
    // The object pointer is read before the entry that holds it is freed.
    TRefObject* obj = e->Obj();
    Free(e);
    return obj;
}

int32_t TStringList::IndexOf(const UnicodeString& s)
{
    if (FSorted) {
        int32_t index;
        return FindText(s, index) ? index : -1;
    }
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i) {
        TStringItem* e = Entry(i);
        // A nil slot matches only an empty s, without an entry being made for it.
        if (e ? SameStrings(e->Text(), s) : s.empty())
            return i;
    }
    return -1;
}

bool TStringList::FindText(const UnicodeString& s, int32_t& index)
{
    return Find(&s, index);
}

bool TStringList::FindTextInRange(const UnicodeString& s, int32_t lo, int32_t hi,
                                  int32_t& index)
{
    return FindInRange(&s, std::max(lo, 0), std::min(hi, GetCount() - 1), index);
}

TRefObject* TStringList::GetObject(int32_t index) const
{
    TStringItem* e = Entry(index);
    return e ? e->Obj() : nullptr;
}

void TStringList::SetObject(int32_t index, TRefObject* obj)
{
    KOV_ASSERT(uint32_t(index) < uint32_t(GetCount()));
    GetItem(index)->SetObject(obj);
}

TStrings::TStrings() : FList(New<TStringList>().Detach()) {}

void TStrings::Dispose()
{
    FreeAndNil(FList);
    TRefObject::Dispose();
}

}  // namespace kov
