// kovEffectHelper3 - the transition list panel: construction, layout, catalogues, marks and the
// option rows of the chosen transition. The rows, the rebuild and the search are in
// kovEffectHelper3Rows.cpp.
#include "kovEffectHelper3.h"
#include "KovDocTransitionKeys.h"
#include "qxForms.h"
#include "kovEffectHelper3Priv.h"
#include "KovLangTexts.h"
#include "kovEffectOptItems.h"
#include "qxListItemSearchHelper.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameScrollBox.h"
#include "qxFrameSliderCombobox.h"
#include "qxFrameSpinEditHelper.h"
#include "qxFrameSplitUtils.h"
#include "qxFrameTree2.h"
#include "qxInputTypes.h"
#include "qxKOVDialogTheme.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxTemplateIniUtils.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace effhelper {

// Controls without styles count as unscaled. The result is the horizontal scale, and callers here
// use it for heights as well.
double ScaleOf(TFrameControl* c)
{
    TControlStyles* s = c->GetStyles();
    return s ? s->ScaleX : 1.0;
}

// Folds the whole name, so names that differ only in case compare equal.
UnicodeString FoldName(const UnicodeString& name)
{
    return FoldCasePart(name, 1, int32_t(name.size()));
}

}  // namespace effhelper

using effhelper::ScaleOf;

// Builds the controls first and the catalogues last. NewCatalogues reads the screen size and both
// documents, so these must be set before it runs. The search helper needs EffectList, because it
// is placed in that list's top panel.
TKOVEffectHelper::TKOVEffectHelper(TDrawFrame* frame, bool singleChoice, int32_t screenW,
                                   int32_t screenH, int32_t maxMinorVersion)
    : TFrameControl(frame)
{
    SingleChoice = singleChoice;
    UserMarks = New<TIniSection>();
    PreparedMarks = New<TIniSection>();
    GroupStates = New<TIniSection>();
    MaxMinorVersion = maxMinorVersion;
    const double s = ScaleOf(this);

    EffectList = CreateFrameListBox(this, u"effect list");
    EffectList->FitWidth = true;
    EffectList->ListFillsContent = true;
    EffectList->ClipContentWidth = true;
    if (EffectList->Content) {
        EffectList->Content->SetColor(0);
        // HandleEvent answers this resize by recomputing the list's scroll steps from a row's
        // height.
        EffectList->Content->GetEvents()->Add(fcResize, this);
    }
    List()->GetEvents()->Add(fcActiveControlChanged, this);

    Search = TRef<TSearchHelper>::Adopt(new TSearchHelper(
        EffectList->GetTopPanel(),
        [this](const UnicodeString& key, const UnicodeString& def) { return LangText(key, def); },
        0, sfName | sfCategory, {}));
    // Stored search data goes in before OnChange is set, so restoring it cannot start ApplySearch
    // while the right panel and the catalogues are still missing.
    if (TOptionsStore* settings = SearchSettings())
        Search->SetSearchData(settings->ReadString(u":Transition:TransitionSearchData:"));
    Search->OnChange = [this](TSearchHelper*, const UnicodeString& text, uint8_t fields,
                              const std::vector<UnicodeString>& filters) {
        ApplySearch(text, fields, filters);
    };
    SearchKeys = TRef<TSearchKeyNavigateHelper>::Adopt(
        new TSearchKeyNavigateHelper(List(), Search.Get()));

    RightPanel = CreateFramePanel(CreateChildFrame(), u"right panel");
    RightPanel->SetColor(0);
    RightPanel->SetHitMode(0);
    RightPanel->GetEvents()->Add(fcResize, this);
    ViewerPanel = CreateFramePanel(RightPanel->CreateChildFrame(), u"viewer panel");
    ViewerPanel->SetColor(kViewerPanelColor);
    ViewerPanel->GetEvents()->Add(fcResize, this);
    PropertyList = CreateOptionsList(RightPanel);
    // The list must not fill its owner: LayoutRightPanel gives it only the space below the viewer
    // splitter.
    PropertyList->SetFillOwner(false);
    PropertyList->SetName(u"property list");
    PropertyList->SetClipped(true);

    EffectSplitter = CreateSplitterPanel(CreateChildFrame(), 0, u"effect splitter");
    EffectSplitter->GetEvents()->Add(fcMoved, this);
    EffectSplitter->SplitHelper->SetMinSizes(160, 120);
    // Start positions are design sizes times the scale: at 1.5 the transition list is 240 wide and
    // the viewer 330 high. EffectList gets the same width below, so list and splitter agree.
    EffectSplitter->SetPosition(int32_t(160 * s), 0);
    ViewerSplitter = CreateSplitterPanel(RightPanel->CreateChildFrame(), 1, u"viewer splitter");
    ViewerSplitter->GetEvents()->Add(fcMoved, this);
    ViewerSplitter->SplitHelper->SetMinSizes(120, 90);
    ViewerSplitter->SetPosition(0, int32_t(220 * s));
    EffectList->SetSize(int32_t(160 * s), EffectList->Height());

    ScreenWidth = screenW;
    ScreenHeight = screenH;
    GlobalDocument = New<TIniFile>();
    ProjectDocument = New<TIniFile>();
    NewCatalogues();
}

