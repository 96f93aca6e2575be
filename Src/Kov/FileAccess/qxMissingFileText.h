// qxMissingFileText - the placeholder picture's lines drawn as vector text.
//
// The file-access start-up puts DrawMissingFileText into its back end (MissingFileText): the
// lines in "Arial" (through the font services' substitute), text colour over the background
// colour, at the given scale. Without glyphs (no vectorizer running, no font at all) it draws
// what the default body draws: the background alone. Any thread.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include <vector>

namespace kov {

class TBitmap;

TRef<TBitmap> DrawMissingFileText(const std::vector<UnicodeString>& lines, TColor32 textColor,
                                  TColor32 backColor, double scale);

void InitMissingFileTextModule();
void FinishMissingFileTextModule();

}  // namespace kov
