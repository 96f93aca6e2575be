// KovFrameEncoderWindow - the encoder mode's progress window.
#include "KovFrameEncoderWindow.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovFrameEncoder.h"
#include "KovLangTexts.h"
#include "KovVideoEncoder.h"
#include "ProgramTypes.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameMemo.h"
#include "qxFrameMessageBox.h"
#include "qxFrameSmallProgress.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyScreen.h"
#include "winShellExecUtils.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kov {

namespace {

// The window learns of the run by polling it every 100 ms. The preview interval is measured on the
// encoder's own elapsed time, not on the timer's ticks.
constexpr int32_t kTimerMs = 100;
constexpr int32_t kPreviewEveryMs = 500;
constexpr int32_t kDefaultClientW = 800, kDefaultClientH = 600;
constexpr uint32_t kPreviewColor = 0xFF202020;

UnicodeString FeVo(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"VideoOutput", key, def);
}

UnicodeString FeCommon(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Common", key, def);
}

// A label text and its value: "Time elapsed: 00:01:02" also where the text brings its own colon.
UnicodeString LabelWithValue(const UnicodeString& text, const UnicodeString& value)
{
    UnicodeString head = text;
    // Colons and blanks are removed in any mix, so "Time elapsed", "Time elapsed:" and "Time
    // elapsed : " give the same label. A text of nothing else leaves just ": " and the value.
    while (!head.empty() && (head.back() == u':' || head.back() == u' '))
        head.pop_back();
    return head + u": " + value;
}

// Here the unit follows the number, so a translated text such as "FPS:" loses its colon first.
UnicodeString SpeedLabelText(double fps)
{
    UnicodeString unit = FeVo(u"FPS", u"FPS");
    while (!unit.empty() && (unit.back() == u':' || unit.back() == u' '))
        unit.pop_back();
    return SpeedText(fps) + u" " + unit;
}

// The ready mark: a green disc with a white tick, side pixels square, edges smoothed.
TRef<TImage> MakeReadyMark(int32_t side)
{
    // The lower bound keeps the radius at 4 or more, so both tick strokes have a length and
    // segment does not divide by zero.
    side = std::max(side, 8);
    TRef<TSysBitmap> bmp = CreateSysBitmap(side, side, A8R8G8B8);
    const double r = side / 2.0, cx = r, cy = r;
    // The tick as two strokes in units of the disc's radius.
    const double ax = cx - 0.45 * r, ay = cy + 0.02 * r, bx = cx - 0.12 * r, by = cy + 0.35 * r;
    // half is half the stroke's width: with side 64 the radius is 32 and half is 3.52, a stroke
    // about 7 pixels wide.
    const double ex = cx + 0.48 * r, ey = cy - 0.33 * r, half = 0.11 * r;
    // Distance from a point to a stroke. The projection t is clamped to 0..1, so beyond an end the
    // distance runs to the end point itself, which gives the tick round ends and a closed corner.
    auto segment = [](double px, double py, double x0, double y0, double x1, double y1) {
        const double vx = x1 - x0, vy = y1 - y0;
        const double t = std::clamp(((px - x0) * vx + (py - y0) * vy) / (vx * vx + vy * vy), 0.0,
                                    1.0);
        return std::hypot(px - x0 - t * vx, py - y0 - t * vy);
    };
    for (int32_t y = 0; y < side; ++y) {
        TFColorA* row = bmp->Row32(y);
        for (int32_t x = 0; x < side; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Coverage falls from 1 to 0 over the outermost pixel of the radius: with r 32, a
            // pixel centre 31.5 from the middle gets 0.5 and so alpha 128.
            const double disc = std::clamp(r - std::hypot(px - cx, py - cy), 0.0, 1.0);
            const double d = std::min(segment(px, py, ax, ay, bx, by),
                                      segment(px, py, bx, by, ex, ey));
            // The half pixel added puts the middle of the soft edge on the stroke's border: a
            // distance equal to half gives 0.5.
            const double tick = std::clamp(half - d + 0.5, 0.0, 1.0);
            // The tick's coverage mixes the green (40, 170, 70) towards white. The disc's coverage
            // goes into alpha alone, so the colours are not multiplied by it.
            row[x].r = uint8_t(std::lround(40 + (255 - 40) * tick));
            row[x].g = uint8_t(std::lround(170 + (255 - 170) * tick));
            row[x].b = uint8_t(std::lround(70 + (255 - 70) * tick));
            row[x].a = uint8_t(std::lround(255 * disc));
        }
    }
    return CreateImageFromBitmap(bmp.Get(), true, u"encoder_preview_readycheck");
}

