// Fuzz target: any bytes as a project document whose first object block loads as a props tree,
// is animated at several times, gets a keyframe added and its times saved. Nothing may crash,
// trip an assertion or be undefined (the object library is built with UBSan here); the
// keyframe lists stay sorted and indexed, and the tree loads again from what was written.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "qxIni.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectProps.h"
#include "qxStream.h"
#include <cstdint>
#include <cstring>

namespace {

using namespace kov;

// The first object block of the document: in its first section that has one, or at its top.
TIniObject* FirstBlock(TIniFile* doc)
{
    if (TIniObject* top = doc->GetFirstObject())
        return top;
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i)
        if (TIniObject* obj = sections->GetSection(i)->GetFirstObject())
            return obj;
    return nullptr;
}

void CheckKeyFrames(const TKovObjectProps* props)
{
    const TKovKeyFrameList& list = props->KeyFrames;
    for (int32_t j = 0; j < list.Count(); ++j) {
        if (list.Get(j)->Index != j || list.Get(j)->Owner != props)
            fuzz::FuzzFail("keyframe index or owner wrong");
        if (j > 0 && list.Get(j)->Time < list.Get(j - 1)->Time && !list.IsChanged())
            fuzz::FuzzFail("keyframes out of order");
    }
    for (const TKovObjectProps* c : props->Children)
        CheckKeyFrames(c);
}

void Animate(TKovObjectProps* root)
{
    for (double t : {-100.0, 0.0, 333.3, 1234.5, 2500.0, 4999.9, 5000.0, 1e12})
        root->CalcAtTime(t, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps(), ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    TIniObject* block = FirstBlock(doc.Get());
    if (!block)
        return 0;
    // The slide's times from the first bytes, so odd durations get their turn.
    TKovSlideTimes times{5000, 1000, 500};
    if (size >= 4) {
        int16_t d;
        std::memcpy(&d, data, 2);
        times.Duration = d;
        times.InEffect = int8_t(data[2]) * 10;
        times.OutEffect = int8_t(data[3]) * 10;
    }
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(block, times);
    CheckKeyFrames(props.Get());
    Animate(props.Get());

    TKovObjectProps* target = props->ChildCount() > 0 ? props->Children[0] : props.Get();
    const TKovKeyFrame* templ = target->KeyFrames.Get(0);
    if (TKovKeyFrame* added = target->AddKeyFrame(777, templ))
        added->SetParam(kpPosY, 3.5f);
    props->SaveTimes(true, true);
    CheckKeyFrames(props.Get());
    Animate(props.Get());

    // The colour filters the keyframes carry rewrite a table of their chain's kind.
    for (int32_t j = 0; j < target->KeyFrames.Count(); ++j) {
        TObjectFilter* chain = target->KeyFrames.Get(j)->Filters;
        const int32_t kind = GetChainKind(chain);
        if (kind == 0)
            continue;
        auto table = MakeIdentityColorTable(kind);
        ApplyChainToTable(chain, *table, table->Width(), kind == 3 ? table->Height() : 1);
    }

    props->RescaleTimes(times, 1.5, true);
    props->LoadFromNode(block, times);
    CheckKeyFrames(props.Get());
    Animate(props.Get());
    return 0;
}
