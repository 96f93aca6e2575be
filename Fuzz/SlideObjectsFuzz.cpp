// Fuzz target: any bytes as a project document; its first slide section (the first section with
// an object block, else "Slide1") loads as a slide with its timing, background and object tree,
// is updated and placed at several times, drawn into a recording drawer and handed mouse moves,
// presses and releases. Nothing may crash, trip an assertion or be undefined, and nothing that
// is not finite may reach the drawer.
#include "../Tests/Common/ObjectTestDoubles.h"
#include "KovShowModel.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "TextStartup.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxStream.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace kov;

// Every file name is a small picture, so the picture paths run; "none" names are missing.
class TFuzzAccessor : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString& name) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        if (name.empty() || name.find(u"none") != UnicodeString::npos)
            return nullptr;
        TRef<TSysBitmap> b = CreateSysBitmap(16, 8, A8R8G8B8);
        b->FillRect({0, 0, 16, 8}, 0x80FF8040);
        return CreateImageFromBitmap(b.Get(), true, name);
    }
};

bool Finite(TVec3F v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

void CheckCalls(const test::TRecordingDrawer& d)
{
    for (const test::TDrawCall& c : d.Calls) {
        if (!Finite(c.Origin) || !Finite(c.AxisX) || !Finite(c.AxisY) ||
            !std::isfinite(c.Anchor.X) || !std::isfinite(c.Anchor.Y) ||
            !std::isfinite(c.Box.Opacity) || !std::isfinite(c.Bitmap.Opacity) ||
            !std::isfinite(c.Bitmap.SourceRect.Left) || !std::isfinite(c.Bitmap.SourceRect.Right))
            fuzz::FuzzFail("a value that is not finite reached the drawer");
    }
}

TIniSection* SlideSection(TIniFile* doc)
{
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i)
        if (sections->GetSection(i)->GetFirstObject())
            return sections->GetSection(i);
    return TIniFile::FindSection(doc, u"Slide1");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), ObjectsModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    TIniSection* slideSection = SlideSection(doc.Get());
    if (!slideSection)
        return 0;
    auto accessor = New<TFuzzAccessor>();
    auto host = New<TKovSlideHost>(
        accessor.Get(), u"/themes/", [] { return TSize{320, 240}; },
        [&](const UnicodeString& name) -> TIniList* { return TIniFile::FindSection(doc.Get(), name); },
        nullptr);
    host->ScreenSize = {320, 240};
    auto slide = New<TKovSlide>(host.Get(), 1, nullptr);
    const int32_t index = size > 0 ? int32_t(data[0] % 4) - 1 : 0;
    slide->LoadFromProject(TIniFile::FindSection(doc.Get(), u"Main"), slideSection,
                           &ShowModelOf(doc.Get())->Times, (size & 1) != 0, index,
                           300, 200);
    test::TRecordingDrawer drawer;
    drawer.Layers = (size & 2) != 0;
    for (double t : {-50.0, 0.0, 1234.5, 4000.0, 1e9}) {
        slide->UpdateAndPlace(t, true, true);
        drawer.DrawItem(slide.Get(), drawer.CurrentView());
        CheckCalls(drawer);
        drawer.Calls.clear();
        ObjectAction action;
        for (int32_t phase = 0; phase < 3; ++phase)
            for (TPointF p : {TPointF{160, 120}, TPointF{1, 1}, TPointF{300, 200}})
                TKovSlide::HandleMouse(slide.Get(), phase == 1 ? 16 : 0, p.X, p.Y, 1, phase,
                                       action, true);
    }
    slide->PrepareResources(drawer);
    return 0;
}
