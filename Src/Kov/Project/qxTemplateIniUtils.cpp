// qxTemplateIniUtils - key-point times and the INI utilities of styles, themes and templates.
#include "qxTemplateIniUtils.h"
#include "KovDocFrameKeys.h"
#include "KovDocKeyPointKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "qxFrameOptionsUtils.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <charconv>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Brings a 64-bit sum back into the 32-bit range of stored times, so an overflow ends at INT32_MAX
// or INT32_MIN and doesn't wrap to the other sign.
int32_t ClampTime32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Parses a whole text as one finite number and writes value only on success. Blanks and tabs are
// dropped wherever they stand, so "1 2" reads as 12.
bool ParseDouble(const UnicodeString& text, double& value)
{
    std::string s;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        if (c >= 128)
            return false;
        s += char(c);
    }
    // std::from_chars takes a leading minus but no leading plus, so the plus is removed first.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    if (s.empty())
        return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The pointer test refuses trailing text such as "1.5x". The isfinite test refuses "inf" and
    // "nan", which from_chars itself accepts.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Shared by the comma and colon splitters. An index above high is dropped here while the caller
// goes on counting. Entries left in fields from an earlier call are not cleared, so a caller
// should trust the returned count and not fields.size().
void StoreField(std::vector<UnicodeString>& fields, int32_t index, int32_t high,
                const UnicodeString& text)
{
    if (index > high || index < 0)
        return;
    if (fields.size() <= size_t(index))
        fields.resize(size_t(index) + 1);
    fields[size_t(index)] = text;
}

// Walks the object blocks below node; see ForEachObjectOfType for the two stop rules.
bool Walk(TIniList* node, const UnicodeString* type, const TObjectCallback& cb)
{
    if (!node)
        return false;
    // The next object is asked for after the callback has run, so a callback must leave the object
    // it was given in this list.
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        const bool below = Walk(o, type, cb);
        bool stop = below;
        if (type) {
            // Runs even when a descendant has already asked to stop: a matching block around it
            // still gets its call, with stop already true. The test below then ends the walk
            // whatever the callback sets.
            if (SameText(TIniItem::GetValue(o), *type))
                cb(o, stop);
            if (stop || below)
                return true;
        } else {
            // Without a type filter a stop from below ends the walk at once, and the enclosing
            // blocks get no call.
            if (below)
                return true;
            cb(o, stop);
            if (stop)
                return true;
        }
    }
    return false;
}

}  // namespace

UnicodeString TemplateKeyTypeName(TTemplateKeyType type)
{
    switch (type) {
    case TTemplateKeyType::ktKeyPoint: return u"KeyPoint";
    case TTemplateKeyType::ktShadow: return u"Shadow";
    case TTemplateKeyType::ktFont: return u"Font";
    case TTemplateKeyType::ktText: return u"Text";
    case TTemplateKeyType::ktImage: return u"Image";
    case TTemplateKeyType::ktAutoKey: return u"AutoKey";
    }
    return {};
}

// Turns a stored key time into one counted from the slide's start by adding the point its origin
// names. With nextEffectBegin 4000 and nextEffectDuration 1000, a stored -500 gives 4500 from the
// slide end and 3500 from the next effect's begin. An origin not listed counts as the slide's
// start. The sums run in 64 bits and are clamped at the end.
int32_t GetKeyPointTime(TIniList* keyPoint, int32_t prevEffectEnd, int32_t nextEffectBegin,
                        int32_t nextEffectDuration)
{
    const int64_t t = ReadKeyFrameTime(keyPoint);
    switch (ReadKeyFrameOrigin(keyPoint)) {
    case DocKey::kKeyOriginPrevEffectEnd: return ClampTime32(t + prevEffectEnd);
    case DocKey::kKeyOriginNextEffectBegin: return ClampTime32(t + nextEffectBegin);
    case DocKey::kKeyOriginSlideEnd:
        return ClampTime32(t + int64_t(nextEffectBegin) + nextEffectDuration);
    default: return ClampTime32(t);
    }
}

