// kovEffectEditDlg - see kovEffectEditDlg.h.
#include "kovEffectEditDlg.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxFormServices.h"
#include "kovCustomEffectControls.h"
#include "kovEffectCustomize.h"
#include "qxEffectProject.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "KovProject.h"
#include "qxLocal.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "TransitionEditorSeam.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

UnicodeString EffText(const UnicodeString& key, const UnicodeString& def)
{
    return GetTranslation(u"Effects", key, def);
}

// A decimal number of the whole text ("." as the point); false for anything else.
bool ParseDecimal(const UnicodeString& text, double& value)
{
    // The character test keeps out forms that strtod would take, such as "1e3", "inf", hex numbers
    // or leading blanks. The end test then refuses text that is only partly a number: "1.5"
    // passes, "1.2.3" and "1-2" do not.
    const std::string s = UnicodeToUTF8(text);
    if (s.empty() || s.size() > 40)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'))
            return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(value);
}

std::vector<UnicodeString> SplitKeys(const UnicodeString& keys)
{
    // Empty fields are dropped, so "a,,b" gives two keys and the positions in the result have no
    // gaps.
    std::vector<UnicodeString> out;
    for (const UnicodeString& k : SplitVariantFields(keys, u','))
        if (!k.empty())
            out.push_back(k);
    return out;
}

// The slide keys the background block and the editing project share.
constexpr const char16_t* kBgKeys[] = {
    DocKey::BackgroundStyle.Name,  DocKey::BackgroundColor.Name, DocKey::BackgroundColor1.Name,
    DocKey::BackgroundColor2.Name, DocKey::BackgroundFile.Name,  DocKey::BackgroundSize.Name,
    DocKey::BackgroundColorStyle.Name};

// The value of src's key into dst's key (both made when missing).
void CopyRaw(TIniList* dst, const UnicodeString& dstKey, TIniList* src, const UnicodeString& srcKey)
{
    TIniItem::SetValue(TIniList::ForceKey(dst, dstKey),
                       TIniItem::GetValue(TIniList::ForceKey(src, srcKey)));
}

}  // namespace

TKOVNewEffectDlg::TKOVNewEffectDlg(TFrameControl* owner, bool allowVariants, int32_t screenWidth,
                                   int32_t screenHeight)
    : AllowVariants(allowVariants), ScreenWidth(screenWidth), ScreenHeight(screenHeight),
      FOwner(owner)
{
    // The document is made once and lives as long as the dialog; Setup empties it for each new
    // catalogue. The rows are built by the first Setup, not here.
    FIni = New<TIniFile>();
}

void TKOVNewEffectDlg::Dispose()
{
    // The blocks first (they hear lines of the list), then the catalogue and its document.
    ListBlock = nullptr;
    ButtonBlock = nullptr;
    Background = nullptr;
    FCatalogue = nullptr;
    FIni = nullptr;
    TEventHandler::Dispose();
}

TFrameControl* TKOVNewEffectDlg::FindRowEditor(const UnicodeString& name)
{
    // An options row answers with the editor inside it, and any other control with itself. The
    // result is null before the rows exist.
    if (!List)
        return nullptr;
    TFrameControl* c = List->FindControl(name);
    if (auto* prop = dynamic_cast<TOptionsProp*>(c))
        return prop->GetEditor();
    return c;
}

namespace {
TOptionsProp* PropOf(TFrameOptionsList* list, const UnicodeString& name)
{
    // Null covers a missing list, an unknown name and a control that is no options row, so callers
    // need a single test.
    return list ? dynamic_cast<TOptionsProp*>(list->FindControl(name)) : nullptr;
}
}  // namespace

