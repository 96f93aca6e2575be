// UnitPreferences2 - the preferences dialog.
#include "UnitPreferences2.h"
#include "KovDocShowKeys.h"
#include "KovProgressPanel.h"
#include "UnitMainSettings.h"
#include "KovDialogFilters.h"
#include "KovLangTexts.h"
#include "KovMainProjectTemplates.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "KovUndo.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "qxColorProfile.h"
#include "qxColors.h"
#include "qxControlsCommon.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxFileCopyUtils.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameTabPanel.h"
#include "qxGroupCheckListBox.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyScreen.h"
#include "qyTypes.h"
#include "StudioSeam.h"
#include "winDialogs.h"
#include <algorithm>
#include <filesystem>

namespace kov {

namespace {

// Shows the program's settings on seven pages and writes them back on Ok. Props whose name is a
// key spec are loaded by LoadOptions in Setup and stored by SaveOptions in ApplySettings; colours,
// tool bars, templates and folders have their own state in the frame and their own steps there.
// HandleEvent receives changes, resizes and clicks, and passes named buttons on to ButtonClicked.
// FFilling is set while code fills the controls, so those changes are not taken for the user's.
// The pages must exist before the options are loaded.
const char16_t* const kPrefs = u"FormProgramSettings";

UnicodeString Text(const char16_t* key, const char16_t* def = u"")
{
    return GetLangText(kPrefs, key, def);
}

UnicodeString Text2(const char16_t* section, const char16_t* key, const char16_t* def = u"")
{
    return GetLangText(section, key, def);
}

// The line formats 1 to 9: format 0 with these columns appended (scale 1).
const std::vector<int32_t> kLineFormats[9] = {
    {120}, {150}, {220}, {270}, {230, 300}, {100, 340}, {250, 340}, {120, 330, 370}, {270}};

// The order matters: the combo's index picks the caption here, the colour in TimelineColors and
// the spec in kTimelineColorSpecs.
const std::array<const char16_t*, 6> kColorElementKeys = {
    u"LabelWaveformColorNormal", u"LabelWaveformColorSelected", u"LabelWaveformColorWaveform",
    u"LabelWaveformColorKeypoint", u"LabelWaveformColorKeyLine", u"LabelWaveformColorShading"};

// The value of a colour as the timeline keys store it: the decimal COLORREF, and ",alpha" when
// the alpha is below 255.
UnicodeString TimelineColorText(uint32_t c)
{
    // The input holds alpha, red, green and blue from the top byte down, while the stored number
    // has red lowest. 0x80FF0000 gives "255,128", and the opaque blue 0xFF0000FF gives "16711680".
    const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    UnicodeString text = IntToStr(int32_t(b * 65536 + g * 256 + r));
    if (a < 255)
        text += u"," + IntToStr(int32_t(a));
    return text;
}

// Whether path lies inside folder (or is folder itself), by their normal forms.
bool PathInside(const UnicodeString& path, const UnicodeString& folder)
{
    // With an error code the normalisation does not throw. A path that cannot be resolved comes
    // out empty, and an empty folder contains nothing.
    std::error_code ec;
    auto normal = [&](const UnicodeString& p) {
        auto n = std::filesystem::weakly_canonical(std::filesystem::path(UnicodeToUTF8(p)), ec)
                     .lexically_normal();
        std::string s = n.string();
        // Trailing slashes go, so a folder compares equal with and without one; the root keeps its
        // single slash.
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    const std::string p = normal(path), f = normal(folder);
    if (f.empty() || p.size() < f.size() || p.compare(0, f.size(), f) != 0)
        return false;
    // The character after the prefix decides: /a/b/c lies in /a/b, but /a/bc does not although the
    // text begins the same. The root is named apart because its own slash is already part of the
    // prefix.
    return p.size() == f.size() || p[f.size()] == '/' || f == "/";
}

// A line holding just a spacer, used as a gap between rows.
TOptionsLine* EmptyLine(TFrameOptionsList* list)
{
    TOptionsLine* line = list->AddLine(0);
    line->AddProp(&CreateSpacerProp);
    return line;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

TKovPreferencesFrame* CreatePreferencesFrame(TFormServices* services)
{
    auto* dlg = CreateDialogForm<TKovPreferencesFrame>(services->RootControl);
    dlg->Setup();
    services->SetCaption(Text(u"Caption", u"Preferences"));
    // Follows Setup, which gives the frame the size read here.
    services->SetClientSize(dlg->Width(), dlg->Height());
    return dlg;
}

// Builds the pages, fills them from the settings and then brings the dependent rows into line.
// That last step is called by hand because the change events of the filling were ignored.
void TKovPreferencesFrame::Setup()
{
    SetClientSize(ScaleX(550), ScaleY(530));
    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    BuildPages();
    TKovProgram* program = GetKovProgram();
    // While this is set, HandleEvent drops changes. Otherwise loading a value would run the same
    // code as an edit by the user.
    FFilling = true;
    for (TFrameOptionsList* list : PageLists)
        static_cast<TOptionsStore*>(program)->LoadOptions(*list);
    // The appearance shown is the one in effect: -dark or -light may have overruled the setting.
    LightProp->SetText(program->DarkAppearance ? u"0" : u"1");
    DarkProp->SetText(program->DarkAppearance ? u"1" : u"0");
    FFilling = false;
    UpdateColorManagementRows();
    AlignPanels();
    // The stored page is limited to the last one, so a number beyond the pages still opens a page.
    ActivatePage(std::min<int32_t>(program->SettingsPage, ppPageCount - 1));
}

// Makes the tabs and one options list for each page, then fills the pages and connects their
// buttons. PageLists is indexed by the page constants, so the tab keys must stand in that order.
void TKovPreferencesFrame::BuildPages()
{
    TFramePanel* client = GetClientPanel();
    TabPanel = CreateTabListHelper(client->CreateChildFrame(), u"PreferencesTabs");
    TabPanel->SetBoundsRect({0, 0, client->Width(), client->Height()});
    TabPanel->SetMinTabWidth(ScaleX(120));
    client->GetEvents()->Add(fcResize, this);
    TabPanel->GetEvents()->Add(kTabPageChanged, this);
    TFrameTabList* tabs = TabPanel->GetTabList();
    tabs->BeginUpdate();
    // The divider takes position 0 of the tab list, so page i sits at i + 1. ActivePage and
    // ActivatePage use the same shift.
    TFrameTabDivider* divider = tabs->InsertDivider(0);
    divider->SetDividerSize(ScaleY(15));
    const char16_t* tabKeys[ppPageCount] = {u"TabMain",    u"TabProject", u"TabSystem",
                                            u"TabTimeline", u"TabToolbars", u"TabEditor",
                                            u"TabTemplates"};
    for (int32_t i = 0; i < ppPageCount; ++i)
        tabs->InsertTab(i + 1, Text(tabKeys[i]));
    tabs->EndUpdate();

    for (int32_t i = 0; i < ppPageCount; ++i) {
        TFramePanel* page = TabPanel->GetPage(i + 1);
        auto* list = new TFrameOptionsList(page, false);
        Free(list);  // the page holds it
        list->Start(true, false);
        auto* component = static_cast<TFormComponent*>(list);
        // The list of this page does not fill its owner: it shares the page with ToolbarList, and
        // HandleEvent gives both their bounds when the page is resized.
        if (i == ppToolbars) {
            component->MarginLeft = 0;
            component->MarginTop = 0;
            component->MarginRight = ScaleX(10);
            component->MarginBottom = 0;
        } else {
            component->MarginLeft = ScaleX(3);
            component->MarginTop = 0;
            component->MarginRight = ScaleX(10);
            component->MarginBottom = ScaleY(10);
            list->SetFillOwner(true);
        }
        for (int32_t f = 0; f < 9; ++f) {
            TOptionsLineFormat* format = list->GetFormat(f + 1);
            // Each format starts as a copy of format 0, so the columns of kLineFormats come after
            // the ones already there. Entry f of the table becomes format f + 1.
            format->Assign(*list->GetFormat(0));
            for (int32_t x : kLineFormats[f])
                format->AddColumn(ScaleX(x));
        }
        list->GetEvents()->Add(fcResize, this);
        // The list's inner panel is watched as well, since either of the two leads to ListResized.
        if (list->Panel)
            list->Panel->GetEvents()->Add(fcResize, this);
        PageLists[size_t(i)] = list;
    }
    AddMainPage(PageLists[ppMain]);
    AddProjectPage(PageLists[ppProject]);
    AddSystemPage(PageLists[ppSystem]);
    AddTimelinePage(PageLists[ppTimeline]);
    AddToolbarsPage(PageLists[ppToolbars]);
    AddEditorPage(PageLists[ppEditor]);
    AddTemplatesPage(PageLists[ppTemplates]);
    // Every page button reports its click here (ButtonClicked runs it by its name).
    for (TFrameOptionsList* list : PageLists)
        list->ForEachProp(
            [this](TOptionsProp* prop, bool&) {
                // A name that begins with btn_ is what marks a page button; a button named
                // otherwise would not report its clicks through this loop.
                if (TFrameControl* e = prop->Editor;
                    e && e->GetName().rfind(u"btn_", 0) == 0)
                    e->GetEvents()->Add(fcClick, this);
            },
            false);
    // Formats 8 and 9 have a last column measured from the right edge, so the lists are laid out
    // once by hand after the rows exist.
    for (TFrameOptionsList* list : PageLists)
        ListResized(list);
}

// Connects a prop with HandleEvent. For a combo the sender is the prop itself, for other props it
// is the editor, which is why HandleEvent compares with both.
void TKovPreferencesFrame::ListenTo(TOptionsProp* prop)
{
    if (!prop)
        return;
    if (auto* combo = dynamic_cast<TComboProp*>(prop); combo && combo->Combo) {
        // This takes the place of the combo's handler, so it must set the button's caption itself.
        // The caption follows choices that are not final too, but just a final one is reported as
        // a change.
        combo->Combo->OnSelect = [this, combo](TComboHelper*, TFrameControl*,
                                               const UnicodeString& text, bool final) {
            combo->Button->GetCaption()->SetText(text);
            if (final)
                HandleEvent(combo, fcChange, nullptr);
        };
        return;
    }
    if (prop->Editor)
        prop->Editor->GetEvents()->Add(fcChange, this);
}

void TKovPreferencesFrame::AddMainPage(TFrameOptionsList* list)
{
    list->AddGroupCaption(Text(u"GroupAppearance"));
    list->AddLine(0)->AddProp(&CreateCaptionProp, Text(u"LabelAppearanceInfo1"));
    EmptyLine(list);
    LightProp = list->AddLine(0)->AddProp(&CreateRadioProp, Text(u"LabelAppearanceLight"));
    // Both radio buttons name the same key, with the value each stands for after the equals sign:
    // 1 is light, 0 is dark. ApplySettings reads the key back to see whether the appearance
    // changed.
    LightProp->SetName(u":Options:Appearance=1")->SetEditorName(u"rad_appearance_light");
    DarkProp = list->AddLine(0)->AddProp(&CreateRadioProp, Text(u"LabelAppearanceDark"));
    DarkProp->SetName(u":Options:Appearance=0:1")->SetEditorName(u"rad_appearance_dark");
    list->AddGroupCaption(Text(u"GroupUpdate"));
    UnicodeString caption = Text2(u"Updates", u"4", u"Check for updates automatically");
    // In a beta the box is built and named as usual but disabled, and its caption says why.
    const bool beta = !GetKovProgram()->BetaLabel.empty();
    if (beta)
        caption += u" (" + Text2(u"Messages", u"NotInBeta", u"not in beta versions") + u")";
    TOptionsProp* update = list->AddLine(0)->AddProp(&CreateCheckBoxProp, caption);
    update->SetName(u":Updates:AutoUpdate10:1")->SetEditorName(u"chk_system_updates");
    if (beta && update->Editor)
        update->Editor->SetEnabled(false);
}

// The names are key specs: section, key and default between colons. They tie a row to its setting,
// so a changed name would read and write another key.
void TKovPreferencesFrame::AddProjectPage(TFrameOptionsList* list)
{
    list->AddGroupCaption(Text(u"GroupSave"));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text(u"CheckAutoRecovery"))
        ->SetName(u":Main:sav_autorecovery:1");
    TOptionsLine* autosave = list->AddLine(5);
    ListenTo(autosave->AddProp(&CreateCheckBoxProp, Text2(u"AutoSave", u"Label1", u"Autosave every")));
    autosave->GetProp(0)->SetName(u":Main:sav_autosave:0")->SetEditorName(u"chk_project_autosave");
    // The default of 7 minutes stands twice, in the edit's set-up and in the key spec, and the two
    // should stay equal.
    autosave->AddProp(&CreateFloatEditProp, u"min:1;max:180;dec:0;def:7")
        ->SetName(u":Main:sav_autosaveminutes:7")
        ->SetEditorName(u"spin_project_autosave_period");
    autosave->AddProp(&CreateCaptionProp, Text2(u"AutoSave", u"Label2", u"minutes"));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text(u"CheckSaveBackup"))
        ->SetName(u":Main:sav_savebackup:0");
    list->AddGroupCaption(Text(u"GroupProject"));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text2(u"Main menu", u"Opt_LoadOnStartup2"))
        ->SetName(u":Options:opt_flastop:1");
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text2(u"Main menu", u"Opt_ShowFullSlideDuration"))
        ->SetName(u":Main:sav_showfullslideduration:0");
    list->AddGroupCaption(Text(u"GroupNewSlides"));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text2(u"Main menu", u"Opt_keepslideduration"))
        ->SetName(u":Main:sav_keepslideduration:0");
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text2(u"CustomizeSlide", u"Main_Label_ScaleKeypoints"))
        ->SetName(u":Main:sav_slide_scalekeyframes:1");
}

