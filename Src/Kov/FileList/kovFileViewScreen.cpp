// kovFileViewScreen - the full-screen file view.
#include "kovFileViewScreen.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFileTreeHelper.h"
#include "qxFrameCaption.h"
#include "qxFrameMediaControls.h"
#include "qxInputTypes.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxStyledButton.h"
#include "qxStyledCheckBox.h"
#include <algorithm>

namespace kov {

// Linear and not clamped: 0 gives the smallest zoom, 1 the largest, and 0.5 gives 30 + 420 x 0.5 =
// 240.
double FileViewZoomOfSlider(double position)
{
    return kFileListMinZoom + (kFileListMaxZoom - kFileListMinZoom) * position;
}

// The exact inverse: a zoom of 240 gives (240 - 30) / 420 = 0.5.
double FileViewSliderOfZoom(double zoom)
{
    return (zoom - kFileListMinZoom) / (kFileListMaxZoom - kFileListMinZoom);
}

// Builds the model first, because the list is made on it, then the bar and its controls, and
// subscribes to their events. The captions come last, since UpdateCaptions touches all the bar's
// controls and lays them out.
TFileScreenView::TFileScreenView(TDrawFrame* frame, qxThreadImageLoader3::TImageTaskPool* pool)
    : TFrameControl(frame)
{
    Model = New<TFileListModel>();
    Model->OnFileOpened = [this](TFileListModel*) { FileOpened(); };
    FileList = HandToParent(new TFrameFileListHelper_(CreateChildFrame(), Model.Get(), pool),
                            u"fullscreen");
    // A folder entered in the view is listed by the model's worker; its answer is shown here.
    Model->OnListingMerged = [this](TFileListModel*) {
        if (FileList)
            FileList->ItemsChanged();
    };
    FileList->GetEvents()->Add(kFileListZoomChanged, this);
    Bar = CreateFramePanel(CreateChildFrame(), u"Bar");
    CountLabel = CreateFrameCaption(Bar->CreateChildFrame(), u"CountLabel");
    ShowNamesCheck = CreateStyledCheckBox(Bar->CreateChildFrame(), u"ShowNamesCheck");
    ScaleSlider = CreateMediaTracker(Bar->CreateChildFrame(), 1, 1);
    ScaleSlider->SetName(u"ScaleSlider");
    AddSlideButton = CreateStyledButton(Bar->CreateChildFrame(), u"AddSlideButton");
    CloseButton = CreateStyledButton(Bar->CreateChildFrame(), u"CloseButton");
    AddSlideButton->GetEvents()->Add(fcClick, this);
    CloseButton->GetEvents()->Add(fcClick, this);
    ShowNamesCheck->GetEvents()->Add(fcChange, this);
    ScaleSlider->GetEvents()->Add(fcChange, this);
    ShowNamesCheck->SetChecked(FileList->GetShowNames());
    // While FSetting is above zero HandleEvent ignores slider and zoom events, so placing the
    // slider to match the list does not write a zoom back to it.
    ++FSetting;
    ScaleSlider->SetPosition(FileViewSliderOfZoom(FileList->GetZoom()));
    --FSetting;
    UpdateCaptions();
}

// The callbacks are emptied first so that nothing during teardown calls the owner or refreshes the
// list. The model is released after the base class is done, because the list control was given a
// bare pointer to it.
void TFileScreenView::Dispose()
{
    OnAddSlide = {};
    OnClose = {};
    Shortcuts = {};
    if (Model)
        Model->OnListingMerged = {};
    TFrameControl::Dispose();
    Model.Reset();
}

// OnTranslate is still empty while the constructor runs, so the first captions are the defaults;
// an owner that sets it afterwards calls UpdateCaptions to show its own texts.
UnicodeString TFileScreenView::Text(const UnicodeString& key, const UnicodeString& def) const
{
    return OnTranslate ? OnTranslate(key, def) : def;
}

void TFileScreenView::UpdateCaptions()
{
    CloseButton->GetCaption()->SetText(Text(u"BtnClose", u"_Close_"));
    AddSlideButton->GetCaption()->SetText(Text(u"Button2", u"_Add Slide_"));
    ShowNamesCheck->GetCaption()->SetText(Text(u"Label2", u"_Show FileNames_"));
    // Empty means that no count has been given yet, and the label then shows 0.
    if (FCountText.empty())
        CountLabel->SetText(Text(u"Label1", u"_slide(-s): _") + u" 0");
    else
        CountLabel->SetText(FCountText);
    Layout();
}

void TFileScreenView::SetSlideCount(int32_t count)
{
    FCountText = Text(u"Label1", u"_slide(-s): _") + u" " + IntToStr(count);
    CountLabel->SetText(FCountText);
    Layout();
}

// Takes over the panel's settings first and its items last, then refreshes the list. A nil panel,
// or one without a model, leaves the view as it was. WatchChanges is not turned on again
// afterwards.
void TFileScreenView::CopyFrom(TFrameFileTreeHelper* panel)
{
    if (!panel || !panel->Model)
        return;
    TFileListModel* from = panel->Model;
    // The copy's items stand as they are: no listing is asked for while they are copied.
    Model->WatchChanges = false;
    // Stands in for the listing while SetFolder runs. It is removed right after, so that folders
    // the user enters later are listed again.
    Model->OnListFolder = [](TFileListModel*, const UnicodeString&) {};
    try {
        Model->SetMask(from->GetMask());
    } catch (...) {
        // The panel's mask was checked when it was set: a fault there filters nothing here.
    }
    Model->SetSortType(from->GetSortType());
    if (panel->FileList)
        FileList->SetShowNames(panel->FileList->GetShowNames());
    Model->SetFolder(from->GetFolder());
    Model->OnListFolder = {};
    Model->AssignFrom(*from, true, true);
    // Needs no FSetting guard: a change event from here would only give the list the value it
    // already has.
    ShowNamesCheck->SetChecked(FileList->GetShowNames());
    FileList->ItemsChanged();
}

// Reached through the model's OnFileOpened. With no focused item, or with a folder, the owner is
// not asked for anything.
void TFileScreenView::FileOpened()
{
    TFileItemData* item = Model->GetFocusedItem();
    if (!item || item->IsFolder)
        return;
    if (OnAddSlide)
        OnAddSlide(this);
}

// SetZoom can raise the list's zoom event, which would set the slider again while the user is
// moving it; the raised FSetting stops that echo. ZoomChanged guards the opposite direction in the
// same way.
void TFileScreenView::SliderChanged()
{
    ++FSetting;
    FileList->SetZoom(FileViewZoomOfSlider(ScaleSlider->Position));
    --FSetting;
}

void TFileScreenView::ZoomChanged()
{
    ++FSetting;
    ScaleSlider->SetPosition(FileViewSliderOfZoom(FileList->GetZoom()));
    --FSetting;
}

// Call it once the view has a parent: without one it returns, and nothing is remembered for later.
// The current size is applied at once, later ones through HandleEvent.
void TFileScreenView::FillParent()
{
    if (!Parent())
        return;
    Parent()->GetEvents()->Add(fcResize, this);
    SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
}

void TFileScreenView::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The parent's resize is dealt with here alone and not passed to the base class; other events
    // go to the base first and then to the bar's cases.
    if (code == fcResize && Parent() && sender == Parent()) {
        SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
    if (code == fcClick && sender == AddSlideButton) {
        if (OnAddSlide)
            OnAddSlide(this);
    } else if (code == fcClick && sender == CloseButton) {
        if (OnClose)
            OnClose(this);
    } else if (code == fcChange && sender == ShowNamesCheck) {
        FileList->SetShowNames(ShowNamesCheck->GetChecked());
    } else if (code == fcChange && sender == ScaleSlider && FSetting == 0) {
        SliderChanged();
    } else if (code == kFileListZoomChanged && sender == FileList && FSetting == 0) {
        ZoomChanged();
    }
}

// The owner's shortcuts see the key before F3 does, so they can claim F3 for themselves. The base
// class gets the key in any case, with Handled telling whether it was used.
void TFileScreenView::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && !key.Handled) {
        if (Shortcuts && Shortcuts(key)) {
            // Function key codes are consecutive, so F1 + 2 is F3. It counts as handled even when
            // no OnClose is set.
            key.Handled = true;
        } else if (key.Key == vkF1 + 2) {
            key.Handled = true;
            if (OnClose)
                OnClose(this);
        }
    }
    TFrameControl::BubbleKey(key);
}

