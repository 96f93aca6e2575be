// qxFrameOptionsPanel2 - option items in lines of equal columns.
#include "qxFrameOptionsPanel2.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControlValues.h"
#include "qxStyledControls.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace {

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double x) { return int32_t(std::nearbyint(x)); }

bool SameRange(const TRange& a, const TRange& b)
{
    return a.Start == b.Start && a.Length == b.Length;
}

// Controls made for the panel take no wheel: it goes to the scrolling control around it.
class TPanelNoWheel {
public:
    // A counter instead of a flag lets these scopes nest, and the destructor restores it even when
    // making a control throws.
    TPanelNoWheel() { --GWheelEnabled; }
    ~TPanelNoWheel() { ++GWheelEnabled; }
};

}  // namespace

// --- line formats ------------------------------------------------------------------------------

TOptionLineFormat::TOptionLineFormat(int32_t count, int32_t gap) : Count(count), Gap(gap)
{
    // SetBounds divides by the count and writes the last column, so zero columns cannot be
    // allowed.
    KOV_ASSERT_MSG(count >= 1, "TOptionLineFormat: fewer than 1 column");
    Columns.assign(size_t(count), TRange{});
}

// Splits the range into columns with a gap between neighbours; false when nothing had to be
// computed. Each edge comes from the running total, so division remainders are spread and the last
// column ends exactly at the range's end. Start 10, width 201, gap 4 and 3 columns give starts 10,
// 78 and 146 with lengths 64, 64 and 65.
bool TOptionLineFormat::SetBounds(const TRange& range)
{
    // An empty last column means the columns were not computed yet, so even an unchanged range
    // goes through.
    if (SameRange(range, Bounds) && !Columns.empty() && Columns.back().Length != 0)
        return false;
    Bounds = range;
    // 64-bit values keep the product of width and column number from overflowing.
    const int64_t f = range.Start, w = range.Length, g = Gap, n = Count;
    int64_t start = f;
    for (int64_t i = 1; i <= n; ++i) {
        const int64_t e = f + (w + g) * i / n;
        Columns[size_t(i - 1)] = {int32_t(start), int32_t(e - g - start)};
        start = e;
    }
    return true;
}

TRange TOptionLineFormat::GetColumn(int32_t index) const
{
    KOV_ASSERT_MSG(index >= 0 && index < Count, "TOptionLineFormat: column out of range");
    return Columns[size_t(index)];
}

// --- items -------------------------------------------------------------------------------------

TPanelOptionItem::TPanelOptionItem(TDrawFrame* frame) : TFramePanel(frame)
{
    SetColor(0);
    SetWheelEnabled(false);
}

// An item is in one of three states: placed (Owner set, Index into Items), spare (only Home set,
// Index into Spare) or detached because the panel went first. It leaves the vector it stands in,
// and the items left there are renumbered.
void TPanelOptionItem::Dispose()
{
    if (TFrameOptionsPanel* o = Owner) {
        KOV_ASSERT_MSG(Index >= 0 && Index < int32_t(o->Items.size()) &&
                           o->Items[size_t(Index)] == this,
                       "TFrameOptionsPanel: an item list without the item at its index");
        o->Items.erase(o->Items.begin() + Index);
        for (size_t i = size_t(Index); i < o->Items.size(); ++i)
            o->Items[i]->Index = int32_t(i);
        Owner = nullptr;
    } else if (Home) {
        auto& spare = Home->Spare;
        spare.erase(std::remove(spare.begin(), spare.end(), this), spare.end());
        for (size_t i = 0; i < spare.size(); ++i)
            spare[i]->Index = int32_t(i);
    }
    Home = nullptr;
    if (Value) {
        // The control is a child of the item and goes with it.
        Value->Control = nullptr;
        // The handler captures this item, so it must be gone before the item is, in case someone
        // else still holds the value.
        Value->OnChange = nullptr;
        Value = {};
    }
    TFramePanel::Dispose();
}

void TPanelOptionItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Value)
        Value->ControlChanged(sender, code, param);
    TFramePanel::HandleEvent(sender, code, param);
}

// Makes the caption on first use and hands it to the value, if there is one.
TFrameCaption* TPanelOptionItem::GetCaption()
{
    if (!Caption) {
        TPanelNoWheel noWheel;
        Caption = CreateFrameCaption(CreateChildFrame(), u"");
        if (Value)
            Value->SetCaptionControl(Caption);
        LayoutParts();
    }
    return Caption;
}

UnicodeString TPanelOptionItem::GetCaptionText()
{
    return Caption ? Caption->GetText() : UnicodeString();
}

void TPanelOptionItem::SetCaption(const UnicodeString& text)
{
    // The comparison is with the untranslated text, so repeating a caption costs nothing. It also
    // means that a caption set before the item has an owner stays untranslated when the same text
    // is set again; add the item first.
    if (text == CaptionText)
        return;
    CaptionText = text;
    const bool translate = !text.empty() && text != u" " && Owner;
    GetCaption()->SetText(translate ? Owner->TranslateCaption(text) : text);
}

void TPanelOptionItem::SetControlValue(TControlValue* value)
{
    if (value == Value.Get())
        return;
    if (Value) {
        // A caption that belongs to the old value is only forgotten here, not freed.
        if (Value->GetCaptionControl() == Caption && Caption)
            Caption = nullptr;
        Value->OnChange = nullptr;
        Value = {};
    }
    // The item takes its own reference, so a caller that made the value still has to release its
    // own.
    Value = TRef<TControlValue>::Share(value);
    if (!value)
        return;
    if (TFrameControl* own = value->GetCaptionControl()) {
        // The value's own caption control replaces the item's; without the comparison the caption
        // about to be used could be freed.
        if (Caption && Caption != own)
            Free(Caption);
        Caption = dynamic_cast<TFrameCaption*>(own);
    }
    // Listeners of the item hear each change, while the panel's ValueChanged is held back during
    // an update, so that filling in values does not look like editing.
    value->OnChange = [this](TControlValue*, const UnicodeString& v) {
        FireEvent(fcChange, nullptr);
        if (Owner && !Owner->IsUpdating())
            Owner->ValueChanged(this, v);
    };
    value->SetCaptionControl(Caption);
    LayoutParts();
}

// Collects the controls to lay out, the caption before the value's control. A caption that the
// value names as its caption control is not counted, so LayoutParts leaves its bounds alone.
int32_t TPanelOptionItem::PartCount(TFrameControl* parts[2])
{
    int32_t n = 0;
    const bool ownCaption = Value && Caption && Value->GetCaptionControl() == Caption;
    if (Caption && !ownCaption)
        parts[n++] = Caption;
    if (Value && Value->Control)
        parts[n++] = Value->Control;
    return n;
}

// A single part takes the width after the indent. Of two, the caption runs to the caption width
// and the control starts one column gap later: width 400, fraction 0.5, indent 10 and gap 4 give
// {10, 190} and {204, 196}. Lengths can be negative in a narrow item; the callers clamp them.
TRange TPanelOptionItem::PartBounds(int32_t part, int32_t count, int32_t width)
{
    KOV_ASSERT_MSG(count == 1 || count == 2, "TPanelOptionItem: a part count other than 1 or 2");
    if (count == 1)
        return {Indent, width - Indent};
    // The stored caption width holds only for the present width; when another width is being
    // measured it is worked out from the fraction.
    const int32_t d =
        width == Width() ? CaptionWidth : RoundHalfEven(double(width) * CaptionFraction);
    if (part == 0)
        return {Indent, d - Indent};
    TOptionLineFormat* f = Owner ? Owner->FormatOf(this) : nullptr;
    const int32_t start = d + (f ? f->Gap : 0);
    return {start, width - start};
}

