// SweepShades - the S-curve of the soft edges of the clock and broom sweeps.
#include "SweepShades.h"
#include <cmath>

namespace kov {

namespace {

constexpr std::array<float, 256> MakeSweepShades()
{
    std::array<float, 256> t{};
    for (int i = 0; i < 128; ++i) {
        t[size_t(i)] = float((i * i) >> 7);
        t[size_t(255 - i)] = 255.0f - t[size_t(i)];
    }
    return t;
}

constexpr std::array<float, 256> kSweepShades = MakeSweepShades();

}  // namespace

const std::array<float, 256>& SweepShadeTable() { return kSweepShades; }

float SweepShade(float position)
{
    if (!(position > 0))  // NaN too
        return kSweepShades[0];
    if (position >= 255)
        return kSweepShades[255];
    return kSweepShades[size_t(std::nearbyint(position))];
}

}  // namespace kov
