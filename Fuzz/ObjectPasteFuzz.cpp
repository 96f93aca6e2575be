// Fuzz target: any bytes (UTF-8) as the clipboard text pasted into a small slide by the object
// editor. The paste is refused or done; a refusal leaves the slide's text as it was, and a
// paste leaves every object of the slide with a GUID of its own.
#include "BaseBackEnd.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxClipbrd.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectPropsExt.h"
#include "qxStream.h"
#include "qxTimer2.h"
#include <cstdint>
#include <set>
#include <string>

namespace {

constexpr char kSlide[] =
    "[Slide1]\r\nobject Container:Root\r\n"
    "  object A:Image\r\n    GUID={A}\r\n    ImageName=a.png\r\n    ImageIndex=1\r\n"
    "    TreeNode=3\r\n  end\r\n"
    "  object S:Splitter\r\n    GUID={S}\r\n  end\r\nend\r\n";

std::string TextOf(kov::TIniFile* doc)
{
    auto s = kov::New<kov::TMemoryStream>();
    doc->SaveToStream(s.Get(), false);
    return std::string(reinterpret_cast<const char*>(s->Content().data()), s->Content().size());
}

// Object blocks below block (keyframes skipped) with their GUIDs; false on a repeated one.
bool DistinctGuids(kov::TIniList* block, std::set<std::string>& seen, int32_t depth)
{
    using namespace kov;
    if (depth > 200)
        return true;
    for (int32_t i = 0; i < TObjectList::GetCount(block->ObjectList()); ++i) {
        TIniObject* o = TObjectList::GetObject(block->ObjectList(), i);
        if (SameText(TIniItem::GetValue(o), u"KeyPoint"))
            continue;
        TByteString guid;
        TIniList::FindKeyValue(o, u"GUID", guid);
        if (!seen.insert(std::string(reinterpret_cast<const char*>(guid.Data()),
                                     size_t(guid.Length()))).second)
            return false;
        if (!DistinctGuids(o, seen, depth + 1))
            return false;
    }
    return true;
}

}  // namespace

// The clipboard's change timer never ticks here: no application loop runs.
class TObjectPasteTimer : public kov::TCustomTimer {
public:
    TObjectPasteTimer() : TCustomTimer(1000) {}
    static kov::TCustomTimer* Create() { return new TObjectPasteTimer; }
};

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace kov;
    fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
    BaseBackEnd().CreateTimer = &TObjectPasteTimer::Create;
    SetClipbrd(New<TProcessClipbrd>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    Clipbrd()->SetData(bytes.ToUnicode());

    auto doc = New<TIniFile>();
    auto slide = New<TMemoryStream>();
    slide->Write(std::span(reinterpret_cast<const uint8_t*>(kSlide), sizeof kSlide - 1),
                 int32_t(sizeof kSlide - 1));
    slide->SetPosition(0);
    if (!doc->LoadFromStream(slide.Get()))
        fuzz::FuzzFail("the slide does not load");
    TIniObject* rootBlock = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container");
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(rootBlock, TKovSlideTimes{5000, 0, 0});
    const std::string before = TextOf(doc.Get());
    // The image is the target half the time, the root the other half.
    TKovObjectProps* target = size % 2 ? root->Children.at(1) : root.Get();
    UnicodeString last;
    if (!PasteObjects(target, last)) {
        if (TextOf(doc.Get()) != before)
            fuzz::FuzzFail("a refused paste changed the slide");
        if (!last.empty())
            fuzz::FuzzFail("a refused paste named an object");
        return 0;
    }
    std::set<std::string> seen;
    if (!DistinctGuids(rootBlock, seen, 0))
        fuzz::FuzzFail("two objects share a GUID after the paste");
    return 0;
}