void TPanelOptionItem::LayoutParts()
{
    TFrameControl* parts[2] = {};
    const int32_t n = PartCount(parts);
    for (int32_t i = 0; i < n; ++i) {
        const TRange b = PartBounds(i, n, Width());
        const int32_t w = std::max(0, b.Length);
        // A part is at least 1 pixel high unless the item itself is lower, and is centred: 16
        // pixels in an item of 24 run from 4 to 20.
        const int32_t h = std::min(Height(), std::max(1, parts[i]->GetHeightForWidth(w)));
        parts[i]->SetBoundsRect({b.Start, (Height() - h) / 2, b.Start + w, (Height() - h) / 2 + h});
    }
    NeedsPartLayout = false;
}

void TPanelOptionItem::Resize()
{
    // Must precede LayoutParts, which reads the stored caption width through PartBounds.
    CaptionWidth = RoundHalfEven(double(Width()) * CaptionFraction);
    LayoutParts();
    TFramePanel::Resize();
}

// The tallest part decides, with MinHeight as the floor; nothing is moved, so the width may be a
// trial one.
int32_t TPanelOptionItem::GetHeightForWidth(int32_t w)
{
    int32_t h = MinHeight;
    TFrameControl* parts[2] = {};
    const int32_t n = PartCount(parts);
    for (int32_t i = 0; i < n; ++i)
        h = std::max(h, parts[i]->GetHeightForWidth(std::max(0, PartBounds(i, n, w).Length)));
    return h;
}

// The rule from behind the caption text to the right edge, centred vertically, or an empty
// rectangle when the item has none. At scale 1.5 it starts 6 pixels after the text and is 2 thick,
// so in a height of 20 it covers rows 9 and 10.
TRect TPanelOptionItem::HeaderRect()
{
    if (!HeaderLine)
        return {};
    const double scale = ControlStylesOf(this)->ScaleX;
    const int32_t x = GetCaptionText().empty() || !Caption
                          ? 0
                          : Caption->GetPreferredWidth() + int32_t(std::lround(4 * scale));
    const int32_t h = std::max(1, int32_t(std::lround(scale)));
    const int32_t y = (Height() - h) / 2;
    return {x, y, std::max(x, Width()), y + h};
}

void TPanelOptionItem::GetClientRect(TRect& r)
{
    TFramePanel::GetClientRect(r);
    const TRect h = HeaderRect();
    if (h.Right > h.Left)
        r = {std::min(r.Left, h.Left), std::min(r.Top, h.Top), std::max(r.Right, h.Right),
             std::max(r.Bottom, h.Bottom)};
}

void TPanelOptionItem::Paint(TDrawSurfaceEx* surface)
{
    TFramePanel::Paint(surface);
    const TRect r = HeaderRect();
    if (r.Right <= r.Left)
        return;
    const TColor32 c = ControlStylesOf(this)->HiLight3D;
    // The rule is drawn as four one-pixel edges; at a thickness of 1 the top and bottom edges fall
    // on the same row.
    surface->FillRect({r.Left, r.Top, r.Right, r.Top + 1}, c);
    surface->FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
    surface->FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, c);
    surface->FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, c);
}

// --- panel -------------------------------------------------------------------------------------

TFrameOptionsPanel::TFrameOptionsPanel(TDrawFrame* frame) : TFramePanel(frame)
{
    SetColor(0);
    SetWheelEnabled(false);
    // The content range is derived from the margins, so they have to be set before it is computed.
    Margins = {ScaleX(10), 0, ScaleX(10), 0};
    LineGap = ScaleY(8);
    UpdateContentRange();
}

void TFrameOptionsPanel::Dispose()
{
    // Items are cut loose first, so that an item disposed later does not look for itself in
    // vectors that are already cleared.
    for (TPanelOptionItem* it : Items) {
        it->Owner = nullptr;
        it->Home = nullptr;
    }
    for (TPanelOptionItem* it : Spare)
        it->Home = nullptr;
    Items.clear();
    Spare.clear();
    Formats.clear();
    TFramePanel::Dispose();
}

