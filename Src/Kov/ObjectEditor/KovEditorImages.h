// KovEditorImages - the object editor's pictures and mouse cursors, compiled into the program.
//
// Tool bar and objects tree icons, the centre point, the scale lock links, the corner resize
// handle, and the rotation and 3D-rotation cursors of the slide view (one 32 x 32 image each).
// Each accessor returns a new read-only stream over one file's bytes, at its start, which the
// caller decodes (image loaders; cursors with the icon file reader) and owns. Any thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <span>

namespace kov {

class TPasRes;

TRef<TPasRes> GetAddBoxImage();  // "ADDBOX.bmp"
TRef<TPasRes> GetAddButtonImage();  // "ADDBUTTON.bmp"
TRef<TPasRes> GetAddFrameImage();  // "ADDFRAME.bmp"
TRef<TPasRes> GetAddImageImage();  // "ADDIMAGE.bmp"
TRef<TPasRes> GetAddMaskContImage();  // "ADDMASKCONT.bmp"
TRef<TPasRes> GetAddMaskImage();  // "ADDMASK.bmp"
TRef<TPasRes> GetAddRichTextImage();  // "ADDRICHTEXT.bmp"
TRef<TPasRes> GetAddTextImage();  // "ADDTEXT.bmp"
TRef<TPasRes> GetAddVideoImage();  // "ADDVIDEO.bmp"
TRef<TPasRes> GetAddAudioImage();  // "ADDAUDIO.bmp"
TRef<TPasRes> GetCentralPointImage();  // "CENTRALPOINT.bmp"
TRef<TPasRes> GetMaskContentImage();  // "MASKCONTENT.bmp"
TRef<TPasRes> GetMaskStencilImage();  // "MASKSTENCIL.bmp"
TRef<TPasRes> GetBtnCopyImage();  // "BTNCOPY.bmp"
TRef<TPasRes> GetBtnCutImage();  // "BTNCUT.bmp"
TRef<TPasRes> GetBtnDeleteImage();  // "BTNDELETE.bmp"
TRef<TPasRes> GetBtnGridImage();  // "BTNGRID.bmp"
TRef<TPasRes> GetBtnGridCustImage();  // "BTNGRIDCUST.bmp"
TRef<TPasRes> GetBtnPasteImage();  // "BTNPASTE.bmp"
TRef<TPasRes> GetBtnRedoImage();  // "BTNREDO.bmp"
TRef<TPasRes> GetBtnUndoImage();  // "BTNUNDO.bmp"
TRef<TPasRes> GetLinked100Image();  // "linked100.png"
TRef<TPasRes> GetLinked150Image();  // "linked150.png"
TRef<TPasRes> GetUnlinked100Image();  // "unlinked100.png"
TRef<TPasRes> GetUnlinked150Image();  // "unlinked150.png"
TRef<TPasRes> GetTouchResizeImage();  // "touchresize.png"
TRef<TPasRes> GetCursor1Image();  // "KOV_CURSOR_1.cur"
TRef<TPasRes> GetCursor2Image();  // "KOV_CURSOR_2.cur"
TRef<TPasRes> GetCursor3Image();  // "KOV_CURSOR_3.cur"
TRef<TPasRes> GetCursor4Image();  // "KOV_CURSOR_4.cur"
TRef<TPasRes> GetCursor5Image();  // "KOV_CURSOR_5.cur"
TRef<TPasRes> GetCursor6Image();  // "KOV_CURSOR_6.cur"
TRef<TPasRes> GetCursor7Image();  // "KOV_CURSOR_7.cur"
TRef<TPasRes> GetCursor8Image();  // "KOV_CURSOR_8.cur"
TRef<TPasRes> GetCursor3DTopImage();  // "KOV_CURSOR_3DTop.cur"
TRef<TPasRes> GetCursor3DTopRightImage();  // "KOV_CURSOR_3DTopRight.cur"
TRef<TPasRes> GetCursor3DRightImage();  // "KOV_CURSOR_3DRight.cur"
TRef<TPasRes> GetCursor3DBottomRightImage();  // "KOV_CURSOR_3DBottomRight.cur"
TRef<TPasRes> GetCursor3DBottomImage();  // "KOV_CURSOR_3DBottom.cur"
TRef<TPasRes> GetCursor3DBottomLeftImage();  // "KOV_CURSOR_3DBottomLeft.cur"
TRef<TPasRes> GetCursor3DLeftImage();  // "KOV_CURSOR_3DLeft.cur"
TRef<TPasRes> GetCursor3DTopLeftImage();  // "KOV_CURSOR_3DTopLeft.cur"

// The file names of all the accessors above, in their order (tests, tools).
std::span<const char* const> EditorImageNames();
// The stream of a file by name (ignoring case); nil for another name.
TRef<TPasRes> OpenEditorImage(const char* name);
// The built-in sample picture of number 1 ("sample1.jpg") or 2 ("sample2.jpg"), both
// 640 x 427 JPEG files; nil for any other number.
TRef<TPasRes> OpenSamplePicture(int32_t number);

}  // namespace kov
