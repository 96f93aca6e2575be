// The show source of an opened show, apart from its object so that the player's openers build
// without the show source.
#include "qxKovLoader2.h"
#include "qxKovSource2.h"

namespace kov {

qxKovSource2::TKovSource* TKovShowLocator::GetSource()
{
    if (!FSource && Model)
        FSource = New<qxKovSource2::TKovSource>(Accessor.Get(), Model.Get());
    else if (!FSource && Ini)
        FSource = New<qxKovSource2::TKovSource>(Accessor.Get(), Ini.Get());
    return static_cast<qxKovSource2::TKovSource*>(FSource.Get());
}

}  // namespace kov