void TKOVNewEffectDlg::BuildFixedRows()
{
    // The names given to the rows here are the only link to them: the other methods look each row
    // up by name, so a renamed row is silently skipped there.
    List = CreateOptionsList(FOwner);
    List->SetFillOwner(true);
    UpdateEffectDialogFormats(List);
    auto label = [](TOptionsLine* line, const UnicodeString& text) {
        line->AddProp(CreateCaptionProp, text);
    };
    List->AddLine(1)->AddProp(CreateGroupCaptionProp, EffText(u"CommonOptions", u"Common options"));
    TOptionsLine* line = List->AddLine(2);
    label(line, EffText(u"DlgLabel_EffName", u"Name of new transition"));
    line->AddProp(CreateEditProp)->SetName(u"editname");
    line = List->AddLine(2);
    label(line, EffText(u"DlgLabel_EffGroup", u"Group of new transition"));
    line->AddProp(CreateEditProp)->SetName(u"editgroup");
    line = List->AddLine(2);
    label(line, EffText(u"TransitionDesignTime", u"Transition Design Time (not effect time)"));
    TOptionsProp* time = line->AddProp(CreateEditProp, {}, u"2");
    time->SetName(u"edittime");
    if (TFrameControl* edit = time->GetEditor()) {
        // Changes of the time field arrive in HandleEvent, which turns the text into DesignTime.
        static constexpr int32_t kCodes[] = {fcChange};
        edit->GetEvents()->AddCodes(kCodes, this);
    }
    label(line, GetTranslation(u"Common", u"Seconds1", u"seconds"));
    List->AddLine(1)->AddProp(CreateGroupCaptionProp,
                              EffText(u"DlgLabel_StorePlace", u"Transition store place"));
    line = List->AddLine(2);
    label(line, EffText(u"DlgLabel_EffStore", u"Place to store new transition"));
    line->AddProp(CreateComboProp)->SetName(u"storelist");
    List->AddLine(1)->AddProp(CreateGroupCaptionProp,
                              EffText(u"DlgLabel_ExtraSettings", u"Extra Settings for transition"));
    // Lines from this index on are temporary: DeleteExtraLines removes them and SetVariantType
    // builds them again. When variants are allowed the index is taken once more below, so that the
    // type row itself stays.
    FirstExtraLine = List->LineCount();
    if (AllowVariants) {
        line = List->AddLine(2);
        label(line, EffText(u"effecttypelabel", u"Variants type"));
        TOptionsProp* type = line->AddProp(
            CreateComboProp, EffText(u"efftype_none", u"Single one") + u"|" +
                                 EffText(u"efftype_list", u"List") + u"|" +
                                 EffText(u"efftype_buttons", u"Buttons"));
        type->SetName(u"effecttypebtn");
        if (auto* combo = dynamic_cast<TComboProp*>(type); combo && combo->Combo)
            combo->Combo->OnClosed = [this](TComboHelper*, bool cancelled, const UnicodeString&) {
                if (cancelled)
                    return;
                // The row's text is the index of the chosen item, and the order of the three items
                // above matches the type numbers: 0 single, 1 list, 2 buttons. Unreadable text
                // counts as 0.
                if (TOptionsProp* p = PropOf(List, u"effecttypebtn"))
                    SetVariantType(StrToIntDef(p->GetText(), 0));
            };
        FirstExtraLine = List->LineCount();
    }
}

void TKOVNewEffectDlg::Setup(bool openEditor, bool isNew)
{
    if (!List)
        BuildFixedRows();
    // The catalogue works on FIni's document, so it is let go before the document is cleared, and
    // a new one is then made over the empty document.
    FCatalogue = nullptr;
    FIni->Clear();
    FCatalogue = New<TKOVEffectManager>(new TEffManagerData_Size(FIni.Get(), ScreenWidth, ScreenHeight));
    IsNew = isNew;
    OpenEditor = openEditor;
    List->Realign();
}

