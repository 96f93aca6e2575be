// ThemeEditor - the theme editor: its controls, the theme's rows, loading and saving the theme
// object, the row commands and the preview requests.
#include "ThemeEditor.h"
#include "ThemeEditorTexts.h"
#include "qxKOVStyleStorage.h"
#include "qxXMLTemplates.h"
#include "qxKOVDialogTheme.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameListBox.h"
#include "qxFrameMemo.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameTree2.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxControlStyles.h"
#include "qxStdFrameControls.h"
#include "qxIni.h"
#include "qyStringUtils.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

namespace {

double ThemeEditorScale(TFrameControl* c)
{
    TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleX : 1.0;
}

// Follows the chain of active controls downwards, so focus on a deeply nested child counts as
// focus within c. A null control gives false.
bool FocusWithin(const TFrameControl* c)
{
    for (; c; c = c->ActiveControl())
        if (c->Focused())
            return true;
    return false;
}

// A row's value is a GUID, optionally followed by a comma and more text. "A,x" gives "A", and a
// value without a comma is returned whole.
UnicodeString GuidOfValue(const UnicodeString& value)
{
    const size_t comma = value.find(u',');
    return comma == UnicodeString::npos ? value : value.substr(0, comma);
}

// Spans the edits of the label rows: a line of format 1 with its caption and an edit.
TFrameEdit* AddEditRow(TFrameOptionsList* list, const UnicodeString& caption,
                       const UnicodeString& name, const UnicodeString& value)
{
    TOptionsLine* line = list->AddLine(1);
    line->AddProp(&CreateCaptionProp, caption);
    TOptionsProp* edit = line->AddProp(&CreateEditProp, {}, value);
    edit->SetName(name);
    edit->SetEditorName(name);
    return dynamic_cast<TFrameEdit*>(edit->GetEditor());
}

}  // namespace

// The local reference ends on return, so the borrowed pointer handed back relies on the host's tag
// to keep the editor alive.
TThemeEditor* CreateThemeEditor(TFrameControl* host)
{
    auto editor = TRef<TThemeEditor>::Adopt(new TThemeEditor(host));
    host->AddTag(editor.Get());
    return editor.Get();
}

TThemeEditor::TThemeEditor(TFrameControl* host) : Host(host)
{
    Theme = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"NewTheme", u"NewGroup"));
    SplitRatio = 0.4;
    FTimer.Init();
    FTimer.Stop();
    FTimer.Interval = kThemePreviewDelay;
    FTimer.Handler = TTimerMethod(this, &TThemeEditor::TimerTick);
    PendingRebuild = true;
    BuildControls();
    // Subscribed only after BuildControls, because a resize runs Layout, which uses the tree, both
    // bars and the panels without checking for null.
    Host->GetEvents()->Add(fcResize, this);
    Layout();
}

void TThemeEditor::Dispose()
{
    // The timer goes first, so no tick can reach the theme, the rows or the preview once they are
    // cleared.
    FTimer.Done();
    FEntries.clear();
    FRows.clear();
    FCategoryNodes.clear();
    Stores.clear();
    Theme.Reset();
    PreviewShow.Reset();
    TEventHandler::Dispose();
}

void TThemeEditor::BuildControls()
{
    const double s = ThemeEditorScale(Host);
    StyleTree = CreateFrameListBox(Host, u"styletree");
    StyleTree->FitWidth = true;
    StyleTree->ListFillsContent = true;
    // The events come from the list inside StyleTree, so HandleEvent compares the sender with
    // TreeList() and not with StyleTree.
    TreeList()->GetEvents()->Add(fcFocusChanged, this);
    TreeList()->GetEvents()->Add(fcActiveControlChanged, this);

    RightPanel = CreateFramePanel(Host->CreateChildFrame(), u"theme right side");
    RightPanel->SetColor(0);
    RightPanel->SetHitMode(0);
    PreviewPanel = CreateFramePanel(Host->CreateChildFrame(), u"theme preview");
    PreviewPanel->GetEvents()->Add(fcResize, this);
    Options = CreateOptionsList(RightPanel);
    Options->SetName(u"theme options");
    Options->SetClipped(true);
    Options->GetEvents()->Add(fcResize, this);
    BuildOptionRows();

    VertBar = CreateSplitterPanel(Host->CreateChildFrame(), 0, u"theme vertical bar");
    VertBar->GetEvents()->Add(fcMoved, this);
    HorzBar = CreateSplitterPanel(Host->CreateChildFrame(), 1, u"theme horizontal bar");
    HorzBar->GetEvents()->Add(fcMoved, this);
    // This height has to be there before the first Layout: LayoutRight reads it back to decide
    // where the horizontal bar goes.
    PreviewPanel->SetSize(PreviewPanel->Width(), int32_t(220 * s));
}