TPanelOptionItem* TFrameOptionsPanel::CreateItem(TDrawFrame* frame, int32_t kind)
{
    // An unknown kind gives nil, which AddItem passes on as false without storing anything.
    if (kind < oikCaption || kind > oikDivider)
        return nullptr;
    auto* item = HandToParent(new TPanelOptionItem(frame), u"");
    switch (kind) {
    case oikCaption:
        item->GetCaption();
        break;
    case oikCheckBox: {
        auto* v = new TCheckBoxValue(item);
        // A check box is kept as an integer and counts as unchecked when the store has nothing for
        // it.
        v->SetKind(cvkInteger);
        v->DefaultText = u"0";
        item->MinHeight = item->ScaleY(16);
        item->SetControlValue(v);
        // The item holds its own reference by now, so the local one is given up; the other kinds
        // do the same.
        Free(v);
        break;
    }
    case oikEdit: {
        auto* v = new TEditValue(item);
        item->SetControlValue(v);
        Free(v);
        item->GetCaption();
        break;
    }
    case oikButton: {
        auto* v = new TBtnValue(item);
        item->SetControlValue(v);
        Free(v);
        item->GetCaption();
        break;
    }
    case oikDivider: {
        TFramePanel* line = CreateFramePanel(item->CreateChildFrame(), u"");
        line->SetColor(0xFFFFFFFFu);
        line->SetSize(line->Width(), 1);
        // The line serves as the control of a plain value, so the part layout stretches it across
        // the item like any single part.
        auto* v = new TControlValue(line, nullptr);
        item->SetControlValue(v);
        Free(v);
        break;
    }
    default:
        break;
    }
    return item;
}

void TFrameOptionsPanel::BeginUpdate()
{
    KOV_ASSERT_MSG(UpdateCount >= 0, "TFrameOptionsPanel: negative update count");
    ++UpdateCount;
}

void TFrameOptionsPanel::EndUpdate()
{
    KOV_ASSERT_MSG(UpdateCount > 0, "TFrameOptionsPanel: negative update count");
    if (--UpdateCount > 0)
        return;
    // Spare items are hidden only when the outermost update ends; those taken back in the meantime
    // have left Spare and stay visible.
    for (TPanelOptionItem* it : Spare)
        it->SetVisible(false);
    RequestLayout();
}

// Outside an update the items are freed. Inside one they become spares that keep their controls,
// and AddItem can place them again.
void TFrameOptionsPanel::Clear()
{
    if (UpdateCount == 0) {
        // Each freed item erases itself from Items, so the loop walks a copy.
        std::vector<TPanelOptionItem*> all(Items.begin(), Items.end());
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            Free(*it);
        Items.clear();
    } else {
        // From here on Index is the place in Spare, which AddItem checks before taking the item
        // back.
        for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
            (*it)->Owner = nullptr;
            (*it)->Index = int32_t(Spare.size());
            Spare.push_back(*it);
        }
        Items.clear();
    }
    Lines.clear();
}

// Places the item at the end, on a new line or on the last one. A line is a start and a length in
// Items: two items on lines of their own and a third joined to the second give {0, 1} and {1, 2}.
void TFrameOptionsPanel::Attach(TPanelOptionItem* item, bool newLine)
{
    item->Owner = this;
    item->Home = this;
    item->Index = int32_t(Items.size());
    Items.push_back(item);
    if (newLine || Lines.empty()) {
        Lines.push_back({item->Index, 1});
    } else {
        ++Lines.back().Length;
    }
    item->Line = int32_t(Lines.size()) - 1;
    // An item that comes back with its old size may get no Resize, so Relayout is told to lay out
    // its parts regardless.
    item->NeedsPartLayout = true;
    RequestLayout();
}

