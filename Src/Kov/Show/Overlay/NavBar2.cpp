// NavBar2 - the button-strip navigation bar.
#include "NavBar2.h"
#include "SysBitmap.h"
#include "SysLoadThrottle.h"
#include "SysPixelFormat.h"
#include "qxIni.h"
#include "qxKovTypes2.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include "qxUTF8.h"
#include <algorithm>
#include <map>
#include <tuple>

namespace kov {

namespace {

// Draws a bar as a grid of tiled cells with a row of buttons in one cell, and turns mouse events
// into button states and clicks. Load reads the grid and its textures from the skin; SetButtons
// then builds the buttons, places them through Layout and paints. Later state changes grow the
// Dirty rectangle, and Render redraws that area and empties it. Cells and buttons hold plain
// pointers into the bar's picture cache, so the cache must outlive them.
const char16_t* const kKnownNavNames[] = {u"home", u"backward", u"forward", u"pause",
                                          u"print", u"help", u"exit"};
const char16_t* const kStateNames[4] = {u"Normal", u"Hover", u"Pressed", u"Disabled"};

enum : int32_t { kPlain = 0, kGray = 1, kGrayDisabled = 2 };

void Progress() { (void)DefLoadCallback()(0.5f); }

UnicodeString IniText(TIniList* section, const UnicodeString& key)
{
    return TIniItem::GetValue(TIniList::FindKey(section, key));
}

bool HasKey(TIniList* section, const UnicodeString& key)
{
    return TIniList::FindKey(section, key) != nullptr;
}

int32_t IniInt(TIniList* section, const UnicodeString& key, int32_t def, int32_t lo, int32_t hi)
{
    // The default goes through the clamp as well, so it cannot fall outside lo..hi; std::clamp
    // needs lo <= hi.
    return std::clamp(TIniItem::GetInteger(TIniList::FindKey(section, key), def), lo, hi);
}

// "x, y, w, h" as the rectangle (x, y, x + w, y + h); a missing key is the empty rectangle.
// Any other count raises with message.
TRect ReadBounds(TIniList* section, const UnicodeString& key, const std::string& message)
{
    if (!HasKey(section, key))
        return {};
    const std::vector<UnicodeString> v = SplitSkinValues(IniText(section, key));
    if (v.size() != 4)
        throw ENavSkinError(message + std::to_string(v.size()) + " values.");
    const int32_t lim = kMaxNavPictureSide;
    // The position may be negative, the size may not. Clamping before the additions keeps x + w
    // within twice the limit. "10, 5, 20, 30" becomes (10, 5, 30, 35).
    const int32_t x = std::clamp(SkinInt(v[0], 0), -lim, lim);
    const int32_t y = std::clamp(SkinInt(v[1], 0), -lim, lim);
    const int32_t w = std::clamp(SkinInt(v[2], 0), 0, lim);
    const int32_t h = std::clamp(SkinInt(v[3], 0), 0, lim);
    return {x, y, x + w, y + h};
}

TRect ButtonBounds(TIniList* section, const UnicodeString& key)
{
    return ReadBounds(section, key,
                      "Bounds should contains 4 values. For example: BtnTextureNormalBounds="
                      "0,0,20,20. But KOV found only ");
}

// The 32-bit form of a loaded picture; null when it is none or too large.
TRef<TSysBitmap> AsBarPicture(TRef<TSysBitmap> b)
{
    if (!b || b->Width() < 1 || b->Height() < 1 || b->Width() > kMaxNavPictureSide ||
        b->Height() > kMaxNavPictureSide)
        return {};
    // A picture already in this format is passed on uncopied, so the cache then shares the
    // loader's bitmap. Code that alters pixels must work on a copy, as the gray path in
    // LoadPicture does.
    if (b->PixelFormat() == A8R8G8B8)
        return b;
    TRef<TSysBitmap> c = CreateSysBitmap(b->Width(), b->Height(), A8R8G8B8);
    c->CopyRect({0, 0, b->Width(), b->Height()}, b.Get(), {0, 0}, 0);
    return c;
}

}  // namespace

// Owns the bitmaps that cells and buttons point to. Entries are added but not removed singly, so a
// borrowed pointer stays good until the whole cache goes.
struct TNavBar::TCache {
    struct TItem {
        TRef<TSysBitmap> Source;
        // The key is the source rectangle's four edges plus the effect, so one cut in both gray
        // forms makes two entries. A null value records a cut that lay outside the picture.
        std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>, TRef<TSysBitmap>>
            Derived;
    };
    std::map<UnicodeString, TItem> Items;  // by lower-cased name
    int32_t GrayCopies = 0;
};

TNavBar::TNavBar() : FCache(std::make_unique<TCache>()) {}

void TNavBar::Dispose()
{
    // Cells and buttons go first because they hold raw pointers into the cache released next.
    Cells.clear();
    Objects.clear();
    FCache.reset();
    FIni.Reset();
    TCustomNavBar::Dispose();
}

int32_t TNavBar::GrayCopies() const { return FCache ? FCache->GrayCopies : 0; }

// Turns a 1-based column and row into a row-major index, sizing Cells on first use after Load has
// cleared it. Both arguments must lie inside the grid; with Cols 3, column 2 of row 2 is index 1 *
// 3 + 1 = 4.
TNavBar::TNavCell& TNavBar::Cell(int32_t column, int32_t row)
{
    const size_t count = size_t(Cols) * size_t(Rows);
    if (Cells.size() != count)
        Cells.resize(count);
    return Cells[size_t(row - 1) * size_t(Cols) + size_t(column - 1)];
}

// Returns the cached source with the caller's rectangle, or a gray cut-out whose rectangle starts
// at (0, 0). An empty name or a failed load gives a null Bitmap but keeps the rectangle, whose
// size Render still uses for centring.
TNavBar::TPicture TNavBar::LoadPicture(const UnicodeString& file, const TRect& rect,
                                       int32_t effect)
{
    TPicture p;
    p.Rect = rect;
    if (file.empty())
        return p;
    const UnicodeString key = LowerCase(file);
    auto found = FCache->Items.find(key);
    if (found == FCache->Items.end()) {
        KOV_ASSERT_MSG(OnLoadImage, "TNavBar: no picture loader");
        TRef<TSysBitmap> bitmap;
        OnLoadImage(this, FFolder.empty() ? file : FFolder + file, bitmap);
        // A failed load is stored too, as a null Source, so the loader is not asked again for the
        // same name.
        found = FCache->Items.emplace(key, TCache::TItem{AsBarPicture(std::move(bitmap)), {}})
                    .first;
    }
    TCache::TItem& item = found->second;
    if (!item.Source)
        return p;
    if (effect == kPlain) {
        p.Bitmap = item.Source.Get();
        return p;
    }
    const auto dkey = std::make_tuple(rect.Left, rect.Top, rect.Right, rect.Bottom, effect);
    auto derived = item.Derived.find(dkey);
    if (derived == item.Derived.end()) {
        TRef<TSysBitmap> gray;
        // The rectangle comes from the skin and may reach past the picture; the copy takes the
        // size of the part that exists.
        const TRect cut = NavClip(rect, item.Source->Width(), item.Source->Height());
        if (!cut.IsEmpty()) {
            gray = CreateSysBitmap(cut.Width(), cut.Height(), A8R8G8B8);
            NavCopyRect(gray.Get(), 0, 0, item.Source.Get(), cut, {0, 0, cut.Width(), cut.Height()});
            for (int32_t y = 0; y < gray->Height(); ++y) {
                TFColorA* px = gray->Row32(y);
                for (int32_t x = 0; x < gray->Width(); ++x) {
                    // The plain mean of the three channels: 30, 60 and 120 give 70.
                    const uint8_t v = uint8_t((px[x].b + px[x].g + px[x].r) / 3);
                    px[x].b = px[x].g = px[x].r = v;
                    // The disabled form also keeps a quarter of its opacity: alpha 200 becomes 50.
                    if (effect == kGrayDisabled)
                        px[x].a = uint8_t(px[x].a >> 2);
                }
            }
            ++FCache->GrayCopies;
        }
        derived = item.Derived.emplace(dkey, gray).first;
    }
    p.Bitmap = derived->second.Get();
    // The copy holds just the cut, so the offset into the source no longer applies.
    if (p.Bitmap)
        p.Rect = {0, 0, p.Bitmap->Width(), p.Bitmap->Height()};
    return p;
}

// Reads button names, grid and cell textures, and keeps the ini because SetButtons reads the
// button sections from it. Loaded stays 0 until the last step, so after an exception Render does
// nothing and SetButtons stops after its base call.
void TNavBar::Load(TIniFile* ini, const UnicodeString& folder)
{
    KOV_ASSERT(ini);
    FIni = TRef<TIniFile>::Share(ini);
    FFolder = folder;
    ButtonNames.clear();
    Cells.clear();
    Objects.clear();
    Loaded = 0;
    TSectionList* sections = ini->SectionList();
    const int32_t count = TObjectList::GetCount(sections);
    for (int32_t i = 0; i < count; ++i) {
        TIniSection* s = sections->GetSection(i);
        if (!s)
            continue;
        const UnicodeString name = Trim(s->GetName());
        // The prefix matches in any case, but the rest must equal a known name exactly:
        // "ACTION-home" counts, "Action-Home" does not. The order of the sections gives the
        // indexes that SetButtons looks up.
        if (name.size() < 7 || LowerCase(name.substr(0, 7)) != u"action-")
            continue;
        const UnicodeString rest = name.substr(7);
        for (const char16_t* known : kKnownNavNames)
            if (rest == known)
                ButtonNames.push_back(rest);
    }
    Progress();
    TIniList* common = TIniFile::FindSection(ini, u"Common");
    RecommendedScale = float(TIniItem::GetFloat(TIniList::FindKey(common, u"RecommendedScale"), 8));
    const int32_t cols = TIniItem::GetInteger(TIniList::FindKey(common, u"ColsCount"), 0);
    const int32_t rows = TIniItem::GetInteger(TIniList::FindKey(common, u"RowsCount"), 0);
    // An oversized grid is refused before anything is sized by it; negative counts become 0 below,
    // which leaves a bar without cells.
    if (cols > kMaxNavGridSide || rows > kMaxNavGridSide)
        throw ENavSkinError("ColsCount/RowsCount in [Common] above " +
                            std::to_string(kMaxNavGridSide));
    Cols = std::max(0, cols);
    Rows = std::max(0, rows);
    TIniList* cwo = TIniFile::FindSection(ini, u"CellWithObjects");
    ObjectsOffsets = {IniInt(cwo, u"LeftOffset", 0, 0, kMaxNavBarSide),
                      IniInt(cwo, u"TopOffset", 0, 0, kMaxNavBarSide),
                      IniInt(cwo, u"RightOffset", 0, 0, kMaxNavBarSide),
                      IniInt(cwo, u"BottomOffset", 0, 0, kMaxNavBarSide)};
    ObjectsCell = {1, 1};
    if (HasKey(cwo, u"Cell")) {
        const std::vector<UnicodeString> v = SplitSkinValues(IniText(cwo, u"Cell"));
        if (v.size() != 2)
            throw ENavSkinError("Incorrect number of parameters in field \"Cell\"");
        ObjectsCell = {SkinInt(v[0], 1), SkinInt(v[1], 1)};
    }
    // A cell outside the grid holds the buttons in the nearest one.
    ObjectsCell.X = std::clamp(ObjectsCell.X, 1, std::max(1, Cols));
    ObjectsCell.Y = std::clamp(ObjectsCell.Y, 1, std::max(1, Rows));
    Progress();
    // Section names put the column first: "Cell(2:1)" is column 2 of row 1.
    for (int32_t c = 1; c <= Cols; ++c)
        for (int32_t r = 1; r <= Rows; ++r) {
            const UnicodeString sectionName =
                u"Cell(" + IntToStr(c) + u":" + IntToStr(r) + u")";
            TIniList* s = TIniFile::FindSection(ini, sectionName);
            const TRect b = ReadBounds(s, u"Bounds",
                                       "Incorrect number of parameters in field \"Bounds\" in [" +
                                           UnicodeToUTF8(sectionName) + "]: ");
            TNavCell& cell = Cell(c, r);
            cell = TNavCell{};
            cell.Bounds = b;
            cell.Texture = LoadPicture(IniText(s, u"flnm_Texture"), b, kPlain).Bitmap;
            // These sizes are the skin's; Layout replaces the width in the buttons' column and the
            // height in their row.
            cell.W = b.Width();
            cell.H = b.Height();
        }
    Progress();
    Loaded = 1;
}

// Rebuilds the buttons, lays out the bar and paints it in full. The objects are made afresh, so
// hover, pressed and disabled states all return to 0.
void TNavBar::SetButtons(std::span<const int32_t> values)
{
    TCustomNavBar::SetButtons(values);
    if (!Loaded)
        return;
    TIniList* objectsSection = TIniFile::FindSection(FIni.Get(), u"Objects");
    const int32_t most = IniInt(objectsSection, u"Count", 0, 0, kMaxNavObjects);
    // The skin's Count caps the list: five enabled buttons with Count 3 show the first three.
    const int32_t count = std::min(int32_t(EnabledButtons.size()), most);
    Objects.assign(size_t(count), TNavObject{});
    for (int32_t i = 0; i < count; ++i) {
        TNavObject& o = Objects[size_t(i)];
        TIniList* os = TIniFile::FindSection(FIni.Get(), u"Object" + IntToStr(i + 1));
        o.ShiftPressed = IniInt(os, u"ShiftPressed", 0, -kMaxNavBarSide, kMaxNavBarSide);
        o.GrayNormal = TIniItem::GetBool(TIniList::FindKey(os, u"GrayNormal"), false);
        o.GrayDisabled = TIniItem::GetBool(TIniList::FindKey(os, u"GrayDisabled"), false);
        o.Space = IniInt(os, u"Space", 0, 0, kMaxNavBarSide);
        const int32_t nameIndex = EnabledButtons[size_t(i)];
        // The object keeps its slot and its Space, so the index given to OnClick still matches
        // EnabledButtons.
        if (nameIndex < 0 || nameIndex >= int32_t(ButtonNames.size()))
            continue;  // an index of no name: an empty button
        TIniList* as = TIniFile::FindSection(FIni.Get(), u"Action-" + ButtonNames[size_t(nameIndex)]);
        const UnicodeString normalFile = IniText(as, u"flnm_BtnTextureNormal");
        const TRect normalRect = ButtonBounds(as, u"BtnTextureNormalBounds");
        const UnicodeString normalBg = IniText(as, u"flnm_BgTextureNormal");
        const TRect normalBgRect = ButtonBounds(as, u"BgTextureNormalBounds");
        const UnicodeString normalPlay = IniText(as, u"flnm_BtnTextureNormalPlay");
        o.HasPlay = !normalPlay.empty();
        for (int32_t s = 0; s < 4; ++s) {
            const UnicodeString st = kStateNames[s];
            const UnicodeString btnKey = u"flnm_BtnTexture" + st;
            // A state's own key wins even when its value is empty, which leaves that state without
            // a picture; an absent key falls back to the normal one.
            const UnicodeString file = HasKey(as, btnKey) ? IniText(as, btnKey) : normalFile;
            const UnicodeString rectKey = u"BtnTexture" + st + u"Bounds";
            const TRect rect = HasKey(as, rectKey) ? ButtonBounds(as, rectKey) : normalRect;
            // Hover and pressed pictures stay in colour whatever the flags say.
            const int32_t effect = s == 3 && o.GrayDisabled ? kGrayDisabled
                                   : s == 0 && o.GrayNormal ? kGray
                                                            : kPlain;
            o.Button[s] = LoadPicture(file, rect, effect);
            const UnicodeString bgKey = u"flnm_BgTexture" + st;
            const UnicodeString bgFile = HasKey(as, bgKey) ? IniText(as, bgKey) : normalBg;
            const UnicodeString bgRectKey = u"BgTexture" + st + u"Bounds";
            const TRect bgRect = HasKey(as, bgRectKey) ? ButtonBounds(as, bgRectKey) : normalBgRect;
            o.Background[s] = LoadPicture(bgFile, bgRect, kPlain);
            // Play pictures share the button's rectangle and effect, so their files must be
            // arranged like the button's files.
            if (o.HasPlay) {
                const UnicodeString playKey = u"flnm_BtnTexture" + st + u"Play";
                const UnicodeString playFile = HasKey(as, playKey) ? IniText(as, playKey) : normalPlay;
                o.Play[s] = LoadPicture(playFile, rect, effect);
            }
        }
        // The normal background's bounds set the button's size, and the button picture is centred
        // in it. Without those bounds the button takes no width beyond its Space.
        o.Width = normalBgRect.Width();
        o.Height = normalBgRect.Height();
    }
    // Layout goes first because it sets the Width and Height used for the full rectangle.
    Layout();
    Invalidate({0, 0, Width, Height});
    Render();
}

// Fits the grid around the buttons: sizes their column and row, sums widths and heights into cell
// positions, then places the buttons from left to right. Throws ENavSkinError when a limit is
// exceeded.
void TNavBar::Layout()
{
    if (Cols < 1 || Rows < 1) {
        Width = Height = 0;
        return;
    }
    // The sums are 64-bit so they cannot overflow before the check. Offsets 5 and 5 with three
    // buttons 40 wide and Space 2 give 10 + 3 * 42 = 136; the last button's Space counts too.
    int64_t w = int64_t(ObjectsOffsets.Left) + ObjectsOffsets.Right;
    for (const TNavObject& o : Objects)
        w += int64_t(o.Width) + o.Space;
    // The first button's height stands for the whole row.
    int64_t h = int64_t(ObjectsOffsets.Top) + ObjectsOffsets.Bottom;
    if (!Objects.empty())
        h += Objects[0].Height;
    if (w > kMaxNavBarSide || h > kMaxNavBarSide || w * h > kMaxNavBarPixels)
        throw ENavSkinError("the buttons need more than " + std::to_string(kMaxNavBarSide) +
                            " pixels");
    if (!Objects.empty()) {
        // The whole column gets the width and the whole row the height, because the sums below
        // read widths from row 1 and heights from column 1, wherever the buttons sit.
        for (int32_t r = 1; r <= Rows; ++r)
            Cell(ObjectsCell.X, r).W = int32_t(w);
        for (int32_t c = 1; c <= Cols; ++c)
            Cell(c, ObjectsCell.Y).H = int32_t(h);
    }
    // xs[c] is the right edge of column c and the left edge of the next: widths 10, 136 and 10
    // give 0, 10, 146, 156.
    std::vector<int32_t> xs(size_t(Cols) + 1, 0), ys(size_t(Rows) + 1, 0);
    for (int32_t c = 1; c <= Cols; ++c) {
        const int64_t x = int64_t(xs[size_t(c - 1)]) + Cell(c, 1).W;
        if (x > kMaxNavBarSide)
            throw ENavSkinError("the cells need more than " + std::to_string(kMaxNavBarSide) +
                                " pixels");
        xs[size_t(c)] = int32_t(x);
    }
    for (int32_t r = 1; r <= Rows; ++r) {
        const int64_t y = int64_t(ys[size_t(r - 1)]) + Cell(1, r).H;
        if (y > kMaxNavBarSide)
            throw ENavSkinError("the cells need more than " + std::to_string(kMaxNavBarSide) +
                                " pixels");
        ys[size_t(r)] = int32_t(y);
    }
    for (int32_t c = 1; c <= Cols; ++c)
        for (int32_t r = 1; r <= Rows; ++r) {
            TNavCell& cell = Cell(c, r);
            cell.X = xs[size_t(c - 1)];
            cell.Y = ys[size_t(r - 1)];
        }
    const TNavCell& home = Cell(ObjectsCell.X, ObjectsCell.Y);
    int32_t left = home.X + ObjectsOffsets.Left;
    for (TNavObject& o : Objects) {
        o.Left = left;
        o.Top = home.Y + ObjectsOffsets.Top;
        left += o.Width + o.Space;
    }
    // The bar: the widths of row 1 and the heights of column 1.
    Width = xs[size_t(Cols)];
    Height = ys[size_t(Rows)];
    // Two sides within their limits can still make too large an area, so the product is checked as
    // well.
    if (int64_t(Width) * Height > kMaxNavBarPixels)
        throw ENavSkinError("a bar of " + std::to_string(Width) + " x " + std::to_string(Height) +
                            " pixels is too large");
}

// Dirty is one rectangle that grows to take in r. Drawing waits for Render, so several changes
// cost one pass.
void TNavBar::Invalidate(const TRect& r) { Dirty = NavUnion(Dirty, r); }

// Redraws the dirty area in layers: cleared alpha, tiled cells, button backgrounds, button
// pictures, then the hue shift. With Dirty empty it returns at once, so callers need not check
// whether anything changed.
void TNavBar::Render()
{
    if (!Loaded || Dirty.IsEmpty() || Cells.empty())
        return;
    if (Width < 1 || Height < 1) {
        Dirty = {};
        return;
    }
    if (!Bitmap || Bitmap->Width() != Width || Bitmap->Height() != Height) {
        Bitmap = CreateSysBitmap(Width, Height, A8R8G8B8);
        // A new bitmap has no earlier pixels to keep, so the whole bar must be drawn.
        Dirty = {0, 0, Width, Height};
    }
    const TRect dirty = NavClip(Dirty, Width, Height);
    // Reset before drawing, so an area invalidated from a callback during this pass is kept for
    // the next one.
    Dirty = {};
    if (dirty.IsEmpty())
        return;
    for (int32_t y = dirty.Top; y < dirty.Bottom; ++y) {
        TFColorA* px = Bitmap->Row32(y);
        for (int32_t x = dirty.Left; x < dirty.Right; ++x)
            px[x].a = 0;
    }
    Progress();
    if (ShowBackground)
        for (const TNavCell& cell : Cells) {
            const TRect area = NavIntersect({cell.X, cell.Y, cell.X + cell.W, cell.Y + cell.H}, dirty);
            // Clipping keeps the row reads below inside the texture even when the skin's bounds
            // exceed it.
            const TRect src = cell.Texture ? NavClip(cell.Bounds, cell.Texture->Width(),
                                                     cell.Texture->Height())
                                           : TRect{};
            if (area.IsEmpty() || src.IsEmpty())
                continue;
            // Tiles repeat the source rectangle from the cell's origin; copied, not blended.
            const int32_t tw = src.Width(), th = src.Height();
            for (int32_t y = area.Top; y < area.Bottom; ++y) {
                // Counting from the cell's origin, not from the dirty area, keeps the pattern
                // fixed across partial redraws. With tiles 20 high, a pixel 45 rows below the
                // cell's top reads tile row 5.
                const TFColorA* srow = cell.Texture->Row32(src.Top + (y - cell.Y) % th);
                TFColorA* drow = Bitmap->Row32(y);
                int32_t sx = (area.Left - cell.X) % tw;
                for (int32_t x = area.Left; x < area.Right; ++x) {
                    drow[x] = srow[src.Left + sx];
                    if (++sx == tw)
                        sx = 0;
                }
            }
        }
    Progress();
    // Without an IsPlaying callback the bar counts as not paused and shows the Button pictures.
    const bool paused = IsPlaying && !IsPlaying(this);
    for (const TNavObject& o : Objects) {
        // A pressed picture moves right and down by ShiftPressed, so the area must reach that far
        // past the button.
        const int32_t grow = std::max(0, o.ShiftPressed);
        const TRect area = NavIntersect({o.Left, o.Top, o.Left + o.Width + grow,
                                         o.Top + o.Height + grow}, dirty);
        if (area.IsEmpty())
            continue;
        const TPicture& bg = o.Background[o.State & 3];
        if (bg.Bitmap)
            NavBlendRect(Bitmap.Get(), o.Left, o.Top, bg.Bitmap,
                         {bg.Rect.Left, bg.Rect.Top, bg.Rect.Left + o.Width, bg.Rect.Top + o.Height},
                         area);
        const TPicture& btn = paused && o.HasPlay ? o.Play[o.State & 3] : o.Button[o.State & 3];
        if (btn.Bitmap) {
            // The normal picture's size centres the other states too, so pictures do not jump
            // between states. A button 40 wide with a picture 20 wide gives Left + 10, or Left +
            // 11 when pressed with ShiftPressed 1.
            const int32_t w = o.Button[0].Rect.Width(), h = o.Button[0].Rect.Height();
            int32_t x = o.Left + (o.Width - w) / 2, y = o.Top + (o.Height - h) / 2;
            if (o.State == 2) {
                x += o.ShiftPressed;
                y += o.ShiftPressed;
            }
            NavBlendRect(Bitmap.Get(), x, y, btn.Bitmap,
                         {btn.Rect.Left, btn.Rect.Top, btn.Rect.Left + w, btn.Rect.Top + h}, area);
        }
    }
    Progress();
    // Limited to the dirty area, since the pixels outside it already carry the shift.
    if (Hue != 0)
        ShiftBitmapHSL(Bitmap.Get(), dirty, nullptr, Hue, 0, 0);
    if (OnPaint)
        OnPaint(this, dirty);
}

// Marks the button's area for redrawing but does not draw; callers run Render after their last
// change. index must name an existing button, and an unchanged state marks nothing.
void TNavBar::SetState(int32_t index, uint8_t state)
{
    TNavObject& o = Objects[size_t(index)];
    if (o.State == state)
        return;
    // Entering state 2 draws into the wider area and leaving it must erase there, so both
    // directions count.
    const bool pressedChange = o.State == 2 || state == 2;
    o.State = state;
    const int32_t grow = pressedChange ? std::max(0, o.ShiftPressed) : 0;
    Invalidate({o.Left, o.Top, o.Left + o.Width + grow, o.Top + o.Height + grow});
}

// False until Render has made a bitmap, so a press before the first paint is ignored.
bool TNavBar::Inside(int32_t x, int32_t y) const
{
    return Bitmap && x >= 0 && y >= 0 && x < Bitmap->Width() && y < Bitmap->Height();
}

// Sets the looks for a pointer position. During a press it also runs outside the bar, so a held
// button returns to normal when the pointer leaves it and looks pressed again when the pointer
// comes back.
void TNavBar::MoveRules(uint8_t shift, int32_t x, int32_t y)
{
    if (Pressing || Inside(x, y)) {
        if ((shift & 0x10) && !Pressing)
            return;
        Hovering = 1;
        for (int32_t i = 0; i < int32_t(Objects.size()); ++i) {
            TNavObject& o = Objects[size_t(i)];
            if (o.State == 3)
                continue;
            const bool in = NavContains({o.Left, o.Top, o.Left + o.Width, o.Top + o.Height}, x, y);
            // While a press lasts, the pressed button alone can show state 2 and the others stay
            // at 0; hover needs no press in progress.
            SetState(i, !in ? 0 : Pressing ? (i == PressedIndex ? 2 : 0) : 1);
        }
        Render();
    } else if (Hovering) {
        Hovering = 0;
        for (int32_t i = 0; i < int32_t(Objects.size()); ++i)
            if (Objects[size_t(i)].State != 3)
                SetState(i, 0);
        Render();
    }
}

// kind 1 is a press, 0 a move and 2 a release. A click needs button 1 pressed and released over
// the same bar button.
void TNavBar::MouseEvent(int32_t button, uint8_t shift, int32_t x, int32_t y, uint8_t kind)
{
    switch (kind) {
    case 1:
        if (!Inside(x, y) || button != 1)
            return;
        Pressing = 1;
        // Stays -1 when the press misses the buttons. Pressing is set all the same, so dragging
        // onto a button neither hovers nor clicks it.
        PressedIndex = -1;
        for (int32_t i = 0; i < int32_t(Objects.size()); ++i) {
            TNavObject& o = Objects[size_t(i)];
            if (o.State == 3)
                continue;
            if (NavContains({o.Left, o.Top, o.Left + o.Width, o.Top + o.Height}, x, y)) {
                SetState(i, 2);
                PressedIndex = i;
            } else {
                SetState(i, 0);
            }
        }
        Render();
        return;
    case 0:
        MoveRules(shift, x, y);
        return;
    case 2: {
        if (!Inside(x, y)) {
            // A release outside still ends a press in progress, so no button stays held.
            if (!Hovering && !Pressing)
                return;
            Hovering = 0;
        }
        if (button != 1)
            return;
        const int32_t pressed = PressedIndex;
        const bool click = Pressing && pressed >= 0 && pressed < int32_t(Objects.size()) &&
                           OnClick && Objects[size_t(pressed)].State != 3 &&
                           NavContains({Objects[size_t(pressed)].Left, Objects[size_t(pressed)].Top,
                                        Objects[size_t(pressed)].Left + Objects[size_t(pressed)].Width,
                                        Objects[size_t(pressed)].Top + Objects[size_t(pressed)].Height},
                                       x, y);
        // The press ends before OnClick runs, so a handler that calls back into the bar finds none
        // in progress; the local copy keeps the index.
        Pressing = 0;
        PressedIndex = -1;
        if (click)
            OnClick(this, pressed);
        MoveRules(shift, x, y);
        return;
    }
    default:
        KOV_ASSERT_MSG(false, "TNavBar: unknown mouse event kind");
    }
}

// Ignores the time and polls IsPlaying, redrawing when its answer changes. PlayRefresh starts at
// 1, so the first poll takes the redraw path in either case.
void TNavBar::SetTime(double)
{
    if (!IsPlaying)
        return;
    const bool playing = IsPlaying(this);
    if (PlayRefresh || playing != bool(LastPlaying)) {
        for (const TNavObject& o : Objects)
            if (o.HasPlay) {
                Invalidate({o.Left, o.Top, o.Left + o.Width, o.Top + o.Height});
                break;
            }
        Render();
    }
    LastPlaying = playing;
    PlayRefresh = 0;
}

}  // namespace kov