void TFileScreenView::Resize()
{
    TFrameControl::Resize();
    Layout();
}

// Places the label, check box and slider from the left and the two buttons from the right, in the
// bar's own coordinates. Unscaled, with a width of 1000 and the smallest control widths: label 8
// to 128, check box 136 to 196, slider 204 to 404, Add Slide 824 to 904, Close 912 to 992.
void TFileScreenView::Layout()
{
    // A resize that arrives before the bar is built has nothing to place.
    if (!Bar)
        return;
    const int32_t w = Width(), h = Height();
    const int32_t gap = Scale(8), barH = Scale(40), btnH = Scale(26);
    // A view lower than the bar would give a negative top; the bar then starts at 0 and the list
    // gets no height.
    Bar->SetBoundsRect({0, std::max(0, h - barH), w, h});
    FileList->SetBoundsRect({0, 0, w, std::max(0, h - barH)});
    const int32_t y = (barH - btnH) / 2;
    int32_t x = gap;
    CountLabel->SetBoundsRect({x, y, x + Scale(120), y + btnH});
    x += Scale(120) + gap;
    // The preferred width follows the caption, so a long translation widens the control; this is
    // why UpdateCaptions ends with a layout.
    const int32_t checkW = std::max(Scale(60), ShowNamesCheck->GetPreferredWidth());
    ShowNamesCheck->SetBoundsRect({x, y, x + checkW, y + btnH});
    x += checkW + gap;
    ScaleSlider->SetBoundsRect({x, y, x + Scale(200), y + btnH});
    int32_t right = w - gap;
    const int32_t closeW = std::max(Scale(80), CloseButton->GetPreferredWidth());
    CloseButton->SetBoundsRect({right - closeW, y, right, y + btnH});
    right -= closeW + gap;
    const int32_t addW = std::max(Scale(80), AddSlideButton->GetPreferredWidth());
    AddSlideButton->SetBoundsRect({right - addW, y, right, y + btnH});
}

}  // namespace kov
