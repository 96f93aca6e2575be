// qxDrawMenus - menus drawn by the program: popup levels and the menu bar.
#include "qxDrawMenus.h"
#include "DrawBackEnd.h"
#include "GuiSeam.h"
#include "SDLApplication.h"
#include "SDLInput.h"
#include "qxApplication.h"
#include "qxControlStyles.h"
#include "qxDrawFormServices.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxMenuServices.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qyScreen.h"
#include "qyStringUtils.h"
#include "winWndAPI.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {
// Counted in caption characters before the marks are taken out, so "&" signs use up part of the
// limit.
constexpr size_t kMaxMenuCaption = 1024;
}  // namespace

namespace {

// --- command ids ---------------------------------------------------------------------------

std::vector<bool> GMenuIds;

// Makes index n valid by doubling the table: it starts at 256 entries, and n = 256 grows it to
// 512. Id 0 is marked as used from the start so that it can mean "no id".
void EnsureMenuIds(size_t n)
{
    if (GMenuIds.empty()) {
        GMenuIds.assign(256, false);
        GMenuIds[0] = true;
    }
    while (GMenuIds.size() <= n)
        GMenuIds.resize(GMenuIds.size() * 2, false);
}

// --- geometry of drawn menus -----------------------------------------------------------------

int32_t ScaleBy(double scale, double v)
{
    // Rounds to the nearest pixel: 7 at a scale of 1.25 is 8.75 and becomes 9.
    return int32_t(std::lround(v * scale));
}

// Falls back to estimates from the font size when there is no device or it reports no height, so
// rows keep a usable height. A size of 9 gives 10, 3 and 13.
TFontMetrics MetricsOf(TFrameDevice* device, const TFontParams& font)
{
    TFontMetrics m;
    if (device)
        device->GetFontMetrics(m, font);
    if (m.Height <= 0)
        m = {int32_t(std::lround(font.Size * 1.1)), int32_t(std::lround(font.Size * 0.3)),
             int32_t(std::lround(font.Size * 1.4))};
    return m;
}

// Nil for empty text or without a device, so callers must test the result. The start position
// passed on counts from 1.
TRef<TTextElement> TextElement(TFrameDevice* device, const UnicodeString& text,
                               const TFontParams& font)
{
    if (!device || text.empty())
        return nullptr;
    return device->CreateTextElement(text, 1, int32_t(text.size()), font, 0);
}

int32_t TextWidth(TFrameDevice* device, const UnicodeString& text, const TFontParams& font)
{
    TRef<TTextElement> e = TextElement(device, text, font);
    return e ? e->GetWidth() : 0;
}

// Works on a copy, so the theme's font stays as it is. The transparent background lets the
// highlight show behind the text.
TFontParams WithColor(TFontParams f, TColor32 color)
{
    f.Colors.Color = Color32ToColor3(color);
    SetFontTransparent(f, true);
    return f;
}

// Text with the marked letter underlined.
void DrawMenuText(TDrawSurfaceEx* surface, TFrameDevice* device, const UnicodeString& caption,
                  const TFontParams& font, int32_t x, int32_t y, const TRect& clip,
                  bool underline, const TFontMetrics& m)
{
    // accel counts in the stripped text, the same text the element is made from, so it can be used
    // for the character edges directly.
    int32_t accel = -1;
    const UnicodeString text = StripAccelerator(caption, &accel);
    TRef<TTextElement> e = TextElement(device, text, font);
    if (!e)
        return;
    surface->DrawText(e.Get(), {x, y}, clip);
    if (!underline || accel < 0)
        return;
    const TIntPair a = e->GetCharEdges(accel);
    const TIntPair b = e->GetCharEdges(accel + 1);
    // min and max put the two edges in order, whichever of them comes first on screen.
    const int32_t x0 = x + std::min(a.Second, b.Second), x1 = x + std::max(a.Second, b.Second);
    // Half the descent below the baseline but at least one pixel: a descent of 6 gives 3, a
    // descent of 1 gives 1.
    const int32_t uy = y + m.Ascent + std::max(1, m.Descent / 2);
    if (x1 > x0)
        surface->FillRect(IntersectRects({x0, uy, x1, uy + 1}, clip),
                          Color3ToColor32(font.Colors.Color, 255));
}

// Tries the monitor under r, then the screen's own work area, then a fixed square of 16384 pixels,
// so the caller gets a non-empty rectangle to clamp against.
TRect WorkAreaAround(const TRect& r)
{
    TRect wa{};
    const int32_t index = WorkAreaMonitorOfRect(r);
    if (qyScreen::TMonitor* m = GetScreen()->GetMonitor(index))
        wa = qyScreen::TMonitor::GetWorkArea(m);
    if (wa.IsEmpty())
        GetScreen()->GetWorkAreaRect(wa);
    if (wa.IsEmpty())
        wa = {0, 0, 1 << 14, 1 << 14};
    return wa;
}

// SetWindowMenu puts a strip at the head and the strip's Dispose unlinks it, so the list holds the
// bars now on forms.
TMenuBarStrip* GBars = nullptr;  // not owned; a list through TMenuBarStrip::Next

}  // namespace

// --- ids -------------------------------------------------------------------------------------

uint16_t AllocMenuId()
{
    EnsureMenuIds(0);
    for (size_t i = 1; i < 65536; ++i) {
        EnsureMenuIds(i);
        if (!GMenuIds[i]) {
            GMenuIds[i] = true;
            return uint16_t(i);
        }
    }
    AssertFailed("No free menu id (qxDrawMenus)", __FILE__, __LINE__);
}

// Ignores 0 and ids beyond the table, so an item may still be freed after FinishDrawMenusModule
// has emptied the table.
void ReleaseMenuId(uint16_t id)
{
    if (id != 0 && id < GMenuIds.size())
        GMenuIds[id] = false;
}

// Both ends are included and cut to 0..65535: a call with -5 and 3 marks 0 to 3. Ids already in
// use simply stay marked.
void ReserveMenuIds(int32_t first, int32_t last)
{
    if (last < first || last < 0)
        return;
    last = std::min(last, 65535);
    EnsureMenuIds(size_t(last));
    for (int32_t i = std::max(first, 0); i <= last; ++i)
        GMenuIds[size_t(i)] = true;
}

// Answers true for 0, which the table keeps marked.
bool MenuIdUsed(uint16_t id)
{
    EnsureMenuIds(0);
    return id < GMenuIds.size() && GMenuIds[id];
}

// Returns the caption without its marks and gives the position of the first marked letter in the
// result, or -1. "Save && &Quit" becomes "Save & Quit" with index 7. Later single marks are
// dropped without effect.
UnicodeString StripAccelerator(const UnicodeString& caption, int32_t* accelIndex)
{
    UnicodeString out;
    // Captions come from language files: no row shows more than this, so no more is measured.
    const size_t n = std::min(caption.size(), kMaxMenuCaption);
    out.reserve(n);
    int32_t accel = -1;
    for (size_t i = 0; i < n; ++i) {
        if (caption[i] != u'&') {
            out += caption[i];
            continue;
        }
        if (i + 1 >= n)
            break;  // a trailing "&" marks nothing
        if (caption[i + 1] == u'&') {
            out += u'&';
            ++i;
            continue;
        }
        // The marked letter is appended on the next turn, so the present length of out is the
        // index it will get.
        if (accel < 0)
            accel = int32_t(out.size());
    }
    if (accelIndex)
        *accelIndex = accel;
    return out;
}

// --- theme -----------------------------------------------------------------------------------

TMenuTheme::TMenuTheme(TControlStyles* styles)
{
    // With a style set the font and scales come from it; without one the default font is used in
    // black on light grey, and the scales keep their initial values.
    if (styles) {
        Font = styles->DefFont;
        ScaleX = styles->ScaleX;
        ScaleY = styles->ScaleY;
        DisabledText = styles->Store ? styles->Store->RampColor(0.5) : 0xFF808080;
        FrameColor = styles->Shadow3D;
    } else {
        Font = FontUtils ? FontUtils->GetDefaultFont() : TFontParams{};
        Font.Colors.Color = MakeColor3(0, 0, 0);
        Font.Colors.Color2 = MakeColor3(0xF0, 0xF0, 0xF0);
        DisabledText = 0xFF808080;
        FrameColor = 0xFF808080;
    }
    if (Font.Size <= 0)
        Font.Size = 9;
    // The font's second colour serves as the menu background and its first as the text colour, so
    // both have to be settled above.
    BarColor = Color3ToColor32(Font.Colors.Color2, 255);
    TextColor = Color3ToColor32(Font.Colors.Color, 255);
    HighlightText = kMenuHighlightText;
    Highlight = kMenuHighlight;
    // Forces full opacity on the two colours that may come from the style set.
    DisabledText |= 0xFF000000u;
    FrameColor |= 0xFF000000u;
}

// A font height of 13 at scale 1 gives 21. The bar uses this for its own height as well as for its
// items.
int32_t MenuRowHeight(const TMenuTheme& theme, TFrameDevice* device)
{
    return MetricsOf(device, theme.Font).Height + 2 * ScaleBy(theme.ScaleY, 4);
}

// --- items -----------------------------------------------------------------------------------

TQxMenuItem::TQxMenuItem() : CommandId(AllocMenuId()) {}