// Rows and nodes go first, then the search helpers that were built on the list, then the
// catalogues, and only after them the documents, since each catalogue was made over a plain
// pointer to its document. The checks on PropertyList and EffectList let this run when those
// controls do not exist.
void TKOVEffectHelper::Dispose()
{
    if (PropertyList)
        PropertyList->DeleteLines(0, PropertyList->LineCount() - 1);
    if (EffectList && EffectList->List)
        List()->Clear();
    FGroupNodes.clear();
    ShownNames.clear();
    SearchKeys.Reset();
    Search.Reset();
    GlobalEffects.Reset();
    ProjectEffects.Reset();
    GlobalDocument.Reset();
    ProjectDocument.Reset();
    UserMarks.Reset();
    PreparedMarks.Reset();
    GroupStates.Reset();
    TFrameControl::Dispose();
}

TFrameList* TKOVEffectHelper::List() const { return EffectList->List; }

// Puts a fresh catalogue over each existing document. Documents and screen size must already be
// set. Virtual entries are switched off for the project's catalogue, so the two catalogues do not
// both supply them.
void TKOVEffectHelper::NewCatalogues()
{
    GlobalEffects = New<TKOVEffectManager>(
        new TEffManagerData_Size(GlobalDocument.Get(), ScreenWidth, ScreenHeight));
    ProjectEffects = New<TKOVEffectManager>(
        new TEffManagerData_Size(ProjectDocument.Get(), ScreenWidth, ScreenHeight));
    ProjectEffects->VirtualEntries = false;
}

// A null section is ignored, so GroupStates stays usable. The section is shared, not copied, which
// means group states are kept in the caller's own object from here on.
void TKOVEffectHelper::SetGroupStateSection(TIniSection* section)
{
    if (!section || section == GroupStates.Get())
        return;
    GroupStates = TRef<TIniSection>::Share(section);
}

// Empties the panel for a new round of imports. The catalogues are released before their documents
// are cleared, and new ones are then made over the same, now empty, documents. Entry pointers
// taken earlier from FindEffect must not be used afterwards. User marks, prepared marks, group
// states and Modified are left as they are.
void TKOVEffectHelper::Reset()
{
    Lock();
    PropertyList->DeleteLines(0, PropertyList->LineCount() - 1);
    List()->Clear();
    FGroupNodes.clear();
    ShownNames.clear();
    GlobalEffects.Reset();
    ProjectEffects.Reset();
    GlobalDocument->Clear();
    ProjectDocument->Clear();
    NewCatalogues();
    Unlock();
}

