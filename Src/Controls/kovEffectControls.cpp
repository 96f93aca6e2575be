// kovEffectControls - button table and check list.
#include "kovEffectControls.h"
#include "qxControlPictures.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qxCaseFolding.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Implements a grid of buttons and a stacked list of check boxes and radio buttons, and looks up
// their pictures. The table stores its buttons row by row in one list, so the grid, the layout,
// the icons and the all button share the index row * Columns + column. A click arrives in
// HandleEvent and passes to ClickButton, which settles the down states of the table and then
// reports one Change. The check list stacks its items in the order they were added and passes on
// their changes as its own, except those made through SetChecked.
constexpr int32_t kTableGap = 10;
constexpr int32_t kCheckListGap = 10;
// The scaled part of an icon cell: trunc(10 x 1.5).
constexpr int32_t kIconCellScaled = 15;
const char16_t* const kCellImageName = u"FrameImage";
constexpr int32_t kMaxTableCells = 4096;

double StylesScale(TFrameControl* c)
{
    const TControlStyles* s = c->GetStyles();
    return s ? s->ScaleX : 1.0;
}

}  // namespace

// --- button table ----------------------------------------------------------------------------

TFrameButtonTable::TFrameButtonTable(TDrawFrame* frame) : TFrameControl(frame)
{
    Gap = kTableGap;
    // Already in device pixels: CellPixels scales CellScaled but adds this part as it is.
    CellFixed = {ScaleX(32), ScaleY(32)};
}

void TFrameButtonTable::Dispose()
{
    Atlases.clear();
    // Emptied before the base class disposes the children, so an fcDestroy sent meanwhile finds no
    // index here and goes on to the base handler.
    Buttons.clear();
    TFrameControl::Dispose();
}

double TFrameButtonTable::ScaleFactor()
{
    return StylesScale(this);
}

TFrameButton* TFrameButtonTable::NewButton()
{
    TFrameButton* b = FrameButtonFactory(CreateChildFrame(), u"");
    b->GetEvents()->Add(fcClick, this);
    b->GetEvents()->Add(fcDestroy, this);
    b->SetTabStop(false);
    b->SetAutoWidth(0);
    b->SetAutoHeight(0);
    if (TFrameCaption* c = b->GetCaption())
        c->SetText(u"");
    return b;
}

void TFrameButtonTable::SetGrid(int32_t columns, int32_t rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    // Multiplied in 64 bits, as two large int32_t counts would overflow. 100 x 50 is 5000 cells,
    // above 4096, and leaves an empty table rather than a cut one.
    if (int64_t(columns) * rows > kMaxTableCells)
        columns = rows = 0;  // no table of that size is ever meant
    if (columns == Columns && rows == Rows)
        return;
    const size_t count = size_t(columns) * size_t(rows);
    // Surplus buttons go from the end and the rest keep their index, not their cell: with 4
    // columns index 4 is the first of row 1, with 3 columns the second.
    while (Buttons.size() > count) {
        TFrameButton* b = Buttons.back();
        Buttons.pop_back();
        if (b) {
            // Unsubscribed first, so that freeing the button sends no fcDestroy back here.
            b->GetEvents()->RemoveHandler(this);
            Free(b);
        }
    }
    if (AllButtonIndex >= int32_t(count))
        AllButtonIndex = -1;
    Columns = columns;
    Rows = rows;
    while (Buttons.size() < count)
        Buttons.push_back(NewButton());
    for (TFrameButton*& b : Buttons)
        if (!b)
            b = NewButton();
    Layout();
}

TFrameButton* TFrameButtonTable::GetButton(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= Columns || row >= Rows)
        return nullptr;
    return Buttons[size_t(row * Columns + column)];
}

int32_t TFrameButtonTable::IndexOf(const TFrameButton* button) const
{
    for (size_t i = 0; i < Buttons.size(); ++i)
        if (Buttons[i] == button)
            return int32_t(i);
    return -1;
}

TPoint TFrameButtonTable::CellOf(int32_t index) const
{
    if (Columns < 1)
        return {0, 0};
    return {index % Columns, index / Columns};
}

bool TFrameButtonTable::IsAllButton(int32_t column, int32_t row) const
{
    return AllButtonIndex >= 0 && GetButton(column, row) &&
           row * Columns + column == AllButtonIndex;
}

void TFrameButtonTable::SetCellSize(TSize fixed, TSize scaled)
{
    CellFixed = fixed;
    CellScaled = scaled;
    Layout();
}

void TFrameButtonTable::SetGap(int32_t gap)
{
    if (gap == Gap)
        return;
    Gap = gap;
    Layout();
}

