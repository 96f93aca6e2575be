// qxKovEffectsPriv - helpers shared by the catalogue's own modules; no other folder includes it.
#pragma once
#include "SysDefs.h"
#include <vector>

namespace kov {
class TByteString;
class TIniItem;
class TIniList;
namespace effects {

UnicodeString Fold(const UnicodeString& s);
// The folded UTF-16 form of UTF-8 bytes (damaged bytes read as U+FFFD, then folded).
UnicodeString FoldBytes(const TByteString& bytes);
// The non-empty names of a separated list, in order; linear in the text.
std::vector<UnicodeString> SplitNames(const UnicodeString& text, char16_t separator);
// A new GUID in its upper-case braced form.
UnicodeString NewGuidText();
// The text of key in list; empty when either is missing.
UnicodeString ItemValue(TIniList* list, const UnicodeString& key);
// A revision text as a number; 0 when empty or unreadable.
double RevisionOf(const UnicodeString& text);

}  // namespace effects
}  // namespace kov
