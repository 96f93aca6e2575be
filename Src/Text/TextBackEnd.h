// TextBackEnd - the text library's back end: the table of what the font machinery of the
// platform makes (vectorizers of glyph outlines, the font-list thread), with its null twin.
//
// The text start-up selects the FreeType back end (FTVectorizer); until then, and after its
// end, the null twin stands: no vectorizer (texts have their lines but no glyphs), no font
// list. Selected on the main thread while nothing lays out text; read from any thread.
#pragma once
#include "SysObj.h"

namespace kov {

class TFontThread;
class TVectorizer;

struct TTextBackEnd {
    const char* Name;
    TRef<TVectorizer> (*CreateVectorizer)();  // a new vectorizer; empty: none
    TRef<TFontThread> (*CreateFontThread)();  // a font-list thread that starts at once; empty: none
};
// No back end: nothing is made.
extern const TTextBackEnd kNoTextBackEnd;
// The back end in use (kNoTextBackEnd until one is selected).
const TTextBackEnd& CurrentTextBackEnd();
// Selects the back end (the text start-up; the null twin at its end; tests).
void SelectTextBackEnd(const TTextBackEnd& backEnd);

// A new vectorizer of the current back end, or null.
TRef<TVectorizer> CreateVectorizer();
// A new font-list thread of the current back end (it starts loading at once), or null.
TRef<TFontThread> CreateFontThread();

}  // namespace kov
