// UnitSlideOptions - the slide options dialog.
#include "UnitSlideOptions.h"
#include "KovDocKeyRows.h"
#include "KovDocSlideKeys.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "ProjectDialogsSeam.h"
#include "UnitProjectOptions.h"
#include "KovBackgroundRows.h"
#include "KovColorOptions.h"
#include "KovDialogFilters.h"
#include "KovNavBarFrame.h"
#include "KovObjectUtils.h"
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "SysLog.h"
#include "kovProjEffectHelper.h"
#include "qxApplication.h"
#include "KovLangTexts.h"
#include "qxFormServices.h"
#include "qxFrameHint.h"
#include "qxFrameCaption.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameTabPanel.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovFrameOptionsProps.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "winDialogs.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kov {

// Runs a modal dialog over one slide or all the selected ones. RunSlideOptionsDialog calls Build,
// which creates the rows once, then shows the form and calls Closing before the form is freed.
// LoadSlide points Store at a TSlide or at a TMultiSlide, and rows are loaded, compared and saved
// through Store, so the rest of the dialog hardly cares how many slides there are. SaveSlide
// writes the rows back, from Step when the user moves to a neighbour and from Closing after OK.
// The variable below carries the chosen tab from one run to the next.
int32_t SlideOptionsLastTab = 1;

namespace {

// Wider than the least size (600): the transition page's options, beside the list and under
// the preview, show their captions whole ("Transition effect duration", "Thickness of smoothing
// line") with the duration field.
constexpr int32_t kSlideOptionsWidth = 700;  // at 96 pixels per inch

UnicodeString SoText(const char16_t* section, const char16_t* key)
{
    return GetTranslationOrMark(section, key);
}

UnicodeString Cs(const char16_t* key)
{
    return GetTranslationOrMark(u"CustomizeSlide", key);
}

// A row that is no TOptionsProp, or has no editor, gives false, since dynamic_cast of a null
// pointer is null. Callers use this because a check box has a third text, "2", for undecided.
bool IsCheckBoxRow(TOptionsRowAccess& row)
{
    auto* prop = dynamic_cast<TOptionsProp*>(&row);
    return prop && dynamic_cast<TFrameCheckBox*>(prop->Editor);
}

// Places c at x in the buttons panel, vertically centred, as wide as it asks (at least w).
void PlaceInButtons(TFrameControl* panel, TFrameControl* c, int32_t x, int32_t w)
{
    // Buttons that were not made are passed in as null, so PlaceButtons can call this without
    // asking which mode the dialog is in.
    if (!panel || !c)
        return;
    w = std::max(w, c->GetPreferredWidth());
    const int32_t h = std::max(1, c->GetHeightForWidth(w));
    // The height is asked for the final width, so a caption that needs more room is settled first.
    // A panel 50 high and a button 24 high give top 13.
    const int32_t top = (panel->Height() - h) / 2;
    c->SetBoundsRect({x, top, x + w, top + h});
}

// The function key codes are consecutive, so F1 plus 10 is F11 and F1 plus 11 is F12.
constexpr uint16_t kKeyF11 = vkF1 + 10, kKeyF12 = vkF1 + 11;

}  // namespace

// --- several slides as one store ------------------------------------------------------------

UnicodeString TMultiSlide::ReadValue(const UnicodeString& spec)
{
    if (Slides.empty())
        return {};
    // The first slide is the yardstick: one slide that differs makes the whole answer kUndecided,
    // so slides with "5", "5" and "7" are undecided while three with "5" read as "5".
    const UnicodeString first = Slides.front()->ReadValue(spec);
    for (size_t i = 1; i < Slides.size(); ++i)
        if (Slides[i]->ReadValue(spec) != first)
            return kUndecided;
    return first;
}

void TMultiSlide::WriteValue(const UnicodeString& spec, const UnicodeString& value)
{
    for (TSlide* s : Slides)
        s->WriteValue(spec, value);
}

// Reads a row the way ReadValue reads a key, but a row with a binding is compared through that
// binding. Rows without one fall back to their name as the key.
UnicodeString TMultiSlide::ReadRow(TOptionsRowAccess& row)
{
    const TOptionBinding* binding = row.GetRowBinding();
    if (!binding)
        return ReadValue(row.GetRowName());
    if (Slides.empty())
        return {};
    const UnicodeString first = binding->ReadText(*Slides.front());
    for (size_t i = 1; i < Slides.size(); ++i)
        if (binding->ReadText(*Slides[i]) != first)
            return kUndecided;
    return first;
}

