// Helpers of the old-layout tests: deterministic conversion services and running a step or the
// whole ladder on INI text.
#pragma once
#include "KovProjectConverter1.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxStream.h"
#include <algorithm>
#include <map>
#include <string>

namespace kov::test {

// Numbered GUIDs, a 1920 x 1080 screen, a line height of the font size, lines half the size
// wide per character and image sizes from a table; restored to the defaults at the end of the
// test.
class TOldLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOldLayoutServices& s = OldLayoutServices();
        s.NewGuid = [this] {
            char text[40];
            std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", ++Guids);
            return UnicodeString(text, text + 38);
        };
        s.PrimaryScreenSize = [this] { return Screen; };
        s.LineHeight = [](const TOldTextParams& p) { return int32_t(p.FontSize); };
        s.ImageSize = [this](const UnicodeString& name, int32_t& w, int32_t& h) {
            for (const auto& [file, size] : Images)
                if (name.size() >= file.size() &&
                    name.substr(name.size() - file.size()) == file) {
                    w = size.Width;
                    h = size.Height;
                    return true;
                }
            return false;
        };
        s.MediaDuration = [](const UnicodeString&) { return 7000; };
        // A line is as high as its font's size and half that wide per character.
        // Hostile sizes stay within the integers a real measurement answers.
        s.MeasureLine = [](const TOldTextParams& p, const UnicodeString& line) {
            const auto clamp = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
            return TSize{clamp(double(line.size()) * p.FontSize / 2), clamp(p.FontSize)};
        };
    }
    void TearDown() override { ResetOldLayoutServices(); }

    int Guids = 0;
    TSize Screen{1920, 1080};
    std::map<std::u16string, TSize> Images;
};

inline TRef<TIniFile> IniFromText(const std::string& text)
{
    auto doc = New<TIniFile>();
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    EXPECT_TRUE(doc->LoadFromStream(s.Get()));
    return doc;
}

// The document's text without a mark, lines ended by LF.
inline std::string IniText(TIniFile& doc)
{
    auto s = New<TMemoryStream>();
    doc.SaveToStream(s.Get(), false);
    std::string text(size_t(s->GetSize()), '\0');
    s->SetPosition(0);
    s->Read(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()),
            int32_t(text.size()));
    std::string out;
    for (char c : text)
        if (c != '\r')
            out.push_back(c);
    return out;
}

}  // namespace kov::test
