// KovPreviewHelper - the embedded preview control and its holder.
#include "KovPreviewHelper.h"
#include "KovPreviewSources.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxApplication.h"
#include "qxFrameControls.h"
#include "qxFrameList.h"
#include "qxTextElement.h"
#include "KovLangTexts.h"
#include "qxColors.h"
#include "qxControlsCommon.h"
#include "qyExceptions.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxFrameMediaControls.h"
#include "qxKovTimeText.h"
#include <algorithm>
#include <cmath>

namespace kov {

// ---- TFrameKovPreview ----

namespace {

// Adapts the frame viewer to the calls the controller makes. It holds the viewer as a plain
// pointer and does not keep it alive. IsPaused is true without an engine, so the controller may
// take a viewer that is not paused as one that has a show.
class TShowViewerLink final : public TPreviewViewerLink {
public:
    explicit TShowViewerLink(TFrameShowViewer* viewer) : V(viewer) {}
    bool HasEngine() const override { return V->Engine() != nullptr; }
    bool IsPaused() const override { return !V->Engine() || V->Paused; }
    void SetPaused(bool paused) override { V->SetPaused(paused); }
    int32_t EngineLength() const override { return V->Duration; }
    void Seek(int32_t ms, bool paused) override { V->SetPositionEx(ms, paused); }
    void Open(TRef<TIniFile> ini, int32_t startMs, const TShowTimes* times) override
    {
        V->OpenShowEx(DefaultFileAccessor(), ini.Get(), true, true, startMs, times);
    }
    TFrameShowViewer* V;
};

// Makes a bar text in the owner's font at one and a half times its size and, when the styles have
// a store, in a blend of the store's two end colours. The size comes from this first text;
// MirrorBar only widens it later, so the text passed here sets the least width.
TFramePanel* MakeBarCaption(TFrameControl* owner, const UnicodeString& text)
{
    auto* c = HandToParent(new TFramePanel(owner->CreateChildFrame()), u"");
    c->SetColor(0);
    c->SetHitMode(0);
    TFontParams font;
    owner->GetFont(font);
    font.Size = font.Size * 3 / 2;
    if (TControlStyles* st = owner->GetStyles())
        if (st->Store)
            font.Colors.Color =
                Color32ToColor3(BlendColor32(st->Store->MinColor, st->Store->MaxColor, 204));
    c->SetFont(font);
    c->SetCaption(text);
    c->SetSize(c->GetPreferredWidth(), c->GetHeightForWidth(c->GetPreferredWidth()));
    return c;
}

}  // namespace

// Builds the viewer, the link and the controller in that order, as each holds a plain pointer to
// the one before; the bar's controls follow. OnBarChanged is set while the controls do not exist
// yet, which MirrorBar checks for, and its call at the end gives them the bar's first state.
TFrameKovPreview::TFrameKovPreview(TFrameControl* parent) : TFramePanel(parent->CreateChildFrame())
{
    FBarHeight = ScaleY(38);
    // Only the children take the mouse: the pane reaches into the splitter's grip below it.
    SetHitMode(0);
    TRef<TFrameShowViewer> viewer = CreateShowViewer(this);
    Viewer = viewer.Get();  // the tree holds it
    Viewer->SetVisible(false);
    const uint32_t background = Viewer->GetDefaultBackground();
    Viewer->SetBackgroundColor(background);
    SetColor(0xFF000000 | background);
    FLink = new TShowViewerLink(Viewer);
    Controller = new TKovPreviewController(FLink);
    // Set ahead of SetCreator, which copies the colour to the creator.
    Controller->BackgroundColor = background;
    auto project = New<TProjectPreview>();
    FProjectSource = project.Get();
    Controller->SetSources(std::move(project), New<TFilePreview>());
    Controller->SetCreator(TAsyncPreviewCreator::Create());
    Controller->OnBarChanged = [this] { MirrorBar(); };
    // The project source making the slide under the playing cursor current is no reason for
    // a reload to stop the show.
    Controller->SlideSelectionCounter = [] { return TProjectPreview::UpdateDepth; };
    Controller->OnQueueUpdate = [this] {
        FUpdateQueued = true;
        QueueUpdate();
    };
    Viewer->OnPositionChanged = [this](TRefObject*) {
        if (Controller)
            Controller->ViewerPosition(Viewer->Position);
    };
    Viewer->GetEvents()->Add(fcClick, this);
    Viewer->GetEvents()->Add(fcMouseEvent, this);

    PlayButton = CreateMediaButton(CreateChildFrame(), 0);
    PlayButton->SetImageIndex(msPlay);
    ReturnButton = CreateMediaButton(CreateChildFrame(), 0);
    ReturnButton->SetImageIndex(msStop);
    // The first text has an hour field, so the caption keeps room for it although the bar starts
    // with the shorter 00:00.000.
    PositionCaption = MakeBarCaption(this, u"0:00:00.000");
    // MakeBarCaption turns the mouse off; this caption needs it for the press that goes to the
    // start.
    PositionCaption->SetHitMode(1);
    Slider = CreateMediaTracker(CreateChildFrame(), 1, 1);
    LengthCaption = MakeBarCaption(this, u"0:00:00");
    OpenButton = CreateMediaButton(CreateChildFrame(), 1);
    OpenButton->SetImageIndex(mlFullScreen);
    OpenButton->SetHotTrack(true);
    PlayButton->SetName(u"PreviewPlay");
    ReturnButton->SetName(u"PreviewReturn");
    Slider->SetName(u"PreviewSlider");
    OpenButton->SetName(u"PreviewOpen");
    PositionCaption->SetName(u"PreviewPosition");
    LengthCaption->SetName(u"PreviewLength");
    for (TFrameControl* c : {static_cast<TFrameControl*>(PlayButton),
                             static_cast<TFrameControl*>(ReturnButton),
                             static_cast<TFrameControl*>(OpenButton)})
        c->GetEvents()->Add(fcClick, this);
    Slider->GetEvents()->Add(fcChange, this);
    PositionCaption->GetEvents()->Add(fcMouseEvent, this);
    MirrorBar();
}

// The viewer stops reporting first, then the controller goes: its destructor can still pause the
// viewer through FLink and call MirrorBar, so the link, the viewer and the bar's controls have to
// outlast it. The base Dispose comes last.
void TFrameKovPreview::Dispose()
{
    if (Viewer) {
        Viewer->OnPositionChanged = nullptr;
        Viewer->GetEvents()->RemoveHandler(this);
    }
    delete Controller;  // pauses the viewer, stops the creator
    Controller = nullptr;
    delete FLink;
    FLink = nullptr;
    FProjectSource = nullptr;
    Viewer = nullptr;
    TFramePanel::Dispose();
}

// Copies the controller's bar state to the controls. OpenButton is the last control made, so
// testing it alone shows that the others exist too.
void TFrameKovPreview::MirrorBar()
{
    if (!Controller || !OpenButton)
        return;
    const TPreviewBarState& bar = Controller->Bar;
    PositionCaption->SetCaption(bar.PositionText);
    LengthCaption->SetCaption(bar.LengthText);
    bool widen = false;
    // A caption that grows moves its neighbours and narrows the slider, so the bar is laid out
    // once after both have been measured.
    for (TFramePanel* c : {PositionCaption, LengthCaption}) {
        const int32_t w = c->GetPreferredWidth();
        if (w > c->Width()) {  // captions only grow
            c->SetSize(w, c->GetHeightForWidth(w));
            widen = true;
        }
        c->SetEnabled(bar.CaptionsEnabled);
    }
    PlayButton->SetEnabled(bar.ControlsEnabled);
    ReturnButton->SetEnabled(bar.ControlsEnabled);
    Slider->SetEnabled(bar.ControlsEnabled);
    PlayButton->SetImageIndex(bar.PlayFrame == 2 ? msPause : msPlay);
    if (std::abs(double(Slider->Position) - bar.Slider) > 1e-6)
        Slider->SetPosition(bar.Slider);
    if (Viewer && Viewer->GetVisible() != bar.ViewerVisible)
        Viewer->SetVisible(bar.ViewerVisible);
    if (widen)
        LayoutBar();
    const bool playing = Controller->IsPlaying();
    if (playing != FShownPlaying) {
        // Stored before the call, so a handler that leads back here does not report the same
        // change twice.
        FShownPlaying = playing;
        if (OnPlayingChanged)
            OnPlayingChanged(playing);
    }
}

// Places the controls from both ends towards the middle, each from the one before it, so the order
// of the calls matters; the slider gets what is left, down to a width of 0. With height 200 and a
// bar of 38 the bar starts at 162, and a button 20 high sits at 171.
void TFrameKovPreview::LayoutBar()
{
    if (!OpenButton || Width() <= 0 || Height() <= 0)
        return;
    const int32_t w = Width(), h = Height();
    const int32_t top = h - FBarHeight;
    auto place = [&](TFrameControl* c, int32_t x) {
        c->SetPosition(x, top + (FBarHeight - c->Height()) / 2);
    };
    place(PlayButton, ScaleX(8));
    place(ReturnButton, PlayButton->GetPosition().X + PlayButton->Width() + ScaleX(3));
    place(PositionCaption, ReturnButton->GetPosition().X + ReturnButton->Width() + ScaleX(6));
    place(OpenButton, w - ScaleX(6) - OpenButton->Width());
    place(LengthCaption, OpenButton->GetPosition().X - ScaleX(6) - LengthCaption->Width());
    const int32_t left = PositionCaption->GetPosition().X + PositionCaption->Width() + ScaleX(6);
    const int32_t right = LengthCaption->GetPosition().X - ScaleX(6);
    const int32_t sw = std::max(0, right - left);
    const int32_t sh = Slider->GetHeightForWidth(sw);
    Slider->SetBoundsRect({left, top + (FBarHeight - sh) / 2, left + sw,
                           top + (FBarHeight - sh) / 2 + sh});
    // Height 200 and bar 38 give a top of 1 and a bottom of 161, the same 160 pixels that the
    // controller's UpdateControls computes for the visibility. The two formulas have to change
    // together.
    if (Viewer)
        Viewer->SetBoundsRect({0, 1, w, 1 + std::max(0, h - FBarHeight - 2)});
}

void TFrameKovPreview::Resize()
{
    if (Controller)
        Controller->SetArea(Width(), Height(), FBarHeight);
    LayoutBar();
    TFramePanel::Resize();
}

void TFrameKovPreview::Update()
{
    if (FUpdateQueued && Controller) {
        // Cleared before the call: a refresh that stays pending queues itself again and sets the
        // flag, which clearing afterwards would lose.
        FUpdateQueued = false;
        Controller->RunQueuedRefresh();
    }
    TFramePanel::Update();
}

// The height is taken as given and not scaled, unlike the starting 38. The controller needs it for
// the viewer's visibility, the layout for the places.
void TFrameKovPreview::SetBarHeight(int32_t pixels)
{
    if (pixels == FBarHeight)
        return;
    FBarHeight = pixels;
    if (Controller)
        Controller->SetArea(Width(), Height(), FBarHeight);
    LayoutBar();
}

UnicodeString TFrameKovPreview::GetOpenButtonHint() const
{
    return GetLangText(u"MiniPlayer", u"BtnFullscreen", u"Full screen preview");
}

// Acts only while the project is shown. The amount is not kept here, so a call during a file show
// is dropped.
void TFrameKovPreview::SetUnsharpAmount(float amount)
{
    if (Viewer && Controller && Controller->Current() &&
        Controller->Current() == Controller->ProjectPreview())
        Viewer->SetUnsharpAmount(amount);
}

void TFrameKovPreview::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFramePanel::HandleEvent(sender, code, param);
    if (!Controller)
        return;
    if (sender == Slider && code == fcChange) {
        Controller->SliderChanged(Slider->Position, Slider->Tracking);
    } else if ((sender == PlayButton || sender == Viewer) && code == fcClick) {
        // A click on the picture does not pass through the button, so the button's enabled state
        // is asked here for both.
        if (PlayButton->IsEnabled())
            Controller->PlayClicked();
    } else if (sender == ReturnButton && code == fcClick) {
        Controller->ReturnToPlayStart();
    } else if (sender == OpenButton && code == fcClick) {
        RequestFullPreview();
    } else if (sender == PositionCaption && code == fcMouseEvent) {
        const auto* mouse = static_cast<const TMouseEx*>(param);
        if (mouse && mouse->Kind == fkDown && mouse->Button == fbLeft &&
            PositionCaption->IsEnabled())
            Controller->GoToStart();
    } else if (sender == Viewer && code == fcMouseEvent) {
        const auto* mouse = static_cast<const TMouseEx*>(param);
        // A left double click or a right press opens the full preview.
        if (mouse && ((mouse->Kind == fkDoubleClick && mouse->Button == fbLeft) ||
                      (mouse->Kind == fkDown && mouse->Button == fbRight)))
            RequestFullPreview();
    }
}

