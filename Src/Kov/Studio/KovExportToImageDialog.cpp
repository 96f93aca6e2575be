// KovExportToImageDialog - the image export's options dialog and its progress window (the
// worker and the plain choices are in KovExportToImageFrame.cpp).
#include "KovExportToImageFrame.h"
#include "KovShowDocument.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameSmallProgress.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"
#include <algorithm>
#include <string>

namespace kov {

namespace {

// Runs the image export's two modal windows: one that gathers the options and one that follows the
// run. The first is filled from the settings and the project document, and its events keep width,
// height, format and range consistent with each other. Ok turns the fields into saver options and
// opens the progress window, and the options dialog closes only after that window has. The
// progress window owns the saver, whose messages drive the picture, the counter and the buttons.
// Disposing the options dialog writes the choices back; disposing the progress window first ends
// the saver.
UnicodeString EiText(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"ExportImage", key, def);
}

UnicodeString EiNumber(int64_t v)
{
    return UTF8ToUnicode(std::to_string(v));
}

// This and the four factories after it are handed to AddProp, which gives back the property with
// its editor inside. Build casts that editor with static_cast, so the control made here must match
// the type the caller expects.
TOptionsProp* EiEditProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    p->SetEditor(CreateFrameEdit(p->CreateChildFrame()), nullptr);
    return p;
}

TOptionsProp* EiCheckProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    p->SetEditor(FrameCheckBoxFactory(p->CreateChildFrame(), u""), nullptr);
    return p;
}

TOptionsProp* EiRadioProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    p->SetEditor(FrameRadioButtonFactory(p->CreateChildFrame(), u""), nullptr);
    return p;
}

TOptionsProp* EiButtonProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    return p;
}

TOptionsProp* EiSpeedProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameSpeedButton* b = FrameSpeedButtonFactory(p->CreateChildFrame(), u"");
    // The button has to keep its down state between clicks, because GetDown is read as the size
    // lock.
    b->Toggle = true;
    p->SetEditor(b, nullptr);
    return p;
}

// The caption is reached through a cast for each control type, and a control that is itself a
// caption is tried last. A null or other control is left alone.
void EiSetCaption(TFrameControl* c, const UnicodeString& text)
{
    TFrameCaption* cap = nullptr;
    if (auto* b = dynamic_cast<TFrameButton*>(c))
        cap = b->GetCaption();
    else if (auto* x = dynamic_cast<TFrameCheckBox*>(c))
        cap = x->GetCaption();
    else if (auto* r = dynamic_cast<TFrameRadioButton*>(c))
        cap = r->GetCaption();
    else if (auto* s = dynamic_cast<TFrameSpeedButton*>(c))
        cap = s->GetCaption();
    else
        cap = dynamic_cast<TFrameCaption*>(c);
    if (cap)
        cap->SetText(text);
}

// A missing button or caption gives an empty text, which Format() then takes as PNG.
UnicodeString EiCaption(TFrameButton* b)
{
    TFrameCaption* c = b ? b->GetCaption() : nullptr;
    return c ? c->GetText() : UnicodeString();
}

// The order matters: SetFormat uses the format constant as an index here, and Format() takes the
// second entry as JPEG.
constexpr const char16_t* kEiFormats[] = {u"PNG", u"JPEG"};

}  // namespace

// ---- TExportImageFrame ----

UnicodeString ImageExportInitialFolder(TKovProject* project, const UnicodeString& sampleFolder)
{
    // The folder saved in the document goes first, then the folder of the project file. Whatever
    // comes out of that must still pass the test below, or the media folder replaces it.
    UnicodeString folder;
    if (project && project->Document())
        folder = project->Document()->ReadString(u"Main", u"SaveImagesPath", u"");
    if (folder.empty() && project && !project->FileName.empty())
        folder = IncludeTrailingBackslash(ExtractFilePath(project->FileName, true));
    const UnicodeString sample =
        sampleFolder.empty() ? UnicodeString() : ExcludeTrailingBackslash(sampleFolder);
    // A folder that no longer exists is dropped, and so is one whose path contains the sample
    // folder, subfolders included. The sample path has lost its trailing backslash, so
    // "D:\Samples\" also matches a folder stored as "D:\Samples".
    if (folder.empty() || !DirectoryExists(ExcludeTrailingBackslash(folder)) ||
        (!sample.empty() && folder.find(sample) != UnicodeString::npos))
        folder = GetMediaFolder(1, true);
    return IncludeTrailingBackslash(folder);
}