void TThemeEditor::BuildOptionRows()
{
    TFrameOptionsList* list = Options;
    list->AddGroupCaption(ThemeText(u"GroupName", u"?Common Settings?"));
    NameEdit = AddEditRow(list, ThemeText(u"ThemeName", u"?Theme Name?"), u"theme_EditName",
                          u"Theme");
    GroupEdit = AddEditRow(list, ThemeText(u"ThemeGroup", u"?Theme Group Name?"),
                           u"theme_EditGroup", u"Mine");
    AuthorEdit = AddEditRow(list, ThemeText(u"ThemeAuthor", u"?Theme Author?"),
                            u"theme_EditAuthor", {});
    list->AddLine(1)->AddProp(&CreateCaptionProp, ThemeText(u"ThemeNote", u"?Theme Notes?"));
    TOptionsLine* noteLine = list->AddLine(2);
    TOptionsProp* note = noteLine->AddProp(&CreateMemoProp);
    note->SetName(u"theme_EditNote");
    note->SetEditorName(u"theme_EditNote");
    note->MinHeight = int32_t(52 * ThemeEditorScale(Host));
    NoteRow = note;
    if (auto* memo = dynamic_cast<TFrameMemo*>(note->GetEditor()))
        memo->SetWordWrap(true);
    list->AddLine(0)->AddProp(&CreateSpacerProp);
    // Each check box reports its changes here; HandleEvent recognises it by comparing the sender
    // with the row's editor, and asks for a rebuild.
    auto checkRow = [&](const UnicodeString& key, const UnicodeString& fallback) {
        TOptionsProp* row = list->AddLine(1)->AddProp(&CreateCheckBoxProp, ThemeText(key, fallback),
                                                     u"0");
        row->GetEditor()->GetEvents()->Add(fcChange, this);
        return row;
    };
    FirstRow = checkRow(u"StartStyles", u"?Has Opening Style?");
    LastRow = checkRow(u"LastStyles", u"?Has Closing Style?");
    RandomRow = checkRow(u"IsThemeRandom", u"Is Random Theme?");
    list->AddGroupCaption(ThemeText(u"ThemeList", u"?List Of Themes?"));
    TOptionsLine* tools = list->AddLine(3);
    const std::pair<const char16_t*, const char16_t*> buttons[] = {
        {u"tool_add", u"+"}, {u"tool_del", u"\u2212"}, {u"tool_up", u"\u2191"},
        {u"tool_down", u"\u2193"}};
    // Runs parallel to the buttons array: the pointer at position i receives the button made from
    // entry i, so both must be reordered together.
    TFrameControl** slots[] = {&AddButton, &DelButton, &UpButton, &DownButton};
    const int32_t side = int32_t(25 * ThemeEditorScale(Host));
    for (size_t i = 0; i < 4; ++i) {
        TOptionsProp* b = tools->AddProp(&CreateButtonProp, buttons[i].second);
        b->SetName(buttons[i].first);
        b->SetEditorName(buttons[i].first);
        b->MinHeight = side;
        *slots[i] = b->GetEditor();
        b->GetEditor()->SetSize(side, side);
        // One sign each: a sign a little wider than the button's inner room is drawn whole,
        // never shortened to an ellipsis (then the four buttons could not be told apart).
        if (auto* button = dynamic_cast<TFrameButton*>(b->GetEditor()))
            if (TFrameCaption* caption = button->GetCaption())
                caption->SetEllipsis(false);
        b->GetEditor()->GetEvents()->Add(fcClick, this);
    }
    list->AddLine(0);
    // Every line from this index on is taken for a style row by the loops, the deletions and the
    // button rules. All fixed rows must therefore be added before this point.
    FirstStyleRow = list->LineCount();
    UpdateButtons();
}

// ---- layout ----

void TThemeEditor::LayoutColumns()
{
    // Each format gets one position more than it has cells. At scale 1 and a width of 600, u is 10
    // and the positions are 20, 260, 590 for caption and edit; 30, 590 for the memo; 20, 55, 90,
    // 125, 160 for the four buttons; and 20, 460, 580 for a style row.
    const double s = ThemeEditorScale(Host);
    const int32_t u = int32_t(10 * s);
    const int32_t w = Options->GetClientSize().Width;
    TOptionsLineFormat* f1 = Options->GetFormat(1);
    f1->Clear();
    f1->AddColumn(2 * u);
    f1->AddColumn(2 * u + int32_t(240 * s));
    f1->AddColumn(w - u);
    TOptionsLineFormat* f2 = Options->GetFormat(2);
    f2->Clear();
    f2->AddColumn(3 * u);
    f2->AddColumn(w - u);
    TOptionsLineFormat* f3 = Options->GetFormat(3);
    f3->Clear();
    for (int32_t i = 0, x = 2 * u; i < 5; ++i, x += int32_t(25 * s) + u)
        f3->AddColumn(x);
    TOptionsLineFormat* f4 = Options->GetFormat(4);
    f4->Clear();
    f4->AddColumn(2 * u);
    f4->AddColumn(w - 2 * u - int32_t(120 * s));
    f4->AddColumn(w - 2 * u);
    Options->Realign();
}

