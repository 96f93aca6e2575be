// KovEncoderOptionsFrame - the video output options dialog.
#include "KovEncoderOptionsFrame.h"
#include "KovDocShowKeys.h"
#include "StudioBackEnd.h"
#include "KovDocTimeKeys.h"
#include "KovShowDocument.h"
#include "Dev3DApp2.h"
#include "KovEncoderJob.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameComboBox.h"
#include "qxFrameDialogs.h"
#include "qxFrameEdit.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include "winShellFolders.h"

namespace kov {

namespace {

// Shows a video export's settings as rows of controls and, on OK, starts the encoder with a job
// built from them. ShowEncoderOptions fills a TEncoderOptions and Build makes the controls over
// it. After that a change usually runs through ReadValues, an adjustment of the values, ShowValues
// and UpdateRows. The Eo helpers treat a combo's caption as its chosen value, so captions and item
// lists must agree. Confirm checks the output and starts the encoder, and Dispose stores the
// values and deletes an unused temporary project. This pointer is set just before the modal run
// and cleared in Dispose.
TKovEncoderOptionsFrame* RunningDialog = nullptr;

// The rows of the dialog, in order.
enum : int32_t {
    // The values are only indexes into FLines; the order on screen comes from the AddLine and
    // AddGroupCaption calls in Build. That is why the two group captions can stand last here. A
    // new row must go before rCount, which sizes FLines.
    rPreset, rQuality, rFps, rMotionBlur, rFormat, rPanScan, rHw, rCustomLink,
    rSize, rFpsCust, rMode, rQualityEdit, rVidRate, rLossLess, rMotionBlurBox, rBlurValues,
    rFastDec, rAudRate, rSampleRate, rOutput, rPreview, rGroupVideo, rGroupAudio, rCount
};

}  // namespace

UnicodeString EoVo(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"VideoOutput", key, def);
}

UnicodeString EoBtn(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Common", key, def);
}

// Passed to AddProp as a factory. Build casts the line's editor back to TFrameButton with an
// unchecked static_cast, so the editor set here must stay a TFrameButton. The edit, check box,
// button and link factories below are tied to their callers in the same way.
TOptionsProp* EoNewComboProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    return p;
}

TOptionsProp* EoNewEditProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    p->SetEditor(CreateFrameEdit(p->CreateChildFrame()), nullptr);
    return p;
}

TOptionsProp* EoNewCheckProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    p->SetEditor(FrameCheckBoxFactory(p->CreateChildFrame(), u""), nullptr);
    return p;
}

TOptionsProp* EoNewButtonProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    p->SetEditor(b, nullptr);
    return p;
}

TOptionsProp* EoNewLinkProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    auto* c = HandToParent(new TFrameCaption(p->CreateChildFrame()), u"");
    HyperlinkHelperOf(c)->SetAlwaysColored(true);
    p->SetEditor(c, nullptr);
    return p;
}

// Tries the button, the check box and then the bare caption. A null control or one of another
// type, such as an edit, is silently left as it is.
void EoSetCaptionText(TFrameControl* c, const UnicodeString& text)
{
    if (auto* b = dynamic_cast<TFrameButton*>(c)) {
        if (TFrameCaption* cap = b->GetCaption())
            cap->SetText(text);
    } else if (auto* x = dynamic_cast<TFrameCheckBox*>(c)) {
        if (TFrameCaption* cap = x->GetCaption())
            cap->SetText(text);
    } else if (auto* t = dynamic_cast<TFrameCaption*>(c)) {
        t->SetText(text);
    }
}

// A null button or one without a caption gives an empty text, so callers need no check of their
// own.
UnicodeString EoButtonText(TFrameButton* b)
{
    TFrameCaption* c = b ? b->GetCaption() : nullptr;
    return c ? c->GetText() : UnicodeString();
}

// The index of a combo's caption in its list; -1 when it names none.
int32_t EoComboIndex(TFrameButton* b)
{
    TComboHelper* h = b ? ComboHelperOf(b) : nullptr;
    if (!h)
        return -1;
    // The choice is not stored as a number: the caption is compared with each item and the first
    // equal one wins. With the items "24", "30", "60" a caption "30" gives 1, and an empty caption
    // gives -1 unless the list holds an empty item.
    const UnicodeString text = EoButtonText(b);
    for (size_t i = 0; i < h->Items.size(); ++i)
        if (h->Items[i] == text)
            return int32_t(i);
    return -1;
}

// The counterpart of EoComboIndex: an index outside the list empties the caption, which normally
// reads back as -1, so "nothing chosen" survives ShowValues followed by ReadValues. Only the
// caption is written; OnSelect is not called from here.
void EoSetCombo(TFrameButton* b, int32_t index)
{
    TComboHelper* h = b ? ComboHelperOf(b) : nullptr;
    if (h)
        EoSetCaptionText(b, index >= 0 && index < int32_t(h->Items.size())
                                ? h->Items[size_t(index)]
                                : UnicodeString());
}

