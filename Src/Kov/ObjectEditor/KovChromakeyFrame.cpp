/*
 * Edits the chroma key colour and tolerance of one object, with a video preview to pick from, and
 * runs the modal dialog around that editor. Load reads the key from the object's node and the file
 * and times from the clip it refers to, then fills the controls. User events arrive in
 * HandleEvent, change Key and go through Changed, which writes the node at once and then tells the
 * caller. The dialog therefore works on live data and undoes it on cancel by writing back the
 * values it opened with. Updating marks changes made by the code itself, so that they are not
 * taken for user input.
 */
#include "KovChromakeyFrame.h"
#include "ObjectEditorBackEnd.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"

#include "KovProject.h"
#include "KovProjectUtils.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameColorControls.h"
#include "qxFrameColorHelper.h"
#include "qxFrameDialogForm.h"
#include "qxFrameMediaControls.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kov {


namespace {

// The block that holds the video's file and times: the clip the node names, else the node.
TIniList* ChromakeySource(TIniList* node, TIniList* tracks)
{
    // A node without a guid, or one whose guid matches no track object, serves as its own source.
    const UnicodeString guid = ReadClipGuid(node);
    if (guid.empty() || !tracks)
        return node;
    for (TIniObject* o = tracks->GetFirstObject(); o; o = tracks->GetNextObject(o))
        if (SameText(ReadClipGuid(o), guid))
            return o;
    return node;
}

}  // namespace

TChromakeyComponent::TChromakeyComponent(TFrameControl* owner) : TFormComponent(owner, true)
{
    SetName(u"Chromakey");
}

void TChromakeyComponent::Dispose()
{
    // The viewer belongs to the panel, so it is only detached here. Its position callback captures
    // this component and must be gone before the component is.
    if (Viewer) {
        Viewer->SetPaused(true);
        Viewer->OnPositionChanged = nullptr;
        Viewer->GetEvents()->RemoveHandler(this);
        Viewer = nullptr;
    }
    TFormComponent::Dispose();
}

void TChromakeyComponent::InitControls()
{
    Caption = CreateFrameCaption(CreateChildFrame(), u"Caption");
    Caption->SetText(GetTranslationOrMark(u"Objects", u"VideoChromaKey"));
    Pipette = HandToParent(new TFramePipette(CreateChildFrame()), u"Pipette");
    Pipette->GetEvents()->Add(fcChange, this);
    ColorSwatch = CreateFramePanel(CreateChildFrame(), u"ColorSwatch");
    ColorSwatch->GetEvents()->Add(fcClick, this);
    // The tolerance edit sits in a one-row list, which gives it the numeric edit's behaviour.
    Row = new TFrameOptionsList(this, false);
    Free(Row);  // this component holds it
    Row->Start(true, false);
    Row->GetFormat(1)->AddColumn(0);
    // The edit works in percent, 0 to 100 with two decimals, while Key.Tolerance is a fraction.
    ToleranceEdit = Row->AddLine(1)->AddProp(&CreateFloatEditProp,
                                            u"min:0;max:100;dec:2;def:5", u"0");
    ToleranceEdit->GetEditor()->GetEvents()->Add(fcChange, this);
    PreviewPanel = CreateFramePanel(CreateChildFrame(), u"PreviewPanel");
    PreviewPanel->SetColor(0xFF000000u);
    PlayButton = CreateMediaButton(CreateChildFrame(), 0);
    PlayButton->SetImageIndex(msPlay);
    PlayButton->GetEvents()->Add(fcClick, this);
    TimeCaption = CreateFrameCaption(CreateChildFrame(), u"TimeCaption");
    TimeCaption->SetText(u"00:00:00");
    Tracker = CreateMediaTracker(CreateChildFrame(), 1, 1);
    Tracker->GetEvents()->Add(fcChange, this);
    Layout();
}

