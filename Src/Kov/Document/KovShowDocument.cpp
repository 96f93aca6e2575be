// KovShowDocument - the keys of a show's document that many libraries read, declared once.
#include "KovShowDocument.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace kov {

namespace {

// Turns stored text into typed values and back for the keys of the document's table. A read
// fetches a key's text from a block, a document or an options store and hands it to the codec's
// Decode, which settles what missing, unreadable and out-of-range text means; a write runs Encode
// and stores the result. Option rows reach the same codecs through TDocKeyBinding. The functions
// for show size, slide times and backgrounds build on these reads, but LoadShowTimes throws on
// damaged data where the plain reads fall back to a default.
UnicodeString KeyName(const TDocIntKey& key, int32_t number)
{
    return key.Numbered ? key.Name + IntToStr(number) : UnicodeString(key.Name);
}

TByteString BytesOf(const UnicodeString& text)
{
    TByteString b;
    b.SetUnicode(text);
    return b;
}

// The codecs: what a stored value reads as (nil: missing), and what a value is stored as.

int32_t Decode(const TDocIntCodec& c, const TByteString* text, int32_t def)
{
    int32_t v = 0;
    // Text that is no number gives the default, itself not clamped. A number out of range depends
    // on the codec: EffectBackground (0..3, OutsideIsDefault) reads "7" as its default 0, while
    // LineSpacing reads "20000" as the nearest end, 10000.
    if (!text || !ParseDocInt(*text, v) || (c.OutsideIsDefault && (v < c.Min || v > c.Max)))
        return def;
    return std::clamp(v, c.Min, c.Max);
}

UnicodeString Encode(const TDocIntCodec&, int32_t v) { return IntToStr(v); }

double Decode(const TDocFloatCodec& c, const TByteString* text, double def)
{
    // NaN stands for both missing and unreadable text. It must be tested before std::clamp, whose
    // comparisons are all false for NaN and would let it through.
    const double v = text ? text->ToFloatDef(std::nan("")) : std::nan("");
    return std::isnan(v) ? def : std::clamp(v, c.Min, c.Max);
}

UnicodeString Encode(const TDocFloatCodec&, double v) { return FloatToStrTrim(v, 16); }

bool Decode(const TDocBoolCodec&, const TByteString* text, bool def)
{
    return text ? text->ToBoolDef(def) : def;
}

UnicodeString Encode(const TDocBoolCodec&, bool v) { return v ? u"1" : u"0"; }

UnicodeString Decode(const TDocTextCodec&, const TByteString* text, const char16_t* def)
{
    return text ? text->ToUnicode() : UnicodeString(def);
}

UnicodeString Encode(const TDocTextCodec&, const UnicodeString& v) { return v; }

int32_t DecodeWord(const TDocWordCodec& c, const UnicodeString& text, int32_t def)
{
    // Names are tried first, then a single digit as the word's position. With the words Left,
    // Center, Right, "2" reads as Right, while "3" lies past the list and gives the default.
    const UnicodeString t = Trim(text);
    const int32_t count = int32_t(c.Words.size());
    for (int32_t i = 0; i < count; ++i)
        if (SameText(t, c.Words[size_t(i)]))
            return i;
    if (t.size() == 1 && t[0] >= u'0' && t[0] < u'0' + count)
        return t[0] - u'0';
    return def;
}

int32_t Decode(const TDocWordCodec& c, const TByteString* text, int32_t def)
{
    return text ? DecodeWord(c, text->ToUnicode(), def) : def;
}

UnicodeString Encode(const TDocWordCodec& c, int32_t word)
{
    // The caller passes a valid position; unlike Decode, this direction has no default to fall
    // back on.
    KOV_ASSERT(word >= 0 && size_t(word) < c.Words.size());
    return c.Words[size_t(word)];
}

template <class C>
UnicodeString DefaultText(const TDocKeyOf<C>& key)
{
    // A text key's default is already text; the other kinds are encoded so that the default has
    // the form a stored value has.
    if constexpr (std::is_same_v<C, TDocTextCodec>)
        return key.Default;
    else
        return Encode(key.Codec, key.Default);
}

// The holders: what one holds for a key (false when nothing), and writing a key's text.

bool Stored(TIniList* list, const char16_t* name, bool numbered, int32_t number, TByteString& out)
{
    // A false result means out holds no value of the key, so callers pass nil to Decode rather
    // than the empty bytes.
    if (!list)
        return false;
    if (!numbered)
        return TIniList::FindKeyValue(list, name, out);
    const TIniItem* item = list->FindKeyNumbered(name, number);
    if (item)
        out = item->Value();
    return item != nullptr;
}

void Store(TIniList* list, const char16_t* name, bool numbered, int32_t number,
           const UnicodeString& text)
{
    KOV_ASSERT(list != nullptr);
    TIniItem* item =
        numbered ? list->ForceKeyNumbered(name, number) : TIniList::ForceKey(list, name);
    TIniItem::SetValue(item, text);
}

// A store's spec names a key of its own section: "Main" for the project, the slide's section
// for a slide's store, the dialog's ("dialog_<N>_") for a dialog's, which is a slide too.
UnicodeString StoreSpec(TDocBlock block, const char16_t* name, const UnicodeString& value)
{
    KOV_ASSERT(block.Kind == TDocBlockKind::Main || block.Kind == TDocBlockKind::Slide ||
               block.Kind == TDocBlockKind::Dialog);
    // The part after the last colon is the answer for a missing key. Writes and reads that must
    // notice a missing key leave it empty, as in "::Comment_DefText:".
    return u"::" + UnicodeString(name) + u":" + value;
}

// The section of doc a key lives in (nil for a nil doc or a missing section).
TIniList* KeySection(TIniFile* doc, TDocBlock block)
{
    const char16_t* section = SectionOf(block);
    // Only kinds with one fixed section can be looked up from a document. Keys of a slide or an
    // object need the caller to find the block and use the TIniList overloads.
    KOV_ASSERT(section != nullptr);
    return doc ? TIniFile::FindSection(doc, section) : nullptr;
}

// A side that is missing or no number is its key's default; a side outside its key's range
// makes the whole size the default one.
TSize WholeShowSize(bool parsedWidth, int32_t w, bool parsedHeight, int32_t h)
{
    const TDocIntKey &kw = DocKey::ScreenWidth, &kh = DocKey::ScreenHeight;
    w = parsedWidth ? w : kw.Default;
    h = parsedHeight ? h : kh.Default;
    // Both sides are checked together so that a valid height is not paired with a replaced width:
    // one side out of range discards the other too.
    if (w >= kw.Codec.Min && w <= kw.Codec.Max && h >= kh.Codec.Min && h <= kh.Codec.Max)
        return {w, h};
    return {kw.Default, kh.Default};
}

// What a store holds for a key of "Main", empty when it holds nothing (a store's spec would
// answer the default for that, hiding that the key is missing).
UnicodeString StoredText(TOptionsStore* store, const TDocIntKey& key)
{
    return store->ReadValue(StoreSpec(key.Block, key.Name, u""));
}

}  // namespace

