// winXPFileDialogs - the frame-control open, save and folder dialogs.
#include "winXPFileDialogs.h"
#include "ControlsSeam.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameListTheme.h"
#include "qxFrameMessageBox.h"
#include "winDialogs.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImagePanel.h"
#include "qxInputTypes.h"
#include "qxStdFrameControls.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxStrings.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"
#include "OsText.h"
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace kov {

namespace {

// Runs a file or folder choice as a modal form made of the program's own controls.
// RunFrameFileDialog copies the request into a setup, Setup finds a folder to start in, and from
// then on Navigate replaces the listing. The rows turn clicks and keys into FocusRow calls on the
// list box, which reports to SelectionChanged, and that writes the chosen names into the name
// edit. Accept works from the edit's text, not from the selection; names that pass the checks go
// into Chosen and close the form, and RunFrameFileDialog copies them back into the request.
constexpr int32_t kIconSize = 16;

UnicodeString DlgText(const char16_t* key, const char16_t* def)
{
    return GetTranslation(u"FileDialogs", key, def);
}

// "%1" of text replaced by value.
UnicodeString FillIn(const UnicodeString& text, const UnicodeString& value)
{
    UnicodeString r = text;
    // Only the first "%1" is filled, and value is not searched again, so a file name that itself
    // holds "%1" stays as it is.
    const size_t p = r.find(u"%1");
    if (p != UnicodeString::npos)
        r.replace(p, 2, value);
    return r;
}

// The root already ends in a slash and is handled apart: "/" and "etc" give "/etc", not "//etc".
UnicodeString JoinPath(const UnicodeString& folder, const UnicodeString& name)
{
    return folder == u"/" ? u"/" + name : folder + u"/" + name;
}

// Cuts at the last slash: "/home/a" gives "/home". "/home" has its slash at position 0 and gives
// "/", as does a text without a slash.
UnicodeString ParentFolder(const UnicodeString& folder)
{
    const size_t slash = folder.rfind(u'/');
    if (slash == UnicodeString::npos || slash == 0)
        return u"/";
    return folder.substr(0, slash);
}

// A path that ends in a slash, the root included, has an empty last part.
UnicodeString LastPart(const UnicodeString& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == UnicodeString::npos ? path : path.substr(slash + 1);
}

// Stands in when the seam has no FileDialogMessage. Yes is the first button because Ask takes the
// answer 0 as consent; a plain notice returns 0 however it was closed.
int32_t DefaultMessage(TFormServices* owner, const UnicodeString& text, bool question)
{
    TIconRef icon;
    GetMessageIcon(icon, question ? 3 : 2);
    // Every box of the program carries the program's name, these too; the dialog's own title
    // ("Save As") only where no program has named itself.
    UnicodeString caption = Application ? Application->GetTitle() : UnicodeString();
    if (caption.empty() && owner)
        caption = owner->GetCaption();
    if (caption.empty())
        caption = DlgText(u"Caption", u"Files");
    if (question)
        return ShowMessageBox(owner, text, caption,
                              {GetTranslation(u"Common", u"BtnYes", u"Yes"),
                               GetTranslation(u"Common", u"BtnNo", u"No")},
                              icon, 0, 1);
    ShowMessageBox(owner, text, caption, {GetTranslation(u"Common", u"BtnOk", u"Ok")}, icon, 0, 0);
    return 0;
}

// The lock file an open project keeps beside itself ("<name>.lock" by "<name>.kov") is the
// program's bookkeeping, not a file to choose: a listing of every file ("*") leaves it out.
void DropProjectLocks(std::vector<TFileEntry>& entries)
{
    auto fold = [](const UnicodeString& t) { return FoldCaseFull(t, 0, int32_t(t.size())); };
    // An empty result means "not of this kind": a folder, another extension, or a name that is
    // nothing but the extension, such as ".kov". Otherwise it is the case-folded name without the
    // extension, so "Plan.lock" and "plan.kov" both give "plan".
    auto stem = [&](const TFileEntry& e, const char16_t* ext) {
        const size_t n = std::char_traits<char16_t>::length(ext);
        if (e.Folder || e.Name.size() <= n || !SameText(e.Name.substr(e.Name.size() - n), ext))
            return UnicodeString();
        return fold(e.Name.substr(0, e.Name.size() - n));
    };
    // The projects are gathered before anything is erased, so it does not matter whether a lock
    // comes before or after its project in the listing. A lock whose project is not listed stays,
    // for example under a filter that shows lock files only.
    std::set<UnicodeString> projects;
    for (const TFileEntry& e : entries)
        if (UnicodeString name = stem(e, u".kov"); !name.empty())
            projects.insert(std::move(name));
    if (projects.empty())
        return;
    std::erase_if(entries, [&](const TFileEntry& e) {
        const UnicodeString name = stem(e, u".lock");
        return !name.empty() && projects.count(name) > 0;
    });
}

}  // namespace

// --- rows ------------------------------------------------------------------------------------

TFileRows::TFileRows(TDrawFrame* frame, TFileDialogForm* dialog)
    : TFrameControl(frame), Dialog(dialog)
{
    SetTabStop(true);
}

int32_t TFileRows::RowHeight()
{
    // Worked out on first use and then kept. The icon needs 16 + 4 = 20 units before scaling, so
    // at scale 1 the fallback text height of 18 gives way to 20.
    if (FRowHeight <= 0) {
        TListTheme* theme = Dialog->List->Theme.Get();
        const int32_t text = theme ? theme->GetItemHeight(Frame()) : 18;
        FRowHeight = std::max(text, ScaleY(kIconSize + 4));
    }
    return FRowHeight;
}

TImage* TFileRows::IconFor(const TFileEntry& e)
{
    // Icons are asked for rows in view only, and kept by location: a folder of thousands of
    // pictures needs one picture icon.
    TRef<TIconUtils> icons = GetIconUtils();
    if (!icons)
        return nullptr;
    UnicodeString location = e.Folder ? icons->GetStockIconLocation(sikFolder)
                                      : icons->GetFileIconLocation(JoinPath(Dialog->Folder(),
                                                                            e.Name));
    // Without a location of its own an entry takes the plain file icon, so those entries share one
    // cache slot.
    if (location.empty())
        location = icons->GetStockIconLocation(sikFile);
    auto it = FIcons.find(location);
    if (it == FIcons.end()) {
        const int32_t s = ScaleX(kIconSize);
        // The result is stored even when it is nil, so an icon that cannot be loaded is not asked
        // for again at each paint.
        it = FIcons.emplace(location, GetIconImage(location, false, s, s)).first;
    }
    return it->second.Get();
}

void TFileRows::Paint(TDrawSurfaceEx* surface)
{
    TFileListBox* box = Dialog->List;
    TListTheme* theme = box->Theme.Get();
    TControlStyles* styles = GetStyles();
    const int32_t n = box->Count(), h = RowHeight();
    if (!surface || n == 0 || h <= 0 || !styles)
        return;
    // The clip rectangle is in surface coordinates; taking off the origin gives coordinates within
    // the rows. Bottom is exclusive, hence the - 1 below: with rows of 20, a clip from 40 to 100
    // paints rows 2 to 4. Only these rows ask for icons and text.
    const int32_t top = surface->ClipRect.Top - surface->Origin.Y;
    const int32_t bottom = surface->ClipRect.Bottom - surface->Origin.Y;
    const int32_t first = std::max(0, top / h);
    const int32_t last = std::min(n - 1, std::max(0, bottom - 1) / h);
    const bool active = Focused();
    // The theme is given the states of the rows above and below as well. A row outside the list
    // counts as 0, so the first and last rows need no special case.
    auto stateOf = [&](int32_t i) -> uint8_t {
        if (i < 0 || i >= n)
            return 0;
        return uint8_t((i == box->Current ? lsFocused : 0) | (box->Selected[size_t(i)] ? lsSelected : 0));
    };
    const int32_t pad = theme ? ScaleX(theme->PaddingLeft) : ScaleX(6);
    TFontMetrics m;
    Frame()->GetFontMetrics(m, styles->DefFont);
    for (int32_t i = first; i <= last; ++i) {
        const TRect r{0, i * h, Width(), (i + 1) * h};
        const uint8_t state = stateOf(i);
        if (theme)
            theme->PaintItem(active, true, state, stateOf(i - 1), stateOf(i + 1), surface, r);
        const TFileEntry& e = box->Entries[size_t(i)];
        int32_t x = pad;
        const int32_t s = ScaleX(kIconSize);
        if (TImage* icon = IconFor(e))
            surface->DrawImageAt(icon, r, x + (s - icon->Params.Width) / 2,
                                 r.Top + (h - icon->Params.Height) / 2);
        // The text moves past the icon column whether or not an icon was drawn, so the names stay
        // aligned.
        x += s + ScaleX(4);
        TFontParams font = styles->DefFont;
        if (theme)
            theme->GetItemFont(active, true, state, font);
        if (TRef<TTextElement> t = Frame()->CreateTextElement(e.Name, 1, int32_t(e.Name.size()),
                                                              font, 0))
            surface->DrawText(t.Get(), {x, r.Top + (h - m.Height) / 2}, r);
    }
}

void TFileRows::MouseEvent(TMouseEx& mouse)
{
    TFileListBox* box = Dialog->List;
    // The list box owns the scroll position, so the wheel goes to it and not to the base class.
    if (mouse.Kind == fkWheel) {
        box->MouseEvent(mouse);
        return;
    }
    const int32_t h = RowHeight();
    // With rows of 20, y = 45 is row 2. Negative positions are ruled out first because integer
    // division would turn -5 / 20 into row 0.
    const int32_t row = h > 0 && mouse.Pos.Y >= 0 ? mouse.Pos.Y / h : -1;
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        SetFocus();
        if (row >= 0 && row < box->Count()) {
            const TShiftState mods = mouse.Shift & (ssShift | ssCtrl);
            // The modifiers must match exactly: Shift with Ctrl, like any modifier in a
            // single-choice list, counts as a plain click.
            const int32_t mode = !box->MultiSelect ? smPlain
                                 : mods == ssShift  ? smRange
                                 : mods == ssCtrl   ? smToggle
                                                    : smPlain;
            box->FocusRow(row, mode);
        }
    } else if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft) {
        // The press before a double click has made its row current through FocusRow; a double
        // click on a row that is not current falls through to the base class.
        if (row >= 0 && row < box->Count() && row == box->Current) {
            // Accepting can close the dialog, so this reference keeps the form alive until
            // ActivateCurrent has returned.
            auto keep = TRef<TFileDialogForm>::Share(Dialog);
            Dialog->ActivateCurrent();
            return;
        }
    }
    TFrameControl::MouseEvent(mouse);
}

