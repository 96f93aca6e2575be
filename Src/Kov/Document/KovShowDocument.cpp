// KovShowDocument - the keys of a show's document that many libraries read, declared once.
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <charconv>

namespace kov {

namespace {

UnicodeString KeyName(const TDocKey& key, int32_t number)
{
    return key.Numbered ? key.Name + IntToStr(number) : UnicodeString(key.Name);
}

}  // namespace

bool ParseDocInt(const TIniItem* item, int32_t& value)
{
    if (!item)
        return false;
    const TByteString& text = item->Value();
    const char* first = reinterpret_cast<const char*>(text.Data());
    const char* last = first + text.Length();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && end == last;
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
    if (!ParseDocInt(item, v))
        return key.Default;
    return std::clamp(v, key.Min, key.Max);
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
