// ObjectEditorBackEnd - the object editor library's table of its own back ends.
#include "ObjectEditorBackEnd.h"

namespace kov {

TObjectEditorBackEnd& ObjectEditorBackEnd()
{
    static TObjectEditorBackEnd table;
    return table;
}

}  // namespace kov
