// Style files: the bytes are loaded as "styles.txt" for both themes, then every section's
// states are asked at two scales and drawn, every icon drawn at two sizes and turns, and every
// colour name resolved. A hostile file must load and draw: nothing may raise or recurse.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "qxControlStyles.h"
#include "qxImage.h"
#include "qxIni.h"

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char16_t* colors : {u"lightcolors", u"darkcolors"}) {
        auto stream = fuzz::FuzzStream(data, size);
        auto store = New<TStylesStore>(stream.Get(), colors);
        TIniFile* ini = store->Ini();
        for (int32_t i = 0; i < ini->Count() && i < 64; ++i) {
            auto* section = dynamic_cast<TIniSection*>(ini->Items(i));
            if (!section)
                continue;
            const UnicodeString name = section->GetName();
            for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o)) {
                for (float scale : {1.0f, 1.5f}) {
                    TStyleState* st = store->GetItemState(name, o->GetName(), scale);
                    if (auto v = st->GetView(19, 11))
                        v->GetImage();
                }
                if (name == u"icons") {
                    store->DrawIcon(o->GetName(), 16, 16, 0xFF000000, 90);
                    store->DrawIcon(o->GetName(), 1, 40, 0xFF000000, 0);
                }
            }
            for (int32_t k = 0; k < section->Count() && k < 64; ++k)
                store->ReadColor(section->Items(k)->GetName(), 0);
        }
    }
    return 0;
}
