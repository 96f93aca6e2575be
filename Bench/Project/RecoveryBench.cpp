// The crash-recovery copy of a 2,000-slide project, forced (the seven-minute wait is the
// caller's business): the document copied, marked, written whole to a held file beside the copy
// and renamed over it. Against the INI engine writing the same document to a file in the same
// folder (its own write-beside-and-rename save), which is both the peer and the floor.
#include "KovRecovery.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

constexpr int32_t kRecoverySlides = 2000;

TRef<TIniFile> MakeRecoveryProject()
{
    auto ini = New<TIniFile>();
    ini->WriteString(u"Main", u"minorversion", u"34");
    for (int32_t s = 1; s <= kRecoverySlides; ++s) {
        const UnicodeString section = u"Slide" + IntToStr(s);
        ini->WriteString(section, u"Duration", u"5000");
        ini->WriteString(section, u"Comment", u"A day outdoors, photograph " + IntToStr(s));
        for (int32_t k = 0; k < 8; ++k)
            ini->WriteString(section, u"Key" + IntToStr(k),
                             u"/home/me/Pictures/Trip/IMG_" + IntToStr(s * 8 + k) + u".jpg");
    }
    return ini;
}

struct TRecoveryFolder {
    TRecoveryFolder()
    {
        std::string root = "/tmp/kovbench-recovery-XXXXXX";
        if (!mkdtemp(root.data()))
            std::perror("mkdtemp");
        Path = UTF8ToUnicode(root);
    }
    ~TRecoveryFolder() { DeleteFolder(Path); }
    UnicodeString Path;
};

void BM_RecoveryAutoSave(benchmark::State& state)
{
    TRecoveryFolder folder;
    TRef<TIniFile> doc = MakeRecoveryProject();
    auto recovery = New<TKovRecoveryProject>(folder.Path);
    recovery->IsEnabled = [] { return true; };
    recovery->CurrentFileName = [] { return UnicodeString(u"/home/me/Show.kov"); };
    for (auto _ : state)
        recovery->AutoSave(doc.Get(), true);
    if (!recovery->Holding())
        state.SkipWithError("no copy was written");
}
BENCHMARK(BM_RecoveryAutoSave)->Unit(benchmark::kMillisecond);

void BM_RecoveryIniSaveFloor(benchmark::State& state)
{
    TRecoveryFolder folder;
    TRef<TIniFile> doc = MakeRecoveryProject();
    const UnicodeString file = folder.Path + u"/Same.kov";
    for (auto _ : state)
        if (!doc->SaveToFile(file))
            state.SkipWithError("the save failed");
}
BENCHMARK(BM_RecoveryIniSaveFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
