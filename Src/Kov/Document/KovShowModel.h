// KovShowModel - an opened show: its document with the views every player of it reads, made once.
//
// The loader (LoadShowModel) checks a project or show document as LoadShowTimes does and reads
// its times, its playing options and its size into one model; the show source, the slide table
// and the engine take the model and never walk the times or check them again. What a program
// changes for itself (a screen saver plays every show full screen, without panel or pointer) is
// an options value over the model's, never written into the document. A model does not change
// after it is made; its document may be read from any thread under the reader's own lock.
#pragma once
#include "KovShowDocument.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

// The options of "Main" a show plays by, as its document states them.
struct TShowOptions {
    int32_t Repeat = kRepeatModeRepeat;  // kRepeatMode*
    int32_t FullScreen = 1;              // DocKey::FullScreen as stored: 1 the whole monitor
    bool ControlPanel = false;
    bool PauseWhenInactive = true;
    bool ManualShow = false;
    int32_t HiderColor = 0;  // 0x00BBGGRR
    double UnsharpAmount = 0;
    int32_t HideCursor = 0;  // DocKey::HideCursor
    // Played by a screen saver: any input ends it (never stored; see AsScreenSaver).
    bool ScreenSaver = false;
};

// The options of a document's "Main" (a nil document: the defaults).
TShowOptions ReadShowOptions(TIniFile* doc);
// The options as a screen saver plays a show: full screen, over and over, without panel and
// without pointer.
TShowOptions AsScreenSaver(TShowOptions options);
// The options as the export plays a show: once, its end the video's end.
TShowOptions AsExported(TShowOptions options);

class TShowModel : public TRefObject {
public:
    void Dispose() override;

    TRef<TIniFile> Doc;  // never nil
    UnicodeString FileName;  // as the loader was given it; empty for a document made in memory
    TShowTimes Times;
    TShowOptions Options;
    TSize Size;          // ReadShowSize of the document
    int32_t Layout = 0;  // DocKey::Layout
};

// The loader of every program: raises EKovDocumentError with LoadShowTimes' message for a
// document the show could not play whole, else the model over doc (a reference is taken).
TRef<TShowModel> LoadShowModel(TIniFile* doc, const UnicodeString& fileName);
// The model of a document made in memory (a preview, a theme's sample show): not checked, the
// times read as every reader takes them (the count within 0..kMaxShowSlides, a missing or
// unreadable end time 0), so they may run backwards; the caller decides. doc must be given
// (assertion).
TRef<TShowModel> ShowModelOf(TIniFile* doc);
// The model of a document made in memory whose times its maker holds already (a preview of the
// open project takes those of the editor's slides): the times are taken as given, nothing is
// walked or checked. doc must be given (assertion).
TRef<TShowModel> ShowModelWithTimes(TIniFile* doc, TShowTimes times);
// The same views over copy, a copy of model's document (a player's own, read by its threads):
// nothing read again.
TRef<TShowModel> ShowModelCopy(const TShowModel* model, TIniFile* copy);

// The end of slide number (from 1) in ms from the show's start, which is where slide number + 1
// starts; 0 for number 0 and for a number outside the times.
int32_t EndOfSlide(const TShowTimes& times, int32_t number);

// How often this process has walked a show's times (LoadShowTimes, ShowModelOf) and run the
// loader (LoadShowModel): tests count them per opened show.
struct TShowLoadCounts {
    uint64_t Loads = 0;
    uint64_t TimeWalks = 0;
};
TShowLoadCounts ShowLoadCounts();

}  // namespace kov
