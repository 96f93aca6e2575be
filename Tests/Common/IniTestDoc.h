// A document read from INI text the test writes with "\n" line ends (stored files use CR LF).
#pragma once
#include "KovTest.h"
#include "qxIni.h"
#include "qxStream.h"
#include <string>
#include <string_view>

namespace kov::test {

inline TRef<TIniFile> IniDocFromText(std::string_view text)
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

}  // namespace kov::test
