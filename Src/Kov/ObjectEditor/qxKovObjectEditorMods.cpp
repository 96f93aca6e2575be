/*
 * Builds menus of modifier and filter templates from mods.ini, turns a chosen command into a new
 * block of the document, and shows an object's filters as a list of editable entries. A command is
 * the dotted path of its template with an optional target after a colon, and applying it walks
 * that path back. In the panel the list stacks entries, an entry shows a row for each parameter,
 * and an edited row writes to the filter object and reports through the list's callback. Entries
 * and rows are reused, so Layout must follow when entries are added.
 */
#include "qxKovObjectEditorMods.h"

#include "ProgramTypes.h"
#include "qxControlsCommon.h"
#include "qxColors.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxFloatEditHelper.h"
#include "qxFrameEdit.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

UnicodeString GModsIniOverride;

// How a template or group name shows: "Section#Key" is that language key (the whole name as
// default), any other name the key "filter_" + name of section "Objects" (the name itself).
UnicodeString TemplateCaption(const UnicodeString& name)
{
    const size_t hash = name.find(u'#');
    if (hash != UnicodeString::npos && hash > 0 && hash + 1 < name.size())
        return GetTranslation(name.substr(0, hash), name.substr(hash + 1), name);
    return GetTranslation(u"Objects", u"filter_" + name, name);
}

struct TMenuBuild {
    int32_t Items = 0;  // added so far, across the menus of one build
};

// Adds the templates of the wanted type and, by recursion, the groups as submenus; blocks of
// another type are passed over. The command grows with the level: template Ease in group Soft of
// section Speed gets "Speed.Soft.Ease", then ":" and the target when there is one. The result
// tells whether something was added, and an empty group counts too.
bool AddItems(TMenuDesc* menu, TIniList* list, const UnicodeString& path,
              const UnicodeString& typeName, const UnicodeString& target,
              TEventHandler* handler, int32_t depth, TMenuBuild& build)
{
    if (!list || depth > kMaxModsMenuDepth)
        return false;
    bool added = false;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        // The limit covers the whole build, submenus included, because build is passed by
        // reference. Once it is reached, this level ends and the levels above end at their next
        // item.
        if (build.Items >= kMaxModsMenuItems)
            break;
        const UnicodeString name = o->GetName();
        const UnicodeString type = UTF8ToUnicode(std::string_view(
            reinterpret_cast<const char*>(o->Value().Data()), size_t(o->Value().Length())));
        const UnicodeString command = path + u"." + name;
        if (SameText(type, typeName)) {
            menu->AddItem(TemplateCaption(name),
                          target.empty() ? command : command + u":" + target);
            ++build.Items;
            added = true;
        } else if (SameText(type, u"Group")) {
            auto* sub = new TMenuDesc(menu->Title);
            ++build.Items;
            AddItems(sub, o, command, typeName, target, handler, depth + 1, build);
            menu->AddItem(TemplateCaption(name), u"-1");
            menu->SetSubMenu(sub, menu->Count() - 1);
            if (handler)
                sub->AddClickHandler(handler, true, 13);
            added = true;
        }
    }
    return added;
}

// The object block at the end of the command's path, or nil.
TIniObject* WalkPath(TIniFile* mods, const UnicodeString& path)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find(u'.', start);
        parts.push_back(path.substr(start, dot == UnicodeString::npos ? UnicodeString::npos
                                                                       : dot - start));
        if (dot == UnicodeString::npos)
            break;
        start = dot + 1;
    }
    // A path needs a section and at least one block name. A template at depth d has d + 2 parts,
    // so the upper bound matches the deepest level AddItems fills: "Speed.Soft.Ease" has 3 parts
    // and lies at depth 1.
    if (parts.size() < 2 || parts.size() > size_t(kMaxModsMenuDepth) + 2)
        return nullptr;
    TIniList* at = TIniFile::FindSection(mods, parts[0]);
    if (!at || parts[0].empty())
        return nullptr;
    TIniObject* block = nullptr;
    // Each name is looked up in the block found before it. An empty part, as in "Speed..Ease",
    // ends the walk with nil.
    for (size_t i = 1; i < parts.size(); ++i) {
        block = at->FindObject(parts[i]);
        if (!block || parts[i].empty())
            return nullptr;
        at = block;
    }
    return block;
}

UnicodeString TypeOf(const TIniObject* o)
{
    return UTF8ToUnicode(std::string_view(reinterpret_cast<const char*>(o->Value().Data()),
                                          size_t(o->Value().Length())));
}

