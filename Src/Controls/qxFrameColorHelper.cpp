// qxFrameColorHelper - the recent colours of the colour dialog, kept in the program settings.
#include "qxFrameColorHelper.h"
#include "qxApplication.h"
#include "qxColorProfile.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxControlsCommon.h"
#include "qxColorUtils.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameColorControls.h"
#include "qxFrameModalPanel.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdTabControl.h"
#include "qyExceptions.h"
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

// The store holds one count key and one numbered colour key per slot, numbered from 0. A slot
// number is the colour's place in the list, so moving a colour means rewriting keys.
const UnicodeString kColorKeyPrefix = u"Color";
const UnicodeString kColorCountKey = u"Count";

// Made by the first RecentColors call and dropped by FinishColorHelperModule.
TRef<TColorCache> GRecentColors;

}  // namespace

// A private list serves as the store until Bind supplies a settings section, so SetColor and
// SetCount can write before that.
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

// Replaces the private list with section and loads its colours over those held so far. With a null
// section the colours in memory stay, but later changes are stored nowhere.
void TColorCache::Bind(TIniList* section)
{
    FOwnStore = {};
    FStore = section;
    if (!section)
        return;
    // A damaged settings file must not make the list huge or negative; a stored count that
    // was not the list's own is written back, so the section agrees with the list.
    TIniItem* countKey = TIniList::FindKey(section, kColorCountKey);
    // Clamped in 64 bits before narrowing, so a huge number cannot wrap into a plausible one: a
    // stored -3 gives 0, and five billion gives kMaxColors.
    const int32_t count =
        int32_t(std::clamp<int64_t>(TIniItem::GetInt64(countKey, 0), 0, kMaxColors));
    // The fallback INT64_MIN can never equal a clamped count, so a key that yields no number is
    // rewritten too; a fallback of 0 would pass for a match. A missing key is not created.
    if (countKey && TIniItem::GetInt64(countKey, INT64_MIN) != count)
        countKey->SetInteger(count);
    FColors.assign(count, 0);
    // A slot without a readable key becomes 0 and keeps its place, so later colours do not move
    // up. Colours are read as 64-bit numbers because opaque ones exceed the signed 32-bit range.
    for (int32_t i = 0; i < count; ++i)
        FColors[i] = TColor32(TIniItem::GetInt64(section->FindKeyNumbered(kColorKeyPrefix, i), 0));
}

// Opaque colours in row order, eight to a row, which is how the dialog spreads them over the
// preset grid: entry 9 (yellow) lands in column 1, row 1.
const TColor32 kBasicColors[48] = {
    0xFFFF8080, 0xFFFFFF80, 0xFF80FF80, 0xFF00FF80, 0xFF80FFFF, 0xFF0080FF, 0xFFFF80C0, 0xFFFF80FF,
    0xFFFF0000, 0xFFFFFF00, 0xFF80FF00, 0xFF00FF40, 0xFF00FFFF, 0xFF0080C0, 0xFF8080C0, 0xFFFF00FF,
    0xFF804040, 0xFFFF8040, 0xFF00FF00, 0xFF008080, 0xFF004080, 0xFF8080FF, 0xFF800040, 0xFFFF0080,
    0xFF800000, 0xFFFF8000, 0xFF008000, 0xFF008040, 0xFF0000FF, 0xFF0000A0, 0xFF800080, 0xFF8000FF,
    0xFF400000, 0xFF804000, 0xFF004000, 0xFF004040, 0xFF000080, 0xFF000040, 0xFF400040, 0xFF400080,
    0xFF000000, 0xFF808000, 0xFF808040, 0xFF808080, 0xFF408080, 0xFFC0C0C0, 0xFF400040, 0xFFFFFFFF,
};

// The inset is the total taken from each dimension, half of it on either side. A 75 x 25 button at
// scale 1 gives {5, 5, 70, 20}; a button smaller than the inset gives an empty rectangle, never a
// negative size.
TRect ColorSwatchRect(int32_t buttonWidth, int32_t buttonHeight, double scale)
{
    const int32_t inset = int32_t(10 * scale);
    const int32_t w = std::max(buttonWidth - inset, 0), h = std::max(buttonHeight - inset, 0);
    const int32_t x = (buttonWidth - w) / 2, y = (buttonHeight - h) / 2;
    return {x, y, x + w, y + h};
}

