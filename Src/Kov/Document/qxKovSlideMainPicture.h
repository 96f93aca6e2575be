// qxKovSlideMainPicture - the file of a slide's main picture.
//
// "Image" and "Video" objects of a slide may carry an ImageIndex, the number of the user's
// picture; the smallest number marks the main picture. Reads the slide's INI section only;
// clips of the clip store are not followed (a video's own FileName counts). Pure function over
// a document the caller does not change meanwhile; any thread that may read it.
#pragma once
#include "SysDefs.h"

namespace kov {

class TIniList;

// The file of the image or video object with the lowest ImageIndex below section (depth
// first; blocks of type "KeyPoint" are skipped with everything inside them; among equal
// numbers the last found). Empty for a nil section or when no object is numbered.
UnicodeString GetSlideMainPicture(TIniList* section);

}  // namespace kov
