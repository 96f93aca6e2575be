/*
 * Opens pictures and cursors compiled into the program by looking up their file names in the table
 * that EditorPictureResources returns. The named accessors go through OpenPacked, which asserts
 * that the lookup succeeded, while OpenEditorImage and OpenSamplePicture report a missing name
 * with an empty reference. The name list is kept by hand beside the accessors and takes no part in
 * the lookup. Adding a picture therefore means packing the file, adding its name to the list and
 * adding an accessor with the same spelling.
 */
#include "KovEditorImages.h"

#include "qxPasRes.h"
#include "qyExceptions.h"
#include <cstring>
#include <strings.h>

namespace kov {

// The files compiled into the library (generated at build time by kov_respack).
std::span<const TCompiledResource> EditorPictureResources();

namespace {

// The order matches the accessors below, as the header promises, so a new name belongs at the same
// place in both. The two sample pictures are not listed, although OpenEditorImage finds them when
// they are packed.
constexpr const char* kEditorImageNames[] = {
    "ADDBOX.bmp",
    "ADDBUTTON.bmp",
    "ADDFRAME.bmp",
    "ADDIMAGE.bmp",
    "ADDMASKCONT.bmp",
    "ADDMASK.bmp",
    "ADDRICHTEXT.bmp",
    "ADDTEXT.bmp",
    "ADDVIDEO.bmp",
    "ADDAUDIO.bmp",
    "CENTRALPOINT.bmp",
    "MASKCONTENT.bmp",
    "MASKSTENCIL.bmp",
    "BTNCOPY.bmp",
    "BTNCUT.bmp",
    "BTNDELETE.bmp",
    "BTNGRID.bmp",
    "BTNGRIDCUST.bmp",
    "BTNPASTE.bmp",
    "BTNREDO.bmp",
    "BTNUNDO.bmp",
    "linked100.png",
    "linked150.png",
    "unlinked100.png",
    "unlinked150.png",
    "touchresize.png",
    "KOV_CURSOR_1.cur",
    "KOV_CURSOR_2.cur",
    "KOV_CURSOR_3.cur",
    "KOV_CURSOR_4.cur",
    "KOV_CURSOR_5.cur",
    "KOV_CURSOR_6.cur",
    "KOV_CURSOR_7.cur",
    "KOV_CURSOR_8.cur",
    "KOV_CURSOR_3DTop.cur",
    "KOV_CURSOR_3DTopRight.cur",
    "KOV_CURSOR_3DRight.cur",
    "KOV_CURSOR_3DBottomRight.cur",
    "KOV_CURSOR_3DBottom.cur",
    "KOV_CURSOR_3DBottomLeft.cur",
    "KOV_CURSOR_3DLeft.cur",
    "KOV_CURSOR_3DTopLeft.cur",
};

}  // namespace

// The span refers to a constant array of string literals, so it stays valid for the whole run and
// the caller frees nothing.
std::span<const char* const> EditorImageNames()
{
    return kEditorImageNames;
}

// A linear search in which the first match wins, so "addbox.BMP" finds "ADDBOX.bmp". The name must
// not be null, since strcasecmp reads it as a C string.
TRef<TPasRes> OpenEditorImage(const char* name)
{
    for (const TCompiledResource& res : EditorPictureResources())
        if (strcasecmp(res.Name, name) == 0)
            return OpenCompiledResource(res);
    return {};
}

// Goes round OpenPacked, so a sample that was not packed gives an empty reference just as the
// numbers 0 and 3 do, and callers have to test the result.
TRef<TPasRes> OpenSamplePicture(int32_t number)
{
    if (number == 1)
        return OpenEditorImage("sample1.jpg");
    if (number == 2)
        return OpenEditorImage("sample2.jpg");
    return {};
}

// Every accessor names a file the build packed: a missing one is a build fault.
static TRef<TPasRes> OpenPacked(const char* name)
{
    TRef<TPasRes> stream = OpenEditorImage(name);
    // The check catches a misspelled accessor name or a file left out of the build at the first
    // call, close to its cause.
    KOV_ASSERT(stream);
    return stream;
}

TRef<TPasRes> GetAddBoxImage() { return OpenPacked("ADDBOX.bmp"); }
TRef<TPasRes> GetAddButtonImage() { return OpenPacked("ADDBUTTON.bmp"); }
TRef<TPasRes> GetAddFrameImage() { return OpenPacked("ADDFRAME.bmp"); }
TRef<TPasRes> GetAddImageImage() { return OpenPacked("ADDIMAGE.bmp"); }
TRef<TPasRes> GetAddMaskContImage() { return OpenPacked("ADDMASKCONT.bmp"); }
TRef<TPasRes> GetAddMaskImage() { return OpenPacked("ADDMASK.bmp"); }
TRef<TPasRes> GetAddRichTextImage() { return OpenPacked("ADDRICHTEXT.bmp"); }
TRef<TPasRes> GetAddTextImage() { return OpenPacked("ADDTEXT.bmp"); }
TRef<TPasRes> GetAddVideoImage() { return OpenPacked("ADDVIDEO.bmp"); }
TRef<TPasRes> GetAddAudioImage() { return OpenPacked("ADDAUDIO.bmp"); }
TRef<TPasRes> GetCentralPointImage() { return OpenPacked("CENTRALPOINT.bmp"); }
TRef<TPasRes> GetMaskContentImage() { return OpenPacked("MASKCONTENT.bmp"); }
TRef<TPasRes> GetMaskStencilImage() { return OpenPacked("MASKSTENCIL.bmp"); }
TRef<TPasRes> GetBtnCopyImage() { return OpenPacked("BTNCOPY.bmp"); }
TRef<TPasRes> GetBtnCutImage() { return OpenPacked("BTNCUT.bmp"); }
TRef<TPasRes> GetBtnDeleteImage() { return OpenPacked("BTNDELETE.bmp"); }
TRef<TPasRes> GetBtnGridImage() { return OpenPacked("BTNGRID.bmp"); }
TRef<TPasRes> GetBtnGridCustImage() { return OpenPacked("BTNGRIDCUST.bmp"); }
TRef<TPasRes> GetBtnPasteImage() { return OpenPacked("BTNPASTE.bmp"); }
TRef<TPasRes> GetBtnRedoImage() { return OpenPacked("BTNREDO.bmp"); }
TRef<TPasRes> GetBtnUndoImage() { return OpenPacked("BTNUNDO.bmp"); }
// The 100 and 150 variants are separate files and nothing here chooses between them; the caller
// picks one.
TRef<TPasRes> GetLinked100Image() { return OpenPacked("linked100.png"); }
TRef<TPasRes> GetLinked150Image() { return OpenPacked("linked150.png"); }
TRef<TPasRes> GetUnlinked100Image() { return OpenPacked("unlinked100.png"); }
TRef<TPasRes> GetUnlinked150Image() { return OpenPacked("unlinked150.png"); }
TRef<TPasRes> GetTouchResizeImage() { return OpenPacked("touchresize.png"); }
// The cursor accessors return the raw .cur bytes, not a system cursor handle. A caller that holds
// an index has to map it to one of the eight functions itself.
TRef<TPasRes> GetCursor1Image() { return OpenPacked("KOV_CURSOR_1.cur"); }
TRef<TPasRes> GetCursor2Image() { return OpenPacked("KOV_CURSOR_2.cur"); }
TRef<TPasRes> GetCursor3Image() { return OpenPacked("KOV_CURSOR_3.cur"); }
TRef<TPasRes> GetCursor4Image() { return OpenPacked("KOV_CURSOR_4.cur"); }
TRef<TPasRes> GetCursor5Image() { return OpenPacked("KOV_CURSOR_5.cur"); }
TRef<TPasRes> GetCursor6Image() { return OpenPacked("KOV_CURSOR_6.cur"); }
TRef<TPasRes> GetCursor7Image() { return OpenPacked("KOV_CURSOR_7.cur"); }
TRef<TPasRes> GetCursor8Image() { return OpenPacked("KOV_CURSOR_8.cur"); }
// The 3D cursors run clockwise from the top, both here and in the name list.
TRef<TPasRes> GetCursor3DTopImage() { return OpenPacked("KOV_CURSOR_3DTop.cur"); }
TRef<TPasRes> GetCursor3DTopRightImage() { return OpenPacked("KOV_CURSOR_3DTopRight.cur"); }
TRef<TPasRes> GetCursor3DRightImage() { return OpenPacked("KOV_CURSOR_3DRight.cur"); }
TRef<TPasRes> GetCursor3DBottomRightImage() { return OpenPacked("KOV_CURSOR_3DBottomRight.cur"); }
TRef<TPasRes> GetCursor3DBottomImage() { return OpenPacked("KOV_CURSOR_3DBottom.cur"); }
TRef<TPasRes> GetCursor3DBottomLeftImage() { return OpenPacked("KOV_CURSOR_3DBottomLeft.cur"); }
TRef<TPasRes> GetCursor3DLeftImage() { return OpenPacked("KOV_CURSOR_3DLeft.cur"); }
TRef<TPasRes> GetCursor3DTopLeftImage() { return OpenPacked("KOV_CURSOR_3DTopLeft.cur"); }

}  // namespace kov
