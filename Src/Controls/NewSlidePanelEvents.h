// NewSlidePanelEvents - the one record through which the slide panel's views ask their owner
// (the main window) for services, the caller each view talks to it through, and the media
// kinds of file names.
//
// The views never know the main window: a context menu, a double click, dropped files, the
// preview's state all go through TSlidePanelEvents, whose entries the owner assigns (any
// subset). A TSlideEventsCaller supplies the view as sender, the default answer of an
// unassigned entry, and delivery after the current message through the application's posted
// events. Main thread only.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TImage;
class TMenuDesc;

// Media kinds of file names.
enum : uint32_t {
    mkAudio = 1,
    mkVideo = 2,
    mkImage = 4,
    mkOtherFile = 0x40000000,
    mkFolder = 0x80000000,
};

// 0x80000000 for an existing folder, else 1, 2 or 4 by the extension (audio, video, image
// lists, in that order), else 0x40000000.
uint32_t GetMediaKind(const UnicodeString& fileName);
// Counts the names whose kind shares a bit with mask and appends them to target when given.
int32_t FilterFilesByKind(std::vector<UnicodeString>* target,
                          const std::vector<UnicodeString>& source, uint32_t mask);
// The or of the kinds of all names; stops once every file kind (0x40000007) was seen.
uint32_t MediaKindsOf(const std::vector<UnicodeString>& list);
// How many names MediaKindsOf looked at in its last call (tests).
int32_t MediaKindsScanned();

class TSlidePanelEvents : public TRefObject {
public:
    using TOnCloseMethod = std::function<void()>;
    std::function<int32_t()> OnGetTimelineHeight;
    std::function<void(int32_t height)> OnSetTimelineHeight;
    std::function<int32_t()> OnGetToolbarExtraHeight;
    std::function<bool(TRefObject* sender)> OnIsPreviewPlaying;
    std::function<void(TRefObject* sender)> OnTogglePreview;
    std::function<TImage*(TRefObject* sender, const UnicodeString& file)> OnGetCachedThumbnail;
    std::function<bool(TRefObject* sender)> OnCanRenderThumbnails;
    std::function<void(TRefObject* sender, int32_t steps)> OnZoom;
    std::function<void(TRefObject* sender)> OnEditSlideEffect;
    std::function<void(TRefObject* sender, int32_t button)> OnSlideDoubleClick;
    std::function<void(TRefObject* sender, const UnicodeString& clip, int32_t a, int32_t b)>
        OnOpenSoundClip;
    std::function<void(TRefObject* sender, const TRect& screenRect, TOnCloseMethod onClose)>
        OnShowPopupMenu;
    std::function<void(TRefObject* sender, int32_t x, int32_t y)> OnContextMenu;
    std::function<void(TRefObject* sender, int32_t x, int32_t y, TRefObject* clip, int32_t a,
                       int32_t b)>
        OnSoundContextMenu;
    std::function<bool(int32_t position, int32_t index, const std::vector<UnicodeString>& files)>
        OnInsertFiles;

    void Dispose() override;
};

// The posted message of delayed requests.
class TClickData : public TRefObject {
public:
    uint8_t Kind = 0;  // 0 slide double click, 1 edit slide effect, 2 open sound clip
    int32_t Value = 0;
    UnicodeString Text;
    int32_t A = 0, B = 0;
};

class TSlideEventsCaller : public TRefObject {
public:
    // events must not be nil (assertion); both are borrowed and must outlive the caller.
    TSlideEventsCaller(TRefObject* sender, TSlidePanelEvents* events);
    void Dispose() override;

    // These three accept a nil caller (then 0 / nothing).
    static int32_t GetTimelineHeight(TSlideEventsCaller* c);
    static void SetTimelineHeight(TSlideEventsCaller* c, int32_t height);
    static int32_t GetToolbarExtraHeight(TSlideEventsCaller* c);
    bool IsPreviewPlaying();
    void TogglePreview();
    TImage* GetCachedThumbnail(const UnicodeString& file);
    bool CanRenderThumbnails();
    void Zoom(int32_t steps);
    // False when the entry is unassigned.
    bool ShowPopupMenu(const TRect& screenRect, TSlidePanelEvents::TOnCloseMethod onClose);
    void ContextMenu(int32_t x, int32_t y);
    void SoundContextMenu(int32_t x, int32_t y, TRefObject* clip, int32_t a, int32_t b);
    bool InsertFiles(int32_t position, int32_t index, const std::vector<UnicodeString>& files);
    // At once, or (async) posted as a TClickData; nothing at all when unassigned.
    void EditSlideEffect(bool async);
    void SlideDoubleClick(int32_t button, bool async);
    void OpenSoundClip(const UnicodeString& clip, int32_t a, int32_t b, bool async);
    // Posts obj (owned by the queue from now on; nil allowed) to Dispatch.
    void Post(TRefObject* obj);
    // The registered handler of PostId.
    void Dispatch(TRefObject* sender, int32_t id, TRefObject* obj);

    TRefObject* Sender = nullptr;
    TSlidePanelEvents* Events = nullptr;
    int32_t PostId = 0;
};

}  // namespace kov
