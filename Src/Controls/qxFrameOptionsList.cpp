// qxFrameOptionsList - the options list, its lines and row editors.
#include "qxFrameOptionsList.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qxCaseFolding.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Shows a scrolling list of option lines, where a line holds props (rows) placed in the columns of
// a shared format. Controls live on an inner Panel as tall as the content; scrolling moves that
// Panel up inside the list, and the scroll bar mirrors its position. Layout runs from the list's
// Realign, which stacks the lines, to the line's Realign, which sizes its props, to the prop's
// Layout, which places editor and separator. Values travel as text through the virtual
// AccessValue, with Items translating between stored indexes and shown names. The CreateXxxProp
// functions at the end are factories to hand to AddProp.
TDialogMetrics DialogMetrics;

namespace {

constexpr int32_t kOptionsWheelStep = 32;  // pixels a wheel notch scrolls, at 96 ppi
constexpr int32_t kSpacerHeight = 8;

// Controls made inside a row factory take no wheel, so the wheel scrolls the list.
class TNoWheelScope {
public:
    // GWheelEnabled is a counter and not a flag, so scopes may nest; the destructor restores it
    // even if a factory throws.
    TNoWheelScope() { --GWheelEnabled; }
    ~TNoWheelScope() { ++GWheelEnabled; }
};

// Accepts plain digits with no sign or blanks, and writes value on success alone. The limit of 9
// digits keeps the sum within int32_t: the largest result is 999999999.
bool IsDecimalIndex(const UnicodeString& t, int32_t& value)
{
    if (t.empty() || t.size() > 9)
        return false;
    int32_t v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    value = v;
    return true;
}

}  // namespace

// --- TOptionsLineFormat ----------------------------------------------------------------------

int32_t TOptionsLineFormat::AddColumn(int32_t x)
{
    Positions.push_back(x);
    return Count() - 1;
}

int32_t TOptionsLineFormat::AddColumns(const int32_t* positions, int32_t size, int32_t count)
{
    // Caps the copy at the size of the array, so size 4 with count 6 copies 4 positions, and a
    // negative count copies none.
    const int32_t n = std::max(0, std::min(size, count));
    Positions.insert(Positions.end(), positions, positions + n);
    return n - 1;
}

void TOptionsLineFormat::Assign(const TOptionsLineFormat& other)
{
    Positions = other.Positions;
    Clamp = other.Clamp;
}

// --- TOptionsProp ----------------------------------------------------------------------------

TOptionsProp::TOptionsProp(TDrawFrame* frame) : TFrameControl(frame)
{
    // Margins are scaled once, when the prop is made; a factory may overwrite them afterwards.
    MarginLeft = ScaleX(DialogMetrics.PropMarginLeft);
    MarginRight = ScaleX(DialogMetrics.PropMarginRight);
    MarginTop = ScaleY(DialogMetrics.PropMarginTop);
    MarginBottom = ScaleY(DialogMetrics.PropMarginBottom);
}

