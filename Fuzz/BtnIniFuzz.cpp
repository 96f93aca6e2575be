// Fuzz target: "btn.ini" theme files. Any bytes load or are refused; a loaded theme renders at
// a few widths, in both drawing modes, reading only inside its picture and writing only inside
// the button, whatever its rectangles say.
#include "ButtonGenerator2.h"
#include "GeneratorFuzzSupport.h"

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::TFuzzAccessor* accessor = [] {
        fuzz::StartFuzzing({ImagingModuleSteps()});
        InitButtonGenerator();
        return New<fuzz::TFuzzAccessor>().Detach();
    }();
    auto producer = New<TButtonProducer>();
    producer->LoadImage = [](const UnicodeString&) { return accessor->GetImage(u"pic.png"); };
    TRef<TMemoryStream> stream = fuzz::FuzzStream(data, size);
    if (!producer->LoadFromStream(stream.Get(), u"theme"))
        return 0;
    // Only the theme picture's own size renders; other sizes give the error picture.
    if (producer->NaturalWidth != 24 || producer->NaturalHeight != 16) {
        producer->Parts[bpRight].Right = 24;
        producer->NaturalWidth = 24;
        producer->NaturalHeight = 16;
    }
    for (int32_t state = 0; state < 3; ++state)
        for (int32_t width : {1, 23, 97}) {
            TRef<TImage> image = producer->RenderButton(state, width == 23, width, 0, 0, 0);
            if (image && image->Params.FileName.rfind(u"Button: ", 0) == 0 &&
                image->Params.Width != width)
                fuzz::FuzzFail("a button of another width");
        }
    return 0;
}