bool TKOVNewEffectDlg::SetGroups(const UnicodeString& keys)
{
    TOptionsProp* row = PropOf(List, u"editgroup");
    GroupKeys.clear();
    GroupTexts.clear();
    if (!row)
        return false;
    // GroupKeys and GroupTexts run in parallel. StoreEntry relies on this to turn a shown text
    // back into its key, so both must be filled from the same list.
    GroupKeys = SplitKeys(keys);
    for (const UnicodeString& k : GroupKeys)
        GroupTexts.push_back(EffText(k, k));
    if (auto* edit = dynamic_cast<TFrameEdit*>(row->GetEditor())) {
        // A second call finds the combo attached by the first one and only replaces its items.
        TComboHelper* combo = ComboHelperOf(edit);
        if (!combo)
            combo = AttachEditCombo(row, edit, true);
        if (combo) {
            combo->Items.clear();
            combo->AddItems(GroupTexts);
        }
    }
    return true;
}

bool TKOVNewEffectDlg::SetStores(const UnicodeString& keys)
{
    TOptionsProp* row = PropOf(List, u"storelist");
    StoreKeys.clear();
    if (!row)
        return false;
    // The combo shows the stores in the order of StoreKeys, so the index in the row's text is also
    // an index into StoreKeys; GetStoreIndex depends on that.
    StoreKeys = SplitKeys(keys);
    UnicodeString setup;
    for (const UnicodeString& k : StoreKeys)
        setup += (setup.empty() ? u"" : u"|") + EffText(k, k);
    row->SetSetup(setup);
    return true;
}

int32_t TKOVNewEffectDlg::GetStoreIndex(int32_t def)
{
    TOptionsProp* row = PropOf(List, u"storelist");
    if (!row)
        return def;
    // Unreadable text becomes -1 and fails the range test, as does an index beyond the keys; both
    // give def.
    const int32_t i = StrToIntDef(row->GetText(), -1);
    return i >= 0 && i < int32_t(StoreKeys.size()) ? i : def;
}

TEffectProp* TKOVNewEffectDlg::WorkingCopy()
{
    // Execute adds its copy to the private catalogue, and the other methods edit that copy, so the
    // caller's entry stays untouched until StoreEntry.
    return FCatalogue ? FCatalogue->GetEffect(0) : nullptr;
}

TIniList* TKOVNewEffectDlg::WorkingSlide(const UnicodeString& name, bool create)
{
    TEffectProp* copy = WorkingCopy();
    if (!copy || name.empty())
        return nullptr;
    // The first lookup does not create, which tells a new section from an existing one. Default
    // content goes only into a section made here, so a slide that was already edited is not
    // overwritten.
    TIniSection* section = copy->GetEffectObjectByName(name, false);
    if (!section && create) {
        section = copy->GetEffectObjectByName(name, true);
        if (section)
            AddDefaultVariantContent(section);
    }
    return section;
}

UnicodeString TKOVNewEffectDlg::SecondsText(const UnicodeString& ms)
{
    // Text that is no number, or is negative, counts as 2000 ms.
    double v = 0;
    if (!ParseDecimal(ms, v) || v < 0)
        v = 2000;
    const long long whole = std::llround(v);
    // Adding 1000 and cutting the first digit pads the remainder to three places: 2050 gives "2."
    // and "050", which trims to "2.05". For 10000 the text is "10.000"; trimming stops at the
    // point, so the zero of "10" survives.
    std::string text = std::to_string(whole / 1000) + "." + std::to_string(1000 + whole % 1000).substr(1);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return UTF8ToUnicode(text);
}

void TKOVNewEffectDlg::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && List) {
        TOptionsProp* time = PropOf(List, u"edittime");
        if (time && sender == time->GetEditor()) {
            double seconds = 0;
            // The upper bound keeps the product within int32_t: just under 2147483 seconds is at
            // most 2147483000 ms. Text that does not parse, as while the user is typing, leaves
            // the last good time in place.
            if (ParseDecimal(time->GetText(), seconds) && seconds >= 0 && seconds < 2147483.0)
                DesignTime = int32_t(std::llround(seconds * 1000));
            return;
        }
    }
    if (code == fcClick && List) {
        TOptionsProp* edit = PropOf(List, u"btnedit");
        if (edit && sender == edit->GetEditor()) {
            TEffectProp* copy = WorkingCopy();
            if (!copy)
                return;
            // The slide to edit is the one the first variant names; a copy without such a name
            // uses its own. The section is made with default content when it does not exist yet.
            UnicodeString name;
            if (TIniItem* slide = copy->GetVariantSlide(0))
                name = TIniItem::GetValue(slide);
            if (name.empty())
                name = copy->GetName();
            EditSlide(WorkingSlide(name, true));
            return;
        }
    }
    TEventHandler::HandleEvent(sender, code, param);
}

