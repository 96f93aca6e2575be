// qxTextTransformOptionsFrame - the text animation dialog's time texts and effect durations.
//
// The three time formats of the dialog (the position label, the effect times of the grips, the
// typed effect time) and the step that turns a typed time into an effect duration. Not the
// time edit of the control library, whose ParseTimeText reads another format. Main thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TTextOptionsList;

namespace qxTextTransformOptionsFrame {

// "ss.mmm", with "m:" in front from one minute on: 0 gives "00.000", 65400 "1:05.400".
// Negative times show as 0.
UnicodeString FormatTimeLabel(int64_t ms);
// Seconds with the fraction's trailing zeros dropped (one digit stays): 1500 "1.5", 2000
// "2.0", 65500 "1:5.5"; with unit a space and the seconds unit follow.
UnicodeString FormatEffectTime(int64_t ms, bool withUnit);
// The seconds unit of the language file ("Common", "Seconds1", default "s"), read once.
UnicodeString SecondsUnit();
// "m:s.fff" or "s,fff" with an optional trailing unit; false when no part of it is a number
// (ms is then 0). Times are capped at kMaxTypedTimeMs.
bool TryParseTimeText(const UnicodeString& text, int64_t& ms);
// TryParseTimeText's ms, 0 for text that is no time.
int64_t ParseTimeText(const UnicodeString& text);
// Longer typed times are cut to it (about 11.5 days).
inline constexpr int64_t kMaxTypedTimeMs = 1000000000;

// A typed effect time of effect index (0 in, 1 out) as its duration share of effectiveMs, with
// the list's change notification. Text that is no time, an effective duration of 0 or a
// direction that is off change nothing (false).
bool SetEffectTimeFromText(TTextOptionsList* list, int32_t index, const UnicodeString& text,
                           int64_t effectiveMs);

}  // namespace qxTextTransformOptionsFrame
}  // namespace kov
