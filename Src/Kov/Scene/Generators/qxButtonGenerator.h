// qxButtonGenerator - custom button looks: presets, their JSON text, preset collections and
// the drawing of each state's image.
//
// A preset describes a button in three states (None, Hot, Pressed): a fill of one colour or a
// linear gradient and a rounded border. Its JSON text follows "CustomBtn:" in a button's theme
// name; the editor and the show draw it alike through DrawButtonState, with the vector
// rasterizer, on a 1202 x 402 bitmap of straight alpha. Preset collections live in
// "ButtonThemes/ButtonTheme.ini" under the built-in and the user's styles folders. Not the
// wizard dialog. A generator or list belongs to one thread at a time; the drawing functions
// may run on any thread. Images returned belong to the caller.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TImage;
class TJSONItem;
class TJSONObject;
class TStream;
struct TButtonTheme;

enum TButtonState : int32_t { bsNone = 0, bsHot = 1, bsPressed = 2 };

enum TButtonFillType : uint8_t {
    bfMono = 0,        // Color1 only
    bfYGradient = 1,   // top to bottom, two colours
    bfY3Gradient = 2,  // top to bottom, Color3 in the middle
    bfHGradient = 3,   // left to right, two colours
    bfH3Gradient = 4,  // left to right, Color3 in the middle
};

// One state. Colours are 0xAARRGGBB. The own flags (Hot and Pressed only) say which fields
// the state sets itself; a clear one follows None.
struct TButtonStateParams {
    double Radius = 0.1;  // fraction of half the image height
    double Width = 0.05;  // border width, fraction of a quarter of the image height
    uint32_t BorderColor = 0xFF808080;
    uint8_t FillType = bfMono;
    uint32_t Color1 = 0xFF808080, Color2 = 0xFF808080, Color3 = 0xFF808080;
    bool OwnRadius = false, OwnWidth = false, OwnBorderColor = false;
    bool OwnFill[4] = {false, false, false, false};  // FillType, Color1, Color2, Color3
};

constexpr int32_t ButtonImageWidth = 1200;
constexpr int32_t ButtonImageHeight = 400;

// The preset the wizard starts with: three equal states of a red vertical gradient.
extern const char16_t DefaultButtonPreset[];

// Colour text: eight hexadecimal digits, pairs in the order alpha, blue, green, red. Reading
// takes what there is: a pair that is no hexadecimal number gives 0, missing pairs give 0.
UnicodeString ColorToPresetText(uint32_t color);
uint32_t PresetTextToColor(const UnicodeString& text);

// Sets state's own flags where it differs from none.
void CompareButtonState(TButtonStateParams& state, const TButtonStateParams& none);
// The seven value fields of a state object ("FillColor", "Border"); missing keys take their
// defaults. item may be nothing (all defaults).
void ReadButtonState(TButtonStateParams& state, TJSONItem* item);
TRef<TJSONObject> WriteButtonState(const TButtonStateParams& state);

class TButtonGenerator : public TRefObject {
public:
    TButtonGenerator();

    UnicodeString Name;
    TButtonStateParams States[3];

    // Parses text (UTF-16) and reads it; text that does not parse changes nothing. Then the
    // own flags of Hot and Pressed are set against None.
    void LoadFromText(const UnicodeString& text);
    // Name when the tree has one, and the three states; the own flags stay. Nothing for nil.
    void LoadFromJSON(TJSONItem* tree);
    // A new tree of the preset; the caller owns it.
    TRef<TJSONObject> ToJSON() const;
    // One line, keys without quotes.
    UnicodeString SaveToText() const;
    void SetName(const UnicodeString& name) { Name = name; }
    // state 0: None as stored; 1, 2: that state with None's value in every field whose own
    // flag is clear; any other index leaves out untouched.
    void GetMergedState(TButtonStateParams& out, int32_t state) const;
    // The image of a state (merged). An index outside 0..2 draws None.
    TRef<TImage> RenderState(int32_t state) const;
    // The margins the button producer must not stretch, from the stored state (None for an
    // index outside 0..2).
    void GetContentRect(TRect& rect, int32_t state) const;
};

// A new 1202 x 402 image of one state record.
TRef<TImage> DrawButtonState(const TButtonStateParams& state);
// The image of a preset tree's state without own flags (the None look for every index).
TRef<TImage> RenderPresetTree(TJSONItem* tree, int32_t state);
TSize GetButtonImageSize(const TButtonStateParams& state);

// A collection of named presets, as parsed JSON trees.
class TButtonPresetList : public TRefObject {
public:
    TButtonPresetList(bool readOnly, const UnicodeString& filePath);
    void Dispose() override;

    bool ReadOnly = false;
    UnicodeString FilePath;

    int32_t GetCount() const { return int32_t(FItems.size()); }
    TJSONItem* GetItem(int32_t index) const;  // borrowed; nil outside the list
    // Appends the parsed text; false when it is not JSON.
    bool AddFromText(const UnicodeString& text);
    // The first preset whose "Name" equals name ignoring case; -1 when none.
    int32_t IndexOfName(const UnicodeString& name) const;
    // Takes tree (by identity) out of the list and frees it; false when absent.
    bool Remove(TJSONItem* tree);
    // Puts tree at index; the list takes it. The former tree is released, or with releaseOld
    // false handed back to the caller. Nothing (and empty) outside the list.
    TRef<TJSONItem> Replace(int32_t index, TRef<TJSONItem> tree, bool releaseOld);
    // Every top-level object block named "button" (any case) whose "Value" parses.
    void LoadFromIni(TIniFile* document);
    void SaveToIni(TIniFile* document) const;

private:
    std::vector<TRef<TJSONItem>> FItems;
};

// The styles folders the preset files live in (with a trailing separator; empty: none). Set
// by the program's start-up.
extern UnicodeString ButtonPresetsBuiltinFolder;
extern UnicodeString ButtonPresetsUserFolder;
// folder + "ButtonThemes/ButtonTheme.ini".
UnicodeString ButtonPresetFilePath(const UnicodeString& folder);
// The collection in a folder's preset file: empty when the file is missing or unreadable.
TRef<TButtonPresetList> LoadButtonPresetList(const UnicodeString& folder, bool readOnly);
// Writes list to its FilePath (through the resource path resolver), making missing folders
// first. Throws EFileError-like TCommonException subclasses when the file cannot be written.
void SaveButtonPresetList(const TButtonPresetList* list);

// The inner rectangle (left, top, right, bottom) of custom button customName (the preset
// text) drawn in state 0..2; every preset text answers (one that does not parse has the
// default look).
bool CustomButtonRect(const UnicodeString& customName, int32_t state, TRect& inner);
// A theme as a button sees it (TObjectsSeam::ReadButtonTheme): from a theme's "btn.ini"
// stream, or (stream null) for a custom button the size of the generated pictures and the
// text parameters the producer gives custom buttons; false when the stream is no theme.
bool ReadButtonTheme(TStream* stream, const UnicodeString& custom, TButtonTheme& theme);

}  // namespace kov