// The caller's variable keeps the item across rebuilds. When nil, an item is made and stored
// there; a spare one is placed again; one already placed is left alone. True only when the item
// was made now, which tells the caller to do its one-time setup.
bool TFrameOptionsPanel::AddItem(TPanelOptionItem*& variable, int32_t kind,
                                 const UnicodeString& name)
{
    KOV_ASSERT_MSG(UpdateCount > 0, "Need BeginUpdate");
    const bool newLine = !FJoinLastLine;
    if (!variable) {
        TPanelOptionItem* item = nullptr;
        {
            TPanelNoWheel noWheel;
            item = CreateItem(CreateChildFrame(), kind);
        }
        if (!item)
            return false;
        item->SetName(name);
        item->Kind = kind;
        // Fraction and indent are copied only when the item is made; a reused item keeps what it
        // has.
        item->CaptionFraction = CaptionFraction;
        item->Indent = Indent;
        item->NeedsPartLayout = true;
        variable = item;
        Attach(item, newLine);
        return true;
    }
    TPanelOptionItem* item = variable;
    if (item->Owner)
        return false;
    KOV_ASSERT_MSG(item->Index >= 0 && item->Index < int32_t(Spare.size()) &&
                       Spare[size_t(item->Index)] == item,
                   "TFrameOptionsPanel: a spare item not at its own index");
    Spare.erase(Spare.begin() + item->Index);
    for (size_t i = 0; i < Spare.size(); ++i)
        Spare[i]->Index = int32_t(i);
    Attach(item, newLine);
    return false;
}

bool TFrameOptionsPanel::AddItemToLastLine(TPanelOptionItem*& variable, int32_t kind,
                                           const UnicodeString& name)
{
    // Lets the method be called outside an update too, since AddItem insists on one.
    BeginUpdate();
    // With no items there is no line to join, so the item starts the first one.
    FJoinLastLine = !Items.empty();
    bool made = false;
    try {
        made = AddItem(variable, kind, name);
    } catch (...) {
        // Left set, the flag would make the next plain AddItem join this line as well.
        FJoinLastLine = false;
        EndUpdate();
        throw;
    }
    FJoinLastLine = false;
    EndUpdate();
    return made;
}

void TFrameOptionsPanel::SetMargins(const TRect& margins)
{
    if (margins.Left == Margins.Left && margins.Top == Margins.Top &&
        margins.Right == Margins.Right && margins.Bottom == Margins.Bottom)
        return;
    Margins = margins;
    UpdateContentRange();
    RequestLayout();
}

void TFrameOptionsPanel::UpdateContentRange()
{
    // The last pixel is inclusive, hence the 1 added back: width 300 with margins of 10 gives
    // start 10 and length 280.
    const int32_t first = Margins.Left, last = Width() - Margins.Right - 1;
    const TRange r{first, last - first + 1};
    if (SameRange(r, ContentRange))
        return;
    ContentRange = r;
    for (auto& f : Formats)
        if (f)
            f->SetBounds(ContentRange);
}

// One format per column count, made on first use and kept at index count - 1, so lines with
// equally many items have aligned columns.
TOptionLineFormat* TFrameOptionsPanel::SharedFormat(int32_t columns)
{
    columns = std::max(columns, 1);
    if (int32_t(Formats.size()) < columns)
        Formats.resize(size_t(columns));
    TRef<TOptionLineFormat>& f = Formats[size_t(columns - 1)];
    if (!f) {
        f = TRef<TOptionLineFormat>::Adopt(new TOptionLineFormat(columns, ScaleX(4)));
        f->SetBounds(ContentRange);
    }
    return f.Get();
}

TOptionLineFormat* TFrameOptionsPanel::FormatOf(TPanelOptionItem* item)
{
    // An item's own format is not among those UpdateContentRange refreshes, so it gets the current
    // range here.
    if (item->LineFormat) {
        item->LineFormat->SetBounds(ContentRange);
        return item->LineFormat.Get();
    }
    const int32_t count = item->Line >= 0 && item->Line < int32_t(Lines.size())
                              ? Lines[size_t(item->Line)].Length
                              : 1;
    return SharedFormat(count);
}

