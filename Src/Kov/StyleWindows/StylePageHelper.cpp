// StylePageHelper - the Styles page of the styles dialog.
#include "StylePageHelper.h"
#include "StylePageCategoryList.h"
#include "StylePageItems.h"
#include "StylePageStyleList.h"
#include "ProgramTypes.h"
#include "StylePagePropPanel.h"
#include "StylePageQueue.h"
#include "StylePageStrip.h"
#include "StylePageViewer.h"
#include "GetImageSizeThread.h"
#include "qxAppPostman.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameControls.h"
#include "qxFrameList.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplateIniUtils.h"
#include "qxTemplates.h"
#include "qxThreadWizardBuilder.h"
#include "qxWizardBuilder.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The quiet time before a preview is built. Each Schedule call starts it again, so a run of quick
// changes ends in one build: with changes at 1000 and 1400 ms, the build starts on the first
// update later than 1900 ms.
constexpr int64_t kPreviewQuietMs = 500;
constexpr int64_t kListRefreshMs = 200;
// The key mask for calls that name a style by its GUID; DeleteSelectedStyle passes the name and
// subtype masks instead.
constexpr int32_t kStoreKeyGuid = 8;
constexpr int32_t kStripRowUnits = 40;  // the strip is three rows high

// For "C:\Styles" this gives "C:\Styles\styles.ini"; forward slashes anywhere in the folder become
// backslashes.
UnicodeString StoreIndexPath(const UnicodeString& folder)
{
    UnicodeString path = IncludeTrailingBackslash(folder) + u"styles.ini";
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

}  // namespace

// Finds the variant of a style that fits the screen ratio target (width over height). The variant
// whose aspect agrees wins at once, so the result can differ from guid. It is empty only for a
// null store, an empty guid or a guid the store does not have, which callers take as "no style".
UnicodeString ChooseStyleVariant(TKOVStyleStorage* store, const UnicodeString& guid,
                                 double target)
{
    TStyleInfo chosen;
    if (!store || guid.empty() || !store->FindStyle(guid, chosen, kStoreKeyGuid))
        return {};
    // Ratios are compared as whole thousandths, cut off and not rounded, which spares a comparison
    // of doubles. 1920 by 1080 and 1280 by 720 both give 1777; 1366 by 768 gives 1778 and counts
    // as another ratio.
    const int64_t want = int64_t(std::trunc(target * 1000));
    UnicodeString candidate;
    bool haveCandidate = false;
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        const TStyleInfo& info = *store->StyleInfoAt(i);
        // The variants share the name and the category.
        if (!SameText(info.Name, chosen.Name) || !SameText(info.Subtype, chosen.Subtype))
            continue;
        double ratio = 0;
        if (ParseAspectRatio(info.Aspect, ratio) && int64_t(std::trunc(ratio * 1000)) == want)
            return info.GUID;
        // A variant without an aspect suits every screen: the last such one stands in.
        if (!haveCandidate || info.Aspect.empty()) {
            // The first variant is taken whatever its aspect, so a style with neither a matching
            // nor an aspectless variant still yields a GUID.
            candidate = info.GUID;
            haveCandidate = true;
        }
    }
    return candidate;
}

// Expects deleted in ascending order without duplicates, as StripPositions delivers it, because
// one cursor walks it alongside the pictures. With {3, 1} only picture 3 would go: the cursor
// waits for 3 and has passed 1 by then. An index past the end removes nothing.
void DeleteStylePictures(std::vector<TPictureInfo>& pictures, const std::vector<int32_t>& deleted)
{
    std::vector<TPictureInfo> kept;
    size_t next = 0;
    for (int32_t i = 0; i < int32_t(pictures.size()); ++i) {
        if (next < deleted.size() && deleted[next] == i) {
            ++next;
            continue;
        }
        kept.push_back(pictures[size_t(i)]);
    }
    pictures.swap(kept);
}

// Moves the selected pictures together to target, keeping their order among themselves. target
// counts positions in the list as passed in, before anything is taken out: for A B C D E with 0
// and 3 selected and target 2, the result is B A D C E. A target at or past the end puts them
// last, zero or less first.
void MoveStylePictures(std::vector<TPictureInfo>& pictures, const std::vector<int32_t>& selected,
                       int32_t target)
{
    // Flags by position make the order of selected and any duplicates in it irrelevant, and
    // indices out of range are left out.
    std::vector<bool> isSelected(pictures.size(), false);
    for (int32_t s : selected)
        if (s >= 0 && s < int32_t(pictures.size()))
            isSelected[size_t(s)] = true;
    std::vector<TPictureInfo> before, moved, after;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (isSelected[i])
            moved.push_back(pictures[i]);
        else if (int32_t(i) < target)
            before.push_back(pictures[i]);
        else
            after.push_back(pictures[i]);
    }
    pictures = before;
    pictures.insert(pictures.end(), moved.begin(), moved.end());
    pictures.insert(pictures.end(), after.begin(), after.end());
}

// ---- the page ----

