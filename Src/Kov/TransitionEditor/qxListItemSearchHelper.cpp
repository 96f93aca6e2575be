// qxListItemSearchHelper - the search box of lists.
#include "qxListItemSearchHelper.h"
#include "ProgramTypes.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxControlPictures.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxImage.h"
#include "qxFrameOptionsUtils.h"
#include "qxInputTypes.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxStrings.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Builds and runs a search box in a host panel and turns each user change into one OnChange call.
// Control events arrive in TSearchHelper::HandleEvent, which passes them to TextChanged,
// FieldBoxChanged or FilterRowChanged; these update the stored state and end in Report. Filter
// rows first settle the "All" row among themselves, then fire kFilterRowChanged. Counters
// (FSettingText, Silent, UpdateCount) mark changes made by code, so that they are not taken for
// the user's. ParseSearchData and FormatSearchData turn the state into one string and back, and a
// separate helper moves the focus from the edit to a list.
TOptionsStore* SearchSettingsStore = nullptr;

TOptionsStore* SearchSettings()
{
    // The pointer is tested on each call, so a store put in later takes effect at once; while it
    // is null the program object serves as the store.
    return SearchSettingsStore ? SearchSettingsStore : GetKovProgram();
}

namespace {

// The row number is the bit number of the field flags: row 0 goes with sfName (1), row 1 with
// sfCategory (2), row 2 with sfAuthor (4). Each row holds a lookup key and the text used when
// there is no lookup.
constexpr const char16_t* kFieldKeys[3][2] = {
    {u"StyleName", u"Name?"}, {u"ThemeGroup", u"Category?"}, {u"GroupAuthor", u"Author?"}};

double StyleScale(TFrameControl* c)
{
    TControlStyles* s = c->GetStyles();
    // A control without styles counts as unscaled, so callers can multiply without a test of their
    // own.
    return s ? s->ScaleX : 1.0;
}

double StyleScaleY(TFrameControl* c)
{
    TControlStyles* s = c->GetStyles();
    return s ? s->ScaleY : 1.0;
}

// The built-in picture name, or its copy with the colours inverted (alpha kept) when invert.
TRef<TImage> SearchPicture(const UnicodeString& name, bool invert)
{
    TRef<TImage> image = GetControlPicture(name);
    if (!image || !invert)
        return image;
    // The inversion works on a fresh bitmap, so the picture handed out by GetControlPicture keeps
    // its colours. The four-byte pixel format has to match the TColor32 cast of the rows below.
    auto b = New<TDirectBitmap>(image->Params.Width, image->Params.Height, A8R8G8B8);
    b->CopyFrom(image->GetBitmap());
    for (int32_t y = 0; y < b->Height(); ++y) {
        auto* p = reinterpret_cast<TColor32*>(b->Row(y));
        for (int32_t x = 0; x < b->Width(); ++x)
            p[x] = InvertColor32(p[x]);
    }
    return CreateImageFromBitmap(b.Get(), true, u"");
}

// Shows image as the only picture of the button's caption, centred (the drop-down arrow of a
// button combo is the caption's other picture and stays).
void ShowButtonPicture(TFrameButton* button, TImage* image, const UnicodeString& name)
{
    TFrameCaption* caption = button ? button->GetCaption() : nullptr;
    // Without a new image the caption is left alone, so a picture shown earlier stays.
    if (!caption || !image)
        return;
    // The picture is found again by its name: the first call adds and names it, later calls swap
    // the image in place. Without the name each update would add one more picture to the caption.
    TFrameImage* shown = nullptr;
    for (int32_t i = 0; i < caption->ChildCount(); ++i)
        if (caption->GetChild(i)->GetName() == name)
            shown = dynamic_cast<TFrameImage*>(caption->GetChild(i));
    if (!shown) {
        shown = caption->AddImage(image, true);
        shown->SetName(name);
    } else {
        shown->SetImage(image, true, 0);
    }
    caption->SetCentered(1);
    caption->Layout();
}

// Gives one part more than there are separators, empty parts included: "a,,b" becomes "a", "",
// "b". An empty text gives a single empty part, which is why CommaList tests for it first.
std::vector<UnicodeString> SplitAt(const UnicodeString& text, char16_t sep)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == UnicodeString::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Parts are joined as they are, with no escaping, so SplitAt restores the same list only for parts
// that do not contain sep.
UnicodeString JoinWith(const std::vector<UnicodeString>& parts, char16_t sep)
{
    UnicodeString r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r += sep;
        r += parts[i];
    }
    return r;
}

