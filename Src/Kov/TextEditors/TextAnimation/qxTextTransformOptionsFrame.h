// qxTextTransformOptionsFrame - the text animation dialog: a live glyph preview of the rules on
// the object's own text or on samples, a time track with grips for the effect durations, and the
// options column of the in and out effects.
//
// The host fills the dialog (user text block, rules, times), runs its form and, on Ok, writes
// GetAnimationText to every selected text object. Also the dialog's three time formats (not the
// time edit's ParseTimeText, which reads another format). Main thread only; the dialog belongs
// to its form, the blocks to the dialog.
#pragma once
#include "qxColors.h"
#include "qxCommFrameControls.h"
#include "qxFormComponents.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TFrameButton;
class TFrameCheckBox;
class TFrameContentPanel;
class TFrameEdit;
class TFrameMediaButton;
class TFrameMediaTracker;
class TFramePanel;
class TGlyphImage;
class TGrip;
class TKovObjectProps;
class TTextOptionsList;
class TTextProducer;
class TTextTransformer;
struct TTxtBmpList;

namespace qxTextTransformOptionsFrame {

// "ss.mmm", with "m:" in front from one minute on: 0 gives "00.000", 65400 "1:05.400".
// Negative times show as 0.
UnicodeString FormatTimeLabel(int64_t ms);
// Seconds with the fraction's trailing zeros dropped (one digit stays): 1500 "1.5", 2000
// "2.0", 65500 "1:5.5"; with unit a space and the seconds unit follow.
UnicodeString FormatEffectTime(int64_t ms, bool withUnit);
// The seconds unit of the language file ("Common", "Seconds1", default "s"), read once.
UnicodeString SecondsUnit();
// "m:s.fff" or "s,fff" with an optional trailing unit; false when no part of it is a number
// (ms is then 0). Times are capped at kMaxTypedTimeMs.
bool TryParseTimeText(const UnicodeString& text, int64_t& ms);
// TryParseTimeText's ms, 0 for text that is no time.
int64_t ParseTimeText(const UnicodeString& text);
// Longer typed times are cut to it (about 11.5 days).
inline constexpr int64_t kMaxTypedTimeMs = 1000000000;

// A typed effect time of effect index (0 in, 1 out) as its duration share of effectiveMs, with
// the list's change notification. Text that is no time, an effective duration of 0 or a
// direction that is off change nothing (false).
bool SetEffectTimeFromText(TTextOptionsList* list, int32_t index, const UnicodeString& text,
                           int64_t effectiveMs);

// One text the preview can show: the object's own or a sample.
class TTextBlock : public TRefObject {
public:
    TTextBlock();
    void Dispose() override;
    // Duration less both trims, 0 when negative.
    int64_t Effective() const;

    int32_t Index = 0;
    UnicodeString Caption = u"Sample Text";
    int64_t Duration = 5000;
    int32_t StartTrim = 0, EndTrim = 0;
    TFontParams Font;
    std::vector<UnicodeString> Lines;
    uint8_t Alignment = 1;  // 0 left, 1 centre, 2 right
    float LineSpacing = 0;
    float Scale = 1;
    TKovObjectProps* SourceObject = nullptr;  // one reference; nil for samples
};

struct TBlockTimes {
    int64_t Duration = 0;
    int32_t StartTrim = 0, EndTrim = 0;
};

// 0 without a base time, 1 for a block without duration, else baseTime / Duration.
double EffectTimeScale(const TTextBlock* block, double baseTime);
// The block of the object's own text, span and font; the caller owns it.
TRef<TTextBlock> MakeUserTextBlock(TKovObjectProps* object);
// Every line through the expander, in line order; an empty expander leaves them.
void ApplyTextMacros(TTextBlock* block,
                     const std::function<UnicodeString(const UnicodeString&)>& expander);

}  // namespace qxTextTransformOptionsFrame

class TTextTransformOptionsFrame : public TFormComponent {
public:
    using TTextBlock = qxTextTransformOptionsFrame::TTextBlock;
    explicit TTextTransformOptionsFrame(TFrameControl* owner);
    void Dispose() override;
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void Update() override;
    void BubbleKey(TKeyboardData& key) override;
    void MouseEvent(TMouseEx& mouse) override;

