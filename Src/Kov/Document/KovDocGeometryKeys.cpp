// KovDocGeometryKeys - the size an object block is laid out at, declared once.
#include "KovDocGeometryKeys.h"
#include "qxIni.h"
#include <charconv>

namespace kov {

namespace {

// Reads and writes an object's size as one text of two comma-separated sides. ReadSide picks one
// field, the item overload of ReadObjectSize joins both over the caller's defaults, and the block
// overload finds the item for it.
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Side number index (from 0) of the stored text; false when missing or unreadable.
bool ReadSide(const TByteString& text, int32_t index, int32_t& value)
{
    const char* p = reinterpret_cast<const char*>(text.Data());
    const char* e = p + text.Length();
    for (int32_t i = 0; i < index; ++i) {
        while (p < e && *p != ',')
            ++p;
        if (p == e)
            return false;
        ++p;
    }
    const char* end = p;
    while (end < e && *end != ',')
        ++end;
    while (p < end && IsBlank(uint8_t(*p)))
        ++p;
    while (end > p && IsBlank(uint8_t(end[-1])))
        --end;
    // from_chars takes no leading plus, so it is stepped over here; a lone "+" then leaves an
    // empty field, which fails below.
    if (p < end && *p == '+')
        ++p;
    int32_t v = 0;
    const auto [stop, ec] = std::from_chars(p, end, v);
    if (p == end || ec != std::errc() || stop != end || v < 0)
        return false;
    value = v;
    return true;
}

}  // namespace

TSize ReadObjectSize(const TIniItem* item, TSize missing)
{
    if (!item)
        return missing;
    const TByteString& text = item->Value();
    // ReadSide leaves its output alone on failure, so its results can be ignored: "640,abc" with a
    // missing size of 64 by 64 gives 640 by 64.
    TSize size = missing;
    ReadSide(text, 0, size.Width);
    ReadSide(text, 1, size.Height);
    return size;
}

TSize ReadObjectSize(TIniList* obj, TSize missing)
{
    return ReadObjectSize(FindDocKey(obj, DocKey::ObjectSize), missing);
}

UnicodeString ObjectSizeText(TSize size)
{
    return IntToStr(size.Width) + u"," + IntToStr(size.Height);
}

void WriteObjectSize(TIniList* obj, TSize size)
{
    WriteDoc(obj, DocKey::ObjectSize, ObjectSizeText(size));
}

// Sides count from 1 here but from 0 in ReadSide: side 1 gives ".Size.1", the width.
UnicodeString ObjectSizeFieldSpec(int32_t side)
{
    return u"." + UnicodeString(DocKey::ObjectSize.Name) + u"." + IntToStr(side);
}

}  // namespace kov
