// UnitMainToolbars - the main window's tool bars and status bars.
#include "UnitMainToolbars.h"
#include "KovProject.h"
#include "UnitMain.h"
#include "UnitMainLayout.h"
#include "qxCommFrameControls.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameToolBar.h"
#include "ProgramTypes.h"
#include "qxUTF8.h"
#include "qxFrameToolControls.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxControlsCommon.h"
#include "qxStringUtils.h"
#include "qxToolBarStore.h"
#include "qxUserFolders.h"
#include "qxVectorGlyphs.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The built-in pictures: outlines in a 16 x 16 box, drawn in one grey that reads on the light
// and the dark bars.
struct TButtonPicture {
    // Lower case, without the "res:" prefix or ".bmp" ending: ResolveButtonImage compares it
    // exactly with a name it has already lowered, so a capital here would never match.
    const char16_t* Name;
    const char16_t* Path;
};

const TButtonPicture kButtonPictures[] = {
    {u"btnnew", u"M3 1 H10 L14 5 V15 H3 Z"},
    {u"btnopen", u"M1 3 H6 L8 5 H15 V15 H1 Z"},
    {u"btnsave", u"M1 1 H12 L15 4 V15 H1 Z"},
    {u"btndelete", u"M1 3 L3 1 L8 6 L13 1 L15 3 L10 8 L15 13 L13 15 L8 10 L3 15 L1 13 L6 8 Z"},
    {u"btnundo", u"M1 8 L7 1 V5 H15 V11 H7 V15 Z"},
    {u"btnredo", u"M15 8 L9 1 V5 H1 V11 H9 V15 Z"},
    {u"btnpicture", u"M1 15 L6 3 L9 9 L11 6 L15 15 Z"},
    {u"btnpublish", u"M8 1 L15 8 H10 V15 H6 V8 H1 Z"},
    {u"btnsound", u"M1 5 H5 L11 1 V15 L5 11 H1 Z"},
    {u"btntogglefullscreen", u"M1 1 H7 L5 3 L8 6 L6 8 L3 5 L1 7 Z"},
    {u"buttonpreviewex", u"M2 1 L15 8 L2 15 Z"},
};

// Darker grey for a light bar and lighter grey for a dark one; ResolveButtonImage picks one by its
// dark argument.
constexpr TColor32 kLightPictureColor = 0xFF4C5C70u, kDarkPictureColor = 0xFFB4C2D2u;

// The order must match the bars table in BuildToolbars, which pairs the two by index. The same
// names are the layout's section names and the hosts' control names, by which PlaceBarHost and
// HandleEvent find their bars.
const char16_t* const kBarNames[] = {u"top-left",    u"top-right",      u"bottom-left",
                                     u"bottom-right", u"statusbar-left", u"statusbar-right"};

// Lowers A to Z alone, adding 32 to each ("Undo" gives "undo"); other letters stay as they are,
// which is enough for the ASCII ids and picture names it is compared with.
UnicodeString LowerText(UnicodeString s)
{
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return s;
}

// v scaled and rounded, horizontally or vertically.
int32_t ScaleOf(TFrameControl* c, double v, bool horizontal)
{
    // A null control or one without styles counts as scale 1, so callers need not check first.
    const TControlStyles* s = c ? c->GetStyles() : nullptr;
    // std::round takes halves away from zero: 5 at a scale of 1.5 is 7.5 and becomes 8, while at
    // 1.25 it is 6.25 and becomes 6.
    return int32_t(std::round(v * (s ? (horizontal ? s->ScaleX : s->ScaleY) : 1.0)));
}

// Where a bar's visible items end, in its host.
int32_t BarContentRight(TFrameControl* host)
{
    // No host, no bar on it or no visible item gives 0, which callers can use as a plain left
    // limit.
    auto* bar = host ? host->FindTag<TToolBarHelper>() : nullptr;
    int32_t right = 0;
    // Takes the furthest right edge rather than the last item's, so the result does not depend on
    // item order, and hidden items take up no room.
    for (int32_t i = 0; bar && i < bar->GetCount(); ++i)
        if (TFrameControl* c = bar->GetItemControl(i); c && c->GetVisible())
            right = std::max(right, c->GetPosition().X + c->Width());
    return right;
}