// Returns null for an empty size. An undefined colour leaves a transparent interior inside the
// border; a translucent one is shown over a checkerboard if alpha is allowed, and as solid colour
// otherwise.
TRef<TImage> MakeColorSwatchImage(int32_t width, int32_t height, TColor32 color, bool undefined,
                                  bool allowAlpha)
{
    if (width < 1 || height < 1)
        return {};
    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    const bool checker = !undefined && allowAlpha && (color >> 24) < 255;
    const TColor32 plain = undefined ? SetColor32Alpha(color, 0) : SetColor32Alpha(color, 255);
    TColor32 cells[2] = {0xFFFFFFFFu, 0xFFCCCCCCu};
    // The colour is blended once into each of the two cell colours, so the pixel loop only has to
    // choose between finished values.
    if (checker)
        for (TColor32& c : cells)
            BlendColor32Over(c, color);
    for (int32_t y = 0; y < height; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < width; ++x) {
            TColor32 c = plain;
            // Cells are 6 pixels wide and high. Pixel (7, 2) is in cell column 1, row 0; the
            // parities differ, so it takes the darker cell, while (7, 8) takes the white-based
            // one.
            if (checker)
                c = cells[((x / 6) & 1) != ((y / 6) & 1)];
            // The one-pixel border is chosen last and replaces the fill, so it shows for undefined
            // colours as well. It is black at about a quarter opacity.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                c = 0x40000000u;
            row[x] = Color32ToColorA(c);
        }
    }
    return ImageFromBitmap(b.Get(), true, u"");
}

// An index outside the list gives 0, which is also the value of a new slot, so callers that must
// tell them apart check GetCount first.
TColor32 TColorCache::GetColor(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FColors[index] : 0;
}

// Writes through to the store at once. An index outside the list is ignored; growing is left to
// SetCount.
void TColorCache::SetColor(int32_t index, TColor32 color)
{
    if (index < 0 || index >= GetCount())
        return;
    FColors[index] = color;
    if (FStore)
        FStore->ForceKeyNumbered(kColorKeyPrefix, index)->SetInt64(int64_t(color));
}

// Resizes the list and the store together. A negative n counts as 0, new slots hold 0, and there
// is no upper limit here: Add is what stops at kMaxColors.
void TColorCache::SetCount(int32_t n)
{
    n = std::max(n, 0);
    while (GetCount() > n) {
        FColors.pop_back();
        if (!FStore)
            continue;
        // After pop_back GetCount is the index just removed: going from 3 to 2 deletes key 2. The
        // key is freed only once it has been detached from the list.
        if (TIniItem* key = FStore->FindKeyNumbered(kColorKeyPrefix, GetCount()); key && key->Detach())
            Free(key);
    }
    if (FStore) {
        TIniList::ForceKey(FStore, kColorCountKey)->SetInteger(n);
        // Must run before the resize below, while GetCount is still the old count: growing from 2
        // to 4 creates keys 2 and 3.
        for (int32_t i = GetCount(); i < n; ++i)
            FStore->ForceKeyNumbered(kColorKeyPrefix, i)->SetInt64(0);
    }
    FColors.resize(n, 0);
}

// Returns the index of the new slot, which holds 0 until the caller fills it.
int32_t TColorCache::Append()
{
    const int32_t was = GetCount();
    SetCount(was + 1);
    return was;
}

// Puts color at the front and returns whether it was new. A colour already listed is moved rather
// than duplicated, so the other colours keep their order.
bool TColorCache::Add(TColor32 color)
{
    int32_t pos = -1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (SameColor32(FColors[i], color, false)) {
            pos = i;
            break;
        }
    const bool isNew = pos < 0;
    // In a full list the last slot is reused, which drops the oldest colour while the count stays
    // at kMaxColors.
    if (isNew)
        pos = GetCount() < kMaxColors ? Append() : GetCount() - 1;
    // Runs from the back so that each colour is copied before its slot is overwritten. With A, B,
    // C and C added again, pos is 2: slot 2 takes B, slot 1 takes A, and slot 0 then takes C.
    // Running forwards would spread A over every slot.
    for (int32_t i = pos; i > 0; --i)
        SetColor(i, FColors[i - 1]);
    SetColor(0, color);
    return isNew;
}

