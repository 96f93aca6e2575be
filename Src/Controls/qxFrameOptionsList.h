// qxFrameOptionsList - the options list: a vertically scrolling stack of lines whose row editors
// stand in the columns of a line format and expose their values as text.
//
// Because every row speaks text, a row named by a key spec is loaded from, saved to and compared
// with an option store without per-control code (the list is a row source of the stores). The
// row kinds that wrap particular controls live elsewhere; this unit has the caption, group
// caption and spacer rows and the proxy row over any control. Main thread only; the list owns
// its lines and formats, lines own their rows (all through the control tree).
#pragma once
#include "qxColors.h"
#include "qxFormComponents.h"
#include "qxFrameOptionsUtils.h"
#include "qxParamList.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TFramePanel;
class TFrameScrollBar;
class TFrameOptionsList;
class TOptionsLine;
class TOptionsProp;

// Spacing and colours shared by dialogs, message boxes and option pages.
struct TDialogMetrics {
    int32_t PropMarginLeft = 3, PropMarginTop = 4, PropMarginRight = 3, PropMarginBottom = 4;
    TColor32 LineColor = 0xFFD5DFE5;  // group caption rules: red 213, green 223, blue 229
    int32_t GroupInset = 13;
    bool StripAccelerators = true;
};
extern TDialogMetrics DialogMetrics;

// The column starts of a line, in pixels from the list's left margin.
class TOptionsLineFormat : public TRefObject {
public:
    int32_t AddColumn(int32_t x);  // its index
    // The first min(count, size) positions; the index of the last one added.
    int32_t AddColumns(const int32_t* positions, int32_t size, int32_t count);
    void Clear() { Positions.clear(); }
    void Assign(const TOptionsLineFormat& other);
    int32_t Count() const { return int32_t(Positions.size()); }

    std::vector<int32_t> Positions;
    bool Clamp = false;  // a column never starts after a later one
};

// Makes a row editor on a new frame of a line; the line owns it.
using TOptionsPropFactory = TOptionsProp* (*)(TDrawFrame* frame);

// The row editor: wraps one inner control and shows its value as text.
class TOptionsProp : public TFrameControl, public TOptionsRowAccess {
public:
    explicit TOptionsProp(TDrawFrame* frame);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    virtual void Layout();
    // Reads the value as text into text; with write, first writes newText. Base: empty.
    virtual void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write);
    virtual UnicodeString GetCaption();
    // The row's setup text; base: the caption ("&" marks accelerators, "&&" is one "&").
    virtual void SetSetup(const UnicodeString& setup);
    virtual bool SetParamByName(const UnicodeString& name, const UnicodeString& text);
    virtual bool SetParamText(int32_t id, const UnicodeString& text);
    virtual bool SetParam(int32_t id, const TByteString& value);
    virtual bool IsValueEditor();

    // The editor is subscribed to (radio groups); caption is the control showing the caption.
    TOptionsProp* SetEditor(TFrameControl* editor, TFrameControl* caption);
    TFrameControl* GetEditor() const { return Editor; }
    // The key spec by which stores bind the row.
    TOptionsProp* SetName(const UnicodeString& name);
    // Binds the row to a value with a reading of its own (a document key); stores then go
    // through the binding and not the name.
    TOptionsProp* Bind(TOptionBindingRef binding);
    TFrameControl* SetEditorName(const UnicodeString& name);
    // Comma-separated item names: the row stores item indexes while it shows names.
    TOptionsProp* SetItems(const UnicodeString& text);
    UnicodeString GetText();
    void SetText(const UnicodeString& text);
    int32_t GetInt();
    void SetInt(int32_t value);
    void SetBool(bool value);

    UnicodeString GetRowName() override { return GetName(); }
    UnicodeString GetRowText() override { return GetText(); }
    void SetRowText(const UnicodeString& text) override { SetText(text); }
    const TOptionBinding* GetRowBinding() override { return Binding.get(); }

    TOptionsLine* Line = nullptr;
    TOptionBindingRef Binding;
    TFrameControl* Editor = nullptr;          // a child, not owned
    TFrameControl* CaptionControl = nullptr;  // a descendant, not owned
    TFramePanel* Separator = nullptr;         // a child, not owned
    TParamInfoList ParamTable;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    int32_t Group = 0;
    std::vector<UnicodeString> Items;
    // The least height the row asks for: rows whose editor has no height of its own (list
    // boxes, memos) would take no room otherwise.
    int32_t MinHeight = 0;
};

// A row whose value goes through an accessor: reads the editor's value into text and, with
// write, first writes newText to it.
using TOptionsAccessor = std::function<void(UnicodeString& text, TFrameControl* editor,
                                            const UnicodeString& newText, bool write)>;
class TOptionsPropProxy : public TOptionsProp {
public:
    using TOptionsProp::TOptionsProp;
    void AccessValue(UnicodeString& text, const UnicodeString& newText, bool write) override;
    bool IsValueEditor() override { return bool(Accessor); }
    TOptionsAccessor Accessor;
};

