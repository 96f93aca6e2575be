// KovDocMaskKeys - the keys of mask and blend containers, declared once.
//
// A container ("ViewPort" block) shows its content object through its stencil object: as an
// opacity mask, a displacement, a gradient or a blend. Keys only; the show's containers, the
// object editor and the new-object writer read them. Beside them, the mark of a picture made
// from a preset mask.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// How the stencil acts on the content: 0 an opacity mask, 1 a displacement, 2 a displacement by
// colour channel, 3 a moving gradient, 4 a blend. Missing or unreadable, an opacity mask.
inline constexpr TDocIntKey MaskMode{DocBlock::Object, u"MaskMode", 0};
// A blend container's way of blending: the position in the editor's list (0 adds).
inline constexpr TDocIntKey BlendMode{DocBlock::Object, u"BlendMode", 0};
// The displacement's strength, in percent; a chroma displacement's strength of the red, green
// and blue channel; the gradient's width, in percent. Unreadable or infinite, 100; the
// containers cut the rest to +-1e9.
inline constexpr TDocFloatKey MaskStrength{DocBlock::Object, u"DispStrength", 100.0};
inline constexpr TDocFloatKey MaskStrengthRed{DocBlock::Object, u"DispStrengthr", 100.0};
inline constexpr TDocFloatKey MaskStrengthGreen{DocBlock::Object, u"DispStrengthg", 100.0};
inline constexpr TDocFloatKey MaskStrengthBlue{DocBlock::Object, u"DispStrengthb", 100.0};
inline constexpr TDocFloatKey MaskGradientWidth{DocBlock::Object, u"MaskGradW", 100.0};

// A picture that took one of the program's preset masks ("PresetedMask:<name>") for its file:
// "1". Kept as a record only (the picture is drawn as any other); a picture turned into a clip
// drops it.
inline constexpr TDocBoolKey IsMask{DocBlock::Object, u"IsMask", false};

}  // namespace DocKey

}  // namespace kov