// The result reports additions only: a source whose names are all known updates those entries and
// still returns false. With one virtual, one known and one new entry, the first is skipped, the
// second updated in place, the third added, and the result is true.
bool TKOVEffectHelper::ImportCatalogue(TKOVEffectManager* source, bool intoProject,
                                       bool markUser)
{
    if (!source)
        return false;
    bool added = false;
    for (int32_t i = 0; i < source->GetCount(); ++i) {
        if (source->IsVirtualIndex(i))
            continue;
        TEffectProp* from = source->GetEffect(i);
        if (!from)
            continue;
        const UnicodeString name = from->GetName();
        // The look-up covers both catalogues whatever intoProject says, so a name is not added to
        // one while the other holds it. An import for the project can therefore update an entry of
        // the global catalogue.
        if (TEffectProp* existing = FindEffect(name)) {
            existing->Assign(from, true);
        } else {
            TKOVEffectManager* into = intoProject ? ProjectEffects.Get() : GlobalEffects.Get();
            TEffectProp* entry = into->AddCustomEffect();
            if (!entry)
                continue;
            entry->CopyFrom(from, true);
            added = true;
        }
        if (markUser)
            SetUserMark(name, true);
    }
    // The project's default time wins whichever import comes first. A project import writes its
    // time into both catalogues, and a global import copies the project catalogue's current time
    // to the global one instead of taking the source's. If the project brought 1500, a later
    // global import leaves both at 1500.
    if (intoProject) {
        GlobalEffects->SetDefaultTime(source->GetDefaultTimeText());
        ProjectEffects->SetDefaultTime(source->GetDefaultTimeText());
        ProjectEffects->SetBasePath(source->GetBasePath());
    } else if (GlobalEffects && ProjectEffects) {
        GlobalEffects->SetDefaultTime(ProjectEffects->GetDefaultTimeText());
    }
    return added;
}

// The global catalogue is asked first, so its entry wins if both hold the name.
TEffectProp* TKOVEffectHelper::FindEffect(const UnicodeString& name)
{
    if (name.empty())
        return nullptr;
    if (TEffectProp* e = GlobalEffects->FindEffect(name))
        return e;
    return ProjectEffects->FindEffect(name);
}

// Works only in single-choice panels. False also means that there was no entry, that its name is
// in neither catalogue, or that the settings could not be copied.
bool TKOVEffectHelper::ApplyToCatalogue(TEffectProp* entry)
{
    if (!SingleChoice || !entry)
        return false;
    TEffectProp* own = FindEffect(entry->GetName());
    return own && TEffectProp::CopySettings(entry, own);
}

// Looks in the project's catalogue first, the reverse of FindEffect, and deletes at most one entry
// per call. The list's rows are not touched here, so the list has to be rebuilt afterwards.
bool TKOVEffectHelper::DeleteEffect(const UnicodeString& name)
{
    if (TEffectProp* e = ProjectEffects->FindEffect(name))
        return ProjectEffects->DeleteEffect(e);
    if (TEffectProp* e = GlobalEffects->FindEffect(name))
        return GlobalEffects->DeleteEffect(e);
    return false;
}

// Marks are kept by name, apart from the entries, so they outlive a Reset. Only the text "1"
// counts as marked when the context menu code reads them.
void TKOVEffectHelper::SetUserMark(const UnicodeString& name, bool user)
{
    TIniList::WriteString(UserMarks.Get(), name, user ? u"1" : u"0");
}

void TKOVEffectHelper::SetPrepared(const UnicodeString& name)
{
    TIniList::WriteString(PreparedMarks.Get(), name, u"1");
}

// Fills in the variant objects the entry lacks from the entry the host supplies, once per name.
// Variants already present keep their content: with three variants of which only the first exists,
// the second and third are created and take the source's. The entry is returned even when nothing
// was prepared, and null only when the name is unknown.
TEffectProp* TKOVEffectHelper::PrepareEffect(const UnicodeString& name, bool prepare)
{
    TEffectProp* entry = FindEffect(name);
    if (!entry || !prepare || !OnGetSourceEffect ||
        TIniList::ReadString(PreparedMarks.Get(), name, u"") == u"1")
        return entry;
    TEffectProp* source = OnGetSourceEffect(name);
    const int32_t count = entry->GetVariantCount();
    for (int32_t i = 0; i < count; ++i) {
        if (entry->GetEffectObject(i, false))
            continue;
        TIniSection* made = entry->GetEffectObject(i, true);
        TIniSection* from = source ? source->GetEffectObject(i, false) : nullptr;
        // The host may hand back this very entry, in which case the object just made would be
        // assigned to itself.
        if (made && from && made != from)
            made->Assign(from);
    }
    // The mark is set even when the host had no source, so the host is not asked again for this
    // name.
    SetPrepared(name);
    return entry;
}

UnicodeString TKOVEffectHelper::LangText(const UnicodeString& key, const UnicodeString& def)
{
    return GetEffectText(key, def);
}

UnicodeString TKOVEffectHelper::EffectText(const UnicodeString& text, const UnicodeString& def)
{
    // The look-up gets an empty default, so an empty result shows that there is no translation and
    // def is used.
    const UnicodeString t = GetLangText(u"Effects", TextToLangKey(text), u"");
    return t.empty() ? def : t;
}

