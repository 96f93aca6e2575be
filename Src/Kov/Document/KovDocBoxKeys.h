// KovDocBoxKeys - the fill keys of boxes and the face keys of buttons, declared once.
//
// A box (a "Frame", "Box" or "Splitter" block; a frame is a box made clear) is filled with one
// colour or a gradient of two, each colour with an opacity of its own. A button ("Button"
// block) draws its face from a button theme, shifted in hue, saturation and lightness and sized
// around its caption (its first text block). Keys only; the objects, the object editor and its
// views, the new-object writer and the project's theme list read them.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// The type word of a button's block.
inline constexpr char16_t kButtonObjectType[] = u"Button";

}  // namespace DocKey

namespace DocBlock {

inline constexpr TDocBlock ButtonObject{TDocBlockKind::Object, DocKey::kButtonObjectType};

}  // namespace DocBlock

namespace DocKey {

// How a box is filled: with its first colour alone, or with a gradient from the first colour to
// the second from left to right, from top to bottom, from the top left corner or from the top
// right corner. Any other word (and a missing or empty key) fills with the first colour alone,
// as the box draws it.
inline constexpr const char16_t* kBoxFillWords[] = {u"Solid", u"HGradient", u"VGradient",
                                                    u"TLBRGradient", u"TRBLGradient"};
enum : int32_t {
    kBoxFillSolid = 0,
    kBoxFillHGradient = 1,
    kBoxFillVGradient = 2,
    kBoxFillTLBRGradient = 3,
    kBoxFillTRBLGradient = 4,
};
inline constexpr TDocWordKey BoxFill{DocBlock::Object, u"FillMode", kBoxFillSolid,
                                     {kBoxFillWords}};
// The box's colours: a Windows colour number (0x00BBGGRR, what the object editor stores) or
// "<red>,<green>,<blue>[,<alpha>]" of 0..255 (the new-object writer's); missing, empty or
// unreadable, black. A colour's own alpha is not used: its opacity is BoxAlpha1 or BoxAlpha2.
inline constexpr TDocTextKey BoxColor1{DocBlock::Object, u"Color1", u""};
inline constexpr TDocTextKey BoxColor2{DocBlock::Object, u"Color2", u""};
// The colours' opacity: a whole number whose low byte is the alpha (0 clear, 255 opaque; 384
// is 128, see BoxAlphaOf). Missing or no number, opaque: the object editor stores 255 as an
// empty value.
inline constexpr TDocIntKey BoxAlpha1{DocBlock::Object, u"Alpha1", 255};
inline constexpr TDocIntKey BoxAlpha2{DocBlock::Object, u"Alpha2", 255};

// The button's theme: a folder of the program's button themes, or "CustomBtn:<description>" for
// a face the button describes itself. Missing or empty, none; a theme that is not installed is
// drawn as "aqua", the shipped one. The project's theme list takes it from any object block.
inline constexpr TDocTextKey ButtonTheme{DocBlock::ButtonObject, u"Theme", u""};
// The opacity of the face and the one stored for the caption, in percent (the caption is drawn
// at its own opacity times the button's). The button reads a value that is unreadable, not
// finite or beyond +-1e9 as 100.
inline constexpr TDocFloatKey ButtonOpacity{DocBlock::ButtonObject, u"BtnOpacity", 100.0};
inline constexpr TDocFloatKey ButtonTextOpacity{DocBlock::ButtonObject, u"TxtOpacity", 100.0};
// The shift of the face's colours: the hue in degrees, the saturation and the lightness in
// percent. The object editor writes -180..180 and -100..100; the face is drawn with the number
// as stored.
inline constexpr TDocIntKey ButtonHue{DocBlock::ButtonObject, u"Hue", 0};
inline constexpr TDocIntKey ButtonSaturation{DocBlock::ButtonObject, u"Saturation", 0};
inline constexpr TDocIntKey ButtonLightness{DocBlock::ButtonObject, u"Lightness", 0};
// The face's least width, in percent of its height. Missing (new buttons do not write it), the
// width its theme gives, which the button keeps; the table's 0 is a theme's own default. Read
// as ButtonOpacity.
inline constexpr TDocFloatKey ButtonMinWidth{DocBlock::ButtonObject, u"BtnMinWidth", 0.0};
// The room beside the caption, in percent of the face's height; read as ButtonOpacity.
inline constexpr TDocFloatKey ButtonOffsetX{DocBlock::ButtonObject, u"BtnOffsetX", 100.0};

}  // namespace DocKey

// The alpha a box's BoxAlpha1 or BoxAlpha2 value stands for: its low byte (a value read as
// ReadDoc reads the key).
constexpr uint8_t BoxAlphaOf(int32_t stored)
{
    return uint8_t(uint32_t(stored) & 0xFF);
}

// Whether the fill of a box block shows nothing, as the box draws it: its first colour alone and
// that colour clear, or a gradient of two clear colours (the object's opacity aside). False for
// a nil block.
inline bool IsClearBoxFill(TIniList* box)
{
    const bool clear1 = BoxAlphaOf(ReadDoc(box, DocKey::BoxAlpha1)) == 0;
    if (ReadDoc(box, DocKey::BoxFill) == DocKey::kBoxFillSolid)
        return clear1;
    return clear1 && BoxAlphaOf(ReadDoc(box, DocKey::BoxAlpha2)) == 0;
}

}  // namespace kov