void TFileRows::KeyEvent(TKeyboardData& key)
{
    TFrameControl::KeyEvent(key);
    if (key.Handled || key.Kind != kdKeyDown)
        return;
    TFileListBox* box = Dialog->List;
    const bool shift = (key.Shift & ssShift) != 0, ctrl = (key.Shift & ssCtrl) != 0;
    const int32_t mode = !box->MultiSelect ? smPlain : shift ? smRange : smPlain;
    // A page is one row less than fits, so a row of the old page stays in view: a view of 200 with
    // rows of 20 moves by 9. A tiny view still moves by 1.
    const int32_t page = std::max(1, box->Viewport->Height() / std::max(1, RowHeight()) - 1);
    const int32_t cur = box->Current;
    int32_t target = -2;
    // Targets may lie outside the list, such as -1 for Up on row 0; both branches after the switch
    // clamp them. With no current row, Up and Down start at row 0.
    switch (key.Key) {
    case vkUp: target = cur < 0 ? 0 : cur - 1; break;
    case vkDown: target = cur < 0 ? 0 : cur + 1; break;
    case vkHome: target = 0; break;
    case vkEnd: target = box->Count() - 1; break;
    case vkPrior: target = cur - page; break;
    case vkNext: target = cur < 0 ? page : cur + page; break;
    case vkSpace:
        if (ctrl && box->MultiSelect && cur >= 0) {
            box->FocusRow(cur, smToggle);
            key.Handled = true;
        }
        return;
    // Marked as handled before the call, since the dialog may be closing by the time it returns.
    case vkReturn: {
        key.Handled = true;
        auto keep = TRef<TFileDialogForm>::Share(Dialog);
        Dialog->ActivateCurrent();
        return;
    }
    case vkBack:
        key.Handled = true;
        Dialog->Up();
        return;
    default:
        if (ctrl && key.Key == u'A' && box->MultiSelect) {
            box->SelectAll();
            key.Handled = true;
        }
        return;
    }
    if (box->Count() > 0) {
        // Ctrl moves the current row alone, leaving the selection as it is.
        if (ctrl && box->MultiSelect && !shift) {
            // The anchor and the name edit stay as they are too, because FocusRow is not used.
            // Ctrl+Space can then toggle this row, and a later Shift movement still extends from
            // the old anchor.
            box->Current = std::clamp(target, 0, box->Count() - 1);
            box->ScrollRowIntoView(box->Current);
            Invalidate();
        } else {
            box->FocusRow(target, mode);
        }
    }
    // Movement keys are taken even when the list is empty.
    key.Handled = true;
}