void TMultiSlide::LoadProp(TOptionsRowAccess& row, bool&)
{
    if (row.GetRowName().empty() && !row.GetRowBinding())
        return;
    const UnicodeString value = ReadRow(row);
    // Any mark from an earlier load is dropped first, or a row whose slides now agree would still
    // be treated as undecided. The map is keyed by the row's address, so the rows have to outlive
    // it.
    Undecided.erase(&row);
    if (value != kUndecided) {
        row.SetRowText(value);
        return;
    }
    row.SetRowText(IsCheckBoxRow(row) ? u"2" : u"");
    // A list of choices cannot show none: it shows its first, which is no choice of the user's.
    Undecided[&row] = row.GetRowText();
}

// A row stays undecided for as long as it shows exactly the text LoadProp recorded for it; a
// different text counts as the user's choice.
bool TMultiSlide::StillUndecided(TOptionsRowAccess& row)
{
    const auto it = Undecided.find(&row);
    return it != Undecided.end() && it->second == row.GetRowText();
}

// Writes one row into every slide, but only when it holds a real choice. An undecided row is
// turned into an empty value and an empty value is not written, so each slide keeps its own
// setting.
void TMultiSlide::SaveProp(TOptionsRowAccess& row, bool&)
{
    const UnicodeString name = row.GetRowName();
    const TOptionBinding* binding = row.GetRowBinding();
    if (name.empty() && !binding)
        return;
    UnicodeString value = row.GetRowText();
    if ((IsCheckBoxRow(row) && value == u"2") || StillUndecided(row))
        value.clear();
    if (value.empty())
        return;
    if (!binding) {
        WriteValue(name, value);
        return;
    }
    for (TSlide* s : Slides)
        binding->WriteText(*s, value);
}

// Sets stop at the first sign of a change and otherwise leaves it alone. The stored value is read
// from the slides again, so the answer is relative to their present state, not to the time of
// loading.
void TMultiSlide::IsPropModified(TOptionsRowAccess& row, bool& stop)
{
    if (row.GetRowName().empty() && !row.GetRowBinding())
        return;
    const UnicodeString stored = ReadRow(row);
    const UnicodeString shown = row.GetRowText();
    if (stored == kUndecided) {
        // Left undecided (or empty) is no change.
        if (!shown.empty() && !(IsCheckBoxRow(row) && shown == u"2") && !StillUndecided(row))
            stop = true;
    } else if (stored != shown) {
        stop = true;
    }
}

// --- rules -----------------------------------------------------------------------------------

UnicodeString SoundDurationText(int32_t ms)
{
    // The division drops the part below a second and a negative length counts as zero. Minutes are
    // not carried into hours: 65900 ms gives 01:05 and 3725000 ms gives 62:05.
    const int64_t seconds = ms > 0 ? int64_t(ms) / 1000 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return UTF8ToUnicode(text);
}

// Switches a slide's key point scaling on or off. Switching on records the present times as the
// base for later scaling; switching off converts the key points from that base to the present
// times with ScaleSlideTimes, then clears the mode. A scale of 2 is the undecided check box and
// changes nothing.
void ApplyKeyPointScaling(TSlide* slide, int32_t scale)
{
    if (!slide || scale == 2)
        return;
    const bool on = scale == 1;
    TSlides* list = slide->GetList();
    const int32_t d = slide->GetDuration();
    const int32_t tin = slide->GetEffectTime();
    // The full duration less the slide's own duration, so for a full length of 6000 and a duration
    // of 5000 it is 1000.
    const int32_t tout = slide->GetFullDuration() - d;
    const int32_t storedMode = slide->GetScaleMode();
    if (storedMode != 0 && !on) {
        int32_t d0 = 0, tin0 = 0, tout0 = 0;
        slide->GetScaleTimes(d0, tin0, tout0);
        // Mode 1 compares whole lengths with the tail included, other modes the durations alone.
        // With a base of 5000 plus 1000 and present times of 8000 plus 1000, mode 1 gives 9000 /
        // 6000 = 1.5, the others 8000 / 5000 = 1.6. A base of zero keeps the ratio at 1 and avoids
        // a division by zero.
        double ratio = 1;
        if (storedMode == 1)
            ratio = d0 + tout0 > 0 ? double(d + tout) / double(d0 + tout0) : 1;
        else
            ratio = d0 > 0 ? double(d) / double(d0) : 1;
        const int32_t oldTimes[3] = {d0, tin0, tout0};
        const int32_t newTimes[3] = {d, tin, tout};
        ScaleSlideTimes(slide->GetRootContainer(), oldTimes, newTimes, ratio);
    } else if (storedMode == 0 && on) {
        // Only a slide that was not scaling yet gets a new base. One that already scales keeps the
        // base it has, or its key points would be measured from the wrong times.
        slide->SetScaleTimes(d, tin, tout);
    }
    (void)list;
    slide->SetScaleMode(on ? 1 : 0);
}

