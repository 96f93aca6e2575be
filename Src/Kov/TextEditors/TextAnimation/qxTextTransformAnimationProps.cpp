// qxTextTransformAnimationProps - the text animation options list and its panels' base.
#include "qxTextTransformAnimationProps.h"
#include "qxTextTransformOptionsUtils.h"
#include "qxTextTransformPanels.h"
#include "KovLangTexts.h"
#include "qxPresetStore.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameContainers.h"
#include "qxFrameControlValues.h"
#include "qxFrameLiteTabs.h"
#include "qxFormServices.h"
#include "qxIni.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "SysPixelFormat.h"
#include "qxJSON.h"
#include "qxMenuServices.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "qyTypes.h"

namespace kov {
namespace {

// The language section for captions that name no section of their own and for the names in the
// value lists.
constexpr const char16_t* kOptionsSection = u"TextTransform";
// A default no language file holds: tells a missing text from a found one.
constexpr const char16_t* kMissingText = u"\x01NoString";

// Runs in the constructor's initializer list, so the check comes before the base class is handed
// the pointer.
TTextOptionsList* CheckedTextList(TTextOptionsList* list)
{
    KOV_ASSERT_MSG(list != nullptr, "TTextOptionsPanel without a list");
    return list;
}

// Looks up key in the dialog's own section; def stands in where the language has no such text, so
// a preset can fall back to its stored name.
UnicodeString LangOrDefault(const UnicodeString& key, const UnicodeString& def)
{
    return GetLangText(kOptionsSection, key, def);
}

// Direction 1 with "ord" gives "out.ord". dir indexes the table unchecked, so it must be 0 or 1:
// the callers loop over those two or test IsDirectionOn first.
UnicodeString DirectionKey(int32_t dir, const char16_t* key)
{
    return UnicodeString(kTextDirectionKeys[dir]) + u"." + key;
}

// The presets of a section in stored order: (id, name).
std::vector<std::pair<UnicodeString, UnicodeString>> PresetsOf(TIniSection* section)
{
    std::vector<std::pair<UnicodeString, UnicodeString>> out;
    const int32_t n = TPresetStore::GetPresetCount(section);
    for (int32_t i = 0; i < n; ++i)
        out.emplace_back(TPresetStore::GetPresetId(section, i),
                         TPresetStore::GetPresetName(section, i));
    return out;
}

}  // namespace

// --- panels ------------------------------------------------------------------------------------

TTextOptionsPanel::TTextOptionsPanel(TTextOptionsList* list, const UnicodeString& keyPrefix,
                                     int32_t page)
    : TJSONOptionsPanel(CheckedTextList(list), keyPrefix, page), TextList(list), Page(page)
{
}

// TextList is a plain pointer back to the list, so it is cleared here and not freed.
void TTextOptionsPanel::Dispose()
{
    TextList = nullptr;
    TJSONOptionsPanel::Dispose();
}

void TTextOptionsPanel::Save()
{
    TJSONOptionsPanel::Save();
}

// The caption is set even when AddItem reports that it made nothing, while the click listener is
// added only for a new row, so a repeated call on the same row does not register this panel twice.
bool TTextOptionsPanel::AddButtonRow(TPanelOptionItem*& variable, const UnicodeString& name,
                                     const UnicodeString& caption)
{
    const bool made = AddItem(variable, oikButton, name);
    if (made && variable->Value && variable->Value->Control)
        variable->Value->Control->GetEvents()->Add(fcClick, this);
    if (variable && variable->Value)
        variable->Value->SetValue(TranslateCaption(caption));
    return made;
}

// The row has no value control: the caption itself is the link and sends the click, which is why
// CommandOf also compares sender with the row's caption.
bool TTextOptionsPanel::AddLinkRow(TPanelOptionItem*& variable, const UnicodeString& name,
                                   const UnicodeString& caption)
{
    const bool made = AddItem(variable, oikCaption, name);
    if (made) {
        TFrameCaption* c = variable->GetCaption();
        c->SetCentered(1);
        HyperlinkHelperOf(c)->SetAlwaysColored(true);
        c->GetEvents()->Add(fcClick, this);
    }
    if (variable)
        variable->SetCaption(caption);
    return made;
}

// Lets HandleEvent tell command rows apart by name. A nil sender is turned away first, since it
// would otherwise match a row whose control or caption is nil.
UnicodeString TTextOptionsPanel::CommandOf(TRefObject* sender) const
{
    if (!sender)
        return {};
    for (TPanelOptionItem* it : Items) {
        // Only names starting with "." are commands; rows bound to a JSON key are passed over even
        // if their control is the sender.
        if (it->GetName().empty() || it->GetName()[0] != u'.')
            continue;
        if ((it->Value && it->Value->Control == sender) || it->Caption == sender)
            return it->GetName();
    }
    return {};
}

// --- list --------------------------------------------------------------------------------------

TTextOptionsList::TTextOptionsList(TDrawFrame* frame) : TJSONOptionList(frame) {}

// The value lists are owned and freed here. Tabs is a sibling in the column, so only the pointer
// is dropped.
void TTextOptionsList::Dispose()
{
    for (TVariantList*& l : ValueLists)
        FreeAndNil(l);
    PresetStore = {};
    PopupHook = nullptr;
    Tabs = nullptr;
    TJSONOptionList::Dispose();
}

// ShowStyleMenu registers the list for each menu's fcDestroy, which is how the closing time gets
// here. The event then goes on to the base class.
void TTextOptionsList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // A style menu closing: a click on its button within the guard time only closed it.
    if (code == fcDestroy && dynamic_cast<TMenuDesc*>(sender))
        MenuClosedAt = GetTickMs64();
    TJSONOptionList::HandleEvent(sender, code, param);
}