// Also handles an item that is freed directly: it then takes itself out of its menu's lists.
// DeleteItem and the menu's Dispose clear Owner first, so that search is skipped for them. The
// submenu belongs to the item and goes with it.
void TQxMenuItem::Dispose()
{
    ReleaseMenuId(CommandId);
    CommandId = 0;
    if (TQxMenu* o = Owner) {
        Owner = nullptr;
        const int32_t i = o->IndexOf(this);
        if (i >= 0)
            o->Items.erase(o->Items.begin() + i);
        std::erase(o->Rows, this);
    }
    if (TQxMenu* s = SubMenu) {
        SubMenu = nullptr;
        Free(s);
    }
    Icon.Reset();
    OnClick = nullptr;
    TRefObject::Dispose();
}

// Kind 1 is a change in place; InsertItem reports 2 and DeleteItem reports 0.
void TQxMenuItem::Changed()
{
    if (Owner)
        Owner->ItemChanged(this, 1);
}

void TQxMenuItem::Click()
{
    if (OnClick)
        OnClick(this, 0, 0);
}

void TQxMenuItem::SetFlags(uint8_t flags)
{
    Flags = flags;
    Changed();
}

// The item takes ownership of menu and frees the one it replaces; setting the same menu again
// frees nothing. The new submenu inherits the helper of the menu above it, and submenus attached
// to its own items later get it the same way.
void TQxMenuItem::SetSubMenu(TQxMenu* menu)
{
    TQxMenu* old = SubMenu;
    SubMenu = menu;
    if (menu && Owner)
        menu->Helper = Owner->Helper;
    if (old && old != menu)
        Free(old);
    Changed();
}

void TQxMenuItem::SetCaption(const UnicodeString& caption)
{
    Caption = caption;
    Changed();
}

void TQxMenuItem::SetShortCut(int32_t packed)
{
    ShortCut = packed;
    Changed();
}

// Caption and shortcut are separated by a tab; the accelerator marks stay in.
UnicodeString TQxMenuItem::DisplayText() const
{
    if (ShortCut == 0)
        return Caption;
    return Caption + u"\t" + ShortCutToText(TMenuDesc::UnpackShortCut(ShortCut));
}

// --- menus -----------------------------------------------------------------------------------

void TQxMenu::Dispose()
{
    // Rows holds plain pointers to the items, so it is emptied before they are freed.
    Rows.clear();
    while (!Items.empty()) {
        TQxMenuItem* item = Items.back();
        Items.pop_back();
        // With Owner cleared and the item already off the list, its Dispose does not reach back
        // into this menu.
        item->Owner = nullptr;
        Free(item);
    }
    OnPopup = nullptr;
    OnDrawItem = nullptr;
    OnMeasureItem = nullptr;
    TRefObject::Dispose();
}

// Rebuilds Rows as the visible items in order. Row numbers are therefore not item numbers: with
// the second of three items hidden, row 1 is item 2. The open levels and the bar work with rows,
// so this must run before their layout.
void TQxMenu::Populate()
{
    ++PopulateCount;
    Rows.clear();
    for (TQxMenuItem* item : Items)
        if (!(item->Flags & mfHidden))
            Rows.push_back(item);
}

// Searches depth first, an item before its submenu. On failure item is set to nil, so its old
// value is lost.
bool TQxMenu::FindCommand(uint16_t id, TQxMenuItem*& item)
{
    for (TQxMenuItem* i : Items) {
        if (i->CommandId == id) {
            item = i;
            return true;
        }
        if (i->SubMenu && i->SubMenu->FindCommand(id, item))
            return true;
    }
    item = nullptr;
    return false;
}

void TQxMenu::DoPopup()
{
    if (OnPopup)
        OnPopup(this, 0, 0);
}

void TQxMenu::ItemChanged(TQxMenuItem* item, int32_t kind)
{
    if (Helper)
        Helper->ItemChanged(this, item, kind);
    // Inside BeginUpdate and EndUpdate this leaves one redraw for the end, however many items
    // change. Outside, the helper has already been told and nothing stays pending.
    RedrawPending = UpdateLock > 0;
}

uint8_t TQxMenu::GetBarOption()
{
    return BarOption;
}

void TQxMenu::SetBarOption(uint8_t value)
{
    if (BarOption == value)
        return;
    BarOption = value;
    if (UpdateLock > 0)
        RedrawPending = true;
    else if (Helper)
        Helper->Redraw(this);
}

// Updates nest, and the redraw happens when the outermost one ends. The flag is cleared before the
// helper runs, so a change made during the redraw can set it again.
void TQxMenu::EndUpdate()
{
    KOV_ASSERT_MSG(UpdateLock > 0, "qxDrawMenus");
    if (--UpdateLock == 0 && RedrawPending) {
        RedrawPending = false;
        if (Helper)
            Helper->Redraw(this);
    }
}

TQxMenuItem* TQxMenu::AddItem()
{
    return InsertItem(Count());
}

// The index is clamped, so a negative one inserts first and one beyond the end appends.
TQxMenuItem* TQxMenu::InsertItem(int32_t index)
{
    index = std::clamp(index, 0, Count());
    auto* item = new TQxMenuItem;
    item->Owner = this;
    Items.insert(Items.begin() + index, item);
    // Reported after the insertion, so a helper that collects the rows at once finds the new item.
    ItemChanged(item, 2);
    return item;
}

void TQxMenu::DeleteItem(int32_t index)
{
    TQxMenuItem* item = ItemAt(index);
    // Reported while the item is still in the list, so the helper can still identify it; the bar's
    // helper takes it out of Rows itself.
    ItemChanged(item, 0);
    Items.erase(Items.begin() + index);
    std::erase(Rows, item);
    // Cleared so that the item's Dispose does not search the lists it has just left.
    item->Owner = nullptr;
    Free(item);
}

// A bad index is an assertion failure. DeleteItem relies on this, so a -1 from IndexOf must not be
// passed on to it.
TQxMenuItem* TQxMenu::ItemAt(int32_t index)
{
    KOV_ASSERT_MSG(index >= 0 && index < Count(), "Menu item index out of range (qxDrawMenus)");
    return Items[size_t(index)];
}

int32_t TQxMenu::IndexOf(const TQxMenuItem* item) const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == item)
            return int32_t(i);
    return -1;
}

void TQxMenuHelper::PopulateMenu(TQxMenu* menu)
{
    menu->Populate();
}

void TQxMenuHelper::ItemChanged(TQxMenu*, TQxMenuItem*, int32_t) {}

void TQxMenuHelper::Redraw(TQxMenu*) {}

// The popup levels and their modal loop.
namespace drawmenus {

// Changes the helper through the submenu tree, but stops at a menu whose helper is not the one
// given as only. Nil for only claims menus that have no helper; passing one's own helper releases
// just the menus it holds.
void SetTreeHelper(TQxMenu* menu, TQxMenuHelper* helper, TQxMenuHelper* only)
{
    if (!menu || menu->Helper != only)
        return;
    menu->Helper = helper;
    for (TQxMenuItem* item : menu->Items)
        SetTreeHelper(item->SubMenu, helper, only);
}

// --- a popup level -----------------------------------------------------------------------------

class TMenuTracker;

// The rows of one open level, on the root of its popup form.
class TMenuLevel : public TFrameControl {
public:
    TMenuLevel(TFrameControl* root, TMenuTracker* tracker, TQxMenu* menu, TMenuTheme* theme)
        : TFrameControl(root->CreateChildFrame()), Tracker(tracker), Menu(menu), Theme(theme)
    {
    }
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    // Measures the rows; the content size.
    TSize Layout();
    int32_t RowAt(int32_t x, int32_t y) const;
    TRect RowRect(int32_t row) const;  // control pixels, scrolled
    void SetHot(int32_t row);
    void ScrollBy(int32_t dy);
    void ShowRow(int32_t row);
    bool Selectable(int32_t row) const;

    // Not owned, and cleared by CloseFrom when the level closes, as the view can outlive its place
    // in the tracker's list.
    TMenuTracker* Tracker;
    TQxMenu* Menu;
    TMenuTheme* Theme;
    std::vector<int32_t> Tops;  // row tops, content pixels; one more for the end
    // The lit row, or -1. SetHot keeps separators out of it, but a disabled row may be lit.
    int32_t Hot = -1;
    int32_t ScrollY = 0;
    int32_t ContentHeight = 0;
    // Pixel sizes that Layout works out from the theme's scales; ShortX is the left edge of the
    // shortcut column.
    int32_t Border = 1, Pad = 2, RowH = 0, SepH = 0, Gutter = 0, ShortX = 0, ArrowW = 0;
    TFontMetrics Metrics;
};

struct TLevel {
    TQxMenu* Menu = nullptr;
    TDrawFormServices* Services = nullptr;  // owned
    TMenuLevel* View = nullptr;             // the services' tree holds it
};

class TMenuTracker;
std::vector<TMenuTracker*> GTrackers;  // the running loops, innermost last
std::vector<TMsg> GHeldMessages;             // posted-call wake-ups held back by the loops
// Set when the queue yields the quit message. It ends nested menu loops too, and
// ReleaseHeldMessages then posts the quit again for the program's own loop.
bool GQuitSeen = false;

// The state of one menu loop. The levels' mouse and key events come in here and open or close
// levels, or set Chosen and Done; RunTracker pumps messages until Done and clicks the chosen item
// afterwards.
class TMenuTracker : public TEventHandler {
public:
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    bool OpenLevel(TQxMenu* menu, TRect anchor, bool below, bool selectFirst);
    void CloseFrom(size_t level);
    void Hover(TMenuLevel* view, int32_t row);
    void Press(TMenuLevel* view, int32_t row);
    void Release(TMenuLevel* view, int32_t row);
    void Choose(size_t level, int32_t row);
    void Key(TKeyboardData& key);
    void FreeClosed();
    int32_t LevelOf(TMenuLevel* view) const;
    void OpenSubMenuOf(size_t level, int32_t row, bool selectFirst);