void TFileRows::FocusChanged(bool focused)
{
    TFrameControl::FocusChanged(focused);
    // Paint passes the focus state to the theme for each row, so all visible rows may look
    // different now.
    Invalidate();
}

// --- list box --------------------------------------------------------------------------------

TFileListBox::TFileListBox(TDrawFrame* frame) : TFrameScrollBox(frame)
{
}

// Second step of construction, to be called once the form has stored the box in its List member:
// laying out asks the rows for their height, and they reach the theme through Dialog->List. For
// the same reason Theme is set before Relayout runs.
void TFileListBox::Start(TFileDialogForm* dialog)
{
    FDialog = dialog;
    Theme = TRef<TListTheme>::Share(ListThemeOf(GetStyles()));
    Rows = HandToParent(new TFileRows(CreateChildFrame(), dialog), u"rows");
    Relayout();
}

void TFileListBox::SetEntries(std::vector<TFileEntry>&& entries)
{
    // Selected runs parallel to Entries, one byte a row, so the two are replaced together. The
    // dialog is not told here; the callers run SelectionChanged themselves when their own state is
    // up to date.
    Entries = std::move(entries);
    Selected.assign(Entries.size(), 0);
    Current = Anchor = -1;
    Content->SetPosition(0, 0);
    Relayout();
    if (Rows)
        Rows->Invalidate();
}

void TFileListBox::Relayout()
{
    // Resize may call in before Start has made the rows.
    if (!Rows)
        return;
    const int32_t h = Rows->RowHeight();
    // A bar that comes or goes changes the viewport's width: twice at most.
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t w = Viewport->Width();
        // The product is formed in 64 bits and capped before it is narrowed, so a very long
        // listing cannot overflow the height.
        const int64_t total = int64_t(Count()) * h;
        const int32_t height = int32_t(std::min<int64_t>(total, kMaxPaintCoord / 2));
        Content->SetSize(w, height);
        Rows->SetBoundsRect({0, 0, w, height});
        // A line step is one row; a page step is the view less one row, but at least one row.
        SetScrollSteps(h, std::max(h, Viewport->Height() - h));
        UpdateScrollBars();
        // The width held, so the sizes just set agree with the scroll bars.
        if (Viewport->Width() == w)
            break;
    }
}

void TFileListBox::Resize()
{
    TFrameScrollBox::Resize();
    Relayout();
}

void TFileListBox::FocusRow(int32_t index, int32_t mode)
{
    // An empty list has no valid row, and the clamp below needs an upper bound of at least 0.
    if (Entries.empty())
        return;
    index = std::clamp(index, 0, Count() - 1);
    switch (mode) {
    case smRange: {
        // A range replaces the old selection but keeps its anchor: from anchor 5, row 2 selects 2
        // to 5, and row 7 after that selects 5 to 7. Without an anchor the row itself becomes one.
        const int32_t a = Anchor < 0 ? index : Anchor;
        std::fill(Selected.begin(), Selected.end(), 0);
        for (int32_t i = std::min(a, index); i <= std::max(a, index); ++i)
            Selected[size_t(i)] = 1;
        Anchor = a;
        break;
    }
    case smToggle:
        // Flips this row between 0 and 1 and leaves the others alone.
        Selected[size_t(index)] ^= 1;
        Anchor = index;
        break;
    default:
        std::fill(Selected.begin(), Selected.end(), 0);
        Selected[size_t(index)] = 1;
        Anchor = index;
        break;
    }
    // The row becomes current even when the toggle has just deselected it, so the current row and
    // the selection can differ.
    Current = index;
    ScrollRowIntoView(index);
    if (Rows)
        Rows->Invalidate();
    if (FDialog)
        FDialog->SelectionChanged();
}