void TKOVNewEffectDlg::DeleteExtraLines()
{
    if (!List)
        return;
    // The background block keeps its rows in the working copy before its lines go.
    if (Background)
        Background->Hide();
    // The test avoids passing a reversed range when no extra line is there.
    if (List->LineCount() > FirstExtraLine)
        List->DeleteLines(FirstExtraLine, List->LineCount() - 1);
}

TEffectTypeHelper* TKOVNewEffectDlg::Block(int32_t type)
{
    // Single (0) and unknown (-1) types have no block, so callers treat null as nothing to save or
    // hide.
    if (type == 1)
        return ListBlock.Get();
    if (type == 2)
        return ButtonBlock.Get();
    return nullptr;
}

void TKOVNewEffectDlg::PrepareListType(TEffectProp* entry, const UnicodeString& typeText)
{
    // The block is made once and kept, so switching to another type and back finds its variants
    // again. Later calls are ignored, whatever text they bring.
    if (ListBlock)
        return;
    ListBlock = New<TEffectListTypeHelper>(List, this);
    std::vector<UnicodeString> names;
    const std::vector<UnicodeString> items =
        SplitVariantFields(VariantTypeValue(typeText, u"items"), u'|');
    // Each item of the type text gets one slide name. With three items and two named slides, the
    // third receives a new name, so items and names stay equal in number.
    for (size_t i = 0; i < items.size() && i < 1000; ++i) {
        UnicodeString name;
        if (TIniItem* slide = entry ? entry->GetVariantSlide(int32_t(i)) : nullptr)
            name = TIniItem::GetValue(slide);
        names.push_back(name.empty() ? NewVariantName() : name);
    }
    // The list starts with at least one variant, also when the user picks this type for an entry
    // that had no items.
    if (names.empty())
        names.push_back(NewVariantName());
    ListBlock->Load(typeText, names, true);
}

void TKOVNewEffectDlg::PrepareButtonType(TEffectProp* entry, const UnicodeString& typeText)
{
    if (ButtonBlock)
        return;
    ButtonBlock = New<TEffectButtonTypeHelper>(List, this);
    std::vector<UnicodeString> names;
    UnicodeString type = typeText;
    // Empty text means the type was chosen in the dialog and not read from an entry, so the block
    // starts from the default layout with one new variant.
    if (type.empty()) {
        type = TEffectButtonTypeHelper::kDefaultType;
        names.push_back(NewVariantName());
    } else {
        // Here the number of names comes from the entry's variant count, not from the type text,
        // and stops at 25, the same limit Execute uses when it copies the slides.
        const int32_t count = entry ? std::min(entry->GetVariantCount(), 25) : 0;
        for (int32_t i = 0; i < count; ++i) {
            UnicodeString name;
            if (TIniItem* slide = entry->GetVariantSlide(i))
                name = TIniItem::GetValue(slide);
            names.push_back(name.empty() ? NewVariantName() : name);
        }
    }
    ButtonBlock->Load(type, names, true);
}

void TKOVNewEffectDlg::PrepareCustomize()
{
    if (!Background) {
        Background = New<TEffectCustomizeHelper>(List);
        // Bound to the working copy, so the rows' values survive a change of type:
        // DeleteExtraLines hides the block, which saves them there, and Show loads them back.
        Background->Init(WorkingCopy());
    }
    Background->Show();
}