// The memos are read-only for the user; the flag is lifted for the change and set again
// afterwards.
void SetMemoText(TFrameMemo* memo, const UnicodeString& text)
{
    memo->ReadOnly = false;
    memo->Clear();
    memo->AppendText(text);
    memo->ReadOnly = true;
}

}  // namespace

// A kind without a case of its own gets the HD caption. The suffix comes from the job and is set
// off by a blank.
UnicodeString EncoderWindowCaption(int32_t kind, const UnicodeString& suffix)
{
    UnicodeString caption;
    switch (kind) {
    case kExportAvi: caption = FeVo(u"AVIFormCaption", u"AVI Video"); break;
    case kExportMobile: caption = FeVo(u"MobileFormCaption", u"Video for Mobile Devices"); break;
    case kExportYoutube: caption = FeVo(u"YoutubeFormCaption", u"Video for the Web"); break;
    case kExportHtml5: caption = FeVo(u"HTML5FormCaption", u"HTML5 Video"); break;
    case kExportDisc: caption = FeVo(u"BluRayFormCaption", u"Blu-ray Video"); break;
    default: caption = FeVo(u"HDFormCaption", u"Video in HD"); break;
    }
    return suffix.empty() ? caption : caption + u" " + suffix;
}

// ---- TKovFrameEncoder ----

void TKovFrameEncoder::Dispose()
{
    // The timer goes first, so that no tick updates the window while its run is being taken down.
    FTimer.Done();
    StopRun();
    if (FRun) {
        // The run's last line ("Cancelled", or the failure) still reaches the main window.
        for (int32_t i = 0; i < 100 && FRun->Update(); ++i)
            SDL_Delay(20);
        // The handler is bound to this window, so it is cleared before the window lets go of the
        // run.
        FRun->OnProgress = nullptr;
    }
    FRun.Reset();
    TFrameDialogForm::Dispose();
}