void TOptionsProp::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && sender == Editor && Editor) {
        // A radio button that became checked clears the others of its group. Their own change
        // events find GetChecked false and stop here, so the clearing does not cascade.
        auto* radio = dynamic_cast<TFrameRadioButton*>(Editor);
        if (radio && radio->GetChecked() && Line && Line->List)
            Line->List->UncheckRadioGroup(Group, this);
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TOptionsProp::Resize()
{
    Layout();
    TFrameControl::Resize();
}

int32_t TOptionsProp::GetPreferredWidth()
{
    return Editor ? Editor->GetPreferredWidth() : Width();
}

int32_t TOptionsProp::GetHeightForWidth(int32_t w)
{
    // Without an editor the prop keeps its own height, which is how a spacer holds its gap.
    // MinHeight is the floor in both cases.
    return std::max(Editor ? Editor->GetHeightForWidth(w) : Height(), MinHeight);
}

// Without a separator the editor fills the prop. With one, the editor takes its preferred width
// and the line fills the rest: at width 300 and height 20, an editor of 80 and margins of 4 and 4,
// a separator 1 high runs from x 88 to 300 at y 10. When no room is left its width becomes 0, not
// negative.
void TOptionsProp::Layout()
{
    if (!Separator) {
        if (Editor)
            Editor->SetBoundsRect({0, 0, Width(), Height()});
        return;
    }
    int32_t w = 0;
    if (Editor) {
        w = std::min(Editor->GetPreferredWidth(), Width());
        Editor->SetBoundsRect({0, 0, w, Height()});
    }
    const int32_t x = w + MarginLeft + MarginRight;
    const int32_t sh = Separator->Height();
    const int32_t y = (Height() - sh) / 2 + 1;
    Separator->SetBoundsRect({x, y, std::max(x, Width()), y + sh});
}

// The base prop has no value: it reads as empty and ignores writes. Rows with a value override
// this one method for both directions.
void TOptionsProp::AccessValue(UnicodeString& text, const UnicodeString&, bool)
{
    text.clear();
}

UnicodeString TOptionsProp::GetCaption()
{
    auto* c = dynamic_cast<TFrameCaption*>(CaptionControl);
    return c ? c->GetText() : UnicodeString();
}

// The setup text is the caption here, and is ignored when CaptionControl is not a TFrameCaption.
// Layout follows because a new text can change the preferred width and so move the separator.
void TOptionsProp::SetSetup(const UnicodeString& setup)
{
    auto* c = dynamic_cast<TFrameCaption*>(CaptionControl);
    if (!c)
        return;
    const bool strip = DialogMetrics.StripAccelerators && setup.find(u'&') != UnicodeString::npos;
    c->SetText(strip ? StripAccelerators(setup) : setup);
    Layout();
}

bool TOptionsProp::SetParamByName(const UnicodeString& name, const UnicodeString& text)
{
    // A negative id means the name is not in ParamTable. The base SetParamText refuses every id,
    // so a row type with parameters has to override it.
    const int32_t id = ParamTable.Find(name);
    return id >= 0 && SetParamText(id, text);
}

bool TOptionsProp::SetParamText(int32_t, const UnicodeString&)
{
    return false;
}

bool TOptionsProp::SetParam(int32_t, const TByteString&)
{
    return false;
}

bool TOptionsProp::IsValueEditor()
{
    return false;
}

// Moves the change subscription from the old editor to the new one; the old editor is not freed. A
// factory should set Separator before this call, since Layout runs here. Returns the prop so that
// calls can be chained.
TOptionsProp* TOptionsProp::SetEditor(TFrameControl* editor, TFrameControl* caption)
{
    if (Editor)
        Editor->GetEvents()->Remove(fcChange, this);
    Editor = editor;
    CaptionControl = caption;
    if (Editor)
        Editor->GetEvents()->Add(fcChange, this);
    Layout();
    return this;
}

TOptionsProp* TOptionsProp::SetName(const UnicodeString& name)
{
    TFrameControl::SetName(name);
    return this;
}

TOptionsProp* TOptionsProp::Bind(TOptionBindingRef binding)
{
    Binding = std::move(binding);
    return this;
}

// Returns the editor and not the prop, so a chain ends here; the result is nil when there is no
// editor.
TFrameControl* TOptionsProp::SetEditorName(const UnicodeString& name)
{
    if (Editor)
        Editor->SetName(name);
    return Editor;
}

// Splits at commas without trimming and keeps empty parts: "a,,b" gives three items and "a," gives
// two. An empty text clears the list.
TOptionsProp* TOptionsProp::SetItems(const UnicodeString& text)
{
    Items.clear();
    if (text.empty())
        return this;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(u',', start);
        Items.push_back(text.substr(start, comma == UnicodeString::npos ? comma : comma - start));
        if (comma == UnicodeString::npos)
            break;
        start = comma + 1;
    }
    return this;
}

// With Items "Low,High" a stored "1" reads as "High". A value that is no decimal number, or lies
// past the last item, is returned unchanged.
UnicodeString TOptionsProp::GetText()
{
    UnicodeString t;
    AccessValue(t, {}, false);
    int32_t i = 0;
    if (!Items.empty() && IsDecimalIndex(t, i) && i < int32_t(Items.size()))
        return Items[size_t(i)];
    return t;
}

// The reverse of GetText: with Items "Low,High" the text "High" is stored as "1". The first
// matching item wins, and a text that matches none is stored as given.
void TOptionsProp::SetText(const UnicodeString& text)
{
    UnicodeString value = text;
    for (size_t i = 0; i < Items.size(); ++i)
        if (SameText(Items[i], text)) {
            value = IntToStr(int32_t(i));
            break;
        }
    UnicodeString dummy;
    AccessValue(dummy, value, true);
}

int32_t TOptionsProp::GetInt()
{
    TByteString b;
    // Converts the shown text, not the stored index: with Items "10,20,30" and a stored "1" the
    // result is 20, and SetInt(20) stores "1" again.
    b.SetUnicode(GetText());
    return b.ToInt();
}

void TOptionsProp::SetInt(int32_t value)
{
    SetText(IntToStr(value));
}