    std::vector<TLevel> Levels;
    std::vector<TDrawFormServices*> Closed;  // hidden, freed between messages
    TDrawFormServices* Owner = nullptr;
    TRef<TMenuTheme> Theme;
    // Only recorded while the loop runs; the click waits until the levels are closed.
    TQxMenuItem* Chosen = nullptr;
    bool Done = false;
    // True while CloseFrom hides levels itself, so HandleEvent does not take that for a closing
    // from outside.
    bool Closing = false;
    TMenuBarStrip* Bar = nullptr;  // the bar a drop-down belongs to
    int32_t BarStep = 0;           // -1/+1: move along the bar; set by the keys
    int32_t BarSwitchTo = -1;      // a bar entry the mouse went to
};

}  // namespace drawmenus

using drawmenus::GTrackers;
using drawmenus::TLevel;
using drawmenus::TMenuTracker;

// --- the menu bar strip ------------------------------------------------------------------------

class TMenuBarStrip : public TFrameHandler {
public:
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTestEvent(TMouseEx& mouse) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void GetClientRect(TRect& r) override;

    int32_t LayoutWidth(int32_t width);
    void LayoutItems();
    int32_t ItemAt(int32_t x, int32_t y) const;
    TRect ItemRect(int32_t row) const;
    void SetHot(int32_t row);
    bool Key(TKeyboardData& key);
    // Opens the drop-downs from row on, moving along the bar as the user does.
    void Track(int32_t row, bool byKey);
    void PostTrack(int32_t row, bool byKey);
    int32_t StepRow(int32_t from, int32_t step) const;
    int32_t RowOfLetter(uint16_t key) const;

    TMenuBarStrip* Next = nullptr;
    // Cleared by the helper's Dispose before it frees the strip; Track tests it on each turn for
    // that reason.
    TQxMainMenuHelper* Helper = nullptr;
    TQxMenu* Menu = nullptr;
    TRef<TMenuTheme> Theme;
    int32_t Width = 0, Height = 0;
    std::vector<int32_t> Lefts;  // row lefts; one more for the end
    int32_t Hot = -1;
    // The row whose drop-down is open or has been posted to open, else -1.
    int32_t Open = -1;
    // The keyboard is walking the bar with no drop-down open.
    bool KeyMode = false;
    bool Tracking = false;
    bool Hidden = false;
    // Set only while Track is inside RunTracker, so mouse events on the bar can end that loop.
    TMenuTracker* ActiveTracker = nullptr;
    TCallHandle* PendingCall = nullptr;
    int32_t PendingRow = -1;
    bool PendingByKey = false;
};

namespace drawmenus {

// --- level drawing and input -------------------------------------------------------------------

TSize TMenuLevel::Layout()
{
    TFrameDevice* device = Frame() ? Frame()->Device() : nullptr;
    const TMenuTheme& t = *Theme;
    Metrics = MetricsOf(device, t.Font);
    RowH = Metrics.Height + 2 * ScaleBy(t.ScaleY, 3);
    // Setting the lowest bit makes the height odd, so the one-pixel line has equal space on both
    // sides: 14 becomes 15.
    SepH = ScaleBy(t.ScaleY, 7) | 1;
    Gutter = ScaleBy(t.ScaleX, 26);
    ArrowW = ScaleBy(t.ScaleX, 22);
    Pad = ScaleBy(t.ScaleY, 2);
    TFontParams bold = t.Font;
    // The default row is painted bold, so it is measured bold too.
    bold.Style |= fsBold;
    int32_t capW = 0, shortW = 0;
    Tops.clear();
    int32_t y = Border + Pad;
    for (TQxMenuItem* item : Menu->Rows) {
        Tops.push_back(y);
        if (item->IsSeparator()) {
            y += SepH;
            continue;
        }
        int32_t w = 0, h = RowH;
        if (Menu->OwnerDraw && Menu->OnMeasureItem) {
            Menu->OnMeasureItem(item, w, h);
        } else {
            const UnicodeString text = StripAccelerator(item->Caption);
            w = TextWidth(device, text, (item->Flags & mfDefault) ? bold : t.Font);
        }
        // A tall icon stretches its own row only, with two pixels to spare.
        if (item->Icon)
            h = std::max(h, item->Icon->Params.Height + 2);
        capW = std::max(capW, w);
        if (item->ShortCut && !item->SubMenu)
            shortW = std::max(shortW, TextWidth(device, ShortCutToText(
                                                    TMenuDesc::UnpackShortCut(item->ShortCut)),
                                                t.Font));
        y += h;
    }
    // One more entry marks the end of the last row, so RowRect can take the bottom of any row from
    // the next entry.
    Tops.push_back(y);
    ContentHeight = y + Pad + Border;
    // At scale 1 with captions of 50 and shortcuts of 40 this is 1 + 26 + 50 + 28 = 105, and the
    // width becomes 105 + 40 + 22 + 1 = 168.
    ShortX = Border + Gutter + capW + (shortW ? ScaleBy(t.ScaleX, 28) : 0);
    const int32_t width = std::max(ShortX + shortW + ArrowW + Border, ScaleBy(t.ScaleX, 120));
    // Worked out again from the right edge, because the minimum width may have widened the level:
    // 30 pixel captions without shortcuts need 80, get 120, and ShortX moves from 57 to 97.
    ShortX = width - Border - ArrowW - shortW;
    return {width, ContentHeight};
}

// An empty rectangle for a row outside the list, which ShowRow uses to ignore -1. The tops are
// those of the last Layout, so Rows must not have changed since.
TRect TMenuLevel::RowRect(int32_t row) const
{
    if (row < 0 || row + 1 >= int32_t(Tops.size()))
        return {};
    return {Border, Tops[size_t(row)] - ScrollY, Width() - Border,
            Tops[size_t(row) + 1] - ScrollY};
}

// Answers -1 on the border and in the padding. Separators do give their row, so callers test
// Selectable as well.
int32_t TMenuLevel::RowAt(int32_t x, int32_t y) const
{
    if (x < Border || x >= Width() - Border || y < Border || y >= Height() - Border)
        return -1;
    for (int32_t i = 0; i + 1 < int32_t(Tops.size()); ++i) {
        const TRect r = RowRect(i);
        if (y >= r.Top && y < r.Bottom)
            return i;
    }
    return -1;
}

// Disabled rows count as selectable: they can be lit, and Choose turns them down later.
bool TMenuLevel::Selectable(int32_t row) const
{
    return row >= 0 && row < int32_t(Menu->Rows.size()) &&
           !Menu->Rows[size_t(row)]->IsSeparator();
}

void TMenuLevel::SetHot(int32_t row)
{
    if (!Selectable(row))
        row = -1;
    if (row == Hot)
        return;
    Hot = row;
    // Scrolls the lit row into view, which lets the arrow keys walk a level taller than the
    // screen. Row -1 scrolls nothing.
    ShowRow(row);
    Invalidate();
}

void TMenuLevel::ScrollBy(int32_t dy)
{
    // A level shown in full has no range. Content of 500 in a height of 300 scrolls from 0 to 200.
    const int32_t maxScroll = std::max(0, ContentHeight - Height());
    const int32_t s = std::clamp(ScrollY + dy, 0, maxScroll);
    if (s != ScrollY) {
        ScrollY = s;
        Invalidate();
    }
}

void TMenuLevel::ShowRow(int32_t row)
{
    const TRect r = RowRect(row);
    if (r.IsEmpty())
        return;
    // Scrolls just far enough to bring the nearer edge of the row inside the padding.
    if (r.Top < Border + Pad)
        ScrollBy(r.Top - Border - Pad);
    else if (r.Bottom > Height() - Border - Pad)
        ScrollBy(r.Bottom - (Height() - Border - Pad));
}

void TMenuLevel::Paint(TDrawSurfaceEx* surface)
{
    TFrameDevice* device = Frame() ? Frame()->Device() : nullptr;
    const TMenuTheme& t = *Theme;
    const int32_t w = Width(), h = Height();
    // The whole area gets the frame colour and the inner part is then painted over, which leaves
    // the border.
    surface->FillRect({0, 0, w, h}, t.FrameColor);
    const TRect inner{Border, Border, w - Border, h - Border};
    surface->FillRect(inner, t.BarColor);
    TFontParams bold = t.Font;
    bold.Style |= fsBold;
    for (int32_t i = 0; i < int32_t(Menu->Rows.size()); ++i) {
        const TRect r = RowRect(i);
        if (r.Bottom <= inner.Top || r.Top >= inner.Bottom)
            continue;
        // Keeps a row that is scrolled halfway out from painting over the border.
        const TRect clip = IntersectRects(r, inner);
        TQxMenuItem* item = Menu->Rows[size_t(i)];
        if (item->IsSeparator()) {
            const int32_t y = (r.Top + r.Bottom) / 2;
            surface->FillRect(IntersectRects({r.Left + Gutter, y, r.Right - Pad, y + 1}, inner),
                              t.FrameColor);
            continue;
        }
        const bool selected = i == Hot;
        if (Menu->OwnerDraw && Menu->OnDrawItem) {
            Menu->OnDrawItem(item, surface, r, selected);
            continue;
        }
        const bool disabled = (item->Flags & mfDisabled) != 0;
        TColor32 text = disabled ? t.DisabledText : t.TextColor;
        if (selected) {
            surface->FillRect(clip, t.Highlight);
            // A lit disabled row gets the highlight behind it but keeps its disabled text colour.
            if (!disabled)
                text = t.HighlightText;
        }
        const TFontParams font = WithColor((item->Flags & mfDefault) ? bold : t.Font, text);
        // Centres the text in the row: a row of 19 with a font height of 13 starts the text 3
        // pixels down.
        const int32_t ty = r.Top + (r.Height() - Metrics.Height) / 2;
        // Check or radio mark, or the icon, in the gutter.
        const int32_t cx = r.Left + Gutter / 2, cy = (r.Top + r.Bottom) / 2;
        // An icon takes the place of the check mark; a row with a submenu shows no check mark
        // either.
        if (item->Icon) {
            surface->DrawImageAt(item->Icon.Get(), clip, cx - item->Icon->Params.Width / 2,
                                 cy - item->Icon->Params.Height / 2);
        } else if ((item->Flags & mfChecked) && !item->SubMenu) {
            const int32_t s = std::max(2, Metrics.Ascent / 4);
            if (item->Flags & mfRadio) {
                // Fills a disc line by line, with half width sqrt(s*s - dy*dy) rounded. For s = 2
                // the five lines are 1, 5, 5, 5 and 1 pixels wide.
                for (int32_t dy = -s; dy <= s; ++dy) {
                    const int32_t dx = int32_t(std::sqrt(double(s * s - dy * dy)) + 0.5);
                    surface->FillRect(IntersectRects({cx - dx, cy + dy, cx + dx + 1, cy + dy + 1},
                                                     clip), text);
                }
            } else {
                // A tick: a short stroke down, a long one up.
                for (int32_t k = 0; k <= s; ++k)
                    surface->FillRect(IntersectRects({cx - s + k - 1, cy + k - 1, cx - s + k + 1,
                                                      cy + k + 1}, clip), text);
                for (int32_t k = 0; k <= 2 * s; ++k)
                    surface->FillRect(IntersectRects({cx + k - 1, cy + s - k - 1, cx + k + 1,
                                                      cy + s - k + 1}, clip), text);
            }
        }
        DrawMenuText(surface, device, item->Caption, font, r.Left + Gutter, ty, clip, true,
                     Metrics);
        if (item->SubMenu) {
            // A small triangle pointing right.
            const int32_t s = std::max(3, Metrics.Ascent / 4);
            const int32_t ax = r.Right - ArrowW / 2 - s / 2;
            // Draws s columns that get shorter to the right: for s = 3 they are 6, 4 and 2 pixels
            // high.
            for (int32_t k = 0; k < s; ++k)
                surface->FillRect(IntersectRects({ax + k, cy - (s - k), ax + k + 1, cy + (s - k)},
                                                 clip), text);
        } else if (item->ShortCut) {
            const UnicodeString sc = ShortCutToText(TMenuDesc::UnpackShortCut(item->ShortCut));
            if (TRef<TTextElement> e = TextElement(device, sc, font))
                surface->DrawText(e.Get(), {ShortX, ty}, clip);
        }
    }
}

void TMenuLevel::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel) {
        // Three text rows for each unit of Delta; a positive Delta moves towards the top.
        ScrollBy(-mouse.WheelData.Delta * RowH * 3);
        // Claims the wheel even when the level cannot scroll further.
        mouse.WheelData.Claimant = this;
        return;
    }
    const int32_t row = RowAt(mouse.Pos.X, mouse.Pos.Y);
    if (mouse.Kind == fkMove)
        Tracker->Hover(this, row);
    else if (mouse.Kind == fkDown)
        Tracker->Press(this, row);
    else if (mouse.Kind == fkUp)
        Tracker->Release(this, row);
}

