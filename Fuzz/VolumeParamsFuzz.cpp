// Fuzz target: a clip's volume-envelope text as the envelope editor and the player's mixer
// read it. The bytes are the text (the system's UTF-8). Both must read the same number of
// pairs, and every pair the editor writes back must read again.
#include "FuzzCommon.h"
#include "qxCompositeClasses.h"
#include "qxGraphPointList.h"
#include "qxUTF8.h"
#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    UnicodeString text;
    try {
        text = UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const TCommonException&) {
        return 0;  // not text
    }
    auto list = New<TGraphPointList>();
    const int32_t read = ReadVolumeParams(list.Get(), text);
    auto item = New<TCompositeItem>();
    item->Duration = INT32_MAX;
    ImportVolumeText(item.Get(), text, 0);
    const int32_t mixed =
        item->Volumes->Count() > 0 ? int32_t(item->Volumes->Get(0)->Points.size()) : 0;
    if (mixed != read)
        fuzz::FuzzFail("the mixer reads another number of points than the editor");
    list->Sort();
    const UnicodeString written = WriteVolumeParams(list.Get());
    // Every pair written reads back (the writer's drops compare with the list's previous
    // point, so writing again may drop more: no fixed point is asked for).
    auto back = New<TGraphPointList>();
    const int32_t pairs =
        written.empty() ? 0 : int32_t(std::count(written.begin(), written.end(), u',')) + 1;
    if (ReadVolumeParams(back.Get(), written) != pairs)
        fuzz::FuzzFail("a written envelope does not read back whole");
    return 0;
}
