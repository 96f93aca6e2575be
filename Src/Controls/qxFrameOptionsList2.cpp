// qxFrameOptionsList2 - option panels over a key-value store.
#include "qxFrameOptionsList2.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControlValues.h"
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

// --- panels ------------------------------------------------------------------------------------

TOptionsList2Panel::TOptionsList2Panel(TFrameOptionsList2* list, const UnicodeString& keyPrefix,
                                       int32_t group)
    : TFrameOptionsPanel(list->CreateChildFrame()), List(list), Group(group), KeyPrefix(keyPrefix)
{
    // The index is the panel's place in the list's vector, and Dispose erases by it, so code that
    // reorders Panels must renumber them.
    ListIndex = int32_t(list->Panels.size());
    list->Panels.push_back(this);
    ContentHeightChanged();
}

void TOptionsList2Panel::Dispose()
{
    // List is nil when the list was disposed first; the vector must not be touched then.
    if (TFrameOptionsList2* l = List) {
        KOV_ASSERT_MSG(ListIndex >= 0 && ListIndex < int32_t(l->Panels.size()) &&
                           l->Panels[size_t(ListIndex)] == this,
                       "TFrameOptionsList2: a panel list without the panel at its index");
        l->Panels.erase(l->Panels.begin() + ListIndex);
        // Later panels move down one place: when panel 1 of four goes, the former 2 and 3 become 1
        // and 2.
        for (size_t i = size_t(ListIndex); i < l->Panels.size(); ++i)
            l->Panels[i]->ListIndex = int32_t(i);
        List = nullptr;
    }
    TFrameOptionsPanel::Dispose();
}

UnicodeString TOptionsList2Panel::TranslateCaption(const UnicodeString& text)
{
    return List ? List->TranslateCaption(text) : text;
}

// Adjusts the list's total by the difference since the last report: content growing from 100 to
// 130 adds 30. A panel outside the current group reports nothing, and its height is picked up by
// the recount when the group changes.
void TOptionsList2Panel::ContentHeightChanged()
{
    if (!List || !IsShownFor(List->Group))
        return;
    List->TotalHeight += ContentHeight - ReportedHeight;
    ReportedHeight = ContentHeight;
    List->Relayout(false);
}

// The last changed name is kept per panel, and an unnamed item neither counts as repeated nor
// replaces it. Changes of "a", "a", an unnamed item and "a" again give false, true, false, true.
void TOptionsList2Panel::ValueChanged(TPanelOptionItem* item, const UnicodeString& value)
{
    bool repeated = false;
    const UnicodeString& name = item->GetName();
    if (!name.empty()) {
        repeated = name == LastChangedName;
        if (!repeated)
            LastChangedName = name;
    }
    if (List)
        List->Changed(value, item, repeated);
}

UnicodeString TOptionsList2Panel::ReadOption(const UnicodeString& name, bool bare)
{
    // A bare name is the whole key; otherwise prefix "view." and name "zoom" read "view.zoom".
    return List ? List->ReadValue(bare ? name : KeyPrefix + name) : UnicodeString();
}

void TOptionsList2Panel::WriteOption(const UnicodeString& name, const UnicodeString& value,
                                     uint8_t kind, bool bare)
{
    if (List)
        List->WriteValue(bare ? name : KeyPrefix + name, value, kind);
}