// Folders are marked as well, but SelectionChanged leaves them out of the names. Current and
// Anchor do not move.
void TFileListBox::SelectAll()
{
    std::fill(Selected.begin(), Selected.end(), 1);
    if (Rows)
        Rows->Invalidate();
    if (FDialog)
        FDialog->SelectionChanged();
}

std::vector<int32_t> TFileListBox::SelectedRows() const
{
    std::vector<int32_t> rows;
    for (size_t i = 0; i < Selected.size(); ++i)
        if (Selected[i])
            rows.push_back(int32_t(i));
    return rows;
}

void TFileListBox::ScrollRowIntoView(int32_t index)
{
    if (!Rows || index < 0)
        return;
    const int32_t h = Rows->RowHeight();
    // The content's Y is 0 or negative, so its negation is the first visible line. With rows of
    // 20, a view of 100 and Y = -40, row 7 ends at 160, beyond 140, and Y becomes -60. A row
    // wholly in view moves nothing.
    const int32_t top = -Content->GetPosition().Y, view = Viewport->Height();
    int32_t y = Content->GetPosition().Y;
    if (index * h < top)
        y = -(index * h);
    else if ((index + 1) * h > top + view)
        y = -((index + 1) * h - view);
    if (y != Content->GetPosition().Y)
        Content->SetPosition(0, y);
}

void TFileListBox::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel && Rows && Content->Height() > Viewport->Height()) {
        TWheelParams& w = mouse.WheelData;
        // With Flag set the distance is taken from the wheel data as it stands; otherwise the
        // wheel must first be claimed for this box, and its delta counts in rows. A refused claim
        // scrolls nothing, yet the event still ends here.
        if (w.Flag || TryClaimWheel(w, this)) {
            const int32_t amount = w.Flag ? int32_t(w.TakeDeltaY(this))
                                          : w.GetDelta() * Rows->RowHeight();
            const TPoint p = Content->GetPosition();
            const int32_t range = std::max(0, Content->Height() - Viewport->Height());
            // Content of 500 in a view of 200 keeps Y between -300 and 0; a positive amount moves
            // towards the top.
            Content->SetPosition(p.X, std::clamp(p.Y + amount, -range, 0));
        }
        return;
    }
    TFrameScrollBox::MouseEvent(mouse);
}

// --- dialog form -----------------------------------------------------------------------------

TFileDialogForm::TFileDialogForm(TFrameControl* owner, bool fillOwner)
    : TFrameDialogForm(owner, fillOwner)
{
}

// Builds the controls the dialog kinds share, without any data of the request. Setup comes later,
// fills them and hides what its kind does not need. The combo callbacks capture this form and work
// on its current state when they are called.
void TFileDialogForm::InitControls()
{
    TFrameDialogForm::InitControls();
    TFramePanel* panel = GetClientPanel();
    UpButton = FrameButtonFactory(panel->CreateChildFrame(), u"up");
    UpButton->GetCaption()->SetText(DlgText(u"Up", u"Up"));
    UpButton->GetEvents()->Add(fcClick, this);
    PlacesButton = FrameButtonFactory(panel->CreateChildFrame(), u"places");
    PlacesButton->GetCaption()->SetText(DlgText(u"Places", u"Places"));
    PathCaption = CreateFrameCaption(panel->CreateChildFrame(), u"path");
    PathCaption->SetEllipsis(true);
    PathCaption->SetCentered(2);

    TListBoxFrame* frame = CreateListBoxFrame(panel, u"listFrame");
    List = HandToParent(new TFileListBox(frame->CreateChildFrame()), u"list");
    List->Start(this);

    NameLabel = CreateFrameCaption(panel->CreateChildFrame(), u"nameLabel");
    NameLabel->SetCentered(2);
    NameEdit = CreateFrameEdit(panel->CreateChildFrame());
    NameEdit->SetName(u"name");
    FilterLabel = CreateFrameCaption(panel->CreateChildFrame(), u"filterLabel");
    FilterLabel->SetCentered(2);
    FilterLabel->SetText(DlgText(u"FilesOfType", u"Files of type:"));
    FilterButton = FrameButtonFactory(panel->CreateChildFrame(), u"filter");
    // The layout gives the type box the row's width: a button's default width cuts the
    // descriptions ("Kovalite ...").
    FilterButton->SetAutoWidth(0);

    // The user's places: home and the XDG folders that exist.
    if (const char* home = std::getenv("HOME"); home && *home)
        Places.emplace_back(DlgText(u"Home", u"Home"), FromOsText(home));
    // Several ids may lead to the same folder. A path already in the list is skipped, so the first
    // name wins, and Home, added before the loop, keeps its own.
    for (int32_t id : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_MYPICTURES, CSIDL_MYMUSIC,
                       CSIDL_MYVIDEO}) {
        UnicodeString path, name;
        if (GetSpecialFolderNames(id, path, name) &&
            std::none_of(Places.begin(), Places.end(),
                         [&](const auto& p) { return p.second == path; }))
            Places.emplace_back(name, path);
    }
    TComboHelper* places = AttachButtonCombo(this, PlacesButton, true);
    for (const auto& p : Places)
        places->Items.push_back(p.first);
    places->OnSelect = [this](TComboHelper*, TFrameControl*, const UnicodeString& text, bool final) {
        // Choices that are not final are ignored, so moving through the places does not read each
        // folder.
        if (!final)
            return;
        // The combo reports only the text chosen, so the path is looked up by its display name.
        for (const auto& p : Places)
            if (p.first == text) {
                Navigate(p.second);
                break;
            }
    };
    TComboHelper* filters = AttachButtonCombo(this, FilterButton, true);
    filters->OnSelect = [this](TComboHelper* h, TFrameControl*, const UnicodeString& text,
                               bool final) {
        if (!final)
            return;
        const auto it = std::find(h->Items.begin(), h->Items.end(), text);
        // Setup fills the items in the order of Filters, and filter indices count from 1: the
        // first item gives 1.
        if (it != h->Items.end())
            SetFilterIndex(int32_t(it - h->Items.begin()) + 1);
    };

    AddOkButton();
    AddCancelButton();
    SetClientSize(ScaleX(620), ScaleY(380));
    LayoutControls();
}