void TOptionsProp::SetBool(bool value)
{
    SetText(value ? u"1" : u"0");
}

void TOptionsPropProxy::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                    bool write)
{
    // Cleared first, so a row without an editor or accessor reads as empty. The accessor serves
    // reads and writes alike, told apart by write.
    text.clear();
    if (Editor && Accessor)
        Accessor(text, Editor, newText, write);
}

// --- TOptionsLine ----------------------------------------------------------------------------

TOptionsLine::TOptionsLine(TDrawFrame* frame, TFrameOptionsList* list, int32_t format)
    : TFrameControl(frame), List(list), Format(format)
{
    // Group and colour are copied from the list when the line is made; changing them on the list
    // later does not touch existing lines.
    Group = list ? list->Group : 0;
    FColor = list ? list->LineColor : 0;
    SetWheelEnabled(false);
}

void TOptionsLine::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
}

// Carries out the delayed show or hide set up by AnimateLinesVisible. Until the delay has passed,
// the line queues another update for itself; if that is refused, the pending change is dropped and
// the visibility stays as it was.
void TOptionsLine::Update()
{
    TFrameControl::Update();
    if (!AnimPending)
        return;
    if (GetTickMs64() - AnimStart <= AnimDelay) {
        if (!QueueUpdate())
            AnimPending = false;
        return;
    }
    AnimPending = false;
    SetVisible(AnimVisible);
    // The whole list is laid out again, because the lines below move when this one appears or
    // goes.
    if (List)
        List->Realign(0);
}

void TOptionsLine::Paint(TDrawSurfaceEx* surface)
{
    // The top byte is the alpha: a colour with alpha 0, such as the list's initial LineColor,
    // paints nothing.
    if ((FColor >> 24) != 0)
        surface->FillRect({0, 0, Width(), Height()}, FColor);
}

void TOptionsLine::SetColor(TColor32 color)
{
    if (color != FColor) {
        FColor = color;
        Invalidate();
    }
}

TOptionsProp* TOptionsLine::AddProp(TOptionsPropFactory factory, const UnicodeString& setup,
                                    const UnicodeString& value)
{
    return InsertProp(PropCount(), factory, setup, value);
}

TOptionsProp* TOptionsLine::InsertProp(int32_t index, TOptionsPropFactory factory,
                                       const UnicodeString& setup, const UnicodeString& value)
{
    // Valid positions run from 0 to PropCount(), the latter meaning append. Callers must expect
    // nil for a bad index, a nil factory or a factory that returns nil.
    if (index < 0 || index > PropCount() || !factory)
        return nullptr;
    TOptionsProp* p = nullptr;
    {
        TNoWheelScope noWheel;
        p = factory(CreateChildFrame());
    }
    if (!p)
        return nullptr;
    p->Line = this;
    // Empty texts are not passed on, so the row keeps what its factory gave it.
    if (!setup.empty())
        p->SetSetup(setup);
    if (!value.empty())
        p->SetText(value);
    Props.insert(Props.begin() + index, p);
    p->Group = Group;
    // Lays out this line alone. The lines below and the scroll range follow at the list's next
    // Realign.
    Realign();
    return p;
}

TFrameControl* TOptionsLine::GetEditor(int32_t index) const
{
    TOptionsProp* p = GetProp(index);
    return p ? p->Editor : nullptr;
}

// The left edge of column c, no further right than clientWidth. Past the last column, or without a
// format, column 0 starts at 0 and later ones at clientWidth, so the last prop gets the remaining
// width. With a single column at 12 and a client width of 400, prop 0 spans 12 to 400 and a second
// prop has no width.
int32_t TOptionsLine::ColumnStart(int32_t c, int32_t clientWidth)
{
    if (!List)
        return 0;
    TOptionsLineFormat* f = Format >= 0 && Format < int32_t(List->Formats.size())
                                ? List->Formats[size_t(Format)].Get()
                                : nullptr;
    if (!f || c >= f->Count())
        return c >= 1 ? clientWidth : 0;
    int32_t x = std::min(f->Positions[size_t(c)], clientWidth);
    // Keeps a column from starting beyond a later one: positions 200 and 150 put column 0 at 150.
    if (f->Clamp)
        for (int32_t k = c + 1; k < f->Count(); ++k)
            x = std::min(x, f->Positions[size_t(k)]);
    return x;
}

