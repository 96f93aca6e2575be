// qxDragDrop - the program's one broker of in-app drag and drop between controls: drag data
// with named entries and an image, per-control drop helpers, and the manager that finds the
// target under the pointer, moves the floating drag image and tells target and source how the
// drag ended.
//
// Drops from other programs are not handled here. A source starts a drag with a press record,
// fills the data it gets back and keeps it no longer than its end callback. Helpers belong to
// their control's tag list; a freed helper is forgotten by the manager, also in the middle of a
// drag. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxDrawFrames.h"
#include "qxFrameDragDropUtils.h"
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TDragDropManager;
class TFrameControl;
class TImage;
class TMemoryStream;
class TStream;
class TStringList;

// The entry format of a list of file paths (see WriteFileList); callers use kinds 1 and 4 and
// look for kind 4 first.
inline constexpr char16_t kDragDropFileList[] = u"DragDrop_FileList";

class TDragDropData : public TRefObject {
public:
    struct TEntry {
        TRef<TMemoryStream> Payload;
        UnicodeString FormatName;
        uint8_t Kind = 0;
    };
    TDragDropData();
    void Dispose() override;

    // A new empty entry; the stream is the data's (borrowed until Clear or the end of the drag).
    TMemoryStream* AddFormat(const UnicodeString& formatName, uint8_t kind);
    // The first entry with exactly that name and kind, or -1.
    int32_t IndexOfFormat(const UnicodeString& formatName, uint8_t kind) const;
    TMemoryStream* GetPayload(int32_t index) const;
    int32_t GetCount() const { return int32_t(Entries.size()); }
    // Stores origin (screen position of the image's top-left corner); a different image
    // replaces the current one (the data takes the caller's reference; nil removes it) and
    // ImageChanged runs.
    void SetImage(TImage* image, TPoint origin);
    void Clear();

    std::vector<TEntry> Entries;
    TFrameControl* Source = nullptr;  // not owned
    TRef<TImage> Image;
    std::function<void(TDragDropData*)> ImageChanged;
    TPoint ImageOrigin;
};

class TDragDropDataEx : public TDragDropData {};

// A drop target: one per control, created on the control and registered with a manager.
class TDragDropHelper : public TEventHandler {
public:
    // manager must be given (assertion). The control keeps the helper in its tags (one
    // reference of its own); the caller's birth reference stays the caller's.
    TDragDropHelper(TDragDropManager* manager, TFrameControl* control);
    void Dispose() override;  // unregisters
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    virtual bool AcceptsData(TDragDropData* data, const TMouseEx& mouse) = 0;
    // state 0 entered, 1 over, 2 left; the answer is the drop effect (the callers' own values).
    virtual int32_t DragOver(TDragDropData* data, const TMouseEx& mouse, uint8_t state) = 0;
    // The last call of a drag over this target.
    virtual void DragEnd(TDragDropData* data, const TMouseEx& mouse, bool cancelled) = 0;

    TFrameControl* Control = nullptr;  // not owned; nil once the control is gone
    TDragDropManager* Manager = nullptr;
};

// The source's callbacks: (target control or nil, data, mouse, effect) and
// (target control or nil, data, mouse, cancelled).
using TDragOverCallback =
    std::function<int32_t(TFrameControl* target, TDragDropData*, const TMouseEx&, int32_t)>;
using TDragEndCallback =
    std::function<bool(TFrameControl* target, TDragDropData*, const TMouseEx&, bool)>;

class TDragDropManager : public TEventHandler {
public:
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Starts a drag (assertion when one runs) and returns its data (the manager's, valid until
    // the end callback returns). The manager follows eventControl's mouse, keys and end.
    TDragDropData* StartDragDrop(TFrameControl* source, TFrameControl* eventControl,
                                 const TMouseEx& mouse, TDragOverCallback over,
                                 TDragEndCallback end);
    TDragDropData* StartDrag(TFrameControl* source, const TMouseEx& mouse,
                             TDragOverCallback over, TDragEndCallback end);
    // Nothing when no drag runs.
    void EndDrag(TFrameControl* eventControl, bool cancelled);
    void DoMouse(TFrameControl* control, const TMouseEx& mouse);
    void DoMove(TFrameControl* control, const TMouseEx& mouse);

    bool RegisterHelper(TDragDropHelper* helper);
    // The helper gets no further calls, also when it is the current target.
    void UnregisterHelper(TDragDropHelper* helper);
    bool IsDragging() const { return Data.Get() != nullptr; }

    std::vector<TDragDropHelper*> Helpers;  // not owned
    TDragDropHelper* Target = nullptr;
    TRef<TDragDropData> Data;
    TDragOverCallback OnOver;
    TDragEndCallback OnEnd;
    TMouseEx StartMouse, CurrentMouse;
    bool HasMouse = false;
    std::vector<TFrameControl*> Roots;  // most recently focused first; not owned
    bool Moved = false;
    TRef<TDragForm> DragForm;
    TFrameControl* EventControl = nullptr;  // not owned; followed for its end

private:
    void ImageChanged(TDragDropData* data);
    void ClearDrag();
    void StopListening();
    int32_t CurrentEffect = 0;
};

// The program-wide manager, made on first use.
TDragDropManager* GetDragDropManager();

TDragDropData* StartDrag(TFrameControl* control, const TMouseEx& mouse, TDragOverCallback over,
                         TDragEndCallback end);
TDragDropData* StartDragFrom(TFrameControl* source, TFrameControl* eventControl,
                             const TMouseEx& mouse, TDragOverCallback over,
                             TDragEndCallback end);
void CancelDragDrop(TFrameControl* control);

// Writes each non-empty path as a little-endian 16-bit count of UTF-16 units and the units,
// then a zero count; paths longer than 65535 units cannot be written and are left out. Returns
// the number of paths written.
int32_t WriteFileList(TStream& stream, TStringList& list);
// Appends the paths read to list; the number read, or -1 for a stream that is too short (paths
// read before stay). Never reads past the stream's end.
int32_t ReadFileList(TStream& stream, TStringList& list);

void InitDragDropModule();
void FinishDragDropModule();

}  // namespace kov