// Runs once from InitControls and again from Load when the viewer has been made, since only then
// is there a viewer to size.
void TChromakeyComponent::Layout()
{
    // Row 1 is measured from the right edge. Unscaled, right is 425, the edit starts at 365, the
    // swatch spans 338 to 359, the pipette 311 to 332, and the caption may reach 305.
    const int32_t m = ScaleX(5), my = ScaleY(5), s = ScaleX(21), gap = ScaleX(6);
    const int32_t w = ScaleX(420), right = m + w;
    const int32_t editW = ScaleX(60);
    // Row 1: the caption at the left; pipette, swatch and tolerance at the right.
    const int32_t ch = Caption->GetHeightForWidth(Caption->GetPreferredWidth());
    Caption->SetBoundsRect({m, my + (s - ch) / 2, right - editW - 2 * s - 3 * gap,
                            my + (s + ch) / 2});
    Row->SetBoundsRect({right - editW, my, right, my + ScaleY(24)});
    static_cast<TFormComponent*>(Row)->SetFillOwner(false);
    ColorSwatch->SetBoundsRect({right - editW - gap - s, my, right - editW - gap, my + s});
    Pipette->SetBoundsRect({right - editW - 2 * gap - 2 * s, my, right - editW - 2 * gap - s,
                            my + s});
    // Row 2: the preview.
    const int32_t top2 = my + ScaleY(24) + gap;
    // Unscaled the preview runs from 35 to 275, which puts row 3 at 281.
    PreviewPanel->SetBoundsRect({m, top2, right, top2 + ScaleY(240)});
    if (Viewer) {
        // Two sizes, so that the viewer always hears of a resize.
        Viewer->SetBoundsRect({0, 0, PreviewPanel->Width(), PreviewPanel->Height() - 1});
        Viewer->SetBoundsRect({0, 0, PreviewPanel->Width(), PreviewPanel->Height()});
    }
    // Row 3: play, time, tracker.
    const int32_t top3 = PreviewPanel->GetBoundsRect().Bottom + gap;
    PlayButton->SetPosition(m, top3);
    const int32_t tx = m + ScaleX(25);
    const int32_t tw = TimeCaption->GetPreferredWidth();
    const int32_t tth = TimeCaption->GetHeightForWidth(tw);
    const int32_t ty = top3 + (PlayButton->Height() - tth) / 2;
    TimeCaption->SetBoundsRect({tx, ty, tx + tw, ty + tth});
    const int32_t trackLeft = tx + TimeCaption->Width() + 2 * m;
    // The height depends on the width, so trackLeft has to be known first; 16 scaled units is the
    // least height.
    const int32_t th = std::max(Tracker->GetHeightForWidth(right - trackLeft), ScaleY(16));
    Tracker->SetBoundsRect({trackLeft, top3 + (PlayButton->Height() - th) / 2, right,
                            top3 + (PlayButton->Height() + th) / 2});
    const int32_t bottom = std::max(PlayButton->GetBoundsRect().Bottom,
                                    Tracker->GetBoundsRect().Bottom);
    // The dialog takes its client size from this, so it must cover the lower of the button and the
    // tracker.
    ContentSize = {2 * m + w, bottom + my};
}

void TChromakeyComponent::ShowSwatch(uint32_t rgb)
{
    // Whatever is in the top byte is replaced by full opacity: 0x00FF00 becomes 0xFF00FF00.
    if (ColorSwatch)
        ColorSwatch->SetColor(0xFF000000u | (rgb & 0xFFFFFFu));
}

// Needs the controls from InitControls, and Tracks and WithViewer must be set before the call. The
// node is kept as a plain pointer for Save, so it has to outlive the editing.
void TChromakeyComponent::Load(TIniList* node, int32_t timeMs)
{
    Node = node;
    TIniList* source = ChromakeySource(node, Tracks);
    FileName = ReadFileName(source);
    // The key comes from the node itself, the file and times below from the source block, which
    // may be another object.
    Key = ReadChromaKey(node);
    const double start = ReadClipNumber(source, DocKey::StartKovTime);
    const double videoStart = ReadClipNumber(source, DocKey::StartVideoTime);
    const double speed = ReadClipNumber(source, DocKey::FpsMultiplier);
    // The viewer is made on the first Load only; later calls reuse it and open the new file in it.
    if (WithViewer && !Viewer && PreviewPanel) {
        TRef<TFrameShowViewer> viewer = CreateShowViewer(PreviewPanel);
        Viewer = viewer.Get();  // the panel holds it
        Viewer->GetEvents()->Add(fcDestroy, this);
        Viewer->GetEvents()->Add(fcClick, this);
        Viewer->OnPositionChanged = [this](TRefObject*) {
            if (Viewer)
                ViewerPosition(Viewer->Position);
        };
        Layout();
    }
    // Stays 0 when there is no viewer or no preview can be made, and the tracker code tests for
    // that before it divides.
    Duration = 0;
    if (Viewer) {
        Viewer->SetPaused(true);
        TMediaPreviewInfo info;
        if (CreateMediaPreviewProject(FileName, info, false) && info.Document) {
            Duration = info.Duration;
            Viewer->OpenShow(DefaultFileAccessor(), info.Document.Get(),
                             int32_t(std::lround(start)));
        }
    }
    // HandleEvent drops events while this is set, so filling the tolerance edit does not write the
    // node just read.
    Updating = true;
    // A stored tolerance of 0.05 is shown as 5.
    ToleranceEdit->SetText(FloatToStrTrim(double(Key.Tolerance) * 100.0, 2));
    ShowSwatch(uint32_t(ChromaByteOfComponent(Key.Color[0])) << 16 |
               uint32_t(ChromaByteOfComponent(Key.Color[1])) << 8 |
               ChromaByteOfComponent(Key.Color[2]));
    Position = ChromakeyVideoPosition(timeMs, start, videoStart, speed);
    if (Viewer)
        Viewer->SetPosition(int32_t(std::lround(Position)));
    Tracker->SetPosition(Duration > 0 ? std::clamp(Position / Duration, 0.0, 1.0) : 0.0);
    Updating = false;
}

