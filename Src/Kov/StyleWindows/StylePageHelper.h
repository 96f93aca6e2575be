// StylePageHelper - the Styles page of the styles dialog: where the user picks a style for the
// selected slides, previews it with the chosen pictures and sets its options.
//
// TFrameStyleHelper fills a host control the dialog gives it and owns no window: it is an event
// handler subscribed to the host and its children, and reports through the callbacks below.
// The dialog reads Container, PropertyPanel (its "CtrlID_CheckBoxOrder" check box), ViewerPanel,
// ViewerQueue and the two stores directly, and sets TailTime. Preview builds run on a worker
// and are debounced: a build starts once 500 ms passed without a change, and only the newest
// build reaches the viewer. The controls belong to the host; the stores, the option values and
// the pictures to this object. Main thread only.
#pragma once
#include "StylePageSearch.h"
#include "StylePageStrip.h"
#include "qxEvents.h"
#include "qxListItemSearchHelper.h"
#include "qxStyleUtilsEx.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace kov {

class TFrameControl;
class TFrameKOVStyleCategoryPanel;
class TFrameKOVStylePanel;
class TFrameKOVViewerPanel;
class TFramePanel;
class TFrameStylePropertyPanel;
class TIniFile;
class TIniSection;
class TKOVStyleStorage;
class TKovTemplate;
class TThreadWizardBuilder;
class TViewerQueue;
class TWizardBuilder;

// Pending bits of the page.
enum : uint8_t { spRefreshList = 1, spRebuildPreview = 2, spRefreshStrip = 4 };

// Among the styles of store sharing the name and category of the style with guid, the variant
// for a screen of ratio target: the first whose aspect matches to three decimals, else the last
// one without an aspect, else the first; its GUID, empty when guid is not in the store.
UnicodeString ChooseStyleVariant(TKOVStyleStorage* store, const UnicodeString& guid,
                                 double target);

// The strip's edits of the picture list. deleted and selected are positions in pictures
// (ascending); moving puts the selected pictures before target in their order.
void DeleteStylePictures(std::vector<TPictureInfo>& pictures, const std::vector<int32_t>& deleted);
void MoveStylePictures(std::vector<TPictureInfo>& pictures, const std::vector<int32_t>& selected,
                       int32_t target);

class TFrameStyleHelper : public TEventHandler {
public:
    // Builds the page inside host and opens the built-in and the user's style stores (the
    // program's folders; the built-in store opens empty when both are one folder). buttonsFolder
    // and versionText go to every store opened.
    TFrameStyleHelper(TFrameControl* host, const UnicodeString& buttonsFolder,
                      const UnicodeString& versionText);
    // The same over the stores of the given index files (tests and tools).
    TFrameStyleHelper(TFrameControl* host, const UnicodeString& builtInIndex,
                      const UnicodeString& userIndex, const UnicodeString& buttonsFolder,
                      const UnicodeString& versionText);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Lays the host out again.
    void Relayout();

    // The chosen style: guid in store (one of the page's stores). False when it is not there.
    bool SelectStyleIn(const UnicodeString& guid, TKOVStyleStorage* store);
    // The built-in store first, then the user's.
    bool SelectStyle(const UnicodeString& guid);
    // A further store (a style pack) whose categories follow; -1 when it is listed already.
    int32_t AddStore(TKOVStyleStorage* store);
    TKOVStyleStorage* GetSelectedStore() const { return SelectedStore; }
    UnicodeString GetSelectedStyleId() const { return SelectedId; }
    // The variant of the selected style for the project's screen (ChooseStyleVariant), loaded
    // from the selected store; nil when there is none.
    TKovTemplate* GetCurrentTemplate();