    // nil: -1. Inserts at min(index, count), renumbers, refits the selector; selects the new
    // block when select or when nothing is selected. The list takes the caller's reference.
    int32_t InsertTextBlock(int32_t index, TRef<TTextBlock> block, bool select);
    bool SelectTextBlock(int32_t index);
    void SetBlockTimes(const qxTextTransformOptionsFrame::TBlockTimes& times, bool reselect);
    // Empty text loads the engine's default rules (scale 0); text that does not parse leaves
    // the list's data. Durations are scaled when scale is above 0 and not 1.
    void LoadAnimation(const UnicodeString& text, double scale);
    UnicodeString GetAnimationText();
    UnicodeString GetFormState(TFormServices* reference);
    void RestoreFormState(TFormServices* reference, const UnicodeString& text);
    bool FixedEffectTimes() const;
    int64_t Effective() const;

    // Preview.
    void ApplyTextBlock();
    void ApplyZoom();
    void WheelZoom(int32_t delta);
    void SetPlaying(bool on);
    void Seek(double x);
    void DrawPreview(double x);
    void FreePreview();
    void OptionsChanged();
    void UpdateOverlapBand();
    void UpdateTimeLabels();
    double TrackerValue() const;

    std::vector<TTextBlock*> Blocks;  // one reference each
    TTextBlock* Selected = nullptr;
    std::vector<UnicodeString> SelectorItems;
    TFrameContentPanel *Box = nullptr, *ToolRow = nullptr, *TimeRow = nullptr,
                       *OptionsColumn = nullptr;
    TFrameButton *TextMode = nullptr, *OkButton = nullptr, *CancelButton = nullptr;
    TFrameEdit* ZoomEdit = nullptr;
    TFrameCheckBox* FixedTimes = nullptr;
    TFramePanel *Preview = nullptr, *GlyphHost = nullptr, *CurrentLabel = nullptr,
                *TotalLabel = nullptr, *OverlapBand = nullptr;
    TFrameMediaButton* PlayButton = nullptr;
    TFrameMediaTracker* Tracker = nullptr;
    TGrip* Grips[2] = {};
    TTextOptionsList* List = nullptr;
    TRef<TTextProducer> Producer;
    TRef<TTextTransformer> Transformer;
    std::vector<TGlyphImage*> Glyphs;
    std::vector<TRect> GlyphRects;
    TRect Union{};
    bool GlyphFrames = false;
    double PreviewScale = 2;
    double Zoom = 1;
    bool Playing = false, ResumeAfterDrag = false;
    int64_t PlayStart = 0;
    int32_t BuildCount = 0;  // how often the preview was built (tests)
};

// The grip of effect index (0 in, 1 out) under the time track.
class TGrip : public TFrameImage {
public:
    TGrip(TTextTransformOptionsFrame* dialog, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    // Reads the list, places grip, band and label; the tracker pixel of its time point. (Not
    // the control's own Update, which the form's update cycle runs.)
    int32_t UpdateGrip();

    TTextTransformOptionsFrame* Dialog = nullptr;
    int32_t Index = 0;
    int32_t Position = 0;
    double Fraction = 0;
    int64_t EffectTime = 0;
    bool Enabled = false;
    int32_t DragOffset = 0;
    TFramePanel* Band = nullptr;
    TFramePanel* Label = nullptr;
};

// The grips' triangle at side g pixels (drawn at 2g, reduced): index 0 with its right angle at
// the bottom right, 1 at the bottom left; shared, freed by FreeTextAnimationImages.
TImage* GetGripImage(int32_t index, int32_t g);
// Band colours: normal and (active) overlap, for a dark or light style set.
TColor32 GripColour(bool dark, bool active);

// Makes the dialog's form (kind 4 when modal) and the dialog in it; the form's services own both.
TTextTransformOptionsFrame* CreateTextAnimationDialog(bool modal);

class TIniFile;

// The text animation row's action: the dialog over the first selected object's text, times and
// rules (lines through expander when given); on Ok the rules go to every selected object, in
// selection order. Ok or not, the form's state goes to settings ("TextAnimation", "Form").
// False when nothing is selected or the user cancelled. reference may be nil (the work area).
bool EditTextAnimation(const std::vector<TKovObjectProps*>& selection, TIniFile* settings,
                       TFormServices* reference,
                       const std::function<UnicodeString(const UnicodeString&)>& expander);

}  // namespace kov
