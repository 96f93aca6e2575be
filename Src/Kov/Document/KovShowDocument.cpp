// KovShowDocument - the keys of a show's document that many libraries read, declared once.
#include "KovShowDocument.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <charconv>
#include <cmath>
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

// The section of doc a key lives in (nil for a nil doc or a missing section).
TIniList* KeySection(TIniFile* doc, const char16_t* section)
{
    return doc ? TIniFile::FindSection(doc, section) : nullptr;
}

TIniList* ForceKeySection(TIniFile* doc, const char16_t* section)
{
    KOV_ASSERT(doc != nullptr);
    return doc->ForceSection(section);
}

void WriteKeyText(TIniList* list, const char16_t* name, const UnicodeString& text)
{
    KOV_ASSERT(list != nullptr);
    TIniItem::SetValue(TIniList::ForceKey(list, name), text);
}

// A store's spec names a key of its own section: "Main" for the project, the slide's section
// for a slide's store.
UnicodeString MainSpec(const char16_t* section, const char16_t* name, const UnicodeString& value)
{
    KOV_ASSERT(UnicodeString(section) == DocKey::kMainSection ||
               UnicodeString(section) == DocKey::kSlideSection);
    return u"::" + UnicodeString(name) + u":" + value;
}

bool ParseBoolText(const TByteString& text, bool def) { return text.ToBoolDef(def); }

double ClampDocFloat(double v, const TDocFloatKey& key)
{
    if (std::isnan(v))
        return key.Default;
    return std::clamp(v, key.Min, key.Max);
}

double ParseFloatText(const TByteString& text, const TDocFloatKey& key)
{
    return ClampDocFloat(text.ToFloatDef(std::nan("")), key);
}