// Works in two passes, because centring a prop needs the height of the tallest one. The first pass
// takes the width between neighbouring column starts less the margins, lets the prop choose its
// height for that width and finds the line height; the second places the props.
void TOptionsLine::Realign()
{
    const int32_t cw = List ? List->GetClientSize().Width : 0;
    const int32_t n = PropCount();
    std::vector<int32_t> widths(static_cast<size_t>(n), 0);
    int32_t h = 0, right = 0;
    for (int32_t i = 0; i < n; ++i) {
        TOptionsProp* p = Props[size_t(i)];
        const int32_t w = std::max(0, ColumnStart(i + 1, cw) - ColumnStart(i, cw) -
                                          p->MarginLeft - p->MarginRight);
        widths[size_t(i)] = w;
        p->AdjustSize(w);
        h = std::max(h, p->MarginTop + p->MarginBottom + p->Height());
    }
    // The list puts lines at -MarginLeft on the Panel so that their background reaches the list's
    // edge. Adding the margin back here makes the columns count from the Panel's left edge.
    const int32_t left = List ? List->MarginLeft : 0;
    for (int32_t i = 0; i < n; ++i) {
        TOptionsProp* p = Props[size_t(i)];
        const int32_t x = left + ColumnStart(i, cw) + p->MarginLeft;
        const int32_t y = (h - (p->MarginTop + p->MarginBottom + p->Height())) / 2 + p->MarginTop;
        p->SetBoundsRect({x, y, x + widths[size_t(i)], y + p->Height()});
        right = std::max(right, x + widths[size_t(i)]);
    }
    int32_t lw = right;
    if (List)
        lw = List->Width() - (List->IsScrollBarShown() && List->ScrollBar
                                  ? List->ScrollBar->Width()
                                  : 0);
    SetSize(lw, h);
}

void TOptionsLine::ScrollIntoView()
{
    if (!List || !List->IsScrollBarShown())
        return;
    // The rectangle is in Panel coordinates; OnGetVisibleRect can name a different part than the
    // line's own bounds.
    const TRect r = OnGetVisibleRect ? OnGetVisibleRect(this) : GetBoundsRect();
    List->ScrollRectIntoView(r.Top, r.Bottom);
}

// --- TFrameOptionsList -----------------------------------------------------------------------

TFrameOptionsList::TFrameOptionsList(TFrameControl* owner, bool fillOwner)
    : TFormComponent(owner, fillOwner)
{
}

void TFrameOptionsList::Dispose()
{
    // Lines holds plain pointers. Emptying it first lets code that runs during the base Dispose
    // find no lines, while the formats stay until that is done.
    Lines.clear();
    TFormComponent::Dispose();
    Formats.clear();
}

void TFrameOptionsList::InitControls()
{
    LineColor = 0;
    UnfocusOnClick = true;
    // Made on the list's own frame; once Panel is set, this class's CreateChildFrame sends new
    // children into it.
    Panel = CreateFramePanel(TFrameControl::CreateChildFrame(), u"");
    Panel->SetColor(LineColor);
    Panel->GetEvents()->Add(fcMouseEvent, this);
    Panel->GetEvents()->Add(fcActiveControlChanged, this);
    // The Panel is inset by the side margins, so the list listens to its own mouse events as well.
    GetEvents()->Add(fcMouseEvent, this);
    TOptionsLineFormat* f = GetFormat(0);
    f->AddColumn(ScaleX(12));
    f->Clamp = true;
    Panel->SetBoundsRect({MarginLeft, 0, Width() - MarginRight, Height()});
}

TDrawFrame* TFrameOptionsList::CreateChildFrame()
{
    // Everything added to the list lands in the panel.
    if (Panel && Panel->Frame())
        return Panel->Frame()->InsertChild(Panel->Frame()->ChildCount());
    return TFrameControl::CreateChildFrame();
}

TFrameScrollBar* TFrameOptionsList::CreateScrollBar()
{
    // Uses the list's frame directly: through CreateChildFrame the bar would land in the Panel and
    // scroll away with the lines.
    TDrawFrame* f = Frame()->InsertChild(Frame()->ChildCount());
    TFrameScrollBar* bar = ScrollBarFactory ? ScrollBarFactory(f, 2, u"")
                                            : FrameScrollBarFactory(f, 2, u"");
    if (bar)
        bar->SetWheelEnabled(false);
    return bar;
}

// Formats are made on first request. Asking for index 3 of an empty list makes four slots and
// fills the last one; ColumnStart treats a slot that is still nil as no format. The list owns the
// result.
TOptionsLineFormat* TFrameOptionsList::GetFormat(int32_t index)
{
    if (index < 0)
        return nullptr;
    if (index >= int32_t(Formats.size()))
        Formats.resize(size_t(index) + 1);
    if (!Formats[size_t(index)])
        Formats[size_t(index)] = New<TOptionsLineFormat>();
    return Formats[size_t(index)].Get();
}