// For drawing only; stored colours stay unmapped. The conversion handles three channels, so the
// alpha is taken from the original colour and put back.
TColor32 MapColorToDisplay(TColor32 color)
{
    if (!DisplayHasOwnProfile())
        return color;
    const TFColor c = TColorProfile::ConvertColor(nullptr, Color32ToColor3(color));
    return Color3ToColor32(c, uint8_t(color >> 24));
}

// The sRGB profile is recognised by identity with SRGBProfile, not by comparing contents; with it,
// or with no profile at all, colours need no mapping.
bool DisplayHasOwnProfile()
{
    TRef<TColorProfile> p = GetDisplayColorProfile();
    return p && p.Get() != SRGBProfile;
}

// --- TColorDlgHelper -------------------------------------------------------------------------

TColorDlgHelper::TColorDlgHelper(TDrawFrame* frame, TFrameControl* button)
    : TFrameControl(frame), Button(button)
{
    // Without a button the helper listens to nothing and Layout leaves its bounds alone.
    if (Button) {
        Button->GetEvents()->Add(fcClick, this);
        Button->GetEvents()->Add(fcResize, this);
    }
    Layout();
}

// Clearing Button also disarms a dialog call still waiting in the queue, since PostedRun tests it.
void TColorDlgHelper::Dispose()
{
    Button = nullptr;
    Swatch = {};
    TFrameControl::Dispose();
}

void TColorDlgHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The second test keeps an event with a null sender from matching a helper that has no button.
    if (sender == Button && Button) {
        if (code == fcResize)
            Layout();
        else if (code == fcClick)
            PostRunDialog();
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TColorDlgHelper::Paint(TDrawSurfaceEx* surface)
{
    if (Swatch)
        surface->DrawImageAt(Swatch.Get(), {0, 0, Width(), Height()}, 0, 0);
}

// The swatch is drawn at its exact pixel size, so a new size needs a new image.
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

// Called after a change of colour, state or size. The display mapping goes into the image alone,
// and FColor keeps the colour that GetColor reports.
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
    // Alpha is forced here as well as in SetColor, because AllowAlpha may have been turned off
    // after the colour was set.
    return AllowAlpha ? FColor : SetColor32Alpha(FColor, 255);
}

// Makes the colour defined again and fires no event; Preview and RunDialog fire fcChange
// themselves.
void TColorDlgHelper::SetColor(TColor32 color)
{
    FColor = AllowAlpha ? color : SetColor32Alpha(color, 255);
    Undefined = false;
    RebuildSwatch();
    if (Button)
        Button->Invalidate();
}

// FColor is kept while the state is undefined, though GetColor reports UndefinedColor meanwhile.
void TColorDlgHelper::SetUndefined(bool value)
{
    Undefined = value;
    if (value)
        RebuildSwatch();
}

// Runs on each change in an open dialog with LivePreview on. Only the helper's own fcChange is
// fired here; the button's follows once the dialog has closed.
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

void TColorDlgHelper::PostRunDialog()
{
    // The click arrives inside the button's mouse handling, while the form still holds the
    // pointer: the dialog runs once that has returned, or its window would get no input.
    if (!Application) {
        RunDialog();
        return;
    }
    // The reference keeps this object valid while the call waits. The helper may still be disposed
    // in that time, and PostedRun then finds Button null and opens nothing.
    TRefObject::AddRef(this);
    Application->PostCall(TCallMethod(this, &TColorDlgHelper::PostedRun), nullptr, 0, this);
}

void TColorDlgHelper::PostedRun(void*, int32_t, TRefObject*)
{
    if (Button)
        RunDialog();
}

