// KovShowDocument - the keys of a show's document that many libraries read, declared once.
#include "KovShowDocument.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <charconv>
#include <string>

namespace kov {

namespace {

UnicodeString KeyName(const TDocKey& key, int32_t number)
{
    return key.Numbered ? key.Name + IntToStr(number) : UnicodeString(key.Name);
}

bool ParseDocChars(const char* first, const char* last, int32_t& value)
{
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && end == last;
}

int32_t ClampDocInt(bool parsed, int32_t v, const TDocKey& key)
{
    if (!parsed || (key.OutsideIsDefault && (v < key.Min || v > key.Max)))
        return key.Default;
    return std::clamp(v, key.Min, key.Max);
}

// What a store holds for a key of "Main", empty when it holds nothing (a store's spec would
// answer the default for that, hiding that the key is missing).
UnicodeString StoredText(TOptionsStore* store, const TDocKey& key)
{
    return store->ReadValue(u"::" + UnicodeString(key.Name) + u":");
}

// A side that is missing or no number is its key's default; a side outside its key's range
// makes the whole size the default one.
TSize WholeShowSize(bool parsedWidth, int32_t w, bool parsedHeight, int32_t h)
{
    const TDocKey &kw = DocKey::ScreenWidth, &kh = DocKey::ScreenHeight;
    w = parsedWidth ? w : kw.Default;
    h = parsedHeight ? h : kh.Default;
    if (w >= kw.Min && w <= kw.Max && h >= kh.Min && h <= kh.Max)
        return {w, h};
    return {kw.Default, kh.Default};
}

}  // namespace

bool ParseDocInt(const TIniItem* item, int32_t& value)
{
    if (!item)
        return false;
    const TByteString& text = item->Value();
    const char* first = reinterpret_cast<const char*>(text.Data());
    return ParseDocChars(first, first + text.Length(), value);
}

bool ParseDocInt(const UnicodeString& text, int32_t& value)
{
    // Anything but ASCII digits and a sign is no number: those bytes need no decoding.
    std::string bytes(text.size(), '?');
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] < 128)
            bytes[k] = char(text[k]);
    return ParseDocChars(bytes.data(), bytes.data() + bytes.size(), value);
}

UnicodeString DocKeySpec(const TDocKey& key)
{
    KOV_ASSERT(UnicodeString(key.Section) == DocKey::kMainSection && !key.Numbered);
    return u"::" + UnicodeString(key.Name) + u":" + IntToStr(key.Default);
}

int32_t ReadDocInt(TOptionsStore* store, const TDocKey& key)
{
    int32_t v = 0;
    const bool parsed = store && ParseDocInt(StoredText(store, key), v);
    return ClampDocInt(parsed, v, key);
}

void WriteDocInt(TOptionsStore* store, const TDocKey& key, int32_t value)
{
    KOV_ASSERT(store != nullptr);
    store->WriteValue(DocKeySpec(key), IntToStr(value));
}

TSize ReadShowSize(TIniFile* doc)
{
    return ReadShowSize(doc ? TIniFile::FindSection(doc, DocKey::kMainSection) : nullptr);
}

TSize ReadShowSize(TIniList* list)
{
    int32_t w = 0, h = 0;
    const bool goodWidth = ParseDocInt(FindDocKey(list, DocKey::ScreenWidth), w);
    const bool goodHeight = ParseDocInt(FindDocKey(list, DocKey::ScreenHeight), h);
    return WholeShowSize(goodWidth, w, goodHeight, h);
}

TSize ReadShowSize(TOptionsStore* store)
{
    if (!store)
        return WholeShowSize(false, 0, false, 0);
    int32_t w = 0, h = 0;
    const bool goodWidth = ParseDocInt(StoredText(store, DocKey::ScreenWidth), w);
    const bool goodHeight = ParseDocInt(StoredText(store, DocKey::ScreenHeight), h);
    return WholeShowSize(goodWidth, w, goodHeight, h);
}

void WriteShowSize(TIniList* list, TSize size)
{
    WriteDocInt(list, DocKey::ScreenWidth, size.Width);
    WriteDocInt(list, DocKey::ScreenHeight, size.Height);
}

void WriteShowSize(TIniFile* doc, TSize size)
{
    KOV_ASSERT(doc != nullptr);
    WriteShowSize(doc->ForceSection(DocKey::kMainSection), size);
}

void WriteShowSize(TOptionsStore* store, TSize size)
{
    WriteDocInt(store, DocKey::ScreenWidth, size.Width);
    WriteDocInt(store, DocKey::ScreenHeight, size.Height);
}

