// Small helpers of the INI tests: documents from text and back.
#pragma once
#include "KovTest.h"
#include "TestBytes.h"
#include "qxByteString.h"
#include "qxIni.h"
#include "qxStream.h"
#include <string>
#include <string_view>

namespace kov::test {


inline TRef<TMemoryStream> IniStream(std::string_view bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                 int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

// A document read from the bytes (through a stream, as files are read).
inline TRef<TIniFile> IniLoad(std::string_view bytes)
{
    auto doc = New<TIniFile>();
    EXPECT_TRUE(doc->LoadFromStream(IniStream(bytes).Get()));
    return doc;
}

// The document's text form, without byte-order mark.
inline std::string IniSave(TIniFile* doc)
{
    auto s = New<TMemoryStream>();
    EXPECT_TRUE(doc->SaveToStream(s.Get(), false));
    return std::string(reinterpret_cast<const char*>(s->Content().data()), s->Content().size());
}

// A list's children as "name=value" / "value" lines joined by "|", nested lists in braces.
inline std::string IniShape(TIniList* list)
{
    std::string out;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TIniItem* item = list->Items(i);
        if (i)
            out += '|';
        if (item->Is<TIniList>()) {
            out += (item->Is<TIniSection>() ? "[" : "<") + S(item->Name()) + ":" +
                   S(item->Value()) + "{" + IniShape(static_cast<TIniList*>(item)) + "}";
            continue;
        }
        if (!item->Name().IsEmpty())
            out += S(item->Name()) + "=";
        out += S(item->Value());
    }
    return out;
}

}  // namespace kov::test
