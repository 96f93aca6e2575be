// qxFrameColorControls - the colour picker's pages and edits.
//
// The picker page (a colour box with its round caret beside a colour line with arrow markers),
// the preset grid, the swatches over a checkerboard and the recent-colour row, the new and old
// colour sample, the component edits (R, G, B, H, S, B, hex and alpha) and the screen pipette.
// Under them pure rules: the hexadecimal text of the colour edits (the six-digit "RRGGBB" form,
// no "#", that the hex edit shows, reads and rewrites when it loses focus), the preset grid's
// key navigation and the checkerboard under the swatches. Controls report through fcChange
// unless said otherwise. Controls: main thread only; the pure functions: any thread.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxImage.h"  // before the panel: its image and caption element are held by reference
#include "qxTextElement.h"
#include "qxCommFrameControls.h"
#include "qxFrameColorPalette.h"
#include <cstdint>
#include <vector>

namespace kov {

// The hex edit's text of a colour: "RRGGBB" in upper case; alpha is ignored.
UnicodeString ColorHexText(TColor32 color);
// The colour the hex edit's text stands for: the colour texts' parser over "#" and the text,
// all four bytes (0 for a text it does not read).
TColor32 ColorFromHexText(const UnicodeString& text);
// The text the hex edit shows after losing focus: text itself when it already is the written
// form of its colour (ignoring case), else that written form. Any length and alphabet.
UnicodeString NormalizeColorHexText(const UnicodeString& text);

class TFrameCaption;
class TImage;

// The preset grid's cell after a navigation key (End, Home, Left, Right, Up, Down) at cell
// index of a columns x rows grid, limited to the grid; -1 for any other key.
int32_t PresetKeyIndex(int32_t index, uint16_t key, int32_t columns, int32_t rows);

// The checker cell of a swatch: 4 pixels when it is narrower or lower than 24, else 8.
int32_t CheckerCellSize(int32_t width, int32_t height);
// An opaque width x height checkerboard: white where the cell column and row have the same
// parity, second elsewhere. The caller owns it; nil for an empty size.
TRef<TImage> MakeCheckerImage(int32_t width, int32_t height, int32_t cell, TColor32 second);

// The images drawn for the pickers at a style scale: the box caret's ring, the marker's arrow
// (pointing right) and the pipette icon. The caller owns them.
TRef<TImage> MakeCaretRingImage(double scale);
TRef<TImage> MakeMarkerArrowImage(double scale);
class TSysBitmap;
TRef<TSysBitmap> MarkerArrowBitmap(double scale);
TRef<TImage> MakePipetteIcon(double scale);

// The round caret of a colour box; follows left-button drags over the box (limited to it).
class TFrameColorBoxCaret : public TFrameControl {
public:
    TFrameColorBoxCaret(TDrawFrame* frame, TFrameControl* box);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t, int32_t) override { return 0; }
    // Places the caret without an event.
    void SetPoint(TPoint p);
    // The pointer at box point p while tracking: limited to the box; fcChange when it moved.
    void Track(TPoint p);

    TFrameControl* Box = nullptr;
    TRef<TImage> Image;
    bool Tracking = false;
    TPoint Point{0, 0};

private:
    void Place();
};

// The arrow pair that marks the fixed value on a colour line.
class TFrameKOVColorBar : public TFrameColorBar {
public:
    explicit TFrameKOVColorBar(TDrawFrame* frame);
    TRef<TImage> CreateImage(int32_t thickness) override;
    TRef<TSysBitmap> Arrow;
};

// A picker page: the box of model with kind fixed, and the line of the fixed parameter.
class TFrameColorPage : public TFrameControl {
public:
    TFrameColorPage(TDrawFrame* frame, int32_t model, int32_t kind);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Set the page; no event.
    void SetColor(const TFColor& color);
    void SetHSV(double h, double s, double v);
    void SetHSL(double h, double s, double l);
    // The caret point's colour at the marker's value: hue in degrees, s and v 0..1.
    void GetHSV(double& h, double& s, double& v);
    TFColor GetColor();
    void SetColorManaged(bool on);

    TFrameColorPalette* Box = nullptr;
    TFrameColorBoxCaret* Caret = nullptr;
    TFrameColorLineEx* Line = nullptr;
    TFrameKOVColorBar* Marker = nullptr;
    int32_t Updating = 0;
    bool ColorManaged = false;

private:
    void SetValues(double a, double b, double c);
    void CaretUV(double& u, double& v) const;
    TRect FBoxBevel{}, FLineBevel{};
    double FA = 0, FB = 0, FC = 0;  // the values last set, kept across resizes
};

// One cell of the preset grid.
class TColorPanel : public TFramePanel {
public:
    using TFramePanel::TFramePanel;
    TFColor Color;
};

// The preset grid: Columns x Rows cells; the active cell is the selection.
class TFrameColorSamplePanel : public TFrameControl {
public:
    explicit TFrameColorSamplePanel(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void KeyEvent(TKeyboardData& key) override;
    void ActiveControlChanged() override;

    void SetCellColor(int32_t column, int32_t row, const TFColor& color);
    TFColor GetCellColor(int32_t column, int32_t row) const;
    // The active cell's colour; black without one.
    TFColor GetSelectedColor() const;
    int32_t SelectedIndex() const;
    void Select(int32_t index);
    void SetColorManaged(bool on);
    TRect CellRect(int32_t index) const;

    int32_t CellWidth = 22, CellHeight = 20, Spacing = 11, Rows = 6, Columns = 8;
    std::vector<TColorPanel*> Cells;  // children; nil until set
    bool ColorManaged = false;

private:
    void ApplyCell(int32_t index);
    void LayoutCells();
};

class TFrameColorPanel;

// Swatches that draw through the display profile together.
class TFrameColorPanelReg : public TRefObject {
public:
    void Dispose() override;
    void SetColorManaged(bool on);
    std::vector<TFrameColorPanel*> Items;
    bool ColorManaged = false;
};

// A swatch over a checkerboard, so that alpha shows. Fires fcClick when clicked (if clickable).
class TFrameColorPanel : public TFrameControl {
public:
    TFrameColorPanel(TDrawFrame* frame, TFrameColorPanelReg* registry);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void SetColor(TColor32 color);
    TColor32 GetColor() const { return Color; }
    void SetClickable(bool on) { Clickable = on; }
    void Refresh();