void TMenuLevel::MouseLeave()
{
    // A lit row with an open submenu stays lit; any other goes dark.
    const int32_t level = Tracker->LevelOf(this);
    // Only the innermost level goes dark; an outer level keeps the row that leads to the open
    // submenu.
    if (level >= 0 && size_t(level) + 1 >= Tracker->Levels.size())
        SetHot(-1);
}

// --- the modal tracker -------------------------------------------------------------------------

void TMenuTracker::Dispose()
{
    // Done is set before the levels close, so a loop still running on this tracker stops.
    Done = true;
    CloseFrom(0);
    FreeClosed();
    TEventHandler::Dispose();
}

// Gives -1 for a view that has been closed, which is how the mouse handlers drop events that
// arrive late.
int32_t TMenuTracker::LevelOf(TMenuLevel* view) const
{
    for (size_t i = 0; i < Levels.size(); ++i)
        if (Levels[i].View == view)
            return int32_t(i);
    return -1;
}

void TMenuTracker::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    // A level hidden from outside (a press elsewhere, the owner deactivated): it and the
    // levels above it are gone.
    if (code != fuVisible + 1 || Closing)
        return;
    for (size_t i = 0; i < Levels.size(); ++i) {
        TDrawFormServices* s = Levels[i].Services;
        if (s->ServiceForm == sender && !s->ServiceForm->Visible) {
            // Levels above the hidden one close with it. When the first level is hidden the whole
            // menu ends.
            CloseFrom(i);
            if (i == 0)
                Done = true;
            return;
        }
    }
}

TDrawFormServices* TakePooledLevel(TDrawFormServices* owner, uint8_t theme);

// Shows menu as a new innermost level, below the anchor or beside it. False when no row is visible
// or no form services can be made. The popup handler runs before the rows are collected, so items
// it adds or hides count for this opening.
bool TMenuTracker::OpenLevel(TQxMenu* menu, TRect anchor, bool below, bool selectFirst)
{
    menu->DoPopup();
    if (menu->Helper)
        menu->Helper->PopulateMenu(menu);
    else
        menu->Populate();
    if (menu->Rows.empty())
        return false;
    // Levels draw on the CPU whatever the program's setting.
    const bool saved3D = DrawFormsWith3D;
    // The setting is global, so it is put back on both the normal and the throwing path.
    DrawFormsWith3D = false;
    const uint8_t theme = Owner && Owner->ServiceForm && Owner->ServiceForm->RootControl
                              ? Owner->ServiceForm->RootControl->ThemeIndex
                              : CurrentThemeIndex;
    // A hidden level of the same owner and theme is reused if there is one; a new form is made
    // otherwise.
    TDrawFormServices* s = TakePooledLevel(Owner, theme);
    try {
        if (!s && DrawBackEnd().FormServices)
            s = static_cast<TDrawFormServices*>(CreateFormServices(5, false));
    } catch (...) {
        DrawFormsWith3D = saved3D;
        throw;
    }
    DrawFormsWith3D = saved3D;
    if (!s)
        return false;
    if (Owner && Owner->ServiceForm && s->ServiceForm->RootControl)
        s->ServiceForm->RootControl->ThemeIndex = Owner->ServiceForm->RootControl->ThemeIndex;
    auto* view = new TMenuLevel(s->ServiceForm->RootControl, this, menu, Theme.Get());
    Free(view);  // the root holds it
    const TSize size = view->Layout();
    TRect r;
    if (below) {
        r = {anchor.Left, anchor.Bottom, anchor.Left + size.Width, anchor.Bottom + size.Height};
    } else {
        // Overlaps the parent by 3 pixels and starts higher by the padding and border, so the
        // submenu's first row lines up with the row that opened it.
        r = {anchor.Right - 3, anchor.Top - view->Pad - view->Border, 0, 0};
        r.Right = r.Left + size.Width;
        r.Bottom = r.Top + size.Height;
    }
    const TRect wa = WorkAreaAround(r);
    // Cutting the rectangle to the work area leaves a tall menu with less height than its content,
    // which then scrolls.
    if (r.Width() > wa.Width())
        r.Right = r.Left + std::max(wa.Width(), 1);
    if (r.Height() > wa.Height())
        r.Bottom = r.Top + std::max(wa.Height(), 1);
    // Flips to the left side when the right has no room and the left has. With a work area of
    // 0..1000, an anchor of 800..950 and a width of 200, the level moves from 947..1147 to
    // 603..803.
    if (!below && r.Right > wa.Right && anchor.Left - size.Width + 3 >= wa.Left)
        r = {anchor.Left - size.Width + 3, r.Top, anchor.Left + 3, r.Bottom};
    // A drop-down with no room below opens upwards, if there is enough space above the anchor.
    if (below && r.Bottom > wa.Bottom && anchor.Top - r.Height() >= wa.Top)
        r = {r.Left, anchor.Top - r.Height(), r.Right, anchor.Top};
    // Covers what the flips did not, when neither side had room.
    FitRectToWorkArea(WorkAreaMonitorOfRect(r), r);
    s->SetBoundsRect(r);
    view->SetSize(r.Width(), r.Height());
    // The handler holds a plain pointer to this tracker; CloseFrom clears it before the form goes
    // to the pool.
    s->KeyHandler = [this](TKeyboardData& key) { Key(key); };
    s->MenuKeys = nullptr;
    // Must be taken before the new level is added, or the level would become its own parent.
    TDrawFormServices* parent = Levels.empty() ? Owner : Levels.back().Services;
    // In the list before ShowPopup, so events raised while the form appears already find their
    // level.
    Levels.push_back({menu, s, view});
    s->ServiceForm->Events->Add(fuVisible + 1, this);
    if (selectFirst) {
        // Takes the first row that is not a separator.
        for (int32_t i = 0; i < int32_t(menu->Rows.size()); ++i)
            if (view->Selectable(i)) {
                view->SetHot(i);
                break;
            }
    }
    s->ShowPopup(parent);
    s->FlushUpdates();
    return true;
}

