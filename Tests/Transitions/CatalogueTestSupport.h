// Helpers of the catalogue tests: documents from text, catalogues over them.
#pragma once
#include "IniTestDoc.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxStream.h"
#include "qyTypes.h"
#include <string>
#include <string_view>

namespace kov::test {

// A document read from text written with "\n" line ends.
inline TRef<TIniFile> CatalogueDoc(std::string_view text) { return IniDocFromText(text); }

// A catalogue over doc (which must outlive it).
inline TRef<TKOVEffectManager> CatalogueOver(TIniFile* doc)
{
    return New<TKOVEffectManager>(new TIniEffectManagerData(doc));
}

inline UnicodeString Key(TIniList* list, const UnicodeString& key)
{
    return TIniList::ReadString(list, key, u"<missing>");
}

}  // namespace kov::test