void TKOVNewEffectDlg::SetVariantType(int32_t type)
{
    // Execute sets VariantType to -1 beforehand, so a known type gets past this test and its lines
    // are rebuilt on every run.
    if (type == VariantType || !List)
        return;
    if (TEffectTypeHelper* old = Block(VariantType)) {
        // The old block takes its current type text and names back in before its lines are hidden,
        // since it may be shown again later.
        old->Load(old->GetTypeString(), SplitVariantFields(old->GetItems(), u','), true);
        old->Hide();
    }
    VariantType = type;
    DeleteExtraLines();
    if (AllowVariants) {
        if (type == 0) {
            TOptionsProp* edit =
                List->AddLine(16)->AddProp(CreateButtonProp, EffText(u"btneditcaption", u"Edit"));
            edit->SetName(u"btnedit");
            if (TFrameControl* button = edit->GetEditor()) {
                static constexpr int32_t kCodes[] = {fcClick};
                button->GetEvents()->AddCodes(kCodes, this);
            }
        } else if (type == 1) {
            // When Execute has already loaded the block from the entry's own property, this call
            // changes nothing; the empty text only matters for a type the user has just picked.
            PrepareListType(WorkingCopy(), {});
            ListBlock->Show();
        } else if (type == 2) {
            PrepareButtonType(WorkingCopy(), {});
            ButtonBlock->Show();
        }
        if (TOptionsProp* row = PropOf(List, u"effecttypebtn"))
            row->SetText(IntToStr(std::max(type, 0)));
    }
    List->Realign();
    // An unknown type gets no background rows. For the others they come after the type's own
    // lines, so they have to be added last.
    if (type >= 0) {
        PrepareCustomize();
        List->AddLine(1)->AddProp(CreateSpacerProp);
    }
    List->Realign();
}