// Stores an absolute time, tying it to an origin when it falls exactly on one. With
// nextEffectBegin 4000 and nextEffectDuration 1000, time 5000 is stored as 0 from the slide end,
// while 4999 stays 4999 from the slide begin. The slide end is tested first and so wins when both
// points coincide. A match with nextEffectBegin is not looked for.
void SetKeyPointTime(int32_t time, int32_t prevEffectEnd, int32_t nextEffectBegin,
                     int32_t nextEffectDuration, TIniList* keyPoint)
{
    if (!keyPoint)
        return;
    int32_t origin = DocKey::kKeyOriginSlideBegin;
    int32_t stored = time;
    if (int64_t(time) == int64_t(nextEffectBegin) + nextEffectDuration) {
        origin = DocKey::kKeyOriginSlideEnd;
        // A prevEffectEnd of 0 is the slide's start itself, so time 0 keeps the slide-begin origin
        // in that case.
        stored = 0;
    } else if (prevEffectEnd != 0 && time == prevEffectEnd) {
        origin = DocKey::kKeyOriginPrevEffectEnd;
        stored = 0;
    }
    WriteKeyFrameTime(keyPoint, origin, stored);
}

// Rewrites the key points below node, at any depth, as times from the slide's start. The arguments
// must be the timing the keys were stored under, since the offsets are resolved with it.
void ResetKeyPointOrigins(TIniList* node, int32_t prevEffectEnd, int32_t nextEffectBegin,
                          int32_t nextEffectDuration)
{
    ForEachObjectOfType(node, DocKey::kKeyFrameType, [&](TIniObject* kp, bool&) {
        const int32_t t = GetKeyPointTime(kp, prevEffectEnd, nextEffectBegin, nextEffectDuration);
        WriteKeyFrameTime(kp, DocKey::kKeyOriginSlideBegin, t);
    });
}

// The counterpart of ResetKeyPointOrigins, though not a full inverse, because SetKeyPointTime ties
// exact matches only. A key stored as -500 from a slide end of 5000 becomes 4500 on reset and
// stays 4500 from the slide begin here.
void AttachKeyPointOrigins(TIniList* node, int32_t prevEffectEnd, int32_t nextEffectBegin,
                           int32_t nextEffectDuration)
{
    ForEachObjectOfType(node, DocKey::kKeyFrameType, [&](TIniObject* kp, bool&) {
        // A key with another origin holds an offset, not an absolute time, so passing it to
        // SetKeyPointTime would misplace it.
        if (ReadKeyFrameOrigin(kp) != DocKey::kKeyOriginSlideBegin)
            return;
        const int32_t t = ReadKeyFrameTime(kp);
        SetKeyPointTime(t, prevEffectEnd, nextEffectBegin, nextEffectDuration, kp);
    });
}

bool ForEachObjectOfType(TIniList* node, const UnicodeString& type, const TObjectCallback& cb)
{
    return Walk(node, &type, cb);
}

bool ForEachObject(TIniList* node, const TObjectCallback& cb) { return Walk(node, nullptr, cb); }

// Looks at the direct children of node only, unlike ForEachObjectOfType. Passing the last result
// as after continues the search behind it; nullptr starts at the first child.
TIniObject* FindNextObjectOfType(TIniList* node, const UnicodeString& type, TIniObject* after)
{
    if (!node)
        return nullptr;
    TIniObject* o = after ? node->GetNextObject(after) : node->GetFirstObject();
    for (; o; o = node->GetNextObject(o))
        if (SameText(TIniItem::GetValue(o), type))
            return o;
    return nullptr;
}

void AppendObjects(TIniList* source, TIniList* dest)
{
    if (!source || !dest)
        return;
    // The blocks are collected before the first one moves, because Add takes a block out of source
    // and the walk could not go on from it.
    std::vector<TIniObject*> objects;
    for (TIniObject* o = source->GetFirstObject(); o; o = source->GetNextObject(o))
        objects.push_back(o);
    for (TIniObject* o : objects)
        dest->Add(o);  // moves the block, with the source's reference
}

