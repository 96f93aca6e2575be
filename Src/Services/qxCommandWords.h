// qxCommandWords - command lines taken apart: a list of command lines into its lines, a line
// into program and parameters or into argument words, its command word and the words the
// system refuses to run.
//
// Pure functions; any thread.
#pragma once
#include "SysDefs.h"
#include <vector>

namespace kov {

// The command word of a command line: the program name without folder and extension, lower
// case; ">" when the line redirects anywhere.
UnicodeString GetCommandWord(const UnicodeString& commandLine);
// Whether the command word is refused: the Windows command interpreter's words and system tools,
// and their Unix counterparts (shells, interpreters, env, sudo and the like, file and system
// tools, terminals), each of which would run or destroy whatever it is given.
bool IsProhibitedCommandWord(const UnicodeString& word);
// Whether the command line may run: its command word is not a refused one.
bool IsCommandAllowed(const UnicodeString& commandLine);

// The words of a command line: blanks and tabs separate, double quotes group (and go).
std::vector<UnicodeString> SplitCommandArguments(const UnicodeString& commandLine);
// The argument vector of a command line by the rules Windows programs read their command line
// with: the program word runs to the next blank or, quoted, to the next quote; in the other
// words 2n backslashes before a quote give n and the quote groups, 2n+1 give n and a literal
// quote, "" inside quotes is a literal quote, other backslashes stay. An open quote runs to
// the end (one argument).
std::vector<UnicodeString> SplitCommandLine(const UnicodeString& commandLine);

// The command lines of a command list: lines separated by commas outside double quotes, each
// trimmed of spaces (empty ones kept); a list without a comma is its only line, untrimmed.
std::vector<UnicodeString> SplitCommandList(const UnicodeString& commands);

// A command line as program and parameters: the program ends at the first quote after its first
// character, or at a blank when the line does not start with a quote; quotes are dropped from
// both parts, then the program is quoted again when the line started with a quote, and the
// parameters as a whole when they held a quote. Both trimmed of spaces.
struct TProgramParameters {
    UnicodeString Program;
    UnicodeString Parameters;
};
TProgramParameters SplitProgramParameters(const UnicodeString& commandLine);

// The text in double quotes: one added in front and one at the end unless already there; an
// empty text stays empty.
UnicodeString QuotePath(const UnicodeString& text);
// A text longer than five characters loses a leading double quote, then a trailing one.
UnicodeString UnquotePath(const UnicodeString& text);

// The message shown for a refused command line.
inline constexpr const char16_t* kProhibitedCommandText =
    u"Command line contains prohibited command and will not be performed.";

}  // namespace kov
