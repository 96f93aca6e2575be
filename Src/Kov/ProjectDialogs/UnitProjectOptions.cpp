// UnitProjectOptions - the project options dialog.
#include "UnitProjectOptions.h"
#include "KovDocKeyRows.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTextKeys.h"
#include "KovShowDocument.h"
#include "KovBackgroundRows.h"
#include "KovColorOptions.h"
#include "KovCustomDialogs.h"
#include "KovDialogsFrame.h"
#include "KovNavBarFrame.h"
#include "KovShadowFrame.h"
#include "KovShadowStore.h"
#include "KovTextFontFrame.h"
#include "KovTextMacrosMenu.h"
#include "KovDialogFilters.h"
#include "KovMainObjectUtils.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "ProjectDialogsSeam.h"
#include "TextCommentsUtils.h"
#include "kovProjEffectHelper.h"
#include "qxKovAudioList.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "KovLangTexts.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameMemo.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameTabPanel.h"
#include "qxIni.h"
#include "qxKovFrameOptionsProps.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxTabOptionsList.h"
#include "kovEffectProps.h"
#include "qxFrameSliderCombobox.h"
#include "SysLog.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "winDialogs.h"
#include "winShellExecUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Index of the tab the next dialog opens on. Dispose writes it after OK and Cancel alike, Build
// reads it back; it lives as long as the process.
int32_t ProjectOptionsLastTab = potMain;

namespace {

// The maker's page of music free to use in shows (a language text, so a translation can point
// to a page in its language).
constexpr char16_t kFreeMusicAddress[] = u"https://kovvantor.org/music";

UnicodeString PoText(const char16_t* section, const char16_t* key)
{
    return GetTranslationOrMark(section, key);
}

UnicodeString Po(const char16_t* key)
{
    return GetTranslationOrMark(u"ProjectOptions", key);
}

// Name is the word the aspect row stores, not its caption: "16-9" rather than "16:9". It has to
// match a word of kAspectValues exactly, or choosing that entry leaves the size alone.
struct TAspectPreset {
    const char16_t* Name;
    int32_t Width, Height;
};
constexpr TAspectPreset kAspectPresets[] = {
    {u"4-3", 1024, 768},   {u"16-10", 1920, 1200}, {u"16-9", 1920, 1080}, {u"5-4", 1920, 1536},
    {u"3-2", 1920, 1280},  {u"9-16", 1080, 1920},  {u"1-1", 1080, 1080},
};
// Paired by position with the captions BuildMain joins for the aspect row: the fifth word, "16-9",
// belongs to the fifth caption, "16:9 - ...". "Custom" has no row in kAspectPresets, which is how
// it keeps the typed size.
constexpr char16_t kAspectValues[] = u"5-4,4-3,3-2,16-10,16-9,9-16,1-1,Custom";

// Column starts of the line formats (scale 1; column 0 starts at the left). A row's last
// editor runs to the list's right edge; a negative start counts from that edge and follows
// the list's width (ListResized).
enum : int32_t {
    // Numbers start at 1 because format 0 is the list's own. Number 5 has an entry in kPoFormats
    // but no name here, hence the explicit 6: without it the later names would each point one
    // entry too early.
    pfEditor = 1, pfSize, pfDuration, pfTwoButtons, pfCheckButton = 6, pfCursor, pfEditBrowse,
    pfSharpen, pfOffset, pfColor, pfSliderLabel, pfSlider, pfButton, pfFormatCount = pfButton
};
// Entry f describes format f + 1, so pfEditBrowse (8) is entry 7, {200, -40}. Entries must stay in
// the order of the enum.
const std::vector<int32_t> kPoFormats[pfFormatCount] = {
    {200},                 // label, editor
    {200, 290, 310, 400},  // label, width, "x", height
    {200, 300, 330, 530},  // label, time, "s", apply toggle, marker
    {220, 240, 460},       // button, gap, button
    {200},                 // apply toggle, marker (as pfEditor)
    {240, 360},            // check box, button
    {200, 420, 480, 500},  // label, combo, number, unit
    {200, -40},            // check box or combo, edit, browse button
    {200, 380, 470},       // label, preset combo, slider
    {200, 320, 480},       // label, slider, position combo
    {200, 300},            // label, colour
    {95},                  // slider, label
    {200, 290},            // label, slider
    {200, 320},            // label, button
};

// The text of a number row as an integer; fallback for anything else.
int32_t RowInt(TOptionsProp* row, int32_t fallback)
{
    if (!row)
        return fallback;
    double v = 0;
    // The text is read in the user's number format. Empty, half-typed and non-finite input gives
    // the fallback, which each caller picks to mean "no change" or the default.
    if (!ParseLocalFloat(row->GetText(), v) || !std::isfinite(v))
        return fallback;
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    // The cast drops the fraction: 12.7 becomes 12.
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Does nothing for a row whose editor carries no slider helper. The Build methods call it right
// after making the row, so the range stands before Load puts a value in.
void SetSliderRange(TOptionsProp* row, double min, double max, int32_t decimals)
{
    if (!row || !row->Editor)
        return;
    if (auto* slider = row->Editor->FindTag<TSliderComboHelper>()) {
        slider->Min = min;
        slider->Max = max;
        slider->SetDecimals(decimals);
    }
}

// Makes the caption list a combo row is created from: {"5:4", "4:3"} gives "5:4|4:3". The position
// of a text is the index the row reports when it has no SetItems words.
UnicodeString JoinCombo(std::initializer_list<UnicodeString> texts)
{
    UnicodeString s;
    for (const UnicodeString& t : texts) {
        if (!s.empty())
            s += u"|";
        s += t;
    }
    return s;
}

}  // namespace

// --- pure rules ------------------------------------------------------------------------------

bool AspectPresetSize(const UnicodeString& preset, int32_t& width, int32_t& height)
{
    // The comparison is exact. On false, as for "Custom", width and height keep what the caller
    // had in them.
    for (const TAspectPreset& p : kAspectPresets)
        if (preset == p.Name) {
            width = p.Width;
            height = p.Height;
            return true;
        }
    return false;
}

// Inverse of the amounts in SharpeningPresetRule: 0, 70 and 30 are entries 0, 1 and 2, any other
// amount such as 45 is entry 3, the custom one. Change both together, or picking a preset would
// jump to another entry.
int32_t SharpeningPresetOf(double amount)
{
    if (amount == 0)
        return 0;
    if (amount == 70)
        return 1;
    if (amount == 30)
        return 2;
    return 3;
}

// Shortens the command to a bare name when the program lies in the folder of the show's exe, so
// the pair can be moved together. With exe C:\Shows\Show.exe, C:\Shows\Read.exe becomes "Read.exe"
// in quotes, while D:\Tools\Read.exe keeps its path and is quoted. An empty choice stays empty.
UnicodeString RunAppCommandText(const UnicodeString& chosen, const UnicodeString& exeFile)
{
    UnicodeString result = chosen;
    if (!exeFile.empty() && !chosen.empty() &&
        SameText(ExtractFilePath(chosen, false), ExtractFilePath(exeFile, false)))
        result = ExtractFileName(chosen);
    // A text that already starts with a quote is left alone, so passing a result through again
    // does not quote it twice.
    if (!result.empty() && result[0] != u'"')
        result = u"\"" + result + u"\"";
    return result;
}

// Runs the flagged steps in a fixed order over all slides. The comment, comment font and shadow
// steps read their settings from the project, not from values, so the option rows must have been
// saved into it first, as Apply does.
void ApplyToAllSlides(TKovProject* project, const TApplyToAllValues& values)
{
    if (!project || !project->Slides)
        return;
    TSlides* slides = project->Slides;
    const int32_t count = slides->GetCount();
    TAbstractKovUndo* undo = project->Undo;
    // Undo is optional: without it the slides still change, just unmarked.
    auto mark = [undo](int32_t i) {
        if (undo)
            undo->MarkSlideChanged(i);
    };
    if (values.Flags[paDuration]) {
        // Each duration is worked out before any is set: a slide's new length does not change
        // the transition of the next one, but the list's caches follow every SetDuration.
        std::vector<int32_t> durations(size_t(count), values.DurationMs);
        // With a 5000 ms setting and a 1200 ms transition into the next slide, this slide gets
        // 3800 ms. A 6000 ms transition would give a negative length, so the result is held at 2
        // ms or more. When the flag is off, all slides take DurationMs as it is.
        if (values.KeepSlideDuration)
            for (int32_t i = 0; i < count; ++i)
                durations[size_t(i)] =
                    std::max(2, values.DurationMs - slides->GetEffectTime(i + 1, false));
        for (int32_t i = 0; i < count; ++i)
            if (TSlide* s = slides->GetItem(i))
                s->SetDuration(durations[size_t(i)]);
    }
    if (values.Flags[paSlideSize]) {
        double size = 0;
        // Text that does not parse, zero and negative sizes skip the whole step, leaving the
        // slides' scale untouched. The cap of 100000 keeps the conversion to an integer in range;
        // a fraction is cut, 45.9 to 45.
        if (ParseLocalFloat(values.SlideSizeText, size) && size > 0 && std::isfinite(size)) {
            const int32_t scale = int32_t(std::min(size, 100000.0));
            for (int32_t i = 0; i < count; ++i)
                if (TSlide* s = slides->GetItem(i)) {
                    SetKeyPointScale(s->GetRootContainer(), scale);
                    mark(i);
                }
        }
    }
    if (values.Flags[paSlideMode])
        for (int32_t i = 0; i < count; ++i)
            if (TSlide* s = slides->GetItem(i)) {
                SetMainObjectFitMode(s->GetRootContainer(), values.Cover ? 1 : 0);
                mark(i);
            }
    if (values.Flags[paComment]) {
        // The default comment is read once for all slides. Apply saves the memo row beforehand, so
        // these are the lines just edited.
        const std::vector<UnicodeString> lines = ReadDefaultCommentLines(project);
        for (int32_t i = 0; i < count; ++i) {
            SetCommentByIndex(i, lines, project);
            mark(i);
        }
    }
    // After the comment step on purpose: when both flags are set, comments just written are
    // restyled as well.
    if (values.Flags[paCommentFont])
        for (int32_t i = 0; i < count; ++i) {
            RestyleCommentByIndex(i, project);
            mark(i);
        }
    if (values.Flags[paShadow]) {
        // ForceSection makes the section if the project has none, so ApplyGlobalShadow gets a
        // section in either case.
        TIniSection* main = project->Document()->ForceSection(u"Main");
        for (int32_t i = 0; i < count; ++i)
            if (TSlide* s = slides->GetItem(i)) {
                ApplyGlobalShadow(s->GetRootContainer(), main);
                mark(i);
            }
    }
}

// --- building --------------------------------------------------------------------------------

TKovProjectOptionsFrame* CreateProjectOptionsDialog(TKovProject* project, uint8_t openMode,
                                                    bool dark)
{
    // The form belongs to whoever receives the dialog and is freed through its FormServices. If
    // building throws, the caller gets nothing to free, so it is done here.
    TFormServices* services = CreateFormServices(3, false);
    services->IsMainForm = false;
    // The dark flag is global and is borrowed for the build; both the normal and the failing path
    // put the former value back.
    const bool savedDark = ProjectOptionsDarkPreview;
    ProjectOptionsDarkPreview = dark;
    try {
        auto* dlg = CreateDialogForm<TKovProjectOptionsFrame>(services->RootControl);
        dlg->Build(project, openMode);
        services->SetCaption(Po(u"Caption"));
        // Build has set the dialog's own size by now, and the window is fitted to it. Asking
        // before Build would give the wrong size.
        services->SetClientSize(dlg->Width(), dlg->Height());
        ProjectOptionsDarkPreview = savedDark;
        return dlg;
    } catch (...) {
        ProjectOptionsDarkPreview = savedDark;
        Free(services);
        throw;
    }
}

// Files go into the playlist shown, not into the project: they reach it with OK, through
// SaveToProject in Apply. Without a dialog or playlist the files are ignored.
void AddMusicFiles(TKovProjectOptionsFrame* dialog, const std::vector<UnicodeString>& files)
{
    if (!dialog || !dialog->Playlist)
        return;
    for (const UnicodeString& f : files)
        dialog->Playlist->AddFile(f);
}

void RunProjectOptionsDialog(TFormServices* owner, TKovProject* project,
                             TProjectOptionsDialogRun& run)
{
    // Cleared first, so a missing project or an exception reads as a cancelled run without a
    // reset.
    run.Ok = false;
    run.ResetRequested = false;
    if (!project)
        return;
    TKovProjectOptionsFrame* dlg = CreateProjectOptionsDialog(project, run.OpenMode, run.Dark);
    TFormServices* services = dlg->FormServices;
    // Frees the form on every way out, exceptions included, and takes back Current so that it does
    // not point to a freed dialog. The results are copied into run before this destructor runs;
    // dlg must not be used afterwards.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TProjectOptionsDialogRun::Current = nullptr;
            Free(S);
        }
    } guard{services};
    dlg->OnSharpening = run.Preview;
    dlg->OnStatusRefresh = run.StatusRefresh;
    if (dlg->Playlist && run.BrowseMedia) {
        // The function is copied into the lambda, so the chooser does not depend on run. The
        // lambda drops the form argument, which BrowseMedia does not take.
        auto browse = run.BrowseMedia;
        dlg->Playlist->FileChooser = [browse](bool voice, TFormServices*,
                                              const UnicodeString& current) {
            return browse(voice, current);
        };
    }
    // Before the selection below, so FocusItem may name one of the files just added.
    AddMusicFiles(dlg, run.Files);
    if (dlg->Playlist && !run.FocusItem.empty())
        dlg->Playlist->SelectByName(run.FocusItem, true);
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TProjectOptionsDialogRun::Current = dlg;
    // CreateProjectOptionsDialog has put the flag back already, so it is set a second time for as
    // long as the dialog is shown.
    const bool savedDark = ProjectOptionsDarkPreview;
    ProjectOptionsDarkPreview = run.Dark;
    try {
        services->ShowModal(owner);
        // Needs the dialog alive and its controls filled, so it sits between the end of the modal
        // loop and the guard that frees the form. It is not reached when ShowModal throws.
        dlg->Closing();
    } catch (...) {
        ProjectOptionsDarkPreview = savedDark;
        throw;
    }
    ProjectOptionsDarkPreview = savedDark;
    run.Ok = dlg->OkPressed;
    run.ResetRequested = dlg->ResetRequested;
}