// Creates the controls, hooks up their events, then loads the stored choices and sizes the window
// to fit. Null settings give the default options, and without a project document Aspect keeps the
// value it had.
void TExportImageFrame::Build(TKovProject* project, TIniFile* settings, int32_t rangePreference,
                              const UnicodeString& sampleFolder)
{
    Project = project;
    Settings = settings;
    const TExportImageOptions stored = ReadExportImageOptions(settings);
    TIniFile* doc = project ? project->Document() : nullptr;
    if (doc) {
        const TSize show = ReadShowSize(doc);
        // Both sides are converted first, since an integer division would turn 1920 / 1080 into 1.
        Aspect = double(show.Width) / double(show.Height);
    }

    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    auto* component = static_cast<TFormComponent*>(Options);
    component->MarginLeft = ScaleX(3);
    component->MarginTop = ScaleY(15);
    component->MarginRight = component->MarginBottom = ScaleX(10);
    Options->SetFillOwner(true);
    // Sets the column starts of one line format, given unscaled. Format 0, used by the range line,
    // has the caption at 0 and the three radio buttons at 130, 270 and 350.
    auto columns = [&](int32_t index, std::initializer_list<int32_t> starts) {
        TOptionsLineFormat* f = Options->GetFormat(index);
        f->Clear();
        for (int32_t x : starts)
            f->AddColumn(ScaleX(x));
    };
    columns(0, {0, 130, 270, 350});
    columns(1, {0, 130, 210, 220, 300});
    columns(2, {0, 130, 210, 240, 300});
    columns(3, {0});
    columns(4, {0, 130, 450});
    columns(5, {0, 130});

    // This helper and the two after it register the frame for the control's event. HandleEvent
    // later tells the controls apart by comparing the sender with the member pointers, so the
    // result must be stored in its member.
    auto radio = [&](TOptionsLine* l, const UnicodeString& caption, const UnicodeString& name) {
        auto* r = static_cast<TFrameRadioButton*>(l->AddProp(&EiRadioProp)->GetEditor());
        r->SetName(name);
        EiSetCaption(r, caption);
        r->GetEvents()->Add(fcClick, this);
        return r;
    };
    auto edit = [&](TOptionsLine* l, const UnicodeString& name) {
        auto* e = static_cast<TFrameEdit*>(l->AddProp(&EiEditProp)->GetEditor());
        e->SetName(name);
        e->GetEvents()->Add(fcChange, this);
        return e;
    };
    auto check = [&](TOptionsLine* l, const UnicodeString& caption, const UnicodeString& name) {
        auto* c = static_cast<TFrameCheckBox*>(l->AddProp(&EiCheckProp)->GetEditor());
        c->SetName(name);
        EiSetCaption(c, caption);
        c->GetEvents()->Add(fcClick, this);
        return c;
    };

    TOptionsLine* range = Options->AddLine(0);
    range->AddProp(&CreateCaptionProp, EiText(u"Range", u"Slides:"));
    SelectedRadio = radio(range, EiText(u"selected", u"Selected"), u"selected");
    AllRadio = radio(range, EiText(u"all", u"All"), u"all");
    CurPosRadio = radio(range, EiText(u"curpos", u"At the cursor"), u"curpos");

    TOptionsLine* format = Options->AddLine(1);
    format->AddProp(&CreateCaptionProp, EiText(u"Format", u"Format:"));
    FormatButton = static_cast<TFrameButton*>(format->AddProp(&EiButtonProp)->GetEditor());
    FormatButton->SetName(u"Format");
    FormatCombo = AttachButtonCombo(nullptr, FormatButton, true);
    FormatCombo->Items = {kEiFormats[0], kEiFormats[1]};
    FormatCombo->OnSelect = [this](TComboHelper*, TFrameControl*, const UnicodeString& text,
                                   bool) { SetFormat(text == kEiFormats[1] ? 1 : 0); };
    // This empty caption is the line's third property and uses up the column at 210, which leaves
    // 220 for the quality label and 300 for its edit.
    format->AddProp(&CreateCaptionProp, u"")->SetVisible(false);
    QualityLabel = format->AddProp(&CreateCaptionProp, EiText(u"JPEGQuality", u"Quality:"));
    QualityEdit = edit(format, u"Quality");

    TOptionsLine* size = Options->AddLine(2);
    size->AddProp(&CreateCaptionProp, GetLangText(u"VideoOutput", u"Width", u"Width"));
    WidthEdit = edit(size, u"Width");
    LockButton = static_cast<TFrameSpeedButton*>(size->AddProp(&EiSpeedProp)->GetEditor());
    LockButton->SetName(u"SizeLock");
    EiSetCaption(LockButton, u"\U0001F512");
    LockButton->GetEvents()->Add(fcClick, this);
    size->AddProp(&CreateCaptionProp, u"  " + GetLangText(u"VideoOutput", u"Height", u"Height"));
    HeightEdit = edit(size, u"Height");

    // The lines are kept as well as the boxes because ApplyRules hides whole lines.
    TranspLine = Options->AddLine(3);
    TranspBox = check(TranspLine, EiText(u"Transparent", u"Transparent background"), u"Transp");
    EffectLine = Options->AddLine(3);
    EffectBox = check(EffectLine, EiText(u"IncludeEffect", u"With the transition effect"),
                      u"ShowEff");
    Options->AddGroupCaption(EiText(u"Group", u"Files"), 3);
    TOptionsLine* folderLine = Options->AddLine(4);
    folderLine->AddProp(&CreateCaptionProp, EiText(u"Folder", u"Folder:"));
    FolderEdit = edit(folderLine, u"Folder");
    BrowseButton = static_cast<TFrameButton*>(folderLine->AddProp(&EiButtonProp)->GetEditor());
    BrowseButton->SetName(u"Browse");
    EiSetCaption(BrowseButton, u"...");
    BrowseButton->GetEvents()->Add(fcClick, this);
    TOptionsLine* nameLine = Options->AddLine(5);
    nameLine->AddProp(&CreateCaptionProp, EiText(u"Name", u"File name:"));
    NameEdit = edit(nameLine, u"Name");

    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOK", u"OK"));
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    // Ok runs the export first: the dialog closes once the progress window has.
    OkButton->SetName(u"btn_export");
    OkButton->GetEvents()->Add(fcClick, this);

    // The stored choices.
    LockButton->SetDown(stored.SizeLock);
    // Setting a text can raise the change event, and with the lock down one side would then
    // recompute the other. The flag holds that back until both texts are in place.
    Updating = true;
    WidthEdit->SetText(stored.Width);
    if (!stored.SizeLock) {
        HeightEdit->SetText(stored.Height);
    } else {
        // With the lock on, the stored height is ignored and worked out from the width: at 16:9 a
        // stored "1280" gives 720. A width that is no number gives the height 1080.
        constexpr int32_t kNoNumber = INT32_MIN;
        const int32_t w = StrToIntDef(stored.Width, kNoNumber);
        HeightEdit->SetText(w == kNoNumber ? UnicodeString(u"1080")
                                           : EiNumber(LockedHeightFor(w, Aspect)));
    }
    Updating = false;
    QualityEdit->SetText(stored.Quality);
    UnicodeString name = doc ? doc->ReadString(u"Main", u"SaveImagesName", u"") : UnicodeString();
    NameEdit->SetText(name.empty() ? GetLangText(u"Messages", u"Slide", u"Slide") : name);
    // This already applies the rules once, before the range and the check boxes are set, so
    // ApplyRules has to run again after them.
    SetFormat(stored.Format);
    // A preference from 0 to 2 overrides the stored range; any other value, such as -1, leaves the
    // stored one in force.
    const int32_t which = rangePreference >= 0 && rangePreference <= 2 ? rangePreference
                                                                       : stored.Which;
    AllRadio->SetChecked(which == 0);
    SelectedRadio->SetChecked(which == 1);
    CurPosRadio->SetChecked(which == 2);
    TranspBox->SetChecked(stored.Transp);
    EffectBox->SetChecked(stored.ShowEff);
    FolderEdit->SetText(ImageExportInitialFolder(project, sampleFolder));
    ApplyRules();

    const int32_t width = ScaleX(516);
    // The width is set first with a provisional height, so that Realign lays the lines out at the
    // final width and returns the height they need. The real height follows, with a floor of 347 -
    // 60 = 287 when nothing is scaled.
    SetClientSize(width, ScaleY(30));
    const int32_t content = Options->Realign(0);
    SetClientSize(width, std::max(ScaleY(347) - ScaleY(60),
                                  content + component->MarginTop + component->MarginBottom));
    AlignPanels();
}