// --- the dialog ------------------------------------------------------------------------------

void RunSlideOptionsDialog(TFormServices* owner, TKovProject* project,
                           TSlideOptionsDialogRun& run)
{
    // Cleared before the early return, so a project without slides answers the caller with no OK.
    run.Ok = false;
    if (!project || !project->Slides || project->Slides->GetCount() == 0)
        return;
    TFormServices* services = CreateFormServices(3, false);
    services->IsMainForm = false;
    // Frees the form on every way out, an exception included, and clears Current first so that
    // nobody can reach a dialog that is being destroyed.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TSlideOptionsDialogRun::Current = nullptr;
            Free(S);
        }
    } guard{services};
    // The flag is global, so the old value is put back on every exit. This guard is declared after
    // the form's, so it runs before it: the flag is restored first and the form freed second.
    const bool savedDark = ProjectOptionsDarkPreview;
    ProjectOptionsDarkPreview = run.Dark;
    struct TRestoreDark {
        bool Saved;
        ~TRestoreDark() { ProjectOptionsDarkPreview = Saved; }
    } restore{savedDark};
    auto* dlg = CreateDialogForm<TKovSlideOptionsFrame>(services->RootControl);
    dlg->AudioChooser = run.AudioChooser;
    dlg->OnStatusRefresh = run.StatusRefresh;
    // The caller's index is clamped to the existing slides: with 10 slides, -1 becomes 0 and 15
    // becomes 9.
    dlg->Build(project, std::clamp(run.Index, 0, project->Slides->GetCount() - 1), run.Single);
    services->SetClientSize(dlg->Width(), dlg->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TSlideOptionsDialogRun::Current = dlg;
    services->ShowModal(owner);
    // Closing reads the rows and OkPressed lives in the dialog, so both have to be used here,
    // before the guard frees the form.
    dlg->Closing();
    run.Ok = dlg->OkPressed;
}

void TKovSlideOptionsFrame::Dispose()
{
    // The tab is remembered before the base class is disposed, while the panel can still be asked.
    // ActiveTab gives -1 when no tab is active, which the range test keeps out of
    // SlideOptionsLastTab.
    if (TabPanel) {
        const int32_t tab = ActiveTab();
        if (tab >= 1 && tab <= 2)
            SlideOptionsLastTab = tab;
    }
    Transitions.Reset();
    Multi.Reset();
    AudioChooser = nullptr;
    OnStatusRefresh = nullptr;
    TFrameDialogForm::Dispose();
}