// A comma list of the filters: an empty text is no filter at all.
std::vector<UnicodeString> CommaList(const UnicodeString& text)
{
    if (text.empty())
        return {};
    return SplitAt(text, u',');
}

// Puts the box into the row's caption, so its parent is the caption and its grandparent the row;
// the fcClick branch of TSearchHelper::HandleEvent finds the box of a clicked row by that nesting.
// The caption is laid out again to make room for the new child.
TFrameCheckBox* MakeCaptionBox(TFrameListItem* row, const UnicodeString& name)
{
    TFrameCaption* caption = row->GetCaption();
    TFrameCheckBox* box = FrameCheckBoxFactory(caption->CreateChildFrame(), name);
    box->SetTabStop(false);
    caption->Layout();
    return box;
}

}  // namespace

// --- the state string ---------------------------------------------------------------------------

TSearchData ParseSearchData(const UnicodeString& data)
{
    // The result starts with the defaults (no text, sfName, no filters), and each early return
    // keeps them for the pieces not reached. Example: "1,a\,b,101,x,y" gives the text "a,b",
    // Fields 1 + 4 = 5 and the filters "x" and "y".
    TSearchData r;
    const size_t first = data.find(u',');
    if (first == UnicodeString::npos)
        return r;
    const bool hasText = data.substr(0, first) == u"1";
    // The text runs to the first "," not written after a "\"; a "\" keeps the next character.
    UnicodeString text;
    size_t i = first + 1;
    bool closed = false;
    for (; i < data.size(); ++i) {
        const char16_t c = data[i];
        // Only a "\" before "," or another "\" is an escape and is dropped. Before any other
        // character, or at the end of the data, it is taken as an ordinary character.
        if (c == u'\\' && i + 1 < data.size() && (data[i + 1] == u',' || data[i + 1] == u'\\')) {
            text += data[++i];
            continue;
        }
        if (c == u',') {
            closed = true;
            // Steps over the closing comma, so that i is the start of the field flags when the
            // loop ends.
            ++i;
            break;
        }
        text += c;
    }
    // The text is scanned even when the leading mark is not "1", because the scan also finds where
    // the flags begin; it is just not stored then.
    if (hasText) {
        r.HasText = true;
        r.Text = std::move(text);
    }
    if (!closed)
        return r;
    const UnicodeString rest = data.substr(i);
    const size_t comma = rest.find(u',');
    // Without a second comma find returns npos, which min turns into the full length: the whole
    // rest is flags and there are no filters.
    const UnicodeString flags = rest.substr(0, std::min(comma, rest.size()));
    uint8_t fields = 0;
    for (size_t b = 0; b < 3 && b < flags.size(); ++b)
        if (flags[b] == u'1')
            fields |= uint8_t(1u << b);
    // A search needs at least one field, so "000" or missing flags fall back to the name.
    r.Fields = fields ? fields : uint8_t(sfName);
    if (comma != UnicodeString::npos)
        r.Filters = CommaList(rest.substr(comma + 1));
    return r;
}

// The inverse of ParseSearchData. The text "a,b" with Fields 5 and the filters x and y gives
// "1,a\,b,101,x,y"; no text with the name field and no filters gives "0,,100,".
UnicodeString FormatSearchData(const TSearchData& data)
{
    UnicodeString r;
    if (data.HasText && !data.Text.empty()) {
        r = u"1,";
        for (char16_t c : data.Text) {
            // The separator and the escape character itself both need the "\", or the parser would
            // end the text too early or swallow a character.
            if (c == u',' || c == u'\\')
                r += u'\\';
            r += c;
        }
        r += u',';
    } else {
        r = u"0,,";
    }
    // The lowest bit is written first, so the first digit is the name; the parser reads the digits
    // in the same order.
    for (int b = 0; b < 3; ++b)
        r += (data.Fields >> b) & 1 ? u'1' : u'0';
    r += u',';
    r += JoinWith(data.Filters, u',');
    return r;
}

// --- clear button -------------------------------------------------------------------------------

