// ImagingBackEnd - the imaging library's back-end table and the library's own bitmap factory.
#include "ImagingBackEnd.h"
#include "RotationsLib2.h"
#include "SysBitmap.h"
#include "SysFastDIB.h"

namespace kov {

TImagingBackEnd& ImagingBackEnd()
{
    // Built on the first call, so code that runs during static initialisation already finds the
    // default table.
    static TImagingBackEnd backEnd;
    return backEnd;
}

TRef<TBitmap> LibraryBitmapFactory(int32_t width, int32_t height, TPixelFormat* format,
                                   TBitmapClass bitmapClass, const TBitmap* source,
                                   const TBitmapProgress& progress)
{
    // The most specific class first: a DIB, a system bitmap, a direct bitmap.
    if (TRef<TBitmap> b = CreateDibBitmapOfClass(width, height, format, bitmapClass, source,
                                                 progress))
        return b;
    if (TRef<TBitmap> b = CreateSysBitmapOfClass(width, height, format, bitmapClass, source,
                                                 progress))
        return b;
    return CreateDirectBitmapOfClass(width, height, format, bitmapClass, source, progress);
}

TRef<TBitmap> CreateBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                  TBitmapClass bitmapClass, const TBitmap* source,
                                  const TBitmapProgress& progress)
{
    // A table whose CreateBitmap is null still works, as the library's own factory then answers.
    const TCreateBitmapFunc factory = ImagingBackEnd().CreateBitmap;
    return factory ? factory(width, height, format, bitmapClass, source, progress)
                   : LibraryBitmapFactory(width, height, format, bitmapClass, source, progress);
}

TPostLoadProc BackEndLoadRotation(TImageParams& params)
{
    // The reader is used in place, not copied, so the table must not change while it runs.
    if (const TLoadCallback& reader = ImagingBackEnd().LoadRotation)
        return reader(params);
    return TRotationCallbackClass::GetLoadRotation(params);
}

}  // namespace kov
