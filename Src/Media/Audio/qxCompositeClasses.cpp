// qxCompositeClasses - mix descriptions and their text form.
#include "qxCompositeClasses.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace kov {

const char16_t kCompositeTextId[] = u"9213AB40-17BB-458F-9C4C-1806F44BEB65";

namespace {

// Must equal the length of kCompositeTextId, as the comparisons below use it in place of measuring
// the string.
constexpr size_t kCompositeIdLength = 36;

UnicodeString Dec(int64_t n)
{
    return UTF8ToUnicode(std::to_string(n));
}

// Point 3 of envelope 0 of item 2 has name "2_0" and gives "Vol_2_0_3".
// TCompositeTextWriter::Point builds the same names by hand, so the two must change together.
UnicodeString VolSection(const UnicodeString& name, int32_t i)
{
    return u"Vol_" + name + u"_" + Dec(i);
}

bool HasSection(TIniFile* ini, const UnicodeString& name)
{
    return TIniFile::FindSection(ini, name) != nullptr && !name.empty();
}

void DeleteKey(TIniFile* ini, const UnicodeString& section, const UnicodeString& key)
{
    if (TIniItem* k = TIniList::FindKey(TIniFile::FindSection(ini, section), key))
        Free(k);
}

}  // namespace

// TVolumeParams

void TVolumeParams::Dispose()
{
    Points.clear();
    TRefObject::Dispose();
}

void TVolumeParams::Clear()
{
    Points.clear();
}

// Points are kept in the order they are added; nothing here sorts them.
void TVolumeParams::AddPoint(int32_t time, int32_t value)
{
    Points.push_back(New<TVolumeItem>(time, value));
}

// Replaces what points held. A divisor below 2 passes the values through unscaled, which also
// rules out dividing by zero.
void TVolumeParams::GetPoints(std::vector<std::pair<float, float>>& points,
                              int32_t divisor) const
{
    points.clear();
    points.reserve(Points.size());
    for (const TRef<TVolumeItem>& p : Points)
        points.emplace_back(float(p->Time),
                            divisor < 2 ? float(p->Value) : float(p->Value) / float(divisor));
}

// Reads the numbered sections from 0 up and stops at the first that is missing or has a negative
// value, so a gap in the numbering ends the envelope.
void TVolumeParams::Load(TIniFile* ini, const UnicodeString& name)
{
    Clear();
    for (int32_t i = 0; i < INT32_MAX; ++i) {
        const UnicodeString section = VolSection(name, i);
        // Read before the time because it decides whether the point exists. The time has no such
        // test and may be negative.
        const int32_t value = ini->ReadInteger(section, u"1", -1);
        if (value < 0)
            break;
        AddPoint(ini->ReadInteger(section, u"0", -1), value);
    }
}

void TVolumeParams::Save(TIniFile* ini, const UnicodeString& name) const
{
    for (int32_t i = 0; i < int32_t(Points.size()); ++i) {
        const UnicodeString section = VolSection(name, i);
        ini->WriteInteger(section, u"0", Points[size_t(i)]->Time);
        ini->WriteInteger(section, u"1", Points[size_t(i)]->Value);
    }
}

// TVolumeParamsList

void TVolumeParamsList::Dispose()
{
    Items.clear();
    TRefObject::Dispose();
}

void TVolumeParamsList::Clear()
{
    Items.clear();
}

TVolumeParams* TVolumeParamsList::Add()
{
    Items.push_back(New<TVolumeParams>());
    return Items.back().Get();
}

// An index out of range gives null. The pointer is borrowed from the list.
TVolumeParams* TVolumeParamsList::Get(int32_t index) const
{
    return index >= 0 && index < Count() ? Items[size_t(index)].Get() : nullptr;
}

// Returns false, with the list left empty, when the count is negative or too large. A missing
// count reads as 0, which is a valid list without envelopes.
bool TVolumeParamsList::Load(TIniFile* ini, const UnicodeString& section)
{
    Clear();
    const int32_t n = ini->ReadInteger(section, u"FadeCount", 0);
    if (n < 0 || n > kMaxFadeCount)
        return false;
    // Envelopes without points are made only when one with points follows.
    int32_t empties = 0;
    // With a count of 4 and points only in envelope 2, two empty envelopes are added before it, so
    // it keeps its index, and the empty envelope 3 is dropped. The run limit ends the search early
    // when a large count has no sections behind it.
    for (int32_t k = 0; k < n && empties < kMaxEmptyEnvelopeRun; ++k) {
        const UnicodeString name = section + u"_" + Dec(k);
        if (!HasSection(ini, VolSection(name, 0))) {
            ++empties;
            continue;
        }
        for (; empties > 0; --empties)
            Add();
        Add()->Load(ini, name);
    }
    return true;
}