// Only text starting with ":" is a key; other text is returned as it is.
UnicodeString TTextOptionsList::TranslateCaption(const UnicodeString& text)
{
    if (text.empty() || text[0] != u':')
        return text;
    UnicodeString section = kOptionsSection, key = text.substr(1);
    // ":Section:Key": the last colon after the second character splits them.
    const size_t colon = text.rfind(u':');
    // In ":Common:BtnOk" the last colon is at 7, giving section "Common" and key "BtnOk". In
    // ":BtnOk" it is at 0, so the default section stays.
    if (colon != UnicodeString::npos && colon >= 2) {
        section = text.substr(1, colon - 1);
        key = text.substr(colon + 1);
    }
    const UnicodeString found = GetLangText(section, key, kMissingText);
    if (found != kMissingText && !found.empty())
        return found;
    // A missing text stays visible as its key: ":EffStyle_Off" becomes "?EffStyle_Off".
    return u"?" + text.substr(1);
}

// Mode, DirectionOn and Ord are read before the base class loads the rows, so code that runs
// during that load sees the new state.
void TTextOptionsList::LoadValues()
{
    TJSONItem* root = Data.Get();
    const int32_t mode = TJSONItem::GetInteger(FindPath(root, u"mod"), 0);
    // 0 is neither direction, 1 in, 2 out and 3 both. A stored number outside that range is
    // clamped, so 7 acts as 3.
    Mode = uint8_t(std::clamp(mode, 0, 3));
    DirectionOn[0] = Mode != 0 && Mode != 2;
    DirectionOn[1] = Mode > 1;
    // Three bits, one per level: 1 glyphs, 2 words, 4 lines. The mask drops higher bits from
    // stored data.
    for (int32_t d = 0; d < 2; ++d)
        Ord[d] = TJSONItem::GetInteger(FindPath(root, DirectionKey(d, u"ord")), 0) & 7;
    TJSONOptionList::LoadValues();
}

// The reverse of LoadValues: the panels commit first, then the mode and order bits go into the
// tree, and the base class saves last.
void TTextOptionsList::SaveValues()
{
    if (!Data)
        return;
    for (TOptionsList2Panel* p : Panels)
        if (auto* tp = dynamic_cast<TTextOptionsPanel*>(p))
            tp->Commit();
    PutPath(Data.Get(), u"mod", NewJSONInteger(Mode));
    for (int32_t d = 0; d < 2; ++d) {
        const UnicodeString key = DirectionKey(d, u"ord");
        // Written only on a difference, and a missing key counts as 0, so a direction without
        // ordering gets no new "ord" key.
        if (TJSONItem::GetInteger(FindPath(Data.Get(), key), 0) != Ord[d])
            PutPath(Data.Get(), key, NewJSONInteger(Ord[d]));
    }
    TJSONOptionList::SaveValues();
}

// DirectionOn is not touched here; it follows from "mod" when the notification saves and reloads.
void TTextOptionsList::SetMode(uint8_t mode)
{
    if (mode == Mode)
        return;
    Mode = mode;
    NotifyChange();
}

