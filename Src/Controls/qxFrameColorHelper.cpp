// qxFrameColorHelper - the recent colours of the colour dialog, kept in the program settings.
#include "qxFrameColorHelper.h"
#include "qxColorProfile.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxStyledControls.h"
#include "qxIni.h"
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>

namespace kov {
namespace {

const UnicodeString kColorKeyPrefix = u"Color";
const UnicodeString kColorCountKey = u"Count";

TRef<TColorCache> GRecentColors;

}  // namespace

TColorCache::TColorCache() : FOwnStore(TRef<TIniList>::Adopt(new TIniList))
{
    FStore = FOwnStore.Get();
}

void TColorCache::Dispose()
{
    FStore = nullptr;
    FOwnStore = {};
    TRefObject::Dispose();
}

void TColorCache::Bind(TIniList* section)
{
    FOwnStore = {};
    FStore = section;
    if (!section)
        return;
    // A damaged settings file must not make the list huge or negative.
    const int32_t count = int32_t(std::clamp<int64_t>(
        TIniItem::GetInt64(TIniList::FindKey(section, kColorCountKey), 0), 0, kMaxColors));
    FColors.assign(count, 0);
    for (int32_t i = 0; i < count; ++i)
        FColors[i] = TColor32(TIniItem::GetInt64(section->FindKeyNumbered(kColorKeyPrefix, i), 0));
}

const TColor32 kBasicColors[48] = {
    0xFFFF8080, 0xFFFFFF80, 0xFF80FF80, 0xFF00FF80, 0xFF80FFFF, 0xFF0080FF, 0xFFFF80C0, 0xFFFF80FF,
    0xFFFF0000, 0xFFFFFF00, 0xFF80FF00, 0xFF00FF40, 0xFF00FFFF, 0xFF0080C0, 0xFF8080C0, 0xFFFF00FF,
    0xFF804040, 0xFFFF8040, 0xFF00FF00, 0xFF008080, 0xFF004080, 0xFF8080FF, 0xFF800040, 0xFFFF0080,
    0xFF800000, 0xFFFF8000, 0xFF008000, 0xFF008040, 0xFF0000FF, 0xFF0000A0, 0xFF800080, 0xFF8000FF,
    0xFF400000, 0xFF804000, 0xFF004000, 0xFF004040, 0xFF000080, 0xFF000040, 0xFF400040, 0xFF400080,
    0xFF000000, 0xFF808000, 0xFF808040, 0xFF808080, 0xFF408080, 0xFFC0C0C0, 0xFF400040, 0xFFFFFFFF,
};

TRect ColorSwatchRect(int32_t buttonWidth, int32_t buttonHeight, double scale)
{
    const int32_t inset = int32_t(10 * scale);
    const int32_t w = std::max(buttonWidth - inset, 0), h = std::max(buttonHeight - inset, 0);
    const int32_t x = (buttonWidth - w) / 2, y = (buttonHeight - h) / 2;
    return {x, y, x + w, y + h};
}

TRef<TImage> MakeColorSwatchImage(int32_t width, int32_t height, TColor32 color, bool undefined,
                                  bool allowAlpha)
{
    if (width < 1 || height < 1)
        return {};
    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    const bool checker = !undefined && allowAlpha && (color >> 24) < 255;
    const TColor32 plain = undefined ? SetColor32Alpha(color, 0) : SetColor32Alpha(color, 255);
    TColor32 cells[2] = {0xFFFFFFFFu, 0xFFCCCCCCu};
    if (checker)
        for (TColor32& c : cells)
            BlendColor32Over(c, color);
    for (int32_t y = 0; y < height; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < width; ++x) {
            TColor32 c = plain;
            if (checker)
                c = cells[((x / 6) & 1) != ((y / 6) & 1)];
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                c = 0x40000000u;
            row[x] = Color32ToColorA(c);
        }
    }
    return ImageFromBitmap(b.Get(), true, u"");
}

TColor32 TColorCache::GetColor(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FColors[index] : 0;
}

void TColorCache::SetColor(int32_t index, TColor32 color)
{
    if (index < 0 || index >= GetCount())
        return;
    FColors[index] = color;
    if (FStore)
        FStore->ForceKeyNumbered(kColorKeyPrefix, index)->SetInt64(int64_t(color));
}

void TColorCache::SetCount(int32_t n)
{
    n = std::max(n, 0);
    while (GetCount() > n) {
        FColors.pop_back();
        if (!FStore)
            continue;
        if (TIniItem* key = FStore->FindKeyNumbered(kColorKeyPrefix, GetCount()); key && key->Detach())
            Free(key);
    }
    if (FStore) {
        TIniList::ForceKey(FStore, kColorCountKey)->SetInteger(n);
        for (int32_t i = GetCount(); i < n; ++i)
            FStore->ForceKeyNumbered(kColorKeyPrefix, i)->SetInt64(0);
    }
    FColors.resize(n, 0);
}

int32_t TColorCache::Append()
{
    const int32_t was = GetCount();
    SetCount(was + 1);
    return was;
}