// A bar's host in its strip: the whole strip, except that the bottom strip gives its left bar the
// file browser's width and its right bar the rest, both aligned left.
void PlaceBarHost(TFrameControl* host, TFrameControl* strip)
{
    const int32_t w = strip->Width(), h = strip->Height();
    // The column never exceeds the strip: at scale 1.5 it is 459, but in a strip 400 wide it is
    // 400, which leaves the right bar no width of its own at first.
    const int32_t split = std::min(w, ScaleOf(strip, 306, true));
    // Null while BuildToolbars places a fresh host, because the bar is added to it only
    // afterwards; hence the checks before each Realign.
    auto* bar = host->FindTag<TToolBarHelper>();
    if (host->GetName() == u"bottom-left") {
        host->SetBoundsRect({0, 0, split, h});
    } else if (host->GetName() == u"bottom-right") {
        // Beside the file browser's column, moved left (no further than the end of the left
        // bar's items) when its items would run under the strip's own buttons and tabs.
        int32_t right = w;
        // The first visible control in this order sets the limit and ends the search; the later
        // names count only when the earlier ones are absent or hidden.
        for (const char16_t* name : {u"ZoomInButton", u"ZoomOutButton", u"CollapseButton", u"ViewTabs"})
            if (TFrameControl* c = strip->FindControl(name, false); c && c->GetVisible()) {
                right = std::min(right, c->GetPosition().X);
                break;
            }
        // The normal place comes first, with a Realign, so that the item positions measured next
        // belong to the current width and not to an earlier, shifted one.
        host->SetBoundsRect({split, 0, w, h});
        if (bar)
            bar->Realign();
        // With w 1000, split 306, limit 900 and items ending at 620 at scale 1, used is 625. As
        // 306 + 625 = 931 passes 900, the host starts at 900 - 625 = 275, or at 290 if the left
        // bar's items end there.
        const int32_t used = BarContentRight(host) + ScaleOf(strip, 5, true);
        if (split + used > right) {
            // Measured inside the left host, but valid in the strip too, because that host starts
            // at 0. A missing left bar gives 0.
            const int32_t floor = BarContentRight(strip->FindControl(u"bottom-left", false));
            host->SetBoundsRect({std::max(floor, right - used), 0, w, h});
        }
    } else {
        host->SetBoundsRect({0, 0, w, h});
    }
    // Lays the items out again for the final bounds; the bottom-right host may have moved since
    // its first Realign.
    if (bar)
        bar->Realign();
}

UnicodeString Text(const UnicodeString& section, const UnicodeString& key, const UnicodeString& def)
{
    return GetTranslation(section, key, def);
}

}  // namespace

TRef<TImage> ResolveButtonImage(const UnicodeString& reference, int32_t size, bool dark)
{
    // The prefix is accepted in either case. A shorter reference, another prefix or a size below 1
    // yields the nil result.
    if (reference.size() < 4 || LowerText(reference.substr(0, 4)) != u"res:" || size < 1)
        return {};
    UnicodeString name = reference.substr(4);
    // Only a lower-case ".bmp" ends the name.
    if (const size_t bmp = name.find(u".bmp"); bmp != UnicodeString::npos)
        name = name.substr(0, bmp);
    // Lowering comes after the cut, so "res:BtnSave.bmp" becomes "btnsave" and is found, while
    // "res:BtnSave.BMP" becomes "btnsave.bmp" and matches no picture.
    name = LowerText(name);
    for (const TButtonPicture& p : kButtonPictures)
        if (name == p.Name)
            return RenderPathImage(p.Path, size, size, dark ? kDarkPictureColor : kLightPictureColor);
    return {};
}

// ---- the event handler and bars ----

TToolEventHandler::TToolEventHandler(TMainFrame* owner) : Owner(owner) {}