void TKovSlideOptionsFrame::Build(TKovProject* project, int32_t index, bool single)
{
    Project = project;
    // Several slides are edited together only when more than one is selected and the caller did
    // not insist on a single one. This choice holds for the whole run and decides which buttons
    // and rows exist.
    Several = !single && project->Slides->GetSelectedCount() > 1;
    SetClientSize(ScaleX(kSlideOptionsWidth), ScaleY(570));
    if (FormServices)
        FormServices->SetMinSize(ScaleX(600), ScaleY(570));
    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    TButtonsPanel* buttons = GetButtonsPanel();
    TransitionsButton = FrameButtonFactory(buttons->CreateChildFrame(), u"btn_effects_menu");
    TransitionsButton->GetCaption()->SetText(
        GetLangText(u"Effects", u"BtnManage", u"Manager effects?"));
    TransitionsButton->SetVisible(false);
    // Stepping makes no sense for a group, so in that mode both buttons stay null and later code
    // has to test them.
    if (!Several) {
        const UnicodeString hint =
            GetLangText(u"Messages", u"HintNextPrevSlide", u"") + u" (F11/F12)";
        PrevButton = FrameButtonFactory(buttons->CreateChildFrame(), u"btn_prev_slide");
        PrevButton->GetCaption()->SetText(u"<");
        SetControlHint(PrevButton, hint);
        PrevButton->GetEvents()->Add(fcClick, this);
        NextButton = FrameButtonFactory(buttons->CreateChildFrame(), u"btn_next_slide");
        NextButton->GetCaption()->SetText(u">");
        SetControlHint(NextButton, hint);
        NextButton->GetEvents()->Add(fcClick, this);
    }

    TFramePanel* client = GetClientPanel();
    TabPanel = CreateTabListHelper(client->CreateChildFrame(), u"SlideOptionsTabs");
    TabPanel->SetBoundsRect({0, 0, client->Width(), client->Height()});
    TabPanel->SetMinTabWidth(ScaleX(120));
    client->GetEvents()->Add(fcResize, this);
    TFrameTabList* tabs = TabPanel->GetTabList();
    tabs->BeginUpdate();
    tabs->InsertDivider(0)->SetDividerSize(ScaleY(15));
    tabs->InsertTab(1, GetTranslationOrMark(u"ProjectOptions", u"Main_Caption0"));
    tabs->InsertTab(2, Cs(u"Main_Label_UseOwnEffect"));
    tabs->EndUpdate();

    TFramePanel* page = TabPanel->GetPage(1);
    MainList = new TFrameOptionsList(page, false);
    Free(MainList);  // the page holds it
    MainList->Start(true, false);
    auto* component = static_cast<TFormComponent*>(MainList);
    component->MarginLeft = ScaleX(3);
    component->MarginRight = ScaleX(10);
    component->MarginBottom = ScaleY(10);
    MainList->SetFillOwner(true);
    // Label, time, unit; four sound buttons and the length; check box, edit, browse; label
    // and edit.
    const std::vector<int32_t> formats[4] = {
        {200, 300, 330}, {140, 240, 330, 440}, {220, 400}, {200}};
    // Format 0 is the plain base that each of the others copies before adding its columns.
    // formats[f] becomes format f + 1, so AddLine(1) is the duration line, AddLine(2) the sound
    // buttons, AddLine(3) the application line and AddLine(4) the slide id.
    for (int32_t f = 0; f < 4; ++f) {
        TOptionsLineFormat* format = MainList->GetFormat(f + 1);
        format->Assign(*MainList->GetFormat(0));
        for (int32_t x : formats[f])
            format->AddColumn(ScaleX(x));
    }

    TFrameOptionsList* list = MainList;
    list->AddGroupCaption(Cs(u"Main_Caption1"));
    TOptionsLine* l = list->AddLine(1);
    l->AddProp(&CreateCaptionProp, Cs(u"Main_Label_TimerInt"));
    l->AddProp(&CreateTimeEditProp)->SetName(u":virt:duration:0")->SetEditorName(u"spin_duration");
    l->AddProp(&CreateCaptionProp, SoText(u"Common", u"Seconds1"));
    // The default entry names in brackets what the default means in this project: pausing for a
    // manual show, nothing otherwise. The entries are bound by position, so their order must not
    // change: 0 is the default, 1 the timer, 2 the pause and 3 the loop.
    const UnicodeString atEnd =
        Cs(u"Main_Label_DefaultAtEnd") + u" (" +
        Cs(ReadDoc(project, DocKey::ManualShow) ? u"Main_Label_PauseAtEnd"
                                                    : u"Main_Label_NoneAtEnd") +
        u")";
    list->AddLine(0)
        ->AddProp(&CreateComboProp, atEnd + u"|" + Cs(u"Main_Label_UseTimer") + u"|" +
                                        Cs(u"Main_Label_PauseAtEnd") + u"|" +
                                        Cs(u"Main_Label_LoopSlide"))
        ->Bind(BindDocKeyPosition(DocKey::EndAction))
        ->SetEditorName(u"combo_end_action");
    list->AddGroupCaption(Cs(u"Main_Caption2"));
    Background = AddBackgroundRows(list, TBackgroundRowsKind::Slide);
    // A group of slides gets no sound rows. SoundEdit then stays null, which is what makes
    // SoundRule and ChooseSound return at once.
    if (!Several) {
        list->AddGroupCaption(Cs(u"Audio_Caption1"));
        l = list->AddLine(2);
        l->AddProp(&CreateButtonProp, SoText(u"Playlist", u"Button1"))
            ->SetEditorName(u"btn_audio_add");
        l->AddProp(&CreateButtonProp, SoText(u"CustomizeSlide", u"Audio_Record"))
            ->SetEditorName(u"btn_audio_mic");
        l->AddProp(&CreateCaptionProp, u"00:00")->SetEditorName(u"lbl_audio_duration");
        l->AddProp(&CreateButtonProp, SoText(u"Common", u"BtnDelete"))
            ->SetEditorName(u"btn_audio_del");
        SoundEdit = list->AddLine(0)->AddProp(&CreateEditProp);
        SoundEdit->SetName(u":virt:audiofn")->SetEditorName(u"edit_audio");
    }
    list->AddGroupCaption(Cs(u"Main_Caption3"));
    if (!Several) {
        l = list->AddLine(4);
        l->AddProp(&CreateCaptionProp, Cs(u"Main_Label_SlideIdent"));
        l->AddProp(&CreateEditProp)
            ->Bind(BindDocKey(DocKey::SlideId))
            ->SetEditorName(u"edit_slide_id");
    }
    l = list->AddLine(3);
    RunAppCheck = l->AddProp(&CreateCheckBoxProp, Cs(u"SubGroup_Main3"));
    BindKeyRow(RunAppCheck, DocKey::RunApp)->SetEditorName(u"chk_runapp");
    if (RunAppCheck->Editor)
        RunAppCheck->Editor->GetEvents()->Add(fcChange, this);
    BindKeyRow(l->AddProp(&CreateEditProp), DocKey::RunAppFile)->SetEditorName(u"edit_runapp");
    l->AddProp(&CreateButtonProp, u"...")->SetEditorName(u"btn_runappfn_browse");
    BindKeyRow(list->AddLine(0)->AddProp(&CreateCheckBoxProp,
                                         SoText(u"Main menu", u"Opt_keepslideduration")),
               DocKey::KeepDuration)
        ->SetEditorName(u"chk_keep_duration");
    ScaleCheck = list->AddLine(0)->AddProp(&CreateCheckBoxProp, Cs(u"Main_Label_ScaleKeypoints"));
    ScaleCheck->Bind(BindDocKey(DocKey::ScaleMode))->SetEditorName(u"chk_scale_keypoints");
    // Subscribes to every row button by the "btn_" prefix of its editor name, and HandleEvent
    // later tells them apart by the full name. It has to follow the last AddProp, because a button
    // added afterwards would not be heard.
    list->ForEachProp(
        [this](TOptionsProp* prop, bool&) {
            if (TFrameControl* e = prop->Editor; e && e->GetName().rfind(u"btn_", 0) == 0)
                e->GetEvents()->Add(fcClick, this);
        },
        false);

    // The panel is optional. Unreadable settings only leave a null ini, while a failure of the
    // panel itself is logged and leaves Transitions null, so the other tab still works and each
    // later use has to test the pointer.
    try {
        TIniFile* settings = nullptr;
        try {
            settings = GetKovProgram()->GetSettingsIni();
        } catch (const TCommonException&) {
        }
        Transitions = New<TKOVProjEffectHelper>(TabPanel->GetPage(2), true, Project, settings);
        Transitions->DialogFilter = [](bool import) {
            const TDialogFilterKind all[] = {dfAllEffectFiles, dfEffectFiles, dfZipArchive,
                                             dfEffectFiles2};
            const TDialogFilterKind package[] = {dfEffectFiles2};
            return import ? BuildDialogFilter(all) : BuildDialogFilter(package);
        };
    } catch (const TCommonException& e) {
        Transitions.Reset();
        DebugOutput(u"slide options: no transitions panel: " + UTF8ToUnicode(e.what()));
    }
    TabPanel->GetEvents()->Add(kTabPageChanged, this);
    buttons->GetEvents()->Add(fcResize, this);
    AlignPanels();
    PlaceButtons();
    // Loading needs all the rows, Background and Transitions in place, so it comes after
    // everything that creates them.
    LoadSlide(index);
    // Index 0 is the divider, so the remembered tab is held to 1 or 2.
    if (TFrameTab* tab = tabs->GetTab(std::max(1, std::min(SlideOptionsLastTab, 2))))
        tabs->SetActiveControl(tab);
}