// Rebuilds the items and then fills them from the store. Running inside an update makes Clear set
// the old items aside, so that BuildItems can take them back through AddItem, and keeps the loaded
// values from being reported as changes.
void TOptionsList2Panel::Load()
{
    if (!List)
        return;
    BeginUpdate();
    Clear();
    // New items copy these two settings from the panel and BuildItems may alter them on the way,
    // so they are put back for the next Load to start from the same values.
    const float fraction = CaptionFraction;
    const int32_t indent = Indent;
    try {
        BuildItems();
        CaptionFraction = fraction;
        Indent = indent;
        for (TPanelOptionItem* it : Items) {
            if (!it->Value || !List->IsOptionKey(it->GetName()))
                continue;
            UnicodeString v = ReadOption(it->GetName(), false);
            // An empty reading counts as no stored value, so a stored empty text also gives the
            // default.
            if (v.empty())
                v = it->Value->DefaultText;
            it->Value->SetValue(v);
        }
    } catch (...) {
        // The update must be closed on failure too, or the panel would never lay out again.
        CaptionFraction = fraction;
        Indent = indent;
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TOptionsList2Panel::Save()
{
    if (!List)
        return;
    for (TPanelOptionItem* it : Items) {
        if (!it->Value || !List->IsOptionKey(it->GetName()))
            continue;
        // A list entry whose list holds numeric values is written as an integer; other values keep
        // their own kind.
        uint8_t kind = it->Value->Kind;
        if (kind == cvkListEntry && it->Value->List && it->Value->List->NumericValues)
            kind = cvkInteger;
        WriteOption(it->GetName(), it->Value->GetValue(), kind, false);
    }
}

// --- list --------------------------------------------------------------------------------------

TFrameOptionsList2::TFrameOptionsList2(TDrawFrame* frame) : TFramePanel(frame)
{
    // Replaces the unscaled default with 8 pixels at the current scale.
    Gap = ScaleY(8);
}

void TFrameOptionsList2::Dispose()
{
    // Panels disposed after this find no list and leave the vector alone.
    for (TOptionsList2Panel* p : Panels)
        p->List = nullptr;
    Panels.clear();
    ScrollBar = nullptr;
    TFramePanel::Dispose();
}

void TFrameOptionsList2::Changed(const UnicodeString&, TPanelOptionItem* item, bool repeated)
{
    if (OnChange)
        OnChange(this, item, repeated);
}

void TFrameOptionsList2::LoadValues()
{
    // Height changes of the panels only mark the layout as pending here, so the whole load costs
    // one layout at the end.
    BeginUpdate();
    try {
        // Reading the size again on each pass keeps the loop valid if a Load appends a panel.
        for (size_t i = 0; i < Panels.size(); ++i)
            Panels[i]->Load();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TFrameOptionsList2::SaveValues()
{
    BeginUpdate();
    try {
        for (size_t i = 0; i < Panels.size(); ++i)
            Panels[i]->Save();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

bool TFrameOptionsList2::IsOptionKey(const UnicodeString& name)
{
    // A name with a leading dot marks an item that is neither loaded nor saved, and so does an
    // empty name, which must be tested before its first character is read.
    return !name.empty() && name[0] != u'.';
}

void TFrameOptionsList2::SetGroup(int32_t group)
{
    if (group == Group)
        return;
    Group = group;
    Relayout(true);
}

void TFrameOptionsList2::EndUpdate()
{
    KOV_ASSERT_MSG(UpdateCount > 0, "TFrameOptionsList2: EndUpdate without BeginUpdate");
    // A postponed Relayout does not remember whether a recount was asked for, so the outermost
    // EndUpdate does a full one.
    if (--UpdateCount == 0 && LayoutPending)
        Relayout(true);
}

// Sums the shown panels with a gap before each one that follows some height: 100 and 50 with a gap
// of 8 give 158. PlacePanels repeats the same gap rule, and the two must stay in step.
void TFrameOptionsList2::Recount()
{
    TotalHeight = 0;
    for (TOptionsList2Panel* p : Panels) {
        if (!p->IsShownFor(Group)) {
            p->ReportedHeight = 0;
            continue;
        }
        if (TotalHeight > 0)
            TotalHeight += Gap;
        TotalHeight += p->ContentHeight;
        p->ReportedHeight = p->ContentHeight;
    }
}

void TFrameOptionsList2::Relayout(bool recount)
{
    if (UpdateCount > 0) {
        LayoutPending = true;
        return;
    }
    LayoutPending = false;
    if (recount)
        Recount();
    const bool need = Height() < TotalHeight;
    const bool shown = ScrollBar && ScrollBar->GetVisible();
    if (need != shown) {
        // The bar is made the first time the content does not fit and is afterwards only shown or
        // hidden.
        if (!ScrollBar && need) {
            ScrollBar = CreateVertScrollBar(CreateChildFrame(), u"");
            // This subscription brings scrolling back to HandleEvent, which places the panels
            // again.
            ScrollBar->GetEvents()->Add(fcChange, this);
            SetClipChildren(true);
        }
        if (ScrollBar)
            ScrollBar->SetVisible(need);
    }
    if (need && ScrollBar) {
        const int32_t w = std::max(ScrollBar->Width(), ScaleX(16));
        ScrollBar->SetBoundsRect({Width() - w, 0, Width(), Height()});
        // The position is kept while the page becomes the visible share: a height of 300 over a
        // total of 1200 gives 0.25.
        ScrollBar->SetParams(ScrollBar->Position(), float(Height()) / float(TotalHeight), true);
    }
    PlacePanels();
}

void TFrameOptionsList2::PlacePanels()
{
    const bool bar = ScrollBar && ScrollBar->GetVisible();
    const int32_t width = bar ? ScrollBar->GetPosition().X : Width();
    int32_t offset = 0;
    if (TotalHeight > Height()) {
        const double p = bar ? ScrollBar->Position() : 0;
        // The bar's position is a fraction of the hidden height. With a total of 1000, a height of
        // 400 and position 0.5 the offset is -300; the lower bound of -600 keeps the last panel
        // from rising above the bottom edge.
        offset = std::max(int32_t(std::lround(-(TotalHeight - Height()) * p)),
                          Height() - TotalHeight);
    }
    int32_t above = 0;
    for (TOptionsList2Panel* p : Panels) {
        if (!p->IsShownFor(Group)) {
            p->SetVisible(false);
            continue;
        }
        if (above > 0)
            above += Gap;
        p->SetBoundsRect({0, offset + above, width, offset + above + p->ContentHeight});
        p->SetVisible(true);
        above += p->ContentHeight;
    }
}

void TFrameOptionsList2::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (ScrollBar && sender == ScrollBar && code == fcChange)
        PlacePanels();
    TFramePanel::HandleEvent(sender, code, param);
}

void TFrameOptionsList2::MouseEvent(TMouseEx& mouse)
{
    // Leaving when everything fits also keeps the division below from meeting a zero.
    if (mouse.Kind != fkWheel || !ScrollBar || !ScrollBar->GetVisible() ||
        TotalHeight <= Height())
        return;
    const double scale = ControlStylesOf(this)->ScaleY;
    const double distance = double(mouse.WheelData.Delta) * 24 * scale;
    // Turns pixels into a fraction of the hidden height: a delta of 1 at scale 1 moves 24 pixels,
    // which is 0.04 when 600 are hidden. A positive delta scrolls up.
    ScrollBar->SetParams(float(ScrollBar->Position() - distance / (TotalHeight - Height())),
                         ScrollBar->Page(), true);
}

void TFrameOptionsList2::Resize()
{
    // The panel heights stand, so no recount is needed; a panel whose height follows the new width
    // reports it through ContentHeightChanged.
    Relayout(false);
    TFramePanel::Resize();
}

}  // namespace kov