TFrameDelIcon::TFrameDelIcon(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameDelIcon::Dispose()
{
    TFrameControl::Dispose();
}

void TFrameDelIcon::SetState(int32_t state)
{
    state = std::clamp(state, 0, 3);
    // Mouse events ask for the same state again and again; leaving early saves a repaint for each
    // of them.
    if (state == State)
        return;
    State = state;
    Update();
}

UnicodeString TFrameDelIcon::PictureName() const
{
    // Pale while disabled, darker when hot, darkest pressed; the picture of the style's scale.
    TControlStyles* styles = const_cast<TFrameDelIcon*>(this)->GetStyles();
    const int32_t step = ScaleStepOf(styles ? styles->ScaleX : 1.0);
    // Disabled is not stored in State but applied here: a control in state 2 that gets disabled is
    // drawn with picture 0 and has its 2 back when enabled.
    return u"SearchClear_" + IntToStr(IsEnabled() ? State : 0) + u"_" + IntToStr(step);
}

void TFrameDelIcon::Paint(TDrawSurfaceEx* surface)
{
    TRef<TImage> image = GetControlPicture(PictureName());
    if (!image || Width() <= 0 || Height() <= 0)
        return;
    // Centred; a picture larger than the square is cut to it.
    const int32_t x = (Width() - image->Params.Width) / 2;
    // The offset turns negative for a picture larger than the control: 20 pixels in a height of 16
    // give -2, which cuts two rows at the top and two at the bottom.
    const int32_t y = (Height() - image->Params.Height) / 2;
    surface->DrawImageAt(image.Get(), {0, 0, Width(), Height()}, x, y);
}

void TFrameDelIcon::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    if (mouse.Kind == fkDown && mouse.Button == 1) {
        FPressed = true;
        SetState(3);
        return;
    }
    if (mouse.Kind == fkUp && mouse.Button == 1) {
        // The press is remembered and cleared before Click runs, so handlers called from there
        // find the button already released. A release without a press on this control is no click.
        const bool click = FPressed;
        FPressed = false;
        SetState(2);
        if (click && IsEnabled())
            Click();
        return;
    }
    // Any other mouse event, such as a move, keeps the pressed look while the button is held and
    // otherwise shows the hot one.
    SetState(FPressed ? 3 : 2);
}

void TFrameDelIcon::MouseLeave()
{
    TFrameControl::MouseLeave();
    SetState(1);
}

void TFrameDelIcon::EnabledChanged()
{
    TFrameControl::EnabledChanged();
    // State starts at 0, which would go on showing the disabled picture after enabling. The
    // repaint follows in any case, because PictureName depends on IsEnabled as well as on State.
    if (State == 0)
        State = 1;
    Update();
}

void TFrameDelIcon::Resize()
{
    // The picture is centred by the control's size, so a new size moves it.
    TFrameControl::Resize();
    Update();
}

// --- filter rows --------------------------------------------------------------------------------

TFrameListItem_CheckBox::TFrameListItem_CheckBox(TFrameList* list, int32_t index,
                                                 const UnicodeString& filter)
    : TFrameListItem(list, index), FilterValue(filter)
{
    Box = MakeCaptionBox(this, u"");
    Box->GetEvents()->Add(fcChange, this);
}

void TFrameListItem_CheckBox::Click()
{
    TFrameListItem::Click();
    // Toggling the box raises its fcChange, and the work is done in HandleEvent; a click on the
    // row and a click on the box thus take the same path.
    Box->Toggle();
}

void TFrameListItem_CheckBox::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender != Box || code != fcChange) {
        TFrameListItem::HandleEvent(sender, code, param);
        return;
    }
    if (UpdateCount == 0) {
        // The nearest "All" row above is checked exactly when every check row of its run is.
        TFrameList* list = GetList();
        for (int32_t i = GetIndex() - 1; i >= 0; --i) {
            auto* root = dynamic_cast<TFrameListItem_CheckBoxRoot*>(list->GetItem(i));
            if (!root)
                continue;
            // A run lasts from the "All" row to the next one or to the end of the list. Rows of
            // other kinds, such as the divider, are passed over and do not affect the result.
            bool all = true;
            for (int32_t j = i + 1; j < list->GetCount(); ++j) {
                TFrameListItem* item = list->GetItem(j);
                if (dynamic_cast<TFrameListItem_CheckBoxRoot*>(item))
                    break;
                if (auto* row = dynamic_cast<TFrameListItem_CheckBox*>(item))
                    all = all && row->Box->GetChecked();
            }
            // Silent keeps the "All" row from handing its new state down. Without it, unchecking
            // one of three checked rows would uncheck "All", which would then uncheck the other
            // two.
            ++root->Silent;
            root->Box->SetChecked(all);
            --root->Silent;
            break;
        }
    }
    // Fired only after the "All" box has been settled, because FilterRowChanged reads that box to
    // decide whether anything is filtered. It is fired with UpdateCount above 0 too, which is how
    // a click on "All" gets reported.
    FireEvent(kFilterRowChanged, this);
}

TFrameListItem_CheckBoxRoot::TFrameListItem_CheckBoxRoot(TFrameList* list, int32_t index)
    : TFrameListItem(list, index)
{
    Box = MakeCaptionBox(this, u"");
    Box->GetEvents()->Add(fcChange, this);
}

