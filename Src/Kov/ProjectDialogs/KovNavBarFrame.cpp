// KovNavBarFrame - the navigation-bar page.
#include "KovNavBarFrame.h"
#include "KovDocKeyRows.h"
#include "KovDocShowKeys.h"
#include "qxFrameSliderCombobox.h"
#include "CustomNavBar.h"
#include "KovPreviewShowSize.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxGroupCheckListBox.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxNinePatchUtils.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxFrameControlStyles.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Edits the navigation-bar settings of a project beside a picture of the bar. ShowNavBarOptions
// builds the page and loads it: option rows are bound to document keys, and the button list is
// read from the project's shown and hidden lists. Changes go through HandleEvent or the list's
// OnChange to UpdatePreview, which makes a fresh bar from the chosen template, draws it and may
// reorder the button list to match it. Nothing is written to the project until OK calls Save. In
// the Video style the exit button is kept as the last row, and reading, writing and preview all
// rely on that place.
const char16_t* const kNavButtonIDs[7] = {u"home",  u"backward", u"forward", u"pause",
                                          u"print", u"exit",     u"help"};
// ShowNavBarOptions hands this to Build, where it chooses a grey preview background instead of
// white.
bool ProjectOptionsDarkPreview = false;

namespace {

constexpr char16_t kExitButton[] = u"exit";
// This text has two uses: it must equal the third item given to SchemaRow, or IsVideoSchema fails,
// and it is part of the template folder's name.
constexpr char16_t kVideoSchema[] = u"Video style";

// Finds an ID whatever its letter case, so "Home" gives 0, and returns -1 for an unknown one.
// Callers take the spelling from kNavButtonIDs by this index, which is why rows can later be
// compared with plain ==.
int32_t NavButtonIndex(const UnicodeString& id)
{
    for (int32_t i = 0; i < 7; ++i)
        if (SameText(id, kNavButtonIDs[i]))
            return i;
    return -1;
}

UnicodeString NavText(const UnicodeString& section, const UnicodeString& key)
{
    return GetTranslationOrMark(section, key);
}

// A template's picture as a 32-bit bitmap of its own; nothing for a missing or bad file.
TRef<TSysBitmap> NavPictureOfFile(const UnicodeString& path)
{
    TSysBitmap* b = nullptr;
    TRef<TImage> image;
    try {
        image = LoadImageFromFile(path);
        if (image)
            b = GetImageSysBitmap(image.Get(), true, false, false);
    } catch (const TCommonException&) {
        return {};
    }
    if (!b)
        return {};
    TRef<TSysBitmap> copy = CreateSysBitmap(b->Width(), b->Height(), A8R8G8B8);
    // The loaded image is let go when the function returns, so the pixels are copied into a bitmap
    // the caller can keep.
    copy->CopyRect({0, 0, b->Width(), b->Height()}, b, {0, 0}, 0);
    return copy;
}

UnicodeString RowCaption(TCheckListItem* row)
{
    TFrameCaption* c = row->FindCaption();
    return c ? c->GetText() : UnicodeString();
}

}  // namespace

// An unknown ID gives an empty name. A known one without a translation shows its plain ID, so its
// row still has a caption that NavBtnIDByName can turn back.
UnicodeString NavBtnNameByID(const UnicodeString& id)
{
    const int32_t i = NavButtonIndex(id);
    if (i < 0)
        return {};
    const UnicodeString name =
        GetTranslation(u"NavigationBar", UnicodeString(u"Action_") + kNavButtonIDs[i], u"");
    return name.empty() ? UnicodeString(kNavButtonIDs[i]) : name;
}

// Looks the caption up by translating every ID again, as the list rows carry no ID of their own.
// If two buttons had the same translated name, the earlier one in kNavButtonIDs would win.
UnicodeString NavBtnIDByName(const UnicodeString& name)
{
    for (const char16_t* id : kNavButtonIDs)
        if (SameText(NavBtnNameByID(id), name))
            return id;
    return {};
}

