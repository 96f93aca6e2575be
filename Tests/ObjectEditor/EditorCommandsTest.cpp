// The object editor's command texts, its shortcut list and its menus.
#include "KovObjectEditorCommands.h"

#include "SDLInput.h"
#include "qxEvents.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include "TranslationScope.h"
#include <SDL2/SDL.h>
#include <map>
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Translations from a table for the test's lifetime ("Section/Key" to text).
class TLanguage {
public:
    explicit TLanguage(std::map<UnicodeString, UnicodeString> texts)
        : FTexts(std::move(texts)),
          FScope([this](const UnicodeString& section, const UnicodeString& key,
                        const UnicodeString& def) {
              // The table is searched by section and key joined with a slash. A miss hands back
              // the caller's default, so a test sees the program's own fallback for each text it
              // didn't list.
              auto it = FTexts.find(section + u"/" + key);
              return it == FTexts.end() ? def : it->second;
          })
    {
    }

private:
    // The order of these two fields matters. The scope's lambda reads FTexts through this, so the
    // table is built before the scope and destroyed after it.
    std::map<UnicodeString, UnicodeString> FTexts;
    TTranslationScope FScope;
};

TEST(EditorCommands, TextsByKindSectionAndMissingKeys)
{
    // Only these five texts exist; the cases marked as missing below depend on the rest being
    // absent.
    TLanguage lang({{u"Objects/LabelAddMask", u"Add &Mask"},
                    {u"Objects/AddMask_Empty", u"Empty mask"},
                    {u"Objects/HintAddMask", u"Adds a mask"},
                    {u"FileInfo/FormCaption", u"File &Information"},
                    {u"Objects/Button_Copy", u"&Copy"}});
    struct Case {
        int32_t Id, Kind;
        bool Strip;
        const char16_t* Text;
        const char* Why;
    };
    // The same id gives different texts by kind, as 7 does. A key the language lacks shows as "!"
    // and the key, with its section in front for 51 but not for 1. An id without an entry shows as
    // "cmd: " and the number, while the empty entry 25 gives an empty text.
    constexpr Case kCases[] = {
        {7, kcmdLabel, false, u"Add &Mask", "label"},
        {7, kcmdMenu, false, u"Empty mask", "menu caption has its own key"},
        {7, kcmdHint, false, u"Adds a mask", "hint"},
        {7, kcmdLabel, true, u"Add Mask", "ampersands stripped"},
        {50, kcmdLabel, true, u"File Information", "a key of another section"},
        {101, kcmdMenu, false, u"&Copy", "labels serve as menu captions"},
        {52, kcmdLabel, true, u"cmd: 52", "no entry"},
        {25, kcmdLabel, false, u"", "the empty entry"},
        {1, kcmdHint, true, u"!HintAddImage", "missing in the language file"},
        {51, kcmdLabel, true, u"!Main menu:Popup_EditFile", "missing, with its section"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(CommandText(c.Id, c.Kind, c.Strip), c.Text);
    }
    // CommandKey gives the language key itself, before any translation. Command 24 takes its hint
    // and its menu caption from differently named keys.
    EXPECT_EQ(CommandKey(24, kcmdHint), u"Button_Grid");
    EXPECT_EQ(CommandKey(24, kcmdMenu), u"LabelShowGrid");
}

// The command of a key in a menu's shortcut items; -1 when none.
int32_t CommandOfKey(const TMenuDesc* menu, const UnicodeString& keyText)
{
    // A text that doesn't parse gives 0, which is also the value of an item without a shortcut.
    // Such a text would match the first item that has no key, so the search is only meaningful for
    // texts that parse.
    const int32_t wanted = ParseCommandShortCut(keyText);
    for (const TMenuItemDesc& item : menu->Items)
        if (item.ShortCut == wanted)
            return item.Tag;
    return -1;
}

TEST(EditorCommands, ShortcutListMapsKeysToCommands)
{
    TRef<TMenuDesc> keys = TRef<TMenuDesc>::Adopt(ShortcutList(false));
    EXPECT_EQ(keys->Title, u"shortcuts");
    // The count is fixed on purpose: adding or removing a shortcut has to be reflected here.
    EXPECT_EQ(keys->Count(), 29);
    for (const TMenuItemDesc& item : keys->Items)
        EXPECT_NE(item.ShortCut, 0) << "every key parses: " << item.Tag;
    struct Case {
        const char16_t* Key;
        int32_t Id;
    };
    // Several keys may lead to one command, as SPACE and #179 do for 202. BkSpc gives -1 here
    // because this list was built without the back key.
    constexpr Case kCases[] = {
        {u"SPACE", 202}, {u"#179", 202}, {u"ESC", 203},         {u"#178", 203},
        {u"#177", 200},  {u"#176", 201}, {u"Shift+Delete", 100}, {u"Ctrl+Shift+Tab", 113},
        {u"Alt+Ins", 152}, {u"Ctrl+G", 24}, {u"Alt+G", 404},     {u"BkSpc", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Key));
        EXPECT_EQ(CommandOfKey(keys.Get(), c.Key), c.Id);
    }
    // With true the list also binds BkSpc, to command 103.
    TRef<TMenuDesc> withBack = TRef<TMenuDesc>::Adopt(ShortcutList(true));
    EXPECT_EQ(CommandOfKey(withBack.Get(), u"BkSpc"), 103);
    EXPECT_EQ(withBack->Items[0].Caption, u"Button_Remove") << "captions are language keys";
    // The media keys arrive from the keyboard with those numbers.
    EXPECT_EQ(ParseCommandShortCut(u"#176"), TMenuDesc::PackShortCut(
        VirtualKeyOfSDLKey(SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, 0), 0));
    EXPECT_EQ(ParseCommandShortCut(u"#177"), TMenuDesc::PackShortCut(
        VirtualKeyOfSDLKey(SDLK_AUDIOPREV, SDL_SCANCODE_AUDIOPREV, 0), 0));
    // A number followed by other characters and a number that is too large both give 0, meaning no
    // shortcut, and not a cut-off key code.
    EXPECT_EQ(ParseCommandShortCut(u"#1x"), 0);
    EXPECT_EQ(ParseCommandShortCut(u"#99999"), 0);
}