// The choices are saved however the dialog was closed, by Cancel as well. If Build has not created
// the edits there is nothing to save, and clearing both pointers keeps a second call from writing
// again.
void TExportImageFrame::Dispose()
{
    if (Settings && WidthEdit) {
        TExportImageOptions o;
        o.SizeLock = LockButton->GetDown();
        o.Width = WidthEdit->GetText();
        o.Height = HeightEdit->GetText();
        o.Quality = QualityEdit->GetText();
        o.Format = Format();
        // The range noted by an Ok click goes before the present state of the radio buttons; a
        // negative value means none was noted.
        o.Which = FWhichOnOk >= 0 ? FWhichOnOk : Which();
        o.Transp = TranspBox->GetChecked();
        o.ShowEff = EffectBox->GetChecked();
        WriteExportImageOptions(Settings, o);
    }
    if (Project && Project->Document() && NameEdit) {
        Project->Document()->WriteString(u"Main", u"SaveImagesName", NameEdit->GetText());
        Project->Document()->WriteString(u"Main", u"SaveImagesPath", FolderEdit->GetText());
    }
    Settings = nullptr;
    Project = nullptr;
    TFrameDialogForm::Dispose();
}

// The button's caption is the only place the format is kept: it is set here and read back by
// Format(). Any value other than JPEG becomes PNG, so the index into the names stays in range.
void TExportImageFrame::SetFormat(int32_t format)
{
    if (format != kImageFormatJpeg)
        format = kImageFormatPng;
    EiSetCaption(FormatButton, kEiFormats[format]);
    ApplyRules();
}