// Works on a copy from start to end: the entry is copied into the catalogue, the rows are filled
// from the copy, and then the editor or the modal dialog runs. The entry and storeIndex are
// written only when that ends with true.
bool TKOVNewEffectDlg::Execute(TEffectProp* entry, int32_t defaultTime, int32_t& storeIndex,
                               const std::function<bool()>& runModal)
{
    if (!entry || !FCatalogue || !List)
        return false;
    VariantType = -1;
    // Nothing to edit without a key; asked before the copy, which reads the entry's variants.
    if (entry->GetValue(DocKey::EffectCheckKeys.Name).empty())
        return false;
    TEffectProp* copy = FCatalogue->AddCustomEffect();
    if (!copy)
        return false;
    // The entry's variant slides are read from the copy's keys: asking the entry would give a
    // single transition without "slide_1" that key, and a cancel must leave the entry as it was.
    copy->CopyFrom(entry, false);
    // The slide sections are copied under the same names, at most 25 of them. A slide the entry
    // does not hold is left out here; WorkingSlide makes it later if it is needed.
    for (int32_t i = 0, n = std::min(copy->GetVariantCount(), 25); i < n; ++i) {
        TIniItem* slide = copy->GetVariantSlide(i);
        const UnicodeString name = slide ? TIniItem::GetValue(slide) : UnicodeString();
        TIniSection* source = name.empty() ? nullptr : entry->GetEffectObjectByName(name, false);
        if (source)
            if (TIniSection* dest = copy->GetEffectObjectByName(name, true))
                dest->Assign(source);
    }
    FCatalogue->SetDefaultTime(IntToStr(entry->GetTime()));
    if (copy->GetValue(DocKey::EffectCheckKeys.Name).empty())
        return false;
    // The main property: the user property whose "id" is the value of "key".
    const UnicodeString key = copy->GetValue(DocKey::EffectCheckKeys.Name);
    UnicodeString main;
    bool hasMain = false;
    int32_t props = 0;
    ParseSmallInt(copy->GetValue(DocKey::EffectUserPropCount.Name), props);
    // User properties are numbered from 1, and a missing number is skipped, not taken as the end.
    // At most 100 are looked at.
    for (int32_t i = 1; i <= std::min(props, 100); ++i) {
        TIniItem* item =
            copy->FindValueItem(DocKey::EffectUserProp.Name + IntToStr(i), false);
        if (!item)
            continue;
        const UnicodeString value = TIniItem::GetValue(item);
        if (SameText(VariantTypeValue(value, u"id"), key)) {
            main = value;
            hasMain = true;
            break;
        }
    }
    // An entry without a main property counts as a single transition. One whose kind is not known
    // gets -1, for which neither type rows nor background rows are shown.
    int32_t type = 0;
    if (hasMain) {
        const UnicodeString kind = VariantTypeValue(main, u"type");
        if (SameText(kind, u"single"))
            type = 0;
        else if (SameText(kind, u"list")) {
            PrepareListType(copy, main);
            type = 1;
        } else if (SameText(kind, u"buttons")) {
            PrepareButtonType(copy, main);
            type = 2;
        } else
            type = -1;
    }
    // Needed separately because SetVariantType returns at once for -1, which would leave the lines
    // of the previous run in the list.
    DeleteExtraLines();
    SetVariantType(type);

    if (copy->GetValue(DocKey::EffectCaption.Name).empty())
        copy->SetValue(DocKey::EffectCaption.Name, u"TransitionEffectName");
    if (TOptionsProp* name = PropOf(List, u"editname")) {
        const UnicodeString caption = copy->GetValue(DocKey::EffectCaption.Name);
        name->SetText(EffText(caption, caption));
    }
    if (TOptionsProp* store = PropOf(List, u"storelist"))
        store->SetText(IntToStr(storeIndex));
    if (copy->GetValue(DocKey::EffectGroup.Name).empty() && !GroupKeys.empty())
        copy->SetValue(DocKey::EffectGroup.Name, GroupKeys[0]);
    const UnicodeString group = copy->GetValue(DocKey::EffectGroup.Name);
    // From here the copy holds the shown text, not the key. StoreEntry therefore takes the group
    // from the row and looks its key up again.
    copy->SetValue(DocKey::EffectGroup.Name, EffText(group, group));
    if (TOptionsProp* g = PropOf(List, u"editgroup"))
        g->SetText(EffText(group, group));

    int32_t ms = defaultTime;
    UnicodeString first;
    if (TIniItem* slide = copy->GetVariantSlide(0))
        first = TIniItem::GetValue(slide);
    // The time shown is that of the first variant's slide if it has one, otherwise the caller's
    // default. The lookup must not create the slide, or default content would hide that it was
    // missing.
    if (TIniList* section = WorkingSlide(first, false)) {
        if (const TIniItem* t = FindDocKey(section, DocKey::EffectSlideTime))
            ms = ReadDoc(t, DocKey::EffectSlideTime);
    }
    // Zero makes EditTimeFor use the slide's own time until HandleEvent has read one from the row.
    DesignTime = 0;
    if (TOptionsProp* time = PropOf(List, u"edittime"))
        time->SetText(SecondsText(IntToStr(ms)));

    Running = true;
    bool ok = false;
    // With no variants to choose and an existing entry, the slide editor takes the place of the
    // dialog, and its answer decides whether anything is stored.
    if (!AllowVariants && !IsNew && OpenEditor) {
        ok = EditSlide(WorkingSlide(copy->GetName(), true));
    } else {
        List->Realign();
        ok = runModal ? runModal() : false;
        if (ok && VariantType == 0 && OpenEditor) {
            // Asked before the next call creates the slide. With variants allowed, the editor
            // opens only for a slide that was never made; its result is not used, so leaving it
            // without accepting still stores the entry.
            const bool missing = !WorkingSlide(copy->GetName(), false);
            if (missing || !AllowVariants)
                EditSlide(WorkingSlide(copy->GetName(), true));
        }
    }
    Running = false;
    if (ok) {
        StoreEntry(entry);
        storeIndex = GetStoreIndex(storeIndex);
    }
    return ok;
}