void TToolEventHandler::Dispose()
{
    // The project's event list is separate from the strips, so the handler has to be taken off it
    // explicitly. It can be null, as in BuildToolbars.
    if (TEvents* events = GetProjectEvents())
        events->RemoveHandler(this);
    // From here on HandleEvent returns right after its base call and ToolbarItemClicked does
    // nothing, so a late event cannot reach the window.
    Owner = nullptr;
    TextComment = nullptr;
    PublishItem = nullptr;
    Store.Reset();
    Controls.Reset();
    TEventHandler::Dispose();
}

// The order matters: the store gets its callbacks, then the bars are made, then the layout fills
// them, and only then can tablet mode, texts and states find their items.
void TToolEventHandler::BuildToolbars(TKOVFormHorzPanel* panel, const UnicodeString& catalogueFile,
                                      const UnicodeString& layoutFile)
{
    Store = CreateCatalogueStore(LoadToolBarFile(catalogueFile).Get(), Controls);
    // The bars' icons are the program's own in the window's dark or light look; the drive
    // chooser offers the user's drives, links and libraries.
    const TControlStyles* styles = Owner ? Owner->GetStyles() : panel->GetStyles();
    // Read once and copied into the icon loader: pictures loaded later still use the look the
    // window had when the bars were built.
    const bool dark = styles && styles->IsDark();
    Store->OnLoadIcon = [dark](const UnicodeString& name, int32_t size) {
        return ResolveButtonImage(name, size, dark);
    };
    Store->OnFolderList = [](const UnicodeString& name) -> TFolderSource* {
        return GetUserFolderList(name);
    };
    // Kept for SetTabletMode, which needs the strip's styles to scale the spacing.
    TopStrip = panel->TopStrip;
    const TRect margins{ScaleOf(panel, 5, true), ScaleOf(panel, 2, false), ScaleOf(panel, 5, true),
                        ScaleOf(panel, 2, false)};
    // Field is the address of the member that receives the new bar. Kind 0 is a tool bar and 1 a
    // status bar. Alignment is 2 for the right-hand bars, except bottom-right, which stays 0
    // because PlaceBarHost positions its host beside the left one.
    struct {
        TToolBarHelper** Field;
        TFrameControl* Strip;
        int32_t Kind;
        uint8_t Alignment;
    } const bars[] = {
        {&TopLeftBar, panel->TopStrip, 0, 0},       {&TopRightBar, panel->TopStrip, 0, 2},
        {&BottomLeftBar, panel->BottomStrip, 0, 0}, {&BottomRightBar, panel->BottomStrip, 0, 0},
        {&StatusLeftBar, panel->StatusStrip, 1, 0}, {&StatusRightBar, panel->StatusStrip, 1, 2},
    };
    // Index i picks both the table row and the name in kBarNames, so a bar added to one list must
    // be added at the same place in the other.
    for (size_t i = 0; i < std::size(bars); ++i) {
        // Each bar on a transparent panel of its strip's size, following the strip.
        TFramePanel* host = CreateFramePanel(bars[i].Strip->CreateChildFrame(), kBarNames[i]);
        host->SetHitMode(0);
        PlaceBarHost(host, bars[i].Strip);
        // Runs once per bar and so twice per strip. HandleEvent places all the named hosts of the
        // strip, and repeating that with the same width gives the same bounds.
        bars[i].Strip->GetEvents()->Add(fcResize, this);
        TToolBarHelper* bar = Store->AddToolBar(kBarNames[i], host, bars[i].Kind, bars[i].Alignment);
        bar->SetMargins(margins);
        if (bars[i].Strip == panel->BottomStrip)
            bar->SetSpacing(ScaleOf(panel, 7, true));
        // Status bars get no click handler. The lambda keeps a bare this, so the handler must live
        // as long as the bars can be clicked.
        if (bars[i].Kind == 0)
            bar->OnClick = [this](TToolBarHelper& h, int32_t index) { ToolbarItemClicked(h, index); };
        *bars[i].Field = bar;
    }
    // These presses reach the last branch of HandleEvent, which notes a right click on a strip.
    for (TFrameControl* strip : {panel->TopStrip, panel->BottomStrip, panel->StatusStrip})
        strip->GetEvents()->Add(fcMouseEvent, this);
    // The file's fields on the right give way to the slide's on the left: in a narrow window a
    // long file name was written over the durations.
    auto* statusLeft = dynamic_cast<TToolBarHelper_StatusBar*>(StatusLeftBar);
    if (auto* statusRight = dynamic_cast<TToolBarHelper_StatusBar*>(StatusRightBar);
        statusLeft && statusRight)
    {
        // The gap is scaled once, but the left bar's end is asked for at each call, so the limit
        // follows its text: content ending at 240 gives 250 at scale 1. The lambda holds a raw
        // pointer, so the left bar must exist whenever it is called.
        const int32_t gap = ScaleOf(panel, 10, true);
        statusRight->LeftLimit = [statusLeft, gap] { return statusLeft->ContentRight() + gap; };
    }
    // The status strip's top line.
    TFramePanel* line = CreateFramePanel(panel->StatusStrip->CreateChildFrame(), u"StatusLine");
    line->SetHitMode(0);
    // Forces the top byte to FF, whatever the style's colour holds there.
    if (const TControlStyles* st = panel->GetStyles())
        line->SetColor(st->DefFrameColor | 0xFF000000u);
    // The width is only right for now; HandleEvent finds the line by its name and stretches it on
    // each resize of the strip.
    line->SetBoundsRect({0, 0, panel->StatusStrip->Width(), 1});
    TRef<TIniFile> layout = LoadToolBarFile(layoutFile);
    LoadToolbarLayout(layout.Get());
    // HandleEvent answers all three codes in the same way, by refreshing the item states.
    if (TEvents* events = GetProjectEvents())
        for (int32_t code : {kProjectUndoChanged, kProjectCurrentSlide, kProjectSlideSelected})
            events->Add(code, this);
    // Must follow the layout: the open button whose drop-down it switches does not exist before.
    SetTabletMode(Owner && Owner->TabletMode);
    UpdateToolbarTexts();
    // Sets the first states directly, without waiting for a project event.
    UpdateItemStates();
}