int32_t TExportImageFrame::Format() const
{
    return EiCaption(FormatButton) == kEiFormats[1] ? kImageFormatJpeg : kImageFormatPng;
}

// Neither of the other two buttons being checked counts as the selected slides, so there is a
// valid range even before a button is set.
int32_t TExportImageFrame::Which() const
{
    if (CurPosRadio && CurPosRadio->GetChecked())
        return 2;
    if (AllRadio && AllRadio->GetChecked())
        return 0;
    return 1;
}

// Brings visibility and enabling in line with format and range, and can be repeated at will. It
// returns early while Build has not yet made the boxes.
void TExportImageFrame::ApplyRules()
{
    if (!TranspBox)
        return;
    const bool jpeg = Format() == kImageFormatJpeg;
    QualityLabel->SetVisible(jpeg);
    QualityEdit->SetVisible(jpeg);
    // JPEG holds no transparency. The box keeps its check mark while disabled, so going back to
    // PNG restores the choice; ImageExportSaverOptions drops it for JPEG.
    TranspBox->SetEnabled(!jpeg);
    const bool curpos = CurPosRadio->GetChecked();
    TranspLine->SetVisible(!(curpos && EffectBox->GetChecked()));
    EffectLine->SetVisible(curpos);
    // Lines may just have been shown or hidden, so the list has to be laid out again.
    if (Options)
        Options->Realign(0);
}

void TExportImageFrame::WidthChanged()
{
    if (Updating || !LockButton->GetDown())
        return;
    // Without the flag the new height would write the width back through HeightChanged. At 16:9,
    // typing 1366 gives 768, which would turn the typed 1366 into 1365.
    Updating = true;
    HeightEdit->SetText(EiNumber(LockedHeightFor(ExportWidthOf(WidthEdit->GetText()), Aspect)));
    Updating = false;
}

// The mirror of WidthChanged: the height leads and the width follows. Text that is no number
// counts as 1080, so at 16:9 the width becomes 1920.
void TExportImageFrame::HeightChanged()
{
    if (Updating || !LockButton->GetDown())
        return;
    Updating = true;
    WidthEdit->SetText(EiNumber(LockedWidthFor(ExportHeightOf(HeightEdit->GetText()), Aspect)));
    Updating = false;
}

