// Opening a project of 500 slides of layout 8 (each with two comment lines and three text
// objects) through the whole ladder, as the player opens one, against the floor: the font
// services measuring the same lines at the same sizes plus the INI engine loading and saving
// the converted document, same run.
#include "KovProjectConverter1.h"
#include "Kov_448To500Parcer2.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxStream.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace kov {
namespace {

// Generates a layout 8 project once and times three things on it: the full conversion with its
// load, the rewrite into layout 10 alone, and a floor of text measuring plus INI work. Project
// supplies both the document and the lines that the floor measures, so the two must describe the
// same words. The old layout services are global state: a benchmark that sets a hook there puts it
// back through the finish or reset call before it ends.
constexpr int kSlides = 500;
// These repeat opt_font.size=18 and the objects' Font_Size=14 in the generated text; change them
// together, or the floor measures at the wrong sizes.
constexpr float kCommentPoints = 18, kTextPoints = 14;

struct TOldestProject {
    std::string Text;
    std::vector<UnicodeString> CommentLines, TextLines;
};

// Built on the first call and then shared by reference, and the callers fetch it before their
// timed loops. The 500 slides give 1,000 comment lines and 2,000 text lines.
const TOldestProject& Project()
{
    static const TOldestProject p = [] {
        TOldestProject r;
        std::string& t = r.Text;
        t = "[main]\r\nMinorVersion=8\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n"
            "opt_usetimer=1\r\nopt_timerint=4\r\nopt_compos=Bottom\r\nopt_font.size=18\r\n"
            "opt_font.name=Arial\r\nopt_hideshadow=0\r\nopt_shadowSize=3\r\n"
            "opt_slidescount=" + std::to_string(kSlides) + "\r\n";
        char line[2048];
        for (int s = 1; s <= kSlides; ++s) {
            // The slide number fills all eight places. snprintf returns the length the full text
            // would have, even when it cuts, so a slide must stay below the 2,048 bytes of the
            // buffer for the append to be valid.
            const int n = std::snprintf(
                line, sizeof line,
                "[Slide%d]\r\nPicture=C:\\Photos\\p%d.jpg\r\nCommentsCount=2\r\n"
                "Comment1=Holiday picture number %d\r\nComment2=Taken on day %d of the trip\r\n"
                "ObjectsCount=3\r\n"
                "Object1_Style=Text\r\nobject1_TextCount=2\r\nobject1_Text1=Title %d\r\n"
                "object1_Text2=second line %d\r\nobject1_Font_Size=14\r\nobject1_Left=20\r\n"
                "object1_Top=20\r\n"
                "Object2_Style=Text\r\nobject2_TextCount=1\r\nobject2_Text1=A remark on %d\r\n"
                "object2_Font_Size=14\r\nobject2_Left=400\r\nobject2_Top=30\r\n"
                "Object3_Style=Text\r\nobject3_TextCount=1\r\nobject3_Text1=Page %d\r\n"
                "object3_Font_Size=14\r\nobject3_Left=1100\r\nobject3_Top=650\r\n",
                s, s, s, s, s, s, s, s);
            t.append(line, size_t(n));
            auto u = [](const std::string& x) { return UTF8ToUnicode(x); };
            // These strings repeat the wording of the format above, with the same number, so that
            // the floor measures what the conversion lays out.
            r.CommentLines.push_back(u("Holiday picture number " + std::to_string(s)));
            r.CommentLines.push_back(u("Taken on day " + std::to_string(s) + " of the trip"));
            r.TextLines.push_back(u("Title " + std::to_string(s)));
            r.TextLines.push_back(u("second line " + std::to_string(s)));
            r.TextLines.push_back(u("A remark on " + std::to_string(s)));
            r.TextLines.push_back(u("Page " + std::to_string(s)));
        }
        return r;
    }();
    return p;
}

TRef<TMemoryStream> TextStream(const std::string& text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    return s;
}

// Gives null when the chain returns no converter, so a caller can tell a failed conversion from a
// loaded document.
TRef<TIniFile> OpenThroughTheLadder(const std::string& text)
{
    auto stream = TextStream(text);
    TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, u"/bench/Old.kov", {});
    return conv ? LoadConvertedProject(conv.Get()) : TRef<TIniFile>();
}

