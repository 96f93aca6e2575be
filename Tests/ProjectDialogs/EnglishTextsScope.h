// The shipped English texts for the dialogs of a test, while the scope lives.
#pragma once
#include "ProjectBackEnd.h"
#include "KovLangTexts.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include "TranslationScope.h"
#include <gtest/gtest.h>

namespace kov::test {

// Keep one alive while dialogs are built and read; the destructor puts the previous LangText back.
class TEnglishTexts {
public:
    TEnglishTexts()
    {
        EXPECT_TRUE(
            FEnglish->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/English.ini")));
        ProjectBackEnd().LangText = Read();
    }
    ~TEnglishTexts() { ProjectBackEnd().LangText = FSavedLang; }

private:
    TTranslateFunc Read()
    {
        // Looks texts up at call time, so it may be handed out before the file is loaded; it
        // captures this and must not outlive the object.
        return [this](const UnicodeString& s, const UnicodeString& k, const UnicodeString& d) {
            return FEnglish->ReadString(s, k, d);
        };
    }
    TRef<TIniFile> FEnglish = New<TIniFile>();
    TTranslationScope FTexts{Read()};
    // Taken before the constructor body replaces LangText.
    decltype(ProjectBackEnd().LangText) FSavedLang = ProjectBackEnd().LangText;
};

}  // namespace kov::test