// A cell outside the grid means no all button. The former one is enabled again, while the new one
// loses its picture and is enabled only in multi-select mode.
void TFrameButtonTable::SetAllButton(int32_t column, int32_t row)
{
    const int32_t index = GetButton(column, row) ? row * Columns + column : -1;
    if (index == AllButtonIndex)
        return;
    if (AllButtonIndex >= 0 && AllButtonIndex < int32_t(Buttons.size()))
        Buttons[size_t(AllButtonIndex)]->SetEnabled(true);
    AllButtonIndex = index;
    if (index >= 0) {
        Buttons[size_t(index)]->SetEnabled(MultiSelect);
        SetCellImage(column, row, nullptr);
    }
}

void TFrameButtonTable::SetMultiSelect(bool flag)
{
    MultiSelect = flag;
    if (AllButtonIndex >= 0 && AllButtonIndex < int32_t(Buttons.size()))
        Buttons[size_t(AllButtonIndex)]->SetEnabled(flag);
}

void TFrameButtonTable::SetCellImage(int32_t column, int32_t row, TImage* picture)
{
    TFrameButton* b = GetButton(column, row);
    TFrameCaption* caption = b ? b->GetCaption() : nullptr;
    if (!caption)
        return;
    if (TFrameControl* old = caption->FindControl(kCellImageName, false))
        Free(old);
    if (picture)
        caption->AddImage(picture, true)->SetName(kCellImageName);
}

void TFrameButtonTable::SetAllDown(bool flag)
{
    for (TFrameButton* b : Buttons)
        b->SetDown(flag);
}

void TFrameButtonTable::SetIcons(const std::vector<TRef<TImage>>& atlases, int32_t columns,
                                 int32_t rows, const std::vector<int32_t>& indexes)
{
    Atlases = atlases;
    AtlasColumns = columns;
    AtlasRows = rows;
    IconIndexes = indexes;
    if (Atlases.empty() || columns < 1 || rows < 1)
        return;
    // Uses the atlas for the current scale step or the last one there is: step 3 with two atlases
    // takes index 1.
    const size_t step =
        std::min(size_t(ScaleStepOf(ScaleFactor())), Atlases.size() - 1);
    TImage* atlas = Atlases[step].Get();
    if (!atlas)
        return;
    const int32_t tw = atlas->Params.Width / columns, th = atlas->Params.Height / rows;
    if (tw < 1 || th < 1)
        return;
    TSysBitmap* pixels = GetImageSysBitmap(atlas, true, false, false);
    // The glyphs are dark for light panels: on a dark panel they take the colour of the
    // panel's other glyphs (the drop-down arrows'), or they are all but invisible there.
    const TControlStyles* styles = GetStyles();
    const bool light = styles && styles->IsDark() && pixels->PixelFormat() == A8R8G8B8;
    const TColor32 ink = styles ? styles->TxtFrameColor : 0;
    std::vector<TRef<TImage>> tiles;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            TRef<TSysBitmap> tile = CreateSysBitmap(tw, th, pixels->PixelFormat());
            tile->CopyRect({0, 0, tw, th}, pixels, {c * tw, r * th}, 0);
            for (int32_t y = 0; light && y < th; ++y)
                for (TFColorA* p = tile->Row32(y), *end = p + tw; p != end; ++p) {
                    // Alpha is left alone, so the glyph keeps its shape and only its colour
                    // changes: ink 0xFF336699 gives r 0x33, g 0x66, b 0x99.
                    p->r = uint8_t(ink >> 16);
                    p->g = uint8_t(ink >> 8);
                    p->b = uint8_t(ink);
                }
            tiles.push_back(ImageFromBitmap(tile.Get(), true, atlas->Params.FileName));
        }
    // Tiles were gathered row by row, so in a 4-column atlas index 6 is row 1, column 2. An index
    // outside the atlas leaves its button's picture as it is, and buttons beyond the index list
    // are not touched.
    for (size_t i = 0; i < IconIndexes.size() && i < Buttons.size(); ++i) {
        const int32_t k = IconIndexes[i];
        if (k < 0 || k >= int32_t(tiles.size()))
            continue;
        const TPoint cell = CellOf(int32_t(i));
        SetCellImage(cell.X, cell.Y, int32_t(i) == AllButtonIndex ? nullptr : tiles[size_t(k)].Get());
    }
    const int32_t side = std::max(tw, th);
    // The atlas was already picked for the scale, so its tile size is the fixed part and only the
    // padding scales. This must come before AdjustSize, as the preferred width is computed from
    // the cell size.
    SetCellSize({side, side}, {kIconCellScaled, kIconCellScaled});
    AdjustSize(kPreferredWidth);
}

