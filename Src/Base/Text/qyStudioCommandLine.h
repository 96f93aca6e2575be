// qyStudioCommandLine - the authoring program's command line: the argument list and the table of
// switches with their values.
//
// Not the player's switch table (that one lower-cases its keys): these keys are case-sensitive
// and live in namespace kov::qyCommandLine. The splitting is the program's own: a double quote
// toggles quoting, a backslash means nothing. The process-wide list and table are set once by
// the main block before anything reads them, then only read (main thread); any text splits,
// nothing here raises for odd input.
#pragma once
#include "SysObj.h"
#include "qxHashLists.h"
#include <cstdint>
#include <vector>

namespace kov::qyCommandLine {

// One value of a switch.
class TCommandItem : public TRefObject {
public:
    explicit TCommandItem(UnicodeString value) : Value(std::move(value)) {}
    UnicodeString Value;
};

// A switch and its values (TCommandItem, owned by the table), in command-line order.
class TCommand : public TKeyItem {
public:
    using TKeyItem::TKeyItem;
    int32_t ValueCount() const { return Count(); }
    // Empty outside 0 .. ValueCount() - 1.
    UnicodeString Value(int32_t index) const;
};

// Switch names without their leading dash to their TCommand; the empty name holds what comes
// before the first switch (the program path first).
class TCommandsStorage : public THashList {
public:
    explicit TCommandsStorage(int32_t bucketCount = 251) : THashList(bucketCount) {}
    void Dispose() override;  // frees every switch with its values
    TKeyItem* NewKeyItem(THashItem* bucket, const UnicodeString& key) override;
    // The switch, or nil when it was not given (a switch without values still has one).
    TCommand* GetCommand(const UnicodeString& key);
};

// The text of the token of `length` characters at the 0-based start of text: a leading and a
// trailing double quote dropped, then every other double quote dropped.
UnicodeString UnquoteToken(const UnicodeString& text, size_t start, size_t length);
// Appends the tokens of text to list, unquoted. Characters up to U+0020 separate tokens outside
// quotes; the quoting state carries over from one token to the next, so an unmatched quote
// runs to the end of the text. A token of two quotes gives an empty item.
void SplitCommandLine(const UnicodeString& text, std::vector<UnicodeString>& list);
// Files the items of list into table: an item beginning with "-" makes the rest the current
// switch (created when new), any other non-empty item is a value of the current switch (first
// the empty one). A switch given twice collects the values of both.
void FillCommands(const std::vector<UnicodeString>& list, TCommandsStorage& table);
// SplitCommandLine, then FillCommands over the items appended.
void ParseCommandLine(const UnicodeString& text, std::vector<UnicodeString>& list,
                      TCommandsStorage& table);

// The process's arguments (item 0 the program path as typed) and their table. The main block
// sets them from argv; until then both are empty.
void SetProgramArguments(const std::vector<UnicodeString>& args);
void FreeProgramArguments();
// Item index of the argument list; empty beyond the last item.
UnicodeString ParamStr(int32_t index);
int32_t ParamCount();  // the number of items, the program path included
// The switch of the process's command line, or nil. Borrowed until FreeProgramArguments.
TCommand* GetCommand(const UnicodeString& key);

}  // namespace kov::qyCommandLine