void TFrameKovPreview::ShowProject(TKovProject* project)
{
    if (project && FProjectSource && FProjectSource->Project != project) {
        // Another project than the current one: a source of its own.
        auto source = New<TProjectPreview>(project);
        FProjectSource = source.Get();
        // SetSources replaces both sources, so the present file preview is shared back in to
        // survive the exchange. The call also deselects the old source; ShowProject below selects
        // the new one.
        Controller->SetSources(std::move(source), TRef<TFilePreview>::Share(Controller->FilePreview()));
    }
    Controller->ShowProject();
}

bool TFrameKovPreview::OpenPreviewAsync(const UnicodeString& file)
{
    return Controller->OpenPreviewAsync(file);
}

bool TFrameKovPreview::OpenFile(const UnicodeString& file)
{
    return Controller->OpenFile(file);
}

// Null while a file is shown; DeliverFullPreview relies on that to tell a project from a file.
TProjectPreview* TFrameKovPreview::ProjectSource() const
{
    return Controller && Controller->Current() == Controller->ProjectPreview() ? FProjectSource
                                                                               : nullptr;
}

bool TFrameKovPreview::HasSource() const
{
    return Controller && Controller->Current() && Controller->Current()->HasContent();
}

int32_t TFrameKovPreview::Position() const
{
    return Controller && Controller->Current() ? Controller->Current()->Position : 0;
}

