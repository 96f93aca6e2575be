// qxParamText - the values of object, effect and option settings to and from their INI text;
// "TextWithSize:" names; keyframe rescaling when a text object's text changes.
//
// Readers never fail: a missing item or a wrong field count gives the whole default, a bad
// field that component's default. Numbers are written with "." in every locale. Pure
// functions; the INI nodes are the caller's, for one thread at a time.
#pragma once
#include "Dev3DMath.h"
#include "SysDefs.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniItem;
class TIniList;

UnicodeString BoolToIniText(bool b);
bool IniTextToBool(const UnicodeString& text);  // only "1"
// Fixed point, "." and at most 6 decimals, trailing zeros and a bare "." removed.
UnicodeString FloatToIniText(double value);
// "," or "." as the decimal separator, at most three decimals read; 0 when not a number.
float IniTextToFloat(const UnicodeString& text);

TPoint IniValueToPoint(const TIniItem* item, TPoint def);
TPointF IniKeyToPointF(TIniList* list, const UnicodeString& key, TPointF def);
void IniValueToRectF(TRectF& out, const TIniItem* item, const TRectF& def);
void IniValueToVec3F(TVec3F& out, const TIniItem* item, const TVec3F& def);
void IniValueToColor3(TFColor& out, const TIniItem* item, const TFColor& def);
TColor32 IniValueToColor32(const TIniItem* item, TColor32 def);
// Fields "Bold", "Italic", "Underline", "StrikeOut" (exact) set bits 1, 2, 4, 8.
uint8_t IniValueToFontStyle(const TIniItem* item);
// The same with "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut", of the key of list.
uint8_t IniKeyToFontStyleFS(TIniList* list, const UnicodeString& key);
// A Windows COLORREF (0x00BBGGRR) as blue, green, red.
void ColorRefToColor3(TFColor& out, uint32_t value);

// "TextWithSize:" width ":" height ":" text; numbers that do not parse give 0.
void ParseTextWithSizeName(UnicodeString& text, const UnicodeString& name, int32_t& width,
                           int32_t& height);

// Scales "ScaleX" and "ScaleY" of every "keypoint" child of node by the ratio of the rendered
// heights of newLines and of the node's stored "Text" (both at 72 points in the node's font).
void RescaleTextKeyPoints(TIniList* node, const std::vector<UnicodeString>& newLines);
// The same with the text and font of oldNode for the stored height and of newNode for the new.
void RescaleTextKeyPointsFrom(TIniList* oldNode, TIniList* newNode);

}  // namespace kov
