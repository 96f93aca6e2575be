// Fuzz target: the JSON tokenizer and builder on any bytes. A text that parses is written with
// every flag, and each written text must parse back into a tree of the same shape (kinds,
// names, and the texts of strings, booleans and integers). Floats may round on the way, and a
// float printed without a point reads back as an integer, one too large for a double as null.
#include "FuzzCommon.h"
#include "SysObj.h"
#include "qxByteString.h"
#include "qxJSON.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace kov;

bool SameText(const TByteString& a, const TByteString& b)
{
    return a.Length() == b.Length() &&
           std::memcmp(a.Data(), b.Data(), size_t(a.Length())) == 0;
}

bool SameShape(const TJSONItem* a, const TJSONItem* b)
{
    const TJSONKind ka = TJSONItem::Kind(a), kb = TJSONItem::Kind(b);
    const int32_t n = TJSONList::GetCount(TJSONItem::AsList(a));
    const bool containers = (ka == jkArray || ka == jkObject) && (kb == jkArray || kb == jkObject);
    const bool numbers = (ka == jkInteger || ka == jkFloat) && (kb == jkInteger || kb == jkFloat);
    if (numbers && ka != kb)
        return true;
    if (ka == jkFloat && kb == jkNull)
        return true;  // a float too large for a double is written as null
    if (ka != kb && !(containers && n == 0))
        return false;
    switch (ka) {
    case jkNull: return true;
    case jkFloat: return true;
    case jkBoolean:
    case jkString:
    case jkInteger: return SameText(a->Text, b->Text);
    case jkArray:
    case jkObject: break;
    }
    TJSONList* la = TJSONItem::AsList(a);
    TJSONList* lb = TJSONItem::AsList(b);
    if (TJSONList::GetCount(lb) != n)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (ka == jkObject && !SameText(TJSONList::GetNameAt(la, i), TJSONList::GetNameAt(lb, i)))
            return false;
        if (!SameShape(TJSONList::GetItem(la, i), TJSONList::GetItem(lb, i)))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TByteString text;
    text.SetBuffer(data, int32_t(size));
    TRef<TJSONItem> tree = ParseJSON(text);
    if (!tree)
        return 0;
    for (uint8_t flags = 0; flags < 4; ++flags) {
        TByteString written;
        JSONToBytes(written, tree.Get(), flags);
        TRef<TJSONItem> back = ParseJSON(written);
        if (!back || !SameShape(tree.Get(), back.Get())) {
            std::fprintf(stderr, "flags %d: the written text does not read back alike\n", flags);
            std::abort();
        }
    }
    TRef<TJSONItem> copy = TJSONItem::Clone(tree.Get());
    if (!SameShape(tree.Get(), copy.Get()))
        std::abort();
    FindPath(tree.Get(), u"a.b.c");
    return 0;
}