void TKovPreferencesFrame::AddSystemPage(TFrameOptionsList* list)
{
    list->AddGroupCaption(Text(u"GroupDblClick"));
    // The stored value is the position of the entry, so the order of these texts is part of the
    // saved setting; the display combo below works the same way.
    list->AddLine(4)
        ->AddProp(&CreateComboProp, Text(u"CheckSlideProperties") + u"|" + Text(u"CheckSlideStyle") +
                                        u"|" + Text(u"CheckEditor"))
        ->SetName(u":Main:ActionOnSlideDoubleClick:0");
    list->AddGroupCaption(Text(u"GroupDisplay"));
    UnicodeString displays = Text(u"DisplayAsk");
    // Entry 0 asks and entry n is display n, so two monitors give three entries. Without a screen
    // object, or with a count of 0, one display is still offered.
    const int32_t monitors = GetScreen() ? GetScreen()->GetMonitorCount() : 1;
    for (int32_t n = 1; n <= std::max(monitors, 1); ++n)
        displays += u"|" + Text(u"LabelDisplay") + u" " + IntToStr(n);
    list->AddLine(4)->AddProp(&CreateComboProp, displays)->SetName(u":Main:sav_displaynumber:0");
    list->AddGroupCaption(Text(u"GroupEditors"));
    // The buttons stand in the order images, video, audio, while ChangeEditor numbers them images,
    // audio, video. ButtonClicked goes by the name, so the order here is free.
    const std::pair<const char16_t*, const char16_t*> editors[] = {
        {u"Opt_PathToGfxEditor", u"btn_editors_images"},
        {u"Opt_PathToVideoEditor", u"btn_editors_video"},
        {u"Opt_PathToSndEditor", u"btn_editors_audio"}};
    for (const auto& [key, name] : editors)
        list->AddLine(4)->AddProp(&CreateButtonProp, Text2(u"Main menu", key))->SetEditorName(name);
    list->AddGroupCaption(Text(u"GroupGraphics"));
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text(u"CheckAnimationSlideList"))
        ->SetName(u":Main:sav_animationinslidelist:1");
    list->AddGroupCaption(Text(u"GroupColorManagement", u"!Color profiles Management"));
    ColorManagementCheck = list->AddLine(0)->AddProp(
        &CreateCheckBoxProp, Text(u"ColorManEnable", u"!Enable color management (recomended)"));
    ColorManagementCheck->SetName(u":Main:sav_colormanagement_enabled:1");
    ListenTo(ColorManagementCheck);
    ProfileCaptionRow = list->AddLine(0)->AddProp(
        &CreateCaptionProp, Text(u"ColorManSelProfileCaption", u"!Output Display profile"));
    // A missing text shows as the key behind an exclamation mark instead of an empty entry.
    auto item = [](const char16_t* key) {
        return GetTranslation(kPrefs, key, UnicodeString(u"!") + key);
    };
    ColorModeProp = list->AddLine(4)->AddProp(
        &CreateComboProp, item(u"ColorManAuto") + u"|" + item(u"ColorManSRGB") + u" " +
                              Text2(u"Common", u"Recommended", u"(recommended)") + u"|" +
                              item(u"ColorManAdobe") + u"|" + item(u"ColorManCustom"));
    // The values stored for the four entries, in their order: automatic 4, sRGB 0, Adobe 1, custom
    // 3. The default 0 is therefore sRGB, and UpdateColorManagementRows tests for the 3.
    ColorModeProp->SetItems(u"4,0,1,3");
    ColorModeProp->SetName(u":Main:sav_colormanagement_mode:0");
    ListenTo(ColorModeProp);
    // Format 9 keeps its last column near the right edge, which places the Change button there
    // while the edit takes the rest.
    CustomProfileLine = list->AddLine(9);
    CustomProfileEdit = CustomProfileLine->AddProp(&CreateEditProp);
    CustomProfileEdit->SetName(u":Main:sav_colormanagement_profile:");
    ListenTo(CustomProfileEdit);
    ChangeProfileButton =
        CustomProfileLine->AddProp(&CreateButtonProp, GetTranslationOrMark(u"Common", u"BtnChange"))
            ->SetEditorName(u"btn_colorprofile_change");
}

