// qxTextTransformEffectPanel - the effect panel of a text animation page and its presets.
#include "qxTextTransformPanels.h"
#include "qxPresetStore.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlValues.h"
#include "qxFrameInputBox.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsProps.h"
#include "qxFormServices.h"
#include "qxIconUtils.h"
#include "KovLangTexts.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxMenuServices.h"
#include "qxTextTransformer.h"
#include "qxUTF8.h"
#include "qyTypes.h"

namespace kov {
namespace {

// These two styles have no preset data of their own: they derive the out effect from the in
// effect. Callers therefore skip the preset lookup for them.
bool IsMirrorStyle(const UnicodeString& style)
{
    return style == u".eq" || style == u".rev";
}

// The preset's "data" of the global list, else of the user list.
UnicodeString PresetData(TPresetStore* store, const UnicodeString& id)
{
    // The global list is searched first, so an id present in both lists resolves to the global
    // preset.
    for (int32_t list : {kGlobalPresets, kUserPresets}) {
        TIniSection* s = store->FindSection(list, kEffectPresetGroup);
        const int32_t i = TPresetStore::IndexOfPresetId(s, id);
        if (i >= 0)
            return TIniList::ReadString(TPresetStore::GetPreset(s, i), u"data", u"");
    }
    // An unknown id and a preset without data both give an empty string, which SelectEffectStyle
    // takes as nothing to apply.
    return {};
}

UnicodeString JSONText(const TJSONItem* item)
{
    TByteString bytes;
    JSONToBytes(bytes, item, jwBareNames);
    return bytes.ToUnicode();
}

// A null global means the choice of store is not offered and no check box appears. Both name and
// *global change only when the box is accepted.
bool DefaultAskPresetName(TTextOptionsList* list, UnicodeString& name, bool* global)
{
    TInputBoxFrame* box =
        CreateInputBox(list->TranslateCaption(u":StorePresetCaption"),
                       list->TranslateCaption(u":PresetNameLabel"), u"",
                       list->TranslateCaption(u":Common:BtnOk"),
                       list->TranslateCaption(u":Common:BtnCancel"), false);
    TFormServices* services = box->FormServices ? box->FormServices : FormServicesOf(box);
    TOptionsProp* check = nullptr;
    if (global) {
        check = box->AddCheckBox(u"Global Store");
        check->SetText(*global ? u"1" : u"0");
    }
    box->SetText(name);
    box->FitSize();
    // The box edits a copy, so cancelling leaves the caller's name as it was.
    UnicodeString text = name;
    const bool ok = box->Execute(FormServicesOf(list), text, true);
    if (ok) {
        name = text;
        if (global && check)
            *global = check->GetText() == u"1";
    }
    Free(services);
    return ok;
}

bool DefaultConfirm(TTextOptionsList* list, const UnicodeString& text,
                    const UnicodeString& caption)
{
    TIconRef icon;
    GetMessageIcon(icon, 3);
    // Only a result of 0, the position of the OK button in the list, counts as yes.
    return ShowMessageBox(FormServicesOf(list), text, caption,
                          {list->TranslateCaption(u":Common:BtnOk"),
                           list->TranslateCaption(u":Common:BtnCancel")},
                          icon, 0, 1) == 0;
}

}  // namespace

// The mask keeps the index within the two direction keys, so 3 becomes 1. The key plus a dot is
// the prefix under which the base panel finds this direction's options.
TKeyFrameOptions::TKeyFrameOptions(TTextOptionsList* list, int32_t direction)
    : TTextOptionsPanel(list, UnicodeString(kTextDirectionKeys[direction & 1]) + u".",
                        direction & 1),
      Direction(direction & 1)
{
    SetMargins({ScaleX(18), ScaleY(10), ScaleX(12), 0});
}

// Derives the rows from the current data. A direction that is off gets just the style and
// customize buttons, a known style adds the duration, and a custom one adds the glyph rows as
// well.
void TKeyFrameOptions::BuildItems()
{
    TTextOptionsList* l = TextList;
    const int32_t d = Direction;
    // Cleared first so that a direction that is off keeps no style from an earlier build.
    EffectStyle.clear();
    bool userPreset = false, details = false, custom = false;
    UnicodeString caption = u":EffStyle_Off";
    if (l->IsDirectionOn(d)) {
        EffectStyle = ReadOption(u"effstl", false);
        if (d == 1 && !l->IsDirectionOn(0) && IsMirrorStyle(EffectStyle)) {
            // A mirror of an effect that is off shows as off.
        } else {
            const TStyleCaption sc = l->GetStyleCaption(EffectStyle);
            caption = sc.Caption;
            userPreset = sc.IsUserPreset;
            details = true;
            // Custom means that no caption was found for the style, as with the "_" names made by
            // CustomizeEffect.
            custom = !sc.Found;
        }
    }
    // Published even when false, because Save, StorePreset and HandleEvent choose their path by
    // this flag.
    l->Custom[d] = custom;

    if (AddButtonRow(StyleRow, u".select_preset", caption))
        if (TFrameCaption* c = CaptionOfControl(StyleRow->Value->Control))
            AddDropDownArrow(c);
    // Storing and removing share one row and one command. HandleEvent tells them apart by the
    // Custom flag, so the caption here must follow the same test.
    if (custom)
        AddLinkRow(StoreRow, u".store_preset", u":StorePresetCaption");
    else if (userPreset)
        AddLinkRow(StoreRow, u".store_preset", u":RemovePresetCaption");
    if (!custom || !l->IsDirectionOn(d))
        AddButtonRow(CustomizeRow, u".effcust", u":Common:BtnCustomize");
    if (!details)
        return;
    if (AddItem(DurationRow, oikEdit, u"dur")) {
        DurationRow->Value->SetKind(cvkDecimal);
        DurationRow->Value->Range = {0, 101};
        DurationRow->Value->DefaultText = u"30";
    }
    DurationRow->SetCaption(TranslateCaption(u":Effect_Duration") + u" (%)");
    // Read even when no glyph row is shown, because Save writes the value back for styles that are
    // not custom.
    GlyphStyle = ReadOption(u"glstl", false);
    if (!custom)
        return;
    // A custom effect needs a glyph style, so the fallback goes into the data before the row for
    // it is added.
    if (GlyphStyle.empty()) {
        GlyphStyle = u"Fade";
        WriteOption(u"glstl", GlyphStyle, cvkText, false);
    }
    if (AddItem(GlyphStyleRow, oikButton, u"glstl"))
        GlyphStyleRow->Value->SetList(l->GetValueList(1));
    GlyphStyleRow->SetCaption(u":Glyph_Animation_Style");
    // Only the out direction, index 1, offers reversed glyph order.
    if (d == 1) {
        AddItem(ReverseRow, oikCheckBox, u"glrev");
        ReverseRow->SetCaption(u":Glyph_Animation_Reverse");
    }
}

void TKeyFrameOptions::Save()
{
    // With the direction off there is no style to keep, so only the base class saves.
    if (!TextList || !TextList->IsDirectionOn(Direction)) {
        TTextOptionsPanel::Save();
        return;
    }
    WriteOption(u"effstl", EffectStyle, cvkText, false);
    // For a custom effect the glyph row holds the value. Writing the cached one here would compete
    // with what the user picked.
    if (!TextList->Custom[Direction] && !GlyphStyle.empty())
        WriteOption(u"glstl", GlyphStyle, cvkText, false);
    TTextOptionsPanel::Save();
}

void TKeyFrameOptions::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && TextList) {
        // The commands below reload the list and notify others, so this reference keeps the panel
        // alive until the handler returns.
        auto keep = TRef<TKeyFrameOptions>::Share(this);
        if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) {
            const UnicodeString command = UTF8ToUnicode(menu->GetSelectedCommand());
            // The style follows the four characters of the prefix: "eff:.rev" selects ".rev".
            // Other menu commands are swallowed by the return.
            if (command.rfind(u"eff:", 0) == 0)
                SelectEffectStyle(command.substr(4));
            return;
        }
        const UnicodeString name = CommandOf(sender);
        if (name == u".select_preset") {
            // Mirror styles are offered only for the out direction while the in direction is on,
            // matching the case BuildItems shows as off.
            const bool mirror = Direction == 1 && TextList->IsDirectionOn(0);
            TextList->ShowStyleMenu(StyleRow->Value->Control, TextList->BuildStyleMenu(mirror),
                                    this);
            return;
        }
        if (name == u".store_preset") {
            if (TextList->Custom[Direction])
                StorePreset();
            else
                RemovePreset();
            return;
        }
        if (name == u".effcust") {
            CustomizeEffect();
            return;
        }
    }
    TTextOptionsPanel::HandleEvent(sender, code, param);
}