void TFrameListItem_CheckBoxRoot::Click()
{
    TFrameListItem::Click();
    Box->Toggle();
}

void TFrameListItem_CheckBoxRoot::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender != Box || code != fcChange) {
        TFrameListItem::HandleEvent(sender, code, param);
        return;
    }
    // The change came from code, either a check row recomputing this box or the row being set up,
    // so the rows below keep their states.
    if (Silent > 0)
        return;
    TFrameList* list = GetList();
    const bool checked = Box->GetChecked();
    for (int32_t j = GetIndex() + 1; j < list->GetCount(); ++j) {
        TFrameListItem* item = list->GetItem(j);
        if (dynamic_cast<TFrameListItem_CheckBoxRoot*>(item))
            break;
        if (auto* row = dynamic_cast<TFrameListItem_CheckBox*>(item)) {
            // UpdateCount stops the row from recomputing this box while the run is only partly
            // changed: after the first of three rows is checked, the other two would still make
            // the result false.
            ++row->UpdateCount;
            row->Box->SetChecked(checked);
            --row->UpdateCount;
        }
    }
}

// --- the search box -----------------------------------------------------------------------------

TSearchHelper::TSearchHelper(TFrameControl* host, TSearchTextLookup onText, uint8_t fields,
                             uint8_t offered, const std::vector<UnicodeString>& filters)
    : HostPanel(host), FieldFlags(fields ? fields : uint8_t(sfName)),
      OfferedFields(offered ? offered : uint8_t(sfAllFields)), FilterStrings(filters),
      OnText(std::move(onText))
{
    // The controls are made as child frames of the host. The handlers go on the inner editor,
    // since that is the sender HandleEvent compares with for text, key and focus events.
    SearchEdit = CreateFrameEdit(host->CreateChildFrame());
    SearchEdit->SetName(u"search edit");
    SearchEdit->SetAutoHeight(false);
    if (TFrameControl* inner = InnerEdit()) {
        TEvents* ev = inner->GetEvents();
        ev->Add(fcChange, this);
        ev->Add(fcBubbleKey, this);
        ev->Add(fcFocusChanged, this);
    }
    SearchEdit->GetEvents()->Add(fcDestroy, this);

    FieldButton = FrameButtonFactory(host->CreateChildFrame(), u"search fields");
    FieldButton->SetAutoWidth(0);
    FieldButton->SetAutoHeight(0);
    // The button shows its drop-down arrow alone: it opens the list of fields.
    if (TComboHelper* combo = AttachButtonCombo(nullptr, FieldButton, true)) {
        // The item texts are only placeholders that give the list three rows; the factory ignores
        // them and picks each caption by index from kFieldKeys.
        combo->Items = {u"0", u"1", u"2"};
        combo->ItemClickCloses = false;
        combo->OnSelect = [](TComboHelper*, TFrameControl*, const UnicodeString&, bool) {};
        combo->ItemFactory = [this](TFrameList* list, int32_t index, const UnicodeString&) {
            return MakeFieldRow(list, index);
        };
    }

    UpdateFieldPicture();

    ClearButton = HandToParent(new TFrameDelIcon(SearchEdit->CreateChildFrame()), u"");
    // The edit is still empty, so there is nothing to clear; TextChanged and SetSearchData switch
    // the button on once there is text.
    ClearButton->SetEnabled(false);
    ClearButton->GetEvents()->Add(fcClick, this);

    HintCaption = CreateFrameCaption(host->CreateChildFrame(), u"search hint");
    if (TControlStyles* styles = host->GetStyles())
        HintCaption->SetTextColor(styles->HiLight3D);
    HintCaption->SetText(Text(u"SearchHint", u"Name?"));

    if (!FilterStrings.empty()) {
        FilterButton = FrameButtonFactory(host->CreateChildFrame(), u"search filters");
        FilterButton->SetAutoWidth(0);
        FilterButton->SetAutoHeight(0);
        if (TComboHelper* combo = AttachButtonCombo(nullptr, FilterButton, false)) {
            // The two extra rows take index 0 and 1, where MakeFilterRow expects "All" and the
            // divider. With a single filter they are left out and that filter has index 0.
            if (FilterStrings.size() > 1)
                combo->Items = {u"All", u"-"};
            combo->AddItems(FilterStrings);
            combo->ItemClickCloses = false;
            combo->OnSelect = [](TComboHelper*, TFrameControl*, const UnicodeString&, bool) {};
            combo->ItemFactory = [this](TFrameList* list, int32_t index,
                                        const UnicodeString& text) {
                return MakeFilterRow(list, index, text);
            };
        }
        UpdateFilterPicture();
    }
    // All controls exist by now, so a resize event raised by SetSize below can already run Layout.
    host->GetEvents()->Add(fcResize, this);
    // The height is the edit plus a gap above and below, each cut to whole pixels: 2 * 3 + 23 = 29
    // at scale 1, and 2 * 4 + 34 = 42 at scale 1.5. With searching off the host collapses to 0.
    host->SetSize(host->Width(), IsSearchEnabled() ? 2 * int32_t(3 * StyleScale(host)) +
                                                         int32_t(23 * StyleScale(host))
                                                   : 0);
    Layout();
    UpdateHint();
}

