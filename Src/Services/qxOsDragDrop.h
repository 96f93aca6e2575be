// qxOsDragDrop - a form's target for files and text dragged from other programs.
//
// A drop target tells its owner where a drag is (OnDragOver, which answers whether the drop
// would be taken and may change the chosen effect), hands over the drop (OnDrop) and tells when
// the drag left (OnDragLeave). While a drag is in, HasFormat and GetStrings read its data.
// CreateDragDropTarget makes the target of a form's window; it answers nil until the window
// code of the system installs its own (the SDL target).
//
// TPushedDragDropTarget is the target for window systems that hand a drop over as pushed
// events (a begin, then files or texts, then the end) without a drag before it: at the end it
// runs OnDragOver once, at the drop point, then OnDrop when that answered true.
#pragma once
#include "SysObj.h"
#include "qxEventList.h"
#include <cstdint>
#include <vector>

namespace kov {

// Effects.
constexpr uint8_t kDropEffectNone = 0;
constexpr uint8_t kDropEffectCopy = 1;
constexpr uint8_t kDropEffectMove = 2;
constexpr uint8_t kDropEffectLink = 4;

// Data kinds for HasFormat.
constexpr int32_t kDropFormatFiles = 1;
constexpr int32_t kDropFormatBitmap = 2;
constexpr int32_t kDropFormatText = 3;

// Drag states.
constexpr uint8_t kDragOutside = 0;
constexpr uint8_t kDragEntered = 1;
constexpr uint8_t kDragOver = 2;
constexpr uint8_t kDragDropped = 3;

struct TDropPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

// The state handed to OnDragOver: Shift is the framework's shift state (shift 1, alt 4,
// ctrl 8, left 16, right 32, middle 64); the handler may change Effect.
struct TDragState {
    uint8_t Shift = 0;
    uint8_t Allowed = 0;
    uint8_t Effect = 0;
};

class TDragDropTarget : public TRefObject {
public:
    using TDragOverMethod = TMethod<bool(TRefObject* sender, TDropPoint screen, TDropPoint client,
                                         TDragState& state)>;
    using TDropMethod = TMethod<bool(TRefObject* sender, TDropPoint screen, TDropPoint client,
                                     uint8_t shift, uint8_t allowed, uint8_t& effect)>;

    virtual void SetShowImages(bool show) { FShowImages = show; }
    virtual void SetEffects(uint8_t effects) { FEffects = effects; }
    // Gives up the window; its handle (0 when none).
    virtual intptr_t Revoke() = 0;
    // Whether the drag in progress carries the kind (false outside a drag).
    virtual bool HasFormat(int32_t kind) = 0;
    // Adds the text's lines, else the file names; whether one of them was read.
    virtual bool GetStrings(std::vector<UnicodeString>& list) = 0;

    bool GetShowImages() const { return FShowImages; }
    uint8_t GetEffects() const { return FEffects; }
    uint8_t GetState() const { return FState; }

    TDragOverMethod OnDragOver;
    TDropMethod OnDrop;
    TNotifyMethod OnDragLeave;

protected:
    bool FShowImages = false;
    uint8_t FEffects = kDropEffectCopy;
    uint8_t FState = kDragOutside;
};

// The effect for the allowed effects and the shift state (only shift, alt and ctrl count).
uint8_t ChooseDropEffect(uint8_t allowed, uint8_t shift);
// Text split at every carriage return, line feed or zero: CR LF and LF CR are one break; empty
// lines count; a zero ends the text.
std::vector<UnicodeString> SplitDropTextLines(const UnicodeString& text);

class TPushedDragDropTarget : public TDragDropTarget {
public:
    explicit TPushedDragDropTarget(intptr_t window) : FWindow(window) {}
    intptr_t Revoke() override;
    bool HasFormat(int32_t kind) override;
    bool GetStrings(std::vector<UnicodeString>& list) override;

    // The window system's events.
    void BeginDrop();
    void AddFile(const UnicodeString& file);
    void AddText(const UnicodeString& text);
    // The drop at screen (client: in the window) with the shift state; true when it was taken.
    bool CompleteDrop(TDropPoint screen, TDropPoint client, uint8_t shift);
    intptr_t GetWindow() const { return FWindow; }

private:
    void Forget();
    intptr_t FWindow = 0;
    bool FInDrag = false;
    std::vector<UnicodeString> FFiles;
    std::vector<UnicodeString> FTexts;
};

// Makes the drop target of a form's services object: none on this system (nil), where the
// window layer takes the window system's drops itself.
TDragDropTarget* CreateDragDropTarget(TRefObject* formServices);

}  // namespace kov