// The items are cloned, so the copy does not depend on the source's document; ApplyModCommand
// relies on this, as the document it loads goes away when it returns.
void CopyContent(TIniList* target, TIniList* source)
{
    for (int32_t i = 0; i < source->Count(); ++i)
        if (TIniItem* item = source->Items(i))
            target->Add(item->Clone());
}

UnicodeString NewGUIDText()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

}  // namespace

UnicodeString ModsIniFileName()
{
    if (!GModsIniOverride.empty())
        return GModsIniOverride;
    // A failure to get the program's folder arrives as an exception; the empty name then leads
    // LoadModsIni to an empty document.
    try {
        return IncludeTrailingBackslash(GetKovProgram()->AllFolder) + u"Mods/mods.ini";
    } catch (const TCommonException&) {
        return UnicodeString();
    }
}

void SetModsIniFileName(const UnicodeString& fileName)
{
    GModsIniOverride = fileName;
}

// An empty file name, a failed load or an exception while loading ends in an empty document, not
// in nil, so callers can search it without a check. Clear drops whatever a load that stopped
// halfway has left behind.
TRef<TIniFile> LoadModsIni()
{
    auto doc = New<TIniFile>();
    const UnicodeString file = ModsIniFileName();
    try {
        if (!file.empty() && !doc->LoadFromFile(file))
            doc->Clear();
    } catch (const std::exception&) {
        doc->Clear();
    }
    return doc;
}

bool AddMenuItemsFromIni(TMenuDesc* menu, TIniList* list, const UnicodeString& pathPrefix,
                         const UnicodeString& typeName, const UnicodeString& target,
                         TEventHandler* handler)
{
    TMenuBuild build;
    return AddItems(menu, list, pathPrefix, typeName, target, handler, 0, build);
}

TMenuDesc* BuildModsMenu(int32_t group, const UnicodeString& baseCaption, int32_t blurCount)
{
    if (group < 0 || group >= kObjectGroupCount)
        return new TMenuDesc(u"filter:" + IntToStr(group));
    // The file is read anew for each menu, so changes to it show the next time a menu is built.
    TRef<TIniFile> mods = LoadModsIni();
    return BuildModsMenuFrom(mods.Get(), group, baseCaption, blurCount);
}

TMenuDesc* BuildModsMenuFrom(TIniFile* modsDoc, int32_t group, const UnicodeString& baseCaption,
                             int32_t blurCount)
{
    auto* menu = new TMenuDesc(u"filter:" + IntToStr(group));
    if (group < 0 || group >= kObjectGroupCount || !modsDoc)
        return menu;
    TIniFile* mods = modsDoc;
    const UnicodeString name = ObjectGroupNames[group];
    TParamRange range = GetGroupRange(group);
    // The blur group offers one to three parameters, as blurCount asks, but no more than it has.
    // With First 10 and End 13, a count of 2 gives End 12 and two submenus; a count of 0 is raised
    // to 1 and takes the path for a single parameter below.
    if (group == kgBlur)
        range.End = uint8_t(std::min<int32_t>(range.End, range.First + std::clamp(blurCount, 1, 3)));
    TMenuBuild build;
    TIniList* speed = TIniFile::FindSection(mods, u"Speed");
    // The speed templates come first, with the group's name and ".t" as target. The separator, and
    // for the position group the templates of section Pos, follow only when this call added
    // something.
    if (AddItems(menu, speed, u"Speed", u"Mod", name + u".t", nullptr, 0, build)) {
        if (group == kgPos)
            AddItems(menu, TIniFile::FindSection(mods, u"Pos"), u"Pos", u"Mod", u"Pos.",
                     nullptr, 0, build);
        menu->AddSeparator();
    }
    // The colour group ends here. Its commands carry no target, so ApplyModCommandFrom writes no
    // dst for them.
    if (group == kgColor) {
        AddItems(menu, TIniFile::FindSection(mods, u"Filters"), u"Filters", u"Filter",
                 UnicodeString(), nullptr, 0, build);
        return menu;
    }
    TIniList* values = TIniFile::FindSection(mods, u"Valuemods");
    if (range.First >= range.End)
        return menu;
    // A single parameter needs no submenu: its templates go straight into the menu.
    if (range.End - range.First == 1) {
        AddItems(menu, values, u"Valuemods", u"Mod", ObjectParamTable[range.First].ExprName,
                 nullptr, 0, build);
        return menu;
    }
    for (int32_t p = range.First; p < range.End; ++p) {
        const UnicodeString expr = ObjectParamTable[p].ExprName;
        const size_t dot = expr.find(u'.');
        // The caption takes the one character after the dot: base caption "Offset" and expression
        // name "Pos.x" give "Offset.x". A name without a dot, or with nothing after it, leaves the
        // base caption as it is.
        const UnicodeString caption =
            dot == UnicodeString::npos || dot + 1 >= expr.size()
                ? baseCaption
                : baseCaption + u"." + expr.substr(dot + 1, 1);
        auto* sub = new TMenuDesc(menu->Title);
        AddItems(sub, values, u"Valuemods", u"Mod", expr, nullptr, 0, build);
        menu->AddItem(caption, u"-1");
        menu->SetSubMenu(sub, menu->Count() - 1);
    }
    return menu;
}