void TSearchHelper::Dispose()
{
    // The host can outlive the box, so its resize events must stop coming here before the box
    // goes.
    if (HostPanel)
        HostPanel->GetEvents()->RemoveHandler(this);
    TEventHandler::Dispose();
}

bool TSearchHelper::IsSearchEnabled()
{
    // The setting is read on each call and not kept, so a change shows at the next Layout,
    // UpdateHint or text change. Without a store searching is off.
    TOptionsStore* s = SearchSettings();
    return s && s->ReadBool(u":Main:SearchInStyles:1");
}

UnicodeString TSearchHelper::Text(const UnicodeString& key, const UnicodeString& def) const
{
    return OnText ? OnText(key, def) : def;
}

TFrameEditText* TSearchHelper::InnerEdit() const
{
    // Null once the edit has been destroyed, so callers have to test the result.
    return SearchEdit ? SearchEdit->Editor : nullptr;
}

UnicodeString TSearchHelper::GetText() const
{
    return SearchEdit ? SearchEdit->GetText() : UnicodeString();
}

void TSearchHelper::SetText(const UnicodeString& text)
{
    if (SearchEdit)
        SearchEdit->SetText(text);
}

bool TSearchHelper::EditFocused() const
{
    TFrameEditText* inner = InnerEdit();
    return inner && inner->Focused();
}

void TSearchHelper::FocusEdit()
{
    if (TFrameEditText* inner = InnerEdit(); inner && !inner->Focused())
        inner->SetFocus();
}

// Places the edit on the left, then the field button, and the filter button at the far right if
// there is one. Example at scale 1 with host 200 x 29 and both buttons: editW is 200 - 25 - 9 - 28
// = 138, so the edit spans 3 to 141, the field button 144 to 169 and the filter button 172 to 197.
void TSearchHelper::Layout()
{
    if (!HostPanel || !SearchEdit)
        return;
    const bool on = IsSearchEnabled();
    SearchEdit->SetVisible(on);
    FieldButton->SetVisible(on);
    if (FilterButton)
        FilterButton->SetVisible(on);
    if (!on) {
        HintCaption->SetVisible(false);
        return;
    }
    const double s = StyleScale(HostPanel);
    const int32_t gap = int32_t(3 * s), W = HostPanel->Width(), H = HostPanel->Height();
    const int32_t button = int32_t(25 * s);
    const int32_t editH = int32_t(23 * s);
    int32_t editW = W - button - 3 * gap;
    if (FilterButton)
        editW -= button + gap;
    // A narrow host would make the width negative; the edit then shrinks to nothing.
    editW = std::max(0, editW);
    SearchEdit->SetBoundsRect({gap, (H - editH) / 2, gap + editW, (H - editH) / 2 + editH});
    // Read after the edit has its new bounds. When the inner height is 0, the outer height is
    // used: 23 - 6 = 17 pixels for the clear button at scale 1, with a margin o of 3.
    const int32_t innerH = std::max(0, SearchEdit->Layout.InnerRect.Height());
    const int32_t size = std::max(0, (innerH ? innerH : editH) - 2 * int32_t(3 * StyleScaleY(
                                                                       HostPanel)));
    const int32_t o = (SearchEdit->Height() - size) / 2;
    // These are coordinates inside the edit, the button's parent, while the other controls are
    // placed in the host's.
    ClearButton->SetBoundsRect(
        {SearchEdit->Width() - o - size, o, SearchEdit->Width() - o, o + size});
    int32_t right = W - gap;
    if (FilterButton) {
        FilterButton->SetBoundsRect({right - button, (H - button) / 2, right,
                                     (H - button) / 2 + button});
        right -= button + gap;
    }
    FieldButton->SetBoundsRect({right - button, (H - button) / 2, right,
                                (H - button) / 2 + button});
    // The hint is a child of the host lying over the edit, so the edit's left gap is added. Its
    // width leaves out the clear button with a margin on both sides: 138 - 10 - 17 - 6 = 105 in
    // the example above.
    const int32_t hintX = gap + int32_t(10 * s);
    const int32_t hintW =
        std::max(0, editW - int32_t(10 * s) - ClearButton->Width() - 2 * o);
    const int32_t hintH = HintCaption->GetHeightForWidth(hintW);
    const int32_t editTop = SearchEdit->GetPosition().Y;
    HintCaption->SetBoundsRect({hintX, editTop + (editH - hintH) / 2, hintX + hintW,
                                editTop + (editH - hintH) / 2 + hintH});
}