// Runs the dialog modally and applies its result. The form comes from OnGetForm if that gives one,
// otherwise from the button or the helper; without a form nothing happens.
void TColorDlgHelper::RunDialog()
{
    TFormServices* form = OnGetForm ? OnGetForm() : nullptr;
    if (!form)
        form = FormServicesOf(Button ? Button : this);
    if (!form)
        return;
    FForm = form;
    // Both are saved before the dialog opens, because every preview overwrites FColor and clears
    // Undefined.
    const bool wasUndefined = Undefined;
    const TColor32 start = GetColor();
    TColor32 color = start;
    TColorDialogChange onChange;
    if (LivePreview)
        onChange = [this](TFrameControl* sender) { Preview(sender); };
    // Listeners can read the stage during fcChange: 1 while the dialog is open, 2 after OK, 3
    // after a cancelled live preview. It is back to 0 when the method ends.
    DialogState = 1;
    // The modal loop handles other events, which may drop the last outside reference to this
    // helper; members are still used after it.
    TRef<TColorDlgHelper> keep = TRef<TColorDlgHelper>::Share(this);
    const bool ok = ExecuteColorDialog(form, color, AllowAlpha, onChange);
    // A cancel without live preview changed nothing, so it stays silent. With live preview the
    // start colour is restored and announced, so listeners can undo what the previews did.
    if (ok || LivePreview) {
        if (ok) {
            DialogState = 2;
            SetColor(color);
        } else {
            SetColor(start);
            DialogState = 3;
            // Has to follow SetColor, which clears Undefined.
            if (wasUndefined)
                SetUndefined(true);
        }
        // Tested again because the button may have gone while the dialog was open. The button's
        // listeners receive the helper as the parameter.
        if (Button)
            Button->FireEvent(fcChange, this);
        FireEvent(fcChange, nullptr);
    }
    FForm = nullptr;
    DialogState = 0;
}

// Repeated calls for one button return the same helper, as only its first call finds none among
// the direct children and makes one. The button must not be null.
TColorDlgHelper* ColorDlgHelperOf(TFrameControl* button)
{
    for (int32_t i = 0; i < button->ChildCount(); ++i)
        if (auto* h = dynamic_cast<TColorDlgHelper*>(button->GetChild(i)))
            return h;
    return HandToParent(new TColorDlgHelper(button->CreateChildFrame(), button), u"");
}

// --- the dialog ---------------------------------------------------------------------------------

bool ColorDialogManagementOn = true;

TColorModalHelper::TColorModalHelper(TFrameColorDlgPanel* dialog, TFrameControl* panel)
    : TModalFormHelper(panel, mfOk | mfCancel), Dialog(dialog)
{
    // Dialog is cleared when the panel is disposed, so a late result does nothing. Only OK enters
    // the colour in the recent list, before the form is told to close.
    OnResult = [this](TModalFormHelper*, int32_t result) {
        if (!Dialog)
            return;
        if (result == mrOk)
            RecentColors()->Add(Dialog->Color);
        if (Dialog->Form)
            Dialog->Form->Close(result == mrOk);
    };
}

