// qxKovLoader2 - the shows the player opens, as far as colour goes: the stack of opened shows,
// the colour space each names in Main/"ColorManagement" applied to the image pipeline, and the
// colour transforms served from the conversion tables a published show carries.
//
// The authoring program never pushes a show, so the factory installed here passes every
// request on. Shows are pushed, popped and applied on the main thread; the factory may be
// called from any thread that converts pictures while the current show does not change.
#pragma once
#include "SysDefs.h"
#include "KovShowModel.h"
#include "SysObj.h"
#include "qxColorProfile.h"
#include <cstdint>

namespace kov {
namespace qxKovSource2 {
class TKovSource;
}

class TFileAccessor;
class TFileAccessorIntf;
class TIniFile;
class TImage;
class TList;

// An opened show: its files, its document and what the player read of its header. The player's
// show sources (Src/Player) open it; the colour code here reads its document and its colour
// tables.
class TKovShowLocator : public TRefObject {
public:
    TKovShowLocator() = default;
    // Reads projectName through the accessor as the show's document (Ini stays nil when that
    // fails). accessor must be given (assertion).
    TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName);
    // A show over a document read elsewhere (a plain project); takes a reference to ini.
    TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName, TIniFile* ini);
    void Dispose() override;

    // The show source, made on first use over Model (over an unchecked model of Ini while the
    // loader has not run); raises what the source raises for a damaged show.
    qxKovSource2::TKovSource* GetSource();
    // Accessor as the file accessor with the show's file map; nil for other accessors.
    TFileAccessor* FileAccessor() const;

    TRef<TFileAccessorIntf> Accessor;
    uint8_t OwnsAccessor = 0;  // the accessor is the show's (it holds a reference either way)
    TRef<TIniFile> Ini;
    TRef<TShowModel> Model;  // over Ini, once the loader has checked it
    TRef<TRefObject> Auxiliary;  // an owned object of the opener's, freed with the show
    uint8_t HasColorTables = 0;
    UnicodeString ProjectName;
    UnicodeString KovVersion;
    int32_t MinorVersion = -1;
    bool IsPacked = false;

private:
    void ReadHeader();
    TRef<TRefObject> FSource;  // a qxKovSource2::TKovSource
};

// A transform that applies a conversion table carried by the show: a 32 x 1024 table of the
// 32^3 grid (blue by row block, green by row, red by column), interpolated trilinearly between
// the grid's identity values.
class TEmbededColorTransform : public TColorTransform {
public:
    // lutImage must be a 32 x 1024 table of differences from the identity (callers check it with
    // IsColorTableImage); the identity is added back.
    TEmbededColorTransform(TColorProfile* source, TColorProfile* target, TImage* lutImage);
    void Dispose() override;
    bool Transform(TSysBitmap* bitmap) override;
    bool TransformTo(TSysBitmap* dest, TSysBitmap* source) override;
    // Copies the table onto bitmap at (0, 0).
    void TransformLut(TSysBitmap* bitmap);

    TRef<TSysBitmap> Lut;  // R8G8B8, the table with the identity added
};

// Whether image has the size of a stored colour table.
bool IsColorTableImage(const TImage* image);

namespace qxKovLoader2 {

// Process-wide state (main thread).
extern TKovShowLocator* CurrentShow;        // owned; null when none
extern uint8_t UsesShowProfile;
extern uint8_t ColorManagementOff;          // the player's switch
extern TColorProfile* ForcedProfile;        // owned; the player's switch
extern UnicodeString DefaultProfileName;    // for the value "?"
// The published executable's name and the plain project the player last opened from it (the
// player sets and reads them; cleared at the unit's end).
struct TReplacePair {
    UnicodeString ExeName;
    UnicodeString ProjectPath;
};
extern TReplacePair ReplacePair;

}  // namespace qxKovLoader2

// The most bytes a profile file named by a show may have.
constexpr int64_t kMaxShowProfileBytes = int64_t(4) << 20;

// Sets the image pipeline's display profile from the show's Main/"ColorManagement".
void ApplyShowColorSpace(TKovShowLocator* show);
// Makes show current (the caller's reference is taken over) and applies its colour space; the
// show that was current waits on the stack.
void PushShow(TKovShowLocator* show);
// Frees the current show; the one below it becomes current and its colour space is applied.
// True when a show is current afterwards.
bool PopShow();
// The profile in a regular file of at most kMaxShowProfileBytes; null when there is none.
TRef<TColorProfile> LoadProfileFromFile(const UnicodeString& fileName);
// The show's colour transform: the current show's stored table for the source profile; null
// (the imaging library's own transform) when it has none. The programs install it as the
// imaging seam's ColorTransform.
TRef<TColorTransform> CreateShowColorTransform(TColorProfile* source, TColorProfile* target);
// The stored name of a show's table for a source profile.
UnicodeString ShowColorTableName(const UnicodeString& profileName);

void InitShowColorsModule();
void FinishShowColorsModule();

}  // namespace kov