// Replaces the direction's rules with those of a preset, or just renames the style for a mirror.
// An unknown id or unreadable data returns before anything is written.
void TKeyFrameOptions::SelectEffectStyle(const UnicodeString& style)
{
    TTextOptionsList* l = TextList;
    // Direction 0 is bit 1 and direction 1 is bit 2, so clearing direction 1 in mode 3 leaves 1.
    const uint8_t bit = uint8_t(1 << Direction);
    if (style == u".no") {
        if (l->IsDirectionOn(Direction))
            l->SetMode(uint8_t(l->Mode & ~bit));
        return;
    }
    const UnicodeString dir = kTextDirectionKeys[Direction];
    // Taken before the preset tree replaces the whole direction, which would lose the user's
    // duration.
    const double previous =
        TJSONItem::GetFloat(FindPath(l->Data.Get(), dir + u".dur"), 0);
    if (!IsMirrorStyle(style)) {
        const UnicodeString data = PresetData(l->GetPresetStore(), style);
        if (data.empty())
            return;
        TByteString bytes;
        bytes.SetUnicode(data);
        TRef<TJSONItem> tree = ParseJSON(bytes);
        if (!tree || !TJSONItem::IsObject(tree.Get()))
            return;
        PutPath(l->Data.Get(), dir, std::move(tree));
    }
    // Must follow the replacement of the tree, since stored presets carry no style name.
    PutPath(l->Data.Get(), dir + u".effstl", NewJSONString(style));
    if ((l->Mode & bit) == 0)
        l->Mode = uint8_t(l->Mode | bit);
    // The duration survives a change of effect: with 45 set and a preset holding 30, the result is
    // 45. With none set, the preset's own value stays.
    if (previous > 0)
        PutPath(l->Data.Get(), dir + u".dur", NewJSONFloat(previous, 5));
    // The panels read the new rules before the list saves their rows over them.
    l->LoadValues();
    l->NotifyChange();
}

