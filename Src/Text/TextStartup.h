// TextStartup - the start-up steps of the text library, in order.
//
// The character table, the vectorizer hook, the font services on FreeType, the font replacer,
// the font-list thread factory, the FreeType vectorizer, the glyph cache and the music icons'
// loader. Main thread only.
#pragma once
#include "Startup.h"

namespace kov {

std::span<const TModuleStep> TextModuleSteps();

}  // namespace kov