// Shown buttons come first and ticked, hidden ones follow unticked, each in its stored order. A
// button in both lists stays ticked, because the first entry wins: shown home, forward and hidden
// print, home give home, forward ticked and print unticked.
std::vector<TNavButtonRow> ReadNavButtonRows(TKovProject* project, bool videoSchema)
{
    std::vector<TNavButtonRow> rows;
    auto add = [&](const UnicodeString& id, bool checked) {
        const int32_t i = NavButtonIndex(id);
        // Hand-edited or newer projects may name buttons this page does not know: passed over.
        if (i < 0 || (videoSchema && i == NavButtonIndex(kExitButton)))
            return;
        for (const TNavButtonRow& r : rows)
            if (r.ID == kNavButtonIDs[i])
                return;
        rows.push_back({kNavButtonIDs[i], checked});
    };
    for (const UnicodeString& id :
         project->ReadOptionList(DocKey::NavButton, DocKey::NavButtonCount))
        add(id, true);
    for (const UnicodeString& id :
         project->ReadOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount))
        add(id, false);
    // For Video the add lambda has skipped exit in both lists, so this is its one row, with its
    // tick taken from a key of its own. It must stay last.
    if (videoSchema)
        rows.push_back({kExitButton, ReadDoc(project, DocKey::NavExitButton) != 0});
    return rows;
}

// The reverse of ReadNavButtonRows. For Video with home ticked, print unticked and exit ticked it
// writes NavExitButton 1, shown {home} and hidden {print}; a ticked exit goes into neither list,
// an unticked one is also put among the hidden.
void WriteNavButtonRows(TKovProject* project, const std::vector<TNavButtonRow>& rows,
                        bool videoSchema)
{
    std::vector<UnicodeString> shown, hidden;
    // The test for no rows keeps size() - 1 from wrapping round to a huge number.
    const size_t listed = videoSchema && !rows.empty() ? rows.size() - 1 : rows.size();
    if (videoSchema && !rows.empty())
        WriteDoc(project, DocKey::NavExitButton, rows.back().Checked ? 1 : 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i < listed && rows[i].Checked)
            shown.push_back(rows[i].ID);
        else if (!rows[i].Checked)
            hidden.push_back(rows[i].ID);
    }
    project->WriteOptionList(DocKey::NavButton, DocKey::NavButtonCount, shown);
    project->WriteOptionList(DocKey::NavHiddenButton, DocKey::NavHiddenButtonCount, hidden);
}

// --- the page --------------------------------------------------------------------------------

void TKovNavBarFrame::Dispose()
{
    // The handler captures this and redraws the preview, so it is taken off before the bar and the
    // controls go.
    if (Buttons)
        Buttons->OnChange = nullptr;
    Bar.Reset();
    TFrameDialogForm::Dispose();
}

