// UTF-16 to the system's UTF-8 and back, and comparison without regard to case, on 10 MB of
// mixed text, against glibc on the same text in the same run: iconv for the conversions, and
// wcscasecmp (towlower in the C.UTF-8 locale) for the comparison. The peers get their setup
// for free (iconv handles opened, output buffers and UTF-32 copies made before timing).
#include "OsText.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <benchmark/benchmark.h>
#include <clocale>
#include <cwchar>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace kov {
namespace {

// 5 million UTF-16 units: words of English, German and French, Russian, Greek, Chinese and a
// few characters beyond the BMP, in runs as real text has them. The words avoid letters whose
// upper case folds elsewhere (final sigma), so the text and its upper-case copy are equal
// ignoring case for both comparisons.
const UnicodeString& MixedText()
{
    static const UnicodeString text = [] {
        const std::vector<UnicodeString> words[] = {
            {u"the", u"Quick", u"brown", u"fox", u"jumps", u"over", u"Lazy", u"dogs", u"and",
             u"slides", u"Show", u"music", u"transition", u"Project"},
            {u"\xFC" u"ber", u"Stra\xDF" u"e", u"gr\xF6\xDF" u"er", u"\xC4rger", u"caf\xE9",
             u"\xE9t\xE9", u"Fen\xEAtre", u"gar\xE7on", u"na\xEFve"},
            {u"\x41F\x440\x438\x432\x435\x442", u"\x43C\x438\x440", u"\x421\x43B\x430\x439\x434",
             u"\x43C\x443\x437\x44B\x43A\x430"},
            {u"\x3B1\x3B8\x3AE\x3BD\x3B1", u"\x398\x3AC\x3BB\x3B1\x3C3\x3C3\x3B1"},
            {u"\x5E7B\x706F\x7247", u"\x97F3\x4E50", u"\x8FC7\x6E21", u"\x9879\x76EE"},
            {u"\xD83D\xDE00", u"\xD801\xDC00\xD801\xDC28", u"\xD83C\xDFB5"},
        };
        const uint32_t weights[] = {45, 20, 17, 6, 10, 2};  // percent of runs
        std::mt19937 rng(2024);
        UnicodeString s;
        s.reserve(5'000'000 + 64);
        while (s.size() < 5'000'000) {
            uint32_t pick = rng() % 100, lang = 0;
            while (pick >= weights[lang])
                pick -= weights[lang++];
            for (int w = 0; w < 12; ++w) {
                const auto& list = words[lang];
                s += list[rng() % list.size()];
                s += lang == 4 ? u"\x3001" : u" ";
            }
            s += u".\r\n";
        }
        return s;
    }();
    return text;
}

struct TIconv {
    iconv_t Handle;
    TIconv(const char* to, const char* from) : Handle(iconv_open(to, from)) {}
    ~TIconv() { iconv_close(Handle); }
    size_t Run(const void* in, size_t inBytes, void* out, size_t outBytes) const
    {
        char* i = const_cast<char*>(static_cast<const char*>(in));
        char* o = static_cast<char*>(out);
        size_t il = inBytes, ol = outBytes;
        iconv(Handle, nullptr, nullptr, nullptr, nullptr);
        if (iconv(Handle, &i, &il, &o, &ol) == size_t(-1))
            return 0;
        return outBytes - ol;
    }
};

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MixedText().size() * 2));
}

void BM_UTF16ToUTF8_Kov(benchmark::State& state)
{
    const UnicodeString& text = MixedText();
    for (auto _ : state) {
        std::string out = UnicodeToUTF8(text);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_UTF16ToUTF8_Kov)->Unit(benchmark::kMillisecond);

void BM_UTF16ToUTF8_Iconv(benchmark::State& state)
{
    const UnicodeString& text = MixedText();
    TIconv cd("UTF-8", "UTF-16LE");
    std::string out(text.size() * 3, '\0');
    for (auto _ : state) {
        const size_t n = cd.Run(text.data(), text.size() * 2, out.data(), out.size());
        if (n == 0)
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_UTF16ToUTF8_Iconv)->Unit(benchmark::kMillisecond);

void BM_UTF8ToUTF16_Kov(benchmark::State& state)
{
    const std::string utf8 = UnicodeToUTF8(MixedText());
    for (auto _ : state) {
        UnicodeString out = UTF8ToUnicode(utf8);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_UTF8ToUTF16_Kov)->Unit(benchmark::kMillisecond);

void BM_UTF8ToUTF16_Iconv(benchmark::State& state)
{
    // iconv refuses surrogates written as 3-byte sequences: it reads the standard form
    const std::string utf8 = ToOsText(MixedText());
    TIconv cd("UTF-16LE", "UTF-8");
    UnicodeString out(utf8.size(), u'\0');
    for (auto _ : state) {
        const size_t n = cd.Run(utf8.data(), utf8.size(), out.data(), out.size() * 2);
        if (n == 0)
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_UTF8ToUTF16_Iconv)->Unit(benchmark::kMillisecond);

void BM_CompareIgnoreCase_Kov(benchmark::State& state)
{
    const UnicodeString& text = MixedText();
    const UnicodeString upper = UpperCase(text);
    if (!SameText(text, upper))
        state.SkipWithError("the upper-case copy is not equal ignoring case");
    const int32_t n = int32_t(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(CompareTextPart(text, upper, 1, 1, n, n));
    SetBytes(state);
}
BENCHMARK(BM_CompareIgnoreCase_Kov)->Unit(benchmark::kMillisecond);

std::wstring ToWide(const UnicodeString& s)
{
    std::wstring w;
    w.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        w += wchar_t(c);
    }
    return w;
}

void BM_CompareIgnoreCase_Wcscasecmp(benchmark::State& state)
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        state.SkipWithError("no C.UTF-8 locale");
    const std::wstring a = ToWide(MixedText());
    const std::wstring b = ToWide(UpperCase(MixedText()));
    if (wcscasecmp(a.c_str(), b.c_str()) != 0)
        state.SkipWithError("towlower does not find the copies equal");
    for (auto _ : state)
        benchmark::DoNotOptimize(wcscasecmp(a.c_str(), b.c_str()));
    SetBytes(state);
    std::setlocale(LC_CTYPE, "C");
}
BENCHMARK(BM_CompareIgnoreCase_Wcscasecmp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