    // Source pictures the chosen style is previewed and applied with.
    void ClearPictures();
    int32_t GetPictureCount() const { return int32_t(Pictures.size()); }
    // An all-empty record outside 0 .. count - 1.
    TPictureInfo GetPicture(int32_t index) const;
    int32_t GetPictureFileCount() const;
    // Existing files are added (one that does not decode as an empty picture); true when any
    // was added.
    bool AddPictureFiles(const std::vector<UnicodeString>& files);
    bool SetPictureFiles(const std::vector<UnicodeString>& files);
    void DeletePictures(const std::vector<int32_t>& positions);
    void MovePictures(const std::vector<int32_t>& positions, int32_t target);
    // Nested picture changes refresh the strip once, when the outermost ends.
    void BeginPictureUpdate();
    void EndPictureUpdate();
    // The strip shows the pictures' files, unless a picture update is open.
    void RefreshPictureStrip();
    void ShowPictureList(bool show);

    void SetProjectScreenSize(int32_t width, int32_t height);
    // Per-style option values: a copy of section under its own name.
    bool LoadOptions(TIniSection* section);
    bool SaveOptions(TIniSection* section);

    // The search box over the style list, made again with the picture counts of the built-in
    // and user stores and the state kept in the settings.
    void RebuildStyleSearch();
    // The search box's report: only the categories and styles of every open store matching
    // text in fields and taking one of values pictures stay shown; the state is kept in the
    // settings. Nothing to search for shows everything.
    void ApplyStyleFilter(const UnicodeString& text, uint8_t fields,
                          const std::vector<UnicodeString>& values);
    void ShowAllStyles();
    // The box is on (the program's "SearchInStyles") and holds a text or a filter.
    bool IsStyleFilterActive() const;
    // The built-in, the user's and the added stores, in order.
    std::vector<TKOVStyleStorage*> AllStores() const;

    // Re-reads the first store whose index file changed, forgets the option values of every
    // style, fills the category tabs again (and the search box when a store changed) and lays
    // the page out.
    void Reload();
    // Whether store may lose styles here: the user's store or another writable one, never the
    // built-in store.
    bool MayChangeStore(TKOVStyleStorage* store) const;
    // After OnConfirm (when bound) answered 0: every aspect variant of the chosen style goes
    // with its folder, the lists are filled again and a neighbour is chosen: in the same
    // category the entry at the old place (the last one when it was the last), in another
    // category (the old one is gone) its first entry, nothing when no style is left there.
    // False when nothing was deleted.
    bool DeleteSelectedStyle();
    // After OnConfirm (when bound) answered 0: every style of the active category of a
    // changeable store goes with its folder. False when nothing was deleted.
    bool DeleteSelectedCategory();

    // Preview scheduling: bits of spRefreshList and spRebuildPreview.
    void Schedule(uint8_t bits);
    // The worker's result for build id (the callee owns document, which may be nil).
    void PreviewBuilt(const UnicodeString& id, TIniFile* document);
    bool IsPreviewCurrent() const { return !NeedsUpdate; }
    void ClearPendingBuild() { PendingBuildId.clear(); }
    // Builds the current style at once into PreviewDocument; false when it cannot (the style
    // is then refused, below).
    bool BuildSelectedStyle();
    // The chosen style cannot be used: its description or its slides could not be read. The
    // page then says so in place of the style's options, shows no preview and keeps no built
    // document, so nothing of it can be applied. A readable style chosen lifts it.
    bool IsStyleRefused() const { return StyleRefused; }

    TFrameControl* Host = nullptr;
    TFrameControl* Container = nullptr;         // child of Host: everything but the strip
    TFramePanel* Background = nullptr;          // child of Container
    TFrameKOVViewerPanel* ViewerPanel = nullptr;
    TFrameStylePropertyPanel* PropertyPanel = nullptr;
    TViewerQueue* ViewerQueue = nullptr;        // child of Container
    // The strip of source pictures along the bottom (child of Host, hidden at first).
    TFrameListViewEx* PictureList = nullptr;
    TRef<TStyleListViewHelper> PictureListHelper;
    TRef<TSearchHelper> SearchHelper;  // over StylePanel's list
    TRef<TSearchKeyNavigateHelper> SearchKeys;
    // The left column: the categories of every open store and the styles of the active one.
    TFrameKOVStyleCategoryPanel* CategoryPanel = nullptr;
    TFrameKOVStylePanel* StylePanel = nullptr;
    TRef<TKOVStyleStorage> BuiltInStore;
    TRef<TKOVStyleStorage> UserStore;            // writable
    UnicodeString ButtonsFolder, VersionText;
    // The transition time after the slides being replaced; handed to every build.
    int32_t TailTime = 0;
    // The slides selected in the project (the panel offers to keep their order).
    int32_t SelectedSlideCount = 0;

