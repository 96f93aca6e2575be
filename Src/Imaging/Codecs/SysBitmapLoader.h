// SysBitmapLoader - the image loader of BMP and DIB files.
//
// Registered for ".bmp" and ".dib" (third in the trial order, after packed graphics and JPEG).
// The whole file is decoded when it opens and kept as level 0 of a wrapper store. Any thread.
#pragma once
#include "qxImage.h"

namespace kov {

// The loader (the contract of RegisterImageLoader): null, with the stream where it was, for
// anything that is no BMP this reader takes; EBitmapTooLarge for a BMP beyond the limits.
TRef<TBitmapStore> LoadBmpStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback);

// Start-up: registers the loader.
void InitBitmapLoaderModule();

}  // namespace kov
