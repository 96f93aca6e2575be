// qxKovObjectTypes - the object-type factory of this library's types and the image search.
#include "qxKovObjectTypes.h"
#include "qxKovBox.h"
#include "qxKovObjects4.h"

namespace kov {

namespace {

template <class T>
TKovObject* MakeObject(TKovObject* owner, TKovObjectProps* props)
{
    T* obj = new T(owner, props);
    AfterConstruction(obj);
    obj->InitDefaults(true);
    return obj;
}

TKovObject* CreateLibraryObject(uint8_t type, TKovObject* owner, TKovObjectProps* props)
{
    switch (type) {
    case kotFrame:
    case kotBox:
    case kotSplitter:
        return MakeObject<TKovBox>(owner, props);
    default:
        return nullptr;
    }
}

}  // namespace

void InitObjectTypesModule()
{
    CreateObjectOfType = &CreateLibraryObject;
}

void FinishObjectTypesModule()
{
    CreateObjectOfType = nullptr;
    FindFirstIndexedImage = nullptr;
    FindImageByIndex = nullptr;
}

}  // namespace kov
