// KovShowModel - an opened show: its document with the views every player of it reads.
#include "KovShowModel.h"
#include "qxIni.h"
#include <atomic>

namespace kov {

namespace ShowLoadCounters {
// Counted by LoadShowTimes (KovShowDocument.cpp) and here.
extern std::atomic<uint64_t> Loads, TimeWalks;
}  // namespace ShowLoadCounters

namespace {

// Doc must be set before this runs, as all three reads go through it. Times are left alone, since
// each maker that calls this fills them in its own way.
void ReadViews(TShowModel* model)
{
    TIniFile* doc = model->Doc.Get();
    model->Options = ReadShowOptions(doc);
    model->Size = ReadShowSize(doc);
    model->Layout = ReadDoc(doc, DocKey::Layout);
}

}  // namespace

TShowOptions ReadShowOptions(TIniFile* doc)
{
    TShowOptions o;
    // A nil document leaves main nil, and the reads below then run on a nil section and give the
    // defaults.
    TIniList* main = doc ? TIniFile::FindSection(doc, DocKey::kMainSection) : nullptr;
    o.Repeat = ReadDoc(main, DocKey::Repeat);
    o.FullScreen = ReadDoc(main, DocKey::FullScreen);
    o.ControlPanel = ReadDoc(main, DocKey::ControlPanel);
    o.PauseWhenInactive = ReadDoc(main, DocKey::PauseWhenInactive);
    o.ManualShow = ReadDoc(main, DocKey::ManualShow);
    o.HiderColor = ReadDoc(main, DocKey::HiderColor);
    o.UnsharpAmount = ReadDoc(main, DocKey::UnsharpAmount);
    o.HideCursor = ReadDoc(main, DocKey::HideCursor);
    return o;
}

// The options come by value, so the changes land in the caller's copy and a model's own options
// stay as the document states them.
TShowOptions AsScreenSaver(TShowOptions options)
{
    options.ScreenSaver = true;
    options.ControlPanel = false;
    options.HideCursor = 1;
    options.FullScreen = 1;
    options.Repeat = kRepeatModeRepeat;
    return options;
}

TShowOptions AsExported(TShowOptions options)
{
    options.Repeat = kRepeatModeStop;
    return options;
}

int32_t EndOfSlide(const TShowTimes& times, int32_t number)
{
    // Slides count from 1 and Ends from 0. With the ends 5000 and 8000, number 2 gives 8000, while
    // 0 and 3 give 0. Slide k therefore starts at EndOfSlide(k - 1), the first one at 0.
    return number >= 1 && number <= times.Count() ? times.Ends[size_t(number - 1)] : 0;
}

void TShowModel::Dispose()
{
    Doc.Reset();
    TRefObject::Dispose();
}

TRef<TShowModel> LoadShowModel(TIniFile* doc, const UnicodeString& fileName)
{
    // Counted before the times are read, so a document that raises is counted too.
    ++ShowLoadCounters::Loads;
    TShowTimes times = LoadShowTimes(doc, fileName);  // raises for a damaged document
    auto model = New<TShowModel>();
    model->Doc = TRef<TIniFile>::Share(doc);
    model->FileName = fileName;
    model->Times = std::move(times);
    ReadViews(model.Get());
    return model;
}

TRef<TShowModel> ShowModelOf(TIniFile* doc)
{
    KOV_ASSERT(doc != nullptr);
    ++ShowLoadCounters::TimeWalks;
    auto model = New<TShowModel>();
    model->Doc = TRef<TIniFile>::Share(doc);
    TIniList* times = TIniFile::FindSection(doc, DocKey::kTimesSection);
    const int32_t count = ReadSlideCount(times);
    // The count must not be negative here, or the cast would turn it into a huge size;
    // ReadSlideCount keeps it in range.
    model->Times.Ends.reserve(size_t(count));
    // Pushing from slide 1 upwards puts the end of slide k at Ends[k - 1], where EndOfSlide looks
    // for it.
    for (int32_t k = 1; k <= count; ++k)
        model->Times.Ends.push_back(ReadSlideEnd(times, k));
    ReadViews(model.Get());
    return model;
}

TRef<TShowModel> ShowModelWithTimes(TIniFile* doc, TShowTimes times)
{
    KOV_ASSERT(doc != nullptr);
    auto model = New<TShowModel>();
    model->Doc = TRef<TIniFile>::Share(doc);
    model->Times = std::move(times);
    ReadViews(model.Get());
    return model;
}

// The views are taken from model and not from copy, so both documents must state the same show.
TRef<TShowModel> ShowModelCopy(const TShowModel* model, TIniFile* copy)
{
    KOV_ASSERT(model != nullptr && copy != nullptr);
    auto c = New<TShowModel>();
    c->Doc = TRef<TIniFile>::Share(copy);
    c->FileName = model->FileName;
    c->Times = model->Times;
    c->Options = model->Options;
    c->Size = model->Size;
    c->Layout = model->Layout;
    return c;
}

TShowLoadCounts ShowLoadCounts()
{
    // Two separate loads: a thread that counts in between can show up in one number and not in the
    // other.
    return {ShowLoadCounters::Loads.load(), ShowLoadCounters::TimeWalks.load()};
}

}  // namespace kov