// Splits the command at its first colon: "Speed.Soft.Ease:Pos.t" has the path "Speed.Soft.Ease"
// and the target "Pos.t". The template found there is copied into a new block of the given list,
// and the new block's id is returned. An empty result means that nothing was added.
UnicodeString ApplyModCommandFrom(TIniFile* mods, TIniList* block, const UnicodeString& command)
{
    if (!mods || !block)
        return UnicodeString();
    const size_t colon = command.find(u':');
    const UnicodeString path = command.substr(0, colon);
    const bool hasTarget = colon != UnicodeString::npos;
    const UnicodeString target = hasTarget ? command.substr(colon + 1) : UnicodeString();
    TIniObject* templ = WalkPath(mods, path);
    if (!templ)
        return UnicodeString();
    UnicodeString name = templ->GetName();
    if (name.find(u'#') != UnicodeString::npos) {
        // "Section#Key" names only the caption: the block takes its group's name.
        auto* parent = dynamic_cast<TIniObject*>(templ->Parent());
        if (!parent)
            return UnicodeString();
        name = parent->GetName();
    }
    TIniObject* made = TIniObject::Create(block, name, TypeOf(templ));
    CopyContent(made, templ);
    // The target and the new id are written after the copy, so that they prevail over values the
    // template brought along, and two uses of one template get different ids.
    if (hasTarget)
        TIniList::WriteString(made, u"dst", target);
    const UnicodeString id = NewGUIDText();
    TIniList::WriteString(made, u"id", id);
    return id;
}

UnicodeString ApplyModCommand(TIniList* block, const UnicodeString& command)
{
    TRef<TIniFile> mods = LoadModsIni();
    return ApplyModCommandFrom(mods.Get(), block, command);
}

void CopyObjectBlocks(TIniList* target, TIniList* source)
{
    if (!target || !source || target == source)
        return;
    // The blocks are gathered before the first copy is made, so that growing the target cannot
    // disturb the walk, even when target lies inside source. Keys that stand directly in source
    // are not copied.
    std::vector<TIniObject*> blocks;
    for (TIniObject* o = source->GetFirstObject(); o; o = source->GetNextObject(o))
        blocks.push_back(o);
    for (TIniObject* o : blocks) {
        TIniObject* copy = TIniObject::Create(target, o->GetName(), TypeOf(o));
        CopyContent(copy, o);
    }
}

// ---- The panel ----

// The options glyph's colour while highlighted, and the glyphs' colour otherwise.
constexpr TColor32 kGlyphHighlight = 0xFF1CC4F6;
constexpr TColor32 kGlyphNormal = 0xFF505050;

TModBtn::TModBtn(TDrawFrame* frame) : TFrameControl(frame)
{
    Glyph = CreateFrameCaption(CreateChildFrame(), u"glyph");
    Glyph->SetCentered(1);
    Glyph->SetMouseTransparent(true);
    Glyph->SetTextColor(kGlyphNormal);
}

void TModBtn::Resize()
{
    Glyph->SetBoundsRect({0, 0, Width(), Height()});
}

int32_t TModBtn::HitTest(int32_t x, int32_t y)
{
    if (WholeArea)
        return TFrameControl::HitTest(x, y);
    // Unless WholeArea is set, only the centred square reacts: a button of 30 x 16 has side 16 and
    // left 7, so x from 7 to 22 hits.
    const int32_t side = std::min(Width(), Height());
    const int32_t left = (Width() - side) / 2, top = (Height() - side) / 2;
    if (x < left || y < top || x >= left + side || y >= top + side)
        return 0;
    return TFrameControl::HitTest(x, y);
}

void TModBtn::SetGlyph(const UnicodeString& glyph)
{
    Glyph->SetText(glyph);
}

void TModBtn::SetForced(bool on)
{
    if (Forced == on)
        return;
    Forced = on;
    HighlightChanged();
}

void TModBtn::HighlightChanged()
{
    Glyph->SetTextColor(Highlighted() ? kGlyphHighlight : kGlyphNormal);
    Invalidate();
}

