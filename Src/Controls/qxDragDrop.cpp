// qxDragDrop - the in-app drag-and-drop broker.
#include "qxDragDrop.h"
#include "qxFrameDragDropUtils.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Holds obj while a handler runs; nothing for an object already on its way out (its last
// reference is gone and sharing it again would end it twice).
template <class T>
TRef<T> DragDropKeep(T* obj)
{
    return obj->RefCount() > 0 ? TRef<T>::Share(obj) : TRef<T>();
}

// Made by GetDragDropManager and released by FinishDragDropModule. A call to GetDragDropManager
// after that makes a new manager.
TRef<TDragDropManager> GDragDropManager;

bool ContainsControl(const std::vector<TFrameControl*>& list, TFrameControl* c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

// --- data ------------------------------------------------------------------------------------

TDragDropData::TDragDropData()
{
    Entries.reserve(4);
}

// ImageChanged is dropped without being called, so letting the image go here does not reach the
// manager's drag form.
void TDragDropData::Dispose()
{
    Entries.clear();
    Image.Reset();
    ImageChanged = nullptr;
    TRefObject::Dispose();
}

// The returned pointer stays good when more formats are added: growing Entries moves the
// references, not the streams. Adding a name and kind twice makes two entries, and IndexOfFormat
// finds the first.
TMemoryStream* TDragDropData::AddFormat(const UnicodeString& formatName, uint8_t kind)
{
    TEntry e;
    e.Payload = New<TMemoryStream>();
    e.FormatName = formatName;
    e.Kind = kind;
    Entries.push_back(std::move(e));
    return Entries.back().Payload.Get();
}

int32_t TDragDropData::IndexOfFormat(const UnicodeString& formatName, uint8_t kind) const
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Kind == kind && Entries[i].FormatName == formatName)
            return int32_t(i);
    return -1;
}

TMemoryStream* TDragDropData::GetPayload(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return Entries[size_t(index)].Payload.Get();
}

// Takes over the caller's reference on both paths. Passing the image already held stores the new
// origin but does not run ImageChanged, so the drag form stays put until the next pointer move.
void TDragDropData::SetImage(TImage* image, TPoint origin)
{
    ImageOrigin = origin;
    if (image == Image.Get()) {
        Free(image);  // the data holds this one already
        return;
    }
    Image = TRef<TImage>::Adopt(image);
    if (ImageChanged)
        ImageChanged(this);
}

void TDragDropData::Clear()
{
    // Drops the entries alone; image, origin and source stay. Streams handed out by AddFormat must
    // not be used after this unless the caller holds its own reference.
    Entries.clear();
}

// --- helper ----------------------------------------------------------------------------------

TDragDropHelper::TDragDropHelper(TDragDropManager* manager, TFrameControl* control)
{
    KOV_ASSERT_MSG(manager, ">> TDragDropHelper.Create: DragManager=nil <<");
    Control = control;
    if (control) {
        control->AddTag(this);
        // A helper kept alive elsewhere must not outlive its control as a target.
        control->GetEvents()->Add(fcDestroy, this);
    }
    // Must be set before RegisterHelper, which refuses a helper whose Manager is a different one.
    // RegisterHelper also asserts that there is a control.
    Manager = manager;
    manager->RegisterHelper(this);
}

void TDragDropHelper::Dispose()
{
    if (Manager)
        Manager->UnregisterHelper(this);
    Manager = nullptr;
    Control = nullptr;
    TEventHandler::Dispose();
}

void TDragDropHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    // Unregistering comes first, while Manager is still known; it also clears the manager's Target
    // if this helper was it. With both pointers nil, a later Dispose finds nothing left to undo.
    if (code == fcDestroy && sender == Control) {
        if (Manager)
            Manager->UnregisterHelper(this);
        Manager = nullptr;
        Control = nullptr;
    }
}

// --- manager ---------------------------------------------------------------------------------

