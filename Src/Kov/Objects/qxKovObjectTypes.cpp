// qxKovObjectTypes - the object-type factory of this library's types and the image search.
#include "qxKovObjectTypes.h"
#include "qxKovBox.h"
#include "qxKovButton.h"
#include "qxKovImage.h"
#include "qxKovText.h"
#include "KovRichTextObject.h"
#include "ObjectsSeam.h"
#include "qxKovObjects4.h"
#include "qxKovVideo.h"

namespace kov {

namespace {

// The constructor binds the object to its props and adds it to its owner. InitDefaults follows
// only once the whole T exists, because a virtual call from a base constructor would not reach the
// subclass.
template <class T>
TKovObject* MakeObject(TKovObject* owner, TKovObjectProps* props)
{
    T* obj = new T(owner, props);
    AfterConstruction(obj);
    obj->InitDefaults(true);
    return obj;
}

TKovObject* CreatePlainObject(uint8_t type, TKovObject* owner, TKovObjectProps* props)
{
    switch (type) {
    case kotFrame:
    case kotBox:
    case kotSplitter:
        return MakeObject<TKovBox>(owner, props);
    case kotImage:
    case kotAniImage:
        return MakeObject<TKovImage>(owner, props);
    case kotText:
        return MakeObject<TKovText>(owner, props);
    case kotButton:
        return MakeObject<TKovButton>(owner, props);
    // BuildChildren skips a null result, so an unknown type leaves a gap in the picture and not an
    // error.
    default:
        return nullptr;
    }
}

// Depth first; a match ends the search, other objects are searched through their children.
TKovObject* FindIndexedImage(TKovObject* obj, bool any, int32_t index, UnicodeString& fileName,
                             TImage*& image)
{
    if (!obj)
        return nullptr;
    // An image without an index is passed over even when any index will do.
    if (auto* img = dynamic_cast<TKovImage*>(obj);
        img && img->ImageIndex != kNoImageIndex && (any || img->ImageIndex == index)) {
        // The two outputs are written only on a hit; otherwise the caller's values stay.
        fileName = img->ImageName;
        image = img->Image.Get();
        return img;
    }
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        if (TKovObject* hit = FindIndexedImage(obj->GetChild(i), any, index, fileName, image))
            return hit;
    return nullptr;
}

}  // namespace

TKovObject* CreateObjectOfType(uint8_t type, TKovObject* owner, TKovObjectProps* props)
{
    switch (type) {
    case kotVideo:
    case kotAudio:
        return CreateVideoObject(type, owner, props);
    case kotRichText:
        return CreateRichTextObject(owner, props);
    case kotViewport:
    case kotMaskStencil:
    case kotMaskContent:
        // The maker of mask objects is a replaceable function; while none is set, these types
        // yield null like unknown ones.
        if (const auto& create = ObjectsSeam().Get().CreateMaskObject)
            return create(type, owner, props);
        return nullptr;
    default:
        return CreatePlainObject(type, owner, props);
    }
}

TKovObject* FindFirstIndexedImage(TKovObject* root, UnicodeString& fileName, TImage*& image)
{
    // The index 0 is ignored because any is true. Images go first: a video is considered only when
    // the whole tree holds no indexed image.
    if (TKovObject* hit = FindIndexedImage(root, true, 0, fileName, image))
        return hit;
    return IndexedVideo(root, true, 0, fileName, image);
}

TKovObject* FindImageByIndex(TKovObject* root, int32_t index, UnicodeString& fileName,
                             TImage*& image)
{
    // As above, an image with this index wins over a video with the same index, wherever the two
    // stand in the tree.
    if (TKovObject* hit = FindIndexedImage(root, false, index, fileName, image))
        return hit;
    return IndexedVideo(root, false, index, fileName, image);
}

}  // namespace kov