    // Called with true when a preview document is available for the selected style.
    std::function<void(TFrameStyleHelper* sender, bool ready)> OnPreviewState;
    std::function<void()> OnStyleDoubleClick;
    // The question before a delete (text, caption, buttons, icon kind): 0 is the first button.
    std::function<int32_t(const UnicodeString& text, const UnicodeString& caption,
                          const std::vector<UnicodeString>& buttons, int32_t kind)>
        OnConfirm;
    // The picture dialog: the files the user chose (none: cancelled).
    std::function<std::vector<UnicodeString>()> OnChoosePictures;

    TRef<TIniFile> PreviewDocument;  // the last completed preview build
    UnicodeString PendingBuildId;
    uint8_t Pending = 0;
    int64_t LastRefreshTick = 0, LastChangeTick = 0;
    bool NeedsUpdate = false;
    int32_t PreviewBuilds = 0;  // builds started, for the curious
    // Off: built previews are kept but no viewer is made (pages without a GL form).
    bool ShowPreviews = true;

protected:
    // Hands a prepared builder to the worker; the request's identifier.
    virtual UnicodeString RequestPreviewBuild(TWizardBuilder* builder);
    // A builder for style with the pictures, speed, screen and options of the page.
    TWizardBuilder* MakePreviewBuilder(TKovTemplate* style);
    void StyleChanged();
    void ValuesChanged();
    void DeferredUpdate();
    void StartPreviewBuild(TKovTemplate* style);
    void RefuseStyle();
    TIniSection* OptionsFor(TKovTemplate* style);

    // The strip's edits: the pictures its items stand for (entry positions), and a refresh
    // after the mouse event that asked for them.
    std::vector<int32_t> StripPositions(const std::vector<TFrameControl*>& items) const;
    void StripDelete(const std::vector<TFrameControl*>& items);
    void StripMove(int32_t target, const std::vector<TFrameControl*>& items);

    // The filter again with the box's state, after the style list was refilled.
    void ReapplyStyleFilter();
    void FilterStyleEntries();
    // OnConfirm's answer is the first button (delete), or OnConfirm is unbound; "##" in the
    // text becomes name.
    bool ConfirmDelete(const UnicodeString& textKey, const UnicodeString& text,
                       const UnicodeString& captionKey, const UnicodeString& caption,
                       const UnicodeString& name);

    std::vector<TPictureInfo> Pictures;
    int32_t PictureUpdateLock = 0;
    std::unordered_set<UnicodeString> FilterMatches;  // upper-case GUIDs of the last pass
    TStyleFoldCache FoldCache;  // the stores' texts as the filter matches them
    int32_t Filtering = 0;
    TRef<TIniFile> StyleOptions;  // one section per style, named by its GUID
    TKOVStyleStorage* SelectedStore = nullptr;
    UnicodeString SelectedId;
    int32_t ScreenWidth = 0, ScreenHeight = 0;
    bool HasScreenSize = false;
    TThreadWizardBuilder* PreviewBuilder = nullptr;  // one reference of ours
    bool Ready = false;
    bool Destroying = false;
    bool SyncingLists = false;  // the lists follow a selection made here
    bool StyleRefused = false;
    std::vector<TRef<TKOVStyleStorage>> ExtraStores;

private:
    void Build(const UnicodeString& builtInIndex, const UnicodeString& userIndex);
};

}  // namespace kov
