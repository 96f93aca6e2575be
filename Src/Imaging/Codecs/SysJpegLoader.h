// SysJpegLoader - the JPEG image loader: a store that decodes its first mip levels directly.
//
// TJpegBitmapStore keeps the compressed file in memory and decodes each of the four largest
// mip levels at reduced scale (1, 1/2, 1/4, 1/8) through the JPEG library instead of halving;
// smaller levels are halved by the store. The colour profile comes from the file's
// "ICC_PROFILE" APP2 segments. Level requests run under the store's level lock on the asking
// thread; the functions here may run on any thread.
#pragma once
#include "qxImage.h"
#include "qxJpegPas.h"
#include <vector>

namespace kov {

class TStream;

class TJpegBitmapStore : public TSysBitmapStore {
public:
    // Takes the loader (a reference of its own) and passes its progress on to OnProgress.
    TJpegBitmapStore(const UnicodeString& name, TJpegLoader* loader, const TLoadCallback& callback);
    void Dispose() override;
    TJpegLoader* Loader() const { return FLoader.Get(); }

protected:
    // Levels 0 to 3 decoded at 1 / 2^level; the others derived. A scan damaged part way (a
    // stray marker, a file cut short) gives what decoded and names the file
    // (ReportDamagedImage); in a store marked StandInWhenDamaged it raises EJpegError instead,
    // so the picture is shown as one that cannot be read. Raises EJpegError for data that give
    // no picture.
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    TRef<TJpegLoader> FLoader;
};

// The registry's loader (".jpg", ".jpeg", ".jpe", ".jfif"): null, with the stream back where it
// was, for data that do not start with FF D8, that the library refuses or that give a size of
// 0. EBitmapTooLarge for pictures beyond the bitmap limits.
TRef<TBitmapStore> LoadJpegStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                 const TLoadCallback& callback);
// The ICC profile of the JPEG stream from its position: the "ICC_PROFILE" APP2 segments joined
// in their sequence order; empty when there are none, or when they are incomplete,
// inconsistent or larger than kMaxIccProfileFileSize. The stream's position afterwards is
// undefined.
std::vector<uint8_t> ReadJpegIccData(TStream& stream);
// ReadJpegIccData as a colour profile; null when there is none.
TRef<TColorProfile> ReadJpegColorProfile(TStream& stream, const UnicodeString& name);

// Start-up: registers the loader.
void InitJpegLoaderModule();

}  // namespace kov
