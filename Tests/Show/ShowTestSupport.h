// Helpers of the show tests: show documents from text, a source over them.
#pragma once
#include "IniTestDoc.h"
#include "KovTest.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "ShowSeam.h"
#include "qxKovSource2.h"
#include "qxStream.h"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kov::test {

// An accessor that knows no files: the source only keeps it for the slides.
class TNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

// A document read from text written with "\n" line ends.
inline TRef<TIniFile> ShowDoc(std::string_view text) { return IniDocFromText(text); }

// Slide sections "[Slide<n>]" with a transition reference each: ref and own time.
struct TSlideSpec {
    TSlideSpec(int32_t end, std::string ref = "dissolve", int32_t time = 0, std::string extra = {})
        : End(end), Ref(std::move(ref)), Time(time), Extra(std::move(extra))
    {
    }
    int32_t End;
    std::string Ref;
    int32_t Time;
    std::string Extra;  // further lines of the section
};

// A show: its Main options (lines), the catalogue entries (lines inside the root block, which
// has time defaultTime) and its slides.
inline std::string ShowText(const std::string& mainLines, const std::string& entries,
                            const std::vector<TSlideSpec>& slides, int32_t defaultTime = 1000)
{
    std::string t = "[Main]\n" + mainLines + "object TheEffect:AnEffect\n  time=" +
                    std::to_string(defaultTime) + "\n" + entries + "end\n[Times]\n";
    t += "opt_slidescount=" + std::to_string(slides.size()) + "\n";
    for (size_t i = 0; i < slides.size(); ++i)
        t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(slides[i].End) + "\n";
    for (size_t i = 0; i < slides.size(); ++i) {
        t += "[Slide" + std::to_string(i + 1) + "]\n" + slides[i].Extra;
        t += "object TheEffect:AnEffect\n  ref=" + slides[i].Ref + "\n";
        if (slides[i].Time)
            t += "  time=" + std::to_string(slides[i].Time) + "\n";
        t += "end\n";
    }
    return t;
}

inline TRef<qxKovSource2::TKovSource> SourceOver(TIniFile* doc)
{
    auto files = New<TNoFiles>();
    return New<qxKovSource2::TKovSource>(files.Get(), doc);
}

// Makes the source's program look like a screen saver (or not) while it lives.
class TProgramName {
public:
    explicit TProgramName(const char16_t* name)
        : FSeam(ShowSeam(), {.ProgramFileName = [n = UnicodeString(name)] { return n; }})
    {
    }

private:
    TSeamScope<TShowSeam> FSeam;
};

}  // namespace kov::test