void TThemeEditor::Layout()
{
    // Places the vertical bar from SplitRatio, for example at 400 in a host 1000 wide with a ratio
    // of 0.4. Everything to its right is then derived from the bar by LayoutRight.
    const double s = ThemeEditorScale(Host);
    const int32_t w = Host->Width(), h = Host->Height();
    const int32_t treeW = int32_t(w * SplitRatio);
    StyleTree->SetBoundsRect({0, 0, treeW, h});
    // Moving the bar raises fcMoved, which HandleEvent answers with LayoutRight. The handler is
    // off while the code moves the bar itself, so that pass does not run twice.
    VertBar->GetEvents()->Remove(fcMoved, this);
    VertBar->SetBoundsRect({treeW, 0, treeW + int32_t(5 * s), h});
    VertBar->GetEvents()->Add(fcMoved, this);
    LayoutRight();
}

void TThemeEditor::LayoutRight()
{
    // Here the vertical bar's position is the given value, whether Layout, SetPreviewSize or a
    // drag put it there. Tree, preview and horizontal bar are fitted to it, and the preview keeps
    // its present height.
    const double s = ThemeEditorScale(Host);
    const int32_t w = Host->Width();
    const TRect bar = VertBar->GetBoundsRect();
    StyleTree->SetBoundsRect({0, 0, bar.Left, Host->Height()});
    const int32_t left = bar.Left + 1;
    const int32_t height = PreviewPanel->Height() > 0 ? PreviewPanel->Height() : int32_t(220 * s);
    // The max keeps the right edge from falling left of the left edge when the bar stands at or
    // past the host's border.
    PreviewPanel->SetBoundsRect({left, bar.Top, std::max(left, w), bar.Top + height});
    HorzBar->GetEvents()->Remove(fcMoved, this);
    HorzBar->SetBoundsRect({left, bar.Top + height, std::max(left, w),
                            bar.Top + height + int32_t(5 * s)});
    HorzBar->GetEvents()->Add(fcMoved, this);
    LayoutOptions();
}

void TThemeEditor::LayoutOptions()
{
    // Here the horizontal bar is the given value: the preview ends at its top and the options
    // begin at its bottom. A resize of the options list then comes back through HandleEvent to
    // LayoutColumns.
    const TRect vb = VertBar->GetBoundsRect(), hb = HorzBar->GetBoundsRect();
    const int32_t left = vb.Left + 1;
    PreviewPanel->SetBoundsRect({left, PreviewPanel->GetBoundsRect().Top,
                                 std::max(left, Host->Width()), hb.Top});
    RightPanel->SetBoundsRect(
        {left, hb.Bottom, std::max(left, Host->Width()), std::max(hb.Bottom, Host->Height())});
    Options->SetBoundsRect({0, 0, RightPanel->Width(), RightPanel->Height()});
}

void TThemeEditor::SetPreviewSize(int32_t width, int32_t height)
{
    // Works back from the wanted size to the bars. In a host 1000 wide with a bar of 5, a width of
    // 480 puts the bar at 515 to 520, which leaves 480 to its right.
    const int32_t barW = VertBar->Width();
    const int32_t x = Host->Width() - width - barW;
    VertBar->SetBoundsRect({x, 0, x + barW, Host->Height()});
    const int32_t barH = HorzBar->Height();
    HorzBar->SetBoundsRect({x + 1, height, Host->Width(), height + barH});
    // Set before LayoutRight, which takes the preview's height from the panel and would otherwise
    // lay out with the old one.
    PreviewPanel->SetBoundsRect({x + 1, 0, Host->Width(), height});
    LayoutRight();
}

// ---- stores, names and the theme ----

void TThemeEditor::SetStyleStores(const std::vector<TKOVStyleStorage*>& stores)
{
    std::vector<TRef<TKOVStyleStorage>> held;
    for (TKOVStyleStorage* s : stores)
        if (s)
            held.push_back(TRef<TKOVStyleStorage>::Share(s));
    // The new references are taken before the old list is released, so a store that is in both
    // lists is never without a reference in between.
    Stores = std::move(held);
    FillStyleTree();
}