// Resolves a colon path block by block. For "A:B" each child block named A is searched for B in
// turn, so a second A is tried when the first has none. A path without a colon returns the block
// of that name, before any key of that name is looked up. An empty path is list itself, which is
// how the recursion ends.
TIniItem* FindIniItemByPath(TIniList* list, const UnicodeString& path, bool force)
{
    if (!list)
        return nullptr;
    if (path.empty())
        return list;
    const size_t colon = path.find(kPathSeparator);
    const UnicodeString first = path.substr(0, colon);
    const UnicodeString rest =
        colon == UnicodeString::npos ? UnicodeString() : path.substr(colon + 1);
    // With force set, the search inside the first matching block creates what is missing there, so
    // later blocks of the same name are reached only if that yields nothing.
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (SameText(o->GetName(), first))
            if (TIniItem* found = FindIniItemByPath(o, rest, force))
                return found;
    return force ? TIniList::ForceKey(list, path) : TIniList::FindKey(list, path);
}

// Gives nullptr when the path leads to a plain key. An empty path gives list itself, provided list
// is an object block.
TIniObject* FindIniObjectByPath(TIniList* list, const UnicodeString& path)
{
    TIniItem* item = FindIniItemByPath(list, path, false);
    return item && item->Is<TIniObject>() ? static_cast<TIniObject*>(item) : nullptr;
}

bool ReadFourFloats(const UnicodeString& text, double values[4])
{
    double v[4];
    int32_t n = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(u',', start);
        const UnicodeString field =
            text.substr(start, comma == UnicodeString::npos ? UnicodeString::npos : comma - start);
        // The count is tested before v[n] is written, so a fifth field fails without going past
        // the array.
        if (n >= 4 || !ParseDouble(field, v[n]))
            return false;
        ++n;
        if (comma == UnicodeString::npos)
            break;
        start = comma + 1;
    }
    if (n != 4)
        return false;
    // Copied only after all four fields have parsed, so a failure leaves the caller's values as
    // they were.
    for (int i = 0; i < 4; ++i)
        values[i] = v[i];
    return true;
}

bool ReadAspectParams(TIniList* node, double& ratio, double& value1, double& value2,
                      double& value3)
{
    if (!ReadDoc(node, DocKey::EnableAspect))
        return false;
    TIniItem* params = FindDocKey(node, DocKey::AspectParams);
    if (!params)
        return false;
    // The text holds the ratio as it is and the three values times 100: "1.5,50,25,0" gives 1.5,
    // 0.5, 0.25 and 0. The array starts from the caller's values, so a text that doesn't parse
    // leaves those in effect. The result then is still true: it tells that the parameters are
    // enabled and present.
    double v[4] = {ratio, value1 * 100, value2 * 100, value3 * 100};
    ReadFourFloats(TIniItem::GetValue(params), v);
    ratio = v[0];
    value1 = v[1] / 100;
    value2 = v[2] / 100;
    value3 = v[3] / 100;
    return true;
}

// Scaling and field order must mirror ReadAspectParams. The enabling key is written too, because
// the reader returns false without it.
void WriteAspectParams(TIniList* node, double ratio, double value1, double value2,
                       double value3)
{
    WriteDoc(node, DocKey::EnableAspect, true);
    WriteDoc(node, DocKey::AspectParams,
             FloatToStrTrim(ratio, 3) + u"," + FloatToStrTrim(value1 * 100, 3) + u"," +
                 FloatToStrTrim(value2 * 100, 3) + u"," + FloatToStrTrim(value3 * 100, 3));
}