TFrameStyleHelper::TFrameStyleHelper(TFrameControl* host, const UnicodeString& buttonsFolder,
                                     const UnicodeString& versionText)
    : Host(host), ButtonsFolder(buttonsFolder), VersionText(versionText)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString builtIn = program->GetBuiltinSlideStylesFolder();
    const UnicodeString user = program->GetUserSlideStylesFolder();
    // One folder for both: its styles are the user's.
    const bool same =
        SameFileName(IncludeTrailingBackslash(builtIn), IncludeTrailingBackslash(user));
    // When both folders are one, only the user store gets its path. MayChangeStore refuses the
    // built-in store, so opening the folder there would keep the user from deleting styles in it.
    Build(same ? UnicodeString() : StoreIndexPath(builtIn), StoreIndexPath(user));
}

// Takes both index paths as they are, without asking the program for its folders and without the
// check for a shared folder.
TFrameStyleHelper::TFrameStyleHelper(TFrameControl* host, const UnicodeString& builtInIndex,
                                     const UnicodeString& userIndex,
                                     const UnicodeString& buttonsFolder,
                                     const UnicodeString& versionText)
    : Host(host), ButtonsFolder(buttonsFolder), VersionText(versionText)
{
    Build(builtInIndex, userIndex);
}

// Creates the frames, stores and callbacks in an order that the event handlers rely on: the resize
// handler of Container uses the four panels without testing them, so Container gets its first
// bounds only in the Relayout call near the end, once they exist.
void TFrameStyleHelper::Build(const UnicodeString& builtInIndex, const UnicodeString& userIndex)
{
    StyleOptions = New<TIniFile>();
    Host->GetEvents()->Add(fcUpdate, this);
    Container = HandToParent(new TFrameControl(Host->CreateChildFrame()), u"container");
    Container->GetEvents()->Add(fcResize, this);
    PictureList = HandToParent(new TFrameListViewEx(Host->CreateChildFrame()), u"picturelist");
    PictureList->SetVisible(false);
    PictureList->SetMultiSelect(true);
    PictureList->SetItemSize({128, 96});
    // Added after SetVisible(false) on purpose: the event leads to Relayout, which uses
    // Background, and that is not made yet.
    PictureList->GetEvents()->Add(fcVisibleChanged, this);
    PictureListHelper = New<TStyleListViewHelper>(PictureList);
    PictureListHelper->OnDelete = [this](const std::vector<TFrameControl*>& items) {
        StripDelete(items);
    };
    PictureListHelper->OnMove = [this](int32_t target, const std::vector<TFrameControl*>& items) {
        StripMove(target, items);
    };
    // The strip's add command takes the same way as the property panel's own. PropertyPanel is
    // made further down, so it is looked up when the command comes, not here.
    PictureListHelper->OnAdd = [this] {
        if (PropertyPanel && PropertyPanel->OnAddPictures)
            PropertyPanel->OnAddPictures();
    };
    RefreshPictureStrip();

    BuiltInStore = New<TKOVStyleStorage>(builtInIndex);
    UserStore = New<TKOVStyleStorage>(userIndex);
    UserStore->ReadOnly = false;
    for (TKOVStyleStorage* store : {BuiltInStore.Get(), UserStore.Get()}) {
        store->ButtonsFolder = ButtonsFolder;
        store->VersionText = VersionText;
    }

    Background = CreateFramePanel(Container->CreateChildFrame(), u"background");
    ViewerPanel = HandToParent(new TFrameKOVViewerPanel(Container->CreateChildFrame()),
                               u"viewerpanel");
    ViewerQueue = HandToParent(new TViewerQueue(Container->CreateChildFrame()), u"viewerqueue");
    ViewerQueue->SetVisible(false);
    PropertyPanel = HandToParent(new TFrameStylePropertyPanel(Container->CreateChildFrame()),
                                 u"propertypanel");
    // The panel asks for the counts whenever it needs them, so it never holds an outdated copy.
    // These callbacks capture this, hence Dispose clears them.
    PropertyPanel->PictureCount = [this] { return GetPictureCount(); };
    PropertyPanel->SelectedSlideCount = [this] { return SelectedSlideCount; };
    // Reports whether a picture was really added: false without a chooser, and false when none of
    // the chosen files exists.
    PropertyPanel->OnAddPictures = [this] {
        return OnChoosePictures && AddPictureFiles(OnChoosePictures());
    };
    PropertyPanel->GetEvents()->Add(kStyleTimeChanged, this);
    PropertyPanel->GetEvents()->Add(kStyleValueChanged, this);
    StylePanel = CreateStylePanel(Container, u"stylepanel");
    CategoryPanel = CreateStyleCategoryPanel(Container, u"categorypanel",
                                             {BuiltInStore.Get(), UserStore.Get()});
    // Runs for each change of category, including those made by SelectCategory and
    // RebuildCategories. Filling replaces the entries of the style list, so the search filter has
    // to be applied again afterwards.
    CategoryPanel->OnChange = [this](TFrameKOVStyleCategoryPanel* p) {
        TKOVStyleStorage* store = p->GetSelectedCategoryStore();
        StylePanel->FillStyles(p->GetSelectedCategory(), store, store == BuiltInStore.Get());
        ReapplyStyleFilter();
    };
    // Only a choice made by the user goes on to SelectStyleIn. While SyncingLists is set, the page
    // itself is moving the lists, and passing that on would select a style a second time or one
    // nobody chose.
    StylePanel->OnChange = [this](TFrameKOVStylePanel* p) {
        if (SyncingLists)
            return;
        TKOVStyleStorage* store = CategoryPanel->GetSelectedCategoryStore();
        const UnicodeString guid = p->GetSelectedName();
        // The chosen style again (a press on its entry) starts no new preview.
        if (store && store == SelectedStore && SameText(guid, SelectedId))
            return;
        SelectStyleIn(guid, store);
    };
    StylePanel->OnDoubleClick = [this](TFrameKOVStylePanel*) {
        if (OnStyleDoubleClick)
            OnStyleDoubleClick();
    };
    SyncingLists = true;  // nothing is chosen until the user or the dialog chooses
    // Called by hand because the category panel was created before its OnChange was set, so its
    // first category has not reached the style list yet.
    CategoryPanel->OnChange(CategoryPanel);
    SyncingLists = false;
    Host->GetEvents()->Add(fcResize, this);
    Relayout();
    RebuildStyleSearch();
    Ready = true;
}

