// KovHtml5OptionsFrame - the HTML5 output options dialog.
#include "KovHtml5OptionsFrame.h"
#include "KovDocShowKeys.h"
#include "Dev3DApp2.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptionsFrame.h"
#include "KovLangTexts.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameDialogs.h"
#include "qxFrameEdit.h"
#include "qxFrameHint.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include "winShellFolders.h"

namespace kov {

namespace {

// Lets the user edit the settings of an HTML5 video export, checks the output file and starts the
// encoder. ShowHtml5Options() fills a THtml5Options, hands it to Build() and runs the form
// modally. From then on values go in a circle: ReadValues() copies the controls into Options->C,
// the options object applies the rule for the changed control, and ShowValues() writes the result
// back, with FUpdating keeping those writes from being handled as user input. Confirm() sets Job
// once the encoder has started, and Dispose() saves the options. The pointer below names the
// dialog between its modal start and its Dispose().
TKovHtml5OptionsFrame* RunningHtml5Dialog = nullptr;

}  // namespace

// Null until ShowHtml5Options() is about to enter the modal loop, and null again after that
// dialog's Dispose(). The pointer is borrowed, so callers must not keep it past the dialog's life.
TKovHtml5OptionsFrame* RunningHtml5Options()
{
    return RunningHtml5Dialog;
}

// Saves the options however the dialog was closed, so edits are kept after a cancel too. The
// values have to be read before the base class disposes of the form, while the controls can still
// be asked.
void TKovHtml5OptionsFrame::Dispose()
{
    if (Options) {
        ReadValues();
        // The file is deleted only when no encoder was started and its path begins with the
        // temporary folder: rfind(folder, 0) == 0 is a prefix test. A project kept elsewhere is
        // therefore left alone.
        Options->Save();
        // The temporary project is ours until the encoder takes it.
        if (!Options->EncoderStarted && FileExists(Options->TempProject) &&
            Options->TempProject.rfind(GetTempFolder(true), 0) == 0)
            FileAPI->DeleteFile(Options->TempProject);
        // With Options null, an event arriving during the rest of the teardown goes straight to
        // the base class, and a second Dispose() neither saves nor deletes again.
        Options.reset();
    }
    // Compared first so that disposing of one dialog does not clear the pointer of another.
    if (RunningHtml5Dialog == this)
        RunningHtml5Dialog = nullptr;
    TFrameDialogForm::Dispose();
}

// Both ends count indexes in FCustomLines and are inclusive; an end past the last entry is cut
// off, and from must not be negative. The list itself is addressed by each line's own Index, and
// lines already in the wanted state are skipped.
void TKovHtml5OptionsFrame::ShowLines(int32_t from, int32_t to, bool visible)
{
    for (int32_t i = from; i <= to && i < int32_t(FCustomLines.size()); ++i)
        if (TOptionsLine* l = FCustomLines[size_t(i)]; l && l->GetVisible() != visible)
            List->SetLinesVisible(l->Index, l->Index, visible);
}

// Takes ownership of the options, which must be loaded already: the combo lists are filled from
// them once, here. Call it once, before the dialog is shown, since the other methods use the
// controls it creates.
void TKovHtml5OptionsFrame::Build(std::unique_ptr<THtml5Options> options)
{
    Options = std::move(options);
    // A function set before Build() is kept; the real query is only the default. Confirm() passes
    // Services on to BuildJob().
    if (!Services.GpuVendor)
        Services.GpuVendor = &GetGPUVendorKind;  // none on llvmpipe
    THtml5Options& o = *Options;
    TFramePanel* client = GetClientPanel();
    List = new TFrameOptionsList(client, false);
    Free(List);  // the client panel holds it
    List->Start(true, false);
    auto* component = static_cast<TFormComponent*>(List);
    component->MarginLeft = ScaleX(3);
    component->MarginTop = ScaleY(4);
    component->MarginRight = component->MarginBottom = ScaleX(10);
    List->SetFillOwner(true);
    // Line formats: 0 one column; 1 three equal ones; 2 the custom size and quality; 3 two
    // labelled edits; 4 the output file and its button.
    const auto format = [this](int32_t index, std::initializer_list<int32_t> columns) {
        TOptionsLineFormat* f = List->GetFormat(index);
        f->Clear();
        for (int32_t x : columns)
            f->AddColumn(ScaleX(x));
    };
    // The numbers are unscaled column positions. In format 2 the seven cells are label, edit,
    // lock, label, edit, label, edit; the eighth position ends the last one, so each edit gets 72
    // units (83 to 155, 267 to 339, 417 to 489). In format 3 both edits get 80.
    format(0, {0});
    format(1, {0, 182, 364});
    format(2, {0, 83, 155, 205, 267, 339, 417, 489});
    format(3, {0, 115, 195, 305, 385});
    format(4, {0, 520});

    auto combo = [&](TOptionsLine* l, const UnicodeString& name,
                     const std::vector<UnicodeString>& items) {
        auto* b = static_cast<TFrameButton*>(l->AddProp(&EoNewComboProp)->GetEditor());
        b->SetName(name);
        TComboHelper* h = AttachButtonCombo(nullptr, b, true);
        h->Items = items;
        // The handler outlives Build(), so it captures this and the button by value, not the
        // lambda's locals. The caption is set before the change is reported, because ReadValues()
        // takes the bit rate and sample rate from the button's text.
        h->OnSelect = [this, b](TComboHelper*, TFrameControl*, const UnicodeString& text, bool) {
            EoSetCaptionText(b, text);
            HandleEvent(b, fcChange, nullptr);
        };
        return b;
    };
    auto edit = [&](TOptionsLine* l, const UnicodeString& name) {
        auto* e = static_cast<TFrameEdit*>(l->AddProp(&EoNewEditProp)->GetEditor());
        e->SetName(name);
        e->GetEvents()->Add(fcChange, this);
        return e;
    };
    auto check = [&](TOptionsLine* l, const UnicodeString& caption, const UnicodeString& name) {
        auto* c = static_cast<TFrameCheckBox*>(l->AddProp(&EoNewCheckProp)->GetEditor());
        c->SetName(name);
        EoSetCaptionText(c, caption);
        c->GetEvents()->Add(fcChange, this);
        c->GetEvents()->Add(fcClick, this);
        return c;
    };

    List->AddLine(0)->AddProp(&CreateCaptionProp,
                              EoVo(u"HTMLText1", u"A video with a web page that plays it."));
    List->AddGroupCaption(EoVo(u"GroupPreset", u"Preset"));
    {
        TOptionsLine* l = List->AddLine(1);
        std::vector<UnicodeString> presets;
        for (const THtml5Preset& p : o.Presets)
            presets.push_back(p.Caption);
        PresetCombo = combo(l, u"Preset", presets);
        QualityCombo = combo(l, u"QualityCombo", o.QualityItems);
        FpsCombo = combo(l, u"FpsCombo", o.FpsItems);
    }
    {
        TOptionsLine* l = List->AddLine(1);
        PanScanCombo = combo(l, u"PanScan", {EoVo(u"PanScanYes", u"Fill the frame"),
                                            EoVo(u"PanScanNo", u"Show whole")});
        HwBox = check(l, EoVo(u"CheckBoxHWEnc", u"Hardware encoding"), u"HWAcc");
        SetControlHint(HwBox, EoVo(u"CheckBoxHWEncHint",
                                   u"Encodes on the graphics card where it can; falls back to "
                                   u"the processor otherwise."),
                       ScaleX(300));
    }
    List->AddGroupCaption(EoVo(u"HTMLGroup", u"Player page"));
    {
        TOptionsLine* l = List->AddLine(3);
        l->AddProp(&CreateCaptionProp, EoVo(u"Width", u"Width"));
        PlayerWidthEdit = edit(l, u"HTMLWidth");
        l->AddProp(&CreateCaptionProp, EoVo(u"Height", u"Height"));
        PlayerHeightEdit = edit(l, u"HTMLHeight");
    }
    {
        TOptionsLine* l = List->AddLine(1);
        ControlsBox = check(l, EoVo(u"HTMLControls", u"Controls"), u"HTMLControls");
        AutoPlayBox = check(l, EoVo(u"HTMLAutoPlay", u"Play at once"), u"HTMLAutoPlay");
        LoopBox = check(l, EoVo(u"HTMLLoop", u"Loop"), u"HTMLLoop");
    }
    // The four entries of FCustomLines are the video caption, the size line, the audio caption and
    // the audio line. UpdateRows() shows or hides them together, so a new line for custom settings
    // has to be added here as well.
    FCustomLines.push_back(List->AddGroupCaption(EoVo(u"GroupVideo", u"Video")));
    {
        TOptionsLine* l = List->AddLine(2);
        FCustomLines.push_back(l);
        l->AddProp(&CreateCaptionProp, EoVo(u"Width", u"Width"));
        WidthEdit = edit(l, u"Width");
        LockButton = static_cast<TFrameButton*>(l->AddProp(&EoNewButtonProp)->GetEditor());
        LockButton->SetName(u"SizeLock");
        LockButton->SetAutoWidth(bsFitCaption);
        LockButton->GetEvents()->Add(fcClick, this);
        l->AddProp(&CreateCaptionProp, EoVo(u"Height", u"Height"));
        HeightEdit = edit(l, u"Height");
        l->AddProp(&CreateCaptionProp, EoVo(u"Quality", u"Quality"));
        QualityEdit = edit(l, u"Quality");
    }
    FCustomLines.push_back(List->AddGroupCaption(EoVo(u"GroupAudio", u"Audio")));
    {
        TOptionsLine* l = List->AddLine(3);
        FCustomLines.push_back(l);
        l->AddProp(&CreateCaptionProp, EoBtn(u"Bitrate", u"Bit rate"));
        AudRateCombo = combo(l, u"AudRate", o.AudRateItems);
        l->AddProp(&CreateCaptionProp, EoVo(u"Samplerate", u"Sample rate"));
        SampleRateCombo = combo(l, u"SampleRate", o.SampleRateItems);
    }
    List->AddGroupCaption(EoVo(u"GroupFN", u"Output file"));
    {
        TOptionsLine* l = List->AddLine(4);
        OutputEdit = edit(l, u"Output");
        BrowseButton = static_cast<TFrameButton*>(l->AddProp(&EoNewButtonProp)->GetEditor());
        BrowseButton->SetName(u"Browse");
        BrowseButton->SetAutoWidth(bsFitCaption);
        EoSetCaptionText(BrowseButton, u"...");
        BrowseButton->GetEvents()->Add(fcClick, this);
    }
    for (TFrameButton* b :
         {PresetCombo, QualityCombo, FpsCombo, PanScanCombo, AudRateCombo, SampleRateCombo})
        b->GetEvents()->Add(fcChange, this);
    OkButton = AddOkButton(EoBtn(u"BtnOK", u"OK"));
    OkButton->SetName(u"btn_ok");
    CancelButton = AddCancelButton(EoBtn(u"BtnCancel", u"Cancel"));
    CancelButton->SetName(u"btn_cancel");
    // Comes last because it writes to all the value controls created above.
    ShowValues();
}

// Writes Options->C to the controls. FUpdating is a counter, so nested updates would stay blocked
// until the outermost one ends; while it is above zero HandleEvent() reads nothing back, which
// keeps half-written controls from overwriting the options.
void TKovHtml5OptionsFrame::ShowValues()
{
    const THtml5Options& o = *Options;
    ++FUpdating;
    EoSetCombo(PresetCombo, o.C.PresetIndex);
    EoSetCombo(QualityCombo, o.C.QualityIndex);
    EoSetCombo(FpsCombo, o.C.FpsIndex);
    // The list order is fill, then whole, so true maps to index 0 and false to 1. ReadValues()
    // reverses this by testing for 1, so any other index reads as fill.
    EoSetCombo(PanScanCombo, o.C.PanScan ? 0 : 1);
    // The two audio rates are held as text rather than as list indexes, and are shown and read
    // through the button's caption.
    EoSetCaptionText(AudRateCombo, o.C.AudRate);
    EoSetCaptionText(SampleRateCombo, o.C.SampleRate);
    HwBox->SetChecked(o.C.HWAcc);
    ControlsBox->SetChecked(o.C.Controls);
    AutoPlayBox->SetChecked(o.C.AutoPlay);
    LoopBox->SetChecked(o.C.Loop);
    PlayerWidthEdit->SetText(o.C.PlayerWidth);
    PlayerHeightEdit->SetText(o.C.PlayerHeight);
    WidthEdit->SetText(o.C.Width);
    HeightEdit->SetText(o.C.Height);
    QualityEdit->SetText(o.C.Quality);
    OutputEdit->SetText(o.C.Output);
    EoSetCaptionText(LockButton, o.C.SizeLock ? u"\u2194\u2713" : u"\u2194");
    LockButton->SetDown(o.C.SizeLock);
    --FUpdating;
    UpdateRows();
}

// The reverse of ShowValues(): a plain copy into Options->C, without the rules for presets,
// quality or size. A setting added to one of the two must be added to the other, or it is lost at
// the next round trip.
void TKovHtml5OptionsFrame::ReadValues()
{
    THtml5Options& o = *Options;
    o.C.PresetIndex = EoComboIndex(PresetCombo);
    o.C.QualityIndex = EoComboIndex(QualityCombo);
    o.C.FpsIndex = EoComboIndex(FpsCombo);
    o.C.PanScan = EoComboIndex(PanScanCombo) != 1;
    o.C.AudRate = EoButtonText(AudRateCombo);
    o.C.SampleRate = EoButtonText(SampleRateCombo);
    o.C.HWAcc = HwBox->GetChecked();
    o.C.Controls = ControlsBox->GetChecked();
    o.C.AutoPlay = AutoPlayBox->GetChecked();
    o.C.Loop = LoopBox->GetChecked();
    o.C.PlayerWidth = PlayerWidthEdit->GetText();
    o.C.PlayerHeight = PlayerHeightEdit->GetText();
    o.C.Width = WidthEdit->GetText();
    o.C.Height = HeightEdit->GetText();
    o.C.Quality = QualityEdit->GetText();
    o.C.Output = OutputEdit->GetText();
}

// The custom lines depend on the options' current choice, so this runs after every ShowValues().
// The list is realigned once, after all lines have changed.
void TKovHtml5OptionsFrame::UpdateRows()
{
    ShowLines(0, int32_t(FCustomLines.size()) - 1, Options->CustomChosen());
    List->Realign(0);
}

// Events that come before Build(), after Dispose() or while ShowValues() is writing go to the base
// class only. Otherwise the OK handling has the first say, and an event it takes goes no further.
void TKovHtml5OptionsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (!Options || FUpdating) {
        TFrameDialogForm::HandleEvent(sender, code, param);
        return;
    }
    THtml5Options& o = *Options;
    if (HandleOk(sender, code, param))
        return;
    if (code == fcClick && sender == LockButton) {
        // Read first, so that text typed but not yet stored survives the ShowValues() below.
        ReadValues();
        o.SetSizeLock(!o.C.SizeLock);
        ShowValues();
    } else if (code == fcClick && sender == BrowseButton) {
        // The file extension comes from the chosen preset, with mp4 when the preset names none.
        BrowseOutput(o.Preset->ReadString(u"main", u"Ext", u"mp4"));
    } else if (code == fcChange) {
        ReadValues();
        // Width and height are edits too, so they must be tested before the general edit branch,
        // which would return without applying SetWidthText() or SetHeightText(). These calls may
        // alter other values, hence the full ShowValues() afterwards.
        if (sender == WidthEdit) {
            o.SetWidthText(WidthEdit->GetText());
        } else if (sender == HeightEdit) {
            o.SetHeightText(HeightEdit->GetText());
        } else if (sender == PresetCombo) {
            o.ChoosePreset(o.C.PresetIndex);
        } else if (sender == QualityCombo) {
            // The frame rate, picture fit and audio combos match no branch here: ReadValues() has
            // stored them already, and they go on to ShowValues().
            o.ChooseQuality(o.C.QualityIndex);
        } else if (dynamic_cast<TFrameEdit*>(sender) || dynamic_cast<TFrameCheckBox*>(sender)) {
            TFrameDialogForm::HandleEvent(sender, code, param);
            return;  // a typed text or a box needs no other control to follow
        }
        ShowValues();
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

// Runs the checks in order: replace question, folder access, file in use, job, encoder start. The
// first failure returns false and leaves Job and EncoderStarted untouched, so the temporary
// project still belongs to the dialog.
bool TKovHtml5OptionsFrame::Confirm()
{
    ReadValues();
    THtml5Options& o = *Options;
    const UnicodeString output = o.C.Output;
    const bool exists = FileExists(output);
    // Message() gives the index of the chosen button, and Yes is 0; any other answer stops here
    // with the old file intact.
    if (exists && Message(u"\"" + ExtractFileName(output) + u"\"\r" +
                              EoVo(u"ConfirmReplace", u"The file exists already. Replace it?"),
                          3, {GetLangText(u"CommonDialogs", u"Yes", u"Yes"),
                              EoBtn(u"BtnCancel", u"Cancel")}) != 0)
        return false;
    if (!EncoderOutputFolderWritable(ExtractFilePath(output, false))) {
        Message(GetLangText(u"Messages", u"OutputFolder_AccessError",
                            u"The output folder cannot be written to."),
                1, {EoBtn(u"BtnOK", u"OK")});
        return false;
    }
    // The old file stays until the encoder replaces it; it must only be free to replace.
    if (exists && !EncoderOutputReplaceable(output)) {
        // The error caption is borrowed for this one message and then put back, since later
        // messages use the same field.
        const UnicodeString saved = MessageCaption;
        MessageCaption = GetLangText(u"Messages", u"Caption_Error", u"Error");
        Message(InUseMessage({output}), 1, {EoBtn(u"BtnOK", u"OK")});
        MessageCaption = saved;
        return false;
    }
    UnicodeString job;
    try {
        // BuildJob() reports a job it cannot make by throwing EEncoderJob; its text is shown and
        // the dialog's values stay as entered.
        job = o.BuildJob(Services);
    } catch (const EEncoderJob& e) {
        Message(e.Message(), 1, {EoBtn(u"BtnOK", u"OK")});
        return false;
    }
    UnicodeString error;
    if (!StartEncoder(job, &error)) {
        Message(EoVo(u"EncoderStartFailed", u"The video encoder could not be started:") + u"\r" +
                    error,
                1, {EoBtn(u"BtnOK", u"OK")});
        return false;
    }
    Job = job;
    // From here the temporary project is the encoder's, and Dispose() no longer deletes it. It is
    // set only after a successful start, so a failed start followed by a cancel still removes the
    // file.
    o.EncoderStarted = true;
    return true;
}

// Blocks until the dialog is closed. True means the encoder was started and job holds its job; on
// false job is empty, as it is cleared at the start.
bool ShowHtml5Options(TFormServices* owner, const UnicodeString& tempProject,
                      const UnicodeString& projectFolder, const UnicodeString& presetsFolder,
                      const UnicodeString& sampleProject, const UnicodeString& caption,
                      TIniFile* project, TIniFile* settings, UnicodeString& job)
{
    job.clear();
    std::unique_ptr<THtml5Options> options = THtml5Options::FromFolder(presetsFolder);
    options->Settings = settings;
    options->Project = project;
    options->TempProject = tempProject;
    options->DefaultFolder = projectFolder;
    options->SampleFolder =
        sampleProject.empty() ? UnicodeString() : ExtractFilePath(sampleProject, false);
    const UnicodeString name =
        project ? ReadDoc(project, DocKey::ProjectName) : u"Project1";
    // Proposes a name beside the temporary project: for /tmp/kov/a.tmp and no project object this
    // gives /tmp/kov/Project1.
    options->ProposedBase = ConcatPath(ExtractFilePath(tempProject, false), name);
    options->Load();

    TFormServices* services = CreateFormServices(3, false);
    // Holds the form services to the end of the function, so the dialog can still be read after
    // ShowModal() returns.
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TKovHtml5OptionsFrame>(services->RootControl);
    dialog->MessageCaption = caption;
    services->SetCaption(EoVo(u"HTML5FormCaption", u"HTML5 Video"));
    dialog->Build(std::move(options));
    dialog->SetClientSize(dialog->ScaleX(600), dialog->ScaleY(550));
    // The form takes the size the dialog ended up with, and it is centred only after that because
    // the position depends on the size.
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    dialog->OkButton->SetFocus();
    // Set before ShowModal(), which returns only when the dialog is finished; code run from the
    // modal loop can then find the dialog.
    RunningHtml5Dialog = dialog;
    // Both are needed: the modal result alone does not show that the confirmation went through.
    const bool ok = services->ShowModal(owner) && dialog->Confirmed;
    if (ok)
        job = dialog->Job;
    return ok;
}

}  // namespace kov
