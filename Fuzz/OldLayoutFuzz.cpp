// Fuzz target: project files of older layouts. The raw bytes go through the version probe and
// the factory; then the first byte picks a layout from 1 to 33 and the rest of the input is
// the text after that layout's "MinorVersion", converted through the whole ladder, saved and
// loaded again. A conversion ends with a current document or a clear error; a crash, hang,
// sanitizer report or a saved document that does not load back as layout 34 is a finding.
#include "FuzzCommon.h"
#include "KovProjectConverter1.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include <cstdint>
#include <string>

namespace {

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    // The probe over the raw bytes: it must leave the stream where it found it.
    {
        auto raw = fuzz::FuzzStream(data, size);
        bool found = false;
        (void)ReadMainMinorVersion(*raw, found);
        fuzz::FuzzCheckUnmoved(*raw, "the probe moved the stream");
        try {
            TRef<TKovConverter> c = Converter1Factory(raw.Get(), u"/fuzz-nowhere/Raw.kov", {});
            fuzz::FuzzCheckUnmoved(*raw, "the factory moved the stream");
        } catch (const EProjectLayoutError&) {
        }
    }
    if (size == 0)
        return;
    const int layout = 1 + data[0] % 33;
    std::string text = "[main]\r\nMinorVersion=" + std::to_string(layout) + "\r\n";
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    auto stream = fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    TRef<TIniFile> doc;
    try {
        TRef<TKovConverter> conv =
            RunConverterChain(stream.Get(), 1204, u"/fuzz-nowhere/Old.kov", {});
        if (!conv)
            return;  // the text states another layout first (a second "main" wins nothing)
        // A later "MinorVersion" may state a layout of a newer program: such a file passes
        // unchanged, by design.
        if (dynamic_cast<TNewerVersionConverter*>(conv.Get()))
            return;
        doc = LoadConvertedProject(conv.Get());
    } catch (const EOldLayoutError&) {
        return;
    } catch (const EProjectLayoutError&) {
        return;
    }
    if (!doc)
        return;  // text the INI engine refuses (nesting too deep)
    auto saved = New<TMemoryStream>();
    if (!doc->SaveToStream(saved.Get(), true))
        fuzz::FuzzFail("a converted document does not save");
    saved->SetPosition(0);
    auto again = New<TIniFile>();
    if (!again->LoadFromStream(saved.Get()))
        fuzz::FuzzFail("a converted document does not load back");
    if (again->ReadInteger(u"main", u"MinorVersion", 0) != 34)
        fuzz::FuzzFail("a converted document does not state the current layout");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    kov::StartOldLayoutConverter();
    // Nothing outside the input: no files measured, texts estimated from their sizes.
    kov::TOldLayoutServices& s = kov::OldLayoutServices();
    s.ImageSize = [](const kov::UnicodeString&, int32_t&, int32_t&) { return false; };
    s.MediaDuration = [](const kov::UnicodeString&) { return 0; };
    s.PrimaryScreenSize = [] { return kov::TSize{1920, 1080}; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
