/*
 * Maps command ids to language keys and texts, and builds the editor's menus and shortcut list
 * from those ids. Builders store a language key as the caption and the command id as the tag;
 * TranslateMenu later replaces the captions through a translator supplied by the caller. Shortcuts
 * are written as text and packed by ParseCommandShortCut, where 0 means none. The larger menus are
 * assembled from the smaller ones, each attached to the item added just before it.
 */
#include "KovObjectEditorCommands.h"

#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

namespace {

// Keys are looked up in the "Objects" section unless they carry their own, as in
// "Common:BtnClose".
struct TCommandKeys {
    int32_t Id;
    const char16_t* Label;  // labels and menu captions
    const char16_t* Menu;   // menu captions, when they differ (nil: Label)
    const char16_t* Hint;   // hints (nil: Label)
};
// CommandKey takes the first row with a matching id, so ids must stay unique. Id 25 has an empty
// key and thus an empty text. Some ids in kShortcuts, such as 204 and 112, have no row here and
// get the "cmd: " form.
constexpr TCommandKeys kCommandKeys[] = {
    {1, u"LabelAddImage", nullptr, u"HintAddImage"},
    {2, u"LabelAddButton", nullptr, u"HintAddButton"},
    {3, u"LabelAddBox", nullptr, u"HintAddBox"},
    {4, u"LabelAddText", nullptr, u"HintAddText"},
    {5, u"LabelAddFrame", nullptr, u"HintAddFrame"},
    {6, u"LabelAddVideo", nullptr, u"HintAddVideo"},
    {7, u"LabelAddMask", u"AddMask_Empty", u"HintAddMask"},
    {8, u"AddMask_Shape", nullptr, nullptr},
    {9, u"AddMask_Image", nullptr, nullptr},
    {10, u"AddDispMap_Image", nullptr, nullptr},
    {13, u"AddSplitter", nullptr, nullptr},
    {14, u"LabelAddSymbol", nullptr, u"HintAddSymbol"},
    {15, u"LabelAddAudio", nullptr, u"HintAddAudio"},
    {16, u"LabelAddAudioFromStore", nullptr, u"HintAddAudioFromStore"},
    {17, u"LabelAddRichText", nullptr, u"HintAddRichText"},
    {20, u"Label_Add", nullptr, nullptr},
    {21, u"M_LabelToCenter", nullptr, nullptr},
    {22, u"M_BtnCoverScreen", nullptr, nullptr},
    {23, u"M_LabelOrder", nullptr, nullptr},
    {24, u"LabelShowGrid", nullptr, u"Button_Grid"},
    {25, u"", nullptr, nullptr},
    {26, u"M_LabelOrderFront", nullptr, nullptr},
    {27, u"M_LabelOrderBack", nullptr, nullptr},
    {28, u"M_LabelOrderFrontOne", nullptr, nullptr},
    {29, u"M_LabelOrderBackOne", nullptr, nullptr},
    {50, u"FileInfo:FormCaption", nullptr, nullptr},
    {51, u"Main menu:Popup_EditFile", nullptr, nullptr},
    {55, u"M_Obj_TextCommentName", nullptr, nullptr},
    {56, u"Main menu:Popup_ConvertVideoClip", nullptr, nullptr},
    {100, u"Button_Cut", nullptr, nullptr},
    {101, u"Button_Copy", nullptr, nullptr},
    {102, u"Button_Paste", nullptr, nullptr},
    {103, u"Button_Remove", nullptr, nullptr},
    {111, u"Common:BtnClose", nullptr, nullptr},
    {150, u"M_LabelAddPoint", nullptr, nullptr},
    {151, u"M_LabelDeletePoint", nullptr, nullptr},
    {152, u"M_LabelClonePoint", nullptr, nullptr},
    {153, u"M_LabelShiftKeyframes", nullptr, nullptr},
    {154, u"M_LabelPrevKF", nullptr, nullptr},
    {155, u"M_LabelNextKF", nullptr, nullptr},
    {156, u"M_LabelSelectVLine", nullptr, nullptr},
    {157, u"M_LabelShowWaveform", nullptr, u"M_LabelShowHideWaveform"},
    {158, u"M_LabelWaveformFull", nullptr, nullptr},
    {202, u"M_LabelPlayPause", nullptr, nullptr},
    {203, u"M_BtnStop", nullptr, nullptr},
    {206, u"M_LabelPlayStop", nullptr, nullptr},
    {300, u"Button_Undo", nullptr, nullptr},
    {301, u"Button_Redo", nullptr, nullptr},
    {401, u"LabelIgnoreNotSelected", nullptr, nullptr},
    {402, u"Label_SafeZone", nullptr, nullptr},
    {403, u"LabelHideSelection", nullptr, nullptr},
    {404, u"OptGlobalKFTime", nullptr, nullptr},
    {500, u"AddMask_Blend", nullptr, nullptr},
    {501, u"BlendMode_Add", nullptr, nullptr},
    {502, u"BlendMode_Subtract", nullptr, nullptr},
    {503, u"BlendMode_Multiply", nullptr, nullptr},
    {504, u"BlendMode_Screen", nullptr, nullptr},
    {505, u"BlendMode_Lighten", nullptr, nullptr},
    {506, u"BlendMode_Darken", nullptr, nullptr},
    {507, u"BlendMode_Overlay", nullptr, nullptr},
    {508, u"BlendMode_HardLight", nullptr, nullptr},
    {509, u"BlendMode_SoftLight", nullptr, nullptr},
};

// Key is in the notation of ParseCommandShortCut: a shortcut text, or # and a decimal key code.
struct TShortcutRow {
    int32_t Id;
    const char16_t* Key;
};
// Several keys may give one command; Backspace (the first row) only when asked for.
constexpr TShortcutRow kShortcuts[] = {
    {103, u"BkSpc"},        {206, u"Ctrl+P"},        {202, u"SPACE"},
    {202, u"#179"},         {203, u"ESC"},           {203, u"#178"},
    {204, u"Home"},         {205, u"End"},           {200, u"F11"},
    {200, u"#177"},         {201, u"F12"},           {201, u"#176"},
    {100, u"Shift+Delete"}, {101, u"Ctrl+Insert"},   {102, u"Shift+Insert"},
    {111, u"Ctrl+B"},       {112, u"Ctrl+Tab"},      {113, u"Ctrl+Shift+Tab"},
    {150, u"Ins"},          {151, u"Ctrl+Del"},      {152, u"Alt+Ins"},
    {153, u"Ctrl+E"},       {154, u"Ctrl+Left"},     {155, u"Ctrl+Right"},
    {157, u"Ctrl+T"},       {300, u"Ctrl+Z"},        {301, u"Ctrl+Y"},
    {24, u"Ctrl+G"},        {401, u"Alt+I"},         {404, u"Alt+G"},
};

// Passed as the default of a lookup so that a missing translation can be told from one that is
// present but empty.
constexpr const char16_t* kNoLang = u"?nolang?";

}  // namespace