// Builds all the parts and connects them. The order counts: the pipette is linked to carets and
// markers of the pages, and the closing SetColor32 call writes to the pages, the sample and the
// edits, so these must exist by then.
TFrameColorDlgPanel::TFrameColorDlgPanel(TDrawFrame* frame) : TFrameControl(frame)
{
    Swatches = New<TFrameColorPanelReg>();
    Tabs = TabControlFactory(CreateChildFrame());
    struct TTabDef {
        const char16_t* Name;
        const char16_t* Caption;
    };
    // Translate looks up each caption by its page name; the captions here are the fallback.
    const TTabDef tabs[] = {{u"colorid_rgb", u"RGB"}, {u"colorid_hsl", u"HSL"},
                            {u"colorid_preset", u"Presets"}};
    TFramePage* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = Tabs->AddPage();
        pages[i]->SetName(tabs[i].Name);
        pages[i]->GetCaption()->SetText(tabs[i].Caption);
        pages[i]->GetEvents()->Add(fcResize, this);
    }
    // Both pages work on cmHSV and differ in the fixed parameter, so SetFromHSV can hand the same
    // three values to either.
    Page1 = HandToParent(new TFrameColorPage(pages[0]->CreateChildFrame(), cmHSV, ckHue), u"style1");
    Page2 = HandToParent(new TFrameColorPage(pages[1]->CreateChildFrame(), cmHSV, ckValue), u"style2");
    Presets = HandToParent(new TFrameColorSamplePanel(pages[2]->CreateChildFrame()), u"style3");
    Page1->GetEvents()->Add(fcChange, this);
    Page2->GetEvents()->Add(fcChange, this);
    Presets->GetEvents()->Add(fcChange, this);
    pages[2]->SetActiveControl(Presets);
    for (int i = 0; i < 48; ++i)
        Presets->SetCellColor(i % 8, i / 8, Color32ToColor3(kBasicColors[i]));
    // The tabs are subscribed to only after this, so the first page is recorded in FLastPage by
    // hand.
    Tabs->SetActivePage(pages[0]);
    Tabs->GetEvents()->Add(fcResize, this);
    Tabs->GetEvents()->Add(fcChange, this);
    FLastPage = pages[0];

    // The check box exists only when the display has a profile of its own and management is not
    // switched off. Elsewhere a null ColorManagement counts as off.
    if (!ColorManagementOff && DisplayHasOwnProfile()) {
        ColorManagement = FrameCheckBoxFactory(CreateChildFrame(), u"colormanagement");
        ColorManagement->GetCaption()->SetText(GetTranslation(
            u"FormProgramSettings", u"ColorManEnable", u"Enable Color Management"));
    }
    const double s = ControlStylesOf(this)->ScaleX;
    Recent = HandToParent(new TFrameColorList(CreateChildFrame()), u"recent");
    // The list starts with no slots, so its capacity is set before FillRecent adds colours.
    Recent->SetCapacity(TColorCache::kMaxColors);
    Recent->GetEvents()->Add(fcChange, this);
    FillRecent();
    Pipette = HandToParent(new TFramePipette(CreateChildFrame()), u"pipette");
    Pipette->AddLinked(Page1->Marker);
    Pipette->AddLinked(Page1->Caret);
    Pipette->AddLinked(Page2->Marker);
    Pipette->AddLinked(Page2->Caret);
    Pipette->GetEvents()->Add(fcChange, this);
    Sample = HandToParent(new TColorSamplePanel(CreateChildFrame(), Color, Swatches.Get()),
                          u"colorsample");
    Sample->GetEvents()->Add(fcChange, this);
    Edits = HandToParent(new TFrameColorPanel_Edits(CreateChildFrame()), u"edits");
    // Seven tenths of the scaled gap in whole pixels: at scale 1.5 the gap is 15 and the spacing
    // 10.
    Edits->SetSpacing(int32_t(10 * s) * 7 / 10);
    Edits->GetEvents()->Add(fcChange, this);
    ButtonsPanel = CreateFramePanel(CreateChildFrame(), u"buttons");
    Modal = new TColorModalHelper(this, ButtonsPanel);
    AddTag(Modal);
    // Gives up the creation reference; the tag added above keeps the helper alive for the Modal
    // pointer.
    Free(Modal);
    if (ColorManagement) {
        // Set before subscribing, so the restored choice raises no event here and is applied
        // explicitly below.
        ColorManagement->SetChecked(ColorDialogManagementOn);
        ColorManagement->GetEvents()->Add(fcChange, this);
        ApplyColorManagement();
    }
    // The null sender makes every part take the colour and keeps OnChange quiet.
    SetColor32(nullptr, Color, true);
}

// The check box state is saved for the next dialog while the control still exists. Swatches is
// released after the children are disposed, because the sample's swatches point to that registry
// without owning it.
void TFrameColorDlgPanel::Dispose()
{
    if (ColorManagement)
        ColorDialogManagementOn = ColorManagement->GetChecked();
    if (Modal)
        Modal->Dialog = nullptr;
    TFrameControl::Dispose();
    Swatches = {};
}

// The sample is reached through the Swatches registry; the recent row has its own.
void TFrameColorDlgPanel::ApplyColorManagement()
{
    const bool on = ColorManagement && ColorManagement->GetChecked();
    Pipette->ColorManaged = on;
    Recent->SetColorManaged(on);
    Swatches->SetColorManaged(on);
    Page1->SetColorManaged(on);
    Page2->SetColorManaged(on);
    Presets->SetColorManaged(on);
}