UnicodeString TThemeEditor::GetThemeName()
{
    const UnicodeString t = NameEdit ? NameEdit->GetText() : UnicodeString();
    return t.empty() ? UnicodeString(u"Theme") : t;
}

UnicodeString TThemeEditor::GetGroupName()
{
    const UnicodeString t = GroupEdit ? GroupEdit->GetText() : UnicodeString();
    return t.empty() ? UnicodeString(u"Group") : t;
}

void TThemeEditor::SetThemeName(const UnicodeString* text)
{
    // Null and empty differ: null puts in the default text, while an empty string clears the edit,
    // and GetThemeName then answers "Theme".
    NameEdit->SetText(text ? *text : ThemeNameText(u"My_theme", u"My theme?"));
}

void TThemeEditor::SetGroupName(const UnicodeString* text)
{
    GroupEdit->SetText(text ? *text : ThemeNameText(u"My_Group", u"Default group?"));
}

void TThemeEditor::FocusThemeName()
{
    if (NameEdit)
        NameEdit->SetFocus();
}

bool TThemeEditor::SetTheme(TIniObject* source, const UnicodeString& group,
                            const UnicodeString& name)
{
    // The object's name holds the theme name and its value holds the group; FindStyleInfo builds
    // the theme's folder from these two. With a null source the theme is only emptied and both
    // arguments go unused.
    Theme->Clear();
    if (source) {
        Theme->Assign(source);
        Theme->SetName(name);
        TIniItem::SetValue(Theme.Get(), group);
    }
    // The tree is filled before the rows are loaded, because LoadTheme walks its groups and calls
    // CheckTreeEntry for each row it adds.
    FillStyleTree();
    LoadTheme();
    return true;
}

bool TThemeEditor::FindStyleInfo(const UnicodeString& guid, TStyleInfo& info, bool themeFolder)
{
    if (guid.empty())
        return false;
    // The stores are asked in their given order, so the first one that knows the GUID wins over
    // later stores and over the theme's own folder.
    for (const TRef<TKOVStyleStorage>& store : Stores)
        if (store->FindStyle(guid, info, kStyleKeyGUID))
            return true;
    if (!themeFolder)
        return false;
    // Only names that can be single folders, and only GUIDs, ever become a path.
    const UnicodeString group = TIniItem::GetValue(Theme.Get()), name = Theme->GetName();
    if (!IsStyleGUIDText(guid) || !IsSafeFolderName(group) || !IsSafeFolderName(name))
        return false;
    TRef<TXMLKOVTemplate> style = LoadXMLTemplate(u"%store%\\Themes\\" + group + u"\\" + name +
                                                  u"\\" + guid + u"\\style.xml");
    if (!style)
        return false;
    info = TemplateToStyleInfo(style.Get());
    // A style file without a GUID takes the one it was asked for, so the caller does not get an
    // entry with an empty key.
    if (info.GUID.empty())
        info.GUID = guid;
    return true;
}

void TThemeEditor::LoadTheme()
{
    // While the count is above 0, Changed does nothing. Filling the rows and fields therefore ends
    // in one notification and one preview request instead of one per row.
    ++UpdateCount;
    if (Options->LineCount() > FirstStyleRow)
        Options->DeleteLines(FirstStyleRow, Options->LineCount() - 1);
    // The map holds plain pointers to the lines just deleted, so it has to be emptied with them.
    FRows.clear();
    if (TFrameList* list = TreeList())
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (auto* g = dynamic_cast<TGroupListItem*>(list->GetItem(i)))
                g->CheckChildren(0);
    TIniObject* t = Theme.Get();
    AuthorEdit->SetText(TIniList::ReadString(t, u"Author", {}));
    NoteRow->SetText(TIniList::ReadString(t, u"Comment", {}));
    FirstRow->SetBool(StrToIntDef(TIniList::ReadString(t, u"First", u"0"), 0) > 0);
    LastRow->SetBool(StrToIntDef(TIniList::ReadString(t, u"Last", u"0"), 0) > 0);
    // Text that is no number and negative counts give 0, and a larger count is cut to
    // kMaxThemeRows, so the loop below stays bounded whatever the theme says.
    const int32_t count =
        std::clamp(StrToIntDef(TIniList::ReadString(t, u"Count", u"0"), 0), 0, kMaxThemeRows);
    int32_t first = -1;
    for (int32_t n = 1; n <= count; ++n) {
        const UnicodeString value = TIniList::ReadString(t, u"Item" + IntToStr(n), {});
        if (value.empty())
            continue;
        TStyleInfo info;
        // An item whose style cannot be found gets no row. With three items and the second
        // unknown, two rows appear, and SaveTheme would number them Item1 and Item2.
        if (!FindStyleInfo(GuidOfValue(value), info, true))
            continue;
        const int32_t index = AddStyleRow(value);
        if (first < 0)
            first = index;
    }
    Options->Realign();
    ThemeNames.clear();
    GroupNames.clear();
    if (OnFillThemeNames)
        OnFillThemeNames(ThemeNames);
    if (OnFillGroupNames)
        OnFillGroupNames(GroupNames);
    RandomRow->SetBool(TIniList::ReadBool(t, u"IsRandom", false));
    // Each added row selects itself, which leaves the last one selected after the loop; this moves
    // the selection to the first.
    if (first >= 0)
        SelectNearRow(first);
    --UpdateCount;
    // Has to follow the decrement, otherwise Changed would return at once and the loaded theme
    // would get no preview.
    Changed(true);
}