TOptionsLine* TFrameOptionsList::NewLine(int32_t index, int32_t format, TDrawFrame* frame)
{
    // An empty bottom line becomes a gap before the next line comes.
    if (!Lines.empty() && Lines.back()->PropCount() == 0)
        Lines.back()->AddProp(&CreateSpacerProp);
    // An index out of range is moved to the nearest end instead of failing.
    index = std::clamp(index, 0, LineCount());
    if (!frame) {
        TDrawFrame* pf = Panel->Frame();
        // Child frames are kept in the same order as Lines by inserting before the frame of the
        // line now at index. A frame passed in by the caller stays where it is.
        frame = index < LineCount() ? pf->InsertChildBefore(Lines[size_t(index)]->Frame())
                                    : pf->InsertChild(pf->ChildCount());
    }
    auto* line = HandToParent(new TOptionsLine(frame, this, format), u"");
    Lines.insert(Lines.begin() + index, line);
    // Index must be right before anything uses it. Lines above index keep their place, so the
    // layout starts there.
    Renumber(index);
    Realign(index);
    return line;
}

TOptionsLine* TFrameOptionsList::AddLine(int32_t format)
{
    return NewLine(LineCount(), format, nullptr);
}

TOptionsLine* TFrameOptionsList::InsertLine(int32_t index, int32_t format)
{
    return NewLine(index, format, nullptr);
}

TOptionsLine* TFrameOptionsList::AddLineOnFrame(TDrawFrame* frame, int32_t format)
{
    return NewLine(LineCount(), format, frame);
}

TOptionsLine* TFrameOptionsList::AddGroupCaption(const UnicodeString& caption, int32_t format)
{
    // Must come before AddLine, since a line copies the list's Group when it is made.
    NewGroup();
    TOptionsLine* line = AddLine(format);
    line->AddProp(&CreateGroupCaptionProp, caption);
    return line;
}

TOptionsLine* TFrameOptionsList::GetLastLine()
{
    // Makes a line of format 0 in an empty list, so callers can add props at once.
    return Lines.empty() ? AddLine(0) : Lines.back();
}

// Keeps Index equal to the position in Lines, which DeleteLines relies on to tell whether the
// active line is in its range.
void TFrameOptionsList::Renumber(int32_t from)
{
    for (int32_t i = std::max(0, from); i < LineCount(); ++i)
        Lines[size_t(i)]->Index = i;
}

// Frees the lines from..to, both included, after cutting the range to the existing lines. The
// remaining lines are renumbered but not moved; that takes a Realign.
void TFrameOptionsList::DeleteLines(int32_t from, int32_t to)
{
    from = std::max(0, from);
    to = std::min(to, LineCount() - 1);
    if (from >= LineCount() || to < from)
        return;
    // The Panel must let go of an active line before that line is freed.
    if (auto* active = dynamic_cast<TOptionsLine*>(Panel->ActiveControl());
        active && active->Index >= from && active->Index <= to)
        Panel->SetActiveControl(nullptr);
    const int32_t lastFreedGroup = Lines[size_t(to)]->Group;
    std::vector<TOptionsLine*> gone(Lines.begin() + from, Lines.begin() + to + 1);
    // The lines leave the list and lose their List pointer before they are freed, so neither side
    // can reach the other during destruction.
    Lines.erase(Lines.begin() + from, Lines.begin() + to + 1);
    for (TOptionsLine* l : gone) {
        l->List = nullptr;
        Free(l);
    }
    Renumber(from);
    // After a cut at the end, new lines continue the group of the last freed line; otherwise they
    // continue that of the last remaining one. With groups 1, 1, 2, 2, deleting either half leaves
    // Group at 2.
    Group = Lines.empty() || from >= LineCount() ? lastFreedGroup : Lines.back()->Group;
}

void TFrameOptionsList::SetLinesVisible(int32_t from, int32_t to, bool visible)
{
    from = std::max(0, from);
    to = std::min(to, LineCount() - 1);
    for (int32_t i = from; i <= to; ++i) {
        // Cancels a pending animation, which would otherwise overwrite this visibility later.
        Lines[size_t(i)]->AnimPending = false;
        Lines[size_t(i)]->SetVisible(visible);
    }
    Realign(0);
}

