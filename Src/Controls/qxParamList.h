// qxParamList - parameter strings ("min:0;max:1000;dec:1") and the time-based fade value.
//
// A parameter table maps the names a row kind understands to small ids; ParseParams walks a
// parameter string and hands each recognised pair to a callback. Tables are value records whose
// arrays are shared: a row kind builds its table once and gives each row a copy. The fade value
// is the hover highlight of the edit buttons, measured on the program's millisecond clock.
// Main thread only (a table's lookup may build its hash on first use).
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kov {

struct TParamInfo {
    TByteString Name;  // UTF-8
    int64_t Id = 0;
};
using TParamInfoArray = std::vector<TParamInfo>;

// Names to ids. Several names may share an id (aliases). Lookups ignore case; up to 5 entries
// are compared in order, from 6 on a hash of the names is built on first need (then, with a
// duplicate name, the last added wins instead of the first).
struct TParamInfoList {
    std::shared_ptr<TParamInfoArray> Entries;  // capacity a power of two, at least 4
    // Per bucket: (chain head, next of the entry with this index), entry index + 1, 0 = none.
    std::shared_ptr<std::vector<std::pair<int32_t, int32_t>>> Hash;
    int32_t FCount = 0;

    void Add(const UnicodeString& name, int32_t id);
    int32_t Count() const { return FCount; }
    // The copy shares the entries and the source's hash, built here first.
    static void Assign(TParamInfoList& dest, TParamInfoList& source);
    int32_t IndexOf(const UnicodeString& name);
    int32_t IndexOf(std::span<const uint8_t> name);
    // The id of the name; -1 when missing.
    int32_t Find(const UnicodeString& name);
    int32_t Find(std::span<const uint8_t> name);

private:
    void BuildHash();
};

// Gets each recognised pair; answering false stops the parse (which then yields false).
using TParamCallback = bool (*)(void* data, int32_t id, const TByteString& value);

// Parses "name:value;name:value" (names looked up in table, spaces around names, colons and
// semicolons allowed, a final ";" too) and calls callback for each pair in order. False when
// the text is malformed, names a missing parameter, has an empty value or the callback refused;
// pairs before the failure have been delivered. Never raises.
bool ParseParams(TParamInfoList& table, const UnicodeString& text, TParamCallback callback,
                 void* data);
// The same with any callable bool(int32_t id, const TByteString& value).
template <class F>
bool ParseParams(TParamInfoList& table, const UnicodeString& text, F&& f)
{
    return ParseParams(
        table, text,
        [](void* d, int32_t id, const TByteString& v) -> bool {
            return (*static_cast<std::remove_reference_t<F>*>(d))(id, v);
        },
        &f);
}

// A value fading between 0 and 1 over time. The start is kept as 64-bit clock ticks, so a fade
// after days of running is as exact as one at start-up.
struct TFadeValue {
    bool Active = false;
    bool Rising = false;   // the target: 1.0 when rising, 0.0 when falling
    int64_t StartTick = 0; // clock milliseconds when the running fade (re)started
    float Origin = 0;      // the value at StartTick
    float Rate = 0;        // change per millisecond, negative when falling

    // The value now, 0..1; a fade that reached its target stops.
    float GetValue();
    // Starts a fade towards 1 (rising) or 0 over duration ms, or reverses a running one from
    // its current value (taking the proportional part of the duration). True when the target
    // changed or a fade was running; a duration of 0 jumps to the target.
    bool Start(bool rising, int32_t duration);
};

}  // namespace kov