// Closes the given level and those above it, innermost first. The forms are only hidden and put on
// the Closed list, because the caller may be running inside one of their own key or mouse
// handlers.
void TMenuTracker::CloseFrom(size_t level)
{
    if (level >= Levels.size())
        return;
    const bool was = Closing;
    Closing = true;
    while (Levels.size() > level) {
        TLevel l = Levels.back();
        // Off the list before it is hidden, so LevelOf no longer finds the view in events that the
        // hiding causes.
        Levels.pop_back();
        if (l.Services->ServiceForm)
            l.Services->ServiceForm->Events->RemoveHandler(this);
        l.Services->KeyHandler = nullptr;
        l.View->Tracker = nullptr;
        if (l.Services->GetState(0))
            l.Services->SetState(0, false);
        Closed.push_back(l.Services);
    }
    // Restores the earlier value instead of false, so a nested call does not end the outer one's
    // protection.
    Closing = was;
    if (level > 0 && level <= Levels.size()) {
        // The parent row stays lit only while its submenu shows.
        TMenuLevel* v = Levels[level - 1].View;
        v->Invalidate();
    }
}

// Closed levels of a form are kept hidden for its next menu: making a window costs far more
// than laying out and painting a level. They go with their owner's services.
struct TPooledLevel {
    TDrawFormServices* Services;  // owned
    TDrawFormServices* Owner;
};
std::vector<TPooledLevel> GLevelPool;
// Shared by the forms of the program, not a limit per form. A level beyond it is freed.
constexpr size_t kLevelPoolMax = 6;

// One object listens to the owners that have pooled levels; on event 0 it frees the levels kept
// for the sender.
class TLevelPoolWatch : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void*) override
    {
        if (code == 0)
            ReleasePooledLevels(static_cast<TDrawFormServices*>(sender));
    }
    // Nil for owner releases the levels of every owner.
    static void ReleasePooledLevels(TDrawFormServices* owner)
    {
        // Freeing waits until the pool has been tidied, so a form's own clean-up cannot disturb
        // the list while it is being walked.
        std::vector<TDrawFormServices*> gone;
        std::erase_if(GLevelPool, [&](const TPooledLevel& p) {
            if (owner && p.Owner != owner)
                return false;
            gone.push_back(p.Services);
            return true;
        });
        for (TDrawFormServices* s : gone)
            Free(s);
    }
};
TLevelPoolWatch* GLevelPoolWatch = nullptr;

// Takes ownership of s: it is either kept for owner or freed here. Without a live owner form there
// would be nobody to reuse it.
void PoolLevel(TDrawFormServices* s, TDrawFormServices* owner)
{
    if (!owner || !owner->Events || !owner->ServiceForm || !s->ServiceForm || !s->RootControl ||
        GLevelPool.size() >= kLevelPoolMax) {
        Free(s);
        return;
    }
    // Drops the old rows view, so the next menu starts on an empty root.
    s->RootControl->FreeChildren();
    if (!GLevelPoolWatch)
        GLevelPoolWatch = new TLevelPoolWatch;
    // An owner that already has a level in the pool is already being listened to. The test must
    // come before the new entry is added.
    if (std::none_of(GLevelPool.begin(), GLevelPool.end(),
                     [&](const TPooledLevel& p) { return p.Owner == owner; }))
        owner->Events->Add(0, GLevelPoolWatch);
    GLevelPool.push_back({s, owner});
}

// The match includes the theme index, so a form whose theme has changed does not get a level made
// for the old one. The caller owns the result.
TDrawFormServices* TakePooledLevel(TDrawFormServices* owner, uint8_t theme)
{
    for (auto it = GLevelPool.begin(); it != GLevelPool.end(); ++it) {
        TDrawFormServices* s = it->Services;
        if (it->Owner == owner && s->ServiceForm && s->ServiceForm->RootControl &&
            s->ServiceForm->RootControl->ThemeIndex == theme) {
            GLevelPool.erase(it);
            return s;
        }
    }
    return nullptr;
}

void TMenuTracker::FreeClosed()
{
    std::vector<TDrawFormServices*> closed;
    // The list is swapped out first, so a level closed meanwhile lands in the fresh list and waits
    // for the next call.
    closed.swap(Closed);
    for (TDrawFormServices* s : closed)
        PoolLevel(s, Owner);
}

// level and row must be valid, as both are used as indexes without a test. Nothing happens for a
// disabled row or one without a submenu.
void TMenuTracker::OpenSubMenuOf(size_t level, int32_t row, bool selectFirst)
{
    TMenuLevel* v = Levels[level].View;
    TQxMenuItem* item = v->Menu->Rows[size_t(row)];
    if (!item->SubMenu || (item->Flags & mfDisabled))
        return;
    // The submenu is already open: it stays as it is, and a request from the keyboard only lights
    // its first row if none is lit.
    if (level + 1 < Levels.size() && Levels[level + 1].Menu == item->SubMenu) {
        if (selectFirst && Levels[level + 1].View->Hot < 0)
            Levels[level + 1].View->SetHot(0);
        return;
    }
    CloseFrom(level + 1);
    const TRect rr = v->RowRect(row);
    const TPoint o = v->ClientToScreen(0, 0);
    // The anchor spans the full width of the level but the height of the one row, so the submenu
    // can go to either side of the level.
    const TRect anchor{o.X, o.Y + rr.Top, o.X + v->Width(), o.Y + rr.Bottom};
    OpenLevel(item->SubMenu, anchor, false, selectFirst);
}

void TMenuTracker::Hover(TMenuLevel* view, int32_t row)
{
    const int32_t level = LevelOf(view);
    if (level < 0)
        return;
    // Over the border or padding an open submenu stays open, and its parent row stays lit.
    if (row < 0) {
        if (size_t(level) + 1 >= Levels.size())
            view->SetHot(-1);
        return;
    }
    // Moving within the row that has its submenu open changes nothing; without this test each
    // movement would go through the opening again.
    if (row == view->Hot && size_t(level) + 1 < Levels.size())
        return;
    view->SetHot(row);
    // A separator cannot be lit, and moving onto one closes the submenu.
    if (view->Hot < 0) {
        CloseFrom(size_t(level) + 1);
        return;
    }
    TQxMenuItem* item = view->Menu->Rows[size_t(row)];
    if (item->SubMenu && !(item->Flags & mfDisabled))
        OpenSubMenuOf(size_t(level), row, false);
    else
        CloseFrom(size_t(level) + 1);
}

// Pressing opens a submenu but does not choose a command; that waits for Release.
void TMenuTracker::Press(TMenuLevel* view, int32_t row)
{
    const int32_t level = LevelOf(view);
    if (level < 0 || !view->Selectable(row))
        return;
    view->SetHot(row);
    TQxMenuItem* item = view->Menu->Rows[size_t(row)];
    if (item->SubMenu)
        OpenSubMenuOf(size_t(level), row, false);
}

// Chooses the row under the pointer when the button goes up, whichever row it was pressed on, so a
// press may be dragged to another row.
void TMenuTracker::Release(TMenuLevel* view, int32_t row)
{
    const int32_t level = LevelOf(view);
    if (level < 0 || !view->Selectable(row))
        return;
    if (!view->Menu->Rows[size_t(row)]->SubMenu)
        Choose(size_t(level), row);
}

// For a command this records the item and ends the loop; RunTracker clicks it. A row with a
// submenu opens it with the first row lit, as the Enter key and the marked letters need.
void TMenuTracker::Choose(size_t level, int32_t row)
{
    TMenuLevel* v = Levels[level].View;
    if (!v->Selectable(row))
        return;
    TQxMenuItem* item = v->Menu->Rows[size_t(row)];
    if (item->Flags & mfDisabled)
        return;
    if (item->SubMenu) {
        OpenSubMenuOf(level, row, true);
        return;
    }
    Chosen = item;
    Done = true;
}

