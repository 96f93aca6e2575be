// qxClipbrd - the program's clipboard object: change tracking and the change event.
//
// TClipbrd is the base of the one program-wide clipboard object. It finds out that the
// clipboard changed by the clipboard's sequence number, tells its subscribers with event
// kClipboardChanged, and turns a clipboard that another program holds into a retried change
// event. The data transfer itself (text, images, private formats) is the back end's: a subclass
// made by the window layer, or the in-process TProcessClipbrd below. Not a data store of its
// own.
//
// Main thread only: the object and its check timer live on the main thread's loop. The object
// handed to SetClipbrd belongs to this module from then on and is freed at the module's end.
#pragma once
#include "SysObj.h"
#include "qxEvents.h"
#include "qxTimer2.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TBitmap;

// The event code of a clipboard change (param nil).
constexpr int32_t kClipboardChanged = 1;

// The kinds of GetCustomData and SetCustomData: raw rich text and HTML clipboard data.
constexpr int32_t kClipRichText = 0;
constexpr int32_t kClipHtml = 1;

class TClipbrd : public TEvents {
public:
    TClipbrd();
    // Stops the check timer, then removes the subscriptions.
    void Dispose() override;

    // The data operations of the back end.
    // The clipboard's Unicode text; empty when there is none or it cannot be had.
    virtual UnicodeString GetText() = 0;
    // Replaces the clipboard's content with text.
    virtual void SetText(const UnicodeString& text) = 0;
    // Replaces the clipboard's content with the bitmap (borrowed for the call); false when the
    // back end cannot take it.
    virtual bool SetImage(TBitmap* image) = 0;
    // A number that changes whenever the clipboard's content changes.
    virtual int32_t GetSequenceNumber() = 0;
    // Whether the clipboard holds the format; the meaning of flag is the back end's. A back end
    // that finds the clipboard held by another program sets ClipboardBusy.
    virtual bool QueryFormat(const UnicodeString& formatName, int32_t flag) = 0;
    // The clipboard's image as a new bitmap the caller owns; nil when there is none.
    virtual TBitmap* GetImage() = 0;
    // One of the back end's private formats; false (data untouched) when there is none. None
    // here.
    virtual bool GetCustomData(int32_t kind, std::vector<uint8_t>& data);
    // Replaces the clipboard's content with data of a private format (copied); false when the
    // back end keeps no such format. None here.
    virtual bool SetCustomData(int32_t kind, std::span<const uint8_t> data);
    // Whether the clipboard's text starts with text (a longer clipboard text still matches),
    // compared exactly or ignoring case (Unicode case folding); false when the clipboard
    // holds no text.
    virtual bool HasTextPrefix(const UnicodeString& text, bool ignoreCase);

    // Hands text to the back end, then compares the sequence number at the next tick (one
    // comparison however many texts were set before it).
    void SetData(const UnicodeString& text);
    // Compares the sequence number with the one last seen; on a change fires
    // kClipboardChanged at once, or at the next tick with DeferChangeEvents. The first call
    // after creation always reports a change. Also run by the window layer when the system
    // tells of a change.
    bool CheckChanged();
    // Asks the back end. A busy clipboard answers false, leaves result untouched and fires a
    // change event at the next tick, so its users look again; otherwise result is the answer
    // and the call gives true.
    bool QueryFormat(bool& result, const UnicodeString& formatName, int32_t flag);

    // Set by the application: a change found by CheckChanged is fired at the next tick instead
    // of at once.
    bool DeferChangeEvents = false;

    // For tests and the window layer: whether the check timer runs.
    bool CheckTimerActive() const { return FCheckTimer.IsActive(); }

protected:
    // The check timer's tick, every 100 ms while work is pending; the timer stops once there
    // is none.
    void CheckTimerTick(TTimerEvent* event);
    // Compares the sequence number at the next tick: for back ends whose own changes the
    // system does not report.
    void ScheduleCheck();

    // Set by the back end when opening the clipboard failed because another program holds it;
    // cleared at its next open.
    bool ClipboardBusy = false;

private:
    TLightTimer FCheckTimer;
    bool FFirePending = false;
    bool FCheckPending = false;
    bool FSequenceKnown = false;  // false until the first comparison
    int32_t FLastSequence = 0;
};

// The clipboard of a program without a window layer: text kept inside the process, no images
// and no private formats. The base library's program-wide clipboard object until the window
// layer puts its own in its place.
class TProcessClipbrd : public TClipbrd {
public:
    using TClipbrd::QueryFormat;
    UnicodeString GetText() override;
    void SetText(const UnicodeString& text) override;
    bool SetImage(TBitmap* image) override;  // false
    int32_t GetSequenceNumber() override;    // moves on with every text set
    bool QueryFormat(const UnicodeString& formatName, int32_t flag) override;  // false
    TBitmap* GetImage() override;  // nil

private:
    UnicodeString FText;
    int32_t FSequence = 0;
};

// The program-wide clipboard object: a TProcessClipbrd from start-up on, until the window
// layer sets its own; nil only once the modules have ended.
TClipbrd* Clipbrd();
// Replaces the program-wide clipboard object, freeing the old one; takes over the reference
// held by clipbrd (nil clears).
void SetClipbrd(TRef<TClipbrd> clipbrd);

// Start-up: a TProcessClipbrd becomes the program-wide clipboard object. Module end: frees
// whichever is set then.
void InitClipbrdModule();
void FinishClipbrdModule();

}  // namespace kov
