// qxFileAccessorIntf - what the libraries below the project ask of files.
#include "qxFileAccessorIntf.h"

namespace kov {

TFileAccessorIntf* ProgramFileAccessor = nullptr;

}  // namespace kov
