// Helpers of the catalogue tests: documents from text, catalogues over them.
#pragma once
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
inline TRef<TIniFile> CatalogueDoc(std::string_view text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    auto stream = New<TMemoryStream>();
    if (!crlf.empty())
        stream->Write(std::span(reinterpret_cast<const uint8_t*>(crlf.data()), crlf.size()),
                      int32_t(crlf.size()));
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    EXPECT_TRUE(doc->LoadFromStream(stream.Get()));
    return doc;
}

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
