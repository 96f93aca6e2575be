// Fuzz target: RTF as other programs put it on the clipboard, read into a small store whose
// edits an undo helper records. The store must save JSON that loads again, and undoing every
// step must give back the store's first JSON. The first byte picks where in the store the
// paste goes and whether it replaces a selection.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "RichTextStore.h"
#include "RichTextUndoUtils.h"
#include "RtfParser.h"
#include "TextStartup.h"
#include "qxJSON.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::TextModuleSteps()});
    return 0;
}

namespace {

using namespace kov;
using namespace kov::RichTextStore;

std::string Saved(TTextStore* store)
{
    TRef<TJSONObject> tree = store->SaveToJSON(false);
    std::string s;
    JSONToString(s, tree.Get());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 262144)
        return 0;
    auto store = New<TTextStore>();
    store->InsertText(u"one two\rthree");
    const int32_t n = store->IndexFromPosition(store->SelectionEnd()) + 1;
    const TTextPosition at = store->PositionFromIndex(data[0] % n);
    const TTextPosition to = store->PositionFromIndex((data[0] >> 4) % n);
    store->SetSelection(at, (data[0] & 8) ? to : at);
    const std::string first = Saved(store.Get());

    auto undo = New<TRichTextUndoHelper>();
    store->Listener = undo.Get();
    auto parser = New<TRtfParser>(store.Get());
    parser->SetText(std::span<const uint8_t>(data + 1, size - 1));
    parser->Parse(false);
    store->Layout(500);
    const std::string pasted = Saved(store.Get());
    TRef<TJSONItem> again = ParseJSONString(pasted);
    auto copy = New<TTextStore>();
    if (!again || !copy->LoadFromJSON(again.Get(), false))
        fuzz::FuzzFail("the pasted text does not load again");
    while (undo->UndoStep(false)) {
    }
    const std::string undone = Saved(store.Get());
    store->Listener = nullptr;
    if (undone != first) {
        std::fprintf(stderr, "%s\n%s\n", first.c_str(), undone.c_str());
        fuzz::FuzzFail("undoing the paste does not give back the first text");
    }
    return 0;
}