bool TThemeEditor::SaveTheme(TIniObject* destination)
{
    // Leaves before the Clear below, so a theme without rows keeps its former contents and the
    // destination is not touched.
    if (StyleRowCount() == 0)
        return false;
    TIniObject* t = Theme.Get();
    t->Clear();
    // First and Last are written only when ticked, since LoadTheme reads a missing key as 0.
    // IsRandom is written in both states.
    if (FirstRow->GetText() == u"1")
        TIniList::WriteString(t, u"First", u"1");
    if (LastRow->GetText() == u"1")
        TIniList::WriteString(t, u"Last", u"1");
    TIniList::WriteString(t, u"IsRandom", RandomRow->GetText() == u"1" ? u"1" : u"0");
    TIniList::WriteString(t, u"Count", IntToStr(StyleRowCount()));
    if (!AuthorEdit->GetText().empty())
        TIniList::WriteString(t, u"Author", AuthorEdit->GetText());
    TIniList::WriteString(t, u"Comment", NoteRow->GetText());
    int32_t n = 0;
    // Only lines with an item take a number, so the keys run from 1 without gaps and agree with
    // Count, which StyleRowCount finds by the same test.
    for (int32_t i = FirstStyleRow; i < Options->LineCount(); ++i)
        if (auto* item = GetRowItem(i))
            TIniList::WriteString(t, u"Item" + IntToStr(++n), item->GetItemValue());
    if (destination) {
        destination->Clear();
        destination->Assign(t);
        destination->SetName(t->GetName());
        // The destination's value becomes the word "theme", while the editor's own object keeps
        // its group there.
        TIniItem::SetValue(destination, u"theme");
    }
    return true;
}

// ---- rows ----

qxThemeEditControls::TStyleThemeItem* TThemeEditor::GetRowItem(int32_t index) const
{
    // Gives null for the fixed rows above and for the -1 that GetSelectedRow returns, so callers
    // can pass that result on unchecked.
    TOptionsLine* line = index >= FirstStyleRow ? Options->GetLine(index) : nullptr;
    return line ? line->FindTag<qxThemeEditControls::TStyleThemeItem>() : nullptr;
}

int32_t TThemeEditor::StyleRowCount() const
{
    int32_t n = 0;
    for (int32_t i = FirstStyleRow; i < Options->LineCount(); ++i)
        if (GetRowItem(i))
            ++n;
    return n;
}

int32_t TThemeEditor::RowsOfGuid(const UnicodeString& guid) const
{
    // The keys are upper-case GUIDs, so two spellings of one GUID share an entry. An entry lists
    // several lines when the theme uses a style more than once.
    auto it = FRows.find(UpperCase(guid));
    return it == FRows.end() ? 0 : int32_t(it->second.size());
}

int32_t TThemeEditor::InsertStyleRow(int32_t index, const UnicodeString& value)
{
    // Keeps a new row out of the fixed rows. An index equal to LineCount is allowed and appends.
    index = std::clamp(index, FirstStyleRow, Options->LineCount());
    TOptionsLine* line = Options->InsertLine(index, 4);
    auto* selection = HandToParent(new TFrameLineSelection(line), u"");
    selection->GetEvents()->Add(kLineSelectionChanged, this);
    // The line keeps a reference of its own; this one goes at the end of the scope.
    auto item = TRef<qxThemeEditControls::TStyleThemeItem>::Adopt(
        new qxThemeEditControls::TStyleThemeItem(
            value, line, [this](const UnicodeString& g, TStyleInfo& info, bool folder) {
                return FindStyleInfo(g, info, folder);
            }));
    // The event was connected above, so this reaches RowSelectionChanged, which takes the
    // selection from the row that had it.
    selection->SetSelected(true);
    const UnicodeString guid = GuidOfValue(value);
    std::vector<TOptionsLine*>& rows = FRows[UpperCase(guid)];
    if (std::find(rows.begin(), rows.end(), line) == rows.end())
        rows.push_back(line);
    CheckTreeEntry(guid, true);
    Options->Realign(FirstStyleRow);
    Changed(true);
    // The line's own index is returned because the clamp may have changed the requested one.
    return line->Index;
}