// Creates all controls once, including those shown later (ready mark, HTML panel, note, Play,
// Explorer, Close), which start hidden. Positions within the client area are left to Layout, which
// relies on every control made here.
void TKovFrameEncoder::BuildControls()
{
    TFramePanel* client = GetClientPanel();
    PreviewPanel = HandToParent(new TFramePanel(client->CreateChildFrame()), u"Preview");
    PreviewPanel->SetColor(kPreviewColor);
    PreviewImage = HandToParent(new TFrameImage(PreviewPanel->CreateChildFrame()), u"Picture");
    ReadyMark = HandToParent(new TFrameImage(PreviewPanel->CreateChildFrame()), u"ReadyMark");
    ReadyMark->SetVisible(false);
    auto label = [client](const char16_t* name) {
        TFrameCaption* c = CreateFrameCaption(client->CreateChildFrame(), name);
        c->SetCentered(2);
        c->SetEllipsis(true);
        return c;
    };
    ProgressLabel = label(u"ProgressLabel");
    ProgressLabel->SetText(FeVo(u"ProgressLabel", u"Creating the video..."));
    FileBar = CreateSmallProgress(client->CreateChildFrame());
    FileBar->SetName(u"FileProgress");
    FileBar->SetPercent(0);
    TotalLabel = label(u"TotalLabel");
    TotalLabel->SetText(FeVo(u"TotalProgress", u"Total progress"));
    TotalBar = CreateSmallProgress(client->CreateChildFrame());
    TotalBar->SetName(u"TotalProgress");
    TotalBar->SetPercent(0);
    OutputLabel = label(u"OutputLabel");
    HyperlinkHelperOf(OutputLabel);
    // Clicks on the output path arrive in HandleEvent like those of the buttons.
    OutputLabel->GetEvents()->Add(fcClick, this);
    ElapsedLabel = label(u"ElapsedLabel");
    ElapsedLabel->SetText(LabelWithValue(FeVo(u"TimeElapsed", u"Time elapsed"), FormatDuration(0)));
    RemainingLabel = label(u"RemainingLabel");
    RemainingLabel->SetText(
        LabelWithValue(FeVo(u"TimeRemaining", u"Time remaining"), FormatDuration(0)));
    SpeedLabel = label(u"SpeedLabel");
    SpeedLabel->SetText(SpeedLabelText(0));
    HtmlPanel = HandToParent(new TFramePanel(client->CreateChildFrame()), u"HtmlPanel");
    HtmlPanel->SetColor(0);
    HtmlPanel->SetVisible(false);
    HtmlLabel = CreateFrameCaption(HtmlPanel->CreateChildFrame(), u"HtmlLabel");
    HtmlLabel->SetCentered(2);
    HtmlLabel->SetText(FeVo(u"HTMLHelp", u"About HTML5 video"));
    HtmlMemo = CreateMemo(HtmlPanel->CreateChildFrame(), u"HtmlMemo");
    HtmlMemo->SetWordWrap(true);
    HtmlMemo->ReadOnly = true;
    NoteMemo = CreateMemo(client->CreateChildFrame(), u"NoteMemo");
    NoteMemo->SetWordWrap(true);
    NoteMemo->ReadOnly = true;
    NoteMemo->SetVisible(false);

    TButtonsPanel* buttons = GetButtonsPanel();
    PauseButton = buttons->AddButton(GetLangText(u"Objects", u"M_BtnPause", u"Pause"),
                                     u"btn_pause", this);
    PlayButton = buttons->AddButton(FeVo(u"BtnPlay", u"Play"), u"btn_play", this);
    ExplorerButton = buttons->AddButton(
        GetLangText(u"Main menu", u"ShowInExplorer", u"Show in File Manager"), u"btn_explorer",
        this);
    CancelButton = buttons->AddButton(FeCommon(u"BtnCancel", u"Cancel"), u"btn_cancel", this);
    CloseButton = buttons->AddButton(FeCommon(u"BtnClose", u"Close"), u"btn_close", this);
    // Each as wide as its caption needs ("Show in File Manager" is longer than the rest).
    for (TFrameButton* b : {PauseButton, PlayButton, ExplorerButton, CancelButton, CloseButton}) {
        b->SetAutoWidth(0);
        b->SetSize(std::max(b->Width(), b->GetCaption()->GetPreferredWidth() + ScaleX(24)),
                   b->Height());
    }
    CancelButton->SetCancel(true);
    PlayButton->SetVisible(false);
    ExplorerButton->SetVisible(false);
    CloseButton->SetVisible(false);
    buttons->Realign();
    // The button row's height is taken off, so that the client area and the row together make up
    // the default 800 x 600, scaled.
    SetClientSize(ScaleX(kDefaultClientW), ScaleY(kDefaultClientH) - buttons->Height());
    AlignPanels();
}

// Builds the window, reads the job for its texts and starts the run. On false the window stays
// open with the error and a Close button; the caller need not close it.
bool TKovFrameEncoder::Start(const UnicodeString& job)
{
    BuildControls();
    FRun = New<TKovEncoderRun>();
    // Set before the run starts, so that lines reported during the start already reach RunLine.
    FRun->OnProgress = TMethod<void(const UnicodeString&)>(this, &TKovFrameEncoder::RunLine);
    // This parse serves the window's captions, labels and buttons; the run gets the job text
    // itself further down.
    TEncoderJob parsed;
    // The window needs no clip rates: the run probes them.
    ParseJob(job, parsed, [](const UnicodeString&, int32_t& num, int32_t& den) { num = den = 0; });
    FKind = parsed.Kind;
    FIsPreview = parsed.PreviewSeconds > 0;
    FNoHardware = (parsed.Flags & jfNoHardware) != 0;
    if (FNoHardware) {
        SetMemoText(NoteMemo, FeVo(u"NoHWLongText", u"No hardware encoder is used."));
        NoteMemo->SetVisible(true);
    }
    if (Services)
        Services->SetCaption(EncoderWindowCaption(FKind, parsed.CaptionSuffix));
    // The total row is shown for a list of several projects; with one project it would repeat the
    // file's bar.
    const size_t count = SplitJobList(parsed.Project).size();
    TotalLabel->SetVisible(count > 1);
    TotalBar->SetVisible(count > 1);
    OutputLabel->SetVisible(!FIsPreview);
    const std::vector<UnicodeString> outputs = SplitJobList(parsed.Output);
    OutputLabel->SetText(outputs.empty() ? UnicodeString() : outputs.front());
    FShownIndex = 0;
    Layout();
    const bool started = FRun->Start(job);
    if (!started) {
        // The flags are set before ShowClose, which reads them to keep Play and Explorer hidden.
        // The message box comes last, over a window already in its final state.
        FDone = true;
        FSuccess = false;
        ProgressLabel->SetText(FRun->ErrorText());
        ShowClose();
        AskUser(FeVo(u"MessageCantCreateFile", u"The file cannot be created") + u": " +
                    (outputs.empty() ? UnicodeString() : outputs.front()) + u"\r" +
                    FRun->ErrorText(),
                GetLangText(u"CommonDialogs", u"Error", u"Error"), 1,
                {FeCommon(u"BtnTerminate", u"Stop")});
    }
    // The timer also starts after a failed start, but Update then returns at once because FDone is
    // set.
    FTimer.Init();
    FTimer.SetHandler(TTimerMethod(this, &TKovFrameEncoder::TimerEvent));
    FTimer.SetInterval(kTimerMs);
    FTimer.SetActive(true);
    return started;
}

