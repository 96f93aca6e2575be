// SysBilinearDrawer - the bilinear sampling loops of the affine image drawer.
//
// Draws an R8G8B8 or straight-alpha A8R8G8B8 picture into a 24-bit bitmap with bilinear
// sampling, an overall opacity and the source's own alpha; only the three colour bytes of the
// target change. Sources of 32768 pixels or more in a direction are beyond the 16.16 sample
// range and draw nothing. One thread at a time per drawer.
#pragma once
#include "SysAffineDrawer.h"

namespace kov {

class TBilinearDrawer final : public TImageDrawer {
public:
    using TImageDrawer::TImageDrawer;

protected:
    bool Prepare() override;
};

}  // namespace kov