void TKovProjectOptionsFrame::Dispose()
{
    // Playback is stopped and the form pointer dropped while the playlist still exists; the base
    // Dispose comes last.
    if (Playlist) {
        Playlist->OwnerForm = nullptr;
        Playlist->StopPreview();
    }
    if (TabPanel) {
        // Read while the tab panel is still there. ActiveTab answers -1 without an active tab, and
        // the range test keeps that out of ProjectOptionsLastTab.
        const int32_t tab = ActiveTab();
        if (tab >= potMain && tab <= potTabCount)
            ProjectOptionsLastTab = tab;
    }
    // The transitions helper works on a page of this form, so it goes before the form's own
    // teardown. Clearing the callbacks lets go of whatever they captured.
    Transitions.Reset();
    MacrosMenu.Reset();
    OnSharpening = nullptr;
    OnStatusRefresh = nullptr;
    TFrameDialogForm::Dispose();
}

// The order matters: tabs before lists, lists before rows, rows before Load fills them, and the
// column positions and the first tab last, when sizes and values are known. Build is meant to run
// once, straight after creation.
void TKovProjectOptionsFrame::Build(TKovProject* project, uint8_t openMode)
{
    Project = project;
    OpenMode = openMode;
    SetClientSize(ScaleX(670), ScaleY(520));
    if (FormServices)
        FormServices->SetMinSize(ScaleX(670), ScaleY(520));
    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    TButtonsPanel* buttons = GetButtonsPanel();
    TransitionsButton = FrameButtonFactory(buttons->CreateChildFrame(), u"btn_effects_menu");
    TransitionsButton->GetCaption()->SetText(
        GetLangText(u"Effects", u"BtnManage", u"Manager effects?"));
    TransitionsButton->GetEvents()->Add(fcClick, this);
    // Hidden like the music link below; TabChanged shows each on its own tab.
    TransitionsButton->SetVisible(false);
    // Makes a clickable caption on the button bar. HandleEvent tells the links apart by comparing
    // the sender with the stored pointers, so the result has to be kept in a member.
    auto link = [&](const char16_t* key, const char16_t* name) {
        TFrameCaption* c = CreateFrameCaption(buttons->CreateChildFrame(), name);
        c->SetText(Po(key));
        c->SetMouseTransparent(false);
        HyperlinkHelperOf(c)->SetAlwaysColored(true);
        c->Layout();
        c->GetEvents()->Add(fcClick, this);
        return c;
    };
    MusicLink = link(u"GetFreeMusic", u"link_free_music");
    MusicLink->SetVisible(false);
    // Outside mode 2 no reset link is made; PlaceLinks and HandleEvent both test for that.
    if (OpenMode == 2)
        ResetLink = link(u"BtnReset", u"link_reset");

    TFramePanel* client = GetClientPanel();
    TabPanel = CreateTabListHelper(client->CreateChildFrame(), u"ProjectOptionsTabs");
    TabPanel->SetBoundsRect({0, 0, client->Width(), client->Height()});
    TabPanel->SetMinTabWidth(ScaleX(120));
    client->GetEvents()->Add(fcResize, this);
    buttons->GetEvents()->Add(fcResize, this);
    TFrameTabList* tabs = TabPanel->GetTabList();
    tabs->BeginUpdate();
    // The divider takes index 0, so captions[0] becomes tab 1. The pot constants are these
    // indexes, and ActiveTab compares against them directly.
    tabs->InsertDivider(0)->SetDividerSize(ScaleY(15));
    // The order must follow the pot constants; a caption moved here would label another page.
    const char16_t* captions[potTabCount] = {u"Main_Caption0",    u"Music_Caption0",
                                             u"Adv_Caption2",     u"Effects_Caption0",
                                             u"Screen_Caption0",  u"Defaults_Caption0",
                                             u"More_Caption"};
    for (int32_t i = 0; i < potTabCount; ++i)
        tabs->InsertTab(i + 1, Po(captions[i]));
    tabs->EndUpdate();

    // The music and transitions tabs get no list: BuildMusic and BuildTransitions fill their
    // pages. Their slots in Lists stay null, which is why the loops over Lists test the pointer.
    for (int32_t tab : {potMain, potControl, potScreen, potDefaults, potMore}) {
        TFramePanel* page = TabPanel->GetPage(tab);
        auto* list = new TFrameOptionsList(page, false);
        Free(list);  // the page holds it
        list->Start(true, false);
        auto* component = static_cast<TFormComponent*>(list);
        component->MarginLeft = ScaleX(3);
        component->MarginTop = 0;
        component->MarginRight = ScaleX(10);
        component->MarginBottom = ScaleY(10);
        list->SetFillOwner(true);
        for (int32_t f = 0; f < pfFormatCount; ++f) {
            TOptionsLineFormat* format = list->GetFormat(f + 1);
            // The copy brings the columns of format 0 along and ours are appended. ListResized
            // relies on this when it counts the position of our first column back from the end.
            format->Assign(*list->GetFormat(0));
            // A column that counts from the right edge gets 0 for now, since the list's width is
            // not final; the ListResized calls near the end of Build place it.
            for (int32_t x : kPoFormats[f])
                format->AddColumn(x < 0 ? 0 : ScaleX(x));
        }
        list->GetEvents()->Add(fcResize, this);
        if (list->Panel)
            list->Panel->GetEvents()->Add(fcResize, this);
        Lists[size_t(tab)] = list;
    }
    BuildMain(Lists[potMain]);
    BuildControl(Lists[potControl]);
    BuildScreen(Lists[potScreen]);
    BuildDefaults(Lists[potDefaults]);
    BuildMore(Lists[potMore]);
    // A row button is wired by its editor name alone: the prefix "btn_" subscribes it here, and
    // the full name picks the action in ButtonClicked. A new button needs a name of that form and
    // a branch there, nothing more.
    for (TFrameOptionsList* list : Lists)
        if (list)
            list->ForEachProp(
                [this](TOptionsProp* prop, bool&) {
                    if (TFrameControl* e = prop->Editor;
                        e && e->GetName().rfind(u"btn_", 0) == 0)
                        e->GetEvents()->Add(fcClick, this);
                },
                false);
    // Markers start hidden, matching toggles that are off. Both the caption and the row are
    // switched, as ToggleApply does.
    for (TOptionsProp* marker : ApplyMarkers)
        if (marker) {
            if (marker->CaptionControl)
                marker->CaptionControl->SetVisible(false);
            marker->SetVisible(false);
        }
    BuildTransitions();
    BuildMusic();
    // Subscribed before the first tab is activated. TabChanged is still called by hand at the end,
    // because activating a tab that is already active need not report a change.
    TabPanel->GetEvents()->Add(kTabPageChanged, this);
    AlignPanels();
    Load();
    for (TFrameOptionsList* list : Lists)
        ListResized(list);
    // The stored index is clamped, so a value outside the tab range still opens a real tab.
    ActivateTab(std::clamp<int32_t>(ProjectOptionsLastTab, potMain, potTabCount));
    TabChanged();
}