void TFrameColorDlgPanel::FillRecent()
{
    Recent->Clear();
    TColorCache* cache = RecentColors();
    const int32_t n = std::min(cache->GetCount(), int32_t(TColorCache::kMaxColors));
    // Goes from oldest to newest, since each AddColor puts its colour in front; the row then has
    // the cache's order. Translucent colours are left out of the row, not the cache, when alpha is
    // not allowed.
    for (int32_t i = n - 1; i >= 0; --i) {
        const TColor32 c = cache->GetColor(i);
        if (AllowAlpha || (c >> 24) == 255)
            Recent->AddColor(c);
    }
}

// The row is refilled because its filter depends on AllowAlpha.
void TFrameColorDlgPanel::SetAllowAlpha(bool on)
{
    AllowAlpha = on;
    Edits->SetAlphaVisible(on);
    FillRecent();
}

void TFrameColorDlgPanel::SetStartColor(TColor32 color)
{
    Sample->SetOldColor(color);
    SetColor32(nullptr, color, true);
}

void TFrameColorDlgPanel::Translate()
{
    for (int32_t i = 0; i < Tabs->GetPageCount(); ++i) {
        TFramePage* p = Tabs->GetPage(i);
        p->GetCaption()->SetText(
            GetTranslation(u"ColorForm", p->GetName(), p->GetCaption()->GetText()));
    }
    Sample->Translate();
}

// Takes h, s and v as they are instead of deriving them from the RGB colour. At s = 0 every hue
// gives the same grey, so going through RGB would lose the hue the user had chosen.
void TFrameColorDlgPanel::SetFromHSV(TFrameControl* sender, double h, double s, double v,
                                     uint8_t alpha, bool updatePages)
{
    TFColor c;
    HSVToRGB(h, s, v, c);
    Color = Color3ToColor32(c, alpha);
    Sample->SetNewColor(Color);
    // While this is above 0, HandleEvent ignores fcChange, so parts updated here cannot start
    // another round.
    ++FUpdating;
    if (updatePages) {
        if (sender != Page1)
            Page1->SetHSV(h, s, v);
        if (sender != Page2)
            Page2->SetHSV(h, s, v);
    }
    // The sender already shows its value; writing it back could disturb text being typed or a
    // pointer being dragged.
    if (sender != Edits) {
        Edits->SetHSV(h, s, v);
        Edits->SetAlpha(alpha);
    }
    --FUpdating;
    if (OnChange)
        OnChange(this);
}

// The RGB counterpart of SetFromHSV. A null sender marks a change made by the program: all parts
// are updated and OnChange is not called.
void TFrameColorDlgPanel::SetColor32(TFrameControl* sender, TColor32 color, bool updatePages)
{
    Color = color;
    Sample->SetNewColor(Color);
    ++FUpdating;
    if (updatePages) {
        if (sender != Page1)
            Page1->SetColor(Color32ToColor3(color));
        if (sender != Page2)
            Page2->SetColor(Color32ToColor3(color));
    }
    if (sender != Edits) {
        Edits->SetColor(Color32ToColor3(color));
        Edits->SetAlpha(int32_t(color >> 24));
    }
    --FUpdating;
    if (OnChange && sender)
        OnChange(this);
}

void TFrameColorDlgPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The pages, the presets and the pipette deliver colours without alpha, so the current alpha
    // is carried over.
    const uint8_t alpha = uint8_t(Color >> 24);
    if (code == fcChange && FUpdating == 0) {
        if (ColorManagement && sender == ColorManagement) {
            ApplyColorManagement();
        } else if (sender == Page1 || sender == Page2) {
            auto* page = static_cast<TFrameColorPage*>(sender);
            double h, s, v;
            page->GetHSV(h, s, v);
            // The other page is hidden while this one is used, so it is not updated on every move;
            // it catches up when the tab changes.
            SetFromHSV(page, h, s, v, alpha, false);
        } else if (sender == Presets) {
            SetColor32(Presets, Color3ToColor32(Presets->GetSelectedColor(), alpha), false);
        } else if (sender == Edits) {
            TFramePage* active = Tabs->GetActivePage();
            const bool presetsActive = active && active == Presets->Parent();
            if (!presetsActive) {
                // Read as HSV so that a hue typed for a grey survives on its way to the pages.
                double h, s, v;
                Edits->GetHSV(h, s, v);
                const uint8_t a = Edits->IsAlphaVisible() ? uint8_t(Edits->GetAlpha()) : alpha;
                SetFromHSV(Edits, h, s, v, a, true);
            } else {
                SetColor32(Edits, Color3ToColor32(Edits->GetRGB(), alpha), true);
            }
        } else if (sender == Recent) {
            // A recent colour brings its own alpha, unlike a picked one.
            SetColor32(Recent, Recent->GetSelectedColor(), true);
        } else if (sender == Pipette) {
            SetColor32(Pipette, Color3ToColor32(Pipette->GetPicked(), alpha), true);
        } else if (sender == Sample) {
            SetColor32(Sample, Sample->GetOldColor(), true);
        } else if (sender == Tabs) {
            // The page left hands its colour on to the others.
            TFramePage* now = Tabs->GetActivePage();
            // GetActivePage already gives the new page here, so FLastPage is the only record of
            // the one being left.
            if (FLastPage && FLastPage != now) {
                if (FLastPage == Page1->Parent()) {
                    SetColor32(Page1, Color3ToColor32(Page1->GetColor(), 255), true);
                } else if (FLastPage == Page2->Parent()) {
                    double h, s, v;
                    Page2->GetHSV(h, s, v);
                    SetFromHSV(Page2, h, s, v, alpha, true);
                }
            }
            FLastPage = now;
            LayoutPages();
        }
    }
    // Outside the FUpdating test, so the pages' contents follow a resize even during an update.
    if (code == fcResize && (sender == Tabs || dynamic_cast<TFramePage*>(sender)))
        LayoutPages();
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameColorDlgPanel::LayoutPages()
{
    for (TFrameControl* c : {static_cast<TFrameControl*>(Page1),
                             static_cast<TFrameControl*>(Page2),
                             static_cast<TFrameControl*>(Presets)})
        if (TFrameControl* page = c->Parent())
            c->SetBoundsRect({0, 0, page->Width(), page->Height()});
}

// Places all the parts from their own measurements, not from the panel's size, and returns the
// client size they need. At scale 1 with a content height of 281, the tabs are 305 wide and the
// right column starts at x = 325.
TSize TFrameColorDlgPanel::Layout()
{
    const double s = ControlStylesOf(this)->ScaleX;
    const int32_t g = int32_t(10 * s);
    const int32_t ew = Edits->GetPreferredWidth(), eh = Edits->GetHeightForWidth(ew);
    const int32_t column = std::max(int32_t(28 * s), ew);
    const int32_t sampleH = Sample->GetHeightForWidth(column);
    int32_t content = std::max(sampleH + eh, int32_t(256 * s) + int32_t(25 * s));
    const int32_t tabsW = content + 2 * g + 2 * int32_t(2 * s);
    Tabs->SetBoundsRect({g, g, g + tabsW, g + content});
    int32_t y = g + content;
    if (ColorManagement) {
        const int32_t cw = ColorManagement->GetPreferredWidth();
        const int32_t ch = ColorManagement->GetHeightForWidth(cw);
        ColorManagement->SetBoundsRect({g, y + g, g + cw, y + g + ch});
        y += g + ch;
        // Added only after the tabs have their size, so the check box makes the dialog taller but
        // not wider.
        content += g + ch;
    }
    const int32_t sx = g + tabsW + g;
    Sample->SetBoundsRect({sx, g, sx + column, g + sampleH});
    Edits->SetBoundsRect({sx, g + sampleH, sx + column, g + sampleH + eh});
    const int32_t k = std::min(int32_t(40 * s), Modal->GetPanelHeight());
    const int32_t by = y + g;
    Pipette->SetBoundsRect({g, by, g + k, by + k});
    Recent->SetBoundsRect({g + k + g, by, g + tabsW, by + k});
    const int32_t width = column + tabsW + 3 * g;
    // Three gaps: above the tabs, above the bottom row and below it.
    const int32_t height = 3 * g + k + content;
    ButtonsPanel->SetBoundsRect({g + tabsW, by, width, by + k});
    Modal->AlignButtons();
    LayoutPages();
    return {width, height};
}