// Packs two separate splitters into one point: X is the list's width, Y the viewer's height.
// SetSplitterPositions takes the same pair back and leaves each splitter's other coordinate alone.
TPoint TKOVEffectHelper::GetSplitterPositions()
{
    return {EffectSplitter->GetPosition().X, ViewerSplitter->GetPosition().Y};
}

void TKOVEffectHelper::SetSplitterPositions(int32_t x, int32_t y)
{
    EffectSplitter->SetPosition(x, EffectSplitter->GetPosition().Y);
    ViewerSplitter->SetPosition(ViewerSplitter->GetPosition().X, y);
}

TRect TKOVEffectHelper::GetViewerScreenRect()
{
    const TPoint p = ViewerPanel->ClientToScreen(0, 0);
    return {p.X, p.Y, p.X + ViewerPanel->Width(), p.Y + ViewerPanel->Height()};
}

// Fits the show's aspect ratio into the viewer and centres it, in screen coordinates. For a 1920 x
// 1080 show, a 400 x 400 viewer gives 400 x 225 with the top moved down 87, and an 800 x 225
// viewer gives 400 x 225 with the left moved in 200.
TRect TKOVEffectHelper::GetPreviewRect()
{
    TRect r = GetViewerScreenRect();
    const int32_t w = r.Width(), h = r.Height();
    // A show without a screen size previews at full HD.
    const int64_t sw = ScreenWidth > 0 && ScreenHeight > 0 ? ScreenWidth : 1920;
    // Both sizes are replaced when either is missing, so the ratio never mixes a real size with a
    // default one.
    const int64_t sh = ScreenWidth > 0 && ScreenHeight > 0 ? ScreenHeight : 1080;
    // A viewer without area is returned as it is, since there is nothing to fit into.
    if (w <= 0 || h <= 0)
        return r;
    int32_t nw = w, nh = h;
    // Compares the two ratios by cross-multiplying, in 64 bits so that large sizes do not
    // overflow. True means the viewer is wider than the show, so the height is kept and the width
    // reduced.
    if (sw * h < int64_t(w) * sh)
        nw = int32_t(std::lround(double(h) * double(sw) / double(sh)));
    else
        nh = int32_t(std::lround(double(w) * double(sh) / double(sw)));
    if (w > nw)
        r.Left += (w - nw) / 2;
    else
        r.Top += (h - nh) / 2;
    r.Right = r.Left + nw;
    r.Bottom = r.Top + nh;
    return r;
}

// --- layout -------------------------------------------------------------------------------------

void TKOVEffectHelper::Resize()
{
    TFrameControl::Resize();
    const int32_t pad = ScaleY(10) / 2;
    // Rounded down to an even height and never negative: at scale 1 a panel 605 high gives 594.
    const int32_t listH = std::max(0, (Height() - ScaleX(10)) / 2 * 2);
    EffectList->SetBoundsRect({0, pad, EffectList->Width(), pad + listH});
    const int32_t sx = EffectSplitter->GetPosition().X;
    EffectSplitter->SetBoundsRect({sx, 0, sx + ScaleX(5), Height()});
    // The right panel starts one pixel after the splitter: at scale 1 with the splitter at 160,
    // the bar covers 160 to 165 and the panel begins at 166. The maximum keeps its width from
    // going negative when the window is narrower than that.
    RightPanel->SetBoundsRect({sx + ScaleX(5) + 1, 0, std::max(sx + ScaleX(5) + 1, Width()),
                               Height()});
    PropertyList->MarginLeft = PropertyList->MarginRight = ScaleX(10) / 2;
    // Called directly because the margins may have changed with the scale even if the right panel
    // kept its size and sent no resize event.
    LayoutOptionRows();
}

// The order matters: the formats are set up first, the columns are then fitted to the list's
// width, and the rows are placed last, in those columns.
void TKOVEffectHelper::LayoutOptionRows()
{
    SetupOptionFormats(PropertyList, [this](const UnicodeString& k, const UnicodeString& d) {
        return LangText(k, d);
    });
    FitFieldColumns(PropertyList);
    PropertyList->Realign();
}