void TFileDialogForm::LayoutControls()
{
    TFramePanel* panel = ClientPanel();
    // A resize can arrive before InitControls has made the controls.
    if (!panel || !List)
        return;
    const int32_t w = panel->Width(), h = panel->Height();
    const int32_t m = ScaleX(10), gap = ScaleX(6);
    const int32_t bh = std::max(UpButton->GetHeightForWidth(ScaleX(70)), ScaleY(24));
    const int32_t upW = std::max(ScaleX(70), UpButton->GetPreferredWidth());
    const int32_t placesW = std::max(ScaleX(110), PlacesButton->GetPreferredWidth());
    UpButton->SetBoundsRect({m, m, m + upW, m + bh});
    PlacesButton->SetBoundsRect({m + upW + gap, m, m + upW + gap + placesW, m + bh});
    // The path starts two gaps after the Places button; the third gap is the one between the
    // buttons.
    PathCaption->SetBoundsRect({m + upW + placesW + 3 * gap, m, w - m, m + bh});
    const int32_t eh = std::max(NameEdit->GetHeightForWidth(ScaleX(200)), ScaleY(22));
    const int32_t labelW = ScaleX(100);
    // The type and name rows are placed upwards from the bottom edge and the buttons from the top;
    // the list gets the height that is left between them.
    const int32_t filterTop = h - m - bh;
    const int32_t nameTop = filterTop - gap - eh;
    NameLabel->SetBoundsRect({m, nameTop, m + labelW, nameTop + eh});
    NameEdit->SetBoundsRect({m + labelW, nameTop, w - m, nameTop + eh});
    FilterLabel->SetBoundsRect({m, filterTop, m + labelW, filterTop + bh});
    FilterButton->SetBoundsRect({m + labelW, filterTop, w - m, filterTop + bh});
    const int32_t listTop = m + bh + gap, listBottom = nameTop - gap;
    int32_t listRight = w - m;
    if (PreviewPanel) {
        const int32_t pw = ScaleX(170);
        // The preview takes its width from the list. At scale 1 in a panel of 620, the list ends
        // at 610 - 176 = 434 and the preview runs from 440 to 610.
        listRight -= pw + gap;
        PreviewPanel->SetBoundsRect({listRight + gap, listTop, w - m, listBottom});
        const int32_t lh = ScaleY(22);
        PreviewLabel->SetBoundsRect({0, 0, PreviewPanel->Width(), lh});
        Preview->SetBoundsRect({0, lh, PreviewPanel->Width(), PreviewPanel->Height()});
    }
    // The surrounding list frame is placed, not the box itself. The lower bounds keep its
    // rectangle at least one pixel wide and high in a very small window.
    if (TFrameControl* frame = List->Parent())
        frame->SetBoundsRect({m, listTop, std::max(m + 1, listRight), std::max(listTop + 1, listBottom)});
}

void TFileDialogForm::Resize()
{
    TFrameDialogForm::Resize();
    LayoutControls();
}

