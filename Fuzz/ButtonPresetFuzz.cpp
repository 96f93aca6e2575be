// Fuzz target: a custom button's preset text ("CustomBtn:" names) loaded and drawn. The bytes
// are the text (the system's UTF-8); the first byte picks the state drawn, any value. Deep
// JSON, odd colours and hostile numbers must draw something or nothing, never crash.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "qxButtonGenerator.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1 || size > 1 << 14)
        return 0;
    UnicodeString text;
    try {
        text = UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const TCommonException&) {
        return 0;  // not text
    }
    auto g = New<TButtonGenerator>();
    g->LoadFromText(text);
    const int32_t state = int32_t(int8_t(data[0]));
    TRect r;
    g->GetContentRect(r, state);
    if (r.Left < 0 || r.Left > r.Right || r.Top > r.Bottom)
        fuzz::FuzzFail("content rectangle outside the image");
    if (!g->RenderState(state))
        fuzz::FuzzFail("no image for a state");
    auto again = New<TButtonGenerator>();
    again->LoadFromText(g->SaveToText());
    if (again->SaveToText() != g->SaveToText())
        fuzz::FuzzFail("a written preset reads back otherwise");
    return 0;
}