void TModBtn::MouseEvent(TMouseEx& mouse)
{
    // Hover follows the position, not the mere arrival of an event, so an event from outside the
    // button ends it as well.
    const bool inside = mouse.Pos.X >= 0 && mouse.Pos.Y >= 0 && mouse.Pos.X < Width() &&
                        mouse.Pos.Y < Height();
    if (Hovered != inside) {
        Hovered = inside;
        HighlightChanged();
    }
    if (mouse.Kind == fkDown && mouse.Button == 1 && OnClick)
        OnClick();
}

void TModBtn::MouseLeave()
{
    if (Hovered) {
        Hovered = false;
        HighlightChanged();
    }
    TFrameControl::MouseLeave();
}

TPropPanel::TPropPanel(TDrawFrame* frame) : TFrameControl(frame)
{
    Caption = CreateFrameCaption(CreateChildFrame(), u"caption");
    Edit = CreateFrameEdit(CreateChildFrame());
    Edit->GetEvents()->Add(fcChange, this);
}

void TPropPanel::Resize()
{
    const int32_t w = Width(), h = Height();
    // At a width of 200 the caption takes 104, a gap of 4 follows and the edit gets the last 92.
    // The colour button shares the edit's rectangle because SetKind shows one of the two at a
    // time.
    const int32_t captionWidth = w / 2 + 4;
    Caption->SetBoundsRect({0, 0, captionWidth, h});
    const int32_t editHeight = std::min(h, Edit->GetHeightForWidth(w - captionWidth - 4));
    const int32_t top = (h - editHeight) / 2;
    const TRect editRect{captionWidth + 4, top, w, top + editHeight};
    Edit->SetBoundsRect(editRect);
    if (ColorButton)
        ColorButton->SetBoundsRect(editRect);
}

void TPropPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && Swatch && sender == Swatch) {
        // Setting is above 0 while SetKind or SetValueText runs, so a colour the row itself puts
        // into the swatch is not taken for a pick.
        if (!Setting)
            ColorChanged();
        return;
    }
    if (code == fcChange && sender == Edit) {
        // Texts set by the entry itself are not edits.
        if (Setting)
            return;
        const UnicodeString text = Edit->GetText();
        if (text == LastText)
            return;
        // LastText moves on even when the change proves to be a mere rewrite, so the next
        // comparison starts from what the edit shows now.
        const UnicodeString last = std::exchange(LastText, text);
        // A number goes on as the drag-edit reads it, with a point as the decimal separator;
        // the helper's own rewrite of the same number (on focus) is no change.
        TFloatEditHelper* helper =
            Kind == TFilterParamInfo::pkNumber || Kind == TFilterParamInfo::pkFloat
                ? FloatEditHelperOf(Edit, false, nullptr)
                : nullptr;
        if (helper) {
            double before = helper->DefaultValue;
            // The previous text is read as the helper would treat it: text that is not a finite
            // number counts as the default, and the value is clamped. With a range of 0 to 100 and
            // the old text "150", before becomes 100, so a rewrite to "100" is dropped.
            if (!TryLocalStrToFloat(Trim(last), before) || !std::isfinite(before))
                before = helper->DefaultValue;
            if ((helper->Flags & feClampText) && helper->Min < helper->Max)
                before = std::clamp(before, helper->Min, helper->Max);
            if (before == helper->GetValue())
                return;
        }
        ApplyValue(helper ? helper->GetText(u'.') : text, false);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TPropPanel::SetKind(const TFilterParamInfo& info)
{
    // Setting up the editor may rewrite its text: that is no edit.
    ++Setting;
    Kind = info.Kind;
    const UnicodeString key = UTF8ToUnicode(
        std::string_view(reinterpret_cast<const char*>(info.Key.Data()), size_t(info.Key.Length())));
    Caption->SetText(info.Caption.empty() ? GetTranslation(u"Objects", u"filteropt_" + key, key)
                                          : info.Caption);
    const bool numeric = Kind == TFilterParamInfo::pkNumber || Kind == TFilterParamInfo::pkFloat;
    if (numeric) {
        // Whole and decimal numbers: the drag-edit over the parameter's range, with the slider
        // and clamping on.
        TFloatEditHelper* helper = FloatEditHelperOf(Edit, true, nullptr);
        helper->SetRange(info.Min, info.Max, feBoundDrag | feClampText);
        helper->Decimals = Kind == TFilterParamInfo::pkNumber ? 0 : 3;
        helper->DefaultValue = info.Default;
    }
    if (Edit->Editor)
        Edit->Editor->SetReadOnly(Kind == TFilterParamInfo::pkChoice);
    // A colour: the colour button takes the edit's place.
    const bool color = Kind == TFilterParamInfo::pkColor;
    // The button is made when the row first shows a colour and is then kept, because rows are
    // reused for other parameters. Resize is called by hand to place it, as the row's own size has
    // not changed.
    if (color && !ColorButton) {
        ColorButton = FrameButtonFactory(CreateChildFrame(), u"");
        ColorButton->SetAutoWidth(0);
        ColorButton->SetAutoHeight(0);
        Swatch = ColorDlgHelperOf(ColorButton);
        Swatch->AllowAlpha = true;
        Swatch->LivePreview = true;
        Swatch->GetEvents()->Add(fcChange, this);
        Resize();
    }
    Edit->SetVisible(!color);
    if (ColorButton)
        ColorButton->SetVisible(color);
    LastText = color ? UnicodeString() : Edit->GetText();
    --Setting;
}

void TPropPanel::SetValueText(const UnicodeString& text)
{
    ++Setting;
    if (Kind == TFilterParamInfo::pkColor && Swatch) {
        if (text.empty()) {
            Swatch->SetUndefined(true);
        } else {
            TByteString b;
            b.SetUnicode(text);
            Swatch->SetColor(TextToColor32Def(b, 0xFF000000u));
        }
        // For a colour LastText keeps the text as it was given, so that a cancelled dialog can
        // write exactly that text back.
        LastText = text;
        --Setting;
        return;
    }
    Edit->SetText(text);
    // What the edit shows after its helper formatted it.
    LastText = Edit->GetText();
    --Setting;
}

// The swatch reports each colour picked while its dialog is open (a live change), then how the
// dialog closed. Colours are stored as "#RRGGBB", with ",alpha" when the alpha is below 255.
void TPropPanel::ColorChanged()
{
    const uint8_t state = Swatch->DialogState;
    if (state == 1) {
        // The text from before the dialog is saved at the first live change. LastText alone would
        // not do, since ApplyValue may call RefreshValues, which sets it again while the dialog is
        // still open.
        if (!ColorDialogOpen) {
            ColorDialogOpen = true;
            ColorStartText = LastText;
        }
        ApplyValue(ColorToText(Swatch->GetColor(), 1, true).ToUnicode(), true);
        return;
    }
    const bool wasOpen = std::exchange(ColorDialogOpen, false);
    if (state == 2) {
        const UnicodeString text = ColorToText(Swatch->GetColor(), 1, true).ToUnicode();
        // Set before ApplyValue, because that call may refresh the rows and put the object's own
        // text here.
        LastText = text;
        ApplyValue(text, false);
        return;
    }
    if (state != 3 || !Entry || !Entry->Object)
        return;
    // Cancelled: the live changes are taken back and the stored text is the one from before.
    if (wasOpen) {
        TObjectFilter* object = Entry->Object.Get();
        // The result decides what has to follow: 0 needs no reload of the settings, 1 concerns
        // this row alone, and other results make the entry read all its rows again.
        const int32_t result = object->SetParamText(ParamIndex, ColorStartText);
        if (result != 0)
            object->LoadSettings();
        if (result < 0 || result > 1)
            Entry->RefreshValues();
        else
            SetValueText(ColorStartText);
    }
    // Sent whether or not a live change came before the cancel.
    Entry->List->Notify(kmnColorCancelled, Entry, ParamIndex);
}

void TPropPanel::ApplyValue(const UnicodeString& text, bool live)
{
    if (!Entry || !Entry->Object)
        return;
    TObjectFilter* object = Entry->Object.Get();
    const int32_t result = object->SetParamText(ParamIndex, text);
    if (result < 0 || result > 1)
        Entry->RefreshValues();
    // A live pick that changes nothing is dropped, but a final value is reported even with result
    // 0: after live changes the accepted colour may already be stored, and kmnParamChanged is what
    // tells the listener that the choice is final.
    if (result == 0 && live)
        return;
    if (live) {
        object->LoadSettings();
        Entry->List->Notify(kmnLiveColor, Entry, ParamIndex);
        return;
    }
    Entry->List->Notify(kmnParamChanged, Entry, ParamIndex);
}

TKovModProps::TKovModProps(TDrawFrame* frame) : TFrameControl(frame)
{
    Arrow = HandToParent(new TModBtn(CreateChildFrame()), u"arrow");
    Arrow->WholeArea = true;
    Arrow->SetGlyph(u"\u25B8");
    Arrow->OnClick = [this] { ToggleExpanded(); };
    Caption = CreateFrameCaption(CreateChildFrame(), u"caption");
    Caption->GetEvents()->Add(fcMouseEvent, this);
    Caption->GetEvents()->Add(fcMouseLeave, this);
    Options = HandToParent(new TModBtn(CreateChildFrame()), u"options");
    Options->SetGlyph(u"\u22EF");
    Options->OnClick = [this] {
        TMenuDesc* menu = BuildOptionsMenu();
        const TPoint at = Options->ClientToScreen(0, Options->Height());
        PopupMenu(FormServicesOf(this), menu, at.X, at.Y, true);
    };
}

void TKovModProps::Dispose()
{
    Object.Reset();
    TFrameControl::Dispose();
}

bool TKovModProps::IsDisabled() const
{
    // Only the value 1 disables; another number counts as enabled, and so does an entry without an
    // object or node.
    return Object && Object->Node &&
           TIniItem::GetInteger(TIniList::FindKey(Object->Node, u"Disable"), 0) == 1;
}

// Shares the filter object and fills the entry from it. The expand state is 0 without an arrow, 1
// closed and 2 open, and an expandable entry takes the state its object remembers. With layout
// false the rows are not yet placed for the new parameters; AddOne passes false because the list's
// Layout runs Resize on the entries later.
void TKovModProps::SetObject(TObjectFilter* object, bool expandable, bool layout)
{
    Object = TRef<TObjectFilter>::Share(object);
    Params.clear();
    if (object)
        object->GetParamInfos(Params);
    UnicodeString caption;
    if (object)
        object->GetCaption(caption);
    Caption->SetText(caption);
    SetEnabledMode(IsDisabled() ? 2 : 0);
    SetExpandState(!expandable ? 0 : (object && object->IsStateOn() ? 2 : 1));
    RefreshValues();
    if (layout)
        Resize();
}

void TKovModProps::SetExpandState(int32_t state)
{
    ExpandState = std::clamp(state, 0, 2);
    Arrow->SetGlyph(ExpandState == 2 ? u"\u25BE" : u"\u25B8");
    Resize();
}

void TKovModProps::ActiveControlChanged()
{
    TFrameControl::ActiveControlChanged();
    if (auto* row = dynamic_cast<TPropPanel*>(ActiveControl()); row && List)
        List->Notify(kmnParamFocused, this, row->ParamIndex);
}

void TKovModProps::ToggleExpanded()
{
    if (ExpandState == 0 || !Object)
        return;
    const bool expand = ExpandState == 1;
    // The state is stored in the object too, so the entry opens the same way when SetObject shows
    // that object again. Without parameters the height stays the same, and the list is not laid
    // out.
    Object->SetState(expand);
    SetExpandState(expand ? 2 : 1);
    if (!Params.empty() && List) {
        List->Layout();
        List->Notify(kmnExpanded, this, 0);
    }
}

void TKovModProps::RefreshValues()
{
    // Rows are added but not removed: going from 5 parameters to 2 leaves 5 rows, 3 of them hidden
    // until a later object needs them.
    while (Rows.size() < Params.size()) {
        auto* row = HandToParent(new TPropPanel(CreateChildFrame()), u"param");
        row->Entry = this;
        Rows.push_back(row);
    }
    RowsShown = int32_t(Params.size());
    for (int32_t i = 0; i < int32_t(Rows.size()); ++i) {
        TPropPanel* row = Rows[size_t(i)];
        if (i >= RowsShown) {
            row->SetVisible(false);
            continue;
        }
        row->ParamIndex = i;
        // The kind comes before the value, because it chooses between swatch and edit, and the
        // helper's range and decimals shape the text that SetValueText then records.
        row->SetKind(Params[size_t(i)]);
        UnicodeString text;
        if (Object)
            Object->GetParamText(text, i);
        row->SetValueText(text);
    }
}

void TKovModProps::Resize()
{
    const int32_t w = Width();
    // The y reached at the end becomes the entry's height. Without scaling, a first entry with two
    // open rows needs 18 + 6 + 2 * 30 = 84, and a later closed one 8 + 18 = 26.
    const int32_t top = First ? 0 : ScaleY(8);
    const int32_t header = ScaleY(18);
    Arrow->SetVisible(ExpandState != 0);
    Arrow->SetBoundsRect({0, top + ScaleY(1), ScaleX(12), top + header});
    const int32_t optionsWidth = ScaleX(16);
    Options->SetBoundsRect({w - optionsWidth, top + (header - ScaleY(16)) / 2, w,
                            top + (header - ScaleY(16)) / 2 + ScaleY(16)});
    Caption->SetBoundsRect({ScaleX(14), top, std::max(ScaleX(14), w - optionsWidth), top + header});
    int32_t y = top + header;
    const bool expanded = ExpandState == 2;
    if (expanded && RowsShown > 0)
        y += ScaleY(6);
    for (int32_t i = 0; i < int32_t(Rows.size()); ++i) {
        TPropPanel* row = Rows[size_t(i)];
        const bool shown = expanded && i < RowsShown;
        row->SetVisible(shown);
        if (!shown)
            continue;
        row->SetBoundsRect({ScaleX(20), y, w, y + ScaleY(30)});
        y += ScaleY(30);
    }
    FHeight = y;
}

TMenuDesc* TKovModProps::BuildOptionsMenu()
{
    int32_t first = 0, last = -1;
    // The value stays -1 when the list does not hold this entry, which turns off all four order
    // commands. With a range of 1 to 3 and the entry at 1, the two commands towards the back
    // remain.
    int32_t at = -1;
    if (List) {
        List->GetRange(this, first, last);
        for (int32_t i = 0; i < List->InUse; ++i)
            if (List->GetEntry(i) == this)
                at = i;
    }
    const bool canEarlier = at > first;
    const bool canLater = at >= 0 && at < last;
    auto* menu = new TMenuDesc(u"mod.opt");
    menu->AddTagItem(GetTranslation(u"Objects", u"DisableFilter", u"!DisableFilter"), kmoDisable);
    if (IsDisabled())
        menu->SetItemCheck(2, menu->Count() - 1);
    menu->AddTagItem(GetTranslation(u"Objects", u"Button_Remove", u"!Delete"), kmoDelete);
    menu->AddSeparator();
    menu->AddTagItem(GetTranslationOrMark(u"Objects", u"M_LabelOrderFrontOne"), kmoFrontOne,
                     canEarlier);
    menu->AddTagItem(GetTranslationOrMark(u"Objects", u"M_LabelOrderBackOne"), kmoBackOne,
                     canLater);
    menu->AddTagItem(GetTranslationOrMark(u"Objects", u"M_LabelOrderFront"), kmoFront,
                     canEarlier);
    menu->AddTagItem(GetTranslationOrMark(u"Objects", u"M_LabelOrderBack"), kmoBack, canLater);
    menu->AddClickHandler(this, false, 13);
    return menu;
}

void TKovModProps::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Caption && (code == fcMouseEvent || code == fcMouseLeave)) {
        // The caption acts with the arrow: hovering highlights it, a click toggles.
        auto* mouse = static_cast<TMouseEx*>(param);
        Arrow->SetForced(code == fcMouseEvent);
        if (code == fcMouseEvent && mouse && mouse->Kind == fkDown && mouse->Button == 1)
            ToggleExpanded();
        return;
    }
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender); menu && code == 13) {
        ApplyOption(menu->GetSelectedTag());
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

bool TKovModProps::ApplyOption(int32_t tag)
{
    if (!Object || !Object->Node || !List)
        return false;
    TIniObject* node = Object->Node;
    switch (tag) {
    case kmoDisable: {
        TIniItem* key = TIniList::FindKey(node, u"Disable");
        // Enabling removes the key and does not write 0, so a filter enabled again looks in the
        // document like one that was never disabled.
        if (key && TIniItem::GetInteger(key, 0) == 1)
            Free(key);
        else
            TIniList::ForceKey(node, u"Disable")->SetInteger(1);
        Object->Disabled = IsDisabled();
        Object->BumpRevision();
        List->Notify(kmnEntryChanged, this, 0);
        return true;
    }
    case kmoDelete: {
        auto keep = TRef<TKovModProps>::Share(this);
        List->Notify(kmnEntryChanged, this, 0);
        Object->Node = nullptr;
        Free(node);
        return true;
    }
    case kmoFront:
    case kmoFrontOne:
    case kmoBack:
    case kmoBackOne:
        break;
    default:
        return false;
    }
    int32_t first = 0, last = -1, at = -1;
    List->GetRange(this, first, last);
    for (int32_t i = 0; i < List->InUse; ++i)
        if (List->GetEntry(i) == this)
            at = i;
    if (at < 0)
        return false;
    // These are list positions, confined to the entry's own range. With a range of 2 to 4 and the
    // entry at 3, front gives 2 and back by one gives 4; a target outside the range, or the
    // present place, changes nothing.
    const int32_t to = tag == kmoFront ? first
                     : tag == kmoBack  ? last
                     : tag == kmoFrontOne ? at - 1
                                          : at + 1;
    if (to < first || to > last || to == at)
        return false;
    TKovModProps* other = List->GetEntry(to);
    TIniObject* targetNode = other && other->Object ? other->Object->Node : nullptr;
    // Positions in the list need not match those in the document, where the parent may hold other
    // items, so from here on the move works with the nodes. Both must lie in the same parent.
    TIniList* parent = targetNode ? targetNode->Parent() : nullptr;
    if (!parent || node->Parent() != parent)
        return false;
    // Extract goes by index alone, so each node's index must first prove to lead back to that
    // node.
    if (parent->Items(node->Index()) != node || parent->Items(targetNode->Index()) != targetNode)
        return false;
    Object->BumpRevision();
    const bool later = to > at;
    TIniItem* moved = parent->Extract(node->Index());
    // The target's index is read after Extract, which moves later items down by one. Moving node 2
    // behind target 4, the target is now at 3 and the node goes to 4; moving node 4 before target
    // 2, the target is still at 2 and the node takes that place.
    int32_t index = targetNode->Index() + (later ? 1 : 0);
    // If the insertion is refused the node is appended, so that the extracted block is not lost.
    if (!parent->Insert(index, moved))
        parent->Add(moved);
    List->Notify(kmnEntryChanged, this, 0);
    return true;
}

TKovModPropsList::TKovModPropsList(TDrawFrame* frame) : TFrameControl(frame)
{
    Panels.reserve(8);
}

void TKovModPropsList::Resize()
{
    // Layout changes the list's size, which can lead back here; the lock keeps it from starting
    // again inside itself.
    if (LayoutLock == 0)
        Layout();
}

int32_t TKovModPropsList::GetHeightForWidth(int32_t w)
{
    if (w > 0 && w != Width())
        SetSize(w, std::max(1, Height()));  // lays the entries out at the new width
    return Height();
}

// Takes the next unused panel and makes one only when they have run out; the first InUse panels
// are the ones that count. The entry gets its place and final height in a later Layout.
void TKovModPropsList::AddOne(TObjectFilter* object, bool expandable, int32_t category)
{
    KOV_ASSERT_MSG(object, "qxKovObjectEditorMods.cpp: an entry without an object");
    if (InUse == int32_t(Panels.size())) {
        auto* panel = HandToParent(new TKovModProps(CreateChildFrame()), u"entry");
        panel->List = this;
        Panels.push_back(panel);
    }
    TKovModProps* panel = Panels[size_t(InUse)];
    panel->Category = category;
    panel->First = InUse == 0;
    panel->SetObject(object, expandable, false);
    ++InUse;
}

void TKovModPropsList::AddChain(TObjectFilter* first, bool expandable, int32_t category)
{
    KOV_ASSERT_MSG(first, "qxKovObjectEditorMods.cpp: an entry without an object");
    std::vector<TObjectFilter*> chain;
    // The bound ends the walk even if the Next links form a loop. The chain is then added from its
    // far end: A linked to B linked to C gives the entries C, B, A from top to bottom.
    for (TObjectFilter* f = first; f && int32_t(chain.size()) < kMaxFilterChain; f = f->Next)
        chain.push_back(f);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        AddOne(*it, expandable, category);
}

void TKovModPropsList::Layout()
{
    ++LayoutLock;
    const int32_t w = Width();
    int32_t y = 0;
    for (int32_t i = 0; i < int32_t(Panels.size()); ++i) {
        TKovModProps* p = Panels[size_t(i)];
        if (i >= InUse) {
            if (p->GetVisible()) {
                p->Caption->SetText(UnicodeString());
                p->SetVisible(false);
            }
            continue;
        }
        p->First = i == 0;
        // The height of 1 is provisional: the entry needs its width before Resize can work out the
        // height, which is set afterwards. Entries of 84 and 26 put the second at y 84 and make
        // the list 110 high.
        p->SetBoundsRect({0, y, w, y + 1});
        p->Resize();
        p->SetSize(w, p->LaidOutHeight());
        p->SetVisible(true);
        y += p->LaidOutHeight();
    }
    SetSize(w, y);
    --LayoutLock;
}

void TKovModPropsList::Notify(int32_t code, TKovModProps* entry, int32_t index)
{
    if (OnChange)
        OnChange(code, entry, index);
}

void TKovModPropsList::GetRange(const TKovModProps* entry, int32_t& first, int32_t& last) const
{
    // Relies on the time modifiers standing together at the start. With two of them followed by
    // three other entries the ranges are 0 to 1 and 2 to 4, so an entry cannot move across the
    // border. A group without entries gives a last below first.
    int32_t leading = 0;
    while (leading < InUse && Panels[size_t(leading)]->Category == kmcTimeModifier)
        ++leading;
    if (entry && entry->Category == kmcTimeModifier) {
        first = 0;
        last = leading - 1;
    } else {
        first = leading;
        last = InUse - 1;
    }
}

}  // namespace kov
