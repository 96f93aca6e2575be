// Shared helpers of the property-table tests: a language of a few texts for one test.
#pragma once
#include "qxLocal.h"
#include <initializer_list>
#include <map>
#include <utility>

namespace kov::test {

// Installs a translation of the given (section, key, text) triples for the test's life; any
// other key gives the caller's default. Restores the previous hook.
class TLanguageFixture {
public:
    struct TEntry {
        const char16_t* Section;
        const char16_t* Key;
        const char16_t* Text;
    };
    explicit TLanguageFixture(std::initializer_list<TEntry> entries) : FSaved(TranslateHook)
    {
        for (const TEntry& e : entries)
            FTexts[{e.Section, e.Key}] = e.Text;
        TranslateHook = [this](const UnicodeString& section, const UnicodeString& key,
                               const UnicodeString& def) {
            auto it = FTexts.find({section, key});
            return it == FTexts.end() ? def : it->second;
        };
    }
    ~TLanguageFixture() { TranslateHook = FSaved; }
    TLanguageFixture(const TLanguageFixture&) = delete;
    TLanguageFixture& operator=(const TLanguageFixture&) = delete;

private:
    TTranslateHook FSaved;
    std::map<std::pair<UnicodeString, UnicodeString>, UnicodeString> FTexts;
};

}  // namespace kov::test