void TMenuTracker::Key(TKeyboardData& key)
{
    if (key.Kind != kdKeyDown || Levels.empty())
        return;
    // Key presses without a meaning here are marked as handled too, so they do not go on to other
    // controls while the menu is open.
    key.Handled = true;
    // Keys go to the innermost level.
    const size_t level = Levels.size() - 1;
    TMenuLevel* v = Levels[level].View;
    const auto n = int32_t(v->Menu->Rows.size());
    // Moves to the next selectable row and wraps around. With 3 rows, going down from 2 gives (2 +
    // 1 + 3) % 3 = 0. At most n tries are made, so a menu of separators ends the search.
    auto step = [&](int32_t dir) {
        int32_t r = v->Hot;
        for (int32_t k = 0; k < n; ++k) {
            r = r < 0 ? (dir > 0 ? 0 : n - 1) : (r + dir + n) % n;
            if (v->Selectable(r)) {
                v->SetHot(r);
                return;
            }
        }
    };
    switch (key.Key) {
    case vkDown: step(1); return;
    case vkUp: step(-1); return;
    // With nothing lit, a step down begins at the first row; End uses the same trick from the
    // other side.
    case vkHome: v->SetHot(-1); step(1); return;
    case vkEnd: v->SetHot(-1); step(-1); return;
    case vkPrior: v->ScrollBy(-v->Height()); return;
    case vkNext: v->ScrollBy(v->Height()); return;
    case vkRight:
        // Right opens a submenu where there is one; elsewhere it moves on to the next bar entry,
        // when the menu hangs from a bar.
        if (v->Selectable(v->Hot) && v->Menu->Rows[size_t(v->Hot)]->SubMenu &&
            !(v->Menu->Rows[size_t(v->Hot)]->Flags & mfDisabled)) {
            OpenSubMenuOf(level, v->Hot, true);
        } else if (Bar) {
            BarStep = 1;
            Done = true;
        }
        return;
    case vkLeft:
        // Left closes a submenu first, and moves along the bar only from the first level.
        if (level > 0) {
            CloseFrom(level);
        } else if (Bar) {
            BarStep = -1;
            Done = true;
        }
        return;
    case vkEscape:
        // Escape closes one level at a time; the loop ends when the first one goes.
        CloseFrom(level);
        if (level == 0)
            Done = true;
        return;
    case vkReturn:
        if (v->Selectable(v->Hot))
            Choose(level, v->Hot);
        return;
    default: break;
    }
    // The marked letter: the next row with it; a single one is chosen at once.
    const uint16_t k = key.Key;
    if (!((k >= u'A' && k <= u'Z') || (k >= u'0' && k <= u'9')))
        return;
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < n; ++i) {
        TQxMenuItem* item = v->Menu->Rows[size_t(i)];
        int32_t a = -1;
        const UnicodeString text = StripAccelerator(item->Caption, &a);
        // The key is compared in upper case, so a mark before a small letter works as well.
        if (a >= 0 && !item->IsSeparator() && UpperCase(text.substr(size_t(a), 1))[0] == k)
            rows.push_back(i);
    }
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        v->SetHot(rows[0]);
        Choose(level, rows[0]);
        return;
    }
    // rows is in ascending order, so this finds the first match below the lit row. With matches 1,
    // 4 and 7, a lit 4 goes to 7 and a lit 7 wraps to 1.
    auto next = std::upper_bound(rows.begin(), rows.end(), v->Hot);
    v->SetHot(next == rows.end() ? rows[0] : *next);
}

// Takes one message from the window queue; posted-call wake-ups wait for the menu to close.
void DefaultMenuLoopWait()
{
    // Without an application there is no message to wait for; reporting a quit ends the loop
    // instead of letting it spin.
    if (!CurrentSDLApplication) {
        GQuitSeen = true;
        return;
    }
    TMsg msg;
    // GetMessage returns zero for the quit message, which is thereby taken from the queue.
    if (!WndAPI->GetMessage(msg, 0, 0, 0)) {
        GQuitSeen = true;
        return;
    }
    if (msg.Message == PostedMessageId) {
        GHeldMessages.push_back(msg);
        return;
    }
    // An event without a window of its own goes to the application's window.
    if (msg.Window == 0 && msg.Message == WM_SDLEVENT)
        msg.Window = CurrentSDLApplication->GetHandle();
    if (msg.Message == WM_SDLEVENT) {
        msg.LParam = reinterpret_cast<intptr_t>(msg.Event);
        // Keys are the open menu's, whichever window the keyboard focus is in: a window
        // manager keeps it in the owner (popups never take it), and a text field there would
        // take the characters past the menu.
        if (IsSDLKeyboardEvent(msg.Event) && !GTrackers.empty() &&
            !GTrackers.back()->Levels.empty()) {
            TDrawFormServices* top = GTrackers.back()->Levels.back().Services;
            if (top->ServiceForm)
                msg.Window = top->ServiceForm->Controller->ExistingHandle();
        }
    }
    // An exception from a handler is reported here, so it does not tear down the open menu.
    try {
        WndAPI->TranslateMessage(msg);
        WndAPI->DispatchMessage(msg);
    } catch (...) {
        ReportAppException(std::current_exception());
    }
}

void ReleaseHeldMessages()
{
    // The list is emptied before posting. The messages go back in the order they came, and a quit
    // is posted after them.
    std::vector<TMsg> held;
    held.swap(GHeldMessages);
    for (const TMsg& m : held)
        WndAPI->PostMessage(m.Window, m.Message, m.WParam, m.LParam);
    if (GQuitSeen) {
        GQuitSeen = false;
        WndAPI->PostMessage(0, WM_QUIT, 0, 0);
    }
}

// Runs a tracker whose first level opens at anchor; the chosen item after its Click.
TQxMenuItem* RunTracker(TMenuTracker* t, TQxMenu* menu, const TRect& anchor, bool below,
                        bool selectFirst)
{
    // The owner's window may close while the menu runs (its form frees the services): they stay
    // allocated until the tracker is done with them.
    TRef<TDrawFormServices> keepOwner;
    // The reference keeps the services object allocated but not its form, so ServiceForm is tested
    // again after the loop.
    if (t->Owner)
        keepOwner = TRef<TDrawFormServices>::Share(t->Owner);
    // The owner repaints while the menu runs even when a posted call (which locks every form)
    // opened it.
    int32_t ownerLock = 0;
    if (t->Owner && t->Owner->ServiceForm)
        ownerLock = t->Owner->ServiceForm->FlushUpdates();
    ++NativeModalDepth;
    GTrackers.push_back(t);
    TQxMenuItem* chosen = nullptr;
    try {
        if (t->OpenLevel(menu, anchor, below, selectFirst)) {
            // Ends on a choice or cancel, when the last level has closed, or on a quit.
            while (!t->Done && !t->Levels.empty() && !GQuitSeen) {
                // A copy: the wait may install another seam.
                const std::function<void()> wait = GuiSeam().Get().MenuLoopWait;
                wait ? wait() : DefaultMenuLoopWait();
                // Runs between messages, when the handler that closed a level has returned.
                t->FreeClosed();
            }
        }
        chosen = t->Chosen;
        t->Done = true;
        t->CloseFrom(0);
        t->FreeClosed();
    } catch (...) {
        // The same clean-up as after a normal end, but nothing is clicked.
        std::erase(GTrackers, t);
        --NativeModalDepth;
        t->CloseFrom(0);
        t->FreeClosed();
        // With menus nested, the messages stay held until the outermost loop has ended.
        if (GTrackers.empty())
            ReleaseHeldMessages();
        if (ownerLock > 0 && t->Owner && t->Owner->ServiceForm)
            t->Owner->ServiceForm->BeginUpdate(ownerLock);
        throw;
    }
    std::erase(GTrackers, t);
    --NativeModalDepth;
    if (ownerLock > 0 && t->Owner && t->Owner->ServiceForm)
        t->Owner->ServiceForm->BeginUpdate(ownerLock);
    // The held wake-ups go back before the item acts: an item that opens a modal window runs
    // its loop inside Click, and posted calls (a window's own start, thumbnails) would wait
    // for that window to close.
    if (GTrackers.empty())
        ReleaseHeldMessages();
    if (chosen) {
        // The handler may rebuild or free the menu, so the item is kept until its click has
        // returned.
        auto keep = TRef<TQxMenuItem>::Share(chosen);
        chosen->Click();
    }
    return chosen;
}

}  // namespace drawmenus

using drawmenus::RunTracker;

// Takes a single message the standard way, for callers outside the loop's own namespace.
void MenuLoopTakeMessage()
{
    drawmenus::DefaultMenuLoopWait();
}
using drawmenus::SetTreeHelper;

// Runs until the popup closes and returns the chosen item, already clicked, or nil.
TQxMenuItem* PopupNativeMenu(TQxMenu* menu, int32_t x, int32_t y, bool selectFirst,
                             TDrawFormServices* owner, TMenuTheme* theme)
{
    if (!menu)
        return nullptr;
    // A window closed while its popup runs frees its menus: this one stays until the popup ends.
    auto keepMenu = TRef<TQxMenu>::Share(menu);
    auto helper = New<TQxPopupMenuHelper>();
    helper->Menu = menu;
    helper->SelectFirst = selectFirst;
    // Claims only menus without a helper, so a menu that sits on a bar keeps the bar's helper.
    SetTreeHelper(menu, helper.Get(), nullptr);
    auto t = New<TMenuTracker>();
    t->Owner = owner;
    t->Theme = theme ? TRef<TMenuTheme>::Share(theme)
                     : New<TMenuTheme>(owner && owner->ServiceForm
                                           ? owner->ServiceForm->RootControl->GetStyles()
                                           : nullptr);
    TQxMenuItem* chosen = nullptr;
    try {
        // The anchor is a single point, so the popup's corner goes there; without room below, the
        // popup ends at y instead.
        chosen = RunTracker(t.Get(), menu, {x, y, x, y}, true, selectFirst);
    } catch (...) {
        // The menus hold the helper as a plain pointer, so it is taken out on both paths before
        // the local reference ends.
        SetTreeHelper(menu, nullptr, helper.Get());
        throw;
    }
    SetTreeHelper(menu, nullptr, helper.Get());
    return chosen;
}

// --- the bar ---------------------------------------------------------------------------------

void MeasureMenuBarItem(const TMenuTheme& theme, TQxMenuItem* item, TFrameDevice* device,
                        int32_t& width, int32_t& height)
{
    // The bare text width; LayoutItems adds the space on both sides.
    width = TextWidth(device, StripAccelerator(item->Caption), theme.Font);
    height = MenuRowHeight(theme, device);
}