const char16_t* SectionOf(TDocBlock block)
{
    switch (block.Kind) {
    case TDocBlockKind::Main: return DocKey::kMainSection;
    case TDocBlockKind::Times: return DocKey::kTimesSection;
    case TDocBlockKind::PathModifiers: return DocKey::kPathModifiersSection;
    default: return nullptr;
    }
}

// The one reading of a whole number, of any holder's text.
bool ParseDocInt(std::string_view text, int32_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The whole text has to be the number: "12ms" stops early and is refused, as are a lone "+"
    // and a number too large for int32_t. After "12ms" value already holds 12, so callers must go
    // by the result and not by value.
    return first != last && ec == std::errc() && end == last;
}

bool ParseDocInt(const TByteString& bytes, int32_t& value)
{
    return ParseDocInt(
        std::string_view(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Length())),
        value);
}

bool ParseDocInt(const TIniItem* item, int32_t& value)
{
    return item && ParseDocInt(item->Value(), value);
}

bool ParseDocInt(const UnicodeString& text, int32_t& value)
{
    // Anything but ASCII digits and a sign is no number: those units need no encoding.
    std::string bytes(text.size(), '?');
    // Units from 128 up stay "?", which no number contains. Narrowing them instead could produce a
    // digit: U+0131 cut to its low byte is 0x31, the character "1".
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] < 128)
            bytes[k] = char(text[k]);
    return ParseDocInt(std::string_view(bytes), value);
}