void TKOVNewEffectDlg::StoreEntry(TEffectProp* target)
{
    TEffectProp* copy = WorkingCopy();
    if (!target || !copy)
        return;
    TRef<TIniFile> scratch = New<TIniFile>();
    // The check state is set aside because the keys it is kept in are removed or renamed below; it
    // is loaded back at the very end.
    TIniSection* checks = scratch->ForceSection(u"checks");
    target->SaveCheckState(checks);
    auto copySlide = [&](const UnicodeString& from, const UnicodeString& to) {
        // A slide that was never opened is created with default content here, so every name
        // written to the target has a section behind it.
        TIniList* source = WorkingSlide(from, true);
        TIniSection* dest = target->GetEffectObjectByName(to, true);
        if (source && dest)
            dest->Assign(source);
    };
    if (VariantType == 0) {
        TEffectProp::RemoveKeysExcept(target, {DocKey::EffectTime.Name, DocKey::EffectChecked.Name,
                                               DocKey::EffectCaption.Name, DocKey::EffectGroup.Name,
                                               DocKey::EffectRevision.Name});
        target->SetValue(DocKey::EffectCheckKeys.Name, DocKey::EffectChecked.Name);
        const UnicodeString own = target->GetName();
        // The slide is stored under the target's own name, whatever the first variant was called
        // in the copy.
        target->SetValue(DocKey::kOneVariantSlide, own);
        UnicodeString from;
        if (TIniItem* slide = copy->GetVariantSlide(0))
            from = TIniItem::GetValue(slide);
        copySlide(from.empty() ? copy->GetName() : from, own);
    } else if (TEffectTypeHelper* block = Block(VariantType)) {
        const UnicodeString typeText = block->GetTypeString();
        const std::vector<UnicodeString> names = SplitVariantFields(block->GetItems(), u',');
        // EffectChecked is not among the kept keys, unlike in the single case: the check key is
        // now the main option field written below.
        TEffectProp::RemoveKeysExcept(target,
                                      {DocKey::EffectTime.Name, DocKey::EffectCaption.Name,
                                       DocKey::EffectGroup.Name, DocKey::EffectRevision.Name});
        const UnicodeString field = DocKey::kMainOptionField;
        target->SetValue(DocKey::EffectCheckKeys.Name, field);
        target->SetValue(DocKey::EffectOptionFields.Name, field);
        target->SetValue(DocKey::EffectUserPropCount.Name, u"1");
        target->SetValue(DocKey::EffectUserProp.Name + IntToStr(1),
                         u"id:" + field + u";" + typeText);
        target->SetValue(field, UnicodeString(names.size(), u'0'));
        for (size_t i = 0; i < names.size(); ++i) {
            // One key per variant, with a single 1 at the variant's place: three names give the
            // suffixes 100, 010 and 001, while the field itself starts as 000.
            UnicodeString flags(names.size(), u'0');
            flags[i] = u'1';
            target->SetValue(DocKey::kVariantSlidePrefix + flags, names[i]);
            copySlide(names[i], names[i]);
        }
    }
    // The check keys were rewritten above, so they are read again before LoadCheckState uses them.
    target->ReloadCheckKeys();
    if (TOptionsProp* name = PropOf(List, u"editname"); name && !name->GetText().empty())
        target->SetValue(DocKey::EffectCaption.Name, name->GetText());
    if (TOptionsProp* group = PropOf(List, u"editgroup"); group && !group->GetText().empty()) {
        UnicodeString value = group->GetText();
        // A text that matches a known group is stored as that group's key; anything else the user
        // typed is stored as it stands. An empty field leaves the group as it was.
        for (size_t i = 0; i < GroupTexts.size() && i < GroupKeys.size(); ++i)
            if (GroupTexts[i] == value) {
                value = GroupKeys[i];
                break;
            }
        target->SetValue(DocKey::EffectGroup.Name, value);
    }
    // Has to follow RemoveKeysExcept, whose lists do not name the background keys: saved earlier,
    // the values would be removed again.
    if (Background)
        Background->SaveTo(target);
    target->LoadCheckState(checks);
}