int32_t TKovSlideOptionsFrame::ActiveTab() const
{
    TFrameTabList* tabs = TabPanel ? TabPanel->GetTabList() : nullptr;
    TFrameTab* tab = tabs ? tabs->GetActiveTab() : nullptr;
    return tab ? tabs->IndexOf(tab) : -1;
}

TOptionsProp* TKovSlideOptionsFrame::FindRow(const UnicodeString& name) const
{
    TOptionsProp* found = nullptr;
    if (MainList)
        MainList->ForEachProp(
            [&](TOptionsProp* p, bool& stop) {
                // A row can be found by its key or by its editor's name, and the first match in
                // list order ends the search.
                if (p->GetName() == name || (p->Editor && p->Editor->GetName() == name)) {
                    found = p;
                    stop = true;
                }
            },
            false);
    return found;
}

void TKovSlideOptionsFrame::UpdateCaption()
{
    if (!FormServices)
        return;
    if (Several)
        FormServices->SetCaption(Cs(u"Caption1"));
    else
        FormServices->SetCaption(GetTranslationOrMark(u"Messages", u"slide") + u" " +
                                 IntToStr(SlideIndex + 1) + u" " +
                                 GetTranslationOrMark(u"Messages", u"of") + u" " +
                                 IntToStr(Project->Slides->GetCount()));
}