// Takes the page down from the outside in: first whatever could still call back, then the worker,
// and last the stores and documents.
void TFrameStyleHelper::Dispose()
{
    // A search the user emptied starts empty next time, its fields and filters kept.
    const UnicodeString stored = LoadStyleSearchText();
    // Must come before SearchHelper is reset, since its text decides. Only the first character of
    // the stored text is replaced: "1abc" becomes "0abc".
    if (!stored.empty() && SearchHelper && SearchHelper->GetText().empty())
        SaveStyleSearchText(u"0" + stored.substr(1));
    // From here on HandleEvent ignores events and PreviewBuilt drops results, so nothing works on
    // the half-released members below.
    Destroying = true;
    SearchKeys.Reset();
    if (SearchHelper)
        SearchHelper->OnChange = nullptr;
    SearchHelper.Reset();
    // The callback goes first, so that a build finishing during the stop cannot reach the page.
    // The builder was detached from its reference in RequestPreviewBuild, so it has to be freed
    // explicitly here.
    if (PreviewBuilder) {
        PreviewBuilder->SetOnBuilt(nullptr);
        StopAndFreeMonitor(PreviewBuilder);
        PreviewBuilder = nullptr;
    }
    // The panels were handed to their parent frames and are not freed here, so every callback of
    // theirs that captures this must be cleared.
    if (PropertyPanel) {
        PropertyPanel->PictureCount = nullptr;
        PropertyPanel->SelectedSlideCount = nullptr;
        PropertyPanel->OnAddPictures = nullptr;
    }
    OnPreviewState = nullptr;
    OnStyleDoubleClick = nullptr;
    OnConfirm = nullptr;
    if (CategoryPanel)
        CategoryPanel->OnChange = nullptr;
    if (StylePanel) {
        StylePanel->OnChange = nullptr;
        StylePanel->OnDoubleClick = nullptr;
    }
    // Gives back the references taken in AddStore.
    ExtraStores.clear();
    OnChoosePictures = nullptr;
    if (PictureListHelper) {
        PictureListHelper->OnDelete = nullptr;
        PictureListHelper->OnMove = nullptr;
        PictureListHelper->OnAdd = nullptr;
        // The tag refers to the helper that is released next; it is removed only while the helper
        // still has its view.
        if (PictureListHelper->View)
            PictureList->RemoveTag(PictureListHelper.Get());
    }
    PictureListHelper.Reset();
    BuiltInStore = nullptr;
    UserStore = nullptr;
    PreviewDocument = nullptr;
    StyleOptions = nullptr;
    Pictures.clear();
    TEventHandler::Dispose();
}

void TFrameStyleHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Destroying)
        return;
    if (sender == Host && code == fcResize) {
        Relayout();
        return;
    }
    if (sender == Host && code == fcUpdate) {
        DeferredUpdate();
        return;
    }
    if (sender == PictureList && code == fcVisibleChanged) {
        Relayout();
        return;
    }
    if (sender == Container && code == fcResize) {
        // Asking for 1000 units gives the scale factor to three decimals. At scale 1 in a
        // container of 800 by 600, the category tabs take x 0 to 140, the style list 140 to 340,
        // the preview 341 to 800 down to y 220, and the options start at y 226.
        const double s = Container->ScaleX(1000) / 1000.0;
        const int32_t w = Container->Width(), h = Container->Height();
        // The style lists take the left column; the preview and the options the right one.
        const int32_t split = std::min(w, int32_t(std::lround(340 * s)));
        const int32_t previewH = std::min(h, int32_t(std::lround(220 * s)));
        // In a narrow container the tabs take at most half of the column, so the style list keeps
        // the other half: 100 each at a width of 200.
        const int32_t tabsW = std::min(split / 2, int32_t(std::lround(140 * s)));
        CategoryPanel->SetBoundsRect({0, 0, tabsW, h});
        StylePanel->SetBoundsRect({tabsW, 0, split, h});
        ViewerPanel->SetBoundsRect({split + 1, 0, w, previewH});
        PropertyPanel->SetBoundsRect({split + 1, previewH + int32_t(5 * s) + 1, w, h});
        return;
    }
    if (sender == PropertyPanel && (code == kStyleTimeChanged || code == kStyleValueChanged)) {
        ValuesChanged();
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

// Splits the host between the strip at the bottom and Container above it. The panels inside are
// placed by the resize event of Container, not here. Also runs when the strip is shown or hidden,
// as only a visible strip takes height from Container.
void TFrameStyleHelper::Relayout()
{
    const int32_t w = Host->Width(), h = Host->Height();
    // The row height is cut to whole pixels before it is multiplied, so the strip is always three
    // equal rows: at scale 1.33 a row is 53 and the strip 159.
    const int32_t stripH = 3 * int32_t(kStripRowUnits * Host->ScaleY(1000) / 1000.0);
    PictureList->SetBoundsRect({0, h - stripH, w, h});
    const bool strip = PictureList->GetVisible();
    Container->SetBoundsRect({0, 0, w, strip ? std::max(0, h - stripH) : h});
    Background->SetBoundsRect({0, 0, w, h});
}

// ---- the chosen style ----

bool TFrameStyleHelper::SelectStyleIn(const UnicodeString& guid, TKOVStyleStorage* store)
{
    TStyleInfo info;
    // A failed lookup returns before anything is changed, so the former selection stays.
    // SelectStyle depends on this when it tries one store after the other.
    if (!store || !store->FindStyle(guid, info, kStoreKeyGuid))
        return false;
    SelectedStore = store;
    SelectedId = info.GUID;
    // The category must be selected before the style, because its change refills the style list in
    // which SelectByName then looks. When the caller has already set SyncingLists, the lists are
    // left as they are.
    if (CategoryPanel && !SyncingLists) {
        // The lists show the chosen style; their own reports change nothing more.
        SyncingLists = true;
        CategoryPanel->SelectCategory(info.Subtype, store);
        StylePanel->SelectByName(info.GUID);
        SyncingLists = false;
    }
    StyleChanged();
    return true;
}

// The category panel keeps plain pointers, so the page holds a reference of its own until Dispose.
// A store that is open already gives -1 and gets no second reference.
int32_t TFrameStyleHelper::AddStore(TKOVStyleStorage* store)
{
    const int32_t index = CategoryPanel->AddCategoryStore(store);
    if (index >= 0)
        ExtraStores.emplace_back(TRef<TKOVStyleStorage>::Share(store));
    return index;
}

// The built-in store is asked first and wins when both have the GUID. Stores added by AddStore are
// not searched.
bool TFrameStyleHelper::SelectStyle(const UnicodeString& guid)
{
    return SelectStyleIn(guid, BuiltInStore.Get()) || SelectStyleIn(guid, UserStore.Get());
}

// ---- deleting styles ----

void TFrameStyleHelper::Reload()
{
    bool changed = false;
    for (TKOVStyleStorage* store : AllStores())
        if (store->Refresh()) {
            changed = true;
            break;
        }
    // Values edited for any style and not yet saved through SaveOptions are lost here.
    StyleOptions->Clear();  // the panel works on its own copy of the shown style's values
    // Reports OnChange, which refills the style list from the stores. The delete methods count on
    // this when they read the list right after Reload.
    CategoryPanel->RebuildCategories();
    if (changed)
        RebuildStyleSearch();
    Relayout();
}

// The built-in store is never changed and the user store always may be, whatever its ReadOnly
// says; for added stores ReadOnly decides.
bool TFrameStyleHelper::MayChangeStore(TKOVStyleStorage* store) const
{
    return store && store != BuiltInStore.Get() && (store == UserStore.Get() || !store->ReadOnly);
}

// The answer is the index of the button, so only 0, the delete button, confirms. Without an
// OnConfirm handler nobody is asked and the deletion goes ahead.
bool TFrameStyleHelper::ConfirmDelete(const UnicodeString& textKey, const UnicodeString& text,
                                      const UnicodeString& captionKey,
                                      const UnicodeString& caption, const UnicodeString& name)
{
    if (!OnConfirm)
        return true;
    return OnConfirm(ReplaceDoubleHash(GetStyleText(textKey, text), name),
                     GetStyleText(captionKey, caption),
                     {GetStyleText(u"Btn_Delete", u"?Delete"),
                      GetStyleText(u"BtnCancel_nohotkey", u"?Cancel")},
                     3) == 0;
}

// Deletes the selected style with all its aspect variants and then selects a neighbour, so that
// repeated deleting walks through the list. Returns false with the selection unchanged when the
// store may not be changed, the style is not found, the user declines or the store fails.
bool TFrameStyleHelper::DeleteSelectedStyle()
{
    TKOVStyleStorage* store = SelectedStore;
    TStyleInfo info;
    if (!MayChangeStore(store) || SelectedId.empty() ||
        !store->FindStyle(SelectedId, info, kStoreKeyGuid))
        return false;
    if (!ConfirmDelete(u"MSG_StyleDelete", u"?Are you sure you want to delete this style?",
                       u"DLG_StyleDelete", u"?Delete style", info.Name))
        return false;
    TFrameList* list = StylePanel->GetList();
    // Position, category and store are noted before the deletion, since Reload fills both lists
    // again and may activate another category.
    const int32_t index = list->GetSelectedIndex();
    const UnicodeString category = CategoryPanel->GetSelectedCategory();
    TKOVStyleStorage* categoryStore = CategoryPanel->GetSelectedCategoryStore();
    // Every aspect variant shares the name and the category.
    if (!store->DeleteStyle(StyleKeyFromInfo(info, kStyleKeyName | kStyleKeySubtype),
                            kStyleKeyName | kStyleKeySubtype, true))
        return false;
    Reload();
    const int32_t count = list->GetCount();  // a divider at either end
    const bool sameCategory = CategoryPanel->GetSelectedCategoryStore() == categoryStore &&
                              SameText(CategoryPanel->GetSelectedCategory(), category);
    // Rows 0 and count - 1 are dividers, so a list with a style has at least three rows. The next
    // style has moved up into the old row, which is kept: deleting row 3 selects row 3. After the
    // last of five styles, row 5 of 7, count is 6 and row 4 is chosen. In another category it is
    // the first style, row 1.
    int32_t next = -1;
    if (count >= 3)
        next = !sameCategory || index < 1 ? 1 : index >= count - 1 ? count - 2 : index;
    TFrameListItem* item = next >= 0 ? list->GetItem(next) : nullptr;
    // An entry's name is the GUID of its style. With nothing left to select, the selection is
    // emptied and StyleChanged reports that there is no preview.
    if (!item || !SelectStyleIn(item->GetName(), CategoryPanel->GetSelectedCategoryStore())) {
        SelectedStore = nullptr;
        SelectedId.clear();
        StyleChanged();
    }
    return true;
}

bool TFrameStyleHelper::DeleteSelectedCategory()
{
    TKOVStyleStorage* store = CategoryPanel->GetSelectedCategoryStore();
    const UnicodeString category = CategoryPanel->GetSelectedCategory();
    if (!MayChangeStore(store))
        return false;
    if (!ConfirmDelete(u"MSG_CategoryDelete", u"?Are you sure you want to delete this category?",
                       u"DLG_CategoryDelete", u"?Delete category", category))
        return false;
    // The GUIDs are gathered first, because deleting while walking the store by index would shift
    // the entries still to be visited.
    std::vector<UnicodeString> doomed;
    for (int32_t i = store->GetCount() - 1; i >= 0; --i)
        if (const TStyleInfo* info = store->StyleInfoAt(i); info && SameText(info->Subtype, category))
            doomed.push_back(info->GUID);
    bool deleted = false;
    // DeleteStyle stands before the || so that it runs for every GUID; the other way round, the
    // first success would skip the rest. One deleted style is enough to count as success.
    for (const UnicodeString& guid : doomed)
        deleted = store->DeleteStyle(guid, kStoreKeyGuid, true) || deleted;
    if (!deleted)
        return false;
    Reload();
    TFrameList* list = StylePanel->GetList();
    // Row 0 is a divider, so row 1 holds the first style of whichever category is active after the
    // reload.
    TFrameListItem* first = list->GetCount() >= 3 ? list->GetItem(1) : nullptr;
    if (!first || !SelectStyleIn(first->GetName(), CategoryPanel->GetSelectedCategoryStore())) {
        SelectedStore = nullptr;
        SelectedId.clear();
        StyleChanged();
    }
    return true;
}

// Gives the variant that fits the project's screen, or 4:3 while no height is set. Null means that
// nothing is selected or the template could not be had; StyleChanged tells the two apart by
// SelectedId.
TKovTemplate* TFrameStyleHelper::GetCurrentTemplate()
{
    const double target = ScreenHeight > 0 ? double(ScreenWidth) / ScreenHeight : 4.0 / 3.0;
    const UnicodeString guid = ChooseStyleVariant(SelectedStore, SelectedId, target);
    return guid.empty() ? nullptr : SelectedStore->GetTemplate(guid, kStoreKeyGuid);
}

// Keyed by the GUID of the template and not by SelectedId, so each aspect variant has a section of
// its own, created on first use.
TIniSection* TFrameStyleHelper::OptionsFor(TKovTemplate* style)
{
    return StyleOptions->ForceSection(style->GetGUID());
}

// Brings the page in line with the selection. An id without a template is refused with a message;
// an empty id only reports that there is no preview. Clearing StyleRefused gives a style that was
// refused before another chance.
void TFrameStyleHelper::StyleChanged()
{
    TKovTemplate* style = GetCurrentTemplate();
    StyleRefused = false;
    if (!style && !SelectedId.empty()) {
        RefuseStyle();
        return;
    }
    if (OnPreviewState)
        OnPreviewState(this, style && PreviewDocument);
    if (!style)
        return;
    TIniSection* options = OptionsFor(style);
    // The text follows the first picture, not the value stored for this style. The old value
    // always goes, and a new one is written when that picture has a comment or its HasComment is
    // set, so that an empty comment can be written too.
    if (TIniItem* text = TIniList::FindKey(options, u"Text"))
        Free(text);
    if (!Pictures.empty() && (!Pictures[0].Comment.empty() || Pictures[0].HasComment))
        TIniList::WriteString(options, u"Text", Pictures[0].Comment);
    PropertyPanel->ShowStyle(style, GetStyleDuration(style, GetPictureCount(), TailTime), options);
    Schedule(spRebuildPreview);
}

// Stores the panel's values in the section of the current variant. The text also goes to every
// picture, which is how it survives a change of style: StyleChanged writes it from the first
// picture into the next style's options.
void TFrameStyleHelper::ValuesChanged()
{
    Schedule(spRebuildPreview);
    TKovTemplate* style = GetCurrentTemplate();
    if (!style)
        return;
    TIniSection* options = OptionsFor(style);
    TIniList::WriteString(options, u"GUID", style->GetGUID());
    PropertyPanel->SaveValues(options);
    if (TIniItem* text = TIniList::FindKey(options, u"Text")) {
        const UnicodeString comment = UnquoteStyleText(TIniItem::GetValue(text));
        for (TPictureInfo& p : Pictures)
            p.Comment = comment;
    }
}

// Takes over saved values; the name of section is the GUID of their style. If that variant is
// showing, it is shown again with the new values, else the style is selected. The result is true
// even if no store has the style; only a null section gives false.
bool TFrameStyleHelper::LoadOptions(TIniSection* section)
{
    if (!section)
        return false;
    const UnicodeString name = section->GetName();
    TIniSection* own = StyleOptions->ForceSection(name);
    own->Clear();
    own->Assign(section);
    TKovTemplate* style = GetCurrentTemplate();
    if (style && SameText(style->GetGUID(), name))
        StyleChanged();
    else
        SelectStyle(name);
    ReapplyStyleFilter();
    return true;
}

// Names section after the current variant, which is the name LoadOptions goes by. Without a usable
// style the section is left untouched and the result is still true.
bool TFrameStyleHelper::SaveOptions(TIniSection* section)
{
    TKovTemplate* style = GetCurrentTemplate();
    if (!section || !style)
        return section != nullptr;
    section->SetName(style->GetGUID());
    section->Clear();
    section->Assign(OptionsFor(style));
    return true;
}

// ---- pictures ----

void TFrameStyleHelper::ClearPictures()
{
    Pictures.clear();
    RefreshPictureStrip();
}

TPictureInfo TFrameStyleHelper::GetPicture(int32_t index) const
{
    if (index < 0 || index >= GetPictureCount())
        return {};
    return Pictures[size_t(index)];
}

int32_t TFrameStyleHelper::GetPictureFileCount() const
{
    return int32_t(std::count_if(Pictures.begin(), Pictures.end(),
                                 [](const TPictureInfo& p) { return !p.FileName.empty(); }));
}

// Appends the files that exist and skips the others without a message. The result tells whether at
// least one was added.
bool TFrameStyleHelper::AddPictureFiles(const std::vector<UnicodeString>& files)
{
    bool added = false;
    for (const UnicodeString& f : files) {
        if (f.empty() || !FileExists(f))
            continue;
        TPictureInfo p;
        p.FileName = f;
        // Width over height, 1.5 for 3000 by 2000. The test of h keeps a height of zero from being
        // divided by.
        int32_t w = 0, h = 0;
        // A file that does not decode still takes its place, as an empty picture.
        if (GetImageFileSize(f, w, h) && h > 0)
            p.Aspect = double(w) / h;
        p.AspectParam1 = 1.0;
        Pictures.push_back(p);
        added = true;
    }
    if (added)
        PropertyPanel->UpdatePictureInfo(GetCurrentTemplate());
    RefreshPictureStrip();
    return added;
}

// The old pictures are gone even when the result is false because no file could be added.
bool TFrameStyleHelper::SetPictureFiles(const std::vector<UnicodeString>& files)
{
    Pictures.clear();
    return AddPictureFiles(files);
}

// positions must be ascending, as DeleteStylePictures needs them. An unchanged size means that
// nothing was removed, which saves a rebuild of the preview.
void TFrameStyleHelper::DeletePictures(const std::vector<int32_t>& positions)
{
    const size_t before = Pictures.size();
    DeleteStylePictures(Pictures, positions);
    if (Pictures.size() == before)
        return;
    PropertyPanel->UpdatePictureInfo(GetCurrentTemplate());
    Schedule(spRebuildPreview | spRefreshStrip);
}

void TFrameStyleHelper::MovePictures(const std::vector<int32_t>& positions, int32_t target)
{
    MoveStylePictures(Pictures, positions, target);
    PropertyPanel->UpdatePictureInfo(GetCurrentTemplate());
    Schedule(spRebuildPreview | spRefreshStrip);
}

// Calls may be nested; the strip is filled once, by the EndPictureUpdate that matches the first
// call. One call too many to EndPictureUpdate does nothing, as the lock never falls below zero.
void TFrameStyleHelper::BeginPictureUpdate() { ++PictureUpdateLock; }

void TFrameStyleHelper::EndPictureUpdate()
{
    if (PictureUpdateLock > 0 && --PictureUpdateLock == 0)
        RefreshPictureStrip();
}

// Clears its bit even when the lock stops it, since DeferredUpdate queues another update for as
// long as any bit is set.
void TFrameStyleHelper::RefreshPictureStrip()
{
    Pending &= uint8_t(~spRefreshStrip);  // the end of an open update refreshes
    if (PictureUpdateLock > 0 || !PictureListHelper)
        return;
    std::vector<UnicodeString> names;
    const int32_t count = std::min(GetPictureFileCount(), GetPictureCount());
    for (int32_t i = 0; i < count; ++i)
        names.push_back(Pictures[size_t(i)].FileName);
    PictureListHelper->SetFiles(names);
    PictureListHelper->RefreshThumbnails();
}

void TFrameStyleHelper::ShowPictureList(bool show) { PictureList->SetVisible(show); }

// The strip is refreshed later than the pictures change, so the two can disagree for a moment.
// With A deleted from A B C, the strip still shows B in row 1 while picture 1 is C; the names
// differ and the row is left out, so no wrong picture is hit. The result is ascending, as
// DeleteStylePictures requires.
std::vector<int32_t> TFrameStyleHelper::StripPositions(
    const std::vector<TFrameControl*>& items) const
{
    // Entry i of the strip stands for picture i while its file name agrees.
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < PictureList->GetCount() && i < GetPictureCount(); ++i) {
        TListViewItem* entry = PictureList->GetItem(i);
        auto* item = entry ? dynamic_cast<TFrameSlideItemEx*>(entry->GetContent()) : nullptr;
        if (item && std::find(items.begin(), items.end(), item) != items.end() &&
            SameText(item->GetFileName(), Pictures[size_t(i)].FileName))
            positions.push_back(i);
    }
    return positions;
}