// On a direction that is off this only turns it on. Otherwise it detaches the style from its
// preset, leaving the rules in the data to be edited. RemovePreset ends here too.
void TKeyFrameOptions::CustomizeEffect()
{
    TTextOptionsList* l = TextList;
    const uint8_t bit = uint8_t(1 << Direction);
    if (!l->IsDirectionOn(Direction)) {
        l->SetMode(uint8_t(l->Mode | bit));
        return;
    }
    UnicodeString style = EffectStyle;
    if (IsMirrorStyle(style)) {
        // The mirrored in effect, spelled out as the out rules.
        TRef<TJSONObject> values = l->GetValues();
        auto transformer = New<TTextTransformer>(TRef<TJSONItem>::Share(values.Get()));
        // One placeholder glyph is added and distributed before the out phase is read from index
        // 1.
        transformer->AddGlyph(1, 1, 0, 0, 0, 0);
        transformer->Distribute();
        TRef<TJSONItem> out = PhaseToJSON(transformer->Phases[1]);
        if (out && TJSONItem::IsObject(out.Get()))
            PutPath(l->Data.Get(), u"out", std::move(out));
    }
    // The prefix makes the name unknown as a preset, so BuildItems treats it as custom, while
    // StorePreset can still strip it to find the base: "abc" becomes "_abc".
    if (!style.empty())
        style = u"_" + style;
    EffectStyle = style;
    PutPath(l->Data.Get(), UnicodeString(kTextDirectionKeys[Direction]) + u".effstl",
            NewJSONString(style));
    l->LoadValues();
    l->NotifyChange();
}

