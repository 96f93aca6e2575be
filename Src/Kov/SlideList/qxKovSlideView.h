// qxKovSlideView - the thumbnail list of the slide panel: one item per slide of the open
// project, matched to its slide by the slide's "$slideid" so that items and their pictures
// survive reorders (which then animate), with thumbnails from a small pool of asynchronous
// renderers served one request at a time each, in list order.
//
// Not the slide panel (which hosts it and answers its requests) and not a renderer. Main thread
// only; results arrive on the main thread. The view owns its items and its renderers; the
// project is borrowed and must outlive the view or be replaced through SetProject.
#pragma once
#include "qxCommFrameControls.h"
#include "qxListView2.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kov {

class TBitmap;
class TDirectBitmap;
class TFrameCaption;
class TSlideTimeEdit;
class TImage;
class TKovProject;
class TKovSlideView;

// One thumbnail worker as the view sees it: at most one request in flight, a result (or none)
// through OnResult on the main thread. The asynchronous slide renderer is the real one; tests
// give fakes.
class TSlideThumbnailer : public TRefObject {
public:
    using TResultFunc = std::function<void(TSlideThumbnailer* sender, const std::string& key,
                                           TRef<TImage>& image)>;
    virtual bool Request(const std::string& key, int32_t slideIndex, int32_t width,
                         int32_t height, bool pictureMode) = 0;
    virtual bool IsBusy() = 0;
    // Asks the worker to wind down (all renderers are told first, then each is stopped).
    virtual void Terminate() {}
    virtual void Stop() {}
    virtual void SetProject(TKovProject* project) {}
    TResultFunc OnResult;
};

// The drop effect the view answers for its own slides: the target took them as a move. A
// target answering it for slides of another view makes that view delete them at the end.
inline constexpr int32_t kSlideDropMove = 2;
// The drop effect for files: they are referenced where they are.
inline constexpr int32_t kSlideDropLink = 1;

// What the slide views ask of their owner (the main window binds them); an unassigned entry
// does nothing, InsertFiles then answers false.
struct TSlideViewRequests {
    // New slides from files, at the gap before index (the slide count: the end).
    std::function<bool(int32_t index, const std::vector<UnicodeString>& files)> InsertFiles;
    std::function<void(TRefObject* sender, int32_t button)> DoubleClick;
    // x, y on the screen.
    std::function<void(TRefObject* sender, int32_t x, int32_t y)> ContextMenu;
    // The slide item's transition button: the current slide's transition.
    std::function<void(TRefObject* sender)> EditSlideEffect;
    // The preview's playback, which the timeline holds while zooming or scrubbing.
    std::function<bool()> IsPlaying;
    std::function<void()> PlayPause;
};

// The drag image of a slide drag: layers (the other dragged thumbnails, then the pressed one on
// top) stacked 5 pixels apart, each scaled to the size of the last; with count above 1, badge
// (nil: none) in the middle; every alpha at 5/8. Nil without layers or with an empty top.
TRef<TDirectBitmap> ComposeSlideDragImage(const std::vector<TBitmap*>& layers,
                                          TBitmap* badge);

using TThumbnailerFactory = std::function<TRef<TSlideThumbnailer>(TKovProject* project)>;
// The asynchronous slide renderer behind the thumbnailer interface.
TRef<TSlideThumbnailer> CreateAsyncThumbnailer(TKovProject* project);

class TKovSlideItem : public TFramePanel {
public:
    TKovSlideItem(TDrawFrame* frame, TKovSlideView* view);
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    // The transition button's click, the time edits' loss of focus and their steps.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Shows the slide's transition time (0 when it follows the project's default) and its
    // duration, unless the user is typing in that edit.
    void ShowTimes(int32_t effectMs, int32_t slideMs);

    // Shows image (nil clears); owned: the item takes the caller's reference.
    void SetPicture(TImage* image, bool owned);
    TImage* GetPicture() const;
    // Whether the shown picture is not the one wanted (name, size within the picture area,
    // aspect); in picture mode a slide without a main file needs none (and shows none).
    bool NeedsRender(bool pictureMode, TSize aspect);
    TSize PictureArea() const;
    void SetCaptionText(const UnicodeString& text);
    UnicodeString CaptionText() const { return FCaptionText; }

    TKovSlideView* View = nullptr;
    TFrameImage* Picture = nullptr;   // owned by the item's tree
    TFramePanel* Caption = nullptr;
    TFrameCaption* CaptionLabel = nullptr;  // the number and name, inside Caption
    TFramePanel* EffectButton = nullptr;  // "AB": the slide's transition
    // The transition and slide durations; a field being edited mirrors its text into the same
    // field of every other selected tile, and the edit applies to all of them.
    TSlideTimeEdit* EffectTimeEdit = nullptr;
    TSlideTimeEdit* SlideTimeEdit = nullptr;
    // The picture's margins: the transition row above it, caption and slide time below.
    int32_t MarginLeft = 12, MarginTop = 12, MarginRight = 12, MarginBottom = 22;
    int32_t EditHeight = 0;
    bool Dirty = false;
    bool Matched = false;
    bool InUse = false;
    std::string PendingKey;
    std::string WantedKey;
    std::string RenderedKey;  // the key and picture size of the last picture received
    TSize RenderedArea{0, 0};
    int32_t SlideIndex = -1;
    UnicodeString MainFile;
    UnicodeString SlideId;

private:
    void PlacePicture();
    UnicodeString FCaptionText;
};