void TFrameOptionsPanel::RequestLayout()
{
    LayoutPending = true;
    if (UpdateCount == 0)
        Relayout();
}

int32_t TFrameOptionsPanel::LineHeightFor(const TRange& line)
{
    int32_t h = 0;
    for (int32_t k = 0; k < line.Length; ++k) {
        TPanelOptionItem* it = Items[size_t(line.Start + k)];
        const TRange col = FormatOf(it)->GetColumn(k);
        h = std::max(h, it->GetHeightForWidth(col.Length));
    }
    return h;
}

void TFrameOptionsPanel::Relayout()
{
    // Nothing to do unless a layout was requested or the range differs from the one last laid out.
    if (!LayoutPending && SameRange(ContentRange, LaidOutRange))
        return;
    if (UpdateCount > 0) {
        LayoutPending = true;
        return;
    }
    const int32_t before = ContentHeight;
    LaidOutRange = ContentRange;
    LayoutPending = false;
    ContentHeight = 0;
    int32_t y = Margins.Top, previous = 0;
    for (const TRange& line : Lines) {
        // A gap follows only a line that has height: lines of 20, 0 and 16 with a gap of 8 make
        // 44, so an empty line adds no second gap.
        if (previous > 0) {
            ContentHeight += LineGap;
            y += LineGap;
        }
        int32_t lh = 0;
        for (int32_t k = 0; k < line.Length; ++k) {
            TPanelOptionItem* it = Items[size_t(line.Start + k)];
            const TRange col = FormatOf(it)->GetColumn(k);
            const int32_t h = it->GetHeightForWidth(col.Length);
            it->SetSize(col.Length, h);
            if (it->NeedsPartLayout)
                it->LayoutParts();
            lh = std::max(lh, h);
            // Centred against the tallest item so far, which is final only for the last item of
            // the line.
            it->SetPosition(col.Start, y + (lh - h) / 2);
            if (!it->GetVisible())
                it->SetVisible(true);
        }
        // The earlier items are centred again now that the line height is known: with heights 16
        // and 24 the first moves from y to y + 4.
        for (int32_t k = 0; k + 1 < line.Length; ++k) {
            TPanelOptionItem* it = Items[size_t(line.Start + k)];
            it->SetPosition(it->GetPosition().X, y + (lh - it->Height()) / 2);
        }
        ContentHeight += lh;
        y += lh;
        previous = lh;
    }
    // The margins count only when there is content, so a panel without any asks for no height.
    if (ContentHeight > 0)
        ContentHeight += Margins.Top + Margins.Bottom;
    if (ContentHeight != before)
        ContentHeightChanged();
}

void TFrameOptionsPanel::Resize()
{
    UpdateContentRange();
    // Before the panel is wider than its margins there is no room for columns, so the layout
    // waits.
    if (ContentRange.Length > 0)
        Relayout();
    TFramePanel::Resize();
}

int32_t TFrameOptionsPanel::GetHeightForWidth(int32_t w)
{
    // The laid out height answers for the present width; during an update it may be out of date,
    // so the lines are measured with the same gap and margin rules as in Relayout.
    if (UpdateCount == 0 && w == Width())
        return ContentHeight;
    int32_t h = 0, previous = 0;
    for (const TRange& line : Lines) {
        const int32_t lh = LineHeightFor(line);
        if (previous > 0)
            h += LineGap;
        h += lh;
        previous = lh;
    }
    return h > 0 ? h + Margins.Top + Margins.Bottom : 0;
}

TFrameOptionsPanel* CreateOptionsPanel(TDrawFrame* frame)
{
    return HandToParent(new TFrameOptionsPanel(frame), u"");
}

}  // namespace kov
