// qxLibUtils - dynamic libraries loaded by name or by macro path, and their entry points.
#include "qxLibUtils.h"
#include "OsText.h"
#include "qxFileUtils.h"
#include "qyFileUtils.h"
#include <dlfcn.h>

namespace kov {

// Opens a shared library through dlopen, keeps its handle and looks up symbols in it. The
// constructor and LoadLibOnce both go through Load, which closes the previous library first, so
// pointers taken from that one must no longer be used. GetLibProc gives null until a Load has
// succeeded.
TLib::TLib(const UnicodeString& name, bool expandName)
{
    if (!name.empty())
        Load(name, expandName);
}

void TLib::Dispose()
{
    Unload();
    TRefObject::Dispose();
}

bool TLib::Load(const UnicodeString& name, bool expandName)
{
    Unload();
    Name = name;
    if (expandName) {
        FullPath = ExpandPath(name);
        if (!FileExists(FullPath))
            return false;
    } else {
        FullPath = name;
    }
    if (FullPath.empty())
        return false;
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    Handle = dlopen(ToOsText(FullPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    return Handle != nullptr;
}

void TLib::Unload()
{
    if (!Handle)
        return;
    dlclose(Handle);
    Handle = nullptr;
    Name.clear();
    FullPath.clear();
}

bool IsLibLoaded(const TLib* lib)
{
    return lib && lib->Handle;
}

void* GetLibProc(const TLib* lib, const char* procName)
{
    if (!IsLibLoaded(lib) || !procName)
        return nullptr;
    return dlsym(lib->Handle, procName);
}

bool LoadLibOnce(TRef<TLib>& lib, const UnicodeString& name, bool expandName)
{
    // Load keeps Name on failure too, so a name that failed is not tried again here.
    if (lib && lib->Name == name)
        return false;
    if (!lib)
        lib = New<TLib>();
    return lib->Load(name, expandName);
}

}  // namespace kov