// Places the buttons from left to right, each after the real right edge of the one before, as a
// long caption can widen it. At 96 pixels per inch with buttons 30 wide, the first covers 8 to 38,
// the second 42 to 72, and the transitions button starts at max(128, 80) = 128.
void TKovSlideOptionsFrame::PlaceButtons()
{
    const int32_t w = ScaleX(30);
    PlaceInButtons(ButtonsPanel(), PrevButton, ScaleX(8), w);
    const int32_t next = PrevButton ? PrevButton->GetBoundsRect().Right + ScaleX(4) : ScaleX(8);
    PlaceInButtons(ButtonsPanel(), NextButton, next, w);
    const int32_t after = NextButton ? NextButton->GetBoundsRect().Right + ScaleX(8) : ScaleX(8);
    PlaceInButtons(ButtonsPanel(), TransitionsButton, std::max(ScaleX(128), after),
                   OkButton ? OkButton->Width() : ScaleX(75));
}

// Points Store at the slide or the group and refills the dialog from it. For a group the index is
// ignored and SlideIndex is not set, so code that uses SlideIndex has to rule out Several first.
// Store only borrows: Multi keeps the group alive and the project its slides.
void TKovSlideOptionsFrame::LoadSlide(int32_t index)
{
    TSlides* slides = Project->Slides;
    if (Several) {
        Multi = New<TMultiSlide>();
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            if (TSlide* s = slides->GetItem(i); s && s->IsSelected())
                Multi->Slides.push_back(s);
        KOV_ASSERT_MSG(int32_t(Multi->Slides.size()) == slides->GetSelectedCount(),
                       "UnitSlideOptions: the selected slides are not the selected count");
        Store = Multi.Get();
    } else {
        SlideIndex = index;
        Slide = slides->GetItem(index);
        KOV_ASSERT_MSG(Slide, "UnitSlideOptions: no slide at the index");
        Store = Slide;
    }
    UpdateCaption();
    if (Transitions) {
        Transitions->DropPreviewProject();
        Transitions->Reload();
    }
    // Filling the rows raises change events, and this flag keeps HandleEvent from running the
    // application rule on half-loaded rows. The rules are therefore run by hand once loading is
    // over.
    FFilling = true;
    Store->LoadOptions(*MainList);
    if (Background) {
        Store->LoadOptions(*Background);
        Background->UpdateState();
    }
    FFilling = false;
    RunAppRule();
    SoundRule();
    if (PrevButton)
        PrevButton->SetEnabled(SlideIndex > 0);
    if (NextButton)
        NextButton->SetEnabled(SlideIndex + 1 < slides->GetCount());
}

void TKovSlideOptionsFrame::RunAppRule()
{
    // Only "1" enables the fields, so an undecided check box, with the text "2", leaves them
    // disabled.
    const bool on = RunAppCheck && RunAppCheck->GetText() == u"1";
    for (const char16_t* name : {u"edit_runapp", u"btn_runappfn_browse"})
        if (TOptionsProp* row = FindRow(name); row && row->Editor)
            row->Editor->SetEnabled(on);
}

// Brings the sound buttons and the length label in line with the sound row: with a file the add
// button offers to replace it and the delete button appears. Code that sets the row's text has to
// call this itself, since HandleEvent does not listen for changes of that row.
void TKovSlideOptionsFrame::SoundRule()
{
    if (Several || !SoundEdit)
        return;
    const bool has = !SoundEdit->GetText().empty();
    if (TOptionsProp* add = FindRow(u"btn_audio_add"))
        add->SetText(has ? Cs(u"Audio_ReplaceAudio") : SoText(u"Playlist", u"Button1"));
    if (TOptionsProp* del = FindRow(u"btn_audio_del"); del && del->Editor)
        del->Editor->SetVisible(has);
    TOptionsProp* label = FindRow(u"lbl_audio_duration");
    KOV_ASSERT_MSG(label, "UnitSlideOptions: no sound duration label");
    if (auto* c = dynamic_cast<TFrameCaption*>(label->CaptionControl))
        c->SetText(SoundDurationText(has && Slide ? Slide->SlideSoundDuration : 0));
}

void TKovSlideOptionsFrame::ChooseSound(bool record)
{
    if (!AudioChooser || !SoundEdit || !Slide)
        return;
    // The chooser gets the present file and answers with an empty name when nothing was chosen,
    // which leaves the slide as it was.
    const UnicodeString file = AudioChooser(record, SoundEdit->GetText());
    if (file.empty())
        return;
    int32_t length = 0;
    if (SoundLength)
        length = SoundLength(file);
    else
        length = MusicFileDuration(file);
    // The length goes into the slide at once, while the file name waits in its row for SaveSlide.
    // It is set before SoundRule, which shows it, and a negative result is stored as 0.
    Slide->SlideSoundDuration = std::max(0, length);
    SoundEdit->SetText(file);
    if (record)
        WriteDoc(Project, DocKey::VoiceFolder, ExtractFilePath(file, false));
    SoundRule();
}

