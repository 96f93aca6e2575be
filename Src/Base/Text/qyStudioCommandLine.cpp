// qyStudioCommandLine - the authoring program's command line.
#include "qyStudioCommandLine.h"
#include <algorithm>

namespace kov::qyCommandLine {

// The cast relies on FillCommands putting nothing but TCommandItem objects into a switch.
UnicodeString TCommand::Value(int32_t index) const
{
    auto* item = static_cast<TCommandItem*>(Get(index));
    return item ? item->Value : UnicodeString();
}

void TCommandsStorage::Dispose()
{
    Clear(true);
    THashList::Dispose();
}

// Makes the table's entries TCommand objects, which the casts in GetCommand depend on.
TKeyItem* TCommandsStorage::NewKeyItem(THashItem* bucket, const UnicodeString& key)
{
    return New<TCommand>(bucket, key).Detach();
}

TCommand* TCommandsStorage::GetCommand(const UnicodeString& key)
{
    TKeyItem* item = nullptr;
    return TryGet(key, item) ? static_cast<TCommand*>(item) : nullptr;
}

UnicodeString UnquoteToken(const UnicodeString& text, size_t start, size_t length)
{
    if (start >= text.size())
        return {};
    length = std::min(length, text.size() - start);
    if (length > 0 && text[start] == u'"') {
        ++start;
        --length;
    }
    // The length is tested again because a token of one lone quote is already used up by the step
    // above; without the test the same quote would match again and the length would wrap.
    if (length > 0 && text[start + length - 1] == u'"')
        --length;
    UnicodeString out;
    out.reserve(length);
    for (size_t i = start; i < start + length; ++i)
        if (text[i] != u'"')
            out += text[i];
    return out;
}

void SplitCommandLine(const UnicodeString& text, std::vector<UnicodeString>& list)
{
    const size_t n = text.size();
    size_t p = 0;
    bool inQuotes = false;  // deliberately kept from one token to the next
    while (p < n) {
        while (p < n && text[p] <= 32)
            ++p;
        const size_t start = p;
        while (p < n) {
            // Quotes may open in the middle of a token: -p="a b" stays one token and is stored as
            // -p=a b.
            if (text[p] == u'"')
                inQuotes = !inQuotes;
            else if (text[p] <= 32 && !inQuotes)
                break;
            ++p;
        }
        if (p > start)
            list.push_back(UnquoteToken(text, start, p - start));
    }
}

void FillCommands(const std::vector<UnicodeString>& list, TCommandsStorage& table)
{
    // For the items prog, -a, 1, -b, -a, 2 the empty name gets prog, a gets 1 and 2, and b exists
    // without values. A lone "-" selects the empty name again.
    TKeyItem* current = nullptr;
    for (const UnicodeString& item : list) {
        if (item.empty())
            continue;
        if (item.front() == u'-') {
            current = table.GetOrAdd(item.substr(1));
            continue;
        }
        if (!current)
            current = table.GetOrAdd(UnicodeString());
        current->Add(New<TCommandItem>(item).Detach());
    }
}

void ParseCommandLine(const UnicodeString& text, std::vector<UnicodeString>& list,
                      TCommandsStorage& table)
{
    // Split into a fresh list so that items the caller already had in list are not filed into the
    // table a second time.
    std::vector<UnicodeString> added;
    SplitCommandLine(text, added);
    FillCommands(added, table);
    list.insert(list.end(), added.begin(), added.end());
}

namespace {

std::vector<UnicodeString>& ProgramArgs()
{
    // A local static is built on first use, so a read before SetProgramArguments finds an empty
    // list.
    static std::vector<UnicodeString> args;
    return args;
}

TRef<TCommandsStorage>& ProgramTable()
{
    static TRef<TCommandsStorage> table;
    return table;
}

}  // namespace

void SetProgramArguments(const std::vector<UnicodeString>& args)
{
    FreeProgramArguments();
    ProgramArgs() = args;
    ProgramTable() = New<TCommandsStorage>(251);
    FillCommands(args, *ProgramTable());
}

void FreeProgramArguments()
{
    // Dropping the table here ends the life of the pointers GetCommand gave out, and
    // SetProgramArguments passes through here as well.
    ProgramTable() = nullptr;
    ProgramArgs().clear();
}

UnicodeString ParamStr(int32_t index)
{
    const auto& args = ProgramArgs();
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    return index >= 0 && size_t(index) < args.size() ? args[size_t(index)] : UnicodeString();
}

int32_t ParamCount() { return int32_t(ProgramArgs().size()); }

TCommand* GetCommand(const UnicodeString& key)
{
    return ProgramTable() ? ProgramTable()->GetCommand(key) : nullptr;
}

}  // namespace kov::qyCommandLine
