// SlideCtrls2 - the thumbnail tile of the picture lists: an image box with a soft drop shadow
// and a centred caption below it.
//
// A tile loads no picture: when laid out or resized it tells its owner the box size it needs
// (OnImageWanted) and the owner hands it an image made for that box. It builds its caption
// control and its shadow only while it lies in the visible part of its owner, so long lists
// stay cheap. The geometry (margins, caption font and switch) lives in the tile's theme, made by
// a theme factory. Shadows are shared per fitted size. Main thread only.
#pragma once
#include "SysDevDrawer.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qxKovSelectionTheme.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TControlStyles;
class TFrameCaption;
class TFrameSlideItem;
class TImage;

// Margins, caption font and caption switch of a tile, and the rectangles they give. An
// invisible child of its tile (the tile owns it). Margins are unscaled pixels; each scaled value
// is rounded on its own.
class TSlideTheme : public TFrameControl {
public:
    explicit TSlideTheme(TDrawFrame* frame);
    int32_t HitTest(int32_t x, int32_t y) override;
    virtual void GetThemeFont(TFontParams& font);

    TSize GetCaptionSize(TSize size);
    TRect GetImageRect(TSize size);
    TRect GetCaptionRect(TSize size);
    TSize GetItemSizeForImage(TSize imageSize);
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetFont(const TFontParams& font);
    // The height of one caption line (0 without a device).
    int32_t CaptionLineHeight();
    int32_t Scaled(int32_t v);

    TRect Margins{6, 8, 6, 8};
    TFontParams Font;
    double Ratios[4] = {1.0, 1.0, 1.0, 4.0 / 3.0};  // kept for the owning views
    bool ShowCaption = true;
};

using TSlideThemeFactory = TSlideTheme* (*)(TControlStyles* styles, TFrameSlideItem* item);
// The program's default: a theme in the tile with the style set's font, margins 6, 8, 6, 8.
TSlideTheme* DefaultSlideTheme(TControlStyles* styles, TFrameSlideItem* item);

// The largest size of size's aspect inside box.
TSize FitAspect(TSize size, TSize box);

class TFrameSlideItem : public TFrameControl {
public:
    using TImageWanted = std::function<void(TFrameSlideItem* item, const UnicodeString& key,
                                            TSize wanted)>;

    // owner: the list that shows the tile (not owned; nil: always visible). A nil factory is
    // the default one.
    TFrameSlideItem(TDrawFrame* frame, TFrameControl* owner, TSlideThemeFactory factory);
    void Dispose() override;
    void Moved() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void GetFont(TFontParams& font) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    virtual void SetKey(const UnicodeString& key);
    virtual UnicodeString GetKey();
    // A new tile in parent's frame with this one's settings; it asks for its image.
    virtual TFrameSlideItem* Clone(TFrameControl* parent);
    // Asks the owner for an image of the box's size; false when the image in hand serves.
    virtual bool RequestImage(bool force);

    void SetImage(TImage* image);
    bool SetImageIfFits(TImage* image, TSize madeForSize, TSize wantedSize, bool force);
    bool IsImageUpToDate();
    void SetCaption(const UnicodeString& text);
    void SetFont(const TFontParams& font);
    TRect GetImageRect();
    TRect GetCaptionRect();
    TRect GetDrawnImageRect();
    bool IsVisibleInOwner();
    void CopyFrom(TFrameSlideItem* source);
    // Places caption and shadow when in view (made on first need).
    void LayoutSlideItem();

    TSlideTheme* Theme = nullptr;  // a child
    TSlideThemeFactory ThemeFactory = nullptr;
    UnicodeString Caption;
    TRef<TImage> Image;
    TSize ImageForSize{0, 0};
    TShadowHolder Shadow;
    TSize ShadowSize{0, 0};
    UnicodeString Key;
    TFrameCaption* CaptionControl = nullptr;  // a child, made lazily
    TFrameControl* Owner = nullptr;           // not owned
    TImageDrawParams DrawParams;
    TImageWanted OnImageWanted2, OnImageWanted;

private:
    TSize ImageSizeOrPlaceholder() const;
    void DropCaptionControl();
    bool ImageHasAlpha() const;
};

// A tile in parent's frame, named name; the parent owns it.
TFrameSlideItem* CreateSlideItem(TFrameControl* parent, TFrameControl* owner,
                                 const UnicodeString& name);

// The shared shadow of a fitted thumbnail size (a new reference, or empty below 1 x 1); sizes
// under 1024 are kept in a program-wide table.
bool GetSlideShadow(TShadowHolder& holder, TSize fitted);
// How many tile layouts and shadow requests ran (for tests of the visible-only work).
extern int32_t SlideItemLayoutCount;

void FinishSlideCtrls2Module();

}  // namespace kov