TIniItem* FindDocKey(TIniList* list, const TDocKey& key, int32_t number)
{
    if (!list)
        return nullptr;
    return key.Numbered ? list->FindKeyNumbered(key.Name, number) : TIniList::FindKey(list, key.Name);
}

int32_t ReadDocInt(const TIniItem* item, const TDocKey& key)
{
    int32_t v = 0;
    const bool parsed = ParseDocInt(item, v);
    return ClampDocInt(parsed, v, key);
}

int32_t ReadDocInt(TIniList* list, const TDocKey& key, int32_t number)
{
    return ReadDocInt(FindDocKey(list, key, number), key);
}

int32_t ReadDocInt(TIniFile* doc, const TDocKey& key, int32_t number)
{
    return ReadDocInt(doc ? TIniFile::FindSection(doc, key.Section) : nullptr, key, number);
}

void WriteDocInt(TIniList* list, const TDocKey& key, int32_t value, int32_t number)
{
    KOV_ASSERT(list != nullptr);
    TIniItem* item = key.Numbered ? list->ForceKeyNumbered(key.Name, number)
                                  : TIniList::ForceKey(list, key.Name);
    TIniItem::SetValue(item, IntToStr(value));
}

void WriteDocInt(TIniFile* doc, const TDocKey& key, int32_t value, int32_t number)
{
    KOV_ASSERT(doc != nullptr);
    WriteDocInt(doc->ForceSection(key.Section), key, value, number);
}

int32_t ReadSlideCount(TIniList* times)
{
    return ReadDocInt(times, DocKey::SlidesCount);
}

int32_t ReadSlideCount(TIniFile* doc)
{
    return ReadDocInt(doc, DocKey::SlidesCount);
}

int32_t ReadSlideEnd(TIniList* times, int32_t number)
{
    return ReadDocInt(times, DocKey::SlideEnd, number);
}

int32_t ReadShowLength(TIniFile* doc)
{
    TIniList* times = doc ? TIniFile::FindSection(doc, DocKey::kTimesSection) : nullptr;
    const int32_t count = ReadSlideCount(times);
    return count > 0 ? ReadSlideEnd(times, count) : 0;
}

TShowTimes LoadShowTimes(TIniFile* doc, const UnicodeString& fileName)
{
    auto fail = [&](const UnicodeString& what) {
        throw EKovDocumentError(u"The project file \"" + fileName + u"\" is damaged: " + what);
    };
    if (!doc)
        fail(u"it holds nothing.");
    const TDocKey& countKey = DocKey::SlidesCount;
    TIniList* times = TIniFile::FindSection(doc, countKey.Section);
    TIniItem* countItem = FindDocKey(times, countKey);
    if (!countItem)
        fail(times ? u"its section \"Times\" has no slide count (" + KeyName(countKey, 0) + u")."
                   : u"it has no section \"Times\" with the slide count.");
    int32_t count = 0;
    if (!ParseDocInt(countItem, count) || count < countKey.Min)
        fail(u"its slide count \"" + TIniItem::GetValue(countItem) + u"\" is no number from 0 to " +
             IntToStr(countKey.Max) + u".");
    if (count > countKey.Max)
        fail(u"it counts " + IntToStr(count) + u" slides, more than the " +
             IntToStr(countKey.Max) + u" a show may hold.");
    TShowTimes out;
    out.Ends.reserve(size_t(count));
    int32_t previous = 0;
    for (int32_t k = 1; k <= count; ++k) {
        if (!doc->FindSectionNumbered(DocKey::kSlideSection, k))
            fail(u"it counts " + IntToStr(count) + u" slides but has no section \"Slide" +
                 IntToStr(k) + u"\".");
        TIniItem* end = FindDocKey(times, DocKey::SlideEnd, k);
        if (!end)
            fail(u"its section \"Times\" has no end time of slide " + IntToStr(k) +
                 u" (" + KeyName(DocKey::SlideEnd, k) + u").");
        int32_t v = 0;
        if (!ParseDocInt(end, v))
            fail(u"the end time of slide " + IntToStr(k) + u" \"" + TIniItem::GetValue(end) +
                 u"\" is no number.");
        if (v < previous)
            fail(u"the end time of slide " + IntToStr(k) + u" (" + IntToStr(v) +
                 u" ms) lies before that of the slide before it (" + IntToStr(previous) +
                 u" ms).");
        previous = v;
        out.Ends.push_back(v);
    }
    if (FindDocKey(times, DocKey::SlideEnd, count + 1))
        fail(u"its section \"Times\" holds end times past its " + IntToStr(count) + u" slides.");
    return out;
}

}  // namespace kov
