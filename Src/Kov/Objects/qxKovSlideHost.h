// qxKovSlideHost - the environment a slide tree draws in: pictures made by name (text, masks,
// placeholders and whatever generators other libraries register by prefix), the owner's size
// and resource callbacks, and the shared frame extractors.
//
// Generators are looked up in one table by name prefix, filled at start-up (the scene library
// adds shadows, buttons and masks; this library its own). A name no generator claims is a file
// name for the accessor. A missing generator, or one that fails, gives no image: never a crash.
// The host and its table are used on the thread that builds and draws the slides; the table is
// written during start-up only.
#pragma once
#include "SysObj.h"
#include "qxColorProfile.h"
#include "qxFileAccessorIntf.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniList;
class TKovObject;
class TKovSlideHost;

// Makes the picture of a generated name; null when it cannot. The caller owns the result.
using TImageGeneratorFunc = TRef<TImage> (*)(TKovSlideHost& host, const UnicodeString& name);

// Start-up only. A prefix registered again replaces the earlier generator; prefixes are
// compared case-sensitively with the start of the name, in registration order.
void RegisterImageGenerator(const UnicodeString& prefix, TImageGeneratorFunc generator);
// Removes the prefix's generator (tests, module ends); false when none was there.
bool UnregisterImageGenerator(const UnicodeString& prefix);
// The generator whose prefix starts name; null when none.
TImageGeneratorFunc FindImageGenerator(const UnicodeString& name);

// Registers this library's own generators ("Text: ", "Mask: ", "SlideEffectBuffer:",
// "EffectResource:", "TextWithSize:").
void InitSlideHostModule();
void FinishSlideHostModule();

// A frame extractor shared by the video objects of a host, found by name.
class TAbstractExtractorWrapper : public TRefObject {
public:
    UnicodeString Name;
};

// Caps on the pictures the host makes itself.
constexpr int32_t kMaxGeneratedSide = 16384;
constexpr int64_t kMaxGeneratedPixels = int64_t(1) << 26;

class TKovSlideHost : public TRefObject {
public:
    using TOutputSizeFunc = std::function<TSize()>;
    using TEffectResourceFunc = std::function<TRef<TImage>(int32_t index)>;
    using TSectionFunc = std::function<TIniList*(const UnicodeString& name)>;
    using TObjectFilterFunc = std::function<bool(TKovObject* obj)>;
    // The video frame factory of the screen the slides draw on (the scene's; borrowed).
    using TFrameFactoryFunc = std::function<TRefObject*()>;
    // The end of slide number (from 1) in ms from the show's start, where slide number + 1
    // starts; 0 for a number outside the show.
    using TSlideEndFunc = std::function<double(int32_t number)>;

    // getOutputSize and getSection must be given (assertion). Reads the executable identity
    // ("ExeGUID") through the accessor into the font cache's key.
    TKovSlideHost(TFileAccessorIntf* accessor, const UnicodeString& basePath,
                  TOutputSizeFunc getOutputSize, TSectionFunc getSection,
                  TEffectResourceFunc getEffectResource);
    void Dispose() override;

    // The picture of a generated name (null when no generator claims it or it fails).
    TRef<TImage> GetImage(const UnicodeString& name);
    // A generated picture, or else the accessor's picture of the file name; null for an empty
    // name or when neither gives one.
    TRef<TImage> LoadImage(const UnicodeString& name);
    // A stream of a project file through the accessor; null when none.
    TRef<TStream> OpenStream(const UnicodeString& name);

    TRef<TAbstractExtractorWrapper> FindExtractor(const UnicodeString& name);
    void AddExtractor(TAbstractExtractorWrapper* extractor);
    void RemoveExtractor(TAbstractExtractorWrapper* extractor);

    // A colour of the project (0x00RRGGBB) as the display shows it; unchanged without a
    // display profile or with colour management off.
    uint32_t DisplayColor(uint32_t rgb) const;

    TRef<TFileAccessorIntf> Accessor;
    UnicodeString BasePath;
    TOutputSizeFunc GetOutputSize;
    TEffectResourceFunc GetEffectResource;
    TSectionFunc GetSection;
    TObjectFilterFunc ObjectFilter;   // asked by AskHostFilter; empty: refuse
    // Set by the host's creator before slides load; empty, or answering nil: video clips show
    // their placeholder.
    TFrameFactoryFunc GetFrameFactory;
    // The times of the show the slides belong to, as its source holds them (set with
    // SlideCount); empty: no show, every slide ends at 0.
    TSlideEndFunc GetSlideEnd;
    // The scene's theme button producers of this host, made when a button first asks.
    TRef<TRefObject> ButtonProducers;
    TRef<TColorProfile> DisplayProfile;  // null: no colour conversion of object colours
    TRef<TImage> EmptyMaskContent;  // tiled under a mask whose content is empty; null: none
    int32_t Value = 0;
    double ResolutionFactor = 1.0;
    TSize ScreenSize{0, 0};
    bool ExactFrames = false;
    int32_t SlideCount = 0;

private:
    std::vector<TRef<TAbstractExtractorWrapper>> FExtractors;
};

}  // namespace kov