void TSearchHelper::UpdateHint()
{
    if (!HintCaption)
        return;
    // The hint lies over the place of the text, so it must go as soon as there is text or the edit
    // has the focus.
    HintCaption->SetVisible(IsSearchEnabled() && GetText().empty() && !EditFocused());
}

void TSearchHelper::UpdateFieldPicture()
{
    if (!FieldButton)
        return;
    // The magnifier of the scale that fits the square 16 - 2 x 3 (scaled) wide.
    TControlStyles* styles = HostPanel ? HostPanel->GetStyles() : nullptr;
    const double s = styles ? styles->ScaleX : 1.0;
    TRef<TImage> image = SearchPicture(u"SearchField_" + IntToStr(ScaleStepOf(s)),
                                       styles && styles->IsDark());
    ShowButtonPicture(FieldButton, image.Get(), u"IconSearchField");
}

void TSearchHelper::UpdateFilterPicture()
{
    // Set before the button is tested, so the flag follows the selection even where there is no
    // filter button.
    FilterMarked = !SelectedFilters.empty();
    if (!FilterButton)
        return;
    // The marked funnel tells that rows are being held back.
    TControlStyles* styles = HostPanel ? HostPanel->GetStyles() : nullptr;
    const UnicodeString step = IntToStr(ScaleStepOf(styles ? styles->ScaleX : 1.0));
    TRef<TImage> image = GetControlPicture(
        (FilterMarked ? u"SearchFilterMarked_" : u"SearchFilter_") + step);
    if (image && styles && styles->Store)
        image = styles->Store->ThemeBitmap(image);
    ShowButtonPicture(FilterButton, image.Get(), u"IconCheckList");
}

TFrameList* TSearchHelper::GetFieldList()
{
    TComboHelper* combo = ComboHelperOf(FieldButton);
    return combo ? combo->GetList() : nullptr;
}

TFrameList* TSearchHelper::GetFilterList()
{
    TComboHelper* combo = FilterButton ? ComboHelperOf(FilterButton) : nullptr;
    return combo ? combo->GetList() : nullptr;
}

TFrameListItem* TSearchHelper::MakeFieldRow(TFrameList* list, int32_t index)
{
    TFrameListItem* row = HandToParent(new TFrameListItem(list, -1), u"Menu_FilterStrItem");
    row->SetIndex(index);
    row->GetCaption()->SetText(Text(kFieldKeys[index][0], kFieldKeys[index][1]));
    TFrameCheckBox* box = MakeCaptionBox(row, u"Menu_CheckBox_FilterStr");
    box->SetChecked((FieldFlags >> index) & 1);
    // A field that is not offered is hidden, not left out, so that the row index stays equal to
    // the bit number. With OfferedFields 5 the row at index 1 is hidden, and its bit in FieldFlags
    // stays as it was.
    row->SetVisible((OfferedFields >> index) & 1);
    if (FFieldBoxes.size() < 3)
        FFieldBoxes.resize(3, nullptr);
    FFieldBoxes[size_t(index)] = box;
    // Added after SetChecked above, so showing the stored flags in a new row is not taken for a
    // user's change. The destroy event clears the pointer kept in FFieldBoxes.
    box->GetEvents()->Add(fcChange, this);
    box->GetEvents()->Add(fcDestroy, this);
    row->GetEvents()->Add(fcClick, this);
    return row;
}