void TChromakeyComponent::Save()
{
    if (Node)
        WriteChromaKey(Node, Key);
}

// The node is written before OnChange, so a listener that reads the node finds the new values.
void TChromakeyComponent::Changed()
{
    Save();
    if (OnChange)
        OnChange(this);
}

// Takes 0xRRGGBB and ignores higher bits: 0x00FF80 gives the bytes 0, 255 and 128. The tolerance
// is read from the edit again, so both values are saved together.
void TChromakeyComponent::SetKeyColor(uint32_t rgb)
{
    Key.Color[0] = ChromaComponentOfByte(uint8_t(rgb >> 16));
    Key.Color[1] = ChromaComponentOfByte(uint8_t(rgb >> 8));
    Key.Color[2] = ChromaComponentOfByte(uint8_t(rgb));
    Key.Tolerance = ChromaToleranceOfText(ToleranceEdit->GetText());
    ShowSwatch(rgb);
    Changed();
}

void TChromakeyComponent::ToleranceChanged()
{
    // Without a loaded node there is nothing to change.
    if (!Node)
        return;
    Key.Tolerance = ChromaToleranceOfText(ToleranceEdit->GetText());
    Changed();
}

UnicodeString TChromakeyComponent::TimeText(double ms)
{
    // NaN, infinite and negative times count as 0. 83456 ms gives "01:23.456"; minutes do not roll
    // over into hours, so one hour is "60:00.000".
    const int64_t t = std::isfinite(ms) && ms > 0 ? int64_t(std::llround(ms)) : 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld.%03lld", (long long)(t / 60000),
                  (long long)(t / 1000 % 60), (long long)(t % 1000));
    return UTF8ToUnicode(buf);
}

// Follows the viewer's playback. With a Duration of 10000, a report of 10012 while playing pauses
// the viewer, shows the play image and leaves Position at 10000 with the tracker at its end.
void TChromakeyComponent::ViewerPosition(double ms)
{
    if (Viewer && ms >= Duration && Duration > 0 && !Viewer->Paused) {
        Viewer->SetPaused(true);
        Paused = true;
        PlayButton->SetImageIndex(msPlay);
    }
    // Keeps the tracker's change event from coming back as a user's drag, which would make the
    // viewer seek during playback.
    Updating = true;
    Position = std::round(std::min(ms, Duration));
    if (Duration > 0)
        Tracker->SetPosition(std::clamp(Position / Duration, 0.0, 1.0));
    TimeCaption->SetText(TimeText(Position));
    const TRect r = TimeCaption->GetBoundsRect();
    const int32_t tw = TimeCaption->GetPreferredWidth();
    TimeCaption->SetBoundsRect({r.Left, r.Top, r.Left + tw, r.Top + TimeCaption->GetHeightForWidth(tw)});
    Updating = false;
}

void TChromakeyComponent::TrackerMoved(double x)
{
    if (Updating)
        return;
    // The tracker gives a share of the duration: 0.25 of 10000 ms is 2500.
    Position = std::clamp(x, 0.0, 1.0) * Duration;
    if (Viewer)
        Viewer->SetPosition(int32_t(std::lround(Position)));
}

void TChromakeyComponent::TogglePlay()
{
    // The viewer's own state decides when there is one; the local flag is toggled only without a
    // viewer.
    Paused = Viewer ? !Viewer->Paused : !Paused;
    if (Viewer)
        Viewer->SetPaused(Paused);
    // The button shows what a click will do next, not the current state.
    PlayButton->SetImageIndex(Paused ? msPlay : msPause);
}

