// OsText - standard UTF-8 where text crosses to the operating system.
//
// File names, environment values and messages handed to the OS are standard
// UTF-8. Inside, the system keeps UTF-16 (UnicodeString) and its own UTF-8 rules.
// Pure functions; any thread.
#pragma once
#include "SysDefs.h"
#include <string>
#include <string_view>

namespace kov {

// UTF-16 to standard UTF-8; a lone surrogate becomes U+FFFD.
std::string ToOsText(std::u16string_view text);
// Standard UTF-8 to UTF-16; every malformed or overlong sequence becomes U+FFFD.
UnicodeString FromOsText(std::string_view text);

}  // namespace kov
