// qxKovSlideViewIni - new objects in a slide's INI tree, and a new file for an existing one.
//
// Each creating routine writes one object block with a numbered, translated name and the keys
// every object of its type starts with, and places it in the document: at the end of the target
// block, or before the target when that is a splitter. SetObjectFile gives a picture, video,
// audio or rasterised text object another file and keeps the slide's "SlideID", the block's
// name and a linked clip in step. Not the object model: the blocks are read by it later.
//
// Main thread (the documents are the editor's). Blocks returned are borrowed from the document
// they were put into; the targets and sections given are borrowed for the call.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TIniList;
class TIniObject;

// A target of the numbered kinds (texts, frames, buttons, containers) lies in no "Root" block.
KOV_EXCEPTION(ESlideObjectError, TCommonException)

// What new pictures and videos start with; the object editor may change them for the run.
struct TNewObjectDefaults {
    uint8_t ShadowColor[3] = {0, 0, 0};  // R, G, B
    bool EnableBorder = false, EnableCrop = false, EnableAspect = false;
    double BorderWidth = 1.5;
    uint8_t BorderColor[4] = {255, 255, 255, 255};  // R, G, B, A
    double CropRect[4] = {0, 0, 0, 0};
    double Aspect = 0;
};
extern TNewObjectDefaults NewObjectDefaults;

// Animated GIFs larger than this become video objects, smaller ones animated pictures.
inline constexpr int64_t kGifVideoThreshold = 1048576;

// Each Add... returns the new block (borrowed; never nil unless said) already in the document.
// Raises ESlideObjectError where a numbered name is needed and target has no "Root" ancestor
// (target itself included).

// A picture named after the file's base name; inside a mask stencil of a viewport a mask
// picture ("Antialiased" 0 for a mask mode other than 0, "RestoreAlpha" 1 for mode 0). An
// animated GIF gets the animation keys of its frame sheet.
TIniObject* AddImageObject(TIniObject* target, const UnicodeString& file);
// A video of durationMs, or of the file's own length when durationMs is below 1.
TIniObject* AddVideoObject(TIniObject* target, const UnicodeString& file, int32_t durationMs);
// Nil for an empty file; a video for the video extensions and for animated GIFs above
// kGifVideoThreshold bytes; else a picture.
TIniObject* AddImageOrVideoObject(TIniObject* target, const UnicodeString& file,
                                  int32_t durationMs);
// An audio clip at the end of target's "Root" ancestor (target when it has none).
TIniObject* AddAudioObject(TIniObject* target, const UnicodeString& file, int32_t durationMs);
// A text with the program's text parameters, overridden by preset (a section or block of
// text parameters) when given.
TIniObject* AddTextObject(TIniObject* target, TIniList* preset);
TIniObject* AddRichTextObject(TIniObject* target, TSize size);
// A frame (isFrame: transparent, not smoothed) or a rectangle (white inside a mask stencil,
// else a blue gradient).
TIniObject* AddBoxObject(TIniObject* target, TSize size, bool isFrame);
// A button of the theme themesFolder + themeName + "/btn.ini" (themesFolder ends with its
// separator), holding its caption text. A theme that cannot be read gives its defaults.
TIniObject* AddButtonObject(TIniObject* target, const UnicodeString& themesFolder,
                            const UnicodeString& themeName);
// AddImageObject named as a mask picture; "RestoreAlpha" is the opposite of keepAlpha.
TIniObject* AddMaskImageObject(TIniObject* target, const UnicodeString& file, bool keepAlpha);
// A "ViewPort" of mask mode mode holding a "MaskContent" and a "MaskStencil"; maskFile, when
// given, goes into the stencil named as a mask picture.
TIniObject* AddMaskContainer(TIniObject* target, TSize size, int32_t mode,
                             const UnicodeString& maskFile);
// AddMaskContainer in mode 4 with "BlendMode".
TIniObject* AddBlendContainer(TIniObject* target, TSize size, int32_t blendMode);
// A splitter block in container at position (the position the editor's first listed entry
// records; at the end when negative or past the end).
TIniObject* AddSplitter(TIniList* container, int32_t position);

// "MaskMode" (default 0) of the nearest "ViewPort" from obj up (obj included); true when there
// is one and the mode lies in 0..4.
bool GetMaskMode(TIniObject* obj, int32_t& mode);
// The name a mask picture of file takes: the translated mask word, " (", the mask's display
// name without extension, ")". Generated masks ("PresetedMask:") show their kind.
UnicodeString MaskPictureName(const UnicodeString& file);

// Writes the text keys of textObj from the program's defaults and preset (may be nil).
void ApplyTextParams(TIniList* textObj, TIniList* preset);
// The reverse: preset gets textObj's font, style, colour, alignment and spacing.
void StoreTextParams(TIniList* preset, TIniList* textObj);

// SetObjectFile results.
enum : int32_t { kSofUnchanged = 0, kSofFileSet = 1, kSofConverted = 2 };
// Gives obj the file: the file keys of pictures, videos, audio clips (of their clip in
// clipStore when linked: clipGuid "-" unlinks, a non-empty one links that clip, empty keeps
// the object's) and rasterised texts; a picture becomes a video or the reverse when the file is
// of the other kind. slideSection (may be nil) gives the slide's "SlideID" and main picture;
// propagate hands the file on to every object of the slide with obj's "ImageIndex" (above 0).
// Durations that cannot be measured count as 0 ms.
int32_t SetObjectFile(TIniObject* obj, TIniList* clipStore, const UnicodeString& file,
                      const UnicodeString& clipGuid, TIniList* slideSection, bool propagate);

}  // namespace kov