void TKovFrameEncoder::TimerEvent(TTimerEvent*)
{
    Update();
}

void TKovFrameEncoder::RunLine(const UnicodeString& line)
{
    if (OnLine)
        OnLine(line);
    else
        PrintEncoderLine(line);
}

// One polling step: lets the run report, then shows either its progress or its end. ShowFinished
// sets FDone, so the end is handled once. After a confirmed cancel the polling goes on until the
// run is done.
void TKovFrameEncoder::Update()
{
    if (!FRun || FDone || FAsking)
        return;
    FRun->Update();
    if (FRun->Done())
        ShowFinished();
    else
        ShowProgress();
}

void TKovFrameEncoder::ShowProgress()
{
    // After a confirmed cancel the progress controls are hidden while the run winds down.
    if (FTerminated)
        return;
    const int32_t index = FRun->JobIndex();
    // The run has moved on to the next project of the list, so the label follows with that
    // project's output file.
    if (index != FShownIndex && size_t(index) < FRun->Outputs().size()) {
        FShownIndex = index;
        OutputLabel->SetText(FRun->Outputs()[size_t(index)]);
        // Far enough back to make the next preview due at once: an elapsed time of 0 minus
        // -1000000 is well over 500.
        FLastPreview = -1000000;
    }
    // Writing the disc files takes precedence over preparing when the run reports both.
    ProgressLabel->SetText(FRun->Muxing()      ? FeVo(u"ProgressLabel3", u"Writing the disc files...")
                           : FRun->Preparing() ? FeVo(u"ProgressLabel4", u"Preparing...")
                                               : FeVo(u"ProgressLabel", u"Creating the video..."));
    FileBar->SetPercent(float(FRun->FileProgress()));
    TotalBar->SetPercent(float(FRun->TotalProgress()));
    // The bars count 0 to 100, the taskbar 0 to 1: 45 percent is passed as 0.45.
    if (Services)
        Services->SetTaskbarProgress(1, float(FRun->TotalProgress() * 0.01));
    ElapsedLabel->SetText(
        LabelWithValue(FeVo(u"TimeElapsed", u"Time elapsed"), FormatDuration(FRun->ElapsedMs())));
    RemainingLabel->SetText(LabelWithValue(FeVo(u"TimeRemaining", u"Time remaining"),
                                           FormatDuration(FRun->RemainingMs())));
    SpeedLabel->SetText(SpeedLabelText(FRun->Speed()));
    TKovEncoder* encoder = FRun->Encoder();
    if (!encoder || FRun->Muxing())
        return;
    const int32_t e = encoder->GetElapsed();
    if (e - FLastPreview <= kPreviewEveryMs)
        return;
    // Noted before the picture is fetched, so when the encoder has none yet, the next try also
    // waits out the interval.
    FLastPreview = e;
    TRef<TSysBitmap> frame = encoder->GetPreviewImage();
    if (!frame)
        return;
    TRef<TImage> image = CreateImageFromBitmap(frame.Get(), true, u"encoder_preview");
    if (!image)
        return;
    // LayoutPreview fits the picture by this size, so it is stored before the call below.
    FPreviewW = frame->Width();
    FPreviewH = frame->Height();
    PreviewImage->SetImage(image.Get(), true, 2);
    LayoutPreview();
}