void TToolEventHandler::LoadToolbarLayout(TIniFile* layout)
{
    if (!Store || !layout)
        return;
    // The store reads from a private copy, so the caller's document is not handed to it.
    auto copy = New<TIniFile>();
    copy->Assign(layout);
    for (const char16_t* name : kBarNames)
        Store->LoadToolBar(name, TIniFile::FindSection(copy.Get(), name), u"item");
    // A layout can be loaded again. Comparing with the stored pointer registers the handler once
    // per control, and again only when the item has been replaced.
    if (TFrameControl* publish = Store->FindItem(u"publish"); publish && publish != PublishItem) {
        PublishItem = publish;
        publish->GetEvents()->Add(fcMouseEvent, this);
    }
    if (Owner)
        Owner->WireZoomSlider(Store->FindItem(u"filelistsize"));
    // Wired once per control, like the publish item. fcChange carries typed text to the slide, and
    // fcDestroy clears the pointer so that it never outlives the control.
    if (TFrameControl* comment = Store->FindItem(u"textcomment"); comment && comment != TextComment) {
        TextComment = comment;
        comment->SetName(u"textcomment");
        comment->GetEvents()->Add(fcChange, this);
        comment->GetEvents()->Add(fcDestroy, this);
    }
}

void ApplyToolbarItemTexts(TToolBarStore* store)
{
    if (!store)
        return;
    // Each row names its own translation section, because some texts are shared with the object
    // editor's and the main menu's entries. Default is the text handed to GetTranslation as the
    // fallback.
    struct {
        const char16_t* Id;
        const char16_t* Section;
        const char16_t* Key;
        const char16_t* Default;
    } const hints[] = {
        {u"newproject", u"MainForm", u"HintNew", u"New project"},
        {u"openproject", u"MainForm", u"HintOpen", u"Open project"},
        {u"saveproject", u"MainForm", u"HintSave", u"Save project"},
        {u"drive", u"MainForm", u"HintDrive", u"Drive"},
        {u"filelistsize", u"MainForm", u"HintFilelistSize", u"Thumbnail size"},
        {u"preview", u"MainForm", u"HintPreview", u"Preview"},
        {u"undo", u"Objects", u"Button_Undo", u"Undo"},
        {u"redo", u"Objects", u"Button_Redo", u"Redo"},
        {u"changepicture", u"MainForm", u"Button_PictureHint", u"Change the picture"},
        {u"fullscreen", u"MainForm", u"HintVLFullscreen2", u"Maximise the slide list"},
        {u"previewslide", u"Main menu", u"Popup_CustPreview", u"Preview the slide"},
    };
    for (const auto& h : hints)
        store->SetItemHint(h.Id, StripAccelerators(Text(h.Section, h.Key, h.Default)));
    struct {
        const char16_t* Id;
        const char16_t* Key;
        const char16_t* Default;
        // Puts a blank before the caption, so "Preview" is set as " Preview".
        bool Space;
    } const captions[] = {
        {u"preview", u"Button_Preview", u"Preview", true},
        {u"changepicture", u"Button_Picture", u"Picture", false},
        {u"textcomment", u"Label_comment", u"Comment", false},
        {u"publish", u"Button_Publish", u"Publish", true},
        {u"projectoptions", u"Button_Options", u"Project Options", false},
        {u"slideoptions", u"Button_Customize", u"Slide Options", false},
        {u"slidestyle", u"Button_SlideStyle", u"Slide Style", false},
        {u"objectsandanimation", u"Button_Objects", u"Objects and Animation", false},
    };
    // Unlike the hints, captions all come from the "MainForm" section, so the table has no section
    // column.
    for (const auto& c : captions) {
        const UnicodeString text = StripAccelerators(Text(u"MainForm", c.Key, c.Default));
        store->SetItemCaption(c.Id, c.Space ? u" " + text : text);
    }
}