void TKovPreferencesFrame::AddTimelinePage(TFrameOptionsList* list)
{
    TKovProgram* program = GetKovProgram();
    list->AddGroupCaption(Text(u"GroupScrolling2"));
    TOptionsLine* scroll = list->AddLine(6);
    scroll->AddProp(&CreateCaptionProp, Text(u"LabelScrollingStyle"));
    scroll
        ->AddProp(&CreateComboProp, Text2(u"SynchWindow", u"Label16") + u"|" +
                                        Text2(u"SynchWindow", u"Label17") + u"|" +
                                        Text2(u"SynchWindow", u"Label18"))
        ->SetName(u":Options:SynchScroll:1");

    list->AddGroupCaption(Text(u"GroupTimelineColors"));
    TOptionsLine* colors = list->AddLine(7);
    // Joined with bars, as the combo expects: the separator goes in front of all entries but the
    // first.
    UnicodeString elements;
    for (size_t i = 0; i < kColorElementKeys.size(); ++i)
        elements += (i ? u"|" : u"") + Text(kColorElementKeys[i]);
    // This combo and the colour next to it get no setting name. They edit TimelineColors, which
    // ApplySettings writes out itself.
    ColorElementProp = colors->AddProp(&CreateComboProp, elements);
    ListenTo(ColorElementProp);
    ColorProp = colors->AddProp(&CreateColorProp, u"Color_HEX,usealpha");
    ListenTo(ColorProp);
    list->AddLine(2)
        ->AddProp(&CreateButtonProp, Text(u"ButtonToolbarsReset"))
        ->SetEditorName(u"btn_timeline_reset");
    // Must come before ShowElementColor at the end of this method, which shows one of these
    // colours.
    for (size_t i = 0; i < 6; ++i)
        TimelineColors[i] = StrToColor32(program->ReadString(kTimelineColorSpecs[i]));

    list->AddGroupCaption(Text(u"GroupAudioClip"));
    TOptionsLine* view = list->AddLine(6);
    view->AddProp(&CreateCaptionProp, Text(u"LabelWaveformView"));
    // Here 0 is mixed and 1 is compact. The editor page offers the same two texts in the opposite
    // order under another key, so the numbers cannot be exchanged between the two settings.
    view->AddProp(&CreateComboProp, Text2(u"Main menu", u"Opt_Timeline_DisplayMixed") + u"|" +
                                        Text2(u"Main menu", u"Opt_Timeline_DisplayCompact"))
        ->SetName(u":Main:sav_compactwaveform:1");
    TOptionsLine* values = list->AddLine(6);
    values->AddProp(&CreateCaptionProp, Text(u"LabelShowValues"));
    values
        ->AddProp(&CreateComboProp,
                  Text(u"LabelShowValuesDecibel") + u"|" + Text(u"LabelShowValuesPercent"))
        ->SetName(u":Main:sav_timeline_valuesmode2:1");

    list->AddGroupCaption(Text(u"GroupTracks"));
    // Adds one track row: a caption that works as a link, the height from 75 to 400 percent and
    // the percent sign. A click on the link puts the default height back, see HandleEvent. When
    // the caption control is of another type, the link stays null.
    auto trackLine = [&](const char16_t* key, const char16_t* spec, TFrameControl*& link,
                         TOptionsProp*& edit) {
        TOptionsLine* line = list->AddLine(5);
        TOptionsProp* caption = line->AddProp(&CreateCaptionProp, Text(key));
        if (auto* c = dynamic_cast<TFrameCaption*>(caption->CaptionControl)) {
            HyperlinkHelperOf(c)->SetInactive(false);
            c->GetEvents()->Add(fcClick, this);
            link = c;
        }
        edit = line->AddProp(&CreateFloatEditProp, u"min:75;max:400;dec:0;def:100");
        edit->SetName(spec);
        line->AddProp(&CreateCaptionProp, u"%");
    };
    trackLine(u"LabelSlideTrackHeight", u":Main:sav_timeline_trackslideheight2:100",
              SlideTrackHeightLink, SlideTrackHeightProp);
    trackLine(u"LabelAudioTrackHeight", u":Main:sav_timeline_trackaudioheight2:100",
              AudioTrackHeightLink, AudioTrackHeightProp);
    EmptyLine(list);
    TOptionsProp* note = list->AddLine(0)->AddProp(&CreateCaptionProp, Text(u"LabelTrackHeightMsg1"));
    if (auto* c = dynamic_cast<TFrameCaption*>(note->CaptionControl)) {
        TFontParams f;
        // The font is read, changed and set again, so nothing but the colour differs from the
        // other captions.
        c->GetFont(f);
        f.Colors.Color = TFColor{115, 115, 115};  // the quieter note colour
        c->SetFont(f, 0);
    }
    EmptyLine(list);
    list->AddLine(4)
        ->AddProp(&CreateButtonProp, Text(u"LabelWaveformClearCache"))
        ->SetEditorName(u"btn_timeline_clearcache");
    ShowElementColor();
}

void TKovPreferencesFrame::AddToolbarsPage(TFrameOptionsList* list)
{
    TFrameControl* page = list->Parent();
    // Made on the page, beside the options list, with 140 units before scaling left free for the
    // buttons. HandleEvent repeats this width and both must agree.
    ToolbarList = HandToParent(new TGroupCheckListkBox(page, false), u"ToolbarList");
    ToolbarList->SetBoundsRect({0, 0, std::max(0, page->Width() - ScaleX(140)), page->Height()});
    page->GetEvents()->Add(fcResize, this);
    const std::pair<const char16_t*, const char16_t*> buttons[] = {
        {u"ButtonToolbarsUp", u"btn_toolbars_moveup"},
        {u"ButtonToolbarsDown", u"btn_toolbars_movedown"},
        {u"ButtonToolbarsSeparator", u"btn_toolbars_separator"},
        {u"ButtonToolbarsSpacer", u"btn_toolbars_spacer"},
        {u"ButtonToolbarsLoad", u"btn_toolbars_load"},
        {u"ButtonToolbarsSave", u"btn_toolbars_save"},
        {u"ButtonToolbarsReset", u"btn_toolbars_reset"}};
    for (const auto& [key, name] : buttons) {
        const UnicodeString n = name;
        // A gap goes in front of these four, which divides the buttons into moving, inserting,
        // files and reset.
        if (n == u"btn_toolbars_moveup" || n == u"btn_toolbars_separator" ||
            n == u"btn_toolbars_load" || n == u"btn_toolbars_reset")
            EmptyLine(list);
        list->AddLine(1)->AddProp(&CreateButtonProp, Text(key))->SetEditorName(name);
    }
    // Without a tool bar file the list is filled from an empty document.
    auto doc = New<TIniFile>();
    const UnicodeString file = GetKovProgram()->ToolbarFile;
    if (FileExists(file))
        doc->LoadFromFile(file);
    FillToolbarList(doc.Get());
}