// Connects a row to RowChanged. Rows not passed here are still loaded and saved, but no rule
// follows their edits.
void TKovProjectOptionsFrame::ListenTo(TOptionsProp* row)
{
    if (!row)
        return;
    if (auto* combo = dynamic_cast<TComboProp*>(row); combo && combo->Combo) {
        // This handler also has to show the chosen text on the combo's button. A passing choice
        // (final false) changes that text alone; the rules wait for the final one, so browsing the
        // entries does not rewrite sizes or ask for previews.
        combo->Combo->OnSelect = [this, combo](TComboHelper*, TFrameControl*,
                                               const UnicodeString& text, bool final) {
            combo->Button->GetCaption()->SetText(text);
            if (final)
                RowChanged(combo);
        };
        return;
    }
    // HandleEvent finds the row again by comparing the sender with the rows' editors.
    if (row->Editor)
        row->Editor->GetEvents()->Add(fcChange, this);
}

void TKovProjectOptionsFrame::BuildMain(TFrameOptionsList* list)
{
    list->AddGroupCaption(Po(u"Main_Caption4"));
    TOptionsLine* l = list->AddLine(pfEditor);
    l->AddProp(&CreateCaptionProp, Po(u"Screen_Label12"));
    AspectRow = l->AddProp(
        &CreateComboProp,
        JoinCombo({u"5:4", u"4:3", u"3:2", u"16:10",
                   u"16:9 - " + Po(u"Screen_AspectRatio_16-9"),
                   u"9:16 - " + Po(u"Screen_AspectRatio_9-16"),
                   u"1:1 - " + Po(u"Screen_AspectRatio_1-1"), PoText(u"Common", u"Custom")}));
    // With these words set, the row's GetText gives "16-9" instead of the caption, and that is
    // what AspectPresetSize expects.
    AspectRow->SetItems(kAspectValues);
    AspectRow->Bind(BindDocKey(DocKey::AspectRatio))->SetEditorName(u"combo_aspect");
    ListenTo(AspectRow);

    // The line and its label are kept because ScreenModeRule rewrites the label when the screen
    // mode changes.
    CustomSizeLine = list->AddLine(pfSize);
    CustomSizeLabel = CustomSizeLine->AddProp(&CreateCaptionProp, Po(u"Screen_Label16"));
    // The spin edits take what every reader of the size takes, no more.
    auto sideEdit = [](const TDocIntKey& key) {
        return u"min:" + IntToStr(key.Codec.Min) + u";max:" + IntToStr(key.Codec.Max) +
               u";dec:0;def:" + IntToStr(key.Default);
    };
    MainWidth = CustomSizeLine->AddProp(&CreateFloatEditProp, sideEdit(DocKey::ScreenWidth));
    MainWidth->Bind(BindDocKey(DocKey::ScreenWidth))->SetEditorName(u"spin_aspect_width");
    CustomSizeLine->AddProp(&CreateCaptionProp, u"x");
    MainHeight = CustomSizeLine->AddProp(&CreateFloatEditProp, sideEdit(DocKey::ScreenHeight));
    MainHeight->Bind(BindDocKey(DocKey::ScreenHeight))->SetEditorName(u"spin_aspect_height");
    ListenTo(MainWidth);
    ListenTo(MainHeight);

    list->AddGroupCaption(Po(u"Main_Caption3"));
    l = list->AddLine(pfDuration);
    l->AddProp(&CreateCaptionProp, Po(u"Main_Check6a"));
    DurationRow = l->AddProp(&CreateTimeEditProp);
    // The default of 5000 ms is repeated as the fallback in Apply; keep the two equal, so that an
    // unreadable row applies the same length as an untouched one.
    DurationRow->SetName(u":virt:virtdefduration:5000")->SetEditorName(u"spin_duration");
    l->AddProp(&CreateCaptionProp, PoText(u"Common", u"Seconds1"));
    l->AddProp(&CreateButtonProp, Po(u"Main_Check15"))->SetEditorName(u"btn_timing_apply");
    // The index into ApplyMarkers is the same pa constant that indexes FApply and the flags of
    // TApplyToAllValues, so marker, toggle and step belong together by number.
    ApplyMarkers[paDuration] = l->AddProp(&CreateCaptionProp, u"\u2713");
    ApplyMarkers[paDuration]->SetEditorName(u"check_apply_duration");

    list->AddGroupCaption(Po(u"Screen_Caption2"));
    // The background rows are loaded and saved through this object, separately from the lists; see
    // Load and Apply.
    Background = AddBackgroundRows(list, TBackgroundRowsKind::Project);
    // Shown in screen modes 0 and 1 and hidden in the others by ScreenModeRule.
    AroundColorLine = list->AddLine(pfColor);
    AroundColorLine->AddProp(&CreateCaptionProp, Po(u"Screen_Check17"));
    AroundColorLine->AddProp(&CreateColorProp, u"Color_INT")
        ->Bind(BindDocKey(DocKey::HiderColor))
        ->SetEditorName(u"color_scr_hider");
}