void TChromakeyComponent::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    // Handled ahead of the Updating test, so the pointer to a dying viewer is cleared even in the
    // middle of an update. The viewer itself is not called any more.
    if (code == fcDestroy && Viewer && sender == static_cast<TRefObject*>(Viewer)) {
        Viewer = nullptr;
        return;
    }
    // ToleranceEdit is nil until InitControls has made it, and the first comparison below goes
    // through it.
    if (Updating || code < 0 || !ToleranceEdit)
        return;
    if (code == fcChange && sender == ToleranceEdit->GetEditor()) {
        ToleranceChanged();
    } else if (code == fcChange && sender == static_cast<TRefObject*>(Tracker)) {
        TrackerMoved(Tracker->Position);
    } else if (code == fcChange && sender == static_cast<TRefObject*>(Pipette)) {
        const TFColor c = Pipette->GetPicked();
        SetKeyColor(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    } else if (code == fcClick && (sender == static_cast<TRefObject*>(PlayButton) ||
                                   (Viewer && sender == static_cast<TRefObject*>(Viewer)))) {
        TogglePlay();
    } else if (code == fcClick && sender == static_cast<TRefObject*>(ColorSwatch)) {
        // The colour dialog opens on the current key colour, packed as opaque ARGB.
        TColor32 color = 0xFF000000u | uint32_t(ChromaByteOfComponent(Key.Color[0])) << 16 |
                         uint32_t(ChromaByteOfComponent(Key.Color[1])) << 8 |
                         ChromaByteOfComponent(Key.Color[2]);
        // Colours reported through the callback go into the key and the node at once; an accepted
        // one is set again after the dialog returns.
        const bool ok = ExecuteColorDialog(FormServicesOf(this), color, false,
                                           [this](TFrameControl* sender) {
                                               if (auto* d = dynamic_cast<TFrameColorDlgPanel*>(sender))
                                                   SetKeyColor(d->Color);
                                           });
        if (ok)
            SetKeyColor(color);
    }
}

// Returns true when the user accepts. The node is changed while the dialog is open, so onChange
// may run many times before the result is known.
bool ShowChromakeyDialog(TFormServices* owner, TIniList* node, TKovProject* project,
                         int32_t timeMs,
                         const std::function<void(TChromakeyComponent* dialog)>& onChange,
                         TFrameControl* anchor)
{
    KOV_ASSERT_MSG(node && project, "ShowChromakeyDialog: no object or project");
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TFrameDialogForm>(services->RootControl);
    dialog->AddOkButton(GetTranslationOrMark(u"Common", u"BtnOK"));
    dialog->AddCancelButton(GetTranslationOrMark(u"Common", u"BtnCancel"));
    auto* key = new TChromakeyComponent(dialog->GetClientPanel());
    Free(key);  // the client panel holds it
    const TObjectEditorBackEnd& backEnd = ObjectEditorBackEnd();
    // The viewer is left out only when a back end replaces the dialog and does not ask for one.
    key->WithViewer = !backEnd.ChromakeyDialog || backEnd.ChromakeyDialogViewer;
    key->Start(true, false);
    // Set before Load, which looks up the source clip in these tracks.
    key->Tracks = project->GetTracks(false);
    key->OnChange = onChange;
    services->SetCaption(GetTranslationOrMark(u"Objects", u"Chromakey_Options"));
    key->Load(node, timeMs);
    // A copy taken after Load and before the user can change anything; cancel restores it.
    const TChromaKeyValues opened = key->Key;
    dialog->SetClientSize(key->ContentSize.Width, key->ContentSize.Height);
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (anchor) {
        // Puts the window's lower right corner on that of the anchor: a corner at 800, 600 and a
        // window of 450 x 380 give the position 350, 220.
        const TPoint a = anchor->ClientToScreen(anchor->Width(), anchor->Height());
        const TRect f = TFormServices::GetBoundsRect(services);
        services->SetPosition(a.X - f.Width(), a.Y - f.Height());
    } else if (owner && owner->IsVisible()) {
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    } else {
        services->CenterOnScreen();
    }
    const bool ok =
        backEnd.ChromakeyDialog ? backEnd.ChromakeyDialog(key) : services->ShowModal(owner);
    // Stops playback however the dialog was closed.
    if (key->Viewer)
        key->Viewer->SetPaused(true);
    // The node already holds the user's edits, so cancel writes the opened values back and calls
    // onChange once more to let the caller show them.
    if (!ok) {
        key->Key = opened;
        key->Save();
        if (onChange)
            onChange(key);
    }
    return ok;
}

}  // namespace kov