void TKovPreferencesFrame::AddEditorPage(TFrameOptionsList* list)
{
    auto check = [list](const UnicodeString& caption, const char16_t* spec) {
        list->AddLine(0)->AddProp(&CreateCheckBoxProp, caption)->SetName(spec);
    };
    // Turns "100,125" into "100%|125%". Captions and stored values come from one string, so they
    // cannot get out of step.
    auto percents = [](const UnicodeString& values) {
        UnicodeString captions;
        size_t start = 0;
        // The test includes the end position, so the last piece, which has no comma behind it, is
        // still added.
        while (start <= values.size()) {
            size_t comma = values.find(u',', start);
            if (comma == UnicodeString::npos)
                comma = values.size();
            captions += (start ? u"|" : u"") + values.substr(start, comma - start) + u"%";
            start = comma + 1;
        }
        return captions;
    };
    list->AddGroupCaption(Text(u"GroupEditor1"));
    check(Text(u"LabelGrid"), u":ObjectEditor:Grid_Enabled:0");
    check(Text(u"LabelSafeTVZone"), u":ObjectEditor:SafeTVZone:0");
    list->AddGroupCaption(Text(u"GroupEditor2"));
    check(Text(u"LabelIgnoreObjects"), u":ObjectEditor:IgnoreNonSelected:0");
    check(Text(u"LabelHideSel"), u":ObjectEditor:HideSelctionOnDraging:1");
    list->AddGroupCaption(Text(u"GroupEditorKF"));
    check(GetTranslation(u"Objects", u"OptGlobalKFTime", u"Show Global Times of Key Frames"),
          u":ObjectEditor:GlobalKFTime:1");
    TOptionsLine* kf = list->AddLine(7);
    kf->AddProp(&CreateCaptionProp, GetTranslation(u"Objects", u"Mnu_KF_Size", u"Key Frame Size"));
    const UnicodeString kfValues = u"100,125,150,175,200,250,300";
    kf->AddProp(&CreateComboProp, percents(kfValues))
        ->SetItems(kfValues)
        ->SetName(u":ObjectEditor:KFScale:100");
    list->AddGroupCaption(Text2(u"Objects", u"CloseWindowGroup"));
    list->AddLine(4)
        ->AddProp(&CreateComboProp, Text2(u"Objects", u"CloseWindowAsk") + u"|" +
                                        Text2(u"Objects", u"CloseWindowBtnClose") + u"|" +
                                        Text2(u"Objects", u"CloseWindowBtnExit"))
        ->SetName(u":ObjectEditor:CloseWindowMode:0");
    list->AddGroupCaption(Text2(u"Objects", u"CloseBtnPos"));
    list->AddLine(4)
        ->AddProp(&CreateComboProp,
                  Text2(u"Common", u"posTop") + u"|" + Text2(u"Common", u"posTop-Right"))
        ->SetName(u":ObjectEditor:CloseButtonToRight:1");
    list->AddGroupCaption(Text(u"GroupEditorAudio"));
    check(Text2(u"Objects", u"M_LabelWaveform"), u":ObjectEditor:ShowWaveforms:0");
    TOptionsLine* scale = list->AddLine(7);
    scale->AddProp(&CreateCaptionProp, Text(u"LabelAudioTrackHeight"));
    const UnicodeString waveValues = u"100,125,150,175,200,250,300,400";
    scale->AddProp(&CreateComboProp, percents(waveValues))
        ->SetItems(waveValues)
        ->SetName(u":ObjectEditor:WaveformScale:100");
    // Compact is 0 and mixed is 1 here, the reverse of the timeline page.
    TOptionsLine* view = list->AddLine(6);
    view->AddProp(&CreateCaptionProp, Text(u"LabelWaveformView"));
    view->AddProp(&CreateComboProp, Text2(u"Main menu", u"Opt_Timeline_DisplayCompact") + u"|" +
                                        Text2(u"Main menu", u"Opt_Timeline_DisplayMixed"))
        ->SetName(u":ObjectEditor:WaveformFullView:0");
}

void TKovPreferencesFrame::AddTemplatesPage(TFrameOptionsList* list)
{
    TKovProgram* program = GetKovProgram();
    DefaultProjectText = Text(u"LabelDefProject", u"Default project");
    NewProjectText = Text(u"LabelNewProject", u"new projects");
    // A working copy: the buttons of this page change it, and the program's setting is written in
    // ApplySettings, so Cancel keeps the old choice.
    DefaultTemplate = program->Settings.DefaultTemplate;
    list->AddGroupCaption(Text(u"GroupTemplates"));
    // The X button is the fourth prop of format 8 and so stands in its last column, which
    // ListResized moves along with the right edge; the spacer fills the column before it.
    TOptionsLine* buttons = list->AddLine(8);
    buttons->AddProp(&CreateButtonProp, Text2(u"CustTemplates", u"ButtonEdit"))
        ->SetEditorName(u"btn_templates_cust");
    buttons->AddProp(&CreateButtonProp, Text2(u"CustTemplates", u"ButtonUseByDefault"))
        ->SetEditorName(u"btn_templates_def");
    buttons->AddProp(&CreateSpacerProp);
    buttons->AddProp(&CreateButtonProp, u"X")->SetEditorName(u"btn_templates_del");
    TemplateCombo = list->AddLine(0)->AddProp(&CreateComboProp);
    ListenTo(TemplateCombo);
    list->AddLine(0)->AddProp(&CreateCaptionProp, Text2(u"CustTemplates", u"Label1"));
    TOptionsLine* folder = list->AddLine(9);
    // The folder edits have no setting name. Their text is compared with the current folders on
    // Ok, when the contents may have to be moved.
    TemplatesFolderEdit = folder->AddProp(&CreateEditProp, {}, program->TemplatesFolder);
    folder->AddProp(&CreateButtonProp, GetTranslationOrMark(u"Common", u"BtnChange"))
        ->SetEditorName(u"btn_template_change");
    list->AddGroupCaption(Text(u"GroupSlideStylesAndTransitions"));
    list->AddLine(0)->AddProp(&CreateCaptionProp, Text(u"LabelFolderStylesAndTransitions"));
    TOptionsLine* styles = list->AddLine(9);
    StylesFolderEdit = styles->AddProp(&CreateEditProp, {}, program->UserStylesFolder);
    styles->AddProp(&CreateButtonProp, GetTranslationOrMark(u"Common", u"BtnChange"))
        ->SetEditorName(u"btn_stylesandtransitions_change");
    EmptyLine(list);
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, Text(u"LabelSeachInStyles"))
        ->SetName(u":Main:SearchInStyles:1");
    // The order is fixed: the items are made from the names, and the index is set once the items
    // exist.
    FillTemplateNames();
    BuildTemplateItems();
    SetTemplateIndex(0);
    UpdateTemplateButtons();
}

// The page is remembered however the dialog was closed. The tab panel is tested because the frame
// can be disposed of before Setup has run, and -1 for no tab is stored as 0.
void TKovPreferencesFrame::Dispose()
{
    if (TabPanel)
        GetKovProgram()->SettingsPage = uint8_t(std::max(0, ActivePage()));
    // The hooks are dropped before the base class takes the frame apart, so whatever they captured
    // is released first.
    CustomizeTemplateHook = nullptr;
    ToolbarsChangedHook = nullptr;
    TFrameDialogForm::Dispose();
}

// --- pages and buttons -------------------------------------------------------------------------

int32_t TKovPreferencesFrame::ActivePage() const
{
    TFrameTabList* tabs = TabPanel ? TabPanel->GetTabList() : nullptr;
    TFrameTab* tab = tabs ? tabs->GetActiveTab() : nullptr;
    // Takes off the divider at position 0; without an active tab the result is -1.
    return tab ? tabs->IndexOf(tab) - 1 : -1;
}

void TKovPreferencesFrame::ActivatePage(int32_t page)
{
    TFrameTabList* tabs = TabPanel->GetTabList();
    if (TFrameTab* tab = tabs->GetTab(page + 1))
        tabs->SetActiveControl(tab);
    // The focus goes to the page's list, and a number outside the pages is not used as an index.
    if (page >= 0 && page < ppPageCount)
        PageLists[size_t(page)]->SetFocus();
}

// Searches the pages in order and returns the first control with the name, or null.
TFrameControl* TKovPreferencesFrame::FindEditor(const UnicodeString& name) const
{
    for (TFrameOptionsList* list : PageLists)
        if (TFrameControl* c = list ? list->FindControl(name) : nullptr)
            return c;
    return nullptr;
}

// Runs a button by name without a mouse event. As with a real click, nothing happens when the
// button is disabled or does not exist.
void TKovPreferencesFrame::ClickButton(const UnicodeString& name)
{
    if (TFrameControl* c = FindEditor(name); c && c->IsEnabled())
        ButtonClicked(name);
}

void TKovPreferencesFrame::ListResized(TFrameOptionsList* list)
{
    if (!list)
        return;
    const int32_t w = list->GetClientSize().Width;
    // In a list 400 wide at scale 1 the last column of format 9 goes to 320 and that of format 8
    // to 360. The rows are then laid out again, since moving a column alone places nothing.
    if (TOptionsLineFormat* f9 = list->GetFormat(9); f9->Count() > 0)
        f9->Positions.back() = w - ScaleX(80);
    if (TOptionsLineFormat* f8 = list->GetFormat(8); f8->Count() > 0)
        f8->Positions.back() = w - ScaleX(40);
    list->Realign(0);
    if (list == PageLists[ppSystem])
        PlaceProfileTint();  // the edit may have grown with the line
}

void TKovPreferencesFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    switch (code) {
    case fcChange:
        if (FFilling)
            return;
        // The order of these tests does not matter, as the senders are different controls. Changes
        // of other props need no work here; SaveOptions collects them on Ok.
        if (ColorElementProp && (sender == ColorElementProp || sender == ColorElementProp->Editor))
            ShowElementColor();
        else if (ColorProp && sender == ColorProp->Editor)
            StoreElementColor();
        else if (TemplateCombo && (sender == TemplateCombo || sender == TemplateCombo->Editor))
            UpdateTemplateButtons();
        else if ((ColorManagementCheck && sender == ColorManagementCheck->Editor) ||
                 (ColorModeProp && (sender == ColorModeProp || sender == ColorModeProp->Editor)))
            UpdateColorManagementRows();
        else if (CustomProfileEdit && sender == CustomProfileEdit->Editor)
            ValidateColorProfile();
        return;
    case fcResize:
        // The cases below are tested one after another without a return between them. The list of
        // bars takes the page except for the right 140 units, which go to the buttons.
        if (ToolbarList && sender == ToolbarList->Parent()) {
            TFrameControl* page = ToolbarList->Parent();
            ToolbarList->SetBoundsRect(
                {0, 0, std::max(0, page->Width() - ScaleX(140)), page->Height()});
            if (TFrameOptionsList* list = PageLists[ppToolbars])
                list->SetBoundsRect({std::max(0, page->Width() - ScaleX(140)), 0, page->Width(),
                                     page->Height()});
        }
        if (TabPanel && sender == GetClientPanel())
            TabPanel->SetBoundsRect({0, 0, GetClientPanel()->Width(), GetClientPanel()->Height()});
        for (TFrameOptionsList* list : PageLists)
            if (list && (sender == list || sender == list->Panel))
                ListResized(list);
        return;
    case fcClick:
        if (sender == SlideTrackHeightLink && SlideTrackHeightProp) {
            // The default is taken from the key spec, so the link and the loading of a missing
            // setting share one source.
            SlideTrackHeightProp->SetText(UTF8ToUnicode(GetKeySpecDefault(
                u":Main:sav_timeline_trackslideheight2:100")));
            return;
        }
        if (sender == AudioTrackHeightLink && AudioTrackHeightProp) {
            AudioTrackHeightProp->SetText(UTF8ToUnicode(GetKeySpecDefault(
                u":Main:sav_timeline_trackaudioheight2:100")));
            return;
        }
        if (sender == OkButton) {
            // The settings are written before ModalOk is set, so they are already stored when the
            // dialog reports success.
            ApplySettings();
            ModalOk = true;
            return;
        }
        if (sender == CancelButton) {
            ModalOk = false;
            return;
        }
        // What is left are the page buttons, told apart by name; a name that ButtonClicked does
        // not know has no effect.
        if (auto* control = dynamic_cast<TFrameControl*>(sender); control &&
                                                                 !control->GetName().empty())
            ButtonClicked(control->GetName());
        return;
    default:
        return;
    }
}

// Links the names given on the pages with their actions. A renamed button must be renamed here as
// well, since an unknown name passes without a message.
void TKovPreferencesFrame::ButtonClicked(const UnicodeString& name)
{
    if (name == u"btn_editors_images")
        ChangeEditor(0);
    else if (name == u"btn_editors_audio")
        ChangeEditor(1);
    else if (name == u"btn_editors_video")
        ChangeEditor(2);
    else if (name == u"btn_colorprofile_change") {
        // The picker starts in the folder of the profile now entered. The new path is checked at
        // once, so the tint is right without another event.
        const UnicodeString start = ExtractFilePath(CustomProfileEdit->GetText(), false);
        const UnicodeString file = Choose(2, start);
        if (!file.empty() && FileExists(file)) {
            CustomProfileEdit->SetText(file);
            ValidateColorProfile();
        }
    } else if (name == u"btn_timeline_reset")
        ResetTimelineColors();
    else if (name == u"btn_timeline_clearcache") {
        // Notes the wish and blocks the button; ApplySettings passes it on. After Cancel the cache
        // is left alone.
        ClearWaveCacheRequested = true;
        if (TFrameControl* b = PageLists[ppTimeline]->FindControl(name))
            b->SetEnabled(false);
    } else if (name == u"btn_toolbars_moveup")
        MoveToolbarEntry(true);
    else if (name == u"btn_toolbars_movedown")
        MoveToolbarEntry(false);
    else if (name == u"btn_toolbars_separator")
        InsertToolbarFiller(u"separator");
    else if (name == u"btn_toolbars_spacer")
        InsertToolbarFiller(u"spacer");
    else if (name == u"btn_toolbars_load") {
        TKovProgram* program = GetKovProgram();
        const UnicodeString folder = program->Settings.SavedToolbarsPath;
        // A remembered folder that is gone is not offered as the starting place.
        const UnicodeString file = Choose(0, DirectoryExists(folder) ? folder : UnicodeString());
        if (file.empty() || !FileExists(file))
            return;
        // The folder is remembered right away and stays so even if the dialog is cancelled later.
        program->Settings.SavedToolbarsPath = ExtractFilePath(file, false);
        LoadToolbarProfile(file);
    } else if (name == u"btn_toolbars_save") {
        TKovProgram* program = GetKovProgram();
        const UnicodeString folder = program->Settings.SavedToolbarsPath;
        const UnicodeString file = Choose(1, DirectoryExists(folder) ? folder : UnicodeString());
        if (file.empty())
            return;
        program->Settings.SavedToolbarsPath = ExtractFilePath(file, false);
        SaveToolbarFile(file);
    } else if (name == u"btn_toolbars_reset")
        ResetToolbars();
    else if (name == u"btn_templates_cust")
        EditTemplate();
    else if (name == u"btn_templates_def")
        UseTemplateByDefault();
    else if (name == u"btn_templates_del")
        DeleteTemplate();
    else if (name == u"btn_template_change")
        ChangeFolder(TemplatesFolderEdit);
    else if (name == u"btn_stylesandtransitions_change")
        ChangeFolder(StylesFolderEdit);
}

// One entry for all path questions: 0 opens a tool bar profile, 1 saves one, 2 picks a colour
// profile, 3 a folder, 4 an application. The ChoosePath hook, when set, answers in place of the
// dialogs. An empty text means cancelled.
UnicodeString TKovPreferencesFrame::Choose(int32_t kind, const UnicodeString& start)
{
    if (ChoosePath)
        return ChoosePath(kind, start);
    // The two references keep the dialog alive while d, a plain pointer, is used for what both
    // kinds have in common.
    TRef<TOpenDialog> open;
    TRef<TSaveDialog> save;
    TSaveDialog* d = nullptr;
    if (kind == 1) {
        save = New<TSaveDialog>(FormServices);
        d = save.Get();
        d->Options |= ofOverwritePrompt;
        d->DefaultExt = u"kovbar";
        d->FileName = Text(u"LabelToolbarMyProfileName", u"My profile");
    } else {
        open = New<TOpenDialog>(FormServices);
        // Folder mode is for kind 3, which gets no filter below.
        open->FolderMode = kind == 3;
        d = open.Get();
    }
    d->InitialDir = start;
    if (kind == 0 || kind == 1)
        d->Filter = Text(u"FilterToolbarsProfile", u"Tool bar profiles") + u" (*.kovbar)|*.kovbar";
    else if (kind == 2) {
        const TDialogFilterKind kinds[] = {dfColorProfiles};
        d->Filter = BuildDialogFilter(kinds);
    } else if (kind == 4) {
        const TDialogFilterKind kinds[] = {dfApplications};
        d->Filter = BuildDialogFilter(kinds);
    }
    return d->Execute() ? d->FileName : UnicodeString();
}

// The two tables run in parallel: 0 is pictures, 1 sound, 2 video. A kind outside 0 to 2 would
// read past them, so new callers must keep to these numbers.
void TKovPreferencesFrame::ChangeEditor(int32_t kind)
{
    static const char16_t* const kPaths[] = {u":Main:GfxEditorPath2:", u":Main:SndEditorPath2:",
                                              u":Main:VideoEditorPath:"};
    static const char16_t* const kFirst[] = {u":Main:GfxEditorFirst:1", u":Main:SndEditorFirst:1",
                                              u":Main:VideoEditorFirst:1"};
    TKovProgram* program = GetKovProgram();
    const UnicodeString path = program->ReadString(kPaths[kind]);
    const UnicodeString chosen = Choose(4, ExtractFilePath(path, false));
    if (chosen.empty())
        return;
    // Written at once: Cancel does not take an editor back.
    program->WriteString(kPaths[kind], chosen);
    program->WriteString(kFirst[kind], u"0");
}

void TKovPreferencesFrame::ChangeFolder(TOptionsProp* edit)
{
    // Changes the edit and nothing on the disk; the contents are moved in ApplySettings. The
    // picked folder gets a trailing separator, and one that does not exist is ignored.
    const UnicodeString current = edit->GetText();
    const UnicodeString folder = Choose(3, DirectoryExists(current) ? current : UnicodeString());
    if (!folder.empty() && DirectoryExists(folder))
        edit->SetText(IncludeTrailingBackslash(folder));
}

// --- Ok ----------------------------------------------------------------------------------------

void TKovPreferencesFrame::ApplySettings()
{
    // The options are saved first, because the appearance is read back from the program further
    // down. The template choice and the two folders follow, as they are not part of the options
    // store.
    TKovProgram* program = GetKovProgram();
    for (TFrameOptionsList* list : PageLists)
        static_cast<TOptionsStore*>(program)->SaveOptions(*list);
    for (size_t i = 0; i < 6; ++i)
        program->WriteString(kTimelineColorSpecs[i], TimelineColorText(TimelineColors[i]));
    // The whole arrangement is written here, including changes that ToolbarsChanged has shown so
    // far in a preview.
    SaveToolbarFile(program->ToolbarFile);
    program->Settings.DefaultTemplate = DefaultTemplate;
    ApplyTemplatesFolder();
    ApplyStylesFolder();
    // A restart when the chosen appearance is not the one the window shows now.
    const bool dark = program->ReadString(u":Options:Appearance:0") != u"1";
    // The flag is set and not cleared here. The wave cache counts too, since it is emptied when
    // the program ends.
    if (dark != program->DarkAppearance || ClearWaveCacheRequested)
        RestartRequired = true;
    if (ClearWaveCacheRequested)
        program->ClearWaveCacheAtExit = true;
}

