// TextCommentsUtils - slide comments in the project's comment style, and its preview.
//
// The style comes from the project options ("Comment_..." keys of "Main"); setting a slide's
// lines writes, restyles or removes its comment object (KovTextComments2). The preview renders
// the style's lines as they would look on a slide of a given height. Main thread; projects and
// blocks are borrowed for the call.
#pragma once
#include "KovTextComments2.h"
#include "qyTypes.h"

namespace kov {

class TDirectBitmap;
class TKovProject;

// The style of project's comments, Lines left empty.
void ReadCommentStyle(TCommentStyle& style, TKovProject* project);
// Sets (or, for no lines or one empty line, removes) the comment of a slide's tree; restyle
// writes the project's current style into an existing comment.
void SetComment(TIniList* slideRoot, const std::vector<UnicodeString>& lines, bool restyle,
                TKovProject* project);
void SetCommentFromList(TIniList* slideRoot, const std::vector<UnicodeString>& lines,
                        TKovProject* project);
// The same for the slide at index (from 0; must be a slide of the project: assertion).
void SetCommentByIndex(int32_t index, const std::vector<UnicodeString>& lines,
                       TKovProject* project);
void RestyleCommentByIndex(int32_t index, TKovProject* project);
void GetCommentLines(int32_t index, std::vector<UnicodeString>& lines, TKovProject* project);
// The first line (empty when none); setting it replaces the first line or adds one.
void GetCommentFirstLine(UnicodeString& text, int32_t index, TKovProject* project);
void SetCommentFirstLine(int32_t index, const UnicodeString& text, TKovProject* project);

// Draws style.Lines over target (A8R8G8B8: assertion) as on a slide width x height pixels
// large whose lines are lineHeightPercent of its height: the shadow first when enabled, then
// the text at the origin, both clipped. Nothing for lines that are all empty.
void RenderCommentPreview(const TCommentStyle& style, double lineHeightPercent, int32_t width,
                          int32_t height, TDirectBitmap& target);

// The offset (dx, dy) the preview draws the shadow at, for a text bitmap whose lines are
// textHeight pixels high and a shadow of blur size shadowSize.
TPoint CommentShadowOffset(const TCommentStyle& style, double textHeight, double shadowSize);

}  // namespace kov