// Saving changes the list: discarded envelopes are removed for good and the rest close up, so
// their indices may shift. The count is written after that.
void TVolumeParamsList::Save(TIniFile* ini, const UnicodeString& section)
{
    std::erase_if(Items, [](const TRef<TVolumeParams>& v) { return v->Discarded; });
    ini->WriteInteger(section, u"FadeCount", Count());
    for (int32_t k = 0; k < Count(); ++k)
        Items[size_t(k)]->Save(ini, section + u"_" + Dec(k));
}

// TCompositeItem

TCompositeItem::TCompositeItem() : Volumes(New<TVolumeParamsList>(true)) {}

void TCompositeItem::Dispose()
{
    Volumes.Reset();
    TRefObject::Dispose();
}

TVolumeParams* TCompositeItem::AddEnvelope()
{
    return Volumes->Add();
}

// An item exists only if its section names a file, and callers read indices from 0 until the first
// false. A refused envelope count also returns false, so it ends the list of items there.
bool TCompositeItem::Load(TIniFile* ini, int32_t index)
{
    const UnicodeString section = Dec(index);
    FileName = ini->ReadString(section, u"FileName", u"");
    if (FileName.empty())
        return false;
    TimeLine = ini->ReadInteger(section, u"TimeLine", 0);
    BeginTime = ini->ReadInteger(section, u"BeginTime", 0);
    Duration = ini->ReadInteger(section, u"Duration", 0);
    Reverse = ini->ReadBool(section, u"Reverse", false);
    return Volumes->Load(ini, section);
}

void TCompositeItem::Save(TIniFile* ini, int32_t index, int32_t timeOffset)
{
    const UnicodeString section = Dec(index);
    ini->ForceSection(section);
    ini->WriteString(section, u"FileName", FileName);
    // timeOffset moves the item along the time line. ParseCompositeText uses it to place the items
    // of one text behind those of the texts before it.
    ini->WriteInteger(section, u"TimeLine", int32_t(int64_t(timeOffset) + TimeLine));
    ini->WriteInteger(section, u"BeginTime", BeginTime);
    ini->WriteInteger(section, u"Duration", Duration);
    // The flag is written only when set, so an older one must be removed when saving over an
    // existing section.
    if (Reverse)
        ini->WriteString(section, u"Reverse", u"1");
    else
        DeleteKey(ini, section, u"Reverse");
    Volumes->Save(ini, section);
}

// TCompositeParams

void TCompositeParams::Dispose()
{
    Clear();
    TRefObject::Dispose();
}

TRef<TCompositeItem> TCompositeParams::CreateItem()
{
    return New<TCompositeItem>();
}

void TCompositeParams::Clear()
{
    Items.clear();
    MainVolume.Reset();
}

// The list keeps the item alive; the returned pointer is borrowed and may dangle after RemoveItem
// or Clear.
TCompositeItem* TCompositeParams::AddItem(const UnicodeString& fileName, int32_t timeLine)
{
    TRef<TCompositeItem> item = CreateItem();
    item->FileName = fileName;
    item->TimeLine = timeLine;
    Items.push_back(item);
    return item.Get();
}

void TCompositeParams::RemoveItem(TCompositeItem* item)
{
    std::erase_if(Items, [item](const TRef<TCompositeItem>& i) { return i.Get() == item; });
}

TCompositeItem* TCompositeParams::Get(int32_t index) const
{
    return index >= 0 && index < Count() ? Items[size_t(index)].Get() : nullptr;
}

// The list is made on first use. Until an envelope is added, SaveToText writes no main volume
// section.
TVolumeParams* TCompositeParams::AddMainVolume()
{
    if (!MainVolume)
        MainVolume = New<TVolumeParamsList>(false);
    return MainVolume->Add();
}

