// A show source for the slide producer's tests: slide windows from a table, slide sections of
// a document the test writes, a dissolve for every slide with a transition time, and a clock
// the test sets.
#pragma once
#include "IniTestDoc.h"
#include "KovTest.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovSourceIntf.h"
#include "qyThreads2.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {

class TNoSlideFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

class TTestClock : public TTiming {
public:
    double GetTime() override { return Time.load(); }
    bool HeldAtEnd() override { return Held.load(); }
    std::atomic<double> Time{0.0};
    std::atomic<bool> Held{false};
};

// One slide of the first run: where it ends and how long its incoming transition is.
struct TTestSlide {
    double End;
    double In = 0;
};

// Three slides of 5 s, each coming in with a 1 s transition.
inline const std::vector<TTestSlide> kThreeSlides = {{5000, 1000}, {10000, 1000}, {15000, 1000}};

// The document of a show: Main lines, the Times section and a section per slide (extra lines
// of every slide section may be given).
inline std::string TestShowText(const std::vector<TTestSlide>& slides,
                                const std::string& mainLines = {},
                                const std::string& extraSections = {})
{
    std::string t = "[Main]\n" + mainLines + "[Times]\n";
    t += "opt_slidescount=" + std::to_string(slides.size()) + "\n";
    for (size_t i = 0; i < slides.size(); ++i)
        t += "opt_synchpos" + std::to_string(i + 1) + "=" +
             std::to_string(int64_t(slides[i].End)) + "\n";
    for (size_t i = 0; i < slides.size(); ++i)
        t += "[Slide" + std::to_string(i + 1) + "]\nName=slide" + std::to_string(i + 1) + "\n";
    return t + extraSections;
}

class TTestSource : public TKovSource {
public:
    // repeat: the last slide fades into the first of the next run.
    TTestSource(const std::vector<TTestSlide>& slides, const std::string& mainLines = {},
                bool repeat = true, const std::string& extraSections = {})
        : Slides(slides), Repeat(repeat)
    {
        Doc = IniDocFromText(TestShowText(slides, mainLines, extraSections));
        Files = New<TNoSlideFiles>();
        Lock = New<TCriticalSection>();
    }
    TIniFile* GetIni() override { return Doc.Get(); }
    TFileAccessorIntf* GetAccessor() override { return Files.Get(); }
    TCriticalSection* IniLock() override { return Lock.Get(); }
    int32_t GetSlideCount() override { return int32_t(Slides.size()); }
    bool Repeats() override { return Repeat; }
    double GetShowLength() override
    {
        return Length >= 0 ? Length : (Slides.empty() ? 0 : Slides.back().End);
    }
    int32_t GetTiming(int32_t index, TSlideTiming& t) override
    {
        t = TSlideTiming();
        const int32_t n = GetSlideCount();
        if (index < -1) {
            t.SlideStart = -2147483647.0;
            t.OutStart = -1073741823.0;
            return -1;
        }
        if (index == -1) {
            t.SlideStart = -1073741823.0;
            t.OutDuration = n > 0 ? Slides[0].In : 0;
            return -1;
        }
        if (n < 1)
            return 0;
        const int32_t r = index / n, k = index % n;
        t.SlideStart = k > 0 ? Slides[size_t(k - 1)].End : 0;
        t.OutStart = Slides[size_t(k)].End;
        t.InDuration = Slides[size_t(k)].In;
        t.OutDuration = k + 1 < n ? Slides[size_t(k + 1)].In : (Repeat ? Slides[0].In : 0);
        const double shift = r * GetShowLength();
        if (shift > 0) {
            t.SlideStart += shift;
            t.OutStart += shift;
        }
        return r;
    }
    // A literal walk over the windows' own spans (start, end], as the real source answers.
    int32_t FindSlideAt(double time) override
    {
        const int32_t n = GetSlideCount();
        if (!(time > 0) || n < 1)
            return -1;
        if (!(GetShowLength() > 0))
            return n - 1;
        const double length = GetShowLength();
        const double r = std::floor(time / length);
        const int64_t start = r > 1e6 ? int64_t(1e6) * n : std::max<int64_t>(0, int64_t(r) - 1) * n;
        for (int64_t i = start; i < start + 3 * n && i < INT32_MAX; ++i) {
            TSlideTiming t;
            GetTiming(int32_t(i), t);
            if (time <= t.OutStart)
                return int32_t(i);
        }
        return int32_t(std::min<int64_t>(start + 3 * n - 1, INT32_MAX));
    }
    double GetLoopLength(int32_t) override { return 0; }
    TRef<TKovEffect> CreateSlideEffect(int32_t index, double& time, double& smooth) override
    {
        const int32_t n = GetSlideCount();
        time = 0;
        smooth = 0.35;
        if (n < 1 || index < 0)
            return nullptr;
        time = Slides[size_t(index % n)].In;
        if (!(time > 0) || NoDescriptions)
            return nullptr;
        auto e = New<TKovEffect>(kovEffectDissolve);
        e->Variants = 1;
        return e;
    }
    TIniSection* GetSlideSection(int32_t index) override
    {
        const int32_t n = GetSlideCount();
        if (n < 1 || index < 0)
            return nullptr;
        return TIniFile::FindSection(Doc.Get(), u"Slide" + IntToStr(index % n + 1));
    }

    std::vector<TTestSlide> Slides;
    bool Repeat = true;
    bool NoDescriptions = false;  // transitions come without a description
    double Length = -1;           // >= 0: the show length answered instead of the last end
    TRef<TIniFile> Doc;
    TRef<TNoSlideFiles> Files;
    TRef<TCriticalSection> Lock;
};

}  // namespace kov::test
