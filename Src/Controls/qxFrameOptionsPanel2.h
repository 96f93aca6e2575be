// qxFrameOptionsPanel2 - a column of option items (a caption and a value control bound through
// a control value) in lines of one or several equal columns. The panel's height follows its
// content.
//
// Built and rebuilt by code inside BeginUpdate / Clear / AddItem... / EndUpdate. Builders keep
// one variable per item: a rebuild re-uses the items whose variables are still set (they keep
// their controls, values and focus); items left out wait hidden among the spares. Main thread
// only; items are child controls of the panel.
#pragma once
#include "qxImage.h"        // the panel holds its image and caption element by reference
#include "qxTextElement.h"
#include "qxCommFrameControls.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TControlValue;
class TFrameCaption;
class TFrameOptionsPanel;

// Count equal columns sharing Bounds (first pixel, width), Gap pixels apart.
class TOptionLineFormat : public TRefObject {
public:
    TOptionLineFormat(int32_t count, int32_t gap);
    // True when the range differed and the columns were recomputed.
    bool SetBounds(const TRange& range);
    TRange GetColumn(int32_t index) const;

    int32_t Count = 1;
    TRange Bounds;
    std::vector<TRange> Columns;
    int32_t Gap = 0;
};

// Item kinds.
enum : int32_t { oikCaption = 0, oikCheckBox = 1, oikEdit = 2, oikButton = 3, oikDivider = 4 };

class TPanelOptionItem : public TFramePanel {
public:
    explicit TPanelOptionItem(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;
    virtual UnicodeString GetCaptionText();

    void SetCaption(const UnicodeString& text);
    TFrameCaption* GetCaption();
    void SetControlValue(TControlValue* value);
    void SetMinHeight(int32_t pixels) { MinHeight = pixels; }
    void LayoutParts();
    // The header rule's rectangle (empty without HeaderLine).
    TRect HeaderRect();

    int32_t Kind = 0;
    TFrameOptionsPanel* Owner = nullptr;
    int32_t Index = -1;
    int32_t Line = -1;
    UnicodeString CaptionText;
    TFrameCaption* Caption = nullptr;
    TRef<TControlValue> Value;
    TRef<TOptionLineFormat> LineFormat;
    float CaptionFraction = 0.44f;
    int32_t CaptionWidth = 0;
    int32_t Indent = 0;
    int32_t MinHeight = 0;
    bool NeedsPartLayout = true;
    bool HeaderLine = false;
    TFrameOptionsPanel* Home = nullptr;  // the panel that made it (attached or spare)

private:
    friend class TFrameOptionsPanel;
    int32_t PartCount(TFrameControl* parts[2]);
    TRange PartBounds(int32_t part, int32_t count, int32_t width);
};

class TFrameOptionsPanel : public TFramePanel {
public:
    explicit TFrameOptionsPanel(TDrawFrame* frame);
    void Dispose() override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    virtual UnicodeString TranslateCaption(const UnicodeString& text) { return text; }
    virtual TPanelOptionItem* CreateItem(TDrawFrame* frame, int32_t kind);
    virtual void ContentHeightChanged() {}
    virtual void ValueChanged(TPanelOptionItem* item, const UnicodeString& value) {}

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return UpdateCount > 0; }
    void Clear();
    // True when a new item was made into variable; a spare item returns, an attached one stays.
    bool AddItem(TPanelOptionItem*& variable, int32_t kind, const UnicodeString& name);
    bool AddItemToLastLine(TPanelOptionItem*& variable, int32_t kind, const UnicodeString& name);
    TPanelOptionItem* GetLastItem() const { return Items.empty() ? nullptr : Items.back(); }
    void SetMargins(const TRect& margins);
    TOptionLineFormat* SharedFormat(int32_t columns);
    TOptionLineFormat* FormatOf(TPanelOptionItem* item);
    void RequestLayout();
    void Relayout();

    std::vector<TPanelOptionItem*> Items, Spare;
    int32_t UpdateCount = 0;
    int32_t ContentHeight = 0;
    TRect Margins{};
    int32_t LineGap = 8;
    std::vector<TRange> Lines;
    std::vector<TRef<TOptionLineFormat>> Formats;
    TRange ContentRange, LaidOutRange{0, -1};
    bool LayoutPending = false;
    float CaptionFraction = 0.44f;
    int32_t Indent = 0;

private:
    friend class TPanelOptionItem;
    void Attach(TPanelOptionItem* item, bool newLine);
    void UpdateContentRange();
    bool FJoinLastLine = false;
    int32_t LineHeightFor(const TRange& line);
};

TFrameOptionsPanel* CreateOptionsPanel(TDrawFrame* frame);

}  // namespace kov
