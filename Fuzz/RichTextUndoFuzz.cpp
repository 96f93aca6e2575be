// Fuzz target: editing sequences on a small rich-text store, as the editor makes them from keys,
// characters and mouse clicks (caret moves and selections, typing, paragraph and line breaks,
// Backspace and Delete runs, restyling, formatted copy and paste, undo and redo). Afterwards
// undoing every step must give back the store's first JSON, and the JSON must load again.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "RichTextStore.h"
#include "RichTextUndoUtils.h"
#include "TextStartup.h"
#include "qxJSON.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the modules start, because fontconfig reads this variable when it first loads its
    // configuration.
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::TextModuleSteps()});
    return 0;
}

namespace {

using namespace kov;
using namespace kov::RichTextStore;

std::string Saved(TTextStore* store)
{
    // Saved without metrics, so the comparison at the end is about content: the Layout call made
    // after the edits cannot make the two texts differ.
    TRef<TJSONObject> tree = store->SaveToJSON(false);
    std::string s;
    JSONToString(s, tree.Get());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    auto store = New<TTextStore>();
    store->StyleFactory->SetFont("Arial", 12, 0);
    store->InsertText(u"ab cd\ref");
    store->SetSelection({0, 0}, {0, 0});
    const std::string first = Saved(store.Get());
    auto undo = New<TRichTextUndoHelper>();
    // Attached only after the starting text is in and its JSON is taken, so the recorded steps
    // reach back exactly to first and no further.
    store->Listener = undo.Get();
    TRef<TFormatedText> clip;
    size_t i = 0;
    // Gives 0 once the input is used up, so an operation cut off before its operands still runs.
    const auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        // Clamping a position far past the end gives the end of the text, so n is the last valid
        // index. Taking a byte modulo n + 1 then lands in 0..n, and the divisor stays at least 1
        // when the text is empty.
        const int32_t n = store->IndexFromPosition(store->ClampPosition({INT32_MAX, INT32_MAX}));
        switch (op % 12) {
        case 0:  // a click
            store->MoveCaret(store->PositionFromIndex(next() % (n + 1)), false);
            break;
        case 1:  // a drag
            store->MoveCaret(store->PositionFromIndex(next() % (n + 1)), true);
            break;
        case 2: {  // a character
            const uint8_t c = next();
            // Control bytes become letters, so a typed character is never a break: 13 gives 'n'
            // (13 % 26 = 13), 27 gives 'b'. Other bytes are used as the UTF-16 unit of the same
            // value.
            store->InsertText(UnicodeString(1, c < 32 ? char16_t(u'a' + c % 26) : char16_t(c)));
            break;
        }
        case 3: store->InsertText(u"\r"); break;
        case 4: store->InsertText(u"\u2028"); break;
        case 5:
        case 6: {  // Backspace, Delete
            const bool back = op % 12 == 5;
            // With nothing selected, the one unit before or after the caret is selected and
            // replaced by empty text. At the start Backspace has nothing to take, at the end
            // Delete has nothing, and the index would leave 0..n.
            if (!store->HasSelection()) {
                const int32_t at = store->IndexFromPosition(store->Caret);
                if ((back && at == 0) || (!back && at >= n))
                    break;
                store->SetSelection(store->PositionFromIndex(back ? at - 1 : at + 1),
                                    store->PositionFromIndex(at));
                store->InsertText(UnicodeString());
                // Must follow the InsertText, as it marks the step that edit has just recorded.
                undo->MarkLastStep(back ? 1 : 2);
            } else {
                store->InsertText(UnicodeString());
            }
            break;
        }
        case 7: {  // a style change from the tool row
            // One byte feeds three settings: 45 gives style bit 1 switched on, size 9 (4 + 45 %
            // 40) and colour 45 * 0x010203. Sizes stay within 4..43.
            const uint8_t v = next();
            store->StyleFactory->SetFontStyleBit(v & 3, (v & 4) != 0);
            store->StyleFactory->SetFontSize(float(4 + v % 40));
            store->StyleFactory->SetColor(int32_t(v) * 0x010203);
            undo->Restyle(store.Get(), uint32_t(next()));
            break;
        }
        case 8: clip = undo->CopySelection(store.Get()); break;
        case 9:
            if (clip)
                undo->PasteFormatted(store.Get(), clip.Get());
            break;
        case 10: undo->UndoStep(false); break;
        case 11: undo->UndoStep(true); break;
        }
    }
    store->Layout(300);
    // Loaded into a separate store, so the edited one keeps its text and its undo steps for the
    // unwinding below.
    TRef<TJSONItem> again = ParseJSONString(Saved(store.Get()));
    auto copy = New<TTextStore>();
    if (!again || !copy->LoadFromJSON(again.Get(), false))
        fuzz::FuzzFail("the edited text does not load again");
    while (undo->UndoStep(false)) {
    }
    const std::string undone = Saved(store.Get());
    // undo is declared after store and so is released first; with Listener cleared, the store does
    // not refer to it during its own teardown.
    store->Listener = nullptr;
    if (undone != first) {
        std::fprintf(stderr, "%s\n%s\n", first.c_str(), undone.c_str());
        fuzz::FuzzFail("undoing every step does not give back the first text");
    }
    return 0;
}