void TKeyFrameOptions::StorePreset()
{
    TTextOptionsList* l = TextList;
    if (!l->Custom[Direction])
        return;
    TPresetStore* store = l->GetPresetStore();
    TIniSection* global = store->FindSection(kGlobalPresets, kEffectPresetGroup);
    TIniSection* user = store->FindSection(kUserPresets, kEffectPresetGroup);
    bool baseIsGlobal = false;
    // A lone "_" has no base name. If no base preset is found, the name from the last store
    // remains the suggestion.
    if (EffectStyle.size() > 1 && EffectStyle[0] == u'_') {
        const UnicodeString base = EffectStyle.substr(1);
        int32_t i = TPresetStore::IndexOfPresetId(global, base);
        if (i >= 0) {
            baseIsGlobal = true;
            LastPresetName = TPresetStore::GetPresetName(global, i);
        } else if ((i = TPresetStore::IndexOfPresetId(user, base)) >= 0) {
            LastPresetName = TPresetStore::GetPresetName(user, i);
        }
    }
    UnicodeString name = LastPresetName;
    bool toGlobal = baseIsGlobal;
    const bool offerGlobal = GlobalPresetStoreEnabled();
    const bool ok = AskPresetName ? AskPresetName(name, offerGlobal ? &toGlobal : nullptr)
                                  : DefaultAskPresetName(l, name, offerGlobal ? &toGlobal
                                                                              : nullptr);
    if (!ok || name.empty())
        return;
    // The base may be global even when the global store is not offered, so both conditions are
    // needed; otherwise the user list is the target.
    const int32_t target = offerGlobal && toGlobal ? kGlobalPresets : kUserPresets;
    TIniSection* section = store->FindSection(target, kEffectPresetGroup);
    if (TPresetStore::IndexOfPresetName(section, name) >= 0) {
        const UnicodeString text = l->TranslateCaption(u":OverwritePresetMessage");
        const UnicodeString caption = l->TranslateCaption(u":StorePresetCaption");
        const bool yes = Confirm ? Confirm(text, caption) : DefaultConfirm(l, text, caption);
        if (!yes)
            return;
    }
    UnicodeString id;
    if (target == kGlobalPresets) {
        // Global ids come from the name, with spaces and control characters replaced: "Slide In"
        // gets the id "Slide_In".
        id = name;
        for (char16_t& c : id)
            if (c <= u' ')
                c = u'_';
        const int32_t byName = TPresetStore::IndexOfPresetName(section, name);
        // If the name exists under a different id and the new id is unused, the old entry is
        // deleted first, so the name does not appear twice.
        if (TPresetStore::IndexOfPresetId(section, id) < 0 && byName >= 0)
            store->DeletePreset(target, kEffectPresetGroup,
                                TPresetStore::GetPresetId(section, byName));
        store->RenamePreset(target, kEffectPresetGroup, id, name);
    } else {
        const int32_t i = TPresetStore::IndexOfPresetName(section, name);
        // Overwriting a user preset keeps its id, so data that refers to it still finds it. A new
        // name gets a fresh GUID.
        if (i >= 0) {
            id = TPresetStore::GetPresetId(section, i);
        } else {
            TGUID g;
            CreateGUID(g);
            id = GUIDToString(g);
            store->RenamePreset(target, kEffectPresetGroup, id, name);
        }
    }
    LastPresetName = name;
    EffectStyle = id;
    const UnicodeString dir = kTextDirectionKeys[Direction];
    PutPath(l->Data.Get(), dir + u".effstl", NewJSONString(id));
    TRef<TJSONObject> values = l->GetValues();
    TJSONItem* rules = FindPath(values.Get(), dir);
    if (TJSONList* list = TJSONItem::AsList(rules)) {
        // The style name is left out of the stored rules because the preset's id already carries
        // it, and SelectEffectStyle writes it again on use.
        const int32_t at = TJSONList::IndexOf(list, u"effstl");
        if (at >= 0)
            list->Extract(at);
    }
    // Without rules an empty object is stored, which still parses as an object when the preset is
    // selected.
    const UnicodeString data = rules ? JSONText(rules) : UnicodeString(u"{}");
    if (!store->SetPresetField(target, kEffectPresetGroup, id, kPresetFieldData, data) ||
        !store->Save(target))
        return;
    l->LoadValues();
    l->NotifyChange();
}

void TKeyFrameOptions::RemovePreset()
{
    TTextOptionsList* l = TextList;
    TPresetStore* store = l->GetPresetStore();
    TIniSection* user = store->FindSection(kUserPresets, kEffectPresetGroup);
    // Only the user list is searched, so a global preset is never removed here.
    const int32_t i = TPresetStore::IndexOfPresetId(user, EffectStyle);
    if (i < 0)
        return;
    const UnicodeString text = FormatLangText(l->TranslateCaption(u":RemovePresetMessage"),
                                              {TPresetStore::GetPresetName(user, i)});
    const UnicodeString caption = l->TranslateCaption(u":RemovePresetCaption");
    if (!(Confirm ? Confirm(text, caption) : DefaultConfirm(l, text, caption)))
        return;
    if (!store->DeletePreset(kUserPresets, kEffectPresetGroup, EffectStyle))
        return;
    store->Save(kUserPresets);
    // The deleted preset's rules remain in the data as a custom effect under the "_" name, and
    // this call also reloads the panels and notifies.
    CustomizeEffect();
}

}  // namespace kov
