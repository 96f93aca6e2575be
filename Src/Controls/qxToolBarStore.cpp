// qxToolBarStore - the configurable tool bars of a window and their item factory.
#include "qxToolBarStore.h"
#include "qxFramePublishButton.h"
#include "qxFrameToolControls.h"
#include "qxFrameEdit.h"
#include "qxFrameCaption.h"
#include "qxFrameHint.h"
#include "qxStdFrameControls.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include <array>

namespace kov {

namespace {

// Fills named tool bars from INI layouts and lets callers find and change their items by id across
// all bars. LoadToolBar walks a layout and asks ItemFactory for a maker for each shown id the bar
// lacks. In a store from CreateCatalogueStore that call reaches TToolControlHelper::CreateItem,
// which picks the kind through ToolItemKindFor and hands back the definition text. Lookups go
// through FBars in registration order and the first match wins. A bar must be registered with
// AddToolBar before LoadToolBar can fill it.
constexpr const char16_t* kLabelIds[] = {u"slidelabel",     u"slidelabelinbar", u"slideduration",
                                         u"fullslideduration", u"mediasize",    u"mediafilesize",
                                         u"mediaduration",   u"mediafilename"};
constexpr const char16_t* kSpeedIds[] = {u"newproject", u"openproject", u"saveproject", u"undo",
                                         u"redo"};

// Built on the first call, so a maker registered during static initialization elsewhere finds a
// constructed table. The nine slots match the TToolItemKind values 0 to 8 and the index is
// unchecked, so a new kind needs a larger array.
std::array<TToolItemMaker, 9>& Makers()
{
    static std::array<TToolItemMaker, 9> makers;
    return makers;
}

// Only the part before the first "-" counts: "top-left" and "top" match, "topbar" does not.
bool OnTopBar(const UnicodeString& toolBarName)
{
    return SameText(toolBarName.substr(0, toolBarName.find(u'-')), u"top");
}

// The first field of text and whether a second one follows, split at the first ",".
UnicodeString FieldOf(const UnicodeString& text, int index, bool* present = nullptr)
{
    const size_t comma = text.find(u',');
    if (index == 0) {
        if (present)
            *present = true;
        return text.substr(0, comma);
    }
    // An empty second field still counts as present: "key," sets it, "key" does not. TranslateItem
    // needs the difference to tell an empty default from none.
    if (present)
        *present = comma != UnicodeString::npos;
    if (comma == UnicodeString::npos)
        return {};
    const UnicodeString rest = text.substr(comma + 1);
    return rest.substr(0, rest.find(u','));
}

// A null item falls through every cast and gives null, so callers pass FindItem's result
// unchecked.
TFrameCaption* CaptionOf(TFrameControl* item)
{
    if (auto* b = dynamic_cast<TFrameButton*>(item))
        return b->GetCaption();
    if (auto* sb = dynamic_cast<TFrameSpeedButton*>(item))
        return sb->GetCaption();
    if (auto* comment = dynamic_cast<TFrameToolComment*>(item))
        return comment->Label;
    return dynamic_cast<TFrameCaption*>(item);
}

}  // namespace

// The order of the tests matters: "drive" on a top bar is still a chooser because it is tested
// before the top bar rule, while "publish" off the top bars returns a plain button at once.
TToolItemKind ToolItemKindFor(const UnicodeString& id, const UnicodeString& toolBarName)
{
    if (id == u"separator")
        return TToolItemKind::Separator;
    if (id == u"spacer")
        return TToolItemKind::Spacer;
    if (id == u"textcomment")
        return TToolItemKind::Comment;
    if (id == u"publish")
        return OnTopBar(toolBarName) ? TToolItemKind::PublishButton : TToolItemKind::ToolButton;
    if (id == u"drive")
        return TToolItemKind::DriveChooser;
    if (id == u"filelistsize")
        return TToolItemKind::SizeSlider;
    for (const char16_t* label : kLabelIds)
        if (SameText(id, label))
            return TToolItemKind::Label;
    if (OnTopBar(toolBarName))
        return TToolItemKind::SpeedButton;
    for (const char16_t* speed : kSpeedIds)
        if (id == speed)
            return TToolItemKind::SpeedButton;
    return TToolItemKind::ToolButton;
}

void SetToolItemMaker(TToolItemKind kind, TToolItemMaker maker)
{
    Makers()[size_t(kind)] = std::move(maker);
}

// The reference points into the table, so a later SetToolItemMaker for the same kind changes what
// the caller sees.
const TToolItemMaker& GetToolItemMaker(TToolItemKind kind)
{
    return Makers()[size_t(kind)];
}

// ---- the store ----

TToolBarStore::TToolBarStore(TIniList* section) : FSettings(New<TIniSection>())
{
    // Without a section there are no redirections, and TranslateItem returns the defaults it is
    // given.
    if (section)
        FSettings->Assign(section);
}

void TToolBarStore::Dispose()
{
    FBars.clear();
    FSettings.Reset();
    TEventHandler::Dispose();
}

TToolBarHelper* TToolBarStore::AddToolBar(const UnicodeString& name, TFrameControl* host,
                                          int32_t kind, uint8_t alignment)
{
    TToolBarHelper* helper = kind == 1 ? new TToolBarHelper_StatusBar(host, name, true)
                                       : new TToolBarHelper(host, name, true);
    Free(helper);  // the host's tag holds it
    helper->SetAlignment(alignment);
    // The callback holds the store by raw pointer, so a bar may call it only while the store
    // lives.
    helper->OnTranslate = [this](UnicodeString& text, const UnicodeString& key,
                                 const UnicodeString& def) { TranslateItem(text, key, def); };
    // The bar gets copies. Assigning the store's members later does not reach bars already added;
    // SetIconLoader does that for the icons.
    helper->OnLoadIcon = OnLoadIcon;
    helper->OnFolderList = OnFolderList;
    for (auto& [barName, bar] : FBars) {
        if (barName == name) {
            // The entry is overwritten before the old helper is removed from its host, so FBars
            // never points at a removed helper, and the name keeps its place in the order.
            TToolBarHelper* old = bar;
            bar = helper;
            if (TFrameControl* oldHost = old->Host())
                oldHost->RemoveTag(old);
            return helper;
        }
    }
    FBars.push_back({name, helper});
    return helper;
}

void TToolBarStore::SetIconLoader(
    std::function<TRef<TImage>(const UnicodeString& name, int32_t size)> loader)
{
    OnLoadIcon = std::move(loader);
    for (auto& [name, bar] : FBars) {
        bar->OnLoadIcon = OnLoadIcon;
        const UnicodeString barName = name;
        // ItemFactory is called here just for the definition text it writes; the maker it returns
        // is dropped.
        LoadToolIcons(*bar, [this, &barName](const UnicodeString& id) {
            UnicodeString definition;
            if (ItemFactory)
                ItemFactory(id, barName, definition);
            return definition;
        });
    }
}

TToolBarHelper* TToolBarStore::GetToolBar(const UnicodeString& name) const
{
    for (const auto& [barName, bar] : FBars)
        if (barName == name)
            return bar;
    return nullptr;
}

TFrameControl* TToolBarStore::FindItem(const UnicodeString& id) const
{
    for (const auto& entry : FBars)
        if (TFrameControl* c = entry.second->FindItem(id))
            return c;
    return nullptr;
}

// The control leaves its bar but is not freed here; LoadToolBar frees what it gets.
TFrameControl* TToolBarStore::ExtractItemAnywhere(const UnicodeString& id)
{
    for (const auto& entry : FBars)
        if (TFrameControl* c = entry.second->ExtractItem(id))
            return c;
    return nullptr;
}

// line counts layout lines, position counts places filled on the bar. With "open,1", "save,0",
// "undo,1" the bar ends with open at 0 and undo at 1. An unknown bar name changes nothing.
void TToolBarStore::LoadToolBar(const UnicodeString& name, TIniList* section,
                                const UnicodeString& prefix)
{
    TToolBarHelper* bar = GetToolBar(name);
    if (!bar)
        return;
    // Comes after the early return, so it is matched by the EndUpdate at the end.
    bar->BeginUpdate();
    int32_t position = 0, line = 0;
    // Keys are numbered without gaps: the first missing number ends the layout, so keys 1, 2 and 4
    // give two lines.
    for (TIniItem* key = TIniList::FindKey(section, prefix + u"1"); key;
         key = TIniList::FindKey(section, prefix + IntToStr(line + 1))) {
        const UnicodeString value = TIniItem::GetValue(key);
        const UnicodeString id = Trim(FieldOf(value, 0));
        // Anything but "1" hides the item, a missing second field included.
        const bool shown = Trim(FieldOf(value, 1)) == u"1";
        const int32_t found = bar->IndexOfId(id, line);
        bool placed = false;
        if (found < 0) {
            // Separators and spacers may repeat, so they are not pulled off other bars. For other
            // ids this runs even when the line is hidden, so hiding an id here also removes it
            // elsewhere. A shown one is made anew, not moved.
            if (!SameText(id, u"separator") && !SameText(id, u"spacer"))
                if (TFrameControl* moved = ExtractItemAnywhere(id))
                    Free(moved);  // an item id lives on one bar only
            if (shown && ItemFactory) {
                UnicodeString extra;
                if (TToolItemMaker maker = ItemFactory(id, name, extra)) {
                    // Holds maker and extra by reference, so it may run only inside this block.
                    const TToolItemFactory factory = [&maker, &extra](TToolBarHelper& h,
                                                                      TDrawFrame* frame,
                                                                      const void*) {
                        return maker(h, frame, extra);
                    };
                    placed = bar->AddItemFromFactory(position, factory, id, nullptr) >= 0;
                }
            }
        } else if (shown) {
            // The displaced item moves to the found place and waits for its own line. From A, B, C
            // with the layout C, A: C swaps with A, then A with B, which leaves C, A, B, and the
            // loop below removes B.
            bar->ExchangeItems(found, position);
            placed = true;
        } else if (TFrameControl* hidden = bar->ExtractItem(id)) {
            Free(hidden);
        }
        ++line;
        // A line counts only when an item stands at its position, so the entries after it
        // stay addressable.
        if (shown && placed)
            ++position;
    }
    // Removes what no shown line claimed. Id and control are read before DeleteItem, since the
    // next item then takes that position, and the id is unindexed before the control is freed, so
    // no lookup can return it.
    while (bar->GetCount() > position) {
        TFrameControl* c = bar->GetItemControl(position);
        const UnicodeString id = bar->GetItemId(position);
        bar->DeleteItem(position);
        bar->Unindex(id, c);
        Free(c);
    }
    bar->UpdateCaptions();
    bar->EndUpdate();
}

void TToolBarStore::RealignAll()
{
    for (const auto& entry : FBars)
        entry.second->Realign();
}

// text stays as it was when the item or its caption is missing, so the caller can preset a
// fallback.
void TToolBarStore::GetItemCaption(UnicodeString& text, const UnicodeString& id) const
{
    if (TFrameCaption* caption = CaptionOf(FindItem(id)))
        text = caption->GetText();
}

// Returns the object whose text changed: the label of a comment item, otherwise the item itself,
// or null when there is no caption.
TFrameControl* TToolBarStore::SetItemCaption(const UnicodeString& id, const UnicodeString& text)
{
    TFrameControl* item = FindItem(id);
    TFrameCaption* caption = CaptionOf(item);
    if (auto* publish = dynamic_cast<TFramePublishButton*>(item))
        caption = publish->GetCaption();
    if (!caption)
        return nullptr;
    caption->SetText(text);
    // An empty caption also hides its gap.
    if (TFrameControl* gap = caption->FindControl(u"spacer", false))
        gap->SetVisible(!text.empty());
    if (auto* comment = dynamic_cast<TFrameToolComment*>(item)) {
        comment->Label->AdjustSize(kPreferredWidth);
        RealignAll();
        return comment->Label;
    }
    // Here the item is the caption itself, so its own width follows the text and the bars must be
    // realigned.
    if (caption == item) {
        caption->AdjustSize(kPreferredWidth);
        RealignAll();
    }
    return item;
}

TFrameControl* TToolBarStore::SetCommentText(const UnicodeString& id, const UnicodeString& text)
{
    auto* comment = dynamic_cast<TFrameToolComment*>(FindItem(id));
    if (!comment)
        return nullptr;
    if (comment->Edit->GetText() != text)
        comment->Edit->SetText(text);
    return comment;
}

bool TToolBarStore::IsItemEnabled(const UnicodeString& id) const
{
    TFrameControl* item = FindItem(id);
    return item && item->IsEnabled();
}

TFrameControl* TToolBarStore::SetItemEnabled(const UnicodeString& id, bool enabled)
{
    TFrameControl* item = FindItem(id);
    if (item)
        item->SetEnabled(enabled);
    return item;
}

TFrameControl* TToolBarStore::SetItemHint(const UnicodeString& id, const UnicodeString& text)
{
    TFrameControl* item = FindItem(id);
    // Only the part before the first "|" becomes the hint: "Save|Saves the project" shows "Save".
    if (item)
        SetControlHint(item, text.substr(0, text.find(u'|')));
    return item;
}

void TToolBarStore::TranslateItem(UnicodeString& text, const UnicodeString& id,
                                  const UnicodeString& def)
{
    // The value is "key,default". With localkey_undo set to "UndoCmd,Undo last", the id "undo" is
    // translated under "UndoCmd" with "Undo last" as default. An empty key falls back to the id,
    // and a value without a comma keeps def.
    TIniItem* redirect = TIniList::FindKey(FSettings.Get(), u"localkey_" + id);
    if (!redirect) {
        text = def;
        return;
    }
    const UnicodeString value = TIniItem::GetValue(redirect);
    UnicodeString key = FieldOf(value, 0);
    if (key.empty())
        key = id;
    bool hasDefault = false;
    const UnicodeString second = FieldOf(value, 1, &hasDefault);
    text = GetTranslation(u"MainForm", key, hasDefault ? second : def);
}

// ---- the item factory ----

TToolControlHelper::TToolControlHelper(TIniList* section) : FDefinitions(New<TIniSection>())
{
    if (section)
        FDefinitions->Assign(section);
}

TToolItemMaker TToolControlHelper::CreateItem(const UnicodeString& id,
                                              const UnicodeString& toolBarName,
                                              UnicodeString& extra)
{
    // Overwrites extra in every case; an id without a definition gets an empty text.
    extra = TIniList::ReadString(FDefinitions.Get(), id, UnicodeString());
    const TToolItemKind kind = ToolItemKindFor(id, toolBarName);
    switch (kind) {
    case TToolItemKind::Separator:
        return [](TToolBarHelper& h, TDrawFrame* f, const UnicodeString&) {
            return CreateSeparator(h, f, nullptr);
        };
    case TToolItemKind::Spacer:
        return [](TToolBarHelper& h, TDrawFrame* f, const UnicodeString&) {
            return CreateSpacer(h, f, nullptr);
        };
    case TToolItemKind::ToolButton:
        return CreateToolButton;
    case TToolItemKind::SpeedButton:
        return CreateToolSpeedButton;
    case TToolItemKind::Label:
        return CreateLabelItem;
    case TToolItemKind::PublishButton:
        return CreatePublishItem;
    case TToolItemKind::Comment:
        return CreateCommentItem;
    case TToolItemKind::DriveChooser:
        return CreateDriveItem;
    case TToolItemKind::SizeSlider:
        return CreateSizeSliderItem;
    }
    return {};
}

// ---- building a window's bars ----

TRef<TIniFile> LoadToolBarFile(const UnicodeString& file)
{
    auto doc = New<TIniFile>();
    if (!file.empty() && FileExists(file)) {
        try {
            doc->LoadFromFile(file);
        } catch (...) {
            // Drops whatever was read before the failure, so a half-read layout is not used.
            doc->Clear();
        }
    }
    return doc;
}

TRef<TToolBarStore> CreateCatalogueStore(TIniFile* catalogue, TRef<TToolControlHelper>& controls)
{
    TIniSection* settings = TIniFile::FindSection(catalogue, u"Settings");
    controls = New<TToolControlHelper>(settings);
    auto store = New<TToolBarStore>(settings);
    TRef<TToolControlHelper> maker = controls;
    // Holds the ids that may be made. Without a Settings section it stays empty and only
    // separators and spacers can be created.
    TRef<TIniSection> known = New<TIniSection>();
    if (settings)
        known->Assign(settings);
    // The captured references keep the helper and the id list alive for as long as the factory
    // exists, even if the caller drops controls.
    store->ItemFactory = [maker, known](const UnicodeString& id, const UnicodeString& bar,
                                        UnicodeString& extra) -> TToolItemMaker {
        // The key only has to exist; an id with an empty definition can still be made.
        if (id != u"separator" && id != u"spacer" && !TIniList::FindKey(known.Get(), id))
            return {};
        return maker->CreateItem(id, bar, extra);
    };
    return store;
}

}  // namespace kov
