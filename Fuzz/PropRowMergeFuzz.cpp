// Fuzz target: any bytes as a project document whose first slide's objects, up to 24 of them,
// are selected in the object editor's property panel. Every shown row merges the objects'
// values: a merged plain value is every object's own value; each row's merged value is then
// written back to all of them and merged again, and the Animation tab shows the keyframes of
// the selection, whose values read as numbers or stay empty. Runs on a form of SDL's offscreen
// driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxIni.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovObjectProps.h"
#include "qxUTF8.h"
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kov;

namespace {

TDrawFormServices* GMergeForm = nullptr;
TKovObjectPropList* GMergePanel = nullptr;

TIniSection* FirstObjectSection(TIniFile* doc)
{
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i)
        if (sections->GetSection(i)->GetFirstObject())
            return sections->GetSection(i);
    return nullptr;
}

void Collect(TKovObjectProps* p, std::vector<TKovObjectProps*>& out, int32_t depth)
{
    if (!p || depth > 64)
        return;
    for (TKovObjectProps* c : p->Children) {
        if (out.size() >= 24)
            return;
        out.push_back(c);
        Collect(c, out, depth + 1);
    }
}

void CheckMerged(const std::vector<TKovObjectProps*>& objects)
{
    for (TSimplePropHelper* r : std::vector<TSimplePropHelper*>(GMergePanel->VisibleRows)) {
        if (r->HasSubProps() || r->Value.empty())
            continue;
        for (TKovObjectProps* o : objects) {
            UnicodeString own;
            r->ReadFromObject(own, o);
            if (own != r->Value)
                fuzz::FuzzFail("a merged value that an object does not have");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::FuzzPrivateHome("kov-row-merge-fuzz-home");
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), ObjectsModuleSteps(),
                        PlatformModuleSteps(), Dev3DModuleSteps(), GuiModuleSteps(),
                        ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GMergeForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GMergeForm->SetBoundsRect({0, 0, 320, 400});
    GMergePanel = CreateObjectPropList(GMergeForm->RootControl);
    GMergePanel->SetBoundsRect({0, 0, 320, 400});
    GMergePanel->SlideDuration = 5000;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    TIniSection* section = FirstObjectSection(doc.Get());
    if (!section)
        return 0;
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(section->GetFirstObject(), TKovSlideTimes{5000, 0, 0});
    std::vector<TKovObjectProps*> objects;
    Collect(root.Get(), objects, 0);
    std::vector<TKovKeyFrame*> frames;
    for (TKovObjectProps* o : objects)
        for (int32_t i = 0; i < o->KeyFrames.Count() && frames.size() < 64; ++i)
            frames.push_back(o->KeyFrames.Get(i));

    GMergePanel->SetObjects(objects);
    CheckMerged(objects);
    for (TSimplePropHelper* r : std::vector<TSimplePropHelper*>(GMergePanel->VisibleRows)) {
        if (!r->Visible)
            continue;
        r->WriteToObjects();
        r->LoadFromObjects();
    }
    GMergePanel->RefreshStaticValues();
    CheckMerged(objects);

    GMergePanel->SetKeyFrames(frames);
    for (int32_t p = 0; p < kObjectParamCount; ++p) {
        double v = 0;
        if (GMergePanel->GetCommonParam(p, v) && !std::isfinite(v))
            fuzz::FuzzFail("a common value that is no number");
    }
    GMergePanel->SetKeyFrames({});
    GMergePanel->SetObjects({});
    return 0;
}