void TKovProjectOptionsFrame::BuildScreen(TFrameOptionsList* list)
{
    list->AddGroupCaption(Po(u"Screen_Caption0"));
    TOptionsLine* l = list->AddLine(pfEditor);
    l->AddProp(&CreateCaptionProp, Po(u"Screen_Label17"));
    // No value words are set, so the row reports the index of the caption, 0 to 2, which
    // ScreenModeRule reads as a number. Inserting a caption would shift the meaning of the later
    // ones.
    ScreenMode = l->AddProp(&CreateComboProp, JoinCombo({Po(u"Screen_Check3A"),
                                                         Po(u"Screen_Check3D"),
                                                         Po(u"Screen_Check3E")}));
    ScreenMode->SetName(u":virt:screenmodevirt:1")->SetEditorName(u"combo_scr_mode");
    ListenTo(ScreenMode);
    list->AddLine(0)->AddProp(&CreateSpacerProp);
    WindowSizeLine = list->AddLine(pfSize);
    WindowSizeLabel = WindowSizeLine->AddProp(&CreateCaptionProp, Po(u"Screen_Label16"));
    // Neither side of the window size is bound to a key. They mirror MainWidth and MainHeight:
    // Load copies the values in, SizeSync carries edits across, and the bound rows on the Main tab
    // do the saving.
    ScreenWidth = WindowSizeLine->AddProp(&CreateFloatEditProp, u"min:10;max:30000;dec:0;def:1920");
    ScreenWidth->SetEditorName(u"spin_scr_width");
    WindowSizeLine->AddProp(&CreateCaptionProp, u"x");
    ScreenHeight =
        WindowSizeLine->AddProp(&CreateFloatEditProp, u"min:10;max:30000;dec:0;def:1080");
    ScreenHeight->SetEditorName(u"spin_scr_height");
    ListenTo(ScreenWidth);
    ListenTo(ScreenHeight);
    CaptionLine = list->AddLine(pfEditor);
    CaptionLine->AddProp(&CreateCaptionProp, Po(u"Screen_Label3"));
    BindKeyRow(CaptionLine->AddProp(&CreateEditProp), DocKey::WindowCaption);

    list->AddGroupCaption(Po(u"Screen_Caption3b"));
    l = list->AddLine(pfSharpen);
    l->AddProp(&CreateCaptionProp, PoText(u"Objects", u"M_Obj_UnsharpAmount"));
    // A helper without a key of its own: Load derives the entry from the stored amount, and just
    // the amount is saved.
    SharpPreset = l->AddProp(&CreateComboProp,
                             JoinCombo({Po(u"Screen_ComboBox_Unsharp1"),
                                        Po(u"Screen_ComboBox_Unsharp2"),
                                        Po(u"Screen_ComboBox_Unsharp3"),
                                        Po(u"Screen_ComboBox_Unsharp4")}),
                             u"0");
    SharpPreset->SetEditorName(u"combo_scr_unsharp");
    ListenTo(SharpPreset);
    SharpAmount = l->AddProp(&CreateSliderComboProp);
    SetSliderRange(SharpAmount, 0, 200, 0);
    SharpAmount->Bind(BindDocKey(DocKey::UnsharpAmount))->SetEditorName(u"spin_scr_unsharp");
    ListenTo(SharpAmount);

    list->AddGroupCaption(Po(u"GroupWatermark"));
    l = list->AddLine(pfEditBrowse);
    WatermarkCheck = l->AddProp(&CreateCheckBoxProp, Po(u"Adv_Watermark"));
    WatermarkCheck->Bind(BindDocKey(DocKey::Logo))->SetEditorName(u"chk_protection_copyright");
    ListenTo(WatermarkCheck);
    TOptionsProp* logo = l->AddProp(&CreateEditProp);
    logo->Bind(BindDocKey(DocKey::LogoFile))->SetEditorName(u"edit_copyright_logo");
    TOptionsProp* browse = l->AddProp(&CreateButtonProp, u"...");
    browse->SetEditorName(u"btn_copyright_logo_browse");
    // Collects what depends on the watermark check box, captions included, so WatermarkRule can
    // switch all of it in one loop. A new row of this group must be added here or it stays enabled
    // when the watermark is off. The check box itself stays out, or it could not be switched on
    // again.
    WatermarkRows = {logo, browse};
    l = list->AddLine(pfOffset);
    WatermarkRows.push_back(l->AddProp(&CreateCaptionProp, PoText(u"CustLogo", u"Label3")));
    TOptionsProp* offset = l->AddProp(&CreateSliderComboProp);
    SetSliderRange(offset, 0, 100, 0);
    offset->Bind(BindDocKey(DocKey::LogoOffset))->SetEditorName(u"spin_copyright_offset");
    TOptionsProp* pos = l->AddProp(
        &CreateComboProp,
        JoinCombo({PoText(u"Reserved", u"pos_Left"), PoText(u"Reserved", u"pos_Top"),
                   PoText(u"Reserved", u"pos_Right"), PoText(u"Reserved", u"pos_Bottom"),
                   PoText(u"Reserved", u"pos_Center"), PoText(u"Reserved", u"pos_Left-Top"),
                   PoText(u"Reserved", u"pos_Right-Top"),
                   PoText(u"Reserved", u"pos_Right-Bottom"),
                   PoText(u"Reserved", u"pos_Left-Bottom")}));
    pos->Bind(BindDocKey(DocKey::LogoPosition))->SetEditorName(u"combo_copyright_pos");
    WatermarkRows.insert(WatermarkRows.end(), {offset, pos});
    l = list->AddLine(pfSlider);
    WatermarkRows.push_back(l->AddProp(&CreateCaptionProp, PoText(u"CustLogo", u"Label2")));
    TOptionsProp* opacity = l->AddProp(&CreateSliderComboProp);
    SetSliderRange(opacity, 0, 100, 0);
    opacity->Bind(BindDocKey(DocKey::LogoOpacity))->SetEditorName(u"spin_copyright_opacity");
    WatermarkRows.push_back(opacity);
    l = list->AddLine(pfSlider);
    WatermarkRows.push_back(l->AddProp(&CreateCaptionProp, PoText(u"CustLogo", u"LabelSize")));
    TOptionsProp* size = l->AddProp(&CreateSliderComboProp);
    SetSliderRange(size, 1, 100, 1);
    size->Bind(BindDocKey(DocKey::LogoSize))->SetEditorName(u"spin_copyright_size");
    WatermarkRows.push_back(size);
    // A starting state; Load runs WatermarkRule once the stored value of the check box is in.
    for (TOptionsProp* row : WatermarkRows)
        SetRowEnabled(row, false);
}

void TKovProjectOptionsFrame::BuildControl(TFrameOptionsList* list)
{
    auto check = [&](const char16_t* key) {
        return list->AddLine(0)->AddProp(&CreateCheckBoxProp, Po(key));
    };
    list->AddGroupCaption(Po(u"Main_Caption2"));
    TOptionsLine* l = list->AddLine(pfEditor);
    l->AddProp(&CreateCaptionProp, Po(u"Control_Show"));
    // The three words under SetItems pair with the captions by position: the second caption stands
    // for "Repeat".
    l->AddProp(&CreateComboProp, JoinCombo({Po(u"Control_Show_Close"), Po(u"Control_Show_Repeat"),
                                            Po(u"Control_Show_Stop")}))
        ->SetItems(u"Close,Repeat,Stop")
        ->Bind(BindDocKey(DocKey::Repeat))
        ->SetEditorName(u"combo_control_repeat");
    list->AddGroupCaption(Po(u"Control_Keyboard"));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Po(u"Main_Check17"))
        ->Bind(BindDocKey(DocKey::ManualShow));
    BindKeyRow(check(u"Main_Check14"), DocKey::ControlAllowed);
    list->AddGroupCaption(Po(u"Control_Mouse"));
    BindKeyRow(check(u"Adv_Check1"), DocKey::ExitOnMove);
    // Checked means locked, which the key stores as "0".
    BindKeyRow(check(u"Adv_Check9a"), DocKey::LockWheel, true)->SetItems(u"1,0");
    // Seven captions for the seven words of actionValues, matched by position and shared by the
    // left and right click rows. Change both strings together.
    const UnicodeString actions = JoinCombo(
        {PoText(u"Reserved", u"ma_None"), PoText(u"Reserved", u"ma_Exit"),
         PoText(u"Reserved", u"ma_Nextslide"), PoText(u"Reserved", u"ma_Prevslide"),
         PoText(u"Reserved", u"ma_Help"), PoText(u"Reserved", u"ma_Gotofirst"),
         PoText(u"Reserved", u"ma_Pause")});
    const char16_t* actionValues = u"None,Exit,Next slide,Prev. slide,Help,Go to first,Pause";
    l = list->AddLine(pfEditor);
    l->AddProp(&CreateCaptionProp, Po(u"Control_MouseLeft"));
    BindKeyRow(l->AddProp(&CreateComboProp, actions)->SetItems(actionValues), DocKey::LeftClick,
               DocKey::kMouseActionWords[DocKey::kMouseNone]);
    l = list->AddLine(pfEditor);
    l->AddProp(&CreateCaptionProp, Po(u"Control_MouseRight"));
    BindKeyRow(l->AddProp(&CreateComboProp, actions)->SetItems(actionValues), DocKey::RightClick,
               DocKey::kMouseActionWords[DocKey::kMouseNextSlide]);
    l = list->AddLine(pfCursor);
    l->AddProp(&CreateCaptionProp, Po(u"Control_MouseCursor"));
    // Reports 0 for show, 1 for hide and 2 for automatic. CursorRule depends on these numbers: 2
    // is the one mode with a hide delay, 1 the one that rules out the navigation bar.
    CursorMode = l->AddProp(&CreateComboProp,
                            JoinCombo({Po(u"Control_MouseShow"), Po(u"Control_MouseHide"),
                                       Po(u"Control_MouseAuto")}));
    CursorMode->Bind(BindDocKey(DocKey::HideCursor))->SetEditorName(u"combo_control_mouseshowmode");
    ListenTo(CursorMode);
    HideInterval = l->AddProp(&CreateFloatEditProp, u"min:1;max:999;dec:0;def:3");
    BindKeyRow(HideInterval, DocKey::CursorHideDelay, 3)->SetEditorName(u"spin_control_hidemouse");
    l->AddProp(&CreateCaptionProp, PoText(u"Common", u"Seconds1"));
    list->AddGroupCaption(Po(u"Control_Navigation"));
    l = list->AddLine(pfCheckButton);
    NavBarCheck = l->AddProp(&CreateCheckBoxProp, Po(u"Adv_Check3"));
    NavBarCheck->Bind(BindDocKey(DocKey::ControlPanel))->SetEditorName(u"chk_control_navbar");
    ListenTo(NavBarCheck);
    TOptionsProp* navButton =
        l->AddProp(&CreateButtonProp, PoText(u"Common", u"BtnCustomize"));
    navButton->SetEditorName(u"btn_control_navbar");
    SetRowEnabled(navButton, false);
    list->AddLine(0)->AddProp(&CreateSpacerProp);
    // Kept as a line so CursorRule can show it in the hidden-cursor mode, where the navigation bar
    // controls are greyed.
    NavHintLine = list->AddLine(0);
    TOptionsProp* hint = NavHintLine->AddProp(&CreateCaptionProp, Po(u"Control_MouseNavBarHint"));
    SetRowEnabled(hint, false);
}

