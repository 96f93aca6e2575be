// The shipped English texts for the dialogs of a test, while the scope lives.
#pragma once
#include "ProjectBackEnd.h"
#include "KovLangTexts.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov::test {

class TEnglishTexts {
public:
    TEnglishTexts()
    {
        EXPECT_TRUE(
            FEnglish->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/English.ini")));
        const auto read = [this](const UnicodeString& s, const UnicodeString& k,
                                 const UnicodeString& d) { return FEnglish->ReadString(s, k, d); };
        TranslateHook = read;
        ProjectBackEnd().LangText = read;
    }
    ~TEnglishTexts()
    {
        TranslateHook = FSaved;
        ProjectBackEnd().LangText = FSavedLang;
    }

private:
    TRef<TIniFile> FEnglish = New<TIniFile>();
    TTranslateHook FSaved = TranslateHook;
    decltype(ProjectBackEnd().LangText) FSavedLang = ProjectBackEnd().LangText;
};

}  // namespace kov::test
