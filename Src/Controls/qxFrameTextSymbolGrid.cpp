// qxFrameTextSymbolGrid - the symbol glyph loader's worker and queues.
#include "qxFrameTextSymbolGrid.h"
#include "qxAppPostman.h"
#include "qxTextServices.h"
#include <utility>

namespace kov {

TGlyphMeasurerFactory FontServicesGlyphMeasurer()
{
    TRef<TFontUtils> services = FontUtils;
    return [services]() -> TGlyphMeasure {
        if (!services)
            return {};
        return [services](char16_t code, const TFontParams& font, double& advance,
                          double& height) {
            const UnicodeString text(1, code);
            advance = services->GetTextWidth(font, text, 1, 1);
            height = services->GetFontMetrics(font).Height;
            return true;
        };
    };
}

float FitGlyphFontSize(char16_t code, const TFontParams& font, int32_t w, int32_t h,
                       int32_t margin, const TGlyphMeasure& measure)
{
    // A cell no larger than its margin has no room for a glyph.
    const double cw = double(w) - margin, ch = double(h) - margin;
    if (!(cw > 0) || !(ch > 0) || !measure)
        return 0;
    TFontParams f = font;
    f.Size = 96;
    double advance = 0, height = 0;
    if (!measure(code, f, advance, height) || !(height > 0) || !(advance >= 0))
        return 0;
    const double rx = advance / cw, ry = height / ch;
    return float(96 / (ry >= rx ? ry : rx));
}

// ---- the worker ----

TSymbolInitThread::TSymbolInitThread(int32_t messageCode, TAppPostBox* box,
                                     TGlyphMeasurerFactory measurer)
    : FMessageCode(messageCode), FBox(box), FMeasurerFactory(std::move(measurer))
{
    if (FBox)
        TRefObject::AddRef(FBox);
}

void TSymbolInitThread::Dispose()
{
    Enter();
    FPendingIndex.clear();
    FPending.clear();
    FDone.clear();
    TAppPostBox* box = std::exchange(FBox, nullptr);
    Leave();
    if (box)
        TRefObject::Release(box);
    TActiveMonitor::Dispose();
}

void TSymbolInitThread::QueueGlyphRequest(const std::string& name, char16_t code,
                                          const TFontParams& font, int32_t w, int32_t h,
                                          int32_t margin)
{
    Enter();  // wakes the worker when it waits
    TThreadSymbolData* data = nullptr;
    if (auto it = FPendingIndex.find(name); it != FPendingIndex.end()) {
        data = it->second;  // keeps its place in the queue
    } else {
        auto fresh = New<TThreadSymbolData>();
        fresh->Name = name;
        data = fresh.Get();
        FPending.push_back(std::move(fresh));
        FPendingIndex.emplace(name, data);
    }
    data->Code = code;
    data->Font = font;
    data->CellWidth = w;
    data->CellHeight = h;
    data->Margin = margin;
    Leave();
}

int32_t TSymbolInitThread::TakeSymbolResults(std::vector<TRef<TThreadSymbolData>>& list)
{
    Enter();
    const int32_t n = int32_t(FDone.size());
    for (auto& d : FDone)
        list.push_back(std::move(d));
    FDone.clear();
    Leave();
    return n;
}

int32_t TSymbolInitThread::PendingCount()
{
    Enter();
    const int32_t n = int32_t(FPending.size());
    Leave();
    return n;
}

void TSymbolInitThread::Execute()
{
    const TGlyphMeasure measure = FMeasurerFactory ? FMeasurerFactory() : TGlyphMeasure();
    while (!Terminated()) {
        TRef<TThreadSymbolData> job;
        Enter();
        while (!Terminated() && !job) {
            if (FPending.empty()) {
                Wait();
            } else {
                job = std::move(FPending.front());
                FPending.erase(FPending.begin());
                FPendingIndex.erase(job->Name);
            }
        }
        Leave();
        if (!job || Terminated())
            return;
        // No other thread reaches a taken request until it is in the done list.
        job->Font.Size = FitGlyphFontSize(job->Code, job->Font, job->CellWidth, job->CellHeight,
                                          job->Margin, measure);
        Enter();
        if (Terminated()) {
            Leave();
            return;
        }
        const bool first = FDone.empty();
        FDone.push_back(std::move(job));
        TAppPostBox* box = FBox;
        if (box)
            TRefObject::AddRef(box);
        Leave();
        // One post per batch: the main thread takes everything done by then.
        if (first && box)
            box->Post(FMessageCode, nullptr);
        if (box)
            TRefObject::Release(box);
    }
}

// ---- the loader ----

TThreadSymbolLoader::TThreadSymbolLoader(int32_t messageCode, std::function<void()> resultsArrived,
                                         TGlyphMeasurerFactory measurer)
    : FResultsArrived(std::move(resultsArrived))
{
    if (AppPostman)
        FBox = AppPostman->CreatePostBox(TPostMethod(this, &TThreadSymbolLoader::Delivered));
    FWorker = New<TSymbolInitThread>(messageCode, FBox, std::move(measurer));
    FWorker->Start(TThreadMethod(FWorker.Get(), &TSymbolInitThread::Execute));
}

void TThreadSymbolLoader::Dispose()
{
    // The box first: a batch posted just before this point must not reach a freed owner.
    if (TAppPostBox* box = std::exchange(FBox, nullptr)) {
        box->Close();
        TRefObject::Release(box);
    }
    FResultsArrived = nullptr;
    if (FWorker) {
        FWorker->Terminate();
        FWorker->WaitFor();
        FWorker.Reset();
    }
    TRefObject::Dispose();
}

void TThreadSymbolLoader::QueueGlyphRequest(const std::string& name, char16_t code,
                                            const TFontParams& font, int32_t w, int32_t h,
                                            int32_t margin)
{
    if (FWorker)
        FWorker->QueueGlyphRequest(name, code, font, w, h, margin);
}

int32_t TThreadSymbolLoader::TakeSymbolResults(std::vector<TRef<TThreadSymbolData>>& list)
{
    return FWorker ? FWorker->TakeSymbolResults(list) : 0;
}

void TThreadSymbolLoader::Delivered(int32_t, TRefObject*&)
{
    if (FResultsArrived)
        FResultsArrived();
}

}  // namespace kov