template <class C>
typename C::TValue ReadDoc(TIniList* list, const TDocKeyOf<C>& key, int32_t number)
{
    // The bytes are passed on only when the key was found, which keeps a key stored empty apart
    // from a missing one: a text key reads as empty in the first case and as its default in the
    // second.
    TByteString text;
    const bool found = Stored(list, key.Name, key.Numbered, number, text);
    return Decode(key.Codec, found ? &text : nullptr, key.Default);
}

template <class C>
typename C::TValue ReadDoc(TIniFile* doc, const TDocKeyOf<C>& key, int32_t number)
{
    return ReadDoc(KeySection(doc, key.Block), key, number);
}

template <class C>
typename C::TValue ReadDoc(const TIniItem* item, const TDocKeyOf<C>& key)
{
    return Decode(key.Codec, item ? &item->Value() : nullptr, key.Default);
}

template <class C>
typename C::TValue ReadDoc(TOptionsStore* store, const TDocKeyOf<C>& key)
{
    // A store's spec has no place for a number, so numbered keys are read through a block or a
    // document.
    KOV_ASSERT(!key.Numbered);
    if (!store)
        return Decode(key.Codec, nullptr, key.Default);
    // A text reads as the store answers it, the default included; the other kinds read what the
    // store holds, nothing (the default) when it holds nothing.
    const UnicodeString text =
        store->ReadValue(StoreSpec(key.Block, key.Name,
                                   std::is_same_v<C, TDocTextCodec> ? DefaultText(key) : u""));
    const TByteString bytes = BytesOf(text);
    return Decode(key.Codec, &bytes, key.Default);
}

// std::type_identity_t keeps value out of template deduction: the key alone picks the codec, and
// the value converts to its type. A plain 0 can thus be written to a floating-point key.
template <class C>
void WriteDoc(TIniList* list, const TDocKeyOf<C>& key,
              const std::type_identity_t<typename C::TValue>& value, int32_t number)
{
    // Encode does not apply the key's range. A LineSpacing of 20000 is stored as "20000" and
    // becomes 10000 only when it is read.
    Store(list, key.Name, key.Numbered, number, Encode(key.Codec, value));
}

template <class C>
void WriteDoc(TIniFile* doc, const TDocKeyOf<C>& key,
              const std::type_identity_t<typename C::TValue>& value, int32_t number)
{
    // As with reading, the block must have a fixed section; a slide's key is written through the
    // slide's own list.
    KOV_ASSERT(doc != nullptr && SectionOf(key.Block) != nullptr);
    WriteDoc(doc->ForceSection(SectionOf(key.Block)), key, value, number);
}

template <class C>
void WriteDoc(TOptionsStore* store, const TDocKeyOf<C>& key,
              const std::type_identity_t<typename C::TValue>& value)
{
    KOV_ASSERT(store != nullptr);
    KOV_ASSERT(!key.Numbered);
    store->WriteValue(StoreSpec(key.Block, key.Name, u""), Encode(key.Codec, value));
}

template <class C>
typename C::TValue ParseDoc(const UnicodeString& text, const TDocKeyOf<C>& key)
{
    // The text counts as present even when empty: a text key then gives an empty string and a
    // whole-number key, finding no number, its default.
    const TByteString bytes = BytesOf(text);
    return Decode(key.Codec, &bytes, key.Default);
}

template <class C>
UnicodeString DocText(const TDocKeyOf<C>& key,
                      const std::type_identity_t<typename C::TValue>& value)
{
    return Encode(key.Codec, value);
}