// Fills o from the fields, or returns false with a text for the user in error. The path is checked
// before the range, so a bad file name is reported first.
bool TExportImageFrame::CollectOptions(TSlideSaverOptions& o, UnicodeString& error)
{
    error.clear();
    o = TSlideSaverOptions{};
    o.Width = ExportWidthOf(WidthEdit->GetText());
    o.Height = ExportHeightOf(HeightEdit->GetText());
    o.Quality = ExportQualityOf(QualityEdit->GetText());
    o.Format = Format();
    o.Transparent = TranspBox->GetChecked();
    o.Effects = EffectBox->GetChecked();
    if (!ImageExportPathPrefix(FolderEdit->GetText(), NameEdit->GetText(), o.PathPrefix, error))
        return false;
    // Format, Transparent and Effects must be set by now, because this call narrows them according
    // to range and format as it fills in the slide indexes.
    if (!Project || !ImageExportSaverOptions(Project, Which(), o)) {
        error = EiText(u"NoSlides", u"There is no slide to export in the chosen range.");
        return false;
    }
    return true;
}

// Runs the export at most once per dialog. If the options are refused the message is shown and the
// dialog stays open, with FExported still false, so the user can correct them and try again.
void TExportImageFrame::OkClicked()
{
    if (FExported)
        return;
    FWhichOnOk = Which();
    TSlideSaverOptions o;
    UnicodeString error;
    if (!CollectOptions(o, error)) {
        if (ShowError) {
            ShowError(error);
            return;
        }
        ShowMessageBox(Services, error, GetLangText(u"Messages", u"Caption_Error", u"Error"),
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, TIconRef{}, 0, 0);
        return;
    }
    // Set before the run, because StartImageExport stays in a modal loop until its window closes
    // and another click in that time must not start a second export.
    FExported = true;
    if (Export)
        Export(this, o);
    else
        StartImageExport(Project, Services, o);
    if (Services)
        Services->Close(true);
}

void TExportImageFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Handled ahead of the base class and not passed on, so the export runs before anything closes
    // the dialog.
    if (sender == OkButton && code == fcClick) {
        OkClicked();
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
    // Events may arrive while Build is still creating controls; those are left to the base class
    // alone.
    if (!TranspBox)
        return;
    if (sender == WidthEdit && code == fcChange) {
        WidthChanged();
    } else if (sender == HeightEdit && code == fcChange) {
        HeightChanged();
    } else if (sender == LockButton && code == fcClick) {
        // Switching the lock on fits the height to the present width. Switching it off leaves both
        // numbers as they are.
        if (LockButton->GetDown()) {
            Updating = false;
            WidthChanged();
        }
    } else if (code == fcClick && (sender == AllRadio || sender == SelectedRadio ||
                                   sender == CurPosRadio)) {
        // The buttons are made exclusive here: the clicked one is checked and the other two are
        // cleared.
        for (TFrameRadioButton* r : {AllRadio, SelectedRadio, CurPosRadio})
            r->SetChecked(r == sender);
        ApplyRules();
    } else if (sender == EffectBox && code == fcClick) {
        ApplyRules();
    } else if (sender == BrowseButton && code == fcClick) {
        // The chooser starts from the current text and changes it in place; when it returns false
        // the edit keeps its text.
        UnicodeString folder = FolderEdit->GetText();
        if (ChooseFolder && ChooseFolder(folder))
            FolderEdit->SetText(IncludeTrailingBackslash(folder));
    }
}

bool ShowExportImageDialog(TFormServices* owner, TKovProject* project, int32_t rangePreference,
                           std::function<bool(UnicodeString& folder)> chooseFolder)
{
    // Shows the options dialog modally and returns its result, which is true after an export was
    // started from Ok. Without a project no window is made.
    if (!project)
        return false;
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    TKovProgram* program = GetKovProgram();
    auto* dialog = CreateDialogForm<TExportImageFrame>(services->RootControl);
    dialog->Services = services;
    dialog->ChooseFolder = std::move(chooseFolder);
    // Build must come before the window is sized, since it decides the dialog's width and height.
    // Without a program object the settings are null, so defaults are used and no settings are
    // stored.
    dialog->Build(project, program ? program->GetSettingsIni() : nullptr, rangePreference,
                  program ? program->SampleProjectFolder : UnicodeString());
    services->SetCaption(StripAccelerators(EiText(u"Caption", u"Export Slides as Images")));
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    return services->ShowModal(owner);
}

