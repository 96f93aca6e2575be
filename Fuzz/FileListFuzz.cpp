// File lists of in-app drags read from hostile bytes: the reader answers a count or -1, never
// reads past the stream's end, and what it accepted writes back to the same bytes.
#include "FuzzCommon.h"
#include "qxDragDrop.h"
#include "qxStrings.h"

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto s = fuzz::FuzzStream(data, size);
    auto listRef = New<TStringList>();  // a reference-counted list, never on the stack
    TStringList& list = *listRef;
    const int32_t n = ReadFileList(*s, list);
    if (n < -1 || (n >= 0 && n != list.GetCount()))
        fuzz::FuzzFail("the count does not match the paths read");
    if (s->GetPosition() > int64_t(size))
        fuzz::FuzzFail("read past the end");
    if (n < 0)
        return 0;
    bool empty = false;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        empty = empty || list.GetString(i).empty();
    if (empty)
        fuzz::FuzzFail("an empty path was read");
    auto out = New<TMemoryStream>();
    if (WriteFileList(*out, list) != n)
        fuzz::FuzzFail("the paths read do not all write back");
    if (out->GetSize() != s->GetPosition() ||
        !std::equal(out->Content().begin(), out->Content().end(), data))
        fuzz::FuzzFail("the list writes back to other bytes");
    return 0;
}
