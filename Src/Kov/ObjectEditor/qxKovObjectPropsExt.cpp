#include "qxKovObjectPropsExt.h"

#include "qxKovObjectProps.h"
#include "qxKovUtils.h"
#include "qxByteString.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxIniClipboard.h"
#include "qxStream.h"
#include "qxCaseFolding.h"
#include "qyExceptions.h"

namespace kov {

static bool IsMaskPart(const TKovObjectProps* props)
{
    return props->Type == kotMaskStencil || props->Type == kotMaskContent;
}

int32_t WalkSelectedObjects(void* arg, TKovObjectProps* root, TWalkSelectedFunc callback,
                            bool skipMasks)
{
    if (!root)
        return 0;
    int32_t count = 0;
    // A copy: a callback may free blocks, never the props themselves.
    for (TKovObjectProps* child : root->Children) {
        if (child->IsSelected() && !(skipMasks && IsMaskPart(child))) {
            ++count;
            const int32_t answer = callback(arg, child);
            if (answer == kwalkStopLevel)
                return count;
            if (answer == kwalkSkipChildren)
                continue;
        }
        count += WalkSelectedObjects(arg, child, callback, skipMasks);
    }
    return count;
}

// A copy of block's name, type and content as a new block; the caller owns it.
static TIniObject* CopyBlock(TIniObject* block)
{
    TIniObject* copy = TIniObject::Create(nullptr, block->GetName(), TIniItem::GetValue(block));
    copy->Assign(block);
    return copy;
}

bool CopySelectedObjects(TKovObjectProps* root)
{
    if (!root)
        return false;
    auto doc = New<TIniFile>();
    TIniSection* section = doc->ForceSection(u"CopiedObjects");
    const int32_t copied = WalkSelectedObjects(
        section, root,
        [](void* arg, TKovObjectProps* props) -> int32_t {
            if (props->Node) {
                auto* target = static_cast<TIniSection*>(arg);
                target->Add(CopyBlock(props->Node));
            }
            return kwalkSkipChildren;
        },
        true);
    if (copied == 0 || !section->ObjectList())
        return false;
    CopyIniToClipboard(doc.Get(), kObjectsClipboardHeader);
    return true;
}

bool DeleteSelectedObjects(TKovObjectProps* root)
{
    int32_t removed = 0;
    WalkSelectedObjects(
        &removed, root,
        [](void* arg, TKovObjectProps* props) -> int32_t {
            if (props->Node && props->Node->Detach()) {
                Free(props->Node);
                ++*static_cast<int32_t*>(arg);
            }
            props->Node = nullptr;
            return kwalkSkipChildren;
        },
        true);
    return removed > 0;
}

bool HasSelectedObjects(TKovObjectProps* root)
{
    return WalkSelectedObjects(
               nullptr, root, [](void*, TKovObjectProps*) -> int32_t { return kwalkStopLevel; },
               true) > 0;
}

int32_t DeselectAllObjects(TKovObjectProps* root)
{
    return WalkSelectedObjects(
        nullptr, root,
        [](void*, TKovObjectProps* props) -> int32_t {
            props->SetSelected(false);
            return kwalkDescend;
        },
        false);
}

bool ClipboardHasObjects()
{
    TClipbrd* clip = Clipbrd();
    return clip && clip->HasTextPrefix(kObjectsClipboardHeader, true);
}

bool CanPasteSplitter(TKovObjectProps* target)
{
    if (!target || target->Parent)
        return false;
    for (const TKovObjectProps* child : target->Children)
        if (child->Type == kotSplitter)
            return false;
    return true;
}

// The clipboard's objects document; nil when the text is foreign, damaged or too big.
static TRef<TIniFile> ReadClipboardObjects()
{
    if (!ClipboardHasObjects())
        return nullptr;
    TByteString bytes;
    bytes.SetUnicode(Clipbrd()->GetText());
    constexpr int32_t kHeaderBytes = 17;
    if (bytes.Length() <= kHeaderBytes)
        return nullptr;
    const uint8_t after = bytes.Data()[kHeaderBytes];
    if (after != '\r' && after != '\n')
        return nullptr;
    auto stream = New<TMemoryStream>();
    static constexpr uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    stream->Write(std::span<const uint8_t>(kBom), 3);
    stream->Write(std::span<const uint8_t>(bytes.Data(), size_t(bytes.Length())), bytes.Length());
    stream->SetPosition(0);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(stream.Get()))
        return nullptr;
    return doc;
}

bool PasteObjects(TKovObjectProps* target, UnicodeString& lastGUID)
{
    KOV_ASSERT(target);
    TKovObjectProps* root = target;
    while (root->Parent)
        root = root->Parent;
    lastGUID.clear();
    if (!target->Node)
        return false;
    TIniList* block = target->Node;
    int32_t position = -1;  // the end
    if (target->Type == kotSplitter) {
        TIniList* parent = target->Node->Parent();
        if (!target->Parent || !parent)
            return false;
        position = target->Node->Index();
        block = parent;
        target = target->Parent;
    }
    TRef<TIniFile> doc = ReadClipboardObjects();
    if (!doc)
        return false;
    const bool splitters = CanPasteSplitter(target);
    TIniSection* section = TIniFile::FindSection(doc.Get(), u"CopiedObjects");
    TObjectList* objects = section ? section->ObjectList() : nullptr;
    if (TObjectList::GetCount(objects) == 0)
        return false;
    DeselectAllObjects(root);
    NewObjectGuids(section);
    if (position < 0)
        position = block->Count();
    if (root->Node)
        MergeImageIndices(section, root->Node);
    const int32_t count = TObjectList::GetCount(objects);
    for (int32_t i = 0; i < count; ++i) {
        TIniObject* source = TObjectList::GetObject(objects, i);
        if (!splitters && SameText(TIniItem::GetValue(source), u"Splitter"))
            continue;
        TIniObject* copy = CopyBlock(source);
        if (block->Insert(position, copy))
            ++position;
        else
            Free(copy);
    }
    TIniObject* last = TObjectList::GetObject(objects, count - 1);
    lastGUID = TIniItem::GetValue(TIniList::FindKey(last, u"GUID"));
    return true;
}

}  // namespace kov