int32_t TThemeEditor::AddStyleRow(const UnicodeString& value)
{
    return InsertStyleRow(Options->LineCount(), value);
}

void TThemeEditor::RemoveRowFromMap(TOptionsLine* line)
{
    auto* item = line ? line->FindTag<qxThemeEditControls::TStyleThemeItem>() : nullptr;
    if (!item)
        return;
    const UnicodeString key = UpperCase(item->GetGuid());
    auto it = FRows.find(key);
    if (it == FRows.end())
        return;
    std::erase(it->second, line);
    // The tree entry loses its tick only with the last row of its style. If a style stands in two
    // rows, removing one leaves the tick.
    if (it->second.empty()) {
        FRows.erase(it);
        CheckTreeEntry(item->GetGuid(), false);
    }
}

int32_t TThemeEditor::GetSelectedRow()
{
    for (int32_t i = FirstStyleRow; i < Options->LineCount(); ++i)
        if (TFrameLineSelection* s = LineSelectionOf(Options->GetLine(i)); s && s->IsSelected())
            return i;
    return -1;
}

void TThemeEditor::SelectRow(int32_t index)
{
    if (TFrameLineSelection* s = LineSelectionOf(Options->GetLine(index)))
        s->SetSelected(true);
}

void TThemeEditor::SelectNearRow(int32_t index)
{
    if (Options->LineCount() <= FirstStyleRow)
        return;
    index = std::clamp(index, FirstStyleRow, Options->LineCount() - 1);
    SelectRow(index);
}

void TThemeEditor::RowSelectionChanged(TFrameLineSelection* sender)
{
    // Keeps at most one row selected: when a row becomes selected, the others are switched off.
    // Their event is disconnected meanwhile, so that switching them off does not enter this method
    // again.
    ++UpdateCount;
    if (sender->IsSelected())
        for (int32_t i = FirstStyleRow; i < Options->LineCount(); ++i) {
            TFrameLineSelection* s = LineSelectionOf(Options->GetLine(i));
            if (!s || s == sender || !s->IsSelected())
                continue;
            s->GetEvents()->Remove(kLineSelectionChanged, this);
            s->SetSelected(false);
            s->GetEvents()->Add(kLineSelectionChanged, this);
        }
    UpdateButtons();
    --UpdateCount;
    // A mere selection change asks for a seek, not a rebuild. Inside a larger change, such as
    // DeleteCommand, the outer count is still above 0 and that caller reports the change.
    if (UpdateCount == 0)
        Changed(false);
}

bool TThemeEditor::TreeHasFocus() const { return FocusWithin(StyleTree); }
bool TThemeEditor::OptionsHaveFocus() const { return FocusWithin(Options); }

void TThemeEditor::UpdateButtons()
{
    const int32_t row = GetSelectedRow();
    if (AddButton)
        AddButton->SetEnabled(TreeHasFocus() || row >= 0);
    if (DelButton)
        DelButton->SetEnabled(row >= 0);
    if (UpButton)
        UpButton->SetEnabled(row > FirstStyleRow);
    if (DownButton)
        DownButton->SetEnabled(row >= 0 && row < Options->LineCount() - 1);
}

void TThemeEditor::AddCommand()
{
    TFrameListItem* selected = TreeList() ? TreeList()->GetSelected() : nullptr;
    const int32_t row = GetSelectedRow();
    // Two sources are possible. With focus in the tree, or with neither focus in the options nor a
    // selected row, the tree's style is added by its GUID alone; otherwise the selected row is
    // duplicated with its whole value.
    if (TreeHasFocus() || (!OptionsHaveFocus() && row < 0)) {
        auto* style = dynamic_cast<TStyleListItem*>(selected);
        if (!style)
            return;
        AddStyleRow(style->Info.GUID);
    } else {
        auto* item = GetRowItem(row);
        if (!item)
            return;
        AddStyleRow(item->GetItemValue());
    }
    UpdateButtons();
    Options->Realign(FirstStyleRow);
    // The new row selected itself on insertion, so the selected row is the one to bring into view.
    if (TOptionsLine* line = Options->GetLine(GetSelectedRow()))
        line->ScrollIntoView();
}

void TThemeEditor::DeleteRow(int32_t index)
{
    TOptionsLine* line = Options->GetLine(index);
    if (!line || index < FirstStyleRow)
        return;
    // Must come before the deletion, because the row's GUID is read from the item tagged to the
    // line.
    RemoveRowFromMap(line);
    Options->DeleteLines(index, index);
}