TFrameListItem* TSearchHelper::MakeFilterRow(TFrameList* list, int32_t index,
                                             const UnicodeString& text)
{
    TFrameListItem* row = nullptr;
    const bool several = FilterStrings.size() > 1;
    if (several && index == 1) {
        row = HandToParent(new TDivItem(list, -1, -1), u"");
    } else if (several && index == 0) {
        auto* root = HandToParent(new TFrameListItem_CheckBoxRoot(list, -1), u"");
        root->GetCaption()->SetText(Text(u"All", u"All"));
        // Setting up the box must not hand its state to other rows, the more so as this row does
        // not have its index yet.
        ++root->Silent;
        root->Box->SetChecked(SelectedFilters.empty());
        --root->Silent;
        row = root;
    } else {
        auto* check = HandToParent(new TFrameListItem_CheckBox(list, -1, text), u"");
        check->GetCaption()->SetText(OnFilterCaption ? OnFilterCaption(text) : text);
        // Keeps the new row from recomputing the "All" row while the list is still being filled.
        // An empty selection means no filtering, so then each row is shown checked.
        ++check->UpdateCount;
        check->Box->SetChecked(SelectedFilters.empty() ||
                               std::find(SelectedFilters.begin(), SelectedFilters.end(), text) !=
                                   SelectedFilters.end());
        --check->UpdateCount;
        // Connected after the initial state is set, so building the list does not report anything.
        check->GetEvents()->Add(kFilterRowChanged, this);
        row = check;
    }
    row->SetIndex(index);
    return row;
}

void TSearchHelper::FieldBoxChanged(TFrameCheckBox* box)
{
    const auto at = std::find(FFieldBoxes.begin(), FFieldBoxes.end(), box);
    if (at == FFieldBoxes.end())
        return;
    // The position in FFieldBoxes is the bit number: the box at position 2 gives 1 << 2 = 4,
    // sfAuthor.
    const uint8_t bit = uint8_t(1u << (at - FFieldBoxes.begin()));
    if (box->GetChecked())
        FieldFlags |= bit;
    else
        FieldFlags &= uint8_t(~bit);
    if (FieldFlags == 0) {
        // The last field cannot go: checking it again comes back here with the bit set.
        box->SetChecked(true);
        // The nested call for the rechecked box has already reported and set the focus, so this
        // one must not do it again.
        return;
    }
    Report();
    FocusEdit();
}

void TSearchHelper::FilterRowChanged(TFrameListItem* changed)
{
    TFrameList* list = changed->GetList();
    const int32_t at = changed->GetIndex();
    int32_t runStart = at;
    // Goes up to the first check row of the run, so that the rows above the changed one are
    // collected too.
    while (runStart > 0 && dynamic_cast<TFrameListItem_CheckBox*>(list->GetItem(runStart - 1)))
        --runStart;
    auto* root = dynamic_cast<TFrameListItem_CheckBoxRoot*>(list->GetItem(runStart - 1));
    // The divider usually stands between: with the rows All, -, A, B, C the run starts at 2, item
    // 1 is the divider, and the search further up finds "All" at 0.
    if (!root) {
        for (int32_t i = runStart - 1; i >= 0 && !root; --i)
            root = dynamic_cast<TFrameListItem_CheckBoxRoot*>(list->GetItem(i));
    }
    // A checked "All" is stored as an empty list, not as a list of all filters. Unchecking B of A,
    // B, C stores A and C; checking it again makes "All" checked and the list empty. The order is
    // that of the rows, not of the clicks.
    SelectedFilters.clear();
    if (!root || !root->Box->GetChecked()) {
        for (int32_t i = runStart; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<TFrameListItem_CheckBox*>(list->GetItem(i));
            if (!row)
                break;
            if (row->Box->GetChecked())
                SelectedFilters.push_back(row->FilterValue);
        }
    }
    UpdateFilterPicture();
    Report();
}

void TSearchHelper::Report()
{
    if (OnChange)
        OnChange(this, GetText(), FieldFlags, SelectedFilters);
}

void TSearchHelper::TextChanged()
{
    // The inner edit also reports moves of its selection: only a new text counts.
    const UnicodeString text = GetText();
    if (text == FLastText)
        return;
    // Remembered before the test below, so that a text put in by SetSearchData counts as known.
    // Otherwise the next move of the selection would report it as new.
    FLastText = text;
    if (FSettingText > 0 || !IsSearchEnabled())
        return;
    ClearButton->SetEnabled(!GetText().empty());
    Report();
    // Typing has the focus already; this serves changes from elsewhere, such as the clear button.
    // The hint comes last because it depends on the focus.
    FocusEdit();
    UpdateHint();
}

UnicodeString TSearchHelper::GetSearchData() const
{
    TSearchData d;
    d.Text = GetText();
    d.HasText = !d.Text.empty();
    d.Fields = FieldFlags;
    d.Filters = SelectedFilters;
    return FormatSearchData(d);
}

