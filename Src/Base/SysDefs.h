// SysDefs - the few type names every module of the system shares.
//
// UnicodeString is the text of every interface (UTF-16). 8-bit text inside the
// system is UTF-8; standard UTF-8 only where text crosses to the OS (OsText.h).
#pragma once
#include <cstdint>
#include <string>

namespace kov {
using UnicodeString = std::u16string;
using WideChar = char16_t;
}  // namespace kov