    TFrameColorPanelReg* Registry = nullptr;  // not owned
    TFramePanel* Checker = nullptr;
    TFramePanel* Fill = nullptr;
    TColor32 Color = 0xFF000000u;
    bool Clickable = true;
};

// The recent colours: a bordered row of Capacity slots, newest first.
class TFrameColorList : public TFrameControl {
public:
    explicit TFrameColorList(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void AddColor(TColor32 color);
    void Clear();
    void SetCapacity(int32_t n);
    // The selected swatch's colour; 0 without one.
    TColor32 GetSelectedColor() const;
    void SetColorManaged(bool on);

    std::vector<TFrameColorPanel*> Items;
    TFramePanel* Inner = nullptr;
    TRef<TFrameColorPanelReg> Registry;
    int32_t Capacity = 0;
    int32_t Selected = -1;

private:
    void LayoutItems();
};

// "New color:" over "Old color:" with their swatches; fcChange when the old swatch is clicked
// (the new one takes its colour).
class TColorSamplePanel : public TFrameControl {
public:
    TColorSamplePanel(TDrawFrame* frame, TColor32 color, TFrameColorPanelReg* registry);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;
    void SetNewColor(TColor32 c) { NewSwatch->SetColor(c); }
    void SetOldColor(TColor32 c) { OldSwatch->SetColor(c); }
    TColor32 GetNewColor() const { return NewSwatch->GetColor(); }
    TColor32 GetOldColor() const { return OldSwatch->GetColor(); }
    void Translate();

    TFrameCaption* NewCaption = nullptr;
    TFrameCaption* OldCaption = nullptr;
    TFrameColorPanel* NewSwatch = nullptr;
    TFrameColorPanel* OldSwatch = nullptr;
    TRect Bevel{};
};

class TFrameEdit;
class TFrameMediaTracker;

// A labelled integer edit with spin buttons and a slider.
class TColorComponentEdit : public TFrameControl {
public:
    TColorComponentEdit(TDrawFrame* frame, const UnicodeString& label);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;
    void SetRange(double a, double b);
    // Shows round(v); no event.
    void SetValue(double v);
    double GetValue() const { return Value; }
    void SetLabelWidth(int32_t w);
    int32_t CaptionWidth();

    TFrameCaption* Caption = nullptr;
    TFrameEdit* Edit = nullptr;
    TFrameMediaTracker* Slider = nullptr;
    int32_t LabelWidth = 0;
    double Value = 0, Min = 0, Max = 255;
    int32_t Updating = 0;

private:
    void SliderFollows();
};

// The numeric side of the dialog: R, G, B, H, S, B, the hex edit and an optional alpha edit.
class TFrameColorPanel_Edits : public TFrameControl {
public:
    explicit TFrameColorPanel_Edits(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    void SetColor(const TFColor& c);
    void SetHSV(double h, double s, double v);
    void GetHSV(double& h, double& s, double& v) const;
    TFColor GetRGB() const { return Color32ToColor3(Color); }
    void SetAlpha(int32_t a);
    int32_t GetAlpha() const;
    void SetAlphaVisible(bool on);
    bool IsAlphaVisible() const;
    void SetSpacing(int32_t n);

    int32_t Spacing = 10;
    TColorComponentEdit *RedEdit = nullptr, *GreenEdit = nullptr, *BlueEdit = nullptr;
    TColorComponentEdit *HueEdit = nullptr, *SatEdit = nullptr, *BriEdit = nullptr;
    TFrameEdit* HexEdit = nullptr;
    TFrameCaption* HexLabel = nullptr;
    TFrameEdit* AlphaEdit = nullptr;
    TFrameCaption* AlphaLabel = nullptr;
    TColor32 Color = 0xFF000000u;
    int32_t Updating = 0;
    int32_t PreferredWidth = 0, PreferredHeight = 0;

private:
    void EnsureAlpha();
    void FromRGB(TFrameControl* sender);
    void FromHSV(TFrameControl* sender);
    void FromHex();
    void ShowHSVOf(TColor32 c);
    void Layout();
};

class TColorTransform;
class TDragForm;

// The pipette button: a left-button drag picks the screen pixel under the pointer.
class TFramePipette : public TFrameControl {
public:
    explicit TFramePipette(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void AddLinked(TFrameControl* control);
    TFColor GetPicked() const { return Picked; }
    // Samples the screen pixel at p (screen pixels) and fires fcChange.
    void PickAt(TPoint screen);
    bool IsPicking() const { return Picking; }

    TRef<TImage> Icon;
    std::vector<TFrameControl*> Linked;
    TFColor Picked;
    TRef<TDragForm> DragForm;
    TRef<TColorTransform> Transform;  // display profile to sRGB, made on first need
    TRef<TSysBitmap> Pixel;
    bool ColorManaged = false;
    bool Picking = false;

private:
    void StopPicking();
    void ShowLinked(bool show);
};

}  // namespace kov