// The scaled part is cut to whole pixels before the fixed part is added: tiles of 24 with a
// padding of 15 at scale 1.5 give trunc(22.5) + 24 = 46.
TSize TFrameButtonTable::CellPixels()
{
    const double s = ScaleFactor();
    return {int32_t(std::trunc(CellScaled.Width * s)) + CellFixed.Width,
            int32_t(std::trunc(CellScaled.Height * s)) + CellFixed.Height};
}

int32_t TFrameButtonTable::GapPixels()
{
    return int32_t(std::trunc(Gap * ScaleFactor()));
}

// Walks the list by index and starts a row at each multiple of Columns. Hidden buttons keep their
// place, and neither Width nor Height is read, so the grid does not wrap to the control's size.
void TFrameButtonTable::Layout()
{
    const TSize cell = CellPixels();
    const int32_t gap = GapPixels();
    int32_t x = 0, y = 0;
    for (size_t i = 0; i < Buttons.size(); ++i) {
        if (Columns > 0 && i % size_t(Columns) == 0) {
            x = 0;
            if (i > 0)
                y += cell.Height + gap;
        }
        Buttons[i]->SetBoundsRect({x, y, x + cell.Width, y + cell.Height});
        x += cell.Width + gap;
    }
}

void TFrameButtonTable::Resize()
{
    TFrameControl::Resize();
    Layout();
}

int32_t TFrameButtonTable::GetPreferredWidth()
{
    // 4 columns of 46 with gaps of 15 give 184 + 45 = 229. The max keeps an empty table at 0
    // instead of subtracting a gap.
    return CellPixels().Width * Columns + GapPixels() * std::max(Columns - 1, 0);
}

int32_t TFrameButtonTable::GetHeightForWidth(int32_t)
{
    return CellPixels().Height * Rows + GapPixels() * std::max(Rows - 1, 0);
}

void TFrameButtonTable::ClickButton(TFrameButton* button)
{
    const int32_t index = IndexOf(button);
    if (index < 0 || !button->GetVisible())
        return;
    // Keeps the table alive to the end of the method, even if a handler called on the way releases
    // it.
    auto keep = TRef<TFrameButtonTable>::Share(this);
    if (index != AllButtonIndex) {
        if (MultiSelect) {
            button->SetDown(!button->GetDown());
        } else {
            for (TFrameButton* b : Buttons)
                b->SetDown(b == button);
        }
        if (AllButtonIndex >= 0) {
            bool all = true;
            // The all button is down exactly when every other visible button is; a hidden one that
            // is up does not hold it back.
            for (size_t i = 0; i < Buttons.size(); ++i)
                if (int32_t(i) != AllButtonIndex && Buttons[i]->GetVisible() &&
                    !Buttons[i]->GetDown())
                    all = false;
            Buttons[size_t(AllButtonIndex)]->SetDown(all);
        }
    } else if (MultiSelect) {
        // Taken before the loop, because the loop changes the all button itself too. The new state
        // goes to hidden buttons as well.
        const bool down = !button->GetDown();
        for (TFrameButton* b : Buttons)
            b->SetDown(down);
    } else {
        button->SetEnabled(false);
    }
    Change(nullptr);
}