void TDragDropManager::Dispose()
{
    // Has to run while Roots is still filled: for a root it subscribes again, and the loop over
    // Roots below then removes that subscription.
    StopListening();
    // Helpers are not owned and may live longer than the manager. Without a Manager their Dispose
    // skips UnregisterHelper and so does not call into a dead object.
    for (TDragDropHelper* h : Helpers)
        h->Manager = nullptr;
    Helpers.clear();
    Target = nullptr;
    for (TFrameControl* r : Roots)
        r->GetEvents()->RemoveHandler(this);
    Roots.clear();
    // The callback captures this manager as a plain pointer, and someone else may still share the
    // data, so it is cut before the reference is given up.
    if (Data)
        Data->ImageChanged = nullptr;
    Data.Reset();
    TDragForm* form = DragForm.Detach();
    FreeDragForm(form);
    TEventHandler::Dispose();
}

// Registering the same helper twice is harmless and answers true. The first helper under a root
// control also makes the manager follow that root, for its end and for focus changes.
bool TDragDropManager::RegisterHelper(TDragDropHelper* helper)
{
    if (!helper || helper->Manager != this)
        return false;
    if (std::find(Helpers.begin(), Helpers.end(), helper) != Helpers.end())
        return true;
    KOV_ASSERT_MSG(helper->Control, ">> TDragDropManager.RegisterHelper: AHelper.Control=nil <<");
    Helpers.push_back(helper);
    TFrameControl* root = GetRootControl(helper->Control);
    if (root && !ContainsControl(Roots, root)) {
        Roots.push_back(root);
        root->GetEvents()->Add(fcDestroy, this);
        root->GetEvents()->Add(fcFocusChanged, this);
    }
    return true;
}

// The helper's root stays in Roots; it leaves when the root itself is destroyed or the manager is
// disposed.
void TDragDropManager::UnregisterHelper(TDragDropHelper* helper)
{
    auto it = std::find(Helpers.begin(), Helpers.end(), helper);
    if (it != Helpers.end())
        Helpers.erase(it);
    // A target freed during a drag gets no further calls; the drag goes on without it.
    if (Target == helper)
        Target = nullptr;
}

TDragDropData* TDragDropManager::StartDragDrop(TFrameControl* source, TFrameControl* eventControl,
                                               const TMouseEx& mouse, TDragOverCallback over,
                                               TDragEndCallback end)
{
    // Data doubles as the mark of a running drag, so it must be empty here. ClearDrag empties it
    // after the end callbacks, which means that a new drag cannot be started from inside them.
    KOV_ASSERT_MSG(!Data, ">>> TDragDropManager.StartDragDrop Assigned(fData) <<<");
    Data = New<TDragDropDataEx>();
    Data->ImageChanged = [this](TDragDropData* d) { ImageChanged(d); };
    Data->Source = source;
    if (eventControl) {
        EventControl = eventControl;
        for (int32_t code : {fcDestroy, fcBubbleKey, fcMouseEvent, fcFocusChanged})
            eventControl->GetEvents()->Add(code, this);
    }
    StartMouse = mouse;
    CurrentMouse = mouse;
    HasMouse = true;
    OnOver = std::move(over);
    OnEnd = std::move(end);
    // Until the first DoMove sets this, a release counts as a cancelled drag and not as a drop.
    Moved = false;
    Target = nullptr;
    CurrentEffect = 0;
    return Data.Get();
}

TDragDropData* TDragDropManager::StartDrag(TFrameControl* source, const TMouseEx& mouse,
                                           TDragOverCallback over, TDragEndCallback end)
{
    return StartDragDrop(source, source, mouse, std::move(over), std::move(end));
}

