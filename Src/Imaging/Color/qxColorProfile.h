// qxColorProfile - colour profiles, the abstract colour transform and the built-in profiles.
//
// A colour profile is a named block of ICC bytes. This module keeps the built-in profiles,
// the display's profile, the process-wide switch that turns colour management off, and the
// registry of readers that pull an embedded profile out of an image file. It does no colour
// mathematics: transforms come from the program's imaging seam (ColorTransform: the show's
// colour tables) and otherwise from the imaging back end (the ICC transform, qxICCColorProfile). The one computation here
// is a single sRGB colour expressed in a profile's space, through a lookup cube the profile
// builds once with a real transform. Any thread may use profiles and ask for transforms; the
// hook, the registry and the built-in profiles are set during start-up and only read after.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace kov {

class TStream;
class TSysBitmap;

class TColorProfile : public TRefObject {
public:
    // Copies data.
    TColorProfile(std::span<const uint8_t> data, const UnicodeString& profileName);
    // Takes data over.
    TColorProfile(std::vector<uint8_t>&& data, const UnicodeString& profileName);
    void Dispose() override;

    UnicodeString ProfileName;  // the profile's name or the file it came from
    std::vector<uint8_t> Data;  // the ICC bytes; empty for a profile that carries only a name

    // color (sRGB) expressed in profile's space, through the profile's lookup cube, which is
    // built on the first call (once, also when no transform can be made). A null profile
    // means the display's profile when one is set; with none, or no transform, color comes
    // back unchanged. ColorManagementOff is not tested here: callers do.
    static TFColor ConvertColor(TColorProfile* profile, TFColor color);

private:
    void BuildLut();
    std::atomic<bool> FLutBuilt{false};
    TSysBitmap* FLut = nullptr;  // owned; written once under the cube lock
};

// A colour transform between two profiles. Made by CreateColorTransform's factories; never by callers.
class TColorTransform : public TRefObject {
public:
    // Keeps both (either may be null) with a reference of its own.
    TColorTransform(TColorProfile* source, TColorProfile* dest);
    void Dispose() override;

    TColorProfile* SourceProfile() const { return FSource; }
    TColorProfile* DestProfile() const { return FDest; }

    // Converts the bitmap in place; false when it could not (format, profile).
    virtual bool Transform(TSysBitmap* bitmap) = 0;
    // Converts source into dest over dest's whole rectangle.
    virtual bool TransformTo(TSysBitmap* dest, TSysBitmap* source) = 0;
    // The description of the destination (or source) profile; empty here.
    virtual UnicodeString GetProfileName(bool destination);

private:
    TColorProfile* FSource = nullptr;
    TColorProfile* FDest = nullptr;
};

// The answer of a factory for which no transform is needed: it changes nothing.
class TEmptyColorTransform : public TColorTransform {
public:
    TEmptyColorTransform() : TColorTransform(nullptr, nullptr) {}
    bool Transform(TSysBitmap*) override { return true; }
    bool TransformTo(TSysBitmap*, TSysBitmap*) override { return true; }
};

// A profile that carries only a source name and no ICC data (the packed-graphics reader
// attaches one to the images it opens).
class TDumpColorProfile : public TColorProfile {
public:
    explicit TDumpColorProfile(const UnicodeString& name)
        : TColorProfile(std::span<const uint8_t>(), name) {}
};

// A factory of transforms (the imaging back end's ColorTransform: the ICC transform).
using TColorTransformFunc = TRef<TColorTransform> (*)(TColorProfile* source, TColorProfile* dest);

// Turns colour management off for the whole process. Nothing in this module reads it: the
// drawing, preview and thumbnail paths test it before they ask for a transform.
extern std::atomic<bool> ColorManagementOff;

// The built-in profiles, made at start-up and kept until the module's end; null before.
// YUVsRGB holds the bytes of sRGB under its own name.
extern TColorProfile* SRGBProfile;
extern TColorProfile* YUVsRGBProfile;
extern TColorProfile* AdobeRGBProfile;
extern TColorProfile* BT2020Profile;
extern TColorProfile* BT2020G24Profile;
extern TColorProfile* FunkyRGBProfile;

// Null for empty data. Data holding the text "sRGB IEC61966-2.1" within its first 512 bytes
// gives the built-in sRGB profile (a reference of the caller's); any other a new profile.
TRef<TColorProfile> ProfileFromData(std::vector<uint8_t>&& data, const UnicodeString& name);

// The display's profile when one is set, else the built-in sRGB; a reference of the caller's.
TRef<TColorProfile> GetDisplayColorProfile();
// Keeps profile (or none) as the display's, with a reference of its own unless takeReference
// (the caller hands its reference over); the previous one is released.
void SetDisplayColorProfile(TColorProfile* profile, bool takeReference);

// The shared empty transform, with a reference of the caller's.
TRef<TColorTransform> GetEmptyColorTransform();
// A transform from source (null: sRGB) to dest (null: the display's profile): the imaging
// seam's ColorTransform when it makes one, else the back end's; null when the two are one
// profile, no factory makes one, or the factory says none is needed.
TRef<TColorTransform> CreateColorTransform(TColorProfile* source, TColorProfile* dest);

// Readers of profiles embedded in image files, tried by the file name's extension.
struct TColorProfileReaderEntry;
// Reads from the stream's position; null when the stream holds no profile it knows.
using TColorProfileReader = TRef<TColorProfile> (*)(TStream& stream, const UnicodeString& fileName,
                                                    const TColorProfileReaderEntry& entry);
struct TColorProfileReaderEntry {
    TColorProfileReader Reader;
    std::vector<UnicodeString> Extensions;  // ".png"; empty: every name
};
// Start-up only.
void RegisterColorProfileReader(TColorProfileReader reader,
                                std::vector<UnicodeString> extensions);
// The first profile a reader accepting fileName's extension finds in stream (or, with no
// stream, in the file, opened here and closed again); null when none. A reader that fails
// (null or an error of the system) lets the next try from the same position. Never raises.
TRef<TColorProfile> LoadColorProfile(TStream* stream, const UnicodeString& fileName);
TRef<TColorProfile> LoadColorProfileFromFile(const UnicodeString& fileName);

// Start-up: the built-in profiles and the empty transform; the end releases them, the
// display's profile and the registry.
void InitColorProfileModule();
void FinishColorProfileModule();

}  // namespace kov