class TKovSlideView : public TVirtualListView {
public:
    // factory empty: the asynchronous slide renderer. The pool has min(2, processors)
    // thumbnailers.
    TKovSlideView(TDrawFrame* frame, TKovProject* project, TThumbnailerFactory factory = {});
    void Dispose() override;
    void Resize() override;
    // The focused item and a released mouse button carry the list's focus and selection into
    // the project (the current slide, the slides' selected flags).
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // A press anywhere in the view but in a tile's time field takes the keys back from such a
    // field (its time counts then, as when it is left).
    void MouseEvent(TMouseEx& mouse) override;
    // Space plays or pauses the preview, Enter opens the current slide as a double click does
    // (unless a tile's time field has the keys).
    void BubbleKey(TKeyboardData& key) override;

    // Replaces the project (nil: none) and refreshes every item.
    void SetProject(TKovProject* project);
    TKovProject* GetProject() const { return FProject; }
    // Brings the items in step with the project's slides (see the module comment). Inside a
    // BeginChanges bracket the refresh is deferred to the outermost EndChanges.
    void RefreshItems(int32_t first, int32_t last);
    void BeginChanges();
    void EndChanges();
    // force: every item renders again. Then every idle thumbnailer gets the next item.
    void RequestThumbnails(bool force);
    void SetPictureMode(bool flag);
    void SetAnimations(bool flag);
    // In single-row mode, items as high as the client area, as wide as the aspect makes them.
    void FitItemsToHeight();
    TImage* GetThumbnail(int32_t index) const;
    TKovSlideItem* SlideItem(int32_t index) const;
    int32_t ItemCount() const { return int32_t(FSlideItems.size()); }
    // Copies every item's selection into its slide.
    void StoreSelection();
    // A tile's transition button: its tile becomes the current slide (and the only selected
    // one unless it was selected already), then Requests edits the selection's transition.
    void EditEffectOf(int32_t index);

    // Moves the selected slides to the gap before item index (the slide count: the end), commits
    // one undo state and refreshes; nothing when they already lie there.
    void MoveSelectedTo(int32_t index);

    // The identity of the slides a drag carries ("DragDrop_FileList", key 4).
    int32_t MakeDragData(TDragDropData* data) override;
    // The stacked thumbnails of the dragged slides with their count, floating beside the
    // pointer (only for a view inside a window).
    void MakeDragImage(TDragDropData* data, const TMouseEx& mouse) override;
    // A drag that another control took as a move takes the slides out of this project.
    void DragEnded(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                   bool cancelled) override;
    // Files dropped at the gap before index (-1: the end) go to Requests; false when nobody
    // took them.
    bool DropFiles(int32_t index, const std::vector<UnicodeString>& files);
    // The dashed line at the gap before item index (-1: none); none either where a drop of the
    // view's own slides would change nothing.
    void ShowCaret(int32_t index, bool ownSlides);
    // Deletes the selected slides (they were moved away), one undo state; then refreshes.
    void DeleteMovedSlides();
    // A time typed into item's edit: the transition time (effect) or the duration of the
    // item's slide, or of every selected slide when the item's is among them; one undo state.
    void ApplyTimeEdit(TKovSlideItem* item, bool effect, int32_t ms);

    bool PictureMode = false;
    bool Animations = true;
    TSize Aspect{4, 3};
    std::string RenderKey;
    // Asked before every request; false keeps the items' pictures and requests nothing.
    std::function<bool()> CanRenderThumbnails;
    // Called with the item index whenever an item's picture changed.
    std::function<void(int32_t index)> OnThumbnailChanged;
    // The animation time of the last structural refresh (ms; 0 when none).
    int32_t LastRefreshDuration = 0;
    std::vector<TRef<TSlideThumbnailer>> Renderers;
    // The gap a drag of slides over the view points at (-1: none).
    int32_t DropIndex = -1;
    int32_t CaretIndex = -1;  // where the drop caret shows, -1: hidden
    int32_t MovesDone = 0;
    // While positive the view changes the project itself: its owner does not refresh the view
    // from the project's events.
    int32_t OwnChangeDepth = 0;
    TSlideViewRequests* Requests = nullptr;  // borrowed; may be nil
    int32_t LastDragEffect = 0;              // the target's last answer during a drag

protected:
    int32_t DragOverHook(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                         int32_t effect) override;

private:
    void OnRendered(TSlideThumbnailer* renderer, const std::string& key, TRef<TImage>& image);
    void ReadProjectLook();
    TKovProject* FProject = nullptr;
    TThumbnailerFactory FFactory;
    std::vector<TKovSlideItem*> FSlideItems;  // by slide index; the list's tree owns them
    std::map<UnicodeString, TKovSlideItem*> FIdMap;
    int32_t FChangeNesting = 0;
    int32_t FProjectVersion = -1;
    TKovProject* FProjectSeen = nullptr;
    bool FDisposed = false;
    int32_t FRefreshing = 0;
    int32_t FFittedMargins = -1;      // the items' margins the row height was fitted to
    TFrameControl* FCaret = nullptr;  // a child while a drag shows the gap
    void PushFocusAndSelection();
    // Clears the focus of a tile's time field unless pressed lies inside that field.
    void ReleaseTimeEditFocus(TFrameControl* pressed);
    bool TimeEditFocused() const;
    // A double click on a tile and a right-button release anywhere in the view go to Requests:
    // the double click after the mouse event, the context menu at once (screen place).
    void AskDoubleClick();
    void AskContextMenu(const TMouseEx& mouse);
};

// The view made on a child frame of parent (parent owns it).
TKovSlideView* CreateKovSlideView(TFrameControl* parent, TKovProject* project,
                                  TThumbnailerFactory factory = {});

}  // namespace kov