template <class C>
TIniItem* FindDocKey(TIniList* list, const TDocKeyOf<C>& key, int32_t number)
{
    // Returns the item itself, so a caller can tell a missing key from one that holds the default.
    // LoadShowTimes and ReadShowSize depend on that difference.
    if (!list)
        return nullptr;
    return key.Numbered ? list->FindKeyNumbered(key.Name, number) : TIniList::FindKey(list, key.Name);
}

namespace {

// A row's binding to a key (of "Main", a slide's or a dialog's section, as the stores serve
// them): its value, its word's position, or whether it holds one value.
enum class TBindingForm : uint8_t { Value, Position, Match };

// Lets an options row show and edit one key as text. It holds a copy of the key but no store,
// since the store comes with each call, and its fields are const, so one binding can serve several
// stores. Form decides what the row's text means: the value itself, the position of a word, or "1"
// and "0" for equality with Match.
template <class C>
class TDocKeyBinding final : public TOptionBinding {
public:
    using TValue = typename C::TValue;

    TDocKeyBinding(const TDocKeyOf<C>& key, TBindingForm form, std::optional<TValue> missing,
                   int32_t match = 0)
        : Key(key), Form(form), Missing(std::move(missing)), Match(match)
    {
        KOV_ASSERT(!key.Numbered);
    }

    UnicodeString ReadText(TOptionsStore& store) const override
    {
        const UnicodeString text = store.ReadValue(StoreSpec(Key.Block, Key.Name, u""));
        TValue v;
        // An empty answer counts as missing. The binding's own Missing value wins over the key's
        // default when one was given; otherwise nil goes to Decode, which returns that default.
        if (text.empty() && Missing) {
            v = *Missing;
        } else {
            const TByteString bytes = BytesOf(text);
            v = Decode(Key.Codec, text.empty() ? nullptr : &bytes, Key.Default);
        }
        // int32_t is the value type of both whole-number and word keys. Position turns the word's
        // index into text, and Match compares the decoded number, so a stored "+1" also matches 1.
        if constexpr (std::is_same_v<TValue, int32_t>) {
            if (Form == TBindingForm::Position)
                return IntToStr(v);
            if (Form == TBindingForm::Match)
                return v == Match ? u"1" : u"0";
        }
        // The row gets the decoded value encoded again, not the stored spelling: a whole number
        // kept as "+5" is shown as "5".
        return Encode(Key.Codec, v);
    }

    void WriteText(TOptionsStore& store, const UnicodeString& text) const override
    {
        TValue v;
        if constexpr (std::is_same_v<C, TDocWordCodec>) {
            if (Form == TBindingForm::Position) {
                int32_t position = 0;
                // The position is checked against the word list before the write, because Encode
                // asserts on one outside it. Text that is no position stores the key's default.
                v = ParseDocInt(text, position) && position >= 0 &&
                            size_t(position) < Key.Codec.Words.size()
                        ? position
                        : Key.Default;
                WriteDoc(&store, Key, v);
                return;
            }
        }
        if constexpr (std::is_same_v<C, TDocIntCodec>) {
            if (Form == TBindingForm::Match) {
                // Only switching the row on writes. "0" says that the key should not be Match but
                // not what it should be instead, so the stored value stays until another row sets
                // it.
                if (text == u"1")
                    WriteDoc(&store, Key, Match);
                return;
            }
        }
        // Passing through ParseDoc means that unreadable text typed for a number is stored as the
        // key's default, and a number out of range as the codec reads it.
        v = ParseDoc(text, Key);
        WriteDoc(&store, Key, v);
    }

private:
    const TDocKeyOf<C> Key;
    const TBindingForm Form;
    // Used in ReadText alone; writing does not consult it.
    const std::optional<TValue> Missing;
    // Means something only in the Match form; the other forms leave it 0.
    const int32_t Match;
};

}  // namespace

template <class C>
TOptionBindingRef BindDocKey(const TDocKeyOf<C>& key)
{
    return std::make_shared<TDocKeyBinding<C>>(key, TBindingForm::Value, std::nullopt);
}

template <class C>
TOptionBindingRef BindDocKey(const TDocKeyOf<C>& key,
                             const std::type_identity_t<typename C::TValue>& missing)
{
    return std::make_shared<TDocKeyBinding<C>>(key, TBindingForm::Value, missing);
}

