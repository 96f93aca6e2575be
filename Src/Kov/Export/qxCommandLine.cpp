// qxCommandLine - splits one line of encoder options into named commands and their values.
#include "qxCommandLine.h"
#include "qxUTF8.h"

namespace kov::qxCommandLine {

// Turns an option line into commands with values in two passes: TokenizeCommandLine cuts the text
// at blanks outside quotes, then the TCommandLine constructor sorts the tokens into commands and
// strips the outer quotes from values. ValueText and GetValuesText go the other way and put quotes
// back. The list holds references to its commands and they to their values; the getters hand out
// plain pointers that add no reference.
UnicodeString TCommandParam::ValueText() const
{
    return Quoted ? u"\"" + Text + u"\"" : Text;
}

void TCommand::Dispose()
{
    Params.clear();
    TRefObject::Dispose();
}

UnicodeString TCommand::GetName() const
{
    return UTF8ToUnicode(Name);
}

int32_t TCommand::GetValueCount() const
{
    return int32_t(Params.size());
}

TCommandParam* TCommand::GetValue(int32_t index) const
{
    if (index < 0 || index >= int32_t(Params.size()))
        return nullptr;
    return Params[size_t(index)].Get();
}

UnicodeString TCommand::GetValuesText() const
{
    UnicodeString s;
    for (const TRef<TCommandParam>& p : Params) {
        if (!s.empty())
            s += u' ';
        s += p->ValueText();
    }
    return s;
}

std::vector<UnicodeString> TokenizeCommandLine(const UnicodeString& text)
{
    std::vector<UnicodeString> tokens;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && text[i] <= 32)
            ++i;
        const size_t start = i;
        bool inQuotes = false;
        // A quote may open anywhere in a token, so x="a b" stays one token; a quote left open
        // takes the rest of the text.
        while (i < n && (inQuotes || text[i] > 32)) {
            if (text[i] == u'"')
                inQuotes = !inQuotes;
            ++i;
        }
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

namespace {

TRef<TCommandParam> UnquoteToken(const UnicodeString& token)
{
    auto p = TRef<TCommandParam>::Adopt(new TCommandParam);
    const bool leading = !token.empty() && token.front() == u'"';
    // The size test keeps a lone quote from counting as both ends; it becomes an empty value with
    // Quoted set.
    const bool trailing = token.size() > 1 && token.back() == u'"';
    p->Quoted = leading || trailing;
    size_t from = leading ? 1 : 0;
    size_t to = trailing ? token.size() - 1 : token.size();
    p->Text = from < to ? token.substr(from, to - from) : UnicodeString();
    return p;
}

}  // namespace

TCommandLine::TCommandLine(const UnicodeString& text, char16_t prefix)
{
    Tokens = TokenizeCommandLine(text);
    // Stays valid while Commands grows, because the vector moves references and not the commands
    // themselves.
    TCommand* current = nullptr;
    auto add = [this](std::string name) {
        auto c = TRef<TCommand>::Adopt(new TCommand);
        c->Name = std::move(name);
        c->Index = int32_t(Commands.size());
        Commands.push_back(c);
        return c.Get();
    };
    for (const UnicodeString& token : Tokens) {
        if (token.empty())
            continue;
        // Tested on the raw token with its quotes: with prefix '-', -5 starts a command named 5,
        // but "-5" in quotes is a value.
        if (token.front() == prefix) {
            current = add(UnicodeToUTF8(token.substr(1)));
            continue;
        }
        if (!current)
            current = add({});
        current->Params.push_back(UnquoteToken(token));
    }
}

void TCommandLine::Dispose()
{
    Commands.clear();
    Tokens.clear();
    TRefObject::Dispose();
}

int32_t TCommandLine::GetCount() const
{
    return int32_t(Commands.size());
}

TCommand* TCommandLine::GetCommand(int32_t index) const
{
    if (index < 0 || index >= int32_t(Commands.size()))
        return nullptr;
    return Commands[size_t(index)].Get();
}

}  // namespace kov::qxCommandLine
