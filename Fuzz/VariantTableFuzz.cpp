// Variant blocks from fuzzed type texts (the list block reads the text as a list type too): the button block reads a type text and writes
// it back (what it writes must read back to the same text and name at most 25 cells), and a
// button table of a form of SDL's offscreen driver takes fuzzed sizes, digits and icon fields.
// Input: the type text, a line break, then the "used" digits, a line break and the icon fields;
// the first two bytes give the table's columns and rows.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectTypeHelpers.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxImage.h"
#include "qxByteString.h"
#include <cstdlib>
#include <string>

using namespace kov;

namespace {
TDrawFormServices* GForm = nullptr;
TRef<TImage> GStrip;

// Texts from files and other programs: what is no UTF-8 becomes U+FFFD.
UnicodeString Decode(const std::string& s)
{
    TByteString b;
    b.SetBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return b.ToUnicode();
}

std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find('\n', start)) != std::string::npos; start = at + 1)
        out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 400, 400});
    GStrip = GetDirectionStrip(1.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 16384)
        return 0;
    const int32_t cols = int8_t(data[0]), rows = int8_t(data[1]);
    const std::vector<std::string> parts =
        SplitLines(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    try {
        const UnicodeString type = Decode(parts[0]);
        auto block = New<TEffectButtonTypeHelper>(nullptr, nullptr);
        block->Load(type, {u"a", u"b"}, true);
        const UnicodeString written = block->GetTypeString();
        block->Load(written, {}, false);
        if (block->GetTypeString() != written)
            fuzz::FuzzFail("a written type text reads back different");
        if (block->Cols < 1 || block->Cols > 5 || block->Rows < 1 || block->Rows > 5)
            fuzz::FuzzFail("a table beyond 5 x 5");
        if (SplitVariantFields(block->GetItems(), u',').size() > 25)
            fuzz::FuzzFail("more variants than cells");
        IsValidButtonPreset(type);

        // The same text as a list type: every caption comes back without a separator.
        auto list = New<TEffectListTypeHelper>(nullptr, nullptr);
        list->Load(type, {u"a", u"", u"c"}, true);
        list->Load(type, {}, false);
        list->GetTypeString();
        if (list->Variants.size() != 3 || SplitVariantFields(list->GetItems(), u',').size() != 3)
            fuzz::FuzzFail("the list block lost or made variants");
        list->Select(1);
        list->Rename(type);
        if (list->Variants[1].Caption.find_first_of(u"|;:,") != UnicodeString::npos)
            fuzz::FuzzFail("a renamed caption keeps a separator");

        TFrameButtonTable* table = CreateButtonTable(GForm->RootControl->CreateChildFrame(), u"t");
        const UnicodeString used = parts.size() > 1 ? Decode(parts[1]) : UnicodeString();
        const UnicodeString icons = parts.size() > 2 ? Decode(parts[2]) : UnicodeString();
        SetupButtonTableCells(table, cols, rows, GStrip.Get(), used, icons);
        if (table->Columns > kMaxVariantTableSide || table->Rows > kMaxVariantTableSide)
            fuzz::FuzzFail("a table beyond its largest side");
        ButtonTableMouseHelperOf(table);
        Free(table);
    } catch (const std::exception& e) {
        fuzz::FuzzFail((std::string("an exception escaped the variant table: ") + e.what()).c_str());
    }
    return 0;
}