// ---- TExportProgressFrame ----

void TExportProgressFrame::StartExport(TKovProject* project, const TSlideSaverOptions& options)
{
    // The controls have to exist before the saver does, because its messages write to them. Both
    // ends of the range count: First 2 and Last 4 make 3 slides.
    BuildWindow(std::max(0, options.Last - options.First + 1));
    Saver = new TSlideSaver(project, TPostMethod(this, &TExportProgressFrame::SaverMessage),
                            options);
}

void TExportProgressFrame::BuildWindow(int32_t count)
{
    SlideCount = count;
    const int32_t pw = ScaleX(500), ph = ScaleY(300);
    TFramePanel* client = GetClientPanel();
    PreviewPanel = HandToParent(new TFramePanel(client->CreateChildFrame()), u"Preview");
    PreviewPanel->SetColor(0xFF202020);
    PreviewPanel->SetBoundsRect({0, 0, pw, ph});
    PreviewImage = HandToParent(new TFrameImage(PreviewPanel->CreateChildFrame()), u"Picture");
    Progress = CreateSmallProgress(client->CreateChildFrame());
    Progress->SetName(u"Progress");
    Progress->SetBoundsRect({ScaleX(8), ph + ScaleY(8), pw - ScaleX(8), ph + ScaleY(33)});
    Progress->SetPercent(0);
    Counter = HandToParent(new TFramePanel(client->CreateChildFrame()), u"Counter");
    Counter->SetColor(0);
    Counter->SetHitMode(0);
    Counter->SetCaptionAlignment(1);
    Counter->SetBoundsRect({ScaleX(8), ph + ScaleY(40), pw - ScaleX(8), ph + ScaleY(64)});
    CancelButton = GetButtonsPanel()->AddButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"),
                                                u"btn_cancel", this);
    CloseButton = GetButtonsPanel()->AddButton(GetLangText(u"Common", u"BtnClose", u"Close"),
                                               u"btn_close", this);
    CloseButton->SetVisible(false);
    // Escape while the run goes asks whether to stop it.
    CancelButton->SetCancel(true);
    GetButtonsPanel()->Realign();
    SetClientSize(pw, ph + ScaleY(70));
    AlignPanels();
    // No picture has arrived yet, but the counter already names slide 1 as the one being worked
    // on.
    Shown = 0;
    CounterText = GetLangText(u"Messages", u"Slide", u"Slide") + u" 1 " +
                  EiText(u"from", u"of") + u" " + EiNumber(SlideCount);
    Counter->SetCaption(CounterText);
}

// Receives the saver's messages. The item stays with the caller unless it is set to null here,
// which is how the end notice is kept. Items of an unexpected type are ignored.
void TExportProgressFrame::SaverMessage(int32_t code, TRefObject*& item)
{
    if (code == kImageExportProgress) {
        auto* wrapper = dynamic_cast<TImgWrapper*>(item);
        if (!wrapper)
            return;
        if (wrapper->Image && PreviewImage) {
            TImage* image = wrapper->Image;
            // A side of 0 is taken as 1, so neither the aspect nor the scale divides by zero.
            const double iw = std::max(1, image->Params.Width), ih = std::max(1, image->Params.Height);
            const double pw = PreviewPanel->Width(), ph = PreviewPanel->Height();
            // The tighter side decides, so the whole picture fits. At 1920 x 1080 in a 500 x 300
            // panel, 1.78 is above 1.67, so the scale is 500 / 1920 and the picture is about 500 x
            // 281, with 9 pixels above it.
            const double scale = iw / ih > pw / ph ? pw / iw : ph / ih;
            PreviewImage->SetImage(image, true, 2);
            const int32_t w = int32_t(iw * scale), h = int32_t(ih * scale);
            PreviewImage->SetBoundsRect({int32_t(pw - w) / 2, int32_t(ph - h) / 2,
                                         int32_t(pw - w) / 2 + w, int32_t(ph - h) / 2 + h});
            PreviewImage->SetZoom(scale, 0, 0);
        }
        // The count moves on even if the message brought no picture. Number 3 of 12 slides sets
        // the bar to 25 percent.
        Shown = wrapper->Number;
        CounterText = GetLangText(u"Messages", u"Slide", u"Slide") + u" " + EiNumber(Shown) +
                      u" " + EiText(u"from", u"of") + u" " + EiNumber(SlideCount);
        Counter->SetCaption(CounterText);
        Progress->SetPercent(SlideCount > 0 ? float(Shown) * 100.0f / float(SlideCount) : 100);
        if (Shown >= SlideCount)
            ShowClose();
        return;
    }
    if (code == kImageExportEnd) {
        auto* end = dynamic_cast<TImageExportEnd*>(item);
        if (!end)
            return;
        // The frame owns the notice from here on and frees it in Dispose; clearing item below
        // keeps the caller from freeing it too.
        EndNotice = end;
        item = nullptr;  // kept
        // The end shows in the counter line: an error names its file; a run that wrote nothing
        // says so.
        if (!end->Error.empty())
            CounterText = end->Error;
        else if (end->Cancelled)
            CounterText = EiText(u"Cancelled", u"Stopped.") + u" " + EiNumber(end->Written) +
                          u" " + EiText(u"Written", u"files written.");
        else if (end->Written == 0)
            CounterText = EiText(u"NoSlides", u"There is no slide to export in the chosen range.");
        // After a run that wrote files without error or cancelling, none of the cases above
        // applies and the last slide's text stays.
        Counter->SetCaption(CounterText);
        ShowClose();
    }
}

