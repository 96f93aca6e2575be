// The opened show's object: its document read through its files, and what the player reads of
// its header. Apart from the colour code so that the player's openers build on it alone.
#include "qxKovLoader2.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include <exception>

namespace kov {

// With the show object, so that the player's openers need nothing else of this library.
namespace qxKovLoader2 {
TReplacePair ReplacePair;
}

TKovShowLocator::TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName)
    : Accessor(TRef<TFileAccessorIntf>::Share(accessor)), ProjectName(projectName)
{
    KOV_ASSERT(accessor != nullptr);
    try {
        TRef<TStream> stream = accessor->OpenStream(projectName);
        if (stream) {
            auto ini = New<TIniFile>();
            if (ini->LoadFromStream(stream.Get()))
                Ini = ini;
        }
    } catch (const std::exception&) {
        Ini.Reset();
    }
    ReadHeader();
}

TKovShowLocator::TKovShowLocator(TFileAccessor* accessor, const UnicodeString& projectName,
                                 TIniFile* ini)
    : Accessor(TRef<TFileAccessorIntf>::Share(accessor)), Ini(TRef<TIniFile>::Share(ini)),
      ProjectName(projectName)
{
    KOV_ASSERT(accessor != nullptr);
    ReadHeader();
}

void TKovShowLocator::ReadHeader()
{
    if (!Ini)
        return;
    KovVersion = ReadDoc(Ini.Get(), DocKey::ProgramVersion);
    MinorVersion = ReadDoc(Ini.Get(), DocKey::Layout);
}

TFileAccessor* TKovShowLocator::FileAccessor() const
{
    return dynamic_cast<TFileAccessor*>(Accessor.Get());
}

void TKovShowLocator::Dispose()
{
    FSource.Reset();
    Model.Reset();
    Auxiliary.Reset();
    Ini.Reset();
    Accessor.Reset();
    TRefObject::Dispose();
}

}  // namespace kov
