// qxSimpleTabControlTheme - the program's tab theme: classic tabs with one-pixel highlight and
// shadow edges in the style set's 3D shades.
//
// Metrics are pixels, not scaled with the display; the tab height follows the default font.
// Its start-up makes it the theme class of every themed tab control. Main thread only.
#pragma once
#include "qxThemedTabControl.h"

namespace kov {

class TSimpleTabControlTheme : public TFrameTabControlTheme {
public:
    int32_t GetDefaultAlignment() override { return 0; }
    int32_t GetSecondaryValue() override { return 1; }
    void GetFont(TFontParams& font) override;
    int32_t GetRepeatInterval() override { return 120; }
    int32_t GetTabHeight(TDrawFrame* frame) override;
    int32_t GetTabContentRect(TRect& r, TSize tabSize) override;
    void GetCaptionOffset(uint8_t flags, int32_t& dx, int32_t& dy) override;
    void GetPageRect(TRect& r, TSize size, int32_t position) override;
    void GetArrowRect(TRect& r, TDrawFrame* frame, TSize size, int32_t index,
                      int32_t position) override;
    int32_t GetStripRect(TRect& r, TDrawFrame* frame, TSize size, bool arrows,
                         int32_t position) override;
    int32_t GetTabWidth(int32_t captionWidth) override { return captionWidth + 14; }
    UnicodeString BuildStateName(uint8_t flags, int32_t position) override;
    TRef<TImage> RenderBackground(const UnicodeString& state, int32_t stripHeight, TSize size,
                                  TPoint& offset) override;
    TRef<TImage> RenderArrow(const UnicodeString& state, int32_t index, TSize size,
                             TPoint& offset) override;
    TRef<TImage> RenderTab(const UnicodeString& state, uint8_t edgeMode, uint8_t cutEdges,
                           TSize size, TPoint& offset) override;
    int32_t GetReserved() override { return 0; }
};

void InitSimpleTabControlThemeModule();
void FinishSimpleTabControlThemeModule();

}  // namespace kov
