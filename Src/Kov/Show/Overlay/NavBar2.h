// NavBar2 - the button-strip navigation bar: a grid of skin cells with a row of buttons (home,
// backward, forward, pause, print, help, exit) in one of them.
//
// Drawn at the skin's pixel size; only the dirty area is refilled. Pictures are loaded once
// per bar through OnLoadImage and gray copies are made once per rectangle. Main thread only.
#pragma once
#include "CustomNavBar.h"
#include <memory>

namespace kov {

class TNavBar : public TCustomNavBar {
public:
    // One button picture of a state: the picture (shared with the cache) and its rectangle.
    struct TPicture {
        TSysBitmap* Bitmap = nullptr;  // borrowed from the cache; null: nothing drawn
        TRect Rect;
    };
    struct TNavCell {
        TSysBitmap* Texture = nullptr;  // borrowed from the cache
        TRect Bounds;
        int32_t X = 0, Y = 0, W = 0, H = 0;
    };
    // States: 0 normal, 1 hover, 2 pressed, 3 disabled.
    struct TNavObject {
        uint8_t State = 0;
        TPicture Button[4];
        TPicture Background[4];
        TPicture Play[4];  // drawn with the Button rectangles
        int32_t Left = 0, Top = 0, Width = 0, Height = 0;
        int32_t Space = 0;
        int32_t ShiftPressed = 0;
        uint8_t GrayNormal = 0, GrayDisabled = 0, HasPlay = 0;
    };

    TNavBar();
    void Dispose() override;

    void Load(TIniFile* ini, const UnicodeString& folder) override;
    void SetButtons(std::span<const int32_t> values) override;
    void MouseEvent(int32_t button, uint8_t shift, int32_t x, int32_t y, uint8_t kind) override;
    void SetTime(double time) override;
    // This bar is always drawn at the skin's pixel size.
    void SetVolume(double) override {}
    void SetWidth(int32_t) override {}
    void SetHeight(int32_t) override {}
    void SetScale(double) override {}

    int32_t Cols = 0, Rows = 0;
    TRect ObjectsOffsets;
    TPoint ObjectsCell{1, 1};
    int32_t Width = 0, Height = 0;
    std::vector<TNavCell> Cells;      // (row - 1) x Cols + column - 1
    std::vector<TNavObject> Objects;
    TRect Dirty;
    uint8_t LastPlaying = 1, PlayRefresh = 1;
    uint8_t Pressing = 0;
    int32_t PressedIndex = -1;
    uint8_t Hovering = 0;
    uint8_t Loaded = 0;
    // The gray copies made so far (each once per picture, rectangle and effect).
    int32_t GrayCopies() const;

private:
    struct TCache;
    TNavCell& Cell(int32_t column, int32_t row);
    TPicture LoadPicture(const UnicodeString& file, const TRect& rect, int32_t effect);
    void Layout();
    void Invalidate(const TRect& r);
    void Render();
    void SetState(int32_t index, uint8_t state);
    void MoveRules(uint8_t shift, int32_t x, int32_t y);
    bool Inside(int32_t x, int32_t y) const;

    TRef<TIniFile> FIni;
    UnicodeString FFolder;
    std::unique_ptr<TCache> FCache;
};

}  // namespace kov
