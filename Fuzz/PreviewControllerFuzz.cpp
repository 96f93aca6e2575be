// Fuzz target: the embedded preview's controller fed fuzzed source positions and drag flags,
// viewer reports, engine lengths, slider moves, clicks, refused updates and area sizes against
// a fake viewer. It never crashes, never seeks past a length the engine reported except to the
// length itself, keeps the slider within 0..1 and shows the empty texts without a length.
#include "FuzzCommon.h"
#include "KovPreviewController.h"
#include "KovPreviewSources.h"
#include "qxIni.h"
#include <cstdint>

namespace {

// Stands in for the viewer behind the controller. It plays nothing: it keeps the engine, pause and
// length state the controller asks about, and fails the run on a seek or an open that breaks the
// rules.
class TPcfViewer final : public kov::TPreviewViewerLink {
public:
    bool HasEngine() const override { return Engine; }
    // Without an engine the answer is paused, whatever Paused holds.
    bool IsPaused() const override { return !Engine || Paused; }
    void SetPaused(bool paused) override
    {
        if (Engine)
            Paused = paused;
    }
    int32_t EngineLength() const override { return Length; }
    void Seek(int32_t ms, bool paused) override
    {
        // A length of zero or less sets no bound, and a seek to exactly Length passes.
        if (Length > 0 && ms > Length)
            kov::fuzz::FuzzFail("a seek past the engine's length");
        SetPaused(paused);
    }
    void Open(kov::TRef<kov::TIniFile> ini, int32_t, const kov::TShowTimes*) override
    {
        if (!ini)
            kov::fuzz::FuzzFail("an empty show opened");
        // Nothing sets this back, so the engine stays for the rest of the input.
        Engine = true;
    }
    bool Engine = false;
    bool Paused = true;
    int32_t Length = 0;
};

// Length alone decides both whether there is content and whether CreateShowIni gives a document,
// so the two answers agree.
class TPcfSource final : public kov::TKovPreviewSource {
public:
    bool HasContent() const override { return Length > 0; }
    int32_t GetDuration() const override { return Length; }
    kov::TRef<kov::TIniFile> CreateShowIni() const override
    {
        return Length > 0 ? kov::New<kov::TIniFile>() : kov::TRef<kov::TIniFile>();
    }
    int32_t Length = 0;
};

// Reads up to four bytes, high byte first, and moves p past them. A short tail still gives a
// number: 01 02 at the end gives 258, and no bytes give 0.
int32_t PcfInt(const uint8_t*& p, const uint8_t* end)
{
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i)
        v = v << 8 | *p++;
    return int32_t(v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 12)
        return 0;
    TPcfViewer viewer;
    bool may = true;
    {
        // The inner block destroys the controller before viewer and may, which it refers to.
        TKovPreviewController control(&viewer);
        auto source = New<TPcfSource>();
        TPcfSource* src = source.Get();
        control.SetSources(source, New<TFilePreview>());
        control.SetArea(320, 240, 38);
        control.MayUpdate = [&] { return may; };
        const uint8_t* p = data;
        const uint8_t* end = data + size;
        while (p < end) {
            const uint8_t op = *p++;
            const int32_t v = PcfInt(p, end);
            // The remainder picks the call and bit 0x10 is its flag: 2 and 16 both move the
            // slider, but only 16 sets the flag.
            switch (op % 14) {
            case 0: src->SetPosition(v, (op & 0x10) != 0, 0); break;
            case 1: control.ViewerPosition(v); break;
            case 2: control.SliderChanged(double(v) / 65536.0, (op & 0x10) != 0); break;
            case 3: viewer.Length = v; break;
            case 4: control.PlayClicked(); break;
            case 5: control.GoToStart(); break;
            case 6: control.ReturnToPlayStart(); break;
            case 7: may = (op & 0x10) != 0; break;
            case 8: control.QueueRefresh(); control.RunQueuedRefresh(); break;
            case 9:
                // The new length is stored first, so that a handler asking for the duration gets
                // it.
                src->Length = v;
                if (src->OnChange)
                    src->OnChange(src, 0, nullptr);
                break;
            // For example, 0x260F0140 gives 320, 240 and 38.
            case 10: control.SetArea(v & 0xFFF, (v >> 12) & 0xFFF, (v >> 24) & 0x7F); break;
            case 11: control.SetPaused((op & 0x10) != 0); break;
            case 12: control.ShowProject(); break;
            case 13: control.OpenFile(u""); break;
            }
            const TPreviewBarState& bar = control.Bar;
            // Written as a negated range so that NaN fails too.
            if (!(bar.Slider >= 0 && bar.Slider <= 1))
                fuzz::FuzzFail("the slider left 0..1");
            if (control.Duration() <= 0 && (bar.ControlsEnabled || bar.LengthText != u"00:00"))
                fuzz::FuzzFail("a bar without a length is not empty");
        }
    }
    return 0;
}
