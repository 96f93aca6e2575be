// qxFrameHeader - the row of column captions above a table-like list: column widths, a cached
// rendering of the row through a theme shared by a style set, resizing by the grip at a
// column's right edge and clicks on columns.
//
// The captions are ordinary caption controls the caller fills. Main thread only; the parent
// owns the header, the style item "HeaderTheme" its theme.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TControlStyles;
class TDirectBitmap;
class TFrameCaption;
class TImage;
class TStyleItem;

class THeaderTheme : public TRefObject {
public:
    // styles and store must be given (assertion); the theme joins the store's objects.
    THeaderTheme(TControlStyles* styles, TStyleItem* store);
    virtual TSize GetDefaultSize(TDrawFrame* frame);
    virtual TRect GetCaptionRect(TDrawFrame* frame, int32_t left, int32_t right, bool hot,
                                 bool pressed, int32_t height);
    // The row as a width x height A8R8G8B8 bitmap (the caller owns it).
    virtual TRef<TDirectBitmap> Render(const std::vector<int32_t>& widths, int32_t pressed,
                                       int32_t hot, int32_t offset, int32_t width,
                                       int32_t height);

    TControlStyles* Styles = nullptr;  // not owned
    TStyleItem* Store = nullptr;       // not owned
    TColor32 Face = 0, HiLight = 0, Shadow = 0;
};

class TFrameHeader : public TFrameControl {
public:
    TFrameHeader(TDrawFrame* frame, TControlStyles* styles, THeaderTheme* theme);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;

    // Nil outside 0..count.
    TFrameCaption* InsertColumn(int32_t index, int32_t width);
    TFrameCaption* AddColumn(int32_t width);
    TFrameCaption* GetColumn(int32_t index) const;
    int32_t GetColumnWidth(int32_t index) const;
    void SetColumnWidth(int32_t index, int32_t width);
    int32_t GetColumnCount() const { return int32_t(Widths.size()); }
    int32_t HitTestColumn(int32_t x, int32_t y, bool& onGrip) const;
    void Layout();
    void RebuildBackground();

    TControlStyles* Styles = nullptr;
    TRef<THeaderTheme> Theme;
    std::vector<int32_t> Widths;
    std::vector<TFrameCaption*> Captions;  // children
    TRef<TImage> Background;
    int32_t PressedColumn = -1;
    int32_t HotColumn = -1;
    bool OnGrip = false;
    int32_t GripOffset = 0;
    int32_t GripCursor = 1;

    static constexpr int32_t kGripWidth = 6;
};

// A new header with the theme of the parent frame's style set.
TFrameHeader* CreateFrameHeader(TDrawFrame* parent);

}  // namespace kov
