// Kov_448To500Parcer2 - the conversion of the oldest project layouts (1 to 9) into layout 10.
//
// Convert448Project rewrites such a document in memory: the project options of "main"
// (shadows, music list, exit program, default comment, navigation bar, transition codes, slide
// timing, background sizes) and each slide's comment, groups, pictures, texts, hyperlinks and
// buttons, which become object blocks placed in percent of the show's screen. The ladder of
// KovProjectConverter1 runs it first for these layouts and then takes the document on to the
// current layout. Not a reader of files: the caller loads the document and passes the screen.
//
// Counts stored in the file (comments, groups, objects, buttons, synchronisation points) only
// select among the keys present, so a hostile file cannot make the conversion allocate or loop
// by them; sizes of 0 that would divide leave the value they feed at its default.
//
// What it asks of the system (text extents, new GUIDs, picture sizes) goes through
// OldLayoutServices(). One thread at a time per document; borrowed pointers only.
#pragma once
#include "KovProjectConverter1.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;

// Text parameters of a comment or a text object while an old layout is converted.
struct TInParams {
    UnicodeString FontName = u"Arial";
    double FontSize = 18;
    uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    int32_t LineSpacing = 0;
    int32_t Align = 1;      // 0 "Left", 1 "Center", 2 "Right"
    std::vector<UnicodeString> Lines;
    bool ShadowOn = false;
    int32_t ShadowColor = 0;  // Windows colour number (red in the low byte)
    double ShadowOpacity = 100;
    double ShadowAngle = 45;
    double ShadowDistance = 0;
    double ShadowSize = 0;
    int32_t ShadowSpreadIndex = 0;
    int32_t TextColor = 0;    // Windows colour number
    bool Blur = false;
};

// A laid-out block of text, pixels.
struct TTextBlockSize {
    int32_t Width = 0, Height = 0, LineHeight = 0;
};

// Converts a document whose "main"/"MinorVersion" is below 10 into layout 10 ("MinorVersion"
// 10); a document of layout 10 or newer is left alone. screen is the show's size in pixels;
// projectFile names the project (pictures stored with folders of another machine are looked up
// beside it). A missing "main" is created. Raises nothing for malformed values.
void Convert448Project(TIniFile& project, const UnicodeString& projectFile, TSize screen);

// The steps, for tests; each works on project in place.
void ConvertMainOptions448(TIniFile& project);
void ConvertSlideTiming448(TIniFile& project);
void ApplyScaleAndShadow448(TIniFile& project);
void ConvertBackgroundSize448(TIniList* section, TSize screen, const UnicodeString& projectFile,
                              bool isSlide);
// Reads the comment style of "main" (isSlide false: also writes the "Comment_" options and
// chooses the automatic comment text) or of a slide into params, anchor and offset.
void ConvertCommentStyle448(TIniList* section, TInParams& params, int32_t& anchor,
                            double& offset, TSize screen, bool isSlide, UnicodeString& autoText);
void ConvertSlide448(TIniList* slide, TSize screen, bool notFullScreen, TInParams params,
                     int32_t anchor, double offset, UnicodeString autoText,
                     const UnicodeString& projectFile, bool manualShow, bool timerShow);
// The slide's comment object ("name" of type "TextComment" when it has none) with the lines of
// params, placed at anchor.
void MakeTextComment448(TIniList* slide, int32_t anchor, double offset, double lineHeightPercent,
                        double aspect, const TInParams& params, const UnicodeString& name);

// The size of params.Lines laid out in params' font (measured at twice the size and halved);
// no lines give a width and height of 0.
TTextBlockSize MeasureTextBlock(const TInParams& params);
TTextBlockSize MeasureOldText(const UnicodeString& fontName, const UnicodeString& text,
                              double size, uint8_t style, int32_t align);

// Old control-panel caption to navigation button name.
UnicodeString MapNavButtonName(const UnicodeString& caption);
// The old comment position text to its anchor (0-8); unknown texts give 1.
int32_t CommentAnchorOf(const UnicodeString& position);
// An old object action ("action", "action_dop") as the current "Action" text.
UnicodeString OldActionText(int32_t action, const UnicodeString& argument);
// An old transition code to its class and type; false for codes without one (class -1).
void OldEffectClassAndType(int32_t effect, int32_t& effectClass, UnicodeString& effectType);

// A number with "." or "," as the decimal separator; 0 when the text is none.
double StrToFloatAny(const UnicodeString& text);
// Style bits of an old style list ("fsBold,fsItalic,fsUnderline,fsStrikeOut").
uint8_t ReadOldFontStyle(const UnicodeString& text);
// A Windows colour number as "r,g,b".
UnicodeString OldColorText(int32_t color);

}  // namespace kov
