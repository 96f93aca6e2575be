// ButtonGenerator2 - button objects' pictures: themes of three state pictures with their
// nine parts described in "btn.ini" (or by the button wizard for custom buttons), rendered at
// any width and named "Button: ..." so the file accessor shares them like any image.
//
// Not the button object: it lays the button out and asks for the pictures. Rendering may run
// on the slide loader's and the drawing thread; a producer is loaded once and then only read,
// and the process-wide picture cache takes its own lock, with the producer whose pictures are
// wanted handed to each lookup. Images returned belong to the caller.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kov {

class TFileAccessorIntf;
class TImage;
class TIniFile;
class TStream;

// One part of a state picture: the file and a rectangle of it (right and bottom exclusive).
// Text form "file,left,top,right,bottom"; a number that does not convert is 0.
struct TBtnIniString {
    UnicodeString File;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TBtnIniString ParseBtnIniString(const UnicodeString& text);
UnicodeString BtnIniStringText(const TBtnIniString& part);

// The nine keys of a state, in the order the parts are kept.
enum TButtonPart : int32_t {
    bpLeftTop, bpTop, bpRightTop, bpRight, bpRightBottom, bpBottom, bpLeftBottom, bpLeft,
    bpCenter, bpPartCount
};

// A "Button: " name's fields.
struct TButtonName {
    int32_t State = 0, Width = 0, Hue = 0, Saturation = 0, Lightness = 0;
    UnicodeString Producer;
};
UnicodeString MakeButtonName(int32_t state, int32_t width, int32_t hue, int32_t saturation,
                             int32_t lightness, const UnicodeString& producerName);
// Fields after the 8-character prefix; numbers that do not convert are 0, the producer's name
// is the rest of the text, colons included.
TButtonName ParseButtonName(const UnicodeString& text);
// "CustomBtn:" state ":" name: the state (0 when no number) and the name.
void ParseCustomButtonName(const UnicodeString& text, int32_t& state, UnicodeString& name);

class TButtonProducer : public TRefObject {
public:
    using TLoadImage = std::function<TRef<TImage>(const UnicodeString& name)>;
    using TProgress = std::function<void(TButtonProducer* sender, bool& stop)>;

    void Dispose() override;

    // Reads the 27 parts and the text parameters (ini must be given: assertion).
    void LoadFromIni(TIniFile* ini);
    // A theme's "btn.ini"; name is the theme's folder. False when the stream holds no INI text
    // (the producer stays unloaded).
    bool LoadFromStream(TStream* stream, const UnicodeString& name);
    // A custom button through the wizard's generator and its "CustomBtn:" images, asked of
    // load when given, else of the accessor; stays unloaded without generator.
    void LoadCustomButton(const UnicodeString& customName, TFileAccessorIntf* accessor,
                          const TLoadImage& load = nullptr);

    // The state's picture stretched to width x NaturalHeight, named MakeButtonName(...). The
    // "Incorrect Image: " picture when the state picture is missing or of another size than
    // the theme, "FileOpenError" without the picture cache. Empty for a state outside 0..2 or
    // a width that makes no bitmap, and while unloaded.
    TRef<TImage> RenderButton(int32_t state, bool ninePatch, int32_t width, int32_t hue,
                              int32_t saturation, int32_t lightness);

    std::array<TBtnIniString, 27> Parts;
    uint8_t TextColor[3] = {0, 0, 0};  // red, green, blue
    float BtnOffset = 0, BtnMinWidth = 0;
    uint8_t Filtering = 2;  // 0 nearest, 1 bilinear, 2 default
    int32_t NaturalWidth = 0, NaturalHeight = 0;
    UnicodeString Name;
    bool Loaded = false;
    TRef<TImage> StateImages[3];
    TLoadImage LoadImage;
    TProgress Progress;
};

// The producers of one slide host, by name.
class TButtonProducerHost : public TRefObject {
public:
    void Dispose() override;
    // The producer of that name (the latest made), else a new unloaded one with the host's
    // callbacks; the host keeps it.
    TButtonProducer* GetProducer(const UnicodeString& name);
    // The picture of a "Button: " name: nine-patch drawing for custom buttons; empty while the
    // producer named is missing or unloaded.
    TRef<TImage> RenderByName(const UnicodeString& name);

    TButtonProducer::TLoadImage LoadImage;
    TButtonProducer::TProgress Progress;

private:
    std::vector<TRef<TButtonProducer>> FProducers;
};

// The process-wide cache of theme pictures by name (folder + "\" + file).
class THashBitmaps : public TRefObject {
public:
    // The cached picture, else the one producer's LoadImage gives (cached when it gives one).
    TRef<TImage> GetBitmap(const UnicodeString& name, TButtonProducer* producer);
    void Clear();

private:
    std::mutex FLock;
    std::unordered_map<UnicodeString, TRef<TImage>> FItems;
};

// The cache; nil outside start-up and finishing.
THashBitmaps* GetHashBitmaps();
void InitButtonGenerator();
void FinishButtonGenerator();

}  // namespace kov
