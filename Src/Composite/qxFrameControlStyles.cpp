// qxFrameControlStyles - control style sets over the style store.
#include "qxFrameControlStyles.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxImage.h"
#include <atomic>

namespace kov {

namespace {

TFColor Bytes3(TColor32 c)
{
    // The lowest byte comes first and the top byte is dropped: 0xFF112233 gives {0x33, 0x22,
    // 0x11}.
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

}  // namespace

TColorStyles::TColorStyles(TStylesStore* store, float scale) : Store(store)
{
    Init(scale);
}

void TColorStyles::Init(float scale)
{
    DefState = Store->GetItemState(u"default", u"def", scale);
    TxtState = Store->GetItemState(u"txt", u"def", scale);
    SelState = Store->GetItemState(u"txt", u"sel", scale);
    InfoState = Store->GetItemState(u"default", u"info", scale);
    DefFont = DefState->Font;
    TxtFont = TxtState->Font;
    SelFont = SelState->Font;
    // Both start as copies of the default font, so the colour changes at the end of Init leave
    // DefFont as it is.
    DlgHiliteFont = HiliteFont = DefState->Font;
    DefFone = DefState->Fone;
    TxtFone = TxtState->Fone;
    SelFone = SelState->Fone;
    InfoFone = InfoState->Fone;
    DefFrameColor = DefState->FrameColor;
    TxtFrameColor = TxtState->FrameColor;
    SelFrameColor = SelState->FrameColor;
    DlgFone = Store->GetItemState(u"default", u"dlg", scale)->Fone;
    if (Store->IsDark) {
        ShadeColor = Store->RampColor(-0.2);
        SelShadeColor = Store->RampColor(0.5);
    } else {
        ShadeColor = Store->RampColor(0.2);
        SelShadeColor = BlendColor32(SelFone, DefFone, 96);
    }
    Light3D = Store->ReadColor(u"3DLight", DefFrameColor);
    HiLight3D = Store->ReadColor(u"3DHiLight", DefFrameColor);
    Shadow3D = Store->ReadColor(u"3DShadow", DefFrameColor);
    DkShadow3D = Store->ReadColor(u"3DDkShadow", DefFrameColor);
    const TFColor hilite = BlendColor3(Bytes3(SelFone), Bytes3(DefFrameColor), 96);
    DlgHiliteFont.Colors.Color = hilite;
    DlgHiliteFont.Colors.Color2 = Bytes3(DlgFone);
    HiliteFont.Colors.Color = hilite;
}

namespace {
// Incremented before it is read, so the first style set gets 1.
std::atomic<uint64_t> GStylesSerial{0};
}  // namespace

// The base constructor runs Init with scale 0, before ScaleX has its value. The Init below repeats
// the work and replaces the states, fonts and colours with those for the real scale: 120 pixels
// per inch give 120 / 96 = 1.25.
TControlStyles::TControlStyles(TStylesStore* store, float pixelsPerInchX, float pixelsPerInchY)
    : TColorStyles(store, 0), Serial(++GStylesSerial)
{
    ScaleX = double(pixelsPerInchX) * (1.0 / 96.0);
    ScaleY = double(pixelsPerInchY) * (1.0 / 96.0);
    Init(float(ScaleX));
}

void TControlStyles::Dispose()
{
    FDotPattern.Reset();
    TColorStyles::Dispose();
}

TStyleItem* TControlStyles::FindStyle(const UnicodeString& name)
{
    return Store->FindStyle(name);
}

bool TControlStyles::IsDark() const
{
    return Store->IsDark;
}

TImage* TControlStyles::GetDotPattern()
{
    // Built on the first call and then held by FDotPattern until Dispose. Callers get a plain
    // pointer and must not use it beyond that hold.
    if (!FDotPattern) {
        auto b = New<TDirectBitmap>(32, 32, A8R8G8B8);
        // Clears to alpha 0 first, so the pixels the loop skips stay transparent. Row 0 fills
        // columns 0, 2 up to 30, row 1 fills 1, 3 up to 31.
        b->FillRect({0, 0, 32, 32}, 0);
        const TColor32 c = Store->RampColor(1.0);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = (y & 1); x < 32; x += 2)
                b->FillRect({x, y, x + 1, y + 1}, c);
        FDotPattern = CreateImageFromBitmap(b.Get(), true, u"");
    }
    return FDotPattern.Get();
}

}  // namespace kov