void TFrameStyleHelper::StripDelete(const std::vector<TFrameControl*>& items)
{
    // The items go after the mouse event that asked for it: the strip is refreshed later.
    DeletePictures(StripPositions(items));
}

void TFrameStyleHelper::StripMove(int32_t target, const std::vector<TFrameControl*>& items)
{
    const std::vector<int32_t> positions = StripPositions(items);
    // Rows that no longer match leave nothing to move, and MovePictures would schedule a preview
    // build regardless.
    if (!positions.empty())
        MovePictures(positions, target);
}

// Only stores the size; it takes effect the next time a variant is chosen or a preview builder is
// made.
void TFrameStyleHelper::SetProjectScreenSize(int32_t width, int32_t height)
{
    ScreenWidth = width;
    ScreenHeight = height;
    HasScreenSize = true;
}

// ---- previews ----

void TFrameStyleHelper::Schedule(uint8_t bits)
{
    // An update is queued only for a bit that is not yet set, because DeferredUpdate keeps itself
    // queued while any is pending. The tick is renewed on every call, though, and so the quiet
    // time begins anew.
    if ((Pending & bits) != bits)
        Host->QueueUpdate();
    LastChangeTick = GetTickMs64();
    Pending |= bits;
}

// Runs on each update of the host and handles whichever pending work is due. Work that is not due
// keeps its bit, and the last lines queue another update for it.
void TFrameStyleHelper::DeferredUpdate()
{
    NeedsUpdate = true;
    const int64_t now = GetTickMs64();
    if ((Pending & spRebuildPreview) && now - LastChangeTick > kPreviewQuietMs) {
        if (TKovTemplate* style = GetCurrentTemplate())
            StartPreviewBuild(style);
        else
            // Nothing can be built: stop asking every frame. The next selection or change
            // schedules again.
            Pending &= uint8_t(~spRebuildPreview);
    }
    if (Pending & spRefreshStrip)
        RefreshPictureStrip();
    if ((Pending & spRefreshList) && now - LastRefreshTick > kListRefreshMs) {
        Pending &= uint8_t(~spRefreshList);
        LastRefreshTick = now;
    }
    if (Pending)
        Host->QueueUpdate();
}

