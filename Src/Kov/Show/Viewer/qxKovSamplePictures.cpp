// qxKovSamplePictures - the two sample pictures compiled into the program.
#include "qxKovSamplePictures.h"
#include "qxImage.h"
#include "qxPasRes.h"
#include <strings.h>

namespace kov {

// The packed files (generated at build time by kov_respack).
std::span<const TCompiledResource> SamplePictureResources();

TRef<TImage> SamplePicture(int32_t kind)
{
    const char* name = kind == 1 ? "TransitionSampleA.jpg"
                     : kind == 2 ? "TransitionSampleB.jpg"
                                 : nullptr;
    if (!name)
        return {};
    for (const TCompiledResource& res : SamplePictureResources()) {
        if (strcasecmp(res.Name, name) != 0)
            continue;
        TRef<TPasRes> stream = OpenCompiledResource(res);
        return LoadImageFromStream(stream.Detach(), u".jpg", true);
    }
    return {};
}

}  // namespace kov