void TDragDropManager::StopListening()
{
    if (!EventControl)
        return;
    TFrameControl* c = EventControl;
    // Cleared before the subscriptions go, so a nested call returns at once.
    EventControl = nullptr;
    // Remove is repeated until it finds nothing, because a code can be subscribed twice: a root
    // that is also the event control gets fcDestroy from RegisterHelper and again from
    // StartDragDrop.
    for (int32_t code : {fcDestroy, fcBubbleKey, fcMouseEvent, fcFocusChanged})
        while (c->GetEvents()->Remove(code, this)) {
        }
    // A root control is also followed for its end and focus: subscribe those again.
    if (ContainsControl(Roots, c)) {
        c->GetEvents()->Add(fcDestroy, this);
        c->GetEvents()->Add(fcFocusChanged, this);
    }
}

// Tells the target first, then the source, and clears the drag last. Data is still set during both
// calls, so IsDragging answers true in them. The local references keep data, manager and target
// alive whatever the handlers release.
void TDragDropManager::EndDrag(TFrameControl*, bool cancelled)
{
    if (!Data)
        return;
    // The followed control is let go whoever ends the drag, so no stale subscription stays.
    StopListening();
    TRef<TDragDropData> data = Data;
    auto keep = DragDropKeep(this);
    TFrameControl* targetControl = nullptr;
    if (TDragDropHelper* t = Target) {
        // Read before DragEnd, because the helper may lose its Control during that call and the
        // source is still to be told which control was the target.
        targetControl = t->Control;
        TRef<TDragDropHelper> keepTarget = TRef<TDragDropHelper>::Share(t);
        t->DragEnd(data.Get(), CurrentMouse, cancelled);
    }
    if (OnEnd) {
        // Runs a copy, so the function being executed survives if OnEnd is changed meanwhile.
        TDragEndCallback end = OnEnd;
        end(targetControl, data.Get(), CurrentMouse, cancelled);
    }
    ClearDrag();
}

// The order matters: SetImage(nullptr) runs while ImageChanged is still installed, and that
// callback is what frees the drag form. Removing the callback first would leave the form on
// screen.
void TDragDropManager::ClearDrag()
{
    if (Data)
        Data->SetImage(nullptr, {0, 0});
    if (Data)
        Data->ImageChanged = nullptr;
    Data.Reset();
    Target = nullptr;
    OnEnd = nullptr;
    OnOver = nullptr;
}

// A further press or a double click during the drag cancels it. A release drops if the pointer has
// moved since the start, else it cancels.
void TDragDropManager::DoMouse(TFrameControl* control, const TMouseEx& mouse)
{
    if (!Data)
        return;
    switch (mouse.Kind) {
    case fkMove:
        DoMove(control, mouse);
        break;
    case fkDown:
    case 3:  // a double click
        EndDrag(control, true);
        break;
    case fkUp:
        EndDrag(control, !Moved);
        break;
    default:
        break;
    }
    KOV_ASSERT_MSG(HasMouse, ">>> TDragDropManager.DoMouse not Assigned(fMouse) <<<");
    // Stored after the switch, so EndDrag above still hands out the record of the last move, or
    // the starting one if there was none.
    CurrentMouse = mouse;
}