// Fits the finished form to one request: filters, labels, title, starting folder and proposed
// name. InitControls must have run, as the list and the buttons are used without a test.
void TFileDialogForm::Setup(const TFileDialogSetup& setup)
{
    Params = setup;
    Filters = ParseDialogFilter(setup.Filter);
    // Filter indices count from 1: with three filters, 0 becomes 1 and 9 becomes 3. Without
    // filters the index rests at 1, and ListOptions finds it out of range and sets no patterns.
    FFilterIndex = std::clamp(setup.FilterIndex, 1, std::max<int32_t>(1, int32_t(Filters.size())));
    // Only an open request can choose several files; for saving and for folders the option bit has
    // no effect.
    List->MultiSelect = setup.Kind == fdkOpen && (setup.Options & ofAllowMultiSelect);
    NameLabel->SetText(setup.Kind == fdkFolder ? DlgText(u"FolderName", u"Folder:")
                                               : DlgText(u"FileName", u"File name:"));
    if (TComboHelper* h = ComboHelperOf(FilterButton)) {
        h->Items.clear();
        for (const TFilterPair& p : Filters)
            h->Items.push_back(p.Description);
    }
    FilterButton->GetCaption()->SetText(Filters.empty() ? UnicodeString()
                                                        : Filters[size_t(FFilterIndex - 1)].Description);
    FilterButton->SetVisible(setup.Kind != fdkFolder && !Filters.empty());
    FilterLabel->SetVisible(FilterButton->GetVisible());
    if (setup.ShowPreview && setup.Kind == fdkOpen && !PreviewPanel) {
        PreviewPanel = CreateFramePanel(GetClientPanel()->CreateChildFrame(), u"previewPanel");
        PreviewLabel = CreateFrameCaption(PreviewPanel->CreateChildFrame(), u"previewLabel");
        Preview = CreateImagePanel(PreviewPanel->CreateChildFrame(), u"preview");
    }
    // Runs again because a preview panel made just now takes width from the list.
    LayoutControls();
    if (TFormServices* s = FormServices ? FormServices : FormServicesOf(this)) {
        UnicodeString title = setup.Title;
        if (title.empty())
            title = setup.Kind == fdkSave     ? DlgText(u"SaveTitle", u"Save As")
                    : setup.Kind == fdkFolder ? DlgText(u"FolderTitle", u"Select Folder")
                                              : DlgText(u"OpenTitle", u"Open");
        s->SetCaption(title);
    }
    // The folder to start in.
    UnicodeString name = setup.FileName;
    // Backslashes in a proposed name count as separators, so its folder and its last part can be
    // split at "/".
    for (char16_t& c : name)
        if (c == u'\\')
            c = u'/';
    // In order of preference: the folder asked for, the folder of the proposed name, the documents
    // folder, home and the root.
    std::vector<UnicodeString> candidates;
    if (!setup.InitialDir.empty())
        candidates.push_back(setup.InitialDir);
    if (name.find(u'/') != UnicodeString::npos)
        candidates.push_back(ParentFolder(name));
    candidates.push_back(GetDocumentsFolder(false, false));
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(FromOsText(home));
    candidates.push_back(u"/");
    for (const UnicodeString& c : candidates) {
        UnicodeString path, error;
        // A candidate counts only if it is a folder and can be listed. Failures are passed over
        // without a notice, which is why Navigate is not used here.
        if (!c.empty() && ResolveTypedPath(u"/", c, path, error) &&
            PathKindOf(path) == TPathKind::Folder) {
            std::vector<TFileEntry> entries;
            if (ListFolder(path, ListOptions(), entries, error)) {
                DropProjectLocks(entries);
                FFolder = path;
                PathCaption->SetText(path);
                List->SetEntries(std::move(entries));
                break;
            }
        }
    }
    // A folder request starts with an empty edit, which AcceptFolder takes to mean the folder
    // being shown.
    if (setup.Kind != fdkFolder)
        NameEdit->SetText(LastPart(name));
    SelectionChanged();
}

TListOptions TFileDialogForm::ListOptions() const
{
    TListOptions o;
    o.FoldersOnly = Params.Kind == fdkFolder;
    o.ShowHidden = (Params.Options & ofForceShowHidden) != 0;
    // A pattern typed into the name edit outranks the chosen filter until SetFilterIndex clears
    // it.
    if (!CustomPattern.empty())
        o.Patterns = {CustomPattern};
    else if (FFilterIndex >= 1 && FFilterIndex <= int32_t(Filters.size()))
        o.Patterns = Filters[size_t(FFilterIndex - 1)].Patterns;
    return o;
}

bool TFileDialogForm::Navigate(const UnicodeString& folder)
{
    std::vector<TFileEntry> entries;
    UnicodeString error;
    // The folder is read before any member changes, so after a failure the dialog still shows the
    // old folder with its listing.
    if (!ListFolder(folder, ListOptions(), entries, error)) {
        Notice(FillIn(DlgText(u"CannotOpenFolder", u"The folder \"%1\" cannot be opened"),
                      folder) +
               u": " + error);
        return false;
    }
    DropProjectLocks(entries);
    FFolder = folder;
    PathCaption->SetText(folder);
    FPreviewed.clear();
    List->SetEntries(std::move(entries));
    // The new list has no current row, so this clears the preview but leaves the name edit alone;
    // a typed file name survives moving between folders.
    SelectionChanged();
    return true;
}

void TFileDialogForm::Up()
{
    if (FFolder == u"/" || FFolder.empty())
        return;
    // Taken before Navigate changes FFolder. Going up from "/home/a" lists "/home" and then
    // focuses the row "a", so the user sees where they came from.
    const UnicodeString from = LastPart(FFolder);
    if (!Navigate(ParentFolder(FFolder)))
        return;
    for (int32_t i = 0; i < List->Count(); ++i)
        if (List->Entries[size_t(i)].Folder && List->Entries[size_t(i)].Name == from) {
            List->FocusRow(i, smPlain);
            break;
        }
}

void TFileDialogForm::SetFilterIndex(int32_t index)
{
    if (Filters.empty())
        return;
    FFilterIndex = std::clamp(index, 1, int32_t(Filters.size()));
    FilterButton->GetCaption()->SetText(Filters[size_t(FFilterIndex - 1)].Description);
    // Must come before Navigate, which lists through ListOptions and would still prefer the typed
    // pattern.
    CustomPattern.clear();
    Navigate(FFolder);
}

void TFileDialogForm::ActivateCurrent()
{
    const int32_t cur = List->Current;
    if (cur >= 0 && cur < List->Count() && List->Entries[size_t(cur)].Folder) {
        if (Navigate(JoinPath(FFolder, List->Entries[size_t(cur)].Name))) {
            // Selecting the folder had put its name into the edit. Left there, it would be
            // resolved inside the folder just opened: "b" in "/a/b" would mean "/a/b/b".
            if (Params.Kind == fdkFolder)
                NameEdit->SetText(u"");
            // Keeps the keyboard in the list, so the user can go on through the folders.
            List->Rows->SetFocus();
        }
        return;
    }
    Accept();
}

// Returns true only when the choice was taken and the form told to close. Opening a folder or
// applying a pattern also answers the button, but returns false.
bool TFileDialogForm::Accept()
{
    const UnicodeString text = NameEdit->GetText();
    if (Params.Kind == fdkFolder)
        return AcceptFolder(text);
    // With no name typed there is nothing to accept; a folder on the current row is opened
    // instead, and otherwise the dialog stays as it is.
    if (SplitTypedNames(text).empty()) {
        const int32_t cur = List->Current;
        if (cur >= 0 && cur < List->Count() && List->Entries[size_t(cur)].Folder)
            Navigate(JoinPath(FFolder, List->Entries[size_t(cur)].Name));
        return false;
    }
    return AcceptNames(text);
}