// Command 7 shows the choice: hints give HintAddMask, menus AddMask_Empty and labels LabelAddMask.
// Command 8 has neither a menu key nor a hint key, so every kind gives AddMask_Shape.
UnicodeString CommandKey(int32_t id, int32_t kind)
{
    for (const TCommandKeys& c : kCommandKeys) {
        if (c.Id != id)
            continue;
        if (kind == kcmdHint && c.Hint)
            return c.Hint;
        if (kind == kcmdMenu && c.Menu)
            return c.Menu;
        return c.Label;
    }
    // An unknown id still gives a visible caption, such as "cmd: 204", which CommandTextOfKey
    // recognises by its prefix.
    return u"cmd: " + IntToStr(id);
}

UnicodeString CommandText(int32_t id, int32_t kind, bool stripAmpersands)
{
    return CommandTextOfKey(CommandKey(id, kind), stripAmpersands);
}

// A key without a colon is searched in "Objects"; "Main menu:Popup_EditFile" is split at its first
// colon into section and key. If LabelAddBox has no translation the result is "!LabelAddBox",
// which makes the gap visible on screen.
UnicodeString CommandTextOfKey(const UnicodeString& key, bool stripAmpersands)
{
    if (key.empty())
        return {};
    const size_t colon = key.find(u':');
    UnicodeString text;
    // The "cmd: " test has to come before the split, or "cmd" would be taken for a section name.
    if (colon == UnicodeString::npos)
        text = GetTranslation(u"Objects", key, kNoLang);
    else if (key.rfind(u"cmd: ", 0) == 0)
        return key;
    else
        text = GetTranslation(key.substr(0, colon), key.substr(colon + 1), kNoLang);
    if (text == kNoLang)
        return u"!" + key;
    // Removes each ampersand, doubled ones too, so "A && B" loses both. The "!" and "cmd: "
    // results have returned by now and keep their text unchanged.
    if (stripAmpersands)
        text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
    return text;
}

