// Fuzz target: rich-text JSON as a project stores it. The first four bytes pick the layout
// width (any 32-bit value, hostile ones included) and whether the stored size is applied; the
// rest is the JSON text. A loaded store is laid out, hit-tested, saved with and without
// metrics; once saved and read back, the text must save again unchanged.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "RichTextStore.h"
#include "TextStartup.h"
#include "qxJSON.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::TextModuleSteps()});
    return 0;
}

namespace {

using namespace kov;
using namespace kov::RichTextStore;

std::string Saved(TTextStore* store, bool withSize)
{
    TRef<TJSONObject> tree = store->SaveToJSON(withSize);
    std::string s;
    JSONToString(s, tree.Get());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return 0;
    int32_t width = 0;
    std::memcpy(&width, data, 4);
    const bool applySize = (width & 1) != 0;
    const std::string_view json(reinterpret_cast<const char*>(data + 4), size - 4);
    TRef<TJSONItem> tree = ParseJSONString(json);
    auto store = New<TTextStore>();
    if (!store->LoadFromJSON(tree.Get(), applySize))
        return 0;
    const int32_t height = store->Layout(width);
    int32_t x = 0, y = 0;
    store->CaretPoint(store->Caret, x, y);
    const TTextPosition hit = store->PositionFromPoint(width / 2, height / 2);
    if (store->ClampPosition(hit).Block != hit.Block)
        fuzz::FuzzFail("a hit test gave a position outside the text");
    store->WordLeft(store->Caret);
    store->WordRight(TTextPosition{});
    Saved(store.Get(), false);
    // A store that never measured writes the metrics it fell back on; once written and read,
    // the text is settled: another round writes it again unchanged.
    std::string text = Saved(store.Get(), true);
    std::string previous;
    for (int round = 0; round < 2; ++round) {
        TRef<TJSONItem> again = ParseJSONString(text);
        auto copy = New<TTextStore>();
        if (!again || !copy->LoadFromJSON(again.Get(), false))
            fuzz::FuzzFail("the saved text does not load");
        copy->Layout(width);
        previous = std::move(text);
        text = Saved(copy.Get(), true);
    }
    if (text != previous) {
        std::fprintf(stderr, "%s\n%s\n", previous.c_str(), text.c_str());
        fuzz::FuzzFail("the saved text does not save back the same");
    }
    return 0;
}