void TKovProjectOptionsFrame::BuildDefaults(TFrameOptionsList* list)
{
    // Adds an "apply to all slides" button with its tick. The button name must have a branch in
    // ButtonClicked that toggles the same constant given here as which.
    auto apply = [&](const char16_t* button, const char16_t* marker, int32_t which) {
        TOptionsLine* l = list->AddLine(pfEditor);
        l->AddProp(&CreateButtonProp, Po(u"Main_Check15"))->SetEditorName(button);
        ApplyMarkers[size_t(which)] = l->AddProp(&CreateCaptionProp, u"\u2713");
        ApplyMarkers[size_t(which)]->SetEditorName(marker);
    };
    list->AddGroupCaption(Po(u"Comment_Caption3"));
    TOptionsLine* l = list->AddLine(pfTwoButtons);
    l->AddProp(&CreateButtonProp, Po(u"Comment_CustomizeFont"))
        ->SetEditorName(u"btn_defaults_text_customize");
    l->AddProp(&CreateSpacerProp);
    l->AddProp(&CreateButtonProp, Po(u"Comment_InsertTemplate"))
        ->SetEditorName(u"btn_defaults_text_insert");
    TOptionsProp* memo = list->AddLine(0)->AddProp(&CreateMemoProp);
    // The insert button finds the memo by this name and asserts that it is there, so renaming the
    // editor means changing ButtonClicked too.
    memo->Bind(BindDocKey(DocKey::DefaultCommentText))->SetEditorName(u"edit_defaults_text");
    memo->MinHeight = ScaleY(100);
    apply(u"btn_defaults_text_apply", u"check_apply_comment", paComment);
    list->AddGroupCaption(Po(u"Presets_Group2"));
    l = list->AddLine(pfCheckButton);
    BindKeyRow(l->AddProp(&CreateCheckBoxProp, Po(u"Screen_Check9")), DocKey::GlobalShadowEnable);
    l->AddProp(&CreateButtonProp, PoText(u"Objects", u"M_Obj_ShadowBtn"))
        ->SetEditorName(u"btn_defaults_shadow_customize");
    apply(u"btn_defaults_shadow_apply", u"check_apply_shadow", paShadow);
    l = list->AddLine(pfSliderLabel);
    TOptionsProp* size = l->AddProp(&CreateSliderComboProp);
    SetSliderRange(size, 20, 100, 0);
    // Apply finds this row by its editor name and passes the text on unparsed; ApplyToAllSlides
    // does the parsing. The same name lookup is used for chk_defaults_slide_mode below.
    BindKeyRow(size, DocKey::NewSlideScale)->SetEditorName(u"spin_defaults_size");
    l->AddProp(&CreateCaptionProp, Po(u"Screen_Label8"));
    apply(u"btn_defaults_size_apply", u"check_apply_slidesize", paSlideSize);
    BindKeyRow(list->AddLine(0)->AddProp(&CreateCheckBoxProp,
                                         PoText(u"Objects", u"M_Obj_ModeCover")),
               DocKey::NewSlideFit)
        ->SetEditorName(u"chk_defaults_slide_mode");
    apply(u"btn_defaults_mode_apply", u"check_apply_slidemode", paSlideMode);
}

void TKovProjectOptionsFrame::BuildMore(TFrameOptionsList* list)
{
    list->AddGroupCaption(Po(u"Adv_Caption1"));
    TOptionsLine* l = list->AddLine(pfEditor);
    PasswordCheck = l->AddProp(&CreateCheckBoxProp, Po(u"Adv_Check5"));
    BindKeyRow(PasswordCheck, DocKey::UsePassword)->SetEditorName(u"chk_protection_password");
    ListenTo(PasswordCheck);
    // The password is kept in clear, as the show reads it.
    TOptionsProp* pass = l->AddProp(&CreateEditProp);
    BindKeyRow(pass, DocKey::Password, u"")->SetEditorName(u"edit_protection_password");
    // Disabled until Load runs PasswordRule with the stored state of the check box.
    SetRowEnabled(pass, false);
    list->AddGroupCaption(Po(u"Adv_Advanced"));
    l = list->AddLine(pfButton);
    l->AddProp(&CreateCaptionProp, Po(u"LabelDialogs2"));
    l->AddProp(&CreateButtonProp, Po(u"BtnShowSettings"))->SetEditorName(u"btn_advanced_dialogs");
    l = list->AddLine(pfEditBrowse);
    IconCheck = l->AddProp(&CreateCheckBoxProp, Po(u"CheckBoxIcon"));
    BindKeyRow(IconCheck, DocKey::UseIcon)->SetEditorName(u"chk_advanced_icon");
    ListenTo(IconCheck);
    TOptionsProp* icon = l->AddProp(&CreateEditProp);
    BindKeyRow(icon, DocKey::IconFile)->SetEditorName(u"edit_advanced_icon");
    SetRowEnabled(icon, false);
    TOptionsProp* iconBrowse = l->AddProp(&CreateButtonProp, u"...");
    iconBrowse->SetEditorName(u"btn_advanced_icon_browse");
    SetRowEnabled(iconBrowse, false);
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Po(u"Main_Check8"))
        ->Bind(BindDocKey(DocKey::SyncMode));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Po(u"Adv_PauseWhenInactive"))
        ->Bind(BindDocKey(DocKey::PauseWhenInactive));
    list->AddGroupCaption(Po(u"RunApp_Caption"));
    l = list->AddLine(pfEditBrowse);
    // Index 0 means that nothing is run on exit; RunAppRule treats any other index as on.
    RunAppCombo = l->AddProp(&CreateComboProp, JoinCombo({Po(u"RunApp_Run1"), Po(u"RunApp_Run2"),
                                                          Po(u"RunApp_Run3")}));
    BindKeyRow(RunAppCombo, DocKey::RunOnExit)->SetEditorName(u"combo_advanced_runappfn");
    ListenTo(RunAppCombo);
    // A stored command is only shown here: nothing runs it but the published show.
    TOptionsProp* command = l->AddProp(&CreateEditProp);
    BindKeyRow(command, DocKey::RunAppCommand)->SetEditorName(u"edit_advanced_runappfn");
    SetRowEnabled(command, false);
    TOptionsProp* runBrowse = l->AddProp(&CreateButtonProp, u"...");
    runBrowse->SetEditorName(u"btn_advanced_runappfn_browse");
    SetRowEnabled(runBrowse, false);
    // The two radio buttons stand on separate lines, so a shared group number is what makes them
    // exclude each other. They also share one key: the first stands for 1, the second for 0.
    const int32_t group = list->NewGroup();
    RunVariant1 = list->AddLine(0);
    TOptionsProp* v1 = RunVariant1->AddProp(&CreateRadioProp, Po(u"RunApp_Variant1"));
    BindKeyMatchRow(v1, DocKey::RunAtEndOnly, 1);
    v1->Group = group;
    RunVariant2 = list->AddLine(0);
    TOptionsProp* v2 = RunVariant2->AddProp(&CreateRadioProp, Po(u"RunApp_Variant2"));
    BindKeyMatchRow(v2, DocKey::RunAtEndOnly, 0);
    v2->Group = group;
    // Shown by RunAppRule once the combo is set to run something.
    RunVariant1->SetVisible(false);
    RunVariant2->SetVisible(false);
}

void TKovProjectOptionsFrame::BuildTransitions()
{
    // A second call would put another panel on the same page, so an existing one is kept.
    if (Transitions)
        return;
    TFramePanel* page = TabPanel->GetPage(potTransitions);
    try {
        TIniFile* settings = nullptr;
        // Caught separately from the outer block, so missing settings cost the stored layout and
        // not the whole panel.
        try {
            settings = GetKovProgram()->GetSettingsIni();
        } catch (const TCommonException&) {
            // Without the program's settings the panel keeps its splitters and groups itself.
        }
        Transitions = New<TKOVProjEffectHelper>(page, false, Project, settings);
        // Importing offers all four kinds of effect file, any other use the package kind alone.
        Transitions->DialogFilter = [](bool import) {
            const TDialogFilterKind all[] = {dfAllEffectFiles, dfEffectFiles, dfZipArchive,
                                             dfEffectFiles2};
            const TDialogFilterKind package[] = {dfEffectFiles2};
            return import ? BuildDialogFilter(all) : BuildDialogFilter(package);
        };
        // Inside the try as well: if filling the panel fails, the half-made helper is dropped, and
        // the rest of the dialog meets a null Transitions, which it tests for.
        Transitions->Reload();
    } catch (const TCommonException& e) {
        // The tab stays empty; the other options still edit.
        Transitions.Reset();
        DebugOutput(u"project options: no transitions panel: " + UTF8ToUnicode(e.what()));
    }
}

