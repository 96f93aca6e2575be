// Fuzz target: a project bound to fuzzed INI text. Reads its options and times, takes undo
// states around a change, undoes and redoes, and edits the timing. A damaged document may be
// refused with a project error; nothing may crash, hang, overflow or allocate what a count
// claims.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxTemplateIniUtils.h"
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxSlidesTouched = 64;

std::vector<int32_t> Durations(kov::TSlides* slides)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        v.push_back(slides->GetItem(i)->GetDuration());
    return v;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto p = New<TKovProject>();
    p->Document()->LoadFromStream(fuzz::FuzzStream(data, size).Get());
    (void)p->ReadString(u"::AspectRatio:");
    (void)p->ReadString(u"::opt_bcolorStyle:0");
    (void)p->ReadString(u":virt:screenmodevirt:");
    (void)p->ReadOptionList(u"opt_newnavbutton", u"opt_newnavbuttons_count");
    (void)LangKeyToText(p->ReadString(u"::projectname:"));
    auto* undo = new TKovUndo(p.Get());
    Free(p->SetUndo(undo));
    try {
        undo->SaveState();
    } catch (const EKovProjectError&) {
        return;  // a slide count without its sections
    }
    TSlides* slides = p->Slides;
    const std::vector<int32_t> first = Durations(slides);
    if (slides->GetShowLength() < 0 && slides->GetCount() > 0 &&
        slides->GetItem(0)->GetDuration() >= 0)
        fuzz::FuzzFail("negative show length from durations read back");
    const int32_t n = std::min(slides->GetCount(), kMaxSlidesTouched);
    for (int32_t i = 0; i < n; ++i) {
        TSlide* s = slides->GetItem(i);
        (void)s->GetStartTime();
        (void)s->GetFullDuration();
        (void)s->ReadString(u"::Pers_EndAction:");
        (void)s->UsesDefaultTransition();
    }
    // A change: the first slide gets a new duration, the last goes, one is added.
    if (slides->GetCount() > 0) {
        slides->GetItem(0)->SetDuration(1234);
        slides->SetAllSelected(false);
        slides->GetItem(slides->GetCount() - 1)->SetSelected(true);
        slides->DeleteSelected();
    }
    slides->AddNew(false)->SetDuration(777);
    undo->MarkAllSlidesChanged();
    undo->MarkOptionsChanged();
    try {
        undo->SaveState();
    } catch (const EKovProjectError&) {
        return;
    }
    const std::vector<int32_t> second = Durations(slides);
    try {
        if (!undo->Undo())
            fuzz::FuzzFail("no step back after two states");
        if (Durations(slides) != first)
            fuzz::FuzzFail("undo did not bring back the first state's slides");
        if (!undo->Redo())
            fuzz::FuzzFail("no step forward after undo");
        if (Durations(slides) != second)
            fuzz::FuzzFail("redo did not bring back the second state's slides");
    } catch (const EKovProjectError&) {
        fuzz::FuzzFail("a state the project wrote itself was refused");
    }
    slides->SetAllSelected(true);
    slides->EqualizeDurations(false, 0);
    slides->ShiftSelected(500);
    int32_t target = 0;
    slides->MoveSelected(target);
    (void)slides->InsertTimeMark(10);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program object's folders go to a private place.
    char tmpl[] = "/tmp/kovfuzz-XXXXXX";
    if (const char* dir = mkdtemp(tmpl)) {
        setenv("XDG_CONFIG_HOME", dir, 1);
        setenv("HOME", dir, 1);
    }
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps(),
                             kov::TransitionsModuleSteps(), kov::ProjectModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