void DrawMenuBarItem(const TMenuTheme& theme, TQxMenuItem* item, TDrawSurfaceEx* surface,
                     const TRect& rect, bool selected, TFrameDevice* device)
{
    TFontParams font = theme.Font;
    SetFontTransparent(font, true);
    const UnicodeString text = StripAccelerator(item->Caption);
    TColor32 back = theme.BarColor;
    // A disabled entry keeps the bar's background even when selected.
    if (item->Flags & mfDisabled) {
        font.Colors.Color = Color32ToColor3(theme.DisabledText);
    } else if (selected) {
        font.Colors.Color = Color32ToColor3(theme.HighlightText);
        back = theme.Highlight;
    }
    TRect r = rect;
    if (selected) {
        surface->FillRect(rect, back);
        // r is the part still to be filled with the bar colour. For a selected entry that is
        // nothing, unless it is the last visible one, where r then covers the space to its right.
        r.Left = r.Right;
    }
    // The last visible entry paints the rest of the bar.
    if (TQxMenu* owner = item->Owner) {
        for (auto it = owner->Items.rbegin(); it != owner->Items.rend(); ++it) {
            if ((*it)->Flags & mfHidden)
                continue;
            // An extent far beyond the window is enough, as the strip's frame clips it to the bar.
            // The search stops at the first visible entry from the end.
            if (*it == item)
                r.Right = 0x3FFFFFFF;
            break;
        }
    }
    if (r.Left < r.Right)
        surface->FillRect(r, theme.BarColor);
    const int32_t w = TextWidth(device, text, font);
    const TFontMetrics m = MetricsOf(device, font);
    const int32_t x = rect.Left + (rect.Width() - w) / 2;
    const int32_t y = rect.Top + (rect.Height() - m.Height) / 2;
    // The letter that opens the menu with Alt is underlined, as in its drop-down's rows.
    DrawMenuText(surface, device, item->Caption, font, x, y, rect, true, m);
}

void TMenuBarStrip::Dispose()
{
    // Freed first, so the posted call does not run on a strip that is gone.
    if (PendingCall) {
        TCallHandle* c = PendingCall;
        PendingCall = nullptr;
        Free(c);
    }
    // Walks the links themselves, so the head of the list needs no case of its own.
    for (TMenuBarStrip** p = &GBars; *p; p = &(*p)->Next)
        if (*p == this) {
            *p = Next;
            break;
        }
    // Ends a running drop-down. Track sees the cleared Bar afterwards and leaves its loop.
    if (ActiveTracker) {
        ActiveTracker->Bar = nullptr;
        ActiveTracker->Done = true;
    }
    TFrameHandler::Dispose();
}

// Works on Rows, so the menu must be populated first. Text widths of 30 and 40 at scale 1 give
// lefts of 0, 44 and 98, the last being the end.
void TMenuBarStrip::LayoutItems()
{
    TFrameDevice* device = Frame() ? Frame()->Device() : nullptr;
    Lefts.clear();
    int32_t x = 0;
    const int32_t pad = ScaleBy(Theme->ScaleX, 7);
    for (TQxMenuItem* item : Menu->Rows) {
        Lefts.push_back(x);
        int32_t w = 0, h = 0;
        if (Menu->OwnerDraw && Menu->OnMeasureItem)
            Menu->OnMeasureItem(item, w, h);
        else
            MeasureMenuBarItem(*Theme, item, device, w, h);
        x += w + 2 * pad;
    }
    Lefts.push_back(x);
}

// The form calls this through TopStrip while laying out its root, and the result is the height
// taken by the bar: 0 when hidden.
int32_t TMenuBarStrip::LayoutWidth(int32_t width)
{
    Width = width;
    Height = Hidden ? 0 : MenuRowHeight(*Theme, Frame() ? Frame()->Device() : nullptr);
    if (Frame()) {
        Frame()->SetVisible(!Hidden);
        Frame()->SetClip({0, 0, Width, Height}, true);
        Frame()->Invalidate();
    }
    return Height;
}

void TMenuBarStrip::GetClientRect(TRect& r)
{
    r = UnionRect(r, {0, 0, Width, Height});
}

TRect TMenuBarStrip::ItemRect(int32_t row) const
{
    if (row < 0 || row + 1 >= int32_t(Lefts.size()))
        return {};
    return {Lefts[size_t(row)], 0, Lefts[size_t(row) + 1], Height};
}

int32_t TMenuBarStrip::ItemAt(int32_t x, int32_t y) const
{
    // A hidden bar has height 0, so no entry is found on it.
    if (y < 0 || y >= Height)
        return -1;
    for (int32_t i = 0; i + 1 < int32_t(Lefts.size()); ++i)
        if (x >= Lefts[size_t(i)] && x < Lefts[size_t(i) + 1])
            return i;
    return -1;
}

void TMenuBarStrip::Paint(TDrawSurfaceEx* surface)
{
    TFrameDevice* device = Frame() ? Frame()->Device() : nullptr;
    // Otherwise the last visible entry paints the rest of the bar; with no entries the strip does
    // it itself.
    if (Menu->Rows.empty()) {
        surface->FillRect({0, 0, Width, Height}, Theme->BarColor);
        return;
    }
    for (int32_t i = 0; i < int32_t(Menu->Rows.size()); ++i) {
        const bool selected = i == Hot || i == Open;
        TQxMenuItem* item = Menu->Rows[size_t(i)];
        if (Menu->OwnerDraw && Menu->OnDrawItem)
            Menu->OnDrawItem(item, surface, ItemRect(i), selected);
        else
            DrawMenuBarItem(*Theme, item, surface, ItemRect(i), selected, device);
    }
}

int32_t TMenuBarStrip::HitTestEvent(TMouseEx& mouse)
{
    return mouse.Pos.Y >= 0 && mouse.Pos.Y < Height && mouse.Pos.X >= 0 && mouse.Pos.X < Width
               ? 1
               : 0;
}

void TMenuBarStrip::SetHot(int32_t row)
{
    if (row == Hot)
        return;
    Hot = row;
    Invalidate();
}

void TMenuBarStrip::MouseEvent(TMouseEx& mouse)
{
    const int32_t row = ItemAt(mouse.Pos.X, mouse.Pos.Y);
    // The click is only noted in the tracker; Track opens the other entry once the present loop
    // has ended.
    if (Tracking) {
        // A drop-down is open: moving to another entry or pressing one switches to it.
        if (row >= 0 && row != Open && (mouse.Kind == fkMove || mouse.Kind == fkDown) &&
            ActiveTracker) {
            ActiveTracker->BarSwitchTo = row;
            ActiveTracker->Done = true;
        }
        return;
    }
    if (mouse.Kind == fkMove) {
        SetHot(row);
    } else if (mouse.Kind == fkDown && mouse.Button == fbLeft && row >= 0) {
        KeyMode = false;
        // This entry is already open or waiting to open.
        if (Open == row)
            return;
        PostTrack(row, false);
    }
}

void TMenuBarStrip::MouseLeave()
{
    // A row lit by the keyboard, or one with its drop-down open, stays lit when the mouse goes
    // away.
    if (!Tracking && !KeyMode)
        SetHot(-1);
}

// Wraps at both ends: with 3 rows a step of -1 from 0 gives 2. No lit row counts as row 0, so a
// step of 1 then gives 1.
int32_t TMenuBarStrip::StepRow(int32_t from, int32_t step) const
{
    const auto n = int32_t(Menu->Rows.size());
    if (n == 0)
        return -1;
    return ((from < 0 ? 0 : from) + step + n) % n;
}

// key must be in upper case. The first row with the mark wins, and -1 means there is none.
int32_t TMenuBarStrip::RowOfLetter(uint16_t key) const
{
    for (int32_t i = 0; i < int32_t(Menu->Rows.size()); ++i) {
        int32_t a = -1;
        const UnicodeString text = StripAccelerator(Menu->Rows[size_t(i)]->Caption, &a);
        if (a >= 0 && UpperCase(text.substr(size_t(a), 1))[0] == key)
            return i;
    }
    return -1;
}

// True means the key was used. While a drop-down runs the answer is false, as keys then belong to
// its tracker.
bool TMenuBarStrip::Key(TKeyboardData& key)
{
    if (key.Kind != kdKeyDown || Hidden || Menu->Rows.empty() || Tracking)
        return false;
    const uint16_t k = key.Key;
    const bool letter = (k >= u'A' && k <= u'Z') || (k >= u'0' && k <= u'9');
    if ((key.Shift & ssAlt) && letter) {
        const int32_t row = RowOfLetter(k);
        // An Alt combination that matches no entry is left for the form.
        if (row < 0)
            return false;
        KeyMode = false;
        PostTrack(row, true);
        return true;
    }
    // F10 without modifiers switches the keyboard mode on with the first entry lit, or off again.
    if (k == vkF1 + 9 && (key.Shift & kModifierBits) == 0) {
        KeyMode = !KeyMode;
        SetHot(KeyMode ? 0 : -1);
        return true;
    }
    if (!KeyMode)
        return false;
    switch (k) {
    case vkLeft: SetHot(StepRow(Hot, -1)); return true;
    case vkRight: SetHot(StepRow(Hot, 1)); return true;
    case vkEscape: KeyMode = false; SetHot(-1); return true;
    case vkReturn:
    case vkDown:
    case vkUp:
        KeyMode = false;
        PostTrack(std::max(Hot, 0), true);
        return true;
    default: break;
    }
    if (letter) {
        const int32_t row = RowOfLetter(k);
        if (row >= 0) {
            KeyMode = false;
            PostTrack(row, true);
        }
        // In keyboard mode a letter without a match is swallowed too, so it does not end up as
        // typing in the form.
        return true;
    }
    return false;
}