namespace {

// Writes the escaped INI text that a document built by the items' Save would give, without
// building one: every slide sound of a show becomes such a text, and the document was most of
// the cost. Sections come in the order the items' Save creates them, each one closing with the
// blank line a new section holds; a backslash is doubled and each line ends in "\\n". The
// text is written as UTF-16 at once (the description's own form).
class TCompositeTextWriter {
public:
    void Section(std::string_view name)
    {
        OpenSection();
        Raw(name);
        Raw("]");
        LineEnd();
    }
    // Leaves the bracket open, so that Point can write a name made of several parts without
    // building a temporary string. The caller adds the rest, the closing bracket and the line end.
    void OpenSection()
    {
        // Closes the previous section with its blank line. Before the first section nothing is
        // open, so that one follows the id directly.
        Finish();
        Raw("[");
        FOpen = true;
    }
    // Ends the open section.
    void Finish()
    {
        if (FOpen)
            LineEnd();
        FOpen = false;
    }
    void Key(std::string_view key, int64_t value)
    {
        Raw(key);
        Raw("=");
        Number(value);
        LineEnd();
    }
    // A text value as the document stores it: in UTF-8, read back as UTF-16. Plain ASCII is
    // the same either way; other text takes the round trip (it decides what becomes of lone
    // surrogates). UTF-8 holds no backslash inside a longer sequence, so doubling them after
    // the round trip doubles the same ones.
    void Key(std::string_view key, const UnicodeString& value)
    {
        Raw(key);
        Raw("=");
        const bool ascii =
            std::all_of(value.begin(), value.end(), [](char16_t c) { return c < 0x80; });
        if (ascii) {
            Escaped(value);
        } else {
            TByteString bytes;
            bytes.SetUnicode(value);
            Escaped(UTF8BytesToUnicode(bytes.Bytes(), 0, bytes.Length()));
        }
        LineEnd();
    }
    void Number(int64_t n)
    {
        // The longest 64-bit number takes 20 characters, so the conversion cannot run out of room.
        // to_chars writes no terminating zero, hence the length taken from r.ptr.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        Raw(std::string_view(buf, size_t(r.ptr - buf)));
    }
    // Names and numbers: ASCII, no backslash. Widened in place (a range of another character
    // type would go through a temporary string).
    void Raw(std::string_view s)
    {
        const size_t at = Out.size();
        Out.resize(at + s.size());
        for (size_t i = 0; i < s.size(); ++i)
            Out[at + i] = char16_t(uint8_t(s[i]));
    }
    void LineEnd()
    {
        Out.push_back(u'\\');
        Out.push_back(u'n');
    }

    void Envelopes(TVolumeParamsList* list, std::string_view section)
    {
        // Saving drops the discarded envelopes, as the document's writer does.
        std::erase_if(list->Items, [](const TRef<TVolumeParams>& v) { return v->Discarded; });
        // Belongs to the section the caller has just opened, so it must be written before the
        // points, each of which opens a section of its own.
        Key("FadeCount", list->Count());
        for (int32_t k = 0; k < list->Count(); ++k) {
            const TVolumeParams* v = list->Items[size_t(k)].Get();
            for (size_t i = 0; i < v->Points.size(); ++i)
                Point(section, k, i, v->Points[i]->Time, v->Points[i]->Value);
        }
    }
    // Point i of envelope k of the item (or main volume) whose section is section.
    void Point(std::string_view section, int32_t k, size_t i, int32_t time, int32_t value)
    {
        OpenSection();
        Raw("Vol_");
        Raw(section);
        Raw("_");
        Number(k);
        Raw("_");
        Number(int64_t(i));
        Raw("]");
        LineEnd();
        Key("0", time);
        Key("1", value);
    }

    UnicodeString Out;

private:
    // Doubles each backslash, so a\b becomes a\\b, and passes every other character through as it
    // is.
    void Escaped(const UnicodeString& text)
    {
        for (const char16_t c : text) {
            if (c == u'\\')
                Out.push_back(u'\\');
            Out.push_back(c);
        }
    }

    bool FOpen = false;
};

}  // namespace

// Not const, because Envelopes removes discarded envelopes from the lists while writing them.
UnicodeString TCompositeParams::SaveToText()
{
    TCompositeTextWriter w;
    // Only an estimate that saves reallocations; longer texts still grow the string.
    w.Out.reserve(160 + Items.size() * 160);
    w.Out.append(kCompositeTextId);
    w.Section("Main");
    w.Key("Duration", Duration);
    std::string section;
    for (int32_t i = 0; i < Count(); ++i) {
        TCompositeItem* item = Items[size_t(i)].Get();
        section = std::to_string(i);
        w.Section(section);
        w.Key("FileName", item->FileName);
        w.Key("TimeLine", item->TimeLine);
        w.Key("BeginTime", item->BeginTime);
        w.Key("Duration", item->Duration);
        if (item->Reverse)
            w.Key("Reverse", 1);
        // Has to come after the item's own keys. Once a point has opened its section, any further
        // key would land there instead of in the item's.
        if (item->Volumes)
            w.Envelopes(item->Volumes.Get(), section);
    }
    if (MainVolume && MainVolume->Count() > 0) {
        w.Section("MainVolume");
        w.Envelopes(MainVolume.Get(), "MainVolume");
    }
    w.Finish();
    // Out is a member of w, so a plain return would copy the text; the move hands it over.
    return std::move(w.Out);
}