// Finds the helper under the pointer, sends leave, enter or over to the helpers concerned, moves
// the drag image and reports to the source. Helpers are asked in the order they registered, and
// the first one that is hit and accepts the data wins.
void TDragDropManager::DoMove(TFrameControl*, const TMouseEx& mouse)
{
    if (!Data)
        return;
    TRef<TDragDropData> data = Data;
    TDragDropHelper* found = nullptr;
    if (!Roots.empty()) {
        // Copies: a helper may unregister itself while asked.
        const std::vector<TDragDropHelper*> helpers = Helpers;
        for (TDragDropHelper* h : helpers) {
            // The copied pointer may belong to a helper that has gone since, so it is looked up in
            // the live list before it is used.
            if (std::find(Helpers.begin(), Helpers.end(), h) == Helpers.end() || !h->Control)
                continue;
            const TPoint p = h->Control->ScreenToClient(mouse.ScreenPos.X, mouse.ScreenPos.Y);
            if (h->Control->HitTest(p.X, p.Y) > 0 && h->AcceptsData(data.Get(), mouse)) {
                found = h;
                break;
            }
        }
    }
    int32_t effect = 0;
    if (found == Target) {
        if (Target)
            effect = Target->DragOver(data.Get(), mouse, 1);
    } else {
        // The old target hears that it is left before the new one hears that it is entered. Its
        // reference is held because it may be freed inside the call.
        if (TDragDropHelper* old = Target) {
            TRef<TDragDropHelper> keepOld = TRef<TDragDropHelper>::Share(old);
            old->DragOver(data.Get(), mouse, 2);
        }
        // Set before the enter call, so that UnregisterHelper can clear it if the helper goes away
        // during that call.
        Target = found;
        if (found)
            effect = found->DragOver(data.Get(), mouse, 0);
    }
    if (Target != found)  // unregistered while asked
        effect = 0;
    CurrentEffect = effect;
    if (DragForm && data->Image) {
        // Keeps the image at the same offset from the pointer as at the press. With origin X 80,
        // press at 100 and pointer at 130, cx is 110; for a width of 40 the form goes to (220 +
        // 40) / 2 = 130, the image's centre.
        const int32_t cx = mouse.ScreenPos.X + data->ImageOrigin.X - StartMouse.ScreenPos.X;
        const int32_t cy = mouse.ScreenPos.Y + data->ImageOrigin.Y - StartMouse.ScreenPos.Y;
        DragForm->MoveTo((2 * cx + data->Image->Params.Width) / 2,
                         (2 * cy + data->Image->Params.Height) / 2);
    }
    Moved = true;
    if (OnOver) {
        // Copied for the same reason as in EndDrag: the handler may end the drag, which empties
        // OnOver. Its answer is not used.
        TDragOverCallback over = OnOver;
        over(Target ? Target->Control : nullptr, data.Get(), mouse, Target ? effect : 0);
    }
    CurrentMouse = mouse;
}

void TDragDropManager::ImageChanged(TDragDropData* data)
{
    if (data->Image) {
        TImage* image = data->Image.Get();
        TRefObject::AddRef(image);  // the form's own reference
        if (!DragForm)
            DragForm = TRef<TDragForm>::Adopt(new TDragForm(image));
        else
            DragForm->SetImage(image);
        // Places the centre from the origin alone, without the pointer's travel; DoMove adds that
        // on the next move.
        DragForm->MoveTo((2 * data->ImageOrigin.X + image->Params.Width) / 2,
                         (2 * data->ImageOrigin.Y + image->Params.Height) / 2);
        DragForm->Show();
    } else if (DragForm) {
        // Detached first, so DragForm is already empty while the form is being freed.
        TDragForm* form = DragForm.Detach();
        FreeDragForm(form);
    }
}

void TDragDropManager::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto* c = dynamic_cast<TFrameControl*>(sender);
    if (!c)
        return;
    // A handler run from here may release the last outside reference to the manager.
    auto keep = DragDropKeep(this);
    switch (code) {
    case fcDestroy: {
        auto it = std::find(Roots.begin(), Roots.end(), c);
        if (it != Roots.end()) {
            Roots.erase(it);
            // A root that is also the event control must go on to the block below, or the drag
            // would keep a dead control. Since it has left Roots by then, StopListening does not
            // subscribe to it again.
            if (c != EventControl)
                return;
        }
        if (c == EventControl) {
            StopListening();
            EndDrag(nullptr, true);
        }
        return;
    }
    case fcFocusChanged: {
        auto it = std::find(Roots.begin(), Roots.end(), c);
        if (it == Roots.end()) {
            Roots.insert(Roots.begin(), c);
            // For the event control fcDestroy is already subscribed, and StopListening renews it
            // after the drag, as the control is a root now.
            if (c != EventControl)
                c->GetEvents()->Add(fcDestroy, this);
        } else {
            // Brings the focused root to the front and keeps the others in order: A, B, C with C
            // focused becomes C, A, B.
            std::rotate(Roots.begin(), it, it + 1);
        }
        return;
    }
    case fcBubbleKey: {
        auto* key = static_cast<TKeyboardData*>(param);
        // The key is marked handled when it really cancels a drag; without one, Escape passes on.
        if (key && Data && key->Kind == kdKeyDown && key->Key == vkEscape) {
            EndDrag(c, true);
            key->Handled = true;
        }
        return;
    }
    case fcMouseEvent:
        if (param && c == EventControl)
            DoMouse(c, *static_cast<TMouseEx*>(param));
        return;
    default:
        return;
    }
}

