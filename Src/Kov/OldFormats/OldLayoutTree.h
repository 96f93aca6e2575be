// OldLayoutTree - small tree operations the conversion of older project layouts shares: typed
// block lookups, key reads with defaults, removals and walks over slides and objects.
//
// Every walk is bounded: slides stop at the first missing number, object walks at a fixed
// depth, so a malformed file cannot make a step loop or recurse without end. Borrowed pointers
// only; one thread per document.
#pragma once
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kov::oldlayout {

// Blocks nested deeper than this are left alone by the walks.
inline constexpr int32_t kMaxWalkDepth = 256;

inline bool IsBlock(TIniItem* item) { return item && item->Is<TIniObject>(); }

// Whether item is an object block of type typeName (ASCII letter case ignored; type names of
// the layouts are ASCII). Compares the stored bytes: walks ask this of every block.
inline bool IsType(TIniItem* item, const char16_t* typeName)
{
    if (!IsBlock(item))
        return false;
    const TByteString& v = item->Value();
    const uint8_t* b = v.Data();
    const int32_t n = v.Length();
    int32_t i = 0;
    for (; i < n && typeName[i]; ++i) {
        uint32_t x = b[i], y = typeName[i];
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return i == n && !typeName[i];
}
inline bool IsKeyframe(TIniItem* item) { return IsType(item, u"keypoint"); }

// The object blocks directly in list, in document order (a snapshot: the caller may move them).
inline std::vector<TIniObject*> Blocks(TIniList* list)
{
    std::vector<TIniObject*> out;
    if (!list)
        return out;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        out.push_back(o);
    return out;
}

inline TIniObject* FirstOfType(TIniList* list, const char16_t* typeName)
{
    if (!list)
        return nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (IsType(o, typeName))
            return o;
    return nullptr;
}

inline UnicodeString Raw(TIniList* list, const UnicodeString& key)
{
    return TIniList::ReadString(list, key, u"");
}
inline bool HasKey(TIniList* list, const UnicodeString& key)
{
    return TIniList::FindKey(list, key) != nullptr;
}
inline int32_t Int(TIniList* list, const UnicodeString& key, int32_t def)
{
    return TIniItem::GetInteger(TIniList::FindKey(list, key), def);
}
inline double Float(TIniList* list, const UnicodeString& key, double def)
{
    return TIniItem::GetFloat(TIniList::FindKey(list, key), def);
}
inline bool Bool(TIniList* list, const UnicodeString& key, bool def)
{
    return TIniItem::GetBool(TIniList::FindKey(list, key), def);
}
inline void SetRaw(TIniList* list, const UnicodeString& key, const UnicodeString& value)
{
    TIniList::WriteString(list, key, value);
}
inline void SetRawBytes(TIniList* list, const UnicodeString& key, const TByteString& value)
{
    TIniItem::SetValue(TIniList::ForceKey(list, key), value.ToUnicode());
}
inline void SetInt(TIniList* list, const UnicodeString& key, int32_t value)
{
    if (TIniItem* k = TIniList::ForceKey(list, key))
        k->SetInteger(value);
}
inline void SetFloat(TIniList* list, const UnicodeString& key, double value)
{
    if (TIniItem* k = TIniList::ForceKey(list, key))
        k->SetFloat(value);
}
// The raw stored bytes of a key (no unescaping), empty when missing.
inline TByteString RawBytes(TIniList* list, const UnicodeString& key)
{
    TByteString v;
    TIniList::FindKeyValue(list, key, v);
    return v;
}

// How long slide n lasts by the end times of list: "opt_synchpos<n>" minus
// "opt_synchpos<n-1>" (missing ones 0), clamped to 32 bits (a hostile file's two end times may
// lie the whole range apart).
inline int32_t SlideTimeSpan(TIniList* list, int32_t n)
{
    const int64_t end = TIniItem::GetInteger(list->FindKeyNumbered(u"opt_synchpos", n), 0);
    const int64_t start = TIniItem::GetInteger(list->FindKeyNumbered(u"opt_synchpos", n - 1), 0);
    return int32_t(std::clamp<int64_t>(end - start, INT32_MIN, INT32_MAX));
}

// Removes every key named key from list.
inline void RemoveKey(TIniList* list, const UnicodeString& key)
{
    while (TIniItem* k = TIniList::FindKey(list, key)) {
        if (!k->Detach())
            break;
        Free(k);
    }
}
// Removes a block (or any item) from its parent and frees it.
inline void RemoveItem(TIniItem* item)
{
    if (item && item->Detach())
        Free(item);
}

// Calls f(section, number) for "Slide1", "Slide2", ... up to the first missing number.
template <class F>
void ForEachNumbered(TIniFile* doc, const UnicodeString& prefix, const UnicodeString& suffix,
                     F&& f)
{
    for (int32_t n = 1; n < INT32_MAX; ++n) {
        TIniSection* s = TIniFile::FindSection(doc, prefix + IntToStr(n) + suffix);
        if (!s)
            break;
        f(s, n);
    }
}
template <class F>
void ForEachSlide(TIniFile* doc, F&& f)
{
    ForEachNumbered(doc, u"Slide", u"", f);
}

// Calls f(block, parent) for every object block below list in document order, each before
// its children; keyframes (and what lies below them) are passed over unless withKeyframes.
template <class F>
void WalkObjects(TIniList* list, bool withKeyframes, F&& f, int32_t depth = 0)
{
    if (!list || depth >= kMaxWalkDepth)
        return;
    for (TIniObject* o : Blocks(list)) {
        if (!withKeyframes && IsKeyframe(o))
            continue;
        f(o, list);
        WalkObjects(o, withKeyframes, f, depth + 1);
    }
}

// A text split at commas (an empty text gives one empty field).
std::vector<UnicodeString> SplitFields(const UnicodeString& text, char16_t separator = u',');
UnicodeString JoinFields(const std::vector<UnicodeString>& fields, char16_t separator = u',');
// A number's text as the INI engine writes floats (up to 16 decimals, trailing zeros gone).
UnicodeString FloatText(double x);
// A float with up to six decimals, trailing zeros and a bare point removed.
UnicodeString Float6Text(double x);
// Text as a number, def when it is none.
double FieldFloat(const UnicodeString& text, double def);
int32_t FieldInt(const UnicodeString& text, int32_t def);
// Rounds to the nearest integer, halves to even, clamped to the 32-bit range.
int32_t RoundEven(double x);

}  // namespace kov::oldlayout
