// qxKovSource2 - the show source: options, slide times and end actions.
#include "qxKovSource2.h"
#include "KovDocSlideKeys.h"
#include "ShowSeam.h"
#include "qxKovSlideRandom.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "qxKovSlideMainPicture.h"
#include "qxCaseFolding.h"
#include "qxFileAccessorIntf.h"
#include "OsText.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include "qyThreads2.h"
#include "winFileAPI.h"
#include <cmath>
#include <limits>
#include <string>

namespace kov {

namespace {

UnicodeString RunningProgramFileName()
{
    return FileAPI ? FileAPI->GetModuleFileName(nullptr) : UnicodeString();
}

// The window of index -1 (before the show) and of every index below it.
constexpr double kBeforeShowStart = -1073741823.0;
constexpr double kFarBeforeStart = -2147483647.0;

class TSourceLock {
public:
    explicit TSourceLock(TCriticalSection* lock) : FLock(lock) { FLock->Enter(); }
    ~TSourceLock() { FLock->Leave(); }
    TSourceLock(const TSourceLock&) = delete;
    TSourceLock& operator=(const TSourceLock&) = delete;

private:
    TCriticalSection* FLock;
};

}  // namespace

TShowOptions PlayedOptions(const TShowModel* model)
{
    KOV_ASSERT(model != nullptr);
    // The program's file, whose extension ".scr" makes every show a screen saver.
    const auto& programFile = ShowSeam().Get().ProgramFileName;
    const UnicodeString program = programFile ? programFile() : RunningProgramFileName();
    return SameText(ExtractFileExt(program), u".scr") ? AsScreenSaver(model->Options)
                                                      : model->Options;
}

namespace qxKovSource2 {

TKovSource::TKovSource(TFileAccessorIntf* accessor, TIniFile* ini)
    : TKovSource(accessor, ShowModelOf(ini).Get())
{
}

TKovSource::TKovSource(TFileAccessorIntf* accessor, TShowModel* model)
    : TKovSource(accessor, model, PlayedOptions(model))
{
}

TKovSource::TKovSource(TFileAccessorIntf* accessor, TShowModel* model,
                       const TShowOptions& options)
{
    KOV_ASSERT(accessor != nullptr);
    KOV_ASSERT(model != nullptr);
    FIniLock = New<TCriticalSection>();
    Accessor = TRef<TFileAccessorIntf>::Share(accessor);
    Model = TRef<TShowModel>::Share(model);
    Ini = Model->Doc;
    TIniFile* ini = Ini.Get();
    // The catalogue counts the model's slides: the document's "Times" is not read again.
    Effects = New<TKOVEffectManager>(new TIniEffectManagerData(ini, Model->Times.Count()));

    // The document stays as it is; a screen saver's options are a value of their own.
    Options = options;
    ScreenSaver = Options.ScreenSaver;
    Main = TIniFile::FindSection(ini, DocKey::kMainSection);

    PauseWhenInactive = Options.PauseWhenInactive;
    RepeatMode = Options.Repeat;
    SlideCount = Model->Times.Count();
    // A Windows colour value: red in the low byte.
    const int32_t hider = Options.HiderColor;
    HiderColor[0] = uint8_t(hider & 0xFF);
    HiderColor[1] = uint8_t((hider >> 8) & 0xFF);
    HiderColor[2] = uint8_t((hider >> 16) & 0xFF);
    UnsharpAmount = float(Options.UnsharpAmount);

    Timings.resize(size_t(SlideCount));
    BuildRandomEffects();
    BuildTimings();
}

void TKovSource::Dispose()
{
    RandomEffects.clear();
    Effects.Reset();
    Ini.Reset();
    Model.Reset();
    Accessor.Reset();
    FIniLock.Reset();
    kov::TKovSource::Dispose();
}

double TKovSource::GetSlideEffectTime(int32_t index)
{
    if (SlideCount < 1 || index < 0)
        return 0.0;
    if (RepeatMode != kRepeatModeRepeat && index >= SlideCount)
        return 0.0;  // nothing follows the last slide of a show that ends
    TSourceLock lock(FIniLock.Get());
    const int32_t ms = Effects->GetSlideEffectTime(0, index % SlideCount);
    return ms > 0 ? double(ms) : 0.0;
}

void TKovSource::BuildTimings()
{
    TSourceLock lock(FIniLock.Get());
    double previous = 0;
    FEnds.reserve(size_t(SlideCount));
    // Each slide's transition is both its own way in and the previous slide's way out: read
    // once, every slide's together.
    const std::vector<int32_t> effectTimes = Effects->GetSlideEffectTimes(0, SlideCount);
    auto effectTime = [&](int32_t index) {
        const int32_t ms = effectTimes[size_t(index)];
        return ms > 0 ? double(ms) : 0.0;
    };
    const double firstIn = SlideCount > 0 ? effectTime(0) : 0.0;
    double nextIn = firstIn;
    const std::vector<int32_t>& ends = Model->Times.Ends;
    for (int32_t i = 0; i < SlideCount; ++i) {
        const double end = double(ends[size_t(i)]);
        // Only a model made in memory, never checked, can run backwards.
        if (previous > end) {
            throw EKovSourceError("slide " + std::to_string(i + 1) + " ends at " +
                                  std::to_string(int64_t(end)) + " ms, before it starts at " +
                                  std::to_string(int64_t(previous)) + " ms");
        }
        TSlideTimes& t = Timings[size_t(i)];
        t.Start = previous;
        t.End = end;
        t.TransitionIn = nextIn;
        // After the last slide: slide 1's transition in a repeating show, none otherwise.
        nextIn = i + 1 < SlideCount                      ? effectTime(i + 1)
                 : RepeatMode == kRepeatModeRepeat ? firstIn
                                                   : 0.0;
        t.TransitionOut = nextIn;
        // A transition never outlasts its slide.
        if (t.End - t.Start < t.TransitionIn)
            t.TransitionIn = t.End - t.Start;
        ShowLength = end;
        previous = end;
        FEnds.push_back(end);
    }
}

UnicodeString TKovSource::SlideId(int32_t index)
{
    if (SlideCount < 1 || index < 0)
        return {};
    const size_t slide = size_t(index % SlideCount);
    TSourceLock lock(FIniLock.Get());
    if (FSlideIdRead.empty()) {
        FSlideIds.resize(size_t(SlideCount));
        FSlideIdRead.resize(size_t(SlideCount), 0);
    }
    if (!FSlideIdRead[slide]) {
        FSlideIds[slide] = ReadSlideId(int32_t(slide));
        FSlideIdRead[slide] = 1;
    }
    return FSlideIds[slide];
}

UnicodeString TKovSource::ReadSlideId(int32_t slide)
{
    TIniSection* section = TSlideRandomList::GetSlideSection(Ini.Get(), slide);
    if (!section)
        return {};
    UnicodeString id = ReadDoc(section, DocKey::SlideId);
    if (!id.empty())
        return id;
    UnicodeString picture = ReadDoc(section, DocKey::SlidePicture);
    if (picture.empty())
        picture = GetSlideMainPicture(section);
    return ChangeFileExt(ExtractFileName(picture), u"");
}

int32_t TKovSource::GetTimes(int32_t index, TSlideTimes& times)
{
    times = TSlideTimes();
    if (index < -1) {
        times.Start = kFarBeforeStart;
        times.End = kBeforeShowStart;
        return -1;
    }
    if (index == -1) {
        times.Start = kBeforeShowStart;
        times.End = 0;
        times.TransitionOut = SlideCount > 0 ? Timings[0].TransitionIn : 0.0;
        return -1;
    }
    if (SlideCount < 1)
        return 0;
    const int32_t repetition = index / SlideCount;
    const TSlideTimes& t = Timings[size_t(index % SlideCount)];
    times.Start = t.Start;
    times.End = t.End;
    times.TransitionIn = t.TransitionIn;
    times.TransitionOut = t.TransitionOut;
    const double shift = double(repetition) * ShowLength;
    if (shift > 0) {
        times.Start += shift;
        times.End += shift;
    }
    return repetition;
}

bool TKovSource::Repeats() { return RepeatMode == kRepeatModeRepeat; }

int32_t TKovSource::GetTiming(int32_t index, TSlideTiming& timing)
{
    TSlideTimes t;
    const int32_t repetition = GetTimes(index, t);
    timing.SlideStart = t.Start;
    timing.OutStart = t.End;
    timing.InDuration = t.TransitionIn;
    timing.OutDuration = t.TransitionOut;
    return repetition;
}

int32_t TKovSource::FindSlideAt(double time)
{
    // Index -1 ends at 0 and is asked first; a time that is no number is before the show too.
    if (!(time > 0.0) || SlideCount < 1)
        return -1;
    const int32_t n = SlideCount;
    const double length = ShowLength;
    if (!(length > 0.0))
        return n - 1;  // every slide ends at 0: later times stay on the last one
    // The repetition by division, then the slide by binary search; both compare the shifted
    // end times exactly as a walk over the indexes would, so boundaries fall the same way.
    const int64_t lastRepetition = (int64_t(INT32_MAX) - (n - 1)) / n;
    const double* ends = FEnds.data();
    auto shiftOf = [&](int64_t repetition) {
        const double shift = double(repetition) * length;
        return shift > 0 ? shift : 0.0;
    };
    const double guess = std::floor(time / length);
    int64_t r = guess >= double(lastRepetition) ? lastRepetition : int64_t(guess);
    while (r > 0 && time <= ends[n - 1] + shiftOf(r - 1))
        --r;
    while (r < lastRepetition && time > ends[n - 1] + shiftOf(r))
        ++r;
    const double shift = shiftOf(r);
    if (time > ends[n - 1] + shift)
        return int32_t(r * n + n - 1);  // past the last index there is
    int32_t lo = 0, hi = n - 1;  // the first slide of repetition r whose end is not before time
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (ends[mid] + shift >= time)
            hi = mid;
        else
            lo = mid + 1;
    }
    return int32_t(r * n + lo);
}

double TKovSource::GetLoopLength(int32_t index)
{
    if (SlideCount < 1 || index < 0)
        return 0.0;
    const TSlideTimes& t = Timings[size_t(index % SlideCount)];
    return t.End - t.Start - t.TransitionIn;
}

TIniSection* TKovSource::GetSlideSection(int32_t index)
{
    if (SlideCount < 1 || index < 0)
        return nullptr;
    TSourceLock lock(FIniLock.Get());
    return TSlideRandomList::GetSlideSection(Ini.Get(), index % SlideCount);
}

std::vector<TIniSection*> TKovSource::GetSlideSections()
{
    TSourceLock lock(FIniLock.Get());
    return TSlideRandomList::GetSlideSections(Ini.Get(), SlideCount);
}

int32_t TKovSource::ReadEndAction(int32_t index)
{
    TSourceLock lock(FIniLock.Get());
    // The words after "none" are kEndActionTimer, kEndActionPause and kEndActionLoop.
    const int32_t word = ReadDoc(GetSlideSection(index), DocKey::EndAction);
    if (word > 0)
        return word - 1;
    return Options.ManualShow ? kEndActionPause
                                                                : kEndActionContinue;
}

bool TKovSource::GetEndAction(int32_t index, double& loopLength)
{
    const int32_t action = ReadEndAction(index);
    loopLength = action == kEndActionLoop ? GetLoopLength(index) : 0.0;
    return action == kEndActionPause || action == kEndActionLoop;
}

bool TKovSource::GetRunApp(int32_t index, UnicodeString& fileName)
{
    TSourceLock lock(FIniLock.Get());
    TIniSection* section = GetSlideSection(index);
    if (!ReadDoc(section, DocKey::RunApp))
        return false;
    UnicodeString name = ReadDoc(section, DocKey::RunAppFile);
    if (name.empty())
        return false;
    fileName = std::move(name);
    return true;
}

}  // namespace qxKovSource2
}  // namespace kov