// Creates the rows and ties them to their keys, but reads no values; Load does that. The order of
// the AddLine calls is a contract with LayoutSchema, which reaches lines by number: 0 is the
// style, 2 and 3 the fades, 5 to 8 offset, position, hue and background.
void TKovNavBarFrame::Build(TKovProject* project, const UnicodeString& templateFolder,
                            bool darkPreview)
{
    Project = project;
    TemplateFolder = templateFolder;
    PreviewBackground = darkPreview ? 0xFF808080 : 0xFFFFFFFF;
    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    auto* component = static_cast<TFormComponent*>(Options);
    component->MarginLeft = ScaleX(5);
    Options->MarginLeft = ScaleX(3);
    Options->MarginTop = ScaleY(4);
    Options->MarginRight = ScaleX(10);
    Options->MarginBottom = ScaleY(10);
    const int32_t f1[] = {0, ScaleX(270), ScaleX(340)};
    const int32_t f2[] = {0, ScaleX(270), ScaleX(340), ScaleX(370)};
    const int32_t f3[] = {0, ScaleX(170), ScaleX(340)};
    Options->GetFormat(1)->AddColumns(f1, 3, 3);
    Options->GetFormat(2)->AddColumns(f2, 4, 4);
    Options->GetFormat(3)->AddColumns(f3, 3, 3);

    auto caption = [](TOptionsLine* l, const UnicodeString& text) {
        l->AddProp(&CreateCaptionProp, text);
    };
    auto edit = [](TOptionsLine* l, const char16_t* setup) {
        return l->AddProp(&CreateFloatEditProp, setup);
    };
    TOptionsLine* l = Options->AddLine(3);
    caption(l, NavText(u"NavigationBar", u"LabelStyle"));
    SchemaRow = l->AddProp(&CreateComboProp, NavText(u"NavigationBar", u"Theme_Air") + u"|" +
                                                 NavText(u"NavigationBar", u"Theme_Sky") + u"|" +
                                                 NavText(u"NavigationBar", u"Theme_Video"));
    // These are the untranslated values behind the translated captions, in the same order. GetText
    // is compared with them and builds the template path, so they must not be translated.
    SchemaRow->SetItems(u"Air style,Sky style,Video style");
    BindKeyRow(SchemaRow, DocKey::NavSchema);
    l = Options->AddLine(2);
    AutoHideRow =
        l->AddProp(&CreateCheckBoxProp, NavText(u"NavigationBar", u"CheckBoxAutoHide2"));
    BindKeyRow(AutoHideRow, DocKey::NavAutoHide, 1);
    // The default stands twice, as def:3 in the edit's setup and as 3 in the key binding; the
    // other number rows repeat theirs the same way, so change both together.
    IntervalRow = BindKeyRow(edit(l, u"min:1;max:9999;dec:0;def:3"), DocKey::NavHideDelay, 3);
    caption(l, NavText(u"Common", u"Seconds1"));
    l = Options->AddLine(2);
    caption(l, NavText(u"NavigationBar", u"LabelFadeIn"));
    BindKeyRow(edit(l, u"min:1;max:9999;dec:0;def:200"), DocKey::NavShowFade, 200);
    caption(l, NavText(u"SynchWindow", u"Label3"));
    l = Options->AddLine(2);
    caption(l, NavText(u"NavigationBar", u"LabelFadeOut"));
    BindKeyRow(edit(l, u"min:0;max:9999;dec:0;def:300"), DocKey::NavHideFade, 300);
    caption(l, NavText(u"SynchWindow", u"Label3"));
    l = Options->AddLine(1);
    VideoScaleRow = l->AddProp(&CreateCheckBoxProp, NavText(u"ProjectOptions", u"Adv_LabelScale"));
    BindKeyRow(VideoScaleRow, DocKey::NavUseVideoScale);
    ViewScaleRow = BindKeyRow(edit(l, u"min:1;max:15;dec:1;def:9"), DocKey::NavViewScale, 9.0);
    // The slider repeats the edit's range of 1 to 15 with one decimal, so a new range has to be
    // set in both.
    AttachRowSlider(ViewScaleRow, 1, 15, 1);
    l = Options->AddLine(1);
    caption(l, NavText(u"NavigationBar", u"LabelOffset"));
    BindKeyRow(edit(l, u"min:-100;max:200;dec:1;def:1.5"), DocKey::NavOffset, 1.5);
    l = Options->AddLine(3);
    caption(l, NavText(u"ProjectOptions", u"Adv_Label3"));
    UnicodeString places;
    for (const char16_t* key : {u"pos_Left", u"pos_Top", u"pos_Right", u"pos_Bottom", u"pos_Center",
                                u"pos_Left-Top", u"pos_Left-Bottom", u"pos_Right-Top",
                                u"pos_Right-Bottom"})
        places += (places.empty() ? u"" : u"|") + NavText(u"Reserved", key);
    PositionRow = l->AddProp(&CreateComboProp, places);
    // The values pair with the captions above by position, so a new place needs an entry at the
    // same spot in both lists.
    PositionRow->SetItems(u"Left,Top,Right,Bottom,Center,Left-Top,Left-Bottom,Right-Top,Right-Bottom");
    BindKeyRow(PositionRow, DocKey::NavPosition, u"Bottom");
    l = Options->AddLine(1);
    caption(l, NavText(u"NavigationBar", u"LabelHue"));
    HueRow = BindKeyRow(edit(l, u"min:-100;max:100;dec:0;def:0"), DocKey::NavHue);
    AttachRowSlider(HueRow, -100, 100, 0);
    l = Options->AddLine(3);
    BindKeyRow(l->AddProp(&CreateCheckBoxProp, NavText(u"NavigationBar", u"PosAtScreen")),
               DocKey::NavWindowBottom);
    BackgroundRow = l->AddProp(&CreateCheckBoxProp, NavText(u"NavigationBar", u"CheckBoxShowBg"));
    BindKeyRow(BackgroundRow, DocKey::NavBackground, 1);
    // These are the rows HandleEvent reacts to, because they change the layout or the picture. The
    // others are just saved with OK.
    for (TOptionsProp* row : {SchemaRow, AutoHideRow, VideoScaleRow, ViewScaleRow, HueRow,
                              BackgroundRow}) {
        row->GetEvents()->Add(fcChange, this);
        if (TFrameControl* e = row->GetEditor())
            e->GetEvents()->Add(fcChange, this);
    }

    Buttons = new TGroupCheckListkBox(client, false);
    Free(Buttons);  // the client panel holds it
    // FBusy is raised because UpdatePreview may refill this very list, which would otherwise call
    // the handler again.
    Buttons->OnChange = [this](TGroupCheckListkBox*, int32_t, void*) {
        if (FBusy)
            return;
        ++FBusy;
        UpdatePreview(false);
        --FBusy;
    };
    PreviewBox = new TFramePanel(client->CreateChildFrame());
    Free(PreviewBox);
    PreviewBox->SetName(u"nav_bar_preview");
    PreviewBox->SetColor(PreviewBackground);
    PreviewImage = CreateFrameImage(PreviewBox->CreateChildFrame(), u"navbarpreview");
    OkButton = AddOkButton(NavText(u"Common", u"BtnOK"));
    CancelButton = AddCancelButton(NavText(u"Common", u"BtnCancel"));
    LayoutSchema();
}