// Shows the end of the run and carries out what waited for it: opening a preview and a close
// requested while the file was still being written. FDone and FSuccess are set first because
// ShowClose and Layout depend on them.
void TKovFrameEncoder::ShowFinished()
{
    FDone = true;
    FSuccess = FRun->Success();
    if (FSuccess) {
        FileBar->SetPercent(100);
        TotalBar->SetPercent(100);
        ProgressLabel->SetText(FeVo(u"VideoCreated", u"The video was created:"));
        if (Services)
            Services->SetTaskbarProgress(1, 1);
        // An HTML5 export shows its video element to copy instead of the ready mark; when the
        // element is empty, neither appears.
        if (FKind == kExportHtml5 && !FRun->HtmlVideoElement().empty()) {
            SetMemoText(HtmlMemo, FRun->HtmlVideoElement());
            HtmlPanel->SetVisible(true);
        } else if (FKind != kExportHtml5) {
            ReadyMark->SetImage(MakeReadyMark(PreviewPanel->ScaleX(64)).Get(), true, 0);
            ReadyMark->SetVisible(true);
        }
        // The window stays open naming the video: the main window shows no box of its own,
        // which would open over the main window, under this one.
        if (!FCloseRequested)
            RunLine(UTF8ToUnicode(kEncoderShownLine));
        // A cancelled run gets no error text: the failure message is for runs that ended without
        // success on their own.
        RunLine(u"Done");  // the last line: the main window knows the video is whole
    } else if (!FTerminated && !FRun->CancelRequested()) {
        ProgressLabel->SetText(FeVo(u"MessageCantCreateFile", u"The file cannot be created") +
                               u": " + FRun->ErrorText());
    }
    // Called after the HTML panel was made visible, as its Layout reserves room for the panel.
    ShowClose();
    // A preview export opens its video by itself, once.
    if (FSuccess && FIsPreview && !FPreviewOpened && !FRun->Outputs().empty()) {
        FPreviewOpened = true;
        OpenFile(FRun->Outputs().front(), false);
    }
    if (FCloseRequested)
        CloseWindow();
}

// Used after a failed start, a confirmed cancel and the end of the run. After a cancel FDone is
// still false, so Play and Explorer stay hidden; the later call from ShowFinished decides on them
// again.
void TKovFrameEncoder::ShowClose()
{
    PauseButton->SetVisible(false);
    CancelButton->SetVisible(false);
    // Escape's role moves from the hidden button to Close, so that one button holds it.
    CancelButton->SetCancel(false);
    CloseButton->SetVisible(true);
    CloseButton->SetCancel(true);
    CloseButton->SetDefault(true);
    PlayButton->SetVisible(FDone && FSuccess);
    ExplorerButton->SetVisible(FDone && FSuccess && !FIsPreview);
    GetButtonsPanel()->Realign();
    Layout();
}

void TKovFrameEncoder::TogglePause()
{
    if (!FRun || FDone)
        return;
    const bool pause = !FRun->Paused();
    FRun->SetPaused(pause);
    // The button names what the next click does: "Resume" while the run is paused.
    PauseButton->GetCaption()->SetText(pause ? FeVo(u"BtnResume", u"Resume")
                                             : GetLangText(u"Objects", u"M_BtnPause", u"Pause"));
    GetButtonsPanel()->Realign();
}

void TKovFrameEncoder::StopRun()
{
    // With no run or a finished one there is nothing to do, so the cancel, close and dispose paths
    // can each call this, one after the other. It requests the stop without waiting; Update
    // notices when the run is done.
    if (!FRun || FRun->Done())
        return;
    if (FRun->Paused())
        FRun->SetPaused(false);  // a paused write loop must run on to close the file
    FRun->Cancel();
}

// Button 0 is Yes; every other result, such as the -1 AskUser starts from, counts as No and the
// export goes on.
bool TKovFrameEncoder::AskStopYesNo()
{
    return AskUser(FeVo(u"MessageBoxCancelText", u"Stop the export?"),
                   FeVo(u"MessageBoxCancelCaption", u"Video Output"), 4,
                   {GetLangText(u"Messages", u"Button_Yes", u"Yes"),
                    GetLangText(u"Messages", u"Button_No", u"No")}) == 0;
}