// --- timeline colours --------------------------------------------------------------------------

void TKovPreferencesFrame::ShowElementColor()
{
    // No element combo or an entry outside the six leaves the colour field as it is.
    const int32_t i = ColorElementProp ? ColorElementProp->GetInt() : -1;
    if (i < 0 || i >= 6 || !ColorProp)
        return;
    TByteString text = ColorToText(TimelineColors[size_t(i)], 1, true);
    // The old value is put back rather than false, because this can run while Setup is filling.
    // Without the flag the new text would return through HandleEvent and be stored as if the user
    // had typed it.
    const bool filling = FFilling;
    FFilling = true;
    ColorProp->SetText(text.ToUnicode());
    FFilling = filling;
}

void TKovPreferencesFrame::StoreElementColor()
{
    const int32_t i = ColorElementProp ? ColorElementProp->GetInt() : -1;
    if (i < 0 || i >= 6 || !ColorProp)
        return;
    // Held in the frame until ApplySettings; choosing another element first does not lose it.
    TimelineColors[size_t(i)] = StrToColor32(ColorProp->GetText());
}

void TKovPreferencesFrame::ResetTimelineColors()
{
    // The defaults come from the key specs. The settings themselves stay as they are until Ok, and
    // the colour field is refreshed for the element shown.
    for (size_t i = 0; i < 6; ++i) {
        TByteString def;
        def.SetUnicode(GetKeySpecDefaultText(kTimelineColorSpecs[i]));
        TimelineColors[i] = TextToColor32(def);
    }
    ShowElementColor();
}

// --- colour management rows --------------------------------------------------------------------

void TKovPreferencesFrame::UpdateColorManagementRows()
{
    // Runs after the filling and after a change of the check box or the mode. Switching colour
    // management off disables the mode and its caption, while the profile line depends on the mode
    // alone.
    if (!ColorManagementCheck || !ColorModeProp)
        return;
    const bool enabled = ColorManagementCheck->GetText() == u"1";
    if (ColorModeProp->Editor)
        ColorModeProp->Editor->SetEnabled(enabled);
    if (ProfileCaptionRow && ProfileCaptionRow->Editor)
        ProfileCaptionRow->Editor->SetEnabled(enabled);
    TFrameOptionsList* list = PageLists[ppSystem];
    if (CustomProfileLine && list) {
        // Mode 3 is the custom profile, the one entry that needs a file.
        list->SetLinesVisible(CustomProfileLine->Index, CustomProfileLine->Index,
                              ColorModeProp->GetText() == u"3");
        list->Realign(0);
    }
    // Comes last because the check skips a hidden profile line.
    ValidateColorProfile();
}

void TKovPreferencesFrame::ValidateColorProfile()
{
    // A hidden line is not checked, so its tint keeps the last state until the line is shown
    // again.
    if (!CustomProfileLine || !CustomProfileLine->GetVisible() || !CustomProfileEdit)
        return;
    TFrameControl* edit = CustomProfileEdit->Editor;
    // The profile is opened for the test: the text passes when a profile for the custom mode can
    // be made from it.
    const bool opens = bool(ColorProfileForMode(3, CustomProfileEdit->GetText()));
    if (opens) {
        // Colour 0 switches the tint off, and ProfileTinted reads it the same way. The panel is
        // kept for the next profile that fails.
        if (ProfileTint)
            ProfileTint->SetColor(0);
        return;
    }
    if (!ProfileTint && edit) {
        // Below the edit's own children, so the text stays on top of the tint.
        auto* panel = new TFramePanel(edit->Frame()->InsertChild(0));
        Free(panel);  // the edit holds it
        ProfileTint = panel;
    }
    PlaceProfileTint();
    if (ProfileTint && edit) {
        // RGB(255,248,190) laid over the edit's own face, so its text stays readable in the
        // dark set as in the light one.
        ProfileTint->SetColor(IsDarkFace() ? 0x50FFF8BE : 0xFFFFF8BE);
    }
}

void TKovPreferencesFrame::PlaceProfileTint()
{
    TFrameControl* edit = CustomProfileEdit ? CustomProfileEdit->Editor : nullptr;
    // One unit inside the edit on all sides, so its border stays free. The lower bound of 1 keeps
    // the rectangle from turning over when the edit has no size yet.
    if (ProfileTint && edit)
        ProfileTint->SetBoundsRect(
            {1, 1, std::max(1, edit->Width() - 1), std::max(1, edit->Height() - 1)});
}

// Without styles the face counts as light, which gives the opaque tint.
bool TKovPreferencesFrame::IsDarkFace()
{
    const TControlStyles* styles = GetStyles();
    return styles && styles->IsDark();
}

bool TKovPreferencesFrame::ProfileTinted() const
{
    return ProfileTint && ProfileTint->GetColor() != 0;
}

// --- tool bars ---------------------------------------------------------------------------------

void TKovPreferencesFrame::FillToolbarList(TIniFile* doc)
{
    if (!ToolbarList)
        return;
    // Clearing and adding rows would report changes, so the handler is taken off and set again at
    // the end, when FPreviewed describes the new rows.
    ToolbarList->OnChange = nullptr;
    ToolbarList->Clear();
    const std::vector<TToolbarProfileEntry> entries = ReadToolbarProfile(doc);
    for (int32_t area = 0; area < kToolbarAreaCount; ++area) {
        const UnicodeString section = kToolbarAreas[size_t(area)];
        const int32_t group = ToolbarAreaGroup(area);
        const UnicodeString areaName = group == 1 ? UnicodeString(u"statusbar") : section;
        // A header is added for each area even if it has no entries. ToolbarEntries finds the area
        // by counting headers, so leaving one out would shift all that follow.
        TCheckListItem* header = ToolbarList->AddHeader(
            GetLangText(kPrefs, u"LabelToolbar_" + areaName, areaName));
        // The header carries the group of its rows; MoveToolbarEntry looks at it to let the second
        // row move up to the first place.
        header->Group = group;
        for (const TToolbarProfileEntry& e : entries) {
            if (e.Area != area)
                continue;
            TCheckListItem* row = nullptr;
            // Separators and spacers become rows without a check box, as they can be moved but not
            // switched off.
            if (IsToolbarFiller(e.Name))
                row = ToolbarList->AddButtonRow(GetLangText(kPrefs, u"LabelToolbar_kovbar" + e.Name, e.Name));
            else
                row = ToolbarList->AddCheck(GetLangText(kPrefs, u"LabelToolbar_kovbar" + e.Name, e.Name),
                                            e.Shown);
            row->Group = group;
            // The name is what ToolbarEntries reads back; the caption is a translation and takes
            // no part in saving.
            row->SetName(e.Name);
        }
    }
    ToolbarList->ListBox->List->InsertDivider(ToolbarList->ListBox->List->GetCount(), ScaleX(12));
    FPreviewed = ToolbarEntries();
    ToolbarList->OnChange = [this](TGroupCheckListkBox*, int32_t, void*) { ToolbarListChanged(); };
}

void TKovPreferencesFrame::ToolbarListChanged()
{
    // The list reports focus moves as changes too: only a new arrangement is previewed.
    if (!FFilling && ToolbarEntries() != FPreviewed)
        ToolbarsChanged();
}

// Fills the list without a preview. A file that does not exist leaves an empty document.
void TKovPreferencesFrame::LoadToolbarFile(const UnicodeString& path)
{
    auto doc = New<TIniFile>();
    if (FileExists(path))
        doc->LoadFromFile(path);
    FillToolbarList(doc.Get());
}

std::vector<TToolbarProfileEntry> TKovPreferencesFrame::ToolbarEntries()
{
    std::vector<TToolbarProfileEntry> entries;
    if (!ToolbarList)
        return entries;
    // The area starts at -1 and goes up with each header. For header, A, B, header, C the entries
    // A and B belong to area 0 and C to area 1.
    int32_t area = -1;
    for (int32_t i = 0; i < ToolbarList->GetRowCount(); ++i) {
        TCheckListItem* row = ToolbarList->GetRow(i);
        if (!row)
            continue;
        if (row->GetKind() == ckHeader) {
            ++area;
            continue;
        }
        if (area < 0 || area >= kToolbarAreaCount)
            continue;
        // Rows of other kinds, such as the divider at the end, are not entries.
        if (row->GetKind() == ckCheck || row->GetKind() == ckButton)
            entries.push_back({row->GetName(), row->IsChecked(), area});
    }
    return entries;
}

void TKovPreferencesFrame::WriteToolbarDocument(TIniFile* doc)
{
    WriteToolbarProfile(doc, ToolbarEntries());
}

