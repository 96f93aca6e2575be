// qxKovLoader2Source - the show source of a player's show, apart from the openers so that
// they build without the show engine.
#include "qxKovLoader2.h"
#include "qxKovSource2.h"

namespace kov {

qxKovSource2::TKovSource* TKovShowLocator::GetSource()
{
    if (!FSource && Ini)
        FSource = New<qxKovSource2::TKovSource>(Accessor.Get(), Ini.Get());
    return static_cast<qxKovSource2::TKovSource*>(FSource.Get());
}

}  // namespace kov
