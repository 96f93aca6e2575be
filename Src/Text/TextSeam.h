// TextSeam - what the text library asks of the program that uses it: the glyph-style presets
// (kept by the project library) and the reading of "Shadow: " picture names (the scene's).
//
// The program's wiring installs it once at start-up (TextSeam().Install); it is optional:
// without it every member keeps the default written beside it. Read from any thread that lays
// out or draws text.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <functional>

namespace kov {

struct TShadowNameFields;

struct TTextSeam {
    // Finds the JSON text of a glyph-style preset by name; false when there is none. Default
    // (empty): only the built-in styles are known.
    std::function<bool(const UnicodeString& name, UnicodeString& json)> ReadGlyphStylePreset = {};
    // Fills params from a "Shadow: " picture name; fields that are missing keep their values.
    // Default (empty): the name changes nothing.
    std::function<void(const UnicodeString& name, TShadowNameFields& params)> ReadShadowName = {};
};

// The installed text seam.
TSeamSlot<TTextSeam>& TextSeam();

}  // namespace kov