// Accepts "%reference%12,3" as 12 and 3, ignoring the case of the prefix. "%reference%12" and
// "%reference%12," both give 12 and 0. The outputs change only on success.
bool ParseReference(const UnicodeString& text, int32_t& first, int32_t& second)
{
    if (text.size() < 11 || !SameText(text.substr(0, 11), u"%reference%"))
        return false;
    const size_t comma = text.find(u',', 11);
    const UnicodeString a =
        text.substr(11, comma == UnicodeString::npos ? UnicodeString::npos : comma - 11);
    int32_t f;
    if (!TryParseInt(a, f))
        return false;
    int32_t s = 0;
    if (comma != UnicodeString::npos && comma + 1 < text.size() &&
        !TryParseInt(text.substr(comma + 1), s))
        return false;
    first = f;
    second = s;
    return true;
}

bool ParseAspectRatio(const UnicodeString& text, double& ratio)
{
    // Set before parsing, so a caller that ignores the result still has 4:3 to work with.
    ratio = 4.0 / 3.0;
    const size_t colon = text.find(u':');
    if (colon == UnicodeString::npos)
        return false;
    int32_t a, b;
    if (!TryParseInt(text.substr(0, colon), a) || !TryParseInt(text.substr(colon + 1), b) ||
        b == 0)
        return false;
    ratio = double(a) / double(b);
    return true;
}

int32_t GetSlideDurationFromTimes(const TShowTimes& times, int32_t k)
{
    // k - 1 may be 0 below, so for the first slide EndOfSlide is asked for the end of slide 0.
    if (k < 1 || k > times.Count())
        return 0;
    const int64_t d = int64_t(EndOfSlide(times, k)) - EndOfSlide(times, k - 1);
    return d < 0 ? 0 : ClampTime32(d);
}

// Refuses an empty text, a leading backslash and a colon, which is the path separator here. Other
// slashes pass.
bool IsPlainName(const UnicodeString& text)
{
    return !text.empty() && text[0] != u'\\' && text.find(u':') == UnicodeString::npos;
}

// Counts from 1 and returns the length plus 1 when ch is missing, so the text before the result is
// right in both cases: "ab:c" gives 3 and "abc" gives 4 for a colon.
int32_t FindChar(const UnicodeString& text, char16_t ch)
{
    const size_t p = text.find(ch);
    return p == UnicodeString::npos ? int32_t(text.size()) + 1 : int32_t(p) + 1;
}

// Counts from 1 as well but returns 0 when nothing is found. In "a,b,c" a search for the comma
// from 3 gives 4.
int32_t PosCharFrom(const UnicodeString& text, char16_t ch, int32_t start)
{
    start = std::max(start, 1);
    if (size_t(start) > text.size())
        return 0;
    const size_t p = text.find(ch, size_t(start) - 1);
    return p == UnicodeString::npos ? 0 : int32_t(p) + 1;
}

int32_t SplitCommaFields(const UnicodeString& text, std::vector<UnicodeString>& fields,
                         int32_t high)
{
    // The added comma closes the last field, so the loop needs no special case for it. An empty
    // text therefore counts as one empty field.
    const UnicodeString s = text + u",";
    int32_t n = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(u',', start);
        if (comma == UnicodeString::npos)
            break;
        // Only leading blanks go: "a, b ,c" gives "a", "b " and "c".
        size_t b = start;
        while (b < comma && (s[b] == u' ' || s[b] == u'\t'))
            ++b;
        StoreField(fields, n, high, s.substr(b, comma - b));
        ++n;
        start = comma + 1;
    }
    return n;
}

// Unlike SplitCommaFields it keeps blanks. An empty text is one empty field here too.
int32_t SplitColonFields(const UnicodeString& text, std::vector<UnicodeString>& fields,
                         int32_t high)
{
    int32_t n = 0;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(u':', start);
        const UnicodeString field =
            text.substr(start, colon == UnicodeString::npos ? UnicodeString::npos : colon - start);
        StoreField(fields, n, high, field);
        ++n;
        if (colon == UnicodeString::npos)
            return n;
        start = colon + 1;
    }
}