void TFrameKovPreview::RequestFullPreview()
{
    if (OnFullPreviewRequest)
        OnFullPreviewRequest(this);
}

// ---- TKovPreview ----

TKovPreview::TKovPreview(TFrameControl* host) : Host(host)
{
    host->GetEvents()->Add(fcResize, this);
    Preview = new TFrameKovPreview(host);
    Free(Preview);  // the host's tree holds it
    Preview->OnFullPreviewRequest = [this](TFrameKovPreview*) { RequestFullPreview(); };
    Layout();
}

// The handler is removed before the object goes, since a posted request may still be waiting to be
// delivered.
void TKovPreview::Dispose()
{
    if (Application && PostId >= 0)
        Application->RemoveHandler(PostId, TEventMethod(this, &TKovPreview::DeliverFullPreview));
    PostId = -1;
    if (Host)
        Host->GetEvents()->RemoveHandler(this);
    Host = nullptr;
    TEventHandler::Dispose();
}

void TKovPreview::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code == fcResize && sender == Host)
        Layout();
}

// The margins are left, top, right and bottom: a host of 800 by 600 with 10, 20, 10, 5 gives the
// rectangle 10, 20, 790, 595. A host without size is skipped; its next resize event brings a new
// try.
void TKovPreview::Layout()
{
    if (!Preview || !Host || Host->Width() <= 0 || Host->Height() <= 0)
        return;
    Preview->SetBoundsRect(
        {Margins[0], Margins[1], Host->Width() - Margins[2], Host->Height() - Margins[3]});
    ++Layouts;
}

