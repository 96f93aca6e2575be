// StylePageStrip - the strip of source pictures along the bottom of the Styles page: a row of
// thumbnails, each with a small delete cross, followed by an add button.
//
// The strip does not own the picture list. It shows the file names it is given (SetFiles),
// keeping the items it already has for names still shown, so a reorder or a delete loads no
// thumbnail again, and reports deletes (the cross, Delete or Backspace, dragging pictures out of
// the strip), moves (dragging inside it) and add requests to its owner, who changes its own list
// and gives the strip the new names. Thumbnails are made on the image pool's workers and reach
// the items on the main thread. Main thread only; the parent owns the view, the view its
// entries and their items, the owner the helper.
#pragma once
#include "SlideCtrls2.h"
#include "qxEvents.h"
#include "qxListView3.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kov {

class TDragDropData;
class TFrameBorder;
class TFrameImage;
class TImage;
class TImageTaskPoolEx;
class TThreadImageData;

// The data of a strip item: the file it shows and a comma list of values.
class TSlideItemData : public TRefObject {};
class TSlideItemData_Ini : public TSlideItemData {
public:
    UnicodeString FileName;
    UnicodeString Values;
};

using TStripItems = std::vector<TFrameControl*>;

// The strip's list view: every entry but the add button (the last) holds a picture item.
class TFrameListViewEx : public TFrameListView {
public:
    using TFrameListView::TFrameListView;
    void BubbleKey(TKeyboardData& key) override;
    void DragStarted(TDragDropData* data, const TMouseEx& mouse) override;
    bool DragEndHook(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                     bool cancelled) override;
    // A stack of up to five of the selected thumbnails as the drag image.
    virtual void MakeDragImage(TDragDropData* data, const TMouseEx& mouse);

    // Whether entry index holds a picture item (not the add button).
    bool IsPictureEntry(int32_t index) const;
    // The selected picture items, in order.
    TStripItems SelectedPictures() const;
    // OnDelete with the selected pictures, when there is one.
    void DeleteSelected();
    // OnMove with the entry a drop at screen point p lands before and the selected pictures;
    // nothing when p lies beyond the last entry.
    void MoveSelectedTo(TPoint p);
    // The entry a drop at screen point p lands before: the entry under it, one more on its
    // right half; -1 when there is no entry there.
    int32_t DropIndexAt(TPoint p);

    bool Dragging = false;
    std::function<void(const TStripItems& items)> OnDelete;
    std::function<void(int32_t target, const TStripItems& items)> OnMove;
};

// A picture item: a thumbnail tile with a delete cross at its top right.
class TFrameSlideItemEx : public TFrameSlideItem {
public:
    // data: the item takes the caller's reference.
    TFrameSlideItemEx(TDrawFrame* frame, TFrameControl* owner, TSlideItemData_Ini* data);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    virtual void SetFileName(const UnicodeString& name);
    virtual UnicodeString GetFileName() const;

    TRef<TImage> IconImages[3];  // normal, hover, pressed
    bool PressedOnIcon = false;
    TFrameImage* DeleteIcon = nullptr;  // a child, "FrameImage_DelIcon"
    TRef<TSlideItemData_Ini> Data;
    std::function<void(TFrameSlideItemEx* sender)> OnDelete;

private:
    void ShowIcon(int32_t state);
};

// The add button closing the strip: a plus in a rounded frame, in three states.
class TFrameSlideItemAdd : public TFrameControl {
public:
    explicit TFrameSlideItemAdd(TDrawFrame* frame);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Resize() override;
    // The picture of the current state at the current size (made on demand).
    TImage* GetScaled();
    void SetState(int32_t state);

    TRef<TImage> Scaled;
    int32_t State = 0;  // 0 normal, 1 hover, 2 pressed
    std::function<void(TFrameSlideItemAdd* sender)> OnClick;
};

// The delete cross (state 0 normal, 1 hover, 2 pressed) of side pixels, and the add button's
// picture of state for a box of width x height pixels at scale.
TRef<TImage> MakeStripDeleteIcon(int32_t side, int32_t state);
TRef<TImage> MakeStripAddPicture(int32_t width, int32_t height, double scale, int32_t state);

// The stacked drag image of thumbnails (the last on top, each 5 pixels further), alpha at
// 160/256; nil without a top thumbnail of positive size.
TRef<TImage> ComposeStripDragImage(const std::vector<TImage*>& layers);

class TStyleListViewHelper : public TEventHandler {
public:
    // Drives view (one of its tags from now on; the view's owner frees the helper).
    explicit TStyleListViewHelper(TFrameListViewEx* view);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // The view shows exactly these files in this order, then the add button; items of names
    // still shown are kept (a name given k times keeps at most k).
    void SetFiles(const std::vector<UnicodeString>& names);
    // Every picture item in view asks for its thumbnail.
    void RefreshThumbnails();
    // The file names shown, in order.
    std::vector<UnicodeString> GetFiles() const;
    TFrameSlideItemEx* PictureItem(int32_t index) const;

    TFrameListViewEx* View = nullptr;
    std::unordered_map<UnicodeString, std::vector<TListViewItem*>> ItemsByName;
    TRef<TImageTaskPoolEx> Thumbnails;
    TFrameBorder* Border = nullptr;  // a child of the view
    std::function<void(const TStripItems& items)> OnDelete;
    std::function<void()> OnAdd;
    std::function<void(int32_t target, const TStripItems& items)> OnMove;
    bool ShowAddButton = true;
    int32_t ThumbnailsDelivered = 0;  // results handed to items

private:
    void NewPictureEntry(int32_t index, const UnicodeString& name);
    void ThumbnailResult(int32_t postId, TThreadImageData*& request);
};

}  // namespace kov