// Layout does not depend on the panel's size, so its result can be ignored here.
void TFrameColorDlgPanel::Resize()
{
    TFrameControl::Resize();
    Layout();
}

// An estimate from fixed measures, 569 at scale 1; Layout gives the exact size.
int32_t TFrameColorDlgPanel::GetPreferredWidth()
{
    const double s = ControlStylesOf(this)->ScaleX;
    const int32_t g = int32_t(10 * s);
    return int32_t(256 * s) + int32_t(25 * s) + 8 * g + int32_t(208 * s);
}

// At scale 1 this is 366, plus a gap and the check box's height if there is one. The width has no
// influence.
int32_t TFrameColorDlgPanel::GetHeightForWidth(int32_t)
{
    const double s = ControlStylesOf(this)->ScaleX;
    const int32_t g = int32_t(10 * s);
    int32_t h = int32_t(256 * s) + 2 * int32_t(25 * s) + 6 * g;
    if (ColorManagement)
        h += g + ColorManagement->GetHeightForWidth(ColorManagement->GetPreferredWidth());
    return h;
}

void TFrameColorDlgPanel::ConstrainSize(int32_t& w, int32_t& h)
{
    w = std::max(w, GetPreferredWidth());
    h = std::max(h, GetHeightForWidth(w));
}

// A null sender or another kind of control gives false and leaves color untouched.
bool ColorOfDialogPanel(TFrameControl* sender, TColor32& color)
{
    auto* panel = dynamic_cast<TFrameColorDlgPanel*>(sender);
    if (!panel)
        return false;
    color = panel->Color;
    return true;
}

// Returns true only after OK, and color changes only then. An owner that is not a form gives false
// without showing anything.
bool ExecuteColorDialog(TRefObject* owner, TColor32& color, bool allowAlpha,
                        const TColorDialogChange& onChange)
{
    auto* ownerForm = dynamic_cast<TFormServices*>(owner);
    if (!ownerForm)
        return false;
    TFormServices* form = CreateFormServices(3, false);
    const TFormServicesScope guard(form);
    form->IsMainForm = false;
    KOV_ASSERT_MSG(form->RootControl != nullptr, "form services without a root control");
    auto* panel = HandToParent(new TFrameColorDlgPanel(form->RootControl->CreateChildFrame()),
                               u"colordialog");
    panel->Form = form;
    // Alpha, colour and translated captions are settled before Layout measures the parts.
    panel->SetAllowAlpha(allowAlpha);
    panel->SetStartColor(allowAlpha ? color : SetColor32Alpha(color, 255));
    panel->Translate();
    const TSize size = panel->Layout();
    form->SetClientSize(size.Width, size.Height);
    const TRect ownerRect = TFormServices::GetBoundsRect(ownerForm);
    if (!ownerRect.IsEmpty())
        form->CenterInRect(ownerRect);
    // Comes after centring, so that a dialog centred on an owner near the screen edge is still
    // fitted to the monitor.
    form->FitToMonitor(false);
    panel->SetBoundsRect({0, 0, size.Width, size.Height});
    // Connected only after the setup, so the caller hears of the user's changes alone.
    panel->OnChange = onChange;
    form->SetCaption(GetTranslation(u"ColorForm", u"caption", u"Color Dialog"));
    const bool ok = form->ShowModal(ownerForm);
    // The callback and the form pointer are meant for this run only, so both are cleared before
    // the panel can outlive it.
    panel->OnChange = nullptr;
    panel->Form = nullptr;
    if (ok)
        color = panel->Color;
    return ok;
}

// The cache stays owned by the module; callers get a plain pointer, which FinishColorHelperModule
// can invalidate.
TColorCache* RecentColors()
{
    if (!GRecentColors)
        GRecentColors = TRef<TColorCache>::Adopt(new TColorCache);
    return GRecentColors.Get();
}

void FinishColorHelperModule() { GRecentColors = {}; }

}  // namespace kov
