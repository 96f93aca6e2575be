// qxTextElement - text elements (one measured run of text in one font) and the font list.
//
// A text element answers how wide a range is, where the caret before and after a character
// stands, which character is nearest an x position and how high the line is; it caches range
// widths. Positions are 1-based UTF-16 code-unit positions. An element belongs to one thread
// at a time. TFontThread loads the installed families on its own worker and hands them to any
// thread that asks; CreateFontThread (TextBackEnd.h) makes one through the text back end.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxMonitors.h"
#include "qxTextServices.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TStringList;

struct TTextExtent {
    int32_t LeftBearing = 0;   // ink's left edge from the origin
    int32_t InkWidth = 0;
    int32_t RightBearing = 0;  // from the ink's right edge to the advance
    int32_t Advance = 0;       // the width for layout
};

struct TIntPair {
    int32_t First = 0, Second = 0;
};

// Direction codes: none, left-to-right embedding, right-to-left embedding, left-to-right
// override, right-to-left override.
enum : int32_t { tdNone = 0, tdLTREmbed = 1, tdRTLEmbed = 2, tdLTROverride = 3, tdRTLOverride = 4 };

class TTextElement;
// (element, count, flag) -> a smaller count, say up to the previous word break.
using TStepBackFunc = int32_t (*)(TTextElement* element, int32_t count, bool flag);

class TTextElement : public TRefObject {
public:
    TTextElement(const TFontParams& font, int32_t direction);
    void Dispose() override;

    virtual TFontMetrics GetMetrics() = 0;
    // For index clamped into 0 .. Length: the caret x before and after that character; index
    // 0 gives the caret before the first character twice.
    virtual TIntPair GetCharEdges(int32_t index) = 0;
    // The character shares its glyph cluster with the one before: no caret between them.
    virtual bool IsInsideCluster(int32_t index) = 0;
    virtual int32_t GetUnderlineThickness() = 0;
    virtual int32_t GetUnderlinePosition() = 0;  // above the baseline
    virtual int32_t MeasureRange(int32_t start, int32_t count) = 0;
    virtual TTextExtent GetExtent() = 0;
    // How many characters from start fit into maxWidth, stepping back through stepBack
    // (without one, found by halving: a range's width grows with its count).
    virtual int32_t FitCount(int32_t start, int32_t maxWidth, TStepBackFunc stepBack);
    // A new element of the same class, font and direction for the range; the caller owns it.
    virtual TRef<TTextElement> CreateRange(int32_t start, int32_t count) = 0;
    // What drawing the element at origin touches.
    virtual TRect GetInkRect(TPoint origin);
    TRect GetLineRect(TPoint origin);

    int32_t GetWidth() { return GetExtent().Advance; }
    // MeasureRange, cached for ranges that start at the first or end at the last character.
    int32_t RangeWidth(int32_t start, int32_t count);
    // The character index whose caret edge lies nearest x; false (index 0) when none.
    bool FindNearestCaret(int32_t x, int32_t& index);

    int32_t Direction() const { return FDirection; }
    int32_t Length() const { return FLength; }
    const TFontParams& Font() const { return FFont; }

protected:
    void ClearWidthCaches();

    std::vector<int32_t> FPrefixWidths;  // entry n-1: width of the first n characters
    std::vector<int32_t> FSuffixWidths;  // entry n-1: width of the last n characters
    int32_t FDirection = 0;
    int32_t FLength = 0;
    TFontParams FFont;
};

class TFontInfo : public TRefObject {
public:
    UnicodeString Name;
    bool Scalable = false;  // outlines, or a device font of variable pitch
    bool FixedPitch = false;
};

class TFontThread : public TActiveMonitor {
public:
    void Dispose() override;
    // Asks the worker to stop, then waits for it.
    virtual void TerminateAndWait();
    // Waits until the list is published (or a stop was asked), then appends the names that
    // pass to list; returns how many. A name passes when its object is no TFontInfo, or when
    // (not scalableOnly or Scalable) and (allowFixedPitch or not FixedPitch).
    int32_t GetFontNames(TStringList* list, bool scalableOnly, bool allowFixedPitch);
    // The worker's result: takes over the names and objects of list (left empty).
    void PublishFontList(TStringList* list);

private:
    TStringList* FFontList = nullptr;  // owned, with its TFontInfo objects
};

// A font-list thread is made by the text back end (TextBackEnd.h, CreateFontThread).

}  // namespace kov