void TToolEventHandler::UpdateToolbarTexts()
{
    if (!Store)
        return;
    ApplyToolbarItemTexts(Store.Get());
    if (Owner)
        Owner->UpdateZoomSliderHint();  // the slider's hint follows the maximised list
    // New captions can change item widths, so the four tool bars are laid out again. The status
    // bars hold none of these captions and are left alone.
    for (TToolBarHelper* bar : {TopLeftBar, TopRightBar, BottomLeftBar, BottomRightBar})
        if (bar)
            bar->Realign();
}

void TToolEventHandler::SetEnabled(const char16_t* id, bool enabled)
{
    // The user's layout may leave an item out, so one that is not found is skipped.
    if (Store && Store->FindItem(id))
        Store->SetItemEnabled(id, enabled);
}

void TToolEventHandler::UpdateItemStates()
{
    // Without a project the counts stay 0 and undo stays null, so all the items below go off
    // except saving, which follows the window's own flag.
    TKovProject* project = Owner ? Owner->GetProject() : nullptr;
    const int32_t slides = project && project->Slides ? project->Slides->GetCount() : 0;
    int32_t selected = 0;
    bool currentSelected = false;
    if (project && project->Slides) {
        selected = project->Slides->GetSelectedCount();
        const int32_t current = project->Slides->GetCurrentIndex();
        // True only when the current slide is the one selected slide. With current 3, a selection
        // of {3} passes, while {3, 5} and {5} fail; a negative current index, meaning no current
        // slide, fails too.
        currentSelected = selected == 1 && current >= 0 && project->Slides->GetFirstSelected() == current;
    }
    TAbstractKovUndo* undo = project ? project->Undo : nullptr;
    SetEnabled(u"undo", undo && undo->CanUndo());
    SetEnabled(u"redo", undo && undo->CanRedo());
    SetEnabled(u"preview", slides > 0);
    SetEnabled(u"publish", slides > 0);
    // These work on a single slide, so a multiple selection switches them off.
    for (const char16_t* id : {u"previewslide", u"addsound", u"changepicture", u"objectsandanimation"})
        SetEnabled(id, currentSelected);
    // These accept one or more selected slides, whether or not the current one is among them.
    for (const char16_t* id : {u"textcomment", u"slideoptions", u"slidestyle", u"removeslide"})
        SetEnabled(id, selected > 0);
    SetEnabled(u"saveproject", Owner && Owner->SaveProjectEnabled);
}