// Changes the captions in place and returns the same menu, null included. A caption already
// translated would be handed to the translator as if it were a key, so run it once per item. The
// start and count given here limit this level alone; submenus are walked with the default range.
TMenuDesc* TranslateMenu(TMenuDesc* menu, const TMenuTranslator& translator, bool recursive,
                         int32_t start, int32_t count)
{
    if (!menu)
        return menu;
    // The sum is taken in 64 bits so that a huge count cannot overflow. The count runs from the
    // start as given, even a negative one: start -2 with count 5 covers items 0 to 2.
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t end = std::min<int64_t>(int64_t(start) + count, menu->Count());
    for (int64_t i = first; i < end; ++i) {
        TMenuItemDesc& item = menu->Items[size_t(i)];
        if (!item.IsSeparator()) {
            // The translator writes to a separate string, since it is still reading the old
            // caption. If it writes nothing, the caption becomes empty.
            UnicodeString text;
            translator(text, item.Caption);
            item.Caption = text;
        }
        if (recursive && item.SubMenu)
            TranslateMenu(item.SubMenu, translator, true);
    }
    return menu;
}

// "#179" gives key code 179 without modifiers; other text goes to TextToShortCut. Both "#0" and
// "#12a" give 0, and so does text that cannot be parsed.
int32_t ParseCommandShortCut(const UnicodeString& text)
{
    if (text.size() >= 2 && text[0] == u'#') {
        uint32_t value = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return 0;
            value = value * 10 + uint32_t(text[i] - u'0');
            // Tested after each digit, so value is at most 655359 before it is rejected and cannot
            // wrap round: "#65536" fails at its last digit.
            if (value > 0xFFFF)
                return 0;
        }
        return value ? TMenuDesc::PackShortCut(uint16_t(value), 0) : 0;
    }
    TShortCut sc;
    if (!TextToShortCut(text, sc))
        return 0;
    return TMenuDesc::PackShortCut(sc.Key, sc.Modifiers);
}

// "Copy|copy|Ctrl+C,Paste" makes two items, the second with an empty command and no shortcut. An
// empty list makes an empty menu, but a trailing comma adds one more item with empty parts. Commas
// and bars cannot be escaped, so captions must not contain them.
TMenuDesc* MenuFromList(const UnicodeString& name, const UnicodeString& list)
{
    auto* menu = new TMenuDesc(name);
    if (list.empty())
        return menu;
    size_t pos = 0;
    for (;;) {
        size_t end = list.find(u',', pos);
        if (end == UnicodeString::npos)
            end = list.size();
        // caption|command|shortcut, the later parts optional.
        UnicodeString parts[3];
        int32_t part = 0;
        for (size_t i = pos; i < end; ++i) {
            // The limit keeps the index within parts; a third bar becomes part of the shortcut
            // text.
            if (list[i] == u'|' && part < 2)
                ++part;
            else
                parts[part] += list[i];
        }
        menu->AddItem(parts[0], parts[1], true);
        if (const int32_t sc = ParseCommandShortCut(parts[2]))
            menu->Items.back().ShortCut = sc;
        // Ends here when the last entry reached the end of the list; going on would move pos
        // beyond the string.
        if (end == list.size())
            break;
        pos = end + 1;
    }
    return menu;
}

// The shortcut is set on Items.back(), so it relies on AddTagItem having just appended the new
// item. Text that gives no shortcut leaves the item's field as AddTagItem set it.
TMenuDesc* AddCommandItem(TMenuDesc* menu, const UnicodeString& caption, int32_t tag,
                          const UnicodeString& shortcut)
{
    menu->AddTagItem(caption, tag, true);
    if (const int32_t sc = ParseCommandShortCut(shortcut))
        menu->Items.back().ShortCut = sc;
    return menu;
}

// The caption stored is the language key, not the text; the id becomes the tag.
TMenuDesc* AddCommand(TMenuDesc* menu, int32_t id, const UnicodeString& shortcut, int32_t kind)
{
    return AddCommandItem(menu, CommandKey(id, kind), id, shortcut);
}

// Starting at index 1 leaves out Backspace, so that row must stay first in kShortcuts. Commands
// with several keys appear several times: 202 is listed for both SPACE and #179.
TMenuDesc* ShortcutList(bool withBackspace)
{
    auto* menu = new TMenuDesc(u"shortcuts");
    for (size_t i = withBackspace ? 0 : 1; i < std::size(kShortcuts); ++i)
        AddCommand(menu, kShortcuts[i].Id, kShortcuts[i].Key);
    return menu;
}

// Relies on the nine ids from 501 to 509 being contiguous in kCommandKeys; a gap would show up as
// a "cmd: " caption.
TMenuDesc* BlendModeMenu()
{
    auto* menu = new TMenuDesc(u"slideview");
    for (int32_t id = 501; id <= 509; ++id)
        AddCommand(menu, id, u"");
    return menu;
}

TMenuDesc* MaskMenu()
{
    auto* menu = new TMenuDesc(u"slideview");
    AddCommand(menu, 8, u"");
    AddCommand(menu, 9, u"");
    AddCommand(menu, 500, u"", kcmdLabel);
    // Count() - 1 is the item just added, so nothing may be inserted between AddCommand and
    // SetSubMenu. The same pattern is used in the menus below.
    menu->SetSubMenu(BlendModeMenu(), menu->Count() - 1);
    AddCommand(menu, 7, u"Ctrl+6");
    menu->AddSeparator();
    AddCommand(menu, 10, u"");
    return menu;
}

