// SweepShades - the S-curve of the soft edges of the clock and broom sweeps.
//
// A constant table: any thread.
#pragma once
#include <array>

namespace kov {

// 256 levels from 0 to 255: T[i] = (i * i) shr 7 for i below 128 and T[255 - i] = 255 - T[i].
const std::array<float, 256>& SweepShadeTable();
// The table at a rounded position, kept to its ends (positions outside 0 .. 255 are where a
// point lies outside the soft band: it is fully on one side).
float SweepShade(float position);

}  // namespace kov