void TKovSlideOptionsFrame::BrowseRunApp()
{
    TOptionsProp* edit = FindRow(u"edit_runapp");
    if (!edit)
        return;
    const TDialogFilterKind kinds[] = {dfApplications, dfAllFiles};
    UnicodeString current = edit->GetText();
    // Cuts the command down to its file name. In quotes, everything up to the closing quote
    // counts, so "/opt/my app/run" -f gives /opt/my app/run, and a missing closing quote takes the
    // rest. Without quotes the first space ends it: run.sh -x gives run.sh.
    if (!current.empty() && current[0] == u'"') {
        const size_t end = current.find(u'"', 1);
        current = current.substr(1, end == UnicodeString::npos ? UnicodeString::npos : end - 1);
    } else if (const size_t space = current.find(u' '); space != UnicodeString::npos) {
        current = current.substr(0, space);
    }
    const UnicodeString exe = ReadDoc(Project, DocKey::ExeFile);
    // A name without a leading slash is looked up beside the published show, because
    // RunAppCommandText shortens files in that folder to their bare name. With the show at
    // /home/shows/a, run.sh becomes /home/shows/run.sh.
    if (!current.empty() && current[0] != u'/' && !exe.empty())
        current = IncludeTrailingBackslash(ExtractFilePath(exe, false)) + current;
    UnicodeString chosen;
    if (const auto& browse = ProjectDialogsSeam().Get().BrowseFile) {
        chosen = browse(2, BuildDialogFilter(kinds), current);
    } else {
        auto dialog = New<TOpenDialog>(FormServices);
        dialog->Filter = BuildDialogFilter(kinds);
        dialog->FileName = current;
        dialog->InitialDir = ExtractFilePath(current, false);
        if (dialog->Execute())
            chosen = dialog->FileName;
    }
    if (!chosen.empty())
        edit->SetText(RunAppCommandText(chosen, exe));
}

// Writes the dialog's edits into the slide or the group. The result speaks for the option rows
// alone: when only transitions changed, they are applied and the slide is marked, yet the answer
// is false.
bool TKovSlideOptionsFrame::SaveSlide()
{
    // Asked before anything is written, because the test compares the rows with the store and
    // would find no difference after saving.
    const bool changed = Store && (Store->IsModified(*MainList) ||
                                    (Background && Store->IsModified(*Background)));
    const bool transitionsChanged = Transitions && Transitions->GetModified();
    if (transitionsChanged)
        Transitions->ApplyChanges();
    // A group is left out here because Closing marks each of its slides; Step, the other caller,
    // does nothing for a group.
    if ((changed || transitionsChanged) && !Several && Project->Undo)
        Project->Undo->MarkSlideChanged(SlideIndex);
    if (!changed)
        return false;
    // Scaling has to come before SaveOptions. The check box is itself bound to the scale mode, so
    // once the rows are saved the stored mode would match the new one and neither branch of
    // ApplyKeyPointScaling would run.
    const int32_t scale = ScaleCheck ? ParseIntDef(ScaleCheck->GetText(), 0) : 0;
    if (Several) {
        for (TSlide* s : Multi->Slides)
            ApplyKeyPointScaling(s, scale);
    } else {
        ApplyKeyPointScaling(Slide, scale);
    }
    Store->SaveOptions(*MainList);
    if (Background)
        Store->SaveOptions(*Background);
    return true;
}

// Moves to a neighbouring slide and does nothing past either end. The slide being left is saved
// straight away, without waiting for OK, and this must happen before LoadSlide replaces Slide,
// SlideIndex and Store.
void TKovSlideOptionsFrame::Step(int32_t delta)
{
    if (Several)
        return;
    const int32_t target = SlideIndex + delta;
    if (target < 0 || target >= Project->Slides->GetCount())
        return;
    SaveSlide();
    Project->Slides->SetCurrentIndex(target, true);
    LoadSlide(target);
}