// With Ord 5 (binary 101) levels 0 and 2 are ordered and level 1 is not. Indexes out of range
// answer false.
bool TTextOptionsList::IsLevelOrdered(int32_t dir, int32_t level) const
{
    if (dir < 0 || dir > 1 || level < 0 || level > 2)
        return false;
    return (Ord[dir] & (1 << level)) != 0;
}

// Changes only the bits in memory. They reach the tree with the next SaveValues, so the caller has
// to notify if the change is to show.
void TTextOptionsList::SetLevelOrdered(int32_t dir, int32_t level, bool on)
{
    if (dir < 0 || dir > 1 || level < 0 || level > 2)
        return;
    if (on)
        Ord[dir] |= 1 << level;
    else
        Ord[dir] &= ~(1 << level);
}

double TTextOptionsList::GetDuration(int32_t dir)
{
    if (!IsDirectionOn(dir))
        return 0;
    return TJSONItem::GetFloat(FindPath(Data.Get(), DirectionKey(dir, u"dur")), 0);
}

// A percent of 150 is stored as 100 and -5 as 0.
bool TTextOptionsList::SetDuration(int32_t dir, double percent, int32_t decimals, bool notify)
{
    if (!IsDirectionOn(dir) || !Data)
        return false;
    // Tested before the clamp, because clamping would let a NaN through and turn an infinity into
    // a limit.
    if (!std::isfinite(percent))
        return false;
    percent = std::clamp(percent, 0.0, 100.0);
    PutPath(Data.Get(), DirectionKey(dir, u"dur"), NewJSONFloat(percent, decimals));
    // The rows take the new value before NotifyChange, which begins by saving them.
    LoadValues();
    if (notify)
        NotifyChange();
    return true;
}

// Data itself is left alone: the copy is filled from it first and the current values are written
// on top.
TRef<TJSONObject> TTextOptionsList::GetValues()
{
    TRef<TJSONObject> copy = NewJSONObject();
    if (Data)
        copy->CopyFrom(Data.Get());
    SaveTo(copy);
    return copy;
}

// The returned list stays owned by this object, so callers must not free it. Kinds 0 and 2 are in
// range but have no list and give nil.
TVariantList* TTextOptionsList::GetValueList(int32_t kind)
{
    if (kind < 0 || kind >= 7)
        return nullptr;
    if (ValueLists[kind])
        return ValueLists[kind];
    auto* list = new TVariantList();
    auto add = [&](const UnicodeString& value, const UnicodeString& name,
                   const UnicodeString& prefix, bool bareDefault) {
        // With bareDefault a missing translation shows the plain name, as "Fade"; without it the
        // name gets a question mark, as "?Words".
        list->Add(value, LangOrDefault(prefix + name, bareDefault ? name : u"?" + name));
    };
    switch (kind) {
    case 1:
        for (const char16_t* s : kGlyphAnimationStyles)
            add(s, s, u"GlAniStyle_", true);
        break;
    case 3:
        add(u"0", u"Words", u"GroupsBy_", false);
        add(u"2", u"Lines", u"GroupsBy_", false);
        // The values in this list are numbers written as text.
        list->NumericValues = true;
        break;
    case 4:
        add(u"0", u"Glyphs", u"GroupsBy_", false);
        add(u"1", u"Words", u"GroupsBy_", false);
        add(u"2", u"Lines", u"GroupsBy_", false);
        list->NumericValues = true;
        break;
    case 5:
        list->Add(u"0", u"A \u2192 Z");
        list->Add(u"1", u"A \u2190 Z");
        list->Add(u"2", u"A \u2190 \u2022 \u2192 Z");
        list->Add(u"3", u"A \u2192 \u2022 \u2190 Z");
        add(u"4", u"AllInOne", u"OrderDir_", false);
        list->NumericValues = true;
        break;
    case 6: {
        const char16_t* names[] = {u"FirstToLast", u"LastToFirst", u"FromCenter", u"ToCenter",
                                   u"AllInOne"};
        for (int32_t i = 0; i < 5; ++i)
            add(IntToStr(i), names[i], u"OrderDir_", false);
        list->NumericValues = true;
        break;
    }
    default:
        // Nothing has been stored in ValueLists yet, so the unused list must be freed here.
        Free(list);
        return nullptr;
    }
    ValueLists[kind] = list;
    return list;
}

TPresetStore* TTextOptionsList::GetPresetStore()
{
    if (!PresetStore)
        PresetStore = CreatePresetStore(kTextAnimationPresets);
    return PresetStore.Get();
}

