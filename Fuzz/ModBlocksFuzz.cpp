// Fuzz target: keyframe blocks whose content comes from the input (above all "Mod" children),
// loaded as an object's props, animated at several times, edited through the modifiers'
// parameters and reloaded. Nothing may crash, trip an assertion or be undefined (the object
// library is built with UBSan here); each keyframe's modifier list matches its slot chains, and
// a reload of an unchanged document keeps every modifier object.
//
// Input: byte 0 picks the slide and the keyframe count; the rest is block text, cut at the
// first 0x01 byte: the part before goes into the first keyframe block, the part after into the
// second.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "SysObj.h"
#include "qxIni.h"
#include "qxKovObjectMods.h"
#include "qxKovObjectProps.h"
#include "qxStream.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kov;

// Every modifier of the keyframe's slots, slot by slot.
std::vector<TObjectFilter*> SlotMembers(const TKovKeyFrame* k)
{
    std::vector<TObjectFilter*> out;
    for (const TKovModSlots* slots : {&k->GroupMods, &k->ParamMods})
        for (TObjectFilter* chain : slots->Slots)
            for (TObjectFilter* f = chain; f; f = f->Next)
                out.push_back(f);
    return out;
}

void CheckModifiers(const TKovObjectProps* props)
{
    for (int32_t j = 0; j < props->KeyFrames.Count(); ++j) {
        const TKovKeyFrame* k = props->KeyFrames.Get(j);
        const std::vector<TObjectFilter*> members = SlotMembers(k);
        if (members.size() != k->Modifiers.size())
            fuzz::FuzzFail("the modifier list and the slot chains disagree");
        for (TObjectFilter* m : k->Modifiers)
            if (!dynamic_cast<TKovObjectMod*>(m))
                fuzz::FuzzFail("a slot holds something else than a modifier");
    }
    for (const TKovObjectProps* c : props->Children)
        CheckModifiers(c);
}

std::vector<TObjectFilter*> AllModifiers(const TKovObjectProps* props)
{
    std::vector<TObjectFilter*> out;
    for (int32_t j = 0; j < props->KeyFrames.Count(); ++j)
        for (TObjectFilter* m : props->KeyFrames.Get(j)->Modifiers)
            out.push_back(m);
    for (const TKovObjectProps* c : props->Children)
        for (TObjectFilter* m : AllModifiers(c))
            out.push_back(m);
    return out;
}

void Animate(TKovObjectProps* root)
{
    for (double t : {-50.0, 0.0, 100.0, 999.0, 1000.0, 1500.5, 2999.0, 4000.0, 1e9, 250.0})
        root->CalcAtTime(t, true);
}

// Slide durations, odd ones among them.
constexpr int32_t kDurations[8] = {3000, 0, 1, 1000, 4000, 100000, -5, 2000};

std::string BlockText(const uint8_t* data, size_t size)
{
    const uint8_t pick = size > 0 ? data[0] : 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                                size > 0 ? size - 1 : 0);
    const size_t cut = rest.find('\x01');
    const std::string_view first = rest.substr(0, cut);
    const std::string_view second =
        cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    std::string text = "[Slide]\r\nobject Container:Root\r\nobject P:Image\r\nGUID={P}\r\n";
    text += "object KeyPoint1:KeyPoint\r\nTime=0\r\n";
    text += first;
    text += "\r\nend\r\n";
    if (pick & 1) {
        text += "object KeyPoint2:KeyPoint\r\nTime=1000\r\n";
        text += second;
        text += "\r\nend\r\n";
    }
    text += "end\r\nend\r\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = BlockText(data, size);
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(
            fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(text.data()), text.size()).Get()))
        return 0;
    TIniSection* section = TIniFile::FindSection(doc.Get(), u"Slide");
    TIniObject* root = section ? section->FindObject(u"Container") : nullptr;
    if (!root)
        return 0;
    const TKovSlideTimes times{kDurations[((size > 0 ? data[0] : 0) >> 1) & 7], 0, 0};
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(root, times);
    CheckModifiers(props.Get());
    Animate(props.Get());

    // An unchanged document binds to the same modifier objects.
    const std::vector<TObjectFilter*> before = AllModifiers(props.Get());
    props->LoadFromNode(root, times);
    if (AllModifiers(props.Get()) != before)
        fuzz::FuzzFail("a reload of an unchanged document made new modifiers");
    Animate(props.Get());

    // The editor's side: captions, descriptions and parameter writes, then a reload.
    int32_t n = 0;
    for (TObjectFilter* m : before) {
        UnicodeString caption;
        m->GetCaption(caption);
        std::vector<TFilterParamInfo> infos;
        m->GetParamInfos(infos);
        if (int32_t(infos.size()) != m->GetParamCount())
            fuzz::FuzzFail("parameter count and descriptions disagree");
        for (int32_t i = 0; i < m->GetParamCount() && i < 4; ++i) {
            UnicodeString value;
            m->GetParamText(value, i);
            m->SetParamText(i, (n++ & 1) ? UnicodeString(u"0.25") : value + u"1");
        }
    }
    props->LoadFromNode(root, times);
    CheckModifiers(props.Get());
    Animate(props.Get());
    return 0;
}
