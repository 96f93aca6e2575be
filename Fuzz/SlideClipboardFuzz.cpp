// Transition slides pasted from fuzzed clipboard texts: "effsection", a line break and the
// fuzzed bytes (decoded tolerantly, as another program's text would be). A refused paste must
// leave the slide as it was; an accepted one keeps the slide's own name.
#include "BaseBackEnd.h"
#include "FuzzCommon.h"
#include "kovCustomEffectControls.h"
#include "qxByteString.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxTimer2.h"
#include <string>

using namespace kov;

namespace {

constexpr char kSlideText[] = "[effect_target]\ntime=300\nobject Pic:Image\n  x=1\nend\n";

// The clipboard's change timer never ticks here: no application loop runs.
class TSlideClipTimer : public TCustomTimer {
public:
    TSlideClipTimer() : TCustomTimer(1000) {}
    static TCustomTimer* Create() { return new TSlideClipTimer; }
};

std::string TextOf(TIniFile* doc)
{
    auto out = New<TMemoryStream>();
    doc->SaveToStream(out.Get(), false);
    return std::string(reinterpret_cast<const char*>(out->Content().data()), out->Content().size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    BaseBackEnd().CreateTimer = &TSlideClipTimer::Create;
    SetClipbrd(New<TProcessClipbrd>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    Clipbrd()->SetData(u"effsection\r\n" + bytes.ToUnicode());
    auto doc = New<TIniFile>();
    TRef<TMemoryStream> in = fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(kSlideText),
                                              sizeof kSlideText - 1);
    if (!doc->LoadFromStream(in.Get()))
        fuzz::FuzzFail("the slide does not load");
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"effect_target");
    const std::string before = TextOf(doc.Get());
    try {
        if (!PasteSlideFromClipboard(slide)) {
            if (TextOf(doc.Get()) != before)
                fuzz::FuzzFail("a refused paste changed the slide");
            return 0;
        }
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped the paste");
    }
    if (slide->GetName() != u"effect_target")
        fuzz::FuzzFail("the pasted slide lost its name");
    return 0;
}