bool TColorCache::Add(TColor32 color)
{
    int32_t pos = -1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (SameColor32(FColors[i], color, false)) {
            pos = i;
            break;
        }
    const bool isNew = pos < 0;
    if (isNew)
        pos = GetCount() < kMaxColors ? Append() : GetCount() - 1;
    for (int32_t i = pos; i > 0; --i)
        SetColor(i, FColors[i - 1]);
    SetColor(0, color);
    return isNew;
}

TColor32 MapColorToDisplay(TColor32 color)
{
    if (!DisplayHasOwnProfile())
        return color;
    const TFColor c = TColorProfile::ConvertColor(nullptr, Color32ToColor3(color));
    return Color3ToColor32(c, uint8_t(color >> 24));
}

bool DisplayHasOwnProfile()
{
    TRef<TColorProfile> p = GetDisplayColorProfile();
    return p && p.Get() != SRGBProfile;
}

// --- TColorDlgHelper -------------------------------------------------------------------------

TColorDlgHelper::TColorDlgHelper(TDrawFrame* frame, TFrameControl* button)
    : TFrameControl(frame), Button(button)
{
    if (Button) {
        Button->GetEvents()->Add(fcClick, this);
        Button->GetEvents()->Add(fcResize, this);
    }
    Layout();
}

void TColorDlgHelper::Dispose()
{
    Swatch = {};
    TFrameControl::Dispose();
}

void TColorDlgHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Button && Button) {
        if (code == fcResize)
            Layout();
        else if (code == fcClick)
            RunDialog();
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TColorDlgHelper::Paint(TDrawSurfaceEx* surface)
{
    if (Swatch)
        surface->DrawImageAt(Swatch.Get(), {0, 0, Width(), Height()}, 0, 0);
}

void TColorDlgHelper::Resize()
{
    TFrameControl::Resize();
    RebuildSwatch();
}

void TColorDlgHelper::Layout()
{
    if (!Button)
        return;
    const TRect r = ColorSwatchRect(Button->Width(), Button->Height(),
                                    ControlStylesOf(Button)->ScaleX);
    SetBoundsRect(r);
}

void TColorDlgHelper::RebuildSwatch()
{
    if (Width() < 1 || Height() < 1) {
        Swatch = {};
        return;
    }
    Swatch = MakeColorSwatchImage(Width(), Height(), MapColorToDisplay(FColor), Undefined,
                                  AllowAlpha);
    Invalidate();
}

TColor32 TColorDlgHelper::GetColor() const
{
    if (Undefined)
        return UndefinedColor;
    return AllowAlpha ? FColor : SetColor32Alpha(FColor, 255);
}

void TColorDlgHelper::SetColor(TColor32 color)
{
    FColor = AllowAlpha ? color : SetColor32Alpha(color, 255);
    Undefined = false;
    RebuildSwatch();
    if (Button)
        Button->Invalidate();
}

void TColorDlgHelper::SetUndefined(bool value)
{
    Undefined = value;
    if (value)
        RebuildSwatch();
}

void TColorDlgHelper::Preview(TFrameControl* sender)
{
    TColor32 color = 0;
    if (!ColorOfDialogPanel(sender, color))
        return;
    SetColor(color);
    FireEvent(fcChange, nullptr);
    if (TFormServices* f = FormServicesOf(this))
        f->FlushUpdates();
}

void TColorDlgHelper::RunDialog()
{
    TFormServices* form = OnGetForm ? OnGetForm() : nullptr;
    if (!form)
        form = FormServicesOf(Button ? Button : this);
    if (!form)
        return;
    FForm = form;
    const bool wasUndefined = Undefined;
    const TColor32 start = GetColor();
    TColor32 color = start;
    TColorDialogChange onChange;
    if (LivePreview)
        onChange = [this](TFrameControl* sender) { Preview(sender); };
    DialogState = 1;
    TRef<TColorDlgHelper> keep = TRef<TColorDlgHelper>::Share(this);
    const bool ok = ExecuteColorDialog(form, color, AllowAlpha, onChange);
    if (ok || LivePreview) {
        if (ok) {
            DialogState = 2;
            SetColor(color);
        } else {
            SetColor(start);
            DialogState = 3;
            if (wasUndefined)
                SetUndefined(true);
        }
        if (Button)
            Button->FireEvent(fcChange, this);
        FireEvent(fcChange, nullptr);
    }
    FForm = nullptr;
    DialogState = 0;
}

TColorDlgHelper* ColorDlgHelperOf(TFrameControl* button)
{
    for (int32_t i = 0; i < button->ChildCount(); ++i)
        if (auto* h = dynamic_cast<TColorDlgHelper*>(button->GetChild(i)))
            return h;
    return HandToParent(new TColorDlgHelper(button->CreateChildFrame(), button), u"");
}

// Until the dialog's content exists.
bool ColorOfDialogPanel(TFrameControl*, TColor32&) { return false; }
bool ExecuteColorDialog(TRefObject*, TColor32&, bool, const TColorDialogChange&) { return false; }

TColorCache* RecentColors()
{
    if (!GRecentColors)
        GRecentColors = TRef<TColorCache>::Adopt(new TColorCache);
    return GRecentColors.Get();
}

void FinishColorHelperModule() { GRecentColors = {}; }

}  // namespace kov