bool TFileDialogForm::AcceptFolder(const UnicodeString& text)
{
    // With nothing typed, the folder being shown is the choice. Of several typed names only the
    // first is used.
    UnicodeString path = FFolder, error;
    const std::vector<UnicodeString> names = SplitTypedNames(text);
    if (!names.empty()) {
        if (!ResolveTypedPath(FFolder, names[0], path, error)) {
            Notice(error);
            return false;
        }
        if (IsUnreadableName(LastPart(path)) || PathKindOf(path) != TPathKind::Folder) {
            Notice(FillIn(DlgText(u"NoSuchFolder", u"The folder \"%1\" does not exist."), path));
            return false;
        }
    }
    Chosen = {path};
    if (TFormServices* s = FormServices ? FormServices : FormServicesOf(this))
        s->Close(true);
    return true;
}

bool TFileDialogForm::IsUnreadableName(const UnicodeString& name) const
{
    // A genuine name may contain U+FFFD too, so the character is only a quick first test; an entry
    // of the current listing must also carry BadName under the same name.
    if (name.find(u'\uFFFD') == UnicodeString::npos)
        return false;
    for (const TFileEntry& e : List->Entries)
        if (e.BadName && e.Name == name)
            return true;
    return false;
}

bool TFileDialogForm::AcceptNames(const UnicodeString& text)
{
    const std::vector<UnicodeString> names = SplitTypedNames(text);
    // A single name may also be a pattern or a folder, and both lead to a new listing instead of a
    // choice. Several names can only be files, and only in a multiple-choice dialog.
    if (names.size() == 1) {
        UnicodeString path, error;
        if (!ResolveTypedPath(FFolder, names[0], path, error)) {
            Notice(error);
            return false;
        }
        const UnicodeString last = LastPart(path);
        if (HasWildcards(last)) {
            // A typed pattern filters the list (in the folder typed before it).
            const UnicodeString folder = ParentFolder(path);
            if (PathKindOf(folder) != TPathKind::Folder) {
                Notice(FillIn(DlgText(u"NoSuchFolder", u"The folder \"%1\" does not exist."),
                              folder));
                return false;
            }
            const UnicodeString saved = CustomPattern;
            CustomPattern = last;
            if (!Navigate(folder))
                CustomPattern = saved;
            NameEdit->SetText(u"");
            return false;
        }
        // A name marked unreadable goes on to the loop below, which explains the refusal to the
        // user.
        if (!IsUnreadableName(last) && PathKindOf(path) == TPathKind::Folder) {
            if (Navigate(path))
                NameEdit->SetText(u"");
            return false;
        }
    } else if (!List->MultiSelect) {
        Notice(DlgText(u"OneFileOnly", u"Only one file can be chosen here."));
        return false;
    }
    std::vector<UnicodeString> paths;
    // The paths are collected aside, and the first name refused ends the attempt. Chosen is filled
    // only when every name has passed, so no partial choice gets out.
    for (const UnicodeString& n : names) {
        UnicodeString path, error;
        if (!ResolveTypedPath(FFolder, n, path, error)) {
            Notice(error);
            return false;
        }
        if (IsUnreadableName(LastPart(path))) {
            Notice(FillIn(DlgText(u"BadName",
                                  u"The name \"%1\" is not valid text on this system: the file "
                                  u"cannot be opened from here. Rename it first."),
                          LastPart(path)));
            return false;
        }
        // The default extension is added only when the name as typed does not exist, so an
        // existing "notes" is taken as it is. CheckChoice then sees the completed path, and its
        // prompts concern the file that is really meant.
        if (PathKindOf(path) == TPathKind::Missing)
            path = AddDefaultExt(path, Params.DefaultExt);
        bool ok = false;
        if (!CheckChoice(path, ok) || !ok)
            return false;
        paths.push_back(path);
    }
    Chosen = std::move(paths);
    if (TFormServices* s = FormServices ? FormServices : FormServicesOf(this))
        s->Close(true);
    return true;
}

// Checks one path against the request's options, telling or asking the user where needed. ok
// becomes true only at the very end, together with the result, so a refusal at any step leaves
// both false.
bool TFileDialogForm::CheckChoice(const UnicodeString& path, bool& ok)
{
    ok = false;
    const UnicodeString folder = ParentFolder(path);
    if (PathKindOf(folder) != TPathKind::Folder) {
        Notice(FillIn(DlgText(u"NoSuchFolder", u"The folder \"%1\" does not exist."), folder));
        return false;
    }
    const TPathKind kind = PathKindOf(path);
    const int32_t o = Params.Options;
    if (kind == TPathKind::Other || kind == TPathKind::Folder) {
        Notice(FillIn(DlgText(u"NotAFile", u"\"%1\" is not a file."), path));
        return false;
    }
    if (kind == TPathKind::Missing) {
        // Comes before the create prompt: where the file must exist, the user is not asked about
        // creating it.
        if (o & ofFileMustExist) {
            Notice(FillIn(DlgText(u"FileNotFound",
                                  u"%1\nFile not found.\nCheck the file name and try again."),
                          path));
            return false;
        }
        if ((o & ofCreatePrompt) &&
            !Ask(FillIn(DlgText(u"CreatePrompt", u"%1 does not exist.\nDo you want to create it?"),
                        path)))
            return false;
    } else if (Params.Kind == fdkSave && (o & ofOverwritePrompt) &&
               !Ask(FillIn(DlgText(u"OverwritePrompt",
                                   u"%1 already exists.\nDo you want to replace it?"),
                           path))) {
        return false;
    }
    ok = true;
    return true;
}