// Returns a detached builder that the caller must pass on or adopt: StartPreviewBuild gives it to
// the worker, BuildSelectedStyle holds it in a reference. Pictures, time scale and screen size are
// set before Prepare, the property values after it.
TWizardBuilder* TFrameStyleHelper::MakePreviewBuilder(TKovTemplate* style)
{
    // The build runs on a copy: the panel keeps reading the style while the worker builds.
    TRef<TKovTemplate> copy = CopyStyleForBuild(style);
    TWizardBuilder* builder = New<TWizardBuilder>(copy.Get(), true).Detach();
    builder->AddPictures(Pictures, GetPictureCount(), false);
    const double speed = PropertyPanel ? PropertyPanel->GetSpeedFactor() : 1.0;
    // Times shrink as speed grows: speed 2 gives 0.5. The lower limit of 0.01 prevents a division
    // by zero and holds the factor to 100 at most.
    builder->SetScaleTime(1.0 / std::max(speed, 0.01));
    if (HasScreenSize)
        builder->SetScreenSize(ScreenWidth, ScreenHeight);
    builder->Prepare(TailTime);
    // Only properties of subtype "function" are carried over, and only those for which the panel
    // gives a value; the rest stay as Prepare left them.
    for (int32_t i = 0; i < style->GetPropCount(); ++i) {
        TBaseProp* prop = style->GetProp(i);
        if (!prop || !SameText(prop->GetSubtype(), u"function"))
            continue;
        std::vector<UnicodeString> values(1);
        if (PropertyPanel->GetPropValue(prop->GetGUID(), values) < 1)
            continue;
        TIniItem* group = builder->GetProperties(prop->GetGUID());
        if (group && group->Is<TIniList>())
            TWizardBuilder::SetPropertyValues(static_cast<TIniList*>(group), values);
    }
    return builder;
}

