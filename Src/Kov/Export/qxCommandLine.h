// qxCommandLine - splits one line of encoder options ("-preset slow -crf 20") into an ordered
// list of named commands and their values.
//
// Not the program's own switch table (that one also has a TCommand): these classes live in
// namespace kov::qxCommandLine. Plain data built once and then only read; any thread may read
// a finished list. Any text tokenizes: nothing here raises for odd input.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <string>
#include <vector>

namespace kov::qxCommandLine {

class TCommandParam : public TRefObject {
public:
    UnicodeString Text;   // without the surrounding double quotes
    bool Quoted = false;  // the token began or ended with a double quote
    // Text, in double quotes again when it was quoted.
    UnicodeString ValueText() const;
};

class TCommand : public TRefObject {
public:
    void Dispose() override;
    std::string Name;     // UTF-8; empty for values before any named option
    int32_t Index = 0;    // position in the owner's command list
    std::vector<TRef<TCommandParam>> Params;

    UnicodeString GetName() const;
    int32_t GetValueCount() const;
    // nil outside 0 .. count - 1.
    TCommandParam* GetValue(int32_t index) const;
    // Every value's ValueText joined by single blanks.
    UnicodeString GetValuesText() const;
};

class TCommandLine : public TRefObject {
public:
    // A token that starts with prefix names a new command (the rest of the token); any other
    // token is a value of the current command (a nameless one before the first name).
    TCommandLine(const UnicodeString& text, char16_t prefix);
    void Dispose() override;

    int32_t GetCount() const;
    TCommand* GetCommand(int32_t index) const;  // nil outside 0 .. count - 1

    std::vector<TRef<TCommand>> Commands;
    std::vector<UnicodeString> Tokens;  // the raw tokens, quotes kept
};

// The tokens of text: runs of characters above 32, where blanks between double quotes belong
// to the token (the quotes stay in it).
std::vector<UnicodeString> TokenizeCommandLine(const UnicodeString& text);

}  // namespace kov::qxCommandLine