void TSearchHelper::SetSearchData(const UnicodeString& data)
{
    const TSearchData d = ParseSearchData(data);
    // While the counter is above 0 TextChanged only remembers the text and does not report, so the
    // button and hint it would have updated are set by hand below.
    ++FSettingText;
    SetText(d.HasText ? d.Text : UnicodeString());
    --FSettingText;
    if (ClearButton)
        ClearButton->SetEnabled(!GetText().empty());
    UpdateHint();
    FieldFlags = d.Fields;
    // The boxes exist only once the field list has been made; before that the new FieldFlags are
    // enough, since MakeFieldRow reads them. The counter makes HandleEvent ignore the changes of
    // the boxes.
    for (size_t b = 0; b < FFieldBoxes.size(); ++b)
        if (FFieldBoxes[b]) {
            ++FSettingText;
            FFieldBoxes[b]->SetChecked((FieldFlags >> b) & 1);
            --FSettingText;
        }
    if (d.Filters != SelectedFilters) {
        SelectedFilters = d.Filters;
        UpdateFilterPicture();
    }
}

void TSearchHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameEditText* inner = InnerEdit();
    if (sender == HostPanel && code == fcResize) {
        Layout();
        return;
    }
    if (sender == SearchEdit && code == fcDestroy) {
        // From here on InnerEdit gives null and Layout returns at once, so a late event does not
        // reach the destroyed edit.
        SearchEdit = nullptr;
        return;
    }
    if (inner && sender == inner) {
        switch (code) {
        case fcChange:
            TextChanged();
            return;
        case fcFocusChanged:
            UpdateHint();
            return;
        case fcBubbleKey: {
            auto* key = static_cast<TKeyboardData*>(param);
            // Escape takes the focus out of the edit and keeps the text. Handled is set so that
            // the same key press is not used a second time, and a press already handled elsewhere
            // is left alone.
            if (key && key->Kind == kdKeyDown && key->Key == vkEscape && !key->Handled) {
                if (HostPanel)
                    HostPanel->SetActiveControl(nullptr);
                UpdateHint();
                key->Handled = true;
            }
            return;
        }
        default:
            return;
        }
    }
    if (sender == ClearButton && code == fcClick) {
        // Goes through the normal text change, so clearing is reported like typing and the focus
        // returns to the edit.
        SetText(UnicodeString());
        UpdateHint();
        return;
    }
    if (code == fcDestroy) {
        // Any sender may arrive here; only the entry of a destroyed field box is set to null, and
        // the others keep their positions, which stand for the bits.
        for (TFrameCheckBox*& box : FFieldBoxes)
            if (box == sender)
                box = nullptr;
        return;
    }
    if (code == fcChange) {
        if (auto* box = dynamic_cast<TFrameCheckBox*>(sender); box && FSettingText == 0)
            FieldBoxChanged(box);
        return;
    }
    if (code == fcClick) {
        // A click on a field row toggles its box.
        if (auto* row = dynamic_cast<TFrameListItem*>(sender))
            for (TFrameCheckBox* box : FFieldBoxes)
                if (box && box->Parent() && box->Parent()->Parent() == row)
                    box->Toggle();
        return;
    }
    if (code == kFilterRowChanged) {
        if (auto* row = dynamic_cast<TFrameListItem*>(sender))
            FilterRowChanged(row);
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

// --- Down to the list ---------------------------------------------------------------------------

TSearchKeyNavigateHelper::TSearchKeyNavigateHelper(TFrameControl* list, TSearchHelper* search)
    : NavList(list)
{
    // The editor is looked up once, here. Without a search box or edit the pointer is null and the
    // helper does nothing.
    NavEdit = search && search->SearchEdit ? search->SearchEdit->Editor : nullptr;
    if (NavEdit) {
        NavEdit->GetEvents()->Add(fcBubbleKey, this);
        NavEdit->GetEvents()->Add(fcDestroy, this);
    }
    if (NavList)
        NavList->GetEvents()->Add(fcDestroy, this);
}

void TSearchKeyNavigateHelper::Dispose()
{
    // Handlers are taken off only from controls that still exist; a destroyed one has already been
    // set to null by HandleEvent.
    if (NavEdit)
        NavEdit->GetEvents()->RemoveHandler(this);
    if (NavList)
        NavList->GetEvents()->RemoveHandler(this);
    NavEdit = NavList = nullptr;
    TEventHandler::Dispose();
}

void TSearchKeyNavigateHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcDestroy) {
        if (sender == NavEdit)
            NavEdit = nullptr;
        if (sender == NavList)
            NavList = nullptr;
        return;
    }
    if (code == fcBubbleKey && sender == NavEdit && NavList) {
        auto* key = static_cast<TKeyboardData*>(param);
        // Only a key press that nobody has used yet moves the focus, and it is marked as handled
        // so that it does not act a second time.
        if (key && key->Kind == kdKeyDown && key->Key == vkDown && !key->Handled) {
            NavList->SetFocus();
            key->Handled = true;
        }
    }
}

}  // namespace kov
