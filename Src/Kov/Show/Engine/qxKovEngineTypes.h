// qxKovEngineTypes - what a show engine reports and is asked: the posted event payload, queued
// open and position requests, and the base that receives the engine's events on the main thread.
//
// The engine posts every report to the application object (its Sink); they arrive on the main
// thread in posting order and reach the host's handlers there. A position report of an older
// request is dropped, so a host never sees positions from before its last seek. Everything here
// is used on the main thread, except TKovEventData, which is made wherever the engine steps.
#pragma once
#include "qxEventList.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxKovThreads.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

// Kinds of posted events.
enum : int32_t {
    kEngineFirstFrame = 1,   // the first present after an open or a device reinit
    kEnginePosition = 2,     // {request id, time ms, duration ms, end flag}
    kEngineAction = 12,      // {action kind, param}; Data: the action text
    kEngineCapture = 14,     // Data: the captured image
    kEngineWindow = 17,      // {width, height, mode}
};

// Messages a host posts to the engine's own thread event list.
enum : int32_t {
    kEngineMsgCapture = 13,
    kEngineMsgCloseDialog = 15,
    kEngineMsgHelp = 16,
};

// Event 17's modes.
enum : int32_t { kWindowFullScreen = 0, kWindowBorder = 1, kWindowNoBorder = 2 };
// Event 17's values.
struct TShowWindowRequest {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Mode = kWindowFullScreen;
};

// A whole-millisecond value of a show time: truncated, and held at the ends of int32 (a show
// that repeats for weeks runs past 2^31 ms; NaN gives 0).
int32_t SaturateMs(double ms);

// The payload of every posted event. Data belongs to the payload when OwnsData is set.
class TKovEventData : public TRefObject {
public:
    void Dispose() override;
    int32_t Kind = 0;
    std::vector<int32_t> Values;
    TRefObject* Data = nullptr;
    bool OwnsData = false;
};

// The Data of an action event: the action's text.
class TStrValue : public TRefObject {
public:
    explicit TStrValue(UnicodeString value) : Value(std::move(value)) {}
    UnicodeString Value;
};

// A queued request: an open (Ini set) or a position request (Ini nil). Holds a reference to
// each of Accessor and Ini.
class TOpenParams : public TRefObject {
public:
    bool Paused = false;  // the pause status to apply once processed
    int32_t RequestId = 0;
    TRef<TFileAccessorIntf> Accessor;
    TRef<TIniFile> Ini;
    int32_t Position = 0;  // ms
};

using TEnginePositionMethod =
    std::function<void(TRefObject* sender, int32_t timeMs, int32_t durationMs, bool ended)>;
using TEngineEventMethod = std::function<void(TRefObject* sender, TKovEventData* data)>;

class TCustomKovEngine : public TKovThread {
public:
    // sink must be given (assertion); the engine's events are posted there and its handler is
    // attached to a new id of it. The sink must outlive the engine.
    explicit TCustomKovEngine(TPostEventList* sink);
    void Dispose() override;

    // Main thread: the handler of the posted events (ignores other ids and events without
    // data). Position events go to OnPosition only when their request id is RequestId.
    void HandleEngineEvent(TRefObject* sender, int32_t eventId, TRefObject* param);
    // Posts an event of this engine; the sink owns data from the call on.
    void PostEvent(int32_t kind, std::vector<int32_t> values, TRefObject* data = nullptr);

    TPostEventList* Sink = nullptr;  // not owned
    int32_t EventId = 0;
    int32_t RequestId = 0;
    std::function<void(TRefObject* sender)> OnFirstFrame;
    TEnginePositionMethod OnPosition;
    TEngineEventMethod OnEvent;
};

}  // namespace kov
