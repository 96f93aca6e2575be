// Helpers of the slide list tests: projects made of solid-colour slides, read from text.
#pragma once
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "qxIni.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kov::test {

// An RGB colour of a slide.
struct TRgb {
    int R = 0, G = 0, B = 0;
};

inline std::string ColorRef(TRgb c)  // a Windows colour value: red in the low byte
{
    return std::to_string(c.R | c.G << 8 | c.B << 16);
}

// A show of solid slides of 2 s each; slide k > 0 dissolves in over 1 s (the first cuts in).
// extraMain goes into "Main", extraSlide into every slide section.
inline std::string SolidShowText(const std::vector<TRgb>& colors, int screenW = 64,
                                 int screenH = 36, const std::string& extraMain = {},
                                 const std::string& extraSlide = {})
{
    std::string t = "[Main]\nglobalversion=1\nminorversion=34\n";
    if (screenW > 0)
        t += "opt_scr_width=" + std::to_string(screenW) + "\nopt_scr_height=" +
             std::to_string(screenH) + "\n";
    t += extraMain +
         "object TheEffect:AnEffect\n  time=1000\n  object dissolve:dissolve\n    stdidx=2\n"
         "  end\nend\n[Times]\nopt_slidescount=" +
         std::to_string(colors.size()) + "\n";
    for (size_t i = 0; i < colors.size(); ++i)
        t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(2000 * (i + 1)) + "\n";
    for (size_t i = 0; i < colors.size(); ++i) {
        t += "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=" + ColorRef(colors[i]) +
             "\n" + extraSlide;
        t += i == 0 ? "object TheEffect:AnEffect\n  ref=dissolve\n  time=0\nend\n"
                    : "object TheEffect:AnEffect\n  ref=dissolve\n  time=1000\nend\n";
    }
    return t;
}

inline TRef<TIniFile> SlideIniFromText(std::string_view text)
{
    auto doc = New<TIniFile>();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  int32_t(text.size()));
    stream->SetPosition(0);
    EXPECT_TRUE(doc->LoadFromStream(stream.Get()));
    return doc;
}

// A project over the document of text: its sections move into the project's document and
// each "Slide<n>" becomes a slide of the list.
inline TRef<TKovProject> ProjectFromText(std::string_view text)
{
    TRef<TIniFile> ini = SlideIniFromText(text);
    auto p = New<TKovProject>();
    TIniFile* doc = p->Document();
    doc->Clear();
    std::vector<TIniItem*> moving(size_t(ini->Count()));
    for (int32_t i = ini->Count(); i-- > 0;)
        moving[size_t(i)] = ini->Extract(i);
    for (TIniItem* item : moving)
        if (doc->Add(item) < 0)
            Free(item);
    const int32_t n = doc->ReadInteger(u"Times", u"opt_slidescount", 0);
    for (int32_t i = 1; i <= n; ++i)
        if (TIniSection* s = doc->FindSectionNumbered(u"Slide", i))
            p->Slides->Add(new TSlide(p.Get(), s));
    ReadSlideTimes(TIniFile::FindSection(doc, u"Times"), p.Get(), true);
    return p;
}

// R, G, B of a 24-bit (B, G, R) or 32-bit (B, G, R, A) pixel.
inline TRgb RgbAt(const TSysBitmap* b, int x, int y)
{
    const uint8_t* p = b->ScanLine(y) + x * b->GetBytesPerPixel();
    return {p[2], p[1], p[0]};
}

inline ::testing::AssertionResult NearRgb(TRgb got, TRgb want, int tolerance = 2)
{
    if (std::abs(got.R - want.R) <= tolerance && std::abs(got.G - want.G) <= tolerance &&
        std::abs(got.B - want.B) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got RGB(" << got.R << "," << got.G << "," << got.B
                                         << ") want RGB(" << want.R << "," << want.G << ","
                                         << want.B << ")";
}

}  // namespace kov::test
