// ShowVectorTexts - the vector-text renderings a published show carries.
//
// A text object that is not drawn as a picture names the outlines of its text in one font
// ("VectTxt2: " names); a published show carries those outlines so that it draws its texts the
// same where the fonts are missing. The names come from the show document: every "Text" object
// of the slides and the dialogs (keyframe blocks skipped), its lines as stored; a slide or a
// custom dialog whose texts hold macros is built as the player builds it (its pictures read from
// the disk where the document names them) and those texts give their lines with the macros
// answered, placed at the slide's start in the show's times. Any thread that may build slides;
// the show is borrowed for the call.
#pragma once
#include "SysObj.h"
#include <vector>

namespace kov {

class TShowModel;

// The "VectTxt2: " names (still escaped) of every such text of the show's document, in
// document order: texts with equal parameters give one name as often as they occur.
std::vector<UnicodeString> GetVectorTextNames(const TShowModel* show);
// The distinct "VectTxt2: " names (still escaped) of the show's texts, in document order.
std::vector<UnicodeString> ShowVectorTextNames(const TShowModel* show);

}  // namespace kov