TOptionBindingRef BindDocKeyPosition(const TDocWordKey& key)
{
    // The row exchanges indices such as "0" and "1" with the binding, while the store keeps the
    // words themselves.
    return std::make_shared<TDocKeyBinding<TDocWordCodec>>(key, TBindingForm::Position,
                                                           std::nullopt);
}

TOptionBindingRef BindDocKeyMatch(const TDocIntKey& key, int32_t value)
{
    return std::make_shared<TDocKeyBinding<TDocIntCodec>>(key, TBindingForm::Match, std::nullopt,
                                                          value);
}

TOptionBindingRef BindDocKeyMatch(const TDocIntKey& key, int32_t value, int32_t missing)
{
    // Here missing is a value of the key and not a row state: with value 2 and missing 2, a store
    // that holds nothing shows the row as "1".
    return std::make_shared<TDocKeyBinding<TDocIntCodec>>(key, TBindingForm::Match, missing,
                                                          value);
}

// Every codec's instances.
#define KOV_DOC_KEY_FUNCTIONS(C)                                                                   \
    template C::TValue ReadDoc(TIniList*, const TDocKeyOf<C>&, int32_t);                          \
    template C::TValue ReadDoc(TIniFile*, const TDocKeyOf<C>&, int32_t);                          \
    template C::TValue ReadDoc(const TIniItem*, const TDocKeyOf<C>&);                             \
    template C::TValue ReadDoc(TOptionsStore*, const TDocKeyOf<C>&);                              \
    template void WriteDoc(TIniList*, const TDocKeyOf<C>&, const C::TValue&, int32_t);           \
    template void WriteDoc(TIniFile*, const TDocKeyOf<C>&, const C::TValue&, int32_t);           \
    template void WriteDoc(TOptionsStore*, const TDocKeyOf<C>&, const C::TValue&);               \
    template C::TValue ParseDoc(const UnicodeString&, const TDocKeyOf<C>&);                       \
    template UnicodeString DocText(const TDocKeyOf<C>&, const C::TValue&);                        \
    template TIniItem* FindDocKey(TIniList*, const TDocKeyOf<C>&, int32_t);                       \
    template TOptionBindingRef BindDocKey(const TDocKeyOf<C>&);                                   \
    template TOptionBindingRef BindDocKey(const TDocKeyOf<C>&, const C::TValue&);
// The templates are defined in this source file, so other source files can link only to the
// instances made here. A new codec needs a line of its own, placed after the definitions.
KOV_DOC_KEY_FUNCTIONS(TDocIntCodec)
KOV_DOC_KEY_FUNCTIONS(TDocFloatCodec)
KOV_DOC_KEY_FUNCTIONS(TDocBoolCodec)
KOV_DOC_KEY_FUNCTIONS(TDocTextCodec)
KOV_DOC_KEY_FUNCTIONS(TDocWordCodec)
#undef KOV_DOC_KEY_FUNCTIONS
TSize ReadShowSize(TIniFile* doc)
{
    // A nil document or a missing section passes on as a nil list, for which FindDocKey finds
    // nothing, and the default size results.
    return ReadShowSize(doc ? TIniFile::FindSection(doc, DocKey::kMainSection) : nullptr);
}

TSize ReadShowSize(TIniList* list)
{
    int32_t w = 0, h = 0;
    // The numbers are parsed directly because ReadDoc would already have replaced or clamped one
    // out of range, and WholeShowSize has to see it to reject the pair.
    const bool goodWidth = ParseDocInt(FindDocKey(list, DocKey::ScreenWidth), w);
    const bool goodHeight = ParseDocInt(FindDocKey(list, DocKey::ScreenHeight), h);
    return WholeShowSize(goodWidth, w, goodHeight, h);
}

TSize ReadShowSize(TOptionsStore* store)
{
    // Without a store both sides count as missing, which gives the default size.
    if (!store)
        return WholeShowSize(false, 0, false, 0);
    int32_t w = 0, h = 0;
    const bool goodWidth = ParseDocInt(StoredText(store, DocKey::ScreenWidth), w);
    const bool goodHeight = ParseDocInt(StoredText(store, DocKey::ScreenHeight), h);
    return WholeShowSize(goodWidth, w, goodHeight, h);
}