// Stacks viewer, splitter bar and option rows from the viewer splitter's Y. At scale 1 with the
// splitter at 220, the bar covers 220 to 225 and the rows start at 230. The bar is at least one
// pixel high, so it does not vanish at small scales.
void TKOVEffectHelper::LayoutRightPanel()
{
    const int32_t w = RightPanel->Width();
    const int32_t vy = ViewerSplitter->GetPosition().Y;
    ViewerPanel->SetBoundsRect({0, 0, w, vy});
    const int32_t barH = std::max(1, int32_t(5 * ScaleOf(this)));
    ViewerSplitter->SetBoundsRect({0, vy, w, vy + barH});
    const int32_t pad = ScaleY(10) / 2;
    const int32_t top = vy + barH + pad;
    PropertyList->SetBoundsRect({0, top, w, std::max(top, RightPanel->Height() - pad)});
    // The caption column follows the list's width (a narrow list cuts captions, not fields).
    LayoutOptionRows();
}

// Only some transitions have this row, so a missing one is normal. FillPropertyList passes the
// same two rectangles when it makes the rows; this call keeps them current when the viewer is
// resized.
void TKOVEffectHelper::PlaceCenterTarget()
{
    auto* target =
        dynamic_cast<TOptionsProp_CenterTarget*>(PropertyList->FindControl(u"centertarget"));
    if (target)
        target->SetTargetRects(GetViewerScreenRect(), GetPreviewRect());
}

// The menu key opens the context menu at the lower left corner of the focused row. The base class
// goes first and may use up the key. The callback gets the panel as its sender here, whereas a
// right click passes the row.
void TKOVEffectHelper::BubbleKey(TKeyboardData& key)
{
    TFrameControl::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown || key.Key != vkApps || !OnContextMenu)
        return;
    TFrameListItem* row = FocusedRow();
    if (!row)
        return;
    const TPoint p = row->ClientToScreen(0, row->Height());
    OnContextMenu(this, p.X, p.Y);
    key.Handled = true;
}

// --- option rows --------------------------------------------------------------------------------

void TKOVEffectHelper::FillPropertyList(TEffectProp* entry)
{
    if (!entry)
        return;
    KOV_ASSERT_MSG(!entry->GetName().empty(), "kovEffectHelper3: an entry without a name");
    // Making the rows and setting their values can fire change events. While locked, OptionChanged
    // ignores them, so nothing is written back to the entry and Modified stays as it was.
    Lock();
    PropertyList->DeleteLines(0, PropertyList->LineCount() - 1);
    if (DefaultPlaysNone &&
        (SameText(entry->GetName(), u"default") || SameText(entry->GetName(), u"defowntime")))
        AddNoTransitionNote(PropertyList, [this](const UnicodeString& k, const UnicodeString& d) {
            return LangText(k, d);
        });
    AddEffectOptions(
        entry, PropertyList, SingleChoice,
        [this](const UnicodeString& k, const UnicodeString& d) { return LangText(k, d); },
        GetViewerScreenRect(), GetPreviewRect());
    if (auto* time =
            dynamic_cast<TOptionsProp*>(PropertyList->FindControl(DocKey::EffectTime.Name)))
        if (auto* edit = dynamic_cast<TFrameEdit*>(time->Editor)) {
            TSpinEditHelper* spin = SpinEditHelperOf(edit);
            // The editor counts in seconds and MaxTime in milliseconds, so 5000 limits it to 5.
            // The limit can only lower the maximum the row came with.
            spin->SetRange(spin->Min, std::min(spin->Max, double(MaxTime) * 0.001));
        }
    FitFieldColumns(PropertyList);
    PropertyList->Realign();
    // The panel starts listening once the rows are filled. These events reach OptionChanged
    // through HandleEvent.
    PropertyList->ForEachProp(
        [this](TOptionsProp* row, bool&) {
            if (row->Editor)
                row->Editor->GetEvents()->Add(fcChange, this);
        },
        false);
    Unlock();
}

