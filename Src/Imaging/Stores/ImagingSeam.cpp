// ImagingSeam - the slot of the imaging library's seam.
#include "ImagingSeam.h"

namespace kov {

TSeamSlot<TImagingSeam>& ImagingSeam()
{
    static TSeamSlot<TImagingSeam> slot("imaging seam (TImagingSeam)");
    return slot;
}

int32_t IconPixelsPerInch()
{
    const auto& ppi = ImagingSeam().Get().IconPixelsPerInch;
    return ppi ? ppi() : 96;
}

}  // namespace kov