bool TKovNavBarFrame::IsVideoSchema()
{
    return SchemaRow->GetText() == kVideoSchema;
}

// Reads the list back in its present order. A row whose caption matches no known button is left
// out.
std::vector<TNavButtonRow> TKovNavBarFrame::ButtonRows()
{
    std::vector<TNavButtonRow> rows;
    for (int32_t i = 0; i < Buttons->GetRowCount(); ++i)
        if (TCheckListItem* r = Buttons->GetRow(i)) {
            const UnicodeString id = NavBtnIDByName(RowCaption(r));
            if (!id.empty())
                rows.push_back({id, r->IsChecked()});
        }
    return rows;
}

// The guard keeps OnChange from drawing a preview of a half-filled list.
void TKovNavBarFrame::SetButtonRows(const std::vector<TNavButtonRow>& rows)
{
    ++FBusy;
    Buttons->Clear();
    for (const TNavButtonRow& r : rows)
        Buttons->AddCheck(NavBtnNameByID(r.ID), r.Checked);
    --FBusy;
}

// The options come first, since IsVideoSchema reads the style row they fill, and that decides how
// the button rows are read. False keeps the project's own view scale instead of the template's
// recommended one.
void TKovNavBarFrame::Load()
{
    ++FBusy;
    Project->LoadOptions(*Options);
    SetButtonRows(ReadNavButtonRows(Project, IsVideoSchema()));
    LayoutSchema();
    UpdatePreview(false);
    --FBusy;
}

void TKovNavBarFrame::Save()
{
    Project->SaveOptions(*Options);
    WriteNavButtonRows(Project, ButtonRows(), IsVideoSchema());
}

// Sets which rows are visible and enabled, then sizes the page and places the list and preview by
// what is left. It reads the rows' texts, so it has to run again after the style, auto-hide or
// video scale changes.
void TKovNavBarFrame::LayoutSchema()
{
    const bool video = IsVideoSchema();
    Options->SetLinesVisible(5, 8, !video);
    // The view scale can be edited in the other styles at any time, but in Video only with its box
    // ticked.
    ViewScaleRow->SetEnabled(!video || VideoScaleRow->GetText() == u"1");
    const bool autoHide = AutoHideRow->GetText() == u"1";
    // The line itself stays enabled because it also holds the auto-hide box; disabling it would
    // leave no way to switch auto-hide back on.
    IntervalRow->Line->SetEnabled(true);
    IntervalRow->SetEnabled(autoHide);
    Options->GetLine(2)->SetEnabled(autoHide);
    Options->GetLine(3)->SetEnabled(autoHide);
    const int32_t w = ScaleX(585), h = ScaleY(video ? 397 : 497);
    SetClientSize(w, h);
    AlignPanels();
    int32_t bottom = 0;
    // Hidden lines do not count, so the button list and the preview move up when Video hides its
    // four.
    for (int32_t i = 0; i < Options->LineCount(); ++i)
        if (TOptionsLine* line = Options->GetLine(i); line->GetVisible())
            bottom = std::max(bottom, line->GetBoundsRect().Bottom);
    bottom += Options->MarginTop;
    Options->SetBoundsRect({0, 0, ScaleX(400), ClientPanel()->Height()});
    Options->Realign(0);
    Buttons->SetBoundsRect({ScaleX(400), ScaleY(20), w - ScaleX(20), std::max(bottom, ScaleY(60))});
    // The box ends 20 scaled units above the panel's edge, but the maximum keeps it about 20 tall
    // even when the lines nearly fill the page.
    PreviewBox->SetBoundsRect({ScaleX(20), bottom + ScaleY(20), w - ScaleX(20),
                               std::max(bottom + ScaleY(40), ClientPanel()->Height() - ScaleY(20))});
}