void TKOVEffectHelper::OptionChanged(TFrameControl* sender)
{
    if (IsLocked())
        return;
    // Changes made while the slider is being dragged are dropped, so the entry is not rewritten at
    // each step.
    if (auto* edit = dynamic_cast<TFrameEdit*>(sender))
        if (auto* slider = edit->FindTag<TSliderComboHelper>(); slider && slider->IsSliding())
            return;
    TEffectProp* entry = GetSelectedEffect();
    if (!entry)
        return;
    // Writes every named row back, not just the sender's, so the entry matches all that the list
    // shows. A changed time also becomes the default time of both catalogues.
    PropertyList->ForEachProp(
        [&](TOptionsProp* row, bool&) {
            const UnicodeString name = row->GetName();
            if (name.empty())
                return;
            const UnicodeString text = row->GetText();
            entry->SetValue(name, text);
            if (name == DocKey::EffectTime.Name) {
                GlobalEffects->SetDefaultTime(text);
                ProjectEffects->SetDefaultTime(text);
            }
        },
        true);
    // In a single-choice panel the default time follows the chosen entry's own time, even if it
    // has no time row. This replaces the row's text set above with the number the entry made of
    // it.
    if (SingleChoice) {
        const UnicodeString ms = IntToStr(entry->GetTime());
        GlobalEffects->SetDefaultTime(ms);
        ProjectEffects->SetDefaultTime(ms);
    }
    if (TFrameListItem* row = FocusedRow())
        if (TTreeItem* node = NodeOf(row))
            BringInLine(node);
    Modified = true;
    // Fired last, so that listeners find the entry, the default times and Modified already up to
    // date.
    FireEvent(fcChange, nullptr);
}

// --- events -------------------------------------------------------------------------------------

void TKOVEffectHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    switch (code) {
    case fcMoved:
        if (sender == EffectSplitter) {
            const int32_t x = EffectSplitter->GetPosition().X;
            // The list takes its width from the splitter here; Resize later keeps that width and
            // changes only the height.
            EffectList->SetSize(x, EffectList->Height());
            RightPanel->SetBoundsRect({x + EffectSplitter->Width() + 1, 0,
                                       std::max(x + EffectSplitter->Width() + 1, Width()),
                                       Height()});
        } else if (sender == ViewerSplitter) {
            LayoutRightPanel();
        }
        return;
    case fcResize:
        if (sender == RightPanel) {
            LayoutRightPanel();
        } else if (sender == ViewerPanel) {
            PlaceCenterTarget();
        } else if (EffectList && sender == EffectList->Content) {
            if (TFrameListItem* second = List()->GetItem(1)) {
                // Scroll steps: one row for a line, and the list's height less one row for a page,
                // so a row stays in view. With rows of 24 in a list 400 high these are 24 and 376.
                // Item 1 serves as the sample row, and without it the steps stay unchanged.
                EffectList->VertSteps.X = second->Height();
                EffectList->VertSteps.Y = std::max(1, EffectList->Height() - second->Height());
            }
        }
        return;
    case fcChange:
        // OptionChanged fires fcChange from the panel itself, which must not be taken for a change
        // in an option row.
        if (auto* c = dynamic_cast<TFrameControl*>(sender); c && c != this)
            OptionChanged(c);
        return;
    case fcActiveControlChanged:
        if (sender == List() && FSelecting == 0 && List()->GetSelected())
            SelectionChanged();
        return;
    case kEffRowToggled:
        if (auto* row = dynamic_cast<TFrameListItem_Eff*>(sender))
            RowToggled(row);
        return;
    case fcMouseEvent:
        if (auto* row = dynamic_cast<TFrameListItem*>(sender); row && param) {
            auto& mouse = *static_cast<TMouseEx*>(param);
            // The press makes the row active and the release opens the menu, so the menu meets a
            // selection that already matches the row under the pointer.
            if (mouse.Button == mbRight && mouse.Kind == fkDown && row->GetSelectable())
                List()->SetActiveControl(row);
            if (mouse.Button == mbRight && mouse.Kind == fkUp && OnContextMenu) {
                TTreeItem* node = NodeOf(row);
                // A node with a parent is a transition, one without is a group. Transitions always
                // get the menu. A group gets it only in multiple-choice panels and only if at
                // least one of its transitions carries the user mark: marks "0" and "1" open it,
                // "0" and "0" do not. Rows without a node get none.
                const bool transition = node && node->Parent;
                bool userGroup = false;
                if (node && !node->Parent && !SingleChoice)
                    for (const auto& child : node->Children)
                        userGroup |= TIniList::ReadString(UserMarks.Get(), child->Key, u"") ==
                                     u"1";
                if (transition || userGroup)
                    OnContextMenu(row, mouse.ScreenPos.X, mouse.ScreenPos.Y);
            }
        }
        return;
    default:
        return;
    }
}

}  // namespace kov