// Writes the text straight from a flat list of items and points, without building
// TCompositeParams. Any change to the keys or their order in SaveToText has to be made here as
// well.
UnicodeString WriteMixText(int32_t duration, std::span<const TMixTextItem> items)
{
    // SaveToText's order and text: an item's volume list is always there, so its count is
    // always written.
    TCompositeTextWriter w;
    w.Out.reserve(160 + items.size() * 160);
    w.Out.append(kCompositeTextId);
    w.Section("Main");
    w.Key("Duration", duration);
    std::string section;
    for (size_t i = 0; i < items.size(); ++i) {
        const TMixTextItem& item = items[i];
        section = std::to_string(i);
        w.Section(section);
        w.Key("FileName", item.FileName);
        w.Key("TimeLine", item.TimeLine);
        w.Key("BeginTime", item.BeginTime);
        w.Key("Duration", item.Duration);
        if (item.Reverse)
            w.Key("Reverse", 1);
        // Written as given. It must be larger than the highest envelope index among the points,
        // since loading looks no further than this count.
        w.Key("FadeCount", item.EnvelopeCount);
        int32_t envelope = -1;
        size_t index = 0;
        for (const TMixTextPoint& p : item.Points) {
            // Point numbers restart whenever the envelope changes, so the points of one envelope
            // must stand together. Envelopes 0, 0, 1 in item 2 give the sections Vol_2_0_0,
            // Vol_2_0_1 and Vol_2_1_0.
            if (p.Envelope != envelope) {
                envelope = p.Envelope;
                index = 0;
            }
            w.Point(section, p.Envelope, index++, p.Time, p.Value);
        }
    }
    w.Finish();
    return std::move(w.Out);
}

// Replaces the whole description. It may be partly filled even when the result is false, which
// means a Duration below 1 or no items.
bool TCompositeParams::LoadFromText(const UnicodeString& text)
{
    Clear();
    TRef<TIniFile> ini = ParseCompositeText(text);
    Duration = ini->ReadInteger(u"Main", u"Duration", 0);
    for (int32_t i = 0;; ++i) {
        // A fresh item for each attempt, so the one that fails at the end of the list is dropped
        // with whatever it had read.
        TRef<TCompositeItem> item = CreateItem();
        if (!item->Load(ini.Get(), i))
            break;
        Items.push_back(item);
    }
    if (TIniFile::FindSection(ini.Get(), u"MainVolume")) {
        MainVolume = New<TVolumeParamsList>(false);
        // A main volume with a refused count is left out; the description still loads.
        if (!MainVolume->Load(ini.Get(), u"MainVolume"))
            MainVolume.Reset();
    }
    return Duration >= 1 && !Items.empty();
}

// Looks at the leading id only. A text that passes may still fail in LoadFromText.
bool IsCompositeText(const UnicodeString& text)
{
    return text.size() >= kCompositeIdLength &&
           text.compare(0, kCompositeIdLength, kCompositeTextId) == 0;
}

