// qyCommandLine - the program's command line: the raw arguments and the switch table.
#include "qyCommandLine.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include "qxCommandWords.h"
#include <cstring>

namespace kov {

namespace {

// Turns the arguments into a raw list and a table from switch to values, and holds the one line
// that belongs to the program. The constructor and FromText both fill FRaw and then call Parse,
// the one place that writes the table; the queries only look things up.
TRef<TCommandLine> GProgramLine;

}  // namespace

TCommandLine::TCommandLine(std::vector<UnicodeString> args) : FRaw(std::move(args))
{
    // Starts behind the program word; an empty list gives an empty table.
    Parse(1);
}

// Uses the private default constructor so that parsing can start at word 0.
TRef<TCommandLine> TCommandLine::FromText(const UnicodeString& text)
{
    auto line = TRef<TCommandLine>::Adopt(new TCommandLine());
    line->FRaw = SplitCommandArguments(text);
    line->Parse(0);
    return line;
}

TRef<TCommandLine> TCommandLine::FromArgs(int argc, const char* const* argv)
{
    std::vector<UnicodeString> args;
    for (int i = 0; i < argc; ++i) {
        const size_t n = std::strlen(argv[i]);
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(argv[i]), n);
        UnicodeString text;
        // Decided per argument: a lone byte E9 is not valid UTF-8 and becomes "é", while the other
        // arguments are still read as UTF-8.
        if (!TryUTF8ToUnicode(bytes, 0, int32_t(n), text))
            text = CodePageToUnicode(bytes, 0, int32_t(n), 1252);
        args.push_back(std::move(text));
    }
    return New<TCommandLine>(std::move(args));
}

void TCommandLine::Parse(size_t first)
{
    // Empty until the first switch. The words a -Log x -log y give "" the value a and "log" the
    // values x and y. A value such as -5 starts a switch of its own.
    UnicodeString key;
    for (size_t i = first; i < FRaw.size(); ++i) {
        const UnicodeString& arg = FRaw[i];
        if (!arg.empty() && arg[0] == u'-') {
            key = LowerCase(arg.substr(1));
            FSwitches[key];  // present, even without values
        } else {
            FSwitches[key].push_back(arg);
        }
    }
}

// Keys are stored in lower case without the first "-", and the lookup does not convert, so pass
// them in that form.
bool TCommandLine::HasKey(const UnicodeString& key) const
{
    return FSwitches.count(key) != 0;
}

int32_t TCommandLine::ValueCount(const UnicodeString& key) const
{
    const auto it = FSwitches.find(key);
    // A switch without values also gives 0; HasKey tells the two apart.
    return it == FSwitches.end() ? 0 : int32_t(it->second.size());
}

bool TCommandLine::GetValue(const UnicodeString& key, int32_t index, UnicodeString& value) const
{
    const auto it = FSwitches.find(key);
    if (it == FSwitches.end() || index < 0 || size_t(index) >= it->second.size())
        return false;
    value = it->second[size_t(index)];
    return true;
}

bool TCommandLine::HasRawArgument(const UnicodeString& text) const
{
    for (const UnicodeString& arg : FRaw)
        if (arg == text)
            return true;
    return false;
}

// Creates the empty line on first use. Don't keep the pointer across SetProgramCommandLine, which
// drops this holder's reference.
TCommandLine* GetProgramCommandLine()
{
    if (!GProgramLine)
        GProgramLine = New<TCommandLine>(std::vector<UnicodeString>{});
    return GProgramLine.Get();
}

void SetProgramCommandLine(TRef<TCommandLine> commandLine)
{
    GProgramLine = std::move(commandLine);
}

}  // namespace kov