void TThemeEditor::DeleteCommand()
{
    const int32_t row = GetSelectedRow();
    if (row < 0)
        return;
    ++UpdateCount;
    DeleteRow(row);
    // After the deletion the next row stands at the same index and is selected; if the last row
    // went, the one before it is. Of rows 10 to 12, deleting 11 selects the former 12, and
    // deleting 12 selects 11.
    if (row < Options->LineCount())
        SelectRow(row);
    else if (row - 1 >= FirstStyleRow)
        SelectRow(row - 1);
    --UpdateCount;
    UpdateButtons();
    Changed(true);
    Options->Realign(FirstStyleRow);
    if (TOptionsLine* line = Options->GetLine(GetSelectedRow()))
        line->ScrollIntoView();
}

void TThemeEditor::MoveRow(int32_t index, bool up)
{
    auto* item = GetRowItem(index);
    if (!item)
        return;
    if (up ? index <= FirstStyleRow : index >= Options->LineCount() - 1)
        return;
    const UnicodeString value = item->GetItemValue();
    ++UpdateCount;
    // A move inserts a copy and then deletes the old line. Row 12 going up is copied to 11 and the
    // old line slides to 13; going down, the copy goes in at 14 and lands at 13 once 12 is
    // deleted.
    const int32_t at = InsertStyleRow(up ? index - 1 : index + 2, value);
    const int32_t old = up ? index + 1 : index;
    TOptionsLine* line = Options->GetLine(old);
    if (line) {
        auto it = FRows.find(UpperCase(item->GetGuid()));
        // Erased directly and not through RemoveRowFromMap: the copy is already listed under the
        // same GUID, so the entry stays and the tree tick needs no change.
        if (it != FRows.end())
            std::erase(it->second, line);
        Options->DeleteLines(old, old);
    }
    --UpdateCount;
    (void)at;
    Options->Realign(FirstStyleRow);
    UpdateButtons();
    Changed(true);
    if (TOptionsLine* sel = Options->GetLine(GetSelectedRow()))
        sel->ScrollIntoView();
}

void TThemeEditor::MoveUpCommand() { MoveRow(GetSelectedRow(), true); }
void TThemeEditor::MoveDownCommand() { MoveRow(GetSelectedRow(), false); }

// ---- changes and the preview ----

void TThemeEditor::Changed(bool rebuild)
{
    if (UpdateCount > 0)
        return;
    // A waiting rebuild is not weakened by a later selection change: adding a row and then
    // selecting another before the tick still rebuilds. Only with the timer idle does a selection
    // change lead to a mere seek.
    if (rebuild)
        PendingRebuild = true;
    else if (!FTimer.IsActive())
        PendingRebuild = false;
    // Switching off and on starts the delay again, so a burst of changes ends in one tick after
    // the last of them.
    FTimer.SetActive(false);
    FTimer.SetActive(true);
    if (OnChange)
        OnChange(this);
}

bool TThemeEditor::IsChangePending() const { return FTimer.IsActive(); }

void TThemeEditor::TimerTick(TTimerEvent*) { RunChangeTimer(); }

void TThemeEditor::RunChangeTimer()
{
    // Read before the flag goes back to its resting value of true.
    const bool rebuild = PendingRebuild;
    FTimer.Stop();
    PendingRebuild = true;
    if (rebuild)
        RebuildPreview();
    else
        SeekPreview();
}

UnicodeString TThemeEditor::SelectedGuid()
{
    auto* item = GetRowItem(GetSelectedRow());
    return item ? item->GetGuid() : UnicodeString();
}

void TThemeEditor::RebuildPreview()
{
    FTimer.Stop();
    PreviewTheme();
}

void TThemeEditor::PreviewTheme()
{
    if (StyleRowCount() == 0 || !OnPreview)
        return;
    const UnicodeString guid = SelectedGuid();
    // Writes the current rows and fields into Theme, so the preview gets what the editor shows
    // even if nothing was saved to a destination.
    SaveTheme(nullptr);
    TGUID g;
    CreateGUID(g);
    // Each request gets a new identifier. ShowPreview compares it, so a result that arrives after
    // a newer request is dropped.
    PreviewRequest = GUIDToString(g);
    OnPreview(Theme.Get(), guid, PreviewRequest);
}

void TThemeEditor::PreviewTreeStyle()
{
    auto* style = dynamic_cast<TStyleListItem*>(TreeList() ? TreeList()->GetSelected() : nullptr);
    if (!OnPreview || !style)
        return;
    TGUID g;
    CreateGUID(g);
    PreviewRequest = GUIDToString(g);
    // A separate theme with one item is sent, under the edited theme's name and group, so looking
    // at a tree style leaves the editor's own Theme unchanged.
    auto one = TRef<TIniObject>::Adopt(
        TIniObject::Create(nullptr, Theme->GetName(), TIniItem::GetValue(Theme.Get())));
    TIniList::WriteString(one.Get(), u"Count", u"1");
    TIniList::WriteString(one.Get(), u"Item1", style->Info.GUID);
    OnPreview(one.Get(), style->Info.GUID, PreviewRequest);
}