void TFrameOptionsList::AnimateLinesVisible(int32_t from, int32_t to, bool visible,
                                            int32_t duration)
{
    if (duration <= 0) {
        SetLinesVisible(from, to, visible);
        return;
    }
    from = std::max(0, from);
    to = std::min(to, LineCount() - 1);
    const int32_t n = to - from + 1;
    if (n <= 0)
        return;
    const int64_t now = GetTickMs64();
    for (int32_t k = 1; k <= n; ++k) {
        // Showing starts with the bottom line of the range and hiding with the top one.
        TOptionsLine* l = Lines[size_t(visible ? to - (k - 1) : from + (k - 1))];
        l->AnimStart = now;
        // Spreads the changes evenly over duration: 4 lines in 200 ms get delays of 50, 100, 150
        // and 200. n is above 0 here, so the division is valid.
        l->AnimDelay = int32_t(uint32_t(k) * uint32_t(duration) / uint32_t(n));
        l->AnimVisible = visible;
        l->AnimPending = true;
        l->QueueUpdate();
    }
}

// Stacks the lines from index from downward, sizes the Panel and decides on the scroll bar. Lines
// above from must already be in place. Returns the content height with both vertical margins:
// margins of 10 and two visible lines of 30 give 80, whatever hidden lines lie between.
int32_t TFrameOptionsList::Realign(int32_t from)
{
    if (!Panel)
        return 0;
    int32_t y = MarginTop;
    if (from >= 1) {
        from = std::min(from, LineCount());
        if (from > 0) {
            const TOptionsLine* prev = Lines[size_t(from - 1)];
            // A hidden line takes no height, so the next line starts at its top, not its bottom.
            y = prev->GetVisible() ? prev->GetBoundsRect().Bottom
                                   : prev->GetPosition().Y;
        }
    } else {
        from = 0;
    }
    for (int32_t i = from; i < LineCount(); ++i) {
        TOptionsLine* l = Lines[size_t(i)];
        l->Realign();
        l->SetPosition(-MarginLeft, y);
        if (l->GetVisible())
            y += l->Height();
    }
    const int32_t content = y + MarginBottom;
    const int32_t barW = IsScrollBarShown() && ScrollBar ? ScrollBar->Width() : 0;
    if (!IsScrollBarShown())
        Panel->SetPosition(MarginLeft, 0);
    // At least as tall as the list, so a click below the last line still hits the Panel.
    Panel->SetSize(Width() - MarginLeft - MarginRight - barW, std::max(content, Height()));
    const bool want = content > Height() && !NoScrollBar;
    // ShowScrollBar calls Realign itself with FInRealign set; without this test the two would call
    // each other again.
    if (!FInRealign) {
        if (want != IsScrollBarShown())
            ShowScrollBar(want);
        else if (want)
            UpdateScrollBar();
    }
    return content;
}

TSize TFrameOptionsList::GetClientSize()
{
    // The width is what the columns share: 400 less margins of 10 and 10 and a bar of 16 leaves
    // 364. The height comes from the whole Panel, not from the part in view.
    const int32_t barW = IsScrollBarShown() && ScrollBar ? ScrollBar->Width() : 0;
    return {Width() - MarginLeft - MarginRight - barW,
            (Panel ? Panel->Height() : Height()) - MarginTop - MarginBottom};
}

void TFrameOptionsList::SetClipped(bool clipped)
{
    Clipped = clipped;
    ApplyClip();
}

void TFrameOptionsList::ApplyClip()
{
    // Lines scrolled out of the list must not draw over the controls around it (a dialog's
    // buttons below the page): a list that scrolls always clips.
    if (Frame())
        Frame()->SetClip({0, 0, Width(), Height()}, Clipped || FScrollBarShown);
}

bool TFrameOptionsList::IsScrollBarShown() const
{
    return FScrollBarShown;
}

void TFrameOptionsList::ShowScrollBar(bool show)
{
    // The bar is made on first need and later just hidden, so its subscription is added once. If
    // the factory gives none, the list goes on without a bar.
    if (show && !ScrollBar) {
        ScrollBar = CreateScrollBar();
        if (!ScrollBar)
            return;
        ScrollBar->GetEvents()->Add(fcChange, this);
    }
    FScrollBarShown = show && ScrollBar;
    ApplyClip();
    if (ScrollBar)
        ScrollBar->SetVisible(FScrollBarShown);
    if (!FScrollBarShown && Panel)
        Panel->SetPosition(MarginLeft, 0);
    // The lines leave room for the bar: a bar made just now gets its width first.
    UpdateScrollBar();
    // The visible width has changed, so the lines are laid out anew. The flag makes Realign skip
    // its scroll bar step, hence the update after it.
    FInRealign = true;
    Realign(0);
    FInRealign = false;
    UpdateScrollBar();
}

