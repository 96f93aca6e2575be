// qxActionStrings - the action texts of show objects and the command records they stand for.
#include "qxActionStrings.h"
#include "qyStringUtils.h"

namespace kov {

namespace {

struct TActionWord {
    const char16_t* Word;
    int32_t Kind;
};

// The words without argument, in the order they are tried.
constexpr TActionWord kActionWords[] = {
    {u"exit", 1},       {u"nextslide", 2}, {u"prevslide", 3},     {u"help", 4},
    {u"gotofirstslide", 5}, {u"pause", 7}, {u"print", 11},        {u"stop", 14},
    {u"closedialog", 17}, {u"saveslide", 18}, {u"changeprinter", 19},
};

// The words with an argument in parentheses, in the order they are tried. Only "gotoslide("
// takes its argument bare; the others quote it.
constexpr TActionWord kActionCalls[] = {
    {u"gotoslide(", 6},       {u"openwebsite(", 8},     {u"writeemail(", 9},
    {u"runapp(", 10},         {u"runappandexit(", 12},  {u"runpresentation(", 13},
    {u"runpresentationandreturn(", 15}, {u"opendialog(", 16},
};

// Command per parser kind.
constexpr int32_t kKindCommands[20] = {
    kacNone,        kacExit,         kacNextSlide,       kacPrevSlide,   kacHelp,
    kacGotoSlide,   kacGotoSlide,    kacPause,           kacOpenWebSite, kacWriteEmail,
    kacRunApp,      kacPrint,        kacRunAppAndExit,   kacRunPresentation, kacStop,
    kacRunPresentationAndReturn,     kacOpenDialog,      kacCloseDialog, kacSaveSlide,
    kacChangePrinter,
};

bool StartsWith(const UnicodeString& s, const char16_t* prefix)
{
    const UnicodeString p(prefix);
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

// A decimal integer with an optional sign and nothing else; false otherwise or on overflow.
bool ParseActionNumber(const UnicodeString& s, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i >= s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
        v = v * 10 + (s[i] - u'0');
        if (v > int64_t(2147483648LL))
            return false;
    }
    v = negative ? -v : v;
    if (v > 2147483647 || v < -2147483647 - 1)
        return false;
    value = int32_t(v);
    return true;
}

}  // namespace

void SetObjectAction(ObjectAction& action, int32_t command, int32_t number,
                     const UnicodeString& text)
{
    action.Command = command;
    action.Number = number;
    action.Text = text;
}

void ParseActionText(const UnicodeString& text, int32_t& kind, UnicodeString& argument)
{
    kind = 0;
    argument.clear();
    const UnicodeString lower = LowerCase(text);
    for (const TActionWord& w : kActionWords)
        if (lower == w.Word) {
            kind = w.Kind;
            return;
        }
    for (const TActionWord& w : kActionCalls) {
        if (!StartsWith(lower, w.Word))
            continue;
        kind = w.Kind;
        const size_t prefix = UnicodeString(w.Word).size();
        // The closing ")" (and the quotes of a quoted argument) are cut without looking at
        // them; a text too short for them gives an empty argument.
        const size_t start = kind == 6 ? prefix : prefix + 1;
        const size_t tail = kind == 6 ? 1 : 2;
        if (text.size() >= start + tail)
            argument = text.substr(start, text.size() - tail - start);
        return;
    }
}

ObjectAction MakeObjectAction(const UnicodeString& text)
{
    ObjectAction a;
    int32_t kind = 0;
    UnicodeString arg;
    ParseActionText(text, kind, arg);
    if (kind <= 0 || kind >= 20)
        return a;
    int32_t number = 0;
    UnicodeString out;
    switch (kind) {
    case 6:
        if (!ParseActionNumber(arg, number))
            number = -1;
        out = arg;
        break;
    case 8: case 9: case 10: case 12: case 13: case 15: case 16:
        out = arg;
        break;
    default:
        break;
    }
    SetObjectAction(a, kKindCommands[kind], number, out);
    return a;
}

}  // namespace kov