void TKovProjectOptionsFrame::BuildMusic()
{
    TFramePanel* page = TabPanel->GetPage(potMusic);
    Playlist = CreateAudioListFrame(page, u"audiolist");
    // Taken back in Dispose, before the form goes away.
    Playlist->OwnerForm = FormServices;
    Playlist->OfferSoundLibrary(GetKovProgram()->GetBuiltinSoundsFolder());
    // The page area tells when the playlist must be refitted; HandleEvent answers its resize with
    // PlacePlaylist.
    if (TabPanel->PageArea)
        TabPanel->PageArea->GetEvents()->Add(fcResize, this);
}

void TKovProjectOptionsFrame::Load()
{
    if (!Project)
        return;
    // While set, RowChanged ignores the changes that filling causes. Otherwise a half-loaded size
    // could switch the aspect row to Custom, or loading the amount could ask for a sharpening
    // preview.
    FFilling = true;
    for (TFrameOptionsList* list : Lists)
        if (list)
            Project->LoadOptions(*list);
    if (Background) {
        Project->LoadOptions(*Background);
        Background->UpdateState();
    }
    // From here the playlist works on its own copy of the view; its contents return to the project
    // in Apply.
    if (Playlist)
        Playlist->LoadFromProject(Project);
    // The window size mirrors the show size.
    if (ScreenWidth && MainWidth)
        ScreenWidth->SetText(MainWidth->GetText());
    if (ScreenHeight && MainHeight)
        ScreenHeight->SetText(MainHeight->GetText());
    // A stored amount of 70 selects entry 1, and 45 selects entry 3.
    if (SharpPreset && SharpAmount)
        SharpPreset->SetText(IntToStr(SharpeningPresetOf(RowInt(SharpAmount, 0))));
    FFilling = false;
    // The rules skipped during filling run once now, to set visibility and enabled states from the
    // loaded values. AspectRule is left out, as it would replace the stored size by the preset's,
    // and so is SharpeningAmountRule, so opening the dialog asks for no preview.
    ScreenModeRule();
    WatermarkRule();
    CursorRule();
    PasswordRule();
    IconRule();
    RunAppRule();
}

// --- tabs and rows ---------------------------------------------------------------------------

int32_t TKovProjectOptionsFrame::ActiveTab() const
{
    // The index counts the divider, so it compares directly with the pot constants. -1 stands for
    // no panel or no active tab.
    TFrameTabList* tabs = TabPanel ? TabPanel->GetTabList() : nullptr;
    TFrameTab* tab = tabs ? tabs->GetActiveTab() : nullptr;
    return tab ? tabs->IndexOf(tab) : -1;
}

void TKovProjectOptionsFrame::ActivateTab(int32_t tab)
{
    TFrameTabList* tabs = TabPanel->GetTabList();
    if (TFrameTab* t = tabs->GetTab(tab))
        tabs->SetActiveControl(t);
    // Tabs without an options list leave the focus where it is.
    if (TFrameOptionsList* list = List(tab))
        list->SetFocus();
}

TFrameOptionsList* TKovProjectOptionsFrame::List(int32_t tab) const
{
    // Index 0 is valid but empty, so Lists needs potTabCount + 1 slots. The music and transitions
    // tabs, and -1 from ActiveTab, give null.
    return tab >= 0 && tab <= potTabCount ? Lists[size_t(tab)] : nullptr;
}

TOptionsProp* TKovProjectOptionsFrame::FindRow(const UnicodeString& name) const
{
    // Matches the row's own name or its editor's name, and the first match in tab order wins.
    // Editor names therefore have to be unique over all tabs, not just within one. Null when
    // nothing matches.
    TOptionsProp* found = nullptr;
    for (TFrameOptionsList* list : Lists) {
        if (!list || found)
            continue;
        list->ForEachProp(
            [&](TOptionsProp* p, bool& stop) {
                if (p->GetName() == name || (p->Editor && p->Editor->GetName() == name)) {
                    found = p;
                    stop = true;
                }
            },
            false);
    }
    return found;
}

TFrameControl* TKovProjectOptionsFrame::FindEditor(const UnicodeString& name) const
{
    TOptionsProp* row = FindRow(name);
    return row ? row->Editor : nullptr;
}

void TKovProjectOptionsFrame::SetRowEnabled(TOptionsProp* row, bool enabled)
{
    if (!row)
        return;
    // The state goes to the controls a row has; the row itself is switched when it has neither
    // editor nor caption. Some rows may use one control for both, hence the comparison that avoids
    // setting it twice. Values are not touched, so a greyed row keeps its text.
    if (row->Editor)
        row->Editor->SetEnabled(enabled);
    if (row->CaptionControl && row->CaptionControl != row->Editor)
        row->CaptionControl->SetEnabled(enabled);
    if (!row->Editor && !row->CaptionControl)
        row->SetEnabled(enabled);
}

void TKovProjectOptionsFrame::TabChanged()
{
    const int32_t tab = ActiveTab();
    if (MusicLink)
        MusicLink->SetVisible(tab == potMusic);
    if (TransitionsButton)
        TransitionsButton->SetVisible(tab == potTransitions);
    // After the visibility changes and on each tab change, so the links are placed with their
    // current text and the playlist with the current page area.
    PlaceLinks();
    PlacePlaylist();
    // The preview plays through the program's event loop: without one (a form with no
    // program around it) the tab shows the list alone.
    if (Transitions && Application) {
        // Leaving the transitions tab hides the preview again, since the comparison is then false.
        Transitions->SetPreviewShown(tab == potTransitions);
        Transitions->SyncPreviewScreenSize();
    }
}

void TKovProjectOptionsFrame::PlacePlaylist()
{
    if (!Playlist || !TabPanel || !TabPanel->PageArea)
        return;
    // The page takes the page area's size only once it shows: the area is what it will be.
    TFrameControl* area = TabPanel->PageArea;
    // Leaves one unit free above and four on the right. The width is held at 0 or more, as the
    // area can be narrower than the margin while the form is being laid out.
    Playlist->SetBoundsRect(
        {0, ScaleY(1), std::max(0, area->Width() - ScaleX(4)), area->Height()});
}

void TKovProjectOptionsFrame::PlaceLinks()
{
    TButtonsPanel* buttons = ButtonsPanel();
    if (!buttons)
        return;
    // Just right of the tab column: 120 is the minimum tab width given in Build, plus a gap of 8.
    // The music link and the transitions button can share this place because they belong to
    // different tabs.
    const int32_t x = ScaleX(120) + ScaleX(8);
    auto place = [&](TFrameControl* c, int32_t left, int32_t minWidth) {
        if (!c)
            return;
        // The width comes first because the height depends on it. The control is then centred: in
        // a bar 40 high, a link 20 high runs from 10 to 30.
        const int32_t w = std::max(minWidth, c->GetPreferredWidth());
        const int32_t h = std::max(1, c->GetHeightForWidth(w));
        c->SetBoundsRect({left, (buttons->Height() - h) / 2, left + w,
                          (buttons->Height() - h) / 2 + h});
    };
    place(MusicLink, x, 0);
    // At least as wide as the OK button, so a short translation does not make it look smaller than
    // its neighbours.
    place(TransitionsButton, x, OkButton ? OkButton->Width() : ScaleX(75));
    place(ResetLink, ScaleX(14), 0);
}

void TKovProjectOptionsFrame::ListResized(TFrameOptionsList* list)
{
    if (!list)
        return;
    const int32_t w = list->GetClientSize().Width;
    for (int32_t f = 0; f < pfFormatCount; ++f) {
        TOptionsLineFormat* format = list->GetFormat(f + 1);
        const std::vector<int32_t>& spec = kPoFormats[f];
        // Our columns are the last ones of the format, behind those copied from format 0. With 2
        // columns in all and 1 in spec, ours starts at index 1. A negative result would mean they
        // were not added, and nothing is written.
        const int32_t first = format->Count() - int32_t(spec.size());
        for (size_t i = 0; i < spec.size(); ++i)
            if (spec[i] < 0 && first >= 0)
                format->Positions[size_t(first) + i] = std::max(0, w + ScaleX(spec[i]));
    }
    // Changed positions take effect on the rows with this realign, so it comes after all formats
    // are done.
    list->Realign(0);
}