void TToolEventHandler::SetTabletMode(bool on)
{
    if (!Store)
        return;
    // Leaving tablet mode sets the top bars' spacing back to 0; the bottom bars keep the spacing
    // BuildToolbars gave them.
    for (TToolBarHelper* bar : {TopLeftBar, TopRightBar})
        if (bar)
            bar->SetSpacing(on && TopStrip ? ScaleOf(TopStrip, 10, true) : 0);
    // The cast also covers a layout without the item, since a null result is skipped.
    if (auto* open = dynamic_cast<TFrameSpeedButton*>(Store->FindItem(u"openproject")))
        open->SetDropDown(!on);
}

void TToolEventHandler::ToolbarItemClicked(TToolBarHelper& bar, int32_t index)
{
    if (Owner)
        Owner->ExecuteToolbarItem(bar.GetItemControl(index), bar.GetItemId(index));
}

void TToolEventHandler::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The base class sees each event, even after Dispose has cleared Owner.
    TEventHandler::HandleEvent(sender, code, param);
    if (!Owner)
        return;
    if (auto* project = dynamic_cast<TKovProject*>(sender)) {
        // Events from a project that is no longer the window's are ignored. Busy drops events
        // raised while the states are being set, so UpdateItemStates cannot re-enter itself.
        if (project != Owner->GetProject() || Busy > 0)
            return;
        ++Busy;
        UpdateItemStates();
        --Busy;
        return;
    }
    // Clearing the pointer also lets LoadToolbarLayout wire a replacement, even one created at the
    // same address.
    if (code == fcDestroy && sender == TextComment) {
        TextComment = nullptr;
        return;
    }
    if (code == fcDestroy && sender == PublishItem) {
        PublishItem = nullptr;
        return;
    }
    auto* control = dynamic_cast<TFrameControl*>(sender);
    if (!control)
        return;
    if (code == fcResize) {
        // The bars' hosts follow their strips.
        for (int32_t i = 0; i < control->ChildCount(); ++i)
        {
            TFrameControl* child = control->GetChild(i);
            for (const char16_t* name : kBarNames)
                if (child->GetName() == name)
                    PlaceBarHost(child, control);
            if (child->GetName() == u"StatusLine")
                child->SetSize(control->Width(), 1);
        }
        return;
    }
    if (code == fcChange && control == TextComment) {
        // Edit is checked because the change may come when the item has no edit field; then there
        // is no text to pass on.
        if (auto* comment = dynamic_cast<TFrameToolComment*>(control); comment && comment->Edit) {
            Owner->Note("SlideComment:" + UnicodeToUTF8(comment->Edit->GetText()));
            Owner->SetSlideComment(comment->Edit->GetText());
        }
        return;
    }
    if (code == fcMouseEvent && param) {
        // For this code param points to a TMouseEx, hence the null check before the cast.
        // PublishArmed, once set, stays set until ExecuteToolbarItem uses it up.
        const auto* m = static_cast<const TMouseEx*>(param);
        if (m->Kind != fkDown)
            return;
        // The publish menu opens only after a press on the publish item itself (a click by
        // keyboard does not open it).
        if (control == PublishItem && m->Button == fbLeft)
            PublishArmed = true;
        else if (control != PublishItem && m->Button == fbRight && !m->Captured)
            Owner->Note("ToolbarMenu");
    }
}

// ---- the window's side ----

