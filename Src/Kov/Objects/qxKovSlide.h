// qxKovSlide - the root of one slide's object tree: timing from the project, scale modes,
// the background, the size survey, drawing, and buttons under the mouse; the dialog variant.
//
// Reads the project's main and slide sections (borrowed unless copied at load); its times are
// the show's as its owner holds them (a show model's, the editor's slides). One thread at a
// time. A slide is held by its creator; it owns its own props, which own the tree.
#pragma once
#include "qxActionStrings.h"
#include "qxKovObjects4.h"
#include "qxKovTypes2.h"
#include <functional>
#include <vector>

namespace kov {

class TIniList;
class TIniObject;
struct TShowTimes;

// The first object block of section whose type word is "Root"; a new "Container" of that type
// is made in the section when there is none. Null for a null section.
TIniObject* GetRootContainer(TIniList* section);

// A slide's background. Style: 0 solid, 1 and 2 gradients, 3 image.
struct TBackgroundParams {
    uint8_t Style = 0;
    UnicodeString FileName;
    float Size = 100;
    uint32_t Color1 = 0, Color2 = 0;                // 0x00RRGGBB as stored
    uint32_t DisplayColor1 = 0, DisplayColor2 = 0;  // after colour management
};

// A prepared background picture of the slide's cache.
struct TBackgroundCacheEntry {
    UnicodeString Name;
    TRef<TImage> Image;
    double DrawWidth = 0, DrawHeight = 0;  // slide units
};

// Keeps a slide of a transition drawn without its background (the drawer sets it).
constexpr uint8_t kSlideNoBackground = 1;

class TKovSlide : public TKovObject {
public:
    // host must be given (assertion); not owned, it must outlive the slide.
    TKovSlide(TKovSlideHost* host, int32_t serialId, TRefObject* producer);
    void Dispose() override;

    // Background and tree from the project's sections (main, the slide's); copySections: the
    // slide keeps copies of them. times given: Start and NextStart become the window of the
    // slide at index in them (from the end of slide index to that of slide index + 1; past
    // the times, Start, and 0 for a negative index); nil keeps the window as set.
    void LoadFromProject(TIniList* main, TIniList* slideSection, const TShowTimes* times,
                         bool copySections, int32_t index, double effectIn, double effectOut);
    void LoadBackground(TIniList* main, TIniList* slideSection);
    TVec3F GetCameraPoint() const;
    void SetDrawSize(TSizeF size);
    void RunSurvey(bool apply);

    void SetBackgroundColor1(uint32_t color);
    void SetBackgroundColor2(uint32_t color);
    void SetBackgroundStyle(uint8_t style);
    void SetBackgroundFile(const UnicodeString& fileName);
    void SetBackgroundSize(float size);
    void SetBackground2(float blend, uint8_t style, uint32_t color1, uint32_t color2,
                        const UnicodeString& fileName, float size);
    // Each list is refilled with the children of the given object (emptied when null).
    void SetItems(TKovObject* extraItems, TKovObject* layerItems);

    // Button states under the mouse. phase 0 move, 1 press, 2 release; flags 0 or 16 (the
    // button held). Returns the hit object (null when none) and its action on a click.
    static void ResetButtonStates(TKovObject* root);
    static TKovObject* HandleMouse(TKovObject* root, int32_t flags, float x, float y,
                                   int32_t clickKind, int32_t phase, ObjectAction& action,
                                   bool enabled);

    virtual float GetSlideOpacity() { return 100; }

    // TKovObject.
    bool Draw(TDrawer& drawer) override;
    void CalcPlacement(bool recurse) override;
    double GetOriginTime(uint8_t origin) override;
    TSizeF GetParentSize() override { return NativeSize; }
    TObjectMatrix GetParentMatrix() override;
    bool HitTest(TPointF screen, TPointF& local) override { return false; }
    void UpdateAtTime(double time, bool playing, bool recurse) override;
    TKovSlideHost* GetSlideHost() override { return Host; }
    TKovSlide* GetSlide() override { return this; }
    void PrepareResources(TDrawer& drawer) override;
    // Places the tree, then decodes its pictures.
    void DecodeAhead() override;
    void UpdateAndPlace(double time, bool playing, bool recurse) override;

    TKovSlideHost* Host = nullptr;  // not owned
    TRefObject* Producer = nullptr;  // not owned
    int32_t SerialId = 0;
    int32_t Index = 0;
    double Start = 0, NextStart = 0, EffectIn = 0, EffectOut = 0;
    double LocalTime = 0;
    double LastUpdateTime = -1e300;
    double RestoreTime = 0;
    bool SurveyDone = false;
    bool Surveying = false;
    bool EditMode = false;
    bool EffectSlide = false;
    bool Playing = false;  // as the last update was told
    TBackgroundParams Background;
    TBackgroundParams Background2;
    float BackgroundBlend = 0;
    std::vector<TBackgroundCacheEntry> BackgroundCache;  // the last two
    std::vector<TKovKeyFrame*> KeyTimes;  // not owned
    std::vector<TDrawItem*> ExtraItems;   // not owned
    std::vector<TDrawItem*> LayerItems;   // not owned
    TSizeF DrawSize{0, 0};
    TRef<TKovFilter> Transition;
    TDrawer* PreparedFor = nullptr;  // not owned
    std::function<void(TKovSlide*)> OnContentChanged;
    std::function<void(TKovSlide*, TDrawer&)> OnDrawOverlay;
    uint8_t DrawFlags = 0;  // kSlideNoBackground

    // The cache entry of a background (loaded and halved on first use); null without picture.
    const TBackgroundCacheEntry* GetBackgroundImage(const TBackgroundParams& bg);

protected:
    void DrawBackground(TDrawer& drawer, const TBackgroundParams& bg, const TPointF (&c)[4],
                        int32_t alpha);
    TRef<TIniList> FMainCopy, FSlideCopy;
};

// A dialog page over a running show: no background; its opacity multiplies its objects'.
class TKovDialog : public TKovSlide {
public:
    using TKovSlide::TKovSlide;
    bool Draw(TDrawer& drawer) override;
    float GetSlideOpacity() override { return Opacity; }
    float Opacity = 100;
    UnicodeString DialogName;  // as the show names it ("help" or a custom dialog's name)
    bool DialogPause = true;   // the show pauses while the dialog is up
    uint8_t Drawn = 0;         // drawn at least once (its fade starts after that)
};

}  // namespace kov
