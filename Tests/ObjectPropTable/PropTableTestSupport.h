// Shared helpers of the property-table tests: a language of a few texts for one test, and an
// editor source over a project document written by the test.
#pragma once
#include "IniTestDoc.h"
#include "qxIni.h"
#include "qxKovObjectEditorTypes.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include <initializer_list>
#include <map>
#include <utility>

namespace kov::test {

// Installs a translation of the given (section, key, text) triples for the test's life; any
// other key gives the caller's default. Restores the previous translation.
class TLanguageFixture {
public:
    struct TEntry {
        const char16_t* Section;
        const char16_t* Key;
        const char16_t* Text;
    };
    explicit TLanguageFixture(std::initializer_list<TEntry> entries)
        : FScope([this](const UnicodeString& section, const UnicodeString& key,
                        const UnicodeString& def) {
              auto it = FTexts.find({section, key});
              return it == FTexts.end() ? def : it->second;
          })
    {
        for (const TEntry& e : entries)
            FTexts[{e.Section, e.Key}] = e.Text;
    }
    TLanguageFixture(const TLanguageFixture&) = delete;
    TLanguageFixture& operator=(const TLanguageFixture&) = delete;

private:
    std::map<std::pair<UnicodeString, UnicodeString>, UnicodeString> FTexts;
    TTranslationScope FScope;
};

// An editor source whose sections come from one document; commits are counted.
class TDocEditorSrc : public TKovEditorSrc {
public:
    explicit TDocEditorSrc(std::string_view text) : Doc(IniDocFromText(text)) {}
    TRef<TIniFile> Doc;
    int32_t Commits = 0;

    int32_t GetSlideCount() override { return 1; }
    int32_t SaveUndoState(int32_t) override { return ++Commits; }
    TIniFile* GetProjectIni() override { return Doc.Get(); }
    bool GetObjectFileName(TKovObjectProps*, UnicodeString&) override { return false; }
    bool GetScreenSize(int32_t& w, int32_t& h, bool& full) override
    {
        w = 800;
        h = 600;
        full = false;
        return true;
    }
    int32_t GetProjectSlideCount() override { return 1; }
    TIniSection* FindSection(const UnicodeString& name) override
    {
        return TIniFile::FindSection(Doc.Get(), name);
    }
    TIniObject* GetSlideRoot(int32_t) override { return nullptr; }
    int32_t GetSlideStartTime(int32_t) override { return 0; }
    void GetSlideTiming(TKovSlideTimes& timing, int32_t) override { timing = {5000, 0, 0}; }
    bool UpdateScaleTimes(int32_t) override { return false; }
    bool IsScaleMode() override { return false; }
};

}  // namespace kov::test