// The file is loaded before it is written, so what it holds besides these entries is carried over.
// An empty path saves nothing.
void TKovPreferencesFrame::SaveToolbarFile(const UnicodeString& path)
{
    if (path.empty())
        return;
    auto doc = New<TIniFile>();
    if (FileExists(path))
        doc->LoadFromFile(path);
    WriteToolbarDocument(doc.Get());
    doc->SaveToFile(path);
}

void TKovPreferencesFrame::ToolbarsChanged()
{
    // Without a hook there is no preview, and ToolbarsApplied keeps its value.
    if (!ToolbarsChangedHook)
        return;
    ToolbarsApplied = true;
    // Set before the hook runs, so focus moves after this do not bring the same arrangement again.
    FPreviewed = ToolbarEntries();
    // The saved arrangement with the four areas of the list: the window's other bars stay.
    auto doc = New<TIniFile>();
    if (const UnicodeString file = GetKovProgram()->ToolbarFile; FileExists(file))
        doc->LoadFromFile(file);
    WriteToolbarDocument(doc.Get());
    // The document exists in memory; the tool bar file changes on Ok.
    ToolbarsChangedHook(this, doc.Get());
}

// Moves the focused row by one place and previews the result. Headers stay where they are, and
// false means nothing was moved.
bool TKovPreferencesFrame::MoveToolbarEntry(bool up)
{
    if (!ToolbarList)
        return false;
    const int32_t i = ToolbarList->GetFocusedIndex();
    TCheckListItem* row = ToolbarList->GetRow(i);
    if (!row || row->GetKind() == ckHeader)
        return false;
    const int32_t target = up ? i - 1 : i + 1;
    // Going up, the row two places above is asked: if the row just above is the header, that one
    // belongs to the area before. When its group differs the move is refused; areas with the same
    // group let the row cross the header. Going down, the next row tells enough.
    const int32_t probe = up ? i - 2 : i + 1;
    // Row 0 is a header, so a row at 1 has no place above it.
    if ((up && i < 2) || ToolbarList->GetRowGroup(probe) != ToolbarList->GetRowGroup(i))
        return false;
    row->SetIndex(target);
    ToolbarListChanged();
    return true;
}

void TKovPreferencesFrame::InsertToolbarFiller(const UnicodeString& name)
{
    if (!ToolbarList)
        return;
    // Never 0, which keeps the first header in front of all entries. With the focus on row 3 the
    // new row becomes row 3 and the old one moves down.
    const int32_t at = std::max(1, ToolbarList->GetFocusedIndex());
    // The new row joins the group of the row at its place, or of the last row when it goes to the
    // end.
    const int32_t group = std::max(0, ToolbarList->GetRowGroup(at < ToolbarList->GetRowCount() ? at : at - 1));
    TFrameList* list = ToolbarList->ListBox->List;
    list->BeginUpdate();
    TCheckListItem* row = ToolbarList->InsertRow(
        at, ckButton, GetLangText(kPrefs, u"LabelToolbar_kovbar" + name, name));
    if (row) {
        row->Group = group;
        row->SetName(name);
    }
    list->EndUpdate();
    // Focused after the update has ended, so pressing a move button next acts on the new row.
    if (row)
        row->SetFocus();
    ToolbarListChanged();
}

bool TKovPreferencesFrame::LoadToolbarProfile(const UnicodeString& path)
{
    if (!FileExists(path))
        return false;
    auto profile = New<TIniFile>();
    try {
        profile->LoadFromFile(path);
    } catch (const std::exception&) {
        // A file that cannot be read counts as an empty profile, so the merge works from the
        // default entries alone and not from half of a broken file.
        profile->Clear();
    }
    auto defaults = New<TIniFile>();
    if (FileExists(GetKovProgram()->ToolbarDefaultFile))
        defaults->LoadFromFile(GetKovProgram()->ToolbarDefaultFile);
    auto merged = New<TIniFile>();
    // The profile is merged with the defaults and goes through a document, because FillToolbarList
    // takes one.
    WriteToolbarProfile(merged.Get(), MergeToolbarProfile(ReadToolbarProfile(profile.Get()),
                                                          ReadToolbarProfile(defaults.Get())));
    FillToolbarList(merged.Get());
    // Called directly: filling has already made the new rows the previewed state, so
    // ToolbarListChanged would see no difference and show nothing. ResetToolbars does the same for
    // this reason.
    ToolbarsChanged();
    return true;
}

void TKovPreferencesFrame::ResetToolbars()
{
    LoadToolbarFile(GetKovProgram()->ToolbarDefaultFile);
    ToolbarsChanged();
}

// --- templates ---------------------------------------------------------------------------------

void TKovPreferencesFrame::FillTemplateNames()
{
    // Entry 0 is the default project and not a template, so the template functions treat index 0
    // apart; the listed templates start at 1.
    TemplateNames.clear();
    ListProjectTemplates(TemplateNames, GetKovProgram()->TemplatesFolder);
    TemplateNames.insert(TemplateNames.begin(), DefaultProjectText);
}

void TKovPreferencesFrame::BuildTemplateItems()
{
    UnicodeString items;
    for (size_t i = 0; i < TemplateNames.size(); ++i) {
        UnicodeString item = TemplateNames[i];
        // An empty DefaultTemplate marks entry 0. With the template Family chosen and the default
        // texts, the items read "Default project|Family - new projects". Entry 0 is never matched
        // by its text, so a template name cannot mark it.
        const bool chosen = DefaultTemplate.empty() ? i == 0 : (i > 0 && item == DefaultTemplate);
        if (chosen)
            item += u" - " + NewProjectText;
        items += (i ? u"|" : u"") + item;
    }
    // The items are replaced here, and the callers set the index again afterwards.
    if (TemplateCombo)
        TemplateCombo->SetSetup(items);
}

// Text that is no number gives -1, which the callers treat as no choice.
int32_t TKovPreferencesFrame::TemplateIndex()
{
    return TemplateCombo ? ParseIntDef(TemplateCombo->GetText(), -1) : -1;
}

void TKovPreferencesFrame::SetTemplateIndex(int32_t i)
{
    if (TemplateCombo)
        TemplateCombo->SetText(IntToStr(i));
    UpdateTemplateButtons();
}

void TKovPreferencesFrame::UpdateTemplateButtons()
{
    const int32_t i = TemplateIndex(), n = int32_t(TemplateNames.size());
    // An empty or unreadable choice switches all three buttons off. Delete also needs an entry
    // above 0, because the default project cannot be removed.
    const bool valid = n > 0 && i >= 0 && i <= n - 1;
    auto enable = [this](const char16_t* name, bool on) {
        if (TFrameControl* c = PageLists[ppTemplates]->FindControl(name))
            c->SetEnabled(on);
    };
    enable(u"btn_templates_cust", valid);
    enable(u"btn_templates_def", valid);
    enable(u"btn_templates_del", valid && i != 0 && n > 1);
}

void TKovPreferencesFrame::UseTemplateByDefault()
{
    const int32_t i = TemplateIndex(), n = int32_t(TemplateNames.size());
    if (i < 0 || i > n - 1)
        return;
    if (i > 0) {
        // A template without a project file is not accepted, and the previous default stays.
        if (!GetTemplateProjectFile(TemplateNames[size_t(i)]).empty())
            DefaultTemplate = TemplateNames[size_t(i)];
    } else {
        // The empty name stands for the default project, the same form that BuildTemplateItems
        // tests.
        DefaultTemplate.clear();
    }
    // The mark in the item texts moves with the choice, so they are made again and the selection
    // is restored.
    BuildTemplateItems();
    SetTemplateIndex(i);
    UpdateTemplateButtons();
}

void TKovPreferencesFrame::DeleteTemplate()
{
    bool yes = false;
    if (ConfirmDelete) {
        yes = ConfirmDelete();
    } else {
        TIconRef icon;
        GetMessageIcon(icon, 3);
        yes = ShowMessageBox(FormServices,
                             GetLangText(u"CustTemplates", u"MsgDelete", u"Delete the template?"),
                             GetKovProgram()->ProductTitle,
                             {GetLangText(u"Common", u"BtnDelete", u"Delete"),
                              GetLangText(u"Common", u"BtnCancel", u"Cancel")},
                             icon, 0, 1) != 1;
    }
    if (!yes)
        return;
    int32_t i = TemplateIndex();
    const int32_t n = int32_t(TemplateNames.size());
    // Entry 0 is refused here as well, whatever the state of the button.
    if (n <= 0 || i <= 0 || i > n - 1)
        return;
    // Just noted: the folder is deleted in ApplyTemplatesFolder, so Cancel keeps the template.
    DeletedTemplates.push_back(TemplateNames[size_t(i)]);
    TemplateNames.erase(TemplateNames.begin() + i);
    // The next entry takes over the index. After the last of three is deleted, index 2 no longer
    // exists and 1 is chosen.
    if (i > int32_t(TemplateNames.size()) - 1)
        i = int32_t(TemplateNames.size()) - 1;
    BuildTemplateItems();
    SetTemplateIndex(i);
    UpdateTemplateButtons();
}