void TKovFrameEncoder::ConfirmCancel()
{
    if (FDone || FTerminated)
        return;
    const int32_t answer = AskUser(
        FeVo(u"MessageBoxCancelText", u"Stop the export?"),
        FeVo(u"MessageBoxCancelCaption", u"Video Output"), 4,
        {FeCommon(u"BtnTerminate", u"Stop"), FeCommon(u"BtnContinue", u"Continue")});
    if (answer != 0 || FDone)
        return;
    // Set before the run is stopped: ShowProgress then leaves the hidden controls alone, and
    // ShowFinished does not present the cancel as an error.
    FTerminated = true;
    for (TFrameControl* c : std::initializer_list<TFrameControl*>{
             ProgressLabel, FileBar, TotalLabel, TotalBar, ElapsedLabel, RemainingLabel,
             SpeedLabel})
        c->SetVisible(false);
    StopRun();
    // Close is offered right away, though the run may still be closing its file; ConfirmClose then
    // defers the actual closing.
    ShowClose();
}

// Asks unless the run is done or its stop was already confirmed. While the file is still being
// written the window stays, and ShowFinished closes it because FCloseRequested is set.
void TKovFrameEncoder::ConfirmClose()
{
    if (!FDone && !FTerminated) {
        if (!AskStopYesNo())
            return;
    }
    StopRun();
    FCloseRequested = true;
    if (FDone)
        CloseWindow();
}

// The window frame's close request, the counterpart of ConfirmClose. It leaves closing to the
// caller and answers true once nothing is being written. A repeated request during the wind-down
// does not ask again.
bool TKovFrameEncoder::CloseQuery()
{
    if (FClosing)
        return true;
    if (!FCloseRequested && !FDone && !FTerminated) {
        if (!AskStopYesNo())
            return false;
    }
    StopRun();
    FCloseRequested = true;
    // Still writing: the update closes the window once the file is closed.
    return FDone;
}

void TKovFrameEncoder::CloseWindow()
{
    if (FClosing)
        return;
    // Set before anything else, so that a close request raised by the closing itself ends in
    // CloseQuery's early true or in the return above.
    FClosing = true;
    FTimer.Stop();
    // Saved while the form is still open and in its place.
    SavePlacement();
    if (OnClose)
        OnClose();
    else if (Services)
        Services->Close(false);
}

void TKovFrameEncoder::SavePlacement()
{
    if (SettingsFile.empty() || !Services)
        return;
    TRef<TIniFile> ini = TRef<TIniFile>::Adopt(new TIniFile());
    // Loaded before writing, so that other values in the file survive the save.
    ini->LoadFromFile(SettingsFile);  // a missing file starts empty
    ini->WriteString(u"EncoderProgress", u"FormPlacement", SaveFormPlacement(Services, {}));
    // The placement is a convenience: a settings folder that cannot be written keeps the old
    // one, and the window still closes.
    try {
        ini->SaveToFile(SettingsFile);
    } catch (const std::exception& e) {
        GetLog()->WriteLine(u"Encoder window placement not saved: " + UTF8ToUnicode(e.what()));
    }
}

// Returns the index of the chosen button within buttons; callers compare it with 0, the first one.
// Ask, when set, replaces the message box.
int32_t TKovFrameEncoder::AskUser(const UnicodeString& text, const UnicodeString& caption,
                                  int32_t icon, const std::vector<UnicodeString>& buttons)
{
    // The box runs its own loop: the timer's updates wait for the answer.
    FAsking = true;
    int32_t answer = -1;
    if (Ask) {
        answer = Ask(text, caption, icon, buttons);
    } else {
        TIconRef iconRef;
        GetMessageIcon(iconRef, icon);
        answer = ShowMessageBox(Services, text, caption, buttons, iconRef, 0,
                                int32_t(buttons.size()) - 1);
    }
    FAsking = false;
    return answer;
}

// select true shows the file in the file manager, false opens it with the system's program. Open,
// when set, takes over both.
void TKovFrameEncoder::OpenFile(const UnicodeString& file, bool select)
{
    if (Open)
        Open(file, select);
    else if (select)
        ShowInExplorer(file);
    else
        ShellOpenGuarded(nullptr, file, u"");
}