// --- program-wide manager --------------------------------------------------------------------

TDragDropManager* GetDragDropManager()
{
    if (!GDragDropManager)
        GDragDropManager = New<TDragDropManager>();
    return GDragDropManager.Get();
}

TDragDropData* StartDrag(TFrameControl* control, const TMouseEx& mouse, TDragOverCallback over,
                         TDragEndCallback end)
{
    return GetDragDropManager()->StartDragDrop(control, control, mouse, std::move(over),
                                               std::move(end));
}

TDragDropData* StartDragFrom(TFrameControl* source, TFrameControl* eventControl,
                             const TMouseEx& mouse, TDragOverCallback over, TDragEndCallback end)
{
    return GetDragDropManager()->StartDragDrop(source, eventControl, mouse, std::move(over),
                                               std::move(end));
}

void CancelDragDrop(TFrameControl* control)
{
    GetDragDropManager()->EndDrag(control, true);
}

// --- file lists ------------------------------------------------------------------------------

int32_t WriteFileList(TStream& stream, TStringList& list)
{
    int32_t written = 0;
    std::vector<uint8_t> bytes;
    auto put16 = [&bytes](uint16_t v) {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t(v >> 8));
    };
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        // An empty path has to be skipped, since its zero count would read as the end of the list.
        const UnicodeString s = list.GetString(i);
        // A count has 16 bits: a longer path would be cut and misread, so it is left out.
        if (s.empty() || s.size() > 0xFFFF)
            continue;
        // "AB" becomes 02 00 41 00 42 00, and a list holding just that path ends with 00 00.
        put16(uint16_t(s.size()));
        for (char16_t u : s)
            put16(uint16_t(u));
        ++written;
    }
    put16(0);
    stream.Write(std::span<const uint8_t>(bytes), int32_t(bytes.size()));
    return written;
}

int32_t ReadFileList(TStream& stream, TStringList& list)
{
    auto read16 = [&stream](uint16_t& v) {
        uint8_t b[2];
        if (stream.GetRemaining() < 2 || stream.Read(std::span<uint8_t>(b, 2), 2) != 2)
            return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    };
    int32_t count = 0;
    for (;;) {
        uint16_t n = 0;
        // Running out of data where a count is due is a failure, even after complete paths: a
        // valid list ends with the zero count.
        if (!read16(n))
            return -1;
        if (n == 0)
            return count;
        // Checked before the buffer is made, so a false count in a short stream fails without an
        // allocation.
        if (stream.GetRemaining() < 2 * int64_t(n))
            return -1;
        std::vector<uint8_t> raw(size_t(n) * 2);
        if (stream.Read(std::span<uint8_t>(raw), int32_t(raw.size())) != int32_t(raw.size()))
            return -1;
        UnicodeString s(n, u'\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
        list.Add(s);
        ++count;
    }
}

void InitDragDropModule() {}

void FinishDragDropModule()
{
    // Ends a running drag as cancelled first, so target and source get their end calls while the
    // manager still exists.
    if (GDragDropManager && GDragDropManager->IsDragging())
        GDragDropManager->EndDrag(nullptr, true);
    GDragDropManager.Reset();
}

}  // namespace kov
