// KovProjectConverter1 - the converter of project files of older layouts (1 to 33) into the
// current layout, and the factory that puts it into the converter chain.
//
// TKovConverter1 loads the file into a document and runs the ladder on it: numbered steps,
// each rewriting what changed between two layouts, run in ascending order from the file's own
// layout up; the last writes "MinorVersion" 34. Files of layouts 1 to 9 are first rewritten
// into layout 10 (Kov_448To500Parcer2). The steps work on the document in memory, read
// keys with defaults and never fail on a missing key. Counts and indexes in the file only ever
// select among what is present, so a hostile file cannot make a step allocate or loop by them.
//
// What the conversion asks of the system (new GUIDs, the primary screen's size, text line
// heights and extents, image sizes) goes through TOldLayoutServices, which tests replace. Files
// of the current layout or newer stay with the factory that was installed before.
//
// One thread at a time per converter. The factory and the services are set at start-up.
#pragma once
#include "qxKovConverter.h"
#include "qyTypes.h"
#include <functional>

namespace kov {

class TIniFile;
class TMemoryStream;

// A conversion that cannot go on (a malformed item that the steps cannot skip, or program data
// the conversion needs and cannot read); the message names what is wrong.
KOV_EXCEPTION(EOldLayoutError, TCommonException)

// The text parameters a line height is measured for.
struct TOldTextParams {
    UnicodeString FontName = u"Arial";
    double FontSize = 72;
    UnicodeString FontStyle;
    int32_t Align = 1;
    int32_t LineSpacing = 0;
};

struct TOldLayoutServices {
    // A new GUID in its 38-character text form.
    std::function<UnicodeString()> NewGuid;
    // The primary monitor's size in pixels.
    std::function<TSize()> PrimaryScreenSize;
    // The line height in pixels of one line of text with these parameters.
    std::function<int32_t(const TOldTextParams&)> LineHeight;
    // The pixel size an image file states in its header; false when unreadable.
    std::function<bool(const UnicodeString& fileName, int32_t& w, int32_t& h)> ImageSize;
    // The playing time of a sound file in ms; 0 when it cannot be measured.
    std::function<int32_t(const UnicodeString& fileName)> MediaDuration;
    // The width and height in pixels of one laid-out line of text in the font of p (name, size
    // in points, style words); an empty line has a width of 0 and the font's height.
    std::function<TSize(const TOldTextParams& p, const UnicodeString& line)> MeasureLine;
};
// The process's services (defaults: random GUIDs, 1920 x 1080 or the screen installed by the
// program, an estimate of the line height from the font size, the image headers, lines
// measured by the font services when they are installed, else estimated from the size).
TOldLayoutServices& OldLayoutServices();
// Back to the defaults.
void ResetOldLayoutServices();

class TKovConverter1 : public TKovConverter {
public:
    TKovConverter1(TStream* stream, const UnicodeString& fileName, int32_t sourceVersion);
    // The converted file as INI text with a byte-order mark; a file already current is copied.
    bool Convert(TStream& dest) override;
    // Runs the ladder on document in place (nothing when the source version is current).
    void ConvertDocument(TIniFile& document);

private:
    TRef<TMemoryStream> FOutput;  // the converted text, made by the first Convert
};

// One step of the ladder alone (10 to 33) on document, after the preparation every conversion
// makes; for tests of the steps.
void RunLadderStep(TIniFile& document, int32_t step, const UnicodeString& fileName,
                   const UnicodeString& buttonsFolder, bool isEffectSource = false);

// The layout's version number (see LayoutVersionNumber) for layouts 1 to 33; the factory
// installed before for everything else.
TRef<TKovConverter> Converter1Factory(TStream* stream, const UnicodeString& fileName,
                                      const TConvertQuery& query);

// Start-up: installs Converter1Factory, keeping the factory it replaces; finish: restores it.
void StartOldLayoutConverter();
void FinishOldLayoutConverter();

}  // namespace kov