void TKovProjectOptionsFrame::RowChanged(TOptionsProp* row)
{
    if (FFilling || !row)
        return;
    // An edit also reports the texts the rules write into it, and a rule that already ran for
    // a text need not run again: the sharpening preview would be asked twice per change.
    const UnicodeString text = row->GetText();
    if (auto seen = FSeen.find(row); seen != FSeen.end() && seen->second == text)
        return;
    // Noted before the rule runs: if the rule causes the same row to report again with the same
    // text, the test above ends it there.
    FSeen[row] = text;
    // One rule for each kind of row. A row that is listened to but has no branch here changes
    // nothing else.
    if (row == AspectRow)
        AspectRule();
    else if (row == MainWidth || row == MainHeight || row == ScreenWidth || row == ScreenHeight)
        SizeSync(row);
    else if (row == ScreenMode)
        ScreenModeRule();
    else if (row == SharpPreset)
        SharpeningPresetRule();
    else if (row == SharpAmount)
        SharpeningAmountRule();
    else if (row == WatermarkCheck)
        WatermarkRule();
    else if (row == CursorMode || row == NavBarCheck)
        CursorRule();
    else if (row == PasswordCheck)
        PasswordRule();
    else if (row == IconCheck)
        IconRule();
    else if (row == RunAppCombo)
        RunAppRule();
}

void TKovProjectOptionsFrame::AspectRule()
{
    const UnicodeString preset = AspectRow->GetText();
    int32_t w = 0, h = 0;
    // "Custom" fails this test and leaves the current size in place, ready for editing.
    if (AspectPresetSize(preset, w, h)) {
        // Copied to the Screen tab as from the Main tab, which keeps the preset.
        FApplyingPreset = true;
        // The sides are written one after the other. Going from 4-3 to 16-9, the width is 1920
        // while the height is still 768, which fits no preset; FApplyingPreset keeps SizeSync from
        // turning the choice into Custom at that moment.
        MainWidth->SetText(IntToStr(w));
        // Called directly, so the copy to the Screen tab does not depend on the edit reporting a
        // text set by code.
        SizeSync(MainWidth);
        MainHeight->SetText(IntToStr(h));
        SizeSync(MainHeight);
        FApplyingPreset = false;
    }
    Lists[potMain]->Realign(0);
}

void TKovProjectOptionsFrame::SizeSync(TOptionsProp* row)
{
    if (row == MainWidth || row == MainHeight) {
        // The main row was written by the branch below, on behalf of the Screen tab; copying it
        // back would send the same value round in a circle.
        if (FFromScreen)
            return;
        FFromMain = true;
        (row == MainWidth ? ScreenWidth : ScreenHeight)->SetText(row->GetText());
        FFromMain = false;
        // The size shows beside every choice; typing one of its own makes the choice Custom.
        int32_t w = 0, h = 0;
        // With 16-9 chosen, typing a width of 1900 makes it Custom. Text that does not parse falls
        // back to the preset's own side and counts as equal, so an edit emptied for a moment does
        // not drop the preset.
        if (!FApplyingPreset && AspectPresetSize(AspectRow->GetText(), w, h) &&
            (RowInt(MainWidth, w) != w || RowInt(MainHeight, h) != h))
            AspectRow->SetText(u"Custom");
        return;
    }
    // The mirror case: this screen row has just been written from the Main tab.
    if (FFromMain)
        return;
    FFromScreen = true;
    (row == ScreenWidth ? MainWidth : MainHeight)->SetText(row->GetText());
    FFromScreen = false;
    // A size typed on the Screen tab means Custom even when the numbers happen to equal a preset.
    if (AspectRow->GetText() != u"Custom")
        AspectRow->SetText(u"Custom");
}

void TKovProjectOptionsFrame::ScreenModeRule()
{
    // Mode 0 shows the colour line without the window size; mode 1 shows both; mode 2 shows the
    // window size and caption without the colour line. A row that cannot be read counts as mode 1,
    // the default in its name.
    const int32_t m = RowInt(ScreenMode, 1);
    CaptionLine->SetVisible(m > 1);
    AroundColorLine->SetVisible(m == 0 || m == 1);
    WindowSizeLine->SetVisible(m > 0);
    if (auto* c = dynamic_cast<TFrameCaption*>(WindowSizeLabel->CaptionControl))
        c->SetText(Po(m == 1 ? u"Screen_Label16" : u"Screen_Label15"));
    // The Main tab has a third label for mode 0, because its size line stays visible there while
    // the one on the Screen tab is hidden.
    if (auto* c = dynamic_cast<TFrameCaption*>(CustomSizeLabel->CaptionControl))
        c->SetText(Po(m > 1 ? u"Screen_Label15" : m == 1 ? u"Screen_Label16" : u"Screen_Label14"));
    // Lines were shown or hidden on both tabs, so both lists have to close or open the gaps.
    Lists[potScreen]->Realign(0);
    Lists[potMain]->Realign(0);
}

void TKovProjectOptionsFrame::SharpeningPresetRule()
{
    // The preset was just set to match an amount; writing an amount back would be circular.
    if (FSharpGuard)
        return;
    // Indexed by the preset and kept in step with SharpeningPresetOf. Entry 3, the custom one, has
    // no amount and leaves the slider alone.
    static const char16_t* const amounts[] = {u"0", u"70", u"30"};
    const int32_t index = RowInt(SharpPreset, 3);
    if (index < 0 || index > 2)
        return;
    SharpAmount->SetText(amounts[index]);
    // Makes sure the amount's rule, and with it the preview, runs even if setting the text reports
    // nothing. If it did report, FSeen already holds the text and this call returns at once.
    RowChanged(SharpAmount);
}

void TKovProjectOptionsFrame::SharpeningAmountRule()
{
    const int32_t amount = RowInt(SharpAmount, 0);
    const int32_t preset = SharpeningPresetOf(amount);
    // Moving the slider from 70 to 45 changes the preset from 1 to 3. The fallback of -1 equals no
    // preset, so an unreadable preset row is rewritten as well.
    if (preset != RowInt(SharpPreset, -1)) {
        FSharpGuard = true;
        SharpPreset->SetText(IntToStr(preset));
        FSharpGuard = false;
    }
    // Outside the test above: the preview follows each new amount, also between two custom ones
    // such as 45 and 46.
    if (OnSharpening)
        OnSharpening(amount);
}

void TKovProjectOptionsFrame::WatermarkRule()
{
    const bool on = WatermarkCheck->GetText() == u"1";
    for (TOptionsProp* row : WatermarkRows)
        SetRowEnabled(row, on);
}

void TKovProjectOptionsFrame::CursorRule()
{
    // An unreadable row counts as automatic. The bar's button needs both a cursor that is not
    // hidden and a ticked check box: with mode 1 it is greyed though the tick itself is kept for
    // later.
    const int32_t m = RowInt(CursorMode, 2);
    SetRowEnabled(HideInterval, m == 2);
    SetRowEnabled(NavBarCheck, m != 1);
    SetRowEnabled(FindRow(u"btn_control_navbar"), m != 1 && NavBarCheck->GetText() == u"1");
    NavHintLine->SetVisible(m == 1);
    Lists[potControl]->Realign(0);
}

void TKovProjectOptionsFrame::PasswordRule()
{
    SetRowEnabled(FindRow(u"edit_protection_password"), PasswordCheck->GetText() == u"1");
}

void TKovProjectOptionsFrame::IconRule()
{
    const bool on = IconCheck->GetText() == u"1";
    SetRowEnabled(FindRow(u"edit_advanced_icon"), on);
    SetRowEnabled(FindRow(u"btn_advanced_icon_browse"), on);
}

void TKovProjectOptionsFrame::RunAppRule()
{
    // Entry 0 hides the two "when" choices and greys the command and its browse button; the
    // command text stays, so switching back brings it up again.
    const bool on = RowInt(RunAppCombo, 0) != 0;
    RunVariant1->SetVisible(on);
    RunVariant2->SetVisible(on);
    SetRowEnabled(FindRow(u"edit_advanced_runappfn"), on);
    SetRowEnabled(FindRow(u"btn_advanced_runappfn_browse"), on);
    Lists[potMore]->Realign(0);
}

void TKovProjectOptionsFrame::ToggleApply(int32_t which)
{
    // Just notes the wish and shows the tick; a second press withdraws it. Slides change in Apply,
    // after OK.
    FApply[size_t(which)] = !FApply[size_t(which)];
    if (TOptionsProp* marker = ApplyMarkers[size_t(which)]) {
        if (marker->CaptionControl)
            marker->CaptionControl->SetVisible(FApply[size_t(which)]);
        marker->SetVisible(FApply[size_t(which)]);
    }
}

