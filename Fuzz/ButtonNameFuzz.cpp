// Fuzz target: "Button: " and "CustomBtn:" names from documents, rendered with a small loaded
// theme. Parsing never throws; a button is an image of the asked width or none (states outside
// 0..2, widths that make no bitmap); the producer's name keeps its colons.
#include "ButtonGenerator2.h"
#include "GeneratorFuzzSupport.h"
#include "qxStream.h"

using namespace kov;

namespace {

const char* kFuzzTheme =
    "[NormalState]\r\nLeftTop=pic.png,0,0,6,4\r\nTop=pic.png,6,0,18,4\r\n"
    "RightTop=pic.png,18,0,24,4\r\nRight=pic.png,18,4,24,12\r\nRightBottom=pic.png,18,12,24,16\r\n"
    "Bottom=pic.png,6,12,18,16\r\nLeftBottom=pic.png,0,12,6,16\r\nLeft=pic.png,0,4,6,12\r\n"
    "Center=pic.png,6,4,18,12\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TButtonProducerHost* host = [] {
        fuzz::StartFuzzing({ImagingModuleSteps()});
        InitButtonGenerator();
        auto* h = New<TButtonProducerHost>().Detach();
        static auto* accessor = New<fuzz::TFuzzAccessor>().Detach();
        h->LoadImage = [](const UnicodeString& name) {
            return accessor->GetImage(name.substr(name.rfind(u'\\') + 1));
        };
        TButtonProducer* p = h->GetProducer(u"theme");
        auto stream = New<TStringStream>(std::string(kFuzzTheme));
        p->LoadFromStream(stream.Get(), u"theme");
        return h;
    }();
    const UnicodeString text = fuzz::FuzzText(data, size);
    int32_t state = 0;
    UnicodeString custom;
    ParseCustomButtonName(u"CustomBtn:" + text, state, custom);
    const UnicodeString name = u"Button: " + text;
    const TButtonName n = ParseButtonName(name);
    if (MakeButtonName(n.State, n.Width, n.Hue, n.Saturation, n.Lightness, n.Producer).size() >
        name.size() + 64)
        fuzz::FuzzFail("a button name grew past its fields");
    // Widths beyond a few thousand pixels only cost time.
    if (n.Width > 4096)
        return 0;
    TRef<TImage> image = host->RenderByName(
        MakeButtonName(n.State, n.Width, n.Hue, n.Saturation, n.Lightness, u"theme"));
    // A button, or the error picture of a state without parts (named by its message).
    if (image && image->Params.FileName.rfind(u"Button: ", 0) == 0 &&
        image->Params.Width != n.Width)
        fuzz::FuzzFail("a button of another width");
    return 0;
}