// Joins any number of mix texts standing one after another, each headed by the id, into a single
// document. Two texts of 3000 and 5000 ms give a Duration of 8000, and an item at 200 in the
// second moves to 3200. Item numbers run on across the texts. A text without the id gives an empty
// document.
TRef<TIniFile> ParseCompositeText(const UnicodeString& text)
{
    auto result = New<TIniFile>();
    int32_t itemCount = 0;
    int64_t offset = 0;
    TRef<TVolumeParamsList> mainVolume;
    size_t at = 0;
    const UnicodeString id = kCompositeTextId;
    bool any = false;
    // at never passes the end of the text, so the unsigned subtraction cannot wrap.
    while (text.size() - at >= kCompositeIdLength && text.compare(at, kCompositeIdLength, id) == 0) {
        at += kCompositeIdLength;
        const size_t next = text.find(id, at);
        const size_t end = next == UnicodeString::npos ? text.size() : next;
        const std::string piece = UnicodeToUTF8(text.substr(at, end - at));
        at = end;
        TByteString bytes;
        bytes.SetBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(piece.data()),
                                                piece.size()));
        auto doc = New<TIniFile>();
        // A piece that cannot be read is left out entirely: it adds neither items nor time.
        if (!doc->LoadFromEscapedText(bytes))
            continue;
        any = true;
        for (int32_t i = 0;; ++i) {
            auto item = New<TCompositeItem>();
            if (!item->Load(doc.Get(), i))
                break;
            item->Save(result.Get(), itemCount++,
                       int32_t(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
        }
        // Added after the piece's items are saved, because they are shifted only by the durations
        // before them. The sum is kept in 64 bits and clamped where it is written.
        offset += doc->ReadInteger(u"Main", u"Duration", 0);
        if (TIniFile::FindSection(doc.Get(), u"MainVolume")) {
            auto mv = New<TVolumeParamsList>(false);
            // The last readable main volume wins and replaces earlier ones. Its points are not
            // shifted by the offset.
            if (mv->Load(doc.Get(), u"MainVolume"))
                mainVolume = mv;
        }
    }
    if (any)
        result->WriteInteger(u"Main", u"Duration",
                             int32_t(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
    if (mainVolume)
        mainVolume->Save(result.Get(), u"MainVolume");
    return result;
}

// Reads pairs such as "0:65536,44100:32768" and stops at the first place that does not fit,
// keeping the pairs before it.
std::vector<std::pair<int32_t, int32_t>> ReadVolumeEnvelopeText(const UnicodeString& text)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    const size_t n = text.size();
    size_t at = 0;
    // Moves at past the digits and returns false when there are none. Long numbers stay at
    // INT32_MAX instead of overflowing.
    auto digits = [&](int32_t& value) {
        const size_t first = at;
        int64_t v = 0;
        for (; at < n && text[at] >= u'0' && text[at] <= u'9'; ++at)
            v = std::min<int64_t>(v * 10 + (text[at] - u'0'), INT32_MAX);
        value = int32_t(v);
        return at > first;
    };
    while (at < n) {
        int32_t x = 0, y = 0;
        // A pair needs its colon and at least one more character behind it.
        if (!digits(x) || n - at < 2 || text[at] != u':')
            break;
        ++at;
        if (!digits(y))
            break;
        // With at most one character left this pair is the last, so a single trailing comma does
        // no harm.
        if (n - at <= 1) {
            points.emplace_back(x, y);
            break;
        }
        // A pair followed by more text without a comma is itself dropped, so "1:2;3:4" yields
        // nothing.
        if (text[at] != u',')
            break;
        ++at;
        points.emplace_back(x, y);
    }
    return points;
}

// Turns the text into one new envelope of the item. Positions are samples at 44100 a second and
// 65536 is full gain, so the pair 44100:32768 becomes 1000 ms with value 500. offsetMs is then
// subtracted from the time, which may become negative.
void ImportVolumeText(TCompositeItem* item, const UnicodeString& text, int32_t offsetMs)
{
    if (!item)
        return;
    TVolumeParams* env = nullptr;
    bool havePrev = false;
    int64_t prevTime = 0;     // of the previous pair, before the offset
    int64_t prevT = 0;        // the previous point's time
    int64_t prevValue = 0;
    for (const auto& [samples, gain] : ReadVolumeEnvelopeText(text)) {
        int64_t time = std::llround(double(samples) / 44100.0 * 1000.0);
        // Times must rise strictly, even when pairs round to the same millisecond. Samples 0 and
        // 10 both round to 0, so the second is moved to 1.
        if (havePrev && time < prevTime + 1)
            time = prevTime + 1;
        const int64_t value = std::llround(double(gain) / 65536.0 * 1000.0);
        const int64_t tt = time - offsetMs;
        // Made with the first pair, so a text without valid pairs leaves no empty envelope behind.
        if (!env)
            env = item->AddEnvelope();
        if (tt < item->Duration) {
            env->AddPoint(int32_t(std::clamp<int64_t>(tt, INT32_MIN, INT32_MAX)),
                          int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
            havePrev = true;
            prevTime = time;
            prevT = tt;
            prevValue = value;
            continue;
        }
        int64_t v = value;
        // The envelope is cut at the item's end with the value it has there. With Duration 1000, a
        // point of 1000 at 800 and the next of 0 at 1200, the value is 1000 - 1000 * 200 / 400 =
        // 500. If the very first pair already lies past the end, its value is used as it is.
        if (havePrev && tt != prevT)
            v = std::llround(double(prevValue) + double(value - prevValue) *
                                                     double(item->Duration - prevT) /
                                                     double(tt - prevT));
        env->AddPoint(item->Duration, int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
        // Later pairs lie even further past the end, since the times only rise.
        break;
    }
}

}  // namespace kov