// Ours: probe, conversion to layout 10, the ladder and the load, with the real font services.
void BM_OpenLayout8Project(benchmark::State& state)
{
    StartOldLayoutConverter();
    // Answers that no size is known for a picture, since the paths in the generated project are
    // made up and no such files are created here.
    OldLayoutServices().ImageSize = [](const UnicodeString&, int32_t&, int32_t&) { return false; };
    const TOldestProject& p = Project();
    for (auto _ : state) {
        TRef<TIniFile> doc = OpenThroughTheLadder(p.Text);
        // The input says 8, so reading 34 shows that the ladder ran to its end. A missing key
        // reads as 0 and fails too.
        if (!doc || doc->ReadInteger(u"main", u"MinorVersion", 0) != 34) {
            state.SkipWithError("the project did not convert");
            break;
        }
        benchmark::DoNotOptimize(doc.Get());
    }
    FinishOldLayoutConverter();
}
BENCHMARK(BM_OpenLayout8Project)->Unit(benchmark::kMillisecond);

// Where the time goes: the document loaded and rewritten into layout 10 only (no ladder).
void BM_LoadAndConvertToLayout10Only(benchmark::State& state)
{
    // The ladder is not started here, so the hook is set directly and the reset after the loop
    // removes it.
    OldLayoutServices().ImageSize = [](const UnicodeString&, int32_t&, int32_t&) { return false; };
    const TOldestProject& p = Project();
    for (auto _ : state) {
        auto stream = TextStream(p.Text);
        auto doc = New<TIniFile>();
        doc->LoadFromStream(stream.Get());
        // The document is rewritten in place, which is why each pass loads a fresh one. The size
        // equals opt_scr_width and opt_scr_height in the text.
        Convert448Project(*doc, u"/bench/Old.kov", {1280, 720});
        benchmark::DoNotOptimize(doc.Get());
    }
    ResetOldLayoutServices();
}
BENCHMARK(BM_LoadAndConvertToLayout10Only)->Unit(benchmark::kMillisecond);

// The floor: each line measured once by the font services at the size the conversion lays it
// out (twice the points), and the converted document loaded and saved by the INI engine.
void BM_MeasureLinesAndIniLoadSave(benchmark::State& state)
{
    const TOldestProject& p = Project();
    StartOldLayoutConverter();
    OldLayoutServices().ImageSize = [](const UnicodeString&, int32_t&, int32_t&) { return false; };
    std::string converted;
    {
        // The conversion runs once, before timing, only to obtain the text that the loop loads and
        // saves.
        TRef<TIniFile> doc = OpenThroughTheLadder(p.Text);
        auto out = New<TMemoryStream>();
        doc->SaveToStream(out.Get(), true);
        converted.resize(size_t(out->GetSize()));
        // Saving leaves the position at the end; the string already has the full size, so the read
        // fills it in one go.
        out->SetPosition(0);
        out->Read(std::span(reinterpret_cast<uint8_t*>(converted.data()), converted.size()),
                  int32_t(converted.size()));
    }
    FinishOldLayoutConverter();
    // Holds a reference for the whole run; without font services there is nothing to measure and
    // the benchmark is skipped.
    TRef<TFontUtils> fonts = FontUtils;
    if (!fonts) {
        state.SkipWithError("no font services");
        return;
    }
    TFontParams comment, text;
    comment.FontName = text.FontName = u"Arial";
    // Twice the points: 36 for comments and 28 for text objects.
    comment.Size = kCommentPoints * 2;
    text.Size = kTextPoints * 2;
    for (auto _ : state) {
        // The widths and heights are summed so that the results are used and the measuring cannot
        // be dropped.
        int64_t sum = 0;
        for (const UnicodeString& l : p.CommentLines)
            sum += fonts->GetTextWidth(comment, l, 1, int32_t(l.size())) +
                   fonts->GetFontMetrics(comment).Height;
        for (const UnicodeString& l : p.TextLines)
            sum += fonts->GetTextWidth(text, l, 1, int32_t(l.size())) +
                   fonts->GetFontMetrics(text).Height;
        benchmark::DoNotOptimize(sum);
        auto stream = TextStream(converted);
        auto doc = New<TIniFile>();
        if (!doc->LoadFromStream(stream.Get())) {
            state.SkipWithError("the document did not load");
            break;
        }
        doc->MakeAllItems();
        auto out = New<TMemoryStream>();
        doc->SaveToStream(out.Get(), true);
        benchmark::DoNotOptimize(out->GetSize());
    }
}
BENCHMARK(BM_MeasureLinesAndIniLoadSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