void WriteShowSize(TIniList* list, TSize size)
{
    WriteDoc(list, DocKey::ScreenWidth, size.Width);
    WriteDoc(list, DocKey::ScreenHeight, size.Height);
}

void WriteShowSize(TIniFile* doc, TSize size)
{
    KOV_ASSERT(doc != nullptr);
    WriteShowSize(doc->ForceSection(DocKey::kMainSection), size);
}

void WriteShowSize(TOptionsStore* store, TSize size)
{
    WriteDoc(store, DocKey::ScreenWidth, size.Width);
    WriteDoc(store, DocKey::ScreenHeight, size.Height);
}

int32_t ReadSlideCount(TIniList* times)
{
    return ReadDoc(times, DocKey::SlidesCount);
}

int32_t ReadSlideCount(TIniFile* doc)
{
    return ReadDoc(doc, DocKey::SlidesCount);
}

int32_t ReadSlideEnd(TIniList* times, int32_t number)
{
    return ReadDoc(times, DocKey::SlideEnd, number);
}

int32_t ReadShowLength(TIniFile* doc)
{
    // The section is looked up once and serves both the count and the end time.
    TIniList* times = doc ? TIniFile::FindSection(doc, DocKey::kTimesSection) : nullptr;
    const int32_t count = ReadSlideCount(times);
    // End times count from the start of the show, so the last slide's end is the length: ends of
    // 5000 and 9000 give 9000, not 14000. Without slides there is no end to read.
    return count > 0 ? ReadSlideEnd(times, count) : 0;
}

namespace ShowLoadCounters {
// Atomic, so that counts made on different threads at once are not lost.
std::atomic<uint64_t> Loads{0}, TimeWalks{0};
}  // namespace ShowLoadCounters

TShowTimes LoadShowTimes(TIniFile* doc, const UnicodeString& fileName)
{
    // Counted before any check, so calls that end in an error are included.
    ++ShowLoadCounters::TimeWalks;
    // Does not return. The checks below rely on that: once past them, doc, countItem and end are
    // used without another test.
    auto fail = [&](const UnicodeString& what) {
        throw EKovDocumentError(u"The project file \"" + fileName + u"\" is damaged: " + what);
    };
    if (!doc)
        fail(u"it holds nothing.");
    const TDocIntKey& countKey = DocKey::SlidesCount;
    TIniList* times = TIniFile::FindSection(doc, SectionOf(countKey.Block));
    TIniItem* countItem = FindDocKey(times, countKey);
    // FindDocKey accepts a nil section, so one test covers a missing section and a missing key,
    // and times then tells which message applies.
    if (!countItem)
        fail(times ? u"its section \"Times\" has no slide count (" + KeyName(countKey, 0) + u")."
                   : u"it has no section \"Times\" with the slide count.");
    int32_t count = 0;
    // Text that is no whole number and a negative count share this message. A readable count that
    // is too high gets its own below; both are refused before the count sizes the reserve and
    // drives the loop.
    if (!ParseDocInt(countItem, count) || count < countKey.Codec.Min)
        fail(u"its slide count \"" + TIniItem::GetValue(countItem) + u"\" is no number from 0 to " +
             IntToStr(countKey.Codec.Max) + u".");
    if (count > countKey.Codec.Max)
        fail(u"it counts " + IntToStr(count) + u" slides, more than the " +
             IntToStr(countKey.Codec.Max) + u" a show may hold.");
    TShowTimes out;
    out.Ends.reserve(size_t(count));
    int32_t previous = 0;
    for (int32_t k = 1; k <= count; ++k) {
        // Slides are numbered from 1 without gaps, so each number up to the count must have its
        // section.
        if (!doc->FindSectionNumbered(DocKey::kSlideSection, k))
            fail(u"it counts " + IntToStr(count) + u" slides but has no section \"Slide" +
                 IntToStr(k) + u"\".");
        TIniItem* end = FindDocKey(times, DocKey::SlideEnd, k);
        if (!end)
            fail(u"its section \"Times\" has no end time of slide " + IntToStr(k) +
                 u" (" + KeyName(DocKey::SlideEnd, k) + u").");
        int32_t v = 0;
        // ReadSlideEnd would turn unreadable text into a default and hide the damage; parsing the
        // item here reports it.
        if (!ParseDocInt(end, v))
            fail(u"the end time of slide " + IntToStr(k) + u" \"" + TIniItem::GetValue(end) +
                 u"\" is no number.");
        // Equal ends pass, as a slide of no length: 3000, 3000 is accepted and 3000, 2000 is not.
        // As previous starts at 0, a negative first end is refused as well.
        if (v < previous)
            fail(u"the end time of slide " + IntToStr(k) + u" (" + IntToStr(v) +
                 u" ms) lies before that of the slide before it (" + IntToStr(previous) +
                 u" ms).");
        previous = v;
        // Slide k's end is at index k - 1.
        out.Ends.push_back(v);
    }
    // Looks just one number past the count: with 3 slides, an end time for slide 4 is an error.
    if (FindDocKey(times, DocKey::SlideEnd, count + 1))
        fail(u"its section \"Times\" holds end times past its " + IntToStr(count) + u" slides.");
    return out;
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
        // Only a non-empty action is overwritten, so slides without the key do not gain one.
        if (item && !TIniItem::GetValue(item).empty())
            WriteDoc(slide, DocKey::EndAction, 0);
    }
}