void TMainFrame::BuildLayout()
{
    // The panel's existence marks the layout as built, so a second call changes nothing.
    if (HorzPanel)
        return;
    Note("Init:Layout");
    TKovProgram* program = GetKovProgram();
    // The heights and the layout come from the settings record (LoadSettings).
    LayoutState.SlideViewHeight = program->Settings.SlideViewHeight;
    // LayoutState is filled before the panel is created, because the panel receives its address.
    // For the same reason LayoutState must outlive the panel.
    LayoutState.TimelineHeight = program->Settings.TimelineHeight;
    LayoutState.TimelineMode = program->Settings.TimelineMode == 1;
    HorzPanel = HandToParent(new TKOVFormHorzPanel(CreateChildFrame(), this, &LayoutState),
                             u"HorzPanel");
    HorzPanel->SetSize(Width(), Height());
    BuildPanels();
    auto events = New<TToolEventHandler>(this);
    ToolEvents = events.Get();
    // The tag keeps the handler alive after the local reference ends; ToolEvents is a plain
    // pointer that owns nothing.
    HorzPanel->TopStrip->AddTag(events.Get());
    events->BuildToolbars(HorzPanel, IncludeTrailingBackslash(program->ProgramFolder) + u"toolbarconf.ini",
                          program->ToolbarFile);
}

void TMainFrame::SaveLayoutSettings()
{
    TKovProgram* program = GetKovProgram();
    // Without a panel BuildLayout has not loaded LayoutState, and saving it would overwrite the
    // stored heights with values that never came from the settings.
    if (!program || !HorzPanel)
        return;
    program->Settings.SlideViewHeight = LayoutState.SlideViewHeight;
    program->Settings.TimelineHeight = LayoutState.TimelineHeight;
    // The mode is a bool while the window runs, so a stored value other than 1 was read as false
    // and is written back as 0.
    program->Settings.TimelineMode = LayoutState.TimelineMode ? 1 : 0;
}

void TMainFrame::ExecuteToolbarItem(TFrameControl* item, const UnicodeString& id)
{
    const UnicodeString key = LowerText(id);
    Note("Toolbar:" + UnicodeToUTF8(key));
    // Ids must be lower case, since they are compared with the lowered key. Set and Command
    // together name the command for RunCommand, as in Command(4, 15002).
    struct {
        const char16_t* Id;
        int32_t Set, Command;
    } const commands[] = {
        {u"newproject", 4, 10002},    {u"openproject_main", 4, 10003},
        {u"saveproject", 4, 10004},   {u"preview", 4, 11014},
        {u"previewslide", 0, 100001}, {u"projectoptions", 4, 12004},
        {u"slideoptions", 2, 3009},   {u"slidestyle", 2, 3010},
        {u"objectsandanimation", 2, 3011}, {u"removeslide", 2, 3005},
        {u"changepicture", 2, 3019},  {u"btnfilelistfullscreen", 4, 14007},
        {u"fullscreen", 4, 14008},    {u"undo", 4, 12002},
        {u"redo", 4, 12003},
    };
    if (key == u"openproject") {
        // Part 2 of the button posts a request instead of opening directly. An item that is null
        // or not a speed button fails the cast and runs the plain command.
        auto* speed = dynamic_cast<TFrameSpeedButton*>(item);
        if (speed && speed->ClickedPart == 2)
            PostRequest(4);
        else
            RunCommand(4, 10003, nullptr);
        return;
    }
    if (key == u"addsound") {
        PostRequest(3);
        return;
    }
    if (key == u"publish") {
        // The flag is cleared as it is used, so one mouse press gives one request, and a click
        // with no press before it does nothing.
        if (ToolEvents && ToolEvents->PublishArmed) {
            ToolEvents->PublishArmed = false;
            PostRequest(2);
        }
        return;
    }
    if (key == u"textcomment") {
        EditSlideComment();
        return;
    }
    // An id that is in neither the table nor the cases above has been noted but runs nothing.
    for (const auto& c : commands)
        if (key == c.Id) {
            RunCommand(c.Set, c.Command, nullptr);
            return;
        }
}

}  // namespace kov