UnicodeString InUseMessage(const std::vector<UnicodeString>& files)
{
    UnicodeString names;
    const size_t shown = std::min<size_t>(files.size(), 5);
    for (size_t i = 0; i < shown; ++i)
        names += files[i] + u"\r\n";
    // Seven files give five names, each ending in a line break, and then "..." on a line of its
    // own. Two files give two names, and the last line break (two characters) is cut off. The
    // empty test keeps the resize from running below zero when there are no files.
    if (files.size() > 5)
        names += u"...";
    else if (!names.empty())
        names.resize(names.size() - 2);
    const auto msg = [](const char16_t* key, const char16_t* def) {
        return GetLangText(u"Messages", key, def);
    };
    return msg(u"CantCreatePreview1a", u"These files are in use by another program:") + u"\r" +
           names + u"\r\r" + msg(u"CantCreatePreview1b", u"Close the program that uses them,") +
           u"\r" + msg(u"CantCreatePreview1c", u"then try again.");
}

bool EncoderOutputFolderWritable(const UnicodeString& folder)
{
    TGUID g;
    CreateGUID(g);
    // A fresh GUID in the name keeps CREATE_ALWAYS from truncating a file the user already has in
    // the folder.
    const UnicodeString probe = ConcatPath(folder, GUIDToString(g) + u".test");
    const THandle h = FileAPI->CreateFile(probe, GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          CREATE_ALWAYS, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // One byte is really written because creating an empty file can succeed where storing data
    // fails, as on a full disk. Its value does not matter.
    const uint8_t b = 33;
    uint32_t written = 0;
    const bool ok = TFileAPI::WriteFile(h, &b, 1, written) && written == 1;
    FileAPI->CloseHandle(h);
    // DeleteFile stands first so that the probe is removed even when the write failed. A folder
    // where files can be made but not deleted counts as not writable.
    return FileAPI->DeleteFile(probe) && ok;
}

// A file another program of ours holds without sharing cannot be opened for writing.
bool EncoderOutputReplaceable(const UnicodeString& file)
{
    // Share mode 0 asks for the file exclusively, so the open fails while another handle to it is
    // open. OPEN_EXISTING leaves the content untouched, but it also means that a missing file
    // gives false; Confirm therefore asks only about files it has found.
    const THandle h = FileAPI->CreateFile(file, GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FileAPI->CloseHandle(h);
    return true;
}

TKovEncoderOptionsFrame* RunningEncoderOptions()
{
    return RunningDialog;
}

void TKovEncoderOptionsFrame::Dispose()
{
    // Values are stored after Cancel as well as after OK. They must be read before the base class
    // disposes of the form, because ReadValues takes them from the controls. Options is null when
    // Build never ran or when this block has run already.
    if (Options) {
        ReadValues();
        Options->Save();
        // The temporary project is ours until the encoder takes it; a preview's encoder may
        // still be reading it, so it stays in the temporary folder then.
        if (!Options->EncoderStarted && !PreviewStarted && FileExists(Options->TempProject) &&
            Options->TempProject.rfind(GetTempFolder(true), 0) == 0)
            FileAPI->DeleteFile(Options->TempProject);
        // From here on HandleEvent finds no Options and passes events straight to the base class,
        // so late events cannot reach the values.
        Options.reset();
    }
    // Cleared only when it points to this dialog, so disposing of one that never became the
    // running one leaves the pointer alone.
    if (RunningDialog == this)
        RunningDialog = nullptr;
    TFrameDialogForm::Dispose();
}

TOptionsLine* TKovEncoderOptionsFrame::Line(int32_t which) const
{
    // FLines is empty until Build assigns it, so a row asked for earlier gives null instead of
    // reading past the end.
    return which >= 0 && which < int32_t(FLines.size()) ? FLines[size_t(which)] : nullptr;
}

void TKovEncoderOptionsFrame::ShowLine(int32_t which, bool visible)
{
    // Lines already in the wanted state are skipped, since UpdateRows goes through nearly all rows
    // after each refresh. The same index is passed as first and last, a range of one line.
    if (TOptionsLine* l = Line(which); l && l->GetVisible() != visible)
        List->SetLinesVisible(l->Index, l->Index, visible);
}

void TKovEncoderOptionsFrame::Build(std::unique_ptr<TEncoderOptions> options)
{
    Options = std::move(options);
    // A vendor query put into Services before Build is kept; the default fills in only when there
    // is none.
    if (!Services.GpuVendor)
        Services.GpuVendor = &GetGPUVendorKind;  // none on llvmpipe
    TEncoderOptions& o = *Options;
    TFramePanel* client = GetClientPanel();
    List = new TFrameOptionsList(client, false);
    Free(List);  // the client panel holds it
    List->Start(true, false);
    auto* component = static_cast<TFormComponent*>(List);
    component->MarginLeft = component->MarginRight = ScaleX(15);
    component->MarginTop = component->MarginBottom = ScaleY(10);
    List->SetFillOwner(true);
    // AddLine's argument picks one of these column formats: 0 is a label and a control, 1 has four
    // columns for the size and motion blur values, and 2 is for the output file. A line's props
    // fill the columns in the order they are added, so the size row must add label, width, lock
    // and height in just that order.
    TOptionsLineFormat* two = List->GetFormat(0);
    two->Clear();
    two->AddColumn(0);
    two->AddColumn(ScaleX(200));
    TOptionsLineFormat* four = List->GetFormat(1);
    four->Clear();
    for (int32_t x : {0, 200, 295, 355})
        four->AddColumn(ScaleX(x));

    TOptionsLineFormat* wide = List->GetFormat(2);  // the output file and its button
    wide->Clear();
    wide->AddColumn(0);
    wide->AddColumn(ScaleX(460));
    FLines.assign(rCount, nullptr);
    auto combo = [&](int32_t row, const UnicodeString& label, const UnicodeString& name,
                     const std::vector<UnicodeString>& items) {
        TOptionsLine* l = List->AddLine(0);
        FLines[size_t(row)] = l;
        l->AddProp(&CreateCaptionProp, label);
        auto* b = static_cast<TFrameButton*>(l->AddProp(&EoNewComboProp)->GetEditor());
        b->SetName(name);
        TComboHelper* h = AttachButtonCombo(nullptr, b, true);
        h->Items = items;
        // The caption is set before the change is reported, because HandleEvent calls ReadValues,
        // which finds the chosen index from the caption. The other way round, the previous choice
        // would be read.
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
    auto check = [&](int32_t row, const UnicodeString& caption, const UnicodeString& name) {
        TOptionsLine* l = List->AddLine(0);
        FLines[size_t(row)] = l;
        l->AddProp(&CreateSpacerProp);
        auto* c = static_cast<TFrameCheckBox*>(l->AddProp(&EoNewCheckProp)->GetEditor());
        c->SetName(name);
        EoSetCaptionText(c, caption);
        c->GetEvents()->Add(fcChange, this);
        c->GetEvents()->Add(fcClick, this);
        return c;
    };

    // This caption and the one over the output file are not kept in FLines, since UpdateRows never
    // hides them. The video and audio captions are kept because they show only with the custom
    // settings.
    List->AddGroupCaption(EoVo(u"GroupPreset", u"Preset"));
    PresetCombo = combo(rPreset, EoVo(u"Size", u"Size:"), u"Preset", o.PresetItems);
    QualityCombo = combo(rQuality, EoVo(u"QualityLabel", u"Quality:"), u"QualityCombo",
                         o.QualityItems);
    FpsCombo = combo(rFps, EoVo(u"FPS", u"Frame rate:"), u"FpsCombo", o.FpsItems);
    MotionBlurCombo = combo(rMotionBlur, EoVo(u"MotionBlur", u"Motion blur:"), u"MotionBlurCombo",
                            o.MotionBlurItems);
    // The position in this list is the FormatIndex that ReadValues stores: 0 for H.264, 1 for AV1.
    // Reordering the items would change the meaning of the stored values.
    FormatCombo = combo(rFormat, EoVo(u"Format", u"Format:"), u"Format",
                        {u"H.264 " + EoBtn(u"Recommended", u"(recommended)"), u"AV1"});
    // Item 0 stands for PanScan on and item 1 for off; ShowValues and ReadValues both rely on this
    // order.
    PanScanCombo = combo(rPanScan, EoVo(u"PanScan", u"Fit:"), u"PanScan",
                         {EoVo(u"PanScanYes", u"Fill the frame"), EoVo(u"PanScanNo", u"Show whole")});
    HwBox = check(rHw, EoVo(u"CheckBoxHWEnc", u"Hardware encoding"), u"HWAcc");
    {
        TOptionsLine* l = List->AddLine(0);
        FLines[rCustomLink] = l;
        l->AddProp(&CreateSpacerProp);
        CustomLink = static_cast<TFrameCaption*>(l->AddProp(&EoNewLinkProp)->GetEditor());
        CustomLink->SetName(u"ShowCustom");
        CustomLink->GetEvents()->Add(fcClick, this);
    }
    FLines[rGroupVideo] = List->AddGroupCaption(EoVo(u"GroupVideo", u"Video"));
    {
        TOptionsLine* l = List->AddLine(1);
        FLines[rSize] = l;
        l->AddProp(&CreateCaptionProp, EoVo(u"Width", u"Width") + u" x " + EoVo(u"Height", u"Height"));
        WidthEdit = edit(l, u"Width");
        LockButton = static_cast<TFrameButton*>(l->AddProp(&EoNewButtonProp)->GetEditor());
        LockButton->SetName(u"SizeLock");
        LockButton->SetAutoWidth(bsFitCaption);
        LockButton->GetEvents()->Add(fcClick, this);
        HeightEdit = edit(l, u"Height");
    }
    // Uses the same items as FpsCombo, which is what lets HandleEvent copy an index from one combo
    // to the other.
    FpsCustCombo = combo(rFpsCust, EoVo(u"FPS", u"Frame rate:"), u"FpsCustom", o.FpsItems);
    ModeCombo = combo(rMode, EoVo(u"Mode", u"Mode:"), u"Mode", o.ModeItems);
    {
        TOptionsLine* l = List->AddLine(0);
        FLines[rQualityEdit] = l;
        l->AddProp(&CreateCaptionProp, EoVo(u"Quality", u"Quality"));
        QualityEdit = edit(l, u"Quality");
        l = List->AddLine(0);
        FLines[rVidRate] = l;
        l->AddProp(&CreateCaptionProp, EoBtn(u"Bitrate", u"Bit rate"));
        VidRateEdit = edit(l, u"VidRate");
    }
    LossLessBox = check(rLossLess, o.LossLessCaption, u"LossLess");
    MotionBlurBox = check(rMotionBlurBox, EoVo(u"CheckBoxMotionBlur", u"Motion blur"), u"MotionBlur");
    {
        TOptionsLine* l = List->AddLine(1);
        FLines[rBlurValues] = l;
        l->AddProp(&CreateCaptionProp,
                   EoVo(u"MotionFreq", u"Frames") + u" / " + EoVo(u"MotionDecay", u"Fade"));
        FreqEdit = edit(l, u"MotionBlurFreq");
        l->AddProp(&CreateCaptionProp, u"/");
        DecayEdit = edit(l, u"MotionBlurDecay");
    }
    FastDecBox = check(rFastDec, EoVo(u"CheckBoxFastDec", u"Fast decoding"), u"FastDec");
    FLines[rGroupAudio] = List->AddGroupCaption(EoVo(u"GroupAudio", u"Audio"));
    AudRateCombo = combo(rAudRate, EoBtn(u"Bitrate", u"Bit rate"), u"AudRate", o.AudRateItems);
    SampleRateCombo =
        combo(rSampleRate, EoVo(u"Samplerate", u"Sample rate"), u"SampleRate", o.SampleRateItems);
    List->AddGroupCaption(EoVo(u"GroupFN", u"Output file"));
    {
        TOptionsLine* l = List->AddLine(2);
        FLines[rOutput] = l;
        OutputEdit = edit(l, u"Output");
        BrowseButton = static_cast<TFrameButton*>(l->AddProp(&EoNewButtonProp)->GetEditor());
        BrowseButton->SetName(u"Browse");
        EoSetCaptionText(BrowseButton, u"...");
        BrowseButton->GetEvents()->Add(fcClick, this);
    }
    {
        TOptionsLine* l = List->AddLine(1);
        FLines[rPreview] = l;
        PreviewButton = static_cast<TFrameButton*>(l->AddProp(&EoNewButtonProp)->GetEditor());
        PreviewButton->SetName(u"Preview");
        const bool crop = o.Kind == kExportConverted;
        EoSetCaptionText(PreviewButton, crop ? GetLangText(u"VidConv_list", u"Crop_Video", u"Crop")
                                           : EoVo(u"Preview", u"Preview"));
        PreviewButton->GetEvents()->Add(fcClick, this);
        // A conversion uses this button for cropping and has no preview length. PreviewButton and
        // PreviewEdit then stay null, which is why ShowValues and ReadValues test PreviewEdit
        // before they use it.
        if (crop) {
            CropButton = PreviewButton;
            PreviewButton = nullptr;
        } else {
            PreviewEdit = edit(l, u"PreviewLen");
            l->AddProp(&CreateCaptionProp, EoBtn(u"Seconds1", u"seconds"));
        }
    }
    for (TFrameButton* b : {PresetCombo, QualityCombo, FpsCombo, MotionBlurCombo, FormatCombo,
                            PanScanCombo, FpsCustCombo, ModeCombo, AudRateCombo, SampleRateCombo})
        b->GetEvents()->Add(fcChange, this);
    OkButton = AddOkButton(EoBtn(u"BtnOk", u"OK"));
    CancelButton = AddCancelButton(EoBtn(u"BtnCancel", u"Cancel"));
    // Must come after all the controls exist, since ShowValues writes to nearly every one of them
    // without a null check.
    ShowValues();
}

void TKovEncoderOptionsFrame::ShowValues()
{
    TEncoderOptions& o = *Options;
    // While the count is above zero HandleEvent leaves the values alone. Otherwise a change event
    // raised by one of the writes below would call ReadValues and copy controls not yet filled
    // back over the values.
    ++FUpdating;
    EoSetCombo(PresetCombo, o.C.PresetIndex);
    EoSetCombo(QualityCombo, o.C.QualityIndex);
    EoSetCombo(FpsCombo, o.C.FpsIndex);
    EoSetCombo(FpsCustCombo, o.C.FpsCustIndex);
    EoSetCombo(MotionBlurCombo, o.C.MotionBlurIndex);
    EoSetCombo(FormatCombo, o.C.FormatIndex);
    EoSetCombo(PanScanCombo, o.C.PanScan ? 0 : 1);
    EoSetCombo(ModeCombo, o.C.ModeIndex);
    // The sound bit rate and sample rate are kept as texts rather than indexes, so a value missing
    // from the drop-down list is still shown and read back unchanged.
    EoSetCaptionText(AudRateCombo, o.C.AudRate);
    EoSetCaptionText(SampleRateCombo, o.C.SampleRate);
    // The list is copied again on each refresh because the combo holds its own copy, which would
    // not follow a later change of SampleRateItems.
    if (TComboHelper* h = ComboHelperOf(SampleRateCombo))
        h->Items = o.SampleRateItems;
    HwBox->SetChecked(o.C.HWAcc);
    LossLessBox->SetChecked(o.C.LossLess);
    MotionBlurBox->SetChecked(o.C.MotionBlur);
    FastDecBox->SetChecked(o.C.FastDec);
    WidthEdit->SetText(o.C.Width);
    HeightEdit->SetText(o.C.Height);
    QualityEdit->SetText(o.C.Quality);
    VidRateEdit->SetText(o.C.VidRate);
    FreqEdit->SetText(o.C.MotionBlurFreq);
    DecayEdit->SetText(o.C.MotionBlurDecay);
    OutputEdit->SetText(o.C.Output);
    if (PreviewEdit)
        PreviewEdit->SetText(o.C.PreviewLen);
    EoSetCaptionText(LockButton, o.C.SizeLock ? u"\u2194\u2713" : u"\u2194");
    LockButton->SetDown(o.C.SizeLock);
    EoSetCaptionText(CustomLink, o.C.ShowCustom ? EoVo(u"HideCustom", u"Hide custom settings")
                                              : EoVo(u"ShowCustom", u"Show custom settings"));
    --FUpdating;
    // Runs after the count is back down and works from the values alone, so the visible rows match
    // what has just been shown.
    UpdateRows();
}

void TKovEncoderOptionsFrame::ReadValues()
{
    TEncoderOptions& o = *Options;
    o.C.PresetIndex = EoComboIndex(PresetCombo);
    o.C.QualityIndex = EoComboIndex(QualityCombo);
    o.C.FpsIndex = EoComboIndex(FpsCombo);
    o.C.FpsCustIndex = EoComboIndex(FpsCustCombo);
    o.C.MotionBlurIndex = EoComboIndex(MotionBlurCombo);
    // Only the HD export shows the format row, so for other kinds the stored index is kept as it
    // is. A caption found in no item gives -1, which becomes 0, H.264.
    if (o.Kind == kExportHD)
        o.C.FormatIndex = std::max(0, EoComboIndex(FormatCombo));
    // Compared with 1 rather than 0, so a combo with nothing chosen (-1) counts as filling the
    // frame.
    o.C.PanScan = EoComboIndex(PanScanCombo) != 1;
    o.C.ModeIndex = EoComboIndex(ModeCombo);
    o.C.AudRate = EoButtonText(AudRateCombo);
    o.C.SampleRate = EoButtonText(SampleRateCombo);
    o.C.HWAcc = HwBox->GetChecked();
    o.C.LossLess = LossLessBox->GetChecked();
    o.C.MotionBlur = MotionBlurBox->GetChecked();
    o.C.FastDec = FastDecBox->GetChecked();
    o.C.Width = WidthEdit->GetText();
    o.C.Height = HeightEdit->GetText();
    o.C.Quality = QualityEdit->GetText();
    o.C.VidRate = VidRateEdit->GetText();
    o.C.MotionBlurFreq = FreqEdit->GetText();
    o.C.MotionBlurDecay = DecayEdit->GetText();
    o.C.Output = OutputEdit->GetText();
    if (PreviewEdit)
        o.C.PreviewLen = PreviewEdit->GetText();
}

// Sets each row's visibility from the values, never from the controls, so ReadValues has to run
// first after an edit. For an HD export with H.264 and the custom settings closed, the preset,
// quality, frame rate, motion blur, format and hardware rows show. Opening the custom settings
// swaps the first four for the custom rows and keeps format and hardware. The fit, link, output
// and preview rows are not touched here and stay visible.
void TKovEncoderOptionsFrame::UpdateRows()
{
    const TEncoderOptions& o = *Options;
    const bool custom = o.C.ShowCustom, conv = o.Kind == kExportConverted;
    const bool lowComp = o.LowCompression();
    ShowLine(rPreset, !custom);
    ShowLine(rQuality, !custom);
    ShowLine(rFps, !custom && !conv);
    ShowLine(rMotionBlur, !custom && !conv);
    ShowLine(rFormat, o.Kind == kExportHD);
    ShowLine(rHw, o.Kind != kExportAvi && !o.Av1Selected());
    ShowLine(rGroupVideo, custom);
    ShowLine(rGroupAudio, custom);
    ShowLine(rSize, custom);
    ShowLine(rFpsCust, custom && !conv);
    ShowLine(rMode, custom && !lowComp);
    ShowLine(rQualityEdit, custom && !lowComp && !o.BitrateMode());
    ShowLine(rVidRate, custom && !lowComp && o.BitrateMode());
    ShowLine(rLossLess, custom && !lowComp && o.Kind == kExportHD && !o.Av1Selected());
    ShowLine(rMotionBlurBox, custom && !conv);
    ShowLine(rBlurValues, custom && !conv && o.C.MotionBlur);
    ShowLine(rFastDec, custom && o.FastDecodeAllowed());
    ShowLine(rAudRate, custom);
    ShowLine(rSampleRate, custom);
    // Lossless encoding makes quality, bit rate and mode pointless, so they are disabled. AV1
    // hides the lossless row, so a tick left over from H.264 must not lock them: LossLess with
    // H.264 gives disabled, LossLess with AV1 gives enabled.
    for (TFrameControl* c : {static_cast<TFrameControl*>(QualityEdit),
                             static_cast<TFrameControl*>(VidRateEdit),
                             static_cast<TFrameControl*>(ModeCombo)})
        c->SetEnabled(!o.C.LossLess || o.Av1Selected());
    List->Realign(0);
}

int32_t TKovOutputOptionsFrame::Message(const UnicodeString& text, int32_t icon,
                                        std::vector<UnicodeString> buttons)
{
    // When the back end has a message hook set, its answer is returned and no box opens. Either
    // way the result is an index into buttons, so callers that compare it depend on the order they
    // pass.
    if (const auto& box = StudioBackEnd().EncoderOptionsMessage)
        return box(text, MessageCaption, icon, buttons);
    TIconRef ic;
    GetMessageIcon(ic, icon);
    return ShowMessageBox(FormServices, text, MessageCaption, buttons, ic, 0,
                          int32_t(buttons.size()) - 1);
}

bool TKovOutputOptionsFrame::HandleOk(TRefObject* sender, int32_t code, void* param)
{
    if (code != fcClick || sender != OkButton)
        return false;
    // The base class sees the click only after Confirm succeeds, and that call is what lets the
    // dialog close. After a failure the click still counts as handled, so HandleEvent does not
    // pass it on and the dialog stays open.
    if (Confirm()) {
        Confirmed = true;
        TFrameDialogForm::HandleEvent(sender, code, param);
    }
    return true;
}

void TKovOutputOptionsFrame::BrowseOutput(const UnicodeString& ext)
{
    TRef<TFrameFormSaveDialog> d = NewSaveDialog(FormServices);
    // With ext "mp4" and the default texts the filter is "Video (*.mp4)|*.mp4|All Files|*.*".
    d->Filter = GetLangText(u"Messages", u"OpenDialogVideo", u"Video") + u" (*." + ext + u")|*." +
                ext + u"|" + GetLangText(u"Messages", u"OpenDialogAllFiles", u"All Files") +
                u"|*.*";
    d->DefaultExt = ext;
    d->FileName = OutputEdit->GetText();
    if (d->Execute())
        OutputEdit->SetText(d->FileName);
}

void TKovEncoderOptionsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (!Options || FUpdating) {
        TFrameDialogForm::HandleEvent(sender, code, param);
        return;
    }
    TEncoderOptions& o = *Options;
    if (HandleOk(sender, code, param))
        return;
    if (code == fcClick && sender == CustomLink) {
        // The controls are read before the toggle because ShowValues rewrites them all; text typed
        // but not yet stored would be lost otherwise. The size lock below needs the same order.
        ReadValues();
        o.SetShowCustom(!o.C.ShowCustom);
        ShowValues();
    } else if (code == fcClick && sender == LockButton) {
        ReadValues();
        o.SetSizeLock(!o.C.SizeLock);
        ShowValues();
    } else if (code == fcClick && sender == PreviewButton) {
        StartPreview();
    } else if (code == fcClick && sender == CropButton) {
        ApplyClipTimes();
    } else if (code == fcClick && sender == BrowseButton) {
        BrowseOutput(o.Active()->ReadString(u"main", u"Ext", u"mp4"));
    } else if (code == fcChange) {
        // Takes in all the controls first, so the branches below can overwrite single values and
        // have ShowValues display the result. Reading after the branches would put the old control
        // texts back over them.
        ReadValues();
        if (sender == WidthEdit) {
            o.SetWidthText(WidthEdit->GetText());
        } else if (sender == HeightEdit) {
            o.SetHeightText(HeightEdit->GetText());
        } else if (sender == FormatCombo) {
            o.SetFormat(std::max(0, EoComboIndex(FormatCombo)));
        } else if (sender == QualityCombo && o.C.QualityIndex >= 0) {
            // A quality preset also fills the custom quality and sound bit rate, so opening the
            // custom settings shows what the preset stands for. With nothing chosen (-1) there is
            // no preset to look up and the branch is passed over.
            o.C.Quality = IntToStr(VideoQualityPreset(o.Own.Get(), o.C.QualityIndex));
            o.C.AudRate = IntToStr(AudioQualityPreset(o.Own.Get(), o.C.QualityIndex));
        } else if (sender == FpsCombo) {
            // The simple and the custom frame rate are two combos for one choice. Choosing item 2
            // in either sets both indexes to 2, and the following ShowValues brings the other
            // combo into line.
            o.C.FpsCustIndex = o.C.FpsIndex;
        } else if (sender == FpsCustCombo) {
            o.C.FpsIndex = o.C.FpsCustIndex;
        } else if (sender == MotionBlurCombo && o.C.MotionBlurIndex >= 0) {
            o.C.MotionBlurFreq = IntToStr(MotionBlurFrequencyPreset(o.Own.Get(), o.C.MotionBlurIndex));
            o.C.MotionBlurDecay = IntToStr(MotionBlurDecayPreset(o.Own.Get(), o.C.MotionBlurIndex));
            // The first entry, index 0, switches motion blur off; later ones switch it on.
            // UpdateRows then shows or hides the frames and fade row to match, if the custom
            // settings are open.
            o.C.MotionBlur = o.C.MotionBlurIndex > 0;
        } else if (sender != WidthEdit && sender != HeightEdit &&
                   dynamic_cast<TFrameEdit*>(sender)) {
            TFrameDialogForm::HandleEvent(sender, code, param);
            return;  // a typed text needs no other control to follow
        }
        ShowValues();
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

// The steps run from the cheapest to the one that cannot be undone: the replace question, the
// folder test, the test of the old file, the job, the encoder. Each failure returns false before
// the encoder runs and leaves the dialog open, so the user can correct the settings and press OK
// again.
bool TKovEncoderOptionsFrame::Confirm()
{
    ReadValues();
    TEncoderOptions& o = *Options;
    const UnicodeString output = o.C.Output;
    std::vector<UnicodeString> replaced;
    if (FileExists(output)) {
        // Index 0 is the Yes button. Any other answer, such as Cancel, stops here with the
        // existing file unchanged.
        if (Message(u"\"" + output + u"\"\r" +
                        EoVo(u"ConfirmReplace", u"The file exists already. Replace it?"),
                    3, {GetLangText(u"CommonDialogs", u"Yes", u"Yes"), EoBtn(u"BtnCancel", u"Cancel")}) != 0)
            return false;
        replaced.push_back(output);
    }
    if (!EncoderOutputFolderWritable(ExtractFilePath(output, false))) {
        Message(GetLangText(u"Messages", u"OutputFolder_AccessError",
                            u"The output folder cannot be written to."),
                1, {EoBtn(u"BtnOK", u"OK")});
        return false;
    }
    // The old file stays until the encoder replaces it; it must only be free to replace.
    std::vector<UnicodeString> inUse;
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
        if (!EncoderOutputReplaceable(*it))
            inUse.push_back(*it);
    if (!inUse.empty()) {
        // Message takes its title from MessageCaption, so the title is swapped for this one box
        // and put back for those that follow.
        const UnicodeString saved = MessageCaption;
        MessageCaption = GetLangText(u"Messages", u"Caption_Error", u"Error");
        Message(InUseMessage(inUse), 1, {EoBtn(u"BtnOK", u"OK")});
        MessageCaption = saved;
        return false;
    }
    UnicodeString job;
    try {
        job = o.BuildJob(false, Services);
    } catch (const EEncoderJob& e) {
        // Only EEncoderJob is turned into a message; another exception would leave Confirm and
        // reach the caller.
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
    // Set only once the encoder has started. ShowEncoderOptions returns Job to its caller, and
    // EncoderStarted tells Dispose that the temporary project now belongs to the encoder and must
    // not be deleted.
    Job = job;
    o.EncoderStarted = true;
    return true;
}

// Skips the output checks that Confirm makes and keeps the job in a local variable, so Job and
// EncoderStarted stay as they were and OK can still follow. BuildJob's first argument is what sets
// a preview apart from the real export.
bool TKovEncoderOptionsFrame::StartPreview()
{
    ReadValues();
    UnicodeString job, error;
    try {
        job = Options->BuildJob(true, Services);
    } catch (const EEncoderJob& e) {
        Message(e.Message(), 1, {EoBtn(u"BtnOK", u"OK")});
        return false;
    }
    if (!StartEncoder(job, &error)) {
        Message(EoVo(u"EncoderStartFailed", u"The video encoder could not be started:") + u"\r" +
                    error,
                1, {EoBtn(u"BtnOK", u"OK")});
        return false;
    }
    // Stays set for the dialog's lifetime, and Dispose then leaves the temporary project in place
    // even if the user cancels.
    PreviewStarted = true;
    return true;
}

// Edits a copy of the temporary project in memory and saves it under a new name, then points
// TempProject at that file so the next BuildJob works with the new times. Returns the clip's
// duration in milliseconds. It returns 0 without changing TempProject when there is no callback,
// the project cannot be loaded or saved, it holds no video, or the user does not confirm.
int32_t TKovEncoderOptionsFrame::ApplyClipTimes()
{
    TEncoderOptions& o = *Options;
    if (!ClipTimes)
        return 0;
    TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
    if (!doc->LoadFromFile(o.TempProject))
        return 0;
    TIniList* video = FindConvertVideoObject(doc.Get());
    if (!video || !ClipTimes(FormServices, video))
        return 0;
    const int32_t duration = ReadClipDurationMs(video);
    if (duration <= 0)
        return duration;
    // The slide has to end with the trimmed clip, so its end is set to the new duration.
    WriteDoc(doc.Get(), DocKey::SlideEnd, duration, 1);
    const UnicodeString old = o.TempProject;
    // Each crop adds one underscore: "show.kov" becomes "show_.kov" and, after a second crop,
    // "show__.kov".
    const UnicodeString renamed = ChangeFileExt(old, u"") + u"_.kov";
    if (!doc->SaveToFile(renamed))
        return 0;
    // The old project is deleted only after the new one is saved, and only when it lies in the
    // temporary folder, so a project kept elsewhere survives.
    if (!o.EncoderStarted && old.rfind(GetTempFolder(true), 0) == 0)
        FileAPI->DeleteFile(old);
    o.TempProject = renamed;
    return duration;
}

bool ShowEncoderOptions(TFormServices* owner, int32_t kind, const UnicodeString& tempProject,
                        const UnicodeString& sourcePath, const UnicodeString& presetsFolder,
                        const UnicodeString& sampleProject, const UnicodeString& caption,
                        TIniFile* project, TIniFile* settings, TClipTimesCallback clipTimes,
                        UnicodeString& job)
{
    // Cleared first, so the caller finds an empty job after Cancel and also when an exception ends
    // the call early.
    job.clear();
    auto options = std::make_unique<TEncoderOptions>(kind, presetsFolder);
    options->Settings = settings;
    options->Project = project;
    options->TempProject = tempProject;
    options->SampleFolder = sampleProject.empty() ? UnicodeString()
                                                  : ExtractFilePath(sampleProject, false);
    // sourcePath has two meanings: for a conversion it is the video file, whose folder becomes the
    // default output folder; for other kinds it is that folder itself.
    if (kind == kExportConverted) {
        options->SourceVideo = sourcePath;
        options->DefaultFolder = ExtractFilePath(sourcePath, false);
    } else {
        options->DefaultFolder = sourcePath;
    }
    const UnicodeString name =
        project ? ReadDoc(project, DocKey::ProjectName) : UnicodeString();
    options->ProposedBase = ConcatPath(ExtractFilePath(tempProject, false), name);
    if (kind == kExportConverted)
        options->LoadSourceVideo();  // the video's own size and rate
    else if (project)
        options->SourceSize = ReadShowSize(project);
    // Comes last, when the paths, the project and the source size are already in place in the
    // options.
    options->Load();

    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TKovEncoderOptionsFrame>(services->RootControl);
    dialog->ClipTimes = std::move(clipTimes);
    dialog->MessageCaption = caption;
    static constexpr const char16_t* kTitles[] = {u"HDFormCaption", u"AVIFormCaption",
                                                  u"MobileFormCaption"};
    // kTitles has three entries and is read only when kind is not a conversion, so kind must then
    // be 0, 1 or 2; another value would read past the array.
    services->SetCaption(kind == kExportConverted
                             ? EoVo(u"TrimFormCaption", u"Convert Video")
                             : EoVo(kTitles[kind], kind == 0   ? u"Video in HD"
                                                 : kind == 1 ? u"AVI Video"
                                                             : u"Video for Mobile Devices"));
    dialog->Build(std::move(options));
    const int32_t w = dialog->ScaleX(600), h = dialog->ScaleY(kind == kExportConverted ? 590 : 527);
    dialog->SetClientSize(w, h);
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    dialog->OkButton->SetFocus();
    RunningDialog = dialog;
    // Both are needed: Confirmed is set only by HandleOk after the encoder has started, so closing
    // the dialog in another way gives false. The job is copied out while the services guard is
    // still in scope.
    const bool ok = services->ShowModal(owner) && dialog->Confirmed;
    if (ok)
        job = dialog->Job;
    return ok;
}

}  // namespace kov
