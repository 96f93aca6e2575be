// qxFrameToolBar - tool bars and status bars: a helper that lays the item controls of a host
// control out in one row (or as status fields with separators), keeps them by id, translates
// their captions and passes their events on.
//
// The helper attaches to the host as a tag and lives as long as the host; the item controls are
// the host's children (the helper never frees them). Main thread only.
#pragma once
#include "qxFrameControls.h"
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kov {

class TFolderSource;
class TImage;
class TToolBarHelper;

// An item factory: makes the control of an item in the frame given (a new child frame of the
// host); extra is the factory's own argument.
using TToolItemFactory =
    std::function<TFrameControl*(TToolBarHelper& helper, TDrawFrame* frame, const void* extra)>;

// The separator of tool bars and status fields: two one-pixel lines.
class TFrameDivControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Paint(TDrawSurfaceEx* surface) override;
};

class TToolBarHelper : public TEventHandler {
public:
    // attach: the helper becomes one of the host's tags (freed with it).
    TToolBarHelper(TFrameControl* host, const UnicodeString& name, bool attach);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // 0 from the left, 1 from x 0 with no margins, 2 packed to the right.
    uint8_t Alignment = 0;
    // (out text, key, default); empty: the language file's section "MainForm".
    std::function<void(UnicodeString& text, const UnicodeString& key,
                       const UnicodeString& def)>
        OnTranslate;
    // (helper, item index): takes the place of re-firing the click.
    std::function<void(TToolBarHelper& helper, int32_t index)> OnClick;
    // The program's own tool icon of that name at size x size pixels, for the items made after
    // it is set; empty (or an empty answer): the name opened as an image file.
    std::function<TRef<TImage>(const UnicodeString& name, int32_t size)> OnLoadIcon;
    // The drive chooser's folder source of that name ("drives", "links", "librarys"), kept by
    // whoever sets it, for the choosers made after it is set; empty (or nil): none.
    std::function<TFolderSource*(const UnicodeString& name)> OnFolderList;

    TFrameControl* Host() const { return FHost; }
    const UnicodeString& Name() const { return FName; }
    // Item events re-fired with the item as sender.
    TEvents* GetEvents() const { return FEvents.Get(); }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }
    virtual void Changed();
    virtual void Realign();

    // The index the item got, or -1 (a nil control). A control already on the bar moves.
    virtual int32_t InsertItem(int32_t index, const UnicodeString& id, TFrameControl* control,
                               bool forwardClick, bool forwardChange);
    // False for an index not below the count. The control is not freed.
    virtual bool DeleteItem(int32_t index);
    bool RemoveControl(TFrameControl* control);
    // Takes the first item of that id (any case) off the bar; the caller decides its fate.
    TFrameControl* ExtractItem(const UnicodeString& id);
    // The two entries change places (no layout).
    void ExchangeItems(int32_t a, int32_t b);
    // Drops control (nil: every control) from the id's entry of the id index.
    bool Unindex(const UnicodeString& id, TFrameControl* control);
    int32_t GetCount() const { return int32_t(FItems.size()); }
    UnicodeString GetItemId(int32_t index) const;
    TFrameControl* GetItemControl(int32_t index) const;
    int32_t IndexOfControl(const TFrameControl* control, int32_t start = 0) const;
    int32_t IndexOfId(const UnicodeString& id, int32_t start = 0) const;
    // The first control indexed under exactly that id; nil when none.
    TFrameControl* FindItem(const UnicodeString& id) const;
    // Makes the item's control in a new child frame of the host, names it id and inserts it.
    int32_t AddItemFromFactory(int32_t index, const TToolItemFactory& factory,
                               const UnicodeString& id, const void* extra);

    void SetAlignment(uint8_t value);
    int32_t GetSpacing() const { return FSpacing; }
    void SetSpacing(int32_t pixels);
    void SetMargins(const TRect& margins);  // left, top, right, bottom
    TRect GetMargins() const { return FMargins; }
    // Every item's caption from its id (not the drive chooser's).
    void UpdateCaptions();
    void Translate(UnicodeString& text, const UnicodeString& key, const UnicodeString& def);

protected:
    double HostScale() const;
    // Realign brackets its own moves like an update, without a layout at its end.
    void LeaveLayout() { --FUpdateCount; }
    TFrameControl* FHost;
    UnicodeString FName;
    std::vector<std::pair<UnicodeString, TFrameControl*>> FItems;
    TRect FMargins{};
    int32_t FSpacing = 0;

private:
    void Subscribe(TFrameControl* control, bool forwardClick, bool forwardChange);
    void Index(const UnicodeString& id, TFrameControl* control);
    int32_t FUpdateCount = 0;
    bool FAttached = false;
    TRef<TEvents> FEvents;
    std::unordered_map<UnicodeString, std::vector<TFrameControl*>> FIdIndex;
};

// Status-bar fields: each item followed by a separator, each with the width it had when it
// came as its least slot width.
class TToolBarHelper_StatusBar : public TToolBarHelper {
public:
    using TToolBarHelper::TToolBarHelper;
    void Dispose() override;
    void Realign() override;
    int32_t InsertItem(int32_t index, const UnicodeString& id, TFrameControl* control,
                       bool forwardClick, bool forwardChange) override;
    bool DeleteItem(int32_t index) override;
    TFrameDivControl* GetSeparator(int32_t index) const;
    // The right end of the visible fields of a bar packed to the left, in the host's
    // coordinates (the left margin when none shows).
    int32_t ContentRight() const;

    // For a bar packed to the right: the x of its host that its fields stay right of (the end
    // of the bar beside it). When the row is too narrow, its first text field gives way and is
    // cut. Empty: no limit.
    std::function<int32_t()> LeftLimit;

private:
    // The text fields at their own widths, the first cut by what would pass LeftLimit.
    void FitToRoom(int32_t room);
    std::vector<TFrameDivControl*> FSeparators;  // children of the host
    std::vector<int32_t> FMinWidths;
};

// The built-in items "separator" and "spacer".
TFrameControl* CreateSeparator(TToolBarHelper& helper, TDrawFrame* frame, const void* extra);
TFrameControl* CreateSpacer(TToolBarHelper& helper, TDrawFrame* frame, const void* extra);

}  // namespace kov