// The worker is made with the first request and serves all later ones. Its callback is set before
// Start, so no result can come without a receiver.
UnicodeString TFrameStyleHelper::RequestPreviewBuild(TWizardBuilder* builder)
{
    if (!PreviewBuilder) {
        PreviewBuilder = New<TThreadWizardBuilder>().Detach();
        PreviewBuilder->SetOnBuilt([this](TThreadWizardBuilder* sender, TIniFile* document) {
            PreviewBuilt(sender->GetCurrentId(), document);
        });
        PreviewBuilder->Start();
    }
    return PreviewBuilder->RequestBuild(builder);
}

// The bit is cleared first; a change made while the worker builds sets it again and leads to a
// newer build. The new id in PendingBuildId makes any result of an earlier build stale.
void TFrameStyleHelper::StartPreviewBuild(TKovTemplate* style)
{
    Pending &= uint8_t(~spRebuildPreview);
    NeedsUpdate = false;
    TWizardBuilder* builder = MakePreviewBuilder(style);
    if (OnPreviewState)
        OnPreviewState(this, false);
    ++PreviewBuilds;
    PendingBuildId = RequestPreviewBuild(builder);
}

void TFrameStyleHelper::PreviewBuilt(const UnicodeString& id, TIniFile* document)
{
    // Adopted before any test, so that a document dropped by the early returns is released.
    TRef<TIniFile> doc = TRef<TIniFile>::Adopt(document);
    // A result whose build is no longer the newest is dropped.
    if (Destroying || id.empty() || id != PendingBuildId ||
        (doc && doc.Get() == PreviewDocument.Get()))
        return;
    // The newest build yielded no document, so the style is treated as unusable.
    if (!doc) {
        RefuseStyle();
        return;
    }
    PreviewDocument = doc;
    // The viewer is made with the first preview: a page that never previews needs no GL.
    if (!ViewerQueue->Viewer && ShowPreviews)
        ViewerQueue->SetViewer(ViewerPanel->GetViewer());
    ViewerQueue->OpenShow(doc.Get(), 0);
    if (OnPreviewState)
        OnPreviewState(this, true);
}