TByteString BytesOf(const UnicodeString& text)
{
    TByteString b;
    b.SetUnicode(text);
    return b;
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
    KOV_ASSERT(!key.Numbered);
    return MainSpec(key.Section, key.Name, IntToStr(key.Default));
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

TIniItem* FindDocKey(TIniList* list, const TDocBoolKey& key)
{
    return TIniList::FindKey(list, key.Name);
}

TIniItem* FindDocKey(TIniList* list, const TDocFloatKey& key)
{
    return TIniList::FindKey(list, key.Name);
}

TIniItem* FindDocKey(TIniList* list, const TDocTextKey& key)
{
    return TIniList::FindKey(list, key.Name);
}

TIniItem* FindDocKey(TIniList* list, const TDocWordKey& key)
{
    return TIniList::FindKey(list, key.Name);
}

// Switches.

bool ReadDocBool(TIniList* list, const TDocBoolKey& key)
{
    return ReadDocBool(FindDocKey(list, key), key);
}

bool ReadDocBool(const TIniItem* item, const TDocBoolKey& key)
{
    return item ? ParseBoolText(TIniItem::GetRawValue(item), key.Default) : key.Default;
}

bool ParseDocBool(const UnicodeString& text, const TDocBoolKey& key)
{
    if (text.size() != 1 || (text[0] != u'1' && text[0] != u'0'))
        return key.Default;
    return text[0] == u'1';
}

bool ReadDocBool(TIniFile* doc, const TDocBoolKey& key)
{
    return ReadDocBool(KeySection(doc, key.Section), key);
}

bool ReadDocBool(TOptionsStore* store, const TDocBoolKey& key)
{
    if (!store)
        return key.Default;
    return ParseBoolText(BytesOf(store->ReadValue(MainSpec(key.Section, key.Name, u""))),
                         key.Default);
}

void WriteDocBool(TIniList* list, const TDocBoolKey& key, bool value)
{
    WriteKeyText(list, key.Name, value ? u"1" : u"0");
}

void WriteDocBool(TIniFile* doc, const TDocBoolKey& key, bool value)
{
    WriteDocBool(ForceKeySection(doc, key.Section), key, value);
}

void WriteDocBool(TOptionsStore* store, const TDocBoolKey& key, bool value)
{
    KOV_ASSERT(store != nullptr);
    store->WriteValue(DocKeySpec(key), value ? u"1" : u"0");
}

UnicodeString DocKeySpec(const TDocBoolKey& key) { return DocKeySpec(key, key.Default); }

UnicodeString DocKeySpec(const TDocBoolKey& key, bool value)
{
    return MainSpec(key.Section, key.Name, value ? u"1" : u"0");
}

// Numbers with a point.

double ReadDocFloat(TIniList* list, const TDocFloatKey& key)
{
    const TIniItem* item = FindDocKey(list, key);
    return item ? ParseFloatText(TIniItem::GetRawValue(item), key) : key.Default;
}

double ReadDocFloat(TIniFile* doc, const TDocFloatKey& key)
{
    return ReadDocFloat(KeySection(doc, key.Section), key);
}

double ReadDocFloat(TOptionsStore* store, const TDocFloatKey& key)
{
    if (!store)
        return key.Default;
    return ParseFloatText(BytesOf(store->ReadValue(MainSpec(key.Section, key.Name, u""))), key);
}

void WriteDocFloat(TIniList* list, const TDocFloatKey& key, double value)
{
    WriteKeyText(list, key.Name, FloatToStrTrim(value, 16));
}

void WriteDocFloat(TIniFile* doc, const TDocFloatKey& key, double value)
{
    WriteDocFloat(ForceKeySection(doc, key.Section), key, value);
}

UnicodeString DocKeySpec(const TDocFloatKey& key)
{
    return MainSpec(key.Section, key.Name, FloatToStrTrim(key.Default, 16));
}

// Free text.

UnicodeString ReadDocText(TIniList* list, const TDocTextKey& key)
{
    const TIniItem* item = FindDocKey(list, key);
    return item ? TIniItem::GetValue(item) : UnicodeString(key.Default);
}

UnicodeString ReadDocText(TIniFile* doc, const TDocTextKey& key)
{
    return ReadDocText(KeySection(doc, key.Section), key);
}

UnicodeString ReadDocText(TOptionsStore* store, const TDocTextKey& key)
{
    return store ? store->ReadValue(DocKeySpec(key)) : UnicodeString(key.Default);
}

void WriteDocText(TIniList* list, const TDocTextKey& key, const UnicodeString& value)
{
    WriteKeyText(list, key.Name, value);
}

void WriteDocText(TIniFile* doc, const TDocTextKey& key, const UnicodeString& value)
{
    WriteDocText(ForceKeySection(doc, key.Section), key, value);
}

void WriteDocText(TOptionsStore* store, const TDocTextKey& key, const UnicodeString& value)
{
    KOV_ASSERT(store != nullptr);
    store->WriteValue(DocKeySpec(key), value);
}

UnicodeString DocKeySpec(const TDocTextKey& key)
{
    return MainSpec(key.Section, key.Name, key.Default);
}

// Words.

int32_t ParseDocWord(const UnicodeString& text, const TDocWordKey& key)
{
    const UnicodeString t = Trim(text);
    for (int32_t i = 0; i < key.WordCount; ++i)
        if (SameText(t, key.Words[i]))
            return i;
    if (t.size() == 1 && t[0] >= u'0' && t[0] < u'0' + key.WordCount)
        return t[0] - u'0';
    return key.Default;
}

int32_t ReadDocWord(TIniList* list, const TDocWordKey& key)
{
    const TIniItem* item = FindDocKey(list, key);
    return item ? ParseDocWord(TIniItem::GetValue(item), key) : key.Default;
}

int32_t ReadDocWord(TIniFile* doc, const TDocWordKey& key)
{
    return ReadDocWord(KeySection(doc, key.Section), key);
}

int32_t ReadDocWord(TOptionsStore* store, const TDocWordKey& key)
{
    if (!store)
        return key.Default;
    return ParseDocWord(store->ReadValue(MainSpec(key.Section, key.Name, u"")), key);
}

void WriteDocWord(TIniList* list, const TDocWordKey& key, int32_t word)
{
    KOV_ASSERT(word >= 0 && word < key.WordCount);
    WriteKeyText(list, key.Name, key.Words[word]);
}

void WriteDocWord(TIniFile* doc, const TDocWordKey& key, int32_t word)
{
    WriteDocWord(ForceKeySection(doc, key.Section), key, word);
}

void WriteDocWord(TOptionsStore* store, const TDocWordKey& key, int32_t word)
{
    KOV_ASSERT(store != nullptr && word >= 0 && word < key.WordCount);
    store->WriteValue(DocKeySpec(key), key.Words[word]);
}

UnicodeString DocKeySpec(const TDocWordKey& key) { return DocKeySpec(key, key.Default); }

UnicodeString DocKeySpec(const TDocWordKey& key, int32_t word)
{
    KOV_ASSERT(word >= 0 && word < key.WordCount);
    return MainSpec(key.Section, key.Name, key.Words[word]);
}

UnicodeString DocKeyPositionSpec(const TDocWordKey& key)
{
    return MainSpec(key.Section, key.Name, IntToStr(key.Default));
}

UnicodeString DocKeySpec(const TDocKey& key, const UnicodeString& value)
{
    KOV_ASSERT(!key.Numbered);
    return MainSpec(key.Section, key.Name, value);
}

// Views.

void ClearEndActions(TIniFile* doc, int32_t slides)
{
    if (!doc)
        return;
    for (int32_t n = 1; n <= slides; ++n) {
        TIniList* slide =
            TIniFile::FindSection(doc, UnicodeString(DocKey::kSlideSection) + IntToStr(n));
        const TIniItem* item = FindDocKey(slide, DocKey::EndAction);
        if (item && !TIniItem::GetValue(item).empty())
            WriteDocWord(slide, DocKey::EndAction, 0);
    }
}

bool KeepsOwnAspectRatio(TIniList* main)
{
    const int32_t layout = ReadDocInt(main, DocKey::Layout);
    return layout >= 1 && layout <= DocKey::kLastOwnRatioLayout;
}

int32_t ReadRepeatMode(TIniFile* doc) { return ReadDocWord(doc, DocKey::Repeat); }

bool IsRepeatingShow(TIniFile* doc)
{
    return doc && ReadRepeatMode(doc) == kRepeatModeRepeat;
}

bool ReadFullScreen(TIniList* main) { return ReadDocInt(main, DocKey::FullScreen) == 1; }

bool ReadFullScreen(TIniFile* doc) { return ReadDocInt(doc, DocKey::FullScreen) == 1; }

bool ReadFullScreen(TOptionsStore* store) { return ReadDocInt(store, DocKey::FullScreen) == 1; }

UnicodeString ReadLogoFile(TIniList* main)
{
    return ReadDocBool(main, DocKey::Logo) ? ReadDocText(main, DocKey::LogoFile) : UnicodeString();
}

// Backgrounds.

UnicodeString ShowCopyName(const char16_t* name) { return u"opt_" + UnicodeString(name); }

UnicodeString DocKeyMatchSpec(const TDocKey& key, const UnicodeString& match, const char16_t* def,
                              bool showCopy)
{
    KOV_ASSERT(!key.Numbered);
    UnicodeString spec = u"::" + (showCopy ? ShowCopyName(key.Name) : UnicodeString(key.Name)) +
                         u"=" + match;
    if (def)
        spec += u":" + UnicodeString(def);
    return spec;
}

UnicodeString ShowCopySpec(const TDocKey& key, const UnicodeString& value)
{
    return u"::" + ShowCopyName(key.Name) + u":" + value;
}

UnicodeString ShowCopySpec(const TDocTextKey& key)
{
    return u"::" + ShowCopyName(key.Name) + u":" + key.Default;
}

UnicodeString ShowCopySpec(const TDocFloatKey& key, const UnicodeString& value)
{
    return u"::" + ShowCopyName(key.Name) + u":" + value;
}

TSlideBackground ReadSlideBackground(TIniList* main, TIniList* slide)
{
    const bool own = ReadDocInt(slide, DocKey::BackgroundStyle) != 0;
    TIniList* list = own ? slide : main;
    // The show's copies are the slide keys under other names: read them as the slide's.
    auto item = [&](const char16_t* name) {
        return TIniList::FindKey(list, own ? UnicodeString(name) : ShowCopyName(name));
    };
    auto integer = [&](const TDocKey& key) { return ReadDocInt(item(key.Name), key); };
    TSlideBackground b;
    b.Style = integer(DocKey::BackgroundStyle);
    b.Color = integer(DocKey::BackgroundColor);
    b.Color1 = integer(DocKey::BackgroundColor1);
    b.Color2 = integer(DocKey::BackgroundColor2);
    b.ColorStyle = integer(DocKey::BackgroundColorStyle);
    const TIniItem* file = item(DocKey::BackgroundFile.Name);
    b.FileName = file ? TIniItem::GetValue(file) : UnicodeString(DocKey::BackgroundFile.Default);
    const TIniItem* size = item(DocKey::BackgroundSize.Name);
    b.Size = size ? ParseFloatText(TIniItem::GetRawValue(size), DocKey::BackgroundSize)
                  : DocKey::BackgroundSize.Default;
    return b;
}

}  // namespace kov