bool KeepsOwnAspectRatio(TIniList* main)
{
    const int32_t layout = ReadDoc(main, DocKey::Layout);
    // Layout 0 and anything past the last such layout do not keep a ratio of their own.
    return layout >= 1 && layout <= DocKey::kLastOwnRatioLayout;
}

int32_t ReadRepeatMode(TIniFile* doc) { return ReadDoc(doc, DocKey::Repeat); }

bool IsRepeatingShow(TIniFile* doc)
{
    // A nil document counts as not repeating, whatever the key's default is.
    return doc && ReadRepeatMode(doc) == kRepeatModeRepeat;
}

// Only the value 1 means full screen; other numbers the key may hold do not.
bool ReadFullScreen(TIniList* main) { return ReadDoc(main, DocKey::FullScreen) == 1; }

bool ReadFullScreen(TIniFile* doc) { return ReadDoc(doc, DocKey::FullScreen) == 1; }

bool ReadFullScreen(TOptionsStore* store) { return ReadDoc(store, DocKey::FullScreen) == 1; }

UnicodeString ReadLogoFile(TIniList* main)
{
    // The file name counts only while the Logo switch is on, so a name left in the block is
    // ignored when it is off.
    return ReadDoc(main, DocKey::Logo) ? ReadDoc(main, DocKey::LogoFile) : UnicodeString();
}

// Backgrounds.

TSlideBackground ReadSlideBackground(TIniList* main, TIniList* slide)
{
    // The slide's style decides for the whole background: anything but 0 takes every value from
    // the slide, 0 takes them all from the show. The two are not mixed key by key.
    const bool own = ReadDoc(slide, DocKey::BackgroundStyle) != 0;
    TIniList* list = own ? slide : main;
    // The show's copies are the slide keys under other names: read them as the slide's.
    auto read = [&](const auto& key) {
        // Only the name looked up changes. Codec and default are the slide key's in both cases, so
        // a copy the show lacks reads as the slide key's default.
        return ReadDoc(TIniList::FindKey(list, own ? key.Name : key.ShowCopy), key);
    };
    TSlideBackground b;
    b.Style = read(DocKey::BackgroundStyle);
    b.Color = read(DocKey::BackgroundColor);
    b.Color1 = read(DocKey::BackgroundColor1);
    b.Color2 = read(DocKey::BackgroundColor2);
    b.ColorStyle = read(DocKey::BackgroundColorStyle);
    b.FileName = read(DocKey::BackgroundFile);
    b.Size = read(DocKey::BackgroundSize);
    return b;
}

}  // namespace kov