// Rebuilds the bar from the template on every call, so no state of the last style is left in it.
// With resetScale the template's recommended scale replaces the one in the view scale row, as when
// the style is changed. Callers hold FBusy, since this sets rows the page also listens to.
void TKovNavBarFrame::UpdatePreview(bool resetScale)
{
    const bool video = IsVideoSchema();
    const bool fixedScale = video && VideoScaleRow->GetText() != u"1";
    LayoutSchema();
    std::vector<TNavButtonRow> rows = ButtonRows();
    std::vector<UnicodeString> shownIDs;
    // In Video the last row is exit, which is not among the buttons passed to the bar.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Checked && !(video && i + 1 == rows.size()))
            shownIDs.push_back(rows[i].ID);
    Bar = CreateNavBar(video ? u"video" : u"");
    // The old picture is cleared before anything can fail, so every early return leaves an empty
    // preview and the button rows as they were.
    PreviewImage->SetImage(nullptr, false, 0);
    if (!Bar)
        return;
    Bar->OnLoadImage = [](TCustomNavBar*, const UnicodeString& path, TRef<TSysBitmap>& b) {
        b = NavPictureOfFile(path);
    };
    Bar->ShowBackground = BackgroundRow->GetText() == u"1";
    Bar->Hue = ParseIntDef(HueRow->GetText(), 0);
    // For "Air style" the settings are read from "Air style.kovtpl/NavBar.ini" below the template
    // folder.
    const UnicodeString folder = TemplateFolder + u"/" +
                                 (video ? UnicodeString(kVideoSchema) : SchemaRow->GetText()) +
                                 u".kovtpl";
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromFile(folder + u"/NavBar.ini"))
            return;
        Bar->Load(ini.Get(), folder + u"/");
        if (resetScale)
            ViewScaleRow->SetText(FloatToStrTrim(Bar->RecommendedScale, 1));
        if (fixedScale)
            // The screen's vertical pixels per inch over 96.
            Bar->SetScale(GetStyles() ? GetStyles()->ScaleY : 1.0);
        // The bar takes positions in its own ButtonNames, not IDs: with names home, forward, exit,
        // the shown IDs exit, home become {2, 0}. An ID the template does not define is dropped.
        std::vector<int32_t> indexes;
        for (const UnicodeString& id : shownIDs)
            for (size_t i = 0; i < Bar->ButtonNames.size(); ++i)
                if (SameText(Bar->ButtonNames[i], id)) {
                    indexes.push_back(int32_t(i));
                    break;
                }
        Bar->SetButtons(indexes);
        Bar->SetTime(0);
        Bar->SetVolume(1);
    } catch (const TCommonException&) {
        Bar.Reset();
        return;
    }
    // The rows the bar's own order gives: shown buttons in its order, then the rest it
    // defines, then (Video) the exit row.
    std::vector<TNavButtonRow> expected;
    // Indexes out of range and names this page does not know are skipped, so every expected row
    // has a valid ID.
    for (int32_t i : Bar->EnabledButtons)
        if (i >= 0 && size_t(i) < Bar->ButtonNames.size() &&
            NavButtonIndex(Bar->ButtonNames[size_t(i)]) >= 0)
            expected.push_back({kNavButtonIDs[NavButtonIndex(Bar->ButtonNames[size_t(i)])], true});
    // With names home, backward, forward and enabled {0, 2}, the rows become home and forward
    // ticked, then backward unticked. Exit is held back in Video so that it can be added last.
    for (const UnicodeString& name : Bar->ButtonNames) {
        const int32_t k = NavButtonIndex(name);
        if (k < 0 || (video && UnicodeString(kNavButtonIDs[k]) == kExitButton))
            continue;
        if (std::none_of(expected.begin(), expected.end(),
                         [&](const TNavButtonRow& r) { return r.ID == kNavButtonIDs[k]; }))
            expected.push_back({kNavButtonIDs[k], false});
    }
    // The tick on the page wins over the stored key, as it may have been changed since loading;
    // the key serves when the list has no exit row at its end.
    if (video)
        expected.push_back({kExitButton, !rows.empty() && rows.back().ID == kExitButton
                                             ? rows.back().Checked
                                             : ReadDoc(Project, DocKey::NavExitButton) != 0});
    // Only the number and order of IDs are compared, not the ticks, so the list is cleared and
    // refilled just when a row would move, appear or vanish.
    bool same = expected.size() == rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = expected[i].ID == rows[i].ID;
    if (!same)
        SetButtonRows(expected);
    if (Bar->Bitmap) {
        TRef<TImage> picture = ImageFromBitmap(Bar->Bitmap.Get(), true, u"navbarpreview");
        PreviewImage->SetImage(picture.Get(), true, 0);
        // The bar as tall as the show would show it: the view scale's share of the show's
        // height on this monitor, in whole pixels; a fixed scale draws it as it is.
        const int32_t h = Bar->Bitmap->Height();
        PreviewScale = 1;
        if (!fixedScale && h > 0) {
            double view = 0;
            // A text that is no finite number falls back to the template's recommended scale.
            if (!TryLocalStrToFloat(ViewScaleRow->GetText(), view) || !std::isfinite(view))
                view = Bar->RecommendedScale;
            const float showH = float(GetPreviewShowSize(Project, FormServicesOf(this)).Height);
            // With a show height of 1000 and a view scale of 9 the target is 90 pixels; a bitmap
            // 180 high is then drawn at 0.5. The minimum of 1 keeps the scale above zero.
            const float target = std::nearbyint(showH * float(view) / 100.0f);
            PreviewScale = std::max(target, 1.0f) / float(h);
        }
        const float s = PreviewScale;
        PreviewImage->SetImageTransform({0, 0}, {0, 0}, {s, 0}, {0, s});
        // Rounding up keeps a partly covered last pixel inside the frame: a width of 101 at 0.5
        // gives 51, not 50.
        PreviewImage->SetBoundsRect(
            {ScaleX(20), ScaleY(20), ScaleX(20) + int32_t(std::ceil(Bar->Bitmap->Width() * s)),
             ScaleY(20) + int32_t(std::ceil(h * s))});
    }
}

void TKovNavBarFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && sender == static_cast<TRefObject*>(OkButton)) {
        // Saving comes before the base class handles the click, so the rows are read before it
        // acts on OK.
        Save();
        TFrameDialogForm::HandleEvent(sender, code, param);
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcChange || FBusy || !Options)
        return;
    auto is = [sender](TOptionsProp* row) {
        return sender == row || sender == row->GetEditor();
    };
    ++FBusy;
    if (is(SchemaRow)) {
        // The rows are read again from the project because Video treats exit differently; ticks
        // changed since loading give way to the stored ones. True then puts the new template's
        // recommended scale into its row.
        SetButtonRows(ReadNavButtonRows(Project, IsVideoSchema()));
        UpdatePreview(true);
    } else if (is(AutoHideRow)) {
        // Auto-hide only enables or disables rows, so the picture need not be drawn again.
        LayoutSchema();
    } else if (is(BackgroundRow) || is(HueRow) || is(ViewScaleRow) || is(VideoScaleRow)) {
        UpdatePreview(false);
    }
    --FBusy;
}

bool ShowNavBarOptions(TKovProject* project, TFormServices* owner)
{
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* page = CreateDialogForm<TKovNavBarFrame>(services->RootControl);
    UnicodeString templates;
    try {
        templates = GetKovProgram()->NavBarFolder;
    } catch (const TCommonException&) {
        // Without the program's folders the page still edits the keys, with no picture.
    }
    page->Build(project, templates, ProjectOptionsDarkPreview);
    page->Load();
    services->SetCaption(NavText(u"NavigationBar", u"Caption"));
    // The size is taken after Load, because the style found in the project decides the height: 397
    // scaled units for Video, 497 otherwise.
    services->SetClientSize(page->Width(), page->Height());
    if (owner && owner->IsVisible())
        services->SetBoundsRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    return services->ShowModal(owner);
}

}  // namespace kov