// Empty items inside the text are kept, but one after a final bar is not: "a||b|" gives "a", ""
// and "b", and an empty text gives no items. The list is cleared first, so text must not refer to
// one of its elements.
void SplitBarList(const UnicodeString& text, std::vector<UnicodeString>& list)
{
    list.clear();
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(kListSeparator, start);
        if (bar == UnicodeString::npos) {
            if (start < text.size())
                list.push_back(text.substr(start));
            return;
        }
        list.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// An empty last item doesn't survive a round trip: "a" and "" join to "a|", which SplitBarList
// reads as "a" alone. text must not be an element of list, as it is cleared first.
void JoinBarList(UnicodeString& text, const std::vector<UnicodeString>& list)
{
    text.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += kListSeparator;
        text += list[i];
    }
}

// Removes characters up to code 32, blanks included, from both ends. result may be the same string
// as text, since substr builds a new one before the assignment.
void TrimControls(UnicodeString& result, const UnicodeString& text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= 32)
        ++b;
    while (e > b && text[e - 1] <= 32)
        --e;
    result = text.substr(b, e - b);
}

// Makes a text usable as a key: a blank becomes "_", and characters that mean something in an INI
// line or in this encoding become "&" with four digits. "a_b c" turns into "a&005Pb_c". Characters
// from 128 on pass unchanged.
UnicodeString TextToLangKey(const UnicodeString& text)
{
    UnicodeString key;
    for (char16_t c : text) {
        if (c == u' ') {
            key += u'_';
        } else if (c < 128 && (c < 32 || c == u'&' || c == u';' || c == u'=' || c == u'[' ||
                               c == u'_')) {
            key += u'&';
            for (int shift = 12; shift >= 0; shift -= 4) {
                const int digit = (c >> shift) & 15;
                // Digits 10 to 15 come out as K to P, since 10 is added to 'A' itself.
                // LangKeyToText relies on this, and keys already stored in this form need it to
                // stay.
                key += char16_t(digit < 10 ? u'0' + digit : u'A' + digit);
            }
        } else {
            key += c;
        }
    }
    return key;
}

UnicodeString LangKeyToText(const UnicodeString& key)
{
    UnicodeString text;
    for (size_t i = 0; i < key.size(); ++i) {
        const char16_t c = key[i];
        if (c == u'&') {
            uint32_t code = 0;
            for (size_t k = 1; k <= 4; ++k) {
                // Digits missing at the end of the key count as 0, as do characters that are no
                // digit, so a cut-off escape still decodes to one character.
                const char16_t d = i + k < key.size() ? key[i + k] : u'0';
                uint32_t v = 0;
                if (d >= u'0' && d <= u'9')
                    v = d - u'0';
                else if (d >= u'A' && d <= u'F')
                    v = 10 + d - u'A';
                else if (d >= u'a' && d <= u'f')
                    v = 10 + d - u'a';
                else if (d >= u'K' && d <= u'P')  // how the encoder writes 10 to 15
                    v = 10 + d - u'K';
                code = code * 16 + v;
            }
            text += char16_t(code);
            // Skips the four digits. The index may pass the end after a cut-off escape, which
            // simply ends the loop.
            i += 4;
        } else if (c == u'_') {
            text += u' ';
        } else {
            text += c;
        }
    }
    return text;
}

// Only the first run of hashes counts, and it must be exactly two long: "Slide ##" with "7" gives
// "Slide 7", while "###" and "#1 ##" come back unchanged.
UnicodeString ReplaceDoubleHash(const UnicodeString& text, const UnicodeString& value)
{
    const size_t first = text.find(kPlaceholder);
    if (first == UnicodeString::npos)
        return text;
    size_t end = first;
    while (end < text.size() && text[end] == kPlaceholder)
        ++end;
    if (end - first != 2)
        return text;
    return text.substr(0, first) + value + text.substr(end);
}

}  // namespace kov