int32_t TFrameOptionsList::ScrollRange() const
{
    return Panel ? std::max(0, Panel->Height() - Height()) : 0;
}

// The offset is the Panel's top with the sign turned: a Panel 500 high in a list of 200 has range
// 300, and sits at y -300 when scrolled to the end.
int32_t TFrameOptionsList::ScrollOffset() const
{
    return Panel ? -Panel->GetPosition().Y : 0;
}

void TFrameOptionsList::MovePanel(int32_t y)
{
    Panel->SetPosition(MarginLeft, y);
}

void TFrameOptionsList::UpdateScrollBar()
{
    if (!ScrollBar)
        return;
    ScrollBar->SetSize(0, Height());
    // The qualified name selects the move of the control itself, whatever SetPosition the bar's
    // class may declare.
    ScrollBar->TFrameControl::SetPosition(Width() - ScrollBar->Width(), 0);
    // Returning here also guarantees a range above 0 for the divisions below.
    if (!FScrollBarShown || Panel->Height() <= Height())
        return;
    const int32_t range = ScrollRange();
    int32_t offset = ScrollOffset();
    // Content that shrank can leave the Panel scrolled too far; it is pulled back to the end.
    if (offset > range) {
        MovePanel(-range);
        offset = range;
    }
    // Position and steps are fractions of the range, the page a fraction of the Panel. With Panel
    // 500, list 200 and offset 75 the position is 0.25, the page 0.4 and the large step about
    // 0.67.
    ScrollBar->SetParams(float(offset) / float(range), float(Height()) / float(Panel->Height()),
                         true);
    ScrollBar->SetSmallStep(float(ScaleY(kOptionsWheelStep)) / float(range));
    ScrollBar->SetLargeStep(float(Height()) / float(range));
}

// Takes Panel coordinates and moves no further than needed. In a list 200 high with the Panel at
// -50, a rectangle from 240 to 270 ends at 220, so the Panel goes to 200 - 270 = -70. A rectangle
// already in view changes nothing.
void TFrameOptionsList::ScrollRectIntoView(int32_t top, int32_t bottom)
{
    if (top >= bottom || !Panel)
        return;
    const int32_t py = Panel->GetPosition().Y;
    if (py + top < 0)
        MovePanel(-top);
    else if (py + bottom > Height())
        MovePanel(Height() - bottom);
    else
        return;
    UpdateScrollBar();
}

void TFrameOptionsList::ScrollControlIntoView(TFrameControl* control)
{
    if (!control || !Panel)
        return;
    int32_t y = 0;
    TFrameControl* c = control;
    // Sums the offsets up to the Panel. For a control outside it the walk ends at nil and nothing
    // scrolls.
    for (; c && c != Panel; c = c->Parent())
        y += c->GetPosition().Y;
    if (c == Panel)
        ScrollRectIntoView(y, y + control->Height());
}

TFrameControl* TFrameOptionsList::FindControl(const UnicodeString& name)
{
    return TFrameControl::FindControl(name, false);
}

// Answers true when the walk reached the end, false when fn stopped it or is empty. Sizes are read
// again at each step, so fn may append lines or props, but it must not free the line being
// visited.
bool TFrameOptionsList::ForEachProp(const std::function<void(TOptionsProp*, bool&)>& fn,
                                    bool valueEditorsOnly)
{
    if (!fn)
        return false;
    bool stop = false;
    for (size_t i = 0; i < Lines.size(); ++i) {
        TOptionsLine* l = Lines[i];
        for (size_t k = 0; k < l->Props.size(); ++k) {
            TOptionsProp* p = l->Props[k];
            if (valueEditorsOnly && !p->IsValueEditor())
                continue;
            fn(p, stop);
            if (stop)
                return false;
        }
    }
    return true;
}

bool TFrameOptionsList::ForEachValueRow(const TOptionsRowVisit& visit)
{
    return ForEachProp([&visit](TOptionsProp* p, bool& stop) { visit(*p, stop); }, true);
}

void TFrameOptionsList::UncheckRadioGroup(int32_t group, TOptionsProp* except)
{
    // Goes through the whole list, so a radio group may span several lines; the group is compared
    // per prop.
    for (TOptionsLine* l : Lines)
        for (TOptionsProp* p : l->Props)
            if (p != except && p->Group == group)
                if (auto* r = dynamic_cast<TFrameRadioButton*>(p->Editor))
                    r->SetChecked(false);
}

