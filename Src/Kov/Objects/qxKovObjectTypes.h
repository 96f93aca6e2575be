// qxKovObjectTypes - the object-type factory of this library's types and the image search of
// the text macros, installed at start-up.
//
// Start-up only; the hooks are read afterwards by whoever loads a slide.
#pragma once

namespace kov {

// Installs the factory (types 1-7) and the image-search hooks; the end removes them.
void InitObjectTypesModule();
void FinishObjectTypesModule();

}  // namespace kov