// Hands Enter and Escape over to the Close button. It may run several times in one export, after
// the last picture, on the end notice or on a stop, and repeating it changes nothing.
void TExportProgressFrame::ShowClose()
{
    CancelButton->SetVisible(false);
    CloseButton->SetVisible(true);
    CloseButton->SetDefault(true);
    CloseButton->SetCancel(true);
    GetButtonsPanel()->Realign();
}

void TExportProgressFrame::CancelClicked()
{
    bool stop = false;
    if (ConfirmCancel) {
        stop = ConfirmCancel();
    } else {
        // The answer is compared with the index of the Stop button, which is first in the list.
        // The saver is not paused while the question is open.
        stop = ShowMessageBox(
                   Services,
                   GetLangText(u"VideoOutput", u"MessageBoxCancelText", u"Stop the export?"),
                   GetLangText(u"VideoOutput", u"MessageBoxCancelCaption", u"Export"),
                   {GetLangText(u"Common", u"BtnTerminate", u"Stop"),
                    GetLangText(u"Common", u"BtnContinue", u"Continue")},
                   TIconRef{}, 0, 1) == 0;
    }
    if (!stop)
        return;
    Progress->SetVisible(false);
    ShowClose();
    // The window stays open: the end notice arrives and shows how many files were written.
    if (Saver)
        Saver->Cancel();
}

// Both buttons are dealt with here and do not reach the base class, so Cancel can ask first and
// leave the window open.
void TExportProgressFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && sender == CancelButton) {
        CancelClicked();
        return;
    }
    if (code == fcClick && sender == CloseButton) {
        if (Services)
            Services->Close(true);
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

void TExportProgressFrame::Dispose()
{
    // The saver posts to this frame, so it must have ended before the frame goes: it is told to
    // stop, waited for, and only then freed. Closing the window early therefore ends the run.
    if (Saver) {
        Saver->Terminate();
        Saver->WaitFor();
        FreeAndNil(Saver);
    }
    if (EndNotice)
        FreeAndNil(EndNotice);
    TFrameDialogForm::Dispose();
}

// Returns false without opening a window if there is no project or the range is empty. True means
// only that the window was shown: errors and the number of files written appear in its counter
// line.
bool StartImageExport(TKovProject* project, TFormServices* dialogForm,
                      const TSlideSaverOptions& options)
{
    if (!project || options.Last < options.First)
        return false;
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* window = CreateDialogForm<TExportProgressFrame>(services->RootControl);
    window->Services = services;
    // The window's size comes from BuildWindow inside this call, so it has to run before the form
    // is sized and centred.
    window->StartExport(project, options);
    services->SetCaption(StripAccelerators(EiText(u"Caption", u"Export Slides as Images")));
    services->SetClientSize(window->Width(), window->Height());
    if (dialogForm && dialogForm->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(dialogForm));
    else
        services->CenterOnScreen();
    services->ShowModal(dialogForm);
    return true;
}

}  // namespace kov
