// qxControlStyles - the style store: colours, style items, states and icons of one theme, read
// from the style file "styles.txt" (or the built-in copy).
//
// One store per theme index (0 light, 1 dark), loaded on first use and kept until the module
// ends. Colours are a ramp between the theme's "min" and "max" colours, named colours and "#"
// colours; items are control kinds whose states (colours, font, box generator) are made per
// screen scale and shared. The store also remaps bitmaps for the dark theme and tints images.
// The file is untrusted: references that lead nowhere, state indexes it did not write, names
// that name each other and images that cannot be made all fall back to defaults. Main thread.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxControlStylesUtils.h"
#include <map>
#include <vector>

namespace kov {

class TDirectBitmap;
class TImage;
class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;
class TStream;
class TStylesStore;
class TVectorIcon;

class TStyleState : public TRefObject {
public:
    // The shared view of the state's box at that size (the caller holds one reference); nil
    // for a state that cannot make images ("9patch", no scale).
    TRef<TStageView> GetView(int32_t width, int32_t height);
    // Swaps the view held in var for the one of this size; true when it changed. A nil state
    // releases the held view.
    static bool UpdateView(TStyleState* state, TRef<TStageView>& var, int32_t width,
                           int32_t height);
    TBoxGenerator* Generator();  // made on first use; nil when the state cannot make one

    TStylesStore* Store = nullptr;  // not counted
    float Scale = 0;
    TIniList* Node = nullptr;
    TColor32 FrameColor = 0;
    TColor32 Fone = 0;
    TFontParams Font;
    uint8_t Kind = 0;  // 0 box, 1 nine-patch
    float FrameWidth = 0, Round = 0;

private:
    friend class TStylesStore;
    void Load();
    TRef<TBoxGenerator> FGenerator;
};

class TStyleItem : public TRefObject {
public:
    TRef<TStyleState> GetState(const UnicodeString& state, float scale);
    // Theme objects attached by other parts; the item owns them.
    std::vector<TRef<TRefObject>>& GetObjects() { return FObjects; }

    UnicodeString Name;
    TStylesStore* Store = nullptr;  // not counted
    TIniList* Section = nullptr;

private:
    std::vector<TRef<TRefObject>> FObjects;
};

class TStylesStore : public TRefObject {
public:
    // Reads the stream; colorsSection names the theme's colour section.
    TStylesStore(TStream* stream, const UnicodeString& colorsSection);
    void Dispose() override;

    TStyleItem* FindStyle(const UnicodeString& name);  // never nil
    TIniList* FindSection(const UnicodeString& name);
    // Never nil: the named state of section, of the "default" section, or "def".
    TStyleState* GetState(TIniList* section, const UnicodeString& state, float scale);
    TStyleState* GetItemState(const UnicodeString& item, const UnicodeString& state,
                              float scale);
    TColor32 RampColor(double t) const;
    // A colour text: "#RRGGBB[,alpha]", a ramp position, or a colour name.
    TColor32 ParseColor(const UnicodeString& text, TColor32 def) const;
    TColor32 ReadColor(const UnicodeString& name, TColor32 def) const;
    // Light store: image itself. Dark store: a remapped copy; image is released.
    TRef<TImage> ThemeBitmap(TRef<TImage> image);
    // The named icon of the "icons" section; nil when missing or without a drawable layer.
    TRef<TImage> DrawIcon(const UnicodeString& name, int32_t width, int32_t height,
                          TColor32 defaultColor, int32_t rotation);

    TIniFile* Ini() const { return FIni.Get(); }
    bool IsDark = false;
    TColor32 MinColor = 0xFFFFFFFF, MaxColor = 0xFF000000;
    TColor32 DefColor = 0, DefFone = 0;
    TFontParams DefaultFont;
    TColor32 Ramp[256] = {};
    TIniSection* ColorsSection = nullptr;
    TIniSection* DefaultSection = nullptr;
    TIniList* DefState = nullptr;

private:
    TColor32 ParseColorDepth(const UnicodeString& text, TColor32 def, int32_t depth) const;
    TIniList* LookUpState(TIniList* section, const UnicodeString& state);

    TRef<TIniFile> FIni;
    std::map<UnicodeString, TRef<TStyleItem>> FItems;  // keys folded to lower case
    std::vector<TRef<TStyleState>> FStates;
    TRef<TVectorIcon> FIconRenderer;
};

// The store of a theme (0 light, 1 dark), loaded on the first call; nil when loading failed.
TStylesStore* GetStylesStore(uint8_t theme);
// Loads "styles.txt" beside the program, else the built-in text.
TRef<TStylesStore> LoadStylesStore(uint8_t theme);
const char* BuiltInStyleText();
// A 32-bit tinted copy: grey keeps its lightness, the most saturated pixels take the colour.
TRef<TDirectBitmap> ColorizeImage(TImage* image, const TFColor& color);
TColor32 RampRemapColor(TColor32 c, const TColor32* ramp);
// The light theme's own section of a button or speed button ("light_btn", "light_spdbtn"),
// which FindSection takes first; nil for other items and the dark theme.
TIniList* SelectLightSection(TStylesStore* store, const UnicodeString& name);

void InitControlStylesModule();
void FinishControlStylesModule();

}  // namespace kov
