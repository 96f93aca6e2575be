// qxKovSource2 - the show source: a show's playback options, slide times across repetitions,
// end actions and the transition of every slide.
//
// Built once over a show's INI document and file accessor, it never changes its times
// afterwards: GetTiming, FindSlideAt, GetLoopLength and the fields are read from any thread.
// Calls that read the document (GetEndAction, GetRunApp, GetSlideSection, CreateSlideEffect,
// SlideId) take the source's INI lock, so the engine, the slide loader and the music player may call
// them at once; the random transition state changes only inside CreateSlideEffect. Not a
// player: the engine, the slide loader and the music player work from it.
//
// The times and options come from the show's model, read once by the loader (a document made in
// memory gets an unchecked model: end times that go backwards raise EKovSourceError naming the
// slide); every other unreadable value of the document takes its default.
#pragma once
#include "KovShowModel.h"
#include "qxKovSourceIntf.h"
#include "qyExceptions.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace kov {

class TEffectProp;
class TKOVEffectManager;

KOV_EXCEPTION(EKovSourceError, TCommonException)

// The options a show's model plays by in this program: a program whose file is named as a
// screen saver (TShowSeam::ProgramFileName) plays every show as one (AsScreenSaver).
TShowOptions PlayedOptions(const TShowModel* model);

namespace qxKovSource2 {

// The time record of one slide of the first run, ms.
struct TSlideTimes {
    double Start = 0;
    double End = 0;            // where the next slide starts
    double TransitionIn = 0;   // never longer than End - Start
    double TransitionOut = 0;  // the next slide's transition (0 after the last of a show
                               // that does not repeat)
};

// What happens when a slide's time is up.
enum : int32_t {
    kEndActionContinue = -1,
    kEndActionTimer = 0,
    kEndActionPause = 1,
    kEndActionLoop = 2,
};

class TKovSource : public kov::TKovSource {
public:
    // Over an opened show's model, checked by the loader. Both must be given (assertion); holds
    // a reference to each.
    TKovSource(TFileAccessorIntf* accessor, TShowModel* model);
    // The same, played by options of the caller's over the model's (the export plays a show
    // once: AsExported) instead of PlayedOptions.
    TKovSource(TFileAccessorIntf* accessor, TShowModel* model, const TShowOptions& options);
    // Over a document made in memory (a preview): its model unchecked (ShowModelOf). Raises
    // EKovSourceError when the slide end times go backwards.
    TKovSource(TFileAccessorIntf* accessor, TIniFile* ini);
    void Dispose() override;

    TIniFile* GetIni() override { return Ini.Get(); }
    TFileAccessorIntf* GetAccessor() override { return Accessor.Get(); }
    TCriticalSection* IniLock() override { return FIniLock.Get(); }
    int32_t GetSlideCount() override { return SlideCount; }
    bool Repeats() override;
    double GetShowLength() override { return ShowLength; }
    int32_t GetTiming(int32_t index, TSlideTiming& timing) override;
    int32_t FindSlideAt(double time) override;
    double GetLoopLength(int32_t index) override;
    TRef<TKovEffect> CreateSlideEffect(int32_t index, double& time, double& smoothLine) override;
    TIniSection* GetSlideSection(int32_t index) override;
    // GetSlideSection of every slide of the first run, found together.
    std::vector<TIniSection*> GetSlideSections();

    // The time record of a playback index (the first run's record, shifted into its
    // repetition); see GetTiming.
    int32_t GetTimes(int32_t index, TSlideTimes& times);
    // The end action of a slide: Pers_EndAction "timer", "pause" or "loop" in any case;
    // anything else pauses when Main/opt_manualshow is set and continues otherwise.
    int32_t ReadEndAction(int32_t index);
    // True for pause and loop; loopLength gets GetLoopLength for a loop, else 0.
    bool GetEndAction(int32_t index, double& loopLength);
    // True with the program to start when the slide has Pers_RunApp set and a RunAppFN.
    bool GetRunApp(int32_t index, UnicodeString& fileName);
    // The whole ms of the transition into slide index; 0 after the last slide of a show that
    // does not repeat, and 0 without slides.
    double GetSlideEffectTime(int32_t index);
    // The id of the slide of a playback index (of any repetition): its "slideid", else the
    // name without folder and extension of its "Picture" or of its main picture; empty
    // without slides, for a negative index and for a slide without a section. Read from the
    // document when first asked for (few shows ask at all), then remembered.
    UnicodeString SlideId(int32_t index);

    // Fields, fixed after construction unless said otherwise.
    TRef<TKOVEffectManager> Effects;
    TRef<TShowModel> Model;
    TRef<TIniFile> Ini;  // the model's document
    TRef<TFileAccessorIntf> Accessor;
    // The model's options as this program plays them (a screen saver's own, see AsScreenSaver).
    TShowOptions Options;
    TIniSection* Main = nullptr;   // nil when missing
    std::vector<TSlideTimes> Timings;
    int32_t SlideCount = 0;
    int32_t RepeatMode = 0;  // kRepeatMode* of KovShowDocument.h
    double ShowLength = 0;
    // Random transition picks depend on the slide index only (set by whoever plays the show
    // before the first slide is built; any thread).
    std::atomic<bool> Deterministic{false};
    uint8_t HiderColor[3] = {0, 0, 0};  // R, G, B
    float UnsharpAmount = 0;
    double DefaultTransitionTime = 0;
    bool ScreenSaver = false;
    bool PauseWhenInactive = true;

    // Random transitions: templates, the order they are dealt in, and the pick state. Used
    // under the INI lock only.
    std::vector<TRef<TKovEffect>> RandomEffects;
    std::vector<int32_t> RandomOrder;
    int32_t PickCounter = 0;
    uint8_t Parity = 0;

    // Fills RandomEffects and RandomOrder from the catalogue's checked entries.
    void BuildRandomEffects();
    // The template of a checked entry by its standard index; empty for the virtual ones.
    TRef<TKovEffect> CreateEffectForEntry(TEffectProp* entry);
    // A copy of the next random template narrowed to one option combination; empty when
    // there are no templates.
    TRef<TKovEffect> PickRandomEffect(int32_t index);

private:
    void BuildTimings();
    UnicodeString ReadSlideId(int32_t slide);
    TRef<TCriticalSection> FIniLock;
    std::vector<double> FEnds;  // the first run's end times, packed for the slide search
    // Slide ids read so far, by slide; under the INI lock.
    std::vector<UnicodeString> FSlideIds;
    std::vector<uint8_t> FSlideIdRead;
};

// A transition object of a named kind filled from a catalogue entry's option keys; empty when
// the kind's options leave no combination. name is the folded built-in name.
TRef<TKovEffect> CreateBuiltInEffect(TEffectProp* entry, const UnicodeString& name);
// A new object of the same kind with copies of every field (the object-tree source shared).
TRef<TKovEffect> CloneEffect(const TKovEffect* effect);
// Narrows a copy to option combination k (0 .. Variants - 1).
void NarrowEffect(TKovEffect* effect, int32_t k);

}  // namespace qxKovSource2
}  // namespace kov
