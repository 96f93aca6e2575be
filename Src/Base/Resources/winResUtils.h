// winResUtils - the resources of program modules as a resource source.
//
// Windows keeps icons and data inside .exe and .dll files and reads them without running the
// module. Linux programs carry no such resources and loading a shared library runs its code,
// so here the only module with resources is the program itself, and its resources are its
// compiled-in data (qxPasRes): the icon groups, icons and data blocks the build put into it.
// A source over the program lists and reads them like a resource container. The opener of
// module sources is put in the base back end (OpenResSource) at start-up. A source is used by one
// thread at a time.
#pragma once
#include "qxResUtils.h"
#include <cstdint>
#include <vector>

namespace kov {

// A module whose resources can be read; 0 is none.
using TResModule = uintptr_t;
// The program itself: the one module with resources.
constexpr TResModule kProgramResModule = 1;

// The module of a file: the program's own file (ExeName, after ExpandPath) gives
// kProgramResModule; any other file 0 (no other file carries resources here, and a library
// would run its code when loaded).
TResModule LoadResourceModule(const UnicodeString& path);
// Frees a module LoadResourceModule gave (the program's needs nothing).
void FreeResourceModule(TResModule module);
// The bytes of the resource name (a decimal number up to 65535 names a numeric id) of the
// Windows resource type (3 icon, 14 icon group, 10 raw data, ...) in module; empty when it is
// missing or empty.
void LoadResourceBytes(std::vector<uint8_t>& bytes, TResModule module,
                       const UnicodeString& name, int32_t resourceType);
// The Windows resource type of a TResType: icon groups 14, icons 3, kind 2 its name read as a
// number; -1 for none (a kind 2 name that is no number, any other kind).
int32_t WinResourceType(const TResType& resType);

// A listing that stops after MaxCount names.
class TResList2 : public TResList {
public:
    TResList2(const TResType& resType, int32_t maxCount) : TResList(resType), MaxCount(maxCount) {}
    const int32_t MaxCount;
};

class TWinResSource : public TResSource {
public:
    // Closes first; keeps module (the name only with a module; ownsModule holds only with
    // one). True when there is a module.
    bool Open(const UnicodeString& name, TResModule module, bool ownsModule);
    // Frees an owned module; clears the module, the ownership and the name.
    void Close();
    TResModule Module() const { return FModule; }
    bool OwnsModule() const { return FOwnsModule; }

    // The names of the type's resources, at most maxCount; nothing without a module, with a
    // maxCount below 1, without a type, or when there are none. Numeric names come as their
    // decimal text.
    TRef<TResList> ListResources(const TResType& resType, int32_t maxCount) override;
    void LoadResourceData(std::vector<uint8_t>& data, const TResType& resType,
                          const UnicodeString& name) override;
    void Dispose() override;

private:
    TResModule FModule = 0;
    bool FOwnsModule = false;
};

// A source over the module of path (LoadResourceModule) that owns the module; for any other
// file the opener that was installed before (nothing when there was none). The caller owns it.
TRef<TResSource> OpenModuleResourceSource(const UnicodeString& path);

// Start-up: OpenModuleResourceSource goes in front of the base back end's OpenResSource; the
// end puts the previous opener back.
void InitWinResUtilsModule();
void FinishWinResUtilsModule();

}  // namespace kov