void TKovFrameEncoder::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        if (sender == PauseButton) {
            TogglePause();
            return;
        }
        if (sender == CancelButton) {
            ConfirmCancel();
            return;
        }
        if (sender == CloseButton) {
            ConfirmClose();
            return;
        }
        if (sender == PlayButton || sender == OutputLabel) {
            // Play opens the first output, the label the path it shows, which with several
            // projects is the last one ShowProgress put there. For a preview the label is no link.
            // Clicks before success are consumed without effect.
            if (FSuccess && !(sender == OutputLabel && FIsPreview) && FRun &&
                !FRun->Outputs().empty())
                OpenFile(sender == OutputLabel ? OutputLabel->GetText() : FRun->Outputs().front(),
                         false);
            return;
        }
        if (sender == ExplorerButton) {
            if (FSuccess && FRun && !FRun->Outputs().empty())
                OpenFile(FRun->Outputs().front(), true);
            return;
        }
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

void TKovFrameEncoder::Resize()
{
    // The base class goes first, because Layout reads the client panel's size.
    TFrameDialogForm::Resize();
    Layout();
}

// Places the rows from the bottom up: y is the lower edge of the next row, and the preview gets
// what remains. Unscaled, with a client height of 550, one project and no note, y goes 538, 512
// (times), 486 (output), 462 (file bar), 428 (label), so the preview spans 12 to 428.
void TKovFrameEncoder::Layout()
{
    TFramePanel* client = ClientPanel();
    // A resize can come before BuildControls has made the controls.
    if (!client || !PreviewPanel)
        return;
    const int32_t w = client->Width(), h = client->Height();
    const int32_t m = ScaleX(12), line = ScaleY(22), bar = ScaleY(20), gap = ScaleY(4);
    int32_t y = h - m;
    if (NoteMemo->GetVisible()) {
        const int32_t nh = ScaleY(44);
        NoteMemo->SetBoundsRect({m, y - nh, w - m, y});
        y -= nh + gap;
    }
    // Elapsed, remaining and speed share a row; once done the speed takes the remaining's place.
    const int32_t third = (w - 2 * m) / 3;
    ElapsedLabel->SetBoundsRect({m, y - line, m + third, y});
    RemainingLabel->SetVisible(!FDone && !FTerminated);
    RemainingLabel->SetBoundsRect({m + third, y - line, m + 2 * third, y});
    // With a width of 800 a third is 258: the speed stands at 528 while the run goes on and at 270
    // once it is done.
    const int32_t speedLeft = FDone ? m + third : m + 2 * third;
    SpeedLabel->SetBoundsRect({speedLeft, y - line, speedLeft + third, y});
    y -= line + gap;
    if (OutputLabel->GetVisible()) {
        OutputLabel->SetBoundsRect({m, y - line, w - m, y});
        y -= line + gap;
    }
    // The total row takes up room when it is shown. The file bar and its label below keep theirs
    // even when a cancel has hidden them.
    if (TotalBar->GetVisible() || (TotalLabel->GetVisible() && !FTerminated)) {
        TotalBar->SetBoundsRect({m, y - bar, w - m, y});
        y -= bar + gap;
        TotalLabel->SetBoundsRect({m, y - line, w - m, y});
        y -= line + gap;
    }
    FileBar->SetBoundsRect({m, y - bar, w - m, y});
    y -= bar + gap;
    ProgressLabel->SetBoundsRect({m, y - line, w - m, y});
    y -= line + m;
    if (HtmlPanel->GetVisible()) {
        const int32_t hh = ScaleY(120);
        HtmlPanel->SetBoundsRect({m, y - hh, w - m, y});
        // Coordinates inside the HTML panel, hence from 0 and without the margin.
        HtmlLabel->SetBoundsRect({0, 0, w - 2 * m, line});
        HtmlMemo->SetBoundsRect({0, line + gap, w - 2 * m, hh});
        y -= hh + gap;
    }
    // The preview keeps at least 40 scaled pixels of height when the rows leave less.
    PreviewPanel->SetBoundsRect({m, m, w - m, std::max(m + ScaleY(40), y)});
    LayoutPreview();
}

