// qxFrameColorHelper - the recent colours of the colour dialog, kept in the program settings.
//
// So far the parts that need no dialog: the recent-colour cache, the swatch a colour button
// shows, where that swatch sits, and the 48 basic colours of the presets page.
//
// The cache holds at most 16 32-bit colours, most recent first, mirrored into an INI list: its
// own in-memory list until the application shell binds the settings section "ColorCache"
// (keys "Count" and "Color0" .. "Color15", each colour an unsigned decimal number). Main
// thread only.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniList;

class TColorCache : public TRefObject {
public:
    static constexpr int32_t kMaxColors = 16;

    TColorCache();
    void Dispose() override;

    // Mirrors the cache into section (borrowed until the next Bind; nil unbinds) and reads the
    // colours from it. A stored count outside 0..16 is limited to that range; a missing or
    // unreadable key reads as 0; a value is truncated to 32 bits.
    void Bind(TIniList* section);
    int32_t GetCount() const { return int32_t(FColors.size()); }
    // The colour at index, or 0 for an index outside the list.
    TColor32 GetColor(int32_t index) const;
    // Ignored for an index outside the list; writes the key "Color<index>" when bound.
    void SetColor(int32_t index, TColor32 color);
    // Resizes (below 0 counts as 0); new colours are 0; dropped colours lose their keys.
    void SetCount(int32_t n);
    // One more colour (0) at the end; the former count.
    int32_t Append();
    // Moves color to the front, dropping the oldest when 16 are held; true when it was new.
    virtual bool Add(TColor32 color);

private:
    std::vector<TColor32> FColors;
    TIniList* FStore = nullptr;  // borrowed, or FOwnStore
    TRef<TIniList> FOwnStore;
};

class TImage;

// The 48 basic colours of the presets page, row by row (8 columns, 6 rows), opaque.
extern const TColor32 kBasicColors[48];

// Where a colour button's swatch sits on a button of the given size: 10 pixels (scaled,
// truncated) smaller in each direction, centred.
TRect ColorSwatchRect(int32_t buttonWidth, int32_t buttonHeight, double scale);
// The swatch of a colour button: the colour (opaque unless allowAlpha; a translucent one over a
// checkerboard of 6-pixel cells), fully transparent while undefined, always with a one-pixel
// frame of black at alpha 64. Nil for an empty size; the caller owns it.
TRef<TImage> MakeColorSwatchImage(int32_t width, int32_t height, TColor32 color, bool undefined,
                                  bool allowAlpha);

// The program-wide cache, made on first use and freed when the control library finishes.
TColorCache* RecentColors();
void FinishColorHelperModule();

}  // namespace kov
