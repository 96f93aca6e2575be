/*
 * Carries a slide's selected objects to and from the system clipboard as INI text, and deletes or
 * deselects them. Copy, delete, the selection test and deselect are callbacks handed to one
 * recursive walk over the props tree, and each callback's answer decides whether the walk enters a
 * selected object's children. Paste parses the clipboard text into a document of its own, renews
 * the GUIDs there and moves the blocks into the target's block. Blocks and selected flags change
 * here, but the props tree keeps its shape until the caller rebuilds it.
 */
#include "qxKovObjectPropsExt.h"
#include "KovDocObjectKeys.h"

#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxIniInterfaces.h"
#include "qxKovObjectProps.h"
#include "qxKovUtils.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include <vector>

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
        // Reached for unselected children, for mask parts being skipped and after a kwalkDescend
        // answer, so a selected object inside a skipped mask part is still found.
        count += WalkSelectedObjects(arg, child, callback, skipMasks);
    }
    return count;
}

bool CopySelectedObjects(TKovObjectProps* root)
{
    TClipbrd* clip = Clipbrd();
    if (!root || !clip)
        return false;
    // The blocks are written straight into the text: a document of copies would cost a clone
    // of every block and its keyframes.
    auto saver = New<TBytesTextSaver>();
    saver->WriteLine(kObjectsClipboardHeader);
    saver->WriteLine(u"[CopiedObjects]");
    const int32_t copied = WalkSelectedObjects(
        saver.Get(), root,
        [](void* arg, TKovObjectProps* props) -> int32_t {
            // The block is written with its children, so the answer is to skip them: descending
            // would write a selected child a second time.
            if (props->Node)
                props->Node->WriteLevel(static_cast<TBytesTextSaver*>(arg), 0);
            return kwalkSkipChildren;
        },
        true);
    if (copied == 0)
        return false;
    saver->Finish();
    // Blocks read from damaged files may hold bytes that are no UTF-8: the tolerant decoder
    // turns them into U+FFFD instead of failing.
    clip->SetData(saver->Text().ToUnicode());
    return true;
}

bool DeleteSelectedObjects(TKovObjectProps* root)
{
    int32_t removed = 0;
    WalkSelectedObjects(
        &removed, root,
        [](void* arg, TKovObjectProps* props) -> int32_t {
            // The block is detached before it is freed, so its parent list no longer refers to it.
            // The children's Node pointers lead into the freed block, which is why the walk must
            // not descend from here.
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
    // Stopping ends one level only, so the count can pass 1 when several branches hold selected
    // objects; hence the test for more than 0.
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
    // The header's length in UTF-8 bytes. The prefix test alone would accept ";KOV Clipboard V91";
    // the byte at index 17 must be a line end, and here it is "1".
    constexpr int32_t kHeaderBytes = 17;
    if (bytes.Length() <= kHeaderBytes)
        return nullptr;
    const uint8_t after = bytes.Data()[kHeaderBytes];
    if (after != '\r' && after != '\n')
        return nullptr;
    auto stream = New<TMemoryStream>();
    // The UTF-8 byte order mark goes in front of the text, and the position returns to 0 so that
    // the loader starts at the mark.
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
    // The root is found before target can move to its parent below; deselecting and fitting the
    // image indexes need the whole slide.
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
    // Asked after a splitter target was replaced by its parent: that parent holds the splitter, so
    // the answer is false and splitters from the clipboard are left out.
    const bool splitters = CanPasteSplitter(target);
    TIniSection* section = TIniFile::FindSection(doc.Get(), u"CopiedObjects");
    // Keyframe blocks are no objects: beside the objects they would become keyframes of the
    // target, so they stay behind.
    std::vector<TIniObject*> blocks;
    TObjectList* objects = section ? section->ObjectList() : nullptr;
    const int32_t count = TObjectList::GetCount(objects);
    blocks.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TIniObject* o = TObjectList::GetObject(objects, i);
        if (!SameText(TIniItem::GetValue(o), u"KeyPoint"))
            blocks.push_back(o);
    }
    if (blocks.empty())
        return false;
    // Every refusal lies above this line, so a failed paste leaves selection and blocks alone. The
    // GUIDs are renewed before lastGUID is read, so the caller gets the new one.
    DeselectAllObjects(root);
    NewObjectGuids(section);
    if (position < 0)
        position = block->Count();
    if (root->Node)
        MergeImageIndices(section, root->Node);
    // The clipboard's document is ours: its blocks move into the slide, no copies made.
    lastGUID = ReadObjectGuid(blocks.back());
    // The position moves on after each insert, which keeps the clipboard's order: three blocks
    // pasted at 2 land at 2, 3 and 4.
    for (TIniObject* source : blocks) {
        if (!splitters && SameText(TIniItem::GetValue(source), u"Splitter"))
            continue;
        if (block->Insert(position, source))
            ++position;
    }
    return true;
}

}  // namespace kov