void TFrameButtonTable::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto* b = dynamic_cast<TFrameButton*>(sender);
    const int32_t index = b ? IndexOf(b) : -1;
    if (index >= 0 && code == fcDestroy) {
        // Nulled rather than erased, so the remaining buttons keep their indexes and cells;
        // SetGrid fills such slots again when the grid changes.
        Buttons[size_t(index)] = nullptr;  // only while the table itself goes
        return;
    }
    if (index >= 0 && code == fcClick) {
        ClickButton(b);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- check list ------------------------------------------------------------------------------

TFrameCheckList::TFrameCheckList(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameCheckList::Dispose()
{
    for (TFrameControl* c : Items)
        if (c)
            c->GetEvents()->RemoveHandler(this);
    Items.clear();
    TFrameControl::Dispose();
}

int32_t TFrameCheckList::ItemGap()
{
    return int32_t(std::trunc(kCheckListGap * StylesScale(this)));
}

void TFrameCheckList::Added(TFrameControl* item)
{
    Items.push_back(item);
    item->GetEvents()->Add(fcChange, this);
    item->GetEvents()->Add(fcDestroy, this);
    Layout();
}

TFrameCheckBox* TFrameCheckList::AddCheckBox()
{
    TFrameCheckBox* c = FrameCheckBoxFactory(CreateChildFrame(), u"");
    Added(c);
    return c;
}

TFrameRadioButton* TFrameCheckList::AddRadioButton()
{
    TFrameRadioButton* r = FrameRadioButtonFactory(CreateChildFrame(), u"");
    Added(r);
    return r;
}

bool TFrameCheckList::IsChecked(int32_t index) const
{
    if (index < 0 || index >= Count())
        return false;
    if (auto* c = dynamic_cast<TFrameCheckBox*>(Items[size_t(index)]))
        return c->GetState() == 2;
    if (auto* r = dynamic_cast<TFrameRadioButton*>(Items[size_t(index)]))
        return r->GetChecked();
    return false;
}

void TFrameCheckList::SetChecked(int32_t index, bool flag)
{
    if (index < 0 || index >= Count())
        return;
    TFrameControl* item = Items[size_t(index)];
    // Silences this list during the change. Remove tells whether the subscription existed, and
    // only those that did are put back afterwards, so none is added twice. Other listeners of the
    // item are not unsubscribed.
    const bool heard = item->GetEvents()->Remove(fcChange, this);
    // Siblings a radio button unchecks report too: hear none of them meanwhile.
    std::vector<TFrameControl*> muted;
    for (TFrameControl* c : Items)
        if (c != item && c->GetEvents()->Remove(fcChange, this))
            muted.push_back(c);
    if (auto* c = dynamic_cast<TFrameCheckBox*>(item))
        c->SetChecked(flag);
    else if (auto* r = dynamic_cast<TFrameRadioButton*>(item))
        r->SetChecked(flag);
    for (TFrameControl* c : muted)
        c->GetEvents()->Add(fcChange, this);
    if (heard)
        item->GetEvents()->Add(fcChange, this);
}

void TFrameCheckList::Layout()
{
    const int32_t gap = ItemGap();
    int32_t y = 0;
    for (TFrameControl* c : Items) {
        const int32_t w = std::max(Width(), c->GetPreferredWidth());
        c->SetBoundsRect({0, y, w, y + c->GetHeightForWidth(w)});
        y += c->Height() + gap;
    }
}

void TFrameCheckList::Resize()
{
    TFrameControl::Resize();
    Layout();
}

int32_t TFrameCheckList::GetPreferredWidth()
{
    int32_t w = 0;
    for (TFrameControl* c : Items)
        w = std::max(w, c->GetPreferredWidth());
    return w;
}

int32_t TFrameCheckList::GetHeightForWidth(int32_t w)
{
    if (Items.empty())
        return 0;
    // Takes the first item's height for all and a gap after each, the last included: three items
    // of 20 at scale 1 give 3 * 30 = 90.
    return Count() * (Items.front()->GetHeightForWidth(w) + ItemGap());
}

void TFrameCheckList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == sender) {
            // The return below must follow the erase, since the loop's position no longer fits the
            // shortened list. The items left are not moved until the next Layout.
            if (code == fcDestroy)
                Items.erase(Items.begin() + std::ptrdiff_t(i));
            else if (code == fcChange)
                Change(this);
            return;
        }
    TFrameControl::HandleEvent(sender, code, param);
}

// --- creation and pictures -------------------------------------------------------------------

TFrameButtonTable* CreateButtonTable(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameButtonTable(frame), name);
}

TFrameCheckList* CreateCheckList(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameCheckList(frame), name);
}

UnicodeString FindListValue(const std::vector<UnicodeString>& fields, const UnicodeString& name)
{
    for (const UnicodeString& f : fields) {
        // Splits at the first colon, so a:b:c gives b:c for the name a. Case is ignored, the first
        // match wins, blanks are kept, and fields without a colon are skipped. A missing name and
        // an empty value both give an empty string.
        const size_t colon = f.find(u':');
        if (colon != UnicodeString::npos && SameText(f.substr(0, colon), name))
            return f.substr(colon + 1);
    }
    return {};
}

TRef<TImage> GetEffectPicture(const UnicodeString& set, int32_t index, double scale)
{
    const int32_t count = set == u"Dir2" ? 2 : set == u"Dir9" ? 9 : set == u"Three" ? 3 : 0;
    if (index < 0 || index >= count)
        return {};
    // Dir9 with index 4 at scale step 1 asks for Dir9_4_1. An unknown set has a count of 0 and was
    // refused above.
    const std::string n = "_" + std::to_string(index) + "_" + std::to_string(ScaleStepOf(scale));
    return GetControlPicture(set + UnicodeString(n.begin(), n.end()));
}

std::vector<TRef<TImage>> GetEffectAtlases()
{
    std::vector<TRef<TImage>> out;
    // Ordered by scale step, as SetIcons indexes its list by step. A step without a picture leaves
    // no gap, so the atlases after it move down one place.
    for (char16_t step = u'0'; step <= u'3'; ++step)
        if (TRef<TImage> a = GetControlPicture(UnicodeString(u"Atlas_") + step))
            out.push_back(a);
    return out;
}

}  // namespace kov