// Each choice carries a command: "eff:" and a preset id, or "eff:.no", "eff:.eq" and "eff:.rev"
// for the fixed entries. The mirror entries appear only with withMirror.
TMenuDesc* TTextOptionsList::BuildStyleMenu(bool withMirror)
{
    auto* menu = new TMenuDesc(u"presetlist");
    menu->AddItem(TranslateCaption(u":EffStyle_Off"), u"eff:.no");
    if (withMirror) {
        menu->AddItem(TranslateCaption(u":EffStyle_InEq"), u"eff:.eq");
        menu->AddItem(TranslateCaption(u":EffStyle_InRev"), u"eff:.rev");
    }
    TPresetStore* store = GetPresetStore();
    TIniSection* user = store->FindSection(kUserPresets, kEffectPresetGroup);
    // The user's presets are sorted and go into a submenu, which is left out when there are none.
    if (TPresetStore::GetPresetCount(user) > 0) {
        auto sorter = New<TPresetListSorter>(user);
        sorter->Sort();
        auto* sub = new TMenuDesc(u"user_eff_presets");
        for (int32_t i = 0; i < sorter->Count; ++i)
            sub->AddItem(sorter->GetName(i), u"eff:" + sorter->GetId(i));
        menu->AddItem(TranslateCaption(u":EffStyle_Stored"), u".custom");
        // The submenu hangs on the item at Count() - 1, so this must directly follow the AddItem
        // that made its parent.
        menu->SetSubMenu(sub, menu->Count() - 1);
    }
    TIniSection* global = store->FindSection(kGlobalPresets, kEffectPresetGroup);
    if (TPresetStore::GetPresetCount(global) > 0) {
        menu->AddSeparator();
        // Shipped presets keep their stored order, and their names can be translated through
        // "EffPreset_" and the id.
        for (const auto& [id, name] : PresetsOf(global))
            menu->AddItem(LangOrDefault(u"EffPreset_" + id, name), u"eff:" + id);
    }
    return menu;
}

// Shipped presets are searched before the user's, so an id found in both shows the shipped name.
// An empty or unknown style gives Found false with the user-defined caption.
TStyleCaption TTextOptionsList::GetStyleCaption(const UnicodeString& style)
{
    if (style == u".eq")
        return {true, u":EffStyle_InEq", false};
    if (style == u".rev")
        return {true, u":EffStyle_InRev", false};
    if (!style.empty()) {
        TPresetStore* store = GetPresetStore();
        TIniSection* global = store->FindSection(kGlobalPresets, kEffectPresetGroup);
        const int32_t g = TPresetStore::IndexOfPresetId(global, style);
        if (g >= 0)
            return {true, LangOrDefault(u"EffPreset_" + style,
                                        TPresetStore::GetPresetName(global, g)),
                    false};
        TIniSection* user = store->FindSection(kUserPresets, kEffectPresetGroup);
        const int32_t u = TPresetStore::IndexOfPresetId(user, style);
        if (u >= 0)
            return {true, TPresetStore::GetPresetName(user, u), true};
    }
    return {false, u":EffStyle_UserDef", false};
}

// Takes over menu on every path: it is freed, handed to the hook or passed to PopupMenu.
void TTextOptionsList::ShowStyleMenu(TFrameControl* control, TMenuDesc* menu,
                                     TEventHandler* panel)
{
    if (!menu)
        return;
    // With a menu closed at tick 5000, a press on the same control at 5200 is dropped and one at
    // 5300 opens a menu. Another control is not held back.
    if (control == MenuControl && GetTickMs64() - MenuClosedAt < kStyleMenuGuardMs) {
        // The press that closed this control's menu: do not open it again.
        Free(menu);
        return;
    }
    MenuControl = control;
    // Registered before the menu is shown, so that its closing is always timed.
    menu->Add(fcDestroy, this);
    if (panel)
        menu->AddClickHandler(panel, true, fcClick);
    if (PopupHook) {
        PopupHook(control, menu);
        return;
    }
    // The menu opens at the control's lower left corner, in screen coordinates.
    const TPoint at = control ? control->ClientToScreen(0, control->Height()) : TPoint{0, 0};
    PopupMenu(control ? FormServicesOf(control) : nullptr, menu, at.X, at.Y, true);
}

// --- building the column -----------------------------------------------------------------------