int32_t TKOVNewEffectDlg::EditTimeFor(TIniList* slide)
{
    // A time of 0, typed or not set, falls through to the slide's own key, and a slide time that
    // is not positive gives way to the key's default.
    if (DesignTime > 0)
        return DesignTime;
    const int32_t ms = ReadDoc(slide, DocKey::EffectSlideTime);
    return ms > 0 ? ms : DocKey::EffectSlideTime.Default;
}

bool TKOVNewEffectDlg::EditSlide(TIniList* slide)
{
    const auto& editSlide = TransitionEditorSeam().Get().EditSlide;
    // Running is true only while Execute is waiting for the user, so a click on a row outside that
    // span opens nothing.
    if (!slide || !Running || !editSlide)
        return false;
    const int32_t ms = EditTimeFor(slide);
    TRef<TKovProject> project = MakeCustomEffectProject(slide, ms);
    if (!project || project->Slides->GetCount() < 1)
        return false;
    TIniSection* first = project->Slides->GetItem(0)->GetSection();
    // The order matters: the rows go into the working copy first, and WriteBackground then puts
    // the copy's background on the project's slide. Otherwise the editor would open with the
    // values from before the last changes.
    if (Background)
        Background->KeepChanges();
    if (TEffectProp* copy = WorkingCopy())
        copy->WriteBackground(first);
    TIniList* main = project->Document()->ForceSection(u"Main");
    WriteShowSize(main, {ScreenWidth, ScreenHeight});
    // The project's main section holds the background keys with the prefix "opt_", so they are
    // renamed on the way in and back again after editing. EffectBackground keeps its name both
    // ways.
    for (const char16_t* k : kBgKeys)
        CopyRaw(main, UnicodeString(u"opt_") + k, first, k);
    CopyRaw(main, DocKey::EffectBackground.Name, first, DocKey::EffectBackground.Name);
    UnicodeString caption = GetTranslation(u"Objects", u"EffectEditor", u"Editor of transition effect");
    caption = StringReplace(caption, u"&", u"", false);
    if (!editSlide(project.Get(), caption, FOwner ? FormServicesOf(FOwner) : nullptr))
        return false;
    // Comes before the single keys below, since Assign would overwrite them. The background is
    // then taken from the main section, so what was set there wins over the value on the edited
    // slide.
    slide->Assign(project->Slides->GetItem(0)->GetSection());
    for (const TDocIntKey* k : {&DocKey::ScreenWidth, &DocKey::ScreenHeight})
        CopyRaw(slide, k->Name, main, k->Name);
    for (const char16_t* k : kBgKeys)
        CopyRaw(slide, k, main, UnicodeString(u"opt_") + k);
    CopyRaw(slide, DocKey::EffectBackground.Name, main, DocKey::EffectBackground.Name);
    return true;
}

void TKOVNewEffectDlg::EditSlide(const UnicodeString& name)
{
    EditSlide(WorkingSlide(name, true));
}

void TKOVNewEffectDlg::CopySlide(const UnicodeString& name)
{
    CopySlideToClipboard(WorkingSlide(name, true));
}

void TKOVNewEffectDlg::PasteSlide(const UnicodeString& name)
{
    TEffectProp* copy = WorkingCopy();
    if (!copy || name.empty())
        return;
    // The section is fetched directly and not through WorkingSlide, so a new one gets no default
    // content before the paste.
    PasteSlideFromClipboard(copy->GetEffectObjectByName(name, true));
}

void TKOVNewEffectDlg::RealignExtraLines()
{
    // The fixed rows above do not move, so aligning starts at the extra lines; the minimum keeps
    // the index within the list when there are none.
    if (List)
        List->Realign(std::min(FirstExtraLine, List->LineCount()));
}

void TKOVNewEffectDlg::DuplicateSlide(const UnicodeString& from, const UnicodeString& to)
{
    TIniList* source = WorkingSlide(from, true);
    TEffectProp* copy = WorkingCopy();
    if (!source || !copy || to.empty())
        return;
    // An existing slide of that name is overwritten, and a missing source has already been created
    // with default content above.
    if (TIniSection* dest = copy->GetEffectObjectByName(to, true))
        dest->Assign(source);
}

}  // namespace kov