TEST(EditorCommands, TranslateMenuKeepsBoundsAndSeparators)
{
    // Wrapping the caption makes repeated work visible: an item translated twice reads T(T(a)), so
    // each check below shows which items a call reached and how often.
    auto upper = [](UnicodeString& text, const UnicodeString& caption) {
        text = u"T(" + caption + u")";
    };
    // Commas divide the items and bars divide caption, command and shortcut. "c||F2" leaves the
    // command empty but still has its key, and "-" is a separator.
    TRef<TMenuDesc> m = TRef<TMenuDesc>::Adopt(MenuFromList(u"m", u"a|cmdA|Ctrl+A,-,b,c||F2"));
    ASSERT_EQ(m->Count(), 4);
    EXPECT_EQ(m->Items[0].Command, "cmdA");
    EXPECT_NE(m->Items[0].ShortCut, 0);
    EXPECT_NE(m->Items[3].ShortCut, 0);
    EXPECT_EQ(m->Items[2].ShortCut, 0);
    // The last two arguments are the first index and a count, so 0, 1 reaches only "a".
    TranslateMenu(m.Get(), upper, false, 0, 1);
    EXPECT_EQ(m->Items[0].Caption, u"T(a)");
    EXPECT_EQ(m->Items[2].Caption, u"b") << "only the first";
    // The count runs past the end and is cut there: items 1 to 3 are visited, and the separator
    // keeps its "-".
    TranslateMenu(m.Get(), upper, false, 1, 100);
    EXPECT_EQ(m->Items[1].Caption, u"-");
    EXPECT_EQ(m->Items[3].Caption, u"T(c)");
    // This range covers -5 to -3 and so touches nothing. A negative start must not be moved to 0
    // with the count kept.
    TranslateMenu(m.Get(), upper, false, -5, 3);
    EXPECT_EQ(m->Items[0].Caption, u"T(a)") << "a range before the first item";
    // This range covers -1 and 0, so only item 0 is translated again; item 2 keeps the single T it
    // got from the call with 1, 100.
    TranslateMenu(m.Get(), upper, false, -1, 2);
    EXPECT_EQ(m->Items[0].Caption, u"T(T(a))") << "clipped at the start";
    EXPECT_EQ(m->Items[2].Caption, u"T(b)");
    TranslateMenu(m.Get(), upper, false, 7, 3);
    EXPECT_EQ(m->Items[3].Caption, u"T(c)") << "past the end: nothing";
}

// Separators become -1, so one comparison checks the commands, their order and the places of the
// separators.
std::vector<int32_t> Tags(const TMenuDesc* m)
{
    std::vector<int32_t> tags;
    for (const TMenuItemDesc& item : m->Items)
        tags.push_back(item.IsSeparator() ? -1 : item.Tag);
    return tags;
}

// Only the event code is kept, not the sender or the item. The log proves that a click arrived,
// but not which item it came from.
class TClickLog : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void*) override { Codes.push_back(code); }
    std::vector<int32_t> Codes;
};

