// qyCommandLine - the program's command line: the raw arguments and the switch table.
//
// An argument that begins with "-" starts a switch whose key is the rest of the argument in
// lower case ("--frames" gives the key "-frames"); each following argument that does not begin
// with "-" is one value of that switch; plain arguments before the first switch are values of
// the empty key. Made once at start-up (or for any text: the run-show commands) and then only
// read; any thread may read a finished table.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kov {

class TCommandLine : public TRefObject {
public:
    // args[0] is the program itself (kept in the raw list, not in the table).
    explicit TCommandLine(std::vector<UnicodeString> args);
    // A command line given as text: words split at blanks, double quotes grouping (and
    // removed); there is no program word.
    static TRef<TCommandLine> FromText(const UnicodeString& text);
    // From main's arguments (UTF-8; bytes that are not are read as Windows-1252).
    static TRef<TCommandLine> FromArgs(int argc, const char* const* argv);

    bool HasKey(const UnicodeString& key) const;
    int32_t ValueCount(const UnicodeString& key) const;
    // Value number index of key; false when there is none.
    bool GetValue(const UnicodeString& key, int32_t index, UnicodeString& value) const;
    // The raw arguments, index 0 the program (for a text: the first word).
    const std::vector<UnicodeString>& Raw() const { return FRaw; }
    // Exact, case-sensitive comparison with every raw argument, index 0 included.
    bool HasRawArgument(const UnicodeString& text) const;

private:
    TCommandLine() = default;
    void Parse(size_t first);
    std::vector<UnicodeString> FRaw;
    std::unordered_map<UnicodeString, std::vector<UnicodeString>> FSwitches;
};

// The program's command line (an empty one until SetProgramCommandLine). Borrowed.
TCommandLine* GetProgramCommandLine();
void SetProgramCommandLine(TRef<TCommandLine> commandLine);

}  // namespace kov
