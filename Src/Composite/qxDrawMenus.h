// qxDrawMenus - menus drawn by the program: a tree of menus and items that is shown as popup
// menus (one popup form per open level) or as a form's menu bar.
//
// TQxMenu is a list of TQxMenuItem (caption, flags, shortcut, icon, submenu, command id, click
// handler). Each level is filled from its items (Populate) every time it opens, after its popup
// handler ran, so a large tree costs nothing until a level is opened. PopupNativeMenu runs a
// popup menu modally: each open level is a popup service form of rows (check or radio mark,
// icon, caption with its "&" letter underlined, shortcut text, submenu arrow, separators, grey
// disabled rows, a bold default) worked by mouse and keys; calls posted to the main thread
// meanwhile run after it closed. SetWindowMenu puts a menu as a bar strip across the top of a
// form; the form's root control moves below it. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TControlStyles;
class TDrawFormServices;
class TDrawSurfaceEx;
class TFrameDevice;
class TImage;
class TMenuDesc;
class TQxMenu;
class TQxMenuHelper;
class TQxMenuItem;

// Item flags.
enum : uint8_t {
    mfDefault = 1,   // bold
    mfRadio = 2,     // the check mark is a dot
    mfChecked = 4,
    mfHidden = 8,    // no row, but keeps its place in the list
    mfDisabled = 16,
};

// Colours and font of drawn menus, from a form's style set.
class TMenuTheme : public TRefObject {
public:
    explicit TMenuTheme(TControlStyles* styles);  // nil: the light defaults at 96 ppi
    TFontParams Font;           // the style set's default font
    TColor32 BarColor = 0;      // the font's back colour: bar and popup face
    TColor32 HighlightText = 0;
    TColor32 Highlight = 0;
    TColor32 DisabledText = 0;  // the store's middle ramp colour
    TColor32 TextColor = 0;
    TColor32 FrameColor = 0;
    double ScaleX = 1, ScaleY = 1;
};

// The selected row of every drawn menu, the same in both style sets.
constexpr TColor32 kMenuHighlight = 0xFF3399FF;
constexpr TColor32 kMenuHighlightText = 0xFFFFFFFF;

// Command ids: the lowest free id (never 0), given back when an item goes.
uint16_t AllocMenuId();
void ReleaseMenuId(uint16_t id);
// Marks first..last used (nothing when last < first).
void ReserveMenuIds(int32_t first, int32_t last);
bool MenuIdUsed(uint16_t id);

// The caption without its "&" marks ("&&" is one "&"), and the index of the marked letter in
// it (-1 when none; a trailing "&" marks nothing).
UnicodeString StripAccelerator(const UnicodeString& caption, int32_t* accelIndex = nullptr);

using TQxItemClick = std::function<void(TQxMenuItem* item, int32_t code, int32_t param)>;

class TQxMenuItem : public TRefObject {
public:
    TQxMenuItem();  // takes a command id
    // Gives back the id, leaves its owner, frees submenu and icon.
    void Dispose() override;
    // Tells the owner menu (kind 1).
    virtual void Changed();
    // Calls OnClick when set.
    virtual void Click();

    void SetFlags(uint8_t flags);
    void SetSubMenu(TQxMenu* menu);  // owned; the former one is freed
    void SetCaption(const UnicodeString& caption);
    void SetShortCut(int32_t packed);
    // The caption, or the caption, a tab and the shortcut's text.
    UnicodeString DisplayText() const;
    bool IsSeparator() const { return Caption == u"-"; }

    uint8_t Flags = 0;
    TQxMenu* Owner = nullptr;    // not owned
    TQxMenu* SubMenu = nullptr;  // owned
    UnicodeString Caption;
    TRef<TImage> Icon;
    uint16_t CommandId = 0;
    int32_t ShortCut = 0;  // packed as in menu descriptions
    TQxItemClick OnClick;
};

class TQxMenu : public TRefObject {
public:
    // Frees the items, the last first.
    void Dispose() override;
    // Fills Rows (the items that show) from the items.
    virtual void Populate();
    // Depth-first in item order.
    virtual bool FindCommand(uint16_t id, TQxMenuItem*& item);
    // Calls OnPopup.
    virtual void DoPopup();
    // kind 0 removed, 1 changed, 2 inserted: tells the helper; a redraw waits while locked.
    virtual void ItemChanged(TQxMenuItem* item, int32_t kind);
    virtual uint8_t GetBarOption();
    virtual void SetBarOption(uint8_t value);

    TQxMenuItem* AddItem();
    TQxMenuItem* InsertItem(int32_t index);
    void DeleteItem(int32_t index);
    TQxMenuItem* ItemAt(int32_t index);  // assertion outside the list
    int32_t Count() const { return int32_t(Items.size()); }
    int32_t IndexOf(const TQxMenuItem* item) const;
    void SetOwnerDraw(bool on) { OwnerDraw = on; }
    void BeginUpdate() { ++UpdateLock; }
    void EndUpdate();