void TFrameOptionsList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    if (!Panel)
        return;
    if (code == fcMouseEvent && (sender == Panel || sender == this) && param) {
        auto& m = *static_cast<TMouseEx*>(param);
        if (m.Kind == fkDown && m.Button == fbLeft && UnfocusOnClick) {
            // A click that reaches the Panel or the list itself takes the focus away from the row
            // being edited.
            Panel->SetActiveControl(nullptr);
            Panel->SetFocus();
        } else if (m.Kind == fkWheel) {
            const int32_t range = ScrollRange();
            if (!IsScrollBarShown() || range <= 0)
                return;
            int32_t step = 0;
            if (m.WheelData.Flag != 0) {
                TControlStyles* s = GetStyles();
                // A positive wheel delta scrolls up, hence the minus sign. Flagged data gives a
                // distance that is scaled directly; otherwise a delta of 1 at scale 1 moves the
                // offset from 75 to 43.
                step = -int32_t(std::lround(m.WheelData.TakeDeltaY(this) *
                                            (s ? s->ScaleY : 1.0)));
            } else {
                step = -m.WheelData.GetDelta() * ScaleY(kOptionsWheelStep);
            }
            const int32_t offset = std::clamp(ScrollOffset() + step, 0, range);
            MovePanel(-offset);
            UpdateScrollBar();
            if (Frame())
                Frame()->RefreshMouse();
        }
    } else if (code == fcActiveControlChanged && sender == Panel) {
        if (auto* l = dynamic_cast<TOptionsLine*>(Panel->ActiveControl()))
            l->ScrollIntoView();
    } else if (code == fcChange && sender == ScrollBar && IsScrollBarShown()) {
        // With range 300, a bar position of 0.25 gives offset 75. The bar is the source here, so
        // it is not updated in return.
        const int32_t offset = int32_t(std::lround(ScrollRange() * ScrollBar->Position()));
        MovePanel(-offset);
    }
}

void TFrameOptionsList::Resize()
{
    // The bar is fitted to the new size before Realign takes its width off the lines. The clip
    // rectangle depends on the size too and is renewed after that.
    if (ScrollBar)
        UpdateScrollBar();
    Realign(0);
    ApplyClip();
    TFormComponent::Resize();
}

void TFrameOptionsList::FocusChanged(bool focused)
{
    TFormComponent::FocusChanged(focused);
    if (focused && Panel)
        if (auto* l = dynamic_cast<TOptionsLine*>(Panel->ActiveControl()))
            l->ScrollIntoView();
}

TFrameOptionsList* CreateOptionsList(TFrameControl* owner)
{
    auto* l = new TFrameOptionsList(owner, true);
    Free(l);  // the owner's tree holds it
    l->Start(true, false);
    // Realign does nothing without a Panel, so it comes last.
    l->Realign(0);
    return l;
}

// --- row factories ---------------------------------------------------------------------------

TOptionsProp* CreateGroupCaptionProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsProp(frame), u"");
    TFrameCaption* c = CreateFrameCaption(p->CreateChildFrame(), u"");
    if (TControlStyles* s = p->GetStyles()) {
        // The default font, its text blended halfway toward the background.
        TFontParams f = s->DefFont;
        f.Colors.Color = BlendColor3(f.Colors.Color, Color32ToColor3(s->DlgFone), 128);
        c->SetFont(f, 0);
    }
    // Replaces the margins from the constructor to set the caption apart from the lines around it.
    p->MarginTop = p->MarginBottom = p->ScaleY(13);
    TFramePanel* sep = CreateFramePanel(p->CreateChildFrame(), u"");
    sep->SetColor(DialogMetrics.LineColor);
    // Layout reads this height and computes the width itself, so 0 will do here. It runs inside
    // SetEditor below, which is why Separator is assigned first.
    sep->SetSize(0, 1);
    p->Separator = sep;
    // The caption serves as both editor and caption control, so the setup text passed to AddProp
    // becomes its text.
    p->SetEditor(c, c);
    return p;
}

TOptionsProp* CreateSpacerProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsProp(frame), u"");
    // With no editor this height is what GetHeightForWidth answers, so the gap survives each
    // layout.
    p->SetSize(0, kSpacerHeight);
    return p;
}

TOptionsProp* CreateCaptionProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsProp(frame), u"");
    TFrameCaption* c = CreateFrameCaption(p->CreateChildFrame(), u"");
    THyperlinkHelper* h = HyperlinkHelperOf(c);
    h->SetInactive(true);
    if (TControlStyles* s = p->GetStyles()) {
        h->SetNormalFont(s->TxtFont);
        c->SetFont(s->TxtFont, 0);
    }
    p->SetEditor(c, c);
    return p;
}

}  // namespace kov