void TKovFrameEncoder::LayoutPreview()
{
    if (!PreviewPanel)
        return;
    const int32_t pw = PreviewPanel->Width(), ph = PreviewPanel->Height();
    if (FPreviewW > 0 && FPreviewH > 0 && pw > 0 && ph > 0) {
        // The smaller ratio fits the whole picture in. A 1920 x 1080 frame in a 960 x 600 panel
        // has the ratios 0.5 and 0.56; with 0.5 it becomes 960 x 540, 30 pixels from the top.
        const double scale = std::min(double(pw) / FPreviewW, double(ph) / FPreviewH);
        const int32_t iw = int32_t(FPreviewW * scale), ih = int32_t(FPreviewH * scale);
        PreviewImage->SetBoundsRect({(pw - iw) / 2, (ph - ih) / 2, (pw - iw) / 2 + iw,
                                     (ph - ih) / 2 + ih});
        PreviewImage->SetZoom(scale, 0, 0);
    } else {
        // Before the first preview there is no picture size, so the control fills the panel.
        PreviewImage->SetBoundsRect({0, 0, pw, ph});
    }
    // The same side as ShowFinished draws the mark with, so it appears unscaled; both must change
    // together.
    const int32_t side = PreviewPanel->ScaleX(64);
    ReadyMark->SetBoundsRect({(pw - side) / 2, (ph - side) / 2, (pw - side) / 2 + side,
                              (ph - side) / 2 + side});
}

// ---- the mode ----

bool DisplayNamed()
{
    // A variable that is set but empty counts as no display.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

int32_t RunEncoderWindow(const UnicodeString& job)
{
    // The result is -1 when no window can be shown, 0 when the run succeeded and 1 when it failed
    // or was cancelled. The environment is checked before an application is created.
    if (!DisplayNamed())
        return -1;
    try {
        if (!Application)
            CreateApplication();
    } catch (const std::exception&) {
        return -1;
    }
    // As the editor: a driver that shows nothing counts as no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
        return -1;
    TKovProgram* program = GetKovProgram();
    Application->SetTitle(program ? program->ProductTitle : UnicodeString(u"KOV Vantor Studio"));
    CurrentThemeIndex = program && program->DarkAppearance ? 1 : 0;
    TFormServices* services = CreateFormServices(0, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* window = CreateDialogForm<TKovFrameEncoder>(services->RootControl);
    // Set before Start, which needs the form for the caption and message boxes.
    window->Services = services;
    if (program && !program->UserConfigFolder.empty())
        window->SettingsFile = ConcatPath(program->UserConfigFolder, u"encoderprogress.ini");
    // Hides the form and ends the loop without freeing anything, because the run's result is still
    // read from the window afterwards.
    window->OnClose = [services] {
        services->SetState(0, false);
        if (Application)
            Application->Terminate();
    };
    services->OnCloseQuery = [window](TFormServices*) {
        // CloseQuery is false while the file is being written; the window then closes later
        // through ShowFinished.
        if (window->CloseQuery())
            window->CloseWindow();
        return false;  // hidden by OnClose, freed after the loop
    };
    TFrameControl* root = services->RootControl;
    const int32_t cw = root->ScaleX(kDefaultClientW), ch = root->ScaleY(kDefaultClientH);
    UnicodeString placement;
    if (!window->SettingsFile.empty()) {
        TRef<TIniFile> ini = TRef<TIniFile>::Adopt(new TIniFile());
        if (ini->LoadFromFile(window->SettingsFile))
            placement = ini->ReadString(u"EncoderProgress", u"FormPlacement", u"");
    }
    // The default size and the centre come first, so they hold when no placement is stored.
    services->SetClientSize(cw, ch);
    services->CenterOnScreen();
    if (!placement.empty())
        RestoreFormPlacement(services, placement, {}, cw, ch);
    services->Show();
    // A long export must not be cut short by the system going to sleep.
    GetScreen()->SetKeepAwake(true);
    // The result is not needed here: after a failed start the loop still runs, so that the user
    // can read the error and close the window.
    window->Start(job);
    Application->Run();
    GetScreen()->SetKeepAwake(false);
    const bool ok = window->Run() && window->Run()->Success();
    return ok ? 0 : 1;
}

}  // namespace kov