void TKovPreferencesFrame::EditTemplate()
{
    const int32_t i = TemplateIndex(), n = int32_t(TemplateNames.size());
    if (n <= 0 || i < 0 || i > n - 1)
        return;
    TKovProgram* program = GetKovProgram();
    // The default project has its own file and needs no message on failure, because
    // CustomizeTemplate then starts from default values.
    if (i == 0) {
        CustomizeTemplate(program->DefaultProjectFile, false);
        return;
    }
    const UnicodeString& name = TemplateNames[size_t(i)];
    // A template is a folder with the ending .kovtpl that holds a project of the same name: Family
    // gives Family.kovtpl/Family.kov.
    const UnicodeString path = IncludeTrailingBackslash(program->TemplatesFolder) + name +
                               u".kovtpl/" + name + u".kov";
    if (!CustomizeTemplate(path, true)) {
        TIconRef icon;
        GetMessageIcon(icon, 4);
        if (!ConfirmDelete)  // scripted runs see no boxes
            ShowMessageBox(FormServices,
                           GetLangText(u"Messages", u"UnknownKovFormat", u"Unknown project format"),
                           program->ProductTitle, {GetLangText(u"Common", u"BtnOK", u"OK")}, icon,
                           0, 0);
    }
}

// Loads the project, hands it to the hook and saves it when the hook asks for that. False means a
// template that could not be loaded; the default project never ends that way, as it falls back on
// default values.
bool TKovPreferencesFrame::CustomizeTemplate(const UnicodeString& path, bool isCustom)
{
    TKovProgram* program = GetKovProgram();
    TRef<TKovProject> project = New<TKovProject>();
    bool loaded = false;
    if (FileExists(path)) {
        try {
            bool isNewer = false, converted = false;
            TRef<TIniFile> doc = OpenProjectFile(path, UnicodeString(),
                                                 program->Version + program->Release, false,
                                                 isNewer, converted, false);
            loaded = doc && LoadProjectIni(doc.Get(), project.Get());
        } catch (const std::exception&) {
            loaded = false;
        }
    }
    if (!loaded) {
        if (isCustom)
            return false;
        SetDefaults(project.Get(), false);
    }
    // SetUndo returns the object it replaces, and freeing that one is up to the caller. The same
    // holds for the call further down.
    if (TAbstractKovUndo* old = project->SetUndo(new TKovUndo(project.Get())))
        Free(old);
    // The history is emptied and the present state saved, so the first undo leads back to the
    // project as loaded.
    if (project->Undo->Stack)
        project->Undo->Stack->Reset();
    project->Undo->MarkOptionsChanged();
    project->Undo->SaveState();
    const bool isDefault = path == program->DefaultProjectFile;
    if (isDefault)
        WriteDoc(project.Get(), DocKey::IsBlankProject, true);
    if (!StudioSeam().Get().ProjectOptionsDialog && !ConfirmDelete) {
        // The template is edited in the project options window, which comes later.
        ShowComesLater(FormServices, u"The project options");
    }
    // The hook gets 1 for the default project and 2 for a template. Without a hook the answer is 0
    // and nothing is saved.
    const int32_t r = CustomizeTemplateHook
                          ? CustomizeTemplateHook(FormServices, project.Get(), isDefault ? 1 : 2)
                          : 0;
    if (r == 1)
        SaveProject(path, u"Save", 5, project.Get(), u"");
    if (TAbstractKovUndo* undo = project->SetUndo(nullptr))
        Free(undo);
    // On 789 with entry 0 chosen, the default project's file is removed and the editing starts
    // over. With the file gone, the second round begins with the values of SetDefaults. A failed
    // removal is passed over.
    if (r == 789 && TemplateIndex() == 0) {
        std::error_code ec;
        std::filesystem::remove(UnicodeToUTF8(program->DefaultProjectFile), ec);
        return CustomizeTemplate(path, isCustom);
    }
    return true;
}

void TKovPreferencesFrame::ApplyTemplatesFolder()
{
    TKovProgram* program = GetKovProgram();
    // Compared without the trailing separator, so a folder that differs by that alone is not
    // moved.
    const UnicodeString target = ExcludeTrailingBackslash(TemplatesFolderEdit->GetText());
    const UnicodeString old = program->TemplatesFolder;
    // A target inside the folder is refused before anything is made there.
    if (!target.empty() && target != ExcludeTrailingBackslash(old) &&
        !(DirectoryExists(old) && PathInside(target, old))) {
        ForceDirectories(target);
        if (!DirectoryExists(target))
            return;  // the pending deletions wait for a folder that works
        // With no old folder there is nothing to move. Otherwise the new folder comes into effect
        // after a complete move, and a failed one leaves the old folder in use.
        if (!DirectoryExists(old))
            program->TemplatesFolder = target;
        else if (MoveFolderContents(target, old))
            program->TemplatesFolder = target;
    }
    // Runs after the move, so the deletions apply to the folder that is now in use, whether it
    // changed or not.
    for (const UnicodeString& name : DeletedTemplates) {
        const UnicodeString folder =
            IncludeTrailingBackslash(program->TemplatesFolder) + name + u".kovtpl";
        if (DirectoryExists(folder))
            DeleteFolder(folder);
    }
    program->Settings.TemplatesFolder = program->TemplatesFolder;
}

void TKovPreferencesFrame::ApplyStylesFolder()
{
    TKovProgram* program = GetKovProgram();
    // An empty text, the same folder or one inside the current folder leaves everything as it is.
    const UnicodeString target = StylesFolderEdit->GetText();
    if (target.empty() ||
        ExcludeTrailingBackslash(target) == ExcludeTrailingBackslash(program->UserStylesFolder) ||
        (DirectoryExists(program->UserStylesFolder) &&
         PathInside(target, program->UserStylesFolder)))
        return;
    ForceDirectories(target);
    if (!DirectoryExists(target))
        return;
    // When the move fails, the old folder stays in the program and in the settings.
    if (DirectoryExists(program->UserStylesFolder) &&
        !MoveFolderContents(target, program->UserStylesFolder))
        return;
    // Stored with its trailing separator, unlike the templates folder.
    program->UserStylesFolder = IncludeTrailingBackslash(target);
    program->Settings.UserStylesFolder = program->UserStylesFolder;
}

bool TKovPreferencesFrame::MoveFolderContents(const UnicodeString& target,
                                              const UnicodeString& source)
{
    if (!DirectoryExists(source))
        return false;
    // Into itself the copy would never end and the delete would take the copy too.
    if (PathInside(target, source))
        return false;
    // The copier runs twice over the folder: first to count files and bytes, then to copy them
    // with a percentage. The source is deleted after a complete copy.
    ProgressPanel = CreateProgressPanel(this);
    ProgressPanel->SetProgress(UnicodeString(), 0);
    MoveProgress.clear();
    auto copier = New<TFileCopier>();
    // Files of the same name in the target are replaced.
    copier->Overwrite = true;
    copier->CountOnly = true;
    const UnicodeString from = IncludeTrailingBackslash(source);
    const UnicodeString to = IncludeTrailingBackslash(target);
    copier->CopyFolder(from, to);
    CopyFileCount = copier->FileCount;
    CopyTotalBytes = copier->TotalBytes;
    copier->CountOnly = false;
    int64_t copiedBefore = 0;
    UnicodeString currentFile;
    copier->OnProgress = [&](TFileCopier&, const UnicodeString& file, const UnicodeString&,
                             int64_t done, int64_t size, bool&) {
        if (file != currentFile) {
            // A new name means the file before is done, so the copier's running total becomes the
            // base for this one.
            currentFile = file;
            copiedBefore = copier->TotalBytes;
        }
        // No percentage when nothing is to be copied (the total is then 0).
        const float percent = CopyTotalBytes < 1
                                  ? 0.0f
                                  : float(double(copiedBefore + std::min(done, size)) * 100.0 /
                                          double(CopyTotalBytes));
        // With 1000 bytes in all, 400 from earlier files and 100 of the present 300, this is 50.
        // The bytes done are limited to the file's size, so a file cannot count for more than it
        // holds.
        MoveProgress.push_back(percent);
        ProgressPanel->SetProgress(ExtractFileName(file), percent);
    };
    bool copied = false;
    try {
        copied = copier->CopyFolder(from, to);
    } catch (const std::exception&) {
        // An error while copying counts as not copied, which keeps the source.
        copied = false;
    }
    // The copier goes first, because its progress handler uses the panel that is freed next.
    copier = nullptr;
    Free(ProgressPanel);
    ProgressPanel = nullptr;
    // The one place that removes the source; after a partial copy both folders remain.
    if (copied)
        DeleteFolder(source);
    return copied;
}

}  // namespace kov
