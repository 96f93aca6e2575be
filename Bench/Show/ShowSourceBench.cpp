// The show source's slide search: a million searches over a show of 2,000 slides at times
// spread over 10,000 repetitions, against std::upper_bound over the same end times (with the
// repetition taken off by division first, as the peer cannot search the repetitions).
#include "SysObj.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovSource2.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int kSlides = 2000;
// A pass over all slides averages about 11 million, so the searched times run up to about 1.1e11.
// That is beyond 32 bits, hence the double times.
constexpr int kRepetitions = 10000;
constexpr int kSearches = 1000000;

// Answers every request with null. The show below holds only times and no slide sections, so the
// accessor is there to satisfy the source's constructor.
class TNoFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

struct TShow {
    TRef<qxKovSource2::TKovSource> Source;
    std::vector<double> Ends;
    std::vector<double> Times;
};

const TShow& Show()
{
    // Built on the first call, which both benchmarks make before their timed loops, so they share
    // the same ends and times and the setup is not measured.
    static const TShow show = [] {
        TShow s;
        std::mt19937 rng(3);
        auto ini = New<TIniFile>();
        ini->WriteString(u"Main", u"opt_repeat", u"repeat");
        ini->WriteInteger(u"Times", u"opt_slidescount", kSlides);
        int32_t end = 0;
        for (int i = 0; i < kSlides; ++i) {
            // Each step is 1000 to 9999, so the ends rise strictly, as std::upper_bound needs, and
            // 2,000 of them stay below 20 million, well inside int32_t.
            end += 1000 + int32_t(rng() % 9000);
            const std::string digits = std::to_string(i + 1);
            ini->WriteInteger(u"Times",
                              u"opt_synchpos" + std::u16string(digits.begin(), digits.end()), end);
            s.Ends.push_back(end);
        }
        auto files = New<TNoFiles>();
        s.Source = New<qxKovSource2::TKovSource>(files.Get(), ini.Get());
        std::uniform_real_distribution<double> at(0.0, double(end) * kRepetitions);
        for (int i = 0; i < kSearches; ++i)
            s.Times.push_back(std::floor(at(rng)));
        return s;
    }();
    return show;
}

void BM_FindSlideAt(benchmark::State& state)
{
    const TShow& s = Show();
    for (auto _ : state) {
        int64_t sum = 0;
        for (double t : s.Times)
            sum += s.Source->FindSlideAt(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_FindSlideAt)->Unit(benchmark::kMillisecond);

void BM_UpperBoundPeer(benchmark::State& state)
{
    const TShow& s = Show();
    const double length = s.Ends.back();
    for (auto _ : state) {
        int64_t sum = 0;
        for (double t : s.Times) {
            // Times are never negative, so truncation rounds down: with a length of 10000, time
            // 25000 gives repetition 2 and local time 5000.
            const int64_t r = int64_t(t / length);
            const double local = t - double(r) * length;
            // upper_bound finds the first end greater than the local time, so a time equal to an
            // end belongs to the next slide: with ends 1500 and 4000, local time 1500 gives index
            // 1.
            sum += r * kSlides + (std::upper_bound(s.Ends.begin(), s.Ends.end(), local) -
                                  s.Ends.begin());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_UpperBoundPeer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