void TKovProjectOptionsFrame::Browse(int32_t kind)
{
    // Indexed by kind: 0 icon, 1 watermark picture, 2 application, the same numbers the BrowseFile
    // hook receives. No range check follows, so callers must keep to these three.
    static const char16_t* const edits[] = {u"edit_advanced_icon", u"edit_copyright_logo",
                                            u"edit_advanced_runappfn"};
    TOptionsProp* edit = FindRow(edits[kind]);
    if (!edit)
        return;
    UnicodeString filter;
    if (kind == 0) {
        filter = GetLangText(u"Messages", u"OpenDialogIcons", u"Icons") + u" (*.ico)|*.ico";
    } else if (kind == 1) {
        filter = DialogFilterOfKind(dfImages);
    } else {
        const TDialogFilterKind kinds[] = {dfApplications, dfAllFiles};
        filter = BuildDialogFilter(kinds);
    }
    UnicodeString start = edit->GetText();
    // Undoes the quoting of RunAppCommandText, since a file dialog needs the bare path. The size
    // test keeps a lone quote from counting as both the first and the last one.
    if (kind == 2 && start.size() >= 2 && start.front() == u'"' && start.back() == u'"')
        start = start.substr(1, start.size() - 2);
    UnicodeString chosen;
    // An installed hook replaces the standard dialog altogether; either way an empty answer means
    // cancelled and the edit keeps its text.
    if (const auto& browse = ProjectDialogsSeam().Get().BrowseFile) {
        chosen = browse(kind, filter, start);
    } else {
        auto dialog = New<TOpenDialog>(FormServices);
        dialog->Filter = filter;
        dialog->FileName = start;
        dialog->InitialDir = ExtractFilePath(start, false);
        if (dialog->Execute())
            chosen = dialog->FileName;
    }
    if (chosen.empty())
        return;
    // Needs the name of the show's exe as saved in the project, to see whether both lie in one
    // folder.
    if (kind == 2)
        chosen = RunAppCommandText(chosen, ReadDoc(Project, DocKey::ExeFile));
    edit->SetText(chosen);
}

// Presses a button by name from code. It respects the enabled state as a real click would, but
// goes straight to ButtonClicked and skips HandleEvent. Unknown names do nothing.
void TKovProjectOptionsFrame::ClickButton(const UnicodeString& name)
{
    TFrameControl* c = FindEditor(name);
    if (!c || !c->IsEnabled())
        return;
    ButtonClicked(name);
}

// HandleEvent passes the name of whichever named control was clicked, so names without a branch
// must fall through quietly, as they do.
void TKovProjectOptionsFrame::ButtonClicked(const UnicodeString& name)
{
    if (name == u"btn_timing_apply")
        ToggleApply(paDuration);
    else if (name == u"btn_defaults_size_apply")
        ToggleApply(paSlideSize);
    else if (name == u"btn_defaults_mode_apply")
        ToggleApply(paSlideMode);
    else if (name == u"btn_defaults_text_apply")
        ToggleApply(paComment);
    else if (name == u"btn_defaults_shadow_apply")
        ToggleApply(paShadow);
    else if (name == u"btn_defaults_text_customize") {
        // Works on a copy that is taken over with OK alone. This flag has no tick on the Defaults
        // tab; its toggle lives on the font page, which starts from the state given here.
        bool all = FApply[paCommentFont];
        if (ShowCommentFontOptions(Project, FormServices, all))
            FApply[paCommentFont] = all;
    } else if (name == u"btn_defaults_text_insert") {
        auto* memo = dynamic_cast<TFrameMemo*>(FindEditor(u"edit_defaults_text"));
        KOV_ASSERT_MSG(memo, "UnitProjectOptions: the default comment's memo is missing");
        PopupTextMacrosFor(MacrosMenu, FindEditor(name), memo);
    } else if (name == u"btn_defaults_shadow_customize")
        ShowShadowDialog(FormServices, TShadowKind::ProjectDefault,
                         Project->Document()->ForceSection(u"Main"), nullptr);
    else if (name == u"btn_control_navbar")
        ShowNavBarOptions(Project, FormServices);
    else if (name == u"btn_advanced_dialogs")
        ShowCustomDialogsOptions(Project, FormServices);
    else if (name == u"btn_advanced_icon_browse")
        Browse(0);
    else if (name == u"btn_copyright_logo_browse")
        Browse(1);
    else if (name == u"btn_advanced_runappfn_browse")
        Browse(2);
}

// --- closing ---------------------------------------------------------------------------------

void TKovProjectOptionsFrame::Closing()
{
    // Stopped for OK and Cancel alike, before the project is written or rolled back.
    if (Playlist)
        Playlist->StopPreview();
    if (Transitions)
        Transitions->Freeze();
    if (OkPressed) {
        // First, as it lets the transitions panel write its changes before the user's catalogue is
        // saved below. A failure there is logged and does not undo the OK.
        Apply();
        if (Transitions) {
            try {
                Transitions->SaveUserCatalogue();
            } catch (const TCommonException& e) {
                DebugOutput(u"project options: user transitions not saved: " +
                         UTF8ToUnicode(e.what()));
            }
        }
        if (Transitions)
            Transitions->SaveGroupStates();
    } else if (Project && Project->Undo) {
        // The caller goes back to its last undo state, which brings back only what is marked:
        // the sub-pages, the playlist and the transitions panel may all have written into the
        // project's "Main" section while the dialog ran. The groups the transitions list shows
        // open are kept only with OK, so a cancelled run leaves no "Effects" section behind.
        Project->Undo->MarkOptionsChanged();
    }
}

// Writes everything into the project, then changes the slides, then records one undo state, so a
// single undo takes back the whole dialog. Nothing is told to the outside until that is done.
void TKovProjectOptionsFrame::Apply()
{
    if (!Project)
        return;
    if (Transitions)
        Transitions->ApplyChanges();
    // Has to come before ApplyToAllSlides, which reads the default comment and the shadow settings
    // back from the project. The other way round, slides would get the values from before the
    // dialog.
    for (TFrameOptionsList* list : Lists)
        if (list)
            Project->SaveOptions(*list);
    if (Background)
        Project->SaveOptions(*Background);
    if (Playlist)
        Playlist->SaveToProject(Project);
    TApplyToAllValues values;
    values.Flags = FApply;
    values.DurationMs = RowInt(DurationRow, 5000);
    // If the row is missing, the text stays as constructed and the slide size step decides on
    // that.
    if (TOptionsProp* size = FindRow(u"spin_defaults_size"))
        values.SlideSizeText = size->GetText();
    if (TOptionsProp* mode = FindRow(u"chk_defaults_slide_mode"))
        values.Cover = mode->GetText() == u"1";
    try {
        // A program setting, not a project key. Without a program object the durations are applied
        // as typed.
        values.KeepSlideDuration = GetKovProgram()->ReadBool(u":Main:sav_keepslideduration:0");
    } catch (const TCommonException&) {
        values.KeepSlideDuration = false;
    }
    ApplyToAllSlides(Project, values);
    if (Project->Undo) {
        // Marked first, since SaveState keeps what is marked.
        Project->Undo->MarkOptionsChanged();
        Project->Undo->SaveState();
    }
    // In the other open modes the program is not told from here; OnStatusRefresh below is called
    // in all of them.
    if (OpenMode == 0) {
        try {
            if (auto& changed = GetKovProgram()->OnProjectChanged)
                changed();
        } catch (const TCommonException&) {
            // No program object (tests): nobody to tell.
        }
    }
    if (OnStatusRefresh)
        OnStatusRefresh();
}

// --- events ----------------------------------------------------------------------------------

void TKovProjectOptionsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    switch (code) {
    case kTabPageChanged:
        if (sender == TabPanel)
            TabChanged();
        return;
    case fcChange:
        // An editor does not know its row, so the rows are searched for the one that owns the
        // sender. The search ends within a list at the first hit.
        for (TFrameOptionsList* list : Lists)
            if (list)
                list->ForEachProp(
                    [&](TOptionsProp* p, bool& stop) {
                        if (p->Editor == sender || p == sender) {
                            RowChanged(p);
                            stop = true;
                        }
                    },
                    false);
        return;
    case fcResize:
        if (TabPanel && sender == GetClientPanel())
            TabPanel->SetBoundsRect({0, 0, GetClientPanel()->Width(), GetClientPanel()->Height()});
        if (TabPanel && sender == TabPanel->PageArea)
            PlacePlaylist();
        if (sender == ButtonsPanel())
            PlaceLinks();
        // A list and its inner panel both report resizes, and either one means new positions for
        // the columns that count from the right edge.
        for (TFrameOptionsList* list : Lists)
            if (list && (sender == list || sender == list->Panel))
                ListResized(list);
        return;
    case fcClick:
        if (sender == OkButton) {
            // Only a flag: the work waits for Closing, when the modal loop has ended.
            OkPressed = true;
            return;
        }
        // Returns before the lookup by name at the end; nothing is recorded, so OkPressed stays as
        // it was.
        if (sender == CancelButton)
            return;
        if (ResetLink && sender == ResetLink) {
            // Closes without OK, so Closing takes the cancel path, and the caller learns of the
            // wish from ResetRequested.
            ResetRequested = true;
            if (FormServices)
                FormServices->Close(false);
            return;
        }
        if (MusicLink && sender == MusicLink) {
            const UnicodeString address =
                GetLangText(u"ProjectOptions", u"FreeMusicAddress", kFreeMusicAddress);
            // An installed OpenAddress takes the address in place of the shell.
            if (OpenAddress)
                OpenAddress(address);
            else
                ShellOpenGuarded(FormServices, address, {});
            return;
        }
        // What is left are the row buttons, told apart by name; senders that are no controls or
        // have no name are ignored.
        if (auto* control = dynamic_cast<TFrameControl*>(sender);
            control && !control->GetName().empty())
            ButtonClicked(control->GetName());
        return;
    default:
        return;
    }
}

}  // namespace kov