// Ends the run for OK and Cancel alike. The undo marks are set in both cases, but only OK goes on
// to save the rows, the user's transitions and the group states.
void TKovSlideOptionsFrame::Closing()
{
    if (Transitions)
        Transitions->Freeze();
    const bool changed = Store && (Store->IsModified(*MainList) ||
                                    (Background && Store->IsModified(*Background)));
    // Kept in a variable because SaveSlide applies the transitions further down, and the catalogue
    // has to be saved according to the state before that.
    const bool transitionsChanged = Transitions && Transitions->GetModified();
    if (Project->Undo) {
        if (changed && !Several)
            Project->Undo->MarkSlideChanged(SlideIndex);
        if (changed && Several)
            for (TSlide* s : Multi->Slides)
                Project->Undo->MarkSlideChanged(s->GetIndex());
        if (transitionsChanged)
            Project->Undo->MarkOptionsChanged();
    }
    if (!OkPressed)
        return;
    SaveSlide();
    if (Transitions) {
        if (transitionsChanged) {
            // A catalogue that cannot be written is logged and must not stop the rest of OK, as
            // the slide already holds its changes by now.
            try {
                Transitions->SaveUserCatalogue();
            } catch (const TCommonException& e) {
                DebugOutput(u"slide options: user transitions not saved: " +
                            UTF8ToUnicode(e.what()));
            }
        }
        Transitions->SaveGroupStates();
    }
    try {
        if (auto& changedHook = GetKovProgram()->OnProjectChanged)
            changedHook();
    } catch (const TCommonException&) {
    }
    if (OnStatusRefresh)
        OnStatusRefresh();
    // The undo state is taken last, so that one state covers the rows, the transitions and
    // whatever the two hooks above changed.
    if (Project->Undo)
        Project->Undo->SaveState();
}

// FindRow knows only the rows of the list, so the two stepping buttons, which sit in the buttons
// panel, are matched by their own names. A missing or disabled button does nothing.
void TKovSlideOptionsFrame::ClickButton(const UnicodeString& name)
{
    TOptionsProp* row = FindRow(name);
    TFrameControl* c = row ? row->Editor : nullptr;
    if (!c && PrevButton && name == PrevButton->GetName())
        c = PrevButton;
    if (!c && NextButton && name == NextButton->GetName())
        c = NextButton;
    if (c && c->IsEnabled())
        HandleEvent(c, fcClick, nullptr);
}

// F11 steps back and F12 forward, only without modifier keys and only if no one has handled the
// key. It is marked handled even at the first or last slide, before the base class sees it.
void TKovSlideOptionsFrame::BubbleKey(TKeyboardData& key)
{
    if (!key.Handled && key.Kind == kdKeyDown && KeyModifiersOf(key.Shift) == 0 &&
        (key.Key == kKeyF11 || key.Key == kKeyF12)) {
        Step(key.Key == kKeyF11 ? -1 : 1);
        key.Handled = true;
    }
    TFrameDialogForm::BubbleKey(key);
}

void TKovSlideOptionsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    switch (code) {
    case kTabPageChanged:
        // The transitions button belongs to tab 2 alone, and the preview is told on each change of
        // tab whether its page is showing.
        if (TransitionsButton)
            TransitionsButton->SetVisible(ActiveTab() == 2);
        PlaceButtons();
        if (Transitions && Application)
            Transitions->SetPreviewShown(ActiveTab() == 2);
        return;
    case fcChange:
        // Changes during loading are skipped, as LoadSlide runs the rule itself afterwards.
        if (!FFilling && RunAppCheck && sender == RunAppCheck->Editor)
            RunAppRule();
        return;
    case fcResize:
        if (TabPanel && sender == GetClientPanel())
            TabPanel->SetBoundsRect({0, 0, GetClientPanel()->Width(), GetClientPanel()->Height()});
        if (sender == ButtonsPanel() || sender == GetClientPanel())
            PlaceButtons();
        return;
    case fcClick: {
        // OK only sets the flag here; the saving is done by Closing once the modal run has ended.
        if (sender == OkButton) {
            OkPressed = true;
            return;
        }
        if (sender == PrevButton) {
            Step(-1);
            return;
        }
        if (sender == NextButton) {
            Step(1);
            return;
        }
        auto* control = dynamic_cast<TFrameControl*>(sender);
        const UnicodeString name = control ? control->GetName() : UnicodeString();
        if (name == u"btn_audio_add")
            ChooseSound(false);
        else if (name == u"btn_audio_mic")
            ChooseSound(true);
        else if (name == u"btn_audio_del" && SoundEdit) {
            // The file name and the length are cleared together, then SoundRule hides the delete
            // button and sets the label back to 00:00.
            SoundEdit->SetText({});
            if (Slide)
                Slide->SlideSoundDuration = 0;
            SoundRule();
        } else if (name == u"btn_runappfn_browse")
            BrowseRunApp();
        return;
    }
    default:
        return;
    }
}

}  // namespace kov
