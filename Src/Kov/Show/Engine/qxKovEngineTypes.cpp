// qxKovEngineTypes - event payloads, requests and the event side of the show engine.
#include "qxKovEngineTypes.h"
#include "qyExceptions.h"
#include <cmath>
#include <limits>

namespace kov {

int32_t SaturateMs(double ms)
{
    // NaN fails both range checks below and would reach the cast, which is undefined for it.
    if (std::isnan(ms))
        return 0;
    constexpr double kMax = double(std::numeric_limits<int32_t>::max());
    constexpr double kMin = double(std::numeric_limits<int32_t>::min());
    // The limits are tested before the cast because converting an out-of-range double to int32_t
    // is undefined. In range, 1999.9 gives 1999 and -0.5 gives 0.
    if (ms >= kMax)
        return std::numeric_limits<int32_t>::max();
    if (ms <= kMin)
        return std::numeric_limits<int32_t>::min();
    return int32_t(std::trunc(ms));
}

void TKovEventData::Dispose()
{
    if (OwnsData && Data)
        Free(Data);
    Data = nullptr;
    TRefObject::Dispose();
}

TCustomKovEngine::TCustomKovEngine(TPostEventList* sink) : TKovThread(u"KovEngine")
{
    KOV_ASSERT_MSG(sink != nullptr, "No event sink for the show engine");
    Sink = sink;
    EventId = Sink->NewEventId();
    Sink->AddHandler(EventId, TEventMethod(this, &TCustomKovEngine::HandleEngineEvent));
}

void TCustomKovEngine::Dispose()
{
    // Clearing Sink makes a later PostEvent drop its event instead of posting to an id without a
    // handler.
    if (Sink) {
        Sink->RemoveHandler(EventId, TEventMethod(this, &TCustomKovEngine::HandleEngineEvent));
        Sink = nullptr;
    }
    TKovThread::Dispose();
}

void TCustomKovEngine::PostEvent(int32_t kind, std::vector<int32_t> values, TRefObject* data)
{
    TRef<TKovEventData> ev = New<TKovEventData>();
    ev->Kind = kind;
    ev->Values = std::move(values);
    ev->Data = data;
    // Ownership passes here, before the sink is checked, so data is released with the payload on
    // either path below and the caller must not free it.
    ev->OwnsData = data != nullptr;
    if (Sink)
        Sink->Post(EventId, ev.Detach());
    else
        ev.Reset();
}

void TCustomKovEngine::HandleEngineEvent(TRefObject*, int32_t eventId, TRefObject* param)
{
    auto* data = dynamic_cast<TKovEventData*>(param);
    if (eventId != EventId || !data)
        return;
    switch (data->Kind) {
    case kEngineFirstFrame:
        if (OnFirstFrame)
            OnFirstFrame(this);
        return;
    case kEnginePosition:
        // The size test guards the indexing. With RequestId at 7, a report {6, 1500, 60000, 0}
        // still queued from the previous request is dropped.
        if (data->Values.size() >= 4 && data->Values[0] == RequestId && OnPosition)
            OnPosition(this, data->Values[1], data->Values[2], data->Values[3] != 0);
        return;
    default:
        if (OnEvent)
            OnEvent(this, data);
        return;
    }
}

}  // namespace kov