void TKovPreview::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (Margins[0] == left && Margins[1] == top && Margins[2] == right && Margins[3] == bottom)
        return;
    Margins[0] = left;
    Margins[1] = top;
    Margins[2] = right;
    Margins[3] = bottom;
    if (Preview && (Preview->Width() != 0 || Preview->Height() != 0))
        Layout();
}

void TKovPreview::ClosePreview()
{
    if (!Preview)
        return;
    TFrameKovPreview* preview = Preview;
    // Cleared first, so that code run while the preview is freed finds none.
    Preview = nullptr;
    Free(preview);
}

// Posts the request instead of calling the handler, so the full preview does not open from within
// the preview's own mouse handling. The event id is made on the first request and kept until
// Dispose.
void TKovPreview::RequestFullPreview()
{
    if (!Application)
        return;
    if (PostId < 0) {
        PostId = Application->NewEventId();
        Application->AddHandler(PostId, TEventMethod(this, &TKovPreview::DeliverFullPreview));
    }
    Application->Post(PostId, nullptr);
}

// The state may have changed since the post, so handler, preview and content are tested here. A
// project is handed over as a newly made show document, a file as null with the position.
void TKovPreview::DeliverFullPreview(TRefObject*, int32_t eventId, TRefObject*)
{
    if (eventId != PostId || !OnShowFullPreview || !Preview || !Preview->HasSource())
        return;
    TIniFile* document = nullptr;
    if (TProjectPreview* project = Preview->ProjectSource()) {
        TRef<TIniFile> ini = project->CreateShowIni();
        if (!ini)
            return;
        // Gives up the reference: the receiver of OnShowFullPreview owns the document from here
        // on.
        document = ini.Detach();
    }
    OnShowFullPreview(this, document, Preview->Position());
}

}  // namespace kov