void TFileDialogForm::SelectionChanged()
{
    const int32_t cur = List->Current;
    const bool curValid = cur >= 0 && cur < List->Count();
    if (Params.Kind == fdkFolder) {
        if (curValid && List->Selected[size_t(cur)])
            NameEdit->SetText(List->Entries[size_t(cur)].Name);
    } else {
        std::vector<UnicodeString> files;
        // Selected folders are left out. When no file remains, the edit keeps its text, so
        // clicking a folder does not wipe a typed name.
        for (int32_t i : List->SelectedRows())
            if (!List->Entries[size_t(i)].Folder)
                files.push_back(List->Entries[size_t(i)].Name);
        if (files.size() == 1) {
            NameEdit->SetText(files[0]);
        } else if (files.size() > 1) {
            UnicodeString t;
            // Each name is quoted and parted by a space, as in "a.txt" "b.txt", so that names with
            // spaces can be told apart when Accept splits the text again.
            for (const UnicodeString& f : files)
                t += (t.empty() ? u"\"" : u" \"") + f + u"\"";
            NameEdit->SetText(t);
        }
    }
    UpdatePreview();
}

void TFileDialogForm::UpdatePreview()
{
    if (!Preview)
        return;
    const int32_t cur = List->Current;
    UnicodeString path;
    if (cur >= 0 && cur < List->Count() && !List->Entries[size_t(cur)].Folder &&
        !List->Entries[size_t(cur)].BadName)
        path = JoinPath(FFolder, List->Entries[size_t(cur)].Name);
    // The same file is not loaded twice. An empty path goes on, so that the panel is cleared.
    if (path == FPreviewed && !path.empty())
        return;
    // Noted before loading, so a file that fails to load is not tried again while it stays the
    // current row.
    FPreviewed = path;
    if (!path.empty() && Preview->LoadImage(path) && Preview->Image()) {
        const TImageParams& p = Preview->Image()->Params;
        PreviewLabel->SetText(u"(" + IntToStr(p.Width) + u"x" + IntToStr(p.Height) + u")");
    } else {
        Preview->Clear();
        PreviewLabel->SetText(u"");
    }
}

void TFileDialogForm::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        if (sender == UpButton) {
            Up();
            return;
        }
        // The OK button comes from AddOkButton and is not kept in a member, so it is recognised by
        // its name.
        if (auto* b = dynamic_cast<TFrameButton*>(sender); b && b->GetName() == OkButtonName) {
            // Accepting may close the form; the reference keeps it alive until this handler
            // returns.
            auto keep = TRef<TFileDialogForm>::Share(this);
            // Enter in the list opens the folder under the cursor, as a double click does.
            if (List->Rows && List->Rows->Focused())
                ActivateCurrent();
            else
                Accept();
            return;
        }
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

void TFileDialogForm::Notice(const UnicodeString& text)
{
    Message(text, false);
}

bool TFileDialogForm::Ask(const UnicodeString& text)
{
    // Any answer other than 0, the first button, counts as no.
    return Message(text, true) == 0;
}

int32_t TFileDialogForm::Message(const UnicodeString& text, bool question)
{
    TFormServices* owner = FormServices ? FormServices : FormServicesOf(this);
    // An installed hook replaces the boxes altogether and must follow the same answers, 0 meaning
    // yes.
    const auto& message = ControlsSeam().Get().FileDialogMessage;
    return message ? message(owner, text, question) : DefaultMessage(owner, text, question);
}

// --- running ---------------------------------------------------------------------------------

bool RunFrameFileDialog(TSaveDialog& dialog)
{
    TFormServices* services = CreateFormServices(3, false);
    // Frees the services on each way out, exceptions included. The form hangs from their root
    // control, so its results must be copied into the request before this function returns.
    struct TFree {
        TFormServices* S;
        ~TFree() { Free(S); }
    } freeServices{services};
    services->IsMainForm = false;
    auto* form = CreateDialogForm<TFileDialogForm>(services->RootControl);
    TFileDialogSetup setup;
    setup.Kind = dialog.Kind();
    setup.Options = dialog.Options;
    setup.Title = dialog.Title;
    setup.Filter = dialog.Filter;
    setup.FilterIndex = dialog.FilterIndex;
    setup.InitialDir = dialog.InitialDir;
    setup.FileName = dialog.FileName;
    setup.DefaultExt = dialog.DefaultExt;
    // Only open requests have a preview. Folder mode needs no copy, since Kind() already reports
    // it.
    if (auto* open = dynamic_cast<TOpenDialog*>(&dialog))
        setup.ShowPreview = open->ShowPreview;
    form->Setup(setup);
    // The form has sized itself in InitControls; the window takes that size before it is centred.
    services->SetClientSize(form->Width(), form->Height());
    if (dialog.Owner)
        services->CenterInRect(TFormServices::GetBoundsRect(dialog.Owner));
    else
        services->CenterOnScreen();
    if (form->NameEdit)
        form->NameEdit->SetFocus();
    // A cancelled dialog leaves the request untouched, including the files of an earlier run.
    if (!services->ShowModal(dialog.Owner) || form->Chosen.empty())
        return false;
    dialog.Files->Clear();
    for (const UnicodeString& f : form->Chosen)
        dialog.Files->Add(f);
    // The first path also goes into FileName, for callers that expect a single file or folder.
    dialog.FileName = form->Chosen[0];
    dialog.FilterIndex = form->FilterIndex();
    return true;
}

}  // namespace kov