void TMenuBarStrip::PostTrack(int32_t row, bool byKey)
{
    // Input handlers of the form run with its input shut: the drop-down runs from a posted
    // call instead, once this message has been handled.
    PendingRow = row;
    PendingByKey = byKey;
    // Set before the call runs, so the entry is painted as selected at once and a second press on
    // it is ignored.
    Open = row;
    Invalidate();
    // One call is enough: a later request just replaces the row that the waiting call will read.
    if (PendingCall || !Application)
        return;
    PendingCall = Application->PostCall(
        TCallMethod(this, +[](void* self, void*, int32_t, TRefObject*) {
            auto* bar = static_cast<TMenuBarStrip*>(self);
            // Cleared first, so Dispose does not free the handle of a call that is already
            // running, and a new one can be posted.
            bar->PendingCall = nullptr;
            // A chosen item may remove the bar, which would free the strip in the middle of Track.
            auto keep = TRef<TMenuBarStrip>::Share(bar);
            bar->Track(bar->PendingRow, bar->PendingByKey);
        }),
        nullptr, 0, nullptr);
}

// Runs one drop-down after another until an item is chosen or the user leaves the bar. Each turn
// uses a fresh tracker, which reports through BarSwitchTo or BarStep where to go next.
void TMenuBarStrip::Track(int32_t row, bool byKey)
{
    if (Tracking)
        return;
    Tracking = true;
    try {
        // Tested again on each turn, because the menu may have shrunk or the bar may have left its
        // form while the last drop-down ran.
        while (row >= 0 && row < int32_t(Menu->Rows.size()) && Helper && Helper->Form) {
            TQxMenuItem* item = Menu->Rows[size_t(row)];
            Open = row;
            Hot = row;
            Invalidate();
            if (item->Flags & mfDisabled)
                break;
            if (!item->SubMenu) {
                item->Click();
                break;
            }
            auto t = New<TMenuTracker>();
            t->Owner = Helper->Form;
            t->Theme = Theme;
            t->Bar = this;
            ActiveTracker = t.Get();
            const TRect ir = ItemRect(row);
            const TPoint o = Frame()->GetScreenOrigin();
            try {
                // The anchor is the entry's rectangle in screen coordinates. The first row is lit
                // only when the keyboard opened the drop-down.
                RunTracker(t.Get(), item->SubMenu,
                           {o.X + ir.Left, o.Y + ir.Top, o.X + ir.Right, o.Y + ir.Bottom}, true,
                           byKey);
            } catch (...) {
                ActiveTracker = nullptr;
                throw;
            }
            ActiveTracker = nullptr;
            if (t->Chosen || !t->Bar)
                break;
            // A move by mouse opens the next menu with no row lit; a step by key lights the first
            // one.
            if (t->BarSwitchTo >= 0) {
                row = t->BarSwitchTo;
                byKey = false;
            } else if (t->BarStep != 0) {
                row = StepRow(row, t->BarStep);
                byKey = true;
            } else {
                break;
            }
        }
    } catch (...) {
        Tracking = false;
        Open = -1;
        throw;
    }
    Tracking = false;
    Open = -1;
    Hot = -1;
    Invalidate();
}

void TQxMainMenuHelper::Dispose()
{
    if (Form) {
        // Both callbacks hold a plain pointer to the strip, so they go before it is freed.
        Form->TopStrip = nullptr;
        Form->MenuKeys = nullptr;
    }
    if (TMenuBarStrip* bar = Bar) {
        Bar = nullptr;
        bar->Helper = nullptr;
        Free(bar);
    }
    if (Form) {
        // Laid out after TopStrip is gone, so the root control gets the bar's space back.
        Form->LayoutRoot();
        Form = nullptr;
    }
    TQxMenuHelper::Dispose();
}

void TQxMainMenuHelper::ItemChanged(TQxMenu* menu, TQxMenuItem* item, int32_t kind)
{
    // Changes inside a drop-down do not affect the bar.
    if (menu != Menu || !Bar)
        return;
    if (menu->UpdateLock > 0) {
        // EndUpdate then calls Redraw once for the whole batch.
        menu->RedrawPending = true;
        return;
    }
    Redraw(menu);
    if (kind == 0) {
        // The item leaves the list right after this.
        std::erase(menu->Rows, item);
        Bar->LayoutItems();
    }
}

void TQxMainMenuHelper::Redraw(TQxMenu* menu)
{
    if (menu != Menu || !Bar)
        return;
    // Rows must be fresh before the lefts are measured, as both are indexed by the same row
    // number.
    PopulateMenu(menu);
    Bar->LayoutItems();
    Bar->Invalidate();
}

// Puts menu on the form as its bar; nothing happens when a part of the form is not there yet. A
// menu sits on one bar at a time, so an earlier one is removed first.
void SetWindowMenu(TDrawFormServices* form, TQxMenu* menu, TMenuTheme* theme)
{
    if (!form || !menu || !form->ServiceForm || !form->ServiceForm->RootControl)
        return;
    RemoveWindowMenu(menu);
    SetTreeHelper(menu, nullptr, menu->Helper);
    TServiceForm* sf = form->ServiceForm;
    TRootControl* root = sf->RootControl;
    TDrawFrame* top = sf->RootFrame();
    if (root->Frame() == top) {
        // The first bar of the form: the root control moves onto a frame of its own below it.
        TDrawFrame* fresh = top->InsertChild(0);
        // Needed once per form: later the root control already has a frame of its own, and the
        // test above fails.
        root->ReplaceFrame(fresh);
    }
    auto helper = New<TQxMainMenuHelper>();
    helper->Menu = menu;
    helper->Form = form;
    auto* bar = new TMenuBarStrip;
    bar->SetFrame(top->InsertChild(top->ChildCount()));
    bar->Helper = helper.Get();
    bar->Menu = menu;
    bar->Theme = theme ? TRef<TMenuTheme>::Share(theme) : New<TMenuTheme>(root->GetStyles());
    bar->Next = GBars;
    GBars = bar;
    helper->Bar = bar;
    // Submenus get the helper too, so clearing it later has to go through the whole tree.
    SetTreeHelper(menu, helper.Get(), nullptr);
    helper->PopulateMenu(menu);
    bar->LayoutItems();
    form->TopStrip = [bar](int32_t w) { return bar->LayoutWidth(w); };
    form->MenuKeys = [bar](TKeyboardData& k) { return bar->Key(k); };
    // Last, as the layout calls TopStrip and needs the strip measured and linked.
    form->LayoutRoot();
    helper.Detach();  // the tree holds it until RemoveWindowMenu
}

// Does nothing for a menu that is not on a bar. Submenus share the bar's helper, so the test
// against helper->Menu keeps a call with a submenu from removing the bar.
void RemoveWindowMenu(TQxMenu* menu)
{
    if (!menu)
        return;
    auto* helper = dynamic_cast<TQxMainMenuHelper*>(menu->Helper);
    if (!helper || helper->Menu != menu)
        return;
    // The menus are released before the helper is freed, or they would keep a pointer to it.
    SetTreeHelper(menu, nullptr, helper);
    Free(helper);
}

TMenuBarStrip* MenuBarOf(TDrawFormServices* form)
{
    for (TMenuBarStrip* b = GBars; b; b = b->Next)
        if (b->Helper && b->Helper->Form == form)
            return b;
    return nullptr;
}

int32_t WindowMenuHeight(TDrawFormServices* form)
{
    TMenuBarStrip* b = MenuBarOf(form);
    return b && !b->Hidden ? b->Height : 0;
}

TRect MenuBarItemRect(TDrawFormServices* form, int32_t index)
{
    TMenuBarStrip* b = MenuBarOf(form);
    return b ? b->ItemRect(index) : TRect{};
}

int32_t MenuBarHot(TDrawFormServices* form)
{
    TMenuBarStrip* b = MenuBarOf(form);
    // An open entry goes before a merely lit one; -1 when there is neither.
    return b ? (b->Open >= 0 ? b->Open : b->Hot) : -1;
}

TRect TMenuLevelInfo::RowRect(int32_t row) const
{
    for (TMenuTracker* t : GTrackers)
        for (const TLevel& l : t->Levels)
            if (l.Services == Form) {
                const TRect r = l.View->RowRect(row);
                const TPoint p = l.View->GetPosition();
                // Moves the rectangle from the view's coordinates by the view's position in its
                // form.
                return OffsetRect(r, p.X, p.Y);
            }
    return {};
}

// Outer loops come first, and within a loop the first level comes first.
std::vector<TMenuLevelInfo> OpenMenuLevels()
{
    std::vector<TMenuLevelInfo> out;
    for (TMenuTracker* t : GTrackers)
        for (const TLevel& l : t->Levels)
            out.push_back({l.Menu, l.Services, l.View->Hot, l.View->ScrollY});
    return out;
}

void InitDrawMenusModule()
{
    EnsureMenuIds(0);
}

// Frees the hidden levels kept for owner. Nil frees them for all owners and drops the listener as
// well.
void ReleaseMenuLevels(TDrawFormServices* owner)
{
    drawmenus::TLevelPoolWatch::ReleasePooledLevels(owner);
    if (!owner && drawmenus::GLevelPoolWatch)
        FreeAndNil(drawmenus::GLevelPoolWatch);
}

void FinishDrawMenusModule()
{
    ReleaseMenuLevels(nullptr);
    GMenuIds.clear();
    GMenuIds.shrink_to_fit();
}

}  // namespace kov
