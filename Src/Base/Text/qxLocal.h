// qxLocal - the program's locale state and the texts built on it.
//
// Holds the interface language, the decimal separator and the short and long date converters,
// and formats and parses local numbers, byte sizes and "Section:Key[:Default]" text references
// with them; the texts themselves come through the base seam's Translate. The state is set once at
// start-up by the locale and language code (main thread) and only read afterwards, so the
// functions may run on any thread. The module owns the converters it holds and frees them at
// its end.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxDateUtils.h"
#include <array>
#include <cstdint>

namespace kov {

// Formats dates with its format; the locale code makes one per date style of the user.
class TDateConverter : public TRefObject {
public:
    explicit TDateConverter(UnicodeString format) : Format(std::move(format)) {}
    // The base formats with FormatDateRec.
    virtual UnicodeString FormatDate(const TSystemTime& dt, const UnicodeString& format);

    UnicodeString Format;
};

// Locale state.
extern UnicodeString LanguageName;  // "English" by default; may carry a region: "English (UK)"
extern char16_t DecimalSeparator;   // '.' by default
// Owned by this module (freed at its end); the setter frees the converter it replaces.
extern TDateConverter* ShortDateConverter;
extern TDateConverter* LongDateConverter;
void SetDateConverters(TDateConverter* shortConverter, TDateConverter* longConverter);
// Names of the languages known by id, for the language selection.
extern const std::array<const char16_t*, 86> LanguageNames;

// LanguageName without its region: "English (UK)" gives "English".
UnicodeString GetLanguageBaseName();
// The date through the long or short converter; FormatDateRec with the default format when
// that converter is not set.
UnicodeString FormatDateLocal(const TSystemTime& dt, bool longForm);
// x with `decimals` decimals, trailing zeros and a bare point removed, the point written as
// separator (DecimalSeparator when separator is 0).
UnicodeString FloatToLocalStr(double x, int32_t decimals, char16_t separator = 0);
// Every "," is read as the decimal point; true when the whole text is a decimal number.
bool TryLocalStrToFloat(const UnicodeString& text, double& x);
// The translation of section/key through the base seam (TBaseSeam::Translate); def where the
// program installed none.
UnicodeString GetTranslation(const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def);
// The translation, or "?" + key + "@" + section when there is none.
UnicodeString GetTranslationOrMark(const UnicodeString& section, const UnicodeString& key);
// "Section:Key" gives GetTranslationOrMark, "Section:Key:Default" GetTranslation; any other
// text is returned as it stands.
UnicodeString TranslateRef(const UnicodeString& ref);
// x with 2 decimals below 10, 1 below 100, none above, then " " and the unit.
UnicodeString FormatSizeValue(float x, const UnicodeString& unit);
// Bytes, KB, MB or GB with a translated unit: 1536 gives "1.5 KB".
UnicodeString FormatByteSize(int64_t bytes);

void InitLocalModule();
void FinishLocalModule();

}  // namespace kov
