// qxIniClipboard - whole INI documents carried over the clipboard as plain text.
//
// The text is a header line of the caller's choosing, then the document's text form. A paste
// takes the clipboard text only when it starts with the caller's header, so each caller's
// private payloads are told apart from any other text. Two operations, no state; main thread
// (the clipboard object's thread). They work on the program-wide clipboard object (qxClipbrd):
// the system's clipboard through the window layer, else one inside the process.
#pragma once
#include "SysDefs.h"

namespace kov {

class TIniFile;

// Replaces the clipboard text with header, CR LF and the document's text (borrowed for the
// call); nothing once the clipboard object is gone (after the modules ended). Raises what writing the document into memory raises.
void CopyIniToClipboard(TIniFile* document, const UnicodeString& header);
// When the clipboard text starts with header (compared exactly), the document is cleared and
// loaded from the text after the header and its line break, and the result is true. False,
// the document untouched, for a missing or foreign clipboard text or text that does not load
// (too long, nested too deep). An empty header matches any text.
bool PasteIniFromClipboard(TIniFile* document, const UnicodeString& header);

}  // namespace kov