int32_t TThemeEditor::EntryStart(const UnicodeString& guid) const
{
    if (guid.empty())
        return -1;
    // Reads PreviewEntries as "guid|start" pairs parted by commas. In "A|0,B|4000", a search for B
    // finds its entry at offset 4 and returns 4000. The first match counts, and -1 means not
    // found, which differs from a start of 0.
    size_t start = 0;
    while (start <= PreviewEntries.size()) {
        size_t end = PreviewEntries.find(u',', start);
        if (end == UnicodeString::npos)
            end = PreviewEntries.size();
        const UnicodeString entry = PreviewEntries.substr(start, end - start);
        const size_t bar = entry.find(u'|');
        if (bar != UnicodeString::npos && SameText(entry.substr(0, bar), guid))
            return std::max(0, StrToIntDef(entry.substr(bar + 1), 0));
        start = end + 1;
    }
    return -1;
}

void TThemeEditor::ShowPreview(TRefObject* show, const UnicodeString& entries,
                               const UnicodeString& requestId)
{
    if (requestId != PreviewRequest || entries.empty())
        return;
    // The preview is paused while the show is exchanged and resumed after the new one is opened.
    if (OnPausePreview)
        OnPausePreview(true);
    PreviewShow = TRef<TRefObject>::Share(show);
    PreviewEntries = entries;
    // The entries must be stored first, since EntryStart searches them. A selected style that is
    // not among them, or no selection, opens the show at 0.
    PreviewStart = std::max(0, EntryStart(SelectedGuid()));
    if (OnOpenPreview)
        OnOpenPreview(show, PreviewStart);
    if (OnPausePreview)
        OnPausePreview(false);
}

void TThemeEditor::SetPreviewPaused(bool paused)
{
    if (PreviewShow && OnPausePreview)
        OnPausePreview(paused);
}

void TThemeEditor::SeekPreview()
{
    FTimer.Stop();
    const int32_t at = EntryStart(SelectedGuid());
    // Without a matching entry or an opened show the preview stays where it is.
    if (at >= 0 && PreviewShow && OnSeekPreview)
        OnSeekPreview(at);
}

// ---- events ----

void TThemeEditor::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // FEntries holds plain pointers to tree items, so an item that is being destroyed has to leave
    // it, and an entry left without items goes too.
    if (code == fcDestroy) {
        if (auto* item = dynamic_cast<TStyleListItem*>(sender)) {
            auto it = FEntries.find(UpperCase(item->Info.GUID));
            if (it != FEntries.end()) {
                std::erase(it->second, item);
                if (it->second.empty())
                    FEntries.erase(it);
            }
        }
        return;
    }
    if (code == kLineSelectionChanged) {
        if (auto* s = dynamic_cast<TFrameLineSelection*>(sender))
            RowSelectionChanged(s);
        return;
    }
    if (code == kThemeTreeCheckChanged) {
        // Ticks set by the code while UpdateCount is above 0 are skipped; SyncGroup runs only for
        // the others.
        if (auto* g = dynamic_cast<TGroupListItem*>(sender); g && UpdateCount == 0)
            SyncGroup(g);
        return;
    }
    if (code == fcChange && (sender == FirstRow->GetEditor() || sender == LastRow->GetEditor() ||
                             sender == RandomRow->GetEditor())) {
        Changed(true);
        return;
    }
    if (code == fcClick) {
        if (sender == AddButton)
            AddCommand();
        else if (sender == DelButton)
            DeleteCommand();
        else if (sender == UpButton)
            MoveUpCommand();
        else if (sender == DownButton)
            MoveDownCommand();
        return;
    }
    if (code == fcResize) {
        if (sender == Host)
            Layout();
        else if (sender == Options)
            LayoutColumns();
        return;
    }
    if (code == fcMoved) {
        if (sender == VertBar)
            LayoutRight();
        else if (sender == HorzBar)
            LayoutOptions();
        return;
    }
    if (sender == TreeList() && code == fcFocusChanged) {
        // With focus in the tree the preview shows the highlighted style alone; when focus leaves,
        // the whole theme is shown again. The buttons follow because Add depends on that focus.
        if (TreeHasFocus())
            PreviewTreeStyle();
        else
            PreviewTheme();
        UpdateButtons();
        return;
    }
    if (sender == TreeList() && code == fcActiveControlChanged) {
        PreviewTreeStyle();
        UpdateButtons();
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace kov