TEST(EditorCommands, SlideViewMenuTree)
{
    auto log = New<TClickLog>();
    TRef<TMenuDesc> m = TRef<TMenuDesc>::Adopt(SlideViewMenu(log.Get(), true));
    EXPECT_EQ(m->Title, u"slideview");
    // Items that open a submenu appear here with their own tag, such as 20 and 23; their contents
    // are checked separately below.
    EXPECT_EQ(Tags(m.Get()),
              (std::vector<int32_t>{20, -1, 21, 22, 23, -1, 55, -1, 100, 101, 102, 103, -1, 51,
                                    50}));
    // The ASSERT after each submenu lookup stops the test before a null pointer is used.
    TMenuDesc* add = m->Items[0].SubMenu;
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(Tags(add), (std::vector<int32_t>{1, 2, 3, 4, 17, 5, 6, 14, 15, 16, 7, -1, 13}))
        << "rich text follows plain text";
    EXPECT_EQ(add->Items[4].Caption, u"LabelAddRichText");
    // The shortcut's digit isn't the command's number: this item has tag 6 and the key Ctrl+7.
    EXPECT_EQ(add->Items[6].ShortCut, ParseCommandShortCut(u"Ctrl+7")) << "video is Ctrl+7";
    EXPECT_EQ(add->Items[10].Caption, u"LabelAddMask");
    TMenuDesc* mask = add->Items[10].SubMenu;
    ASSERT_NE(mask, nullptr);
    // Tag 7 appears twice in the tree: on the item that opens this submenu and on the empty mask
    // inside it. Their captions use different language keys.
    EXPECT_EQ(Tags(mask), (std::vector<int32_t>{8, 9, 500, 7, -1, 10}));
    EXPECT_EQ(mask->Items[3].Caption, u"AddMask_Empty");
    ASSERT_NE(mask->Items[2].SubMenu, nullptr);
    EXPECT_EQ(Tags(mask->Items[2].SubMenu),
              (std::vector<int32_t>{501, 502, 503, 504, 505, 506, 507, 508, 509}));
    TMenuDesc* order = m->Items[4].SubMenu;
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(Tags(order), (std::vector<int32_t>{26, 27, -1, 28, 29}));
    EXPECT_EQ(order->Items[0].ShortCut, ParseCommandShortCut(u"Ctrl+Shift+PgUp"));
    // Needed beside the comparison above, which would also hold if the text failed to parse and
    // both sides were 0.
    EXPECT_NE(order->Items[0].ShortCut, 0);
    EXPECT_EQ(m->Items[11].ShortCut, ParseCommandShortCut(u"Del"));
    // One click is two submenus deep and the other is in the top menu; both have to reach the
    // handler given to SlideViewMenu.
    mask->Items[2].SubMenu->Click(4);
    m->Click(8);
    EXPECT_EQ(log->Codes, (std::vector<int32_t>{13, 13})) << "clicks in submenus reach the owner";
    // Without the flag the top level has 13 entries instead of 15. A null handler is fine for a
    // menu that is only built and counted.
    TRef<TMenuDesc> plain = TRef<TMenuDesc>::Adopt(SlideViewMenu(nullptr, false));
    EXPECT_EQ(plain->Count(), 13);
}

TEST(EditorCommands, MeasureUnitsMenuMarksTheSelectedUnit)
{
    // Only the pixel unit is in the table, so the percentage caption checked below has to come
    // from the default text.
    TLanguage lang(std::map<UnicodeString, UnicodeString>{{u"objects/MeasurePixels", u"Pixel"}});
    // -1 and 3 lie outside the three units and must leave all of them unmarked.
    for (int32_t selected : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(selected);
        TRef<TMenuDesc> m =
            TRef<TMenuDesc>::Adopt(MeasureUnitsMenu(nullptr, selected, u"units", true));
        EXPECT_EQ(m->Title, u"units");
        ASSERT_EQ(Tags(m.Get()), (std::vector<int32_t>{0, 1, 2}));
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(m->Items[size_t(i)].CheckState, i == selected ? 3 : 0);
        EXPECT_EQ(m->Items[0].Caption, u"Percentage (%)");
        EXPECT_EQ(m->Items[1].Caption, u"Pixel");
    }
    // With the last argument false the captions stay language keys, so no translation is looked up
    // for them.
    TRef<TMenuDesc> keys = TRef<TMenuDesc>::Adopt(MeasureUnitsMenu(nullptr, 0, u"u", false));
    EXPECT_EQ(keys->Items[2].Caption, u"MeasurePoints");
}

}  // namespace
}  // namespace kov::test