TMenuDesc* AddObjectMenu()
{
    auto* menu = new TMenuDesc(u"slideview");
    AddCommand(menu, 1, u"Ctrl+1");
    AddCommand(menu, 2, u"Ctrl+2");
    AddCommand(menu, 3, u"Ctrl+3");
    AddCommand(menu, 4, u"Ctrl+4");
    AddCommand(menu, 17, u"");
    AddCommand(menu, 5, u"Ctrl+5");
    AddCommand(menu, 6, u"Ctrl+7");
    AddCommand(menu, 14, u"Ctrl+8");
    AddCommand(menu, 15, u"Ctrl+9");
    AddCommand(menu, 16, u"");
    // The label key is asked for because this entry opens the mask submenu; the menu key would
    // give AddMask_Empty. Ctrl+6 is missing from this level because MaskMenu puts it on its own
    // item for command 7.
    AddCommand(menu, 7, u"", kcmdLabel);
    menu->SetSubMenu(MaskMenu(), menu->Count() - 1);
    menu->AddSeparator();
    AddCommand(menu, 13, u"");
    return menu;
}

// Commands 26 and 27 differ from 28 and 29 by the added Shift, so the two pairs of keys should be
// changed together.
TMenuDesc* OrderMenu()
{
    auto* menu = new TMenuDesc(u"slideview");
    AddCommand(menu, 26, u"Shift+Ctrl+PgUp");
    AddCommand(menu, 27, u"Shift+Ctrl+PgDn");
    menu->AddSeparator();
    AddCommand(menu, 28, u"Ctrl+PgUp");
    AddCommand(menu, 29, u"Ctrl+PgDn");
    return menu;
}

// The add branch nests three menus below this one: objects, masks and blend modes. Cut, copy,
// paste and remove have different keys here from some in kShortcuts: Ctrl+X for 100 here,
// Shift+Delete there.
TMenuDesc* SlideViewMenu(TEventHandler* owner, bool withComment)
{
    auto* menu = new TMenuDesc(u"slideview");
    AddCommand(menu, 20, u"");
    menu->SetSubMenu(AddObjectMenu(), menu->Count() - 1);
    menu->AddSeparator();
    AddCommand(menu, 21, u"");
    AddCommand(menu, 22, u"Alt+S");
    AddCommand(menu, 23, u"");
    menu->SetSubMenu(OrderMenu(), menu->Count() - 1);
    menu->AddSeparator();
    // The optional item brings its own separator, so leaving it out does not put two separators
    // side by side.
    if (withComment) {
        AddCommand(menu, 55, u"");
        menu->AddSeparator();
    }
    AddCommand(menu, 100, u"Ctrl+X");
    AddCommand(menu, 101, u"Ctrl+C");
    AddCommand(menu, 102, u"Ctrl+V");
    AddCommand(menu, 103, u"Del");
    menu->AddSeparator();
    AddCommand(menu, 51, u"Ctrl+W");
    AddCommand(menu, 50, u"Ctrl+I");
    // The submenu builders attach no click handler; this call on the top menu is the one that
    // names the owner.
    menu->AddClickHandler(owner, true, 13);
    return menu;
}

// The tags 0, 1 and 2 are the positions in kUnits, and selected uses the same numbers, so
// reordering the table changes what callers receive.
TMenuDesc* MeasureUnitsMenu(TEventHandler* owner, int32_t selected, const UnicodeString& name,
                            bool translate)
{
    struct TUnit {
        const char16_t* Key;
        const char16_t* English;
    };
    static constexpr TUnit kUnits[] = {
        {u"MeasurePercentage", u"Percentage (%)"},
        {u"MeasurePixels", u"Pixels (px)"},
        {u"MeasurePoints", u"Original Points (pt)"},
    };
    auto* menu = new TMenuDesc(name);
    for (int32_t i = 0; i < 3; ++i) {
        // With translate off the caption is the bare key, left for a later translation; with it
        // on, the English text is the default for the lookup.
        const UnicodeString caption =
            translate ? GetTranslation(u"objects", kUnits[i].Key, kUnits[i].English)
                      : UnicodeString(kUnits[i].Key);
        menu->AddTagItem(caption, i, true);
    }
    // A value outside 0 to 2, such as -1, marks no item and keeps the index within Items.
    if (selected >= 0 && selected < 3)
        menu->Items[size_t(selected)].CheckState = 3;
    menu->AddClickHandler(owner, true, 13);
    return menu;
}

}  // namespace kov