    std::vector<TQxMenuItem*> Items;  // owned
    std::vector<TQxMenuItem*> Rows;   // the open level's rows (Populate)
    TQxMenuHelper* Helper = nullptr;  // set on the whole tree while shown
    std::function<void(TQxMenu* menu, int32_t code, int32_t param)> OnPopup;
    bool OwnerDraw = false;
    std::function<void(TQxMenuItem* item, TDrawSurfaceEx* surface, const TRect& rect,
                       bool selected)>
        OnDrawItem;
    std::function<void(TQxMenuItem* item, int32_t& width, int32_t& height)> OnMeasureItem;
    int32_t UpdateLock = 0;
    bool RedrawPending = false;
    uint8_t BarOption = 0;
    TMenuDesc* Description = nullptr;  // what the menu was built from; not owned
    int32_t PopulateCount = 0;         // how often a level was filled (tests)
};

// Binds a menu tree to where it shows.
class TQxMenuHelper : public TRefObject {
public:
    virtual void PopulateMenu(TQxMenu* menu);  // menu->Populate()
    virtual void ItemChanged(TQxMenu* menu, TQxMenuItem* item, int32_t kind);
    virtual void Redraw(TQxMenu* menu);
    TQxMenu* Menu = nullptr;  // the top menu; not owned
};

// The popup menu of a tree; SelectFirst lights the first row of each level opened by a key.
class TQxPopupMenuHelper : public TQxMenuHelper {
public:
    bool SelectFirst = false;
};

class TMenuBarStrip;

// A menu shown as a form's bar.
class TQxMainMenuHelper : public TQxMenuHelper {
public:
    void Dispose() override;
    void ItemChanged(TQxMenu* menu, TQxMenuItem* item, int32_t kind) override;
    void Redraw(TQxMenu* menu) override;
    TDrawFormServices* Form = nullptr;  // not owned
    TMenuBarStrip* Bar = nullptr;       // on the form's root frame; freed with the helper
};

// The default wait of a menu's modal loop (the GUI seam's MenuLoopWait stands in for it):
// one message from the window queue, posted calls held back until the menu closes. Tests run
// it from their scripts.
void MenuLoopTakeMessage();

// Shows menu at the screen point over owner (nil: no owner) and runs until it closes; the
// chosen item (after its Click), or nil.
TQxMenuItem* PopupNativeMenu(TQxMenu* menu, int32_t x, int32_t y, bool selectFirst,
                             TDrawFormServices* owner = nullptr, TMenuTheme* theme = nullptr);
// Frees the hidden popup levels kept for owner's next menus (nil: every form's).
void ReleaseMenuLevels(TDrawFormServices* owner);
// Makes menu the form's bar (the form's root control moves below it); the menu's former helper
// is freed. Nothing without a form or a menu.
void SetWindowMenu(TDrawFormServices* form, TQxMenu* menu, TMenuTheme* theme);
// Takes the bar off its form and frees the helper.
void RemoveWindowMenu(TQxMenu* menu);
// The bar strip's height on the form (0 without a shown bar).
int32_t WindowMenuHeight(TDrawFormServices* form);
// The height of a bar and a popup row for a theme: the font's line height plus padding.
int32_t MenuRowHeight(const TMenuTheme& theme, TFrameDevice* device);

// Draws a bar entry: disabled in DisabledText, selected in HighlightText on Highlight; the last
// visible entry paints the rest of the bar in BarColor. The caption goes without its "&".
void DrawMenuBarItem(const TMenuTheme& theme, TQxMenuItem* item, TDrawSurfaceEx* surface,
                     const TRect& rect, bool selected, TFrameDevice* device);
// A bar entry's width and height.
void MeasureMenuBarItem(const TMenuTheme& theme, TQxMenuItem* item, TFrameDevice* device,
                        int32_t& width, int32_t& height);

// What the tests look at: the open popup levels (the newest last) and the bar of a form.
struct TMenuLevelInfo {
    TQxMenu* Menu;
    TDrawFormServices* Form;
    int32_t Hot;       // the lit row, -1 none
    int32_t ScrollY;   // pixels scrolled
    TRect RowRect(int32_t row) const;  // in the level form's client pixels
};
std::vector<TMenuLevelInfo> OpenMenuLevels();
TMenuBarStrip* MenuBarOf(TDrawFormServices* form);
// The bar entry's rectangle on its strip (form client pixels); empty when hidden or absent.
TRect MenuBarItemRect(TDrawFormServices* form, int32_t index);
int32_t MenuBarHot(TDrawFormServices* form);

void InitDrawMenusModule();
void FinishDrawMenusModule();

}  // namespace kov
