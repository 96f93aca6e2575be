// KovTextComments2 - the comment object of a slide: a text object marked "IsComment".
//
// A slide's comment is an ordinary text object of its tree, so the object model shows it like
// any other text; these routines find it, write it in a comment style and read its lines back.
// The style and the slide-level operations are TextCommentsUtils. Main thread; the blocks
// given are borrowed for the call, the one returned is borrowed from its tree.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniList;
class TIniObject;

// How a project's comments look.
struct TCommentStyle {
    UnicodeString FontName = u"Arial";
    uint8_t FontStyle = 0;     // 1 bold, 2 italic, 4 underline, 8 strike-out
    int32_t Align = 1;         // 0 left, 1 centre, 2 right
    int32_t LineSpacing = 0;
    TColor32 TextColor = 0xFFFFFFFF;
    bool ShadowEnable = true;
    double ShadowAngle = 45;       // degrees
    double ShadowDistance = 1.5;   // percent of the text height
    double ShadowSize = 16;
    TColor32 ShadowColor = 0xFF000000;
    int32_t ShadowSpreadIndex = 0;
    double ShadowOpacity = 59;     // percent
    std::vector<UnicodeString> Lines;
};

// The first "Text" block with "IsComment" 1 below root, depth first, never inside "KeyPoint"
// blocks; nil when none.
TIniObject* FindCommentObject(TIniList* root);
// Clears lines and fills them from the comment's "Text" (unescaped, one surrounding pair of
// quotes removed, as older versions wrote them; one entry per line); nothing without a
// comment.
void ReadCommentText(TIniList* root, std::vector<UnicodeString>& lines);
// Finds or makes (under root, named name) the comment object and writes it: the style's keys
// when restyled (always for a new object), its key point placed at anchor position with the
// margin offset (percent) and scaled so that one line is lineHeight percent of the slide; an
// existing object that is not restyled keeps its line height through its key points' scale.
// The text is style.Lines unless keepText. Returns the object.
TIniObject* WriteCommentObject(TIniList* root, int32_t position, double offset,
                               double lineHeight, const TCommentStyle& style, bool restyle,
                               bool keepText, const UnicodeString& name);
// Deletes the comment object; false when there was none.
bool DeleteCommentObject(TIniList* root);

}  // namespace kov
