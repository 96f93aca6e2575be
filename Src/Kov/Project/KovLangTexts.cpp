// KovLangTexts - the user-interface texts of the authoring program from its language files.
#include "KovLangTexts.h"
#include "ProjectBackEnd.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qyFileUtils.h"
#include <vector>

namespace kov {

// Keeps one record of loaded language documents and answers text lookups from it.
// LoadLanguageFiles fills the record, GetLangText and FindLangSection read it, and
// FreeLanguageFiles empties it, so lookups before loading or after freeing find no documents.
// GetLangText asks the back end's hook before it looks at the record; FindLangSection does not.
// FormatLangText stands apart: it works on its arguments alone and touches no shared state.
TKovLngConsts KovLngConsts;

namespace {

// What the current language answers for a key it lacks; never a real text.
constexpr const char16_t* kNoString = u"-errornostring-";

// Current and English are separate documents even when the language is English, so replacing
// Current leaves the fallback as it was.
struct TLangFiles {
    TRef<TIniFile> Current;
    TRef<TIniFile> English;
    UnicodeString Language;
};

// The static is built on the first call, so code that runs during static initialization still
// finds it constructed.
TLangFiles& LangFiles()
{
    static TLangFiles files;
    return files;
}

// A missing or damaged file gives an empty document, not null, and half-read content is cleared.
// GetLangText relies on this: a null document makes it answer def without trying the other one.
TRef<TIniFile> LoadLangFile(const UnicodeString& file)
{
    auto ini = New<TIniFile>();
    try {
        if (!FileExists(file) || !ini->LoadFromFile(file))
            ini->Clear();
    } catch (const std::exception&) {
        ini->Clear();
    }
    return ini;
}

}  // namespace

UnicodeString GetLangText(const UnicodeString& section, const UnicodeString& key,
                          const UnicodeString& def)
{
    if (const auto& text = ProjectBackEnd().LangText)
        return text(section, key, def);
    const TLangFiles& f = LangFiles();
    if (section.empty() && key.empty())
        return f.Language.empty() ? def : f.Language;
    if (!f.Current || !f.English)
        return def;
    // The marker tells a missing key from a key with an empty value: the first goes on to English,
    // the second returns the empty text.
    UnicodeString text = f.Current->ReadString(section, key, kNoString);
    if (text != kNoString)
        return text;
    return f.English->ReadString(section, key, def);
}

UnicodeString GetLangTextNoAmp(const UnicodeString& section, const UnicodeString& key,
                               const UnicodeString& def)
{
    UnicodeString text = GetLangText(section, key, def);
    const size_t amp = text.find(u'&');
    if (amp != UnicodeString::npos)
        text.erase(amp, 1);
    return text;
}

// "%1 of %2, %1" with "3" and "10" gives "3 of 10, %1", because the second "%1" finds its value
// already used.
UnicodeString FormatLangText(const UnicodeString& text, const UnicodeString* values,
                             size_t count)
{
    // The number each placeholder takes is read greedily: "%12" is twelve, never "%1" then "2".
    std::vector<bool> used(count, false);
    UnicodeString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c != u'%' || i + 1 >= text.size() || text[i + 1] < u'0' || text[i + 1] > u'9') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        uint64_t n = 0;
        bool huge = false;
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') {
            // Past 1000000 the number stops growing, so a long digit run cannot overflow n. The
            // remaining digits are still consumed, and the run is copied as it stands.
            if (n > 1000000)
                huge = true;
            else
                n = n * 10 + uint64_t(text[j] - u'0');
            ++j;
        }
        // "%01" is not a placeholder: a value's number is written without leading zeros.
        const bool placeholder = !huge && text[i + 1] != u'0' && n >= 1 && n <= count;
        if (placeholder && !used[size_t(n - 1)]) {
            used[size_t(n - 1)] = true;
            out += values[n - 1];
        } else {
            out.append(text, i, j - i);
        }
        // Continues behind the digits in the template, so a "%" inside an inserted value is not
        // seen.
        i = j;
    }
    return out;
}

UnicodeString FormatLangText(const UnicodeString& text,
                             std::initializer_list<UnicodeString> values)
{
    return FormatLangText(text, values.begin(), values.size());
}

// A section found in the current language hides the English one as a whole; keys it lacks are not
// filled in from English.
TIniSection* FindLangSection(const UnicodeString& name)
{
    const TLangFiles& f = LangFiles();
    if (f.Current)
        if (TIniSection* s = f.Current->FindSection(f.Current.Get(), name))
            return s;
    if (f.English)
        return f.English->FindSection(f.English.Get(), name);
    return nullptr;
}

UnicodeString LoadLanguageFiles(const UnicodeString& programFolder, const UnicodeString& name)
{
    TLangFiles& f = LangFiles();
    const UnicodeString folder = IncludeTrailingBackslash(programFolder);
    UnicodeString language = name.empty() ? UnicodeString(u"English") : name;
    // A name is a file name in the program's folder, never a path.
    if (language.find_first_of(u"/\\") != UnicodeString::npos ||
        !FileExists(folder + language + u".ini"))
        language = u"English";
    f.Current = LoadLangFile(folder + language + u".ini");
    if (!f.English)
        f.English = LoadLangFile(folder + u"English.ini");
    // Records the language taken, not the one asked for, so after a fallback CurrentLanguageName
    // answers "English".
    f.Language = language;
    return language;
}

// With English dropped too, the next LoadLanguageFiles reads "English.ini" afresh. Texts already
// copied into KovLngConsts stay.
void FreeLanguageFiles()
{
    TLangFiles& f = LangFiles();
    f.Current = nullptr;
    f.English = nullptr;
    f.Language.clear();
}

UnicodeString CurrentLanguageName() { return LangFiles().Language; }

}  // namespace kov