// Builds the selected style at once on the calling thread instead of through the worker. On
// success PreviewDocument holds the result; on failure with a style selected it is emptied by
// RefuseStyle.
bool TFrameStyleHelper::BuildSelectedStyle()
{
    // A refused style is not tried again until StyleChanged clears the flag.
    TKovTemplate* style = StyleRefused ? nullptr : GetCurrentTemplate();
    TRef<TWizardBuilder> builder =
        style ? TRef<TWizardBuilder>::Adopt(MakePreviewBuilder(style)) : TRef<TWizardBuilder>();
    auto doc = New<TIniFile>();
    if (!builder || !builder->Build(doc.Get())) {
        // Never the document of a style chosen before.
        if (!SelectedId.empty())
            RefuseStyle();
        return false;
    }
    // With no id to match, a result still on its way from the worker is dropped and cannot replace
    // this document.
    PendingBuildId.clear();
    PreviewDocument = doc;
    return true;
}

// The common end for a style that cannot be loaded or built: forgets its document and any build
// under way, empties the viewer, and shows the reason in the property panel.
void TFrameStyleHelper::RefuseStyle()
{
    StyleRefused = true;
    PreviewDocument = nullptr;
    PendingBuildId.clear();
    // Without this, the waiting rebuild would try the same style again after the quiet time.
    Pending &= uint8_t(~spRebuildPreview);
    NeedsUpdate = false;
    // The preview of the style chosen before goes: it is not what Ok would apply.
    if (ViewerQueue && ViewerQueue->Viewer)
        ViewerQueue->OpenShow(nullptr, 0);
    TStyleInfo info;
    if (SelectedStore) {
        const double target =
            ScreenHeight > 0 ? double(ScreenWidth) / ScreenHeight : 4.0 / 3.0;
        // The message names the variant that would have been used, since its files may lie
        // elsewhere than those of the selected one.
        const UnicodeString variant = ChooseStyleVariant(SelectedStore, SelectedId, target);
        SelectedStore->FindStyle(variant.empty() ? SelectedId : variant, info, kStoreKeyGuid);
    }
    UnicodeString text = GetStyleText(
        u"StyleUnreadable", u"The style '##' cannot be used: its files in ## cannot be read.");
    // Each pass fills the first mark still left, so the order matters: the name goes into the
    // first ##, the folder into the second. A text with fewer marks just shows less.
    for (const UnicodeString& part : {info.Name.empty() ? SelectedId : info.Name,
                                      StyleInfoFolder(info)})
        if (const size_t at = text.find(u"##"); at != UnicodeString::npos)
            text.replace(at, 2, part);
    if (PropertyPanel)
        PropertyPanel->ShowRefusal(text);
    if (OnPreviewState)
        OnPreviewState(this, false);
}

}  // namespace kov