TTextOptionsList* CreateTextOptionsList(TFrameContentPanel* column)
{
    TFrameContentPanel* page = column->AddPanel(true, 1);
    // Layout is held back until both the tabs and the list are in the page.
    page->BeginUpdate();
    TOptionTabsPanel* tabs = CreateOptionTabs(page);
    auto* list = HandToParent(new TTextOptionsList(page->CreateChildFrame()), u"");
    page->AddItem(list, 1, ciStretchAcross);
    page->EndUpdate();
    // The list has to know its tabs, and the tabs their captions, before AttachList joins the two.
    list->Tabs = tabs;
    tabs->Tabs->AddTabs({list->TranslateCaption(u":effect_in"),
                         list->TranslateCaption(u":effect_out")});
    tabs->AttachList(list);
    list->BeginUpdate();
    for (int32_t d = 0; d < 2; ++d) {
        HandToParent(new TKeyFrameOptions(list, d), u"");
        // The panels are made from lines down to glyphs, so that is their order on each page.
        for (int32_t level = 2; level >= 0; --level)
            HandToParent(new TGlyphOrderOptions(list, d, level), u"");
    }
    list->EndUpdate();
    // The starting rules: only the "in" direction is on, with its glyph level ordered (bit 0).
    PutPath(list->Data.Get(), u"mod", NewJSONInteger(1));
    PutPath(list->Data.Get(), u"in.ord", NewJSONInteger(1));
    // Called last, when all panels exist, so that their rows pick up the starting rules too.
    list->LoadValues();
    return list;
}

// --- group delete icons ------------------------------------------------------------------------

namespace {

// Each entry holds one counted reference from its first use until FreeTextAnimationImages.
TImage* GDeleteImages[2] = {};

// A small cross; hot is brighter. Both are then turned grey at 400/256 of their brightest channel,
// alpha kept, so they suit light and dark style sets alike.
TRef<TImage> MakeDeleteImage(bool hot)
{
    constexpr int32_t kSide = 9;
    auto bmp = New<TDirectBitmap>(kSide, kSide, A8R8G8B8);
    const uint32_t ink = hot ? 0xFFA0A0A0u : 0xC0707070u;
    for (int32_t y = 0; y < kSide; ++y) {
        uint8_t* row = bmp->Row(y);
        for (int32_t x = 0; x < kSide; ++x) {
            // Both diagonals with a neighbour on either side make strokes three pixels wide: row 2
            // sets x 1 to 3 and 5 to 7.
            const bool on = x == y || x == kSide - 1 - y || x + 1 == y || x == y + 1 ||
                            x + y == kSide - 2 || x + y == kSide;
            // The outermost pixels stay clear, which leaves a one-pixel margin round the cross.
            if (!on || x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
                continue;
            const uint32_t a = ink >> 24, r = (ink >> 16) & 255, g = (ink >> 8) & 255,
                           b = ink & 255;
            // Hot 0xA0 is 160 and gives 160 * 400 / 256 = 250; normal 0x70 is 112 and gives 175.
            // The cap at 255 keeps the level within one byte.
            const uint32_t level = std::min<uint32_t>(255, std::max({r, g, b}) * 400 / 256);
            const uint32_t px = (a << 24) | (level << 16) | (level << 8) | level;
            std::memcpy(row + size_t(x) * 4, &px, 4);
        }
    }
    return CreateImageFromBitmap(bmp.Get(), true, hot ? u"del_hot" : u"del_normal");
}

}  // namespace

// The caller gets a borrowed pointer and must not free it. Any index but 0 and 1 gives nil.
TImage* GetGroupDeleteImage(int32_t index)
{
    if (index < 0 || index > 1)
        return nullptr;
    // Detach moves the new image's reference into the table, so it outlives the temporary.
    if (!GDeleteImages[index])
        GDeleteImages[index] = MakeDeleteImage(index == 1).Detach();
    return GDeleteImages[index];
}

void FreeGripImages();

// The entries are set to nil as they are freed, so a later GetGroupDeleteImage makes the icons
// anew. Pointers handed out earlier must no longer be in use.
void FreeTextAnimationImages()
{
    for (TImage*& image : GDeleteImages)
        FreeAndNil(image);
    FreeGripImages();
}

// --- developer switch --------------------------------------------------------------------------

namespace {
#ifdef KOV_TEXTANIMATION_GLOBAL_PRESETS
// The build define sets only the starting value; SetGlobalPresetStoreEnabled can change it at run
// time.
bool GGlobalPresetStore = true;
#else
bool GGlobalPresetStore = false;
#endif
}  // namespace

bool GlobalPresetStoreEnabled()
{
    return GGlobalPresetStore;
}

void SetGlobalPresetStoreEnabled(bool on)
{
    GGlobalPresetStore = on;
}

}  // namespace kov