class TOptionsLine : public TFrameControl {
public:
    TOptionsLine(TDrawFrame* frame, TFrameOptionsList* list, int32_t format);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Update() override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }
    void Paint(TDrawSurfaceEx* surface) override;

    TOptionsProp* AddProp(TOptionsPropFactory factory, const UnicodeString& setup = {},
                          const UnicodeString& value = {});
    // Nil for an index outside 0..count.
    TOptionsProp* InsertProp(int32_t index, TOptionsPropFactory factory,
                             const UnicodeString& setup = {}, const UnicodeString& value = {});
    TFrameControl* GetEditor(int32_t index) const;
    int32_t PropCount() const { return int32_t(Props.size()); }
    TOptionsProp* GetProp(int32_t i) const
    {
        return i >= 0 && i < PropCount() ? Props[size_t(i)] : nullptr;
    }
    // Lays the rows out in the columns of the line's format; the line takes their height.
    void Realign();
    void ScrollIntoView();
    void SetColor(TColor32 color);

    TFrameOptionsList* List = nullptr;
    int32_t Index = -1;
    std::vector<TOptionsProp*> Props;  // children, not owned
    int64_t AnimStart = 0;
    int32_t AnimDelay = 0;
    bool AnimVisible = true;
    bool AnimPending = false;
    // The part that must be scrolled into view; nil: the whole line.
    std::function<TRect(TOptionsLine* line)> OnGetVisibleRect;
    int32_t Format = 0;
    int32_t Group = 0;

private:
    int32_t ColumnStart(int32_t c, int32_t clientWidth);
    TColor32 FColor = 0;
};

class TFrameOptionsList : public TFormComponent, public TOptionsRowSource {
public:
    TFrameOptionsList(TFrameControl* owner, bool fillOwner);
    void Dispose() override;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    TDrawFrame* CreateChildFrame() override;
    void InitControls() override;
    virtual TFrameScrollBar* CreateScrollBar();

    TOptionsLineFormat* GetFormat(int32_t index);  // nil below 0; made on first use
    TOptionsLine* AddLine(int32_t format = 0);
    TOptionsLine* InsertLine(int32_t index, int32_t format = 0);
    // Appends a line built on frame, a frame the caller made among the panel's children.
    TOptionsLine* AddLineOnFrame(TDrawFrame* frame, int32_t format = 0);
    int32_t NewGroup() { return ++Group; }
    TOptionsLine* AddGroupCaption(const UnicodeString& caption, int32_t format = 0);
    TOptionsLine* GetLastLine();
    TOptionsLine* GetLine(int32_t i) const
    {
        return i >= 0 && i < LineCount() ? Lines[size_t(i)] : nullptr;
    }
    int32_t LineCount() const { return int32_t(Lines.size()); }
    // Frees lines from..to; the caller re-lays out with Realign.
    void DeleteLines(int32_t from, int32_t to);
    void SetLinesVisible(int32_t from, int32_t to, bool visible);
    // Shows (bottom line first) or hides (top line first) the lines one after another over
    // duration ms, on the program clock.
    void AnimateLinesVisible(int32_t from, int32_t to, bool visible, int32_t duration);
    // Lays lines out from line from; the content height.
    int32_t Realign(int32_t from = 0);
    TSize GetClientSize();
    void SetClipped(bool clipped);
    void ShowScrollBar(bool show);
    bool IsScrollBarShown() const;
    void UpdateScrollBar();
    void ScrollRectIntoView(int32_t top, int32_t bottom);
    void ScrollControlIntoView(TFrameControl* control);
    TFrameControl* FindControl(const UnicodeString& name);
    // Every row (or every value row) top to bottom, left to right; false when fn stopped.
    bool ForEachProp(const std::function<void(TOptionsProp* prop, bool& stop)>& fn,
                     bool valueEditorsOnly);
    bool ForEachValueRow(const TOptionsRowVisit& visit) override;
    // Unchecks the radio rows of group other than except.
    void UncheckRadioGroup(int32_t group, TOptionsProp* except);
    // The scroll offset (0 at the top) and its largest value.
    int32_t ScrollOffset() const;
    int32_t ScrollRange() const;

    std::vector<TOptionsLine*> Lines;  // children of the panel, not owned
    int32_t Group = 0;
    TFramePanel* Panel = nullptr;
    TFrameScrollBar* ScrollBar = nullptr;
    std::vector<TRef<TOptionsLineFormat>> Formats;
    bool Clipped = false;
    bool UnfocusOnClick = true;
    TFrameScrollBar* (*ScrollBarFactory)(TDrawFrame* frame, uint8_t kind,
                                         const UnicodeString& name) = nullptr;
    bool NoScrollBar = false;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    TColor32 LineColor = 0;

private:
    friend class TOptionsLine;
    TOptionsLine* NewLine(int32_t index, int32_t format, TDrawFrame* frame);
    void Renumber(int32_t from);
    void MovePanel(int32_t y);
    void ApplyClip();
    bool FScrollBarShown = false;
    bool FInRealign = false;
};

// A list filling owner, initialised; the owner's tree holds it.
TFrameOptionsList* CreateOptionsList(TFrameControl* owner);

// Row factories of this unit: a group caption with a rule after it, an empty 8-pixel row, and
// the label row most lines start with.
TOptionsProp* CreateGroupCaptionProp(TDrawFrame* frame);
TOptionsProp* CreateSpacerProp(TDrawFrame* frame);
TOptionsProp* CreateCaptionProp(TDrawFrame* frame);

}  // namespace kov
