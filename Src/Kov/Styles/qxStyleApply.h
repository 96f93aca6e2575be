// qxStyleApply - styles turned into slides of the open project.
//
// Applying a one-slide style to the selected slides collects their main pictures in order,
// cuts them into groups of as many pictures as the style has placeholders, builds each group
// with the wizard builder and puts the styled slides in place of the slides the pictures came
// from, keeping each source slide's duration and transition. Inserting a built style document
// adds its slides with their clips, transitions and media (copied into the project's
// resources folder). Main thread, inside one user action; the caller records the undo state.
#pragma once
#include "SysObj.h"
#include "qxStyleUtilsEx.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TIniObject;
class TKovProject;
class TKovTemplate;

// Collects the main pictures of slides.
class TKOVMainImageEnumer : public TRefObject {
public:
    std::vector<TPictureInfo> Pictures;
    int32_t Count() const { return int32_t(Pictures.size()); }
};

// Appends the main pictures of count slides from first: each slide's placeholders by
// ascending "ImageIndex" (the first object met for an index; objects without a readable
// picture skipped), with the slide's comment lines. True.
bool CollectMainPictures(TKOVMainImageEnumer* collector, TKovProject* project, int32_t first,
                         int32_t count);
// Copies pictures start ... into the group (at most its length); entries beyond keep what they
// held. The number of pictures that were there (at most wanted).
int32_t TakePictureGroup(TKOVMainImageEnumer* collector, std::vector<TPictureInfo>& group,
                         int32_t start, int32_t wanted);
// Builds style with group into target (cleared first, "Main" from the project); the
// builder's result. The target also names the style's folder ("StyleOptions").
bool BuildStyleDocument(TKovProject* project, TKovTemplate* style,
                        const std::vector<TPictureInfo>& group, TIniFile* target);
// Moves the key points of slide index (0-based) of doc to new times, scaled by the duration.
// False, nothing changed, for a slide of no time or no such slide.
bool RescaleKeyPoints(TIniFile* doc, int32_t index, int32_t newIn, int32_t newDuration,
                      int32_t newNextIn);
// "4:3", "5:4", "3:2", "15:9", "16:10", "16:9" from the screen size of a project document;
// empty for others.
UnicodeString GetAspectName(TIniFile* project);
// The name of the first section of an INI document held escaped in one value; empty when it
// does not read.
UnicodeString GetStyleFolderName(const UnicodeString& escaped);
// Inserts every slide of doc at index with its clips, transitions and media; false when doc
// has no slide.
bool InsertStyleSlides(TKovProject* project, int32_t index, TIniFile* doc, bool notify);
// A placeholder's file ("ImageName", else "FileName") becomes an empty picture of its pixel
// size: "TextWithSize:W:H" (a video adds ":" and its "ImageIndex"). False for an object without
// a file or a file of neither kind.
bool ReplaceWithSizedImage(TIniObject* object);
// A one-slide style of slide index (0-based) of the project in a new temporary folder: its
// placeholders become empty pictures of their size, files outside the store stay where they
// are. The folder goes when the style is freed (or at exit). Nil when there is no such slide
// or the folder cannot be written. The caller owns the result.
TRef<TKovTemplate> CreateQuickStyle(TKovProject* project, int32_t index);
// Replaces the selected slides by the style's slides built from their pictures (styles of one
// slide template only). A selected slide without pictures stays as it is. False, the project
// as it was, when the style is not applicable or a build fails.
bool ApplyStyleToSelection(TKovProject* project, TKovTemplate* style);

}  // namespace kov
